#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// The routing pass, once per queue tick while the hub link is connected: the queue ages,
// group expansion, user and network assignment, then the per-entry steps of every live
// entry. A failure is logged with the entry it concerns and the pass goes on with the next
// entry and the next step. A pass lets pending events run while it refreshes the queue
// view; a pass asked for while one runs does nothing.
void UpdateSwitch(EngineContext &engine);

// The per-entry walk: live count, expiry, then the independent and the client-response step
// of each live entry; the final live count is shown in txbInQSize.
void SwitchOnQControl(EngineContext &engine);

// TIQ of every live entry := now minus its message's Created.
void UpdateTIQ(EngineContext &engine);

// The hourly statistics line when it is due (with `databaseHits`, the text the database hit
// count shows), and the daily count line when that is due.
void DoStatsReport(EngineContext &engine, const QString &databaseHits);

// The daily line of the port use counts, then every count to 0.
void DoMessCountStats(EngineContext &engine);

// `s` without its blanks.
QString RemoveSpaces(const QString &s);

// Does nothing; the view timer calls it.
void NoOpProc();

// OutgoingPkts := 0.
void ResetMessCounts(EngineContext &engine);

} // namespace zax
