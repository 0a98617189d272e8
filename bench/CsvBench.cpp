// What users wait for with CSV files: loading a contact file into a memory table, and writing a
// data set out as CSV; each against the sqlite3 shell doing the same with the same file
// (".import" into a table, and CSV output of that table), so the ratio of rows per second is
// measured in one run. The file: 100,000 contacts of 15 columns, some values quoted with commas
// and some notes over two lines.
#include "BenchSupport.h"

#include "Library/CommaText.h"
#include "Library/TextDataIO.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 100'000;
const char* const kShell = "/usr/bin/sqlite3";

struct Rates {
    double ours = 0;
    double shell = 0;
};
Rates importRates, exportRates;

QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-csvbench-XXXXXX");
    return dir.path();
}

/// The contact file, made once.
const QString& contactFile() {
    static const QString path = [] {
        const QString file = workDir() + "/contacts.csv";
        const char* firsts[] = {"Anna", "Ben", "Chloé", "David", "Erik", "Fatima", "Gustav", "Hanna"};
        const char* surnames[] = {"Smith", "O'Neill", "García", "Nakamura", "Berg", "Dubois", "Kowalski"};
        const char* cities[] = {"Oslo", "Lyon", "Kraków", "Porto", "Leeds", "Graz"};
        QString text;
        text.reserve(kRows * 160);
        for (int i = 0; i < kRows; ++i) {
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
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            std::abort();
        return file;
    }();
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

void BM_ImportUnknownData(benchmark::State& state) {
    const QString file = contactFile();
    TnxMemTable& table = world().table;
    for (auto _ : state) {
        TTextDataIO io;
        if (!io.ImportUnknownData(nullptr, &table, "F", file))
            state.SkipWithError("import failed");
    }
    if (world().table.RecordCount() != kRows)
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellImport(benchmark::State& state) {
    const QString file = contactFile();
    const QString database = workDir() + "/shell-import.db";
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(database);
        state.ResumeTiming();
        runShell(database, createTableSql() + ".import --csv " + file.toUtf8() + " t\n");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ExportData(benchmark::State& state) {
    const QString file = contactFile();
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
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellCsvOutput(benchmark::State& state) {
    const QString database = workDir() + "/shell-output.db";
    if (!QFile::exists(database))
        runShell(database, createTableSql() + ".import --csv " + contactFile().toUtf8() + " t\n");
    const QString out = workDir() + "/shell-output.csv";
    for (auto _ : state)
        runShell(database, "SELECT * FROM t;\n", {"-csv"}, out);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ImportUnknownData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellCsvOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Collects rows per second of each benchmark, to print the two ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end())
                continue;
            const double rate = items->second.value;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_ImportUnknownData", 0) == 0)
                importRates.ours = rate;
            else if (name.rfind("BM_SqliteShellImport", 0) == 0)
                importRates.shell = rate;
            else if (name.rfind("BM_ExportData", 0) == 0)
                exportRates.ours = rate;
            else if (name.rfind("BM_SqliteShellCsvOutput", 0) == 0)
                exportRates.shell = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // A private home: the same-machine transport may create deployment settings on first use.
    QTemporaryDir home(QDir::tempPath() + "/corvane-csvbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (importRates.ours > 0 && importRates.shell > 0)
        std::printf("Import: %.0f rows/s, sqlite3 .import %.0f rows/s, ratio %.2f (goal 0.5)\n",
                    importRates.ours, importRates.shell, importRates.ours / importRates.shell);
    if (exportRates.ours > 0 && exportRates.shell > 0)
        std::printf("Export: %.0f rows/s, sqlite3 CSV output %.0f rows/s, ratio %.2f (goal 0.5)\n",
                    exportRates.ours, exportRates.shell, exportRates.ours / exportRates.shell);
    benchmark::Shutdown();
    theWorld.reset();
    return 0;
}
