#include "platform/db/LocalEngine.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/dbengine/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

#include <deque>
#include <map>
#include <set>

namespace corvane::db {
namespace {

struct BufferedRow {
    QByteArray row;
    RowKey key = 0;
};

FieldDef toFieldDef(const dbengine::FieldInfo& f) {
    FieldDef d;
    d.Name = f.Name;
    d.Kind = FieldKind(std::uint8_t(f.Kind));
    d.Size = f.Size;
    d.Required = f.Required;
    d.ReadOnly = f.ReadOnly || f.Kind == dbengine::FieldKind::AutoInc;
    d.HasDefault = f.HasDefault;
    return d;
}

FieldKind kindOfValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return FieldKind::Boolean;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return FieldKind::Integer;
    case QMetaType::Double:
        return FieldKind::Float;
    case QMetaType::QByteArray:
        return FieldKind::Blob;
    case QMetaType::QDateTime:
        return FieldKind::DateTime;
    default:
        return FieldKind::Memo;
    }
}

// The current row of a statement, packed. Where the statement lets its SQLite handle be read,
// the values are copied straight out (text stays UTF-8, no QVariant per value), keeping the
// statement's own reading rules: booleans and floats by the column's kind, date-times parsed,
// blobs as bytes.
template <typename S> QByteArray packRow(const S& st) {
    if constexpr (requires(const S& s) {
                      s.Handle();
                      s.SqliteColumn(0);
                  }) {
        sqlite3_stmt* h = st.Handle();
        const auto& columns = st.Columns();
        RowCodec::RowBuilder row(int(columns.size()));
        for (int i = 0; i < columns.size(); ++i) {
            const int col = st.SqliteColumn(i);
            const dbengine::FieldKind kind = columns[i].Kind;
            switch (sqlite3_column_type(h, col)) {
            case SQLITE_NULL:
                row.AddNull();
                break;
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(h, col);
                if (kind == dbengine::FieldKind::Boolean)
                    row.AddBool(v != 0);
                else if (kind == dbengine::FieldKind::Float)
                    row.AddDouble(double(v));
                else
                    row.AddInt(v);
                break;
            }
            case SQLITE_FLOAT:
                row.AddDouble(sqlite3_column_double(h, col));
                break;
            case SQLITE_BLOB: {
                const void* p = sqlite3_column_blob(h, col);
                row.AddBytes(static_cast<const char*>(p), sqlite3_column_bytes(h, col));
                break;
            }
            default: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(h, col));
                const int n = sqlite3_column_bytes(h, col);
                if (kind == dbengine::FieldKind::DateTime) {
                    const QVariant v = st.Value(i); // the statement's own date-time reading
                    if (v.typeId() == QMetaType::QDateTime) {
                        row.AddDateTime(v.toDateTime().toMSecsSinceEpoch());
                        break;
                    }
                }
                if (kind == dbengine::FieldKind::Blob)
                    row.AddBytes(p, n);
                else
                    row.AddText(p, n);
                break;
            }
            }
        }
        return row.Finish();
    } else {
        return RowCodec::Encode(st.Row());
    }
}

[[noreturn]] void invalid(const QString& what) {
    throw EnxDatabaseError(what, nxErrorCodes::InvalidRequest);
}

} // namespace

struct LocalEngine::State {
    struct Cursor {
        CursorId id = 0;
        SessionId session = 0;
        DatabaseId database = 0;
        bool isTable = false;
        TableRequest table;
        QueryRequest query;
        std::unique_ptr<dbengine::Statement> stmt;
        QVector<FieldDef> fields;
        QStringList fieldNames;
        bool editable = false;
        QString tableName; // as the connection names it
        QString lockScope; // identifies the table among every session's tables
        std::int64_t delivered = 0;
        std::deque<BufferedRow> ahead;
        bool eof = false;
        bool pending = false; // the statement is stepping (holds the connection's read snapshot)
        std::set<RowKey> locks;
    };
    struct Database {
        DatabaseId id = 0;
        SessionId session = 0;
        std::unique_ptr<dbengine::Connection> conn;
        std::set<CursorId> cursors;
    };
    struct Session {
        QStringList passwords;
        std::set<DatabaseId> databases;
    };

    QString folder;
    dbengine::Installation installation;
    dbengine::InstallationOptions options;
    bool ensured = false;
    int defaultTimeOut = 0;
    std::uint64_t nextId = 1;
    std::map<SessionId, Session> sessions;
    std::map<DatabaseId, Database> databases;
    std::map<CursorId, Cursor> cursors;
    std::map<QString, SessionId> locks; // lock scope + key -> holder

    State(QString f, dbengine::InstallationOptions o)
        : folder(std::move(f)), installation(folder), options(std::move(o)) {}

    Session& session(SessionId id) {
        auto it = sessions.find(id);
        if (it == sessions.end())
            invalid(QStringLiteral("Unknown session."));
        return it->second;
    }
    Database& database(SessionId s, DatabaseId id) {
        auto it = databases.find(id);
        if (it == databases.end() || it->second.session != s)
            invalid(QStringLiteral("Unknown database."));
        return it->second;
    }
    Cursor& cursor(SessionId s, CursorId id) {
        auto it = cursors.find(id);
        if (it == cursors.end() || it->second.session != s)
            invalid(QStringLiteral("Unknown cursor."));
        return it->second;
    }
    Cursor& editableCursor(SessionId s, CursorId id) {
        Cursor& c = cursor(s, id);
        if (!c.editable)
            throw EnxDatabaseError(QStringLiteral("The data set is read-only."), nxErrorCodes::ReadOnly);
        return c;
    }
    dbengine::Connection& connectionOf(const Cursor& c) { return *databases.at(c.database).conn; }

    // A statement still stepping keeps its connection's read snapshot: the connection could
    // neither write (its snapshot goes stale once another session commits) nor see other
    // sessions' changes. Before the connection is used for anything but fetching, the rows of
    // every stepping cursor on it are read ahead into memory and the statements reset.
    void settle(Database& db) {
        for (CursorId id : db.cursors) {
            Cursor& c = cursors.at(id);
            if (!c.pending)
                continue;
            while (c.stmt->Next())
                c.ahead.push_back({packRow(*c.stmt), c.stmt->Key()});
            c.eof = true;
            c.pending = false;
            c.stmt->Reset();
        }
    }

    bool readOne(Cursor& c, BufferedRow& out) {
        if (!c.ahead.empty()) {
            out = std::move(c.ahead.front());
            c.ahead.pop_front();
            return true;
        }
        if (c.eof || !c.stmt)
            return false;
        c.pending = true;
        if (c.stmt->Next()) {
            out.row = packRow(*c.stmt);
            out.key = c.stmt->Key();
            return true;
        }
        c.eof = true;
        c.pending = false;
        c.stmt->Reset();
        return false;
    }

    void rerun(Cursor& c) {
        Database& db = databases.at(c.database);
        settle(db);
        c.ahead.clear();
        c.delivered = 0;
        c.eof = false;
        c.pending = false;
        c.stmt->Reset();
    }

    QString lockId(const Cursor& c, RowKey key) const {
        return c.lockScope + QLatin1Char('#') + QString::number(key);
    }

    void checkNotLockedByOther(const Cursor& c, RowKey key) const {
        auto it = locks.find(lockId(c, key));
        if (it != locks.end() && it->second != c.session)
            throw EnxDatabaseError(QStringLiteral("The record is locked by another session."),
                                   nxErrorCodes::RecordLocked);
    }

    void releaseCursorLocks(Cursor& c) {
        for (RowKey key : c.locks) {
            auto it = locks.find(lockId(c, key));
            if (it != locks.end() && it->second == c.session)
                locks.erase(it);
        }
        c.locks.clear();
    }

    void closeCursor(CursorId id) {
        auto it = cursors.find(id);
        if (it == cursors.end())
            return;
        releaseCursorLocks(it->second);
        auto dbIt = databases.find(it->second.database);
        if (dbIt != databases.end())
            dbIt->second.cursors.erase(id);
        cursors.erase(it);
    }

    void closeDatabase(DatabaseId id) {
        auto it = databases.find(id);
        if (it == databases.end())
            return;
        const std::set<CursorId> open = it->second.cursors;
        for (CursorId c : open)
            closeCursor(c);
        try {
            if (it->second.conn && it->second.conn->InTransaction())
                it->second.conn->Rollback();
        } catch (const Exception&) {
            // The connection is being closed; SQLite rolls back what is left.
        }
        auto s = sessions.find(it->second.session);
        if (s != sessions.end())
            s->second.databases.erase(id);
        databases.erase(it);
    }

    QVector<dbengine::FieldValue> namedValues(const Cursor& c, const QVector<FieldValue>& values) const {
        QVector<dbengine::FieldValue> named;
        named.reserve(values.size());
        for (const FieldValue& v : values) {
            if (v.Field < 0 || v.Field >= c.fieldNames.size())
                invalid(QStringLiteral("Field index %1 out of range.").arg(v.Field));
            named.append({c.fieldNames[v.Field], v.Value});
        }
        return named;
    }

    StoredRow stored(Cursor& c, RowKey key) {
        const QVector<QVariant> row = connectionOf(c).ReadRow(c.tableName, key);
        if (row.isEmpty())
            return {};
        return {key, RowCodec::Encode(row)};
    }
};

LocalEngine::LocalEngine(QString dataFolder, dbengine::InstallationOptions options)
    : d_(std::make_unique<State>(std::move(dataFolder), std::move(options))) {}

LocalEngine::~LocalEngine() {
    std::lock_guard lock(mutex_);
    // Statements before connections: cursors first.
    d_->cursors.clear();
    d_->databases.clear();
}

std::shared_ptr<LocalEngine> LocalEngine::ForFolder(const QString& dataFolder,
                                                    const dbengine::InstallationOptions& options) {
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<LocalEngine>> registry;
    const QString key = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    std::lock_guard lock(registryMutex);
    if (auto existing = registry[key].lock())
        return existing;
    auto engine = std::make_shared<LocalEngine>(key, options);
    registry[key] = engine;
    return engine;
}

QString LocalEngine::DataFolder() const {
    return d_->folder;
}

void LocalEngine::SetDefaultTimeOut(int milliseconds) {
    std::lock_guard lock(mutex_);
    d_->defaultTimeOut = milliseconds;
}

std::int64_t LocalEngine::BufferedRows() const {
    std::lock_guard lock(mutex_);
    std::int64_t n = 0;
    for (const auto& [id, c] : d_->cursors)
        n += std::int64_t(c.ahead.size());
    return n;
}

QStringList LocalEngine::Aliases() {
    return d_->installation.Aliases();
}

SessionId LocalEngine::OpenSession() {
    std::lock_guard lock(mutex_);
    const SessionId id = d_->nextId++;
    d_->sessions[id];
    return id;
}

void LocalEngine::CloseSession(SessionId session) {
    std::lock_guard lock(mutex_);
    auto it = d_->sessions.find(session);
    if (it == d_->sessions.end())
        return;
    const std::set<DatabaseId> open = it->second.databases;
    for (DatabaseId db : open)
        d_->closeDatabase(db);
    for (auto l = d_->locks.begin(); l != d_->locks.end();)
        l = l->second == session ? d_->locks.erase(l) : std::next(l);
    d_->sessions.erase(session);
}

void LocalEngine::AddPassword(SessionId session, const QString& password) {
    std::lock_guard lock(mutex_);
    State::Session& s = d_->session(session);
    s.passwords.append(password);
    for (DatabaseId db : s.databases)
        d_->databases.at(db).conn->AddPassword(password);
}

DatabaseId LocalEngine::OpenDatabase(SessionId session, const QString& alias) {
    std::lock_guard lock(mutex_);
    State::Session& s = d_->session(session);
    const QString canonical = d_->installation.CanonicalAlias(alias); // throws for an unknown alias
    if (!d_->ensured) {
        if (!d_->installation.Complete())
            d_->installation.Ensure(d_->options);
        d_->ensured = true;
    }
    dbengine::ConnectionOptions options;
    options.DefaultTimeOutMs = d_->defaultTimeOut;
    auto conn = std::make_unique<dbengine::Connection>(d_->installation, canonical, options);
    for (const QString& password : s.passwords)
        conn->AddPassword(password);
    const DatabaseId id = d_->nextId++;
    State::Database& db = d_->databases[id];
    db.id = id;
    db.session = session;
    db.conn = std::move(conn);
    s.databases.insert(id);
    return id;
}

void LocalEngine::CloseDatabase(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    auto it = d_->databases.find(database);
    if (it == d_->databases.end() || it->second.session != session)
        return;
    d_->closeDatabase(database);
}

QStringList LocalEngine::TableNames(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    return db.conn->TableNames();
}

TableInfo LocalEngine::DescribeTable(SessionId session, DatabaseId database, const QString& table) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    const dbengine::TableInfo ti = db.conn->DescribeTable(table);
    TableInfo out;
    out.Name = ti.Name;
    out.Protected = ti.Protected;
    for (const auto& f : ti.Fields)
        out.Fields.append(toFieldDef(f));
    for (const auto& i : ti.Indexes)
        out.Indexes.append({i.Name, i.Fields, i.Unique, i.Primary});
    return out;
}

void LocalEngine::StartTransaction(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    db.conn->StartTransaction();
}

void LocalEngine::Commit(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    db.conn->Commit();
}

void LocalEngine::Rollback(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    db.conn->Rollback();
}

bool LocalEngine::InTransaction(SessionId session, DatabaseId database) {
    std::lock_guard lock(mutex_);
    return d_->database(session, database).conn->InTransaction();
}

CursorInfo LocalEngine::OpenTable(SessionId session, DatabaseId database, const TableRequest& request) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    const dbengine::TableInfo ti = db.conn->DescribeTable(request.TableName);
    dbengine::TableSelect select;
    select.TableName = request.TableName;
    select.IndexName = request.IndexName;
    select.Filter = request.Filter;
    auto stmt = db.conn->OpenTable(select);

    State::Cursor c;
    c.id = d_->nextId++;
    c.session = session;
    c.database = database;
    c.isTable = true;
    c.table = request;
    c.stmt = std::move(stmt);
    for (const auto& f : ti.Fields) {
        c.fields.append(toFieldDef(f));
        c.fieldNames.append(f.Name);
    }
    c.editable = !request.ReadOnly;
    c.tableName = request.TableName;
    c.lockScope = ti.Temporary ? QStringLiteral("temp:%1:%2").arg(database).arg(ti.Name.toLower())
                               : ti.Alias.toLower() + QLatin1Char('.') + ti.Name.toLower();
    CursorInfo info;
    info.Id = c.id;
    info.Fields = c.fields;
    info.Editable = c.editable;
    info.TableName = ti.Name;
    db.cursors.insert(c.id);
    d_->cursors.emplace(c.id, std::move(c));
    return info;
}

CursorInfo LocalEngine::OpenQuery(SessionId session, DatabaseId database, const QueryRequest& request) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    QVector<dbengine::Param> params;
    for (const ParamValue& p : request.Params)
        params.append({p.Name, p.Value});
    dbengine::StatementOptions options;
    options.ReadOnly = request.ReadOnly;
    options.TimeOutMs = request.TimeOutMs;
    CursorInfo info;
    if (request.ScriptMode) {
        const dbengine::ExecResult r = db.conn->ExecuteScript(request.Sql, params, options);
        info.RowsAffected = r.RowsAffected;
        return info;
    }
    options.Filter = request.Filter;
    auto stmt = db.conn->Prepare(request.Sql, options);
    stmt->Bind(params);
    if (!stmt->ReturnsRows()) {
        stmt->Next();
        info.RowsAffected = stmt->RowsAffected();
        return info;
    }
    State::Cursor c;
    c.id = d_->nextId++;
    c.session = session;
    c.database = database;
    c.query = request;
    c.stmt = std::move(stmt);
    for (const auto& col : c.stmt->Columns()) {
        FieldDef f;
        f.Name = col.Name;
        f.Kind = FieldKind(std::uint8_t(col.Kind));
        f.Size = col.Size;
        f.ReadOnly = true;
        c.fields.append(f);
        c.fieldNames.append(col.Name);
    }
    // Expression columns have no declared kind: take it from the first row's values, so a
    // client knows its field kinds once the query is open.
    BufferedRow first;
    db.cursors.insert(c.id);
    const CursorId id = c.id;
    auto& stored = d_->cursors.emplace(id, std::move(c)).first->second;
    try {
        if (d_->readOne(stored, first)) {
            const QVector<QVariant> values = RowCodec::Decode(first.row);
            for (int i = 0; i < stored.fields.size() && i < values.size(); ++i)
                if (stored.fields[i].Kind == FieldKind::Unknown && !values[i].isNull())
                    stored.fields[i].Kind = kindOfValue(values[i]);
            stored.ahead.push_front(std::move(first));
        }
    } catch (...) {
        d_->closeCursor(id);
        throw;
    }
    info.Id = id;
    info.Fields = stored.fields;
    return info;
}

RowBlock LocalEngine::Fetch(SessionId session, CursorId cursor, std::int64_t fromRow, int maxRows) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->cursor(session, cursor);
    if (fromRow < 0 || maxRows < 0)
        invalid(QStringLiteral("Invalid fetch range."));
    if (fromRow < c.delivered)
        d_->rerun(c);
    BufferedRow r;
    while (c.delivered < fromRow) {
        if (!d_->readOne(c, r))
            break;
        ++c.delivered;
    }
    RowBlock block;
    block.Rows.reserve(maxRows);
    block.Keys.reserve(maxRows);
    while (block.Rows.size() < maxRows && d_->readOne(c, r)) {
        block.Rows.append(std::move(r.row));
        block.Keys.append(r.key);
        ++c.delivered;
    }
    // Look one row ahead so that the client learns the end without another call.
    if (d_->readOne(c, r))
        c.ahead.push_front(std::move(r));
    else
        block.Eof = true;
    return block;
}

CursorId LocalEngine::PrepareStatement(SessionId session, DatabaseId database, const QueryRequest& request) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    if (request.ScriptMode || !request.Filter.trimmed().isEmpty())
        invalid(QStringLiteral("A prepared statement is one statement without a filter."));
    dbengine::StatementOptions options;
    options.ReadOnly = request.ReadOnly;
    options.TimeOutMs = request.TimeOutMs;
    auto stmt = db.conn->Prepare(request.Sql, options);
    if (stmt->ReturnsRows())
        throw EnxDatabaseError(QStringLiteral("A prepared statement may not give rows; open it as a query."),
                               nxErrorCodes::SqlError);
    State::Cursor c;
    c.id = d_->nextId++;
    c.session = session;
    c.database = database;
    c.query = request;
    c.stmt = std::move(stmt);
    c.eof = true;
    const CursorId id = c.id;
    db.cursors.insert(id);
    d_->cursors.emplace(id, std::move(c));
    return id;
}

std::int64_t LocalEngine::RunPrepared(SessionId session, CursorId statement,
                                      const QVector<ParamValue>& params) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->cursor(session, statement);
    if (c.isTable || !c.eof || c.stmt->ReturnsRows())
        invalid(QStringLiteral("The cursor is not a prepared statement."));
    d_->settle(d_->databases.at(c.database));
    QVector<dbengine::Param> bound;
    bound.reserve(params.size());
    for (const ParamValue& p : params)
        bound.append({p.Name, p.Value});
    c.stmt->Bind(bound);
    c.stmt->Next();
    const std::int64_t affected = c.stmt->RowsAffected();
    c.stmt->Reset();
    return affected;
}

void LocalEngine::CloseCursor(SessionId session, CursorId cursor) {
    std::lock_guard lock(mutex_);
    auto it = d_->cursors.find(cursor);
    if (it == d_->cursors.end() || it->second.session != session)
        return;
    d_->closeCursor(cursor);
}

StoredRow LocalEngine::ReadRow(SessionId session, CursorId cursor, RowKey key) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->settle(d_->databases.at(c.database));
    return d_->stored(c, key);
}

StoredRow LocalEngine::InsertRow(SessionId session, CursorId cursor, const QVector<FieldValue>& values) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->settle(d_->databases.at(c.database));
    const RowKey key = d_->connectionOf(c).InsertRow(c.tableName, d_->namedValues(c, values));
    return d_->stored(c, key);
}

QVector<RowKey> LocalEngine::InsertRows(SessionId session, CursorId cursor,
                                        const QVector<QVector<FieldValue>>& rows) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->settle(d_->databases.at(c.database));
    dbengine::Connection& conn = d_->connectionOf(c);
    QVector<QVector<dbengine::FieldValue>> named;
    named.reserve(rows.size());
    for (const auto& row : rows)
        named.append(d_->namedValues(c, row));
    const bool own = !conn.InTransaction();
    if (own)
        conn.StartTransaction();
    QVector<RowKey> keys;
    try {
        keys = conn.InsertRows(c.tableName, named);
        if (own)
            conn.Commit();
    } catch (...) {
        if (own) {
            try {
                conn.Rollback();
            } catch (const Exception&) {
            }
        }
        throw;
    }
    return keys;
}

StoredRow LocalEngine::UpdateRow(SessionId session, CursorId cursor, RowKey key,
                                 const QVector<FieldValue>& values) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->settle(d_->databases.at(c.database));
    d_->checkNotLockedByOther(c, key);
    if (!values.isEmpty())
        d_->connectionOf(c).UpdateRow(c.tableName, key, d_->namedValues(c, values));
    StoredRow row = d_->stored(c, key);
    if (row.Key == 0)
        throw EnxDatabaseError(QStringLiteral("The record has been deleted."), nxErrorCodes::RecordNotFound);
    return row;
}

void LocalEngine::DeleteRow(SessionId session, CursorId cursor, RowKey key) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->settle(d_->databases.at(c.database));
    d_->checkNotLockedByOther(c, key);
    d_->connectionOf(c).DeleteRow(c.tableName, key);
    auto it = d_->locks.find(d_->lockId(c, key));
    if (it != d_->locks.end())
        d_->locks.erase(it);
    c.locks.erase(key);
}

void LocalEngine::LockRow(SessionId session, CursorId cursor, RowKey key) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->editableCursor(session, cursor);
    d_->checkNotLockedByOther(c, key);
    d_->settle(d_->databases.at(c.database));
    if (d_->connectionOf(c).ReadRow(c.tableName, key).isEmpty())
        throw EnxDatabaseError(QStringLiteral("The record has been deleted."), nxErrorCodes::RecordNotFound);
    d_->locks[d_->lockId(c, key)] = session;
    c.locks.insert(key);
}

void LocalEngine::UnlockRow(SessionId session, CursorId cursor, RowKey key) {
    std::lock_guard lock(mutex_);
    State::Cursor& c = d_->cursor(session, cursor);
    auto it = d_->locks.find(d_->lockId(c, key));
    if (it != d_->locks.end() && it->second == session)
        d_->locks.erase(it);
    c.locks.erase(key);
}

void LocalEngine::CreateMemTable(SessionId session, DatabaseId database, const MemTableDef& table) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    QVector<dbengine::FieldInfo> fields;
    for (const FieldDef& f : table.Fields) {
        if (f.Kind == FieldKind::AutoInc || f.Kind == FieldKind::Unknown)
            invalid(QStringLiteral("Field %1: a memory table field needs a plain kind.").arg(f.Name));
        dbengine::FieldInfo info;
        info.Name = f.Name;
        info.Kind = dbengine::FieldKind(std::uint8_t(f.Kind));
        info.Size = f.Size;
        info.NotNull = f.Required;
        info.Required = f.Required;
        fields.append(info);
    }
    db.conn->CreateMemTable(table.Name, fields, table.IndexedFields);
}

void LocalEngine::DropMemTable(SessionId session, DatabaseId database, const QString& name) {
    std::lock_guard lock(mutex_);
    State::Database& db = d_->database(session, database);
    d_->settle(db);
    db.conn->DropMemTable(name);
}

} // namespace corvane::db
