// What users wait for with CSV files: loading a contact file into a memory table, and writing a
// data set out as CSV; each against the sqlite3 shell doing the same with the same file
// (".import" into an in-memory database, and CSV output of that table), so the ratio of rows
// per second is measured in one run. The files: 100,000 and 1,000,000 contacts of 15 columns,
// some values quoted with commas and some notes over two lines. After its timed runs the import
// measures, on a fresh session, the peak memory one import adds and the size of the table it
// leaves, each against the file's size (goal: peak under 3 times the file).
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Library/CommaText.h"
#include "Library/TextDataIO.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <malloc.h>
#include <sqlite3.h>

namespace {

const char* const kShell = "/usr/bin/sqlite3";
// A smoke run reads and writes a tenth of the rows and a hundredth of the largest file: it
// shows the work runs, not its speed.
const int kExportRows = bench::SmokeRun() ? 10'000 : 100'000;
const int kLargeRows = bench::SmokeRun() ? 10'000 : 1'000'000;
const int kRows = bench::SmokeRun() ? 2'000 : 100'000;

QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-csvbench-XXXXXX");
    return dir.path();
}

/// The contact file of `rows` records, made once per size.
const QString& contactFile(int rows) {
    static std::map<int, QString> files;
    QString& path = files[rows];
    if (!path.isEmpty())
        return path;
    path = workDir() + QStringLiteral("/contacts-%1.csv").arg(rows);
    const char* firsts[] = {"Anna", "Ben", "Chloé", "David", "Erik", "Fatima", "Gustav", "Hanna"};
    const char* surnames[] = {"Smith", "O'Neill", "García", "Nakamura", "Berg", "Dubois", "Kowalski"};
    const char* cities[] = {"Oslo", "Lyon", "Kraków", "Porto", "Leeds", "Graz"};
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        std::abort();
    QString text;
    for (int i = 0; i < rows; ++i) {
        const QString surname = QString::fromUtf8(surnames[i % 7]);
        QStringList row{QString::number(i + 1),
                        i % 3 ? "Mr" : "Ms",
                        QString::fromUtf8(firsts[i % 8]),
                        surname,
                        i % 7 == 0 ? surname + ", Jones & Co" : surname + " Ltd",
                        QString::number(10 + i % 90) + " High Street",
                        i % 4 ? QString() : "Flat " + QString::number(i % 12),
                        QString::fromUtf8(cities[i % 6]),
                        QString::number(1000 + i % 8999),
                        "Norway",
                        "+47 " + QString::number(20000000 + i),
                        "+47 9" + QString::number(1000000 + i),
                        QString::fromUtf8(firsts[i % 8]).toLower() + QString::number(i) + "@example.org",
                        QString::number(i % 5),
                        i % 10 ? "Customer since " + QString::number(1990 + i % 30)
                               : "Called on Monday\r\nwants the \"blue\" catalogue"};
        AppendDelimitedText(text, row);
        text += QStringLiteral("\r\n");
        if (text.size() > (1 << 20) || i == rows - 1) {
            if (out.write(text.toUtf8()) < 0)
                std::abort();
            text.clear();
        }
    }
    return path;
}

/// A session on a private installation and a memory table on it.
struct MemTableWorld {
    TnxSharedMemoryTransport transport;
    TnxRemoteServerEngine engine;
    TnxSession session;
    TnxDatabase database;
    TnxMemTable table;
    MemTableWorld() {
        transport.SetDataFolder(workDir() + "/data");
        transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
        transport.SetServerName(TnxSharedMemoryTransport::DefaultServerName());
        engine.SetTransport(&transport);
        session.SetServerEngine(&engine);
        database.SetSession(&session);
        database.SetAliasName("rlCommon");
        database.Open();
        table.SetDatabase(&database);
        table.SetTableName("SourceTable");
    }
};

std::unique_ptr<MemTableWorld> theWorld;

MemTableWorld& world() {
    if (!theWorld)
        theWorld = std::make_unique<MemTableWorld>();
    return *theWorld;
}

/// Runs the sqlite3 shell on a database with a script on its input; output to a file when given.
void runShell(const QString& database, const QByteArray& script, const QStringList& arguments = {},
              const QString& outputFile = {}) {
    QProcess shell;
    if (!outputFile.isEmpty())
        shell.setStandardOutputFile(outputFile);
    shell.start(kShell, QStringList(arguments) << database);
    if (!shell.waitForStarted(10'000))
        std::abort();
    shell.write(script);
    shell.closeWriteChannel();
    if (!shell.waitForFinished(120'000) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        std::abort();
    }
}

QByteArray createTableSql() {
    QStringList columns;
    for (int i = 0; i < 15; ++i)
        columns << QStringLiteral("c%1 TEXT").arg(i);
    return "CREATE TABLE t(" + columns.join(',').toUtf8() + ");\n";
}

/// The resident set now, and its peak since the last reset, in bytes (from /proc).
std::size_t residentBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return std::size_t(line.mid(int(std::strlen(field))).trimmed().split(' ').front().toLongLong()) *
                   1024;
    return 0;
}

/// One import on a fresh session, outside any timed part: the peak resident set it adds and
/// what SQLite holds at its end (the table itself), each against the file's size.
void measureImportMemory(benchmark::State& state, const QString& file) {
    theWorld.reset();
    ::malloc_trim(0);
    const double fileBytes = double(QFileInfo(file).size());
    const std::size_t before = residentBytes("VmRSS:");
    const sqlite3_int64 sqliteBefore = sqlite3_memory_used();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // starts the peak again from the present resident set
    clear.close();
    TTextDataIO io;
    if (!io.ImportUnknownData(nullptr, &world().table, "F", file))
        state.SkipWithError("import failed");
    const std::size_t peak = residentBytes("VmHWM:");
    state.counters["peak_over_file"] = double(peak > before ? peak - before : 0) / fileBytes;
    state.counters["table_over_file"] = double(sqlite3_memory_used() - sqliteBefore) / fileBytes;
}

void BM_ImportUnknownData(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QString file = contactFile(rows);
    TnxMemTable& table = world().table;
    {
        // One import before the timed ones, so that none of them is the first touch of memory.
        TTextDataIO warm;
        warm.ImportUnknownData(nullptr, &table, "F", file);
    }
    for (auto _ : state) {
        TTextDataIO io;
        if (!io.ImportUnknownData(nullptr, &table, "F", file))
            state.SkipWithError("import failed");
    }
    if (table.RecordCount() != rows)
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * rows);
    measureImportMemory(state, file);
}

void BM_SqliteShellImport(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QByteArray script = createTableSql() + ".import --csv " + contactFile(rows).toUtf8() + " t\n";
    for (auto _ : state)
        runShell(QStringLiteral(":memory:"), script);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ExportData(benchmark::State& state) {
    const QString file = contactFile(kExportRows);
    TTextDataIO loader;
    if (!loader.ImportUnknownData(nullptr, &world().table, "F", file)) {
        state.SkipWithError("import failed");
        return;
    }
    const QString out = workDir() + "/export.csv";
    for (auto _ : state) {
        TTextDataIO io;
        io.LoadMapFromDataSet(io.ExportMap(), &world().table);
        io.ExportData(&world().table, out, false);
    }
    state.SetItemsProcessed(state.iterations() * kExportRows);
}

void BM_SqliteShellCsvOutput(benchmark::State& state) {
    const QString database = workDir() + "/shell-output.db";
    if (!QFile::exists(database))
        runShell(database, createTableSql() + ".import --csv " + contactFile(kExportRows).toUtf8() + " t\n");
    const QString out = workDir() + "/shell-output.csv";
    for (auto _ : state)
        runShell(database, "SELECT * FROM t;\n", {"-csv"}, out);
    state.SetItemsProcessed(state.iterations() * kExportRows);
}

BENCHMARK(BM_ImportUnknownData)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellImport)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellCsvOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A private home: the same-machine transport may create deployment settings on first use.
    QTemporaryDir home(QDir::tempPath() + "/corvane-csvbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(argc, argv,
                         {{"import 100,000 rows, of sqlite3 .import", "BM_ImportUnknownData/100000",
                           "BM_SqliteShellImport/100000", 0.5, true},
                          {"import 1,000,000 rows, of sqlite3 .import", "BM_ImportUnknownData/1000000",
                           "BM_SqliteShellImport/1000000", 0.5, true},
                          {"export 100,000 rows, of sqlite3 CSV output", "BM_ExportData",
                           "BM_SqliteShellCsvOutput", 0.5, true}});
    theWorld.reset();
    return 0;
}
