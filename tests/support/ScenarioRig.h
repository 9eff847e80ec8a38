#pragma once

#include "database/DatabaseGateway.h"
#include "engine/Engine.h"
#include "log/SystemLog.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/SettingsFile.h"
#include "tests/support/DbFixture.h"
#include "tests/support/FakeDelivery.h"
#include "tests/support/RecordingHubSender.h"
#include "tests/support/RecordingView.h"

#include <QList>
#include <QStringList>

namespace zax::testsupport {

// The client watchdog grid kept in memory (the scenarios only need it to exist).
class ScenarioGrid final : public WatchdogGrid {
public:
    void setColumnCount(int) override {}
    void setColumnWidth(int, int) override {}
    int rowCount() const override { return int(cells_.size()); }
    void setRowCount(int rows) override { cells_.resize(rows, QStringList(kColumns, QString())); }
    QString text(int row, int col) const override { return cells_.at(row).at(col); }
    void setText(int row, int col, const QString &text) override { cells_[row][col] = text; }
    void setBackColour(int, int, GridColour) override {}
    void setCurrentCell(int, int) override {}

private:
    QList<QStringList> cells_{QStringList(kColumns, QString())};
};

class IgnoredWarnings final : public WatchdogWarnings {
public:
    void AddWatchdogWarning(bool, const QString &) override {}
};

// Where the completion step's receipts go: the in-memory double of the rig, or a real
// receipt store a scenario plugs in (ScenarioRig::sendReceiptsTo).
class ReceiptRelay final : public ReceiptStore {
public:
    explicit ReceiptRelay(ReceiptStore &store) : store_(&store) {}
    void setStore(ReceiptStore &store) { store_ = &store; }
    void StoreXMLPacket(std::int32_t messId, const QString &pagerPin, const QString &messageHash,
                        const QString &machineName, const QString &ackAddress, std::int16_t errorNo,
                        const QString &statusText, double deliveredDateTime, bool deliveredSuccess,
                        double timeRequested) override
    {
        store_->StoreXMLPacket(messId, pagerPin, messageHash, machineName, ackAddress, errorNo, statusText,
                               deliveredDateTime, deliveredSuccess, timeRequested);
    }

private:
    ReceiptStore *store_;
};

// One packet the switch handed to the hub, read back.
struct SentMessage {
    QString target;
    MessageType message;
};

// The switch engine on the real database gateway over a demo-seeded test database: the
// test moves the clock, feeds arriving texts to the dispatcher and runs one routing pass
// per simulated second, as the queue timer does. The hub records every packet and can be
// told to refuse them (hub.accept). This switch is s01 with the seed's configuration.
class ScenarioRig {
public:
    // The engine shows on `view` unless `window` is given, and the database hits on
    // `hitsWindow` when given: a benchmark of the real main window passes it as both.
    explicit ScenarioRig(TestEngine engine, EngineView *window = nullptr, DatabaseView *hitsWindow = nullptr);

    // A new message as a source sends it: created now, control word "NEWMESS".
    MessageType newMessage(std::int32_t messId, const QString &source, const QString &number, const QString &text,
                           const QString &network = {}) const;
    // The text of `m` reaches the switch.
    void arrive(const MessageType &m);
    // Client `device` echoes the last message it was sent with id `messId`, carrying
    // `word`: a status report ("UPDATE"), or with word "MESSDELETED" the delete's
    // acknowledgement.
    void report(const QString &device, std::int32_t messId, const QString &word);
    // The device announces itself ("READY" / "UNAVAIL").
    void announce(const QString &device, const QString &controlWord);
    // One second passes and the routing pass runs; `seconds` times.
    void tick(int seconds = 1);

    // Every packet sent so far, read back; `sentSince(n)` those after the first n.
    QList<SentMessage> sent() const;
    QList<SentMessage> sentSince(qsizetype n) const;
    // The packets to `target` (three characters).
    QList<SentMessage> sentTo(const QString &target) const;
    // Every log line so far, as "<id>|<text>"; the texts only.
    QStringList logLines();
    QStringList logTexts();
    // The archive row of the message, as the test's own connection reads it; empty for none.
    RowSet archiveRow(std::int32_t messId);
    int archiveRows();
    // A ZAXClient column of the device.
    QString clientColumn(const QString &device, const QString &column);
    // The live entry holding the message; -1 for none.
    int entryOf(std::int32_t messId) const { return engine.InputQ.FindInQ(messId); }
    QEntryType &entry(int i) { return engine.InputQ.entry(i); }
    // Live entries whose message has this Number and destination; their message ids.
    QList<std::int32_t> liveIds(const QString &number, const QString &network) const;
    int liveCount() const;
    // Receipts of completed messages go to `store` from now on, not to `receipts`.
    void sendReceiptsTo(ReceiptStore &store) { receiptRelay.setStore(store); }

    TestDatabase db;
    SettingsFile settings;
    TestClock clock;
    SystemLog log;
    CapturedLog captured;
    ScenarioGrid grid;
    IgnoredWarnings warnings;
    ScriptedPrompt prompt;
    DatabaseGateway gateway;
    RecordingHubSender hub;
    RecordingView view;
    FakeDelivery receipts; // only its receipt store is used
    ReceiptRelay receiptRelay{receipts};
    EngineContext engine;
};

// A message text read back into its record (default regional formats).
MessageType readMessageText(const QString &text);

} // namespace zax::testsupport
