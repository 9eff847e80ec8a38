/*
 * Checks how packets are turned into bytes and back, along with the small helpers around that
 * work. CreateCommPacket puts a four-digit checksum in front of the fields and a Chr(1) behind
 * them. ReadCommPacket tests this frame before it looks at the fields, so its result separates a
 * refused text, which leaves a cleared packet, from one whose fields failed in part. Tests that
 * want to reach the field stage with a damaged body must therefore give it a matching checksum
 * first. The rest covers sending through a recording socket, identifier parsing, captions and the
 * client log ring.
 */
#include "CodecFixture.h"

#include "hublink/codec/CommShared.h"
#include "hublink/codec/ControlCodes.h"
#include "platform/OleDate.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace zax;
using zax::test::CodecFixture;
using zax::test::RecordingSink;

Q_DECLARE_METATYPE(zax::CommType)

namespace {

using Edit = std::function<void(CommType &)>;

// A data packet as the switch sends one to an output client.
CommType dataPacket()
{
    CommType p;
    p.source = QStringLiteral("s01");
    p.target = QStringLiteral("p07");
    // Days since 30 December 1899 with the time as a fraction: 0.4277430556 * 86400 is 36957
    // seconds, or 10:15:57. EDate below is a span in the same unit, here 30 minutes.
    p.SDate = 46373.4277430556;
    p.EDate = 30.0 / 1440.0;
    p.Message = QStringLiteral("0001234|17/12/2026 10:15:30|m02|PAGENET|1|NEWMESS|0412345678|"
                               "|Fire alarm, level 3 \u20ac|||s01|||||0|NEWMESS");
    return p;
}

// Puts a valid checksum before a hand-made body, padded with zeros to four digits, so that 294
// becomes "0294". The body may hold 32767 bytes at most, because PacketChecksum returns no value
// beyond that and the result is used unchecked.
QByteArray withChecksum(const QByteArray &body)
{
    return QByteArray::number(*PacketChecksum(body)).rightJustified(4, '0') + body;
}

// Fills Message and Field1 to Field3 so that the packet has `chars` characters after its
// checksum.
void fillTo(CommType &p, int chars)
{
    // Writes the packet once with Field3 empty, measures it without the four checksum digits, and
    // gives Field3 the difference. This comes out exact because the length before Field3 takes
    // four digits whatever it says. The three full fields use 29997 characters, so for targets
    // near 32767 Field3 needs fewer than 2800 and stays below its own limit of 9999.
    CodecFixture f;
    p.Message = QString(9999, QLatin1Char('m'));
    p.Field1 = p.Field2 = QString(9999, QLatin1Char('f'));
    p.Field3.clear();
    QByteArray text;
    f.codec.CreateCommPacket(text, p);
    p.Field3 = QString(chars - (text.size() - 4), QLatin1Char('f'));
}

// Dates are written with 15 significant digits, so a value may come back slightly changed. The
// tolerance grows with the value: around 46373 it is about 4.6e-10 days, or 40 microseconds.
bool sameDay(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

// Used in place of the packet's == after a trip through text, since the two dates may differ by
// rounding there. The other fields have to match exactly.
void compareFields(const CommType &got, const CommType &want)
{
    QCOMPARE(got.id, want.id);
    QCOMPARE(got.Userid, want.Userid);
    QCOMPARE(got.Priority, want.Priority);
    QCOMPARE(got.source, want.source);
    QCOMPARE(got.target, want.target);
    QVERIFY2(sameDay(got.SDate, want.SDate), qPrintable(QString::number(got.SDate, 'g', 17)));
    QVERIFY2(sameDay(got.EDate, want.EDate), qPrintable(QString::number(got.EDate, 'g', 17)));
    QCOMPARE(got.Mtype, want.Mtype);
    QCOMPARE(got.Message, want.Message);
    const QString *g[] = {&got.Field1, &got.Field2, &got.Field3, &got.Field4,
                          &got.Field5, &got.Field6, &got.Field7, &got.Field8};
    const QString *w[] = {&want.Field1, &want.Field2, &want.Field3, &want.Field4,
                          &want.Field5, &want.Field6, &want.Field7, &want.Field8};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(*g[i], *w[i]);
}

} // namespace

class TestCommPacket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checksum_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected"); // -1: cannot be checksummed
        QTest::newRow("empty") << QByteArray() << 0;
        // The sum of the byte values: 97 + 98 + 99 = 294.
        QTest::newRow("abc") << QByteArray("abc") << 294;
        QTest::newRow("terminator counts 1") << QByteArray("abc\x01") << 295;
        // 255 + 128 = 383. Read as signed characters, the same bytes would add up to -129.
        QTest::newRow("high bytes unsigned") << QByteArray("\xff\x80") << 383;
        // 40 * 255 = 10200, of which the last four digits, 0200, are kept so that the sum fits its
        // place.
        QTest::newRow("kept modulo 10000") << QByteArray(40, '\xff') << 200;
        QTest::newRow("longest") << QByteArray(32767, 'a') << (32767 * 97) % 10000;
        // One byte past the limit yields no checksum at all, which callers must tell apart from
        // the valid sum 0 of an empty text.
        QTest::newRow("too long") << QByteArray(32768, 'a') << -1;
    }
    void checksum()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        const auto sum = PacketChecksum(text);
        if (expected < 0)
            QVERIFY(!sum.has_value());
        else
            QCOMPARE(int(*sum), expected);
    }

    // A "0" with its TAB counts 48 + 9 = 57. The figure 192 stands for four zeros or for the six
    // blanks of the two empty identifiers. The forty zeros at the end are the ten empty lengths of
    // Mtype, Message and Field1 to Field8.
    void clearedPacketText()
    {
        CodecFixture f;
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(text, CommType()));
        // 57 + 192 + 57 + 192 + 57 + 57 + 10 * 192 + 1 = 2533
        QCOMPARE(text, QByteArray("25330\t00000\t      0\t0\t") + QByteArray(40, '0') + '\x01');
    }

    void watchdogPacketText()
    {
        CodecFixture f;
        f.clock.set(QDateTime(QDate(2026, 12, 17), QTime(12, 0)));
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(
            text, f.codec.BuildControlPacket(QStringLiteral("s01"), QStringLiteral("h01"), kLinkWatchdog, QString())));
        // The first four digits are the checksum, and the "0" after them is already the id.
        // 46373.5 is noon on the day set above, and the second date is ten seconds as a fraction
        // of a day, 10 / 86400. "0004" and "0040" are the lengths of the code and of the message,
        // and 32 zeros stand for eight empty fields.
        const QByteArray expected = QByteArray("75980\t00000\ts01h0146373.5\t1.15740740740741E-04\t00041007"
                                               "0040Commclass System WatchDog (Level 1) ....") +
                                    QByteArray(32, '0') + '\x01';
        QCOMPARE(text, expected);
        QCOMPARE(text.size(), 132);
    }

    // The message depends on the code. Only 1000 and 1003, among the codes listed, pass on the
    // text given by the caller; the others listed from 1001 to 1007 bring a fixed wording, which
    // is part of the packet and has to match to the letter.
    void controlPackets_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString record = QStringLiteral("0000member");
        QTest::newRow("1000 carries the record") << 1000 << record;
        QTest::newRow("1001") << 1001 << QStringLiteral("Requesting Logoff ... (Server Disconnection Request)");
        QTest::newRow("1002") << 1002 << QStringLiteral("Requesting Logoff ... (Client Disconnection Request/Ack)");
        QTest::newRow("1003 carries the record") << 1003 << record;
        QTest::newRow("1004") << 1004 << QStringLiteral("KILL Request next packet");
        QTest::newRow("1005") << 1005 << QStringLiteral("Buffer Emtpy token (Nothing to Receive)");
        QTest::newRow("1006") << 1006 << QStringLiteral("Request next packet");
        QTest::newRow("1007") << 1007 << QStringLiteral("Commclass System WatchDog (Level 1) ....");
        // A code without a wording is still sent. It arrives as Mtype with an empty message.
        QTest::newRow("other code") << 1234 << QString();
    }
    void controlPackets()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        CodecFixture f;
        RecordingSink socket;
        // The same text is passed in each row, so the rows with a fixed or empty message also show
        // that it is ignored there.
        QVERIFY(f.codec.SendControlPacket(socket, QStringLiteral("s01"), QStringLiteral("h01"),
                                          static_cast<std::int16_t>(code), QStringLiteral("0000member")));
        QCOMPARE(socket.sends.size(), std::size_t(1));
        CommType got;
        QVERIFY(f.codec.ExtractCommPacket(socket.sends.front(), got));
        QCOMPARE(got.Mtype, QString::number(code));
        QCOMPARE(got.Message, message);
        QCOMPARE(got.source, QStringLiteral("s01"));
        QCOMPARE(got.target, QStringLiteral("h01"));
        QVERIFY(sameDay(got.SDate, f.clock.nowDays()));
        // Control packets get an expiry of ten seconds, given as a span and not as a point in
        // time.
        QVERIFY(sameDay(got.EDate, 10.0 / 86400.0));
        QCOMPARE(got.Userid, QString());
        QCOMPARE(got.id, std::int16_t(0));
    }

    void roundTrip_data()
    {
        // The rows hold functions instead of finished packets, so each one starts from a cleared
        // packet and states only what it changes.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Edit>("expect"); // how the read-back differs from what was written
        const Edit none = [](CommType &) {};
        QTest::newRow("cleared") << none << none;
        QTest::newRow("data packet") << Edit([](CommType &p) { p = dataPacket(); }) << none;
        QTest::newRow("id lowest") << Edit([](CommType &p) { p.id = -32768; }) << none;
        QTest::newRow("id highest") << Edit([](CommType &p) { p.id = 32767; }) << none;
        QTest::newRow("Priority") << Edit([](CommType &p) { p.Priority = -7; }) << none;
        QTest::newRow("Userid code page")
            << Edit([](CommType &p) { p.Userid = QStringLiteral("op\u00e9r\u20ac\u0081\u00ff"); }) << none;
        QTest::newRow("source short") << Edit([](CommType &p) { p.source = QStringLiteral("ab"); })
                                      << Edit([](CommType &p) { p.source = QStringLiteral("ab "); });
        QTest::newRow("source long") << Edit([](CommType &p) { p.source = QStringLiteral("abcd"); })
                                     << Edit([](CommType &p) { p.source = QStringLiteral("abc"); });
        QTest::newRow("target") << Edit([](CommType &p) { p.target = QStringLiteral("h01"); }) << none;
        // 46373.3333333333 is what 15 digits leave of this value. It is off by about 3e-11, which
        // sameDay accepts.
        QTest::newRow("SDate to 15 digits") << Edit([](CommType &p) { p.SDate = 46373.0 + 1.0 / 3.0; }) << none;
        QTest::newRow("SDate before 1899") << Edit([](CommType &p) { p.SDate = -1.25; }) << none;
        QTest::newRow("EDate scientific") << Edit([](CommType &p) { p.EDate = 10.0 / 86400.0; }) << none;
        QTest::newRow("Mtype") << Edit([](CommType &p) { p.Mtype = QStringLiteral("1007"); }) << none;
        // Neither the TABs nor the "0004", which looks like a length, may end the message early,
        // because the reader counts off the characters it was promised.
        QTest::newRow("Message with TAB")
            << Edit([](CommType &p) { p.Message = QStringLiteral("a\tb\t0004"); }) << none;
        // 9999 is the largest length that four digits can express.
        QTest::newRow("Message longest") << Edit([](CommType &p) { p.Message = QString(9999, QLatin1Char('m')); })
                                         << none;
        const auto fields = {&CommType::Field1, &CommType::Field2, &CommType::Field3, &CommType::Field4,
                             &CommType::Field5, &CommType::Field6, &CommType::Field7, &CommType::Field8};
        int n = 1;
        for (const auto member : fields) {
            // A different text for each field reveals two fields that were swapped. The lambda
            // keeps its own copy of the text and of the member pointer, since it runs long after
            // this loop has ended.
            const QString value = QStringLiteral("spare %1").arg(n);
            QTest::newRow(qPrintable(QStringLiteral("Field%1").arg(n++)))
                << Edit([member, value](CommType &p) { p.*member = value; }) << none;
        }
    }
    void roundTrip()
    {
        QFETCH(Edit, edit);
        QFETCH(Edit, expect);
        CodecFixture f;
        CommType written;
        edit(written);
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(text, written));
        CommType read;
        // Left-over content must not show through: a packet read into a used object has to equal
        // one read into a fresh one.
        read.Message = QStringLiteral("stale");
        QCOMPARE(f.codec.ReadCommPacket(text, read), PacketRead::Decoded);
        CommType want = written;
        // Device identifiers come back as exactly three characters.
        want.source = want.source.leftJustified(3, QLatin1Char(' '), true);
        want.target = want.target.leftJustified(3, QLatin1Char(' '), true);
        expect(want);
        compareFields(read, want);
        // A normal write and read leaves no log line, so an entry in the log can be taken as a
        // sign of trouble.
        QVERIFY(f.logLines.isEmpty());
    }

    void decimalCommaBothEnds()
    {
        // The decimal sign belongs to the codec, not to the packet. Both ends have to be set up
        // alike, because the text does not say which sign was used.
        CodecFixture f(QLatin1Char(','));
        CommType p = dataPacket();
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(text, p));
        QVERIFY(text.contains("46373,4277430556\t"));
        CommType read;
        QVERIFY(f.codec.ExtractCommPacket(text, read));
        compareFields(read, p);
        // A peer with the other decimal sign cannot read the dates.
        CodecFixture dot;
        // The result is FieldFailed and not Refused: the bytes arrived intact and the checksum
        // agrees, only the dates cannot be converted.
        QCOMPARE(dot.codec.ReadCommPacket(text, read), PacketRead::FieldFailed);
    }

    // The checksum is a sum, and a single changed byte moves it by at most 255, far less than the
    // 10000 after which it repeats. A change in the checksum digits themselves either names
    // another sum or is no longer a digit.
    void everyChangedByteIsRefused()
    {
        CodecFixture f;
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(text, dataPacket()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            for (const int delta : {1, -1, 0x40}) {
                QByteArray changed = text;
                // The addition is done on the unsigned value and then cut back to one byte, so a
                // byte of 255 raised by 1 becomes 0.
                changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) + delta);
                CommType read;
                read.Message = QStringLiteral("stale");
                QVERIFY2(f.codec.ReadCommPacket(changed, read) == PacketRead::Refused,
                         qPrintable(QStringLiteral("byte %1 changed by %2").arg(i + 1).arg(delta)));
                // A refused packet is handed back cleared, so the earlier "stale" is gone and
                // nothing of the damaged text gets through.
                QVERIFY(read == CommType());
            }
        }
    }

    void refusedTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        CodecFixture f;
        QByteArray good;
        f.codec.CreateCommPacket(good, dataPacket());
        QTest::newRow("without its terminator") << good.chopped(1);
        QTest::newRow("cut at a Chr(1) in a field") << good.left(60);
        QTest::newRow("checksum with a blank") << QByteArray(" ") + good.mid(1);
        // A checksum below 1000, so that its leading "0" turned into a blank still reads as
        // the right value to a reader that takes blanks: four digits are required.
        QByteArray small;
        // Each step moves the sum by roughly 122, too little to jump over the range from 0 to 999.
        // The loop thus meets a sum with a leading zero after about 80 steps at most, well within
        // its limit of 400.
        for (int i = 0; i < 400 && !small.startsWith('0'); ++i) {
            CommType p = dataPacket();
            p.Message = QString(i, QLatin1Char('z')); // each adds 122 to the sum, modulo 10000
            f.codec.CreateCommPacket(small, p);
        }
        // Without a sum that starts with zero, the next row would merely repeat the blank test
        // above.
        QVERIFY(small.startsWith('0'));
        QTest::newRow("checksum's leading 0 a blank") << QByteArray(" ") + small.mid(1);
        QTest::newRow("shorter than the checksum") << QByteArray("01");
        QTest::newRow("empty") << QByteArray();
        // The checksum is made for the longest permitted body and one more byte is added
        // afterwards. Calling withChecksum on 32768 bytes would not work, as there is no sum for
        // it to write.
        QByteArray tooLong = withChecksum(QByteArray(32767, 'a'));
        tooLong.append('a');
        QTest::newRow("over 32767 after the checksum") << tooLong;
    }
    void refusedTexts()
    {
        QFETCH(QByteArray, text);
        CodecFixture f;
        CommType read;
        // A value other than the default, so that the comparison below proves the packet was reset
        // and not just left alone.
        read.id = 5;
        QCOMPARE(f.codec.ReadCommPacket(text, read), PacketRead::Refused);
        QVERIFY(read == CommType());
        QVERIFY(!f.codec.ExtractCommPacket(text, read));
    }

    void fieldFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // decoded though an earlier field failed
        // The end shared by the rows whose damage lies further forward: an empty Mtype, the
        // four-character message "text", eight empty fields and the terminator.
        const QByteArray tail = QByteArray("0000") + "0004text" + QByteArray(32, '0') + '\x01';
        // After the id come Userid as an empty length field, Priority up to a TAB, and both
        // identifiers without a separator. A bad number ends at its TAB, so the reader still knows
        // where the next field starts and reaches the message.
        QTest::newRow("id not a number") << QByteArray("x\t00000\ts01h0146373.5\t0\t") + tail << "text";
        QTest::newRow("id over 16 bits") << QByteArray("32768\t00000\ts01h0146373.5\t0\t") + tail << "text";
        QTest::newRow("Priority empty") << QByteArray("0\t0000\ts01h0146373.5\t0\t") + tail << "text";
        // A failed length is worse than a failed number: without it the reader cannot tell where
        // the field ends, so the message stays empty.
        QTest::newRow("length's leading 0 a blank")
            << QByteArray("0\t00000\ts01h0146373.5\t0\t0000 004text") + QByteArray(32, '0') + '\x01' << "";
        // A whole number only, not one the checked conversions would round.
        QTest::newRow("id a fraction") << QByteArray("5.5\t00000\ts01h0146373.5\t0\t") + tail << "text";
        // 1E3 would be 1000, which fits into 16 bits. It fails for its form and not for its size.
        QTest::newRow("id an exponent") << QByteArray("1E3\t00000\ts01h0146373.5\t0\t") + tail << "text";
        QTest::newRow("Priority a fraction") << QByteArray("0\t00005.5\ts01h0146373.5\t0\t") + tail << "text";
        QTest::newRow("Priority an exponent") << QByteArray("0\t00001E3\ts01h0146373.5\t0\t") + tail << "text";
        QTest::newRow("SDate not a number") << QByteArray("0\t00000\ts01h01today\t0\t") + tail << "text";
        // 2958466 is 1 January 10000, one day after the last accepted date.
        QTest::newRow("SDate after 9999") << QByteArray("0\t00000\ts01h012958466\t0\t") + tail << "text";
        QTest::newRow("length not digits") << QByteArray("0\t00000\ts01h010\t0\t00-1") << "";
        // The length promises 99 characters where only a few follow. The message is left empty and
        // not filled with the part that is present.
        QTest::newRow("length past the end") << QByteArray("0\t00000\ts01h010\t0\t0000") + "0099abc\x01"
                                             << "";
    }
    void fieldFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        CodecFixture f;
        CommType read;
        // The body gets a correct checksum and thus passes the frame test. Without one, each row
        // would end as Refused before its field was looked at.
        QCOMPARE(f.codec.ReadCommPacket(withChecksum(body), read), PacketRead::FieldFailed);
        QCOMPARE(read.Message, message);
        QCOMPARE(read.source, QStringLiteral("s01"));
    }

    // Packets the peer could not read whole are not written at all.
    void unwritablePackets_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("why");
        // A length of 10000 needs five digits, but its place has four, and the reader would lose
        // its position in all that follows.
        QTest::newRow("Message of 10000") << Edit([](CommType &p) { p.Message = QString(10000, QLatin1Char('m')); })
                                          << "Message holds 10000 characters";
        QTest::newRow("Userid of 10000") << Edit([](CommType &p) { p.Userid = QString(10000, QLatin1Char('u')); })
                                         << "Userid holds 10000 characters";
        QTest::newRow("Field8 of 12000") << Edit([](CommType &p) { p.Field8 = QString(12000, QLatin1Char('f')); })
                                         << "Field8 holds 12000 characters";
        // Chr(1) marks the end of a packet, so one inside a field would look like the end of it.
        // The identifiers are checked for it too, as the row for source shows.
        QTest::newRow("Chr(1) in Message")
            << Edit([](CommType &p) { p.Message = QStringLiteral("one\x01two"); }) << "Message holds a Chr(1)";
        QTest::newRow("Chr(1) in Field3")
            << Edit([](CommType &p) { p.Field3 = QStringLiteral("\x01"); }) << "Field3 holds a Chr(1)";
        QTest::newRow("Chr(1) in source")
            << Edit([](CommType &p) { p.source = QStringLiteral("s\x01"); }) << "source holds a Chr(1)";
        // Here each field is within its own limit and only the total is too long, by one
        // character.
        QTest::newRow("over 32767 after the checksum")
            << Edit([](CommType &p) { fillTo(p, 32768); }) << "32768 characters after the checksum";
    }
    void unwritablePackets()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, why);
        CodecFixture f;
        CommType p = dataPacket();
        p.Message.clear();
        edit(p);
        // The old content shows that a failed write empties the caller's text, so nothing from an
        // earlier packet can be sent by mistake.
        QByteArray text("old");
        QVERIFY(!f.codec.CreateCommPacket(text, p));
        QVERIFY(text.isEmpty());
        QCOMPARE(f.logLines, QStringList{QStringLiteral("CCP: Packet to p07 not sent - ") + why});

        RecordingSink socket;
        // SendCommPacket meets the same obstacle, logs it a second time and returns false before
        // anything reaches the socket.
        QVERIFY(!f.codec.SendCommPacket(socket, p));
        QVERIFY(socket.sends.empty());
        QCOMPARE(f.logLines.size(), 2);
    }

    // The limit of 32767 leaves out the four checksum digits, so the longest packet takes 32771
    // bytes in all. Together with the row one character longer in unwritablePackets, this fixes
    // the exact boundary.
    void largestWritablePacket()
    {
        CodecFixture f;
        CommType p = dataPacket();
        fillTo(p, 32767);
        QByteArray text;
        QVERIFY(f.codec.CreateCommPacket(text, p));
        QCOMPARE(text.size(), 4 + 32767);
        CommType read;
        QVERIFY(f.codec.ExtractCommPacket(text, read));
        compareFields(read, p);
    }

    void sendCommPacket_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("socketFails");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("result");
        QTest::newRow("sent") << "s01"
                              << "p07" << false << true << true;
        // Sending requires identifiers of exactly three characters, whereas CreateCommPacket pads
        // or cuts them to that length. A wrong address is thus stopped here and not turned into a
        // different one.
        QTest::newRow("empty source") << ""
                                      << "p07" << false << false << false;
        QTest::newRow("short target") << "s01"
                                      << "p7" << false << false << false;
        QTest::newRow("long target") << "s01"
                                     << "p071" << false << false << false;
        // The packet was handed to the socket, yet the result is false. False alone does not tell
        // whether the socket was used.
        QTest::newRow("socket error") << "s01"
                                      << "p07" << true << true << false;
    }
    void sendCommPacket()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, socketFails);
        QFETCH(bool, sent);
        QFETCH(bool, result);
        CodecFixture f;
        RecordingSink socket;
        socket.fail = socketFails;
        CommType p = dataPacket();
        p.source = source;
        p.target = target;
        const CommType before = p;
        QCOMPARE(f.codec.SendCommPacket(socket, p), result);
        // Sending leaves the caller's packet as it was, so it can be kept and sent again.
        QCOMPARE(p, before);
        QCOMPARE(socket.sends.size(), std::size_t(sent ? 1 : 0));
        if (sent) {
            QByteArray text;
            f.codec.CreateCommPacket(text, p);
            QCOMPARE(socket.sends.front(), text);
        }
    }

    // Positions count from 1, and the readers return the last position they used, so the next read
    // starts one further on. In "ab\tcd" the first field ends with its TAB at 3 and the next
    // begins at 4.
    void fieldReaders()
    {
        QString field = QStringLiteral("kept");
        bool ok = false;
        // No further TAB: the rest of the text, and the next read starts at position 1.
        QCOMPARE(GetTabField(field, QStringLiteral("ab\tcd"), 4), 0);
        QCOMPARE(field, QStringLiteral("cd"));
        QCOMPARE(GetTabField(field, QStringLiteral("ab\tcd"), 1), 3);
        QCOMPARE(field, QStringLiteral("ab"));
        // Starting past the end gives an empty field and 0. GetTabField overwrites the field here,
        // while the two readers below leave it alone when they fail.
        QCOMPARE(GetTabField(field, QStringLiteral("ab"), 9), 0);
        QCOMPARE(field, QString());

        field = QStringLiteral("kept");
        // The length stands at positions 2 to 5 and the text at 6 to 8, so 8 is returned and the
        // following read would begin at the "y".
        QCOMPARE(GetLengthField(field, QStringLiteral("x0003abcy"), 2, &ok), 8);
        QVERIFY(ok);
        QCOMPARE(field, QStringLiteral("abc"));
        field = QStringLiteral("kept");
        // Nine characters are announced and three are there. The call reports failure and returns
        // 7, the end of the text.
        QCOMPARE(GetLengthField(field, QStringLiteral("0009abc"), 1, &ok), 7);
        QVERIFY(!ok);
        QCOMPARE(GetLengthField(field, QStringLiteral("x-001"), 2, &ok), 5);
        QVERIFY(!ok);
        QCOMPARE(field, QStringLiteral("kept"));

        QCOMPARE(GetFixedField(field, QStringLiteral("ab"), 1, 3, &ok), 2);
        QVERIFY(!ok);
        QCOMPARE(field, QStringLiteral("kept"));
        QCOMPARE(GetFixedField(field, QStringLiteral("abcdef"), 2, 3, &ok), 4);
        QVERIFY(ok);
        QCOMPARE(field, QStringLiteral("bcd"));
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("digitFirst");
        QTest::newRow("plain") << "s01"
                               << "s" << 1 << false;
        // Blanks around the identifier are ignored and the letter is returned in lower case.
        QTest::newRow("upper case after blanks") << "  P42 "
                                                 << "p" << 42 << false;
        QTest::newRow("star and ninety-nine") << "*99"
                                              << "*" << 99 << false;
        QTest::newRow("query wildcard") << "s??"
                                        << "s" << -3 << false;
        QTest::newRow("star wildcard") << "?**"
                                       << "?" << -2 << false;
        QTest::newRow("one digit") << "s1"
                                   << "s" << -1 << false;
        QTest::newRow("letter in the number") << "s0x"
                                              << "s" << -1 << false;
        QTest::newRow("mixed wildcard") << "s?*"
                                        << "s" << -1 << false;
        // A leading digit is not accepted as the letter, yet the number is still read from the two
        // characters behind it. The two parts are parsed independently, as the accented letter in
        // the next row shows as well.
        QTest::newRow("digit first") << "101"
                                     << "" << 1 << true;
        QTest::newRow("accented letter") << "\u00e901"
                                         << "" << 1 << false;
        QTest::newRow("empty") << ""
                               << "" << -1 << false;
        // Only blanks are skipped. The TAB remains the first character, so the number is looked
        // for in "s0" and not found.
        QTest::newRow("tab is not a blank") << "\ts01"
                                            << "" << -1 << false;
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(QString, letter);
        QFETCH(int, number);
        QFETCH(bool, digitFirst);
        QCOMPARE(ParseIdLetter(text), letter);
        QCOMPARE(int(ParseIdNumber(text)), number);
        QCOMPARE(IsDigitChar(text), digitFirst);
    }

    // One call sets both the label passed in and the progress label known to the codec. Counting
    // the calls to setCaption shows whether a label was written again with the same text, which
    // its content alone would not reveal.
    void statusCaption()
    {
        struct Label : CaptionLabel {
            QString caption() const override { return text; }
            void setCaption(const QString &t) override
            {
                text = t;
                ++sets;
            }
            QString text;
            int sets = 0;
        };
        CodecFixture f;
        Label lblError, lbTCPProgress;
        f.codec.setProgressLabel(&lbTCPProgress);
        f.codec.SetStatusCaption(lblError, QStringLiteral("Socket: Closed"));
        QCOMPARE(lblError.text, QStringLiteral("Socket: Closed"));
        QCOMPARE(lbTCPProgress.text, QStringLiteral("Socket: Closed"));
        lbTCPProgress.text = QStringLiteral("something else");
        // Whether to write is decided by the label passed in. It already shows this text, so the
        // progress label is not touched either and keeps its different content.
        f.codec.SetStatusCaption(lblError, QStringLiteral("Socket: Closed"));
        QCOMPARE(lblError.sets, 1);
        QCOMPARE(lbTCPProgress.sets, 1);
        QCOMPARE(lbTCPProgress.text, QStringLiteral("something else"));
    }

    void clientLogRing()
    {
        ClientLogRing ring;
        // The ring uses the slots 0 to 99. After a hundred lines the write position is back at 0,
        // and the element with index 100 has not been written.
        for (int i = 0; i < 100; ++i)
            ring.AddClientLog(QString::number(i));
        QCOMPARE(ring.ClientLogIn, std::int16_t(0));
        QCOMPARE(ring.ClientLog[99], QStringLiteral("99"));
        QVERIFY(ring.ClientLog[100].isEmpty());
        // The writer lapped the reader: the whole ring looks read.
        QString line;
        QVERIFY(!ring.NextClientLog(line));
        // New lines go to slots 0 and 1 over the oldest ones, and reading resumes with them. A
        // reader that falls a whole lap behind loses those hundred lines, so the ring has to be
        // drained before then.
        ring.AddClientLog(QStringLiteral("a"));
        ring.AddClientLog(QStringLiteral("b"));
        QVERIFY(ring.NextClientLog(line));
        QCOMPARE(line, QStringLiteral("a"));
        QVERIFY(ring.NextClientLog(line));
        QCOMPARE(line, QStringLiteral("b"));
        QVERIFY(!ring.NextClientLog(line));
    }

    void copy()
    {
        const CommType p = dataPacket();
        CommType target;
        // The source has an empty Field8, so this checks that empty fields are copied too and
        // replace what the target held.
        target.Field8 = QStringLiteral("old");
        QVERIFY(p.Copy(&target));
        QCOMPARE(target, p);
        QVERIFY(!p.Copy(nullptr));
    }
};

// No GUI application is started, since the labels in statusCaption are plain objects and not
// widgets.
QTEST_GUILESS_MAIN(TestCommPacket)
#include "tst_commpacket.moc"
