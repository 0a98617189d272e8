// Advisory locks on a data folder, so that its owners are known and its commits stay whole.
//
// The lock model, all of it flock(2) locks on files in the folder, which the kernel drops when
// their process dies (a stale lock file is simply taken over):
// - corvane-owners.lock: every process that has the folder open through the in-process engine
//   (the desktop programs on the same-machine transport, corvane-sql --data, and a server, which
//   runs the same engine) holds a shared lock on it for as long as it has the folder open. The
//   folder's owners are the holders of that lock; any number of them share the folder.
// - corvane-dbserver.lock: a server holds it exclusively for as long as it runs, with its
//   process id written inside. A second server on the same folder is refused at once, named
//   the folder and the holder; desktop programs never take it, so they share a served folder.
// - corvane-recovery.lock: recovery of interrupted commits over several databases runs under
//   it, exclusively, one process at a time.
// - corvane-commits.lock and .commits/: a commit over several databases marks itself (see
//   CommitGate in MultiFileCommit.h) for as long as its files may disagree; a reader that finds
//   a mark waits for the commit or, when its writer died, finishes it before it reads.
#pragma once

#include <QString>

namespace corvane::dbengine {

class DataFolderLock {
public:
    enum class Kind {
        Serve,    ///< exclusive, not waited for: one server per folder
        Recovery, ///< exclusive, waited for up to a bound
        Share     ///< shared by every process that has the folder open
    };
    /// Takes the lock of `kind` on `folder`. Throws EnxDatabaseError when another process holds
    /// a server lock (naming the folder and that process) or the lock file cannot be made. A
    /// shared or recovery lock on a read-only folder is taken through a lock file already there,
    /// and holds nothing where there is none (nothing can be written there either).
    DataFolderLock(const QString& folder, Kind kind);
    /// Releases the lock.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// The lock file.
    const QString& Path() const noexcept { return path_; }
    /// False when a lock could not be held on a read-only folder.
    bool Held() const noexcept { return fd_ >= 0; }

private:
    QString path_;
    int fd_ = -1;
};

} // namespace corvane::dbengine
