// What users of the importer wait for: merging a 100,000-row contact file into the contact
// table, once into an empty table (every row a new contact) and once over the same contacts as
// an earlier list had them (every row an update changing every value but the key), on the
// same-machine transport and over TCP to a real corvane-dbserver on 127.0.0.1; beside them the
// sqlite3 shell's ".import" of the same file into a table of eight text columns and no index,
// and plain SQLite writing the same rows into the same contact schema (its six indexes, three
// of them in the engine's text collation) in the same blocks and with the same synchronous
// setting: the floor any merge into that table stands on (goal: the same-machine merge at
// least 0.8 of its speed). The ratios of rows per second are measured in one run (run with
// --benchmark_repetitions and random interleaving, BenchRatios.h). CORVANE_MERGEBENCH_ROWS sets
// another row count (for a run under callgrind).
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Library/CommaText.h"
#include "Library/TextDataIO.h"
#include "Tidewell/ContactMerger.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/NetworkTransports.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRows = [] {
    // A smoke run merges a tenth of the rows: it shows the work runs, not its speed.
    const int rows = qEnvironmentVariableIntValue("CORVANE_MERGEBENCH_ROWS");
    return rows > 0 ? rows : bench::SmokeRun() ? 10'000 : 100'000;
}();
const char* const kShell = "/usr/bin/sqlite3";
const char* const kSpecification = "[Keys]\nEmail=EMAIL\n[Header]\nFrom the trade fair list\n";

QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-mergebench-XXXXXX");
    return dir.path();
}

// The contact file; `earlier` gives the same contacts (the same e-mail addresses) as an
// earlier list had them, every other value different, so that merging the file over them
// changes every contact.
QString makeContactFile(bool earlier) {
    const QString file = workDir() + (earlier ? "/earlier-contacts.csv" : "/contacts.csv");
    const char* firsts[] = {"Anna", "Ben", "Chloe", "David", "Erik", "Fatima", "Gustav", "Hanna"};
    const char* surnames[] = {"Smith", "O'Neill", "Garcia", "Nakamura", "Berg", "Dubois", "Kowalski"};
    const char* cities[] = {"Hobart", "Cairns", "Geelong", "Dubbo", "Albany", "Mackay"};
    const int shift = earlier ? 1 : 0;
    QString text = "Email,Firstname,Surname,Company,Phone,City,Postcode,Interest\r\n";
    text.reserve(kRows * 120);
    for (int i = 0; i < kRows; ++i) {
        const QStringList row{QString("%1.%2@example.org").arg(QString(firsts[i % 8]).toLower()).arg(i),
                              firsts[(i + shift) % 8],
                              surnames[(i + shift) % 7],
                              i % 5 ? QString(surnames[(i + shift) % 7]) + " Pty Ltd" : QString(),
                              "02 9" + QString::number(1000000 + i + shift),
                              cities[(i + shift) % 6],
                              QString::number(2000 + (i + shift) % 800),
                              (i + shift) % 3 ? "Boats" : "Sea kayaks, paddles"};
        AppendDelimitedText(text, row);
        text += QStringLiteral("\r\n");
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        std::abort();
    return file;
}

const QString& contactFile() {
    static const QString path = makeContactFile(false);
    return path;
}

const QString& earlierContactFile() {
    static const QString path = makeContactFile(true);
    return path;
}

/// A session on the contact database through one transport, the contact table, the
/// highest-Ident query and the loaded file.
struct MergeWorld {
    TnxRemoteServerEngine engine;
    std::unique_ptr<TnxBaseTransport> transport;
    TnxSession session;
    TnxDatabase database;
    TnxTable contacts;
    TnxQuery util;
    TnxMemTable source;
    TnxMemTable earlier; // the same contacts as an earlier list had them
    TContactMerger merger;

    explicit MergeWorld(std::unique_ptr<TnxBaseTransport> t) : transport(std::move(t)) {
        engine.SetTransport(transport.get());
        session.SetServerEngine(&engine);
        database.SetSession(&session);
        database.SetAliasName("rlContact");
        database.Open();
        contacts.SetDatabase(&database);
        contacts.SetTableName("Contact");
        util.SetDatabase(&database);
        source.SetDatabase(&database);
        source.SetName("nxMemTable1");
        TTextDataIO io;
        if (!io.ImportUnknownData(nullptr, &source, "F", contactFile()))
            std::abort();
        earlier.SetDatabase(&database);
        earlier.SetName("nxMemTable2");
        if (!io.ImportUnknownData(nullptr, &earlier, "F", earlierContactFile()))
            std::abort();
        merger.SetSpecification(kSpecification);
        merger.BuildFieldMap(&source);
        emptyContacts();
        contacts.Open();
        if (!merger.ValidateKeys(contacts.FieldNames()))
            std::abort();
    }
    void emptyContacts() {
        TnxQuery q;
        q.SetDatabase(&database);
        q.SetSQLText("DELETE FROM Contact");
        q.ExecSQL();
    }
};

std::map<std::string, std::unique_ptr<MergeWorld>> worlds;
std::unique_ptr<QProcess> server;
QByteArray serverKey;
quint16 serverPort = 0;

void startServer(const char* argv0) {
    serverKey = QByteArray(32, Qt::Uninitialized);
    randombytes_buf(serverKey.data(), 32);
    const QString keyFile = workDir() + "/server.key";
    bench::WriteKeyFile(keyFile, serverKey);
    serverPort = bench::FreeLoopbackPort();
    server = std::make_unique<QProcess>();
    const QString program = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() + "/corvane-dbserver";
    server->start(program, {"--data", workDir() + "/server-data", "--port", QString::number(serverPort),
                            "--listen", "127.0.0.1", "--key", keyFile, "--no-local-socket"});
    server->waitForStarted(10000);
    QByteArray log;
    for (int i = 0; i < 600 && !log.contains("listening on"); ++i) {
        server->waitForReadyRead(100);
        log += server->readAllStandardError();
    }
    if (!log.contains("listening on")) {
        std::fprintf(stderr, "the server did not start:\n%s\n", log.constData());
        std::exit(1);
    }
}

MergeWorld& world(const std::string& transport) {
    std::unique_ptr<MergeWorld>& w = worlds[transport];
    if (!w) {
        if (transport == "S") {
            auto shared = std::make_unique<TnxSharedMemoryTransport>();
            shared->SetDataFolder(workDir() + "/data");
            shared->SetInstallationContent(corvane::content::InstallationContent::Shipped());
            shared->SetServerName(TnxSharedMemoryTransport::DefaultServerName());
            w = std::make_unique<MergeWorld>(std::move(shared));
        } else {
            auto tcp = std::make_unique<TnxWinsockTransport>();
            tcp->SetServerKey(serverKey);
            tcp->SetPort(serverPort);
            tcp->SetTimeOut(5000);
            tcp->SetServerName("CorvaneNexusDB@127.0.0.1");
            w = std::make_unique<MergeWorld>(std::move(tcp));
        }
    }
    return *w;
}

/// Merges into an empty table (range 0) or over the contacts of a first merge of the earlier
/// list (range 1).
void BM_Merge(benchmark::State& state, const std::string& transport) {
    MergeWorld& w = world(transport);
    const bool updates = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        w.contacts.Close();
        w.emptyContacts();
        w.contacts.Open();
        if (updates) // the contacts as the earlier list had them: the merge changes each
            w.merger.Import(&w.earlier, &w.contacts, &w.util);
        state.ResumeTiming();
        const TImportCounts counts = w.merger.Import(&w.source, &w.contacts, &w.util);
        if ((updates ? counts.Updated : counts.Added) != kRows)
            state.SkipWithError(("wrong counts: " + std::to_string(counts.Added) + " added, " +
                                 std::to_string(counts.Updated) + " updated")
                                    .c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

/// The rows a merge of the file writes, as plain SQLite is handed them: the file's values with
/// the importer's rules applied (a value of one character or none gives no value) and the
/// unmapped column as a notes line under the header line.
struct PlainRows {
    static constexpr int Columns = 8; // EMAIL, FIRSTNAME, SURNAME, COMPANY, PHONE, CITY, POSTCODE, NOTES
    std::vector<std::vector<QByteArray>> Rows;
};

PlainRows rowsOf(TnxMemTable& source) {
    PlainRows made;
    made.Rows.reserve(size_t(kRows));
    for (int row = 1; row < source.RecordCount(); ++row) {
        std::vector<QByteArray> values;
        for (int column = 1; column <= 7; ++column) {
            const QString value = source.RowText(row, column);
            values.push_back(value.size() > 1 ? value.toUtf8() : QByteArray());
        }
        values.push_back(("From the trade fair list\r\nInterest=" +
                          TContactMerger::QuoteIfNeeded(source.RowText(row, 8).trimmed()))
                             .toUtf8());
        made.Rows.push_back(std::move(values));
    }
    return made;
}

const PlainRows& plainRows() {
    static const PlainRows rows = rowsOf(world("S").source);
    return rows;
}

const PlainRows& earlierPlainRows() {
    static const PlainRows rows = rowsOf(world("S").earlier);
    return rows;
}

struct PlainStatement {
    sqlite3_stmt* st = nullptr;
    PlainStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~PlainStatement() { sqlite3_finalize(st); }
    void Bind(int index, const QByteArray& value) {
        if (value.isNull())
            sqlite3_bind_null(st, index);
        else
            sqlite3_bind_text(st, index, value.constData(), int(value.size()), SQLITE_STATIC);
    }
    bool Step() {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
};

/// Plain SQLite doing a merge's writes into the contact schema in a file of its own: new
/// contacts (range 0) or updates of every contact by its row number (range 1), in blocks of the
/// merge's size, with synchronous NORMAL (range 2 = 1, as the in-process engine commits) or FULL
/// (2, as the server commits). Updates find the contacts as a program without an index on the
/// key must: one read of the keys into a hash, then one look-up per row.
void BM_PlainMerge(benchmark::State& state) {
    const bool updates = state.range(0) == 1;
    const char* synchronous = state.range(1) == 2 ? "FULL" : "NORMAL";
    const QString path = workDir() + "/plain-merge.db";
    const PlainRows& rows = plainRows();
    // Updates go over the contacts as the earlier list had them, as the merge's do.
    const auto inserts = [&](sqlite3* db, const PlainRows& written) {
        PlainStatement insert(db,
                              "INSERT INTO CONTACT (Ident, EMAIL, FIRSTNAME, SURNAME, COMPANY, PHONE, CITY, "
                              "POSTCODE, NOTES, USER_TAG) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1)");
        for (size_t first = 0; first < written.Rows.size(); first += TContactMerger::BlockRows) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            const size_t last = std::min(written.Rows.size(), first + TContactMerger::BlockRows);
            for (size_t i = first; i < last; ++i) {
                sqlite3_bind_int64(insert.st, 1, sqlite3_int64(i + 1));
                for (int c = 0; c < PlainRows::Columns; ++c)
                    insert.Bind(c + 2, written.Rows[i][size_t(c)]);
                if (!insert.Step())
                    return false;
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        return true;
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        sqlite3* db = bench::OpenPlainContactFile(path, synchronous, error);
        if (!db) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (updates && !inserts(db, earlierPlainRows()))
            state.SkipWithError(sqlite3_errmsg(db));
        state.ResumeTiming();
        if (!updates) {
            if (!inserts(db, rows))
                state.SkipWithError(sqlite3_errmsg(db));
        } else {
            QHash<QByteArray, sqlite3_int64> keys;
            {
                PlainStatement read(db, "SELECT rowid, EMAIL FROM CONTACT");
                while (sqlite3_step(read.st) == SQLITE_ROW)
                    keys.insert(QByteArray(static_cast<const char*>(sqlite3_column_blob(read.st, 1)),
                                           sqlite3_column_bytes(read.st, 1)),
                                sqlite3_column_int64(read.st, 0));
            }
            PlainStatement update(
                db, "UPDATE CONTACT SET EMAIL = ?2, FIRSTNAME = ?3, SURNAME = ?4, COMPANY = ?5, "
                    "PHONE = ?6, CITY = ?7, POSTCODE = ?8, NOTES = ?9 WHERE rowid = ?1");
            for (size_t first = 0; first < rows.Rows.size(); first += TContactMerger::BlockRows) {
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                const size_t last = std::min(rows.Rows.size(), first + TContactMerger::BlockRows);
                for (size_t i = first; i < last; ++i) {
                    const std::vector<QByteArray>& row = rows.Rows[i];
                    sqlite3_bind_int64(update.st, 1, keys.value(row[0]));
                    for (int c = 0; c < PlainRows::Columns; ++c)
                        update.Bind(c + 2, row[size_t(c)]);
                    if (!update.Step() || sqlite3_changes(db) != 1) {
                        state.SkipWithError("an update found no contact");
                        break;
                    }
                }
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellImport(benchmark::State& state) {
    const QString database = workDir() + "/shell-import.db";
    const QByteArray script =
        "CREATE TABLE t(c0 TEXT,c1 TEXT,c2 TEXT,c3 TEXT,c4 TEXT,c5 TEXT,c6 TEXT,c7 TEXT);\n"
        ".import --csv --skip 1 " +
        contactFile().toUtf8() + " t\n";
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(database);
        state.ResumeTiming();
        QProcess shell;
        shell.start(kShell, {database});
        shell.waitForStarted(10000);
        shell.write(script);
        shell.closeWriteChannel();
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/corvane-mergebench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    startServer(argv[0]);
    benchmark::RegisterBenchmark("BM_SqliteShellImport", BM_SqliteShellImport)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const std::string transport : {"S", "W"})
        benchmark::RegisterBenchmark(("BM_Merge/" + transport).c_str(), BM_Merge, transport)
            ->ArgName("updates")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("BM_PlainMerge", BM_PlainMerge)
        ->ArgNames({"updates", "sync"})
        ->Args({0, 1})
        ->Args({1, 1})
        ->Args({0, 2})
        ->Args({1, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    std::vector<bench::Ratio> ratios;
    for (const char* transport : {"S", "W"})
        for (const char* updates : {"0", "1"}) {
            const std::string what =
                std::string("merge over ") + transport + (updates[0] == '1' ? ", updates" : ", new rows");
            const std::string ours = std::string("BM_Merge/") + transport + "/updates:" + updates;
            ratios.push_back({what + ", of sqlite3 .import", ours, "BM_SqliteShellImport", 0, true});
            // The same-machine transport's engine commits with synchronous NORMAL, the server
            // with a flush of every commit (FULL). The goal is the same-machine merge's.
            ratios.push_back({what + ", of plain SQLite, same schema", ours,
                              std::string("BM_PlainMerge/updates:") + updates +
                                  "/sync:" + (transport[0] == 'S' ? "1" : "2"),
                              transport[0] == 'S' ? 0.8 : 0, true});
        }
    bench::RunWithRatios(argc, argv, ratios);
    worlds.clear();
    server->terminate();
    server->waitForFinished(10000);
    return 0;
}
