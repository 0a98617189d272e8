// Transactions over two databases: all or nothing although WAL commits each file on its own.
// The real server is killed again and again while a client commits over rlContact and
// rlPrivate; after every restart each transaction is wholly in both files or in neither, and
// every acknowledged one is there. A longer soak runs by hand with CORVANE_CRASH_KILLS=<kills>.
#include "platform/dbengine/MultiFileCommit.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/platform/dbengine/EngineFixture.h"

#include "platform/db/RowCodec.h"
#include "platform/dbengine/Connection.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane;
using corvane::dbengine::Connection;
using corvane::test::DatabaseServerProcess;

namespace {

// The tags stored in the NOTES of one database's contacts.
QSet<QString> tagsIn(db::Engine& engine, db::SessionId s, db::DatabaseId d, const QString& alias) {
    db::QueryRequest q;
    q.Sql = QStringLiteral("SELECT NOTES FROM %1.CONTACT WHERE NOTES LIKE 'tx-%'").arg(alias);
    const db::CursorInfo info = engine.OpenQuery(s, d, q);
    QSet<QString> tags;
    for (std::int64_t from = 0;;) {
        const db::RowBlock block = engine.Fetch(s, info.Id, from, 1000);
        for (const QByteArray& row : block.Rows)
            tags.insert(db::RowCodec::Decode(row).value(0).toString());
        from += block.Rows.size();
        if (block.Eof || block.Rows.isEmpty())
            break;
    }
    engine.CloseCursor(s, info.Id);
    return tags;
}

} // namespace

TEST(MultiFileCommit, KilledServerLeavesEveryTransactionOverTwoDatabasesWholeOrAbsent) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    QSet<QString> acknowledged;
    // A longer soak by hand: CORVANE_CRASH_KILLS=1000.
    const int wanted = std::max(50, qEnvironmentVariableIntValue("CORVANE_CRASH_KILLS"));
    int kills = 0;
    int next = 0;
    QElapsedTimer overall;
    overall.start();
    while (kills < wanted && overall.elapsed() < qint64(wanted) * 2400) {
        std::atomic<bool> stop{false};
        QStringList done; // acknowledged by this round's client
        std::thread client([&] {
            try {
                auto engine = server.Connect();
                const db::SessionId s = engine->OpenSession();
                const db::DatabaseId d = engine->OpenDatabase(s, QStringLiteral("rlContact"));
                for (int i = 0; i < 100000 && !stop; ++i) {
                    const QString tag = QStringLiteral("tx-%1").arg(next++);
                    db::QueryRequest q;
                    q.ScriptMode = true; // one transaction over both files
                    q.Sql = QStringLiteral(
                                "INSERT INTO CONTACT (SURNAME, NOTES) VALUES ('Both', '%1');\r\n"
                                "UPDATE CONTACT SET Ident = %2 WHERE SeqNo = 1;\r\n"
                                "INSERT INTO rlPrivate.CONTACT (SURNAME, NOTES) VALUES ('Both', '%1');")
                                .arg(tag)
                                .arg(i);
                    engine->OpenQuery(s, d, q);
                    done << tag;
                }
            } catch (const EnxDatabaseError&) {
                // The server went away mid-transaction.
            }
        });
        QThread::msleep(100 + QRandomGenerator::global()->bounded(200));
        server.Kill();
        ++kills;
        stop = true;
        client.join();
        for (const QString& tag : std::as_const(done))
            acknowledged.insert(tag);
        ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    }
    EXPECT_GE(kills, wanted);

    auto engine = server.Connect();
    const db::SessionId s = engine->OpenSession();
    const db::DatabaseId d = engine->OpenDatabase(s, QStringLiteral("rlCommon")); // both others attached
    const QSet<QString> contact = tagsIn(*engine, s, d, QStringLiteral("rlContact"));
    const QSet<QString> priv = tagsIn(*engine, s, d, QStringLiteral("rlPrivate"));
    EXPECT_GE(acknowledged.size(), kills) << "the client committed too little to show anything";
    QSet<QString> onlyOne = contact;
    onlyOne.unite(priv);
    onlyOne.subtract(QSet<QString>(contact).intersect(priv));
    EXPECT_TRUE(onlyOne.isEmpty()) << onlyOne.size() << " transactions are in one database only, e.g. "
                                   << onlyOne.values().value(0).toStdString();
    QSet<QString> lost = acknowledged;
    lost.subtract(contact);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " acknowledged transactions are gone";
}

// ---- the undo itself, in one process ------------------------------------------------------

namespace {

class UndoFixture : public test::EngineFixture {};

} // namespace

TEST_F(UndoFixture, CommitOverTwoFilesLeavesNoRecordsAndOneFileTakesNone) {
    auto engineCount = [&](const char* sql) {
        // The engine's own tables, read past the connection's authorizer.
        sqlite3* raw = db_->Handle();
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    const char* undoTables =
        "SELECT COUNT(*) FROM (SELECT name FROM main.sqlite_schema UNION ALL SELECT name FROM "
        "rlPrivate.sqlite_schema) WHERE name = 'cvx_Undo'";
    // One file: a plain commit, no record at all.
    db_->StartTransaction();
    db_->Execute(QStringLiteral("UPDATE Contact SET NOTES = 'one file' WHERE Ident = 3"));
    db_->Commit();
    Connection reader(*installation_, QStringLiteral("rlContact"));
    sqlite3_set_authorizer(db_->Handle(), nullptr, nullptr);
    EXPECT_EQ(engineCount(undoTables), 0);

    Connection writer(*installation_, QStringLiteral("rlContact"));
    writer.StartTransaction();
    writer.Execute(QStringLiteral("UPDATE Contact SET NOTES = 'changed' WHERE Ident = 1"));
    writer.Execute(QStringLiteral("DELETE FROM Contact WHERE Ident = 2"));
    writer.Execute(QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME) VALUES ('Second file')"));
    writer.Commit();
    EXPECT_EQ(engineCount(undoTables), 2) << "each written file got its record";
    for (const char* sql : {"SELECT COUNT(*) FROM main.cvx_Undo", "SELECT COUNT(*) FROM rlPrivate.cvx_Undo",
                            "SELECT COUNT(*) FROM rlCommon.cvx_Committed"})
        EXPECT_EQ(engineCount(sql), 0) << sql << ": records are gone once the commit is decided";
    EXPECT_EQ(engineCount("SELECT COUNT(*) FROM rlPrivate.Contact WHERE SURNAME = 'Second file'"), 1);
    EXPECT_EQ(engineCount("SELECT COUNT(*) FROM Contact WHERE NOTES = 'changed' OR Ident = 2"), 1);
    // Client SQL cannot reach the records.
    int code = 0;
    try {
        reader.Execute(QStringLiteral("SELECT * FROM cvx_Undo"));
        ADD_FAILURE() << "the undo records were readable";
    } catch (const EnxDatabaseError& e) {
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, nxErrorCodes::AccessDenied);
}
