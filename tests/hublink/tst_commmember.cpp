/*
 * Checks the text form of a member record and the send buffer kept beside it. A test writes a
 * record with CreatePacket, often damages the text at a known spot, and reads it into a second
 * record with ExtractPacket; compareMember then holds the result against a record prepared the
 * same way. The records are built from a fixture's codec, so they follow its clock, and log lines
 * written while a packet is added land in the fixture's list. The buffer tests stay in memory,
 * since queued packets are not part of the text.
 */
#include "CodecFixture.h"

#include "hublink/codec/CommMemberType.h"
#include "platform/OleDate.h"

#include <QTest>

#include <functional>

using namespace zax;
using zax::test::CodecFixture;

namespace {

using Edit = std::function<void(CommMemberType &)>;

// The number becomes the message text, so after an overflow a test can tell which packets are
// still queued. The sender is the same for all of them.
CommType packetTo(const QString &target, int n)
{
    CommType p;
    p.source = QStringLiteral("s01");
    p.target = target;
    p.Message = QString::number(n);
    return p;
}

// Every field of the text form; OutputBuffer is not part of it.
void compareMember(const CommMemberType &got, const CommMemberType &want)
{
    // QCOMPARE returns from this helper only. After the first mismatch the remaining fields are
    // skipped, while the calling test runs on, already marked as failed.
    QCOMPARE(got.State, want.State);
    QCOMPARE(got.SystemState, want.SystemState);
    QCOMPARE(got.SystemStateDES, want.SystemStateDES);
    QCOMPARE(got.Identifier, want.Identifier);
    QCOMPARE(got.Description, want.Description);
    QCOMPARE(got.Address, want.Address);
    QCOMPARE(got.port, want.port);
    QCOMPARE(got.socket, want.socket);
    QCOMPARE(got.ServerAddress, want.ServerAddress);
    QCOMPARE(got.ServerPort, want.ServerPort);
    QCOMPARE(got.WatchDog, want.WatchDog);
    QCOMPARE(got.LastWDog, want.LastWDog);
    QCOMPARE(got.ExpWatchDog, want.ExpWatchDog);
    QCOMPARE(got.ExpNextWDog, want.ExpNextWDog);
    QCOMPARE(got.Packets, want.Packets);
    QCOMPARE(got.RPackets, want.RPackets);
    QCOMPARE(got.LastPacket, want.LastPacket);
    QCOMPARE(got.LastRPacket, want.LastRPacket);
    QCOMPARE(got.LastConnection, want.LastConnection);
    QCOMPARE(got.MemberExpire, want.MemberExpire);
    QCOMPARE(got.Mode, want.Mode);
    QCOMPARE(got.Created, want.Created);
    QCOMPARE(got.MapTo, want.MapTo);
    QCOMPARE(got.TimeOut, want.TimeOut);
    QCOMPARE(got.Buffer, want.Buffer);
    QCOMPARE(got.BufferMax, want.BufferMax);
    QCOMPARE(got.OPackets, want.OPackets);
    QCOMPARE(got.LastOPacket, want.LastOPacket);
    QCOMPARE(got.RemoteBuffer, want.RemoteBuffer);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows for
// the slot of the same name without it. Renaming one of such a pair without the other cuts the
// rows off from their test.
class TestCommMember : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the text of an untouched record character by character. Both ends must agree on this
    // layout, so a changed default or a moved field shows up here even where a round trip would
    // still succeed.
    void clearedRecordText()
    {
        CodecFixture f;
        // Noon on this day is 46373.5 in days counted from 30 December 1899. The record is built
        // after the clock is set because construction takes the time from it.
        f.clock.set(QDateTime(QDate(2026, 12, 17), QTime(12, 0)));
        const CommMemberType member(f.codec);
        QString text;
        QVERIFY(member.CreatePacket(text));
        // One minute as a fraction of a day: 1 / 1440 = 0.000694444444444444, written with 15
        // significant digits and a two-digit exponent.
        const QString minute = QStringLiteral("6.94444444444444E-04");
        // The leading "0000" is the checksum place, which a record must leave at zero. The blank
        // before one of the zeros belongs to the written form, and the "cleared" row of roundTrip
        // shows that it reads back. Near the end, "-10" is MapTo -1 directly followed by TimeOut
        // 0, with no separator.
        QCOMPARE(text, QStringLiteral("0000") + "0\t0\t" + "0000" + "   " + "0000" + "0000" + "0\t-1\t" + "0000" +
                           "-1\t10\t100\t" + minute + "\t0\t" + minute + "\t0\t" + "0\t0\t" + " 0\t" +
                           "0\t0\t0\t46373.5\t-1\t" + "0\t" + "46373.5\t" + "-10\t" + "0000");
    }

    // CreatePacket adds to what the caller's string already holds. A caller that wants the record
    // alone must pass an empty string, or the reader would take the earlier text for the start of
    // the record.
    void createPacketAppends()
    {
        CodecFixture f;
        const CommMemberType member(f.codec);
        QString text = QStringLiteral("lead");
        QVERIFY(member.CreatePacket(text));
        QVERIFY(text.startsWith(QLatin1String("lead0000")));
    }

    void roundTrip_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Edit>("expect"); // how the read-back differs from what was written
        const Edit none = [](CommMemberType &) {};
        // By the time this runs, roundTrip has already joined MapTo -1 and TimeOut 0 into -10, so
        // the lambda checks the prepared value and changes nothing. The Identifier and MapTo rows
        // below work the same way.
        QTest::newRow("cleared") << none << Edit([](CommMemberType &m) { QCOMPARE(m.MapTo, std::int16_t(-10)); });
        QTest::newRow("hub login answer") << Edit([](CommMemberType &m) {
            m.Identifier = QStringLiteral("s01");
            m.Mode = kModeOUT | kModeCON;
            m.Description = QStringLiteral("ZAX switch \u00e9\u20ac");
            m.socket = 3;
            m.WatchDog = m.ExpWatchDog = 5 * oledate::kOneMinute;
            m.MemberExpire = oledate::kOneHour;
            m.Created = 46373.4277430556;
            m.BufferMax = 25;
            m.RemoteBuffer = 500;
            m.LastConnection = 46373.5;
        }) << none;
        QTest::newRow("State") << Edit([](CommMemberType &m) { m.State = 2; }) << none;
        QTest::newRow("SystemState") << Edit([](CommMemberType &m) { m.SystemState = 31; }) << none;
        // The TAB inside the value survives because this text travels behind a four-digit length.
        // Were it ended by a TAB, the reader would stop after "Idle" and lose its place.
        QTest::newRow("SystemStateDES") << Edit([](CommMemberType &m) {
            m.SystemStateDES = QStringLiteral("APPL: Idle\tnow");
        }) << none;
        QTest::newRow("Identifier short")
            << Edit([](CommMemberType &m) { m.Identifier = QStringLiteral("s1"); })
            << Edit([](CommMemberType &m) { QCOMPARE(m.Identifier, QStringLiteral("s1 ")); });
        QTest::newRow("Identifier long") << Edit([](CommMemberType &m) {
            m.Identifier = QStringLiteral("s012");
        }) << Edit([](CommMemberType &m) { QCOMPARE(m.Identifier, QStringLiteral("s01")); });
        // The port takes the highest 32-bit value, unlike the socket number, which fails above 16
        // bits in fieldFailures.
        QTest::newRow("Address and port") << Edit([](CommMemberType &m) {
            m.Address = QStringLiteral("10.0.0.7");
            m.port = 2147483647;
        }) << none;
        QTest::newRow("server") << Edit([](CommMemberType &m) {
            m.ServerAddress = QStringLiteral("hub.example");
            m.ServerPort = 6000;
        }) << none;
        QTest::newRow("watchdog times") << Edit([](CommMemberType &m) {
            m.LastWDog = 46373.25;
            m.ExpNextWDog = 46373.75;
        }) << none;
        QTest::newRow("counters") << Edit([](CommMemberType &m) {
            m.Packets = 99999999;
            m.RPackets = 12;
            m.OPackets = 7;
        }) << none;
        QTest::newRow("OPackets negative") << Edit([](CommMemberType &m) { m.OPackets = -4; }) << none;
        QTest::newRow("packet times") << Edit([](CommMemberType &m) {
            m.LastPacket = 46373.1;
            m.LastRPacket = 46373.2;
            m.LastOPacket = 46373.3;
        }) << none;
        QTest::newRow("Mode lowest") << Edit([](CommMemberType &m) { m.Mode = -32768; }) << none;
        // MapTo and TimeOut travel as one number: MapTo takes it, TimeOut keeps its default.
        QTest::newRow("MapTo and TimeOut") << Edit([](CommMemberType &m) {
            // Written one after the other, 5 and 3 become "53", which the reader cannot split
            // again.
            m.MapTo = 5;
            m.TimeOut = 3;
        }) << Edit([](CommMemberType &m) { QCOMPARE(m.MapTo, std::int16_t(53)); });
        QTest::newRow("Buffer") << Edit([](CommMemberType &m) { m.Buffer = QStringLiteral("carried"); }) << none;
    }
    // Writes an edited record, reads it into a fresh one and compares that with a copy of the
    // original, adjusted for what the text cannot carry. The adjustments are made here for each
    // row, so a row's own expectation needs to cover only what is special to it.
    void roundTrip()
    {
        QFETCH(Edit, edit);
        QFETCH(Edit, expect);
        CodecFixture f;
        CommMemberType written(f.codec);
        edit(written);
        QString text;
        QVERIFY(written.CreatePacket(text));
        f.clock.advanceSeconds(60); // a read clears first: the text must win over the clock
        CommMemberType read(f.codec);
        QVERIFY(read.ExtractPacket(text));
        CommMemberType want(f.codec);
        written.Copy(&want);
        // The identifier comes back as three characters; MapTo and TimeOut as one number.
        want.Identifier = want.Identifier.leftJustified(3, QLatin1Char(' '), true);
        // Repeats the joining done by the writer: "-1" and "0" give "-10", hence -10. A negative
        // TimeOut would not fit this sum, since "5-3" is no number and toInt would return 0.
        want.MapTo =
            static_cast<std::int16_t>(QString::number(want.MapTo).append(QString::number(want.TimeOut)).toInt());
        want.TimeOut = 0;
        expect(want);
        compareMember(read, want);
    }

    // A record has no checksum of its own in use, so anything but "0000" in that place is refused.
    // The refusal does not keep the old content: the identifier "old" and the queued packet are
    // both gone afterwards.
    void recordWithAChecksumIsRefused()
    {
        CodecFixture f;
        CommMemberType written(f.codec);
        written.Identifier = QStringLiteral("s01");
        QString text;
        written.CreatePacket(text);
        text.replace(0, 4, QStringLiteral("0001"));
        // The later clock tells two outcomes apart. Created must show the time of the failed read,
        // not the time carried in the refused text.
        f.clock.advanceSeconds(90);
        CommMemberType read(f.codec);
        read.Identifier = QStringLiteral("old");
        read.BufferAdd(packetTo(QStringLiteral("p01"), 1));
        QVERIFY(!read.ExtractPacket(text));
        // Built after the clock moved, so its Created equals the one the failed read has just set.
        // Built earlier, it would differ by 90 seconds.
        CommMemberType cleared(f.codec);
        compareMember(read, cleared);
        // The queue needs its own check because compareMember leaves OutputBuffer out.
        QCOMPARE(read.BufferSize(), std::int16_t(0));
        QCOMPARE(read.Created, f.clock.nowDays());
    }

    void fieldFailures_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("readOn"); // a failed length field loses the place in the text
        // The pattern covers two neighbouring fields because a lone "0" with its TAB occurs many
        // times. The first "0\t-1\t" is the port followed by the socket; this row damages the
        // former and the next row the latter, where 40000 exceeds the 16-bit maximum of 32767.
        QTest::newRow("port not a number") << "0\t-1\t"
                                           << "x\t-1\t" << true;
        QTest::newRow("socket over 16 bits") << "0\t-1\t"
                                             << "0\t40000\t" << true;
        // fieldFailures stores 5 in Mode, and no other field of that record is written as a lone
        // 5, so the pattern finds Mode alone.
        QTest::newRow("Mode not a number") << "\t5\t"
                                           << "\tM\t" << true;
        // LastWDog stands between two intervals of one minute, whose texts frame the pattern. The
        // last day of the year 9999 is number 2958465, so 3000000 lies beyond the accepted dates.
        QTest::newRow("LastWDog past 9999") << "E-04\t0\t6"
                                            << "E-04\t3000000\t6" << true;
        // The three blanks are the empty identifier, which places the pattern on the length right
        // after it.
        QTest::newRow("Description length") << "   0000"
                                            << "   00x0" << false;
    }
    // A bad number makes ExtractPacket return false, yet it keeps the fields it could read. That
    // differs from a refused checksum, which clears the record, so a caller must not take false to
    // mean an empty record.
    void fieldFailures()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, readOn);
        CodecFixture f;
        CommMemberType written(f.codec);
        written.Mode = 5;
        // In the rows marked readOn, this value must reach the reader although another field
        // failed.
        written.RemoteBuffer = 321;
        QString text;
        written.CreatePacket(text);
        // Guards the row itself: if the layout changed, indexOf would return -1 and the row would
        // no longer damage the field it is named after.
        QVERIFY(text.contains(from));
        text.replace(text.indexOf(from), from.size(), to);
        CommMemberType read(f.codec);
        QVERIFY(!read.ExtractPacket(text));
        if (readOn)
            QCOMPARE(read.RemoteBuffer, std::int16_t(321));
    }

    // MapTo, TimeOut and Buffer are carried only: whatever they hold, the login reads.
    void carriedFieldsNeverRefuse_data()
    {
        QTest::addColumn<QString>("tail"); // the text after the Created field
        QTest::addColumn<int>("mapTo");
        QTest::addColumn<QString>("buffer");
        // 32768 is one more than a 16-bit number can hold, so MapTo stays at its cleared value of
        // -1. In the other failing number, the next row, the buffer text behind it is still read.
        QTest::newRow("joined number over 16 bits") << "32768\t0000" << -1 << "";
        QTest::newRow("not a number") << "x\t0004abcd" << -1 << "abcd";
        QTest::newRow("no Buffer field") << "-10\t" << -10 << "";
        // The length asks for 9999 characters where two follow. The buffer stays empty instead of
        // taking the "ab" that is there.
        QTest::newRow("Buffer length past the end") << "-10\t9999ab" << -10 << "";
        QTest::newRow("no TAB after MapTo") << "-10" << -10 << "";
    }
    void carriedFieldsNeverRefuse()
    {
        QFETCH(QString, tail);
        QFETCH(int, mapTo);
        QFETCH(QString, buffer);
        CodecFixture f;
        CommMemberType written(f.codec);
        written.Identifier = QStringLiteral("s01");
        QString text;
        written.CreatePacket(text);
        // Cuts off the last eight characters, which are the joined MapTo and TimeOut and the zero
        // length of an empty Buffer. This relies on those fields having their cleared values; with
        // others the cut would fall in the wrong place.
        text.chop(QStringLiteral("-10\t0000").size());
        text += tail;
        CommMemberType read(f.codec);
        QVERIFY(read.ExtractPacket(text));
        QCOMPARE(read.Identifier, QStringLiteral("s01"));
        QCOMPARE(int(read.MapTo), mapTo);
        QCOMPARE(read.TimeOut, std::int16_t(0));
        QCOMPARE(read.Buffer, buffer);
    }

    // A cleared record queues ten packets. Adding to a full queue still stores the new packet and
    // discards the one at the front, so after twelve additions 3 to 12 remain. The false result
    // therefore does not mean that the packet was turned away.
    void bufferOverflowDropsTheOldest()
    {
        CodecFixture f;
        CommMemberType member(f.codec);
        for (int n = 1; n <= 10; ++n)
            QVERIFY(member.BufferAdd(packetTo(QStringLiteral("p%1").arg(n, 2, 10, QLatin1Char('0')), n)));
        QVERIFY(f.logLines.isEmpty());
        QVERIFY(!member.BufferAdd(packetTo(QStringLiteral("p11"), 11)));
        QVERIFY(!member.BufferAdd(packetTo(QStringLiteral("p12"), 12)));
        QCOMPARE(member.BufferSize(), std::int16_t(10));
        QCOMPARE(member.OutputBuffer.front()->Message, QStringLiteral("3"));
        QCOMPARE(member.OutputBuffer.back()->Message, QStringLiteral("12"));
        QCOMPARE(f.logLines, (QStringList{QStringLiteral("BA: Send buffer full - dropped the oldest packet, to p01"),
                                          QStringLiteral("BA: Send buffer full - dropped the oldest packet, to p02")}));
    }

    // The queue keeps room for two packets even with BufferMax at 1. The second addition returns
    // false although nothing is lost, so the result says that the set limit was already reached;
    // only the log line reports a dropped packet.
    void bufferBelowTwoStillHoldsTwo()
    {
        CodecFixture f;
        CommMemberType member(f.codec);
        member.BufferMax = 1;
        QVERIFY(member.BufferAdd(packetTo(QStringLiteral("p01"), 1)));
        QVERIFY(!member.BufferAdd(packetTo(QStringLiteral("p02"), 2)));
        QCOMPARE(member.BufferSize(), std::int16_t(2));
        QVERIFY(f.logLines.isEmpty()); // nothing was dropped
        QVERIFY(!member.BufferAdd(packetTo(QStringLiteral("p03"), 3)));
        QCOMPARE(member.BufferSize(), std::int16_t(2));
        QCOMPARE(f.logLines.size(), 1);
        QCOMPARE(member.OutputBuffer.front()->Message, QStringLiteral("2"));
    }

    // BufferAdd stores a copy, so later changes to the caller's packet do not reach the queue.
    // BufferRetrieve hands out the stored object itself and leaves it queued, so a change made
    // through that pointer is what the next reader sees.
    void bufferHandsOutTheStoredPacket()
    {
        CodecFixture f;
        CommMemberType member(f.codec);
        std::shared_ptr<CommType> got;
        // On an empty queue both calls return false and leave the pointer null, so the result has
        // to be checked before the pointer is used.
        QVERIFY(!member.BufferRetrieve(got));
        QVERIFY(!member.BufferDelete(got));
        QVERIFY(got == nullptr);

        CommType packet = packetTo(QStringLiteral("p01"), 1);
        member.BufferAdd(packet);
        packet.Message = QStringLiteral("changed after adding");
        QVERIFY(member.BufferRetrieve(got));
        QCOMPARE(got->Message, QStringLiteral("1"));
        got->Message = QStringLiteral("changed in the buffer");
        std::shared_ptr<CommType> again;
        QVERIFY(member.BufferRetrieve(again));
        QCOMPARE(again.get(), got.get());
        QCOMPARE(member.BufferSize(), std::int16_t(1));

        std::shared_ptr<CommType> removed;
        // BufferDelete removes the packet but passes it out as well. The shared pointer keeps it
        // alive for the caller after the queue has let go of it.
        QVERIFY(member.BufferDelete(removed));
        QCOMPARE(removed->Message, QStringLiteral("changed in the buffer"));
        QCOMPARE(member.BufferSize(), std::int16_t(0));
    }

    // Copy transfers the fields and leaves both queues where they are: the target keeps its two
    // packets and does not receive the source's one. A null target gives false.
    void copyLeavesTheTargetsBuffer()
    {
        CodecFixture f;
        CommMemberType source(f.codec);
        source.Identifier = QStringLiteral("h01");
        source.Mode = kModeOUT;
        source.BufferAdd(packetTo(QStringLiteral("p01"), 1));
        CommMemberType target(f.codec);
        target.BufferAdd(packetTo(QStringLiteral("p02"), 2));
        target.BufferAdd(packetTo(QStringLiteral("p03"), 3));
        QVERIFY(source.Copy(&target));
        compareMember(target, source);
        QCOMPARE(target.BufferSize(), std::int16_t(2));
        QCOMPARE(target.OutputBuffer.front()->target, QStringLiteral("p02"));
        QVERIFY(!source.Copy(nullptr));

        // Clear, unlike Copy, does empty the queue, so packets still waiting in it are gone.
        target.Clear();
        QCOMPARE(target.BufferSize(), std::int16_t(0));
    }

    // Mode travels as a plain number in the record text, so these values are part of what both
    // ends exchange. 276 is 0x114, that is 0x100 + 0x10 + 0x04, and does not include the 0x200 bit
    // checked below it.
    void modeBits()
    {
        QCOMPARE(int(kSwitchConnectMode), 276);
        QCOMPARE(int(kModePEN), 0x200);
    }
};

// The test class is declared in this source file, so the moc output has to be included here for
// its slots to be linked in.
QTEST_GUILESS_MAIN(TestCommMember)
#include "tst_commmember.moc"
