// Advisory locks on a data folder, so that its owner is known.
//
// A server holds the folder's server lock (an exclusive flock on corvane-dbserver.lock, the
// holder's process id written inside) for as long as it runs: a second server on the same
// folder is refused at once, named the folder and the holder. The kernel drops the lock of a
// process that dies, so a stale lock file is simply taken over. Recovery of interrupted commits
// runs under the folder's recovery lock (corvane-recovery.lock), one process at a time.
#pragma once

#include <QString>

namespace corvane::dbengine {

class DataFolderLock {
public:
    enum class Kind {
        Serve,   ///< exclusive, not waited for: one server per folder
        Recovery ///< exclusive, waited for up to a bound
    };
    /// Takes the lock of `kind` on `folder`. Throws EnxDatabaseError when another process holds
    /// a server lock (naming the folder and that process) or the lock file cannot be made.
    DataFolderLock(const QString& folder, Kind kind);
    /// Releases the lock.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// The lock file.
    const QString& Path() const noexcept { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

} // namespace corvane::dbengine
