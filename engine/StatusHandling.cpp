#include "engine/StatusHandling.h"

#include "engine/Reassignment.h"
#include "engine/RoutingSteps.h"

#include <QList>
#include <QStringList>

namespace zax {

namespace {

// What a word does, step by step, in the order of its row.
enum class Step {
    Log,           // the row's line
    Extend,        // ExtendPortTimeouts(Port)
    KeepResult,    // DStatus = the word
    Delete,        // SendDeleteClient
    DeleteAndDone, // ComChannel "DELETE", QControl "DONE": the completion step takes it
    MarkSent,      // Sent = now
    Activity,      // UpdateActivity(Port), then UpdateActivity("z01")
};

// How the drain goes on after a word.
enum class EndMark {
    None,            // next word
    ExitImmediately, // stop after this word
    ExitReassign,    // DStatus = the word, the port's messages are taken back, stop
    Completed,       // stop without taking the word: the entry is completed and cleared
};

// A line: "[source] [entry] " + lead + "[word]" (when shown) + middle + "[port]" (when shown).
struct LineForm {
    const char *lead;
    bool showWord;
    const char *middle;
    bool showPort;
};

constexpr LineForm kComPortUnavailable{"Client Com Port Unavailable", false, "", false};
constexpr LineForm kStatusIs{"Message status is ", true, "\t", true};
constexpr LineForm kFailed{"Message status is ", true, " FAILED. Reassign ", true};
constexpr LineForm kCompleted{"Message status is ", true, " COMPLETED ", true};
constexpr LineForm kRejected{"Message message rejected", false, "", false};
constexpr LineForm kPetWarning{"PET warning Message status is ", true, "\t", true};
constexpr LineForm kPetFailed{"PET Failed. Message reassigned ", false, "", true};
constexpr LineForm kClientEot{"Message client EOT ", false, "", true};
constexpr LineForm kModemReassigned{"Modem failing. Status is ", true, " Message reassigned", true};
constexpr LineForm kModemFailing{"Modem failing. Status is ", true, "\t", true};
constexpr LineForm kModemUpdate{"Modem Update. Status is ", true, "\t", true};
constexpr LineForm kQueueUpdate{"QUEUE Update. Status is ", true, "\t", true};
constexpr LineForm kUnknown{"SOSQ: UNKNOWN Message status is ", true, "\t", true};

struct ClientWordRow {
    QStringList words;
    QList<Step> steps;
    LineForm line;
    EndMark end;
};

// The client words, first matching row decides; exact, case-sensitive comparison.
// "MESSDELETED" and "MODEMBADRESP" depend on the entry's state and on a count: see below.
const QList<ClientWordRow> &clientWordTable()
{
    using enum Step;
    static const QList<ClientWordRow> table{
        {{"NOSERIALPORT"}, {Log}, kComPortUnavailable, EndMark::ExitReassign},
        {{"BEGINPET", "PETSTX", "SMSSTX", "SMSBUSY", "BUSY", "PETID=", "PETLOGON"},
         {Extend, Log},
         kStatusIs,
         EndMark::None},
        {{"PETACK", "SMSACC"}, {Log, KeepResult, Extend, Delete, MarkSent, Activity}, kStatusIs, EndMark::None},
        {{"SMSFAIL", "wSMSFAIL", "wHTTPFAIL"}, {Log}, kFailed, EndMark::ExitReassign},
        {{"SMSACK", "wHTTPOK", "NSMSACC"},
         {Log, KeepResult, Extend, DeleteAndDone, MarkSent, Activity},
         kCompleted,
         EndMark::Completed},
        {{"PETREJ", "SMSREJ"}, {Extend, KeepResult, Log, Delete, Activity}, kRejected, EndMark::None},
        {{"PETNAK", "PETLOGFAIL", "PETCRFAIL"}, {Log}, kPetWarning, EndMark::None},
        {{"PETBUSY"}, {Extend, KeepResult, Log}, kPetWarning, EndMark::None},
        {{"PETFAIL"}, {Log}, kPetFailed, EndMark::ExitReassign},
        {{"PETEOT"}, {Extend, Log}, kClientEot, EndMark::None},
        {{"PETDONE", "PETNORESP"}, {}, kUnknown, EndMark::None},
        {{"NOMODEM", "MODEMFAILCONN", "MODEMFAILDIAL"}, {Log}, kModemReassigned, EndMark::ExitReassign},
        {{"MODEMNODIALTONE"}, {Log}, kModemFailing, EndMark::None},
        {{"MODEMONHOOK", "FACTORYOK", "MODEMINITOK", "MODEMCONN", "MODEMWAITHANG", "MODEMHANGOK"},
         {Log},
         kModemUpdate,
         EndMark::None},
        {{"MODEMBUSY", "MODEMPICOBUSY"}, {KeepResult, Log}, kModemUpdate, EndMark::None},
        {{"WAIT4PORT", "QUEDELETE", "WAITDELETE"}, {Log}, kQueueUpdate, EndMark::None},
    };
    return table;
}

const ClientWordRow &unknownWordRow()
{
    static const ClientWordRow row{{}, {Step::Log}, kUnknown, EndMark::None};
    return row;
}

const ClientWordRow &rowFor(const QString &w)
{
    for (const ClientWordRow &row : clientWordTable())
        if (row.words.contains(w))
            return row;
    return unknownWordRow();
}

QString linePrefix(const QEntryType &e, int i)
{
    return QStringLiteral("[") + e.QUe.source + QStringLiteral("] [") + QString::number(i) + QStringLiteral("] ");
}

QString clientWordLine(const QEntryType &e, int i, const QString &w, const LineForm &form)
{
    QString line = linePrefix(e, i) + QLatin1String(form.lead);
    if (form.showWord)
        line += QLatin1Char('[') + w + QLatin1Char(']');
    line += QLatin1String(form.middle);
    if (form.showPort)
        line += QLatin1Char('[') + e.Port.text() + QLatin1Char(']');
    return line;
}

void runStep(EngineContext &engine, int i, const QString &w, const ClientWordRow &row, Step step)
{
    QEntryType &e = engine.InputQ.entry(i);
    switch (step) {
    case Step::Log:
        logForEntry(engine, i, clientWordLine(e, i, w, row.line));
        break;
    case Step::Extend:
        ExtendPortTimeouts(engine, e.Port);
        break;
    case Step::KeepResult:
        e.DStatus = w;
        break;
    case Step::Delete:
        SendDeleteClient(engine, i);
        break;
    case Step::DeleteAndDone:
        e.QUe.ComChannel = QStringLiteral("DELETE");
        e.QControl = QStringLiteral("DONE");
        break;
    case Step::MarkSent:
        e.QUe.Sent = engine.now();
        break;
    case Step::Activity:
        engine.gateways.clientState.UpdateActivity(e.Port);
        engine.gateways.clientState.UpdateActivity(QStringLiteral("z01"));
        break;
    }
}

// A delete acknowledgement moves the entry on only while it waits for one. Arriving in any
// other state it is late: the message has already been moved (to a backup port, perhaps
// sent there), and taking it back would send it again.
EndMark deleteAcknowledged(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    const QString id = QString::number(e.QUe.MessId);
    const QString before = e.QControl;
    if (before == QLatin1String("WAITDONE")) {
        logForEntry(engine, i,
                    QStringLiteral("SOSU: Client delete acknowledgement ") + id +
                        QStringLiteral(" message to be removed from Q"));
        e.QControl = QStringLiteral("DONE");
    } else if (before == QLatin1String("WAITDELETE")) {
        e.QControl = QStringLiteral("WAITBACKUP");
        logForEntry(engine, i,
                    QStringLiteral("SOSU: Client sent a delete") + id +
                        QStringLiteral(" message to be reassigned. Control type was ") + before);
    } else {
        logForEntry(engine, i,
                    QStringLiteral("SOSU: Client delete acknowledgement ") + id +
                        QStringLiteral(" not awaited, ignored. Control type is ") + before);
    }
    return EndMark::ExitImmediately;
}

// Bad modem answers count across the whole switch; the fourth reassigns.
EndMark badModemResponse(EngineContext &engine, int i, const QString &w)
{
    std::int16_t &count = engine.vars.BadRespCount;
    ++count;
    if (count <= 3)
        return EndMark::None;
    logForEntry(engine, i, clientWordLine(engine.InputQ.entry(i), i, w, kModemReassigned));
    count = 0;
    return EndMark::ExitReassign;
}

EndMark actOnWord(EngineContext &engine, int i, const QString &w)
{
    if (w == QLatin1String("MESSDELETED"))
        return deleteAcknowledged(engine, i);
    if (w == QLatin1String("MODEMBADRESP"))
        return badModemResponse(engine, i, w);
    const ClientWordRow &row = rowFor(w);
    for (Step step : row.steps)
        runStep(engine, i, w, row, step);
    return row.end;
}

void advance(QEntryType &e)
{
    e.StatusOut = static_cast<std::int16_t>((e.StatusOut + 1) % QEntryType::kStatusSlots);
}

} // namespace

void SwitchOnStatusUpdate(EngineContext &engine, int i)
{
    for (;;) {
        QEntryType &e = engine.InputQ.entry(i);
        if (e.StatusOut == e.StatusIn)
            return;
        const QString w = e.StatusQ[static_cast<std::size_t>(e.StatusOut)];
        if (w.isEmpty()) {
            // A report without a word: passed over, so the words behind it are not held up.
            logForEntry(engine, i, linePrefix(e, i) + QStringLiteral("SOSU: Empty status word passed over"));
            advance(e);
            continue;
        }
        e.QUe.status = w;
        switch (actOnWord(engine, i, w)) {
        case EndMark::None:
            advance(e);
            break;
        case EndMark::ExitImmediately:
            advance(e);
            return;
        case EndMark::ExitReassign:
            e.DStatus = w;
            ReAllocateMessPort(engine, e.Port, e.QUe.destination);
            advance(e);
            return;
        case EndMark::Completed:
            return;
        }
    }
}

} // namespace zax
