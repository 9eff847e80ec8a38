/*
 * Takes one queue entry per data row through the step that handles its state, while the port class
 * lookup of a single network is marked as not ready. The row names the state, the preset network
 * and the network that fails. The test body builds the routing tables, keeps a copy of the entry,
 * runs the step once and compares the two. Both networks are in the tables, so only the marked
 * call can hold the entry back.
 */
#include "engine/EntrySteps.h"
#include "engine/PortAllocation.h"
#include "engine/Resolution.h"
#include "tests/support/RoutingFixture.h"

#include <QTest>

using namespace zax;

// A network record the database could not read says nothing about the network: every step
// that needs one puts the entry off to a later pass, exactly as it was, instead of taking the
// network for one without a port class (which would end the message as not in the base).
class TestUnreadableNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryWaitsForTheNetwork_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("userKnown");
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("unknown user on a preset network") << "GROUPCHECK"
                                                          << "NETA" << false << "NETA";
        // With nothing preset, the network to look up comes from the user's record.
        QTest::newRow("known user, no preset network") << "GETASSOCN"
                                                       << "" << true << "NETA";
        QTest::newRow("unknown mobile on a preset network") << "GETASSOCN"
                                                            << "NETA" << false << "NETA";
        QTest::newRow("waiting for a port") << "GETPORT"
                                            << "NETA" << true << "NETA";
        QTest::newRow("own network, backup to find") << "WAITBACKUP"
                                                     << "NETA" << true << "NETA";
        // NETA can be read here and its backup cannot, so the logged name must be NETB and not the
        // entry's own destination.
        QTest::newRow("backup network itself") << "WAITBACKUP"
                                               << "NETA" << true << "NETB";
    }
    void entryWaitsForTheNetwork()
    {
        QFETCH(QString, state);
        QFETCH(QString, destination);
        QFETCH(bool, userKnown);
        QFETCH(QString, unreadable);

        RoutingFixture f;
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PA"), QStringLiteral("NETB"));
        f.routing.addNetwork(QStringLiteral("NETB"), QStringLiteral("PB"));
        // In GETASSOCN an unknown user gets as far as the preset network only with a mobile
        // number; a seven-digit one would end as USERNOTINBASE.
        const QString number = state == QLatin1String("GETASSOCN") && !userKnown ? QStringLiteral("0412345678")
                                                                                 : QStringLiteral("0055500");
        if (userKnown)
            f.routing.addUser(number, QStringLiteral("NETA"));
        f.routing.notReadyCalls << QStringLiteral("GetPortClassFNetwork(%1)").arg(unreadable);
        const int i = f.queueIn(state, number, destination);
        // This has to be a copy: a reference would compare the entry with itself after the step
        // has run.
        const QEntryType before = f.entry(i);
        f.clearLog();

        if (state == QLatin1String("GROUPCHECK"))
            CheckForGroups(f.engine);
        else if (state == QLatin1String("GETASSOCN"))
            CheckAssocNets(f.engine);
        else
            QVERIFY(CheckIndependentStates(f.engine, i));

        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, before.QControl);
        QCOMPARE(e.PortClass, before.PortClass);
        QCOMPARE(e.QUe.destination, before.QUe.destination);
        QCOMPARE(e.OriginalDest, before.OriginalDest);
        QCOMPARE(e.DStatus, before.DStatus);
        QCOMPARE(e.NextAction, before.NextAction);
        QVERIFY(f.errorMessages().isEmpty());
        // The list is searched for a whole line, so the prefix and the network's name must both
        // match.
        QVERIFY2(f.log().contains(
                     QStringLiteral("42|DBNR: Network %1 could not be read, checked again next pass").arg(unreadable)),
                 qPrintable(f.log().join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestUnreadableNetwork)
#include "tst_unreadablenetwork.moc"
