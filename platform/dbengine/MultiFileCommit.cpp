#include "platform/dbengine/MultiFileCommit.h"

#include "platform/dbengine/DataFolderLock.h"
#include "platform/dbengine/SqlFunctions.h"

#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/dbengine/TextCollationStamp.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sodium.h>
// The system's SQLite is built with the pre-update hook; its header declares it only on request.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace corvane::dbengine {

namespace {

constexpr const char* UndoTableSql =
    "CREATE TABLE IF NOT EXISTS %1.cvx_Undo (TxId TEXT NOT NULL, Seq INTEGER NOT "
    "NULL, Owner TEXT NOT NULL, TableName TEXT NOT NULL, Op INTEGER NOT NULL, "
    "OldKey INTEGER, NewKey INTEGER, OldRow BLOB, AfterRow BLOB)";
constexpr const char* DeciderTableSql =
    "CREATE TABLE IF NOT EXISTS %1.cvx_Committed (TxId TEXT PRIMARY KEY, Owner TEXT NOT NULL)";

QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The start time of a process (clock ticks since boot), so that a reused process id is not
// taken for the process that wrote a record; empty when the process does not exist.
QByteArray startTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold blanks) start behind the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the whole line is the start time: index 19 behind the command name.
    return fields.size() > 19 ? fields[19] : QByteArray();
}

QString ownerToken() {
    static const QString token =
        QStringLiteral("%1:%2").arg(::getpid()).arg(QString::fromLatin1(startTimeOf(::getpid())));
    return token;
}

bool ownerRuns(const QString& owner) {
    const qsizetype colon = owner.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qint64 pid = owner.left(colon).toLongLong(&ok);
    if (!ok || colon < 0)
        return false;
    const QByteArray start = startTimeOf(pid);
    return !start.isEmpty() && QString::fromLatin1(start) == owner.mid(colon + 1);
}

// Before-images: one type byte per value, then 8 bytes (integer, float) or a 32-bit length
// and the bytes (text, blob).
void encodeValue(QByteArray& out, sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    out.append(char(type));
    switch (type) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        out.append(reinterpret_cast<const char*>(&i), 8);
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        out.append(reinterpret_cast<const char*>(&d), 8);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p =
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
        const std::uint32_t n = std::uint32_t(sqlite3_value_bytes(v));
        out.append(reinterpret_cast<const char*>(&n), 4);
        out.append(static_cast<const char*>(p), qsizetype(n));
        break;
    }
    default:
        break;
    }
}

// Binds the values of an encoded before-image from parameter `first` on; answers how many.
int bindRow(sqlite3_stmt* st, int first, const QByteArray& row) {
    const char* p = row.constData();
    const char* end = p + row.size();
    int index = first;
    while (p < end) {
        const int type = *p++;
        switch (type) {
        case SQLITE_INTEGER: {
            sqlite3_int64 i;
            std::memcpy(&i, p, 8);
            p += 8;
            sqlite3_bind_int64(st, index, i);
            break;
        }
        case SQLITE_FLOAT: {
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            sqlite3_bind_double(st, index, d);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            std::uint32_t n;
            std::memcpy(&n, p, 4);
            p += 4;
            if (type == SQLITE_TEXT)
                sqlite3_bind_text(st, index, p, int(n), SQLITE_TRANSIENT);
            else
                sqlite3_bind_blob(st, index, p, int(n), SQLITE_TRANSIENT);
            p += n;
            break;
        }
        default:
            sqlite3_bind_null(st, index);
            break;
        }
        ++index;
    }
    return index - first;
}

[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw EnxDatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))),
                           nxErrorCodes::General);
}

// A statement of the engine's own; finalized when it goes.
struct Prepared {
    sqlite3_stmt* st = nullptr;
    Prepared(sqlite3* db, const QString& sql) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK)
            fail(db, QStringLiteral("An undo record could not be read or written"));
    }
    ~Prepared() { sqlite3_finalize(st); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    void Text(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
};

void run(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const QString message = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        throw EnxDatabaseError(
            QStringLiteral("Interrupted transactions could not be finished: %1").arg(message),
            nxErrorCodes::General);
}

bool hasTable(sqlite3* db, const QString& schema, const char* table) {
    Prepared q(db, QStringLiteral("SELECT 1 FROM %1.sqlite_schema WHERE type = 'table' AND name = ?1")
                       .arg(quoted(schema)));
    sqlite3_bind_text(q.st, 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(q.st) == SQLITE_ROW;
}

QStringList columnsOf(sqlite3* db, const QString& schema, const QString& table) {
    QStringList names;
    Prepared q(db, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) ORDER BY cid"));
    q.Text(1, table);
    q.Text(2, schema);
    while (sqlite3_step(q.st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
    return names;
}

// The row `key` of a table as encodeValue writes it; empty when there is no such row.
QByteArray currentRow(sqlite3* db, const QString& target, sqlite3_int64 key) {
    Prepared read(db, QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1").arg(target));
    sqlite3_bind_int64(read.st, 1, key);
    QByteArray row;
    if (sqlite3_step(read.st) == SQLITE_ROW)
        for (int col = 0; col < sqlite3_column_count(read.st); ++col)
            encodeValue(row, sqlite3_column_value(read.st, col));
    return row;
}

// Puts the rows of one file back as they were before transaction `txId`, newest change first.
// A row that no longer is as the transaction left it was changed after the interrupted commit:
// its before-image would overwrite that later change, so the row is left as it is. Answers the
// number of rows left so.
int undo(sqlite3* db, const QString& schema, const QString& txId) {
    const bool hasAfter =
        columnsOf(db, schema, QStringLiteral("cvx_Undo")).contains(QStringLiteral("AfterRow"));
    Prepared rows(db,
                  QStringLiteral("SELECT TableName, Op, OldKey, NewKey, OldRow, %2 FROM %1.cvx_Undo "
                                 "WHERE TxId = ?1 ORDER BY Seq DESC")
                      .arg(quoted(schema), hasAfter ? QStringLiteral("AfterRow") : QStringLiteral("NULL")));
    rows.Text(1, txId);
    QSet<QString> checked; // table and key of rows whose newest change was looked at
    QSet<QString> kept;    // ... of those changed since, left alone
    while (sqlite3_step(rows.st) == SQLITE_ROW) {
        const QString table =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows.st, 0)));
        const int op = sqlite3_column_int(rows.st, 1);
        const sqlite3_int64 oldKey = sqlite3_column_int64(rows.st, 2);
        const sqlite3_int64 newKey = sqlite3_column_int64(rows.st, 3);
        const QByteArray oldRow(static_cast<const char*>(sqlite3_column_blob(rows.st, 4)),
                                sqlite3_column_bytes(rows.st, 4));
        const bool hasAfterRow = sqlite3_column_type(rows.st, 5) != SQLITE_NULL;
        const QByteArray afterRow(static_cast<const char*>(sqlite3_column_blob(rows.st, 5)),
                                  sqlite3_column_bytes(rows.st, 5));
        const QString target = quoted(schema) + QLatin1Char('.') + quoted(table);
        const sqlite3_int64 afterKey = op == SQLITE_DELETE ? oldKey : newKey;
        const QString rowName = table + QLatin1Char('#') + QString::number(afterKey);
        if (!checked.contains(rowName)) {
            checked.insert(rowName);
            if (hasAfterRow && currentRow(db, target, afterKey) != afterRow)
                kept.insert(rowName);
        }
        if (kept.contains(rowName))
            continue;
        if (op == SQLITE_INSERT || (op == SQLITE_UPDATE && newKey != oldKey)) {
            Prepared del(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(target));
            sqlite3_bind_int64(del.st, 1, newKey);
            if (sqlite3_step(del.st) != SQLITE_DONE)
                fail(db, QStringLiteral("A row could not be put back"));
        }
        if (op == SQLITE_UPDATE || op == SQLITE_DELETE) {
            const QStringList columns = columnsOf(db, schema, table);
            QStringList names{QStringLiteral("rowid")};
            QStringList marks{QStringLiteral("?1")};
            for (int i = 0; i < columns.size(); ++i) {
                names << quoted(columns[i]);
                marks << QStringLiteral("?%1").arg(i + 2);
            }
            Prepared put(db, QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                 .arg(target, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            sqlite3_bind_int64(put.st, 1, oldKey);
            bindRow(put.st, 2, oldRow);
            if (sqlite3_step(put.st) != SQLITE_DONE)
                fail(db, QStringLiteral("A row could not be put back"));
        }
    }
    return int(kept.size());
}

} // namespace

CommitGate::CommitGate(const Installation& installation)
    : installation_(installation),
      lockPath_(installation.DataFolder() + QStringLiteral("/corvane-commits.lock")),
      marksPath_(installation.DataFolder() + QStringLiteral("/.commits")) {
    const QByteArray path = QFile::encodeName(lockPath_);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    writable_ = fd_ >= 0;
    if (fd_ < 0)
        fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // a read-only folder: marks are read
    if (fd_ < 0)
        return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return;
    // A new lock file gets room for the count; growing it keeps a count another process wrote.
    if (info.st_size < off_t(SharedBytes) && (!writable_ || ::ftruncate(fd_, off_t(SharedBytes)) != 0))
        return; // nothing was ever counted here, and nothing can be written
    void* mapped =
        ::mmap(nullptr, SharedBytes, writable_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (mapped != MAP_FAILED)
        marks_ = static_cast<std::int64_t*>(mapped);
}

CommitGate::~CommitGate() {
    Close();
    if (markFd_ >= 0) {
        ::unlink(QFile::encodeName(markPath_).constData());
        ::close(markFd_);
    }
    if (marks_)
        ::munmap(marks_, SharedBytes);
    if (fd_ >= 0)
        ::close(fd_);
}

bool CommitGate::Pending() const noexcept {
    return marks_ && std::atomic_ref<std::int64_t>(marks_[0]).load() != 0;
}

std::int64_t CommitGate::Generation() const noexcept {
    return marks_ ? std::atomic_ref<std::int64_t>(marks_[1]).load() : 0;
}

void CommitGate::count(std::int64_t delta, bool set) noexcept {
    if (!marks_ || !writable_)
        return;
    std::atomic_ref<std::int64_t> marks(marks_[0]);
    if (set)
        marks.store(delta);
    else
        marks.fetch_add(delta);
}

namespace {

// Takes `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting up to `waitMs`; false when the time
// ran out. A file system without locks counts as taken.
bool lockWithin(int fd, int operation, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    auto pause = std::chrono::microseconds(100);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    return true;
}

} // namespace

void CommitGate::Settle(int waitMs) {
    if (!Pending())
        return;
    const auto waitForWriters = [&] {
        if (!lockWithin(fd_, LOCK_EX, waitMs))
            throw EnxDatabaseError(
                QStringLiteral("A transaction over several databases of another session is still being "
                               "committed in %1: this statement waited %2 ms for it")
                    .arg(installation_.DataFolder())
                    .arg(waitMs),
                nxErrorCodes::General);
    };
    // Under the exclusive lock no live writer is half-way: a mark that says so is of one that
    // died. The marks of writers that died between commits are removed on the way.
    const auto cutShort = [&] {
        QStringList dead;
        for (const QString& name : QDir(marksPath_).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray path = QFile::encodeName(marksPath_ + QLatin1Char('/') + name);
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char state = '0';
            if (::pread(fd, &state, 1, 0) == 1 && state == '1')
                dead << name;
            else if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlink(path.constData()); // its connection is gone
            ::close(fd);
        }
        return dead;
    };
    waitForWriters();
    const QStringList dead = cutShort();
    if (dead.isEmpty())
        count(0, true); // the commits ended meanwhile, or a writer died just before or after one
    ::flock(fd_, LOCK_UN);
    if (dead.isEmpty())
        return;
    // Not under the lock: a live writer that holds a database waits for the lock, and recovery
    // waits for that database.
    RecoverMultiFileCommits(installation_);
    waitForWriters();
    for (const QString& name : dead)
        if (::unlink(QFile::encodeName(marksPath_ + QLatin1Char('/') + name).constData()) == 0)
            count(-1);
    if (cutShort().isEmpty())
        count(0, true);
    ::flock(fd_, LOCK_UN);
}

void CommitGate::Open() {
    if (open_)
        return;
    bool locked = false;
    const QString why = [&]() -> QString {
        if (!marks_ || !writable_)
            return QString::fromLocal8Bit(std::strerror(EROFS));
        // Waits only for a reader that is looking at the marks, which takes a moment. Held from
        // here on, the lock also keeps readers from taking this connection's mark for that of a
        // connection that is gone while it is made.
        if (!lockWithin(fd_, LOCK_SH, 30000))
            return QStringLiteral("its lock file stayed locked");
        locked = true;
        struct stat mark {};
        if (markFd_ >= 0 && (::fstat(markFd_, &mark) != 0 || mark.st_nlink == 0)) {
            ::close(markFd_); // removed by a reader that took it for a dead writer's: made anew
            markFd_ = -1;
        }
        if (markFd_ < 0) {
            // The connection's mark, made at its first commit over several files and kept (locked,
            // so that a reader can tell it from one of a connection that is gone) while it lives.
            if (::mkdir(QFile::encodeName(marksPath_).constData(), 0700) != 0 && errno != EEXIST)
                return QString::fromLocal8Bit(std::strerror(errno));
            unsigned char raw[8];
            randombytes_buf(raw, sizeof raw);
            const QString path =
                marksPath_ + QStringLiteral("/%1-%2")
                                 .arg(::getpid())
                                 .arg(QString::fromLatin1(
                                     QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex()));
            const QByteArray encoded = QFile::encodeName(path);
            const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return QString::fromLocal8Bit(std::strerror(errno));
            if (::pwrite(fd, "0", 1, 0) != 1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::unlink(encoded.constData());
                ::close(fd);
                return QString::fromLocal8Bit(std::strerror(error));
            }
            markFd_ = fd;
            markPath_ = path;
        }
        // Counted first: a writer that dies between the two leaves a count a reader puts right,
        // never a mark nobody counts.
        count(1);
        std::atomic_ref<std::int64_t>(marks_[1]).fetch_add(1);
        if (::pwrite(markFd_, "1", 1, 0) != 1) {
            const int error = errno;
            count(-1);
            return QString::fromLocal8Bit(std::strerror(error));
        }
        open_ = true;
        return {};
    }();
    if (!open_) {
        if (locked)
            ::flock(fd_, LOCK_UN);
        throw EnxDatabaseError(
            QStringLiteral("The commit over several databases cannot be marked in %1 (%2): nothing was "
                           "committed")
                .arg(installation_.DataFolder(), why),
            nxErrorCodes::General);
    }
}

void CommitGate::Close() noexcept {
    if (!open_)
        return;
    open_ = false;
    // Should the mark not go back, the commit counts as cut short: its recovery finds it decided.
    if (::pwrite(markFd_, "0", 1, 0) == 1)
        count(-1);
    ::flock(fd_, LOCK_UN);
}

UndoLog::UndoLog(sqlite3* db, CommitGate* gate) : db_(db), gate_(gate) {
    sqlite3_preupdate_hook(db_, &UndoLog::Hook, this);
    // SQLite's own view of how a transaction ends, whatever statement ends it: a commit is noted
    // (and acted on once the connection is in autocommit mode again, see Ended); a rollback,
    // also SQLite's own after an error, ends the record at once.
    sqlite3_commit_hook(
        db_,
        [](void* self) {
            static_cast<UndoLog*>(self)->committed_ = true;
            return 0;
        },
        this);
    sqlite3_rollback_hook(
        db_, [](void* self) { static_cast<UndoLog*>(self)->Clear(); }, this);
}

UndoLog::~UndoLog() {
    if (gate_)
        gate_->Close();
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
}

void UndoLog::Hook(void* self, sqlite3* db, int op, const char* schema, const char* table, long long key1,
                   long long key2) {
    auto* log = static_cast<UndoLog*>(self);
    // Statements outside a transaction write one file; TEMP tables are no file.
    if (!log->recording_ || sqlite3_get_autocommit(db) || std::strcmp(schema, "temp") == 0)
        return;
    Change c;
    // Names repeat from change to change: share the last ones' text.
    if (!log->changes_.isEmpty() && log->changes_.constLast().Schema == QLatin1String(schema) &&
        log->changes_.constLast().Table == QLatin1String(table)) {
        c.Schema = log->changes_.constLast().Schema;
        c.Table = log->changes_.constLast().Table;
    } else {
        c.Schema = QString::fromUtf8(schema);
        c.Table = QString::fromUtf8(table);
        if (!log->schemas_.contains(c.Schema))
            log->schemas_.append(c.Schema);
    }
    c.Op = op;
    c.OldKey = key1;
    c.NewKey = key2;
    if (op != SQLITE_INSERT) {
        const int n = sqlite3_preupdate_count(db);
        for (int i = 0; i < n; ++i) {
            sqlite3_value* v = nullptr;
            if (sqlite3_preupdate_old(db, i, &v) == SQLITE_OK && v)
                encodeValue(c.OldRow, v);
            else
                c.OldRow.append(char(SQLITE_NULL));
        }
    }
    log->changes_.append(std::move(c));
}

void UndoLog::TruncateTo(std::size_t mark) {
    if (mark < std::size_t(changes_.size())) {
        changes_.resize(qsizetype(mark));
        schemas_.clear();
        for (const Change& c : std::as_const(changes_))
            if (!schemas_.contains(c.Schema))
                schemas_.append(c.Schema);
    }
    // A rollback to a savepoint may have taken records written after it with it.
    Withdraw();
}

void UndoLog::Clear() {
    forget();
    if (gate_)
        gate_->Close();
}

void UndoLog::forget() {
    changes_.clear();
    changes_.squeeze();
    schemas_.clear();
    txId_.clear();
    stored_ = 0;
    storedValid_ = true;
    committed_ = false;
}

void UndoLog::Withdraw() {
    if (stored_ > 0)
        storedValid_ = false;
    // Nothing committed: the next Prepare marks the commit again.
    if (gate_)
        gate_->Close();
}

void UndoLog::removeRecords() {
    for (const QString& schema : std::as_const(schemas_)) {
        if (!hasTable(db_, schema, "cvx_Undo"))
            continue;
        Prepared drop(db_, QStringLiteral("DELETE FROM %1.cvx_Undo WHERE TxId = ?1").arg(quoted(schema)));
        drop.Text(1, txId_);
        if (sqlite3_step(drop.st) != SQLITE_DONE)
            fail(db_, QStringLiteral("The undo record could not be written"));
    }
}

// Writes the records of changes_[from, end) under txId_. Beside each before-image goes the row
// as the transaction leaves it (AfterRow; empty when the row is gone), so that recovery can see
// a row that another session changed after the interrupted commit and leave it alone.
void UndoLog::store(std::size_t from) {
    const QString owner = ownerToken();
    for (const QString& schema : std::as_const(schemas_)) {
        run(db_, QString::fromLatin1(UndoTableSql).arg(quoted(schema)));
        if (!afterColumn_.contains(schema)) {
            // Made by an older engine: the column is added once.
            if (!columnsOf(db_, schema, QStringLiteral("cvx_Undo")).contains(QStringLiteral("AfterRow")))
                run(db_,
                    QStringLiteral("ALTER TABLE %1.cvx_Undo ADD COLUMN AfterRow BLOB").arg(quoted(schema)));
            afterColumn_.insert(schema);
        }
        Prepared insert(
            db_, QStringLiteral("INSERT INTO %1.cvx_Undo (TxId, Seq, Owner, TableName, Op, OldKey, "
                                "NewKey, OldRow, AfterRow) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                     .arg(quoted(schema)));
        insert.Text(1, txId_);
        insert.Text(3, owner);
        QString readTable;
        std::unique_ptr<Prepared> read;
        for (qsizetype i = qsizetype(from); i < changes_.size(); ++i) {
            const Change& c = changes_[i];
            if (c.Schema != schema)
                continue;
            if (c.Table != readTable) {
                read = std::make_unique<Prepared>(db_, QStringLiteral("SELECT * FROM %1.%2 WHERE rowid = ?1")
                                                           .arg(quoted(schema), quoted(c.Table)));
                readTable = c.Table;
            }
            QByteArray after;
            sqlite3_reset(read->st);
            sqlite3_bind_int64(read->st, 1, c.Op == SQLITE_DELETE ? c.OldKey : c.NewKey);
            if (sqlite3_step(read->st) == SQLITE_ROW)
                for (int col = 0; col < sqlite3_column_count(read->st); ++col)
                    encodeValue(after, sqlite3_column_value(read->st, col));
            sqlite3_bind_int64(insert.st, 2, i);
            insert.Text(4, c.Table);
            sqlite3_bind_int(insert.st, 5, c.Op);
            sqlite3_bind_int64(insert.st, 6, c.OldKey);
            sqlite3_bind_int64(insert.st, 7, c.NewKey);
            sqlite3_bind_blob(insert.st, 8, c.OldRow.constData(), int(c.OldRow.size()), SQLITE_STATIC);
            // A zero-length blob (not null) marks a row the transaction leaves absent.
            sqlite3_bind_blob(insert.st, 9, after.isEmpty() ? "" : after.constData(), int(after.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(insert.st) != SQLITE_DONE)
                fail(db_, QStringLiteral("The undo record could not be written"));
            sqlite3_reset(insert.st);
        }
    }
}

void UndoLog::Prepare() {
    if (!SpansFiles() || sqlite3_get_autocommit(db_))
        return;
    recording_ = false;
    struct Resume {
        bool& flag;
        ~Resume() { flag = true; }
    } resume{recording_};
    if (txId_.isEmpty()) {
        unsigned char raw[16];
        randombytes_buf(raw, sizeof raw);
        txId_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
    }
    if (!storedValid_) {
        removeRecords();
        stored_ = 0;
        storedValid_ = true;
    }
    if (stored_ < std::size_t(changes_.size())) {
        store(stored_);
        stored_ = std::size_t(changes_.size());
    }
    if (gate_)
        gate_->Open();
    KillPointReached("multi-file-prepared");
}

void UndoLog::Ended(const QString& deciderSchema) {
    const bool decide = committed_ && !txId_.isEmpty() && storedValid_ && stored_ > 0;
    const QString txId = txId_;
    const QVector<QString> schemas = schemas_;
    forget();
    // The files agree again once the decision is written, or never disagreed: readers go on.
    struct Unmark {
        CommitGate* gate;
        ~Unmark() {
            if (gate)
                gate->Close();
        }
    } unmark{gate_};
    if (!decide)
        return;
    KillPointReached("multi-file-commit");
    recording_ = false;
    struct Resume {
        bool& flag;
        ~Resume() { flag = true; }
    } resume{recording_};
    // The decision: from here on the transaction stands, in every file.
    run(db_, QString::fromLatin1(DeciderTableSql).arg(quoted(deciderSchema)));
    {
        Prepared decide(db_, QStringLiteral("INSERT INTO %1.cvx_Committed (TxId, Owner) VALUES (?1, ?2)")
                                 .arg(quoted(deciderSchema)));
        decide.Text(1, txId);
        decide.Text(2, ownerToken());
        if (sqlite3_step(decide.st) != SQLITE_DONE)
            fail(db_, QStringLiteral("The commit could not be recorded"));
    }
    // The records are no longer needed; a crash in between leaves them for the next start.
    try {
        for (const QString& schema : schemas) {
            Prepared drop(db_, QStringLiteral("DELETE FROM %1.cvx_Undo WHERE TxId = ?1").arg(quoted(schema)));
            drop.Text(1, txId);
            sqlite3_step(drop.st);
        }
        Prepared done(
            db_, QStringLiteral("DELETE FROM %1.cvx_Committed WHERE TxId = ?1").arg(quoted(deciderSchema)));
        done.Text(1, txId);
        sqlite3_step(done.st);
    } catch (const EnxDatabaseError&) {
        // Left for the next start to clear.
    }
    Clear(); // the hooks of the engine's own statements noted nothing to keep
}

void UndoLog::Commit(const QString& deciderSchema, const std::function<void(const QByteArray&)>& exec) {
    Prepare();
    try {
        exec("COMMIT");
    } catch (...) {
        if (sqlite3_get_autocommit(db_))
            Clear();
        else
            Withdraw(); // still open: the caller rolls back or commits again
        throw;
    }
    Ended(deciderSchema);
}

void KillPointReached(const char* point) {
    static const QByteArray wanted = qgetenv("CORVANE_TEST_KILL_AT");
    if (wanted.isEmpty())
        return;
    const qsizetype colon = wanted.indexOf(':');
    if (wanted.left(colon < 0 ? wanted.size() : colon) != point)
        return;
    static int passed = 0;
    const int at = colon < 0 ? 1 : std::max(1, wanted.mid(colon + 1).toInt());
    if (++passed == at)
        ::kill(::getpid(), SIGKILL);
}

void RecoverMultiFileCommits(const Installation& installation) {
    // One process at a time: two recovering the same files would each see the other's records.
    const DataFolderLock lock(installation.DataFolder(), DataFolderLock::Kind::Recovery);
    const QStringList aliases = installation.Aliases();
    const QString decider = aliases.last();
    // The disk full, the files cannot even be opened (the write-ahead log's index cannot grow):
    // said in plain words rather than as an I/O error.
    const auto plainly = [&](const QString& failure) {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(installation.DataFolder()).constData(), &disk) == 0 &&
            std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize) < (std::int64_t(1) << 20))
            return EnxDatabaseError(QStringLiteral("The disk of the data folder %1 is full: its databases "
                                                   "cannot be opened; free some space and open them again")
                                        .arg(installation.DataFolder()),
                                    nxErrorCodes::General);
        return EnxDatabaseError(failure, nxErrorCodes::General);
    };
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(installation.FilePath(decider).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw plainly(QStringLiteral("The database %1 could not be opened: %2").arg(decider, message));
    }
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    sqlite3_busy_timeout(db, 10000);
    RegisterSqlFunctions(db); // indexes may use the engine's collations
    TextCollationStamp::UseStoredCollation(db);
    QStringList schemas{QStringLiteral("main")};
    for (const QString& alias : aliases) {
        if (alias == decider)
            continue;
        Prepared attach(db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoted(alias)));
        attach.Text(1, installation.FilePath(alias));
        if (sqlite3_step(attach.st) != SQLITE_DONE)
            throw plainly(QStringLiteral("The database %1 could not be attached: %2")
                              .arg(alias, QString::fromUtf8(sqlite3_errmsg(db))));
        schemas << alias;
    }
    for (const QString& schema : schemas)
        run(db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(quoted(schema)));
    const bool hasDecider = hasTable(db, QStringLiteral("main"), "cvx_Committed");
    for (const QString& schema : schemas) {
        if (!hasTable(db, schema, "cvx_Undo"))
            continue;
        {
            // Nothing to finish (the usual case) needs no write: a read-only folder opens too.
            Prepared any(db, QStringLiteral("SELECT 1 FROM %1.cvx_Undo LIMIT 1").arg(quoted(schema)));
            if (sqlite3_step(any.st) != SQLITE_ROW)
                continue;
        }
        // Each file on its own: its undo and the removal of its records commit together.
        int failure = SQLITE_OK;
        try {
            run(db, QStringLiteral("BEGIN IMMEDIATE"));
        } catch (const EnxDatabaseError&) {
            failure = sqlite3_extended_errcode(db);
        }
        if (failure == SQLITE_OK) {
            try {
                QStringList finished;
                {
                    Prepared owners(
                        db,
                        QStringLiteral("SELECT DISTINCT TxId, Owner FROM %1.cvx_Undo").arg(quoted(schema)));
                    while (sqlite3_step(owners.st) == SQLITE_ROW) {
                        const QString owner = QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(owners.st, 1)));
                        if (!ownerRuns(owner))
                            finished << QString::fromUtf8(
                                reinterpret_cast<const char*>(sqlite3_column_text(owners.st, 0)));
                    }
                }
                for (const QString& txId : finished) {
                    bool decided = false;
                    if (hasDecider) {
                        Prepared q(db, QStringLiteral("SELECT 1 FROM main.cvx_Committed WHERE TxId = ?1"));
                        q.Text(1, txId);
                        decided = sqlite3_step(q.st) == SQLITE_ROW;
                    }
                    if (!decided) {
                        const int kept = undo(db, schema, txId);
                        if (kept > 0)
                            std::fprintf(
                                stderr,
                                "corvane: %d rows of %s changed after an interrupted commit were left "
                                "as they are\n",
                                kept, schema.toLocal8Bit().constData());
                        KillPointReached("recovery-undone");
                    }
                    Prepared drop(
                        db, QStringLiteral("DELETE FROM %1.cvx_Undo WHERE TxId = ?1").arg(quoted(schema)));
                    drop.Text(1, txId);
                    if (sqlite3_step(drop.st) != SQLITE_DONE)
                        fail(db, QStringLiteral("An undo record could not be removed"));
                }
                run(db, QStringLiteral("COMMIT"));
            } catch (const EnxDatabaseError&) {
                failure = sqlite3_extended_errcode(db);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                if ((failure & 0xff) != SQLITE_FULL && (failure & 0xff) != SQLITE_READONLY)
                    throw;
            } catch (...) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        // What a crash left cannot be undone where nothing can be written: said in plain words.
        if ((failure & 0xff) == SQLITE_FULL)
            throw EnxDatabaseError(
                QStringLiteral("The disk of the data folder %1 is full: a transaction over several databases "
                               "that a program left unfinished there cannot be undone until some space is "
                               "freed; nothing was read")
                    .arg(installation.DataFolder()),
                nxErrorCodes::General);
        if ((failure & 0xff) == SQLITE_READONLY)
            throw EnxDatabaseError(
                QStringLiteral("The data folder %1 is read-only for this program: a transaction over several "
                               "databases that a program left unfinished there cannot be undone; nothing "
                               "was read")
                    .arg(installation.DataFolder()),
                nxErrorCodes::General);
        if (failure != SQLITE_OK)
            throw EnxDatabaseError(QStringLiteral("Interrupted transactions could not be finished: %1")
                                       .arg(QString::fromUtf8(sqlite3_errstr(failure))),
                                   nxErrorCodes::General);
    }
    if (!hasDecider)
        return;
    // Decisions whose records are gone from every file, of processes that are gone.
    QStringList stale;
    {
        Prepared q(db, QStringLiteral("SELECT TxId, Owner FROM main.cvx_Committed"));
        while (sqlite3_step(q.st) == SQLITE_ROW)
            if (!ownerRuns(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)))))
                stale << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
    }
    for (const QString& txId : stale) {
        Prepared drop(db, QStringLiteral("DELETE FROM main.cvx_Committed WHERE TxId = ?1"));
        drop.Text(1, txId);
        sqlite3_step(drop.st);
    }
}

} // namespace corvane::dbengine
