#include "platform/dbengine/GroupSync.h"

#include <QByteArray>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::dbengine {

namespace {

// SQLite's own automatic checkpoint threshold, which a WAL hook of our own replaces.
constexpr int CheckpointPages = 1000;
// A log of this many pages (64 MiB of 4 KiB pages) is cut back as soon as it can be.
constexpr int ShrinkPages = 16384;

void flush(const QByteArray& path, ino_t* lastInode) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return; // no WAL: everything is in the database file, which a checkpoint flushed
    struct stat info {};
    ::fstat(fd, &info);
    ::fdatasync(fd);
    ::close(fd);
    if (info.st_ino != *lastInode) {
        // A new WAL file: its name must survive a power cut too.
        const qsizetype slash = path.lastIndexOf('/');
        const int dir =
            ::open(slash > 0 ? path.left(slash).constData() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        *lastInode = info.st_ino;
    }
}

// One WAL file's flushes: a commit waits for a flush that began after it was written.
class WalFile {
public:
    explicit WalFile(QByteArray path) : path_(std::move(path)) {}

    void SyncCommit() {
        std::unique_lock lock(mutex_);
        const std::uint64_t mine = ++written_;
        while (flushed_ < mine) {
            if (flushing_) {
                changed_.wait(lock);
                continue;
            }
            flushing_ = true;
            const std::uint64_t covered = written_;
            lock.unlock();
            flush(path_, &inode_);
            lock.lock();
            flushing_ = false;
            flushed_ = covered;
            changed_.notify_all();
        }
    }

private:
    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    std::uint64_t flushed_ = 0;
    bool flushing_ = false;
    ino_t inode_ = 0; // of the WAL last flushed (only the flushing thread touches it)
};

WalFile& walFile(const QByteArray& path) {
    static std::mutex registryMutex;
    static QHash<QByteArray, std::shared_ptr<WalFile>> files;
    std::lock_guard lock(registryMutex);
    auto& file = files[path];
    if (!file)
        file = std::make_shared<WalFile>(path);
    return *file;
}

// The hook's data: the connection's busy time-out (ms) shifted left once, the lowest bit set
// when commits are flushed (group sync).
void* hookData(bool groupSync, int busyTimeOutMs) {
    return reinterpret_cast<void*>((std::intptr_t(std::max(0, busyTimeOutMs)) << 1) | (groupSync ? 1 : 0));
}

int afterCommit(void* data, sqlite3* db, const char* schema, int pages) {
    const auto bits = reinterpret_cast<std::intptr_t>(data);
    if (bits & 1) {
        const char* file = sqlite3_db_filename(db, schema);
        if (file && *file)
            walFile(QByteArray(file) + "-wal").SyncCommit();
    }
    if (pages >= CheckpointPages) {
        int logged = 0;
        int copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        // A runaway write left a log far beyond its bound: once every frame of it is back in
        // the database, the log is cut to nothing, unless a reader still needs it (no waiting:
        // the committing session's busy time-out is off meanwhile). The journal size limit
        // cuts it at the next writer otherwise.
        if (rc == SQLITE_OK && pages >= ShrinkPages && logged == copied) {
            sqlite3_busy_handler(db, nullptr, nullptr);
            sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_busy_timeout(db, int(bits >> 1));
        }
    }
    return SQLITE_OK;
}

} // namespace

void EnableWalHook(sqlite3* db, bool groupSync, int busyTimeOutMs) {
    sqlite3_wal_hook(db, &afterCommit, hookData(groupSync, busyTimeOutMs));
}

} // namespace corvane::dbengine
