// Transactions over two databases: all or nothing although WAL commits each file on its own.
// The real server is killed again and again while a client commits over rlContact and
// rlPrivate; after every restart each transaction is wholly in both files or in neither, and
// every acknowledged one is there. A longer soak runs by hand with CORVANE_CRASH_KILLS=<kills>.
#include "platform/dbengine/MultiFileCommit.h"

#include "tests/platform/dbengine/EngineFixture.h"
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include "platform/db/LocalEngine.h"
#include "platform/db/RowCodec.h"
#include "platform/dbengine/Connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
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

// ---- every way a transaction ends, one commit step ---------------------------------------

namespace {

// A count read past the connection's authorizer (the engine's own tables).
int countOf(sqlite3* raw, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(raw);
        sqlite3_finalize(st);
        return -1;
    }
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// Undo records and decisions left in any file of the installation, read with a plain
// connection of each file (client SQL cannot reach them).
int recordsLeft(const dbengine::Installation& installation) {
    int n = 0;
    for (const QString& alias : installation.Aliases()) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(installation.FilePath(alias).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr);
        for (const char* table : {"cvx_Undo", "cvx_Committed"}) {
            if (countOf(raw, QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = '%1'")
                                 .arg(QLatin1String(table))) > 0)
                n += countOf(raw, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        }
        sqlite3_close_v2(raw);
    }
    return n;
}

void runOne(Connection& c, const QString& sql) {
    auto st = c.Prepare(sql);
    st->Bind({});
    while (st->Next()) {
    }
}

} // namespace

TEST_F(UndoFixture, EveryStatementThatEndsATransactionOverTwoFilesEndsItsRecordToo) {
    struct Case {
        const char* begin;
        const char* end;
        bool kept;
    };
    const Case cases[] = {
        {"BEGIN IMMEDIATE", "COMMIT", true},
        {"BEGIN", "END", true},
        {"SAVEPOINT outer_one", "RELEASE outer_one", true},
        {"BEGIN IMMEDIATE", "ROLLBACK", false},
        {"SAVEPOINT outer_two", "ROLLBACK", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " ... " + c.end);
        const QString tag = QStringLiteral("ends-%1").arg(++n);
        runOne(*db_, QString::fromLatin1(c.begin));
        runOne(*db_, QStringLiteral("UPDATE Contact SET NOTES = '%1' WHERE Ident = 1").arg(tag));
        // An inner savepoint rolled back on the way: its change goes, the rest stays.
        runOne(*db_, QStringLiteral("SAVEPOINT inner_one"));
        runOne(*db_, QStringLiteral("UPDATE Contact SET NOTES = 'rolled back' WHERE Ident = 3"));
        runOne(*db_, QStringLiteral("ROLLBACK TO inner_one"));
        runOne(*db_, QStringLiteral("RELEASE inner_one"));
        runOne(
            *db_,
            QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', '%1')").arg(tag));
        runOne(*db_, QString::fromLatin1(c.end));
        EXPECT_FALSE(db_->InTransaction());
        EXPECT_EQ(recordsLeft(*installation_), 0);
        EXPECT_EQ(
            rows(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Ident = 1 AND NOTES = '%1'").arg(tag)),
            QStringList{c.kept ? "1" : "0"});
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM rlPrivate.Contact WHERE NOTES = '%1'").arg(tag)),
                  QStringList{c.kept ? "1" : "0"});
        EXPECT_EQ(rows(QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 3")), QStringList{"beta"});
    }
}

// ---- killed at exact points of the commit path --------------------------------------------

namespace {

// The in-process engine as an administrator runs it: corvane-sql on the data folder, statements
// from standard input (one per line; with --script each line is a script of its own), killed by
// the engine's test hook at the named point. Answers how many results it printed, i.e. how many
// lines were acknowledged before it died.
struct ShellKill {
    int Acknowledged = 0;
    bool Killed = false;
    QString Err;
};

ShellKill runShell(const QString& folder, bool script, const QStringList& lines, const QByteArray& killAt) {
    QProcess p;
    p.setProgram(test::programPath(QStringLiteral("corvane-sql")));
    QStringList args{QStringLiteral("--data"), folder, QStringLiteral("--alias"),
                     QStringLiteral("rlContact")};
    if (script)
        args << QStringLiteral("--script");
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (killAt.isEmpty())
        env.remove(QStringLiteral("CORVANE_TEST_KILL_AT"));
    else
        env.insert(QStringLiteral("CORVANE_TEST_KILL_AT"), QString::fromLatin1(killAt));
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write((lines.join(QStringLiteral("\n")) + QStringLiteral("\n")).toUtf8());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    ShellKill r;
    r.Killed = p.exitStatus() == QProcess::CrashExit;
    r.Acknowledged = int(p.readAllStandardOutput().count("RowsAffected"));
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The rows of one column of a query, read after the recovery a starting program runs.
QStringList column(Connection& c, const QString& sql) {
    QStringList out;
    auto st = c.Prepare(sql);
    st->Bind({});
    while (st->Next())
        out << st->Value(0).toString();
    return out;
}

class KillFixture : public test::EngineFixture {
protected:
    // What a program starting on the folder finds: interrupted commits finished, every file whole.
    std::unique_ptr<Connection> reopen() {
        db_.reset();
        dbengine::RecoverMultiFileCommits(*installation_);
        auto c = std::make_unique<Connection>(*installation_, QStringLiteral("rlContact"));
        for (const char* schema : {"main", "rlPrivate", "rlCommon"})
            EXPECT_EQ(column(*c, QStringLiteral("PRAGMA %1.integrity_check").arg(QLatin1String(schema))),
                      QStringList{"ok"})
                << schema;
        return c;
    }
};

} // namespace

// The case as it was met: a transaction acknowledged, then in the same session one over two
// databases cut between SQLite's commit of the files and the decision. The second is undone in
// both files, and nothing of the first is: its before-images went when it ended.
TEST_F(KillFixture, AnAcknowledgedTransactionStaysWhenALaterOneOverTwoDatabasesIsUndone) {
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "scripts" : "statements");
        const QString tag = script ? QStringLiteral("scripts") : QStringLiteral("statements");
        QStringList first{QStringLiteral("BEGIN IMMEDIATE;"),
                          QStringLiteral("UPDATE Contact SET NOTES = 'kept %1' WHERE Ident = 1;").arg(tag),
                          QStringLiteral("COMMIT;")};
        QStringList second{
            QStringLiteral("BEGIN IMMEDIATE;"),
            QStringLiteral("UPDATE Contact SET NOTES = 'undone' WHERE Ident = 2;"),
            QStringLiteral("UPDATE Contact SET NOTES = 'undone too' WHERE Ident = 1;"),
            QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', 'undone');"),
            QStringLiteral("COMMIT;")};
        if (script) {
            // Each line a script: one transaction each.
            first = QStringList{first.mid(0, 2).join(QLatin1Char(' ')) + QStringLiteral(" COMMIT;")};
            second = QStringList{second.mid(1, 3).join(QLatin1Char(' '))};
        }
        db_.reset();
        const ShellKill cut =
            runShell(installation_->DataFolder(), script, first + second, "multi-file-commit");
        EXPECT_TRUE(cut.Killed) << cut.Err.toStdString();
        // Every line but the cut commit was answered.
        EXPECT_EQ(cut.Acknowledged, first.size() + second.size() - 1) << cut.Err.toStdString();
        db_ = reopen();
        EXPECT_EQ(
            column(*db_, QStringLiteral("SELECT NOTES FROM Contact WHERE Ident IN (1, 2) ORDER BY Ident")),
            (QStringList{QStringLiteral("kept %1").arg(tag), QString()}));
        EXPECT_EQ(
            column(*db_, QStringLiteral("SELECT COUNT(*) FROM rlPrivate.Contact WHERE NOTES = 'undone'")),
            QStringList{"0"});
        EXPECT_EQ(recordsLeft(*installation_), 0);
    }
}

// Sessions that mix transactions of one database and of two, killed again and again at exact
// points of the commit path (before the files commit, between their commit and the decision,
// and in the middle of the next start's recovery): after every kill each acknowledged
// transaction is there, the cut one is wholly gone, and every file is whole.
TEST_F(KillFixture, KilledAtEveryPointOfTheCommitPathLosesNothingAcknowledged) {
    const int rounds = std::max(40, qEnvironmentVariableIntValue("CORVANE_CRASH_KILLS"));
    const char* const points[] = {"multi-file-prepared", "multi-file-commit", "recovery-undone"};
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "scripts" : "statements");
        QStringList acknowledged; // tags of transactions over two databases
        QString lastSingle;       // the tag the last acknowledged one-database transaction left
        int kills = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            // Three transactions of each kind, alternating; the hook cuts the n-th two-file one.
            QStringList lines;
            QStringList tags;
            QStringList kinds;
            for (int t = 0; t < 6; ++t) {
                const QString tag = QStringLiteral("%1-%2-%3").arg(script ? "s" : "q").arg(round).arg(t);
                QStringList tx{QStringLiteral("BEGIN IMMEDIATE;")};
                if (t % 2 == 0) {
                    tx << QStringLiteral("UPDATE Contact SET NOTES = '%1' WHERE Ident = 1;").arg(tag);
                } else {
                    tx << QStringLiteral("INSERT INTO Contact (SURNAME, NOTES) VALUES ('Both', '%1');")
                              .arg(tag)
                       << QStringLiteral("UPDATE Contact SET COMPANY = '%1' WHERE Ident = 3;").arg(tag)
                       << QStringLiteral(
                              "INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', '%1');")
                              .arg(tag);
                }
                tx << QStringLiteral("COMMIT;");
                if (script)
                    tx = QStringList{tx.join(QLatin1Char(' '))};
                lines += tx;
                for (int i = 0; i < tx.size(); ++i) {
                    tags << tag;
                    kinds << (t % 2 == 0 ? QStringLiteral("one") : QStringLiteral("two"));
                }
            }
            const char* point = points[round % 3];
            const bool inRecovery = std::strcmp(point, "recovery-undone") == 0;
            const QByteArray killAt = inRecovery
                                          ? QByteArray("multi-file-commit:1")
                                          : QByteArray(point) + ':' + QByteArray::number(1 + (round / 3) % 3);
            db_.reset();
            const ShellKill r = runShell(installation_->DataFolder(), script, lines, killAt);
            ASSERT_TRUE(r.Killed) << r.Err.toStdString();
            ++kills;
            // Every line printed is acknowledged; a transaction is so once its last line is.
            for (int i = 0; i < r.Acknowledged; ++i) {
                if (i + 1 < tags.size() && tags[i + 1] == tags[i])
                    continue;
                if (kinds[i] == QLatin1String("two"))
                    acknowledged << tags[i];
                else
                    lastSingle = tags[i];
            }
            if (inRecovery) {
                // The next program on the folder dies in the middle of undoing the cut commit.
                const ShellKill again = runShell(installation_->DataFolder(), false,
                                                 {QStringLiteral("SELECT 1;")}, "recovery-undone");
                ASSERT_TRUE(again.Killed) << again.Err.toStdString();
                ++kills;
            }
            db_ = reopen();
            const QString cutTag = tags.value(r.Acknowledged);
            for (const char* table : {"Contact", "rlPrivate.Contact"}) {
                const QStringList found = column(
                    *db_, QStringLiteral("SELECT NOTES FROM %1 WHERE SURNAME = 'Both' AND NOTES = '%2'")
                              .arg(QLatin1String(table), cutTag));
                EXPECT_TRUE(found.isEmpty())
                    << table << ": the cut transaction " << cutTag.toStdString() << " is there";
            }
            if (!acknowledged.isEmpty()) {
                for (const char* table : {"Contact", "rlPrivate.Contact"}) {
                    const QStringList found = column(
                        *db_,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SURNAME = 'Both' AND NOTES IN ('%2')")
                            .arg(QLatin1String(table), acknowledged.join(QStringLiteral("','"))));
                    EXPECT_EQ(found, QStringList{QString::number(acknowledged.size())}) << table;
                }
                EXPECT_EQ(column(*db_, QStringLiteral("SELECT COMPANY FROM Contact WHERE Ident = 3")),
                          QStringList{acknowledged.constLast()});
            }
            if (!lastSingle.isEmpty()) {
                EXPECT_EQ(column(*db_, QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 1")),
                          QStringList{lastSingle});
            }
            EXPECT_EQ(recordsLeft(*installation_), 0);
            if (HasFailure())
                return;
        }
        EXPECT_GE(kills, 40);
        std::printf(
            "[ figures  ] %s: %d kills, %lld acknowledged transactions over two databases, none lost\n",
            script ? "scripts" : "statements", kills, static_cast<long long>(acknowledged.size()));
    }
}

namespace {

// The first column of every row of a query run through an engine.
QStringList engineColumn(db::Engine& engine, db::SessionId s, db::DatabaseId d, const QString& sql) {
    db::QueryRequest q;
    q.Sql = sql;
    const db::CursorInfo info = engine.OpenQuery(s, d, q);
    const db::RowBlock block = engine.Fetch(s, info.Id, 0, 1000);
    engine.CloseCursor(s, info.Id);
    QStringList out;
    for (const QByteArray& row : block.Rows)
        out << db::RowCodec::Decode(row).value(0).toString();
    return out;
}

} // namespace

// Two programs on one folder: one dies in the middle of a commit over two databases while the
// other runs on. The running one finishes the cut commit before its next session reads, and a
// row it changed since keeps that change.
TEST_F(KillFixture, ARunningProgramFinishesADeadOnesCutCommitAndKeepsItsOwnLaterChange) {
    db_.reset();
    db::LocalEngine engine(installation_->DataFolder());
    const db::SessionId first = engine.OpenSession();
    const db::DatabaseId firstDb = engine.OpenDatabase(first, QStringLiteral("rlContact"));
    const ShellKill cut =
        runShell(installation_->DataFolder(), false,
                 {QStringLiteral("BEGIN IMMEDIATE;"),
                  QStringLiteral("UPDATE Contact SET NOTES = 'cut' WHERE Ident IN (1, 2);"),
                  QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', 'cut');"),
                  QStringLiteral("COMMIT;")},
                 "multi-file-commit");
    ASSERT_TRUE(cut.Killed) << cut.Err.toStdString();
    db::QueryRequest later;
    later.Sql = QStringLiteral("UPDATE Contact SET NOTES = 'later' WHERE Ident = 2");
    engine.OpenQuery(first, firstDb, later);

    const db::SessionId second = engine.OpenSession();
    const db::DatabaseId secondDb = engine.OpenDatabase(second, QStringLiteral("rlContact"));
    EXPECT_EQ(engineColumn(engine, second, secondDb,
                           QStringLiteral("SELECT NOTES FROM Contact WHERE Ident IN (1, 2) ORDER BY Ident")),
              (QStringList{"alpha", "later"}));
    EXPECT_EQ(engineColumn(engine, second, secondDb,
                           QStringLiteral("SELECT COUNT(*) FROM rlPrivate.Contact WHERE NOTES = 'cut'")),
              QStringList{"0"});
    EXPECT_EQ(recordsLeft(*installation_), 0);
}

namespace {

// The marks of commits over several files left in the data folder.
QStringList marksIn(const dbengine::Installation& installation) {
    return QDir(installation.DataFolder() + QStringLiteral("/.commits"))
        .entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// Two processes on one folder: a writer dies in the middle of a commit over two databases, and
// sessions of a program that was already running read on, without opening anything anew.
// Whichever way the first of them reads, it finds the commit undone in both files, never the
// half of it that the files held when the writer died.
TEST_F(KillFixture, ALiveReaderNeverSeesTheHalfOfACommitWhoseWriterDied) {
    const QStringList cut{
        QStringLiteral("BEGIN IMMEDIATE;"),
        QStringLiteral("UPDATE Contact SET NOTES = 'cut' WHERE Ident = 1;"),
        QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', 'cut');"),
        QStringLiteral("COMMIT;")};
    using Read = std::function<QStringList(db::LocalEngine&, db::SessionId, db::DatabaseId, Connection&)>;
    const auto notesOfOne = QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 1");
    const auto cutInPrivate = QStringLiteral("SELECT COUNT(*) FROM rlPrivate.Contact WHERE NOTES = 'cut'");
    struct Case {
        const char* how;
        const char* killAt;
        Read read; // the first read after the kill: Ident 1's notes, then the count of cut rows
    };
    const Case cases[] = {
        {"a query of the engine", "multi-file-commit",
         [&](db::LocalEngine& e, db::SessionId s, db::DatabaseId d, Connection&) {
             return engineColumn(e, s, d, notesOfOne) + engineColumn(e, s, d, cutInPrivate);
         }},
        {"a row read by key, as a data set reads it back", "multi-file-commit",
         [&](db::LocalEngine& e, db::SessionId s, db::DatabaseId d, Connection&) {
             db::TableRequest t;
             t.TableName = QStringLiteral("Contact");
             const db::CursorInfo info = e.OpenTable(s, d, t);
             const db::StoredRow row = e.ReadRow(s, info.Id, 1);
             int notes = -1;
             for (int i = 0; i < info.Fields.size(); ++i)
                 if (info.Fields[i].Name.compare(QLatin1String("NOTES"), Qt::CaseInsensitive) == 0)
                     notes = i;
             e.CloseCursor(s, info.Id);
             return QStringList{db::RowCodec::Decode(row.Row).value(notes).toString()} +
                    engineColumn(e, s, d, cutInPrivate);
         }},
        {"a transaction of the engine", "multi-file-commit",
         [&](db::LocalEngine& e, db::SessionId s, db::DatabaseId d, Connection&) {
             e.StartTransaction(s, d);
             const QStringList seen = engineColumn(e, s, d, notesOfOne) + engineColumn(e, s, d, cutInPrivate);
             e.Rollback(s, d);
             return seen;
         }},
        {"a connection of the shell's kind", "multi-file-commit",
         [&](db::LocalEngine&, db::SessionId, db::DatabaseId, Connection& c) {
             return column(c, notesOfOne) + column(c, cutInPrivate);
         }},
        {"a query, the writer killed before any file committed", "multi-file-prepared",
         [&](db::LocalEngine& e, db::SessionId s, db::DatabaseId d, Connection&) {
             return engineColumn(e, s, d, notesOfOne) + engineColumn(e, s, d, cutInPrivate);
         }},
    };
    db_.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The running program: a session and a connection, both open and read before the kill.
        db::LocalEngine engine(installation_->DataFolder());
        const db::SessionId session = engine.OpenSession();
        const db::DatabaseId database = engine.OpenDatabase(session, QStringLiteral("rlContact"));
        Connection shell(*installation_, QStringLiteral("rlContact"));
        ASSERT_EQ(engineColumn(engine, session, database, notesOfOne), QStringList{"alpha"});
        ASSERT_EQ(column(shell, notesOfOne), QStringList{"alpha"});

        const ShellKill writer = runShell(installation_->DataFolder(), false, cut, c.killAt);
        ASSERT_TRUE(writer.Killed) << writer.Err.toStdString();

        EXPECT_EQ(c.read(engine, session, database, shell), (QStringList{"alpha", "0"}));
        EXPECT_EQ(marksIn(*installation_), QStringList());
        EXPECT_EQ(recordsLeft(*installation_), 0);
        // The undone commit stays undone for every later reader too.
        EXPECT_EQ(column(shell, cutInPrivate), QStringList{"0"});
        engine.CloseSession(session);
    }
}

// While a commit over several files is half-way, nobody starts reading: a reader waits for it
// (up to its busy time-out, then says why it stopped) and reads once it has ended.
TEST_F(KillFixture, AReaderWaitsForACommitThatIsHalfWayAndSaysSoWhenItTakesTooLong) {
    dbengine::ConnectionOptions options;
    options.BusyTimeOutMs = 300;
    Connection reader(*installation_, QStringLiteral("rlContact"), options);
    {
        dbengine::CommitGate writer(*installation_);
        writer.Open();
        EXPECT_TRUE(writer.Pending());
        QElapsedTimer waited;
        waited.start();
        try {
            column(reader, QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 1"));
            ADD_FAILURE() << "read while a commit was half-way";
        } catch (const EnxDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("is still being committed")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String("waited 300 ms"))) << e.Message().toStdString();
        }
        EXPECT_GE(waited.elapsed(), 300);
        // A live writer's mark is never taken for a dead one's.
        EXPECT_EQ(marksIn(*installation_).size(), 1);
        writer.Close();
        EXPECT_FALSE(writer.Pending());
    }
    EXPECT_EQ(column(reader, QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 1")),
              QStringList{"alpha"});
}

// A writer that died between counting its mark and making it (or between removing it and its
// count) leaves a count with no mark: the next reader puts it right, and reads after it look no
// further than the count again.
TEST_F(KillFixture, ACountLeftWithoutAMarkIsPutRightByTheNextReader) {
    {
        QFile lock(installation_->DataFolder() + QStringLiteral("/corvane-commits.lock"));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        const qint64 stray = 1;
        ASSERT_EQ(lock.write(reinterpret_cast<const char*>(&stray), sizeof stray), qint64(sizeof stray));
    }
    dbengine::CommitGate gate(*installation_);
    EXPECT_TRUE(gate.Pending());
    EXPECT_EQ(column(*db_, QStringLiteral("SELECT NOTES FROM Contact WHERE Ident = 1")),
              QStringList{"alpha"});
    EXPECT_FALSE(gate.Pending());
}

// A live writer commits over two databases again and again while this program reads both in
// one query: every read sees each commit in both files or in neither, never one file before a
// commit and the other after it. Bounded in count and time.
TEST_F(KillFixture, AReaderNeverSeesOneFileOfALiveCommitWithoutTheOther) {
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("BEGIN IMMEDIATE;")
              << QStringLiteral("INSERT INTO Contact (SURNAME, NOTES) VALUES ('Both', 'live %1');").arg(i)
              << QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME, NOTES) VALUES ('Both', 'live %1');")
                     .arg(i)
              << QStringLiteral("COMMIT;");
    QProcess writer;
    writer.setProgram(test::programPath(QStringLiteral("corvane-sql")));
    writer.setArguments({QStringLiteral("--data"), installation_->DataFolder()});
    writer.start();
    ASSERT_TRUE(writer.waitForStarted(10000));
    writer.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    writer.closeWriteChannel();
    const QString difference =
        QStringLiteral("SELECT (SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Both') - (SELECT COUNT(*) FROM "
                       "rlPrivate.Contact WHERE SURNAME = 'Both')");
    QElapsedTimer running;
    running.start();
    int reads = 0;
    int torn = 0;
    while (reads < 50000 && running.elapsed() < 60000 && writer.state() != QProcess::NotRunning) {
        if (column(*db_, difference) != QStringList{"0"})
            ++torn;
        ++reads;
        writer.waitForFinished(0);
    }
    if (writer.state() != QProcess::NotRunning) {
        ASSERT_TRUE(writer.waitForFinished(60000));
    }
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(column(*db_, QStringLiteral("SELECT COUNT(*) FROM rlPrivate.Contact WHERE SURNAME = 'Both'")),
              QStringList{"400"});
    std::printf("[ figures  ] %d reads during 400 live commits over two databases, %d torn\n", reads, torn);
}
