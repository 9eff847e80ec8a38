#pragma once

#include "tests/support/EngineFixture.h"

#include <QStringList>

namespace zax {

// An engine on fakes with a queue of `queueSize` + 1 entries, and helpers to put messages in
// the states the routing steps take.
struct RoutingFixture : EngineFixture {
    explicit RoutingFixture(int queueSize = 20) { createQueue(queueSize); }

    // A live new message for `number`, as the dispatcher leaves it: "GROUPCHECK", port class
    // "INPUTQ", created now, with identifier `messId`.
    int queueMessage(const QString &number, const QString &destination = QString(),
                     const QString &source = QStringLiteral("k02"), std::int32_t messId = 42)
    {
        const int i = engine.InputQ.GetFreeQSlot();
        QEntryType &e = entry(i);
        e.QControl = QStringLiteral("GROUPCHECK");
        MessageType &m = e.QUe;
        m.MessId = messId;
        m.Created = engine.now();
        m.source = source;
        m.destination = destination;
        m.Number = number;
        m.Message = QStringLiteral("Call base");
        m.Hash = QStringLiteral("h1");
        m.InterfaceAddress = QStringLiteral("10.0.0.9:7100");
        m.Machine = QStringLiteral("DESK7");
        m.ComChannel = QStringLiteral("NEWMESS");
        m.EventLog = QStringLiteral("10:15:30");
        return i;
    }
    // The same message in `state` (for the later steps).
    int queueIn(const QString &state, const QString &number, const QString &destination = QString())
    {
        const int i = queueMessage(number, destination);
        entry(i).QControl = state;
        return i;
    }

    // The live entries other than `except`, in index order.
    QList<int> liveEntries(QList<int> except = {}) const
    {
        QList<int> live;
        for (int i = 0; i <= engine.InputQ.QueueSize; ++i)
            if (!engine.InputQ.entry(i).Empty && !except.contains(i))
                live.append(i);
        return live;
    }
    // The texts of the internal error messages queued (entries for "ERRORGROUP" created by
    // the switch).
    QStringList errorMessages() const
    {
        QStringList texts;
        for (int i : liveEntries())
            if (engine.InputQ.entry(i).QUe.Number == QLatin1String("ERRORGROUP") &&
                engine.InputQ.entry(i).QUe.source == QLatin1String("s01"))
                texts.append(engine.InputQ.entry(i).QUe.Message);
        return texts;
    }
    // Whether a log line "<id>|<text>" was written.
    bool logged(const QString &line) { return log().contains(line); }
};

} // namespace zax
