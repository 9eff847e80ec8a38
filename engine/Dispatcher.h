#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// The entry point of every message text that arrives from the hub. Reads the text and acts
// on its control word (compared exactly, letter case included):
//   "NEWMESS"      takes the message into a free queue entry ("GROUPCHECK")
//   "UPDATE"       puts the client's status word on the entry's ring; a message that is not
//                  queued is sent back to its sender as "DELETE"
//   "MESSDELETED"  puts "MESSDELETED" on the entry's ring
//   "DELETE"       frees the entry without archiving it
//   "DONE"         shown only
//   "READY", "UNAVAIL", "WATCHDOG"  the client's row in the database
// Any other word: nothing beyond reading. True only when a new message was queued.
// Traps nothing: a text that cannot be read throws ZaxError before anything changes.
bool AddInputQStatus(EngineContext &engine, const QString &srce);

} // namespace zax
