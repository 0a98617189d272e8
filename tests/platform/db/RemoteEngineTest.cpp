// The engine over a connection to a real corvane-dbserver on 127.0.0.1: every call reaches the
// server's engine and its answers and errors come back intact; a killed server shows as the
// lost-link error and loses no committed row; compression is real and bounded by the limit;
// nothing readable crosses the wire.
#include "platform/db/RemoteEngine.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/RecordingRelay.h"

#include "platform/db/RowCodec.h"
#include "platform/os/DeploymentSettings.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace corvane::db;
using corvane::test::DatabaseServerProcess;

namespace {

// Matches field names case-insensitively. An unknown name records a non-fatal failure and returns
// -1, which callers pass on unchecked.
int fieldIndex(const CursorInfo& info, const QString& name) {
    for (int i = 0; i < info.Fields.size(); ++i)
        if (info.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    ADD_FAILURE() << "no field " << name.toStdString();
    return -1;
}

// All rows of a cursor, fetched in blocks of `block`.
QVector<QVector<QVariant>> fetchAll(Engine& engine, SessionId s, CursorId c, int block = 100) {
    QVector<QVector<QVariant>> rows;
    for (;;) {
        // The offset is the number of rows already collected, so each block starts where the last
        // one ended. For example, 490 rows in blocks of 37 arrive as 13 full blocks (481 rows) and
        // then 9 more.
        const RowBlock b = engine.Fetch(s, c, rows.size(), block);
        for (const QByteArray& row : b.Rows)
            rows.append(RowCodec::Decode(row));
        // Stops on either Eof or an empty block, so a server that never sets Eof cannot keep the
        // loop running forever.
        if (b.Eof || b.Rows.isEmpty())
            return rows;
    }
}

std::int64_t insertContact(Engine& engine, SessionId s, DatabaseId d, const QString& surname) {
    TableRequest t;
    t.TableName = "Contact";
    const CursorInfo info = engine.OpenTable(s, d, t);
    // Every contact inserted here gets the same Ident, 900001, so repeated calls differ only in
    // surname. The returned key is the stored row's key.
    const StoredRow row = engine.InsertRow(
        s, info.Id, {{fieldIndex(info, "SURNAME"), surname}, {fieldIndex(info, "Ident"), 900001}});
    engine.CloseCursor(s, info.Id);
    return row.Key;
}

int contactsNamed(Engine& engine, SessionId s, DatabaseId d, const QString& surname) {
    QueryRequest q;
    q.Sql = "SELECT COUNT(*) FROM Contact WHERE SURNAME = :Name";
    q.Params = {{"Name", surname}};
    const CursorInfo info = engine.OpenQuery(s, d, q);
    const auto rows = fetchAll(engine, s, info.Id);
    engine.CloseCursor(s, info.Id);
    // Relies on COUNT(*) giving exactly one row with one column, so first().first() is the count.
    return rows.first().first().toInt();
}

// Stores `count` invented contacts with the varied, repetitive text of a real address book.
void fillContacts(Engine& engine, const QString& alias, int count) {
    // Uses its own session, closed at the end, so the caller needs no open session and none is
    // left behind.
    const SessionId s = engine.OpenSession();
    const DatabaseId d = engine.OpenDatabase(s, alias);
    const CursorInfo info = engine.OpenTable(s, d, {"Contact", {}, {}, false});
    const QStringList first = {"Sarah", "Wiremu", "Priya", "Tomasz", "Aroha", "Liam", "Mei", "Oluwaseun"};
    const QStringList last = {"Henderson", "Tautahi", "Ramaswamy", "Kowalczyk", "Fitzgerald", "Nguyen"};
    const QStringList street = {"Harbour Road", "Wattle Street", "Kingfisher Lane", "Station Parade"};
    QVector<QVector<FieldValue>> rows;
    // The names and streets cycle at different rates: the first name changes every row, the
    // surname every three rows, and the street every row in groups of four. For example, i = 7
    // gives Mei, Ramaswamy, "8 Kingfisher Lane". This repetitive text is what the compression test
    // measures against.
    for (int i = 0; i < count; ++i)
        rows.append(
            {{fieldIndex(info, "Ident"), i + 1},
             {fieldIndex(info, "FIRSTNAME"), first[i % first.size()]},
             {fieldIndex(info, "SURNAME"), last[(i / 3) % last.size()]},
             {fieldIndex(info, "ADDRESS"), QString("%1 %2").arg(i % 97 + 1).arg(street[i % street.size()])},
             {fieldIndex(info, "CITY"), QString("Tidewell")},
             {fieldIndex(info, "PHONE"), QString("03 555 %1").arg(1000 + i % 9000)},
             {fieldIndex(info, "EMAIL"),
              QString("%1.%2@example.org").arg(first[i % first.size()].toLower()).arg(i)},
             {fieldIndex(info, "NOTES"),
              QString("Met at the spring fair; prefers e-mail. Member since %1.").arg(1990 + i % 30)}});
    // All rows go in one bulk call instead of one call per row.
    engine.InsertRows(s, info.Id, rows);
    engine.CloseSession(s);
}

// Waits (bounded) until the engine reports the link lost.
bool losesLink(const Engine& engine, int ms) {
    // Polls every 10 ms until Connected() turns false or `ms` passes, then answers the final
    // state.
    QElapsedTimer timer;
    timer.start();
    while (engine.Connected() && timer.elapsed() < ms)
        QThread::msleep(10);
    return !engine.Connected();
}

} // namespace

TEST(RemoteEngine, EngineCallsReachTheServerAndErrorsComeBackIntact) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // Connects with compression type 6 and a 512-byte limit, so larger replies in this test travel
    // compressed.
    auto engine = server.Connect(6, 512);
    EXPECT_TRUE(engine->Connected());
    EXPECT_TRUE(engine->Aliases().contains("rlContact"));

    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    EXPECT_TRUE(engine->TableNames(s, d).contains("Contact", Qt::CaseInsensitive));
    const TableInfo contact = engine->DescribeTable(s, d, "Contact");
    EXPECT_GT(contact.Fields.size(), 20);

    // Write back by key, with another session's record lock in the way.
    TableRequest t;
    t.TableName = "Contact";
    const CursorInfo table = engine->OpenTable(s, d, t);
    ASSERT_TRUE(table.Editable);
    const int surname = fieldIndex(table, "SURNAME");
    // A non-ASCII surname checks that text comes back from the server byte for byte.
    const StoredRow stored = engine->InsertRow(s, table.Id, {{surname, QString("Ngata-Ōtautahi")}});
    EXPECT_EQ(RowCodec::Value(engine->ReadRow(s, table.Id, stored.Key).Row, surname),
              QVariant("Ngata-Ōtautahi"));
    // With s holding the lock, the other session's update must fail with RecordLocked. After the
    // unlock, the same update succeeds.
    engine->LockRow(s, table.Id, stored.Key);
    const SessionId other = engine->OpenSession();
    const DatabaseId otherDb = engine->OpenDatabase(other, "rlContact");
    const CursorInfo otherTable = engine->OpenTable(other, otherDb, t);
    try {
        engine->UpdateRow(other, otherTable.Id, stored.Key, {{surname, QString("Thief")}});
        ADD_FAILURE() << "a locked row was changed";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::RecordLocked);
    }
    engine->UnlockRow(s, table.Id, stored.Key);
    engine->UpdateRow(other, otherTable.Id, stored.Key, {{surname, QString("Renamed")}});
    engine->DeleteRow(s, table.Id, stored.Key);
    // Reading a deleted key gives a row whose Key is 0, not an error.
    EXPECT_EQ(engine->ReadRow(s, table.Id, stored.Key).Key, 0);

    // Memory tables, bulk appends and rows past the first block.
    MemTableDef mem;
    mem.Name = "QueryTable";
    mem.Fields = {{"S1", FieldKind::Integer}, {"Text", FieldKind::String, 40}};
    engine->CreateMemTable(s, d, mem);
    const CursorInfo memCursor = engine->OpenTable(s, d, {"QueryTable", {}, {}, false});
    QVector<QVector<FieldValue>> bulk;
    // Field indexes 0 and 1 follow the order of mem.Fields: S1, then Text.
    for (int i = 0; i < 500; ++i)
        bulk.append({{0, i}, {1, QString("row %1").arg(i)}});
    EXPECT_EQ(engine->InsertRows(s, memCursor.Id, bulk).size(), 500);
    QueryRequest q;
    q.Sql = "SELECT S1, Text FROM QueryTable WHERE S1 >= :From ORDER BY S1";
    q.Params = {{"From", 10}};
    const CursorInfo result = engine->OpenQuery(s, d, q);
    const auto rows = fetchAll(*engine, s, result.Id, 37);
    // S1 runs from 0 to 499, so S1 >= 10 leaves 490 rows, fetched in odd blocks of 37 to cross
    // many block edges.
    ASSERT_EQ(rows.size(), 490);
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i][0].toInt(), i + 10) << "rows arrive in order across blocks";
    engine->CloseCursor(s, result.Id);
    // Only the tables and functions the statement reads are reported, not its result. Tables carry
    // their schema: the memory table appears under temp and Contact under main in upper case.
    // Functions appear in lower case.
    const StatementReads reads = engine->ReadsOfStatement(
        s, d, "SELECT Text FROM QueryTable WHERE S1 = (SELECT MAX(Ident) FROM Contact)");
    EXPECT_EQ(QSet<QString>(reads.Tables.begin(), reads.Tables.end()),
              QSet<QString>({"temp.QueryTable", "main.CONTACT"}));
    EXPECT_EQ(reads.Functions, QStringList({"max"}));
    engine->DropMemTable(s, d, "QueryTable");

    // Transactions and an engine error with its code and place.
    engine->StartTransaction(s, d);
    EXPECT_TRUE(engine->InTransaction(s, d));
    engine->Rollback(s, d);
    EXPECT_FALSE(engine->InTransaction(s, d));
    q = {};
    q.Sql = "SELECT\r\nNoSuchColumn FROM Contact";
    try {
        engine->OpenQuery(s, d, q);
        ADD_FAILURE() << "a bad query ran";
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Line 2 Pos 1: ")) << e.Message().toStdString();
    }
    // A session id this connection did not open is refused.
    auto stranger = server.Connect();
    // The stranger is a second connection using a session id from the first connection, and the
    // server has to refuse it.
    EXPECT_THROW(stranger->OpenDatabase(s, "rlContact"), EnxDatabaseError);
    engine->CloseSession(other);
    engine->CloseSession(s);
}

TEST(RemoteEngine, ResultsOfEverySizeArriveWholeInOrderAndCanBeReadAgain) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    engine->CreateMemTable(s, d, {"Numbers", {{"N", FieldKind::Integer}}});
    const CursorInfo mem = engine->OpenTable(s, d, {"Numbers", {}, {}, false});
    QVector<QVector<FieldValue>> rows;
    for (int i = 0; i < 200; ++i)
        rows.append({{0, i}});
    // The 200 rows hold 0 to 199, so "N < size" selects exactly `size` rows for each size in the
    // loop.
    engine->InsertRows(s, mem.Id, rows);
    // Sizes around the rows that come with the opening, read in blocks around it too.
    for (int size : {0, 1, 63, 64, 65, 200})
        for (int block : {1, 64, 100}) {
            QueryRequest q;
            q.Sql = QString("SELECT N FROM Numbers WHERE N < %1 ORDER BY N").arg(size);
            const CursorInfo info = engine->OpenQuery(s, d, q);
            const auto all = fetchAll(*engine, s, info.Id, block);
            ASSERT_EQ(all.size(), size) << "size " << size << " block " << block;
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(all[i][0].toInt(), i) << "size " << size << " block " << block;
            // Fetching from offset 0 again after the full read must give the first rows once more,
            // so a cursor can be re-read. An empty result gives no rows.
            const RowBlock again = engine->Fetch(s, info.Id, 0, 2);
            EXPECT_EQ(again.Rows.size(), std::min(size, 2)) << "size " << size;
            if (size > 0) {
                EXPECT_EQ(RowCodec::Value(again.Rows[0], 0).toInt(), 0);
            }
            engine->CloseCursor(s, info.Id);
            EXPECT_THROW(engine->Fetch(s, info.Id, 0, 1), EnxDatabaseError) << "a closed cursor stays closed";
        }
}

TEST(RemoteEngine, ProtectedTableOpensOnlyWithThePassword) {
    // The machine's deployment settings come first: the server given its folder reads the
    // protected table's password from them.
    const QString password = DeploymentSettings::Load().ProtectedTablePassword;
    ASSERT_FALSE(password.isEmpty());
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    // Before AddPassword, opening the protected table must throw. After it, the same open
    // succeeds.
    EXPECT_THROW(engine->OpenTable(s, d, {"LabelDesign", {}, {}, false}), EnxDatabaseError);
    engine->AddPassword(s, password);
    EXPECT_NO_THROW(engine->CloseCursor(s, engine->OpenTable(s, d, {"LabelDesign", {}, {}, false}).Id));
}

TEST(RemoteEngine, KilledServerIsNoticedAndRestartKeepsCommittedRows) {
    DatabaseServerProcess::Options options;
    // A 200 ms heartbeat lets the client notice the killed server well inside the 5 s wait.
    options.ExtraArguments = {"--heartbeat", "200"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    {
        auto engine = server.Connect();
        const SessionId s = engine->OpenSession();
        const DatabaseId d = engine->OpenDatabase(s, "rlContact");
        insertContact(*engine, s, d, "Committed-Before-Kill");
        engine->StartTransaction(s, d);
        insertContact(*engine, s, d, "Uncommitted-At-Kill");

        server.Kill();
        EXPECT_TRUE(losesLink(*engine, 5000));
        try {
            engine->TableNames(s, d);
            ADD_FAILURE() << "a call over a dead link succeeded";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::LostCommunication);
            EXPECT_EQ(e.Message(), QString("Lost communication with network server."));
        }
    }
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    // Of the two inserts, the one made before StartTransaction survives the kill and the one
    // inside the open transaction does not.
    EXPECT_EQ(contactsNamed(*engine, s, d, "Committed-Before-Kill"), 1);
    EXPECT_EQ(contactsNamed(*engine, s, d, "Uncommitted-At-Kill"), 0);
}

TEST(RemoteEngine, HeartbeatsKeepALinkAliveThroughAQueryLongerThanTheSilenceLimit) {
    DatabaseServerProcess::Options options;
    // How long the query runs depends on the machine and the build (several times longer under
    // a sanitizer): no server time-out may end it first.
    options.ExtraArguments = {"--heartbeat", "100", "--statement-timeout", "0"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    QueryRequest q;
    // The recursive count to 6,000,000 runs long enough that the link goes without a reply for
    // longer than the silence limit.
    q.Sql = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6000000) "
            "SELECT COUNT(*) AS N FROM c";
    QElapsedTimer timer;
    timer.start();
    const CursorInfo info = engine->OpenQuery(s, d, q);
    const auto rows = fetchAll(*engine, s, info.Id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toLongLong(), 6000000);
    // The query has to last more than 800 ms (3 × 100 + 500), which the test takes to be beyond
    // the silence limit at a 100 ms heartbeat. Staying connected then shows that heartbeats
    // carried the link.
    EXPECT_GT(timer.elapsed(), 3 * 100 + 500) << "the query outlasted the silence limit";
    EXPECT_TRUE(engine->Connected());
}

TEST(RemoteEngine, CleanShutdownRollsBackOpenTransactions) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    {
        auto engine = server.Connect(0, 4096, true);
        const SessionId s = engine->OpenSession();
        const DatabaseId d = engine->OpenDatabase(s, "rlContact");
        insertContact(*engine, s, d, "Committed-Before-Stop");
        engine->StartTransaction(s, d);
        insertContact(*engine, s, d, "Open-At-Stop");
        // A clean stop has to exit with code 0. The transaction left open must then be rolled back
        // rather than committed.
        EXPECT_EQ(server.Stop(), 0) << server.Log().toStdString();
        // Well inside the heartbeat limit: the close itself is seen, even behind an unread reply.
        EXPECT_TRUE(losesLink(*engine, 1000));
        // Commit after the close has to throw rather than report success.
        EXPECT_THROW(engine->Commit(s, d), EnxDatabaseError);
    }
    // The log line confirms the server went through its clean shutdown rather than being killed.
    EXPECT_TRUE(server.Log().contains("stopped")) << server.Log().toStdString();
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    const SessionId s = engine->OpenSession();
    const DatabaseId d = engine->OpenDatabase(s, "rlContact");
    EXPECT_EQ(contactsNamed(*engine, s, d, "Committed-Before-Stop"), 1);
    EXPECT_EQ(contactsNamed(*engine, s, d, "Open-At-Stop"), 0);
}

TEST(RemoteEngine, CompressionMovesFewerBytesAndSmallFramesStayUncompressed) {
    DatabaseServerProcess::Options options;
    // A 600000 ms heartbeat keeps heartbeat frames out of the byte counts, so runs differ only by
    // compression.
    options.ExtraArguments = {"--heartbeat", "600000"}; // no heartbeat in the counts
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // The 400 contacts are written over an uncompressed temporary connection before any counts are
    // taken.
    fillContacts(*server.Connect(), "rlPrivate", 400);
    // Reads every contact in blocks of 200 and answers the bytes received.
    auto bytesFor = [&](int type, std::uint32_t limit) {
        auto engine = server.Connect(type, limit);
        const SessionId s = engine->OpenSession();
        const DatabaseId d = engine->OpenDatabase(s, "rlPrivate");
        QueryRequest q;
        q.Sql = "SELECT * FROM Contact ORDER BY SeqNo";
        const CursorInfo info = engine->OpenQuery(s, d, q);
        EXPECT_EQ(fetchAll(*engine, s, info.Id, 200).size(), 400);
        engine->CloseCursor(s, info.Id);
        engine->CloseSession(s);
        // The engine has to report the compression type it was asked for, so a silently refused
        // type would show here.
        EXPECT_EQ(engine->CompressType(), type);
        return engine->BytesReceived();
    };
    const std::uint64_t none = bytesFor(0, 4096);
    for (int type = 1; type <= 10; ++type)
        EXPECT_LT(bytesFor(type, 4096), none * 3 / 4) << "type " << type;
    // With a limit of 1 << 30 bytes no frame is large enough to compress, so the count has to
    // match the uncompressed run exactly.
    EXPECT_EQ(bytesFor(6, 1u << 30), none) << "nothing reaches the limit, so nothing is compressed";
}

TEST(RemoteEngine, NoPasswordKeyOrRowCrossesTheWireInClear) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // The relay sits between client and server and records both directions of traffic.
    corvane::test::RecordingRelay relay(server.Port());
    const QString password = "Pa55-Wattlebird-Secret";
    const QString surname = "Quillfeather-Zyxwvut";
    for (int type : {0, 10}) {
        // Connects through the relay's port with a 64-byte limit. Type 0 leaves traffic
        // uncompressed and type 10 compresses nearly every frame, so both paths are recorded.
        auto engine = RemoteEngine::Connect("127.0.0.1", relay.Port(), false, server.Key(), type, 64, 5000);
        const SessionId s = engine->OpenSession();
        engine->AddPassword(s, password);
        const DatabaseId d = engine->OpenDatabase(s, "rlContact");
        insertContact(*engine, s, d, surname);
        EXPECT_GE(contactsNamed(*engine, s, d, surname), 1);
        QueryRequest q;
        q.Sql = "SELECT SURNAME FROM Contact WHERE SURNAME = 'Quillfeather-Zyxwvut'";
        const CursorInfo info = engine->OpenQuery(s, d, q);
        EXPECT_EQ(fetchAll(*engine, s, info.Id).first().first(), QVariant(surname));
        engine->CloseSession(s);
    }
    const QByteArray captured = relay.ClientToServer() + relay.ServerToClient();
    // More than 1000 captured bytes shows that real traffic was recorded before any absence is
    // checked.
    ASSERT_GT(captured.size(), 1000);
    // Besides the texts themselves, the key is checked raw, as hex and by its first 8 bytes, along
    // with the SQL words the queries use.
    for (const QByteArray& secret :
         {password.toUtf8(), surname.toUtf8(), QByteArray("Quillfeather"), QByteArray("Contact"),
          QByteArray("SELECT"), server.Key(), server.Key().toHex(), server.Key().left(8)})
        EXPECT_FALSE(captured.contains(secret)) << secret.toStdString();
    // UTF-16 forms of the texts do not appear either.
    EXPECT_FALSE(
        captured.contains(QByteArray(reinterpret_cast<const char*>(surname.utf16()), surname.size() * 2)));
}

namespace {

// The frames of one direction of a recorded connection (length-prefixed bodies).
QVector<QByteArray> framesOf(const QByteArray& stream) {
    QVector<QByteArray> frames;
    qsizetype at = 0;
    // Each frame has a 4-byte big-endian length followed by that many bytes. For example, 00 00 01
    // 02 gives a 258-byte body. A trailing frame cut short is dropped.
    while (at + 4 <= stream.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.constData() + at);
        const qsizetype length =
            qsizetype((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
        if (at + 4 + length > stream.size())
            break;
        frames.append(stream.mid(at + 4, length));
        at += 4 + length;
    }
    return frames;
}

QByteArray keyedHash(const QByteArray& key, const QByteArray& input) {
    // Produces a keyed BLAKE2b hash exactly one secretstream key long (32 bytes), so every hash
    // can be tried directly as a stream key.
    QByteArray out(crypto_secretstream_xchacha20poly1305_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()));
    return out;
}

// True when `key` opens the first encrypted frame behind the stream header `header`.
bool opens(const QByteArray& key, const QByteArray& header, const QByteArray& frame) {
    // Wrong-sized keys or headers are rejected before libsodium sees them.
    if (key.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
        header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES)
        return false;
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, reinterpret_cast<const unsigned char*>(header.constData()),
            reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return false;
    // A buffer the size of the ciphertext is enough, because decryption strips the authentication
    // bytes.
    QByteArray plain(frame.size(), Qt::Uninitialized);
    unsigned long long length = 0;
    unsigned char tag = 0;
    // Returns true only when the frame authenticates under the key. A wrong key fails rather than
    // giving garbage text.
    return crypto_secretstream_xchacha20poly1305_pull(
               &state, reinterpret_cast<unsigned char*>(plain.data()), &length, &tag,
               reinterpret_cast<const unsigned char*>(frame.constData()), std::uint64_t(frame.size()),
               nullptr, 0) == 0;
}

} // namespace

TEST(RemoteEngine, RecordedSessionStaysClosedToALaterHolderOfTheServerKey) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    corvane::test::RecordingRelay relay(server.Port());
    {
        auto engine = RemoteEngine::Connect("127.0.0.1", relay.Port(), false, server.Key(), 0, 4096, 5000);
        const SessionId s = engine->OpenSession();
        engine->AddPassword(s, "Recorded-Session-Password");
        engine->CloseSession(s);
    }
    const QVector<QByteArray> up = framesOf(relay.ClientToServer());
    const QVector<QByteArray> down = framesOf(relay.ServerToClient());
    ASSERT_GE(up.size(), 3);
    ASSERT_GE(down.size(), 2);
    // The first two client frames are the hello and the proof, and the first server frame is the
    // answer. The proof ends with the client's stream header.
    const QByteArray hello = up[0], proof = up[1], answer = down[0];
    // The hello begins with the bytes "CVNX".
    ASSERT_EQ(hello.left(4), QByteArray("CVNX"));
    const int headerBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
    const QByteArray clientHeader = proof.right(headerBytes);
    // The third client frame is the first request after the handshake, encrypted behind
    // clientHeader.
    const QByteArray firstRequest = up[2];

    // Everything a holder of the server key can compute from the recording: keys derived from the
    // key and the clear handshake (nonces, public values, the whole transcript), and the key used
    // as an exchange secret against the public values sent.
    const QByteArray key = server.Key();
    QByteArray encMaster(32, Qt::Uninitialized);
    // Derives a 32-byte subkey from the server key with subkey id 2 and context "CVNXencr". This
    // needs the server key to be 32 bytes.
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(encMaster.data()), 32, 2, "CVNXencr",
                               reinterpret_cast<const unsigned char*>(key.constData()));
    QVector<QByteArray> candidates{key, encMaster};
    // Tries every offset from 5 onward where both hello and answer hold 64 bytes. The 32 bytes at
    // that offset in each are treated as a nonce pair and hashed with the "c2s" prefix under both
    // keys.
    for (int offset = 5; offset + 64 <= hello.size() && offset + 64 <= answer.size(); ++offset) {
        const QByteArray nonces = hello.mid(offset, 32) + answer.mid(offset, 32);
        candidates << keyedHash(encMaster, "c2s" + nonces) << keyedHash(key, "c2s" + nonces);
    }
    candidates << keyedHash(encMaster, "c2s" + hello + answer) << keyedHash(key, "c2s" + hello + answer);
    // Uses the server key as a scalar against every 32-byte window of the hello. Windows where
    // crypto_scalarmult fails are skipped and add no candidate.
    for (int offset = 0; offset + 32 <= hello.size(); ++offset) {
        QByteArray shared(32, Qt::Uninitialized);
        if (crypto_scalarmult(reinterpret_cast<unsigned char*>(shared.data()),
                              reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(hello.constData() + offset)) == 0)
            candidates << shared << keyedHash(encMaster, "c2s" + shared + hello + answer);
    }
    // None of the candidates may open the first request.
    for (const QByteArray& candidate : candidates)
        EXPECT_FALSE(opens(candidate, clientHeader, firstRequest)) << "a recorded request opened";
    EXPECT_FALSE((relay.ClientToServer() + relay.ServerToClient()).contains("Recorded-Session-Password"));

    // Two sessions never share their keys: the same request looks different each time.
    QVector<QByteArray> firstFrames;
    // Each pass opens a fresh relay and connection and sends a single Ping. The temporary engine
    // ends with the statement.
    for (int i = 0; i < 2; ++i) {
        corvane::test::RecordingRelay again(server.Port());
        RemoteEngine::Connect("127.0.0.1", again.Port(), false, key, 0, 4096, 5000)->Ping();
        const QVector<QByteArray> frames = framesOf(again.ClientToServer());
        ASSERT_GE(frames.size(), 3);
        firstFrames << frames[2];
    }
    // The same Ping request from two connections must be encrypted differently, which shows each
    // connection uses keys of its own.
    EXPECT_NE(firstFrames[0], firstFrames[1]);
}
