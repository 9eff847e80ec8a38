#pragma once

#include <QByteArray>

#include <optional>

namespace zax {

// The receive buffer of a hub connection: bytes as they arrive, cut into packets at each
// Chr(1). Bytes already searched are not searched again, and cut packets are taken off the
// front without moving the rest each time, so the cost per packet stays flat however much
// arrives in one read.
class PacketCutter {
public:
    static constexpr char kTerminator = '\x01';
    static constexpr qsizetype kDefaultLimit = 100000;

    explicit PacketCutter(qsizetype limit = kDefaultLimit) : limit_(limit) {}

    // Adds received bytes. The limit bounds the packet still waiting for its Chr(1): when
    // more than `limit` bytes follow the last Chr(1), only the newest `limit` of them are
    // kept. Complete packets are kept whole however large the read that brought them (a
    // read holds whatever came in while the switch was busy).
    void append(const QByteArray &bytes);
    // Takes the oldest complete packet, its Chr(1) included, off the front; nothing when
    // no complete packet waits.
    std::optional<QByteArray> next();

    // What waits uncut.
    QByteArray pending() const { return buffer_.mid(head_); }
    qsizetype pendingSize() const { return buffer_.size() - head_; }
    void clear();

private:
    void compact();

    QByteArray buffer_;
    qsizetype head_ = 0;    // bytes before this were handed out
    qsizetype scanned_ = 0; // bytes before this hold no Chr(1) that is not yet handed out
    qsizetype limit_;
};

} // namespace zax
