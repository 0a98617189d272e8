// The requests and replies that carry every call of the session-level Engine over a
// connection: the client side encodes a call and decodes its answer (RemoteEngine), the server
// side decodes a request, runs it on its own engine and encodes the answer (EngineDispatcher).
#pragma once

#include "platform/db/Engine.h"
#include "platform/db/WireProtocol.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace corvane::db::protocol {

/// One code per Engine call, plus Ping (an empty round trip).
enum class Method : std::uint16_t {
    Ping = 0,
    Aliases,
    OpenSession,
    CloseSession,
    AddPassword,
    OpenDatabase,
    CloseDatabase,
    TableNames,
    DescribeTable,
    StartTransaction,
    Commit,
    Rollback,
    InTransaction,
    OpenTable,
    OpenQuery,
    Fetch,
    CloseCursor,
    ReadRow,
    InsertRow,
    InsertRows,
    UpdateRow,
    DeleteRow,
    LockRow,
    UnlockRow,
    CreateMemTable,
    DropMemTable,
    PrepareStatement,
    RunPrepared,
    Locate,
    WriteRows,
    ReadsOfStatement,
    Count ///< not a method: the number of methods
};

/// Rows the server sends with the answer to opening a table or query, so that a small result
/// costs one round trip (the client keeps them for its first fetch). A query result that fits
/// whole is closed on the server at once: the client holds all of it.
constexpr int PrefetchRows = 64;

/// What follows the cursor description in the answer to an opening.
enum class Prefetch : std::uint8_t {
    None = 0,      ///< no rows (a statement, or the first fetch failed and is left to the client)
    FirstRows = 1, ///< the first rows; the cursor stays open on the server
    Complete = 2,  ///< every row of a read-only result; the server cursor is already closed
};

/// Largest reply body a server sends for one block of rows; a fetch whose rows exceed it
/// returns fewer rows (never none) and leaves Eof off.
constexpr qsizetype MaxRowBlockBytes = 12 * 1024 * 1024;

// Encoders shared by both sides, each writer paired with its reader. Readers throw
// EWireFormatError on malformed input.
void writeVariant(wire::WireWriter& w, const QVariant& value);
QVariant readVariant(wire::WireReader& r);
void writeFieldDefs(wire::WireWriter& w, const QVector<FieldDef>& fields);
QVector<FieldDef> readFieldDefs(wire::WireReader& r);
void writeFieldValues(wire::WireWriter& w, const QVector<FieldValue>& values);
QVector<FieldValue> readFieldValues(wire::WireReader& r);
void writeCursorInfo(wire::WireWriter& w, const CursorInfo& info);
CursorInfo readCursorInfo(wire::WireReader& r);
void writeTableInfo(wire::WireWriter& w, const TableInfo& info);
TableInfo readTableInfo(wire::WireReader& r);
void writeRowBlock(wire::WireWriter& w, const RowBlock& block);
RowBlock readRowBlock(wire::WireReader& r);
void writeStoredRow(wire::WireWriter& w, const StoredRow& row);
StoredRow readStoredRow(wire::WireReader& r);
void writeStringList(wire::WireWriter& w, const QStringList& list);
QStringList readStringList(wire::WireReader& r);

// Request arguments, written by the client and read by the server with the same helpers.
void writeParams(wire::WireWriter& w, const QVector<ParamValue>& params);
QVector<ParamValue> readParams(wire::WireReader& r);
void writeTableRequest(wire::WireWriter& w, const TableRequest& table);
TableRequest readTableRequest(wire::WireReader& r);
void writeQueryRequest(wire::WireWriter& w, const QueryRequest& query);
QueryRequest readQueryRequest(wire::WireReader& r);
/// A statement to prepare: its text, ReadOnly and TimeOutMs (parameters come with each run).
void writePrepareRequest(wire::WireWriter& w, const QueryRequest& query);
QueryRequest readPrepareRequest(wire::WireReader& r);
void writeLocateRequest(wire::WireWriter& w, const LocateRequest& request);
LocateRequest readLocateRequest(wire::WireReader& r);
void writeFieldValueRows(wire::WireWriter& w, const QVector<QVector<FieldValue>>& rows);
QVector<QVector<FieldValue>> readFieldValueRows(wire::WireReader& r);
void writeMemTableDef(wire::WireWriter& w, const MemTableDef& table);
MemTableDef readMemTableDef(wire::WireReader& r);
void writeRowWrites(wire::WireWriter& w, const QVector<RowWrite>& rows);
QVector<RowWrite> readRowWrites(wire::WireReader& r);
void writeRowKeys(wire::WireWriter& w, const QVector<RowKey>& keys);
QVector<RowKey> readRowKeys(wire::WireReader& r);

/// Starts a request for `method`; the caller appends the arguments.
wire::WireWriter request(Method method);

/// A reply that carries an exception: its class name, error code and message.
QByteArray errorReply(const QString& className, int errorCode, const QString& message);

/// Reads a reply: on success returns a reader over the result; on an error reply throws the
/// exception it carries (EnxDatabaseError with its code, or EConvertError, EListError,
/// EDatabaseError, EInOutError by class name). Throws EWireFormatError when malformed.
wire::WireReader openReply(const QByteArray& reply);

/// Gives the engine a connection's requests run on (connections may share one).
using EngineFactory = std::function<std::shared_ptr<Engine>()>;

/// The server's end: runs the requests of one connection on an engine of its own, made at the
/// first request that needs one (it may be shared with other connections). It remembers the sessions the
/// connection opened and refuses ids of any other connection's sessions.
class EngineDispatcher {
public:
    explicit EngineDispatcher(EngineFactory factory) : factory_(std::move(factory)) {}
    ~EngineDispatcher();
    EngineDispatcher(const EngineDispatcher&) = delete;
    EngineDispatcher& operator=(const EngineDispatcher&) = delete;

    /// Runs one request and answers its reply. Errors of the engine become error replies; a
    /// malformed request throws EWireFormatError (the connection is then closed).
    QByteArray Handle(const QByteArray& request);

    /// Closes every session the connection opened (rolling back their transactions).
    void CloseAll() noexcept;
    /// Stops what the connection's sessions run right now (the client has gone, or the server
    /// stops). Safe from any thread while Handle runs on another.
    void Interrupt() noexcept;

    /// The number of requests handled so far.
    std::uint64_t Handled() const { return handled_; }

private:
    QByteArray Run(Method method, wire::WireReader& r);
    void WriteOpened(wire::WireWriter& w, SessionId session, const CursorInfo& info);
    RowBlock Bounded(RowBlock block) const;
    SessionId OwnSession(wire::WireReader& r);
    Engine& engine();
    EngineFactory factory_;
    std::shared_ptr<Engine> engine_;
    QSet<SessionId> sessions_; // guarded by sessionsMutex_ (Interrupt reads it from another thread)
    std::mutex sessionsMutex_;
    std::uint64_t handled_ = 0;
};

} // namespace corvane::db::protocol
