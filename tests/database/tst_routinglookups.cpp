/*
 * Pins down the lookups that route a message: from user to network, from network to port class,
 * from port class to waiting times and ports, and the status and group tables beside them. The
 * tests write their rows through rig.db.sql() and ask a RoutingLookups built on rig.sys. What they
 * keep apart is a row that was found, a row that does not exist, and a database that cannot
 * answer; depending on the lookup the last shows as a result code, a flag, an empty optional or a
 * ZaxError. Where a lookup is meant to save a statement, an observer on rig.sys counts them.
 */
#include "database/ClientConfig.h"
#include "database/RoutingLookups.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/DbFixture.h"
#include "tests/support/DbRows.h"

#include <QTest>

#include <algorithm>

using namespace zax;
using namespace zax::testsupport;

namespace {

// Holds a quote, semicolons and a comment marker, and also blanks, which matter to the group
// lookups because they remove blanks from the value they are given.
const QString kHostile = QStringLiteral("9'; DROP --;");

// Only the first Count entries are ports on offer; when there are none, Ports[0] may hold a word
// instead. The names are sorted so that the tests compare which ports are offered and not their
// order.
QStringList offered(const PortQueueRec &rec)
{
    QStringList ports;
    for (int i = 0; i < rec.Count; ++i)
        ports.append(rec.Ports[i]);
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Network and priority are variants so that a test can store NULL in them. The other columns get
// fixed values, which userNetwork expects back for a user that was found.
void insertUser(SqlConnection &sql, const QString &pagerId, const QVariant &network, const QVariant &priority)
{
    insertRow(sql, QStringLiteral("ZAXUser"),
              {{QStringLiteral("PagerID"), pagerId},
               {QStringLiteral("Network"), network},
               {QStringLiteral("Priority"), priority},
               {QStringLiteral("Protocol"), QStringLiteral("PET")},
               {QStringLiteral("Ptype"), QStringLiteral("ALPHA")},
               {QStringLiteral("Region"), QStringLiteral("NORTH")}});
}

// A variant without a value, stored as NULL. It is not the same as an empty string: an empty
// network counts as found, a NULL one does not.
const QVariant kNull;

} // namespace

class TestRoutingLookups : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void userNetwork_data()
    {
        QTest::addColumn<QVariantList>("networks"); // one user row per entry, all with the number looked up
        QTest::addColumn<QVariant>("priority");
        // The expected FindResult as a number: 0 for a user that was found, 1 for no row, 2 for a
        // NULL network and 3 for a row that could not be read to its end.
        QTest::addColumn<int>("findResult");
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("warned");
        QTest::newRow("found") << QVariantList{QStringLiteral("PAGENET")} << QVariant(2) << 0 << "PAGENET" << false;
        QTest::newRow("empty network is found") << QVariantList{QStringLiteral("")} << QVariant(2) << 0 << "" << false;
        QTest::newRow("null network") << QVariantList{kNull} << QVariant(2) << 2 << "" << false;
        QTest::newRow("no such user") << QVariantList{} << QVariant(2) << 1 << "" << false;
        QTest::newRow("duplicate: first row, warned")
            << QVariantList{QStringLiteral("PAGENET"), QStringLiteral("SMSNET")} << QVariant(2) << 0 << "PAGENET"
            << true;
        // The network is read before the priority, so it is already in the record when the NULL
        // stops the reading, and Priority stays 0.
        QTest::newRow("null priority is an error")
            << QVariantList{QStringLiteral("PAGENET")} << kNull << 3 << "PAGENET" << false;
    }
    void userNetwork()
    {
        QFETCH(QVariantList, networks);
        QFETCH(QVariant, priority);
        GatewayRig rig(engine, TestDatabase::Seed::None);
        const QString number = QStringLiteral("1234567");
        for (const QVariant &network : networks)
            insertUser(rig.db.sql(), number, network, priority);
        RoutingLookups lookups(rig.sys);

        const UserNetRec rec = lookups.GetUserNetwork(number);

        QCOMPARE(rec.PagerID, number);
        QTEST(int(rec.FindResult), "findResult");
        QTEST(rec.Network, "network");
        if (rec.FindResult == UserNetRec::kFound) {
            QCOMPARE(rec.Priority, 2);
            QCOMPARE(rec.Protocol, QStringLiteral("PET"));
            QCOMPARE(rec.PType, QStringLiteral("ALPHA"));
            QCOMPARE(rec.Region, QStringLiteral("NORTH"));
        } else {
            QCOMPARE(rec.Priority, 0);
        }
        QFETCH(bool, warned);
        // On a string list, contains compares whole entries, so the warning must match to the last
        // character, joined words and final blank included. The other rows must not give the
        // warning.
        QCOMPARE(rig.logTexts().contains(QStringLiteral(" GUN: Warning: User 1234567 not unique in databaseWindows "
                                                        "reports: ")),
                 warned);
    }

    void userNetworkNotReadyIsRetryLater()
    {
        GatewayRig rig(engine);
        rig.breakConnection();
        RoutingLookups lookups(rig.sys);
        const UserNetRec rec = lookups.GetUserNetwork(QStringLiteral("1234567"));
        // The number asked for is returned even when nothing could be read, so the caller can
        // still tell which request the answer belongs to.
        QCOMPARE(rec.FindResult, UserNetRec::kFindRetryLater);
        QCOMPARE(rec.PagerID, QStringLiteral("1234567"));
        QVERIFY(rec.Network.isEmpty());
        // A network that could not be read is told apart from one without a port class.
        const NetworkRec net = lookups.GetPortClassFNetwork(QStringLiteral("PAGENET"));
        QVERIFY(net.Unreadable);
        QCOMPARE(net.Network, QStringLiteral("PAGENET"));
        rig.mendConnection();
        // Mending alone is not enough, since the switch's connection has to be ready again.
        // Without the wait the lookup below could still answer Unreadable and would prove nothing
        // about a missing network.
        QVERIFY(rig.waitUntilReady());
        QVERIFY(!lookups.GetPortClassFNetwork(QStringLiteral("NOSUCHNET")).Unreadable);
    }

    void networkRecordReadsAroundNulls()
    {
        GatewayRig rig(engine, TestDatabase::Seed::None);
        // Network2 is left out, so it has no value, and BackupNetwork is NULL outright. Both must
        // read as empty without stopping the columns behind them, which is why Network4 is filled.
        insertRow(rig.db.sql(), QStringLiteral("ZAXNetwork"),
                  {{QStringLiteral("Network"), QStringLiteral("PAGENET")},
                   {QStringLiteral("PortClass"), QStringLiteral("PAGING")},
                   {QStringLiteral("BackupNetwork"), kNull},
                   {QStringLiteral("Network1"), QStringLiteral("SMSNET")},
                   {QStringLiteral("Network4"), QStringLiteral("FAXNET")}});
        RoutingLookups lookups(rig.sys);

        const NetworkRec rec = lookups.GetPortClassFNetwork(QStringLiteral("PAGENET"));
        QCOMPARE(rec.Network, QStringLiteral("PAGENET"));
        QCOMPARE(rec.PortClass, QStringLiteral("PAGING"));
        QCOMPARE(rec.BackupNetwork, QString());
        QCOMPARE(rec.Network1, QStringLiteral("SMSNET"));
        QCOMPARE(rec.Network2, QString());
        QCOMPARE(rec.Network4, QStringLiteral("FAXNET"));

        const NetworkRec missing = lookups.GetPortClassFNetwork(QStringLiteral("NONET"));
        QCOMPARE(missing.Network, QStringLiteral("NONET"));
        QVERIFY(missing.PortClass.isEmpty());
        // Neither a NULL column nor an unknown network is an error, so the lookup must not have
        // logged anything under its name.
        QVERIFY(rig.logTexts().filter(QStringLiteral("GPCN")).isEmpty());
    }

    void portClassTimes_data()
    {
        QTest::addColumn<QVariant>("wait4Client");
        QTest::addColumn<QVariant>("wait4Port");
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("port");
        // The two waits are read in order and the first NULL ends the reading. A NULL Wait4Port
        // leaves 60 and 0, while a NULL Wait4Client leaves 0 and 0 even though the other column
        // holds 300.
        QTest::newRow("both") << QVariant(60) << QVariant(300) << 60 << 300;
        QTest::newRow("null Wait4Port keeps the client wait") << QVariant(60) << kNull << 60 << 0;
        QTest::newRow("null Wait4Client reads nothing") << kNull << QVariant(300) << 0 << 0;
    }
    void portClassTimes()
    {
        QFETCH(QVariant, wait4Client);
        QFETCH(QVariant, wait4Port);
        GatewayRig rig(engine, TestDatabase::Seed::None);
        insertRow(rig.db.sql(), QStringLiteral("ZAXPortClass"),
                  {{QStringLiteral("PortClass"), QStringLiteral("PAGING")},
                   {QStringLiteral("Wait4Client"), wait4Client},
                   {QStringLiteral("Wait4Port"), wait4Port}});
        RoutingLookups lookups(rig.sys);
        const PortClassTimes times = lookups.GetPortClassTimes(QStringLiteral("PAGING"));
        QTEST(int(times.Wait4Client), "client");
        QTEST(int(times.Wait4Port), "port");
        // An unknown class gives the same zeros as a class whose waits are NULL.
        const PortClassTimes none = lookups.GetPortClassTimes(QStringLiteral("NOCLASS"));
        QCOMPARE(int(none.Wait4Client) + int(none.Wait4Port), 0);
    }

    void messageStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("descriptNo");
        QTest::addColumn<QString>("description");
        // The default answer is no success, number 0 and "No message available", and a NULL column
        // leaves its part of it alone. Unlike the port class waits, a NULL does not end the
        // reading: HALF has no number but still delivers the description behind it.
        QTest::newRow("known") << "PETACK" << true << 1 << "Delivered to the pager network";
        QTest::newRow("missing word: default") << "NOSUCH" << false << 0 << "No message available";
        QTest::newRow("null columns keep the default") << "NULLS" << false << 0 << "No message available";
        QTest::newRow("one null column") << "HALF" << true << 0 << "Half known";
    }
    void messageStatus()
    {
        GatewayRig rig(engine);
        insertRow(rig.db.sql(), QStringLiteral("ZAXMStatus"),
                  {{QStringLiteral("DStatus"), QStringLiteral("NULLS")},
                   {QStringLiteral("Success"), kNull},
                   {QStringLiteral("DescriptNo"), kNull},
                   {QStringLiteral("VCDescription"), kNull}});
        insertRow(rig.db.sql(), QStringLiteral("ZAXMStatus"),
                  {{QStringLiteral("DStatus"), QStringLiteral("HALF")},
                   {QStringLiteral("Success"), QStringLiteral("1")},
                   {QStringLiteral("DescriptNo"), kNull},
                   {QStringLiteral("VCDescription"), QStringLiteral("Half known")}});
        RoutingLookups lookups(rig.sys);
        QFETCH(QString, status);
        const MStatusRec rec = lookups.GetMessageStatus(status);
        QTEST(rec.Success, "success");
        QTEST(int(rec.DescriptNo), "descriptNo");
        QTEST(rec.VCDescription, "description");
    }

    void portsQ_data()
    {
        // ports: "device available currentNet" (currentNet may be missing: idle)
        QTest::addColumn<bool>("dedicated");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("port0"); // Ports[0] when nothing is offered
        const QStringList twoOnNOneIdle{"p01 1 N", "p02 1 N", "p03 1"};
        // A port that already serves the network is preferred, and one is enough: p02 serves N too
        // and p03 is idle, yet only p01 is offered.
        QTest::newRow("shared: first port already on the network")
            << false << twoOnNOneIdle << "N" << QStringList{"p01"} << "";
        // No port serves M, so the available idle ones are offered together. p01 is busy with N,
        // and p04 is idle but not available.
        QTest::newRow("shared: another network gets the idle ports")
            << false << QStringList{"p01 1 N", "p02 1", "p03 1", "p04 0"} << "M" << QStringList{"p02", "p03"} << "";
        // Ports are available but serve other networks. The word in Ports[0] with a count of 0
        // tells this apart from a class with no available port, where Ports[0] is empty.
        QTest::newRow("shared: all busy elsewhere")
            << false << QStringList{"p01 1 N", "p02 1 N"} << "M" << QStringList{} << "ALLBUSY";
        QTest::newRow("shared: none available")
            << false << QStringList{"p01 0", "p02 0 N"} << "N" << QStringList{} << "";
        // For a dedicated class the network a port serves plays no part: g01 to g03 are offered
        // for K though two of them serve others. Availability still counts, so g04 is left out.
        QTest::newRow("dedicated: every available port") << true << QStringList{"g01 1 N", "g02 1 M", "g03 1", "g04 0"}
                                                         << "K" << QStringList{"g01", "g02", "g03"} << "";
        QTest::newRow("dedicated: none available")
            << true << QStringList{"g01 0 N", "g02 0"} << "N" << QStringList{} << "";
        QTest::newRow("unknown class") << false << QStringList{} << "N" << QStringList{} << "";
    }
    void portsQ()
    {
        QFETCH(bool, dedicated);
        QFETCH(QStringList, ports);
        GatewayRig rig(engine, TestDatabase::Seed::None);
        for (const QString &port : ports) {
            // The third word may be missing. value(2) then gives an empty string, where p[2] would
            // be out of range.
            const QStringList p = port.split(QLatin1Char(' '));
            insertClient(rig.db.sql(), p[0], QStringLiteral("CLASS"),
                         {{QStringLiteral("Available"), p[1]},
                          {QStringLiteral("CurrentNet"), p.value(2)},
                          {QStringLiteral("Destination"), dedicated ? QStringLiteral("DEDICATED") : QString()}});
        }
        RoutingLookups lookups(rig.sys);
        QFETCH(QString, network);

        const PortQueueRec rec = lookups.GetPortsQ(QStringLiteral("CLASS"), network);

        QTEST(offered(rec), "offered");
        // Each offered port with the network it serves, for the allocator's writes.
        QCOMPARE(rec.dedicated(), dedicated);
        for (int k = 0; k < rec.Count; ++k) {
            // The port's own description is found by its name. A prefix is enough because the
            // names in the data have the same length and differ.
            const auto port = std::find_if(ports.cbegin(), ports.cend(),
                                           [&](const QString &p) { return p.startsWith(rec.Ports[k]); });
            // Takes the words from the third on, which is an empty string for an idle port. An
            // offered port must therefore carry a network that is present but empty, not a missing
            // optional.
            QCOMPARE(rec.PortNetworks[k], std::optional<QString>(port->section(QLatin1Char(' '), 2)));
        }
        if (rec.Count == 0) {
            QTEST(rec.Ports[0], "port0");
        } else {
            QCOMPARE(rec.PortClass, QStringLiteral("CLASS"));
            QCOMPARE(rec.PortType, QStringLiteral("PET"));
        }
        // The lookup leaves the use counts at zero, whatever it offers.
        QVERIFY(std::all_of(rec.Uses.begin(), rec.Uses.end(), [](std::int32_t u) { return u == 0; }));

        // Told the kind it read, the lookup answers the same with one statement less.
        QCOMPARE(rec.Kind, ports.isEmpty() ? PortClassKind::NoPorts
                           : dedicated     ? PortClassKind::Dedicated
                                           : PortClassKind::Shared);
        int statements = 0;
        rig.sys.setStatementObserver([&](const QString &, const SqlParams &) { ++statements; });
        // The observer is set after the first lookup, so only this call and the plain one below
        // are counted.
        const PortQueueRec again = lookups.GetPortsQ(QStringLiteral("CLASS"), network, rec.Kind);
        // Keeps the count of the told lookup and starts again from 0 for the plain one. If the
        // plain lookup needs n statements, the told one must manage with n - 1.
        const int told = std::exchange(statements, 0);
        lookups.GetPortsQ(QStringLiteral("CLASS"), network);
        QCOMPARE(told, statements - 1);
        QCOMPARE(again.Kind, rec.Kind);
        QCOMPARE(again.Count, rec.Count);
        // The shorter way must give the same ports in the same order with the same networks, or a
        // caller that remembers the kind would allocate differently from one that does not.
        QCOMPARE(again.Ports, rec.Ports);
        QCOMPARE(again.PortNetworks, rec.PortNetworks);
        QCOMPARE(again.PortClass, rec.PortClass);
        QCOMPARE(again.PortType, rec.PortType);
    }

    void portsQKeepsTheFirst102_data()
    {
        QTest::addColumn<bool>("dedicated");
        QTest::addColumn<int>("ports");
        QTest::addColumn<bool>("warned");
        // The record holds 102 ports. Exactly 102 must fit without a warning, and the 103rd is
        // left out with one, for shared and dedicated classes alike.
        QTest::newRow("102 idle") << false << 102 << false;
        QTest::newRow("103 idle") << false << 103 << true;
        QTest::newRow("103 dedicated") << true << 103 << true;
    }
    void portsQKeepsTheFirst102()
    {
        QFETCH(bool, dedicated);
        QFETCH(int, ports);
        GatewayRig rig(engine, TestDatabase::Seed::None);
        // Builds names of one letter and two digits that do not repeat: 0 gives a00, 99 gives a99,
        // 100 gives b00 and 102 gives b02.
        for (int i = 0; i < ports; ++i)
            insertClient(rig.db.sql(),
                         QChar(u'a' + i / 100) + QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0')),
                         QStringLiteral("BIG"),
                         {{QStringLiteral("Destination"), dedicated ? QStringLiteral("DEDICATED") : QString()}});
        RoutingLookups lookups(rig.sys);

        const PortQueueRec first = lookups.GetPortsQ(QStringLiteral("BIG"), QStringLiteral("N"));
        const PortQueueRec second = lookups.GetPortsQ(QStringLiteral("BIG"), QStringLiteral("N"));

        QCOMPARE(int(first.Count), 102);
        // Both lookups must keep the same 102 ports in the same order, so the choice of the port
        // left out must not vary from call to call.
        QCOMPARE(second.Ports, first.Ports);
        // A set drops duplicates, so 102 members show that no slot was filled twice.
        QCOMPARE(QSet<QString>(first.Ports.begin(), first.Ports.end()).size(), 102);
        const QStringList log = rig.logTexts();
        QVERIFY(log.filter(QStringLiteral("GPQ: Unable")).isEmpty());
        QFETCH(bool, warned);
        // Two lookups ran, yet one warning is expected: the second finds the same class too big
        // and stays quiet.
        QCOMPARE(log.filter(QStringLiteral(" GPQ: Warning: port class BIG")).size(), warned ? 1 : 0);
    }

    void portsQNotReadyOffersNothing()
    {
        GatewayRig rig(engine);
        rig.breakConnection();
        RoutingLookups lookups(rig.sys);
        const PortQueueRec rec = lookups.GetPortsQ(QStringLiteral("PAGING"), QStringLiteral("PAGENET"));
        QCOMPARE(int(rec.Count), 0);
        // An empty Ports[0] and not ALLBUSY, so an unreachable database is not taken for a class
        // whose ports are all in use.
        QVERIFY(rec.Ports[0].isEmpty());
    }

    void groupRows()
    {
        GatewayRig rig(engine);
        RoutingLookups lookups(rig.sys);
        // Blanks are removed from the value before the search, inside it as well as at its ends,
        // so this finds 9000001.
        const auto byId = lookups.GetGroupByGPUID(QStringLiteral(" 900 0001 "));
        QVERIFY(byId);
        QCOMPARE(byId->size(), 1);
        // The columns are optionals because a group row may hold NULL in them, and the group step
        // has to tell that from a value.
        QCOMPARE(byId->first().GPSQLID, std::optional<std::int32_t>(1));
        QCOMPARE(byId->first().Region, std::optional<QString>(QStringLiteral("NORTH")));
        QCOMPARE(byId->first().IsEnabled, std::optional<bool>(true));
        const auto byAlias = lookups.GetGroupByAlias(QStringLiteral("RESCUE"));
        QVERIFY(byAlias);
        QCOMPARE(byAlias->first().GPUID, std::optional<QString>(QStringLiteral("9000001")));
        // No such row is an empty list; none is kept for a database that cannot answer.
        const auto noId = lookups.GetGroupByGPUID(QStringLiteral("RESCUE"));
        QVERIFY(noId && noId->isEmpty());
        const auto noAlias = lookups.GetGroupByAlias(QStringLiteral("NOSUCH"));
        QVERIFY(noAlias && noAlias->isEmpty());

        // The group step writes back what it recorded, keyed by GPSQLID.
        const QDateTime sent(QDate(2026, 12, 17), QTime(10, 15, 30));
        // Group 1 gets a method and the verified flag, group 2 gets neither. The sending time is
        // written for both.
        lookups.UpdateGroupSent(1, QStringLiteral("GPUID"), true, oledate::fromDateTime(sent));
        lookups.UpdateGroupSent(2, std::nullopt, std::nullopt, oledate::fromDateTime(sent));
        // The order by key puts group 1 on the first row and group 2 on the second, which the
        // reads around moveNext rely on.
        RowSet rs = rig.db.sql().query(
            QStringLiteral("SELECT GPSQLID, SentMethod, CAD_Verified, DT_LastSent FROM ZAXGroup ORDER BY GPSQLID"));
        QCOMPARE(rs.text(QStringLiteral("SentMethod")), QStringLiteral("GPUID"));
        QVERIFY(rs.flag(QStringLiteral("CAD_Verified")));
        QCOMPARE(rs.dateTime(QStringLiteral("DT_LastSent")), sent);
        rs.moveNext();
        QCOMPARE(rs.text(QStringLiteral("SentMethod")), QString());
        QVERIFY(!rs.flag(QStringLiteral("CAD_Verified")));
        QCOMPARE(rs.dateTime(QStringLiteral("DT_LastSent")), sent);
        // There is no group 99. An update that hits no row is an error here and does not pass in
        // silence.
        QVERIFY_THROWS_EXCEPTION(ZaxError, lookups.UpdateGroupSent(99, std::nullopt, std::nullopt, 0.0));
        lookups.UpdateGroupSent(2, kHostile, std::nullopt, 0.0);
        QCOMPARE(rig.db.sql()
                     .query(QStringLiteral("SELECT SentMethod FROM ZAXGroup WHERE GPSQLID = 2"))
                     .text(QStringLiteral("SentMethod")),
                 kHostile);
    }

    void groupMatch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("match");
        // Leading blanks and blanks within the value, as in "RES CUE" below, are removed before it
        // is compared.
        QTest::newRow("GPUID") << " 9000001"
                               << "GPUID" << true;
        QTest::newRow("alias") << "RES CUE"
                               << "GPUID_Alias" << true;
        QTest::newRow("alias is no GPUID") << "RESCUE"
                                           << "GPUID" << false;
        // Without its blanks this value is empty, and the test stores a group whose GPUID is
        // empty. The two must not meet, or a blank destination would be taken for that group.
        QTest::newRow("blanks only match no empty key") << "   "
                                                        << "GPUID" << false;
        // Region is a real column and NORTH a value that group 1 holds, but a column other than
        // the two group keys is not searched.
        QTest::newRow("column outside the list") << "NORTH"
                                                 << "Region" << false;
        // A column name cannot be bound like a value, so it must be checked before it goes into a
        // statement. Taken as SQL, this text would hold for each row and report a match.
        QTest::newRow("column text is never SQL") << "9000001"
                                                  << "GPUID = GPUID OR 1=1 --" << false;
        QTest::newRow("hostile value is data") << kHostile << "GPUID" << true;
    }
    void groupMatch()
    {
        GatewayRig rig(engine);
        insertRow(rig.db.sql(), QStringLiteral("ZAXGroup"),
                  {{QStringLiteral("GPSQLID"), 3}, {QStringLiteral("GPUID"), QStringLiteral("")}});
        // The lookup strips blanks from the value, so the key is stored without them: "9'; DROP
        // --;" becomes "9';DROP--;". The copy is needed because remove changes the string it is
        // called on.
        insertRow(
            rig.db.sql(), QStringLiteral("ZAXGroup"),
            {{QStringLiteral("GPSQLID"), 4}, {QStringLiteral("GPUID"), QString(kHostile).remove(QLatin1Char(' '))}});
        RoutingLookups lookups(rig.sys);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(bool, match);
        QCOMPARE(lookups.CheckForGroupMatchGPUID(value, field), match ? GroupMatch::Group : GroupMatch::NotAGroup);
        // Two groups from the seed and the two inserted above: whatever value or field was passed,
        // the table has lost nothing.
        QCOMPARE(rig.db.sql().query(QStringLiteral("SELECT GPSQLID FROM ZAXGroup")).rowCount(), 4);
    }

    // Both group tests of a value in one statement, each answering as it does on its own.
    void groupMatches_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("byGPUID");
        QTest::addColumn<bool>("byAlias");
        QTest::newRow("GPUID") << " 9000001" << true << false;
        QTest::newRow("alias") << "RES CUE" << false << true;
        // Group 4 has G42 as its GPUID and group 3 has it as its alias. Both answers must be true
        // although no single row gives both.
        QTest::newRow("GPUID of one group, alias of another") << "G42" << true << true;
        QTest::newRow("blanks only match no empty key") << "   " << false << false;
        QTest::newRow("no group") << "1234567" << false << false;
    }
    void groupMatches()
    {
        GatewayRig rig(engine);
        // Each of the two groups has one empty key, in different columns, so the value of blanks
        // alone is tested against an empty GPUID and an empty alias in the same statement.
        insertRow(rig.db.sql(), QStringLiteral("ZAXGroup"),
                  {{QStringLiteral("GPSQLID"), 3},
                   {QStringLiteral("GPUID"), QStringLiteral("")},
                   {QStringLiteral("GPUID_Alias"), QStringLiteral("G42")}});
        insertRow(rig.db.sql(), QStringLiteral("ZAXGroup"),
                  {{QStringLiteral("GPSQLID"), 4},
                   {QStringLiteral("GPUID"), QStringLiteral("G42")},
                   {QStringLiteral("GPUID_Alias"), QStringLiteral("")}});
        RoutingLookups lookups(rig.sys);
        QFETCH(QString, value);
        QVERIFY(rig.sys.DatabaseReady()); // its opening statements are not counted
        int statements = 0;
        rig.sys.setStatementObserver([&](const QString &, const SqlParams &) { ++statements; });
        const GroupMatches both = lookups.CheckForGroupMatches(value);
        QCOMPARE(statements, 1);
        // The expected flags match what CheckForGroupMatchGPUID gives for the two fields one at a
        // time, so a caller may use either way.
        QTEST(both.byGPUID == GroupMatch::Group, "byGPUID");
        QTEST(both.byAlias == GroupMatch::Group, "byAlias");
    }

    void groupMembers()
    {
        GatewayRig rig(engine);
        // Near misses of a mobile number, which starts with 04 in the seed data: "4" lacks the
        // zero, "004" has one too many and NULL is no number at all. Group 5 must therefore count
        // as having no mobile members.
        for (const QVariant &pager : {QVariant(QStringLiteral("4")), QVariant(QStringLiteral("004")), kNull})
            insertRow(rig.db.sql(), QStringLiteral("ZAXGroupMembers"),
                      {{QStringLiteral("GPSQLID"), 5}, {QStringLiteral("PagerID"), pager}});
        RoutingLookups lookups(rig.sys);

        QVERIFY(lookups.HasGroupMobileMembers(1));
        QVERIFY(lookups.HasGroupMobileMembers(2));
        QVERIFY(!lookups.HasGroupMobileMembers(99));
        QVERIFY(!lookups.HasGroupMobileMembers(5));
        auto pagers = lookups.GetGroupPagerMembers(1);
        QVERIFY(pagers);
        // Sorted here because the test does not rely on the order the lookup returns.
        pagers->sort();
        // Group 1 also has a mobile member, as the check above shows, and it must not appear among
        // the pagers.
        QCOMPARE(*pagers, (QStringList{"1234567", "7654321"}));
        pagers = lookups.GetGroupPagerMembers(5);
        pagers->sort();
        // Both near misses count as pagers, and the NULL row is left out.
        QCOMPARE(*pagers, (QStringList{"004", "4"}));
        // An unknown group gives an empty list. The empty optional is kept for a database that
        // cannot answer, as groupLookupsNotReady shows.
        QCOMPARE(lookups.GetGroupPagerMembers(99), std::optional<QStringList>(QStringList{}));
        // These lookups do not add to the hit count.
        QCOMPARE(rig.sys.DatabaseHits(), 0);
    }

    // Duplicate rows are read in the order of their keys, not as the table happens to hold
    // them: each key below was inserted after a higher one, so that PostgreSQL, which keeps
    // rows in the order they came, returns the higher first unless told. The lowest key wins.
    void firstRowIsTheLowestKey()
    {
        GatewayRig rig(engine);
        SqlConnection &sql = rig.db.sql();
        // The user with key 20 goes in before the one with key 10, so reading in storage order
        // would give NETB where NETA is expected.
        for (const auto &[id, network] : {std::pair{20, "NETB"}, std::pair{10, "NETA"}})
            insertRow(sql, QStringLiteral("ZAXUser"),
                      {{QStringLiteral("UserID"), id},
                       {QStringLiteral("PagerID"), QStringLiteral("5551234")},
                       {QStringLiteral("Network"), QString::fromLatin1(network)},
                       {QStringLiteral("Priority"), 1}});
        for (const auto &[id, value] : {std::pair{200, "second"}, std::pair{100, "first"}})
            insertRow(sql, QStringLiteral("ZAXClientConfig"),
                      {{QStringLiteral("ConfigID"), id},
                       {QStringLiteral("Device"), QStringLiteral("s01")},
                       {QStringLiteral("Parameter"), QStringLiteral("TWICE")},
                       {QStringLiteral("Value"), QString::fromLatin1(value)}});
        for (const auto &[id, region] : {std::pair{90, "LATER"}, std::pair{80, "FIRST"}})
            insertRow(sql, QStringLiteral("ZAXGroup"),
                      {{QStringLiteral("GPSQLID"), id},
                       {QStringLiteral("GPUID"), QStringLiteral("G777")},
                       {QStringLiteral("Region"), QString::fromLatin1(region)}});
        RoutingLookups lookups(rig.sys);
        // ClientConfig is a class apart from RoutingLookups but follows the same rule for
        // duplicates, so it is tested here with them.
        ClientConfig config(rig.sys);

        QCOMPARE(lookups.GetUserNetwork(QStringLiteral("5551234")).Network, QStringLiteral("NETA"));
        QCOMPARE(config.GetClientConfig(QStringLiteral("TWICE"), QStringLiteral("s01")), QStringLiteral("first"));
        const auto groups = lookups.GetGroupByGPUID(QStringLiteral("G777"));
        // The group lookup returns both duplicates and does not choose. The order still matters,
        // because a caller that takes the first row gets group 80.
        QVERIFY(groups && groups->size() == 2);
        QCOMPARE(groups->first().GPSQLID, std::optional<std::int32_t>(80));
        QCOMPARE(groups->first().Region, std::optional<QString>(QStringLiteral("FIRST")));
    }

    void groupLookupsNotReady()
    {
        GatewayRig rig(engine);
        rig.breakConnection();
        RoutingLookups lookups(rig.sys);
        QVERIFY(!lookups.GetGroupByGPUID(QStringLiteral("9000001")));
        QVERIFY(!lookups.GetGroupByAlias(QStringLiteral("RESCUE")));
        QCOMPARE(lookups.CheckForGroupMatchGPUID(QStringLiteral("9000001"), QStringLiteral("GPUID")),
                 GroupMatch::Unreadable);
        // The answer is a plain bool, so false stands for an unreadable database as well as for a
        // group without mobile members. The list lookup below can tell the two apart.
        QVERIFY(!lookups.HasGroupMobileMembers(1));
        QVERIFY(!lookups.GetGroupPagerMembers(1));
    }

    void groupFailures()
    {
        GatewayRig rig(engine);
        // The connection stays up and only the tables are gone, so the lookups meet a failing
        // statement. That takes another path than a database that is not ready, where they return
        // an empty optional.
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXGroupMembers"));
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXGroup"));
        RoutingLookups lookups(rig.sys);
        // No trap of their own: the group step's trap handles these.
        QVERIFY_THROWS_EXCEPTION(ZaxError, lookups.GetGroupByGPUID(QStringLiteral("9000001")));
        QVERIFY_THROWS_EXCEPTION(ZaxError, lookups.HasGroupMobileMembers(1));
        QVERIFY_THROWS_EXCEPTION(ZaxError, lookups.GetGroupPagerMembers(1));
        // This one reports, with the error description after its text, and answers that it
        // could not tell.
        QCOMPARE(lookups.CheckForGroupMatchGPUID(QStringLiteral("9000001"), QStringLiteral("GPUID")),
                 GroupMatch::Unreadable);
        const QStringList log = rig.logTexts().filter(QStringLiteral(" CFGMGPUID: Unable to access group database "
                                                                     "error is "));
        QCOMPARE(log.size(), 1);
        // The letter case of the table name depends on the engine, since PostgreSQL turns unquoted
        // names into lower case.
        QVERIFY(log.first().contains(QStringLiteral("ZAXGroup"), Qt::CaseInsensitive));
    }

    void hostileValuesAreData()
    {
        GatewayRig rig(engine, TestDatabase::Seed::None);
        const QString number = QStringLiteral("1'; DELETE FROM --");
        const QString network = QStringLiteral("N'); --;");
        insertUser(rig.db.sql(), number, network, 1);
        // The same text serves as network name and as port class, so one value passes through
        // several lookups, both as a key and as a result.
        insertRow(rig.db.sql(), QStringLiteral("ZAXNetwork"),
                  {{QStringLiteral("Network"), network}, {QStringLiteral("PortClass"), network}});
        // The port already serves the network, so GetPortsQ must match the text in CurrentNet as
        // well as in the class to offer p01.
        insertClient(rig.db.sql(), QStringLiteral("p01"), network, {{QStringLiteral("CurrentNet"), network}});
        insertRow(rig.db.sql(), QStringLiteral("ZAXMStatus"),
                  {{QStringLiteral("DStatus"), network}, {QStringLiteral("DescriptNo"), 7}});
        RoutingLookups lookups(rig.sys);

        QCOMPARE(lookups.GetUserNetwork(number).Network, network);
        QCOMPARE(lookups.GetPortClassFNetwork(network).PortClass, network);
        QCOMPARE(lookups.GetPortsQ(network, network).Ports[0], QStringLiteral("p01"));
        QCOMPARE(int(lookups.GetMessageStatus(network).DescriptNo), 7);
        // Pasted into the statement, this would make the condition true for each row and find the
        // user stored above. Bound as a value, it is merely a number that nobody has.
        QCOMPARE(lookups.GetUserNetwork(QStringLiteral("1' OR '1'='1")).FindResult, UserNetRec::kNoSuchUser);
    }
};

ZAX_DB_TEST_MAIN(TestRoutingLookups)
#include "tst_routinglookups.moc"
