// The database engine as a session sees it. One interface hides whether the engine runs in this
// process (the same-machine transport) or on a server at the other end of a connection: every
// call is a plain request with value arguments and a value answer, so that a remote
// implementation can send each one as a message and run the in-process implementation on the
// server side. No call hands out pointers, callbacks or handles other than the numeric ids below.
//
// Values: a field value is a QVariant holding one of
//   null (an invalid or null QVariant)        NULL
//   qlonglong                                 small integer, integer, auto-increment
//   bool                                      boolean
//   double                                    float
//   QString                                   string, memo
//   QByteArray                                blob
//   QDateTime (UTC)                           date-time
// Rows travel packed (RowCodec.h): one QByteArray per row, cheap to keep and to send.
//
// Errors: every call may throw EnxDatabaseError (ErrorCode() from nxErrorCodes). A call over a
// lost link throws EnxDatabaseError::LostCommunication(). Messages never carry a password.
#pragma once

#include "platform/dbengine/FieldKind.h"
#include "platform/dbengine/SqlTypes.h"
#include "platform/dbengine/TextRows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>

namespace corvane::db {

/// Ids handed out by an engine; unique within that engine for its whole life; 0 is never used.
using SessionId = std::uint64_t;
using DatabaseId = std::uint64_t;
using CursorId = std::uint64_t;
/// A row's key inside its table (the row id); 0 for rows that belong to no table (query rows).
using RowKey = std::int64_t;

/// The kinds of field a data set knows: the engine's own.
using FieldKind = dbengine::FieldKind;
/// Rows of text values for a bulk append.
using TextRows = dbengine::TextRows;
/// The tables and functions a statement reads (ReadsOfStatement).
using StatementReads = dbengine::StatementReads;

/// One column of a table or of a result.
struct FieldDef {
    QString Name; ///< as the engine reports it (result columns may repeat a name)
    FieldKind Kind = FieldKind::Unknown;
    int Size = 0;            ///< characters for String, 0 otherwise
    bool Required = false;   ///< NOT NULL without a default: a null value is refused
    bool ReadOnly = false;   ///< auto-increment fields and computed result columns
    bool HasDefault = false; ///< the table gives a value when none is written
    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

/// One index of a table.
struct IndexDef {
    QString Name;
    QStringList Fields; ///< in key order
    bool Unique = false;
    bool Primary = false;
    friend bool operator==(const IndexDef&, const IndexDef&) = default;
};

/// What a table is made of.
struct TableInfo {
    QString Name;             ///< the table's name as stored
    QVector<FieldDef> Fields; ///< in physical order
    QVector<IndexDef> Indexes;
    bool Protected = false; ///< needs a session password (the session has given it if this call succeeded)
};

/// A parameter of a query (":SeqNo" is Name "SeqNo"); a name may occur several times in the text.
struct ParamValue {
    QString Name;
    QVariant Value;
};

/// Opening a table.
struct TableRequest {
    QString TableName; ///< a table of the database, "alias.Table", or a memory table of the session
    QString IndexName; ///< rows in this index's order; empty = table (insertion) order
    QString Filter;    ///< a WHERE condition over the table's fields; empty = all rows
    bool ReadOnly = false;
};

/// Opening a query.
struct QueryRequest {
    QString Sql; ///< lines joined with CR LF; "Line n Pos m" refer to this text
    QVector<ParamValue> Params;
    QString Filter;          ///< a WHERE condition over the result's columns, keeping its order
    bool ReadOnly = false;   ///< refuse any statement that would change data
    bool ScriptMode = false; ///< several statements run in order; a failure rolls back what the text began
    int TimeOutMs = 0;       ///< 0 = the engine's default; beyond it the statement is stopped with an error
};

/// The answer to opening a table or a query.
struct CursorInfo {
    CursorId Id = 0;               ///< 0 when the text produced no rows to browse (an UPDATE, a script)
    QVector<FieldDef> Fields;      ///< the result's columns in order
    bool Editable = false;         ///< rows can be written back by key (tables and memory tables)
    QString TableName;             ///< the table written back to, when Editable
    std::int64_t RowsAffected = 0; ///< rows changed by a statement that is not a SELECT
};

/// A block of rows, in the cursor's order.
struct RowBlock {
    QVector<QByteArray> Rows; ///< packed rows (RowCodec), one per row
    QVector<RowKey> Keys;     ///< the key of each row (0 for query rows)
    bool Eof = false;         ///< no row follows this block
};

/// One field a Locate compares: its index in the cursor's Fields and the value wanted. A null
/// value matches null fields only. A textual key compares the field's text (as the data set
/// shows it) with Value's text, exactly or as its start; any other key compares the value
/// (numbers and booleans as numbers).
struct LocateKey {
    int Field = 0;
    bool Textual = false;
    QVariant Value;
};

/// Finding the first row of a cursor, from row FromRow on in the cursor's order, whose keys all
/// match.
struct LocateRequest {
    QVector<LocateKey> Keys;
    bool CaseInsensitive = false; ///< textual keys ignore letter case
    bool Partial = false;         ///< textual keys match the start of the field's text
    std::int64_t FromRow = 0;
    int BlockRows = 0; ///< rows to bring back from the found one on (at least the found row)
};

/// The answer to a Locate: the found row's 0-based number (-1 when no row matched) and the
/// rows from it on (Block.Rows[0] is the found row). The rows passed on the way are neither
/// read into the answer nor sent.
struct LocateAnswer {
    std::int64_t Row = -1;
    RowBlock Block;
};

/// A field value to write: the field's index in the cursor's Fields and the new value.
struct FieldValue {
    int Field = 0;
    QVariant Value;
};

/// One row of a batch write: the fields to change in the row with this key, or a new row (Key 0)
/// from these values.
struct RowWrite {
    RowKey Key = 0;
    QVector<FieldValue> Values;
};

/// A row as the table holds it after a write (auto-increment values, defaults and truncations applied).
struct StoredRow {
    RowKey Key = 0;
    QByteArray Row; ///< packed (RowCodec), in the cursor's field order
};

/// A memory table of a session: a TEMP table of the database it was made on, reachable by name
/// from SQL of that session on that database and from nowhere else. It goes with the session.
struct MemTableDef {
    QString Name;
    QVector<FieldDef> Fields;  ///< Kind, Size and Required are used; no AutoInc
    QStringList IndexedFields = {}; ///< fields given an index, so rows are found by their value without a scan
};

/// The engine a session talks to. Implementations: the in-process engine over a data folder
/// (LocalEngine.h) and the remote engine of the server's transports. All calls are made from
/// one thread at a time per engine object.
class Engine {
public:
    virtual ~Engine() = default;

    // ---- the link -------------------------------------------------------------------------

    /// True while calls can reach the engine. Never blocks (no round trip): a remote engine
    /// answers from what its link last saw (heartbeats); the in-process engine is always true.
    virtual bool Connected() const noexcept = 0;

    /// The names of the databases (aliases) the engine serves, in a stable order.
    virtual QStringList Aliases() = 0;

    // ---- sessions -------------------------------------------------------------------------

    /// Starts a session: its own connections, passwords, memory tables, transactions and locks.
    virtual SessionId OpenSession() = 0;
    /// Ends a session: closes its cursors and databases, rolls back open transactions, drops
    /// its memory tables and releases its record locks. Unknown ids are ignored.
    virtual void CloseSession(SessionId session) = 0;
    /// Stops whatever the session runs right now, from any thread (its client has gone); the
    /// session is closed afterwards. Engines that cannot do so ignore it.
    virtual void Interrupt(SessionId /*session*/) {}
    /// Adds a password to the session's list (kept in order). Protected tables open only when
    /// one of the session's passwords is theirs. The password is never logged or echoed.
    virtual void AddPassword(SessionId session, const QString& password) = 0;

    // ---- databases ------------------------------------------------------------------------

    /// Opens the database named by `alias` (case ignored) for the session. Every other alias is
    /// reachable from its SQL as "alias.Table". Throws when the alias is unknown.
    virtual DatabaseId OpenDatabase(SessionId session, const QString& alias) = 0;
    /// Closes a database of the session with its cursors and memory tables; rolls back an open
    /// transaction. Unknown ids are ignored.
    virtual void CloseDatabase(SessionId session, DatabaseId database) = 0;
    /// The names of the database's tables (not the memory tables), sorted without regard to case.
    virtual QStringList TableNames(SessionId session, DatabaseId database) = 0;
    /// The fields and indexes of a table or memory table; throws when it does not exist or is
    /// protected and the session lacks its password.
    virtual TableInfo DescribeTable(SessionId session, DatabaseId database, const QString& table) = 0;

    /// Transactions of a database of the session; they do not nest (a second start throws).
    /// Commit and Rollback throw when no transaction is open.
    virtual void StartTransaction(SessionId session, DatabaseId database) = 0;
    virtual void Commit(SessionId session, DatabaseId database) = 0;
    virtual void Rollback(SessionId session, DatabaseId database) = 0;
    virtual bool InTransaction(SessionId session, DatabaseId database) = 0;

    // ---- cursors --------------------------------------------------------------------------

    /// Opens a table for browsing and writing back (unless ReadOnly). Throws when the table is
    /// missing, protected without the password, the index is unknown or the filter is wrong.
    virtual CursorInfo OpenTable(SessionId session, DatabaseId database, const TableRequest& request) = 0;
    /// Runs a query. A SELECT gives a cursor over its rows (never Editable); any other single
    /// statement (or a script in script mode) runs to its end and gives Id 0 with RowsAffected.
    /// Errors whose place is known start "Line n Pos m: " (1-based, on request.Sql, or on the
    /// filter's text prefixed "Filter: " when the filter is at fault).
    virtual CursorInfo OpenQuery(SessionId session, DatabaseId database, const QueryRequest& request) = 0;
    /// Up to `maxRows` rows starting at the 0-based row `fromRow` of the cursor's result, in
    /// order. Rows are produced as they are asked for (never all rows before the first); asking
    /// again for a row before the last one delivered runs the result again (slow; a client keeps
    /// what it fetched). Past the end: an empty block with Eof.
    virtual RowBlock Fetch(SessionId session, CursorId cursor, std::int64_t fromRow, int maxRows) = 0;
    /// Searches the cursor's rows from request.FromRow on for the first that matches, without
    /// handing over the rows it passes; answers it with the rows that follow it. Fetching goes
    /// on after the block. When no row matches, the cursor has reached its end, or stays where it
    /// was when the engine could tell by a keyed look-up that no row holds the value.
    virtual LocateAnswer Locate(SessionId session, CursorId cursor, const LocateRequest& request) = 0;
    /// Releases a cursor and the record locks taken through it (a prepared statement too).
    /// Unknown ids are ignored.
    virtual void CloseCursor(SessionId session, CursorId cursor) = 0;

    /// Prepares one statement that gives no rows (an INSERT, UPDATE or DELETE), checked as
    /// OpenQuery checks it, to be run many times by RunPrepared with other parameter values.
    /// Script mode and a filter are refused; so is a statement that gives rows. Answers its id,
    /// released with CloseCursor.
    virtual CursorId PrepareStatement(SessionId session, DatabaseId database,
                                      const QueryRequest& request) = 0;
    /// Runs a prepared statement with the parameters (those not given are null); answers the
    /// rows it changed.
    virtual std::int64_t RunPrepared(SessionId session, CursorId statement,
                                     const QVector<ParamValue>& params) = 0;
    /// The tables ("schema.Table", "temp" for memory tables) and functions that one statement
    /// reads, as the engine finds them when it prepares the statement; nothing runs. Throws as
    /// OpenQuery on a syntax or name error.
    virtual StatementReads ReadsOfStatement(SessionId session, DatabaseId database, const QString& sql) = 0;

    // ---- writing back by row key (Editable cursors only) ----------------------------------

    /// Reads the row with this key as the table now holds it; Key 0 in the answer when it is gone.
    virtual StoredRow ReadRow(SessionId session, CursorId cursor, RowKey key) = 0;
    /// Inserts a row from the given values (fields not given take the table's default or null;
    /// auto-increment and read-only fields may not be given). Answers the row as stored.
    /// Throws when a required field stays null, a value has the wrong kind, or a string exceeds
    /// its field's size (nothing is stored then).
    virtual StoredRow InsertRow(SessionId session, CursorId cursor, const QVector<FieldValue>& values) = 0;
    /// Inserts many rows in one call, all or none (bulk appends to memory tables and imports).
    /// Answers the keys of the new rows in order.
    virtual QVector<RowKey> InsertRows(SessionId session, CursorId cursor,
                                       const QVector<QVector<FieldValue>>& rows) = 0;
    /// Inserts rows of text values in one call, all or none (large imports of text files):
    /// value i of each row goes to the field at position fields[i] of the cursor's Fields, the
    /// fields not named take their default or null. A text is written to a field as a QString
    /// value of InsertRows would be, an empty one is null; throws as InsertRows.
    virtual void InsertTextRows(SessionId session, CursorId cursor, const QVector<int>& fields,
                                const TextRows& rows) = 0;
    /// Writes rows in order in one call, each as UpdateRow (Key set) or InsertRow (Key 0) writes
    /// it, without reading them back (merges of many rows). Answers the key of each row, an
    /// inserted row's new key included. Stops at the first row that fails and throws its error:
    /// without a transaction of the session's database nothing is written then (all or none);
    /// inside one, the rows before it stay in that transaction, which the caller ends.
    virtual QVector<RowKey> WriteRows(SessionId session, CursorId cursor, const QVector<RowWrite>& rows) = 0;
    /// Changes the given fields of the row with this key; answers the row as stored. Throws
    /// when the row is gone, when another session holds its lock, or as InsertRow.
    virtual StoredRow UpdateRow(SessionId session, CursorId cursor, RowKey key,
                                const QVector<FieldValue>& values) = 0;
    /// Deletes the row with this key; throws when another session holds its lock. A row that
    /// is already gone is not an error.
    virtual void DeleteRow(SessionId session, CursorId cursor, RowKey key) = 0;
    /// Takes the record lock of a row for this session (again is fine). Throws EnxDatabaseError
    /// with nxErrorCodes::RecordLocked when another session holds it, RecordNotFound when the
    /// row is gone.
    virtual void LockRow(SessionId session, CursorId cursor, RowKey key) = 0;
    /// Releases the session's lock of a row; no lock is fine.
    virtual void UnlockRow(SessionId session, CursorId cursor, RowKey key) = 0;

    // ---- memory tables --------------------------------------------------------------------

    /// Makes (or remakes, dropping the old rows) a memory table on a database of the session.
    virtual void CreateMemTable(SessionId session, DatabaseId database, const MemTableDef& table) = 0;
    /// Drops a memory table of the session; a missing one is fine.
    virtual void DropMemTable(SessionId session, DatabaseId database, const QString& name) = 0;
};

} // namespace corvane::db
