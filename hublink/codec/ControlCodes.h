#pragma once

#include <QString>

#include <cstdint>

namespace zax {

// Control codes of the hub link, carried as decimal text in CommType::Mtype.
enum ControlCode : std::int16_t {
    kConnectRequest = 1000,    // our member record, when the socket has connected
    kServerDisconnect = 1001,  // the hub asks us to log off
    kClientDisconnect = 1002,  // our log-off, or its acknowledgement
    kLoginAnswer = 1003,       // the accepting side's member record
    kKillRequest = 1004,       // cancels a data request
    kBufferEmpty = 1005,       // the hub holds nothing for us
    kRequestNextPacket = 1006, // asks for data
    kLinkWatchdog = 1007,      // keeps the link alive
};

// The fixed message of a control packet; empty for 1000 and 1003 (they carry a member
// record) and for any other code.
QString ControlPacketText(std::int16_t code);

// Whether a packet's Mtype holds one of the control codes: the hub link's own packets,
// whose message is never a message text of the switch.
bool IsControlCode(const QString &mtype);

// The lifetime of every control packet: 10 s.
inline constexpr double kControlPacketLife = 10.0 / 86400.0;

} // namespace zax
