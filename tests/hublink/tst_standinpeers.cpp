// The stand-in client keeps the contract of message sources and output clients, seen from
// the switch's link through the stand-in hub.
#include "LinkFixture.h"

#include "engine/MessageType.h"
#include "tools/StandInClient.h"

using namespace zax;
using namespace zax::test;

// Messages travel over real local sockets in these tests, from link to hub to client and back, so
// each result is waited for up to kWaitMs and not read at once.
class TestStandInPeers : public QObject {
    Q_OBJECT

private:
    // Adds to the link fixture a record of what the switch received and helpers to start clients
    // and send to them.
    struct Peers : LinkFixture {
        // The texts the switch received, as message records.
        QList<MessageType> texts;
        Peers()
        {
            QObject::connect(&link, &CommDisplay::ReceivedData, [this](const CommType &p) {
                MessageType m;
                // Decoded with the same formats that sendToClient() packs with; the two must agree
                // for the fields to survive the trip.
                m.ConvertIntoMtype(p.Message, formats);
                texts << m;
            });
        }
        // Returns a client that has finished its login, or null when that takes longer than
        // kWaitMs, so callers check the pointer before using it.
        std::unique_ptr<StandInClient> client(const QString &id, StandInClient::Role role)
        {
            StandInClient::Options o;
            o.identifier = id;
            o.role = role;
            auto c = std::make_unique<StandInClient>(codec, formats, o);
            // The spy has to exist before the connection starts, or the login could pass
            // unnoticed.
            QSignalSpy in(c.get(), &StandInClient::loggedIn);
            c->connectToHub(QStringLiteral("127.0.0.1"), hub.port());
            if (!in.wait(kWaitMs))
                return nullptr;
            return c;
        }
        // Packs a message record into a packet from s01 to the given client. The word in
        // ComChannel tells the client what to do, and messId is the number its answers carry back.
        bool sendToClient(const QString &id, const QString &word, std::int32_t messId)
        {
            MessageType m;
            m.MessId = messId;
            m.Created = clock.nowDays();
            m.source = QStringLiteral("s01");
            m.Number = QStringLiteral("1234");
            m.Message = QStringLiteral("hello");
            m.ComChannel = word;
            CommType p;
            p.source = QStringLiteral("s01");
            p.target = id;
            p.EDate = 30 * oledate::kOneMinute;
            p.Message = m.ConCatMe(formats);
            return link.Send(p);
        }
        // One text per message: word, status and number. An empty status leaves two spaces in a
        // row, as in "READY  0".
        QStringList words() const
        {
            QStringList out;
            for (const MessageType &m : texts)
                out << m.ComChannel + QLatin1Char(' ') + m.status + QLatin1Char(' ') + QString::number(m.MessId);
            return out;
        }
        RegionalFormats formats;
    };

private Q_SLOTS:
    // Runs once before the tests, so that Qt can carry CommType as a signal argument in queued
    // connections and signal spies.
    void initTestCase() { qRegisterMetaType<CommType>(); }

    void outputClientReportsAndAcknowledges()
    {
        Peers f;
        QVERIFY(f.logIn());
        auto p01 = f.client(QStringLiteral("p01"), StandInClient::Role::Output);
        QVERIFY(p01);
        // An output client announces itself without being asked. The login alone does not prove
        // that this text has reached the switch, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(f.words(), QStringList{QStringLiteral("READY  0")}, kWaitMs);
        QCOMPARE(f.texts.first().source, QStringLiteral("p01"));

        QVERIFY(f.sendToClient(QStringLiteral("p01"), QStringLiteral("NEWMESS"), 4711));
        // READY plus two answers make 3. One NEWMESS is answered by two updates in a fixed order,
        // PETSTX before PETACK, both with the number 4711.
        QTRY_COMPARE_WITH_TIMEOUT(f.texts.size(), 3, kWaitMs);
        QCOMPARE(f.words().mid(1),
                 (QStringList{QStringLiteral("UPDATE PETSTX 4711"), QStringLiteral("UPDATE PETACK 4711")}));
        QCOMPARE(p01->received().first().Number, QStringLiteral("1234"));

        QVERIFY(f.sendToClient(QStringLiteral("p01"), QStringLiteral("DELETE"), 4711));
        QTRY_COMPARE_WITH_TIMEOUT(f.texts.size(), 4, kWaitMs);
        QCOMPARE(f.words().last(), QStringLiteral("MESSDELETED  4711"));

        QVERIFY(p01->sendWatchdog());
        QTRY_COMPARE_WITH_TIMEOUT(f.texts.size(), 5, kWaitMs);
        QCOMPARE(f.texts.last().ComChannel, QStringLiteral("WATCHDOG"));
    }

    void sourceSendsNewMessages()
    {
        Peers f;
        QVERIFY(f.logIn());
        auto k01 = f.client(QStringLiteral("k01"), StandInClient::Role::Source);
        QVERIFY(k01);
        QVERIFY(
            k01->sendNewMessage(77, QStringLiteral("0412345678"), QStringLiteral("call home"), QStringLiteral("NET1")));
        // A count of 1 also shows that a source, unlike an output client, sends no READY after its
        // login.
        QTRY_COMPARE_WITH_TIMEOUT(f.texts.size(), 1, kWaitMs);
        const MessageType &m = f.texts.first();
        QCOMPARE(m.ComChannel, QStringLiteral("NEWMESS"));
        QCOMPARE(m.MessId, 77);
        QCOMPARE(m.source, QStringLiteral("k01"));
        QCOMPARE(m.Number, QStringLiteral("0412345678"));
        QCOMPARE(m.Message, QStringLiteral("call home"));
        QCOMPARE(m.destination, QStringLiteral("NET1"));
        // A source does not answer what the switch sends it.
        QVERIFY(f.sendToClient(QStringLiteral("k01"), QStringLiteral("DELETE"), 77));
        // The wait is for the client's side, because no answer is expected that could be waited
        // for at the switch.
        QTRY_COMPARE_WITH_TIMEOUT(k01->received().size(), 1, kWaitMs);
        QCOMPARE(f.texts.size(), 1);
    }

    void hubChecksumsAndDelivery()
    {
        Peers f;
        QVERIFY(f.logIn());
        // As a source, p01 stays silent, so the packets counted below are the ones this test
        // sends.
        auto p01 = f.client(QStringLiteral("p01"), StandInClient::Role::Source);
        QVERIFY(p01);
        QSignalSpy refused(&f.hub, &StandInHub::packetRefused);
        QByteArray bad = f.packetText(QStringLiteral("x"));
        // The digit is swapped so that the byte differs whatever it was: '1' becomes '2', anything
        // else becomes '1'.
        bad[5] = bad[5] == '1' ? '2' : '1';
        // Goes straight to the socket, as link.Send() takes a record and not finished packet text.
        QVERIFY(f.link.socket().send(bad));
        QVERIFY(refused.wait(kWaitMs));
        QCOMPARE(f.hub.refusedPackets(), 1);
        // A packet for a member the hub does not know is not delivered anywhere.
        QVERIFY(f.sendToClient(QStringLiteral("z99"), QStringLiteral("NEWMESS"), 1));
        // The hub counts a packet for an unknown member apart from the refused ones, and p01,
        // though logged in, must not get it.
        QTRY_COMPARE_WITH_TIMEOUT(f.hub.undeliverablePackets(), 1, kWaitMs);
        QCOMPARE(p01->received().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStandInPeers)
#include "tst_standinpeers.moc"
