#include "platform/db/LocalEngine.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/db/RowMatcher.h"
#include "platform/db/ValueKind.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/DataFolderLock.h"
#include "platform/dbengine/MultiFileCommit.h"
#include "platform/dbengine/RecordLocks.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace corvane::db {
namespace {

struct BufferedRow {
    QByteArray row;
    RowKey key = 0;
};

FieldDef toFieldDef(const dbengine::FieldInfo& f) {
    FieldDef d;
    d.Name = f.Name;
    d.Kind = f.Kind;
    d.Size = f.Size;
    d.Required = f.Required;
    d.ReadOnly = f.ReadOnly || f.Kind == dbengine::FieldKind::AutoInc;
    d.HasDefault = f.HasDefault;
    return d;
}

// The field kind a value of an expression column shows.
FieldKind kindOfValue(const QVariant& v) {
    switch (KindOfValue(v)) {
    case ValueKind::Boolean:
        return FieldKind::Boolean;
    case ValueKind::Integer:
        return FieldKind::Integer;
    case ValueKind::Double:
        return FieldKind::Float;
    case ValueKind::Blob:
        return FieldKind::Blob;
    case ValueKind::DateTime:
        return FieldKind::DateTime;
    case ValueKind::Null:
    case ValueKind::Text:
        break;
    }
    return FieldKind::Memo;
}

// The current row of a statement, packed straight from the statement's columns. The packing
// buffer is kept from row to row (one per thread: sessions run on threads of their own), so
// each row costs one allocation of its own size.
QByteArray packRow(const dbengine::Statement& st) {
    thread_local RowCodec::RowBuilder row(0, 4096);
    row.Restart(int(st.Columns().size()));
    st.ReadRow(row);
    return row.Copy();
}

[[noreturn]] void invalid(const QString& what) {
    throw EnxDatabaseError(what, nxErrorCodes::InvalidRequest);
}

// True when `text` holds one of `words` as a whole word (letters, digits and "_"), case ignored.
bool holdsWord(const QString& text, const QStringList& words) {
    if (words.isEmpty())
        return false;
    const auto isWordChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); };
    for (qsizetype i = 0; i < text.size();) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isWordChar(text[end]))
            ++end;
        const QStringView word = QStringView(text).mid(i, end - i);
        for (const QString& w : words)
            if (word.compare(w, Qt::CaseInsensitive) == 0)
                return true;
        i = end;
    }
    return false;
}

// Runs a write of several rows: inside the caller's transaction as part of it, else in one of
// its own that commits all the rows or none.
template <typename Write> auto allOrNothing(dbengine::Connection& conn, Write&& write) {
    if (conn.InTransaction())
        return write();
    conn.StartTransaction();
    try {
        auto result = write();
        conn.Commit();
        return result;
    } catch (...) {
        try {
            conn.Rollback();
        } catch (const Exception&) {
            // The write's failure is the one to report.
        }
        throw;
    }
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
        // The connection the statement reads on: the database's own, or one of its readers.
        dbengine::Connection* conn = nullptr;
        std::unique_ptr<dbengine::Statement> stmt;
        // The statement from the first row while `stmt` starts at a later one (a Locate moved
        // the cursor there); running the rows again goes back to it.
        std::unique_ptr<dbengine::Statement> fromStart;
        QVector<FieldDef> fields;
        QStringList fieldNames;
        bool editable = false;
        QString tableName; // as the connection names it
        // Identifies the table among every process's tables for its record locks; empty for a
        // memory table, which no other session can reach.
        QString lockScope;
        std::int64_t delivered = 0;
        std::deque<BufferedRow> ahead;
        bool eof = false;
        bool pending = false; // the statement is stepping (holds the connection's read snapshot)
        // A table cursor in key order let its statement go before a write: it goes on with the
        // rows whose key is above this one, with a statement opened when it is read next.
        std::optional<RowKey> resumeAfter;
        bool resumed = false; // rows passed no longer count the rows before the position now
        std::set<RowKey> locks;
        // A query cursor whose Locate found its row by the key column alone (keyedLocate): a
        // statement reads that column in the cursor's order, its values are kept, and rows are
        // read by their keys, wherever they stand.
        struct Keyed {
            int field = 0;
            QString filter; // the column compared, as a filter's text, before the values
            std::unique_ptr<dbengine::Statement> keys;
            // The key of each row from the first on, in blocks: no copy of them all as they grow.
            // Four bytes a row: a key beyond them is read as the statement gives its rows.
            std::deque<qint32> seen;
            bool end = false; // every key is in `seen`
        };
        std::unique_ptr<Keyed> keyed;
    };
    struct Database {
        DatabaseId id = 0;
        QString alias;                       // as the installation spells it
        dbengine::ConnectionOptions options; // the connection's, for its readers
        std::unique_ptr<dbengine::Connection> conn;
        // Connections on which cursors that keep the rows as they were read in a snapshot of
        // their own, so that the database's own connection never has to read them ahead before
        // it writes or reads anew. A reader with a statement stepping serves no new cursor.
        std::vector<std::unique_ptr<dbengine::Connection>> readers;
        bool madeTemp = false; // the session's SQL made TEMP objects, which readers cannot see
        std::set<CursorId> cursors;
    };
    // A session owns its connections, cursors and memory tables. Its calls run one at a time
    // under `run`; different sessions run at the same time, each on its own SQLite connections.
    struct Session {
        SessionId id = 0;
        std::mutex run;
        std::mutex handles; // guards `open` against Interrupt from another thread
        std::vector<dbengine::Connection::Interrupter> open; // one per connection of the session
        std::atomic<bool> cancelled{false}; // set by Interrupt: every statement stops at once
        QStringList passwords;
        std::map<DatabaseId, Database> databases;
        std::map<CursorId, Cursor> cursors;

        Database& database(DatabaseId db) {
            auto it = databases.find(db);
            if (it == databases.end())
                invalid(QStringLiteral("Unknown database."));
            return it->second;
        }
        Cursor& cursor(CursorId c) {
            auto it = cursors.find(c);
            if (it == cursors.end())
                invalid(QStringLiteral("Unknown cursor."));
            return it->second;
        }
        Cursor& editableCursor(CursorId id) {
            Cursor& c = cursor(id);
            if (!c.editable)
                throw EnxDatabaseError(QStringLiteral("The data set is read-only."), nxErrorCodes::ReadOnly);
            return c;
        }
        dbengine::Connection& connectionOf(const Cursor& c) { return *databases.at(c.database).conn; }
    };

    QString folder;
    dbengine::Installation installation;
    dbengine::InstallationOptions options;
    std::mutex ensureMutex;
    bool ensured = false;
    // This process's share of the data folder, held from the first database opened on.
    std::unique_ptr<dbengine::DataFolderLock> owner;
    std::atomic<int> defaultTimeOut{0};
    std::atomic<int> maxTimeOut{0};
    std::atomic<std::uint64_t> nextId{1};
    std::atomic<bool> stopping{false};
    std::atomic<bool> fullSync{false};
    std::atomic<std::int64_t> temporaryStorage{dbengine::ConnectionOptions{}.TemporaryStorageBytes};
    std::mutex sessionsMutex; // guards `sessions`
    std::map<SessionId, std::shared_ptr<Session>> sessions;
    // The record locks of the data folder, which every session of every process on it shares.
    dbengine::RecordLocks locks;

    State(QString f, dbengine::InstallationOptions o)
        : folder(std::move(f)), installation(folder), options(std::move(o)), locks(folder) {}

    std::shared_ptr<Session> find(SessionId id) {
        std::lock_guard lock(sessionsMutex);
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second;
    }

    // A session of the engine, held for one call: its calls do not overlap.
    struct Held {
        std::shared_ptr<Session> session;
        std::unique_lock<std::mutex> lock;
        Session* operator->() const { return session.get(); }
        Session& operator*() const { return *session; }
    };
    Held hold(SessionId id) {
        std::shared_ptr<Session> s = find(id);
        if (!s)
            invalid(QStringLiteral("Unknown session."));
        std::unique_lock lock(s->run);
        if (s->cancelled)
            throw EnxDatabaseError(QStringLiteral("The session has been stopped."),
                                   nxErrorCodes::InvalidRequest);
        return {std::move(s), std::move(lock)};
    }

    // A statement still stepping keeps its connection's read snapshot: the connection could
    // neither write (its snapshot goes stale once another session commits) nor see other
    // sessions' changes. Cursors that keep the rows as they were read on readers of their own
    // (reader()), which nothing else uses while they step. Before the database's own connection
    // is used for anything but fetching, every stepping statement on it is reset: a table
    // cursor in key order goes on later after the key of its last row (every row comes once,
    // in key order, as it stands when read); the rows of the few other cursors that must read
    // there (inside a transaction, over memory tables, beyond the readers' number) are read
    // ahead into memory first.
    void settle(Session& s, Database& db) {
        for (CursorId id : db.cursors) {
            Cursor& c = s.cursors.at(id);
            if (!c.pending || c.conn != db.conn.get())
                continue;
            if (c.isTable && c.table.IndexName.isEmpty()) {
                c.resumeAfter = c.stmt->Key(); // the statement stands on the last row it read
                c.pending = false;
                c.stmt->Reset();
                continue;
            }
            while (c.stmt->Next())
                c.ahead.push_back({packRow(*c.stmt), c.stmt->Key()});
            c.eof = true;
            c.pending = false;
            c.stmt->Reset();
        }
    }

    // Readers per database: beyond them cursors read on the database's own connection.
    static constexpr std::size_t maxReaders = 8;

    static bool stepping(Session& s, const Database& db, const dbengine::Connection* conn) {
        for (CursorId id : db.cursors) {
            const Cursor& c = s.cursors.at(id);
            if (c.pending && c.conn == conn)
                return true;
        }
        return false;
    }

    // A connection on which a new cursor reads the rows as they stand now and keeps them so,
    // whatever the database's own connection does meanwhile: a reader with no statement
    // stepping (made when none is free). None inside a transaction, whose rows the cursor must
    // see, nor when the cursor's text may name TEMP objects, which live on the database's own
    // connection alone; none beyond maxReaders.
    dbengine::Connection* reader(Session& s, Database& db, const QString& text) {
        if (db.conn->InTransaction() || db.madeTemp)
            return nullptr;
        QStringList temporary = db.conn->MemTableNames();
        temporary << QStringLiteral("temp") << QStringLiteral("temporary");
        if (holdsWord(text, temporary))
            return nullptr;
        for (const auto& r : db.readers)
            if (!stepping(s, db, r.get()))
                return r.get();
        if (db.readers.size() >= maxReaders)
            return nullptr;
        std::unique_ptr<dbengine::Connection> conn;
        try {
            conn = std::make_unique<dbengine::Connection>(installation, db.alias, db.options);
            for (const QString& password : s.passwords)
                conn->AddPassword(password);
        } catch (const Exception&) {
            return nullptr; // the cursor reads on the database's own connection, as it always could
        }
        {
            std::lock_guard lock(s.handles);
            s.open.push_back(conn->Interruption());
        }
        if (s.cancelled)
            conn->Interruption().Interrupt();
        db.readers.push_back(std::move(conn));
        return db.readers.back().get();
    }

    // The cursor's statement made anew on `conn`, from the first row.
    static std::unique_ptr<dbengine::Statement> statementOn(dbengine::Connection& conn, const Cursor& c) {
        if (c.isTable) {
            dbengine::TableSelect select;
            select.TableName = c.table.TableName;
            select.IndexName = c.table.IndexName;
            select.Filter = c.table.Filter;
            return conn.OpenTable(select);
        }
        dbengine::StatementOptions options;
        options.ReadOnly = c.query.ReadOnly;
        options.TimeOutMs = c.query.TimeOutMs;
        options.Filter = c.query.Filter;
        auto stmt = conn.Prepare(c.query.Sql, options);
        stmt->Bind(paramsOf(c.query));
        return stmt;
    }

    static QVector<dbengine::Param> paramsOf(const QueryRequest& request) {
        QVector<dbengine::Param> params;
        params.reserve(request.Params.size());
        for (const ParamValue& p : request.Params)
            params.append({p.Name, p.Value});
        return params;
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

    // Steps past one row without packing it; false at the end.
    bool skipOne(Cursor& c) {
        if (!c.ahead.empty()) {
            c.ahead.pop_front();
            return true;
        }
        if (c.eof || !c.stmt)
            return false;
        c.pending = true;
        if (c.stmt->Next())
            return true;
        c.eof = true;
        c.pending = false;
        c.stmt->Reset();
        return false;
    }

    // Brings the cursor to row `fromRow` (running the result again to go back), passing the rows
    // between without packing them.
    void seek(Session& s, Cursor& c, std::int64_t fromRow) {
        if (fromRow < c.delivered)
            rerun(s, c);
        while (c.delivered < fromRow && skipOne(c))
            ++c.delivered;
    }

    // Up to `maxRows` rows from the cursor's position on.
    RowBlock block(Cursor& c, int maxRows) {
        RowBlock block;
        block.Rows.reserve(maxRows);
        block.Keys.reserve(maxRows);
        BufferedRow r;
        while (block.Rows.size() < maxRows && readOne(c, r)) {
            block.Rows.append(std::move(r.row));
            block.Keys.append(r.key);
            ++c.delivered;
        }
        // Look one row ahead so that the client learns the end without another call.
        if (readOne(c, r))
            c.ahead.push_front(std::move(r));
        else
            block.Eof = true;
        return block;
    }

    void rerun(Session& s, Cursor& c) {
        // This cursor's rows are read again from the start: the rest of them need no reading ahead.
        c.keyed.reset();
        c.ahead.clear();
        c.delivered = 0;
        c.eof = false;
        c.pending = false;
        c.resumeAfter.reset();
        c.resumed = false;
        if (c.fromStart)
            c.stmt = std::move(c.fromStart);
        c.stmt->Reset();
        Database& db = s.databases.at(c.database);
        if (c.conn == db.conn.get()) {
            settle(s, db);
            return;
        }
        // A reader still stepping for another cursor holds an older snapshot, and a
        // transaction's rows are on the database's own connection: the rows are read again
        // where they stand as they are now.
        if (!db.conn->InTransaction() && !stepping(s, db, c.conn))
            return;
        dbengine::Connection* to = reader(s, db, c.isTable ? QString() : c.query.Sql + u' ' + c.query.Filter);
        if (!to) {
            settle(s, db);
            to = db.conn.get();
        }
        c.stmt = statementOn(*to, c);
        c.conn = to;
    }

    // A table cursor whose statement went before a write goes on after the key of its last row.
    static void resume(Cursor& c) {
        if (!c.resumeAfter)
            return;
        dbengine::TableSelect select;
        select.TableName = c.table.TableName;
        select.Filter = c.table.Filter;
        select.AfterKey = *c.resumeAfter;
        auto rest = c.conn->OpenTable(select);
        // Running the rows again starts from the first row, not from here.
        if (!c.fromStart)
            c.fromStart = std::move(c.stmt);
        c.stmt = std::move(rest);
        c.resumeAfter.reset();
        c.resumed = true;
    }

    enum class Search { Found, Missing, NotSearched };

    // A query's Locate on one exact value of a whole-number column named once in the result
    // (the grid finding its contact again by SeqNo after a new text opened): that column as a
    // filter's text, before the value compared, and the value. False when the request is of
    // another kind.
    static bool integerKey(const Cursor& c, const LocateRequest& request, QString& column, qlonglong& value) {
        if (c.isTable || !c.conn || request.Keys.size() != 1)
            return false;
        const LocateKey& key = request.Keys.front();
        if (key.Textual || key.Value.isNull() || key.Field < 0 || key.Field >= c.fields.size())
            return false;
        const FieldKind kind = c.fields[key.Field].Kind;
        if (kind != FieldKind::Integer && kind != FieldKind::SmallInt && kind != FieldKind::AutoInc)
            return false;
        const QString& name = c.fieldNames[key.Field];
        const auto sameName = [&](const QString& other) {
            return other.compare(name, Qt::CaseInsensitive) == 0;
        };
        if (std::count_if(c.fieldNames.begin(), c.fieldNames.end(), sameName) != 1)
            return false; // a repeated column name would not name this column alone
        bool whole = false;
        value = key.Value.toLongLong(&whole);
        if (!whole || key.Value.toDouble() != double(value))
            return false;
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        column = QLatin1Char('"') + quoted + QLatin1Char('"');
        if (!c.query.Filter.trimmed().isEmpty())
            column = QLatin1Char('(') + c.query.Filter + QStringLiteral(") AND ") + column;
        return true;
    }

    // The cursor's text narrowed by `filter` (in place of its own), on its connection.
    static std::unique_ptr<dbengine::Statement> narrowed(const Cursor& c, const QString& filter) {
        dbengine::StatementOptions options;
        options.ReadOnly = true;
        options.TimeOutMs = c.query.TimeOutMs;
        options.Filter = filter;
        auto stmt = c.conn->Prepare(c.query.Sql, options);
        stmt->Bind(paramsOf(c.query));
        return stmt;
    }

    // The value a Locate looks for, told absent by a keyed look-up: the same text narrowed to
    // that value finds the row through the table's key or index, so a value that the result
    // does not hold costs no walk through its rows. False when it may be there, or when the
    // look-up does not apply or fails (the rows are then searched as they come).
    static bool absentByKey(const Cursor& c, const LocateRequest& request) {
        QString column;
        qlonglong value = 0;
        if (!integerKey(c, request, column, value))
            return false;
        try {
            auto probe = narrowed(c, column + QStringLiteral(" = ") + QString::number(value));
            return probe->ReturnsRows() && !probe->Next();
        } catch (const Exception&) {
            return false;
        }
    }

    // ---- keyed query cursors --------------------------------------------------------------
    //
    // A query's Locate by its key column would otherwise step the whole statement up to the row,
    // and every later read of a row before it would run the statement again up to there. The
    // key column alone is read instead, in the cursor's order, with the rows' keys kept (a
    // number per row, not the rows); the row found and any row before or after it are then read
    // by their keys. The cursor's own statement stays where it stood, unfinished, so every read
    // sees the rows as they were when the cursor opened (a reader's snapshot).

    // Keys read until `seen` holds `upTo` of them or the keys end; false when a key is not a
    // whole number that four bytes hold, by which the rows are not read.
    static bool readKeys(Cursor::Keyed& k, std::size_t upTo) {
        while (!k.end && k.seen.size() < upTo) {
            if (!k.keys->Next()) {
                k.end = true;
                k.keys->Reset();
                break;
            }
            const QVariant v = k.keys->Value(0);
            bool whole = false;
            const qlonglong key = v.toLongLong(&whole);
            if (v.isNull() || !whole || key < std::numeric_limits<qint32>::min() ||
                key > std::numeric_limits<qint32>::max())
                return false;
            k.seen.push_back(qint32(key));
        }
        return true;
    }

    // Rows [from, to) of a keyed cursor, read by their keys; false when two rows of the result
    // share a key (it cannot be read by keys). A row gone since ends the rows early.
    static bool rowsByKey(Cursor& c, std::size_t from, std::size_t to, RowBlock& block) {
        const Cursor::Keyed& k = *c.keyed;
        if (from >= to)
            return true;
        QString values;
        for (std::size_t i = from; i < to; ++i)
            values += (i == from ? QString() : QStringLiteral(",")) + QString::number(k.seen[i]);
        auto stmt = narrowed(c, k.filter + QStringLiteral(" IN (") + values + QLatin1Char(')'));
        std::map<qlonglong, BufferedRow> found;
        while (stmt->Next()) {
            const qlonglong key = stmt->Value(k.field).toLongLong();
            if (!found.emplace(key, BufferedRow{packRow(*stmt), stmt->Key()}).second)
                return false;
        }
        for (std::size_t i = from; i < to; ++i) {
            auto it = found.find(k.seen[i]);
            if (it == found.end())
                break;
            block.Rows.append(std::move(it->second.row));
            block.Keys.append(it->second.key);
        }
        return true;
    }

    // Gives up reading by keys: the statement runs again from the first row to `row`.
    void unkey(Session& s, Cursor& c, std::int64_t row) {
        c.keyed.reset();
        rerun(s, c);
        seek(s, c, row);
    }

    // A keyed cursor brought to row `fromRow` (or its last row, when there are fewer); false when
    // it cannot go on by keys.
    static bool seekKeyed(Cursor& c, std::int64_t fromRow) {
        Cursor::Keyed& k = *c.keyed;
        if (!readKeys(k, std::size_t(fromRow)))
            return false;
        c.delivered = std::min<std::int64_t>(fromRow, std::int64_t(k.seen.size()));
        return true;
    }

    // Up to `maxRows` rows of a keyed cursor from its position on; the rows come as the
    // statement would give them when the keys cannot serve.
    RowBlock keyedBlock(Session& s, Cursor& c, int maxRows) {
        Cursor::Keyed& k = *c.keyed;
        RowBlock block;
        const std::size_t from = std::size_t(c.delivered);
        // One key more than the rows asked for tells whether another row follows.
        if (!readKeys(k, from + std::size_t(maxRows) + 1) ||
            !rowsByKey(c, from, std::min(k.seen.size(), from + std::size_t(maxRows)), block)) {
            unkey(s, c, c.delivered);
            return this->block(c, maxRows);
        }
        c.delivered += block.Rows.size();
        block.Eof = k.end && std::size_t(c.delivered) >= k.seen.size();
        return block;
    }

    // Most rows held already that a switch to reading by keys runs through again, to be sure the
    // key column comes in the order they came.
    static constexpr std::int64_t maxRowsCheckedAgain = 4096;

    // Searches a query cursor for its key value by the key column alone (see above). On a match
    // the cursor stands on the row found; when none matches it stands after its last row, the
    // keys all read. NotSearched leaves the cursor as it was: the Locate does not apply, the
    // cursor reads on the database's own connection (whose statements may have to stop for a
    // write), or the key column did not come in the order of the rows held.
    Search keyedLocate(Session& s, Cursor& c, const LocateRequest& request) {
        QString column;
        qlonglong value = 0;
        if (!integerKey(c, request, column, value) ||
            (c.keyed && c.keyed->field != request.Keys.front().Field))
            return Search::NotSearched;
        if (!c.keyed) {
            const Database& db = s.databases.at(c.database);
            if (c.conn == db.conn.get() || !c.pending || !c.stmt ||
                c.delivered + std::int64_t(c.ahead.size()) > maxRowsCheckedAgain)
                return Search::NotSearched;
            auto k = std::make_unique<Cursor::Keyed>();
            k->field = request.Keys.front().Field;
            k->filter = column;
            QString text = c.query.Sql;
            while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char(';')))
                text.chop(1);
            // On its own lines, so that a comment on the text's last line ends there.
            QString keys = QStringLiteral("SELECT \"") +
                           QString(c.fieldNames[k->field]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                           QStringLiteral("\" FROM (\r\n") + text + QStringLiteral("\r\n)");
            if (!c.query.Filter.trimmed().isEmpty())
                keys += QStringLiteral(" WHERE (\r\n") + c.query.Filter + QStringLiteral("\r\n)");
            try {
                dbengine::StatementOptions options;
                options.ReadOnly = true;
                options.TimeOutMs = c.query.TimeOutMs;
                k->keys = c.conn->Prepare(keys, options);
                k->keys->Bind(paramsOf(c.query));
                if (k->keys->Columns().size() != 1)
                    return Search::NotSearched;
                // The rows read so far, again: their keys must be the first keys.
                const std::int64_t read = c.delivered + std::int64_t(c.ahead.size());
                auto again = statementOn(*c.conn, c);
                if (!readKeys(*k, std::size_t(read)) || k->seen.size() != std::size_t(read))
                    return Search::NotSearched;
                for (std::int64_t i = 0; i < read; ++i) {
                    if (!again->Next())
                        return Search::NotSearched;
                    const QVariant v = again->Value(k->field);
                    if (v.isNull() || v.toLongLong() != k->seen[std::size_t(i)])
                        return Search::NotSearched;
                }
            } catch (const Exception&) {
                return Search::NotSearched;
            }
            c.keyed = std::move(k);
            c.ahead.clear();
        }
        Cursor::Keyed& k = *c.keyed;
        for (std::size_t i = std::size_t(request.FromRow);; ++i) {
            if (!readKeys(k, i + 1)) {
                unkey(s, c, request.FromRow);
                return Search::NotSearched;
            }
            if (i >= k.seen.size()) {
                c.delivered = std::int64_t(k.seen.size());
                return Search::Missing;
            }
            if (k.seen[i] == value) {
                c.delivered = std::int64_t(i);
                return Search::Found;
            }
        }
    }

    // Searches the rows of a table cursor from its position on with a statement that reads the
    // key fields only, in the cursor's order, so the rows passed are neither read whole nor
    // packed. On a match the cursor goes on from the row found, with a statement that starts
    // there (the row found read ahead); when none matches it has reached its end. NotSearched
    // leaves the cursor as it was, for the caller to step through its rows.
    Search searchTable(Cursor& c, const LocateRequest& request) {
        // A resumed cursor's rows passed are not the rows before its position now: it is
        // stepped through instead.
        if (!c.isTable || c.eof || !c.stmt || c.resumed || !c.ahead.empty() || request.Keys.isEmpty())
            return Search::NotSearched;
        // Each key field once, as a column of the search.
        LocateRequest narrowed = request;
        QStringList names;
        std::vector<int> columnOf(std::size_t(c.fields.size()), -1);
        for (LocateKey& k : narrowed.Keys) {
            int& column = columnOf[std::size_t(k.Field)];
            if (column < 0) {
                column = int(names.size());
                names << c.fieldNames[k.Field];
            }
            k.Field = column;
        }
        const RowMatcher matcher(narrowed);
        dbengine::Connection& conn = *c.conn;
        dbengine::TableSelect select;
        select.TableName = c.table.TableName;
        select.IndexName = c.table.IndexName;
        select.Filter = c.table.Filter;
        select.Fields = names;
        select.FromRow = c.delivered; // the cursor's statement has passed exactly these rows
        const auto keys = conn.OpenTable(select);
        std::int64_t row = c.delivered;
        while (keys->Next()) {
            if (!matcher.Matches(*keys)) {
                ++row;
                continue;
            }
            // Opened while the search still reads, so both see the same rows.
            select.Fields.clear();
            select.FromRow = row;
            auto from = conn.OpenTable(select);
            if (!from->Next() || from->Key() != keys->Key())
                return Search::NotSearched;
            c.ahead.push_back({packRow(*from), from->Key()});
            if (!c.fromStart)
                c.fromStart = std::move(c.stmt);
            c.fromStart->Reset();
            c.stmt = std::move(from);
            c.delivered = row;
            c.pending = true;
            return Search::Found;
        }
        c.delivered = row;
        c.eof = true;
        c.pending = false;
        c.stmt->Reset();
        return Search::Missing;
    }

    [[noreturn]] static void lockedByOther() {
        throw EnxDatabaseError(QStringLiteral("The record is locked by another session."),
                               nxErrorCodes::RecordLocked);
    }

    void checkNotLockedByOther(const Cursor& c, RowKey key) {
        if (!c.lockScope.isEmpty() && locks.HeldByOther(c.lockScope, key, c.session))
            lockedByOther();
    }

    void releaseLock(const Cursor& c, RowKey key) {
        if (!c.lockScope.isEmpty())
            locks.Release(c.lockScope, key, c.session);
    }

    void releaseCursorLocks(Cursor& c) {
        try {
            for (RowKey key : c.locks)
                releaseLock(c, key);
        } catch (const Exception&) {
            // The session's locks go when it closes; a holder that goes leaves none behind.
        }
        c.locks.clear();
    }

    void closeCursor(Session& s, CursorId id) {
        auto it = s.cursors.find(id);
        if (it == s.cursors.end())
            return;
        releaseCursorLocks(it->second);
        auto dbIt = s.databases.find(it->second.database);
        if (dbIt != s.databases.end())
            dbIt->second.cursors.erase(id);
        s.cursors.erase(it);
    }

    void closeDatabase(Session& s, DatabaseId id) {
        auto it = s.databases.find(id);
        if (it == s.databases.end())
            return;
        const std::set<CursorId> open = it->second.cursors;
        for (CursorId c : open)
            closeCursor(s, c);
        try {
            if (it->second.conn && it->second.conn->InTransaction())
                it->second.conn->Rollback();
        } catch (const Exception&) {
            // The connection is being closed; SQLite rolls back what is left.
        }
        {
            std::lock_guard lock(s.handles);
            std::erase(s.open, it->second.conn->Interruption());
            for (const auto& r : it->second.readers)
                std::erase(s.open, r->Interruption());
        }
        s.databases.erase(it);
    }

    static void interrupt(Session& s) {
        s.cancelled = true;
        std::lock_guard lock(s.handles);
        for (const auto& connection : s.open)
            connection.Interrupt();
    }

    static QVector<dbengine::FieldValue> namedValues(const Cursor& c, const QVector<FieldValue>& values) {
        QVector<dbengine::FieldValue> named;
        named.reserve(values.size());
        for (const FieldValue& v : values) {
            if (v.Field < 0 || v.Field >= c.fieldNames.size())
                invalid(QStringLiteral("Field index %1 out of range.").arg(v.Field));
            named.append({c.fieldNames[v.Field], v.Value});
        }
        return named;
    }

    static StoredRow stored(Session& s, Cursor& c, RowKey key) {
        const QVector<QVariant> row = s.connectionOf(c).ReadRow(c.tableName, key);
        if (row.isEmpty())
            return {};
        return {key, RowCodec::Encode(row)};
    }
};

LocalEngine::LocalEngine(QString dataFolder, dbengine::InstallationOptions options)
    : d_(std::make_unique<State>(std::move(dataFolder), std::move(options))) {}

LocalEngine::~LocalEngine() {
    std::lock_guard lock(d_->sessionsMutex);
    // Statements before connections: cursors first.
    for (auto& [id, s] : d_->sessions) {
        std::lock_guard run(s->run);
        s->cursors.clear();
        s->databases.clear();
    }
    d_->sessions.clear();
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
    d_->defaultTimeOut = milliseconds;
}

void LocalEngine::SetStatementTimeOutLimit(int milliseconds) {
    d_->maxTimeOut = milliseconds;
}

void LocalEngine::SetFullSync(bool on) {
    d_->fullSync = on;
}

void LocalEngine::SetTemporaryStorageLimit(std::int64_t bytes) {
    d_->temporaryStorage = bytes;
}

void LocalEngine::Interrupt(SessionId session) {
    if (auto s = d_->find(session))
        State::interrupt(*s);
}

void LocalEngine::InterruptAll() {
    d_->stopping = true;
    std::vector<std::shared_ptr<State::Session>> all;
    {
        std::lock_guard lock(d_->sessionsMutex);
        for (auto& [id, s] : d_->sessions)
            all.push_back(s);
    }
    for (auto& s : all)
        State::interrupt(*s);
}

std::int64_t LocalEngine::BufferedRows() const {
    std::vector<std::shared_ptr<State::Session>> all;
    {
        std::lock_guard lock(d_->sessionsMutex);
        for (auto& [id, s] : d_->sessions)
            all.push_back(s);
    }
    std::int64_t n = 0;
    for (auto& s : all) {
        std::lock_guard run(s->run);
        for (const auto& [id, c] : s->cursors)
            n += std::int64_t(c.ahead.size());
    }
    return n;
}

QStringList LocalEngine::Aliases() {
    return d_->installation.Aliases();
}

SessionId LocalEngine::OpenSession() {
    if (d_->stopping)
        throw EnxDatabaseError(QStringLiteral("The server is stopping."), nxErrorCodes::InvalidRequest);
    auto s = std::make_shared<State::Session>();
    s->id = d_->nextId++;
    std::lock_guard lock(d_->sessionsMutex);
    d_->sessions.emplace(s->id, s);
    return s->id;
}

void LocalEngine::CloseSession(SessionId session) {
    std::shared_ptr<State::Session> s;
    {
        std::lock_guard lock(d_->sessionsMutex);
        auto it = d_->sessions.find(session);
        if (it == d_->sessions.end())
            return;
        s = std::move(it->second);
        d_->sessions.erase(it);
    }
    std::lock_guard run(s->run);
    std::vector<DatabaseId> ids;
    for (const auto& [id, db] : s->databases)
        ids.push_back(id);
    for (DatabaseId db : ids)
        d_->closeDatabase(*s, db);
    try {
        d_->locks.ReleaseSession(session);
    } catch (const Exception&) {
        // Left behind, they go when this engine does (or with this process).
    }
}

void LocalEngine::AddPassword(SessionId session, const QString& password) {
    auto s = d_->hold(session);
    s->passwords.append(password);
    for (auto& [id, db] : s->databases) {
        db.conn->AddPassword(password);
        for (const auto& r : db.readers)
            r->AddPassword(password);
    }
}

DatabaseId LocalEngine::OpenDatabase(SessionId session, const QString& alias) {
    auto s = d_->hold(session);
    const QString canonical = d_->installation.CanonicalAlias(alias); // throws for an unknown alias
    {
        std::lock_guard lock(d_->ensureMutex);
        if (!d_->ensured) {
            if (!d_->installation.Complete())
                d_->installation.Ensure(d_->options);
            d_->owner =
                std::make_unique<dbengine::DataFolderLock>(d_->folder, dbengine::DataFolderLock::Kind::Share);
            // Transactions over several files that a crash cut short are finished before the
            // first session reads. Those of another program on the folder that dies while this
            // one runs are finished by the first transaction that meets their mark.
            dbengine::RecoverMultiFileCommits(d_->installation);
            d_->ensured = true;
        }
    }
    dbengine::ConnectionOptions options;
    options.DefaultTimeOutMs = d_->defaultTimeOut;
    options.MaxTimeOutMs = d_->maxTimeOut;
    options.Cancel = &s->cancelled;
    options.FullSync = d_->fullSync;
    options.TemporaryStorageBytes = d_->temporaryStorage;
    auto conn = std::make_unique<dbengine::Connection>(d_->installation, canonical, options);
    for (const QString& password : s->passwords)
        conn->AddPassword(password);
    const DatabaseId id = d_->nextId++;
    {
        std::lock_guard lock(s->handles);
        s->open.push_back(conn->Interruption());
    }
    State::Database& db = s->databases[id];
    db.id = id;
    db.alias = canonical;
    db.options = options;
    db.conn = std::move(conn);
    if (s->cancelled) // stopped while the connection was made
        db.conn->Interruption().Interrupt();
    return id;
}

void LocalEngine::CloseDatabase(SessionId session, DatabaseId database) {
    std::shared_ptr<State::Session> found = d_->find(session);
    if (!found)
        return;
    std::lock_guard run(found->run);
    d_->closeDatabase(*found, database);
}

QStringList LocalEngine::TableNames(SessionId session, DatabaseId database) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    return db.conn->TableNames();
}

TableInfo LocalEngine::DescribeTable(SessionId session, DatabaseId database, const QString& table) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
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
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    db.conn->StartTransaction();
}

void LocalEngine::Commit(SessionId session, DatabaseId database) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    db.conn->Commit();
}

void LocalEngine::Rollback(SessionId session, DatabaseId database) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    db.conn->Rollback();
}

bool LocalEngine::InTransaction(SessionId session, DatabaseId database) {
    auto s = d_->hold(session);
    return s->database(database).conn->InTransaction();
}

CursorInfo LocalEngine::OpenTable(SessionId session, DatabaseId database, const TableRequest& request) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    const dbengine::TableInfo ti = db.conn->DescribeTable(request.TableName);
    State::Cursor c;
    c.id = d_->nextId++;
    c.session = session;
    c.database = database;
    c.isTable = true;
    c.table = request;
    // In key order the cursor goes on after its last key when the connection is needed; in an
    // index's order it keeps the rows as they were, on a reader.
    if (!request.IndexName.isEmpty() && !ti.Temporary)
        c.conn = d_->reader(*s, db, QString());
    if (!c.conn) {
        d_->settle(*s, db);
        c.conn = db.conn.get();
    }
    c.stmt = State::statementOn(*c.conn, c);
    for (const auto& f : ti.Fields) {
        c.fields.append(toFieldDef(f));
        c.fieldNames.append(f.Name);
    }
    c.editable = !request.ReadOnly;
    c.tableName = request.TableName;
    if (!ti.Temporary)
        c.lockScope = ti.Alias.toLower() + QLatin1Char('.') + ti.Name.toLower();
    CursorInfo info;
    info.Id = c.id;
    info.Fields = c.fields;
    info.Editable = c.editable;
    info.TableName = ti.Name;
    db.cursors.insert(c.id);
    s->cursors.emplace(c.id, std::move(c));
    return info;
}

CursorInfo LocalEngine::OpenQuery(SessionId session, DatabaseId database, const QueryRequest& request) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    const QVector<dbengine::Param> params = State::paramsOf(request);
    dbengine::StatementOptions options;
    options.ReadOnly = request.ReadOnly;
    options.TimeOutMs = request.TimeOutMs;
    CursorInfo info;
    // TEMP objects that the session's own SQL makes live on the database's connection alone.
    const bool mayMakeTemp = holdsWord(request.Sql, {QStringLiteral("temp"), QStringLiteral("temporary")});
    if (request.ScriptMode) {
        db.madeTemp = db.madeTemp || mayMakeTemp;
        d_->settle(*s, db);
        const dbengine::ExecResult r = db.conn->ExecuteScript(request.Sql, params, options);
        info.RowsAffected = r.RowsAffected;
        return info;
    }
    State::Cursor c;
    c.id = d_->nextId++;
    c.session = session;
    c.database = database;
    c.query = request;
    // A query that only reads keeps its rows as they were, on a reader; one that may write
    // runs on the database's own connection, whose stepping statements stop first.
    std::unique_ptr<dbengine::Statement> stmt;
    if (request.ReadOnly && (c.conn = d_->reader(*s, db, request.Sql + u' ' + request.Filter))) {
        stmt = State::statementOn(*c.conn, c);
        if (!stmt->ReturnsRows())
            stmt.reset();
    }
    if (!stmt) {
        options.Filter = request.Filter;
        stmt = db.conn->Prepare(request.Sql, options);
        stmt->Bind(params);
        c.conn = nullptr;
        if (stmt->ReturnsRows() && stmt->IsReadOnly())
            c.conn = d_->reader(*s, db, request.Sql + u' ' + request.Filter);
        if (c.conn) {
            stmt.reset();
            stmt = State::statementOn(*c.conn, c);
        } else {
            d_->settle(*s, db);
            c.conn = db.conn.get();
        }
        if (!stmt->ReturnsRows()) {
            db.madeTemp = db.madeTemp || mayMakeTemp;
            stmt->Next();
            info.RowsAffected = stmt->RowsAffected();
            return info;
        }
    }
    c.stmt = std::move(stmt);
    for (const auto& col : c.stmt->Columns()) {
        FieldDef f;
        f.Name = col.Name;
        f.Kind = col.Kind;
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
    auto& stored = s->cursors.emplace(id, std::move(c)).first->second;
    try {
        if (d_->readOne(stored, first)) {
            const QVector<QVariant> values = RowCodec::Decode(first.row);
            for (int i = 0; i < stored.fields.size() && i < values.size(); ++i)
                if (stored.fields[i].Kind == FieldKind::Unknown && !values[i].isNull())
                    stored.fields[i].Kind = kindOfValue(values[i]);
            stored.ahead.push_front(std::move(first));
        }
    } catch (...) {
        d_->closeCursor(*s, id);
        throw;
    }
    info.Id = id;
    info.Fields = stored.fields;
    return info;
}

RowBlock LocalEngine::Fetch(SessionId session, CursorId cursor, std::int64_t fromRow, int maxRows) {
    auto s = d_->hold(session);
    State::Cursor& c = s->cursor(cursor);
    if (fromRow < 0 || maxRows < 0)
        invalid(QStringLiteral("Invalid fetch range."));
    if (fromRow >= c.delivered)
        State::resume(c);
    if (c.keyed) {
        if (State::seekKeyed(c, fromRow))
            return d_->keyedBlock(*s, c, maxRows);
        d_->unkey(*s, c, c.delivered);
    }
    d_->seek(*s, c, fromRow);
    return d_->block(c, maxRows);
}

LocateAnswer LocalEngine::Locate(SessionId session, CursorId cursor, const LocateRequest& request) {
    auto s = d_->hold(session);
    State::Cursor& c = s->cursor(cursor);
    if (request.FromRow < 0 || request.BlockRows < 0)
        invalid(QStringLiteral("Invalid locate range."));
    const RowMatcher matcher(request);
    if (matcher.HighestField() >= c.fields.size())
        invalid(QStringLiteral("Field index %1 out of range.").arg(matcher.HighestField()));
    if (request.FromRow >= c.delivered)
        State::resume(c);
    LocateAnswer answer;
    if (c.keyed && !State::seekKeyed(c, request.FromRow))
        d_->unkey(*s, c, c.delivered);
    if (!c.keyed)
        d_->seek(*s, c, request.FromRow);
    if (c.delivered < request.FromRow) {
        answer.Block.Eof = true;
        return answer;
    }
    // A value the query's result does not hold is told by a keyed look-up; the cursor stays
    // where it was.
    if (State::absentByKey(c, request))
        return answer;
    // One the result may hold is looked for by the key column alone.
    switch (d_->keyedLocate(*s, c, request)) {
    case State::Search::Found:
        answer.Row = c.delivered;
        answer.Block = d_->keyedBlock(*s, c, std::max(1, request.BlockRows));
        if (answer.Block.Rows.isEmpty())
            answer.Row = -1;
        return answer;
    case State::Search::Missing:
        answer.Block.Eof = true;
        return answer;
    case State::Search::NotSearched:
        break;
    }
    // Any other search of a keyed cursor steps through its rows as the statement gives them.
    if (c.keyed)
        d_->unkey(*s, c, c.delivered);
    // Rows read ahead are packed already; a table's rows are searched by their key fields
    // alone; a query's rows are compared where they stand, and only the one found is packed.
    bool searched = false;
    for (;;) {
        if (!c.ahead.empty()) {
            if (matcher.Matches(c.ahead.front().row))
                break;
            c.ahead.pop_front();
            ++c.delivered;
            continue;
        }
        if (c.eof || !c.stmt) {
            answer.Block.Eof = true;
            return answer;
        }
        if (!searched) {
            searched = true;
            const State::Search found = d_->searchTable(c, request);
            if (found == State::Search::Found)
                break;
            if (found == State::Search::Missing) {
                answer.Block.Eof = true;
                return answer;
            }
        }
        c.pending = true;
        if (!c.stmt->Next()) {
            c.eof = true;
            c.pending = false;
            c.stmt->Reset();
            answer.Block.Eof = true;
            return answer;
        }
        if (matcher.Matches(*c.stmt)) {
            c.ahead.push_front({packRow(*c.stmt), c.stmt->Key()});
            break;
        }
        ++c.delivered;
    }
    answer.Row = c.delivered;
    answer.Block = d_->block(c, std::max(1, request.BlockRows));
    return answer;
}

CursorId LocalEngine::PrepareStatement(SessionId session, DatabaseId database, const QueryRequest& request) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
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
    c.conn = db.conn.get();
    c.stmt = std::move(stmt);
    c.eof = true;
    if (holdsWord(request.Sql, {QStringLiteral("temp"), QStringLiteral("temporary")}))
        db.madeTemp = true;
    const CursorId id = c.id;
    db.cursors.insert(id);
    s->cursors.emplace(id, std::move(c));
    return id;
}

std::int64_t LocalEngine::RunPrepared(SessionId session, CursorId statement,
                                      const QVector<ParamValue>& params) {
    auto s = d_->hold(session);
    State::Cursor& c = s->cursor(statement);
    if (c.isTable || !c.eof || c.stmt->ReturnsRows())
        invalid(QStringLiteral("The cursor is not a prepared statement."));
    d_->settle(*s, s->databases.at(c.database));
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

StatementReads LocalEngine::ReadsOfStatement(SessionId session, DatabaseId database, const QString& sql) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    return db.conn->Reads(sql);
}

void LocalEngine::CloseCursor(SessionId session, CursorId cursor) {
    std::shared_ptr<State::Session> found = d_->find(session);
    if (!found)
        return;
    std::lock_guard run(found->run);
    d_->closeCursor(*found, cursor);
}

StoredRow LocalEngine::ReadRow(SessionId session, CursorId cursor, RowKey key) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    return State::stored(*s, c, key);
}

StoredRow LocalEngine::InsertRow(SessionId session, CursorId cursor, const QVector<FieldValue>& values) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    const RowKey key = s->connectionOf(c).InsertRow(c.tableName, State::namedValues(c, values));
    return State::stored(*s, c, key);
}

QVector<RowKey> LocalEngine::InsertRows(SessionId session, CursorId cursor,
                                        const QVector<QVector<FieldValue>>& rows) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    dbengine::Connection& conn = s->connectionOf(c);
    QVector<QVector<dbengine::FieldValue>> named;
    named.reserve(rows.size());
    for (const auto& row : rows)
        named.append(State::namedValues(c, row));
    return allOrNothing(conn, [&] { return conn.InsertRows(c.tableName, named); });
}

void LocalEngine::InsertTextRows(SessionId session, CursorId cursor, const QVector<int>& fields,
                                 const TextRows& rows) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    QStringList names;
    names.reserve(fields.size());
    for (const int field : fields) {
        if (field < 0 || field >= c.fieldNames.size())
            invalid(QStringLiteral("Field index %1 out of range.").arg(field));
        names.append(c.fieldNames[field]);
    }
    dbengine::Connection& conn = s->connectionOf(c);
    allOrNothing(conn, [&] {
        conn.InsertTextRows(c.tableName, names, rows);
        return true;
    });
}

QVector<RowKey> LocalEngine::WriteRows(SessionId session, CursorId cursor, const QVector<RowWrite>& rows) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    dbengine::Connection& conn = s->connectionOf(c);
    return allOrNothing(conn, [&] {
        QVector<RowKey> keys;
        keys.reserve(rows.size());
        QVector<QVector<dbengine::FieldValue>> inserts; // a run of new rows goes in as one batch
        // The rows other sessions hold, read once for the whole write.
        std::set<RowKey> lockedByOthers;
        if (!c.lockScope.isEmpty() &&
            std::any_of(rows.begin(), rows.end(), [](const RowWrite& r) { return r.Key != 0; }))
            lockedByOthers = d_->locks.KeysHeldByOthers(c.lockScope, c.session);
        const auto insertRun = [&] {
            if (inserts.isEmpty())
                return;
            keys += conn.InsertRows(c.tableName, inserts);
            inserts.clear();
        };
        for (const RowWrite& row : rows) {
            if (row.Key == 0) {
                inserts.append(State::namedValues(c, row.Values));
                continue;
            }
            insertRun();
            if (lockedByOthers.count(row.Key) != 0)
                State::lockedByOther();
            conn.UpdateRow(c.tableName, row.Key, State::namedValues(c, row.Values));
            keys.append(row.Key);
        }
        insertRun();
        return keys;
    });
}

StoredRow LocalEngine::UpdateRow(SessionId session, CursorId cursor, RowKey key,
                                 const QVector<FieldValue>& values) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    d_->checkNotLockedByOther(c, key);
    if (!values.isEmpty())
        s->connectionOf(c).UpdateRow(c.tableName, key, State::namedValues(c, values));
    StoredRow row = State::stored(*s, c, key);
    if (row.Key == 0)
        throw EnxDatabaseError(QStringLiteral("The record has been deleted."), nxErrorCodes::RecordNotFound);
    return row;
}

void LocalEngine::DeleteRow(SessionId session, CursorId cursor, RowKey key) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->settle(*s, s->databases.at(c.database));
    d_->checkNotLockedByOther(c, key);
    s->connectionOf(c).DeleteRow(c.tableName, key);
    d_->releaseLock(c, key);
    c.locks.erase(key);
}

void LocalEngine::LockRow(SessionId session, CursorId cursor, RowKey key) {
    auto s = d_->hold(session);
    State::Cursor& c = s->editableCursor(cursor);
    d_->checkNotLockedByOther(c, key);
    d_->settle(*s, s->databases.at(c.database));
    if (s->connectionOf(c).ReadRow(c.tableName, key).isEmpty())
        throw EnxDatabaseError(QStringLiteral("The record has been deleted."), nxErrorCodes::RecordNotFound);
    // Taken in one step against every session of every process: another may have taken it meanwhile.
    if (!c.lockScope.isEmpty() && !d_->locks.Take(c.lockScope, key, session))
        State::lockedByOther();
    c.locks.insert(key);
}

void LocalEngine::UnlockRow(SessionId session, CursorId cursor, RowKey key) {
    auto s = d_->hold(session);
    State::Cursor& c = s->cursor(cursor);
    d_->releaseLock(c, key);
    c.locks.erase(key);
}

void LocalEngine::CreateMemTable(SessionId session, DatabaseId database, const MemTableDef& table) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    QVector<dbengine::FieldInfo> fields;
    for (const FieldDef& f : table.Fields) {
        if (f.Kind == FieldKind::AutoInc || f.Kind == FieldKind::Unknown)
            invalid(QStringLiteral("Field %1: a memory table field needs a plain kind.").arg(f.Name));
        dbengine::FieldInfo info;
        info.Name = f.Name;
        info.Kind = f.Kind;
        info.Size = f.Size;
        info.NotNull = f.Required;
        info.Required = f.Required;
        fields.append(info);
    }
    db.conn->CreateMemTable(table.Name, fields, table.IndexedFields);
}

void LocalEngine::DropMemTable(SessionId session, DatabaseId database, const QString& name) {
    auto s = d_->hold(session);
    State::Database& db = s->database(database);
    d_->settle(*s, db);
    db.conn->DropMemTable(name);
}

} // namespace corvane::db
