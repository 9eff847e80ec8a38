/*
 * Follows a log line from AddToSystemLog through the repeat filter and the ring to the outputs
 * that FlushSystemLog writes to, then checks the text each output makes of it. The tests call
 * FlushSystemLog by hand in place of a tick, so the number of lines per tick can be counted
 * exactly. The log gets only the addresses of stores and outputs on the test's stack; these are
 * declared before it so that they outlive it.
 */
#include "log/LogOutputs.h"
#include "log/SystemLog.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>

using namespace zax;

namespace {

// Stands in for an output, a line file and the database at once, with a separate list for each
// role, so a test can tell which way a line came.
struct Lines final : LogOutput, LineFile, DatabaseLog {
    QStringList written;
    QStringList fileLines;
    QStringList dbRows;
    void writeLine(const QString &id, const QString &text) override { written.append(id + QLatin1Char('|') + text); }
    bool AddLog(const QString &line) override
    {
        fileLines.append(line);
        return true;
    }
    void WriteDBLog(const QString &source, const QString &id, const QString &text) override
    {
        // The cut to 300 characters is made here, so a 400-character line gives a row with 300 of
        // them.
        dbRows.append(source + QLatin1Char('|') + id + QLatin1Char('|') + text.left(300));
    }
};

// Holds the last line of each entry for the repeat filter. An index outside 0 to 301 has no entry,
// and the filter then lets repeats through.
struct Entries final : LastLogStore {
    std::map<int, QString> lastLog;
    // The map creates an empty string on first use and does not move its elements, so a pointer
    // handed out earlier stays valid when other entries are added.
    QString *lastLogOf(int index) override { return index >= 0 && index <= 301 ? &lastLog[index] : nullptr; }
};

struct Throwing final : LogOutput {
    void writeLine(const QString &, const QString &) override { throw std::runtime_error("disk full"); }
};

} // namespace

class TestSystemLog : public QObject {
    Q_OBJECT

    TestClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30))};

private Q_SLOTS:
    void repeatFilter_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("logged");
        QTest::newRow("same line, same entry") << QList<int>{4, 4} << QStringList{"A", "A"} << 1;
        // B replaces A as entry 4's last line, so the second A is new again and three lines are
        // logged.
        QTest::newRow("A B A for one entry") << QList<int>{4, 4, 4} << QStringList{"A", "B", "A"} << 3;
        QTest::newRow("same line, no entry") << QList<int>{-1, -1} << QStringList{"A", "A"} << 2;
        // Entry 5 logs its own A and leaves entry 4 alone; the third call still finds A in entry 4
        // and is dropped, which makes two.
        QTest::newRow("other entry in between") << QList<int>{4, 5, 4} << QStringList{"A", "A", "A"} << 2;
    }
    void repeatFilter()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QStringList, texts);
        QFETCH(int, logged);
        Entries entries;
        Lines tap; // sees each line as it is logged, the repeats dropped
        SystemLog log;
        log.setLastLogStore(&entries);
        log.setTap(&tap);
        for (int i = 0; i < indexes.size(); ++i)
            log.AddToSystemLog(indexes[i], QStringLiteral("42"), texts[i]);
        QCOMPARE(log.pendingLines(), logged);
        QCOMPARE(tap.written.size(), logged);
    }

    void flushWritesElevenATick()
    {
        Lines out;
        SystemLog log;
        log.addOutput(&out);
        for (int i = 0; i < 25; ++i)
            log.AddToSystemLog(-1, QString(), QString::number(i));
        QList<qsizetype> perTick;
        for (int tick = 0; tick < 4; ++tick) {
            const auto before = out.written.size();
            log.FlushSystemLog();
            perTick.append(out.written.size() - before);
        }
        QCOMPARE(perTick, (QList<qsizetype>{11, 11, 3, 0}));
        QCOMPARE(out.written.first(), QStringLiteral("|0"));
        QCOMPARE(out.written.last(), QStringLiteral("|24"));
    }

    // Below half the ring a tick writes at most 11 lines; from half on, as many as bring the
    // ring back below half.
    void flushCatchesUpFromHalfTheRing_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("written");
        QTest::newRow("249 pending") << 249 << 11;
        QTest::newRow("half the ring") << 250 << 11;
        QTest::newRow("260 pending") << 260 << 11;
        // Half the ring is 250 here, so a flush has to leave at most 249: 300 - 249 = 51 lines.
        QTest::newRow("300 pending") << 300 << 51;
        // The ring holds one line fewer than its size; 499 - 249 = 250 lines go out in one tick.
        QTest::newRow("full ring") << 499 << 250;
    }
    void flushCatchesUpFromHalfTheRing()
    {
        QFETCH(int, pending);
        QFETCH(int, written);
        Lines out;
        SystemLog log;
        log.addOutput(&out);
        for (int i = 0; i < pending; ++i)
            log.AddToSystemLog(-1, QString(), QString::number(i));
        log.FlushSystemLog();
        QCOMPARE(out.written.size(), written);
        QCOMPARE(out.written.first(), QStringLiteral("|0"));
        QCOMPARE(log.pendingLines(), pending - written);
    }

    // A queue that logs 60 lines a second for two minutes loses none of them.
    void busyQueueLosesNoLines()
    {
        Lines out;
        SystemLog log;
        log.addOutput(&out);
        // The backlog grows by 49 a tick (60 in, 11 out) until it passes half the ring in the
        // fifth, at 256. From the seventh on, 309 pending lines are brought back to 249, so 60
        // leave for the 60 that come.
        for (int tick = 0; tick < 120; ++tick) {
            for (int i = 0; i < 60; ++i)
                log.AddToSystemLog(-1, QString(), QStringLiteral("%1.%2").arg(tick).arg(i));
            log.FlushSystemLog();
        }
        QCOMPARE(log.droppedLines(), 0);
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        QCOMPARE(out.written.size(), 120 * 60);
        QCOMPARE(out.written.last(), QStringLiteral("|119.59"));
    }

    // A burst that fills the ring before the next tick is written out, not dropped.
    void burstBeforeTheTickLosesNoLines()
    {
        Lines out;
        SystemLog log;
        log.addOutput(&out);
        // No flush is called in this loop, though 2000 lines are about four times what the ring
        // holds, so AddToSystemLog itself has to write lines out when it finds the ring full.
        for (int i = 0; i < 2000; ++i)
            log.AddToSystemLog(-1, QString(), QStringLiteral("line %1").arg(i));
        QCOMPARE(log.droppedLines(), 0);
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        QCOMPARE(out.written.size(), 2000);
        QCOMPARE(out.written.first(), QStringLiteral("|line 0"));
        QCOMPARE(out.written.last(), QStringLiteral("|line 1999"));
    }

    // An output that logs more lines than it writes cannot be kept up with: the ring keeps
    // its unread lines, what could not be queued is counted and reported once there is room.
    void fullRingDropsNewLinesAndSaysSo()
    {
        // Logs two lines for each "line" it writes, from inside the flush. The echoes and the
        // log's own notices do not begin with "line", so they set off no further ones and the ring
        // can drain in the end.
        struct Echoing final : LogOutput {
            SystemLog *log = nullptr;
            QStringList written;
            void writeLine(const QString &, const QString &text) override
            {
                written.append(text);
                if (text.startsWith(QLatin1String("line"))) {
                    log->AddToSystemLog(-1, QString(), QStringLiteral("echo a ") + text);
                    log->AddToSystemLog(-1, QString(), QStringLiteral("echo b ") + text);
                }
            }
        } out;
        SystemLog log;
        out.log = &log;
        log.addOutput(&out);
        for (int i = 0; i < SystemLog::kRingSize; ++i)
            log.AddToSystemLog(-1, QString(), QStringLiteral("line %1").arg(i));
        QVERIFY(log.droppedLines() > 0);
        // The limit of 100 ticks ends the test even if the echoes kept the ring from emptying.
        for (int tick = 0; tick < 100 && log.pendingLines() > 0; ++tick)
            log.FlushSystemLog();
        const QStringList lines = out.written.filter(QRegularExpression(QStringLiteral("^line ")));
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i), QStringLiteral("line %1").arg(i)); // in order, none twice
        // The ring holds kRingSize - 1 lines, so at most the last of the kRingSize lines may be
        // missing.
        QVERIFY(lines.size() >= SystemLog::kRingSize - 1);
        // Every line that could not be queued is counted, in a notice or (the last drops, with
        // no line after them yet) in the count the next line reports: the lines made are the
        // lines written (notices apart) and the lines counted.
        const QRegularExpression notice(QStringLiteral("^LOG: (\\d+) log lines were dropped, the log ring was full$"));
        int noticed = 0;
        int notices = 0;
        for (const QString &line : out.written)
            if (const QRegularExpressionMatch m = notice.match(line); m.hasMatch()) {
                noticed += m.captured(1).toInt();
                ++notices;
            }
        QVERIFY(notices > 0);
        // The lines made are the first kRingSize and two echoes for each "line" written. With 499
        // written and a ring of 500 that is 500 + 998 = 1498; those not among the written lines,
        // notices taken off, must have been counted as dropped.
        QCOMPARE(noticed + log.droppedLines(),
                 SystemLog::kRingSize + 2 * int(lines.size()) - (int(out.written.size()) - notices));
    }

    void failingOutputDoesNotStopTheOthers()
    {
        Throwing bad;
        Lines out;
        SystemLog log;
        // The failing output is added first, so the good one gets its line only if FlushSystemLog
        // catches the exception and goes on to the next output.
        log.addOutput(&bad);
        log.addOutput(&out);
        log.AddToSystemLog(-1, QString(), QStringLiteral("x"));
        log.FlushSystemLog();
        QCOMPARE(out.written, QStringList{QStringLiteral("|x")});
    }

    // An id of digits is filled with zeros to ten places; a tag, an empty id and a full ten digits
    // stay as they are.
    void idField_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("field");
        QTest::newRow("seven digits") << "1234567"
                                      << "0001234567";
        QTest::newRow("tag") << "STATS"
                             << "STATS";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("ten digits") << "6666666666"
                                    << "6666666666";
    }
    void idField()
    {
        QFETCH(QString, id);
        QFETCH(QString, field);
        QCOMPARE(logIdField(id), field);
    }

    void lineForms()
    {
        const double now = clock.nowDays();
        // An empty id still leaves its separating blank here, hence two blanks before the text,
        // while the file line below fills the gap with a run of blanks.
        QCOMPARE(operatorListLine(now, QString(), QStringLiteral("text")), QStringLiteral("17-12 10:15:30 :  text"));
        QCOMPARE(operatorListLine(now, QStringLiteral("42"), QStringLiteral("text")),
                 QStringLiteral("17-12 10:15:30 : 0000000042 text"));
        QCOMPARE(appLogFileLine(now, RegionalFormats(), QString(), QStringLiteral("text")),
                 QStringLiteral("17/12/2026 10:15:30\t           text"));
        QCOMPARE(appLogFileLine(now, RegionalFormats(), QStringLiteral("STATS"), QStringLiteral("text")),
                 QStringLiteral("17/12/2026 10:15:30\tSTATS text"));
        QCOMPARE(logStartLine(now, RegionalFormats(), QStringLiteral("Application"), 3, 1, 17),
                 QStringLiteral(
                     "17/12/2026 10:15:30\t********************** Switch Application LOG  V3.1 (17) has started."));
    }

    void operatorListKeepsHundredNewestFirst()
    {
        OperatorLogList list(clock);
        QCOMPARE(list.selectedRow(), -1);
        for (int i = 0; i < 150; ++i)
            list.writeLine(QString(), QString::number(i));
        QCOMPARE(list.lines().size(), 100);
        QVERIFY(list.lines().first().endsWith(QStringLiteral(" 149")));
        QVERIFY(list.lines().last().endsWith(QStringLiteral(" 50")));
        QCOMPARE(list.selectedRow(), 0);
    }

    // The lines of one flush reach the list in one insert, however many there are, and the
    // lines they push out leave in one removal: a view lays the list out once a flush. A
    // burst flushed at once shows only its newest 100.
    void operatorListTakesAFlushInOneInsert_data()
    {
        QTest::addColumn<int>("before");  // lines in the list already
        QTest::addColumn<int>("queued");  // lines in the ring at the flush
        QTest::addColumn<int>("flushed"); // lines that flush writes out
        QTest::newRow("a tick into an empty list") << 0 << 11 << 11;
        QTest::newRow("a tick into a full list") << 100 << 11 << 11;
        // 400 queued lines are over half the ring, so the flush writes 400 - 249 = 151; the list
        // shows just the last 100 of them, and the 100 old lines leave.
        QTest::newRow("a burst into a full list") << 100 << 400 << 151;
    }
    void operatorListTakesAFlushInOneInsert()
    {
        QFETCH(int, before);
        QFETCH(int, queued);
        QFETCH(int, flushed);
        OperatorLogList list(clock);
        SystemLog log;
        log.addOutput(&list);
        QStringList expected; // newest first
        for (int i = 0; i < before; ++i) {
            // These lines go straight to the list before the spies exist, so the signals counted
            // later come from the flush alone.
            list.writeLine(QString(), QStringLiteral("old %1").arg(i));
            expected.prepend(operatorListLine(clock.nowDays(), QString(), QStringLiteral("old %1").arg(i)));
        }
        for (int i = 0; i < queued; ++i)
            log.AddToSystemLog(-1, QString(), QStringLiteral("new %1").arg(i));
        for (int i = 0; i < flushed; ++i)
            expected.prepend(operatorListLine(clock.nowDays(), QString(), QStringLiteral("new %1").arg(i)));
        expected = expected.mid(0, OperatorLogList::kMaxLines);

        QAbstractItemModel *model = list.model();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        log.FlushSystemLog();
        QCOMPARE(log.pendingLines(), queued - flushed);
        QCOMPARE(inserted.count(), 1);
        // rowsInserted carries the parent, the first row and the last row. New lines go in at row
        // 0, and the burst of 151 is announced as rows 0 to 99.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), std::min(flushed, OperatorLogList::kMaxLines) - 1);
        // 0 + 11 lines stay under the limit and nothing is removed; 100 + 11 is over it, and the
        // eleven oldest must go in one signal.
        QCOMPARE(removed.count(), before + flushed > OperatorLogList::kMaxLines ? 1 : 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list.lines(), expected);
        QCOMPARE(list.selectedRow(), 0);
    }

    // The database gets a cut copy only while Error Logging is ticked; list and file keep
    // the whole line.
    void databaseLogFollowsErrorLogging()
    {
        Lines sink;
        DbLogOutput db(sink);
        db.setOwnDeviceId(QStringLiteral("s01"));
        OperatorLogList list(clock);
        AppLogOutput file(clock, RegionalFormats(), sink);
        SystemLog log;
        log.addOutput(&db);
        log.addOutput(&list);
        log.addOutput(&file);
        const QString longLine(400, QLatin1Char('x'));
        log.AddToSystemLog(-1, QStringLiteral("7"), longLine);
        // Flushed while the setting is still off, so this line cannot reach the database once it
        // is turned on.
        log.FlushSystemLog();
        QVERIFY(sink.dbRows.isEmpty());
        db.setErrorLogging(true);
        log.AddToSystemLog(-1, QStringLiteral("7"), longLine);
        log.FlushSystemLog();
        // The source is SWITCH followed by the own device id, and the id stays 7, without leading
        // zeros.
        QCOMPARE(sink.dbRows, QStringList{QStringLiteral("SWITCHs01|7|") + QString(300, QLatin1Char('x'))});
        QVERIFY(list.lines().first().endsWith(longLine));
        QCOMPARE(sink.fileLines.size(), 2);
        QVERIFY(sink.fileLines.last().endsWith(longLine));
    }

    void xmlLogOnlyWhenEnabled()
    {
        Lines sink;
        XmlLog xml(clock, RegionalFormats(), sink);
        // A new XmlLog starts disabled, and a line given to it then is lost, not kept for later.
        xml.WriteXMLLog(QStringLiteral("dropped"));
        xml.setEnabled(true);
        xml.WriteXMLLog(QStringLiteral("<MessageReceipt/>"));
        QCOMPARE(sink.fileLines, QStringList{QStringLiteral("17/12/2026 10:15:30\t<MessageReceipt/>")});
    }
};

// The Q_OBJECT class sits in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestSystemLog)
#include "tst_systemlog.moc"
