// What users of the importer wait for: merging a 100,000-row contact file into the contact
// table, once into an empty table (every row a new contact) and once more over the same
// contacts (every row an update), on the same-machine transport and over TCP to a real
// corvane-dbserver on 127.0.0.1; beside them the sqlite3 shell's ".import" of the same file,
// so the ratio of rows per second is measured in one run (run with --benchmark_repetitions and
// random interleaving, BenchRatios.h).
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

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100'000;
const char* const kShell = "/usr/bin/sqlite3";
const char* const kSpecification = "[Keys]\nEmail=EMAIL\n[Header]\nFrom the trade fair list\n";

QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-mergebench-XXXXXX");
    return dir.path();
}

const QString& contactFile() {
    static const QString path = [] {
        const QString file = workDir() + "/contacts.csv";
        const char* firsts[] = {"Anna", "Ben", "Chloe", "David", "Erik", "Fatima", "Gustav", "Hanna"};
        const char* surnames[] = {"Smith", "O'Neill", "Garcia", "Nakamura", "Berg", "Dubois", "Kowalski"};
        const char* cities[] = {"Hobart", "Cairns", "Geelong", "Dubbo", "Albany", "Mackay"};
        QString text = "Email,Firstname,Surname,Company,Phone,City,Postcode,Interest\r\n";
        text.reserve(kRows * 120);
        for (int i = 0; i < kRows; ++i) {
            const QStringList row{QString("%1.%2@example.org").arg(QString(firsts[i % 8]).toLower()).arg(i),
                                  firsts[i % 8],
                                  surnames[i % 7],
                                  i % 5 ? QString(surnames[i % 7]) + " Pty Ltd" : QString(),
                                  "02 9" + QString::number(1000000 + i),
                                  cities[i % 6],
                                  QString::number(2000 + i % 800),
                                  i % 3 ? "Boats" : "Sea kayaks, paddles"};
            AppendDelimitedText(text, row);
            text += QStringLiteral("\r\n");
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            std::abort();
        return file;
    }();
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

/// Merges into an empty table (range 0) or over the contacts of a first merge (range 1).
void BM_Merge(benchmark::State& state, const std::string& transport) {
    MergeWorld& w = world(transport);
    const bool updates = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        w.contacts.Close();
        w.emptyContacts();
        w.contacts.Open();
        if (updates)
            w.merger.Import(&w.source, &w.contacts, &w.util);
        state.ResumeTiming();
        const TImportCounts counts = w.merger.Import(&w.source, &w.contacts, &w.util);
        if ((updates ? counts.Updated : counts.Added) != kRows)
            state.SkipWithError("wrong counts");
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
    std::vector<bench::Ratio> ratios;
    for (const char* transport : {"S", "W"})
        for (const char* updates : {"0", "1"})
            ratios.push_back({std::string("merge over ") + transport +
                                  (updates[0] == '1' ? ", updates" : ", new rows") + ", of sqlite3 .import",
                              std::string("BM_Merge/") + transport + "/updates:" + updates,
                              "BM_SqliteShellImport", transport[0] == 'S' ? 0.5 : 0, true});
    bench::RunWithRatios(argc, argv, ratios);
    worlds.clear();
    server->terminate();
    server->waitForFinished(10000);
    return 0;
}
