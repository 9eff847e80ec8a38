#pragma once

#include "hublink/codec/CommType.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

namespace zax {

class CommShared;

// Mode bits of a member record.
enum MemberMode : std::int16_t {
    kModeSYN = 0x001, // request mode: data is fetched with a request
    kModeNWT = 0x002, // with SYN: Receive requests and waits; without it Request sets the latch
    kModeSTC = 0x004,
    kModeFLH = 0x008, // clear the send buffer when connecting
    kModeBUF = 0x010,
    kModeLTH = 0x020, // request latch: a data request is outstanding
    kModeWDG = 0x040, // a watchdog packet was just sent
    kModeCON = 0x080, // logged in to the hub
    kModeOUT = 0x100, // with CON: packets may be transmitted
    kModePEN = 0x200, // a connect or disconnect is in progress
};

// How the switch connects: OUT, BUF and STC.
inline constexpr std::int16_t kSwitchConnectMode = kModeOUT | kModeBUF | kModeSTC; // 276

// One connection to the hub: who the member is, where the hub is, watchdog periods, packet
// counters, the link engine's state, mode bits, buffer limits and the send buffer. Its text
// form travels in the connection request (1000) and the hub's login answer (1003).
class CommMemberType {
public:
    // The codec gives the clock (Clear stamps LastConnection and Created), the decimal sign
    // of the text form and the log. It must outlive the record.
    explicit CommMemberType(const CommShared &codec);

    std::int16_t State = 0; // 0 = free
    std::int16_t SystemState = 0;
    QString SystemStateDES;
    QString Identifier;
    QString Description;
    QString Address;
    std::int32_t port = 0;
    std::int16_t socket = -1;
    QString ServerAddress;
    std::int32_t ServerPort = -1;
    double WatchDog = 0.0; // a period
    double LastWDog = 0.0;
    double ExpWatchDog = 0.0; // a period
    double ExpNextWDog = 0.0; // carried only
    std::int32_t Packets = 0;
    std::int32_t RPackets = 0;
    double LastPacket = 0.0;
    double LastRPacket = 0.0;
    double LastConnection = 0.0;
    double MemberExpire = -1.0; // a period
    std::int16_t Mode = 0;
    double Created = 0.0;
    std::int16_t MapTo = -1;  // carried only
    std::int16_t TimeOut = 0; // the link engine's count-down, in engine ticks
    QString Buffer;           // carried only
    std::int16_t BufferMax = 10;
    std::deque<std::shared_ptr<CommType>> OutputBuffer; // oldest first
    std::int32_t OPackets = 0;
    double LastOPacket = 0.0; // carried only
    std::int16_t RemoteBuffer = 100;

    // Every field to its default, the send buffer emptied.
    void Clear();
    void BufferClear() { OutputBuffer.clear(); }
    // Appends a copy of ctype. False when the buffer already held BufferMax packets: the
    // oldest one is then dropped (and logged), unless it is the only one.
    bool BufferAdd(const CommType &ctype);
    // Makes ctype the oldest buffered packet itself; it stays buffered. False when empty.
    bool BufferRetrieve(std::shared_ptr<CommType> &ctype) const;
    // BufferRetrieve, then removes that packet; ctype keeps it.
    bool BufferDelete(std::shared_ptr<CommType> &ctype);
    std::int16_t BufferSize() const;

    // Copies every field but OutputBuffer into TargetT. False when there is no target.
    bool Copy(CommMemberType *TargetT) const;

    // Appends the record's text form to text.
    bool CreatePacket(QString &text) const;
    // Clears the record and reads the text form into it; true when every field read and
    // converted. MapTo, TimeOut and Buffer are carried only and are read as far as they go.
    bool ExtractPacket(const QString &source);

private:
    const CommShared *codec_;
};

} // namespace zax
