#include "platform/dbengine/Connection.h"

#include "platform/dbengine/GroupSync.h"
#include "platform/dbengine/MultiFileCommit.h"

#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/SqlTranslator.h"
#include "platform/dbengine/TablePasswords.h"

#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/dbengine/SqliteSupport.h"
#include "platform/dbengine/TextCollationStamp.h"

#include <algorithm>
#include <array>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <chrono>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace corvane::dbengine {

namespace {

using Clock = std::chrono::steady_clock;

// The page size of temporary databases (SQLite's default), for the bound of temporary storage.
constexpr std::int64_t TempPageBytes = 4096;
// The size each write-ahead log is cut back to when it is restarted.
constexpr std::int64_t JournalSizeLimitBytes = std::int64_t(64) << 20;

QString quoteName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

/// Engine tables live beside the programs' tables and are never reached by client SQL.
bool isEngineTable(const char* name) {
    return name && sqlite3_strnicmp(name, "cvx_", 4) == 0;
}

/// The name an error names after "no such table: " and the like, for errors without an offset.
QString namedInMessage(const QString& message) {
    static const char* const heads[] = {"no such table: ", "no such column: ", "no such function: ",
                                        "ambiguous column name: ", "no such collation sequence: "};
    for (const char* h : heads) {
        if (message.startsWith(QLatin1String(h))) {
            QString name = message.mid(int(strlen(h))).trimmed();
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            return dot >= 0 ? name.mid(dot + 1) : name;
        }
    }
    return QString();
}

const QSet<QString>& pragmasWithArgument() {
    // Read-only pragmas whose argument names a table or index.
    static const QSet<QString> s{"table_info",      "table_xinfo", "index_list",
                                 "index_info",      "index_xinfo", "foreign_key_list",
                                 "integrity_check", "quick_check", "foreign_key_check"};
    return s;
}
const QSet<QString>& pragmasReadOnly() {
    // Pragmas that only read when given no value.
    static const QSet<QString> s{"database_list",  "collation_list", "encoding",        "page_count",
                                 "page_size",      "freelist_count", "data_version",    "user_version",
                                 "schema_version", "journal_mode",   "compile_options", "function_list",
                                 "pragma_list",    "table_list",     "foreign_keys",    "application_id",
                                 "busy_timeout"};
    return s;
}

/// Statements after which the described tables may look different.
bool changesSchema(const QStringList& keywords) {
    for (const QString& k : keywords) {
        if (k == QLatin1String("CREATE") || k == QLatin1String("DROP") || k == QLatin1String("ALTER") ||
            k == QLatin1String("ROLLBACK")) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- the connection's state ---------------------------------------------------------------

struct Connection::Impl {
    const Installation installation;
    ConnectionOptions options;
    QString alias;
    sqlite3* db = nullptr;
    bool internal = false; // the engine's own statements pass the authorizer
    QString denied;        // why the authorizer refused the last statement
    QStringList passwords;
    // Protected tables: (schema lower, table lower) -> hash; removed once unlocked.
    QHash<QString, QString> locked;
    // Every protected table (schema lower . table lower), unlocked or not.
    QSet<QString> protectedTables;
    // Lower-case schema names that hold a protected table the connection has not unlocked.
    QSet<QString> lockedSchemas;
    // The three sets above as UTF-8, for the authorizer, which runs for every name a statement
    // reads and looks names up without allocating (foldedKey).
    QSet<QByteArray> lockedKeys;
    QSet<QByteArray> protectedKeys;
    QSet<QByteArray> lockedSchemaKeys;
    std::string keyBuffer;  // foldedKey's key of ASCII names, its room kept from call to call
    QByteArray keyFallback; // foldedKey's key of other names
    // The view a statement being prepared creates (schema, name); taken by the statement.
    QString createdViewSchema;
    QString createdView;
    // While Reads prepares a statement: the functions the authorizer reports it calls, and the
    // tables it reads as (schema, table); the schema is empty where the text names none.
    StatementReads* reads = nullptr;
    QList<std::pair<QString, QString>> readTables;
    // While a new view is checked: set when its body reads a protected table.
    bool probing = false;
    bool probeHit = false;
    // Set once the statement being prepared passed the check of an ALTER TABLE: SQLite's own
    // statements of that schema change (renaming the table in sqlite_sequence) go through.
    bool altering = false;
    // The temporary database has its bound; a statement being prepared makes a temporary
    // table or view, so the bound is set before it runs.
    bool tempBounded = false;
    bool tempBoundWanted = false;
    QStringList memTables;
    // The marks of commits over several files in the data folder: this connection's own, and
    // those a transaction it begins must wait for or finish first. Made before `undo`, which uses it.
    std::unique_ptr<CommitGate> gate;
    std::int64_t readFrom = 0;     // the gate's generation when the last read began
    std::unique_ptr<UndoLog> undo; // before-images of the open transaction's changes
    Clock::time_point deadline{};
    bool timing = false;
    bool timedOut = false;
    QHash<QString, std::shared_ptr<const TranslatedSql>> translations;
    // Hashes of the texts translated once lately: a text is kept in `translations` when it
    // comes a second time, so texts sent once (an expression as it is typed) cost no entry.
    std::array<std::size_t, 64> translatedOnce{};
    std::size_t translatedOnceNext = 0;
    QHash<QString, TableInfo> tableCache;
    QHash<QString, QString> readRowSql;       // table name as asked -> the statement that reads a row
    QHash<QString, sqlite3_stmt*> statements; // the engine's own write-back statements
    // How a row of a table is updated for a given list of fields (by the names as given).
    struct UpdatePlan {
        TableInfo Info;
        QVector<int> Fields; // index in Info.Fields of each value
        QString Sql;
        sqlite3_stmt* Statement = nullptr; // kept statement of Sql, alive while Generation holds
        quint64 Generation = 0;
    };
    QHash<QString, UpdatePlan> updatePlans;
    // The plan of the last row update, found again without making its key; null whenever
    // updatePlans changes (its entries may move).
    UpdatePlan* lastUpdate = nullptr;
    QString lastUpdateTable;
    QStringList lastUpdateFields;
    // How a row is inserted into a table for a given list of fields (by the names as given).
    struct InsertPlan {
        TableInfo Info;
        QVector<int> Fields; // index in Info.Fields of each value
        int UnknownAt = -1;  // the first value naming no field of the table, or -1
        QString Missing;     // a required field the list leaves out, or empty
        QString Sql;
        sqlite3_stmt* Statement = nullptr; // kept statement of Sql, alive while Generation holds
        quint64 Generation = 0;
    };
    QHash<QString, InsertPlan> insertPlans;
    // Counts the times the kept statements were finalized, so a plan can hold on to its
    // statement only while that statement is still alive.
    quint64 statementsGeneration = 0;

    /// Tables may look different from now on: descriptions, plans and the kept statements
    /// are made again.
    void schemaChanged() {
        tableCache.clear();
        readRowSql.clear();
        updatePlans.clear();
        lastUpdate = nullptr;
        insertPlans.clear();
        finalizeStatements();
    }

    // A prepared statement of the engine's own, kept for the next call with the same text.
    // Reset and without bindings when handed out.
    sqlite3_stmt* cached(const QString& sql) {
        auto it = statements.constFind(sql);
        if (it != statements.constEnd()) {
            sqlite3_reset(*it);
            sqlite3_clear_bindings(*it);
            return *it;
        }
        if (statements.size() >= 64) {
            finalizeStatements();
        }
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        denied.clear();
        const int rc =
            sqlite3_prepare_v3(db, utf8.constData(), utf8.size(), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            raise(rc);
        }
        statements.insert(sql, st);
        return st;
    }

    // The kept statement of a plan, reset and without bindings.
    template <typename Plan> sqlite3_stmt* statementOf(Plan& plan) {
        if (plan.Statement && plan.Generation == statementsGeneration) {
            sqlite3_reset(plan.Statement);
            sqlite3_clear_bindings(plan.Statement);
            return plan.Statement;
        }
        sqlite3_stmt* st = cached(plan.Sql); // may finalize every kept statement first
        plan.Statement = st;
        plan.Generation = statementsGeneration;
        return st;
    }

    void finalizeStatements() {
        for (sqlite3_stmt* st : std::as_const(statements)) {
            sqlite3_finalize(st);
        }
        statements.clear();
        ++statementsGeneration;
        idle.clear();
    }

    // Client queries that only read, prepared before and idle again, by their translated text:
    // the same query run again (a preview as the user moves from row to row with other
    // parameter values, a grid refreshed) is not parsed and planned anew. They go whenever the
    // schema changes, so that a query made again reports its errors where the text has them.
    struct IdleStatement {
        QByteArray Text;
        StatementHandle Handle;
    };
    static constexpr std::size_t MaxIdle = 16;
    std::deque<IdleStatement> idle; // the most recently used last

    StatementHandle takeIdle(const QByteArray& text) {
        for (auto it = idle.begin(); it != idle.end(); ++it) {
            if (it->Text == text) {
                StatementHandle handle = std::move(it->Handle);
                idle.erase(it);
                return handle;
            }
        }
        return {};
    }

    void keepIdle(const QByteArray& text, StatementHandle handle) {
        sqlite3_stmt* st = handle.get();
        if (!st || sqlite3_db_handle(st) != db) {
            return; // made before the connection switched its database: finalized here
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (idle.size() >= MaxIdle) {
            idle.pop_front();
        }
        idle.push_back({text, std::move(handle)});
    }

    explicit Impl(const Installation& i) : installation(i) {}

    struct Internal {
        Impl& d;
        bool saved;
        explicit Internal(Impl& impl) : d(impl), saved(impl.internal) { d.internal = true; }
        ~Internal() { d.internal = saved; }
    };

    [[noreturn]] void raise(int rc, const QString& prefix = QString(),
                            const TranslatedSql* t = nullptr) const {
        QString message = QString::fromUtf8(sqlite3_errmsg(db));
        int code = ErrorCodeFor(rc, message);
        message = explained(rc, message);
        if ((rc & 0xff) == SQLITE_INTERRUPT && timedOut) {
            message = QStringLiteral("The statement ran longer than its time-out");
        } else if ((rc & 0xff) == SQLITE_INTERRUPT) {
            message = QStringLiteral("The statement was stopped: its session is ending");
        }
        if (!denied.isEmpty() &&
            ((rc & 0xff) == SQLITE_AUTH || message.contains(QLatin1String("not authorized")) ||
             message.contains(QLatin1String("prohibited")))) {
            message = denied;
            code = nxErrorCodes::AccessDenied;
        }
        QString place;
        if (t) {
            const int off = sqlite3_error_offset(db);
            if (off >= 0) {
                place = t->PrefixForOffset(off);
            }
            if (place.isEmpty()) {
                const QString name = namedInMessage(message);
                if (!name.isEmpty()) {
                    place = t->PrefixForName(name);
                }
            }
        }
        throw EnxDatabaseError(prefix + place + message, code);
    }

    // One of the engine's own statements, prepared; throws when it cannot be.
    StatementHandle prepared(const QByteArray& sql) const {
        StatementHandle st;
        if (st.Prepare(db, sql) != SQLITE_OK) {
            raise(sqlite3_errcode(db));
        }
        return st;
    }

    // True when a query of the engine's own gives a row.
    bool exists(const QByteArray& sql) const { return sqlite3_step(prepared(sql).get()) == SQLITE_ROW; }

    void exec(const char* sql) {
        Internal in(*this);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) {
            raise(rc);
        }
    }

    static int authorize(void* self, int action, const char* a1, const char* a2, const char* dbName,
                         const char*) {
        auto* d = static_cast<Impl*>(self);
        if (d->internal) {
            return SQLITE_OK;
        }
        if (d->reads) {
            if (action == SQLITE_READ && a1) {
                d->readTables.append({QString::fromUtf8(dbName ? dbName : ""), QString::fromUtf8(a1)});
            } else if (action == SQLITE_FUNCTION && a2) {
                const QString name = QString::fromUtf8(a2).toLower();
                if (!d->reads->Functions.contains(name)) {
                    d->reads->Functions.append(name);
                }
            }
        }
        auto deny = [&](const QString& why) {
            d->denied = why;
            return SQLITE_DENY;
        };
        if (d->probing) {
            if (action == SQLITE_READ && a1 &&
                d->protectedKeys.contains(d->foldedKey(dbName ? dbName : "main", a1))) {
                d->probeHit = true;
            }
            return SQLITE_OK;
        }
        switch (action) {
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
            // A trigger runs with the rights of whoever fires it: one made by a session without a
            // table's password could copy the table for it when a session with the password writes.
            // The schema needs none from clients.
            return deny(QStringLiteral("Triggers cannot be created from client SQL"));
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
            d->tempBoundWanted = !d->tempBounded;
            return SQLITE_OK;
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW:
            if (action == SQLITE_CREATE_TEMP_VIEW) {
                d->tempBoundWanted = !d->tempBounded;
            }
            // Checked once made (Statement::Next): its body must not reach a protected table.
            d->createdView = QString::fromUtf8(a1);
            d->createdViewSchema = action == SQLITE_CREATE_TEMP_VIEW
                                       ? QStringLiteral("temp")
                                       : QString::fromUtf8(dbName ? dbName : "main");
            return SQLITE_OK;
        case SQLITE_ATTACH:
            return deny(QStringLiteral("ATTACH is not allowed"));
        case SQLITE_DETACH:
            return deny(QStringLiteral("DETACH is not allowed"));
        case SQLITE_PRAGMA: {
            const QString name = QString::fromUtf8(a1).toLower();
            if (pragmasWithArgument().contains(name) || (pragmasReadOnly().contains(name) && a2 == nullptr)) {
                return SQLITE_OK;
            }
            return deny(QStringLiteral("PRAGMA %1 is not allowed").arg(name));
        }
        case SQLITE_FUNCTION: {
            // SQLite finds functions by name ignoring ASCII case, as sqlite3_stricmp compares.
            for (const char* refused : {"load_extension", "fts3_tokenizer", "readfile", "writefile"}) {
                if (a2 && sqlite3_stricmp(a2, refused) == 0) {
                    return deny(QStringLiteral("The function %1 is not allowed").arg(QLatin1String(refused)));
                }
            }
            return SQLITE_OK;
        }
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_ALTER_TABLE:
        case SQLITE_ANALYZE: {
            // Which argument holds the table differs by action.
            const char* table = a1;
            if (action == SQLITE_CREATE_INDEX || action == SQLITE_DROP_INDEX ||
                action == SQLITE_DROP_TRIGGER || action == SQLITE_ALTER_TABLE) {
                table = a2;
            }
            const char* schema = action == SQLITE_ALTER_TABLE ? a1 : dbName;
            if (d->altering && table && sqlite3_stricmp(table, "sqlite_sequence") == 0) {
                return SQLITE_OK;
            }
            if (isEngineTable(table)) {
                return deny(QStringLiteral("The table %1 is the engine's own").arg(QString::fromUtf8(table)));
            }
            if (action == SQLITE_READ && table && !d->lockedSchemaKeys.isEmpty()) {
                // Page statistics and the row counter of a protected table tell about its rows.
                if (sqlite3_stricmp(table, "dbstat") == 0 ||
                    (sqlite3_stricmp(table, "sqlite_sequence") == 0 &&
                     d->lockedSchemaKeys.contains(d->foldedKey(schema ? schema : "main", nullptr)))) {
                    return deny(
                        QStringLiteral("The table %1 is not readable while a protected table is locked: "
                                       "its password has not been given")
                            .arg(QString::fromUtf8(table)));
                }
            }
            if (table && !d->lockedKeys.isEmpty()) {
                if (d->lockedKeys.contains(d->foldedKey(schema ? schema : "main", table))) {
                    return deny(QStringLiteral("The table %1 is protected: its password has not been given")
                                    .arg(QString::fromUtf8(table)));
                }
            }
            if (action == SQLITE_ALTER_TABLE) {
                d->altering = true;
            }
            return SQLITE_OK;
        }
        default:
            return SQLITE_OK;
        }
    }

    // The schema in which SQLite finds a table the text names without one: the memory tables
    // first, then the main database, then the attached ones; empty when none holds it.
    QString schemaOfUnqualified(const QString& table) const {
        const QByteArray name = table.toUtf8();
        const auto holds = [&](const char* schema) {
            return sqlite3_table_column_metadata(db, schema, name.constData(), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr) == SQLITE_OK;
        };
        for (int i : {1, 0}) {
            if (const char* schema = sqlite3_db_name(db, i); schema && holds(schema)) {
                return QString::fromUtf8(schema);
            }
        }
        for (int i = 2; const char* schema = sqlite3_db_name(db, i); ++i) {
            if (holds(schema)) {
                return QString::fromUtf8(schema);
            }
        }
        return QString();
    }

    // "schema.table" (or "schema" alone, when table is null) as the UTF-8 sets of protected
    // names hold it: each name in lower case, as QString::toLower makes it. The answer lives
    // until the next call; a name of ASCII characters only (nearly all) costs no allocation.
    QByteArray foldedKey(const char* schema, const char* table) {
        const auto ascii = [](const char* p) {
            for (; *p; ++p) {
                if (static_cast<unsigned char>(*p) >= 0x80) {
                    return false;
                }
            }
            return true;
        };
        if (!ascii(schema) || (table && !ascii(table))) {
            QString key = QString::fromUtf8(schema).toLower();
            if (table) {
                key += QLatin1Char('.') + QString::fromUtf8(table).toLower();
            }
            keyFallback = key.toUtf8();
            return keyFallback;
        }
        keyBuffer.clear();
        const auto append = [this](const char* p) {
            for (; *p; ++p) {
                keyBuffer.push_back(*p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p);
            }
        };
        append(schema);
        if (table) {
            keyBuffer.push_back('.');
            append(table);
        }
        return QByteArray::fromRawData(keyBuffer.data(), qsizetype(keyBuffer.size()));
    }

    static int progress(void* self) {
        auto* d = static_cast<Impl*>(self);
        if (d->options.Cancel && d->options.Cancel->load(std::memory_order_relaxed)) {
            return 1;
        }
        if (d->timing && Clock::now() > d->deadline) {
            d->timedOut = true;
            return 1;
        }
        return 0;
    }

    void open(const QString& newAlias) {
        alias = installation.CanonicalAlias(newAlias);
        const QString path = installation.FilePath(alias);
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg =
                handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
            sqlite3_close_v2(handle);
            throw EnxDatabaseError(QStringLiteral("The database %1 could not be opened: %2").arg(alias, msg),
                                   nxErrorCodes::TableNotFound);
        }
        db = handle;
        try {
            configure();
            for (const QString& other : installation.Aliases()) {
                if (other.compare(alias, Qt::CaseInsensitive) == 0) {
                    continue;
                }
                attach(other);
            }
            applySync();
            if (!gate) {
                gate = std::make_unique<CommitGate>(installation);
            }
            undo = std::make_unique<UndoLog>(db, gate.get());
            loadProtectedTables();
            for (const QString& p : passwords) {
                unlockWith(p);
            }
        } catch (...) {
            undo.reset();
            sqlite3_close_v2(db);
            db = nullptr;
            throw;
        }
    }

    // Before the connection begins a transaction (a statement of its own in autocommit mode
    // included): a commit over several files that is half-way is waited for, and one whose
    // writer died is finished, so that nothing reads what would be undone. No system call when
    // there is none.
    void awaitCommits() {
        if (gate && sqlite3_get_autocommit(db)) {
            if (gate->Pending()) {
                gate->Settle(options.BusyTimeOutMs);
            }
            readFrom = gate->Generation();
        }
    }

    // Commits the open transaction, all or nothing across the files it wrote.
    void commit() {
        Internal in(*this);
        undo->Commit(deciderSchema(), [this](const QByteArray& sql) { exec(sql.constData()); });
    }

    // The schema of the decider table (cvx_Committed of the installation's last alias).
    QString deciderSchema() const {
        const QString decider = installation.Aliases().last();
        return decider.compare(alias, Qt::CaseInsensitive) == 0 ? QStringLiteral("main") : decider;
    }

    void configure() {
        int ignored = 0;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
        // A misspelt double-quoted name must be an error, not a string.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &ignored);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &ignored);
        sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 4 * SqlTranslator::MaxTextLength + 4096);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 8);
        // One value or one result row beyond this is refused ("string or blob too big") instead
        // of taking the machine's memory: zeroblob(600000000) must not stall a server.
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
        sqlite3_busy_timeout(db, options.BusyTimeOutMs);
        RegisterSqlFunctions(db);
        TextCollationStamp::UseStoredCollation(db); // the order the file's indexes were built in
        sqlite3_set_authorizer(db, &Impl::authorize, this);
        sqlite3_progress_handler(db, 1000, &Impl::progress, this);
        // Temporary tables and sorts: in files of the process's private temporary folder when it
        // has one (a server sets one: many sessions must not hold them in memory), else in
        // memory. Either way a session's temporary tables are bounded.
        exec(sqlite3_temp_directory ? "PRAGMA case_sensitive_like = 1; PRAGMA temp_store = FILE;"
                                    : "PRAGMA case_sensitive_like = 1; PRAGMA temp_store = MEMORY;");
        // The bound is set when the session first makes a temporary table: an open temporary
        // database would join every transaction of the session and slow each commit.
        tempBounded = false;
        tempBoundWanted = false;
    }

    // Bounds the connection's temporary database (opening it), once.
    void boundTemp() {
        tempBoundWanted = false;
        if (tempBounded) {
            return;
        }
        exec(QStringLiteral("PRAGMA temp.max_page_count = %1")
                 .arg(std::max<std::int64_t>(16, options.TemporaryStorageBytes / TempPageBytes))
                 .toUtf8()
                 .constData());
        tempBounded = true;
    }

    // A clear message for what the storage engine reports in its own words.
    QString explained(int rc, const QString& message) const {
        switch (rc & 0xff) {
        case SQLITE_BUSY:
            if (rc == SQLITE_BUSY_SNAPSHOT) {
                return QStringLiteral("Another session changed the database since this transaction began "
                                      "reading it: roll back and run the transaction again");
            }
            return QStringLiteral("The database is locked: another session's long write holds it, and this "
                                  "statement waited %1 ms for it (%2)")
                .arg(options.BusyTimeOutMs)
                .arg(message);
        case SQLITE_FULL:
            if (temporaryStorageFull()) {
                return QStringLiteral(
                           "The statement needs more than the session's %1 MiB of temporary storage "
                           "(memory tables, temporary tables); it was stopped")
                    .arg(options.TemporaryStorageBytes >> 20);
            }
            return QStringLiteral("The disk of the data folder %1 is full: nothing of this statement was "
                                  "written; free some space and run it again")
                .arg(installation.DataFolder());
        case SQLITE_READONLY:
            return QStringLiteral("The databases in %1 cannot be changed: the data folder or its files are "
                                  "read-only for this program (%2)")
                .arg(installation.DataFolder(), message);
        case SQLITE_CANTOPEN:
            return QStringLiteral(
                       "The databases in %1 cannot be opened: the data folder may be read-only for "
                       "this program or its files missing (%2)")
                .arg(installation.DataFolder(), message);
        case SQLITE_IOERR:
            // A file that could not grow (the write-ahead log's index, made when a database is
            // first opened, among them) on a disk with no room left: the disk is full.
            if (diskFull()) {
                return QStringLiteral("The disk of the data folder %1 is full: nothing of this statement was "
                                      "written; free some space and run it again")
                    .arg(installation.DataFolder());
            }
            return QStringLiteral("The databases in %1 could not be read or written (%2): the disk may be "
                                  "full or failing")
                .arg(installation.DataFolder(), message);
        default:
            return message;
        }
    }

    // Cuts back a write-ahead log that a write which did not commit (rolled back, failed, timed
    // out) made large: its frames are of no use, and no commit comes to cut it. Nobody is
    // waited for: a log another session still reads is cut at a later chance.
    void shrinkLogs() {
        if (!db || !sqlite3_get_autocommit(db)) {
            return;
        }
        // Only a write that spilled pages into a log before its end can have made one large.
        int spilled = 0;
        int highest = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 1);
        if (spilled == 0) {
            return;
        }
        for (const QString& a : installation.Aliases()) {
            struct stat info {};
            const QByteArray wal = QFile::encodeName(installation.FilePath(a) + QStringLiteral("-wal"));
            if (::stat(wal.constData(), &info) != 0 || info.st_size <= JournalSizeLimitBytes) {
                continue;
            }
            const QByteArray schema =
                a.compare(alias, Qt::CaseInsensitive) == 0 ? QByteArray("main") : a.toUtf8();
            sqlite3_busy_handler(db, nullptr, nullptr);
            sqlite3_wal_checkpoint_v2(db, schema.constData(), SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_busy_timeout(db, options.BusyTimeOutMs);
        }
    }

    // True when a "full" failure was the bound of the connection's temporary storage: the only
    // bound set on a database, so it is that one whenever the disk itself has room left (the
    // failed statement's pages are given back by then, so the page count shows nothing).
    bool temporaryStorageFull() const { return diskFree() > (std::int64_t(64) << 20); }

    // True when the data folder's disk has next to no room left for this program.
    bool diskFull() const {
        const std::int64_t free = diskFree();
        return free >= 0 && free < (std::int64_t(1) << 20);
    }

    // The bytes this program may still write on the data folder's disk; -1 when unknown.
    std::int64_t diskFree() const {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(installation.DataFolder()).constData(), &disk) != 0) {
            return -1;
        }
        return std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize);
    }

    // Every file of the connection syncs as the options say (the pragma is per database). Full
    // synchronisation is NORMAL with a flush of the WAL before each commit returns, shared by
    // commits that finish together (GroupSync.h).
    void applySync() {
        EnableWalHook(db, options.FullSync, options.BusyTimeOutMs);
        const char* level = "NORMAL";
        exec(QStringLiteral("PRAGMA main.synchronous = %1").arg(QLatin1String(level)).toUtf8().constData());
        for (const QString& other : installation.Aliases()) {
            if (other.compare(alias, Qt::CaseInsensitive) != 0) {
                exec(QStringLiteral("PRAGMA %1.synchronous = %2")
                         .arg(quoteName(other), QLatin1String(level))
                         .toUtf8()
                         .constData());
            }
        }
        // The log of each file stays bounded: cut back to this size whenever it is restarted.
        for (const QString& a : installation.Aliases()) {
            const QString schema = a.compare(alias, Qt::CaseInsensitive) == 0 ? QStringLiteral("main") : a;
            exec(QStringLiteral("PRAGMA %1.journal_size_limit = %2")
                     .arg(quoteName(schema))
                     .arg(JournalSizeLimitBytes)
                     .toUtf8()
                     .constData());
        }
    }

    void attach(const QString& other) {
        Internal in(*this);
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoteName(other)).toUtf8();
        StatementHandle st;
        int rc = st.Prepare(db, sql);
        if (rc == SQLITE_OK) {
            BindText(st.get(), 1, installation.FilePath(other));
            rc = sqlite3_step(st.get());
            if (rc == SQLITE_DONE) {
                return;
            }
        }
        raise(rc, QStringLiteral("The database %1 could not be attached: ").arg(other));
    }

    void loadProtectedTables() {
        locked.clear();
        protectedTables.clear();
        Internal in(*this);
        for (const QString& a : installation.Aliases()) {
            const QString schema = a.compare(alias, Qt::CaseInsensitive) == 0 ? QStringLiteral("main") : a;
            const QByteArray sql =
                QStringLiteral(
                    "SELECT name FROM %1.sqlite_schema WHERE type = 'table' AND name = 'cvx_TablePasswords'")
                    .arg(quoteName(schema))
                    .toUtf8();
            if (!exists(sql)) {
                continue;
            }
            const QByteArray q = QStringLiteral("SELECT TableName, PasswordHash FROM %1.cvx_TablePasswords")
                                     .arg(quoteName(schema))
                                     .toUtf8();
            const StatementHandle st = prepared(q);
            while (sqlite3_step(st.get()) == SQLITE_ROW) {
                const QString table = ColumnText(st.get(), 0);
                const QString hash = ColumnText(st.get(), 1);
                if (!hash.isEmpty()) {
                    locked.insert(schema.toLower() + QLatin1Char('.') + table.toLower(), hash);
                    protectedTables.insert(schema.toLower() + QLatin1Char('.') + table.toLower());
                    if (schema == QLatin1String("main")) {
                        locked.insert(alias.toLower() + QLatin1Char('.') + table.toLower(), hash);
                        protectedTables.insert(alias.toLower() + QLatin1Char('.') + table.toLower());
                    }
                }
            }
        }
        noteLockedSchemas();
    }

    void unlockWith(const QString& password) {
        QStringList upgrade; // "schema.table" whose stored form is of the older, slow kind
        for (auto it = locked.begin(); it != locked.end();) {
            if (TablePasswords::Verify(it.value(), password)) {
                if (TablePasswords::NeedsUpgrade(it.value())) {
                    upgrade << it.key();
                }
                it = locked.erase(it);
            } else {
                ++it;
            }
        }
        noteLockedSchemas();
        for (const QString& key : upgrade) {
            upgradeStoredPassword(key.section(QLatin1Char('.'), 0, 0), key.section(QLatin1Char('.'), 1),
                                  password);
        }
    }

    // Rewrites a slow stored password hash in the fast form, now that the password is known to
    // be right. Best effort: a busy or read-only file keeps the old form, which still works.
    void upgradeStoredPassword(const QString& schema, const QString& table, const QString& password) {
        if (sqlite3_get_autocommit(db) == 0) {
            return; // never inside a transaction of the session
        }
        Internal in(*this);
        const QByteArray sql =
            QStringLiteral("UPDATE %1.cvx_TablePasswords SET PasswordHash = ?1 WHERE TableName = ?2 "
                           "AND PasswordHash NOT LIKE '$cvxkh1$%'")
                .arg(quoteName(schema))
                .toUtf8();
        StatementHandle st;
        if (st.Prepare(db, sql) != SQLITE_OK) {
            return;
        }
        BindText(st.get(), 1, TablePasswords::Hash(password));
        BindText(st.get(), 2, table);
        sqlite3_step(st.get());
    }

    void noteLockedSchemas() {
        lockedSchemas.clear();
        for (auto it = locked.cbegin(); it != locked.cend(); ++it) {
            const QString schema = it.key().section(QLatin1Char('.'), 0, 0);
            lockedSchemas.insert(schema);
            if (schema == alias.toLower()) {
                lockedSchemas.insert(QStringLiteral("main"));
            }
        }
        const auto utf8 = [](const auto& names) {
            QSet<QByteArray> keys;
            for (const QString& name : names) {
                keys.insert(name.toUtf8());
            }
            return keys;
        };
        lockedKeys = utf8(locked.keys());
        protectedKeys = utf8(protectedTables);
        lockedSchemaKeys = utf8(lockedSchemas);
    }

    // Refuses a view just made whose body reads a protected table (through other views too):
    // it is dropped again and the statement fails.
    void checkCreatedView(const QString& schema, const QString& view) {
        const QByteArray sql =
            QStringLiteral("SELECT * FROM %1.%2").arg(quoteName(schema), quoteName(view)).toUtf8();
        probing = true;
        probeHit = false;
        const int rc = StatementHandle().Prepare(db, sql);
        probing = false;
        if (rc == SQLITE_OK && !probeHit) {
            return;
        }
        const QString reason = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
        {
            Internal in(*this);
            const QByteArray drop =
                QStringLiteral("DROP VIEW IF EXISTS %1.%2").arg(quoteName(schema), quoteName(view)).toUtf8();
            sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr);
        }
        schemaChanged();
        if (!probeHit) {
            // Refused for what its body asks, not for a protected table.
            throw EnxDatabaseError(QStringLiteral("The view %1 cannot be made: %2").arg(view, reason),
                                   ErrorCodeFor(rc, reason));
        }
        throw EnxDatabaseError(
            QStringLiteral("The view %1 reads a protected table: views over protected tables cannot be made")
                .arg(view),
            nxErrorCodes::AccessDenied);
    }

    void close() {
        finalizeStatements();
        undo.reset();
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        memTables.clear();
        translations.clear();
        schemaChanged();
    }

    std::shared_ptr<const TranslatedSql> translate(const QString& sql) {
        auto it = translations.constFind(sql);
        if (it != translations.constEnd()) {
            return *it;
        }
        auto t = std::make_shared<const TranslatedSql>(SqlTranslator::Translate(sql));
        // Texts run again and again (grid queries, write-back SQL) are short; long ones are
        // not kept, so the cache stays small.
        if (sql.size() <= 16384) {
            const std::size_t hash = qHash(sql);
            if (std::find(translatedOnce.begin(), translatedOnce.end(), hash) == translatedOnce.end()) {
                translatedOnce[translatedOnceNext++ % translatedOnce.size()] = hash;
                return t;
            }
            if (translations.size() >= 128) {
                translations.clear();
            }
            translations.insert(sql, t);
        }
        return t;
    }

    // Splits "alias.Table" into a schema and a table; the main alias is "main".
    std::pair<QString, QString> splitName(const QString& name) const {
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            return {QString(), name};
        }
        QString schema = name.left(dot);
        const QString table = name.mid(dot + 1);
        if (schema.compare(alias, Qt::CaseInsensitive) == 0) {
            schema = QStringLiteral("main");
        } else if (schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0) {
            schema = installation.CanonicalAlias(schema);
        }
        return {schema, table};
    }

    // The schema (main/alias/temp) that holds a table, or empty.
    QString schemaOf(const QString& schemaHint, const QString& table) const {
        Internal in(const_cast<Impl&>(*this));
        QStringList candidates;
        if (!schemaHint.isEmpty()) {
            candidates << schemaHint;
        } else {
            candidates << QStringLiteral("temp") << QStringLiteral("main");
        }
        for (const QString& s : candidates) {
            const QByteArray sql =
                QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type IN ('table','view') "
                               "AND name = ?1 COLLATE NOCASE")
                    .arg(quoteName(s))
                    .toUtf8();
            StatementHandle st;
            if (st.Prepare(db, sql) != SQLITE_OK) {
                continue;
            }
            BindText(st.get(), 1, table);
            if (sqlite3_step(st.get()) == SQLITE_ROW) {
                return s;
            }
        }
        return QString();
    }

    bool isLocked(const QString& schema, const QString& table) const {
        return locked.contains(schema.toLower() + QLatin1Char('.') + table.toLower());
    }

    TableInfo describe(const QString& name) {
        const QString cacheKey = name.toLower();
        auto cached = tableCache.constFind(cacheKey);
        if (cached != tableCache.constEnd()) {
            if (cached->Protected &&
                isLocked(cached->Alias == alias ? QStringLiteral("main") : cached->Alias, cached->Name)) {
                throw EnxDatabaseError(
                    QStringLiteral("The table %1 is protected: its password has not been given")
                        .arg(cached->Name),
                    nxErrorCodes::AccessDenied);
            }
            return *cached;
        }
        auto [hint, table] = splitName(name);
        if (table.startsWith(QLatin1String("cvx_"), Qt::CaseInsensitive)) {
            throw EnxDatabaseError(QStringLiteral("Table not found: %1").arg(name),
                                   nxErrorCodes::TableNotFound);
        }
        const QString schema = schemaOf(hint, table);
        if (schema.isEmpty()) {
            throw EnxDatabaseError(QStringLiteral("Table not found: %1").arg(name),
                                   nxErrorCodes::TableNotFound);
        }
        Internal in(*this);
        TableInfo info;
        info.Alias = schema == QLatin1String("main") ? alias : schema;
        info.Temporary = schema == QLatin1String("temp");
        // The stored spelling of the name.
        {
            const QByteArray sql =
                QStringLiteral("SELECT name, sql FROM %1.sqlite_schema WHERE name = ?1 COLLATE NOCASE")
                    .arg(quoteName(schema))
                    .toUtf8();
            StatementHandle st;
            st.Prepare(db, sql);
            BindText(st.get(), 1, table);
            if (sqlite3_step(st.get()) == SQLITE_ROW) {
                info.Name = ColumnText(st.get(), 0);
            }
        }
        info.Protected = !info.Temporary && hasPasswordRow(schema, info.Name);
        if (isLocked(schema, info.Name)) {
            throw EnxDatabaseError(
                QStringLiteral("The table %1 is protected: its password has not been given").arg(info.Name),
                nxErrorCodes::AccessDenied);
        }
        const QByteArray qs = quoteName(schema).toUtf8();
        const QByteArray qt = quoteName(info.Name).toUtf8();
        {
            const QByteArray sql = "PRAGMA " + qs + ".table_xinfo(" + qt + ")";
            const StatementHandle fields = prepared(sql);
            sqlite3_stmt* st = fields.get();
            while (sqlite3_step(st) == SQLITE_ROW) {
                FieldInfo f;
                f.Name = ColumnText(st, 1);
                f.DeclaredType = ColumnText(st, 2);
                f.NotNull = sqlite3_column_int(st, 3) != 0;
                f.HasDefault = sqlite3_column_type(st, 4) != SQLITE_NULL;
                if (f.HasDefault) {
                    f.DefaultSql = ColumnText(st, 4);
                }
                const bool pk = sqlite3_column_int(st, 5) != 0;
                f.Kind = KindOfDeclaredType(f.DeclaredType, &f.Size);
                if (pk && f.Kind == FieldKind::Integer) {
                    int autoinc = 0;
                    const QByteArray fn = f.Name.toUtf8();
                    const QByteArray sn = schema.toUtf8();
                    const QByteArray tn = info.Name.toUtf8();
                    if (sqlite3_table_column_metadata(db, sn.constData(), tn.constData(), fn.constData(),
                                                      nullptr, nullptr, nullptr, nullptr,
                                                      &autoinc) == SQLITE_OK &&
                        autoinc) {
                        f.Kind = FieldKind::AutoInc;
                        f.ReadOnly = true;
                    }
                }
                f.Required = f.NotNull && !f.HasDefault && f.Kind != FieldKind::AutoInc;
                info.Fields.push_back(f);
            }
        }
        {
            const QByteArray sql = "PRAGMA " + qs + ".index_list(" + qt + ")";
            QVector<IndexInfo> indexes;
            {
                const StatementHandle st = prepared(sql);
                while (sqlite3_step(st.get()) == SQLITE_ROW) {
                    IndexInfo ix;
                    ix.Name = ColumnText(st.get(), 1);
                    ix.Unique = sqlite3_column_int(st.get(), 2) != 0;
                    ix.Primary = ColumnText(st.get(), 3) == QLatin1String("pk");
                    indexes.push_back(ix);
                }
            }
            for (IndexInfo& ix : indexes) {
                const QByteArray q = "PRAGMA " + qs + ".index_info(" + quoteName(ix.Name).toUtf8() + ")";
                StatementHandle st;
                if (st.Prepare(db, q) != SQLITE_OK) {
                    continue;
                }
                while (sqlite3_step(st.get()) == SQLITE_ROW) {
                    ix.Fields << ColumnText(st.get(), 2);
                }
            }
            // An INTEGER PRIMARY KEY is the row id and has no index of its own: list it as the key.
            for (const FieldInfo& f : info.Fields) {
                if ((f.Kind == FieldKind::AutoInc || f.Kind == FieldKind::Integer) &&
                    std::none_of(indexes.begin(), indexes.end(),
                                 [](const IndexInfo& i) { return i.Primary; })) {
                    int pk = 0;
                    const QByteArray fn = f.Name.toUtf8();
                    const QByteArray sn = schema.toUtf8();
                    const QByteArray tn = info.Name.toUtf8();
                    if (sqlite3_table_column_metadata(db, sn.constData(), tn.constData(), fn.constData(),
                                                      nullptr, nullptr, nullptr, &pk, nullptr) == SQLITE_OK &&
                        pk) {
                        IndexInfo key;
                        key.Name = QStringLiteral("PRIMARY");
                        key.Fields << f.Name;
                        key.Unique = true;
                        key.Primary = true;
                        indexes.prepend(key);
                    }
                }
            }
            info.Indexes = indexes;
        }
        tableCache.insert(cacheKey, info);
        return info;
    }

    bool hasPasswordRow(const QString& schema, const QString& table) {
        Internal in(*this);
        const QByteArray sql =
            QStringLiteral("SELECT 1 FROM %1.cvx_TablePasswords WHERE TableName = ?1 COLLATE NOCASE "
                           "AND PasswordHash <> ''")
                .arg(quoteName(schema))
                .toUtf8();
        StatementHandle st;
        if (st.Prepare(db, sql) != SQLITE_OK) {
            return false;
        }
        BindText(st.get(), 1, table);
        return sqlite3_step(st.get()) == SQLITE_ROW;
    }

    QString qualified(const TableInfo& info) const {
        const QString schema = info.Temporary                                        ? QStringLiteral("temp")
                               : info.Alias.compare(alias, Qt::CaseInsensitive) == 0 ? QStringLiteral("main")
                                                                                     : info.Alias;
        return quoteName(schema) + QLatin1Char('.') + quoteName(info.Name);
    }
};

// ---- Connection ---------------------------------------------------------------------------

Connection::Connection(const Installation& installation, const QString& alias,
                       const ConnectionOptions& options)
    : d_(std::make_unique<Impl>(installation)) {
    d_->options = options;
    d_->open(alias);
}

Connection::~Connection() {
    d_->close();
}

QString Connection::Alias() const {
    return d_->alias;
}

sqlite3* Connection::Handle() const noexcept {
    return d_->db;
}

Connection::Interrupter Connection::Interruption() const noexcept {
    Interrupter i;
    i.db_ = d_->db;
    return i;
}

void Connection::Interrupter::Interrupt() const noexcept {
    if (db_) {
        sqlite3_interrupt(db_);
    }
}

std::pair<QString, QString> Connection::takeCreatedView() {
    return {std::exchange(d_->createdViewSchema, {}), std::exchange(d_->createdView, {})};
}

int Connection::startStep(int timeOutMs) {
    Impl& d = *d_;
    int timeOut = timeOutMs > 0 ? timeOutMs : d.options.DefaultTimeOutMs;
    if (d.options.MaxTimeOutMs > 0 && (timeOut <= 0 || timeOut > d.options.MaxTimeOutMs)) {
        timeOut = d.options.MaxTimeOutMs;
    }
    d.timing = timeOut > 0;
    d.timedOut = false;
    if (d.timing) {
        d.deadline = Clock::now() + std::chrono::milliseconds(timeOut);
    }
    d.denied.clear();
    d.altering = false; // the schema change was prepared; running statements get no leave
    return timeOut;
}

bool Connection::finishStep() noexcept {
    d_->timing = false;
    return d_->timedOut;
}

bool Connection::startingStatement(sqlite3_stmt* statement) {
    Impl& d = *d_;
    if (d.tempBoundWanted) {
        d.boundTemp();
    }
    if (sqlite3_get_autocommit(d.db)) {
        d.awaitCommits();
        return false;
    }
    if (!sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) > 0 ||
        sqlite3_stmt_isexplain(statement)) {
        return false;
    }
    if (d.undo->SpansFiles()) {
        Impl::Internal in(d);
        d.undo->Prepare();
    }
    return true;
}

bool Connection::readMayBeTorn(sqlite3_stmt* statement) const noexcept {
    const Impl& d = *d_;
    return d.gate && sqlite3_get_autocommit(d.db) && sqlite3_stmt_readonly(statement) &&
           sqlite3_column_count(statement) > 0 && (d.gate->Pending() || d.gate->Generation() != d.readFrom);
}

void Connection::transactionStatementDone() {
    Impl& d = *d_;
    if (!sqlite3_get_autocommit(d.db)) {
        d.undo->Withdraw();
        return;
    }
    Impl::Internal in(d);
    d.undo->Ended(d.deciderSchema());
    d.shrinkLogs();
}

void Connection::statementFailed() noexcept {
    d_->shrinkLogs();
}

QString Connection::explainFailure(int rc, const QString& message) const {
    return d_->explained(rc, message);
}

void Connection::statementChangedSchema() {
    d_->schemaChanged();
}

void Connection::checkCreatedView(const QString& schema, const QString& view) {
    d_->checkCreatedView(schema, view);
}

void Connection::SwitchAlias(const QString& alias) {
    if (InTransaction()) {
        throw EnxDatabaseError(QStringLiteral("The database cannot be switched inside a transaction"),
                               nxErrorCodes::InvalidRequest);
    }
    const QString canonical = d_->installation.CanonicalAlias(alias); // throws before anything closes
    d_->close();
    d_->open(canonical);
}

void Connection::AddPassword(const QString& password) {
    d_->passwords.push_back(password);
    d_->unlockWith(password);
    d_->schemaChanged();
}

bool Connection::IsLocked(const QString& table) const {
    auto [hint, name] = d_->splitName(table);
    if (hint.isEmpty()) {
        return d_->isLocked(QStringLiteral("main"), name);
    }
    return d_->isLocked(hint, name);
}

void Connection::StartTransaction() {
    if (InTransaction()) {
        throw EnxDatabaseError(QStringLiteral("A transaction is already active"),
                               nxErrorCodes::InvalidRequest);
    }
    d_->awaitCommits();
    d_->exec("BEGIN IMMEDIATE");
}

void Connection::Commit() {
    if (!InTransaction()) {
        throw EnxDatabaseError(QStringLiteral("No transaction is active"), nxErrorCodes::InvalidRequest);
    }
    d_->commit();
}

void Connection::Rollback() {
    if (!InTransaction()) {
        throw EnxDatabaseError(QStringLiteral("No transaction is active"), nxErrorCodes::InvalidRequest);
    }
    d_->exec("ROLLBACK");
    d_->schemaChanged(); // a table made inside the transaction is gone again
    d_->shrinkLogs();
}

bool Connection::InTransaction() const {
    return d_->db && sqlite3_get_autocommit(d_->db) == 0;
}

std::unique_ptr<Statement> Connection::Prepare(const QString& sql, const StatementOptions& options) {
    auto translated = d_->translate(sql);
    std::shared_ptr<const TranslatedSql> text = translated;
    if (!options.Filter.trimmed().isEmpty()) {
        auto composed = std::make_shared<TranslatedSql>();
        composed->AppendEngineText("SELECT * FROM (");
        composed->AppendTranslation(*translated);
        composed->AppendEngineText(") WHERE (");
        composed->AppendTranslation(SqlTranslator::Translate(options.Filter, SqlTranslator::Mode::Expression,
                                                             QStringLiteral("Filter: ")));
        composed->AppendEngineText(")");
        text = composed;
        if (translated->StatementKeywords().size() != 1 ||
            (translated->StatementKeywords().front() != QLatin1String("SELECT") &&
             translated->StatementKeywords().front() != QLatin1String("WITH"))) {
            throw EnxDatabaseError(QStringLiteral("A filter needs a query that selects rows"),
                                   nxErrorCodes::SqlError);
        }
    }
    if (options.ReadOnly) {
        static const QSet<QString> transactional{"BEGIN",    "COMMIT",    "END",
                                                 "ROLLBACK", "SAVEPOINT", "RELEASE"};
        for (const QString& k : text->StatementKeywords()) {
            if (transactional.contains(k)) {
                throw EnxDatabaseError(QStringLiteral("A read-only query cannot change data"),
                                       nxErrorCodes::ReadOnly);
            }
        }
    }
    const QByteArray& utf8 = text->Utf8();
    d_->denied.clear();
    d_->createdView.clear();
    d_->altering = false;
    const bool reusable = !d_->internal && text->StatementKeywords().size() == 1 &&
                          (text->StatementKeywords().front() == QLatin1String("SELECT") ||
                           text->StatementKeywords().front() == QLatin1String("WITH"));
    if (reusable) {
        if (StatementHandle kept = d_->takeIdle(utf8)) {
            // Checked as below when it was made, and the schema has not changed since.
            std::unique_ptr<Statement> result(
                new Statement(*this, std::move(kept), sql, -1, options.TimeOutMs, QString(), text));
            result->reusable_ = true;
            return result;
        }
    }
    StatementHandle st;
    const char* tail = nullptr;
    const int rc = st.Prepare(d_->db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &tail);
    if (rc != SQLITE_OK) {
        d_->raise(rc, QString(), text.get());
    }
    if (!st) {
        throw EnxDatabaseError(QStringLiteral("The SQL text holds no statement"), nxErrorCodes::SqlError);
    }
    std::unique_ptr<Statement> result(
        new Statement(*this, std::move(st), sql, -1, options.TimeOutMs, QString(), text));
    // Text left over after the first statement is an error (one statement per query).
    const char* end = utf8.constData() + utf8.size();
    for (const char* p = tail; p && p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\f' && *p != '\v' && *p != ';') {
            throw EnxDatabaseError(
                text->PrefixForOffset(int(p - utf8.constData())) +
                    QStringLiteral("Only one statement may be run here; the text goes on after "
                                   "the first statement"),
                nxErrorCodes::SqlError);
        }
    }
    if (options.ReadOnly && !result->IsReadOnly()) {
        throw EnxDatabaseError(QStringLiteral("A read-only query cannot change data"),
                               nxErrorCodes::ReadOnly);
    }
    if (changesSchema(text->StatementKeywords())) {
        // Dropped now and again once it has run: a row written between the two would
        // otherwise keep what the table looked like before.
        d_->schemaChanged();
        result->changesSchema_ = true;
    }
    result->reusable_ =
        reusable && result->IsReadOnly() && !result->changesSchema_ && result->createdView_.isEmpty();
    return result;
}

StatementReads Connection::Reads(const QString& sql) {
    const std::shared_ptr<const TranslatedSql> text = d_->translate(sql);
    const QByteArray& utf8 = text->Utf8();
    StatementReads reads;
    d_->denied.clear();
    d_->reads = &reads;
    d_->readTables.clear();
    struct Stop {
        Impl& d;
        ~Stop() {
            d.reads = nullptr;
            d.readTables.clear();
            d.createdView.clear(); // a statement that makes a view was only looked at
            d.createdViewSchema.clear();
        }
    } stop{*d_};
    // Prepared anew, never taken from the idle statements: the authorizer speaks only while a
    // statement is being prepared.
    StatementHandle st;
    const int rc = st.Prepare(d_->db, utf8.constData(), int(utf8.size()));
    if (rc != SQLITE_OK) {
        d_->raise(rc, QString(), text.get());
    }
    // A table read for its rows alone is reported as the text names it, a column as the schema
    // holds it: the same table is listed once, whatever its spelling.
    for (const auto& [schema, table] : std::as_const(d_->readTables)) {
        const QString where = schema.isEmpty() ? d_->schemaOfUnqualified(table) : schema;
        const QString name = where.isEmpty() ? table : where + QLatin1Char('.') + table;
        if (!reads.Tables.contains(name, Qt::CaseInsensitive)) {
            reads.Tables.append(name);
        }
    }
    return reads;
}

void Connection::keepIdle(const QByteArray& text, StatementHandle handle) noexcept {
    try {
        d_->keepIdle(text, std::move(handle));
    } catch (...) {
        // Out of memory: the statement is finalized instead.
    }
}

ExecResult Connection::Execute(const QString& sql, const QVector<Param>& params,
                               const StatementOptions& options) {
    auto st = Prepare(sql, options);
    st->Bind(params);
    while (st->Next()) {
    }
    ExecResult r;
    r.RowsAffected = st->ReturnsRows() ? 0 : st->RowsAffected();
    r.LastInsertId = LastInsertId();
    r.Statements = 1;
    return r;
}

ExecResult Connection::ExecuteScript(const QString& sql, const QVector<Param>& params,
                                     const StatementOptions& options) {
    const auto text = d_->translate(sql);
    const QByteArray& utf8 = text->Utf8();
    static const QSet<QString> transactional{"BEGIN", "COMMIT", "END", "ROLLBACK"};
    bool explicitTx = false;
    for (const QString& k : text->StatementKeywords()) {
        if (transactional.contains(k)) {
            explicitTx = true;
        }
        if (options.ReadOnly &&
            (transactional.contains(k) || k == QLatin1String("SAVEPOINT") || k == QLatin1String("RELEASE"))) {
            throw EnxDatabaseError(QStringLiteral("A read-only query cannot change data"),
                                   nxErrorCodes::ReadOnly);
        }
    }
    const bool outer = InTransaction();
    d_->awaitCommits();
    // What the script began is rolled back on its first failure.
    const std::size_t undoMark = d_->undo->Mark();
    if (outer) {
        d_->exec("SAVEPOINT cvx_script");
    } else if (!explicitTx) {
        d_->exec("BEGIN IMMEDIATE");
    }
    ExecResult result;
    if (changesSchema(text->StatementKeywords())) {
        d_->schemaChanged();
    }
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    try {
        while (p < end) {
            StatementHandle raw;
            const char* tail = nullptr;
            d_->denied.clear();
            d_->createdView.clear();
            d_->altering = false;
            const int rc = raw.Prepare(d_->db, p, int(end - p), 0, &tail);
            if (rc != SQLITE_OK) {
                // Offsets of a prepare count from its own start: shift to the whole text.
                const int off = sqlite3_error_offset(d_->db);
                QString place = off >= 0 ? text->PrefixForOffset(int(p - utf8.constData()) + off) : QString();
                QString message = QString::fromUtf8(sqlite3_errmsg(d_->db));
                int code = ErrorCodeFor(rc, message);
                if (!d_->denied.isEmpty()) {
                    message = d_->denied;
                    code = nxErrorCodes::AccessDenied;
                }
                if (place.isEmpty()) {
                    const QString name = namedInMessage(message);
                    if (!name.isEmpty()) {
                        place = text->PrefixForName(name);
                    }
                }
                throw EnxDatabaseError(place + message, code);
            }
            const char* stmtStart = p;
            p = tail ? tail : end;
            if (!raw) {
                continue; // blanks and ";"
            }
            const QByteArray keyword =
                QByteArray(sqlite3_sql(raw.get())).trimmed().split(' ').value(0).toUpper();
            std::unique_ptr<Statement> st(
                new Statement(*this, std::move(raw), sql, -1, options.TimeOutMs,
                              text->PrefixForOffset(int(stmtStart - utf8.constData()) +
                                                    int(std::strspn(stmtStart, " \t\r\n\f\v"))),
                              text));
            const bool txStatement =
                keyword == "BEGIN" || keyword == "COMMIT" || keyword == "END" || keyword == "ROLLBACK";
            if (txStatement && outer) {
                continue; // the session's own transaction governs
            }
            if ((keyword == "COMMIT" || keyword == "END") && InTransaction()) {
                d_->commit(); // all or nothing over the files the script wrote
                ++result.Statements;
                continue;
            }
            if (options.ReadOnly && !st->IsReadOnly()) {
                throw EnxDatabaseError(QStringLiteral("A read-only query cannot change data"),
                                       nxErrorCodes::ReadOnly);
            }
            st->Bind(params);
            while (st->Next()) {
            }
            if (!st->ReturnsRows()) {
                result.RowsAffected += st->RowsAffected();
            }
            ++result.Statements;
        }
        if (outer) {
            d_->exec("RELEASE cvx_script");
        } else if (!explicitTx) {
            d_->commit();
        } else if (InTransaction()) {
            // A script that began a transaction and did not end it: it is not left open.
            d_->exec("ROLLBACK");
            throw EnxDatabaseError(
                QStringLiteral("The script began a transaction without ending it; it was rolled back"),
                nxErrorCodes::SqlError);
        }
    } catch (...) {
        d_->schemaChanged();
        if (outer) {
            d_->exec("ROLLBACK TO cvx_script; RELEASE cvx_script");
            d_->undo->TruncateTo(undoMark);
        } else if (InTransaction()) {
            d_->exec("ROLLBACK");
            d_->shrinkLogs();
        }
        throw;
    }
    result.LastInsertId = LastInsertId();
    return result;
}

QStringList Connection::TableNames(const QString& alias) const {
    QString schema = QStringLiteral("main");
    if (!alias.isEmpty() && alias.compare(d_->alias, Qt::CaseInsensitive) != 0) {
        schema = d_->installation.CanonicalAlias(alias);
    }
    Impl::Internal in(*d_);
    const QByteArray sql =
        QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' AND name NOT LIKE 'cvx_%'")
            .arg(quoteName(schema))
            .toUtf8();
    const StatementHandle st = d_->prepared(sql);
    QStringList names;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        names << ColumnText(st.get(), 0);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool Connection::TableExists(const QString& table) const {
    try {
        auto [hint, name] = d_->splitName(table);
        if (name.startsWith(QLatin1String("cvx_"), Qt::CaseInsensitive)) {
            return false;
        }
        return !d_->schemaOf(hint, name).isEmpty();
    } catch (const EnxDatabaseError&) {
        return false;
    }
}

TableInfo Connection::DescribeTable(const QString& table) const {
    return d_->describe(table);
}

std::unique_ptr<Statement> Connection::OpenTable(const TableSelect& select) {
    const TableInfo info = d_->describe(select.TableName);
    QString order = QStringLiteral("rowid");
    if (!select.IndexName.isEmpty()) {
        const auto it = std::find_if(info.Indexes.begin(), info.Indexes.end(), [&](const IndexInfo& ix) {
            return ix.Name.compare(select.IndexName, Qt::CaseInsensitive) == 0;
        });
        if (it == info.Indexes.end()) {
            throw EnxDatabaseError(
                QStringLiteral("Index %1 not found on table %2").arg(select.IndexName, info.Name),
                nxErrorCodes::TableNotFound);
        }
        QStringList parts;
        for (const QString& f : it->Fields) {
            parts << quoteName(f) + QStringLiteral(" COLLATE cv_text");
        }
        parts << QStringLiteral("rowid");
        order = parts.join(QStringLiteral(", "));
    }
    QString columns = QStringLiteral("*");
    if (!select.Fields.isEmpty()) {
        QStringList named;
        for (const QString& f : select.Fields) {
            const auto it = std::find_if(info.Fields.begin(), info.Fields.end(), [&](const FieldInfo& field) {
                return field.Name.compare(f, Qt::CaseInsensitive) == 0;
            });
            if (it == info.Fields.end()) {
                throw EnxDatabaseError(QStringLiteral("Field %1 not found in table %2").arg(f, info.Name),
                                       nxErrorCodes::SqlError);
            }
            named << quoteName(it->Name);
        }
        columns = named.join(QStringLiteral(", "));
    }
    TranslatedSql text;
    text.AppendEngineText(
        QStringLiteral("SELECT rowid AS cvx_key, %1 FROM %2").arg(columns, d_->qualified(info)).toUtf8());
    if (select.AfterKey && !select.IndexName.isEmpty()) {
        throw EnxDatabaseError(QStringLiteral("Rows after a key are read in key order only."),
                               nxErrorCodes::InvalidRequest);
    }
    const bool filtered = !select.Filter.trimmed().isEmpty();
    if (filtered) {
        text.AppendEngineText(" WHERE (");
        text.AppendTranslation(SqlTranslator::Translate(select.Filter, SqlTranslator::Mode::Expression,
                                                        QStringLiteral("Filter: ")));
        text.AppendEngineText(")");
    }
    if (select.AfterKey) {
        text.AppendEngineText(QString::fromLatin1(filtered ? " AND rowid > %1" : " WHERE rowid > %1")
                                  .arg(*select.AfterKey)
                                  .toUtf8());
    }
    text.AppendEngineText((QStringLiteral(" ORDER BY ") + order).toUtf8());
    if (select.FromRow > 0) {
        // Passed over inside the engine, before any column of those rows is read.
        text.AppendEngineText(QStringLiteral(" LIMIT -1 OFFSET %1").arg(select.FromRow).toUtf8());
    }
    StatementHandle st;
    d_->denied.clear();
    d_->createdView.clear();
    const int rc =
        st.Prepare(d_->db, text.Utf8().constData(), int(text.Utf8().size()), SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK) {
        d_->raise(rc, QString(), &text);
    }
    auto positions = std::make_shared<const TranslatedSql>(std::move(text));
    return std::unique_ptr<Statement>(
        new Statement(*this, std::move(st), select.TableName, 0, 0, QString(), positions));
}

namespace {

const FieldInfo& fieldOf(const TableInfo& info, const QString& name) {
    for (const FieldInfo& f : info.Fields) {
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
            return f;
        }
    }
    throw EnxDatabaseError(QStringLiteral("Field %1 not found in table %2").arg(name, info.Name),
                           nxErrorCodes::SqlError);
}

// Checks and converts a value for a field; throws ConstraintViolation for a wrong kind or size.
QVariant checkedValue(const TableInfo& info, const FieldInfo& f, const QVariant& v) {
    if (f.ReadOnly) {
        throw EnxDatabaseError(
            QStringLiteral("Field %1 of table %2 is assigned by the database and cannot be written")
                .arg(f.Name, info.Name),
            nxErrorCodes::ReadOnly);
    }
    if (!v.isValid() || v.isNull()) {
        if (f.NotNull) {
            throw EnxDatabaseError(
                QStringLiteral("Field %1 of table %2 must have a value").arg(f.Name, info.Name),
                nxErrorCodes::ConstraintViolation);
        }
        return QVariant();
    }
    auto wrong = [&]() -> EnxDatabaseError {
        return EnxDatabaseError(QStringLiteral("'%1' is not a valid value for field %2 of table %3")
                                    .arg(v.toString().left(100), f.Name, info.Name),
                                nxErrorCodes::ConstraintViolation);
    };
    switch (f.Kind) {
    case FieldKind::String: {
        if (v.typeId() == QMetaType::QString) {
            // Text stays the value it came as (no copy).
            if (f.Size > 0 && static_cast<const QString*>(v.constData())->size() > f.Size) {
                throw EnxDatabaseError(QStringLiteral("Field %1 of table %2 holds at most %3 characters")
                                           .arg(f.Name, info.Name)
                                           .arg(f.Size),
                                       nxErrorCodes::ConstraintViolation);
            }
            return v;
        }
        const QString s = v.toString();
        if (f.Size > 0 && s.size() > f.Size) {
            throw EnxDatabaseError(QStringLiteral("Field %1 of table %2 holds at most %3 characters")
                                       .arg(f.Name, info.Name)
                                       .arg(f.Size),
                                   nxErrorCodes::ConstraintViolation);
        }
        return s;
    }
    case FieldKind::Memo:
        if (v.typeId() == QMetaType::QString) {
            return v;
        }
        return v.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(v.toByteArray()))
                                                   : QVariant(v.toString());
    case FieldKind::Boolean:
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const bool b = ParseStrictBoolean(v.toString(), &ok);
            if (!ok) {
                throw wrong();
            }
            return b;
        }
        if (v.canConvert<qlonglong>() && v.typeId() != QMetaType::Double) {
            const qlonglong n = v.toLongLong();
            if (n != 0 && n != 1) {
                throw wrong();
            }
            return n != 0;
        }
        return v.toBool();
    case FieldKind::SmallInt:
    case FieldKind::Integer: {
        bool ok = false;
        const qlonglong n = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toLongLong(&ok);
        if (v.typeId() != QMetaType::Bool && !ok) {
            const double dbl = v.toDouble(&ok);
            if (!ok || dbl != static_cast<double>(static_cast<qlonglong>(dbl))) {
                throw wrong();
            }
        }
        if (f.Kind == FieldKind::SmallInt && (n < -32768 || n > 32767)) {
            throw wrong();
        }
        return n;
    }
    case FieldKind::Float: {
        bool ok = false;
        const double dbl = v.toDouble(&ok);
        if (!ok) {
            throw wrong();
        }
        return dbl;
    }
    case FieldKind::Blob:
        return v.typeId() == QMetaType::QString ? QVariant(v.toString().toUtf8()) : QVariant(v.toByteArray());
    case FieldKind::DateTime: {
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            return v;
        }
        const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!dt.isValid()) {
            throw wrong();
        }
        return dt;
    }
    default:
        return v;
    }
}

} // namespace

QVector<QVariant> Connection::ReadRow(const QString& table, RowKey key) {
    const TableInfo info = d_->describe(table);
    d_->awaitCommits();
    // Read after every write of a data set: the text is made once per table.
    auto sql = d_->readRowSql.constFind(table);
    if (sql == d_->readRowSql.constEnd()) {
        sql = d_->readRowSql.insert(
            table, QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1").arg(d_->qualified(info)));
    }
    sqlite3_stmt* st = d_->cached(*sql);
    sqlite3_bind_int64(st, 1, key);
    QVector<QVariant> row;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        row.reserve(info.Fields.size());
        for (int i = 0; i < info.Fields.size(); ++i) {
            row.push_back(ReadValue(st, i, info.Fields[i].Kind));
        }
    }
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        d_->raise(rc);
    }
    return row;
}

namespace {

/// True when two rows name the same fields in the same order (spelt the same).
bool sameFields(const QVector<FieldValue>& a, const QVector<FieldValue>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].Field != b[i].Field) {
            return false;
        }
    }
    return true;
}

} // namespace

RowKey Connection::InsertRow(const QString& table, const QVector<FieldValue>& values) {
    return InsertRows(table, {values}).constFirst();
}

namespace {

// The kept plan of an insert naming `count` fields, the name of each given by nameOf (made on
// first use).
template <typename NameOf>
Connection::Impl::InsertPlan& insertPlanFor(Connection::Impl& d, const QString& table, int count,
                                            NameOf nameOf) {
    QString planKey = table;
    for (int i = 0; i < count; ++i) {
        planKey += QChar(0x1F) + nameOf(i);
    }
    auto it = d.insertPlans.find(planKey);
    if (it == d.insertPlans.end()) {
        Connection::Impl::InsertPlan made;
        made.Info = d.describe(table);
        QStringList names;
        QStringList marks;
        QSet<QString> given;
        for (int i = 0; i < count; ++i) {
            const auto f =
                std::find_if(made.Info.Fields.cbegin(), made.Info.Fields.cend(), [&](const FieldInfo& fi) {
                    return fi.Name.compare(nameOf(i), Qt::CaseInsensitive) == 0;
                });
            if (f == made.Info.Fields.cend()) {
                made.UnknownAt = i;
                break;
            }
            made.Fields << int(f - made.Info.Fields.cbegin());
            given.insert(f->Name.toLower());
            names << quoteName(f->Name);
            marks << QStringLiteral("?%1").arg(names.size());
        }
        for (const FieldInfo& f : made.Info.Fields) {
            if (f.Required && !given.contains(f.Name.toLower())) {
                made.Missing = f.Name;
                break;
            }
        }
        made.Sql = names.isEmpty()
                       ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d.qualified(made.Info))
                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(d.qualified(made.Info), names.join(QLatin1Char(',')),
                                  marks.join(QLatin1Char(',')));
        if (d.insertPlans.size() >= 256) {
            d.insertPlans.clear();
        }
        it = d.insertPlans.insert(planKey, made);
    }
    return *it;
}

} // namespace

QVector<RowKey> Connection::InsertRows(const QString& table, const QVector<QVector<FieldValue>>& rows) {
    d_->awaitCommits();
    QVector<RowKey> keys;
    keys.reserve(rows.size());
    Impl::InsertPlan* plan = nullptr;
    const QVector<FieldValue>* planned = nullptr; // the row the plan was looked up for
    QVector<QVariant> bound;
    std::vector<QByteArray> texts; // the bound texts' bytes, room kept from row to row
    for (const QVector<FieldValue>& values : rows) {
        if (!plan || !sameFields(*planned, values)) {
            // Rows of one batch mostly name the same fields: the plan is looked up again only
            // when the list changes.
            plan = &insertPlanFor(*d_, table, int(values.size()),
                                  [&](int i) -> const QString& { return values[i].Field; });
            planned = &values;
        }
        const TableInfo& info = plan->Info;
        // Values are checked in the order given, before a missing required field is named.
        bound.clear();
        const int checked = plan->UnknownAt >= 0 ? plan->UnknownAt : int(values.size());
        for (int i = 0; i < checked; ++i) {
            bound << checkedValue(info, info.Fields[plan->Fields[i]], values[i].Value);
        }
        if (plan->UnknownAt >= 0) {
            fieldOf(info, values[plan->UnknownAt].Field); // throws: no such field
        }
        if (!plan->Missing.isEmpty()) {
            throw EnxDatabaseError(
                QStringLiteral("Field %1 of table %2 must have a value").arg(plan->Missing, info.Name),
                nxErrorCodes::ConstraintViolation);
        }
        sqlite3_stmt* st = d_->statementOf(*plan);
        if (texts.size() < size_t(bound.size())) {
            texts.resize(size_t(bound.size()));
        }
        for (int i = 0; i < bound.size(); ++i) {
            BindValue(st, i + 1, bound[i], &texts[size_t(i)]);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            d_->raise(rc);
        }
        keys.append(sqlite3_last_insert_rowid(d_->db));
    }
    return keys;
}

namespace {

// The length of a UTF-8 text in UTF-16 code units (as a QString of it counts them).
qsizetype utf16Length(QByteArrayView utf8) {
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xC0) != 0x80; // every character begins with a byte that is not 10xxxxxx
        units += b >= 0xF0;          // four bytes: a surrogate pair
    }
    return units;
}

// The integer a text of an optional minus and at most 18 digits stands for; false for any other
// text, which is then read the slower, general way.
bool plainInteger(QByteArrayView text, qint64& value) {
    qsizetype i = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    if (text.size() == i || text.size() - i > 18)
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    value = text[0] == '-' ? -n : n;
    return true;
}

} // namespace

void Connection::InsertTextRows(const QString& table, const QStringList& fields, const TextRows& rows) {
    const int columns = int(fields.size());
    if (rows.Columns() != columns || rows.ValueCount() != rows.RowCount() * columns) {
        throw EnxDatabaseError(QStringLiteral("Each row must hold a value for every field named."),
                               nxErrorCodes::General);
    }
    if (rows.RowCount() == 0) {
        return;
    }
    d_->awaitCommits();
    Impl::InsertPlan& plan =
        insertPlanFor(*d_, table, columns, [&](int i) -> const QString& { return fields[i]; });
    const TableInfo& info = plan.Info;
    const int checked = plan.UnknownAt >= 0 ? plan.UnknownAt : columns;
    for (int i = 0; i < checked; ++i) {
        const FieldInfo& f = info.Fields[plan.Fields[i]];
        if (f.ReadOnly) {
            checkedValue(info, f, QVariant()); // throws: assigned by the database
        }
    }
    if (plan.UnknownAt >= 0) {
        fieldOf(info, fields[plan.UnknownAt]); // throws: no such field
    }
    if (!plan.Missing.isEmpty()) {
        throw EnxDatabaseError(
            QStringLiteral("Field %1 of table %2 must have a value").arg(plan.Missing, info.Name),
            nxErrorCodes::ConstraintViolation);
    }
    std::vector<const FieldInfo*> targets(std::size_t(columns), nullptr);
    for (int i = 0; i < columns; ++i) {
        targets[std::size_t(i)] = &info.Fields[plan.Fields[i]];
    }
    sqlite3_stmt* st = d_->statementOf(plan);
    std::vector<QByteArray> converted(static_cast<std::size_t>(columns)); // texts bound another way
    std::size_t at = 0;
    for (qsizetype r = 0; r < rows.RowCount(); ++r) {
        for (int i = 0; i < columns; ++i, ++at) {
            const FieldInfo& f = *targets[std::size_t(i)];
            const QByteArrayView text = rows.valueAt(at);
            if (text.isEmpty()) {
                checkedValue(info, f, QVariant()); // throws for a required field
                sqlite3_bind_null(st, i + 1);
                continue;
            }
            qint64 number = 0;
            if (f.Kind == FieldKind::Memo ||
                (f.Kind == FieldKind::String &&
                 (f.Size <= 0 || text.size() <= f.Size || utf16Length(text) <= f.Size))) {
                // The bytes stay where they are until the row is stepped.
                sqlite3_bind_text64(st, i + 1, text.data(), sqlite3_uint64(text.size()), SQLITE_STATIC,
                                    SQLITE_UTF8);
            } else if (f.Kind == FieldKind::Integer && plainInteger(text, number)) {
                sqlite3_bind_int64(st, i + 1, number);
            } else {
                const QVariant value = checkedValue(info, f, QVariant(QString::fromUtf8(text)));
                BindValue(st, i + 1, value, &converted[std::size_t(i)]);
            }
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            d_->raise(rc);
        }
    }
}

namespace {

// The kept plan of an update of these fields (made on first use).
Connection::Impl::UpdatePlan& updatePlanFor(Connection::Impl& d, const QString& table,
                                            const QVector<FieldValue>& values) {
    QString planKey = table;
    for (const FieldValue& v : values) {
        planKey += QChar(0x1F) + v.Field;
    }
    auto plan = d.updatePlans.find(planKey);
    if (plan == d.updatePlans.end()) {
        Connection::Impl::UpdatePlan made;
        made.Info = d.describe(table);
        QStringList sets;
        for (const FieldValue& v : values) {
            const FieldInfo& f = fieldOf(made.Info, v.Field);
            made.Fields << int(&f - made.Info.Fields.constData());
            sets << QStringLiteral("%1 = ?%2").arg(quoteName(f.Name)).arg(made.Fields.size());
        }
        made.Sql = sets.isEmpty()
                       ? QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(d.qualified(made.Info))
                       : QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                             .arg(d.qualified(made.Info), sets.join(QStringLiteral(", ")))
                             .arg(made.Fields.size() + 1);
        if (d.updatePlans.size() >= 256) {
            d.updatePlans.clear();
        }
        plan = d.updatePlans.insert(planKey, made);
    }
    d.lastUpdate = nullptr; // entries may have moved
    return *plan;
}

} // namespace

void Connection::UpdateRow(const QString& table, RowKey key, const QVector<FieldValue>& values) {
    d_->awaitCommits();
    // Data sets write the same fields of a table again and again: the plan is kept.
    Impl::UpdatePlan* plan = d_->lastUpdate;
    bool same = plan && d_->lastUpdateTable == table && d_->lastUpdateFields.size() == values.size();
    for (int i = 0; same && i < values.size(); ++i) {
        same = d_->lastUpdateFields[i] == values[i].Field;
    }
    if (!same) {
        plan = &updatePlanFor(*d_, table, values);
        d_->lastUpdate = plan;
        d_->lastUpdateTable = table;
        d_->lastUpdateFields.clear();
        for (const FieldValue& v : values) {
            d_->lastUpdateFields << v.Field;
        }
    }
    const TableInfo& info = plan->Info;
    QVarLengthArray<QVariant, 8> bound;
    for (int i = 0; i < values.size(); ++i) {
        bound.push_back(checkedValue(info, info.Fields[plan->Fields[i]], values[i].Value));
    }
    const bool probe = values.isEmpty();
    sqlite3_stmt* st = d_->statementOf(*plan);
    for (int i = 0; i < int(bound.size()); ++i) {
        BindValue(st, i + 1, bound[i]);
    }
    sqlite3_bind_int64(st, int(bound.size()) + 1, key);
    const int rc = sqlite3_step(st);
    const bool found = probe ? rc == SQLITE_ROW : sqlite3_changes(d_->db) > 0;
    sqlite3_reset(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        d_->raise(rc);
    }
    if (!found) {
        throw EnxDatabaseError(QStringLiteral("The record was not found; another user may have deleted it"),
                               nxErrorCodes::RecordNotFound);
    }
}

bool Connection::DeleteRow(const QString& table, RowKey key) {
    const TableInfo info = d_->describe(table);
    d_->awaitCommits();
    sqlite3_stmt* st = d_->cached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(d_->qualified(info)));
    sqlite3_bind_int64(st, 1, key);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        d_->raise(rc);
    }
    return sqlite3_changes(d_->db) > 0;
}

void Connection::CreateMemTable(const QString& name, const QVector<FieldInfo>& fields,
                                const QStringList& indexedFields) {
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1String("cvx_"), Qt::CaseInsensitive)) {
        throw EnxDatabaseError(QStringLiteral("Invalid memory table name: %1").arg(name),
                               nxErrorCodes::InvalidRequest);
    }
    d_->boundTemp();
    if (fields.isEmpty()) {
        throw EnxDatabaseError(QStringLiteral("The memory table %1 has no fields").arg(name),
                               nxErrorCodes::InvalidRequest);
    }
    QStringList cols;
    for (const FieldInfo& f : fields) {
        if (f.Kind == FieldKind::AutoInc || f.Kind == FieldKind::Unknown) {
            throw EnxDatabaseError(
                QStringLiteral("Field %1 of memory table %2 has a kind a memory table cannot hold")
                    .arg(f.Name, name),
                nxErrorCodes::InvalidRequest);
        }
        QString col = quoteName(f.Name) + QLatin1Char(' ') + DeclaredTypeOf(f.Kind, f.Size);
        if (f.Required) {
            col += QStringLiteral(" NOT NULL");
        }
        cols << col;
    }
    const QString drop = QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteName(name));
    const QString create =
        QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteName(name), cols.join(QStringLiteral(", ")));
    d_->schemaChanged();
    d_->exec(drop.toUtf8().constData());
    d_->exec(create.toUtf8().constData());
    for (const QString& field : indexedFields) {
        const auto known = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) {
            return f.Name.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (known == fields.end()) {
            continue;
        }
        const QString index =
            QStringLiteral("CREATE INDEX temp.%1 ON %2 (%3)")
                .arg(quoteName(QStringLiteral("cvx_") + name + QLatin1Char('_') + known->Name),
                     quoteName(name), quoteName(known->Name));
        d_->exec(index.toUtf8().constData());
    }
    d_->memTables.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    d_->memTables.push_back(name);
}

void Connection::DropMemTable(const QString& name) {
    if (name.startsWith(QLatin1String("cvx_"), Qt::CaseInsensitive)) {
        return;
    }
    d_->schemaChanged();
    d_->exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteName(name)).toUtf8().constData());
    d_->memTables.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList Connection::MemTableNames() const {
    return d_->memTables;
}

std::int64_t Connection::LastInsertId() const {
    return sqlite3_last_insert_rowid(d_->db);
}

} // namespace corvane::dbengine
