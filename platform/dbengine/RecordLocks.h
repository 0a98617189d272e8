// The record locks of one data folder, shared by every process that opens it: the desktop
// programs' in-process engines and a server over the same folder all see the same locks.
//
// The locks live in a small database of the folder (.recordlocks.db), one row per locked record:
// the table's scope, the row's key, the holder and the holder's session. A holder is one engine
// of one process; while it lives it keeps an advisory lock (flock) on a file of its own in the
// folder's .lockholders/ folder. A lock whose holder's file is no longer locked belongs to a
// process that died: the first one that meets it removes every lock of that holder.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <set>

namespace corvane::dbengine {

class RecordLocks {
public:
    /// The locks of `dataFolder` as one new holder sees them. Nothing is touched in the folder
    /// until the first call that needs the lock table.
    explicit RecordLocks(QString dataFolder);
    /// Releases every lock of this holder and lets its holder file go.
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    /// Takes the lock of row `key` in `scope` for `session` (again is fine); false when another
    /// session, of this holder or of any live process, holds it. Throws EnxDatabaseError when
    /// the lock table cannot be reached.
    bool Take(const QString& scope, std::int64_t key, std::uint64_t session);
    /// True when a session other than `session` holds the lock of the row.
    bool HeldByOther(const QString& scope, std::int64_t key, std::uint64_t session);
    /// The keys of `scope` whose locks sessions other than `session` hold.
    std::set<std::int64_t> KeysHeldByOthers(const QString& scope, std::uint64_t session);
    /// Releases the session's lock of a row; no lock is fine.
    void Release(const QString& scope, std::int64_t key, std::uint64_t session);
    /// Releases every lock of the session.
    void ReleaseSession(std::uint64_t session);

    /// This holder's name in the lock table (made when the table is first used; empty before).
    QString Holder() const;

    struct State;

private:
    std::unique_ptr<State> d_;
};

} // namespace corvane::dbengine
