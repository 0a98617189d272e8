// Durable commits without one disk flush per commit. A connection in this mode runs with
// synchronous=NORMAL, so SQLite writes a commit to the WAL without flushing it; before the
// commit returns (SQLite's WAL hook, after the write lock is released) the WAL file is flushed.
// Commits of every connection of the process that finished while one flush ran share the next
// one (group commit): with many desktops writing, the disk's flush time no longer caps the
// number of commits per second. The hook also takes over SQLite's automatic checkpoints and
// keeps the log bounded.
#pragma once

struct sqlite3;

namespace corvane::dbengine {

/// Takes over SQLite's automatic checkpoints on `db`, cutting a log that a runaway write made
/// large back to nothing once it is checkpointed. With `groupSync` every commit is also durable
/// (it survives a power cut) before it returns. `busyTimeOutMs` is the connection's busy
/// time-out, put back after a cut.
void EnableWalHook(sqlite3* db, bool groupSync, int busyTimeOutMs);

} // namespace corvane::dbengine
