#pragma once

#include "log/SystemLog.h"
#include "engine/Engine.h"
#include "platform/Clock.h"
#include "tests/support/FakeDelivery.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/FakeRouting.h"
#include "tests/support/RecordingHubSender.h"
#include "tests/support/RecordingView.h"

#include <QStringList>

namespace zax {

// Every log line written out, as "<id>|<text>".
class LogRecorder final : public LogOutput {
public:
    QStringList lines;
    void writeLine(const QString &id, const QString &text) override { lines.append(id + QLatin1Char('|') + text); }
};

// An engine on fakes: test clock at 17/12/2026 10:15:30, default regional formats, this
// switch "s01". The queue is not created; createQueue() does it.
struct EngineFixture {
    TestClock clock;
    SystemLog systemLog;
    LogRecorder logged;
    FakeGateway db;
    FakeRouting routing;
    FakeDelivery delivery;
    RecordingHubSender hub;
    RecordingView view;
    EngineContext engine{
        clock, RegionalFormats(), systemLog, EngineGateways{db, db, db, routing, delivery, delivery}, hub,
        view,  delivery};

    EngineFixture();

    // Creates the queue with `queueSize` as its highest index.
    void createQueue(int queueSize);
    // Writes out every queued log line and answers all lines written so far.
    QStringList log();
    // Writes out and forgets every line logged so far.
    void clearLog();
    QEntryType &entry(int i) { return engine.InputQ.entry(i); }
    // The queue entries the queue view's activity list names, in slot order.
    QList<int> listedEntries() const;
    // A message text as a client would send it (regional formats of the fixture).
    QString text(const MessageType &m) const { return m.ConCatMe(engine.formats); }
};

} // namespace zax
