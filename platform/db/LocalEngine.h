// The engine in this process: sessions over the SQL engine's connections to one installation
// (a data folder). Used by the same-machine transport and, on the server side, by the server.
// Each session works on SQLite connections of its own, so statements of different sessions run
// at the same time (readers in parallel under WAL, one writer at a time with the busy time-out);
// the calls of one session run one after the other. Record locks are held in the data folder's
// lock table (dbengine::RecordLocks), so every session of every process on the folder, a server's
// included, sees the others' locks; a process that dies leaves none that count. From the first
// database opened on, the engine holds a share of the folder (dbengine::DataFolderLock), as every
// program that has it open does. ForFolder() hands every caller in the process the same engine
// for a folder.
#pragma once

#include "platform/db/Engine.h"
#include "platform/dbengine/Installation.h"

#include <memory>

namespace corvane::db {

class LocalEngine : public Engine {
public:
    /// An engine over the installation in `dataFolder`. The databases are created there (with
    /// `options`) when the first session opens a database and they are missing.
    explicit LocalEngine(QString dataFolder, dbengine::InstallationOptions options = {});
    ~LocalEngine() override;
    LocalEngine(const LocalEngine&) = delete;
    LocalEngine& operator=(const LocalEngine&) = delete;

    /// The engine of this process for `dataFolder` (made on first use, shared while anyone
    /// holds it). `options` apply when it is made.
    static std::shared_ptr<LocalEngine> ForFolder(const QString& dataFolder,
                                                  const dbengine::InstallationOptions& options = {});

    /// The data folder served.
    QString DataFolder() const;
    /// The default statement time-out (ms, 0 = none) for queries that give 0.
    void SetDefaultTimeOut(int milliseconds);
    /// The longest any statement may run (ms, 0 = no limit), whatever time-out its query gives:
    /// a server's own limit. A query's shorter time-out still applies. For databases opened later.
    void SetStatementTimeOutLimit(int milliseconds);
    /// Commits wait until the data is on the disk, so that an acknowledged commit survives a
    /// power cut as well as a crash (the server's setting). For databases opened later.
    void SetFullSync(bool on);
    /// The most temporary storage (memory tables, temporary tables) one session's database may
    /// hold, in bytes; a statement that needs more fails and the session goes on. For
    /// databases opened later.
    void SetTemporaryStorageLimit(std::int64_t bytes);
    /// Stops the running statement of a session at once (its client has gone); every later
    /// call of the session fails until it is closed. Any thread may call it.
    void Interrupt(SessionId session) override;
    /// Stops every running statement and refuses new sessions (the server is stopping).
    void InterruptAll();
    /// Rows of every open cursor that have been read ahead into memory (test facility).
    std::int64_t BufferedRows() const;

    bool Connected() const noexcept override { return true; }
    QStringList Aliases() override;
    SessionId OpenSession() override;
    void CloseSession(SessionId session) override;
    void AddPassword(SessionId session, const QString& password) override;
    DatabaseId OpenDatabase(SessionId session, const QString& alias) override;
    void CloseDatabase(SessionId session, DatabaseId database) override;
    QStringList TableNames(SessionId session, DatabaseId database) override;
    TableInfo DescribeTable(SessionId session, DatabaseId database, const QString& table) override;
    void StartTransaction(SessionId session, DatabaseId database) override;
    void Commit(SessionId session, DatabaseId database) override;
    void Rollback(SessionId session, DatabaseId database) override;
    bool InTransaction(SessionId session, DatabaseId database) override;
    CursorInfo OpenTable(SessionId session, DatabaseId database, const TableRequest& request) override;
    CursorInfo OpenQuery(SessionId session, DatabaseId database, const QueryRequest& request) override;
    RowBlock Fetch(SessionId session, CursorId cursor, std::int64_t fromRow, int maxRows) override;
    LocateAnswer Locate(SessionId session, CursorId cursor, const LocateRequest& request) override;
    void CloseCursor(SessionId session, CursorId cursor) override;
    CursorId PrepareStatement(SessionId session, DatabaseId database, const QueryRequest& request) override;
    std::int64_t RunPrepared(SessionId session, CursorId statement,
                             const QVector<ParamValue>& params) override;
    StatementReads ReadsOfStatement(SessionId session, DatabaseId database, const QString& sql) override;
    StoredRow ReadRow(SessionId session, CursorId cursor, RowKey key) override;
    StoredRow InsertRow(SessionId session, CursorId cursor, const QVector<FieldValue>& values) override;
    QVector<RowKey> InsertRows(SessionId session, CursorId cursor,
                               const QVector<QVector<FieldValue>>& rows) override;
    void InsertTextRows(SessionId session, CursorId cursor, const QVector<int>& fields,
                        const TextRows& rows) override;
    QVector<RowKey> WriteRows(SessionId session, CursorId cursor, const QVector<RowWrite>& rows) override;
    StoredRow UpdateRow(SessionId session, CursorId cursor, RowKey key,
                        const QVector<FieldValue>& values) override;
    void DeleteRow(SessionId session, CursorId cursor, RowKey key) override;
    void LockRow(SessionId session, CursorId cursor, RowKey key) override;
    void UnlockRow(SessionId session, CursorId cursor, RowKey key) override;
    void CreateMemTable(SessionId session, DatabaseId database, const MemTableDef& table) override;
    void DropMemTable(SessionId session, DatabaseId database, const QString& name) override;

    struct State;

private:
    std::unique_ptr<State> d_;
};

} // namespace corvane::db
