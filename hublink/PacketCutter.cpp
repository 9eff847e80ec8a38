#include "hublink/PacketCutter.h"

namespace zax {

void PacketCutter::append(const QByteArray &bytes)
{
    buffer_.append(bytes);
    // Bytes before scanned_ hold no Chr(1): the last one, if any, is in what is not scanned.
    const qsizetype last = QByteArrayView(buffer_).sliced(scanned_).lastIndexOf(kTerminator);
    const qsizetype tailStart = last < 0 ? head_ : scanned_ + last + 1;
    const qsizetype tail = buffer_.size() - tailStart;
    if (tail > limit_) {
        const qsizetype drop = tail - limit_;
        if (tailStart == head_) {
            head_ += drop;
            scanned_ = std::max(scanned_, head_);
        } else {
            buffer_.remove(tailStart, drop);
        }
    }
    compact();
}

std::optional<QByteArray> PacketCutter::next()
{
    const qsizetype end = buffer_.indexOf(kTerminator, scanned_);
    if (end < 0) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    QByteArray packet = buffer_.mid(head_, end + 1 - head_);
    head_ = end + 1;
    scanned_ = head_;
    compact();
    return packet;
}

void PacketCutter::clear()
{
    buffer_.clear();
    head_ = 0;
    scanned_ = 0;
}

// Handed-out bytes are dropped once they are the larger part, so the buffer moves each
// byte a bounded number of times.
void PacketCutter::compact()
{
    if (head_ == 0)
        return;
    if (head_ == buffer_.size()) {
        clear();
        return;
    }
    if (head_ < buffer_.size() - head_)
        return;
    buffer_.remove(0, head_);
    scanned_ -= head_;
    head_ = 0;
}

} // namespace zax
