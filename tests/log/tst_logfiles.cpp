#include "console/log/LogBackups.h"
#include "console/log/SystemLogFiles.h"
#include "platform/OleDate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace zax;

namespace {

// Splits at the line feed only, so the carriage return stays at the end of a line and the expected
// values carry it. A file that cannot be opened gives an empty list.
QList<QByteArray> linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // A closing line feed leaves an empty last piece, which would add one to the line count and
    // hide the real last line from last().
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct Captured final : LogOutput {
    QStringList texts;
    void writeLine(const QString &, const QString &text) override { texts.append(text); }
};

// Counts the two calls the backup code makes on the database, so a test can tell a successful
// backup, which makes both, from a failed one, which makes neither.
struct CountingDatabase final : BackupDatabase {
    int stamps = 0;
    int reopens = 0;
    void UpdateLastBackUp() override { ++stamps; }
    void ReopenDatabase() override { ++reopens; }
};

// The switch's log files in a temporary log directory, with the switch log writing into
// the application log, and the backup checks over them.
struct Rig {
    // Members are built in the order of their declaration, not of this list: tmp has to come
    // before directory, which is derived from it, and log, files and db before the objects that
    // are given them. Keep that order when adding members.
    explicit Rig(TestClock &clock, const QString &subdir = QStringLiteral("logs"))
        : clock(clock), directory(tmp.filePath(subdir)),
          files(clock, RegionalFormats(), log, directory, AppVersion{3, 1, 17}),
          backups(clock, log, files.appLog(), files.xmlLog(), db)
    {
        log.addOutput(&captured);
        log.addOutput(&files.appLogOutput());
    }
    // Repeats the flush until nothing is pending, so the result does not depend on how much one
    // flush writes. The texts add up from one call to the next; a test that wants only the new
    // ones remembers the size or clears the list.
    QStringList logTexts()
    {
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        return captured.texts;
    }
    QString path(const QString &name) const { return directory + QLatin1Char('/') + name; }
    // A BACKUP folder that does not exist also gives an empty list. QDir sorts by name, so letter
    // A comes before letter B.
    QStringList backupNames() const { return QDir(path(QStringLiteral("BACKUP"))).entryList(QDir::Files); }

    TestClock &clock;
    QTemporaryDir tmp;
    SystemLog log;
    Captured captured;
    QString directory;
    SystemLogFiles files;
    CountingDatabase db;
    LogBackups backups;
};

} // namespace

class TestLogFiles : public QObject {
    Q_OBJECT

    TestClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30))};

private Q_SLOTS:
    // The log directory is made when missing (nested, as an installation names it).
    void theTwoLogsOfTheDeviceWithTheirStartLines()
    {
        Rig rig(clock, QStringLiteral("var/log/zax"));
        rig.files.OpenSystemLogs(QStringLiteral("s01"));
        QStringList names = QDir(rig.directory).entryList(QDir::Files);
        // QStringList sorts by character code here, which puts the capital X of the XML log before
        // the small s. The order that QDir gives by default ignores case and would be the other
        // way round.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("system_log_XML_s01.txt"), QStringLiteral("system_log_s01.txt")}));
        const QList<QByteArray> app = linesOf(rig.path(QStringLiteral("system_log_s01.txt")));
        // Five header lines and the start line, which is therefore at index 5.
        QCOMPARE(app.size(), 6);
        QCOMPARE(
            app.at(5),
            QByteArray("17/12/2026 10:15:30\t********************** Switch Application LOG  V3.1 (17) has started.\r"));
        QCOMPARE(linesOf(rig.path(QStringLiteral("system_log_XML_s01.txt"))).at(5),
                 QByteArray("17/12/2026 10:15:30\t********************** Switch XML LOG  V3.1 (17) has started.\r"));

        // The number is padded with zeros to ten digits, so 42 is written as 0000000042. The line
        // reaches the file only through the flush in logTexts(), which must run before the file is
        // read.
        rig.log.AddToSystemLog(-1, QStringLiteral("42"), QStringLiteral("a line"));
        rig.files.xmlLogWriter().setEnabled(true);
        rig.files.xmlLogWriter().WriteXMLLog(QStringLiteral("an xml line"));
        rig.logTexts();
        QCOMPARE(linesOf(rig.path(QStringLiteral("system_log_s01.txt"))).last(),
                 QByteArray("17/12/2026 10:15:30\t0000000042 a line\r"));
        QCOMPARE(linesOf(rig.path(QStringLiteral("system_log_XML_s01.txt"))).last(),
                 QByteArray("17/12/2026 10:15:30\tan xml line\r"));
    }

    // An accepted identifier becomes a small letter and two digits: S01 and s1 both give s01, and
    // the blank in "s 7" counts as a zero, giving s07. The rest are refused whole rather than
    // repaired, so no separator or wildcard gets into a file name.
    void deviceIdentifiersInFileNames_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fileDevice"); // empty: refused
        QTest::newRow("normal") << "s01"
                                << "s01";
        QTest::newRow("upper case") << "S01"
                                    << "s01";
        QTest::newRow("one digit") << "s1"
                                   << "s01";
        QTest::newRow("blank and digit") << "s 7"
                                         << "s07";
        QTest::newRow("path") << "../../etc/x"
                              << "";
        QTest::newRow("slash in the number") << "s/1"
                                             << "";
        QTest::newRow("no letter") << "101"
                                   << "";
        QTest::newRow("wildcard") << "s**"
                                  << "";
        QTest::newRow("negative") << "s-1"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void deviceIdentifiersInFileNames()
    {
        QFETCH(QString, device);
        QFETCH(QString, fileDevice);
        Rig rig(clock);
        rig.files.OpenSystemLogs(device);
        if (fileDevice.isEmpty()) {
            QVERIFY(!QDir(rig.tmp.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).contains("etc"));
            // Holds both when the log directory is empty and when it was not made at all.
            QCOMPARE(QDir(rig.directory).entryList(QDir::Files), QStringList());
            QVERIFY(!rig.files.appLog().Enabled());
            QCOMPARE(rig.logTexts(), QStringList{QStringLiteral("OSL: Device identifier \"%1\" is not a letter and "
                                                                "two digits: the log files are not opened.")
                                                     .arg(device)});
        } else {
            QCOMPARE(rig.files.appLog().FileName(), rig.path(QStringLiteral("system_log_%1.txt").arg(fileDevice)));
            QVERIFY(QFile::exists(rig.path(QStringLiteral("system_log_XML_%1.txt").arg(fileDevice))));
            // A successful opening adds nothing to the system log: the start lines go straight
            // into the two files.
            QCOMPARE(rig.logTexts(), QStringList());
        }
    }

    void aDirectoryThatCannotBeMadeIsLogged()
    {
        Rig rig(clock, QStringLiteral("taken/logs"));
        // A plain file takes the name of the parent folder, so "taken/logs" cannot be made below
        // it. This works after the rig is built because the directory is not made before
        // OpenSystemLogs.
        QFile blocker(rig.tmp.filePath(QStringLiteral("taken")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rig.files.OpenSystemLogs(QStringLiteral("s01"));
        QVERIFY(!rig.files.appLog().Enabled());
        QCOMPARE(rig.logTexts(), QStringList{QStringLiteral("OSL: The log directory %1 could not be made: the log "
                                                            "files are not opened.")
                                                 .arg(rig.directory)});
    }

    // With a period of 0 every due check backs up, until the day's letters are used.
    void applicationLogWithPeriodZeroAndAFullDay()
    {
        Rig rig(clock);
        rig.files.OpenSystemLogs(QStringLiteral("s01"));
        // Sets the time of the last backup, in days, and the period in hours. The check needs more
        // than the period to have passed, so with both at zero the first call does nothing.
        rig.backups.setBackupRecord(clock.nowDays(), 0);
        rig.backups.TimeForBackup(); // no time has passed
        QCOMPARE(rig.backupNames().size(), 0);

        // One second per tick is already over a period of 0, so the 26 checks use up the letters A
        // to Z of this date.
        for (int tick = 1; tick <= 26; ++tick) {
            clock.advanceSeconds(1);
            rig.backups.TimeForBackup();
        }
        QCOMPARE(rig.backupNames().size(), 26);
        QCOMPARE(rig.db.stamps, 26);
        QCOMPARE(rig.db.reopens, 26);
        QCOMPARE(rig.logTexts().mid(0, 2), (QStringList{QStringLiteral("TFB: Begin Backup client log."),
                                                        QStringLiteral("TFB: Backup system logs successful.")}));
        QCOMPARE(rig.backups.LastBackUp(), clock.nowDays());

        // Remembers how many lines there are, so that mid(before) shows only those of the 27th
        // check.
        const qsizetype before = rig.logTexts().size();
        clock.advanceSeconds(1);
        rig.backups.TimeForBackup();
        QCOMPARE(rig.logTexts().mid(before), (QStringList{QStringLiteral("TFB: Begin Backup client log."),
                                                          QStringLiteral("TFB: error: %1 every backup name of "
                                                                         "17-12-2026 is taken")
                                                              .arg(EEXIST),
                                                          QStringLiteral("TFB: Backup to system log failed.")}));
        // A failed backup neither stamps the database nor reopens it, so both counts stay at 26.
        QCOMPARE(rig.db.stamps, 26);
        QCOMPARE(rig.db.reopens, 26);
        QCOMPARE(rig.backups.LastBackUp(), clock.nowDays()); // the next attempt waits a period
        // Takes back the 26 ticks and the one second of the failed attempt.
        clock.advanceSeconds(-27);
    }

    void applicationLogIsDueAfterItsPeriod()
    {
        Rig rig(clock);
        rig.files.OpenSystemLogs(QStringLiteral("s01"));
        // Puts the last backup exactly 24 hours back. Times are in days, so the hours are
        // multiplied by the length of one hour in days.
        rig.backups.setBackupRecord(clock.nowDays() - 24 * oledate::kOneHour, 24);
        rig.backups.TimeForBackup(); // exactly one period: not over it
        QCOMPARE(rig.backupNames().size(), 0);
        clock.advanceSeconds(1);
        rig.backups.TimeForBackup();
        QCOMPARE(rig.backupNames(), QStringList{QStringLiteral("A_17-12-2026_system_log_s01.txt")});
        QCOMPARE(rig.db.stamps, 1);
        clock.advanceSeconds(-1);
    }

    // The error line carries the system's error number of the file operation that failed.
    void backupsNotMade_data()
    {
        QTest::addColumn<QString>("blocked"); // a file or folder in the way
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("reason");
        // A plain file named BACKUP stands where the folder should be made.
        QTest::newRow("no backup folder") << "BACKUP"
                                          << "s01" << EEXIST << "the backup folder ";
        QTest::newRow("file gone") << "-"
                                   << "s01" << ENOENT << "the log file could not be moved to ";
        // The logs are connected as s01x, but a backup starts the new file under the
        // three-character tag s01. Folders already hold those names, so the move succeeds and only
        // the new file fails.
        QTest::newRow("new file not started") << "system_log_s01.txt/"
                                              << "s01x" << EISDIR << "the new log file ";
        QTest::newRow("log not open") << ""
                                      << "" << EBADF << "the log file is not open";
    }
    void backupsNotMade()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, device);
        QFETCH(int, number);
        QFETCH(QString, reason);
        Rig rig(clock);
        // Both logs connected under `device` (none when empty); a tag of s01 when it is s01x.
        QVERIFY(QDir().mkpath(rig.directory));
        // The logs are connected directly, without OpenSystemLogs, so the test has to make the
        // directory and set the names itself. The names come before Connect because they are fixed
        // once a log is connected.
        rig.files.appLog().setFileName(QStringLiteral("system_log_"));
        rig.files.xmlLog().setFileName(QStringLiteral("system_log_XML_"));
        if (!device.isEmpty()) {
            QVERIFY(rig.files.appLog().Connect(rig.directory, device));
            QVERIFY(rig.files.xmlLog().Connect(rig.directory, device));
        }
        if (blocked.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(rig.directory).mkdir(QStringLiteral("system_log_s01.txt")));
            QVERIFY(QDir(rig.directory).mkdir(QStringLiteral("system_log_XML_s01.txt")));
        } else if (blocked == QLatin1String("-")) {
            // The files vanish while the logs remain connected, so the failure comes at the move
            // and not at the connection.
            QVERIFY(QFile::remove(rig.files.appLog().FileName()));
            QVERIFY(QFile::remove(rig.files.xmlLog().FileName()));
        } else if (!blocked.isEmpty()) {
            QFile f(rig.path(blocked));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Writes out and drops whatever is pending, so that the six lines counted below come from
        // the two checks alone.
        rig.logTexts();
        rig.captured.texts.clear();
        // A last backup at day 0 is far more than 24 hours ago, so the application log is due at
        // once.
        rig.backups.setBackupRecord(0.0, 24);

        rig.backups.TimeForBackup();
        rig.backups.CheckXmlLogBackup();
        const QStringList texts = rig.logTexts();
        // Three lines from each check: the beginning, the error and the failure. The same obstacle
        // is laid for both logs, so both report the same error.
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts.at(0), QStringLiteral("TFB: Begin Backup client log."));
        const QString error = QStringLiteral("error: %1 ").arg(number) + reason;
        // Only the start is compared, since the rest may hold a path of the temporary directory or
        // the system's own error text.
        QVERIFY2(texts.at(1).startsWith(QStringLiteral("TFB: ") + error), qPrintable(texts.at(1)));
        QCOMPARE(texts.at(2), QStringLiteral("TFB: Backup to system log failed."));
        QCOMPARE(texts.at(3), QStringLiteral("CXLB: Begin Backup debug xml logs."));
        QVERIFY2(texts.at(4).startsWith(QStringLiteral("CXLB: ") + error), qPrintable(texts.at(4)));
        QCOMPARE(texts.at(5), QStringLiteral("CXLB: Backup to xml system log failed."));
        QCOMPARE(rig.db.stamps, 0);
        QCOMPARE(rig.db.reopens, 0);
    }

    // The XML log's last backup is not kept over a restart: the first check after a start
    // backs it up, even minutes after the previous one.
    void xmlLogIsBackedUpAtTheFirstSystemTick()
    {
        // Lends its directory, database and log folder to both starts; its own log files stay
        // unopened.
        Rig rig(clock);
        for (int start = 0; start < 2; ++start) {
            // New objects in each round act as a restart: they know nothing of the earlier XML
            // backup, while the files on disk remain.
            SystemLog log;
            SystemLogFiles files(clock, RegionalFormats(), log, rig.directory, AppVersion{3, 1, 17});
            files.OpenSystemLogs(QStringLiteral("s01"));
            LogBackups backups(clock, log, files.appLog(), files.xmlLog(), rig.db);
            // The application log was backed up just now, so its check six seconds later does
            // nothing and the folder holds XML backups only.
            backups.setBackupRecord(clock.nowDays(), 24);
            clock.advanceSeconds(3);
            backups.CheckXmlLogBackup();
            // The second check falls within the period that the first one began, so each start
            // makes one backup: A in the first round, B in the second.
            clock.advanceSeconds(3);
            backups.CheckXmlLogBackup();
            backups.TimeForBackup();
            clock.advanceSeconds(120);
        }
        QCOMPARE(rig.backupNames(), (QStringList{QStringLiteral("A_17-12-2026_system_log_XML_s01.txt"),
                                                 QStringLiteral("B_17-12-2026_system_log_XML_s01.txt")}));
        QCOMPARE(rig.db.stamps, 0); // the XML log's backup is not stored
        // Each round advances the clock by 3 + 3 + 120 = 126 seconds.
        clock.advanceSeconds(-2 * 126);
    }
};

QTEST_GUILESS_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
