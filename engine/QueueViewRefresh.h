#pragma once

#include "engine/Engine.h"

#include <QString>

#include <cstdint>

// The queue view of the main window's "Queue" tab and the queue dump. The view shows up to
// 25 queued messages, one fixed-width row each under a header row; which ones is kept in
// the engine's ActivityList (ids only). A message is listed when it enters the queue, its
// row goes at the first refresh after it left the queue, and free rows are filled with
// other live messages by FillActivityList. The rows are written through engine.view.
namespace zax {

// Lists the message of queue entry `i`, unless it is listed already, its id is 0 or every
// row is taken. An index outside the queue table throws ZaxError.
void AddActivityEntry(EngineContext &engine, int i);

// Fills every free slot with a live message not listed yet (in queue order), then
// RefreshQueueView.
void FillActivityList(EngineContext &engine);

// When slot `k` is free: lists the first live entry whose message is not listed yet. True
// when a message was listed. Entries whose id is 0 cannot be listed and are passed over.
bool FillActivityEntry(EngineContext &engine, int k);

// Rewrites the message rows from the current queue: shows as many rows as slots are used,
// writes the listed messages that are still queued into rows 1, 2, ... in slot order and
// frees the slots of the others. A row left by a message that has just gone is hidden at
// the next refresh. Then lets pending events run (timers, socket events, received texts):
// so whoever calls it must expect the dispatcher to have changed queue entries when it
// returns, a pass re-reads an entry after it, and the refresh may have run again inside
// itself (each run rewrites whole rows, so the last one leaves the view consistent).
void RefreshQueueView(EngineContext &engine);

// Shows the rows of the used slots and hides the rest; frees a slot holding id "0".
// Always true.
bool ShowActivityRows(EngineContext &engine);

// The first queue entry, 0 to QueueSize, whose message's MessId as decimal text is `key`
// (free entries too: their id 0 never matches a listed id); -1 for none.
std::int16_t FindQByMessID(const EngineContext &engine, const QString &key);

// Places the frames, counter boxes and the 26 rows of the "Queue" tab from the frames'
// current sizes, shows rows 1 to 25 and writes the header row. Run at start-up and by the
// main window's resize handler. The controls it places: frmeQueStatus and frmeQue; in the
// status frame txbInQSize, txbMaxInQ, txbDatabaseHits_0, txbDatabaseHits_1, txbOutgoingPkts
// and their labels lbInQSize ("Queue"), lbMaxInQ ("MaxQ"), lbDatabaseHits, lbOutgoingPkts;
// in the queue frame txbQueue_0 to txbQueue_25 (left 50, 290 high, one under the other).
void LayoutQueueView(EngineContext &engine);

// The header row: the column titles at the row's column widths.
QString QueueViewHeader();
// The row of queue entry `e`: 90 characters of fixed columns, then the message text.
QString QueueViewRow(const QEntryType &e);

// The queue dump: a line per live entry that carries a control word, between "Print Queue"
// with the time and "Print Queue Done". The queue log window shows it.
QString PrintQueue(const EngineContext &engine);

} // namespace zax
