/*
 * Tests the log file component on real files in temporary directories: the header of a new file,
 * the prefixes of a line, connecting and the error flag, and backups. A log gets its name first
 * and is then connected to a directory under an identifier, which together give the file's path. A
 * backup writes a last line, moves the file into the BACKUP folder under a dated, lettered name
 * and starts a new file, and the tests stop this sequence at different steps to see what state the
 * log is left in.
 */
#include "console/log/RawLogClass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace zax;

namespace {

// A file that cannot be opened and an empty file both give empty bytes, so a comparison with the
// header also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> linesOf(const QString &path)
{
    QList<QByteArray> lines = readAll(path).split('\n');
    // Drops the empty piece after the closing line feed, so that last() is the last written line
    // and size() the number of lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The five lines a new file starts with, at the time the test clock is set to. Labels fill a zone
// of 14 characters: "File :" has 6 and is followed by 8 blanks. Tests that count lines or use
// index 5 rely on this length.
QByteArray header(const QString &fullPath)
{
    return "File :        " + fullPath.toUtf8() +
           "\r\n"
           "Version :     1.02.02\r\n"
           "Created :     17/12/2026 10:15:30\r\n"
           "Directory :\r\n"
           "Date/Time                   User    Logged Message\r\n";
}

} // namespace

// The log file component: its file format, the connection and error flag, and the
// lettered backups.
class TestRawLog : public QObject {
    Q_OBJECT

    TestClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30))};

    // Sets the name before connecting, as it cannot be changed afterwards; "system_log_" and s01
    // give system_log_s01.txt.
    RawLogClass connectedLog(const QString &dir, const QString &ident = QStringLiteral("s01"))
    {
        RawLogClass log(clock, RegionalFormats());
        log.setFileName(QStringLiteral("system_log_"));
        // QVERIFY returns without a value and cannot be used in a function that returns a log, so
        // a failure here ends the whole run.
        if (!log.Connect(dir, ident))
            qFatal("the log could not connect");
        return log;
    }

private Q_SLOTS:
    void newFileStartsWithTheHeaderAndAnExistingOneGainsNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("system_log_s01.txt"));
        RawLogClass log = connectedLog(dir.path());
        QCOMPARE(log.FileName(), path);
        QCOMPARE(log.GetRemoteServer(), dir.path());
        QCOMPARE(readAll(path), header(path));
        // Sizeof counts lines, not bytes: the five of the header.
        QCOMPARE(log.Sizeof(), 5);

        // A second log connects to the same path while the first is still connected; the file is
        // taken as it stands, with no second header.
        RawLogClass again = connectedLog(dir.path());
        QVERIFY(again.Enabled());
        QCOMPARE(readAll(path), header(path));
    }

    // The value starts at the next zone that leaves at least one blank. A label of 13 characters
    // gets one blank, while one of 14 fills its zone and pushes the value on to column 28, after
    // 14 blanks.
    void printZonesAreFourteenWide_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("printed");
        QTest::newRow("short") << "File :"
                               << "File :        x";
        QTest::newRow("13 characters") << "1234567890123"
                                       << "1234567890123 x";
        QTest::newRow("14 characters") << "12345678901234"
                                       << "12345678901234              x";
    }
    void printZonesAreFourteenWide()
    {
        QFETCH(QString, label);
        QFETCH(QString, printed);
        QCOMPARE(printZoned(label, QStringLiteral("x")), printed);
    }

    void connectAndTheErrorFlag()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        log.fserver();
        // Connecting twice is refused, but does not raise the error flag.
        QVERIFY(!log.Connect(dir.path(), QStringLiteral("s01"))); // already connected
        QCOMPARE(log.Error(), std::int16_t(0));

        RawLogClass missing(clock, RegionalFormats());
        QVERIFY(!missing.Connect(dir.filePath(QStringLiteral("no/such")), QStringLiteral("s01")));
        QVERIFY(!missing.Enabled());
        QVERIFY(!QDir(dir.filePath(QStringLiteral("no"))).exists()); // the component makes no directory
        // Reading the flag clears it: the failed connection gives 1 once, then 0.
        QCOMPARE(missing.Error(), std::int16_t(1));
        QCOMPARE(missing.Error(), std::int16_t(0));
        QVERIFY(missing.AddLog(QStringLiteral("dropped"))); // nothing to write is no failure
        QCOMPARE(missing.Sizeof(), 0);
        QCOMPARE(missing.Backup(), QString());

        QCOMPARE(missing.fserver(), QString());
        QCOMPARE(missing.Error(), std::int16_t(1));
        QCOMPARE(RawLogClass::Version(), QStringLiteral("1.02.02"));
    }

    void theFileNameIsFixedWhileConnected()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        // Ignored while connected. The same call after Disconnect takes effect at the next
        // Connect, which builds other_s01.txt.
        log.setFileName(QStringLiteral("other_"));
        QCOMPARE(log.FileName(), dir.filePath(QStringLiteral("system_log_s01.txt")));
        log.Disconnect();
        log.setFileName(QStringLiteral("other_"));
        QVERIFY(log.Connect(dir.path(), QStringLiteral("s01")));
        QCOMPARE(log.FileName(), dir.filePath(QStringLiteral("other_s01.txt")));
    }

    // Date and time are parted by two blanks and closed by a tab. The identifier takes exactly
    // three characters with nothing after it: s1 is padded with a blank, s01x is cut to s01.
    void linePrefixes_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("ident");
        QTest::addColumn<QString>("ident_given");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("all three") << true << true << true << "s01" << QByteArray("17/12/2026  10:15:30\ts01text\r");
        QTest::newRow("none") << false << false << false << "s01" << QByteArray("text\r");
        QTest::newRow("time only") << false << true << false << "s01" << QByteArray("10:15:30\ttext\r");
        QTest::newRow("short ident padded") << false << false << true << "s1" << QByteArray("s1 text\r");
        QTest::newRow("long ident cut") << false << false << true << "s01x" << QByteArray("s01text\r");
    }
    void linePrefixes()
    {
        QFETCH(bool, date);
        QFETCH(bool, time);
        QFETCH(bool, ident);
        QFETCH(QString, ident_given);
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path(), ident_given);
        // The switches are set after connecting and apply from the next line; the header does not
        // depend on them.
        log.ShowDate = date;
        log.ShowTime = time;
        log.ShowIdent = ident;
        QVERIFY(log.AddLog(QStringLiteral("text")));
        QCOMPARE(linesOf(log.FileName()).last(), line);
        QCOMPARE(log.Sizeof(), 6);
    }

    // The line about disabling is written before recording stops and the one about enabling after
    // it has started again, so both are in the file and the muted line between them is not.
    void enablingWritesBothLinesWhileRecording()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        log.ShowDate = log.ShowTime = log.ShowIdent = false;
        log.setEnabled(false);
        QVERIFY(!log.Enabled());
        log.AddLog(QStringLiteral("muted"));
        log.setEnabled(true);
        const QList<QByteArray> lines = linesOf(log.FileName()).mid(5);
        QCOMPARE(lines,
                 (QList<QByteArray>{"(#) Software Disabled Log Recording\r", "(#) Software Enabled Log Recording\r"}));
    }

    // Between two lines the file may be moved away; the component does not make it again.
    void aLineToAVanishedFileFails()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        QVERIFY(QFile::remove(log.FileName()));
        // A connected log reports the lost line with false, whereas a log that is not connected
        // drops its line and returns true.
        QVERIFY(!log.AddLog(QStringLiteral("lost")));
        QVERIFY(!QFile::exists(log.FileName()));
    }

    void backupsAreLetteredPerDay()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        log.ShowDate = log.ShowTime = log.ShowIdent = false;
        log.AddLog(QStringLiteral("first day's line"));

        QCOMPARE(log.Backup(), QStringLiteral("A_17-12-2026_system_log_s01.txt"));
        const QString backupA = dir.filePath(QStringLiteral("BACKUP/A_17-12-2026_system_log_s01.txt"));
        const QList<QByteArray> old = linesOf(backupA);
        // Five header lines, the day's line and the closing line that Backup adds before it moves
        // the file.
        QCOMPARE(old.size(), 7);
        QCOMPARE(old.at(5), QByteArray("first day's line\r"));
        QCOMPARE(old.at(6), QByteArray("Backing up Log file (by s01) ..."
                                       "\r"));
        // The new file has the same name, a fresh header and one line naming the backup, so the
        // trail can be followed back.
        QCOMPARE(readAll(log.FileName()),
                 header(log.FileName()) +
                     "... Continuation from recently backed up log file = A_17-12-2026_system_log_s01.txt\r\n");

        QCOMPARE(log.Backup(), QStringLiteral("B_17-12-2026_system_log_s01.txt"));
        // A and B are taken, so these 24 backups use up the alphabet. Each one moves the file that
        // the previous one started.
        for (char letter = 'C'; letter <= 'Z'; ++letter)
            QCOMPARE(log.Backup(), QStringLiteral("%1_17-12-2026_system_log_s01.txt").arg(QLatin1Char(letter)));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("BACKUP"))).entryList(QDir::Files).size(), 26);

        // With no letter left Backup returns an empty name and keeps the reason in
        // backupFailure(). The log remains connected and goes on taking lines.
        QCOMPARE(log.Backup(), QString());
        QCOMPARE(log.backupFailure().description, QStringLiteral("every backup name of 17-12-2026 is taken"));
        QCOMPARE(log.backupFailure().number, EEXIST);
        QVERIFY(log.AddLog(QStringLiteral("still here")));
        QCOMPARE(linesOf(log.FileName()).last(), QByteArray("still here\r"));

        // The letters belong to the date in the name, so the next day begins at A again.
        clock.advanceSeconds(24 * 3600);
        QCOMPARE(log.Backup(), QStringLiteral("A_18-12-2026_system_log_s01.txt"));
        // The clock is shared by the tests of this class, which expect it at its starting time.
        clock.advanceSeconds(-24 * 3600);
    }

    void backupsNotMadeKeepTheLog()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path());
        QFile blocker(dir.filePath(QStringLiteral("BACKUP")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        // The folder fails before anything is moved, so the log stays where it was, with its
        // closing line already written.
        QCOMPARE(log.Backup(), QString());
        QCOMPARE(log.backupFailure().description,
                 QStringLiteral("the backup folder %1 could not be made: ").arg(blocker.fileName()) +
                     QString::fromLocal8Bit(std::strerror(EEXIST)));
        QVERIFY(log.connected());
        QCOMPARE(log.Sizeof(), 6); // header and the "Backing up" line

        // With the blocker gone the folder can be made, and the backup gets as far as the move,
        // which fails because the file is missing.
        QVERIFY(blocker.remove());
        QVERIFY(QFile::remove(log.FileName())); // moved away by someone else
        QCOMPARE(log.Backup(), QString());
        QVERIFY(log.backupFailure().description.startsWith(QStringLiteral("the log file could not be moved to ")));
        QVERIFY(log.connected());
    }

    // Backup starts the new file under the identifier tag, BackupFile under the name given.
    void theNewFileAfterABackup()
    {
        QTemporaryDir dir;
        RawLogClass log = connectedLog(dir.path(), QStringLiteral("s01x"));
        QCOMPARE(log.identTag(), QStringLiteral("s01"));
        // The backup keeps the old file's full name, s01x included; only the new file is named
        // after the argument.
        QCOMPARE(log.BackupFile(QStringLiteral("q07")), QStringLiteral("A_17-12-2026_system_log_s01x.txt"));
        QCOMPARE(log.FileName(), dir.filePath(QStringLiteral("system_log_q07.txt")));
        // BackupFile words the closing line with the old file name, where Backup names the tag.
        // The prefixes are left at their defaults here, so date, time and the three-character tag
        // come first.
        QCOMPARE(linesOf(dir.filePath(QStringLiteral("BACKUP/A_17-12-2026_system_log_s01x.txt"))).last(),
                 QByteArray("17/12/2026  10:15:30\ts01Backing up Log file (from system_log_s01x.txt) ...\r"));

        // The tag's file cannot be made (a folder holds its name): moved, but not reconnected.
        RawLogClass other = connectedLog(dir.path(), QStringLiteral("t01x"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("system_log_t01.txt")));
        // An empty result does not mean that nothing was moved: the old file is already in BACKUP,
        // and the log is left unconnected. Its letter is A again, because letters are counted for
        // each file name.
        QCOMPARE(other.Backup(), QString());
        QVERIFY(!other.connected());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("BACKUP/A_17-12-2026_system_log_t01x.txt"))));
        // Without a connection the line is dropped, which AddLog does not report as a failure.
        QVERIFY(other.AddLog(QStringLiteral("dropped")));
    }
};

QTEST_GUILESS_MAIN(TestRawLog)
#include "tst_rawlog.moc"
