// The hub window's logic: the hub link's start-up, the output list, the receive ring and
// the hand-over of every text addressed to this switch, the load and unload order.
#include "HubWindowFixture.h"

#include "engine/Dispatcher.h"
#include "engine/MessageType.h"
#include "hublink/SetupPasswordHash.h"
#include "tests/support/EngineFixture.h"

#include <QTcpSocket>

using namespace zax;
using namespace zax::test;

namespace {

// Cuts by the length of a sample stamp, 22 characters, without parsing it. It holds as long as the
// stamp keeps this fixed-width layout; a shorter line comes back empty.
QString withoutStamp(const QString &line)
{
    return line.mid(QStringLiteral("10:15:30 17/12/2026 : ").size());
}

// Keeps the order of the view's list, so the newest text comes first in the result.
QStringList listTexts(const RecordingHubView &view)
{
    QStringList out;
    for (const QString &l : view.list.lines)
        out << withoutStamp(l);
    return out;
}

// Packet texts as the hub writes them, for this switch unless told otherwise.
QByteArray packet(HubWindowFixture &f, const QString &message, const QString &target = QStringLiteral("s01"),
                  const QString &mtype = {})
{
    CommType p;
    p.source = QStringLiteral("p01");
    p.target = target;
    p.Mtype = mtype;
    // Taken from the fixture's clock and not from the system time, so the packet agrees with the
    // time the hub window under test sees.
    p.SDate = f.rig.clock.nowDays();
    p.EDate = 30 * oledate::kOneMinute;
    p.Message = message;
    QByteArray text;
    f.codec.CreateCommPacket(text, p);
    return text;
}

// Waits for both ends: the client must report its connection and the hub must list s01 as a
// member. A test that sends earlier could address a switch the hub does not know yet.
bool loggedIn(HubWindowFixture &f)
{
    return f.stepUntil([&] { return f.tcp.Connected() && f.hub.isMember(QStringLiteral("s01")); });
}

} // namespace

// Every test builds its own HubWindowFixture, so no settings, list lines or connection carry over.
// The recording view and target are read back afterwards, and the ticks run only when a test steps
// the fixture or calls the timer method itself.
class TestTCPHub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt must know the type by name before it can be carried in a queued signal or a QVariant.
    void initTestCase() { qRegisterMetaType<CommType>(); }

    void theFirstStartAsksForAConnection()
    {
        HubWindowFixture f;
        // Given on purpose in a form that is not the normal one: the check turns it into s01,
        // while SetupUserId keeps the text as it was typed.
        f.rig.settings.OwnDeviceId = QStringLiteral("S1");
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(f.tcp.TCPLoaded);
        QVERIFY(f.tcp.client());
        // The list is newest first, so the start-up steps read from the bottom up: the user id is
        // set first and the line about initialisation is written last.
        QCOMPARE(listTexts(f.view), (QStringList{QStringLiteral("System Initilized ... ok"),
                                                 QStringLiteral("Automaticly connecting to DRIQ Hub"),
                                                 QStringLiteral("Restoring form postion ... ok"),
                                                 QStringLiteral("Loading System Locale Date Format ... ok"),
                                                 QStringLiteral("Setting User Id ... ok")}));
        QCOMPARE(f.view.list.current, 0);
        // Form_Load only leaves the request. The connection and the log-in come with the steps
        // that loggedIn runs at the end of this test.
        QVERIFY(f.tcp.connection().ConnectRequest);
        QCOMPARE(f.rig.settings.OwnDeviceId, QStringLiteral("s01"));
        QCOMPARE(f.rig.settings.SetupUserId, QStringLiteral("S1")); // the first start's copy, before the check
        QCOMPARE(f.rig.settings.TCPTitle, QStringLiteral("Vuviz ERU Zirez Idodir - V1.00.00 (08) (s01)"));
        // Captions are recorded in the order they were set, so the first one still lacks the
        // identifier and the second carries it.
        QCOMPARE(
            f.view.captions,
            (QStringList{QStringLiteral("Vuviz ERU Zirez Idodir - V1.00.00 (08)"),
                         QStringLiteral("Vuviz ERU Zirez Idodir - V1.00.00 (08) (s01) - Version 1.00.00 (08) (s01)"),
                         QStringLiteral("TCP Connection V1.00")}));
        QCOMPARE(f.view.version, QStringLiteral("1.00.00 (08)"));
        QCOMPARE(f.view.records[0], QStringLiteral("0"));
        QCOMPARE(f.view.maxOutputList, QStringLiteral("200"));
        QVERIFY(f.view.timerTCP);
        QVERIFY(f.view.linkTimers);
        QCOMPARE(f.tcp.lock().PasswordState, std::int16_t(0));
        QCOMPARE(f.view.panel.statusCaption, QStringLiteral("UNLOCKED"));
        QCOMPARE(f.rig.settings.LocaleDateOrder, std::int16_t(1));
        QVERIFY(loggedIn(f));
    }

    void aLaterStartWithoutAutoConnectOnlyStarts()
    {
        HubWindowFixture f;
        // Rows put in before Form_Load stand for what an earlier run stored. Load set to False
        // marks that run as ended normally, which makes this a later start.
        f.rig.store.rows = {{QStringLiteral("Load"), QStringLiteral("False")},
                            {QStringLiteral("Auto Connect"), QStringLiteral("False")},
                            {QStringLiteral("SetupLocked"), QStringLiteral("True")}};
        QVERIFY(f.tcp.Form_Load());
        // The copy of the identifier is made on a first start only, so here it stays empty.
        QCOMPARE(f.rig.settings.SetupUserId, QString());
        QVERIFY(!f.tcp.connection().ConnectRequest);
        QVERIFY(!listTexts(f.view).contains(QStringLiteral("Automaticly connecting to DRIQ Hub")));
        QCOMPARE(f.view.captions.first(),
                 QStringLiteral("Vuviz ERU Zirez Idodir - V1.00.00 (08) (s01) - Version 1.00.00 (08) (s01)"));
        QVERIFY(!f.view.framesEnabled); // the lock applied at start-up
        QCOMPARE(f.view.panel.statusCaption, QStringLiteral("LOCKED"));
        QCOMPARE(f.view.ticks, (std::array<bool, 3>{false, false, true}));
    }

    void failedStartUps_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<int>("unloads");
        // Without a device the settings cannot be loaded: the user is told once and the window
        // asks to be unloaded.
        QTest::newRow("no device") << "xxx"
                                   << QStringList{QStringLiteral(
                                          "Vuviz ERU Zirez Idodir: Failed to load TCP registry ")}
                                   << 1;
        // A wildcard in place of the number is refused by the identifier check. This ends the
        // start as well, but with no prompt and no request to unload.
        QTest::newRow("stars for a number") << "s**" << QStringList() << 0;
        QTest::newRow("queries for a number") << "s??" << QStringList() << 0;
    }
    void failedStartUps()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, prompts);
        QFETCH(int, unloads);
        HubWindowFixture f;
        f.rig.settings.OwnDeviceId = device;
        f.rig.store.rows = {{QStringLiteral("Load"), QStringLiteral("False")}};
        QVERIFY(!f.tcp.Form_Load());
        QVERIFY(!f.tcp.TCPLoaded);
        QVERIFY(!f.tcp.client());
        QVERIFY(!f.view.linkTimers);
        QCOMPARE(f.prompt.shown(), prompts);
        QCOMPARE(f.view.unloads, unloads);
        f.step(); // no link object: the ticks do nothing
        QVERIFY(!f.tcp.Connected());
    }

    void theOutputListKeepsItsSize()
    {
        HubWindowFixture f;
        f.rig.settings.DFMaxDisplayEntries = 3;
        // The list starts full, with three lines at a limit of three, so the new line has to push
        // out "a", the oldest, at the bottom.
        f.view.list.lines = {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
        // Single-digit days and months show that the stamp pads with zeros and puts the day before
        // the month: 4 March becomes 04/03/2026.
        f.rig.clock.set(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)));
        f.tcp.AddToOutputList(QStringLiteral("d"));
        QCOMPARE(f.view.list.lines,
                 (QStringList{QStringLiteral("17:05:09 04/03/2026 : d"), QStringLiteral("c"), QStringLiteral("b")}));
        QCOMPARE(f.view.list.current, 0);
        // A list longer than the setting (the setting lowered) is cut down to it.
        f.rig.settings.DFMaxDisplayEntries = 1;
        // Three lines plus the new one make four, and a limit of one means that three must go in
        // this single call. Dropping one line per call would leave the list too long.
        f.tcp.AddToOutputList(QStringLiteral("e"));
        QCOMPARE(f.view.list.lines, QStringList{QStringLiteral("17:05:09 04/03/2026 : e")});
    }

    void theBannerTurnsThroughItsFiveTexts()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        for (int i = 0; i < 6; ++i)
            f.tcp.tmrTCP_Timer();
        const auto &t = TCPHub::BannerText();
        // Six ticks for five texts show the wrap: the first tick moves on to text 1, the fifth
        // comes back to text 0 and the sixth shows text 1 again.
        QCOMPARE(f.view.banner, (QStringList{t[1], t[2], t[3], t[4], t[0], t[1]}));
        QCOMPARE(t[0], QStringLiteral("DIV Ezevo Vuzeru"));
        QCOMPARE(t[1], QStringLiteral("Version 1.00.00 (08)"));
    }

    void theListSizeBoxShowsTheSettingAgain()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        f.view.maxOutputList = QStringLiteral("55"); // typed, never stored
        f.tcp.txtMaxOutputList_GotFocus();
        QCOMPARE(f.view.maxOutputList, QStringLiteral("200"));
        QCOMPARE(f.rig.settings.DFMaxDisplayEntries, std::int16_t(200));
    }

    void receivedTexts_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("mtypes"); // none: data packets
        QTest::addColumn<QStringList>("handedOn");
        // The message texts carry the packet's index, so the last column tells exactly which
        // packets got through.
        QTest::newRow("two packets in one read")
            << QStringList{"s01", "s01"} << QStringList{} << QStringList{"m0", "m1"};
        QTest::newRow("another target is dropped, the next still arrives")
            << QStringList{"s02", "s01"} << QStringList{} << QStringList{"m1"};
        QTest::newRow("the target compares letter case")
            << QStringList{"S01", "s01", "s01"} << QStringList{} << QStringList{"m1", "m2"};
        // The hub's watchdog, a log-off acknowledgement and a request cancelled take the data
        // path of the link but are no texts for the switch; a code that is none is data.
        QTest::newRow("the hub's own packets are not handed on")
            << QStringList{"s01", "s01", "s01", "s01", "s01"} << QStringList{"1007", "1002", "", "1004", "999"}
            << QStringList{"m2", "m4"};
    }
    void receivedTexts()
    {
        QFETCH(QStringList, targets);
        QFETCH(QStringList, mtypes);
        QFETCH(QStringList, handedOn);
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(loggedIn(f));
        QByteArray bytes;
        // The packets are joined into one block, so the receiver has to find their borders itself.
        // A list of types shorter than the targets is allowed: value() gives an empty type past
        // its end. In the last row m0, m1 and m3 stop at the link, and m2 and m4 go on.
        for (int i = 0; i < targets.size(); ++i)
            bytes += packet(f, QStringLiteral("m%1").arg(i), targets[i], mtypes.value(i));
        QVERIFY(f.hub.sendBytes(QStringLiteral("s01"), bytes));
        // Handed on in the events that received them, without a tick.
        QTRY_COMPARE_WITH_TIMEOUT(f.target.texts, handedOn, kWaitMs);
        // The ring is only a passage here: nothing may be left behind for a later tick.
        QVERIFY(f.tcp.ring().empty());
    }

    void aTextReachesTheQueueThroughTheDispatcher()
    {
        HubWindowFixture f;
        EngineFixture e;
        e.createQueue(10);
        // Takes the main window's place: what the hub window hands on goes straight to the engine,
        // so the test covers the whole way from the socket to the queue.
        f.target.onText = [&](const QString &srce) { AddInputQStatus(e.engine, srce); };
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(loggedIn(f));
        MessageType m;
        m.MessId = 4711;
        m.Created = e.clock.nowDays();
        m.source = QStringLiteral("p01");
        m.Number = QStringLiteral("1234567");
        m.Message = QStringLiteral("hello");
        m.ComChannel = QStringLiteral("NEWMESS");
        QVERIFY(f.hub.sendBytes(QStringLiteral("s01"), packet(f, e.text(m))));
        QTRY_COMPARE_WITH_TIMEOUT(f.target.texts.size(), 1, kWaitMs);
        bool queued = false;
        // The entry is searched by its message id over indexes 0 to 10, both included, so the test
        // does not depend on which slot the dispatcher picks.
        for (int i = 0; i <= 10; ++i) {
            if (!e.entry(i).Empty && e.entry(i).QUe.MessId == 4711)
                queued = e.entry(i).QControl == QStringLiteral("GROUPCHECK");
        }
        QVERIFY(queued);
    }

    void aFullRingHandsOnItsOldestTextFirst()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(loggedIn(f));
        QStringList waiting;
        // 99 texts are what the ring holds. They are put in directly, so nothing is handed on
        // before the packet arrives.
        for (int i = 0; i < 99; ++i) {
            waiting << QStringLiteral("w%1").arg(i);
            f.tcp.ring().put(waiting.last());
        }
        QVERIFY(f.tcp.ring().full());
        QVERIFY(f.hub.sendBytes(QStringLiteral("s01"), packet(f, QStringLiteral("new"))));
        QTRY_COMPARE_WITH_TIMEOUT(f.target.texts.size(), 2, kWaitMs);
        // One arriving packet moves two texts out, w0 and w1. The new text goes to the back and
        // waits behind w2 to w98.
        QCOMPARE(f.target.texts, (QStringList{QStringLiteral("w0"), QStringLiteral("w1")}));
        // One a tick from then on, in order, none lost.
        for (int i = 0; i < 200 && !f.tcp.ring().empty(); ++i)
            f.tcp.tmrTCP_Timer();
        // After the first two, 98 texts are left: 97 of the old ones and the new one. The loop's
        // bound of 200 ticks ends the test with a failed comparison if the ring does not drain.
        QCOMPARE(f.target.texts, waiting + QStringList{QStringLiteral("new")});
    }

    // The main window lets events run while it takes a text (its queue refresh, a routing
    // pass inside it): a packet that arrives meanwhile is handed on inside that event run,
    // with no tick of the hub window, and a second one after it too.
    void packetsArrivingDuringAHandOverAreHandedOnInsideIt()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(loggedIn(f));
        bool nested = false;
        f.target.onText = [&](const QString &srce) {
            // The handler runs again for the second and third texts, inside its own wait. Without
            // this return each of them would send more packets.
            if (srce != QStringLiteral("first"))
                return;
            for (const QString &text : {QStringLiteral("second"), QStringLiteral("third")}) {
                f.hub.sendBytes(QStringLiteral("s01"), packet(f, text));
                // Runs the event loop while the first hand-over is still on the stack. The flag
                // ends up with the result for the third text; the second is covered by the ordered
                // comparison below.
                nested = QTest::qWaitFor([&] { return f.target.texts.contains(text); }, kWaitMs);
            }
        };
        QVERIFY(f.hub.sendBytes(QStringLiteral("s01"), packet(f, QStringLiteral("first"))));
        QTRY_VERIFY_WITH_TIMEOUT(f.target.texts.size() == 3, kWaitMs);
        QVERIFY(nested);
        QCOMPARE(f.target.texts,
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        QVERIFY(f.tcp.ring().empty());
    }

    void closingWhileNotConnectedUnloadsAtOnce()
    {
        HubWindowFixture f;
        // Without automatic connection the link stays down, so there is no log-off to wait for.
        f.rig.store.rows = {{QStringLiteral("Auto Connect"), QStringLiteral("False")}};
        QVERIFY(f.tcp.Form_Load());
        // False means that the window may close. Form_Unload is called only after this answer.
        QVERIFY(!f.tcp.Form_QueryUnload());
        f.tcp.Form_Unload();
        QVERIFY(!f.tcp.client());
        QVERIFY(!f.view.timerTCP);
        QVERIFY(!f.view.linkTimers);
        // Unloading saves the settings, and Load becomes False so that the next start knows of a
        // normal shutdown.
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Load")), QStringLiteral("False"));
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Auto Connect")), QStringLiteral("False"));
    }

    void closingWhileConnectedIsRefusedUntilLoggedOff()
    {
        HubWindowFixture f;
        QVERIFY(f.tcp.Form_Load());
        QVERIFY(loggedIn(f));
        f.closeWindow();
        QVERIFY(f.tcp.loaded());
        // The first attempt only asks for the log-off; the window stays loaded while the link
        // still needs its ticks.
        QCOMPARE(f.tcp.connection().DisconnectRequest, std::int16_t(2));
        // Once logged off, the hub window itself asks to be unloaded, and the second attempt to
        // close goes through.
        QVERIFY(f.stepUntil([&] { return f.view.unloads > 0; }));
        f.closeWindow();
        QVERIFY(!f.tcp.loaded());
        QVERIFY(!f.tcp.client());
    }
};

// Runs on a QCoreApplication: the sockets need an event loop, but the view is a recorder and no
// widget is created.
QTEST_GUILESS_MAIN(TestTCPHub)
#include "tst_tcphub.moc"
