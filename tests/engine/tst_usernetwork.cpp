/*
 * Follows queue entries from the user lookup to a port class, a destination and, where the user's
 * network has associated ones, a copy for each. CheckUserNetAssign is called directly to check a
 * single assignment; the other tests go through CheckAssocNets, which for an entry without a
 * preset network looks up user and network a second time before it makes the copies. A hook on the
 * fixture's lookup calls lets the first lookup pass and fails the second. Data that cannot be read
 * leaves the entry in GETASSOCN for a later call, while a thrown error keeps what was already set.
 */
#include "engine/NewEntries.h"
#include "engine/Resolution.h"
#include "platform/ZaxError.h"
#include "tests/support/RoutingFixture.h"

#include <QTest>

using namespace zax;

namespace {

// Networks: NETA (class PA, the user's, associated N1..N4 as a test sets them), NETB (PB),
// NETX (no class).
void addNetworks(RoutingFixture &f, const QStringList &associated = {})
{
    // The empty third argument leaves NETA without a backup network. Only NETA gets the associated
    // list, so a test that wants copies puts its user there.
    f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PA"), QString(), associated);
    f.routing.addNetwork(QStringLiteral("NETB"), QStringLiteral("PB"));
    // NETX has a record but an empty class. A known user is moved from it to the network in the
    // database, and an unknown mobile preset to it ends as NONETWORK.
    f.routing.addNetwork(QStringLiteral("NETX"), QString());
}

} // namespace

// Qt Test runs a slot that has a partner ending in _data once for each row of it. The slots build
// their own RoutingFixture, so no queue, table or log carries over from one row to the next.
class TestUserNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every answer of the user lookup with and without a preset network.
    void assign_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("user"); // "found", "none", "null", "retry"
        QTest::addColumn<QString>("preset");
        // True is expected only where the class is known but the entry is still in GETASSOCN
        // without a destination, so that the associated networks come next. A row that stays in
        // GETASSOCN because of a failed read expects false.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("portClass");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("dstatus");
        QTest::addColumn<bool>("fromUser"); // PType, Region and Priority taken from the user
        QTest::addColumn<QString>("errorText");
        // The log is compared as a whole and in order, so an empty list asserts that nothing was
        // logged.
        QTest::addColumn<QStringList>("lines");

        // Only the port class is settled at this point. Destination, priority, region and type are
        // still unset, and CheckAssocNets fills them in after its second lookup.
        QTest::newRow("found, no preset")
            << "7654321"
            << "found"
            << "" << true << "GETASSOCN"
            << "PA"
            << ""
            << "PORTASSIG" << false << ""
            << QStringList{"42|CUNA: Identified PortClass PA for Network NETA for number 7654321"};
        // A preset network makes this a single message even when it is the user's own: the entry
        // goes straight to GETPORT and the answer is false, so no associated networks follow.
        QTest::newRow("found, preset the user's network")
            << "7654321"
            << "found"
            << "NETA" << false << "GETPORT"
            << "PA"
            << "NETA"
            << "PORTASSIG" << true << ""
            << QStringList{"42|SSM: Identified PortClass PA Network NETA Number 7654321",
                           "42|CUNA: Send single message to 7654321\tNETA"};
        // The preset network wins over the user's NETA for class and destination, but priority,
        // region and type still come from the user's record.
        QTest::newRow("found, preset another network")
            << "7654321"
            << "found"
            << "NETB" << false << "GETPORT"
            << "PB"
            << "NETB"
            << "PORTASSIG" << true << ""
            << QStringList{"42|SSM: Identified PortClass PB Network NETB Number 7654321",
                           "42|CUNA: Send single message to 7654321\tNETB"};
        // Without a class NETX cannot be used, so the destination becomes NETA. The swap is logged
        // before the class is identified, and the class line already names NETA.
        QTest::newRow("found, preset network without a class")
            << "7654321"
            << "found"
            << "NETX" << false << "GETPORT"
            << "PA"
            << "NETA"
            << "PORTASSIG" << true << ""
            << QStringList{"42|CUNA: Swapping packet destination to database network 7654321\tNETA",
                           "42|SSM: Identified PortClass PA Network NETA Number 7654321",
                           "42|CUNA: Send single message to 7654321\tNETA"};
        // The number is a mobile one, but with no preset network there is nothing to send it to.
        // The error text is queued as a message of its own, and that message's id, 1000, heads the
        // second line.
        QTest::newRow("not found, no preset")
            << "0412345678"
            << "none"
            << "" << false << "DONE"
            << "NOT_Qued"
            << ""
            << "USERNOTINBASE" << false << "From ZAX: User [0412345678] is not in the base"
            << QStringList{"|SUNIB: USER NOT in base 0412345678", "1000|SIEM: Adding new mess "};
        // The preset network takes the place of the missing user. There is no record to copy from,
        // so priority stays 0 and region and type stay empty.
        QTest::newRow("not found, mobile, preset network")
            << "0412345678"
            << "none"
            << "NETB" << false << "GETPORT"
            << "PB"
            << "NETB"
            << "PORTASSIG" << false << ""
            << QStringList{"|CUNA: USER NOT in base: Mobile detected. 0412345678",
                           "42|SSINV: Network preset to [NETB] Identified PortClass PB for number 0412345678"};
        // Unlike a known user, this one has no database network to swap to, so the entry ends and
        // keeps NETX as its destination.
        QTest::newRow("not found, mobile, preset network without a class")
            << "0412345678"
            << "none"
            << "NETX" << false << "DONE"
            << "NOT_Qued"
            << "NETX"
            << "NONETWORK" << false << "From ZAX: Network [NETX] is not in the base"
            << QStringList{"|CUNA: USER NOT in base: Mobile detected. 0412345678", "|SSINV: Network NOT in base NETX",
                           "1000|SIEM: Adding new mess "};
        // Differs from the mobile row only in the number: 7654321 is not taken for a mobile, so a
        // preset network with a valid class does not keep the message alive.
        QTest::newRow("not found, pager, preset network")
            << "7654321"
            << "none"
            << "NETB" << false << "DONE"
            << "NOT_Qued"
            << "NETB"
            << "USERNOTINBASE" << false << "From ZAX: User [7654321] is not in the base"
            << QStringList{"|SUNIB: USER NOT in base 7654321", "1000|SIEM: Adding new mess "};
        // The preset NETB is overwritten with the word NONETWORK. This is the one row ending in
        // DONE that queues no error message.
        QTest::newRow("network null") << "7654321"
                                      << "null"
                                      << "NETB" << false << "DONE"
                                      << "NOT_Qued"
                                      << "NONETWORK"
                                      << "NONETWORK" << false << ""
                                      << QStringList{"42|CUNA: Message deleted, Network is NULL for Number7654321"};
        // INPUTQ, the preset network and the empty status are what the entry was queued with, so a
        // failed read must leave no trace, not even a log line.
        QTest::newRow("could not be read") << "7654321"
                                           << "retry"
                                           << "NETB" << false << "GETASSOCN"
                                           << "INPUTQ"
                                           << "NETB"
                                           << "" << false << "" << QStringList{};
    }
    void assign()
    {
        QFETCH(QString, number);
        QFETCH(QString, user);
        QFETCH(QString, preset);
        QFETCH(bool, answer);
        QFETCH(QString, state);
        QFETCH(QString, portClass);
        QFETCH(QString, destination);
        QFETCH(QString, dstatus);
        QFETCH(bool, fromUser);
        QFETCH(QString, errorText);
        QFETCH(QStringList, lines);

        RoutingFixture f;
        addNetworks(f);
        // For "none" no branch applies, and the lookup meets a number without a record.
        if (user == QLatin1String("found")) {
            f.routing.addUser(number, QStringLiteral("NETA"), 5, QStringLiteral("R9"), QStringLiteral("PAGER"));
        } else if (user == QLatin1String("null")) {
            f.routing.addUser(number, QString());
            // Overwrites the result in the record just added, so the lookup reports a null network
            // and not an unknown user.
            f.routing.users[number].FindResult = UserNetRec::kNetworkNull;
        } else if (user == QLatin1String("retry")) {
            f.routing.notReadyCalls << QStringLiteral("GetUserNetwork(%1)").arg(number);
        }
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), number, preset);
        // The whole log is compared below, so anything written while queueing has to go first.
        f.clearLog();

        QCOMPARE(CheckUserNetAssign(f.engine, i), answer);
        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, state);
        QCOMPARE(e.PortClass, portClass);
        QCOMPARE(e.QUe.destination, destination);
        QCOMPARE(e.DStatus, dstatus);
        // The conditional yields an int while Priority is 16 bits wide; the cast gives QCOMPARE
        // two values of one type.
        QCOMPARE(e.QUe.Priority, std::int16_t(fromUser ? 5 : 0));
        QCOMPARE(e.QUe.Region, fromUser ? QStringLiteral("R9") : QString());
        QCOMPARE(e.QUe.PType, fromUser ? QStringLiteral("PAGER") : QString());
        // PORTASSIG is written to the entry only; the words that end it reach the message.
        QCOMPARE(e.QUe.status, state == QLatin1String("DONE") ? dstatus : QString());
        QCOMPARE(f.errorMessages(), errorText.isEmpty() ? QStringList() : QStringList{errorText});
        QCOMPARE(f.log(), lines);
    }

    // Decided: the user that group expansion found by its seven-digit form is found again.
    void sevenDigitLookupAfterGroupExpansion()
    {
        RoutingFixture f;
        addNetworks(f, {QStringLiteral("N1")});
        f.routing.addUser(QStringLiteral("0012345"), QStringLiteral("NETA"));
        const int i = f.queueMessage(QStringLiteral("12345"));
        // Has to run before CheckAssocNets. It finds the user as 0012345, and the assignment must
        // reach the same record although the message still carries 12345.
        CheckForGroups(f.engine);
        CheckAssocNets(f.engine);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(f.entry(i).QUe.destination, QStringLiteral("NETA"));
        QCOMPARE(f.entry(i).QUe.Number, QStringLiteral("12345"));
        QCOMPARE(f.liveEntries({i}).size(), 1); // the copy for N1
        QVERIFY(f.errorMessages().isEmpty());
    }

    // Member copies made by group expansion are assigned in the same pass.
    void memberCopiesAssignedInTheSamePass()
    {
        RoutingFixture f;
        addNetworks(f);
        f.routing.addGroup(QStringLiteral("G100"), std::nullopt, 7,
                           {QStringLiteral("0411111111"), QStringLiteral("1111111")});
        f.routing.addUser(QStringLiteral("1111111"), QStringLiteral("NETA"));
        const int g = f.queueMessage(QStringLiteral("G100"));
        CheckForGroups(f.engine);
        CheckAssocNets(f.engine);
        const QList<int> copies = f.liveEntries({g});
        // One live entry is expected besides the group's own: 0411111111 has no user record and
        // leaves none.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(f.entry(copies.first()).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(f.entry(copies.first()).PortClass, QStringLiteral("PA"));
    }

    // Decided: one entry's failure does not stop the assignment of the others.
    void failureLeavesOthersAssigned()
    {
        RoutingFixture f;
        addNetworks(f);
        // A signed 16-bit number ends at 32767, so 40000 overflows when the priority is taken over
        // from the user.
        f.routing.addUser(QStringLiteral("1111111"), QStringLiteral("NETA"), 40000); // no 16-bit priority
        f.routing.addUser(QStringLiteral("2222222"), QStringLiteral("NETA"));
        // Queued ahead of the good entry, so that a pass in queue order meets the failure first
        // and has to carry on after it.
        const int bad = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("1111111"), QStringLiteral("NETA"));
        const int good = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("2222222"), QStringLiteral("NETA"));
        CheckAssocNets(f.engine);
        // With a preset network the overflow comes before the state is changed. Without one, as in
        // assocNetErrors, the entry is already in GETPORT when it happens.
        QCOMPARE(f.entry(bad).QControl, QStringLiteral("GETASSOCN"));
        QVERIFY(f.logged(QStringLiteral("42|UpdateSwitch: CheckAssocNets Error: Windows reports Overflow")));
        QCOMPARE(f.entry(good).QControl, QStringLiteral("GETPORT"));
    }

    // Decided: a member copy of an internal error message queues no further one.
    void noErrorMessageAboutACopyOfOne()
    {
        RoutingFixture f;
        addNetworks(f);
        f.routing.addGroup(QStringLiteral("ERRORGROUP"), std::nullopt, 9,
                           {QStringLiteral("0411111111"), QStringLiteral("1111111")});
        f.routing.addUser(QStringLiteral("1111111"), QStringLiteral("NETA"));
        QString text = QStringLiteral("From ZAX: Network [NETX] is not in the base");
        // The order of the next steps matters. The member must be known while the group is
        // expanded, or there is no copy, and unknown when the copy is assigned, or nothing fails.
        // Without the rule tested here, each failed copy could send another error message to the
        // same group.
        SendInternalErrorMess(f.engine, text);
        CheckForGroups(f.engine);
        f.routing.users.remove(QStringLiteral("1111111")); // gone before the copy is assigned
        CheckAssocNets(f.engine);
        QCOMPARE(f.errorMessages().size(), 1); // the first message only
        QVERIFY(f.logged(QStringLiteral(
            "|SIEM: Not queued, about an internal error message: From ZAX: User [1111111] is not in the base")));
    }

    // Associated networks: a copy for each one named, in order, while the queue has room.
    void associatedCopies_data()
    {
        QTest::addColumn<QStringList>("associated");
        QTest::addColumn<int>("queueSize");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<int>("unable");
        QTest::newRow("none") << QStringList{"", "", "", ""} << 20 << QStringList{} << 0;
        // An empty name is skipped and does not end the list, so N3 is reached behind two gaps.
        QTest::newRow("only the third") << QStringList{"", "", "N3", ""} << 20 << QStringList{"N3"} << 0;
        QTest::newRow("four") << QStringList{"N1", "N2", "N3", "N4"} << 20 << QStringList{"N1", "N2", "N3", "N4"} << 0;
        // A size of 2 leaves room for two copies beside the original. N3 and N4 are refused with
        // one log line each, which makes unable 2.
        QTest::newRow("four, room for two") << QStringList{"N1", "N2", "N3", "N4"} << 2 << QStringList{"N1", "N2"} << 2;
    }
    void associatedCopies()
    {
        QFETCH(QStringList, associated);
        QFETCH(int, queueSize);
        QFETCH(QStringList, copies);
        QFETCH(int, unable);
        RoutingFixture f(queueSize);
        addNetworks(f, associated);
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETA"), 5, QStringLiteral("R9"));
        // No destination is given, because a preset network would make this a single message
        // without copies.
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("7654321"));
        CheckAssocNets(f.engine);

        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(f.entry(i).QUe.destination, QStringLiteral("NETA"));
        QCOMPARE(f.entry(i).PortClass, QStringLiteral("PA"));
        QCOMPARE(f.entry(i).QUe.Priority, std::int16_t(5));
        // QMap sorts by its key, the message id, so the order of the indexes from liveEntries does
        // not matter.
        QMap<std::int32_t, QString> byId; // copies in the order they were made
        for (int c : f.liveEntries({i}))
            byId.insert(f.entry(c).QUe.MessId, f.entry(c).QUe.destination);
        const QStringList made = byId.values();
        QCOMPARE(made, copies);
        // filter() matches part of a line, so this counts the refused copies whatever follows the
        // text.
        QCOMPARE(f.log().filter(QStringLiteral("42|CFAN: Unable to insert message for associated networks")).size(),
                 unable);
    }

    void copyFields()
    {
        RoutingFixture f;
        addNetworks(f, {QStringLiteral("N1")});
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETA"), 5, QStringLiteral("R9"));
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("7654321"));
        // Number source and event log are set by hand so that the checks below can tell whether
        // the copy carries them over.
        f.entry(i).QUe.SrceNumber = QStringLiteral("7654321");
        f.entry(i).QUe.EventLog = QStringLiteral("10:15:30 10:15:30 INPUTQ");
        CheckAssocNets(f.engine);

        const int c = f.liveEntries({i}).first();
        const QEntryType &copy = f.entry(c);
        const MessageType &m = copy.QUe;
        // The copy skips the user assignment and starts in GETPORT. Its class is INPUTQ and not
        // the original's PA, because it goes to N1, whose class is still to be found.
        QCOMPARE(copy.QControl, QStringLiteral("GETPORT"));
        QCOMPARE(copy.PortClass, QStringLiteral("INPUTQ"));
        QCOMPARE(m.MessId, 1000);
        QCOMPARE(m.source, QStringLiteral("s01"));
        QCOMPARE(m.Number, QStringLiteral("7654321"));
        QCOMPARE(m.SrceNumber, QStringLiteral("7654321"));
        QCOMPARE(m.destination, QStringLiteral("N1"));
        QCOMPARE(m.Priority, std::int16_t(5));
        QCOMPARE(m.Region, QStringLiteral("R9"));
        QCOMPARE(m.PType, QStringLiteral("PAGER"));
        QCOMPARE(m.status, QStringLiteral("SRCEASSOCNET"));
        // The original's log is kept, and the copy's own time and status are added after a space.
        QCOMPARE(m.EventLog, QStringLiteral("10:15:30 10:15:30 INPUTQ 10:15:30 SRCEASSOCNET"));
        QVERIFY(m.Hash.isEmpty() && m.InterfaceAddress.isEmpty() && m.Machine.isEmpty()); // no receipt
        QVERIFY(f.logged(QStringLiteral("1000|CFAN: Insert associated net message for net N1")));
    }

    // The stage an error is met at names the line; what was set before it stays.
    void assocNetErrors_data()
    {
        // The first use belongs to the assignment, which sets PA. Failing the second use puts the
        // error in the associated networks stage, where the logged text names the lookup reached.
        QTest::addColumn<QString>("failing"); // the call that fails on its second use
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("user lookup") << "GetUserNetwork(7654321)" << 5 << "GETASSOCN"
                                     << "|CheckForAssocNets: GetUserNetwork. source is 1";
        QTest::newRow("network lookup") << "GetPortClassFNetwork(NETA)" << 5 << "GETASSOCN"
                                        << "|CheckForAssocNets: GetPortClassFNetwork. source is 1";
        // No lookup fails in this row; 40000 does not fit the 16-bit priority. The state has
        // already moved on to GETPORT by then, and it stays there.
        QTest::newRow("priority out of range") << "" << 40000 << "GETPORT"
                                               << "|CheckForAssocNets: QUe.Destination. source is 1";
    }
    void assocNetErrors()
    {
        QFETCH(QString, failing);
        QFETCH(int, priority);
        QFETCH(QString, state);
        QFETCH(QString, line);
        RoutingFixture f;
        addNetworks(f, {QStringLiteral("N1")});
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETA"), priority);
        int uses = 0;
        f.routing.onCall = [&](const QString &call) {
            // The counter moves only when the named call comes by, and only its second use throws.
            if (call == failing && ++uses == 2)
                throw ZaxError(QStringLiteral("Connection lost"));
        };
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("7654321"));
        // The expected lines end in "source is 1", which is this entry's index, so a different
        // index would make them wrong.
        QCOMPARE(i, 1);
        CheckAssocNets(f.engine);
        QCOMPARE(f.entry(i).QControl, state);
        QCOMPARE(f.entry(i).PortClass, QStringLiteral("PA"));
        QVERIFY2(f.logged(line), qPrintable(f.log().join(QLatin1Char('\n'))));
        // None of the three errors leaves a copy behind.
        QCOMPARE(f.liveEntries({i}).size(), 0);
    }

    // Decided: a user that cannot be read at the second lookup is assigned again next pass.
    void secondLookupNotReadyWaits()
    {
        RoutingFixture f;
        addNetworks(f, {QStringLiteral("N1")});
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETA"));
        // The network lookup comes after the first user lookup has been answered, so the database
        // goes away in the middle of an assignment and not before it.
        f.routing.onCall = [&](const QString &call) {
            if (call == QLatin1String("GetPortClassFNetwork(NETA)"))
                f.routing.ready = false; // gone after the first lookup
        };
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("7654321"));
        CheckAssocNets(f.engine);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETASSOCN"));
        QCOMPARE(f.entry(i).PortClass, QStringLiteral("INPUTQ"));
        QCOMPARE(f.liveEntries({i}).size(), 0);

        // Setting ready alone is not enough: a hook left in place would clear it again at the next
        // lookup of NETA.
        f.routing.onCall = nullptr;
        f.routing.ready = true;
        CheckAssocNets(f.engine);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETPORT"));
        // One copy for N1 shows that the interrupted pass left nothing behind that would now be
        // doubled.
        QCOMPARE(f.liveEntries({i}).size(), 1);
    }

    // The database drops between the two lookups of a known user: the user, or the network
    // the copies are made from, cannot be read the second time. The entry waits for the next
    // pass as it was; it never goes on with an empty network or without its copies.
    void aSecondLookupThatCannotBeReadWaits_data()
    {
        QTest::addColumn<QString>("unreadable"); // the call that cannot be read on its second use
        QTest::addColumn<QString>("line");
        QTest::newRow("the user") << "GetUserNetwork(7654321)"
                                  << "42|CFAN: User 7654321 could not be read, checked again next pass";
        QTest::newRow("the network") << "GetPortClassFNetwork(NETA)"
                                     << "42|CFAN: Network NETA could not be read, checked again next pass";
    }
    void aSecondLookupThatCannotBeReadWaits()
    {
        QFETCH(QString, unreadable);
        QFETCH(QString, line);
        RoutingFixture f;
        addNetworks(f, {QStringLiteral("N1")});
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETA"));
        int uses = 0;
        f.routing.onCall = [&](const QString &call) {
            // The call is added to the list from inside its own hook, which relies on the fixture
            // checking the list after the hook has run.
            if (call == unreadable && ++uses == 2)
                f.routing.notReadyCalls << call;
        };
        const int i = f.queueIn(QStringLiteral("GETASSOCN"), QStringLiteral("7654321"));
        CheckAssocNets(f.engine);
        // Two uses show that the failure was really met and that the call was not repeated within
        // the same pass.
        QCOMPARE(uses, 2);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETASSOCN"));
        // A read that fails must not leave PA behind, whereas an error thrown at the same lookup
        // does, as assocNetErrors expects.
        QCOMPARE(f.entry(i).PortClass, QStringLiteral("INPUTQ"));
        // The destination must still be empty. If NETA were left in it, the next pass would take
        // it for a preset network, send a single message and never make the copy for N1.
        QCOMPARE(f.entry(i).QUe.destination, QString());
        QCOMPARE(f.liveEntries({i}).size(), 0);
        QVERIFY2(f.logged(line), qPrintable(f.log().join(QLatin1Char('\n'))));

        f.routing.onCall = nullptr;
        f.routing.notReadyCalls.clear();
        // The later pass starts from the untouched entry and does the whole assignment, copy
        // included.
        CheckAssocNets(f.engine);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(f.entry(i).QUe.destination, QStringLiteral("NETA"));
        QCOMPARE(f.liveEntries({i}).size(), 1);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after the class because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestUserNetwork)
#include "tst_usernetwork.moc"
