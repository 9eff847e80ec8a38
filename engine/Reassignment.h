#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// Taking messages back from a client, and the delete commands that tell a client to drop a
// message. The scans run over the live entries in ascending order and compare the port as
// its three-character field and the network exactly.

// Every live entry of `port` for `network` is marked "WAIT4PORT" in place (ring emptied and
// holding that word only, no response deadline) and keeps its state, so an "UPDATE" entry is
// moved to the backup network by its next re-check. Entries waiting for a delete
// acknowledgement or finished ("WAITDELETE", "WAITDONE", "DONE") are left alone: their
// client has already been told to drop them, or they are delivered.
void ReAllocateMessPort(EngineContext &engine, const QString &port, const QString &network);

// The same, and each message's client gets a DELETE command; the entries go at once to
// "WAITBACKUP" (Attempts 1) for the backup allocation of the next pass.
void ReAllocateMessBackUpPort(EngineContext &engine, const QString &port, const QString &network);

// Tells entry `i`'s client to drop the message because the switch has finished with it:
// "WAITDONE" for 10 s; without a port "DONE" with DStatus "QUEDELETE" (nothing sent).
void SendDeleteClient(EngineContext &engine, int i);

// Tells entry `i`'s client to drop the message before it is reassigned: "WAITDELETE"; without
// a port "DONE" with DStatus "QUEDELETE".
void SendDeleteReassignClient(EngineContext &engine, int i);

// True unless a live entry other than one in "WAITDELETE" still uses `port` for `network`.
bool PortNetIdle(const EngineContext &engine, const QString &port, const QString &network);

// Every live entry of `device` that has a response deadline gets now + 1 minute; entries
// without one keep none.
void ExtendPortTimeouts(EngineContext &engine, const QString &device);

// Does nothing; the hub link calls it at points where nothing is to be done.
template <typename T> void NullProc(const T &)
{}

} // namespace zax
