// The hub connection state machine: connecting, retrying, giving up and logging off, as
// the hub window's caption shows it; on a scripted link and on the real one over loopback.
#include "HubWindowFixture.h"

#include "hublink/HubConnection.h"

using namespace zax;
using namespace zax::test;

namespace {

// A link whose engine takes `attemptTicks` state machine ticks for an attempt and two for
// a log-off, and then is logged in when the hub is reachable.
struct ScriptedLink final : LinkControl {
    bool Connected() const override { return connected; }
    QString LocalHostName() const override { return QStringLiteral("switchhost"); }
    // Answers like a link engine: false without any count while connected, false with a count when
    // told to refuse, else true with the attempt under way. True means the attempt has started,
    // not that it succeeded; the outcome comes from engineTick.
    bool Connect(CommMemberType &target) override
    {
        if (connected)
            return false;
        if (refuse) {
            ++refused;
            return false;
        }
        ++connects;
        // The fields are copied at the call, so a test can check what the machine handed over at
        // that moment.
        identifier = target.Identifier;
        description = target.Description;
        mode = target.Mode;
        port = target.ServerPort;
        busy = attemptTicks;
        return true;
    }
    // A log-off takes two ticks and only starts when connected. Without a connection the call is
    // counted and answered with true, and the engine's state stays as it was.
    bool Disconnect() override
    {
        ++disconnects;
        if (connected) {
            busy = 2;
            loggingOff = true;
        }
        return true;
    }
    // 1 while an attempt or a log-off runs, 0 when idle; the machine learns from this that the
    // engine is done.
    std::int16_t SystemState() const override { return busy > 0 ? std::int16_t(1) : std::int16_t(0); }
    // The outcome is applied on the tick that brings busy to 0. With three ticks, busy goes 3, 2,
    // 1, 0 and connected changes on the third. A log-off ends disconnected even when the hub is
    // reachable.
    void engineTick()
    {
        if (busy > 0 && --busy == 0) {
            connected = loggingOff ? false : reachable;
            loggingOff = false;
        }
    }

    bool reachable = false;
    bool refuse = false; // Connect answers false and the engine stays idle
    int refused = 0;
    int attemptTicks = 3;
    bool connected = false;
    bool loggingOff = false;
    int busy = 0;
    int connects = 0;
    int disconnects = 0;
    QString identifier;
    QString description;
    std::int16_t mode = 0;
    std::int32_t port = 0;
};

// The state machine with a scripted link, a clock moved by hand and views that record, so that a
// run of many seconds takes no real time and gives the same captions each time.
struct Machine {
    explicit Machine(int attempts = 10, int wait = 10)
        : codec(rig.clock, QLatin1Char('.'), {}), sm(link, rig.settings, codec, rig.clock, view, &window)
    {
        // The settings are filled in after sm is built, which works because the machine reads them
        // while it runs. The one-letter title keeps the prefix that shown() cuts off short.
        rig.settings.TCPTitle = QStringLiteral("T");
        rig.settings.Variables.HubAttempts = static_cast<std::int16_t>(attempts);
        rig.settings.Variables.HubWait = static_cast<std::int16_t>(wait);
        rig.settings.Variables.RemotePort = 6123;
    }
    // One tick is half a second. The clock moves first, then the engine, then the machine, so the
    // machine sees the engine's result in the same tick: a Connect made in tick n with three busy
    // ticks is seen as finished in tick n + 3.
    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            rig.clock.advanceMSecs(500);
            link.engineTick();
            sm.tick();
        }
    }
    // The captions written, without the title.
    QStringList shown() const
    {
        QStringList out;
        for (const QString &c : view.captions)
            out << c.mid(QStringLiteral("T  -  ").size());
        return out;
    }

    SettingsRig rig;
    CommShared codec;
    ScriptedLink link;
    RecordingHubView view;
    RecordingLinkWindow window;
    // Declared last, since it is built from references to the members above it.
    HubConnection sm;
};

// Builds a caption as the window writes it: 1 of 10 gives "(01/10) " and the text. The sign is put
// in front of the padded digits, so -1 becomes "-01".
QString part(int n, int of, const QString &text)
{
    const auto two = [](int v) {
        return (v < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(qAbs(v), 2, 10, QLatin1Char('0'));
    };
    return QLatin1Char('(') + two(n) + QLatin1Char('/') + two(of) + QStringLiteral(") ") + text;
}

// The captions of an unreachable hub until the machine gives up.
QStringList unreachable(int attempts, int wait)
{
    QStringList out{part(1, attempts, QStringLiteral("Initialize"))};
    for (int k = 1; k <= attempts; ++k) {
        // Each attempt gives two captions, so the list has 1 + 2 * attempts + (attempts - 1) *
        // wait entries: for 2 attempts and 3 seconds 1 + 4 + 3 = 8.
        out << part(k, attempts, QStringLiteral("Attempting Connection"))
            << part(k, attempts, QStringLiteral("Failed to Connect"));
        // No wait follows the last attempt, as the machine gives up there.
        if (k < attempts) {
            // The count starts one below the wait and ends at 00, so a wait of 3 shows 02, 01, 00.
            // These captions already carry the number of the attempt to come.
            for (int s = wait - 1; s >= 0; --s)
                out << part(k + 1, attempts, QStringLiteral("Retry in %1 seconds").arg(s, 2, 10, QLatin1Char('0')));
        }
    }
    return out;
}

} // namespace

class TestHubConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectRuns_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("connects");
        QTest::addColumn<bool>("requestAfter");

        // 600 ticks are 300 s, while ten attempts of about 21.5 s need some 215 s. The time left
        // over would bring to light a caption written after giving up.
        QTest::newRow("unreachable, the defaults: ten attempts, then rest")
            << 10 << 10 << false << 600 << unreachable(10, 10) << 10 << false;
        QTest::newRow("one attempt: no retry") << 1 << 10 << false << 100 << unreachable(1, 10) << 1 << false;
        QTest::newRow("reachable") << 10 << 10 << true << 40
                                   << QStringList{part(1, 10, QStringLiteral("Initialize")),
                                                  part(1, 10, QStringLiteral("Attempting Connection")),
                                                  part(1, 10, QStringLiteral("Connected"))}
                                   << 1 << true;
        // No limit: 120 ticks are 60 s, three attempts of 1.5 s + 10 s grace + 10 s wait.
        QStringList unlimited = unreachable(3, 10).mid(0, 1 + 2 + 10 + 2 + 10 + 1);
        // unreachable(3, 10) lends its sequence up to the third "Attempting Connection", 26
        // captions. Without a limit the number doesn't go up, so each "(02/03)" or the like
        // becomes "(01/00)".
        for (QString &c : unlimited)
            c.replace(QRegularExpression(QStringLiteral("^\\(\\d\\d/\\d\\d\\)")), QStringLiteral("(01/00)"));
        QTest::newRow("0 attempts: never run out") << 0 << 10 << false << 120 << unlimited << 3 << true;
        QStringList minusOne = unlimited;
        for (QString &c : minusOne)
            c.replace(QStringLiteral("(01/00)"), QStringLiteral("(01/-01)"));
        QTest::newRow("-1 attempts: never run out") << -1 << 10 << false << 120 << minusOne << 3 << true;
    }
    void connectRuns()
    {
        QFETCH(int, attempts);
        QFETCH(int, wait);
        QFETCH(bool, reachable);
        QFETCH(int, ticks);
        QFETCH(QStringList, captions);
        QFETCH(int, connects);
        QFETCH(bool, requestAfter);

        Machine m(attempts, wait);
        m.link.reachable = reachable;
        m.sm.ConnectRequest = true;
        m.run(ticks);
        // Only as many captions as expected are compared. The runs without a limit are cut off in
        // the middle of a cycle and may have written more.
        QCOMPARE(m.shown().mid(0, captions.size()), captions);
        if (!requestAfter)
            QCOMPARE(m.shown().size(), captions.size()); // at rest: nothing more is written
        QCOMPARE(m.link.connects, connects);
        QCOMPARE(m.sm.ConnectRequest, requestAfter);
        // A run without a limit can stop in any state of its cycle, so the rest state is checked
        // just for runs that gave up or connected.
        if (!requestAfter || reachable)
            QCOMPARE(m.sm.HubState, std::int16_t(HubConnection::kRest));
    }

    void theCountDownFollowsTheClockInWholeSeconds()
    {
        Machine m(10, 4);
        m.sm.ConnectRequest = true;
        // The first two ticks lead up to the attempt, the next four take in the Connect and the
        // engine's three busy ticks.
        m.run(2 + 4 + 8); // to the grace wait's end: 4 s are 8 ticks
        QCOMPARE(m.shown().last(), part(1, 10, QStringLiteral("Attempting Connection")));
        m.run(1);
        QCOMPARE(m.shown().last(), part(1, 10, QStringLiteral("Failed to Connect")));
        // A stalled window thread: 5 s pass in one tick, yet the count goes down by one.
        m.run(1); // 4 -> 1
        // With the tick's own half second 5.5 s go by, more than the whole wait of 4 s. A count
        // worked out from the elapsed time would be used up here; this one goes from 4 to 3.
        m.rig.clock.advanceSeconds(5);
        m.run(1);
        QCOMPARE(m.sm.RetryCountdown, std::int16_t(3));
        m.run(1); // half a second after: no new second yet
        QCOMPARE(m.sm.RetryCountdown, std::int16_t(3));
        m.run(1);
        QCOMPARE(m.sm.RetryCountdown, std::int16_t(2));
        // The caption follows RetryCountdown and names attempt 2, which the wait leads to.
        QCOMPARE(m.shown().last(), part(2, 10, QStringLiteral("Retry in 02 seconds")));
    }

    // A Connect that the link refuses leaves its engine idle: state 8 passes at the next tick,
    // and state 3 still waits out its HubWait seconds before "Failed to Connect".
    void aRefusedConnectWaitsOutTheGracePeriod()
    {
        Machine m(2, 3);
        m.link.refuse = true;
        m.sm.ConnectRequest = true;
        QString states;
        QStringList failedAt;
        // 29 ticks reach just past the second failure, so the last state shows the machine back in
        // 1.
        for (int tick = 0; tick < 29; ++tick) {
            const qsizetype captions = m.view.captions.size();
            m.run(1);
            states += QString::number(m.sm.HubState);
            // "Failed to Connect" stays the last caption until the next one is written. The growth
            // of the list marks the tick that wrote it, and also keeps last() from being called on
            // an empty list.
            if (m.view.captions.size() > captions && m.shown().last().endsWith(QStringLiteral("Failed to Connect")))
                failedAt << QString::number(tick);
        }
        // Per tick: attempt (2), engine idle at once (8 for one tick), 3 s of grace in ticks of
        // 500 ms (3), failed (4), the 3 s retry wait (1), and again.
        QCOMPARE(states, QStringLiteral("12833333334111111128333333341"));
        // The 17 ticks between the failures are seven in state 1, one each in 2 and 8, seven in 3,
        // and the one that reaches 4.
        QCOMPARE(failedAt, (QStringList{QStringLiteral("10"), QStringLiteral("27")}));
        QCOMPARE(m.link.refused, 2);
        QVERIFY(!m.sm.ConnectRequest);
        // The operator sees the same captions as for a hub that doesn't answer; a refusal has no
        // text of its own.
        QCOMPARE(m.shown(), unreachable(2, 3));
    }

    void theMemberRecordNamesThisSwitch()
    {
        Machine m;
        m.rig.settings.OwnDeviceId = QStringLiteral("s07");
        m.link.reachable = true;
        m.sm.ConnectRequest = true;
        // The link is asked to connect in the third tick, so five are enough for the record to be
        // handed over.
        m.run(5);
        QCOMPARE(m.link.identifier, QStringLiteral("s07"));
        QCOMPARE(m.link.mode, std::int16_t(276));
        QCOMPARE(m.link.port, 6123);
        // The machine name inside the quotes is what the link's LocalHostName() returns.
        QCOMPARE(m.link.description, QStringLiteral("SWITCH Client on machine \"switchhost\" (ASYNC)"));
        QCOMPARE(m.sm.HubMember.MemberExpire, oledate::kOneHour);
        QCOMPARE(m.sm.HubMember.WatchDog, 300 * oledate::kOneSecond);
    }

    void aConnectRequestWhileConnectedCallsNoConnect()
    {
        Machine m;
        m.link.connected = true;
        m.sm.ConnectRequest = true;
        m.run(20);
        // The scripted link doesn't count a Connect made while it is connected; an attempt would
        // show up in the captions below as "Attempting Connection".
        QCOMPARE(m.link.connects, 0);
        QCOMPARE(m.sm.HubState, std::int16_t(HubConnection::kRest));
        QCOMPARE(m.shown(), QStringList{part(1, 10, QStringLiteral("Initialize"))});
    }

    void disconnectRuns_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("unloads");
        // Request 1 just disconnects; request 2 comes from a closing window, ends in "Terminating"
        // and has the view unloaded once.
        QTest::newRow("disconnect while not connected") << false << 1 << "Disconnected" << 0;
        QTest::newRow("disconnect while connected") << true << 1 << "Disconnected" << 0;
        QTest::newRow("the hub window closes while connected") << true << 2 << "Terminating" << 1;
    }
    void disconnectRuns()
    {
        QFETCH(bool, connected);
        QFETCH(int, request);
        QFETCH(QString, last);
        QFETCH(int, unloads);
        Machine m;
        m.rig.settings.AutoShow = true;
        m.link.connected = connected;
        // The request to connect stands in the connected cases, so that the test can see the
        // log-off withdraw it.
        m.sm.ConnectRequest = connected;
        m.run(2);
        m.sm.DisconnectRequest = static_cast<std::int16_t>(request);
        m.run(1);
        // One tick after the request the log-off is under way: the view is busy and, because of
        // AutoShow, the link window has come up.
        QVERIFY(m.view.busy);
        QVERIFY(m.window.visible);
        m.run(10);
        QCOMPARE(m.shown(), (QStringList{part(1, 10, QStringLiteral("Initialize")),
                                         part(1, 10, QStringLiteral("Disconnecting")), part(1, 10, last)}));
        // Disconnect is called once in each case, also when there is no connection to end.
        QCOMPARE(m.link.disconnects, 1);
        QVERIFY(!m.link.connected);
        QCOMPARE(m.view.unloads, unloads);
        QCOMPARE(m.sm.DisconnectRequest, std::int16_t(0));
        // If the request to connect survived the log-off, the machine would dial again at once.
        QCOMPARE(m.sm.ConnectRequest, false);
        QVERIFY(!m.view.busy);
        QCOMPARE(m.window.events, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
        QCOMPARE(m.sm.HubState, std::int16_t(HubConnection::kRest));
    }

    // A disconnect request during an attempt is kept, not dropped: the attempt runs to its failure
    // first, and then the log-off comes in place of the retry wait.
    void aDisconnectRequestWaitsForTheAttemptToEnd()
    {
        Machine m;
        m.sm.ConnectRequest = true;
        m.run(3); // attempting
        m.sm.DisconnectRequest = 1;
        m.run(1);
        QCOMPARE(m.link.disconnects, 0);
        QVERIFY(m.sm.HubState != HubConnection::kLogOff);
        // 40 ticks are 20 s, enough for the rest of the attempt, its 10 s of grace and the
        // log-off.
        m.run(40);
        QCOMPARE(m.link.disconnects, 1);
        // The number is 2 because the failed attempt had already moved it on before the log-off
        // began.
        QCOMPARE(m.shown().last(), part(2, 10, QStringLiteral("Disconnected")));
    }

    // ConnectRequest stays set after a successful connect. When the link drops, the machine
    // therefore starts over with attempt 1, without "Failed to Connect" or a retry wait.
    void aLostConnectionIsMadeAgainAtOnce()
    {
        Machine m;
        m.rig.settings.AutoShow = true;
        m.link.reachable = true;
        m.sm.ConnectRequest = true;
        m.run(10);
        QCOMPARE(m.shown().last(), part(1, 10, QStringLiteral("Connected")));
        m.link.connected = false; // the engine closed the port
        m.run(2);
        QCOMPARE(m.link.connects, 2);
        m.run(10);
        // The first two captions, "Initialize" and the first "Attempting Connection", are skipped.
        QCOMPARE(m.shown().mid(2), (QStringList{part(1, 10, QStringLiteral("Connected")),
                                                part(1, 10, QStringLiteral("Attempting Connection")),
                                                part(1, 10, QStringLiteral("Connected"))}));
        // The link window comes up for each of the two attempts and goes away after each.
        QCOMPARE(m.window.events, (QStringList{QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("show"),
                                               QStringLiteral("hide")}));
    }

    // ------------------------------------------------ the real link over loopback

    void anUnreachableHubOverLoopback()
    {
        HubWindowFixture f;
        // The hub stops listening before the load, so even the first attempt finds nobody at the
        // port.
        f.hub.stopListening();
        f.rig.settings.AutoConnect = true;
        QVERIFY(f.tcp.Form_Load());
        // ConnectRequest falls when the attempts are used up, which makes it the sign that the
        // machine has given up.
        QVERIFY(f.stepUntil([&] { return !f.tcp.connection().ConnectRequest; }, 600));
        const QString title = f.rig.settings.TCPTitle + QStringLiteral("  -  ");
        QStringList shown;
        for (const QString &c : f.view.captions) {
            // Captions written before the title was in use are left out, as unreachable() doesn't
            // list them.
            if (c.startsWith(title))
                shown << c.mid(title.size());
        }
        QCOMPARE(shown, unreachable(2, 2));
        QVERIFY(!f.tcp.Connected());
    }

    void theHubsLogOffRequestIsFollowedByAReconnectAtOnce()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(f.stepUntil([&] { return f.view.captionText.endsWith(QStringLiteral("(01/02) Connected")); }));
        // Remembers how many captions there are, so that the checks below look at what is written
        // after the hub's request.
        const int captions = f.view.captions.size();
        QVERIFY(f.hub.sendDisconnectRequest(QStringLiteral("s01")));
        QVERIFY(f.stepUntil([&] { return !f.tcp.Connected(); }));
        // The request to connect still stands: no retry wait, straight to the next attempt.
        QVERIFY(f.stepUntil([&] { return f.view.captions.size() >= captions + 2; }));
        QCOMPARE(f.view.captions.mid(captions).first(),
                 f.rig.settings.TCPTitle + QStringLiteral("  -  (01/02) Attempting Connection"));
        // Both sides are waited for: the link's own view of the connection and the hub's list of
        // members.
        QVERIFY(f.stepUntil([&] { return f.tcp.Connected() && f.hub.isMember(QStringLiteral("s01")); }));
        // The list must hold exactly these two captions; a retry count in between would make the
        // comparison fail.
        QCOMPARE(f.view.captions.mid(captions),
                 (QStringList{f.rig.settings.TCPTitle + QStringLiteral("  -  (01/02) Attempting Connection"),
                              f.rig.settings.TCPTitle + QStringLiteral("  -  (01/02) Connected")}));
    }

    void closingTheHubWindowLogsOffOverLoopback()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(f.stepUntil([&] { return f.view.captionText.endsWith(QStringLiteral("(01/02) Connected")); }));
        QVERIFY(f.hub.isMember(QStringLiteral("s01")));
        QVERIFY(f.tcp.Form_QueryUnload()); // refused: the link logs off first
        // The machine asks the view to unload once the log-off is done; until then the window has
        // to stay loaded.
        QVERIFY(f.stepUntil([&] { return f.view.unloads > 0; }));
        QVERIFY(f.view.captionText.endsWith(QStringLiteral("(01/02) Terminating")));
        QVERIFY(!f.tcp.Connected());
        // The hub takes the member off its list in its own time, after the link already counts as
        // disconnected, so this is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!f.hub.isMember(QStringLiteral("s01")), kWaitMs);
        // The view here only records the unload request, so the test carries out the closing
        // itself.
        f.closeWindow();
        QVERIFY(!f.tcp.loaded());
        QVERIFY(!f.view.linkTimers);
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Load")), QStringLiteral("False"));
    }
};

// The views here are recorders and not widgets, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestHubConnection)
#include "tst_hubconnection.moc"
