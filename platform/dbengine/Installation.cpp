#include "platform/dbengine/Installation.h"

#include "platform/dbengine/Schema.h"
#include "platform/dbengine/ShippedContents.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/TablePasswords.h"
#include "platform/dbengine/TextCollationStamp.h"

#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/os/MachineFacts.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::dbengine {

namespace {

// Uses the connection's own error text when there is a handle; a null handle means the engine
// could not even allocate one.
[[noreturn]] void fail(const QString& what, sqlite3* db) {
    throw EnxDatabaseError(QStringLiteral("%1: %2").arg(what, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                                 : QStringLiteral("out of memory")),
                           nxErrorCodes::General);
}

// Runs one or more statements; the engine allocates the error text, so it is copied and freed
// before throwing.
void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_exec(db, utf8.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw EnxDatabaseError(QStringLiteral("The new database could not be built: %1").arg(message),
                               nxErrorCodes::General);
    }
}

// Builds a complete database at path. On any failure the partial file is deleted and the error is
// passed on, so the caller never renames a broken file into place.
void buildDatabase(const QString& alias, const QString& path, const InstallationOptions& options) {
    const InstallationContent& content = *options.Content;
    // Removing a stale file first lets O_EXCL create a fresh one and keeps the build from starting
    // on old contents.
    QFile::remove(path);
    // Contact data is personal: the file is owner-only from the moment it exists, and the
    // engine gives its journal and write-ahead log the same mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The descriptor only creates the file with mode 0600; the engine opens it on the next line.
    if (fd >= 0)
        ::close(fd);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed; closing a null handle does nothing.
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw EnxDatabaseError(QStringLiteral("The database %1 could not be created: %2").arg(alias, message),
                               nxErrorCodes::General);
    }
    try {
        RegisterSqlFunctions(db);
        exec(db, QStringLiteral("BEGIN"));
        // rlCommon gets the common database; every other alias gets a contact database.
        const bool common = alias == QLatin1String("rlCommon");
        // Samples go into rlSample only when FillSample is set and into rlContact only when
        // SamplesInContact is set, never into rlPrivate. For example, with FillSample true and
        // SamplesInContact false, only rlSample is filled.
        const bool sample = (alias == QLatin1String("rlSample") && options.FillSample) ||
                            (alias == QLatin1String("rlContact") && options.SamplesInContact);
        const ShippedDatabase shipped =
            common ? content.CommonDatabase() : content.ContactDatabase(options.AdminIniFieldName, sample);
        exec(db, shipped.Schema);
        if (!common) {
            exec(db, Schema::SortIndexesSql());
            exec(db, Schema::TablePasswordsSql());
            // With an empty password no rows are written, and ProtectedTablePasswordMatches then
            // accepts any password for this file.
            if (!options.ProtectedTablePassword.isEmpty()) {
                const QString hash = TablePasswords::Hash(options.ProtectedTablePassword);
                // Every protected table gets the same hash; a statement is prepared and finalized
                // for each table.
                for (const QString& table : content.ProtectedTables()) {
                    sqlite3_stmt* st = nullptr;
                    const char* sql =
                        "INSERT INTO cvx_TablePasswords (TableName, PasswordHash) VALUES (?1, ?2)";
                    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
                        fail(QStringLiteral("The table password could not be stored"), db);
                    }
                    const QByteArray t = table.toUtf8();
                    const QByteArray h = hash.toUtf8();
                    // SQLITE_TRANSIENT makes the engine copy the bytes, so t and h may be freed
                    // after binding.
                    sqlite3_bind_text(st, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_text(st, 2, h.constData(), h.size(), SQLITE_TRANSIENT);
                    const int rc = sqlite3_step(st);
                    // Finalizing before the check means no statement leaks when fail throws.
                    sqlite3_finalize(st);
                    if (rc != SQLITE_DONE) {
                        fail(QStringLiteral("The table password could not be stored"), db);
                    }
                }
            }
        }
        ShippedContents::Write(db, shipped);
        TextCollationStamp::Write(db, QString());
        // Commits before switching to WAL, because the engine refuses to enter WAL mode inside an
        // open transaction.
        exec(db, QStringLiteral("COMMIT"));
        // WAL is a property of the file: every later connection finds it set.
        exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (...) {
        // Only the main file is removed here; a journal left with the ".new-<pid>" name is swept
        // later by RemoveLeftovers.
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close_v2(db);
}

// True while a process of that id runs on this machine.
bool processRuns(qint64 pid) {
    // Signal 0 tests whether the process exists without signalling it, and EPERM means it exists
    // under another user. The pid > 0 guard matters because kill treats 0 and negative ids as
    // process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

// Runs from Ensure before any build by this process, so leftovers carrying this process's own pid
// are deleted as well.
void Installation::RemoveLeftovers() const {
    // "<alias>.<ext>.new-<pid>" and its journals, WAL and shared-memory files: a first start
    // that was killed while it built the database. A builder that still runs keeps its own.
    const QDir dir(folder_);
    for (const QString& alias : StandardAliases()) {
        const QString prefix = QFileInfo(FilePath(alias)).fileName() + QStringLiteral(".new-");
        const QStringList found = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        for (const QString& name : found) {
            // For example, "rlContact.<ext>.new-4321-wal" gives rest "4321-wal", and the suffix
            // loop cuts it to "4321".
            QString rest = name.mid(prefix.size());
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                if (rest.endsWith(QLatin1String(suffix))) {
                    rest.chop(int(std::strlen(suffix)));
                }
            }
            // A name whose remainder is not a number is deleted too.
            bool ok = false;
            const qint64 pid = rest.toLongLong(&ok);
            if (ok && pid != QCoreApplication::applicationPid() && processRuns(pid)) {
                continue;
            }
            QFile::remove(dir.filePath(name));
        }
    }
}

// This order is also the build order, with rlCommon last; Complete requires all four files.
QStringList Installation::StandardAliases() {
    return {QStringLiteral("rlContact"), QStringLiteral("rlPrivate"), QStringLiteral("rlSample"),
            QStringLiteral("rlCommon")};
}

// The databases that hold cvx_TablePasswords; rlCommon is built without it.
QStringList Installation::ContactAliases() {
    return {QStringLiteral("rlContact"), QStringLiteral("rlPrivate"), QStringLiteral("rlSample")};
}

Installation::Installation(QString dataFolder) : folder_(std::move(dataFolder)) {}

// Matching is trimmed and case-insensitive, so " RLCONTACT " gives "rlContact". The alias is cut
// to 100 characters in the error text.
QString Installation::CanonicalAlias(const QString& alias) const {
    for (const QString& a : StandardAliases()) {
        if (a.compare(alias.trimmed(), Qt::CaseInsensitive) == 0) {
            return a;
        }
    }
    throw EnxDatabaseError(QStringLiteral("Unknown database alias: %1").arg(alias.left(100)),
                           nxErrorCodes::TableNotFound);
}

QString Installation::FilePath(const QString& alias) const {
    return QDir(folder_).filePath(CanonicalAlias(alias) + QLatin1Char('.') + FileExtension());
}

// Checks only that the files exist; it neither opens nor validates them.
bool Installation::Complete() const {
    for (const QString& a : StandardAliases()) {
        if (!QFileInfo::exists(FilePath(a))) {
            return false;
        }
    }
    return true;
}

// Files that are missing or cannot be opened are skipped, and a table that cannot be queried
// counts as a match. Every stored hash must verify, and the first mismatch stops the loop.
bool Installation::ProtectedTablePasswordMatches(const QString& password) const {
    for (const QString& alias : ContactAliases()) {
        const QString path = FilePath(alias);
        if (!QFileInfo(path).isFile())
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            continue;
        }
        sqlite3_stmt* st = nullptr;
        bool matches = true;
        if (sqlite3_prepare_v2(db, "SELECT PasswordHash FROM cvx_TablePasswords", -1, &st, nullptr) ==
            SQLITE_OK) {
            while (matches && sqlite3_step(st) == SQLITE_ROW) {
                const QString hash =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                // An empty password fails as soon as a single hash row exists.
                matches = !password.isEmpty() && TablePasswords::Verify(hash, password);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        if (!matches)
            return false;
    }
    return true;
}

// Fails with AccessDenied, naming the folder and the settings files so the user knows which ones
// to restore.
void Installation::CheckProtectedTablePassword(const QString& password, const QString& settingsFiles) const {
    if (ProtectedTablePasswordMatches(password))
        return;
    throw EnxDatabaseError(
        QStringLiteral("The deployment settings do not match the data folder %1: its databases were made "
                       "with another ProtectedTablePassword. Restore the deployment settings this folder "
                       "was made with (%2), or copy ProtectedTablePassword from the computer the folder "
                       "came from.")
            .arg(folder_, settingsFiles),
        nxErrorCodes::AccessDenied);
}

void Installation::Ensure(const InstallationOptions& options) const {
    if (folder_.isEmpty()) {
        throw EnxDatabaseError(QStringLiteral("No data folder is set"), nxErrorCodes::General);
    }
    if (!EnsureOwnerOnlyFolder(folder_)) {
        throw EnxDatabaseError(QStringLiteral("The data folder %1 could not be created").arg(folder_),
                               nxErrorCodes::General);
    }
    // Leftovers never count toward Complete, which checks only the final file names.
    RemoveLeftovers();
    if (!Complete()) {
        build(options);
    }
    // Databases made by an older engine get what this one relies on (sort indexes in cv_text,
    // the collation stamp); each is left alone when it already has it.
    for (const QString& alias : StandardAliases()) {
        // The flag is true for the contact databases and false for rlCommon.
        TextCollationStamp::Upgrade(FilePath(alias), ContactAliases().contains(alias));
    }
}

void Installation::build(const InstallationOptions& options) const {
    if (!options.Content) {
        throw EnxDatabaseError(QStringLiteral("The data folder %1 holds no complete installation, and this "
                                              "program was given no content to make one with: no database "
                                              "was made.")
                                   .arg(folder_),
                               nxErrorCodes::General);
    }
    // Two processes starting at once: one builds, the other waits and then finds the files.
    QLockFile lock(QDir(folder_).filePath(QStringLiteral(".install.lock")));
    // A lock older than two minutes counts as stale and may be taken over; tryLock waits up to two
    // minutes. The lock is released when lock is destroyed at the end of build.
    lock.setStaleLockTime(120000);
    if (!lock.tryLock(120000)) {
        throw EnxDatabaseError(QStringLiteral("The data folder %1 is locked by another program").arg(folder_),
                               nxErrorCodes::Busy);
    }
    for (const QString& alias : StandardAliases()) {
        const QString path = FilePath(alias);
        // Checked again after the lock is taken, because a process that held the lock may have
        // built files meanwhile; only the missing files are built.
        if (QFileInfo::exists(path)) {
            continue;
        }
        // The pid suffix gives each builder its own file name, which RemoveLeftovers parses to
        // tell live builders from dead ones.
        const QString building = path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
        buildDatabase(alias, building, options);
        // The rename is atomic: no process ever opens a half-built database.
        if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0) {
            QFile::remove(building);
            throw EnxDatabaseError(QStringLiteral("The database %1 could not be put in place").arg(alias),
                                   nxErrorCodes::General);
        }
    }
}

} // namespace corvane::dbengine
