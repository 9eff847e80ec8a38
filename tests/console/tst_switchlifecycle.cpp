#include "console/SwitchLifecycle.h"
#include "console/SwitchVersion.h"
#include "log/LogOutputs.h"
#include "platform/SingleInstanceLock.h"
#include "tests/console/ConsoleRig.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace zax;

namespace {

// The database log table as the test sees it.
class RecordingDatabaseLog final : public DatabaseLog {
public:
    QStringList rows;
    void WriteDBLog(const QString &source, const QString &id, const QString &text) override
    {
        rows.append(source + QLatin1Char('|') + id + QLatin1Char('|') + text);
    }
};

// The calls that are in `wanted`, in the order they were made.
QStringList callsAmong(const CallOrder &order, const QStringList &wanted)
{
    QStringList out;
    for (const QString &c : order.calls)
        if (wanted.contains(c))
            out.append(c);
    return out;
}

const QStringList kCloseSteps{"hub.unload",      "db.SetUserIdInactive", "db.CloseSystemDatabase",
                              "view.tmrQUE off", "view.tmrQueView off",  "view.tmrSystem off",
                              "stopSender",      "unloadSender",         "unloadAnswerPort",
                              "unloadQueueLog",  "view.unload"};

// The forced close, whatever raised it.
const QStringList kForcedCloseSteps{"db.CloseSystemDatabase", "view.tmrQUE off",  "view.tmrQueView off",
                                    "view.tmrSystem off",     "unloadAnswerPort", "hub.unload",
                                    "unloadQueueLog",         "view.unload"};

} // namespace

class TestSwitchLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadShowsItsCaptionsInOrder()
    {
        LifecycleRig r;
        QVERIFY(r.life->Form_Load());
        const QString version = switchVersionText();
        QVERIFY(QRegularExpression(R"(^V\d+\.\d+\(\d+\)  2023$)").match(version).hasMatch());
        const SwitchVersion v = switchVersion();
        QCOMPARE(version, QStringLiteral("V%1.%2(%3)  2023").arg(v.major).arg(v.minor).arg(v.revision));
        QCOMPARE(r.view.captions,
                 (QStringList{"Reseting Database Counters", "Initialising variables", "Initialising TCP comms to Hub",
                              "Initialising XML system", "SWITCH      VORQ    Version " + version}));
        QCOMPARE(r.order.calls,
                 (QStringList{"caption Reseting Database Counters", "view.show", "caption Initialising variables",
                              "view.tab 0", "InitialiseVariables", "caption Initialising TCP comms to Hub", "hub.load",
                              "view.tmrQUE on", "caption Initialising XML system", "InitXMLAckArray", "loadSender",
                              "caption SWITCH      VORQ    Version " + version, "view.Form_Resize"}));
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(0));
        QCOMPARE(r.life->exitStatus(), 0);
        QCOMPARE(r.view.text(MainText::lbClientStart), QStringLiteral("17/12/2026 10:15:30"));
        const QStringList log = r.f.log();
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].startsWith("STATS|  DR: Mess In Q: ")); // the counter reset
        QCOMPARE(log[1], "|Main: Switch s01 now operational using version " + version);
        QVERIFY(r.prompt.shown().isEmpty());
    }

    void failedStartUp_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("answers 1") << false;
        QTest::newRow("raises an error") << true;
    }
    // The fatal message; the queue timer never ran; the system tick closes the window.
    void failedStartUp()
    {
        QFETCH(bool, throws);
        LifecycleRig r;
        r.services.initResult = 1;
        r.services.initThrows = throws;
        QVERIFY(r.life->Form_Load());
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(1));
        QCOMPARE(r.life->exitStatus(), 1);
        QCOMPARE(r.prompt.shown(), QStringList{"ZAX Switch: FATAL ERROR: Load function has failed to initialise, "
                                               "Terminating this application"});
        QCOMPARE(r.view.captions.last(), QStringLiteral("Initialising variables"));
        QVERIFY(!r.order.calls.contains("hub.load"));
        QVERIFY(!r.view.timerOn(MainTimer::tmrQUE));
        QCOMPARE(r.order.calls.last(), QStringLiteral("view.Form_Resize"));
        QCOMPARE(r.f.log().join('\n').contains("Form_Load: Error: Windows reports Type mismatch"), throws);

        // No hub window, so no link object: the close is a forced one.
        r.hub.noLinkObject = true;
        r.order.calls.clear();
        r.life->tmrSystem_Timer();
        QVERIFY(r.view.closed);
        QCOMPARE(callsAmong(r.order, kCloseSteps), kForcedCloseSteps);
    }

    // Branch A: the link is up; the close is refused until a later tick finds it down.
    void closeWithTheLinkUp()
    {
        LifecycleRig r;
        r.start();
        r.hub.connected = true;
        std::int16_t cancel = 0;
        r.life->Form_QueryUnload(cancel, 0);
        QCOMPARE(cancel, std::int16_t(1));
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(1));
        QCOMPARE(callsAmong(r.order, kCloseSteps),
                 (QStringList{"view.tmrQUE off", "view.tmrQueView off", "hub.unload", "stopSender", "unloadSender"}));
        QVERIFY(r.f.log().join('\n').contains("STATS|  DR: Mess In Q: "));

        r.order.calls.clear();
        r.life->tmrSystem_Timer(); // still up: refused again
        QVERIFY(!r.view.closed);
        QVERIFY(!r.order.calls.contains("db.SetUserIdInactive"));

        r.hub.connected = false;
        r.order.calls.clear();
        r.life->tmrSystem_Timer();
        QVERIFY(r.view.closed);
        QCOMPARE(r.order.calls.first(), QStringLiteral("CheckXmlLogBackup"));
        QVERIFY(r.order.calls.contains("db.SetUserIdInactive"));
    }

    // Branch B: the hub window goes (saving its settings through the database) before the
    // device row is released and the database closed.
    void closeWithTheLinkDown()
    {
        LifecycleRig r;
        r.start();
        bool openWhileHubUnloads = false;
        r.hub.onUnload = [&] { openWhileHubUnloads = r.db.isOpen(); };
        std::int16_t cancel = 0;
        r.life->Form_QueryUnload(cancel, 0);
        QCOMPARE(cancel, std::int16_t(0));
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(1));
        QCOMPARE(
            callsAmong(r.order, kCloseSteps),
            (QStringList{"hub.unload", "db.SetUserIdInactive", "db.CloseSystemDatabase", "view.tmrQUE off",
                         "view.tmrQueView off", "stopSender", "unloadSender", "unloadAnswerPort", "unloadQueueLog"}));
        QVERIFY(openWhileHubUnloads);

        // The hub window already gone, and the database closed: neither again.
        r.order.calls.clear();
        r.life->Form_QueryUnload(cancel, 0);
        QCOMPARE(callsAmong(r.order, kCloseSteps),
                 (QStringList{"db.SetUserIdInactive", "view.tmrQUE off", "view.tmrQueView off", "stopSender",
                              "unloadSender", "unloadAnswerPort", "unloadQueueLog"}));
    }

    // What the queue still holds when the close goes through goes to the archive and leaves
    // the queue; one the archive cannot take leaves its number and text in the log. The
    // second run of the close steps (Exit, then the tick) finds nothing more to archive.
    void waitingMessagesAreArchivedAtTheClose_data()
    {
        QTest::addColumn<bool>("archiveTakes");
        QTest::newRow("archived") << true;
        QTest::newRow("archive refuses") << false;
    }
    void waitingMessagesAreArchivedAtTheClose()
    {
        QFETCH(bool, archiveTakes);
        LifecycleRig r;
        r.start();
        placeLiveEntry(r.f.engine, 1, QStringLiteral("WAIT"), 601);
        placeLiveEntry(r.f.engine, 4, QStringLiteral("GETPORT"), 602);
        r.f.delivery.archiveWrites = archiveTakes;
        r.f.clearLog();

        r.life->mnuExit_Click();
        r.life->tmrSystem_Timer();

        QVERIFY(r.view.closed);
        QCOMPARE(r.f.delivery.archiveAttempts, 2);
        QCOMPARE(r.f.delivery.archived.size(), archiveTakes ? 2 : 0);
        for (int i = 0; i <= r.f.engine.InputQ.QueueSize; ++i)
            QVERIFY2(r.f.entry(i).Empty, qPrintable(QString::number(i)));
        const QStringList log = r.f.log();
        for (const int id : {601, 602}) {
            const QString line =
                archiveTakes
                    ? QStringLiteral("%1|Main: Message %1 archived and dropped with the queue.").arg(id)
                    : QStringLiteral("%1|Main: Message %1 dropped with the queue, not archived. Number 555: Call base")
                          .arg(id);
            QVERIFY2(log.contains(line), qPrintable(line + QLatin1Char('\n') + log.join(QLatin1Char('\n'))));
        }
    }

    // Exit with the link down runs the close steps at once and again at the next tick,
    // which closes the window.
    void exitWithTheLinkDown()
    {
        LifecycleRig r;
        r.start();
        r.life->mnuExit_Click();
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(1));
        QVERIFY(!r.view.closed);
        QCOMPARE(r.order.calls.count("db.SetUserIdInactive"), 1);
        r.life->tmrSystem_Timer();
        QVERIFY(r.view.closed);
        QCOMPARE(r.order.calls.count("db.SetUserIdInactive"), 2);
    }

    void forcedClose()
    {
        LifecycleRig r;
        r.start();
        r.hub.noLinkObject = true;
        r.life->mnuExit_Click();
        QCOMPARE(r.life->TerminateFlag(), std::int16_t(1));
        QVERIFY(r.view.closed);
        QCOMPARE(callsAmong(r.order, kCloseSteps), kForcedCloseSteps);
    }

    void systemTick()
    {
        LifecycleRig r;
        r.start();
        r.services.xmlBackupThrows = true;
        r.life->tmrSystem_Timer(); // the failure is ignored; the switch runs on
        QCOMPARE(r.order.calls, QStringList{"CheckXmlLogBackup"});
        QVERIFY(!r.view.closed);
    }

    // Every line still in the log when the close goes through is written out; those after
    // the database close reach the list and the file, not the closed database.
    void remainingLinesWrittenAtShutdown_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("orderly close") << false;
        QTest::newRow("forced close") << true;
    }
    void remainingLinesWrittenAtShutdown()
    {
        QFETCH(bool, forced);
        RecordingDatabaseLog table;
        DbLogOutput dbLog(table);
        dbLog.setErrorLogging(true);
        LifecycleRig r(&dbLog);
        r.f.systemLog.addOutput(&dbLog);
        r.start();
        r.f.clearLog();
        table.rows.clear();
        for (int k = 0; k < 40; ++k)
            r.f.systemLog.AddToSystemLog(-1, QString(), QStringLiteral("line %1").arg(k));
        r.hub.noLinkObject = forced;
        std::int16_t cancel = 0;
        r.life->Form_QueryUnload(cancel, 0);
        QCOMPARE(r.f.systemLog.pendingLines(), 0);
        const QStringList written = r.f.logged.lines;
        for (int k = 0; k < 40; ++k)
            QVERIFY(written.contains(QStringLiteral("|line %1").arg(k)));
        QCOMPARE(written.last(), QStringLiteral("| OSD: ODBC Database closed"));
        QVERIFY(!table.rows.join('\n').contains("OSD: ODBC Database closed"));
        QVERIFY(table.rows.contains("SWITCH||line 39"));
    }

    void secondCopyIsRefused()
    {
        LifecycleRig r;
        SingleInstanceLock running(r.lockPath());
        QCOMPARE(running.tryAcquire(), SingleInstanceLock::Result::Acquired);
        // A running copy's lock counts however old it is.
        QFile lockFile(r.lockPath());
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        lockFile.close();

        QVERIFY(!r.life->Form_Load());
        QCOMPARE(r.life->exitStatus(), 1);
        const QString text = "Another instance of Vuviz ERU Zirez Idodir is currently runnning on this PC.  Only one "
                             "\r\ninstance of this client can run at any one time";
        QCOMPARE(r.prompt.shown(), QStringList{"ZAX Switch: " + text});
        QCOMPARE(r.standardError, QStringList{QString(text).replace("\r\n", "\n")});
        QVERIFY(r.order.calls.isEmpty()); // nothing started, not even the window
        QVERIFY(running.held());
    }

    // A lock left by a copy that died does not block the start.
    void staleLockIsTakenOver()
    {
        LifecycleRig r;
        QByteArray contents;
        {
            SingleInstanceLock crashed(r.lockPath());
            QCOMPARE(crashed.tryAcquire(), SingleInstanceLock::Result::Acquired);
            QFile f(r.lockPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents = f.readAll();
        }
        // The same lock, held by a process that is gone.
        const qsizetype endOfPid = contents.indexOf('\n');
        QVERIFY(endOfPid > 0);
        contents.replace(0, endOfPid, QByteArray("2147483000"));
        QFile f(r.lockPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
        f.close();

        QVERIFY(r.life->Form_Load());
        QCOMPARE(r.life->exitStatus(), 0);
        QVERIFY(r.order.calls.contains("hub.load"));
        SingleInstanceLock second(r.lockPath());
        QCOMPARE(second.tryAcquire(), SingleInstanceLock::Result::HeldByOther);
    }

    void lockThatCannotBeMade()
    {
        LifecycleRig r;
        QFile blocker(r.dir.filePath(QStringLiteral("run")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the lock's folder should be
        blocker.close();
        QVERIFY(!r.life->Form_Load());
        QCOMPARE(r.life->exitStatus(), 1);
        QCOMPARE(r.standardError.size(), 1);
        QVERIFY(r.standardError[0].startsWith("The single-copy lock cannot be taken: "));
    }
};

QTEST_GUILESS_MAIN(TestSwitchLifecycle)
#include "tst_switchlifecycle.moc"
