/*
 * Keeps one member's state with a first-in, first-out queue of packets to send, and turns the
 * state into a text record and back. CreatePacket and ExtractPacket handle the same fields in the
 * same order, so a change to one needs the matching change in the other. The codec supplies clock,
 * log and number conversion; it is not owned and must outlive the member.
 */
#include "hublink/codec/CommMemberType.h"

#include "hublink/codec/CommShared.h"
#include "hublink/codec/FieldText.h"
#include "platform/OleDate.h"

namespace zax {

CommMemberType::CommMemberType(const CommShared &codec) : codec_(&codec)
{
    Clear();
}

void CommMemberType::Clear()
{
    State = 0;
    SystemState = 0;
    SystemStateDES.clear();
    Identifier.clear();
    Description.clear();
    Address.clear();
    port = 0;
    socket = -1;
    ServerAddress.clear();
    ServerPort = -1;
    // Times and intervals are day counts, so a minute is a small fraction of 1.
    WatchDog = oledate::kOneMinute;
    LastWDog = 0.0;
    ExpWatchDog = oledate::kOneMinute;
    ExpNextWDog = 0.0;
    Packets = 0;
    RPackets = 0;
    LastPacket = 0.0;
    LastRPacket = 0.0;
    // Read once, so that LastConnection and Created start out equal.
    const double now = codec_->clock().nowDays();
    LastConnection = now;
    MemberExpire = -1.0;
    Mode = 0;
    Created = now;
    MapTo = -1;
    TimeOut = 0;
    Buffer.clear();
    BufferMax = 10;
    OPackets = 0;
    LastOPacket = 0.0;
    RemoteBuffer = 100;
    BufferClear();
}

// The result tells whether there was room, not whether the packet was queued, which happens either
// way. With BufferMax 10 and ten packets waiting, the oldest goes, the new one makes ten again,
// and false is returned.
bool CommMemberType::BufferAdd(const CommType &ctype)
{
    const bool room = static_cast<qsizetype>(OutputBuffer.size()) < BufferMax;
    // A lone waiting packet is kept even when BufferMax is 1 or less, so the queue can then hold
    // two.
    if (!room && OutputBuffer.size() > 1) {
        codec_->log(QStringLiteral("BA: Send buffer full - dropped the oldest packet, to %1")
                        .arg(OutputBuffer.front()->target));
        OutputBuffer.pop_front();
    }
    auto copy = std::make_shared<CommType>();
    ctype.Copy(copy.get());
    OutputBuffer.push_back(std::move(copy));
    return room;
}

// Hands out the oldest packet without removing it. The pointer is shared with the queue, so
// changes made through it reach the waiting packet. On an empty queue ctype stays as it was.
bool CommMemberType::BufferRetrieve(std::shared_ptr<CommType> &ctype) const
{
    if (OutputBuffer.empty())
        return false;
    ctype = OutputBuffer.front();
    return true;
}

bool CommMemberType::BufferDelete(std::shared_ptr<CommType> &ctype)
{
    if (!BufferRetrieve(ctype))
        return false;
    // The removed packet lives on through ctype.
    OutputBuffer.pop_front();
    return true;
}

std::int16_t CommMemberType::BufferSize() const
{
    // Capped because a larger size would not fit the 16-bit result.
    return static_cast<std::int16_t>(std::min<std::size_t>(OutputBuffer.size(), 32767));
}

bool CommMemberType::Copy(CommMemberType *TargetT) const
{
    if (TargetT == nullptr)
        return false;
    if (TargetT == this)
        return true;
    // Everything but the target's own send buffer and codec.
    auto keptBuffer = std::move(TargetT->OutputBuffer);
    const CommShared *keptCodec = TargetT->codec_;
    *TargetT = *this;
    // The assignment overwrote the target's queue with pointers to this member's packets; without
    // this step both members would share them.
    TargetT->OutputBuffer = std::move(keptBuffer);
    TargetT->codec_ = keptCodec;
    return true;
}

// Appends the record to text, keeping what text already holds. The send queue is not part of the
// record.
bool CommMemberType::CreatePacket(QString &text) const
{
    using namespace fieldtext;
    const auto number = [](auto v) { return QString::number(v); };
    const auto day = [this](double d) { return codec_->dayCountText(d); };
    QString out = QStringLiteral("0000"); // the record carries no checksum of its own
    appendTab(out, number(State));
    appendTab(out, number(SystemState));
    appendLength(out, SystemStateDES);
    appendFixed(out, Identifier, 3);
    appendLength(out, Description);
    appendLength(out, Address);
    appendTab(out, number(port));
    appendTab(out, number(socket));
    appendLength(out, ServerAddress);
    appendTab(out, number(ServerPort));
    appendTab(out, number(BufferMax));
    appendTab(out, number(RemoteBuffer));
    appendTab(out, day(WatchDog));
    appendTab(out, day(LastWDog));
    appendTab(out, day(ExpWatchDog));
    appendTab(out, day(ExpNextWDog));
    appendTab(out, number(Packets));
    appendTab(out, number(RPackets));
    // The hub reads this counter with its sign position: a blank when not negative.
    appendTab(out, OPackets >= 0 ? QLatin1Char(' ') + number(OPackets) : number(OPackets));
    appendTab(out, day(LastPacket));
    appendTab(out, day(LastRPacket));
    appendTab(out, day(LastOPacket));
    appendTab(out, day(LastConnection));
    appendTab(out, day(MemberExpire));
    appendTab(out, number(Mode));
    appendTab(out, day(Created));
    // MapTo and TimeOut share one field on the wire, without a separator.
    appendTab(out, number(MapTo) + number(TimeOut));
    appendLength(out, Buffer);
    text += out;
    return true;
}

// Starts from the cleared defaults, so a record refused at its first four digits leaves only
// those. In the field shared by MapTo and TimeOut, 5 and 30 arrive as 530, which goes to MapTo.
bool CommMemberType::ExtractPacket(const QString &source)
{
    Clear();
    QString sum;
    bool read = false;
    GetFixedField(sum, source, 1, 4, &read);
    const auto sumValue = codec_->parseInt16(sum);
    if (!read || !sumValue || *sumValue != 0)
        return false;

    // Positions count from 1, so the fields begin at 5, after the four digits. The reads are not
    // tested one by one; ok gives the verdict at the end.
    fieldtext::FieldReader r(*codec_, source, 5);
    r.tabInt16(State);
    r.tabInt16(SystemState);
    r.length(SystemStateDES);
    r.fixed(Identifier, 3);
    r.length(Description);
    r.length(Address);
    r.tabInt32(port);
    r.tabInt16(socket);
    r.length(ServerAddress);
    r.tabInt32(ServerPort);
    r.tabInt16(BufferMax);
    r.tabInt16(RemoteBuffer);
    r.tabDayCount(WatchDog);
    r.tabDayCount(LastWDog);
    r.tabDayCount(ExpWatchDog);
    r.tabDayCount(ExpNextWDog);
    r.tabInt32(Packets);
    r.tabInt32(RPackets);
    r.tabInt32(OPackets);
    r.tabDayCount(LastPacket);
    r.tabDayCount(LastRPacket);
    r.tabDayCount(LastOPacket);
    r.tabDayCount(LastConnection);
    r.tabDayCount(MemberExpire);
    r.tabInt16(Mode);
    r.tabDayCount(Created);
    // Carried only, and not separable: MapTo and TimeOut were written as one number. MapTo
    // takes that number when it fits, TimeOut keeps its default, and Buffer is read right
    // after the field; none of the three can refuse the record.
    if (const auto joined = codec_->parseInt16(r.tabText()))
        MapTo = *joined;
    r.tryLength(Buffer);
    return r.ok();
}

} // namespace zax
