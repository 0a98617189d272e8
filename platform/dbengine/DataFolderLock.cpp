#include "platform/dbengine/DataFolderLock.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace corvane::dbengine {

namespace {

// How long recovery waits for another process's recovery of the same folder.
constexpr int RecoveryWaitMs = 30000;

QString holderOf(int fd) {
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    const QString pid = QString::fromLatin1(text, n > 0 ? int(n) : 0).trimmed();
    return pid.isEmpty() ? QStringLiteral("unknown") : pid;
}

QString lockFileOf(const QString& folder, DataFolderLock::Kind kind) {
    switch (kind) {
    case DataFolderLock::Kind::Serve:
        return folder + QStringLiteral("/corvane-dbserver.lock");
    case DataFolderLock::Kind::Recovery:
        return folder + QStringLiteral("/corvane-recovery.lock");
    case DataFolderLock::Kind::Share:
        break;
    }
    return folder + QStringLiteral("/corvane-owners.lock");
}

} // namespace

DataFolderLock::DataFolderLock(const QString& folder, Kind kind) : path_(lockFileOf(folder, kind)) {
    const QByteArray path = QFile::encodeName(path_);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 && ((kind == Kind::Share && errno == EACCES) || (kind != Kind::Serve && errno == EROFS))) {
        // Taking a lock needs no writing: a lock file that is there is locked read-only. Where
        // none can be made, nothing else can be written either (so there is nothing to guard),
        // and the databases say so.
        fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return;
    }
    if (fd_ < 0)
        throw EnxDatabaseError(QStringLiteral("The lock file %1 cannot be made: %2")
                                   .arg(path_, QString::fromLocal8Bit(std::strerror(errno))),
                               nxErrorCodes::General);
    if (kind == Kind::Serve) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const QString holder = holderOf(fd_);
            ::close(fd_);
            fd_ = -1;
            throw EnxDatabaseError(QStringLiteral("The data folder %1 is already served by another server "
                                                  "(process %2); one server serves a data folder.")
                                       .arg(folder, holder),
                                   nxErrorCodes::General);
        }
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.constData(), std::size_t(pid.size()), 0) < 0) {
            // The lock holds all the same; only the name of its holder is missing.
        }
        return;
    }
    if (kind == Kind::Share) {
        // Owners share the folder; only a process that holds it alone would stand in the way.
        while (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return; // no locking on this file system: the folder is shared unguarded, as before
            ::close(fd_);
            fd_ = -1;
            throw EnxDatabaseError(
                QStringLiteral("The data folder %1 is held alone by another program.").arg(folder),
                nxErrorCodes::General);
        }
        return;
    }
    for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 20) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // no locking on this file system: recovery runs unguarded, as before
        if (waited >= RecoveryWaitMs) {
            ::close(fd_);
            fd_ = -1;
            throw EnxDatabaseError(
                QStringLiteral("Another program is still finishing interrupted transactions in %1 after %2 s")
                    .arg(folder)
                    .arg(RecoveryWaitMs / 1000),
                nxErrorCodes::General);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace corvane::dbengine
