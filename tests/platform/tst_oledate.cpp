/*
 * Checks the conversions between a QDateTime, a day count held in a double, with day 0 at 30
 * December 1899, and the texts for dates and plain numbers. A value is turned into text or days,
 * read back and compared, while text that must not read has to give an empty optional. The date
 * formats and the decimal sign are passed in with each call that reads or writes text.
 */
#include "platform/OleDate.h"

#include <QElapsedTimer>
#include <QTest>

using namespace zax;
using namespace zax::oledate;

// QTest pairs a slot with the one of the same name plus _data and runs it once for each row filled
// in there.
class TestOleDate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dayCounts_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<double>("days");
        QTest::newRow("zero date") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("next day noon") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
        // Before day 0 the fraction still counts forward from midnight: 06:00 on day -1 is -1 with
        // a quarter behind it, so -1.25 and not -0.75.
        QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
        QTest::newRow("1 Jan 2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << 36526.0;
        QTest::newRow("17 Dec 2026 10:15:30")
            << QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30)) << 46373.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0;
    }
    void dayCounts()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(double, days);
        // QCOMPARE lets doubles differ by about one part in 10^12, so the fraction need not match
        // to the last bit.
        QCOMPARE(fromDateTime(dateTime), days);
        QCOMPARE(toDateTime(days), dateTime);
    }

    void roundsToTheMillisecond()
    {
        // A fraction a hair below midnight rounds to the next day, not to 24:00.
        const QDateTime t = toDateTime(1.0 - 1e-12);
        QCOMPARE(t, QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
        // Ten times kOneSecond need not be exact in binary; rounding makes it ten full seconds
        // where cutting off could give less.
        QCOMPARE(toDateTime(10 * kOneSecond).time(), QTime(0, 0, 10));
    }

    void generalDateText_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        const double dec17 = fromDateTime(QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QTest::newRow("date and time") << dec17 + (10 * 3600 + 15 * 60 + 30) / 86400.0 << "17/12/2026 10:15:30";
        QTest::newRow("midnight: date alone") << dec17 << "17/12/2026";
        QTest::newRow("zero date: time alone") << 0.25 << "06:00:00";
        // A zero fraction drops the time and a zero day drops the date; when both are zero the
        // time is still written, so that the text is not empty.
        QTest::newRow("zero date itself") << 0.0 << "00:00:00";
        QTest::newRow("ten minutes") << 600 * kOneSecond << "00:10:00";
    }
    void generalDateText()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        const RegionalFormats formats;
        // The qualifier is needed, as the test method of the same name hides the function here.
        QCOMPARE(oledate::generalDateText(days, formats), text);
        const auto back = parseGeneralDate(text, formats);
        QVERIFY(back.has_value());
        QCOMPARE(*back, days);
    }

    void generalDateOtherFormats()
    {
        RegionalFormats us;
        us.shortDate = QStringLiteral("MM/dd/yyyy");
        us.longTime = QStringLiteral("h:mm:ss AP");
        // On 4 March day and month are both below 13, so reading them in the wrong order would
        // give 3 April and show up in the comparison.
        const double t = fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(15, 5, 6)));
        QCOMPARE(oledate::generalDateText(t, us), QStringLiteral("03/04/2026 3:05:06 PM"));
        QCOMPARE(parseGeneralDate(QStringLiteral("03/04/2026 3:05:06 PM"), us), t);
        // One-digit days and months read as well.
        QCOMPARE(parseGeneralDate(QStringLiteral("4/3/2026 15:05:06"), RegionalFormats()), t);
    }

    // Where the date ends and the time begins, with blanks in the formats themselves and
    // runs of blanks between the two.
    void dateTimeSplit_data()
    {
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        // This format has two blanks of its own, so in "17 Dec 2026 3:05:06 PM" the date ends at
        // the third. The run there may be long, while the blanks within the date or the time have
        // to match the format one for one.
        const QString spaced = QStringLiteral("d MMM yyyy");
        const QString ampm = QStringLiteral("h:mm:ss AP");
        QTest::newRow("one blank") << "dd/MM/yyyy"
                                   << "HH:mm:ss"
                                   << "17/12/2026 15:05:06" << true;
        QTest::newRow("a run of blanks") << "dd/MM/yyyy"
                                         << "HH:mm:ss"
                                         << "17/12/2026     15:05:06" << true;
        QTest::newRow("a tab and a blank") << "dd/MM/yyyy"
                                           << "HH:mm:ss"
                                           << "17/12/2026\t 15:05:06" << true;
        QTest::newRow("blanks in both formats") << spaced << ampm << "17 Dec 2026   3:05:06 PM" << true;
        QTest::newRow("date's blank doubled") << spaced << ampm << "17 Dec  2026 3:05:06 PM" << false;
        QTest::newRow("time's blank doubled") << spaced << ampm << "17 Dec 2026 3:05:06  PM" << false;
        QTest::newRow("too few blanks") << spaced << ampm << "17 Dec2026 3:05:06 PM" << false;
        // dd/MM/yyyy has no blank, so the first blank in the text can only end the date, and
        // "17/12/" is not one.
        QTest::newRow("blank inside the date") << "dd/MM/yyyy"
                                               << "HH:mm:ss"
                                               << "17/12/ 2026 15:05:06" << false;
        QTest::newRow("32,000 blanks between")
            << "dd/MM/yyyy"
            << "HH:mm:ss" << QStringLiteral("17/12/2026") + QString(32000, QLatin1Char(' ')) + "15:05:06" << true;
        QTest::newRow("32,000 blanks in the date")
            << "dd/MM/yyyy"
            << "HH:mm:ss" << QStringLiteral("17/12") + QString(32000, QLatin1Char(' ')) + "2026 15:05:06" << false;
    }
    void dateTimeSplit()
    {
        QFETCH(QString, shortDate);
        QFETCH(QString, longTime);
        QFETCH(QString, text);
        QFETCH(bool, reads);
        RegionalFormats formats;
        formats.shortDate = shortDate;
        formats.longTime = longTime;
        const auto days = parseGeneralDate(text, formats);
        QCOMPARE(days.has_value(), reads);
        if (reads)
            QCOMPARE(*days, fromDateTime(QDateTime(QDate(2026, 12, 17), QTime(15, 5, 6))));
    }

    // A date field of the longest text a message may be, mostly blanks, is read at once: the
    // reader runs on the window thread for every arriving packet.
    void longBlankFieldReadsInLinearTime()
    {
        // The digit at each end keeps trimming from removing the blanks. A search that ran on from
        // each of the 32764 blanks to the end of the run would take some 500 million steps per
        // read.
        const QString field = QStringLiteral("1") + QString(32764, QLatin1Char(' ')) + QStringLiteral("1");
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(!parseGeneralDate(field, RegionalFormats()).has_value());
        QVERIFY2(t.elapsed() < 500, qPrintable(QStringLiteral("%1 ms for ten").arg(t.elapsed())));
    }

    void unreadableDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("no such day") << "31/02/2026";
        // Text left over after a good date and time makes the whole unreadable; the good part is
        // not returned.
        QTest::newRow("trailing junk") << "17/12/2026 10:15:30 x";
    }
    void unreadableDates()
    {
        QFETCH(QString, text);
        QVERIFY(!parseGeneralDate(text, RegionalFormats()).has_value());
    }

    // A year is a plain number of the system's range, 100 to 9999: Qt on its own reads
    // "-2026" as a year before Christ, which a receipt then writes as "-2026-02-01".
    void years_data()
    {
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: not read
        const QString dmy = QStringLiteral("dd/MM/yyyy");
        const QString iso = QStringLiteral("yyyy-MM-dd");
        QTest::newRow("signed year") << dmy << "01/02/-2026 03:02:03" << QDate();
        QTest::newRow("signed year, date alone") << dmy << "01/02/-2026" << QDate();
        // The minus is also this format's separator, so a sign in front of the year has to be told
        // from one between the fields.
        QTest::newRow("signed year first") << iso << "-2026-02-01 03:02:03" << QDate();
        QTest::newRow("plus sign") << dmy << "01/02/+2026" << QDate();
        QTest::newRow("year 99") << dmy << "01/02/0099 03:02:03" << QDate();
        QTest::newRow("five digits") << dmy << "01/02/10000" << QDate();
        // A year this early lies long before day 0, so the row also runs a large negative day
        // count through toDateTime.
        QTest::newRow("first year") << dmy << "01/01/0100 03:02:03" << QDate(100, 1, 1);
        QTest::newRow("last year") << dmy << "31/12/9999 03:02:03" << QDate(9999, 12, 31);
        QTest::newRow("one-digit fields") << dmy << "1/2/2026 3:02:03" << QDate(2026, 2, 1);
    }
    void years()
    {
        QFETCH(QString, shortDate);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        RegionalFormats formats;
        formats.shortDate = shortDate;
        const auto days = parseGeneralDate(text, formats);
        QCOMPARE(days.has_value(), date.isValid());
        if (days)
            QCOMPARE(toDateTime(*days).date(), date);
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // At most fifteen significant digits are written. In plain form this value would need 18
        // decimals for them, so it takes an exponent, which has at least two digits.
        QTest::newRow("ten seconds") << 10.0 / 86400.0 << "1.15740740740741E-04";
        QTest::newRow("thirty minutes") << 1.0 / 48.0 << "2.08333333333333E-02";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole") << 46373.0 << "46373";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("time stamp") << 46373.4270833333 << "46373.4270833333";
        // Smaller than the ten seconds above and yet plain, since it needs just five decimals.
        QTest::newRow("small plain") << 0.00001 << "0.00001";
        QTest::newRow("negative") << -1.25 << "-1.25";
        QTest::newRow("huge") << 1e15 << "1E+15";
        QTest::newRow("just plain") << 123456789012345.0 << "123456789012345";
        QTest::newRow("tiny") << 1.5e-20 << "1.5E-20";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(oledate::numberText(value, QLatin1Char('.')), text);
        const auto back = parseNumberText(text, QLatin1Char('.'));
        QVERIFY(back.has_value());
        // The text keeps 15 digits, so the number read back is compared with the one the text
        // names and not with the value it was made from.
        QCOMPARE(*back, std::stod(text.toStdString()));
    }

    void numberTextDecimalComma()
    {
        QCOMPARE(oledate::numberText(10.0 / 86400.0, QLatin1Char(',')), QStringLiteral("1,15740740740741E-04"));
        QCOMPARE(parseNumberText(QStringLiteral("46373,5"), QLatin1Char(',')), 46373.5);
        // With a comma as the decimal sign, a point is not skipped as a grouping mark but makes
        // the text unreadable.
        QVERIFY(!parseNumberText(QStringLiteral("46373.5"), QLatin1Char(',')).has_value());
    }

    void unreadableNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("two signs") << "1.2.3";
        QTest::newRow("trailing junk") << "12x";
        QTest::newRow("bare exponent") << "E5";
    }
    void unreadableNumbers()
    {
        QFETCH(QString, text);
        QVERIFY(!parseNumberText(text, QLatin1Char('.')).has_value());
    }
};

QTEST_GUILESS_MAIN(TestOleDate)
#include "tst_oledate.moc"
