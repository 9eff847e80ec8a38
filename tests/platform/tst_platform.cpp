/*
 * Checks a set of small helpers: number parsing with range checks, the ANSI text codec, the
 * settings file, the test clock, the reentry guard and the scripted prompt. The settings tests
 * write an INI file into a temporary folder, as raw bytes or through QSettings, and read it back
 * with a SettingsFile made afterwards, so the writer has to be finished by then. The remaining
 * tests call their helper directly and need no file.
 */
#include "platform/Checked.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/SettingsFile.h"
#include "platform/TextCodec.h"
#include "platform/ZaxError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

using namespace zax;

namespace {

// A settings file in `dir` holding `text`; its path, empty when it could not be written.
QString settingsFileWith(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("zax.ini"));
    QFile file(path);
    // A short write counts as a failure too, so a path is returned only for a complete text. The
    // bytes go out as given, without the quoting that QSettings would add.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    // The QFile closes as it goes out of scope, so its buffer is written out before the caller
    // opens the path.
    return path;
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each text by the rounding reader and by the whole-number reader (a packet's id and
    // Priority), which takes no fraction or exponent.
    void checkedInt16_data()
    {
        QTest::addColumn<QString>("text");
        // -99999 can mark a failure because no 16-bit number has that value.
        QTest::addColumn<int>("rounded"); // -99999 for a failure
        QTest::addColumn<int>("whole");
        QTest::newRow("plain") << "5" << 5 << 5;
        QTest::newRow("padded") << " 0000042 " << 42 << 42;
        QTest::newRow("upper bound") << "32767" << 32767 << 32767;
        QTest::newRow("lower bound") << "-32768" << -32768 << -32768;
        QTest::newRow("overflow") << "32768" << -99999 << -99999;
        // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding halves up
        // would give 3 and 4.
        QTest::newRow("half to even down") << "2.5" << 2 << -99999;
        QTest::newRow("half to even up") << "3.5" << 4 << -99999;
        QTest::newRow("empty") << "" << -99999 << -99999;
        QTest::newRow("letters") << "x1" << -99999 << -99999;
        QTest::newRow("fraction of nothing") << "2.0" << 2 << -99999;
        QTest::newRow("exponent") << "1E3" << 1000 << -99999;
        QTest::newRow("sign alone") << "-" << -99999 << -99999;
        QTest::newRow("many leading zeros") << "-000000000032768" << -32768 << -32768;
        // 10^21 is more than 64 bits hold, so it must fail and not wrap round to a number that is
        // in range.
        QTest::newRow("many digits") << "1000000000000000000000" << -99999 << -99999;
    }
    void checkedInt16()
    {
        QFETCH(QString, text);
        QFETCH(int, rounded);
        QFETCH(int, whole);
        const auto r = checked::parseInt16(text);
        QCOMPARE(r.has_value(), rounded != -99999);
        if (r)
            QCOMPARE(int(*r), rounded);
        const auto w = checked::parseWholeInt16(text);
        QCOMPARE(w.has_value(), whole != -99999);
        if (w)
            QCOMPARE(int(*w), whole);
    }

    void checkedThrowsTheSystemsDescriptions()
    {
        try {
            checked::int32OrThrow(QStringLiteral("abc"));
            // QFAIL records the failure and returns from the test, so the catch below does not
            // come into play.
            QFAIL("no failure");
        } catch (const ZaxError &e) {
            QCOMPARE(e.description(), QStringLiteral("Type mismatch"));
        }
        try {
            checked::int16OrThrow(QStringLiteral("40000"));
            QFAIL("no failure");
        } catch (const ZaxError &e) {
            // 40000 is a well-formed number above 32767, so here the range is at fault and not the
            // form of the text.
            QCOMPARE(e.description(), QStringLiteral("Overflow"));
        }
        QCOMPARE(checked::int32OrThrow(QStringLiteral("2147483647")), 2147483647);
    }

    void ansiRoundTrip()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(textcodec::encodeAnsi(textcodec::decodeAnsi(all)), all);
        // Byte 0x80 is the euro sign, U+20AC, as in Windows-1252; in Latin-1 it would be a control
        // character.
        QCOMPARE(textcodec::decodeAnsi(QByteArray("\x80", 1)), QString(QChar(0x20AC)));
        // A character the code page lacks turns into a question mark, so encoding loses it without
        // failing.
        QCOMPARE(textcodec::encodeAnsi(QString(QChar(0x4E2D))), QByteArray("?"));
    }

    void settingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zax.ini"));
        {
            // The inner block ends the life of the QSettings object, whose destructor writes the
            // file; without it the SettingsFile below could find nothing there.
            QSettings s(path, QSettings::IniFormat);
            s.setValue(QStringLiteral("Database/Driver"), QStringLiteral("QPSQL"));
            // QSettings takes the part before the first slash as the INI section and keeps the
            // rest in the key. This value therefore sits in the section SWITCH_s01, and the reader
            // has to find it by the group SWITCH_s01/TCPSetup.
            s.setValue(QStringLiteral("SWITCH_s01/TCPSetup/Port"), QStringLiteral("4000"));
            s.setValue(QStringLiteral("Regional/ShortDate"), QStringLiteral("yyyy-MM-dd"));
            s.setValue(QStringLiteral("Regional/DecimalSign"), QStringLiteral(","));
        }
        const SettingsFile file(path);
        QCOMPARE(file.value(QStringLiteral("Database"), QStringLiteral("Driver")), QStringLiteral("QPSQL"));
        QCOMPARE(file.value(QStringLiteral("SWITCH_s01/TCPSetup"), QStringLiteral("Port")), QStringLiteral("4000"));
        QCOMPARE(file.value(QStringLiteral("Database"), QStringLiteral("InitialCatalog"), QStringLiteral("ZAXVELL")),
                 QStringLiteral("ZAXVELL"));
        QVERIFY(!file.contains(QStringLiteral("Database"), QStringLiteral("DataSource")));
        const RegionalFormats r = file.regional();
        QCOMPARE(r.shortDate, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(r.longTime, QStringLiteral("HH:mm:ss"));
        QCOMPARE(r.decimalSign, QLatin1Char(','));
        QCOMPARE(file.logDirectory(), QStringLiteral("/var/log/zax"));
    }

    void answerPortSetting_data()
    {
        QTest::addColumn<QString>("written"); // "-" for no key
        QTest::addColumn<int>("port");
        // A missing or empty key gives the default 7000, but a value that cannot be a port gives
        // -1, so a typing error is not covered up by the default.
        QTest::newRow("missing") << "-" << 7000;
        QTest::newRow("empty") << "" << 7000;
        // QSettings quotes a value with blanks at its ends, so they survive the file and
        // answerPort has to trim them.
        QTest::newRow("set") << " 7100 " << 7100;
        // Listening on port 0 lets the system pick a free port, so 0 is a valid setting and must
        // not be taken for a missing one.
        QTest::newRow("any free port") << "0" << 0;
        QTest::newRow("too high") << "65536" << -1;
        QTest::newRow("not a number") << "seven" << -1;
    }

    void answerPortSetting()
    {
        QFETCH(QString, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zax.ini"));
        if (written != QLatin1String("-")) {
            QSettings s(path, QSettings::IniFormat);
            s.setValue(QStringLiteral("AnswerPort/Port"), written);
        }
        // QTEST compares with the named column of the current row. The QSettings object above is
        // gone by now and has written its file.
        QTEST(SettingsFile(path).answerPort(), "port");
    }

    // Only a plain yes lets an unattended start take over a device row: a value that is
    // not understood keeps the safe answer.
    void overrideClaimSetting_data()
    {
        QTest::addColumn<QByteArray>("line"); // the [Instance] group's line; empty for none
        QTest::addColumn<bool>("override");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("true") << QByteArray("OverrideClaim=true") << true;
        QTest::newRow("Yes, blanks around") << QByteArray("OverrideClaim= Yes ") << true;
        QTest::newRow("one") << QByteArray("OverrideClaim=1") << true;
        QTest::newRow("false") << QByteArray("OverrideClaim=false") << false;
        QTest::newRow("no") << QByteArray("OverrideClaim=no") << false;
        QTest::newRow("off") << QByteArray("OverrideClaim=off") << false;
        QTest::newRow("zero") << QByteArray("OverrideClaim=0") << false;
        QTest::newRow("empty") << QByteArray("OverrideClaim=") << false;
    }

    void overrideClaimSetting()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        // The group has another key, so in the row without a line the section is there and only
        // OverrideClaim is missing.
        const QString path = settingsFileWith(dir, "[Instance]\nLockFile=/tmp/x.lock\n" + line + "\n");
        QVERIFY(!path.isEmpty());
        QTEST(SettingsFile(path).overrideClaim(), "override");
    }

    // A value holding commas reads whole (a SQL Server data source names its port so).
    void valueWithCommas_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("read");
        // QSettings splits an unquoted value at its commas, which would make this the two items
        // dbhost and 1433 and not one string.
        QTest::newRow("server and port") << QByteArray("dbhost,1433") << QStringLiteral("dbhost,1433");
        QTest::newRow("several") << QByteArray("a,b,c") << QStringLiteral("a,b,c");
        QTest::newRow("quoted") << QByteArray("\"x, y\"") << QStringLiteral("x, y");
        QTest::newRow("none") << QByteArray("plain") << QStringLiteral("plain");
    }
    void valueWithCommas()
    {
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        const QString path = settingsFileWith(dir, "[Database]\nDataSource=" + written + "\n");
        QVERIFY(!path.isEmpty());
        QTEST(SettingsFile(path).value(QStringLiteral("Database"), QStringLiteral("DataSource")), "read");
    }

    // The regional formats read whole as well: a decimal comma and a date format with
    // commas were lost to the INI reader's list splitting, leaving the defaults.
    void regionalWithCommas_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longTime");
        QTest::addColumn<QChar>("decimalSign");
        QTest::newRow("decimal comma") << QByteArray("DecimalSign=,") << "dd/MM/yyyy"
                                       << "HH:mm:ss" << QChar(u',');
        QTest::newRow("date with commas") << QByteArray("ShortDate=dd,MM,yyyy") << "dd,MM,yyyy"
                                          << "HH:mm:ss" << QChar(u'.');
        QTest::newRow("quoted, blanks kept")
            << QByteArray("ShortDate=\"d, MMM yyyy\"\nLongTime=HH,mm,ss\nDecimalSign=\",\"") << "d, MMM yyyy"
            << "HH,mm,ss" << QChar(u',');
        // A decimal sign is one character, so this value is passed over and the point stays.
        QTest::newRow("two characters are no sign") << QByteArray("DecimalSign=,,") << "dd/MM/yyyy"
                                                    << "HH:mm:ss" << QChar(u'.');
    }
    void regionalWithCommas()
    {
        QFETCH(QByteArray, lines);
        QTemporaryDir dir;
        const QString path = settingsFileWith(dir, "[Regional]\n" + lines + "\n");
        const RegionalFormats r = SettingsFile(path).regional();
        QTEST(r.shortDate, "shortDate");
        QTEST(r.longTime, "longTime");
        QTEST(r.decimalSign, "decimalSign");
    }

    // The registry reader's buffer held 254 characters beside the terminating zero: a longer
    // value reads as none, counted whole (commas included).
    void registryValueLength_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("read");
        QTest::newRow("254") << QString(254, QLatin1Char('a')) << true;
        QTest::newRow("255") << QString(255, QLatin1Char('a')) << false;
        // 127 pairs are 254 characters and just fit; 128 pairs are 256 and do not. The value ends
        // in a comma, which must be kept as well.
        QTest::newRow("254 with commas") << QStringLiteral("a,").repeated(127) << true;
        QTest::newRow("256 with commas") << QStringLiteral("a,").repeated(128) << false;
        QTest::newRow("missing") << QString() << false;
    }
    void registryValueLength()
    {
        QFETCH(QString, value);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path =
            settingsFileWith(dir, value.isEmpty() ? QByteArray() : "[Database]\nDataSource=" + value.toLatin1() + "\n");
        const SettingsFile settings(path);
        QCOMPARE(settings.GetRegString(QStringLiteral("Database"), QStringLiteral("DataSource")),
                 read ? value : QString());
        // The limit belongs to GetRegString alone: the same 255 characters come back whole from
        // value.
        QCOMPARE(settings.value(QStringLiteral("Database"), QStringLiteral("DataSource")), value);
    }

    // The order follows from where day, month and year stand in the format, however many letters
    // each has: 1 for day, month, year, 0 for month, day, year and 2 for year, month, day. A
    // different order such as yyyy-dd-MM, or a missing year, gives -1.
    void localeDateOrder_data()
    {
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<int>("order");
        QTest::newRow("day first") << "dd/MM/yyyy" << 1;
        QTest::newRow("month first") << "M/d/yy" << 0;
        QTest::newRow("year first") << "yyyy-MM-dd" << 2;
        QTest::newRow("year day month") << "yyyy-dd-MM" << -1;
        QTest::newRow("no year") << "dd/MM" << -1;
    }
    void localeDateOrder()
    {
        QFETCH(QString, shortDate);
        QFETCH(int, order);
        RegionalFormats formats;
        formats.shortDate = shortDate;
        QCOMPARE(GetLocaleDateOrder(formats), std::int16_t(order));
    }

    // A settings file that is named must be there and readable; the default one may be
    // absent (every setting takes its default), but not be a folder.
    void settingsFileRefusal_data()
    {
        QTest::addColumn<QString>("name"); // in a temporary folder; "." the folder itself
        QTest::addColumn<bool>("mayBeAbsent");
        QTest::addColumn<int>("reason"); // errno; 0: not refused
        QTest::newRow("named and missing") << "missing.ini" << false << ENOENT;
        QTest::newRow("default and missing") << "missing.ini" << true << 0;
        QTest::newRow("in a folder that is missing") << "gone/zax.ini" << false << ENOENT;
        QTest::newRow("a folder") << "." << true << EISDIR;
        QTest::newRow("there") << "zax.ini" << false << 0;
    }
    void settingsFileRefusal()
    {
        QFETCH(QString, name);
        QFETCH(bool, mayBeAbsent);
        QFETCH(int, reason);
        QTemporaryDir dir;
        settingsFileWith(dir, "[Database]\nDriver=QSQLITE\n");
        const QString path = name == QLatin1String(".") ? dir.path() : dir.filePath(name);
        const SettingsFile settings(path, mayBeAbsent);
        // The message names the path and the system's text for the errno value. Passing both
        // strings to one arg call fills them in together, so a %2 inside the path would not be
        // taken for a place marker.
        QCOMPARE(settings.refusal(),
                 reason == 0 ? QString()
                             : QStringLiteral("The settings file %1 cannot be read (%2): the switch does not start.")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(reason))));
    }

    void settingsPathFromEnvironment()
    {
        // qputenv changes the environment of the whole process, so the variable is removed again
        // further down. The second comparison also shows that defaultPath looks at the environment
        // on each call and does not keep an earlier answer.
        qputenv("ZAX_CONFIG", "/tmp/some.ini");
        QCOMPARE(SettingsFile::defaultPath(), QStringLiteral("/tmp/some.ini"));
        qunsetenv("ZAX_CONFIG");
        QCOMPARE(SettingsFile::defaultPath(), QStringLiteral("/etc/zax/zax.ini"));
    }

    void testClock()
    {
        // This is one day after day 0, so the count starts at 1.0; 43200 seconds are half a day
        // and lead to 1.5.
        TestClock clock(QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
        QCOMPARE(clock.nowDays(), 1.0);
        clock.advanceSeconds(43200);
        QCOMPARE(clock.nowDays(), 1.5);
    }

    // A handler that lets events run must not be entered again by a timer firing meanwhile.
    void reentryGuardWithRealEventPump()
    {
        bool busy = false;
        int entered = 0;
        int refused = 0;
        // The timer's lambda calls the handler again by this name. It holds only a reference, so
        // the handler must still exist when the timer fires.
        std::function<void()> handler = [&] {
            ReentryGuard guard(busy);
            if (!guard.entered()) {
                ++refused;
                return;
            }
            ++entered;
            QTimer::singleShot(0, [&] { handler(); });
            // The zero timer fires in here, inside the first call, so the second one finds busy
            // set and is turned away. If the timer were still waiting afterwards, refused would
            // stay 0.
            pumpEvents();
        };
        handler();
        QCOMPARE(entered, 1);
        QCOMPARE(refused, 1);
        QVERIFY(!busy);
        handler(); // free again afterwards
        QCOMPARE(entered, 2);
    }

    void scriptedPrompt()
    {
        // One answer is scripted for two questions: once the script runs out the answer is No, and
        // both questions are recorded as title, colon and text.
        ScriptedPrompt prompt({Prompt::Answer::Yes});
        QCOMPARE(prompt.askYesNo(QStringLiteral("T"), QStringLiteral("Q1")), Prompt::Answer::Yes);
        QCOMPARE(prompt.askYesNo(QStringLiteral("T"), QStringLiteral("Q2")), Prompt::Answer::No);
        QCOMPARE(prompt.shown(), QStringList({QStringLiteral("T: Q1"), QStringLiteral("T: Q2")}));
    }
};

// The timer test needs a QCoreApplication for its events, which this main creates.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
