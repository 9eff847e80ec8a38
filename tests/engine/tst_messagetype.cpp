/*
 * Checks the message record and its text form, eighteen fields joined by bars, in both directions.
 * A record with distinct values is cleared, copied, written or read over, and the result is
 * compared as a whole record or field by field, so a forgotten or swapped field shows up. The
 * reader tests also fix what a failed read leaves behind: fields before the bad one are already
 * stored, and later ones keep their old values.
 */
#include "engine/MessageType.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/FakeGateway.h"

#include <QTest>

using namespace zax;

namespace {

// Writing and reading must use the same formats, since the date texts depend on them; here the day
// comes first, as in 17/12/2026.
const RegionalFormats kFormats;

// Dates are held as a count of days in a double, with the time of day as the fraction. Day 0 is 30
// December 1899.
double at(int y, int mo, int d, int h, int mi, int s)
{
    return oledate::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// A record with a value of its own in every field, none of them the reset value.
MessageType filled()
{
    // Tests rely on these values being distinct and unlike the reset ones. A new field needs a
    // value here too, or a Clear or Copy that misses it would go unnoticed.
    MessageType m;
    m.MessId = 4711;
    m.Created = at(2026, 12, 17, 10, 15, 30);
    m.source = QStringLiteral("k02");
    m.destination = QStringLiteral("NETA");
    m.Priority = -3;
    m.status = QStringLiteral("PETACK");
    m.Number = QStringLiteral("555");
    m.SrceNumber = QStringLiteral("0000555");
    // Commas, colons and slashes must survive the text form. The bar cannot appear in a field, as
    // it separates them.
    m.Message = QStringLiteral("Call base, now: 10 / 12");
    m.Hash = QStringLiteral("ab12");
    m.InterfaceAddress = QStringLiteral("10.0.0.5:8000");
    m.Machine = QStringLiteral("DESK7");
    // Sent is an exact midnight and Finished lies on day 0, so together with Created the three
    // dates cover the three ways a date is written: date alone, time alone, and both.
    m.Sent = at(2026, 12, 17, 0, 0, 0);
    m.Finished = at(1899, 12, 30, 23, 59, 59);
    m.Region = QStringLiteral("R1");
    m.PType = QStringLiteral("GROUP");
    m.EventLog = QStringLiteral("10:15:30 10:15:30 INPUTQ");
    m.ComChannel = QStringLiteral("NEWMESS");
    return m;
}

} // namespace

class TestMessageType : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearedRecordText()
    {
        MessageType m = filled();
        m.Clear();
        QCOMPARE(m, MessageType());
        // A zero date is written as 00:00:00, not as an empty field, which matters because the
        // reader rejects an empty date. The id is filled up to seven digits, while Priority is a
        // plain 0.
        QCOMPARE(m.ConCatMe(kFormats), QStringLiteral("0000000|00:00:00|||0||||||||00:00:00|00:00:00||||"));
    }

    void textForm()
    {
        MessageType m;
        m.MessId = 42;
        m.Created = at(2026, 12, 17, 10, 15, 30);
        m.source = QStringLiteral("s01");
        m.destination = QStringLiteral("NETA");
        m.Priority = 1;
        m.status = QStringLiteral("OUTQ");
        m.Number = QStringLiteral("555");
        m.Message = QStringLiteral("Call base");
        m.Region = QStringLiteral("R1");
        m.ComChannel = QStringLiteral("NEWMESS");
        QCOMPARE(m.ConCatMe(kFormats),
                 QStringLiteral(
                     "0000042|17/12/2026 10:15:30|s01|NETA|1|OUTQ|555||Call base||||00:00:00|00:00:00|R1|||NEWMESS"));
    }

    void recordRoundTrip()
    {
        const MessageType m = filled();
        MessageType back;
        // The date fields are doubles, yet the comparison is exact: reading the text must give the
        // very values that were written.
        QVERIFY(back.ConvertIntoMtype(m.ConCatMe(kFormats), kFormats));
        QCOMPARE(back, m);
    }

    // One field of the cleared record's text replaced; the text read and written again is
    // the same text, for every field.
    void fieldTextRoundTrip_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("fieldText");
        QTest::newRow("MessId short") << 0 << "0000042";
        QTest::newRow("MessId seven digits") << 0 << "1234567";
        QTest::newRow("MessId long") << 0 << "2147483647";
        // Seven digits are a minimum width: longer ids are written in full, and a minus sign
        // stands in front of the padded digits.
        QTest::newRow("MessId negative") << 0 << "-0000042";
        QTest::newRow("Created date and time") << 1 << "17/12/2026 10:15:30";
        // A midnight time is dropped on writing, so the text with 00:00:00 added would not come
        // back the same.
        QTest::newRow("Created midnight") << 1 << "17/12/2026";
        QTest::newRow("Created time only") << 1 << "23:59:59";
        QTest::newRow("source") << 2 << "k02";
        QTest::newRow("destination") << 3 << "NETA";
        QTest::newRow("Priority low") << 4 << "-32768";
        QTest::newRow("Priority high") << 4 << "32767";
        QTest::newRow("status") << 5 << "PETACK";
        QTest::newRow("Number") << 6 << "0412345678";
        QTest::newRow("SrceNumber") << 7 << "0000555";
        QTest::newRow("Message") << 8 << "Fire at dock 4, Ärger ok";
        QTest::newRow("Hash") << 9 << "9f8e";
        QTest::newRow("InterfaceAddress") << 10 << "10.0.0.5:8000";
        QTest::newRow("Machine") << 11 << "DESK7";
        QTest::newRow("Sent") << 12 << "01/01/2027 00:00:01";
        QTest::newRow("Finished") << 13 << "31/12/2026 12:00:00";
        QTest::newRow("Region") << 14 << "R1";
        QTest::newRow("PType") << 15 << "GROUP";
        // The leading blank belongs to the event log's text and has to survive reading.
        QTest::newRow("EventLog") << 16 << " 10:15:30 INPUTQ 10:15:42 PETACK";
        QTest::newRow("ComChannel") << 17 << "UPDATE";
    }
    void fieldTextRoundTrip()
    {
        QFETCH(int, field);
        QFETCH(QString, fieldText);
        // Starting from the cleared record's text keeps the other seventeen fields valid, so a
        // failure points at the replaced one.
        QStringList fields = MessageType().ConCatMe(kFormats).split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 18);
        fields[field] = fieldText;
        const QString text = fields.join(QLatin1Char('|'));
        MessageType m;
        QVERIFY(m.ConvertIntoMtype(text, kFormats));
        QCOMPARE(m.ConCatMe(kFormats), text);
    }

    // The reader on a record that holds old values: what it stores, and where it fails.
    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");      // empty: read
        QTest::addColumn<QStringList>("stored"); // "<field>=<text of the field>" of the fields changed
        const QString c = QStringLiteral("17/12/2026 10:15:30");
        QTest::newRow("id only") << "0000042|"
                                 << "" << QStringList{"0=0000042"};
        // The last field has no bar after it and must still be read, even when it is a single
        // character.
        QTest::newRow("five fields, last one character")
            << "7|" + c + "|s02|NETB|5"
            << "" << QStringList{"0=0000007", "1=" + c, "2=s02", "3=NETB", "4=5"};
        QTest::newRow("empty field between bars") << "7|" + c + "||NETB"
                                                  << "" << QStringList{"0=0000007", "1=" + c, "2=", "3=NETB"};
        // The end of the text after a bar is not an empty field: destination keeps its old value.
        // Between two bars, as in the row above, an empty field does overwrite the old one.
        QTest::newRow("trailing bar adds no field") << "7|" + c + "|s02|"
                                                    << "" << QStringList{"0=0000007", "1=" + c, "2=s02"};
        // Fields after the eighteenth, here x and y, are ignored without an error.
        QTest::newRow("twenty fields") << "8|" + c + "|a|b|2|c|d|e|f|g|h|i|" + c + "|" + c + "|j|k|l|m|x|y"
                                       << "" << QStringList{"0=0000008", "1=" + c,  "2=a",  "3=b",  "4=2",  "5=c",
                                                            "6=d",       "7=e",     "8=f",  "9=g",  "10=h", "11=i",
                                                            "12=" + c,   "13=" + c, "14=j", "15=k", "16=l", "17=m"};
        QTest::newRow("id not a number") << "4x|" + c << "Type mismatch" << QStringList{};
        QTest::newRow("empty text") << ""
                                    << "Type mismatch" << QStringList{};
        // An empty text is fine for source or destination, but not for a date. The id was stored
        // before the date failed, and it stays.
        QTest::newRow("empty date after the id") << "42||s02"
                                                 << "Type mismatch" << QStringList{"0=0000042"};
        QTest::newRow("unreadable date") << "42|31/02/2026|s02"
                                         << "Type mismatch" << QStringList{"0=0000042"};
        QTest::newRow("id out of range") << "2147483648|" + c << "Overflow" << QStringList{};
        // 32768 is one above the 16-bit limit and raises Overflow, whereas a word in the same
        // place raises Type mismatch.
        QTest::newRow("priority out of range") << "42|" + c + "|s02|NETB|32768|x"
                                               << "Overflow" << QStringList{"0=0000042", "1=" + c, "2=s02", "3=NETB"};
        QTest::newRow("priority not a number")
            << "42|" + c + "|s02|NETB|high"
            << "Type mismatch" << QStringList{"0=0000042", "1=" + c, "2=s02", "3=NETB"};
        QTest::newRow("sent unreadable after twelve fields")
            << "42|" + c + "|a|b|2|c|d|e|f|g|h|i|soon"
            << "Type mismatch" << QStringList{"0=0000042", "1=" + c, "2=a", "3=b", "4=2",  "5=c",
                                              "6=d",       "7=e",    "8=f", "9=g", "10=h", "11=i"};
        // 23 characters: the id and its bar, a 19-character date and time, and another bar. The
        // source text below fills up the rest of the permitted length.
        const QString head = "42|" + c + "|";
        QTest::newRow("longest text") << head + QString(MessageType::kMaxTextLength - head.size(), QLatin1Char('x'))
                                      << ""
                                      << QStringList{"0=0000042", "1=" + c,
                                                     "2=" + QString(MessageType::kMaxTextLength - head.size(),
                                                                    QLatin1Char('x'))};
        // The length is checked before any field is read, so here not even the id changes, unlike
        // the errors found on the way through the fields.
        QTest::newRow("one character too long")
            << head + QString(MessageType::kMaxTextLength - head.size() + 1, QLatin1Char('x')) << "Overflow"
            << QStringList{};
    }
    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QStringList, stored);
        const MessageType before = filled();
        // Expected fields start as the old record's own and are overwritten by the row's changes,
        // so a field the reader should have left alone is checked as well.
        QStringList expected = before.ConCatMe(kFormats).split(QLatin1Char('|'));
        for (const QString &change : stored) {
            const auto eq = change.indexOf(QLatin1Char('='));
            expected[change.left(eq).toInt()] = change.mid(eq + 1);
        }
        MessageType m = before;
        QString raised;
        try {
            // The reader reports bad text by throwing. The record lives outside the try block so
            // that its partly changed state can be compared afterwards.
            QVERIFY(m.ConvertIntoMtype(text, kFormats));
        } catch (const ZaxError &e) {
            raised = e.description();
        }
        QCOMPARE(raised, error);
        QCOMPARE(m.ConCatMe(kFormats).split(QLatin1Char('|')), expected);
    }

    void newMessageLeavesNothingOld()
    {
        FakeGateway ids;
        TestClock clock;
        MessageType m = filled();
        // The record is full of old values beforehand: the expected one differs from a cleared
        // record in id, creation time and source alone. 1000 is the first id the fake gateway
        // hands out.
        m.NewMessage(ids, clock, QStringLiteral("s01"));
        MessageType expected;
        expected.MessId = 1000;
        expected.Created = clock.nowDays();
        expected.source = QStringLiteral("s01");
        QCOMPARE(m, expected);

        // Without an identifier the id must end as 0, not as the old 4711, and creation time and
        // source are set all the same.
        ids.failMessIds = true; // the identifier source fails: the other steps still run
        m = filled();
        m.NewMessage(ids, clock, QStringLiteral("s01"));
        expected.MessId = 0;
        QCOMPARE(m, expected);
    }

    void copyAndConvertIntoAnother()
    {
        const MessageType m = filled();
        MessageType target;
        QVERIFY(m.Copy(target));
        QCOMPARE(target, m);

        MessageType other;
        MessageType reader;
        // The record the call is made on only does the reading; the fields go into the second
        // argument, and the reader itself must stay as it was.
        QVERIFY(reader.ConvertMtype(m.ConCatMe(kFormats), other, kFormats));
        QCOMPARE(other, m);
        QCOMPARE(reader, MessageType());
    }
};

QTEST_GUILESS_MAIN(TestMessageType)
#include "tst_messagetype.moc"
