/*
 * Turns the engine's requests, answers and value types into byte messages and back, and runs
 * incoming requests on the server through EngineDispatcher. Each write function has a matching
 * read function that takes the same fields in the same order, so the two must change together. A
 * request starts with a 16-bit method code. A reply starts with a status byte, then either the
 * method's result or an error's class name, code and message, which openReply rebuilds into an
 * exception on the client. EngineDispatcher creates its engine from a factory on first use and
 * keeps, under a mutex, the sessions opened through it; it refuses requests for any other session,
 * trims row blocks to a size limit and sends an opened cursor's first rows with its answer.
 */
#include "platform/db/EngineProtocol.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/db/ValueKind.h"

#include <QDateTime>

namespace corvane::db::protocol {

using wire::WireReader;
using wire::WireWriter;

namespace {

// The first byte of every encoded value. These numbers are part of the message format, so
// renumbering one breaks decoding of messages written with the old number.
enum VariantTag : std::uint8_t { Null = 0, Int = 1, Boolean = 2, Real = 3, Text = 4, Blob = 5, Stamp = 6 };

// The first byte of every reply; openReply refuses any other value.
constexpr std::uint8_t ReplyOk = 0;
constexpr std::uint8_t ReplyError = 1;

// Smallest encoded size of one item, used to refuse forged counts before allocating.
constexpr std::uint32_t MinFieldDefBytes = 4 + 1 + 4 + 1;
// A field index (I32) plus the value's tag byte; a null value is only its tag.
constexpr std::uint32_t MinFieldValueBytes = 4 + 1;
// The name's text at its smallest (4 bytes, as MinFieldDefBytes counts for a name) plus the
// value's tag byte.
constexpr std::uint32_t MinParamBytes = 4 + 1;

// A successful reply is just the writer's bytes, which already begin with ReplyOk from okWriter.
QByteArray ok(const WireWriter& w) {
    return w.Data();
}

// Every successful reply begins with ReplyOk; Run appends the method's result after it.
WireWriter okWriter() {
    WireWriter w;
    w.U8(ReplyOk);
    return w;
}

// Refuses any byte above AutoInc's value, so the check holds only while AutoInc is the highest
// FieldKind.
FieldKind readKind(WireReader& r) {
    const std::uint8_t k = r.U8();
    if (k > std::uint8_t(FieldKind::AutoInc))
        throw EWireFormatError(QStringLiteral("A message names an unknown field kind."));
    return FieldKind(k);
}

} // namespace

// Writes the tag chosen by KindOfValue, then its payload. A date-time goes as milliseconds since
// the epoch, so anything finer than a millisecond is lost, and readVariant brings it back in UTC.
// For example, the double 1.5 is written as tag 3 followed by 8 bytes.
void writeVariant(WireWriter& w, const QVariant& value) {
    switch (KindOfValue(value)) {
    case ValueKind::Null:
        w.U8(Null);
        return;
    case ValueKind::Boolean:
        w.U8(Boolean).Bool(value.toBool());
        return;
    case ValueKind::Integer:
        w.U8(Int).I64(value.toLongLong());
        return;
    case ValueKind::Double:
        w.U8(Real).F64(value.toDouble());
        return;
    case ValueKind::Blob:
        w.U8(Blob).Bytes(value.toByteArray());
        return;
    case ValueKind::DateTime:
        w.U8(Stamp).I64(value.toDateTime().toMSecsSinceEpoch());
        return;
    case ValueKind::Text:
        w.U8(Text).Text(value.toString());
        return;
    }
}

// Reverses writeVariant. An integer always comes back as qlonglong and a date-time in UTC. An
// unknown tag throws EWireFormatError, which Handle passes on instead of turning it into an error
// reply.
QVariant readVariant(WireReader& r) {
    switch (r.U8()) {
    case Null:
        return QVariant();
    case Int:
        return QVariant(qlonglong(r.I64()));
    case Boolean:
        return QVariant(r.Bool());
    case Real:
        return QVariant(r.F64());
    case Text:
        return QVariant(r.Text());
    case Blob:
        return QVariant(r.Bytes());
    case Stamp:
        return QVariant(QDateTime::fromMSecsSinceEpoch(r.I64(), Qt::UTC));
    default:
        throw EWireFormatError(QStringLiteral("A message holds a value of unknown kind."));
    }
}

// A U32 count followed by each text in order.
void writeStringList(WireWriter& w, const QStringList& list) {
    w.U32(std::uint32_t(list.size()));
    for (const QString& s : list)
        w.Text(s);
}

// Count is given 4 bytes per item, the smallest a text takes, so an impossible count is refused
// before reserve allocates.
QStringList readStringList(WireReader& r) {
    const std::uint32_t n = r.Count(4);
    QStringList list;
    list.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i)
        list.append(r.Text());
    return list;
}

// The flags byte packs three booleans: 1 Required, 2 ReadOnly, 4 HasDefault. For example, a
// required field with a default is written as 5.
void writeFieldDefs(WireWriter& w, const QVector<FieldDef>& fields) {
    w.U32(std::uint32_t(fields.size()));
    for (const FieldDef& f : fields) {
        w.Text(f.Name).U8(std::uint8_t(f.Kind)).I32(f.Size);
        w.U8(std::uint8_t((f.Required ? 1 : 0) | (f.ReadOnly ? 2 : 0) | (f.HasDefault ? 4 : 0)));
    }
}

// Reads the layout writeFieldDefs writes. Flag bits other than 1, 2 and 4 are ignored.
QVector<FieldDef> readFieldDefs(WireReader& r) {
    const std::uint32_t n = r.Count(MinFieldDefBytes);
    QVector<FieldDef> fields;
    fields.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        FieldDef f;
        f.Name = r.Text();
        f.Kind = readKind(r);
        f.Size = r.I32();
        const std::uint8_t flags = r.U8();
        f.Required = flags & 1;
        f.ReadOnly = flags & 2;
        f.HasDefault = flags & 4;
        fields.append(f);
    }
    return fields;
}

// A U32 count, then each field index as I32 followed by its value.
void writeFieldValues(WireWriter& w, const QVector<FieldValue>& values) {
    w.U32(std::uint32_t(values.size()));
    for (const FieldValue& v : values) {
        w.I32(v.Field);
        writeVariant(w, v.Value);
    }
}

QVector<FieldValue> readFieldValues(WireReader& r) {
    const std::uint32_t n = r.Count(MinFieldValueBytes);
    QVector<FieldValue> values;
    values.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        FieldValue v;
        v.Field = r.I32();
        v.Value = readVariant(r);
        values.append(v);
    }
    return values;
}

// The unsigned cursor id travels as I64; casting it back in readCursorInfo gives the same value.
void writeCursorInfo(WireWriter& w, const CursorInfo& info) {
    w.I64(std::int64_t(info.Id));
    writeFieldDefs(w, info.Fields);
    w.Bool(info.Editable).Text(info.TableName).I64(info.RowsAffected);
}

CursorInfo readCursorInfo(WireReader& r) {
    CursorInfo info;
    info.Id = CursorId(r.I64());
    info.Fields = readFieldDefs(r);
    info.Editable = r.Bool();
    info.TableName = r.Text();
    info.RowsAffected = r.I64();
    return info;
}

// Indexes follow the fields, each as its name, its field list and the Unique and Primary flags;
// Protected comes last.
void writeTableInfo(WireWriter& w, const TableInfo& info) {
    w.Text(info.Name);
    writeFieldDefs(w, info.Fields);
    w.U32(std::uint32_t(info.Indexes.size()));
    for (const IndexDef& index : info.Indexes) {
        w.Text(index.Name);
        writeStringList(w, index.Fields);
        w.Bool(index.Unique).Bool(index.Primary);
    }
    w.Bool(info.Protected);
}

TableInfo readTableInfo(WireReader& r) {
    TableInfo info;
    info.Name = r.Text();
    info.Fields = readFieldDefs(r);
    // An index takes at least 4 bytes for its name, 4 for its field count and 2 for its two flags.
    const std::uint32_t n = r.Count(4 + 4 + 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        IndexDef index;
        index.Name = r.Text();
        index.Fields = readStringList(r);
        index.Unique = r.Bool();
        index.Primary = r.Bool();
        info.Indexes.append(index);
    }
    info.Protected = r.Bool();
    return info;
}

// The reserve is an estimate: 5 bytes for the row count and the Eof flag, plus 12 per row for its
// 8-byte key and 4-byte length prefix. For example, three 100-byte rows reserve 5 + 3 × 112 = 341
// bytes. A row with no key in Keys is sent with key 0.
void writeRowBlock(WireWriter& w, const RowBlock& block) {
    qsizetype bytes = 5;
    for (const QByteArray& row : block.Rows)
        bytes += row.size() + 12;
    w.Reserve(bytes); // one allocation for the whole block
    w.U32(std::uint32_t(block.Rows.size()));
    for (qsizetype i = 0; i < block.Rows.size(); ++i) {
        w.I64(i < block.Keys.size() ? block.Keys[i] : 0);
        w.Bytes(block.Rows[i]);
    }
    w.Bool(block.Eof);
}

RowBlock readRowBlock(WireReader& r) {
    RowBlock block;
    // Each row takes at least an 8-byte key and a 4-byte length.
    const std::uint32_t n = r.Count(8 + 4);
    block.Rows.reserve(qsizetype(n));
    block.Keys.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        block.Keys.append(r.I64());
        block.Rows.append(r.Bytes());
    }
    block.Eof = r.Bool();
    return block;
}

// The order is FromRow, BlockRows, the two flags, then the keys. Each key is its field index, its
// Textual flag and its value; readLocateRequest reads them back in this order.
void writeLocateRequest(WireWriter& w, const LocateRequest& request) {
    w.I64(request.FromRow).I32(request.BlockRows).Bool(request.CaseInsensitive).Bool(request.Partial);
    w.U32(std::uint32_t(request.Keys.size()));
    for (const LocateKey& k : request.Keys) {
        w.I32(k.Field).Bool(k.Textual);
        writeVariant(w, k.Value);
    }
}

LocateRequest readLocateRequest(WireReader& r) {
    LocateRequest request;
    request.FromRow = r.I64();
    request.BlockRows = r.I32();
    request.CaseInsensitive = r.Bool();
    request.Partial = r.Bool();
    // A key takes at least 4 bytes for its field, 1 for Textual and 1 for the value's tag.
    const std::uint32_t n = r.Count(4 + 1 + 1);
    request.Keys.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        LocateKey k;
        k.Field = r.I32();
        k.Textual = r.Bool();
        k.Value = readVariant(r);
        request.Keys.append(std::move(k));
    }
    return request;
}

// The key, then the packed row exactly as the engine gave it; this code does not look inside the
// row.
void writeStoredRow(WireWriter& w, const StoredRow& row) {
    w.I64(row.Key).Bytes(row.Row);
}

StoredRow readStoredRow(WireReader& r) {
    StoredRow row;
    row.Key = r.I64();
    row.Row = r.Bytes();
    return row;
}

// A U32 count, then each parameter's name and value. A name that occurs several times in the SQL
// is still sent once per entry.
void writeParams(WireWriter& w, const QVector<ParamValue>& params) {
    w.U32(std::uint32_t(params.size()));
    for (const ParamValue& p : params) {
        w.Text(p.Name);
        writeVariant(w, p.Value);
    }
}

QVector<ParamValue> readParams(WireReader& r) {
    const std::uint32_t n = r.Count(MinParamBytes);
    QVector<ParamValue> params;
    params.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        ParamValue p;
        p.Name = r.Text();
        p.Value = readVariant(r);
        params.append(p);
    }
    return params;
}

// Four values in fixed order; empty texts are sent as they are, keeping their meaning of table
// order and all rows.
void writeTableRequest(WireWriter& w, const TableRequest& table) {
    w.Text(table.TableName).Text(table.IndexName).Text(table.Filter).Bool(table.ReadOnly);
}

TableRequest readTableRequest(WireReader& r) {
    TableRequest t;
    t.TableName = r.Text();
    t.IndexName = r.Text();
    t.Filter = r.Text();
    t.ReadOnly = r.Bool();
    return t;
}

// Parameters come between the SQL and the filter; readQueryRequest must read them at the same
// place.
void writeQueryRequest(WireWriter& w, const QueryRequest& query) {
    w.Text(query.Sql);
    writeParams(w, query.Params);
    w.Text(query.Filter).Bool(query.ReadOnly).Bool(query.ScriptMode).I32(query.TimeOutMs);
}

QueryRequest readQueryRequest(WireReader& r) {
    QueryRequest q;
    q.Sql = r.Text();
    q.Params = readParams(r);
    q.Filter = r.Text();
    q.ReadOnly = r.Bool();
    q.ScriptMode = r.Bool();
    q.TimeOutMs = r.I32();
    return q;
}

// Only the SQL, ReadOnly and TimeOutMs are sent. The server's QueryRequest therefore always has no
// parameters, no filter and ScriptMode false, whatever the client set.
void writePrepareRequest(WireWriter& w, const QueryRequest& query) {
    w.Text(query.Sql).Bool(query.ReadOnly).I32(query.TimeOutMs);
}

QueryRequest readPrepareRequest(WireReader& r) {
    QueryRequest q;
    q.Sql = r.Text();
    q.ReadOnly = r.Bool();
    q.TimeOutMs = r.I32();
    return q;
}

// A U32 row count, then each row as writeFieldValues writes it.
void writeFieldValueRows(WireWriter& w, const QVector<QVector<FieldValue>>& rows) {
    w.U32(std::uint32_t(rows.size()));
    for (const auto& row : rows)
        writeFieldValues(w, row);
}

QVector<QVector<FieldValue>> readFieldValueRows(WireReader& r) {
    // Each row takes at least its own 4-byte value count.
    const std::uint32_t n = r.Count(4);
    QVector<QVector<FieldValue>> rows;
    rows.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i)
        rows.append(readFieldValues(r));
    return rows;
}

// Each write is its key (0 for a new row), then its field values.
void writeRowWrites(WireWriter& w, const QVector<RowWrite>& rows) {
    w.U32(std::uint32_t(rows.size()));
    for (const RowWrite& row : rows) {
        w.I64(row.Key);
        writeFieldValues(w, row.Values);
    }
}

QVector<RowWrite> readRowWrites(WireReader& r) {
    // Each write takes at least an 8-byte key and a 4-byte value count.
    const std::uint32_t n = r.Count(12);
    QVector<RowWrite> rows;
    rows.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        RowWrite row;
        row.Key = r.I64();
        row.Values = readFieldValues(r);
        rows.append(std::move(row));
    }
    return rows;
}

// The name, the field definitions, then the indexed field names, all in the order readMemTableDef
// reads them.
void writeMemTableDef(WireWriter& w, const MemTableDef& table) {
    w.Text(table.Name);
    writeFieldDefs(w, table.Fields);
    writeStringList(w, table.IndexedFields);
}

MemTableDef readMemTableDef(WireReader& r) {
    MemTableDef def;
    def.Name = r.Text();
    def.Fields = readFieldDefs(r);
    def.IndexedFields = readStringList(r);
    return def;
}

// A U32 count followed by 8 bytes per key, in the order the engine answered them.
void writeRowKeys(WireWriter& w, const QVector<RowKey>& keys) {
    w.U32(std::uint32_t(keys.size()));
    for (RowKey k : keys)
        w.I64(k);
}

QVector<RowKey> readRowKeys(WireReader& r) {
    const std::uint32_t n = r.Count(8);
    QVector<RowKey> keys;
    keys.reserve(qsizetype(n));
    for (std::uint32_t i = 0; i < n; ++i)
        keys.append(r.I64());
    return keys;
}

// Starts a request with its method code; the caller appends the arguments in the order Run reads
// them for that method.
WireWriter request(Method method) {
    WireWriter w;
    w.U16(std::uint16_t(method));
    return w;
}

// Layout: ReplyError, class name, error code, message. openReply reads the same four items.
QByteArray errorReply(const QString& className, int errorCode, const QString& message) {
    WireWriter w;
    w.U8(ReplyError).Text(className).I32(errorCode).Text(message);
    return w.Take();
}

// On ReplyOk, returns the reader placed just after the status so the caller can read the result.
// On an error, the four class names it knows are thrown again as their own type, without the code;
// any other class name becomes EnxDatabaseError with the code. For example, "EListError" with code
// 5 is thrown as EListError(message), and "EFoo" with code 5 as EnxDatabaseError(message, 5).
WireReader openReply(const QByteArray& reply) {
    WireReader r(reply);
    const std::uint8_t status = r.U8();
    if (status == ReplyOk)
        return r;
    if (status != ReplyError)
        throw EWireFormatError(QStringLiteral("A reply has an unknown status."));
    const QString className = r.Text();
    const int code = r.I32();
    const QString message = r.Text();
    if (className == QLatin1String("EConvertError"))
        throw EConvertError(message);
    if (className == QLatin1String("EListError"))
        throw EListError(message);
    if (className == QLatin1String("EDatabaseError"))
        throw EDatabaseError(message);
    if (className == QLatin1String("EInOutError"))
        throw EInOutError(message);
    throw EnxDatabaseError(message, code);
}

// Closes on the engine every session still open through this dispatcher, so a dropped connection
// leaves none behind.
EngineDispatcher::~EngineDispatcher() {
    CloseAll();
}

// The engine is made on first use and then reused. Without a factory, every request that needs the
// engine fails with an error reply.
Engine& EngineDispatcher::engine() {
    if (!engine_) {
        if (!factory_)
            throw EnxDatabaseError(QStringLiteral("The server has no database engine."));
        engine_ = factory_();
    }
    return *engine_;
}

// Asks the engine to stop what each of this dispatcher's sessions is running. It holds the lock
// for the whole loop, so OpenSession and CloseSession wait until it is done.
void EngineDispatcher::Interrupt() noexcept {
    std::lock_guard lock(sessionsMutex_);
    // engine_ was set before the first session went into sessions_ under this lock.
    if (sessions_.isEmpty() || !engine_)
        return;
    for (SessionId id : std::as_const(sessions_)) {
        try {
            engine_->Interrupt(id);
        } catch (...) {
            // A session that ended meanwhile has nothing left to stop; the others still are.
        }
    }
}

// The set is swapped out under the lock and closed outside it. The engine calls then run without
// holding the lock, and a second CloseAll finds nothing to close. Without an engine, no session
// can have been opened.
void EngineDispatcher::CloseAll() noexcept {
    QSet<SessionId> open;
    {
        std::lock_guard lock(sessionsMutex_);
        open.swap(sessions_);
    }
    for (SessionId id : std::as_const(open)) {
        try {
            if (engine_)
                engine_->CloseSession(id);
        } catch (...) {
            // The connection is going and nobody is left to tell: the other sessions are
            // still closed.
        }
    }
}

// Reads the session id that begins every per-session request and refuses ids this dispatcher did
// not open, so one connection reaches only its own sessions.
SessionId EngineDispatcher::OwnSession(WireReader& r) {
    const auto id = SessionId(r.I64());
    if (!sessions_.contains(id))
        throw EnxDatabaseError(QStringLiteral("Unknown session."));
    return id;
}

// The method code is checked before handled_ counts the request. Malformed messages
// (EWireFormatError) go to the caller. Every other exception becomes an error reply with its class
// name; a std::exception is reported as EnxDatabaseError with code 0.
QByteArray EngineDispatcher::Handle(const QByteArray& requestBytes) {
    WireReader r(requestBytes);
    const std::uint16_t code = r.U16();
    if (code >= std::uint16_t(Method::Count))
        throw EWireFormatError(QStringLiteral("A request names an unknown operation %1.").arg(code));
    ++handled_;
    try {
        return Run(Method(code), r);
    } catch (const EWireFormatError&) {
        throw;
    } catch (const EnxDatabaseError& e) {
        return errorReply(e.ClassName(), e.ErrorCode(), e.Message());
    } catch (const Exception& e) {
        return errorReply(e.ClassName(), 0, e.Message());
    } catch (const std::exception& e) {
        return errorReply(QStringLiteral("EnxDatabaseError"), 0, QString::fromUtf8(e.what()));
    }
}

// Counts the same 12 bytes per row that writeRowBlock adds. For example, with a limit of 1000 and
// 400-byte rows: the first row makes 412 and the second 824, both within the limit, but the third
// would make 1236, so two rows are sent. Eof is then cleared because rows remain. A single row
// over the limit cannot be split, so it throws.
RowBlock EngineDispatcher::Bounded(RowBlock block) const {
    // Keep one reply inside the frame limit: hand back fewer rows and let the client ask for
    // the rest.
    qsizetype bytes = 0;
    qsizetype fit = 0;
    while (fit < block.Rows.size()) {
        bytes += block.Rows[fit].size() + 12;
        if (bytes > MaxRowBlockBytes) {
            if (fit == 0)
                throw EnxDatabaseError(QStringLiteral("A row is too large to be sent (%1 bytes).")
                                           .arg(block.Rows.front().size()));
            break;
        }
        ++fit;
    }
    if (fit < block.Rows.size()) {
        block.Rows.resize(fit);
        block.Keys.resize(std::min(block.Keys.size(), fit));
        block.Eof = false;
    }
    return block;
}

// After the CursorInfo comes a prefetch byte. It is None when the text gave no cursor or the first
// fetch failed, Complete when the whole result fits and is not editable, and FirstRows otherwise;
// the last two are followed by the block. After Complete the server cursor is closed, so the
// client must not fetch by that id again.
void EngineDispatcher::WriteOpened(WireWriter& w, SessionId session, const CursorInfo& info) {
    writeCursorInfo(w, info);
    if (info.Id == 0) {
        w.U8(std::uint8_t(Prefetch::None));
        return;
    }
    // The first rows go with the answer; a failure to read them is left for the client's own
    // fetch to report.
    RowBlock block;
    try {
        block = Bounded(engine().Fetch(session, info.Id, 0, PrefetchRows));
    } catch (const Exception&) {
        w.U8(std::uint8_t(Prefetch::None));
        return;
    }
    // A whole read-only result needs no server cursor any more (it holds no record lock).
    const bool complete = block.Eof && !info.Editable;
    if (complete)
        engine().CloseCursor(session, info.Id);
    w.U8(std::uint8_t(complete ? Prefetch::Complete : Prefetch::FirstRows));
    writeRowBlock(w, block);
}

// Each case reads its arguments in the order the client wrote them. ExpectEnd then refuses any
// leftover bytes before the engine is called, so a malformed request changes nothing.
QByteArray EngineDispatcher::Run(Method method, WireReader& r) {
    WireWriter w = okWriter();
    switch (method) {
    case Method::Ping:
        r.ExpectEnd();
        break;
    case Method::Aliases:
        r.ExpectEnd();
        writeStringList(w, engine().Aliases());
        break;
    // The id joins the set only after the engine has opened the session. It is inserted under the
    // lock because Interrupt and CloseAll read the set from other calls.
    case Method::OpenSession: {
        r.ExpectEnd();
        const SessionId id = engine().OpenSession();
        std::lock_guard lock(sessionsMutex_);
        sessions_.insert(id);
        w.I64(std::int64_t(id));
        break;
    }
    // Does not go through OwnSession. An id this dispatcher did not open is dropped without an
    // error, as the engine drops unknown ids. The id leaves the set before the engine closes it,
    // so Interrupt no longer targets it.
    case Method::CloseSession: {
        const auto id = SessionId(r.I64());
        r.ExpectEnd();
        bool own;
        {
            std::lock_guard lock(sessionsMutex_);
            own = sessions_.remove(id);
        }
        if (own)
            engine().CloseSession(id);
        break;
    }
    case Method::AddPassword: {
        const SessionId s = OwnSession(r);
        const QString password = r.Text();
        r.ExpectEnd();
        engine().AddPassword(s, password);
        break;
    }
    case Method::OpenDatabase: {
        const SessionId s = OwnSession(r);
        const QString alias = r.Text();
        r.ExpectEnd();
        w.I64(std::int64_t(engine().OpenDatabase(s, alias)));
        break;
    }
    case Method::CloseDatabase: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        r.ExpectEnd();
        engine().CloseDatabase(s, d);
        break;
    }
    case Method::TableNames: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        r.ExpectEnd();
        writeStringList(w, engine().TableNames(s, d));
        break;
    }
    case Method::DescribeTable: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const QString table = r.Text();
        r.ExpectEnd();
        writeTableInfo(w, engine().DescribeTable(s, d, table));
        break;
    }
    // The four transaction methods share one argument layout; only InTransaction adds a result, a
    // single boolean.
    case Method::StartTransaction:
    case Method::Commit:
    case Method::Rollback:
    case Method::InTransaction: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        r.ExpectEnd();
        if (method == Method::StartTransaction)
            engine().StartTransaction(s, d);
        else if (method == Method::Commit)
            engine().Commit(s, d);
        else if (method == Method::Rollback)
            engine().Rollback(s, d);
        else
            w.Bool(engine().InTransaction(s, d));
        break;
    }
    case Method::OpenTable: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const TableRequest t = readTableRequest(r);
        r.ExpectEnd();
        WriteOpened(w, s, engine().OpenTable(s, d, t));
        break;
    }
    case Method::OpenQuery: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const QueryRequest q = readQueryRequest(r);
        r.ExpectEnd();
        WriteOpened(w, s, engine().OpenQuery(s, d, q));
        break;
    }
    // Uses the shorter prepare layout, so the engine gets no filter and no script mode to refuse.
    case Method::PrepareStatement: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const QueryRequest q = readPrepareRequest(r);
        r.ExpectEnd();
        w.I64(std::int64_t(engine().PrepareStatement(s, d, q)));
        break;
    }
    // The answer is two string lists, the tables first and then the functions.
    case Method::ReadsOfStatement: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const QString sql = r.Text();
        r.ExpectEnd();
        const StatementReads reads = engine().ReadsOfStatement(s, d, sql);
        writeStringList(w, reads.Tables);
        writeStringList(w, reads.Functions);
        break;
    }
    case Method::RunPrepared: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const QVector<ParamValue> params = readParams(r);
        r.ExpectEnd();
        w.I64(engine().RunPrepared(s, c, params));
        break;
    }
    // maxRows comes from the client. Bounded may return fewer rows with Eof false, and the client
    // then asks again from the next row.
    case Method::Fetch: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const std::int64_t from = r.I64();
        const std::int32_t maxRows = r.I32();
        r.ExpectEnd();
        const RowBlock block = Bounded(engine().Fetch(s, c, from, maxRows));
        writeRowBlock(w, block);
        break;
    }
    // The found row's number (-1 when nothing matched) goes before the block. The block is trimmed
    // like any fetch.
    case Method::Locate: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const LocateRequest request = readLocateRequest(r);
        r.ExpectEnd();
        LocateAnswer answer = engine().Locate(s, c, request);
        w.I64(answer.Row);
        writeRowBlock(w, Bounded(std::move(answer.Block)));
        break;
    }
    case Method::CloseCursor: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        r.ExpectEnd();
        engine().CloseCursor(s, c);
        break;
    }
    case Method::ReadRow: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const RowKey key = r.I64();
        r.ExpectEnd();
        writeStoredRow(w, engine().ReadRow(s, c, key));
        break;
    }
    case Method::InsertRow: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const QVector<FieldValue> values = readFieldValues(r);
        r.ExpectEnd();
        writeStoredRow(w, engine().InsertRow(s, c, values));
        break;
    }
    case Method::InsertRows: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const QVector<QVector<FieldValue>> rows = readFieldValueRows(r);
        r.ExpectEnd();
        writeRowKeys(w, engine().InsertRows(s, c, rows));
        break;
    }
    case Method::WriteRows: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const QVector<RowWrite> rows = readRowWrites(r);
        r.ExpectEnd();
        writeRowKeys(w, engine().WriteRows(s, c, rows));
        break;
    }
    case Method::UpdateRow: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const RowKey key = r.I64();
        const QVector<FieldValue> values = readFieldValues(r);
        r.ExpectEnd();
        writeStoredRow(w, engine().UpdateRow(s, c, key, values));
        break;
    }
    // These three methods all take a session, a cursor and a row key, and write no result.
    case Method::DeleteRow:
    case Method::LockRow:
    case Method::UnlockRow: {
        const SessionId s = OwnSession(r);
        const auto c = CursorId(r.I64());
        const RowKey key = r.I64();
        r.ExpectEnd();
        if (method == Method::DeleteRow)
            engine().DeleteRow(s, c, key);
        else if (method == Method::LockRow)
            engine().LockRow(s, c, key);
        else
            engine().UnlockRow(s, c, key);
        break;
    }
    case Method::CreateMemTable: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const MemTableDef def = readMemTableDef(r);
        r.ExpectEnd();
        engine().CreateMemTable(s, d, def);
        break;
    }
    case Method::DropMemTable: {
        const SessionId s = OwnSession(r);
        const auto d = DatabaseId(r.I64());
        const QString name = r.Text();
        r.ExpectEnd();
        engine().DropMemTable(s, d, name);
        break;
    }
    // Handle already refuses codes at or above Count, so this case is reached only when Run is
    // called another way.
    case Method::Count:
        throw EWireFormatError(QStringLiteral("A request names an unknown operation."));
    }
    // Only the cases that add a result write more than the ReplyOk byte.
    return ok(w);
}

} // namespace corvane::db::protocol
