#include "platform/dbengine/RecordLocks.h"

#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/dbengine/SqliteSupport.h"
#include "platform/dbengine/StatementHandle.h"
#include "platform/os/MachineFacts.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::dbengine {
namespace {

const char* const lockDatabaseName = ".recordlocks.db";
const char* const holdersFolderName = ".lockholders";
// A holder file is made under this suffix, locked, and only then renamed into place, so that
// no one ever finds a holder file that is not locked yet.
const char* const newHolderSuffix = ".new";
constexpr int busyTimeOutMs = 10000;

[[noreturn]] void fail(const QString& what) {
    throw EnxDatabaseError(
        QStringLiteral("The record locks of the data folder could not be used: %1").arg(what),
        nxErrorCodes::General);
}

// True when the holder named by the file is alive: it keeps the file locked. A holder whose file
// is gone or free has died.
bool holderAlive(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    // A shared lock: checkers never stand in each other's way, only the holder's exclusive one.
    const bool alive = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return alive;
}

} // namespace

struct RecordLocks::State {
    QString folder;
    std::mutex mutex; // one caller at a time on the connection (sessions run on threads of their own)
    sqlite3* db = nullptr;
    int holderFd = -1;
    QString holder;
    QString holderPath;
    StatementHandle find, insert, remove, removeSession, removeHolder, ofScope;

    explicit State(QString f) : folder(std::move(f)) {}

    QString holdersFolder() const { return QDir(folder).filePath(QLatin1String(holdersFolderName)); }
    QString holderFile(const QString& name) const { return QDir(holdersFolder()).filePath(name); }

    void check(int rc, const char* what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(QStringLiteral("%1 (%2)").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
    }

    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

    void prepare(StatementHandle& st, const char* sql) { check(st.Prepare(db, QByteArray(sql)), sql); }

    // Opens the lock table and makes this holder's file, on first need.
    void open() {
        if (db)
            return;
        if (!EnsureOwnerOnlyFolder(folder) || !EnsureOwnerOnlyFolder(holdersFolder()))
            fail(QStringLiteral("the folder %1 cannot be written").arg(folder));
        makeHolderFile();
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(lockDatabaseName)));
        // Made owner-only before SQLite opens it; its journal files take the same permissions.
        if (const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
        const int rc = sqlite3_open_v2(
            path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            sqlite3_close(db);
            db = nullptr;
            fail(message);
        }
        try {
            sqlite3_busy_timeout(db, busyTimeOutMs);
            // The locks matter only while their holders live: a power cut ends every holder,
            // so the table need not survive one.
            // Readers then never wait for a writer; a folder where it cannot be switched on
            // (another process switching it at the same moment) works in the default mode.
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            exec("PRAGMA synchronous=OFF");
            exec(
                "CREATE TABLE IF NOT EXISTS RecordLock (Scope TEXT NOT NULL, RowKey INTEGER NOT NULL, "
                "Holder TEXT NOT NULL, Session INTEGER NOT NULL, PRIMARY KEY (Scope, RowKey)) WITHOUT ROWID");
            exec("CREATE INDEX IF NOT EXISTS RecordLockHolder ON RecordLock (Holder, Session)");
            prepare(find, "SELECT Holder, Session FROM RecordLock WHERE Scope = ?1 AND RowKey = ?2");
            prepare(
                insert,
                "INSERT OR REPLACE INTO RecordLock (Scope, RowKey, Holder, Session) VALUES (?1, ?2, ?3, ?4)");
            prepare(
                remove,
                "DELETE FROM RecordLock WHERE Scope = ?1 AND RowKey = ?2 AND Holder = ?3 AND Session = ?4");
            prepare(removeSession, "DELETE FROM RecordLock WHERE Holder = ?1 AND Session = ?2");
            prepare(removeHolder, "DELETE FROM RecordLock WHERE Holder = ?1");
            prepare(ofScope, "SELECT RowKey, Holder, Session FROM RecordLock WHERE Scope = ?1");
            sweep();
        } catch (...) {
            close();
            throw;
        }
    }

    void makeHolderFile() {
        const QString name = QStringLiteral("%1-%2")
                                 .arg(::getpid())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QString building = holderFile(name + QLatin1String(newHolderSuffix));
        const int fd =
            ::open(QFile::encodeName(building).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(QStringLiteral("the holder file %1 cannot be made").arg(building));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::rename(QFile::encodeName(building).constData(),
                     QFile::encodeName(holderFile(name)).constData()) != 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(building).constData());
            fail(QStringLiteral("the holder file %1 cannot be locked").arg(building));
        }
        holderFd = fd;
        holder = name;
        holderPath = holderFile(name);
    }

    // Removes what holders that died left: their files and their locks.
    void sweep() {
        const QStringList names = QDir(holdersFolder()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (name == holder || name.endsWith(QLatin1String(newHolderSuffix)))
                continue;
            if (!holderAlive(holderFile(name)))
                removeDeadHolder(name);
        }
    }

    void removeDeadHolder(const QString& name) {
        sqlite3_reset(removeHolder.get());
        BindText(removeHolder.get(), 1, name);
        check(sqlite3_step(removeHolder.get()), "releasing the locks of a process that ended");
        sqlite3_reset(removeHolder.get());
        ::unlink(QFile::encodeName(holderFile(name)).constData());
    }

    void close() {
        find = {};
        insert = {};
        remove = {};
        removeSession = {};
        removeHolder = {};
        ofScope = {};
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }

    struct Lock {
        QString holder;
        std::uint64_t session = 0;
    };

    // The holder of a row's lock, if any.
    std::optional<Lock> holderOf(const QString& scope, std::int64_t key) {
        sqlite3_stmt* st = find.get();
        sqlite3_reset(st);
        BindText(st, 1, scope);
        sqlite3_bind_int64(st, 2, key);
        const int rc = sqlite3_step(st);
        check(rc, "reading a record lock");
        std::optional<Lock> out;
        if (rc == SQLITE_ROW)
            out = Lock{ColumnText(st, 0), std::uint64_t(sqlite3_column_int64(st, 1))};
        sqlite3_reset(st);
        return out;
    }

    // True when the lock stands against `session`: another session of this holder, or a live
    // process's. A dead process's locks are released on the way.
    bool against(const Lock& lock, std::uint64_t session) {
        if (lock.holder == holder)
            return lock.session != session;
        if (holderAlive(holderFile(lock.holder)))
            return true;
        removeDeadHolder(lock.holder);
        return false;
    }
};

RecordLocks::RecordLocks(QString dataFolder) : d_(std::make_unique<State>(std::move(dataFolder))) {}

RecordLocks::~RecordLocks() {
    std::lock_guard lock(d_->mutex);
    if (d_->db) {
        sqlite3_reset(d_->removeHolder.get());
        BindText(d_->removeHolder.get(), 1, d_->holder);
        sqlite3_step(d_->removeHolder.get()); // a failure leaves locks that the next process sweeps
        d_->close();
    }
    if (d_->holderFd >= 0) {
        ::unlink(QFile::encodeName(d_->holderPath).constData());
        ::close(d_->holderFd);
    }
}

QString RecordLocks::Holder() const {
    std::lock_guard lock(d_->mutex);
    return d_->holder;
}

bool RecordLocks::Take(const QString& scope, std::int64_t key, std::uint64_t session) {
    std::lock_guard lock(d_->mutex);
    d_->open();
    // Read and written in one write transaction: two processes taking the same lock at once
    // cannot both get it.
    d_->exec("BEGIN IMMEDIATE");
    try {
        const auto current = d_->holderOf(scope, key);
        if (current && current->holder == d_->holder && current->session == session) {
            d_->exec("COMMIT");
            return true;
        }
        if (current && d_->against(*current, session)) {
            d_->exec("ROLLBACK");
            return false;
        }
        sqlite3_stmt* st = d_->insert.get();
        sqlite3_reset(st);
        BindText(st, 1, scope);
        sqlite3_bind_int64(st, 2, key);
        BindText(st, 3, d_->holder);
        sqlite3_bind_int64(st, 4, sqlite3_int64(session));
        d_->check(sqlite3_step(st), "taking a record lock");
        sqlite3_reset(st);
        d_->exec("COMMIT");
        return true;
    } catch (...) {
        sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool RecordLocks::HeldByOther(const QString& scope, std::int64_t key, std::uint64_t session) {
    std::lock_guard lock(d_->mutex);
    d_->open();
    const auto current = d_->holderOf(scope, key);
    return current && d_->against(*current, session);
}

std::set<std::int64_t> RecordLocks::KeysHeldByOthers(const QString& scope, std::uint64_t session) {
    std::lock_guard lock(d_->mutex);
    d_->open();
    std::vector<std::pair<std::int64_t, State::Lock>> found;
    sqlite3_stmt* st = d_->ofScope.get();
    sqlite3_reset(st);
    BindText(st, 1, scope);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        found.push_back({sqlite3_column_int64(st, 0),
                         State::Lock{ColumnText(st, 1), std::uint64_t(sqlite3_column_int64(st, 2))}});
    sqlite3_reset(st);
    d_->check(rc, "reading the record locks of a table");
    std::set<std::int64_t> keys;
    for (const auto& [key, holder] : found)
        if (d_->against(holder, session))
            keys.insert(key);
    return keys;
}

void RecordLocks::Release(const QString& scope, std::int64_t key, std::uint64_t session) {
    std::lock_guard lock(d_->mutex);
    if (!d_->db)
        return; // no lock was ever taken here
    sqlite3_stmt* st = d_->remove.get();
    sqlite3_reset(st);
    BindText(st, 1, scope);
    sqlite3_bind_int64(st, 2, key);
    BindText(st, 3, d_->holder);
    sqlite3_bind_int64(st, 4, sqlite3_int64(session));
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    d_->check(rc, "releasing a record lock");
}

void RecordLocks::ReleaseSession(std::uint64_t session) {
    std::lock_guard lock(d_->mutex);
    if (!d_->db)
        return;
    sqlite3_stmt* st = d_->removeSession.get();
    sqlite3_reset(st);
    BindText(st, 1, d_->holder);
    sqlite3_bind_int64(st, 2, sqlite3_int64(session));
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    d_->check(rc, "releasing the record locks of a session");
}

} // namespace corvane::dbengine
