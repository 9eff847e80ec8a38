#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// The ring of client status words of each queue entry (StatusQ, StatusIn, StatusOut): 31
// slots, empty when StatusIn equals StatusOut, so at most 30 words wait. Words are put in
// by AddStatus and taken, from StatusOut on, by the client status handling of the routing
// pass.

// Records status word `w` for entry `i` as UpdateStatusEventLog does and puts it into the
// ring. A ring already holding 30 words drops its oldest word (logged) to make room, so the
// latest reports are kept. Traps nothing.
void AddStatus(EngineContext &engine, int i, const QString &w);

// Empties entry `i`'s ring and forgets its last status word; status and EventLog stay.
void ClearStatusQ(EngineContext &engine, int i);

} // namespace zax
