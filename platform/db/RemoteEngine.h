// The engine of a session whose database lives in a server process: every Engine call becomes
// one request over an authenticated, encrypted connection and waits for its reply. A lost link
// (closed, reset, or silent past the heartbeat limit) makes this and every later call raise
// EnxDatabaseError 11276 "Lost communication with network server.".
#pragma once

#include "platform/db/Engine.h"
#include "platform/db/WireChannel.h"

#include <QHash>

#include <atomic>
#include <memory>

namespace corvane::db {

class RemoteEngine : public Engine {
public:
    /// Takes over an established connection (see wire::SecureChannel::Client).
    explicit RemoteEngine(std::unique_ptr<wire::SecureChannel> channel);
    ~RemoteEngine() override;

    /// Connects and authenticates: the returned engine is ready for calls. `address` is a TCP
    /// host, or a local socket path when `local` is set. Throws EnxDatabaseError.
    static std::unique_ptr<RemoteEngine> Connect(const QString& address, quint16 port, bool local,
                                                 const QByteArray& serverKey, int compressType,
                                                 std::uint32_t compressLimit, int timeoutMs);

    bool Connected() const noexcept override;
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

    /// An empty round trip (measures the link). Throws as any call.
    void Ping();
    /// Bytes this connection has written and read, handshake included (test facility).
    std::uint64_t BytesSent() const;
    std::uint64_t BytesReceived() const;
    /// The compression type the server accepted.
    int CompressType() const;
    /// Ends the connection; later calls raise the lost-link error. May be called from another
    /// thread while a call waits for its reply: that call then raises the lost-link error.
    void Close();

private:
    // Rows that came with a cursor's opening, starting at row Start; Complete when they are
    // the whole result and the server has closed its cursor.
    struct Prefetched {
        std::int64_t Start = 0;
        RowBlock Block;
        bool Complete = false;
        SessionId Session = 0;
    };
    QByteArray Call(const wire::WireWriter& request);
    void Post(const wire::WireWriter& request);
    CursorInfo Opened(const QByteArray& reply);
    std::unique_ptr<wire::SecureChannel> channel_;
    QHash<CursorId, Prefetched> prefetched_;
    SessionId openingSession_ = 0;
    /// Set once the link is lost or closed; Close() may set it from another thread.
    mutable std::atomic<bool> lost_{false};
};

} // namespace corvane::db
