// What the program adds around the switch log: the start-up's lines on standard error, and
// Qt's own messages routed into the log.
#include "console/log/QtMessageRoute.h"
#include "console/log/StartUpEcho.h"
#include "log/SystemLog.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace zax;

namespace {

struct Texts final : LogOutput {
    QStringList written;
    void writeLine(const QString &, const QString &text) override { written.append(text); }
};

// What reaches the handler that was there before the route (standard error).
QStringList beforeRoute;
void keepBeforeRoute(QtMsgType, const QMessageLogContext &, const QString &text)
{
    beforeRoute.append(text);
}

// The switch log with the route attached as the program attaches it.
struct Rig {
    explicit Rig(const Clock &clock) : route(clock)
    {
        log.addOutput(&out);
        route.install();
        route.attach([this](const QString &line) { log.AddToSystemLog(-1, QString(), line); },
                     [this] { return log.flushing(); });
    }
    // The lines written out once the event loop has run the route's drains.
    QStringList written()
    {
        QCoreApplication::processEvents();
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        return std::exchange(out.written, {});
    }

    Texts out;
    SystemLog log;
    QtMessageRoute route;
};

} // namespace

class TestProgramLog : public QObject {
    Q_OBJECT

    TestClock clock;
    QtMessageHandler testHandler = nullptr;

private Q_SLOTS:
    void init()
    {
        beforeRoute.clear();
        testHandler = qInstallMessageHandler(keepBeforeRoute);
    }
    void cleanup() { qInstallMessageHandler(testHandler); }

    // The start-up's lines reach standard error as they are logged, one line each, ahead
    // of the ring (which may never be written out when the start-up fails); lines already
    // shown are held back, and nothing after the start-up is shown.
    void startUpEcho()
    {
        QStringList shown;
        StartUpEcho echo([&](const QString &line) { shown.append(line); });
        SystemLog log;
        log.setTap(&echo);
        log.AddToSystemLog(-1, QString(), QStringLiteral("Fatal Error has occured opening database.\rno such file"));
        log.AddToSystemLog(-1, QStringLiteral("42"), QStringLiteral("two\r\nlines"));
        {
            const StartUpEcho::Quiet quiet(echo);
            log.AddToSystemLog(-1, QString(), QStringLiteral("MSG: shown by the box already"));
        }
        echo.stop();
        log.AddToSystemLog(-1, QString(), QStringLiteral("Main: Switch s01 now operational"));
        QCOMPARE(shown, (QStringList{QStringLiteral("Fatal Error has occured opening database. no such file"),
                                     QStringLiteral("0000000042 two lines")}));
        QCOMPARE(log.pendingLines(), 4);
    }

    // Every message goes into the log; standard error keeps what the operator must see,
    // and takes everything once the log has gone.
    void whatGoesWhere_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("logGone");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("onStandardError");
        QTest::newRow("debug") << int(QtDebugMsg) << false << true << false;
        QTest::newRow("info") << int(QtInfoMsg) << false << true << false;
        QTest::newRow("warning") << int(QtWarningMsg) << false << true << false;
        QTest::newRow("critical") << int(QtCriticalMsg) << false << true << true;
        QTest::newRow("warning, log gone") << int(QtWarningMsg) << true << false << true;
    }
    void whatGoesWhere()
    {
        QFETCH(int, type);
        QFETCH(bool, logGone);
        QFETCH(bool, logged);
        QFETCH(bool, onStandardError);
        Rig rig(clock);
        if (logGone)
            rig.route.detach();
        const QString text = QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set");
        switch (QtMsgType(type)) {
        case QtDebugMsg:
            qDebug("%s", qPrintable(text));
            break;
        case QtInfoMsg:
            qInfo("%s", qPrintable(text));
            break;
        case QtCriticalMsg:
            qCritical("%s", qPrintable(text));
            break;
        default:
            qWarning("%s", qPrintable(text));
        }
        QCOMPARE(rig.written(), logged ? QStringList{QStringLiteral("QT: ") + text} : QStringList{});
        QCOMPARE(beforeRoute, onStandardError ? QStringList{text} : QStringList{});
    }

    // A driver repeats its warning for every statement it frees after an outage: one line a
    // minute for each text.
    void eachTextAtMostOnceAMinute()
    {
        Rig rig(clock);
        for (int i = 0; i < 15; ++i)
            qWarning("Unable to free statement: no connection to the server");
        qWarning("This plugin does not support propagateSizeHints()");
        QCOMPARE(rig.written(),
                 (QStringList{QStringLiteral("QT: Unable to free statement: no connection to the server"),
                              QStringLiteral("QT: This plugin does not support propagateSizeHints()")}));
        clock.advanceSeconds(59);
        qWarning("Unable to free statement: no connection to the server");
        QCOMPARE(rig.written(), QStringList{});
        clock.advanceSeconds(1);
        qWarning("Unable to free statement: no connection to the server");
        QCOMPARE(rig.written(),
                 QStringList{QStringLiteral("QT: Unable to free statement: no connection to the server")});
        QVERIFY(beforeRoute.isEmpty());
    }

    // A burst between two drains keeps its first lines and counts the rest in one line.
    void aFloodIsBounded()
    {
        Rig rig(clock);
        for (int i = 0; i < 1000; ++i)
            qWarning("distinct text %d", i);
        const QStringList lines = rig.written();
        QCOMPARE(lines.size(), QtMessageRoute::kMaxPending + 1);
        QCOMPARE(lines.first(), QStringLiteral("QT: distinct text 0"));
        QCOMPARE(lines.last(), QStringLiteral("QT: 900 more messages of Qt were not logged"));
    }

    // The background database probe and Qt's own threads warn too: the handler runs on any
    // thread at once with the window thread's drains.
    void fromOtherThreads()
    {
        Rig rig(clock);
        constexpr int kThreads = 8;
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &running] {
                for (int i = 0; i < 2000; ++i)
                    qWarning("thread %d says %d", t, i % 10);
                --running;
            });
        }
        QStringList lines;
        while (running > 0)
            lines += rig.written();
        for (std::thread &t : threads)
            t.join();
        lines += rig.written();
        QCOMPARE(lines.size(), kThreads * 10);
        lines.removeDuplicates();
        QCOMPARE(lines.size(), kThreads * 10);
        QVERIFY(beforeRoute.isEmpty());
    }

    // The database log writes its row while the log is being flushed, and the driver warns
    // from inside it, and may let events run: nothing enters the ring from inside the
    // output; the warning follows once the flush is over.
    void fromInsideAnOutputWhileTheLogIsFlushed()
    {
        struct WarningOutput final : LogOutput {
            SystemLog *log = nullptr;
            int pendingBefore = -1;
            int pendingAfter = -1;
            void writeLine(const QString &, const QString &text) override
            {
                if (text != QLatin1String("row"))
                    return;
                pendingBefore = log->pendingLines();
                qWarning("Unable to free statement: no connection to the server");
                QCoreApplication::processEvents(); // a driver that lets events run
                pendingAfter = log->pendingLines();
            }
        };
        Rig rig(clock);
        WarningOutput db;
        db.log = &rig.log;
        rig.log.addOutput(&db);
        rig.log.AddToSystemLog(-1, QString(), QStringLiteral("row"));
        rig.log.AddToSystemLog(-1, QString(), QStringLiteral("next"));
        rig.log.FlushSystemLog();
        QCOMPARE(db.pendingAfter, db.pendingBefore);
        QCOMPARE(rig.out.written, (QStringList{QStringLiteral("row"), QStringLiteral("next")}));
        QVERIFY(QTest::qWaitFor([&] { return rig.log.pendingLines() > 0; }, 5000));
        QCOMPARE(rig.written(),
                 (QStringList{QStringLiteral("row"), QStringLiteral("next"),
                              QStringLiteral("QT: Unable to free statement: no connection to the server")}));
    }
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_programlog.moc"
