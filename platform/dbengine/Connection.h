// One session's connection to an installation: the alias's database as main, every other
// alias attached under its own name (so "rlCommon.X" works from any contact database), memory
// tables as TEMP tables, WAL and a busy time-out, write transactions begun with BEGIN
// IMMEDIATE, table passwords, and the dialect front end on every text it runs.
//
// Errors: every call throws EnxDatabaseError (codes in nxErrorCodes); messages start
// "Line n Pos m: " (1-based, on the text as sent; lines split at CR LF, CR or LF) when the
// place is known. After an error the connection stays usable and no transaction that the
// failing call began is left open. One thread at a time; statements must not outlive it.
#pragma once

#include "platform/dbengine/Installation.h"
#include "platform/dbengine/SqlTypes.h"
#include "platform/dbengine/Statement.h"
#include "platform/dbengine/TextRows.h"

#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::dbengine {

class Connection {
public:
    /// Opens `alias` (any case) of the installation; the installation must be complete
    /// (Installation::Ensure). Throws when the alias is unknown or a file cannot be opened.
    Connection(const Installation& installation, const QString& alias, const ConnectionOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// The main alias, as the installation spells it.
    QString Alias() const;
    /// Makes another alias the main one: the connection is reopened, memory tables are
    /// dropped, passwords kept; statements made before must not be used again. Throws inside a
    /// transaction or for an unknown alias (the connection then stays as it was).
    void SwitchAlias(const QString& alias);

    /// Adds a session password (order kept). A protected table opens when one of the
    /// passwords is its own. Never logged or echoed.
    void AddPassword(const QString& password);
    /// True when the table (of any alias) is protected and the connection lacks its password.
    bool IsLocked(const QString& table) const;

    // ---- transactions (they do not nest) ------------------------------------------------
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // ---- SQL ----------------------------------------------------------------------------
    /// Prepares one statement of the dialect. Text left over after it (other than blanks,
    /// comments and ";") is an error. Throws on a syntax or name error, or when
    /// options.ReadOnly and the statement would change data.
    std::unique_ptr<Statement> Prepare(const QString& sql, const StatementOptions& options = {});
    /// What one statement of the dialect reads (tables and functions), as the authorizer hears
    /// of it while the statement is prepared; nothing runs. Throws as Prepare on a syntax or
    /// name error or a refused table.
    StatementReads Reads(const QString& sql);
    /// Prepares, binds and runs one statement to its end (rows of a SELECT are skipped).
    ExecResult Execute(const QString& sql, const QVector<Param>& params = {},
                       const StatementOptions& options = {});
    /// Runs several statements, each ended by ";", in order. "START TRANSACTION;" ... "COMMIT;"
    /// are honoured; a script without them runs as one transaction. The first failure rolls back
    /// what the script began and is thrown (its Line/Pos on the whole text).
    ExecResult ExecuteScript(const QString& sql, const QVector<Param>& params = {},
                             const StatementOptions& options = {});

    // ---- tables -------------------------------------------------------------------------
    /// The tables of an alias (empty = the main alias), engine tables left out, sorted without
    /// regard to case. Protected tables are listed.
    QStringList TableNames(const QString& alias = {}) const;
    /// True when a table, "alias.Table" or memory table of that name exists.
    bool TableExists(const QString& table) const;
    /// Fields and indexes of a table, "alias.Table" or memory table. Throws TableNotFound when
    /// missing, AccessDenied when protected and locked.
    TableInfo DescribeTable(const QString& table) const;
    /// Rows of a table with their keys (Statement::Key), in the index's order or insertion order.
    std::unique_ptr<Statement> OpenTable(const TableSelect& select);
    /// Reads one row by key, in the table's field order; empty when it is gone.
    QVector<QVariant> ReadRow(const QString& table, RowKey key);
    /// Inserts a row (fields not given take their default or null); answers its key. Throws
    /// ConstraintViolation for a null required field, a string beyond its size or a repeated
    /// unique key; ReadOnly for auto-increment fields given a value.
    RowKey InsertRow(const QString& table, const QVector<FieldValue>& values);
    /// Inserts rows in order, as InsertRow does each, and answers their keys; rows that name
    /// the same fields share one prepared statement. Stops at the first failure and throws it
    /// (the rows before it stay inserted unless the caller's transaction is rolled back).
    QVector<RowKey> InsertRows(const QString& table, const QVector<QVector<FieldValue>>& rows);
    /// Inserts rows of texts, value i of each row into field fields[i], through one prepared
    /// statement with the texts bound as they are; checked and converted as InsertRows checks
    /// a QString value, an empty text being null. Stops at the first failure as InsertRows.
    void InsertTextRows(const QString& table, const QStringList& fields, const TextRows& rows);
    /// Changes fields of one row; throws RecordNotFound when the row is gone, else as InsertRow.
    void UpdateRow(const QString& table, RowKey key, const QVector<FieldValue>& values);
    /// Deletes one row; false when it was already gone.
    bool DeleteRow(const QString& table, RowKey key);

    // ---- memory tables ------------------------------------------------------------------
    /// Makes (or remakes, dropping the old rows) a TEMP table of this connection. Field kinds
    /// String (with Size), SmallInt, Integer, Boolean, Float, Memo, Blob, DateTime; Required
    /// makes a field NOT NULL.
    void CreateMemTable(const QString& name, const QVector<FieldInfo>& fields,
                        const QStringList& indexedFields = {});
    /// Drops a memory table; a missing one is fine.
    void DropMemTable(const QString& name);
    /// The memory tables of the connection, in the order made.
    QStringList MemTableNames() const;

    /// The row id of the last row inserted on the connection.
    std::int64_t LastInsertId() const;

    /// Stops what runs on a connection, from any thread. Taken while the connection is open
    /// and used only while it stays so (SwitchAlias and the destructor end it).
    class Interrupter {
    public:
        /// Stops the statement that runs right now; it fails as interrupted.
        void Interrupt() const noexcept;
        friend bool operator==(const Interrupter&, const Interrupter&) = default;

    private:
        friend class Connection;
        sqlite3* db_ = nullptr;
    };
    Interrupter Interruption() const noexcept;

    /// The underlying handle, for the engine's own units and benchmarks only.
    sqlite3* Handle() const noexcept;

    struct Impl;

private:
    friend class Statement;
    // What the connection's statements ask of it while they run.
    /// The view that the statement just prepared creates (schema, name), or empty names.
    std::pair<QString, QString> takeCreatedView();
    /// Arms a step's time-out (the statement's own, else the connection's, within its most);
    /// answers it in ms, 0 for none.
    int startStep(int timeOutMs);
    /// Disarms it; true when the time-out stopped the step.
    bool finishStep() noexcept;
    /// A statement changed the schema: descriptions and plans are made again.
    void statementChangedSchema();
    /// Refuses (drops again and throws) a view just made that reads a protected table.
    void checkCreatedView(const QString& schema, const QString& view);
    /// A statement is about to run its first step. Outside a transaction, a commit over several
    /// files that is half-way is waited for, or finished when its writer died, before the
    /// statement reads anything (CommitGate). When it may end the open transaction (in
    /// SQLite's view it changes no row itself and gives no columns: COMMIT, END, ROLLBACK,
    /// SAVEPOINT, RELEASE), the transaction is made ready to commit over several files first.
    /// Answers whether it was such a statement inside a transaction.
    bool startingStatement(sqlite3_stmt* statement);
    /// A query that began outside a transaction has taken its first step: true when a commit
    /// over several files began meanwhile, so that it may have read one file before that commit
    /// and another after it; it is then run again from its start.
    bool readMayBeTorn(sqlite3_stmt* statement) const noexcept;
    /// Such a statement has run: a transaction it ended goes through the one commit step
    /// (UndoLog::Ended), one it left open has its undo records written afresh later.
    void transactionStatementDone();
    /// A statement failed: a log that the write it rolled back made large is cut back.
    void statementFailed() noexcept;
    /// The message for a failure of the storage engine, in clear words where its own are raw.
    QString explainFailure(int rc, const QString& message) const;
    /// Takes back the statement of a query that only reads, for the next query of that text.
    void keepIdle(const QByteArray& text, StatementHandle handle) noexcept;

    std::unique_ptr<Impl> d_;
};

} // namespace corvane::dbengine
