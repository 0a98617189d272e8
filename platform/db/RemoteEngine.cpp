#include "platform/db/RemoteEngine.h"

#include "platform/db/EngineProtocol.h"
#include "platform/db/RowCodec.h"
#include "platform/db/RowMatcher.h"

namespace corvane::db {

using protocol::Method;
using protocol::request;
using wire::WireReader;

RemoteEngine::RemoteEngine(std::unique_ptr<wire::SecureChannel> channel) : channel_(std::move(channel)) {}

RemoteEngine::~RemoteEngine() = default;

std::unique_ptr<RemoteEngine> RemoteEngine::Connect(const QString& address, quint16 port, bool local,
                                                    const QByteArray& serverKey, int compressType,
                                                    std::uint32_t compressLimit, int timeoutMs) {
    const auto started = std::chrono::steady_clock::now();
    const int fd =
        local ? wire::connectLocal(address, timeoutMs) : wire::connectTcp(address, port, timeoutMs);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    wire::ChannelOptions options;
    options.compressType = compressType;
    options.compressLimit = compressLimit;
    return std::make_unique<RemoteEngine>(
        wire::SecureChannel::Client(fd, serverKey, options, int(std::max<qint64>(timeoutMs - spent, 1))));
}

bool RemoteEngine::Connected() const noexcept {
    if (lost_ || !channel_)
        return false;
    if (!channel_->Alive())
        lost_ = true;
    return !lost_;
}

void RemoteEngine::Close() {
    if (channel_)
        channel_->Shutdown();
    lost_ = true;
}

QByteArray RemoteEngine::Call(const wire::WireWriter& req) {
    if (lost_ || !channel_)
        throw EnxDatabaseError::LostCommunication();
    try {
        channel_->Send(wire::MessageKind::Request, req.Data());
        // Replies are not bounded in time (a long query is fine) but silence is: the server
        // sends heartbeats while it works, so a peer that says nothing for the limit is dead.
        for (;;) {
            auto message = channel_->Receive(channel_->DeadAfterMs());
            if (message && message->kind == wire::MessageKind::Reply)
                return message->payload;
            if (!message && !channel_->Alive())
                break;
        }
    } catch (const ELinkLost&) {
        // Below: a link that failed is lost for good, whatever the reason.
    } catch (const EWireFormatError&) {
        // A peer that speaks nonsense is treated as a lost link.
    }
    lost_ = true;
    channel_->Shutdown();
    throw EnxDatabaseError::LostCommunication();
}

void RemoteEngine::Post(const wire::WireWriter& req) {
    if (lost_ || !channel_)
        throw EnxDatabaseError::LostCommunication();
    try {
        channel_->Send(wire::MessageKind::Notice, req.Data());
        return;
    } catch (const ELinkLost&) {
        // Below: the notice could not go, so the link is lost.
    }
    lost_ = true;
    channel_->Shutdown();
    throw EnxDatabaseError::LostCommunication();
}

CursorInfo RemoteEngine::Opened(const QByteArray& reply) {
    WireReader r = protocol::openReply(reply);
    CursorInfo info = protocol::readCursorInfo(r);
    const SessionId owner = openingSession_;
    const auto prefetch = protocol::Prefetch(r.U8());
    if (prefetch == protocol::Prefetch::FirstRows || prefetch == protocol::Prefetch::Complete) {
        Prefetched first;
        first.Block = protocol::readRowBlock(r);
        first.Complete = prefetch == protocol::Prefetch::Complete;
        first.Session = owner;
        prefetched_.insert(info.Id, std::move(first));
    } else if (prefetch != protocol::Prefetch::None) {
        throw EWireFormatError(QStringLiteral("A reply is malformed."));
    }
    r.ExpectEnd();
    return info;
}

namespace {

// The answer of a call that returns nothing.
void expectNothing(const QByteArray& reply) {
    protocol::openReply(reply).ExpectEnd();
}

} // namespace

void RemoteEngine::Ping() {
    expectNothing(Call(request(Method::Ping)));
}

std::uint64_t RemoteEngine::BytesSent() const {
    return channel_ ? channel_->BytesSent() : 0;
}

std::uint64_t RemoteEngine::BytesReceived() const {
    return channel_ ? channel_->BytesReceived() : 0;
}

int RemoteEngine::CompressType() const {
    return channel_ ? channel_->CompressType() : 0;
}

QStringList RemoteEngine::Aliases() {
    WireReader r = protocol::openReply(Call(request(Method::Aliases)));
    return protocol::readStringList(r);
}

SessionId RemoteEngine::OpenSession() {
    WireReader r = protocol::openReply(Call(request(Method::OpenSession)));
    return SessionId(r.I64());
}

void RemoteEngine::CloseSession(SessionId session) {
    for (auto it = prefetched_.begin(); it != prefetched_.end();)
        it = it->Session == session ? prefetched_.erase(it) : std::next(it);
    expectNothing(Call(request(Method::CloseSession).I64(std::int64_t(session))));
}

void RemoteEngine::AddPassword(SessionId session, const QString& password) {
    expectNothing(Call(request(Method::AddPassword).I64(std::int64_t(session)).Text(password)));
}

DatabaseId RemoteEngine::OpenDatabase(SessionId session, const QString& alias) {
    WireReader r =
        protocol::openReply(Call(request(Method::OpenDatabase).I64(std::int64_t(session)).Text(alias)));
    return DatabaseId(r.I64());
}

void RemoteEngine::CloseDatabase(SessionId session, DatabaseId database) {
    expectNothing(
        Call(request(Method::CloseDatabase).I64(std::int64_t(session)).I64(std::int64_t(database))));
}

QStringList RemoteEngine::TableNames(SessionId session, DatabaseId database) {
    WireReader r = protocol::openReply(
        Call(request(Method::TableNames).I64(std::int64_t(session)).I64(std::int64_t(database))));
    return protocol::readStringList(r);
}

TableInfo RemoteEngine::DescribeTable(SessionId session, DatabaseId database, const QString& table) {
    WireReader r = protocol::openReply(Call(
        request(Method::DescribeTable).I64(std::int64_t(session)).I64(std::int64_t(database)).Text(table)));
    return protocol::readTableInfo(r);
}

void RemoteEngine::StartTransaction(SessionId session, DatabaseId database) {
    expectNothing(
        Call(request(Method::StartTransaction).I64(std::int64_t(session)).I64(std::int64_t(database))));
}

void RemoteEngine::Commit(SessionId session, DatabaseId database) {
    expectNothing(Call(request(Method::Commit).I64(std::int64_t(session)).I64(std::int64_t(database))));
}

void RemoteEngine::Rollback(SessionId session, DatabaseId database) {
    expectNothing(Call(request(Method::Rollback).I64(std::int64_t(session)).I64(std::int64_t(database))));
}

bool RemoteEngine::InTransaction(SessionId session, DatabaseId database) {
    WireReader r = protocol::openReply(
        Call(request(Method::InTransaction).I64(std::int64_t(session)).I64(std::int64_t(database))));
    return r.Bool();
}

CursorInfo RemoteEngine::OpenTable(SessionId session, DatabaseId database, const TableRequest& t) {
    auto req = request(Method::OpenTable).I64(std::int64_t(session)).I64(std::int64_t(database));
    protocol::writeTableRequest(req, t);
    openingSession_ = session;
    return Opened(Call(req));
}

CursorInfo RemoteEngine::OpenQuery(SessionId session, DatabaseId database, const QueryRequest& q) {
    auto req = request(Method::OpenQuery).I64(std::int64_t(session)).I64(std::int64_t(database));
    protocol::writeQueryRequest(req, q);
    openingSession_ = session;
    return Opened(Call(req));
}

RowBlock RemoteEngine::Fetch(SessionId session, CursorId cursor, std::int64_t fromRow, int maxRows) {
    RowBlock answer;
    auto cached = prefetched_.find(cursor);
    if (cached != prefetched_.end() && cached->Complete) {
        // The whole result is here; any row may be asked for again.
        const RowBlock& all = cached->Block;
        const qsizetype from = qsizetype(std::clamp<std::int64_t>(fromRow, 0, all.Rows.size()));
        const qsizetype take = std::clamp<qsizetype>(maxRows, 0, all.Rows.size() - from);
        answer.Rows = all.Rows.mid(from, take);
        answer.Keys = all.Keys.mid(from, take);
        answer.Eof = from + take >= all.Rows.size();
        return answer;
    }
    if (cached != prefetched_.end()) {
        if (cached->Start != fromRow || maxRows <= 0) {
            prefetched_.erase(cached);
        } else {
            RowBlock& block = cached->Block;
            const qsizetype take = std::min<qsizetype>(maxRows, block.Rows.size());
            answer.Rows = block.Rows.mid(0, take);
            answer.Keys = block.Keys.mid(0, take);
            block.Rows.remove(0, take);
            block.Keys.remove(0, std::min(take, block.Keys.size()));
            cached->Start += take;
            if (!block.Rows.isEmpty()) {
                answer.Eof = false;
                return answer;
            }
            const bool eof = block.Eof;
            prefetched_.erase(cached);
            if (eof || take == maxRows) {
                answer.Eof = eof;
                return answer;
            }
            fromRow += take;
            maxRows -= int(take);
        }
    }
    WireReader r = protocol::openReply(Call(request(Method::Fetch)
                                                .I64(std::int64_t(session))
                                                .I64(std::int64_t(cursor))
                                                .I64(fromRow)
                                                .I32(maxRows)));
    RowBlock rest = protocol::readRowBlock(r);
    if (answer.Rows.isEmpty())
        return rest;
    answer.Rows += rest.Rows;
    answer.Keys += rest.Keys;
    answer.Eof = rest.Eof;
    return answer;
}

LocateAnswer RemoteEngine::Locate(SessionId session, CursorId cursor, const LocateRequest& wanted) {
    LocateRequest sent = wanted;
    auto cached = prefetched_.find(cursor);
    if (cached != prefetched_.end()) {
        // Rows held here are searched here; the server goes on from the first row it has not sent.
        RowBlock& held = cached->Block;
        const std::int64_t start = cached->Complete ? 0 : cached->Start;
        const std::int64_t end = start + held.Rows.size();
        if (wanted.FromRow >= start && wanted.FromRow <= end) {
            const RowMatcher matcher(wanted);
            for (std::int64_t i = wanted.FromRow; i < end; ++i) {
                if (!matcher.Matches(held.Rows[qsizetype(i - start)]))
                    continue;
                LocateAnswer answer;
                answer.Row = i;
                const qsizetype from = qsizetype(i - start);
                const qsizetype take =
                    std::min<qsizetype>(std::max(1, wanted.BlockRows), held.Rows.size() - from);
                answer.Block.Rows = held.Rows.mid(from, take);
                answer.Block.Keys = held.Keys.mid(from, take);
                answer.Block.Eof = from + take >= held.Rows.size() && held.Eof;
                if (!cached->Complete) {
                    held.Rows.remove(0, from + take);
                    held.Keys.remove(0, std::min(from + take, held.Keys.size()));
                    cached->Start = i + take;
                    if (held.Rows.isEmpty())
                        prefetched_.erase(cached);
                }
                return answer;
            }
            if (cached->Complete || held.Eof) {
                LocateAnswer none;
                none.Block.Eof = true;
                return none;
            }
            sent.FromRow = end;
        }
        if (cached->Complete) {
            LocateAnswer none; // the server's cursor is closed: every row was here
            none.Block.Eof = true;
            return none;
        }
        prefetched_.erase(cached);
    }
    auto req = request(Method::Locate).I64(std::int64_t(session)).I64(std::int64_t(cursor));
    protocol::writeLocateRequest(req, sent);
    WireReader r = protocol::openReply(Call(req));
    LocateAnswer answer;
    answer.Row = r.I64();
    answer.Block = protocol::readRowBlock(r);
    return answer;
}

void RemoteEngine::CloseCursor(SessionId session, CursorId cursor) {
    const auto cached = prefetched_.constFind(cursor);
    const bool closedOnServer = cached != prefetched_.constEnd() && cached->Complete;
    prefetched_.remove(cursor);
    if (closedOnServer)
        return;
    // Closing never fails for a valid link (unknown ids are ignored), so it goes as a notice:
    // the server sends no answer and the caller does not wait for one.
    Post(request(Method::CloseCursor).I64(std::int64_t(session)).I64(std::int64_t(cursor)));
}

CursorId RemoteEngine::PrepareStatement(SessionId session, DatabaseId database, const QueryRequest& q) {
    auto req = request(Method::PrepareStatement).I64(std::int64_t(session)).I64(std::int64_t(database));
    protocol::writePrepareRequest(req, q);
    WireReader r = protocol::openReply(Call(req));
    return CursorId(r.I64());
}

StatementReads RemoteEngine::ReadsOfStatement(SessionId session, DatabaseId database, const QString& sql) {
    WireReader r = protocol::openReply(Call(
        request(Method::ReadsOfStatement).I64(std::int64_t(session)).I64(std::int64_t(database)).Text(sql)));
    StatementReads reads;
    reads.Tables = protocol::readStringList(r);
    reads.Functions = protocol::readStringList(r);
    return reads;
}

std::int64_t RemoteEngine::RunPrepared(SessionId session, CursorId statement,
                                       const QVector<ParamValue>& params) {
    auto req = request(Method::RunPrepared).I64(std::int64_t(session)).I64(std::int64_t(statement));
    protocol::writeParams(req, params);
    WireReader r = protocol::openReply(Call(req));
    return r.I64();
}

StoredRow RemoteEngine::ReadRow(SessionId session, CursorId cursor, RowKey key) {
    WireReader r = protocol::openReply(
        Call(request(Method::ReadRow).I64(std::int64_t(session)).I64(std::int64_t(cursor)).I64(key)));
    return protocol::readStoredRow(r);
}

StoredRow RemoteEngine::InsertRow(SessionId session, CursorId cursor, const QVector<FieldValue>& values) {
    auto req = request(Method::InsertRow).I64(std::int64_t(session)).I64(std::int64_t(cursor));
    protocol::writeFieldValues(req, values);
    WireReader r = protocol::openReply(Call(req));
    return protocol::readStoredRow(r);
}

QVector<RowKey> RemoteEngine::InsertRows(SessionId session, CursorId cursor,
                                         const QVector<QVector<FieldValue>>& rows) {
    auto req = request(Method::InsertRows).I64(std::int64_t(session)).I64(std::int64_t(cursor));
    protocol::writeFieldValueRows(req, rows);
    WireReader r = protocol::openReply(Call(req));
    return protocol::readRowKeys(r);
}

void RemoteEngine::InsertTextRows(SessionId session, CursorId cursor, const QVector<int>& fields,
                                  const TextRows& rows) {
    // Sent as rows of text values: the server checks and converts them as any insert's.
    if (rows.ValueCount() != rows.RowCount() * fields.size())
        throw EnxDatabaseError(QStringLiteral("Each row must hold a value for every field named."),
                               nxErrorCodes::General);
    QVector<QVector<FieldValue>> values;
    values.reserve(rows.RowCount());
    for (qsizetype r = 0; r < rows.RowCount(); ++r) {
        QVector<FieldValue> row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            const QByteArrayView text = rows.Value(r, i);
            row.append({fields[i], text.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(text))});
        }
        values.append(std::move(row));
    }
    InsertRows(session, cursor, values);
}

QVector<RowKey> RemoteEngine::WriteRows(SessionId session, CursorId cursor, const QVector<RowWrite>& rows) {
    auto req = request(Method::WriteRows).I64(std::int64_t(session)).I64(std::int64_t(cursor));
    protocol::writeRowWrites(req, rows);
    WireReader r = protocol::openReply(Call(req));
    return protocol::readRowKeys(r);
}

StoredRow RemoteEngine::UpdateRow(SessionId session, CursorId cursor, RowKey key,
                                  const QVector<FieldValue>& values) {
    auto req = request(Method::UpdateRow).I64(std::int64_t(session)).I64(std::int64_t(cursor)).I64(key);
    protocol::writeFieldValues(req, values);
    WireReader r = protocol::openReply(Call(req));
    return protocol::readStoredRow(r);
}

void RemoteEngine::DeleteRow(SessionId session, CursorId cursor, RowKey key) {
    expectNothing(
        Call(request(Method::DeleteRow).I64(std::int64_t(session)).I64(std::int64_t(cursor)).I64(key)));
}

void RemoteEngine::LockRow(SessionId session, CursorId cursor, RowKey key) {
    expectNothing(
        Call(request(Method::LockRow).I64(std::int64_t(session)).I64(std::int64_t(cursor)).I64(key)));
}

void RemoteEngine::UnlockRow(SessionId session, CursorId cursor, RowKey key) {
    expectNothing(
        Call(request(Method::UnlockRow).I64(std::int64_t(session)).I64(std::int64_t(cursor)).I64(key)));
}

void RemoteEngine::CreateMemTable(SessionId session, DatabaseId database, const MemTableDef& table) {
    auto req = request(Method::CreateMemTable).I64(std::int64_t(session)).I64(std::int64_t(database));
    protocol::writeMemTableDef(req, table);
    expectNothing(Call(req));
}

void RemoteEngine::DropMemTable(SessionId session, DatabaseId database, const QString& name) {
    expectNothing(Call(
        request(Method::DropMemTable).I64(std::int64_t(session)).I64(std::int64_t(database)).Text(name)));
}

} // namespace corvane::db
