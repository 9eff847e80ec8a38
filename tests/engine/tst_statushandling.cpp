/*
 * Checks how the status words a client reports for a message are worked off and what they do to
 * the queue entry. The words go into the entry's ring through AddStatus(), and
 * SwitchOnStatusUpdate() takes them out in order until the ring is empty or a word ends the run.
 * The tests look at what this leaves behind: the entry's state and result, its ring positions, a
 * second entry on the same port, the packets sent, the activity updates and the log. A table
 * drives the ordinary words; delete acknowledgements, repeated bad modem responses and empty words
 * have tests of their own.
 */
#include "engine/StatusHandling.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace zax;

namespace {

// What a row of the client-word table does.
enum Effect : int {
    // Each effect is a bit of its own, so a row joins them with | and the test asks for each with
    // &: Extends | Completes is 2 + 32 = 34.
    None = 0,
    KeepsResult = 1, // DStatus = the word
    Extends = 2,     // deadlines of the port's entries pushed on
    SendsDelete = 4, // DELETE to the port, "WAITDONE"
    MarksSent = 8,   // Sent = now
    Activity = 16,   // UpdateActivity(p01), UpdateActivity(z01)
    Completes = 32,  // "DONE", ComChannel "DELETE", stops without taking the word
    Reassigns = 64,  // DStatus = the word; the port's entries for the network get "WAIT4PORT"
    StopsHere = 128, // the words behind it wait
};

// An entry of port p01 for NETA in "UPDATE", source s07, with a response deadline; a second
// entry of p01 for NETA waits with a deadline of its own.
struct StatusFixture : EngineFixture {
    StatusFixture()
    {
        createQueue(4);
        QEntryType &e = placeLiveEntry(engine, 1, QStringLiteral("UPDATE"), 42);
        e.RespDeadline = engine.now() + 5 * oledate::kOneSecond;
        QEntryType &other = placeLiveEntry(engine, 2, QStringLiteral("WAIT"), 43);
        other.RespDeadline = engine.now() + 5 * oledate::kOneSecond;
        // Moves the clock off the setup time, so that times written by the call under test can be
        // told from those set above: with setup at T the deadlines stand at T + 5 s, and an
        // extended one becomes T + 62 s.
        clock.advanceSeconds(2);
    }
    QEntryType &reporting() { return entry(1); }
    void report(const QStringList &words)
    {
        // Words are queued in the order given; the log is cleared afterwards so that it holds only
        // what the tested call writes.
        for (const QString &w : words)
            AddStatus(engine, 1, w);
        clearLog();
    }
};

} // namespace

class TestStatusHandling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every client word, with a progress word behind it that shows whether the drain goes on.
    void clientWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("effects");
        QTest::addColumn<QString>("line"); // after "[s07] [1] "; "" for none

        const QString statusIs = QStringLiteral("Message status is [%1]\t[p01]");
        const auto rows = [&](const QStringList &words, int effects, const QString &line) {
            // One row for each word, named after it. Only lines with a %1 go through arg(), which
            // warns at run time when there is nothing to replace.
            for (const QString &w : words)
                QTest::newRow(qPrintable(w)) << w << effects << (line.contains("%1") ? line.arg(w) : line);
        };
        rows({"NOSERIALPORT"}, Reassigns | StopsHere, "Client Com Port Unavailable");
        rows({"BEGINPET", "PETSTX", "SMSSTX", "SMSBUSY", "BUSY", "PETID=", "PETLOGON"}, Extends, statusIs);
        // An accepted message still has to be deleted at the client, so the entry goes to
        // "WAITDONE" first; the COMPLETED words below end it at once with no packet sent.
        rows({"PETACK", "SMSACC"}, KeepsResult | Extends | SendsDelete | MarksSent | Activity, statusIs);
        rows({"SMSFAIL", "wSMSFAIL", "wHTTPFAIL"}, Reassigns | StopsHere,
             "Message status is [%1] FAILED. Reassign [p01]");
        rows({"SMSACK", "wHTTPOK", "NSMSACC"}, KeepsResult | Extends | MarksSent | Activity | Completes | StopsHere,
             "Message status is [%1] COMPLETED [p01]");
        rows({"PETREJ", "SMSREJ"}, KeepsResult | Extends | SendsDelete | Activity, "Message message rejected");
        rows({"PETNAK", "PETLOGFAIL", "PETCRFAIL"}, None, "PET warning Message status is [%1]\t[p01]");
        rows({"PETBUSY"}, KeepsResult | Extends, "PET warning Message status is [%1]\t[p01]");
        rows({"PETFAIL"}, Reassigns | StopsHere, "PET Failed. Message reassigned [p01]");
        rows({"PETEOT"}, Extends, "Message client EOT [p01]");
        rows({"PETDONE", "PETNORESP"}, None, "");
        rows({"NOMODEM", "MODEMFAILCONN", "MODEMFAILDIAL"}, Reassigns | StopsHere,
             "Modem failing. Status is [%1] Message reassigned[p01]");
        rows({"MODEMNODIALTONE"}, None, "Modem failing. Status is [%1]\t[p01]");
        rows({"MODEMBADRESP"}, None, ""); // counted; see badModemResponses
        rows({"MODEMONHOOK", "FACTORYOK", "MODEMINITOK", "MODEMCONN", "MODEMWAITHANG", "MODEMHANGOK"}, None,
             "Modem Update. Status is [%1]\t[p01]");
        rows({"MODEMBUSY", "MODEMPICOBUSY"}, KeepsResult, "Modem Update. Status is [%1]\t[p01]");
        rows({"WAIT4PORT", "QUEDELETE", "WAITDELETE"}, None, "QUEUE Update. Status is [%1]\t[p01]");
        // The lower-case "petack" lands here, which shows that words are matched by exact case.
        rows({"SOMETHING", "petack"}, None, "SOSQ: UNKNOWN Message status is [%1]\t[p01]");
    }
    void clientWords()
    {
        QFETCH(QString, word);
        QFETCH(int, effects);
        QFETCH(QString, line);
        StatusFixture f;
        f.reporting().DStatus = QStringLiteral("PORTASSIG");
        f.report({word, QStringLiteral("PETSTX")});
        const double sentBefore = f.reporting().QUe.Sent;

        SwitchOnStatusUpdate(f.engine, 1);

        const QEntryType &e = f.reporting();
        const QString follow = QStringLiteral("42|[s07] [1] Message status is [PETSTX]\t[p01]");
        QStringList expectedLog;
        if (!line.isEmpty())
            expectedLog << QStringLiteral("42|[s07] [1] ") + line;
        if (effects & SendsDelete)
            expectedLog << QStringLiteral("42| SDC: Send a DELETE to client. Message terminated");
        // The reassignment covers both entries the fixture has on p01 for NETA, not only the
        // reporting one, and logs them in queue order.
        if (effects & Reassigns)
            expectedLog
                << QStringLiteral("42|[1] RAMP: Message reassigned to input Queue. Failed to deliver on port p01")
                << QStringLiteral("43|[2] RAMP: Message reassigned to input Queue. Failed to deliver on port p01");
        // For the word "PETSTX" itself both lines are identical and a single one is expected.
        // value(0) gives an empty string when the word logs nothing, so after "PETDONE" the
        // following line is still expected.
        if (!(effects & StopsHere) && follow != expectedLog.value(0))
            expectedLog << follow;
        QCOMPARE(f.log(), expectedLog);

        // The last word acted on wins: "WAIT4PORT" after a reassignment, the word itself when it
        // ends the run, otherwise the "PETSTX" behind it.
        QCOMPARE(e.QUe.status, (effects & Reassigns)   ? QStringLiteral("WAIT4PORT")
                               : (effects & StopsHere) ? word
                                                       : QStringLiteral("PETSTX"));
        QCOMPARE(e.DStatus, (effects & (KeepsResult | Reassigns)) ? word : QStringLiteral("PORTASSIG"));
        const double deadline = f.engine.now() + oledate::kOneMinute;
        const bool extended = (effects & Extends) || !(effects & StopsHere); // PETSTX behind it extends
        // Entry 2 is checked because an extension reaches the port's other entries too. After
        // "PETNAK", which extends nothing, its deadline still moves because "PETSTX" follows;
        // after a reassignment it is cleared instead.
        QCOMPARE(f.entry(2).RespDeadline == deadline, extended && !(effects & Reassigns));
        QCOMPARE(f.hub.sent.size(), (effects & SendsDelete) ? 1 : 0);
        QCOMPARE(e.QUe.Sent != sentBefore, bool(effects & MarksSent));
        const QStringList activity{"UpdateActivity(p01)", "UpdateActivity(z01)"};
        QCOMPARE(f.db.calls, (effects & Activity) ? activity : QStringList());
        // No row has both SendsDelete and Completes, so at most one of the two changes applies; a
        // reassigned entry stays in "UPDATE".
        QString state = QStringLiteral("UPDATE");
        if (effects & SendsDelete)
            state = QStringLiteral("WAITDONE");
        if (effects & Completes)
            state = QStringLiteral("DONE");
        QCOMPARE(e.QControl, state);
        if (effects & Completes)
            QCOMPARE(e.QUe.ComChannel, QStringLiteral("DELETE"));
        if (effects & Reassigns) {
            // Both entries of the port and network hold only "WAIT4PORT", already taken here.
            QCOMPARE(e.StatusOut, e.StatusIn);
            QCOMPARE(f.entry(2).StatusQ[0], QStringLiteral("WAIT4PORT"));
            QCOMPARE(f.entry(2).RespDeadline, 0.0);
        } else if (effects & Completes) {
            QCOMPARE(e.StatusQ[static_cast<std::size_t>(e.StatusOut)], word); // not taken
        } else {
            QCOMPARE(e.StatusOut, e.StatusIn);
        }
    }

    // A delete acknowledgement moves the entry only while it waits for one.
    void deleteAcknowledgement_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<QString>("line");
        QTest::newRow("WAITDONE") << "WAITDONE"
                                  << "DONE"
                                  << "SOSU: Client delete acknowledgement 42 message to be removed from Q";
        QTest::newRow("WAITDELETE")
            << "WAITDELETE"
            << "WAITBACKUP"
            << "SOSU: Client sent a delete42 message to be reassigned. Control type was WAITDELETE";
        // Late: the message was already moved on (or is being delivered); it is not taken back.
        QTest::newRow("UPDATE")
            << "UPDATE"
            << "UPDATE"
            << "SOSU: Client delete acknowledgement 42 not awaited, ignored. Control type is UPDATE";
        QTest::newRow("WAIT") << "WAIT"
                              << "WAIT"
                              << "SOSU: Client delete acknowledgement 42 not awaited, ignored. Control type is WAIT";
    }
    // Each case queues a word behind the acknowledgement, and the last check finds it still at the
    // read position: an acknowledgement ends the run whether or not it was awaited.
    void deleteAcknowledgement()
    {
        QFETCH(QString, state);
        QFETCH(QString, stateAfter);
        QFETCH(QString, line);
        StatusFixture f;
        f.reporting().QControl = state;
        f.report({QStringLiteral("MESSDELETED"), QStringLiteral("PETSTX")});
        SwitchOnStatusUpdate(f.engine, 1);
        QCOMPARE(f.reporting().QControl, stateAfter);
        QCOMPARE(f.log(), QStringList{QStringLiteral("42|") + line});
        QCOMPARE(f.reporting().StatusQ[static_cast<std::size_t>(f.reporting().StatusOut)], QStringLiteral("PETSTX"));
    }

    // The order of the words matters: "PETACK" sends the DELETE and sets "WAITDONE", so the
    // "MESSDELETED" taken next in the same call finds an entry that waits for it and finishes it.
    // Arriving in "UPDATE" it would be ignored.
    void acceptedThenAcknowledged()
    {
        StatusFixture f;
        f.report({QStringLiteral("PETSTX"), QStringLiteral("PETACK"), QStringLiteral("MESSDELETED")});
        SwitchOnStatusUpdate(f.engine, 1);
        const QEntryType &e = f.reporting();
        QCOMPARE(f.log(), (QStringList{"42|[s07] [1] Message status is [PETSTX]\t[p01]",
                                       "42|[s07] [1] Message status is [PETACK]\t[p01]",
                                       "42| SDC: Send a DELETE to client. Message terminated",
                                       "42|SOSU: Client delete acknowledgement 42 message to be removed from Q"}));
        QCOMPARE(e.DStatus, QStringLiteral("PETACK"));
        QCOMPARE(e.QUe.Sent, f.engine.now());
        QCOMPARE(f.hub.sent.size(), 1);
        QCOMPARE(f.hub.sent[0].target, QStringLiteral("p01"));
        QCOMPARE(e.QControl, QStringLiteral("DONE"));
        QCOMPARE(e.StatusOut, e.StatusIn);
    }

    // Three bad responses are tolerated without a log line and the fourth reassigns the message.
    // The count lives in engine.vars.BadRespCount, so it carries over from one call to the next,
    // and the reassignment sets it back to 0.
    void badModemResponses()
    {
        StatusFixture f;
        f.report({QStringLiteral("MODEMBADRESP"), QStringLiteral("MODEMBADRESP"), QStringLiteral("MODEMBADRESP")});
        SwitchOnStatusUpdate(f.engine, 1);
        QVERIFY(f.log().isEmpty());
        QCOMPARE(f.reporting().QUe.status, QStringLiteral("MODEMBADRESP"));
        f.report({QStringLiteral("MODEMBADRESP")});
        SwitchOnStatusUpdate(f.engine, 1);
        const QStringList log = f.log();
        // A failed check leaves the test function here, so first() is not reached with an empty
        // list.
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first(),
                 QStringLiteral("42|[s07] [1] Modem failing. Status is [MODEMBADRESP] Message reassigned[p01]"));
        QCOMPARE(f.reporting().QUe.status, QStringLiteral("WAIT4PORT"));
        QCOMPARE(f.engine.vars.BadRespCount, 0);
    }

    // A report without a word is passed over; it does not hold up the words behind it.
    void emptyWordIsPassedOver()
    {
        StatusFixture f;
        f.report({QString(), QStringLiteral("PETACK")});
        SwitchOnStatusUpdate(f.engine, 1);
        const QStringList log = f.log();
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first(), QStringLiteral("42|[s07] [1] SOSU: Empty status word passed over"));
        QCOMPARE(f.reporting().DStatus, QStringLiteral("PETACK"));
        QCOMPARE(f.reporting().StatusOut, f.reporting().StatusIn);
    }

    void emptyRingDoesNothing()
    {
        StatusFixture f;
        // report() is not used in this test, so log lines from the setup have to be cleared here.
        f.clearLog();
        const QString status = f.reporting().QUe.status;
        SwitchOnStatusUpdate(f.engine, 1);
        QVERIFY(f.log().isEmpty());
        QCOMPARE(f.reporting().QUe.status, status);
    }
};

QTEST_GUILESS_MAIN(TestStatusHandling)
#include "tst_statushandling.moc"
