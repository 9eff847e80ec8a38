/*
 * Runs CheckForGroups over a queue whose groups, users and networks come from the routing tables
 * of a RoutingFixture, and tests SevenDigitForm by itself. A test fills the tables, queues a
 * message, runs one or two passes and then reads the entry, the log, the recorded routing calls
 * and the other live entries. An accepted group moves to GETPORT and its pager members get entries
 * of their own at GETASSOCN; a refused message ends at DONE with the reason in DStatus. The tables
 * must be filled before the pass, because the pass reads them.
 */
#include "engine/NewEntries.h"
#include "engine/Resolution.h"
#include "platform/ZaxError.h"
#include "tests/support/RoutingFixture.h"

#include <QTest>

using namespace zax;

namespace {

const QString kNone = QStringLiteral("-"); // a NULL column in the tables below

// Keeps NULL apart from the empty string: "-" becomes nullopt, while "" stays a value that is
// present but empty. The row for an alias with an empty GPUID depends on that difference, and no
// row can use "-" as a real key.
std::optional<QString> column(const QString &v)
{
    return v == kNone ? std::nullopt : std::optional<QString>(v);
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row.
// Each run builds its own RoutingFixture, so no queue entry or table row carries over from one row
// to the next.
class TestGroupExpansion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sevenDigitForm_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("form");
        QTest::newRow("short number padded") << "12345"
                                             << "0012345";
        QTest::newRow("seven digits") << "1234567"
                                      << "1234567";
        QTest::newRow("longer number unpadded") << "123456789"
                                                << "123456789";
        // Padding works on the value, not on the text: nine characters with the value 12 come out
        // as 0000012, so the result can be shorter than the input.
        QTest::newRow("leading zeros beyond seven dropped") << "000000012"
                                                            << "0000012";
        QTest::newRow("zero") << "0"
                              << "0000000";
        // Ten digits beginning 04 keep their leading zero. Treated as a number, this would become
        // 412345678 and no longer match the user table.
        QTest::newRow("mobile number unchanged") << "0412345678"
                                                 << "0412345678";
        // One digit short of a mobile number, so the number rule applies: the leading zero goes,
        // and the eight digits left need no padding.
        QTest::newRow("nine characters beginning 04 are a number") << "041234567"
                                                                   << "41234567";
        QTest::newRow("blanks around a number") << " 123 "
                                                << "0000123";
        QTest::newRow("text unchanged") << "ABC"
                                        << "ABC";
        // Only plain digits count as a number. A point or a sign makes the input text, which comes
        // back as it was, so "-5" is not padded either.
        QTest::newRow("fraction unchanged") << "12.5"
                                            << "12.5";
        QTest::newRow("sign unchanged") << "-5"
                                        << "-5";
        QTest::newRow("empty unchanged") << ""
                                         << "";
    }
    void sevenDigitForm()
    {
        QFETCH(QString, number);
        QFETCH(QString, form);
        QCOMPARE(SevenDigitForm(number), form);
    }

    // The outcome of a group or alias group, and the order of the tests: disabled, no mobile
    // member, duplicated.
    void groups_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("gpuid");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("rows"); // rows holding the same keys
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("destination");
        // Differs from number in one row only, where an alias is replaced by the GPUID of its
        // group.
        QTest::addColumn<QString>("numberAfter");
        QTest::addColumn<QString>("dstatus");
        QTest::addColumn<QString>("line");

        // One mobile and one pager member, which is enough for a group to be accepted. The other
        // list has pagers only and leads to the refusal for having no members, even though it is
        // not empty.
        const QStringList mixed{"0411111111", "1234"};
        const QStringList pagers{"1234", "5678"};
        QTest::newRow("GPUID accepted") << "G100"
                                        << "G100" << kNone << true << mixed << 1 << "GETPORT"
                                        << "GPUID_HURN"
                                        << "G100"
                                        << ""
                                        << "42| CFG: GPUID has been queued";
        // All three reasons for refusal hold here: not enabled, no mobile member, two rows. The
        // status must name the first one tested. The next two rows take away one reason each, so
        // GROUPNOMEMBERS and then GROUPDUPLICATED come to light.
        QTest::newRow("GPUID disabled, also without mobiles and duplicated")
            << "G100"
            << "G100" << kNone << false << pagers << 2 << "DONE"
            << ""
            << "G100"
            << "GROUPNOTENABLED"
            << "42| CFG: GPUID is disabled. deleting.";
        QTest::newRow("GPUID without mobiles, also duplicated") << "G100"
                                                                << "G100" << kNone << true << pagers << 2 << "DONE"
                                                                << ""
                                                                << "G100"
                                                                << "GROUPNOMEMBERS"
                                                                << "42| CFG: GPUID has NO MEMBERS. deleting.";
        QTest::newRow("GPUID duplicated") << "G100"
                                          << "G100" << kNone << true << mixed << 2 << "DONE"
                                          << ""
                                          << "G100"
                                          << "GROUPDUPLICATED"
                                          << "42| CFG: GPUID is duplicated. deleting.";
        // A group found by alias that has a GPUID goes on under the GPUID: Number changes from
        // FIRE to G100 and the destination is the one for GPUIDs.
        QTest::newRow("alias with a GPUID") << "FIRE"
                                            << "G100"
                                            << "FIRE" << true << mixed << 1 << "GETPORT"
                                            << "GPUID_HURN"
                                            << "G100"
                                            << ""
                                            << "42| CFG: change from Alias to GPUID G100";
        // An empty GPUID counts as none, just as NULL does in the next row. Number stays FIRE and
        // the alias destination is used; otherwise the message would go on with an empty number.
        QTest::newRow("alias with an empty GPUID") << "FIRE"
                                                   << ""
                                                   << "FIRE" << true << mixed << 1 << "GETPORT"
                                                   << "GPUIDALIAS_HURN"
                                                   << "FIRE"
                                                   << ""
                                                   << "42| CFG: GPUID_Alias has been queued";
        QTest::newRow("alias without GPUID") << "FIRE" << kNone << "FIRE" << true << mixed << 1 << "GETPORT"
                                             << "GPUIDALIAS_HURN"
                                             << "FIRE"
                                             << ""
                                             << "42| CFG: GPUID_Alias has been queued";
        // The alias refusals follow the same order as the GPUID ones but have status texts of
        // their own, with "Alias" in mixed case. The comparison is exact, so the spelling matters.
        QTest::newRow("alias disabled") << "FIRE" << kNone << "FIRE" << false << pagers << 2 << "DONE"
                                        << ""
                                        << "FIRE"
                                        << "GROUPAliasNOTENABLED"
                                        << "42| CFG: GPUID_Alias is disabled. deleting.";
        QTest::newRow("alias without mobiles") << "FIRE" << kNone << "FIRE" << true << pagers << 2 << "DONE"
                                               << ""
                                               << "FIRE"
                                               << "GROUPAliasNOMEMBERS"
                                               << "42| CFG: GPUID_Alias has NO MEMBERS. deleting.";
        QTest::newRow("alias duplicated") << "FIRE" << kNone << "FIRE" << true << mixed << 2 << "DONE"
                                          << ""
                                          << "FIRE"
                                          << "GROUPAliasDUPLICATED"
                                          << "42| CFG: GPUID_Alias is duplicated. deleting.";
    }
    // Queues one message to the group and checks what a single pass makes of it. The fields common
    // to both outcomes come first, then those that differ between a refused and an accepted group.
    void groups()
    {
        QFETCH(QString, number);
        QFETCH(QString, gpuid);
        QFETCH(QString, alias);
        QFETCH(bool, enabled);
        QFETCH(QStringList, members);
        QFETCH(int, rows);
        QFETCH(QString, state);
        QFETCH(QString, destination);
        QFETCH(QString, numberAfter);
        QFETCH(QString, dstatus);
        QFETCH(QString, line);

        RoutingFixture f;
        // The repeated rows share the id 7 as well as the keys, so duplication is a matter of how
        // many rows match, not of different groups.
        for (int r = 0; r < rows; ++r)
            f.routing.addGroup(column(gpuid), column(alias), 7, members, enabled);
        // Member 1234 is looked up in its seven-digit form, so the user row has to be 0001234.
        // Without it an accepted group would leave no copy to count below.
        f.routing.addUser(QStringLiteral("0001234"), QStringLiteral("NETA"));
        const int i = f.queueMessage(number);
        CheckForGroups(f.engine);

        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, state);
        QCOMPARE(e.QUe.PType, QStringLiteral("GROUP")); // also for a refused group
        QCOMPARE(e.QUe.Region, QStringLiteral("G1"));
        QCOMPARE(e.QUe.destination, destination);
        QCOMPARE(e.QUe.Number, numberAfter);
        QCOMPARE(e.DStatus, dstatus);
        QVERIFY2(f.logged(line), qPrintable(f.log().join(QLatin1Char('\n'))));
        if (state == QLatin1String("DONE")) {
            QCOMPARE(e.PortClass, QStringLiteral("NOT_Qued"));
            QCOMPARE(e.QUe.status, dstatus);
            // The event log grows by a time and the new status. The fixture's clock stands at
            // 10:15:30 until a test advances it, which makes the text predictable.
            QVERIFY(e.QUe.EventLog.endsWith(QStringLiteral(" 10:15:30 ") + dstatus));
            QCOMPARE(f.liveEntries({i}).size(), 0); // no member copies
            QVERIFY(f.errorMessages().isEmpty());
        } else {
            QCOMPARE(e.PortClass, QStringLiteral("INPUTQ"));
            // The source number of an accepted group message is the id of the group row, as text.
            QCOMPARE(e.QUe.SrceNumber, QStringLiteral("7"));
            QCOMPARE(f.liveEntries({i}).size(), 1); // the copy for pager 1234
        }
    }

    // X1 is the GPUID of group 7 and also the alias of group 8. Both groups are enabled and have a
    // mobile member, so either could be accepted; the source number 7 shows that the GPUID match
    // won.
    void gpuidIsTakenBeforeAlias()
    {
        RoutingFixture f;
        f.routing.addGroup(QStringLiteral("X1"), std::nullopt, 7, {QStringLiteral("0411111111")});
        f.routing.addGroup(QStringLiteral("Y1"), QStringLiteral("X1"), 8, {QStringLiteral("0422222222")});
        const int i = f.queueMessage(QStringLiteral("X1"));
        CheckForGroups(f.engine);
        QCOMPARE(f.entry(i).QUe.SrceNumber, QStringLiteral("7"));
        QVERIFY(f.logged(QStringLiteral("42| CFG: Found Group GPUID X1")));
    }

    // Pager members get copies of their own with new ids and seven-digit numbers; mobile
    // members and members that are not users get none.
    void memberCopies()
    {
        RoutingFixture f;
        // Five members for three copies: the first is a mobile number, 999 has no user row, and
        // the others are found as 0012345, 7654321 and ABC.
        f.routing.addGroup(QStringLiteral("G100"), std::nullopt, 7,
                           {QStringLiteral("0411111111"), QStringLiteral("12345"), QStringLiteral("7654321"),
                            QStringLiteral("999"), QStringLiteral("ABC")});
        // Priority and region rise together from 3 in member order, so the loop below can work out
        // the expected values as 3 + k.
        f.routing.addUser(QStringLiteral("0012345"), QStringLiteral("NETA"), 3, QStringLiteral("R3"));
        f.routing.addUser(QStringLiteral("7654321"), QStringLiteral("NETB"), 4, QStringLiteral("R4"));
        f.routing.addUser(QStringLiteral("ABC"), QStringLiteral("NETC"), 5, QStringLiteral("R5"));
        const int g = f.queueMessage(QStringLiteral("G100"));
        f.entry(g).QUe.status = QStringLiteral("INPUTQ");
        // Puts five seconds between queueing the group message and making the copies, so that
        // times taken from the message can be told from times taken at the pass.
        f.clock.advanceSeconds(5);
        CheckForGroups(f.engine);

        // The argument lists entries to leave out, here the group message itself.
        const QList<int> copies = f.liveEntries({g});
        QCOMPARE(copies.size(), 3);
        const QStringList numbers{"0012345", "7654321", "ABC"};
        const QStringList networks{"NETA", "NETB", "NETC"};
        for (int k = 0; k < 3; ++k) {
            const QEntryType &c = f.entry(copies.at(k));
            const MessageType &m = c.QUe;
            const MessageType &group = f.entry(g).QUe;
            QCOMPARE(m.Number, numbers.at(k));
            QCOMPARE(m.destination, networks.at(k));
            QCOMPARE(m.Priority, std::int16_t(3 + k));
            QCOMPARE(m.Region, QStringLiteral("R%1").arg(3 + k));
            QCOMPARE(m.PType, QStringLiteral("PAGER"));
            // The copies take fresh ids in member order: 1000, 1001 and 1002. The skipped members
            // use up no id, or the third copy would have a higher one.
            QCOMPARE(m.MessId, 1000 + k);
            // Pointers to members let one comparison cover all fields that a copy shares with its
            // group message. They must have the same type, or the list does not compile.
            for (auto field :
                 {&MessageType::source, &MessageType::SrceNumber, &MessageType::Message, &MessageType::Hash,
                  &MessageType::InterfaceAddress, &MessageType::Machine, &MessageType::ComChannel})
                QCOMPARE(m.*field, group.*field);
            // Equality with the group message would also hold if both fields were empty; this
            // fixes the value to the group's id.
            QCOMPARE(m.SrceNumber, QStringLiteral("7"));
            QCOMPARE(m.Created, group.Created);
            QCOMPARE(m.status, QStringLiteral("INPUTQ"));
            // The copy's event log starts afresh at the time of the pass, 10:15:35, although
            // Created still holds the time of the group message.
            QCOMPARE(m.EventLog, QStringLiteral(" 10:15:35 INPUTQ"));
            QCOMPARE(c.QControl, QStringLiteral("GETASSOCN"));
            QCOMPARE(c.PortClass, QStringLiteral("INPUTQ"));
            // TIQ is a fraction of a day, so multiplying by 86400 gives seconds. The copy is new,
            // yet it already shows 5, because its time counts from the creation of the group
            // message. Rounding takes up the floating-point error.
            QCOMPARE(qRound(c.TIQ * 86400.0), 5);
            // arg() replaces both places marked %1, so the id is expected in front of the bar and
            // again in the text.
            QVERIFY(f.logged(QStringLiteral("%1|CANQ: New message %1 DESK7 10.0.0.9:7100").arg(m.MessId)));
        }
        // The listed entries are the copies alone, in member order; the group message is not among
        // them.
        QCOMPARE(f.listedEntries(), copies);
        QVERIFY(f.logged(QStringLiteral("999| CANQ: WARNING NOT Individual Number")));
        // A mobile member is passed over before the user table is asked, not after a failed
        // lookup.
        QVERIFY(!f.routing.calls.contains(QStringLiteral("GetUserNetwork(0411111111)")));
    }

    // The expected update is the recorded call as text, with the group id first. A source starting
    // with a lower-case m brings in the kind of match, and a GPUID match also the last argument.
    // The test is case-sensitive: M03 is handled like k02, and the update is still made, with both
    // left at "-".
    void sentMethod_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("update");
        QTest::newRow("GPUID from a CAD source") << "G100"
                                                 << "m03"
                                                 << "UpdateGroupSent(7,GPUID,1)";
        QTest::newRow("GPUID from an upper-case M source") << "G100"
                                                           << "M03"
                                                           << "UpdateGroupSent(7,-,-)";
        QTest::newRow("GPUID from another source") << "G100"
                                                   << "k02"
                                                   << "UpdateGroupSent(7,-,-)";
        // The group has a GPUID too, so this message goes on as G100. The kind is still ALIAS,
        // because it follows the key that matched and not the number as rewritten.
        QTest::newRow("alias from a CAD source") << "FIRE"
                                                 << "m03"
                                                 << "UpdateGroupSent(7,ALIAS,-)";
        QTest::newRow("alias from another source") << "FIRE"
                                                   << "k02"
                                                   << "UpdateGroupSent(7,-,-)";
    }
    void sentMethod()
    {
        QFETCH(QString, number);
        QFETCH(QString, source);
        QFETCH(QString, update);
        RoutingFixture f;
        // The row carries both keys, so the queued number alone decides whether the match is by
        // GPUID or by alias.
        f.routing.addGroup(QStringLiteral("G100"), QStringLiteral("FIRE"), 7, {QStringLiteral("0411111111")});
        f.queueMessage(number, QString(), source);
        CheckForGroups(f.engine);
        // Comparing with a list of one also fails when the update is made twice.
        QCOMPARE(f.routing.calls.filter(QStringLiteral("UpdateGroupSent")), QStringList{update});
        // Exact equality relies on the fixture's clock standing still between the pass and this
        // check.
        QCOMPARE(f.routing.lastSent.value(7), f.engine.now());
    }

    // A full queue skips members, never the group message.
    void fullQueueSkipsMembers()
    {
        // At this size the group message and two copies fit, so the third pager member finds no
        // free entry.
        RoutingFixture f(2);
        f.routing.addGroup(QStringLiteral("G100"), std::nullopt, 7,
                           {QStringLiteral("0411111111"), QStringLiteral("1111111"), QStringLiteral("2222222"),
                            QStringLiteral("3333333")});
        for (const char *n : {"1111111", "2222222", "3333333"})
            f.routing.addUser(QString::fromLatin1(n), QStringLiteral("NETA"));
        const int g = f.queueMessage(QStringLiteral("G100"));
        CheckForGroups(f.engine);
        // The copies that could not be made do not hold back the group: it reaches GETPORT, and
        // its sent time is updated once, as with a queue that has room.
        QCOMPARE(f.entry(g).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(f.liveEntries({g}).size(), 2);
        QVERIFY(f.logged(QStringLiteral("|CANQ: Unable to add new message. Q Full.")));
        QCOMPARE(f.routing.calls.filter(QStringLiteral("UpdateGroupSent")).size(), 1);
    }

    // An individual number by the preset network of its message.
    void individual_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("user"); // the number in the user table, "" for none
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("dstatus");
        // The number under which the user was found; it stays empty when there is no user, even if
        // the message is accepted.
        QTest::addColumn<QString>("srceNumber");
        QTest::addColumn<QString>("errorText"); // the internal error message, "" for none
        QTest::addColumn<QString>("line");
        QTest::newRow("mobile number looked up unchanged") << "0412345678"
                                                           << "0412345678"
                                                           << ""
                                                           << "GETASSOCN"
                                                           << ""
                                                           << "0412345678"
                                                           << ""
                                                           << "42| CFG: Individual Number has been queued";
        // 12345 is found as 0012345. Only the source number takes the padded form; Number keeps
        // what the sender gave, as the test checks for every row.
        QTest::newRow("short number looked up in seven digits") << "12345"
                                                                << "0012345"
                                                                << ""
                                                                << "GETASSOCN"
                                                                << ""
                                                                << "0012345"
                                                                << ""
                                                                << "42| CFG: Individual Number has been queued";
        QTest::newRow("text looked up unchanged") << "ABC"
                                                  << "ABC"
                                                  << ""
                                                  << "GETASSOCN"
                                                  << ""
                                                  << "ABC"
                                                  << ""
                                                  << "42| CFG: Individual Number has been queued";
        QTest::newRow("not a user, no network") << "555"
                                                << ""
                                                << ""
                                                << "DONE"
                                                << "USERNOTINBASE"
                                                << ""
                                                << "From ZAX: User [555] is not in the base and Network is empty"
                                                << "|CFG: USER NOT in base and Network is empty for 555";
        // The preset names the network for GPUIDs, so the missing number is reported as a group,
        // GROUPNOTINBASE, and not as a user.
        QTest::newRow("not a user, on GPUID_HURN")
            << "555"
            << ""
            << "GPUID_HURN"
            << "DONE"
            << "GROUPNOTINBASE"
            << ""
            << "From ZAX: User [555] GPUID is not in the base for Network GPUID_HURN for [GPUID_HURN]"
            << "|CFG: Network is GPUID_HURN but GPUID is not VALID for 555";
        // The only row accepted without a user: the preset network exists and has a port class, so
        // the message goes straight to GETPORT instead of GETASSOCN.
        QTest::newRow("not a user, preset network with a port class")
            << "555"
            << ""
            << "NETA"
            << "GETPORT"
            << "PORTASSIG"
            << ""
            << ""
            << "42|SSINV: Network preset to [NETA] Identified PortClass PAGING for number 555";
        // NOWHERE is not in the network table, so the preset does not help and the message is
        // refused like one without a network, but with a different text.
        QTest::newRow("not a user, preset network without a port class")
            << "555"
            << ""
            << "NOWHERE"
            << "DONE"
            << "USERNOTINBASE"
            << ""
            << "From ZAX: User [555] is not in the base and Network Invalid for [NOWHERE]"
            << "|CFG: USER NOT in base and Network is not VALID for 555";
    }
    void individual()
    {
        QFETCH(QString, number);
        QFETCH(QString, user);
        QFETCH(QString, preset);
        QFETCH(QString, state);
        QFETCH(QString, dstatus);
        QFETCH(QString, srceNumber);
        QFETCH(QString, errorText);
        QFETCH(QString, line);
        RoutingFixture f;
        // NETA is present in every row, so a refusal cannot come from an empty network table.
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PAGING"));
        if (!user.isEmpty())
            f.routing.addUser(user, QStringLiteral("NETA"));
        const int i = f.queueMessage(number, preset);
        CheckForGroups(f.engine);
        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, state);
        QCOMPARE(e.DStatus, dstatus);
        QCOMPARE(e.QUe.SrceNumber, srceNumber);
        QCOMPARE(e.QUe.Number, number);
        // When no error text is expected, the list must be empty, so a stray internal error
        // message fails the accepted rows too.
        QCOMPARE(f.errorMessages(), errorText.isEmpty() ? QStringList() : QStringList{errorText});
        QVERIFY2(f.logged(line), qPrintable(f.log().join(QLatin1Char('\n'))));
    }

    // Decided: one entry's failure ends that entry only; the pass goes on with the next.
    void failureEndsOnlyThatEntry_data()
    {
        QTest::addColumn<bool>("rowGone");
        QTest::newRow("read fails") << false;
        QTest::newRow("row gone since the group test") << true;
    }
    void failureEndsOnlyThatEntry()
    {
        QFETCH(bool, rowGone);
        RoutingFixture f;
        f.routing.addGroup(QStringLiteral("G100"), std::nullopt, 7, {QStringLiteral("0411111111")});
        f.routing.addUser(QStringLiteral("0000555"), QStringLiteral("NETA"));
        // Two ways to break the same call. The hook empties the table when the group rows are
        // asked for, after the group test has already found a match, so the read finds nothing;
        // the other way makes the read itself fail. Both must end in the same status, log line and
        // error message.
        if (rowGone)
            f.routing.onCall = [&](const QString &call) {
                if (call == QLatin1String("GetGroupByGPUID(G100)"))
                    f.routing.groups.clear();
            };
        else
            f.routing.failCalls << QStringLiteral("GetGroupByGPUID(G100)");
        // The ids differ, 41 here and the default 42 for the next message, so the two entries stay
        // apart.
        const int bad = f.queueMessage(QStringLiteral("G100"), QString(), QStringLiteral("k02"), 41);
        const int good = f.queueMessage(QStringLiteral("555"));
        CheckForGroups(f.engine);

        QCOMPARE(f.entry(bad).QControl, QStringLiteral("DONE"));
        QCOMPARE(f.entry(bad).DStatus, QStringLiteral("USERNOTINBASE"));
        QVERIFY2(f.logged(QStringLiteral("|CFG: USER has a database error in CheckForGroups function for GUID G100")),
                 qPrintable(f.log().join(QLatin1Char('\n'))));
        QCOMPARE(
            f.errorMessages(),
            QStringList{QStringLiteral("From ZAX: User GUID [G100] has a database error in CheckForGroups function.")});
        // The second message is in the same pass and finds its user as 0000555, which shows that
        // the failure did not end the loop over the queue.
        QCOMPARE(f.entry(good).QControl, QStringLiteral("GETASSOCN"));
    }

    // A member copy that fails half-made is not left in the queue.
    void failedMemberCopyIsReleased()
    {
        RoutingFixture f;
        f.routing.addGroup(QStringLiteral("G100"), std::nullopt, 7,
                           {QStringLiteral("0411111111"), QStringLiteral("1111111")});
        // The largest 16-bit priority is 32767, so 40000 cannot be stored and the failure comes
        // while the copy is being made.
        f.routing.addUser(QStringLiteral("1111111"), QStringLiteral("NETA"), 40000); // no 16-bit priority
        const int g = f.queueMessage(QStringLiteral("G100"));
        CheckForGroups(f.engine);
        // Unlike a full queue or a member that is not a user, this failure ends the group message
        // as well.
        QCOMPARE(f.entry(g).DStatus, QStringLiteral("USERNOTINBASE"));
        const QList<int> others = f.liveEntries({g});
        QCOMPARE(others.size(), 1); // the internal error message only
        QCOMPARE(f.entry(others.first()).QUe.Number, QStringLiteral("ERRORGROUP"));
    }

    // Decided: a message to a missing ERRORGROUP ends without queuing another one.
    void noErrorMessageAboutAnErrorMessage()
    {
        RoutingFixture f;
        QString text = QStringLiteral("From ZAX: Network [NETX] is not in the base");
        SendInternalErrorMess(f.engine, text);
        // An error message queued by the first pass would be handled in the second, so a chain of
        // messages would show up in the count below.
        for (int pass = 0; pass < 2; ++pass)
            CheckForGroups(f.engine);
        const QList<int> live = f.liveEntries();
        // A finished entry still counts as live, so the one entry found is the original message,
        // now refused.
        QCOMPARE(live.size(), 1);
        QCOMPARE(f.entry(live.first()).DStatus, QStringLiteral("USERNOTINBASE"));
        QVERIFY(f.logged(QStringLiteral("|SIEM: Not queued, about an internal error message: From ZAX: User "
                                        "[ERRORGROUP] is not in the base and Network is empty")));
    }

    // A message from outside to a missing ERRORGROUP is not answered with yet another
    // message to that group: it ends, and nothing is queued about it.
    void outsideMessageToMissingErrorGroup()
    {
        RoutingFixture f;
        // The same refusal as in the test above, but the message comes in through the ordinary
        // queue with another source. What counts is the number it is addressed to, not who made
        // it.
        const int i = f.queueMessage(QStringLiteral("ERRORGROUP"), QString(), QStringLiteral("a01"), 41);
        for (int pass = 0; pass < 2; ++pass)
            CheckForGroups(f.engine);
        QCOMPARE(f.entry(i).DStatus, QStringLiteral("USERNOTINBASE"));
        QCOMPARE(f.liveEntries({i}).size(), 0);
        QCOMPARE(f.errorMessages(), QStringList());
        QVERIFY(f.logged(QStringLiteral("|SIEM: Not queued, about an internal error message: From ZAX: User "
                                        "[ERRORGROUP] is not in the base and Network is empty")));
    }

    // Decided: a database that cannot answer leaves the entry for a later pass.
    void notReadyWaits_data()
    {
        QTest::addColumn<QStringList>("calls"); // the calls that cannot read; none: every call
        QTest::addColumn<bool>("alias");        // the number is the group's alias, not its GPUID
        QTest::newRow("whole database") << QStringList() << false;
        // This row and the next block the same call. They differ in the key that holds G100: a
        // test that cannot be read must not pass for "no match" on either key, or the message
        // would be refused as an unknown user.
        QTest::newRow("group test cannot read") << QStringList{"CheckForGroupMatches(G100)"} << false;
        QTest::newRow("alias test cannot read") << QStringList{"CheckForGroupMatches(G100)"} << true;
        QTest::newRow("gone before the group rows") << QStringList{"GetGroupByGPUID(G100)"} << false;
        // The mobile test and the pager read are both blocked here. In the next row only the pager
        // read is, so the group has already passed its tests when the database goes away.
        QTest::newRow("gone before the members")
            << QStringList{"HasGroupMobileMembers(7)", "GetGroupPagerMembers(7)"} << false;
        QTest::newRow("gone before the pager members") << QStringList{"GetGroupPagerMembers(7)"} << false;
    }
    void notReadyWaits()
    {
        QFETCH(QStringList, calls);
        QFETCH(bool, alias);
        RoutingFixture f;
        // The explicit optional gives both branches one type; nullopt and a plain QString have no
        // common type for the conditional.
        f.routing.addGroup(alias ? std::nullopt : std::optional<QString>(QStringLiteral("G100")),
                           alias ? std::optional<QString>(QStringLiteral("G100")) : std::nullopt, 7,
                           {QStringLiteral("0411111111"), QStringLiteral("1111111")});
        f.routing.addUser(QStringLiteral("1111111"), QStringLiteral("NETA"));
        // An empty list means that the database as a whole is not ready. Otherwise it reports
        // ready and only the named calls cannot be read.
        f.routing.ready = !calls.isEmpty();
        f.routing.notReadyCalls = calls;
        const int g = f.queueMessage(QStringLiteral("G100"));
        CheckForGroups(f.engine);
        // Staying at GROUPCHECK with an empty DStatus is what lets a later pass take up the entry
        // again.
        QCOMPARE(f.entry(g).QControl, QStringLiteral("GROUPCHECK"));
        QCOMPARE(f.entry(g).DStatus, QString());
        QCOMPARE(f.liveEntries({g}).size(), 0); // no member copies, no internal error message
        if (calls.isEmpty())
            QCOMPARE(f.routing.calls, QStringList()); // the step asked nothing of a database that is not ready

        // Both settings have to be undone, since either of them alone would keep the entry
        // waiting.
        f.routing.ready = true;
        f.routing.notReadyCalls.clear();
        CheckForGroups(f.engine);
        QCOMPARE(f.entry(g).QControl, QStringLiteral("GETPORT"));
        // Exactly one copy after the second pass: the interrupted pass left nothing behind that
        // would now be doubled.
        QCOMPARE(f.liveEntries({g}).size(), 1);
    }
};

// Runs the tests with a QCoreApplication, without a GUI. The class is declared in a .cpp with
// Q_OBJECT, so the generated .moc file must be included after it.
QTEST_GUILESS_MAIN(TestGroupExpansion)
#include "tst_groupexpansion.moc"
