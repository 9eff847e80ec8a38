// The real switch behind a hub of the test's own, which lets the test speak for the output
// clients and for the hub itself: crafted status reports, odd control packets and a hub
// that misbehaves on the wire.
#include "tests/e2e/SwitchNetwork.h"

#include "engine/MessageType.h"
#include "hublink/codec/CommMemberType.h"
#include "hublink/codec/CommShared.h"
#include "hublink/codec/ControlCodes.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tools/StandInHub.h"

#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kDeliveryMs = 30000;
const QString kSwitch = QStringLiteral("s01");
const QString kSms = QStringLiteral("m01");

// An in-process hub; the test speaks for the SMS client m01 through it. What the switch
// sends to m01 is kept, decoded, in `toSms`; m01 can answer each message delivered.
class CraftingHub {
public:
    CraftingHub() : codec(clock, QLatin1Char('.')), hub(codec)
    {
        if (!hub.listen())
            throw ZaxError(QStringLiteral("the test hub cannot listen"));
        QObject::connect(&hub, &StandInHub::logLine, [this](const QString &line) {
            if (!line.startsWith(QLatin1String("HUB: no member")))
                hubLines << line;
        });
        QObject::connect(&hub, &StandInHub::packetReceived, [this](const QString &from, const CommType &p) {
            if (from != kSwitch || p.target != kSms)
                return;
            MessageType m;
            m.ConvertIntoMtype(p.Message, formats);
            toSms.append(m);
            if (autoAnswer && m.ComChannel == QLatin1String("NEWMESS"))
                sendWord(QStringLiteral("UPDATE"), m.MessId, QStringLiteral("SMSACK"));
        });
    }

    // Points the switch at this hub, starts it and speaks for m01: logged in and ready.
    bool start(SwitchNetwork &net)
    {
        net.useHub(hub.port());
        return net.startSwitch(0, {}) &&
               SwitchNetwork::waitUntil([&] { return hub.isMember(kSwitch); }, SwitchNetwork::kStartMs) &&
               sendWord(QStringLiteral("READY"));
    }

    // A data packet from `from` to the switch carrying `text`.
    bool sendText(const QString &text, const QString &from = kSms)
    {
        CommType p;
        p.source = from;
        p.target = kSwitch;
        p.SDate = clock.nowDays();
        p.EDate = 30.0 * oledate::kOneMinute;
        p.Message = text;
        return hub.sendPacket(kSwitch, p);
    }
    bool sendWord(const QString &word, std::int32_t messId = 0, const QString &status = {})
    {
        MessageType m;
        m.MessId = messId;
        m.Created = clock.nowDays();
        m.source = kSms;
        m.ComChannel = word;
        m.status = status;
        return sendText(m.ConCatMe(formats));
    }

    SystemClock clock;
    CommShared codec;
    StandInHub hub;
    RegionalFormats formats;
    QList<MessageType> toSms;
    QStringList hubLines; // what the hub did, but for packets it had no member for
    bool autoAnswer = false;
};

} // namespace

class TestHubTraffic : public EngineTestCase {
    Q_OBJECT

private slots:
    // A hub that hangs on the switch's connection (it reads nothing more) while messages keep
    // coming: the switch does not pile its sends up in memory for ever; it closes the port,
    // says why, logs in again, and a message after that is delivered.
    void aHubThatStopsReading()
    {
        SwitchNetwork net(engine);
        CraftingHub rig;
        rig.autoAnswer = true;
        QVERIFY(rig.start(net));
        // The hung connection never sees the switch close it: what counts is a new log-in.
        bool again = false;
        QObject::connect(&rig.hub, &StandInHub::memberLoggedIn,
                         [&](const QString &id) { again = again || id == kSwitch; });
        QVERIFY(rig.hub.stallMember(kSwitch));
        // Long texts from a source, each sent on to m01 in full.
        MessageType m;
        m.source = QStringLiteral("a01");
        m.Number = QStringLiteral("0412345678");
        m.Message = QString(9000, QLatin1Char('x'));
        m.ComChannel = QStringLiteral("NEWMESS");
        for (int k = 0; k < 290 && !again; ++k) {
            m.MessId = 500 + k;
            m.Created = rig.clock.nowDays();
            QVERIFY(rig.sendText(m.ConCatMe(rig.formats), m.source));
            SwitchNetwork::waitUntil([&] { return again; }, 50);
        }
        QVERIFY2(SwitchNetwork::waitUntil([&] { return again; }, kDeliveryMs), qPrintable(net.logText().right(4000)));
        QVERIFY2(rig.sendWord(QStringLiteral("READY")), qPrintable(rig.hubLines.join(QLatin1Char('\n'))));
        QVERIFY(net.inject(QStringLiteral("0412345678"), QStringLiteral("after the hang")));
        const QString after = QStringLiteral("SELECT Status FROM ZAXMessages WHERE Message = 'after the hang'");
        QVERIFY2(SwitchNetwork::waitUntil([&] { return !net.rows(after, {QStringLiteral("Status")}).isEmpty(); },
                                          kDeliveryMs),
                 qPrintable(net.logText().right(4000)));
        QCOMPARE(net.rows(after, {QStringLiteral("Status")}).value(0).value(0), QStringLiteral("SMSACK"));
        QCOMPARE(net.logText().count(QStringLiteral("APPL: The hub took nothing for a whole engine step")), 1);
    }
};

ZAX_DB_TEST_MAIN(TestHubTraffic)
#include "tst_hubtraffic.moc"
