// What users wait for in the CSV import window and the grid export: the preview of a field
// expression over a 100,000-row source table against the same one-row SELECT in plain SQLite,
// both for an expression tried again (moving from row to row) and for one just typed;
// the import run of a 100,000-row contact file (blocks of 100 and 1,000 rows) against the
// sqlite3 shell's ".import" of the same file; and the export of a 100,000-contact grid against
// the shell's CSV output of the same query. Each pair is measured in one run and its ratio
// printed at the end (run with --benchmark_repetitions and random interleaving, BenchRatios.h).
// Beside the shell, the import run is also set against plain SQLite doing the same work: the
// same rows inserted into a table of the contact schema in the same blocks, each block a
// commit, both with a flush at each commit (as the server commits) and without (as the
// in-process engine that the benchmark runs on commits); the run cannot be faster than the
// second. Goals: the import run at least 0.8 of that same-schema peer's speed; a newly typed
// expression's preview under 1 ms at the 99th percentile over 1,000 different expressions.
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "CSV Import/CSVImportForm.h"
#include "Library/CommaText.h"
#include "Library/TextDataIO.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ExportDialog.h"
#include "platform/dbengine/Installation.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A smoke run imports and exports a tenth of the rows: it shows the work runs, not its speed.
const int kRows = bench::SmokeRun() ? 10'000 : 100'000;
const char* const kShell = "/usr/bin/sqlite3";

QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-csvimportbench-XXXXXX");
    return dir.path();
}

/// The contact file, made once: a header line and 100,000 contacts of six columns.
const QString& contactFile() {
    static const QString path = [] {
        const QString file = workDir() + "/contacts.csv";
        QString text = QStringLiteral("Surname,Firstname,Company,Email,Phone,City\r\n");
        text.reserve(kRows * 90);
        const char* firsts[] = {"Anna", "Ben", "Chloé", "David", "Erik", "Fatima", "Gustav", "Hanna"};
        for (int i = 0; i < kRows; ++i) {
            AppendDelimitedText(text, {"Surname" + QString::number(i), QString::fromUtf8(firsts[i % 8]),
                                       i % 7 ? "Company " + QString::number(i % 1301) : "Jones, Smith & Co",
                                       "person" + QString::number(i) + "@example.org",
                                       "+61 2 9" + QString::number(1000000 + i),
                                       "City" + QString::number(i % 211)});
            text += QStringLiteral("\r\n");
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            std::abort();
        return file;
    }();
    return path;
}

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
    if (!shell.waitForFinished(300'000) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        std::abort();
    }
}

/// Rosterly's data module on a private installation and the import window connected to it.
struct ImportWorld {
    DialogRecorder dialogs; // answers the summary boxes
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TCSVImportFrm> form;
    ImportWorld() {
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        if (!dm->FConnected)
            std::abort();
        form = std::make_unique<TCSVImportFrm>();
        form->ConnectTargetTable(dm->NexusConMgr->ServerName(), dm->NexusConMgr->Port(),
                                 dm->contactDB->AliasName(), "Contact",
                                 dm->Deployment().ServerPasswords.value(0));
        if (!dmCSVImport || !dmCSVImport->ServerConnected())
            std::abort();
        TTextDataIO engine;
        if (!engine.ImportUnknownData(nullptr, dmCSVImport->SourceTable, "F", contactFile()))
            std::abort();
        setExpression("Surname", "F0");
        setExpression("Firstname", "F1");
        setExpression("Company", "F2");
        setExpression("Email", "F3");
        setExpression("Phone", "F4");
        setExpression("City", "F5");
    }
    void setExpression(const QString& field, const QString& expression) {
        TnxMemTable* q = dmCSVImport->QueryTable;
        if (!q->Locate("FieldName", field, loCaseInsensitive))
            std::abort();
        q->Edit();
        q->FieldByName("Query")->SetAsString(expression);
        q->Post();
    }
    void emptyContacts() {
        TnxQuery q;
        q.SetDatabase(dm->contactDB);
        q.SetSQLText("DELETE FROM Contact");
        q.ExecSQL();
    }
};

std::unique_ptr<ImportWorld> theWorld;
ImportWorld& world() {
    if (!theWorld)
        theWorld = std::make_unique<ImportWorld>();
    return *theWorld;
}

void BM_Preview(benchmark::State& state) {
    ImportWorld& w = world();
    dmCSVImport->SourceTable->SetRecNo(kRows / 2);
    QString result;
    for (auto _ : state) {
        if (!dmCSVImport->GenerateQueryData("CAST(F0 || ' ' || F2 AS VARCHAR(40))", result))
            state.SkipWithError("preview failed");
        benchmark::DoNotOptimize(result);
    }
    (void)w;
    state.SetItemsProcessed(state.iterations());
}

/// An expression as the user types it: every try is a text not seen before (4,000 different
/// ones, more than any cache keeps), so each is parsed and planned anew.
QString typedExpression(int i) {
    return QStringLiteral("CAST(F0 || ' ' || F2 AS VARCHAR(%1))").arg(20 + i % 4000);
}

// Each repetition previews 1,000 expressions, each once; every preview's time is kept for the
// 99th percentile (a person types a key at most every 50 ms: the preview must keep up).
constexpr int kTypedExpressions = 1000;
std::vector<double> typedPreviewSeconds;

void BM_PreviewTyped(benchmark::State& state) {
    ImportWorld& w = world();
    dmCSVImport->SourceTable->SetRecNo(kRows / 2);
    QString result;
    static int i = 0; // repetitions go on with expressions not seen yet
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!dmCSVImport->GenerateQueryData(typedExpression(i++), result))
            state.SkipWithError("preview failed");
        typedPreviewSeconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(result);
    }
    (void)w;
    state.SetItemsProcessed(state.iterations());
}

void printTypedPreviewVerdict() {
    if (typedPreviewSeconds.empty())
        return;
    std::vector<double> sorted = typedPreviewSeconds;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    char figures[128];
    std::snprintf(figures, sizeof figures, "p99 %.3f ms, median %.3f ms over %zu previews (goal p99 < 1 ms)",
                  p99 * 1e3, bench::Median(sorted) * 1e3, sorted.size());
    bench::PrintVerdict("preview of a newly typed expression", p99 < 1e-3, figures);
}

/// The contact file's rows as the table SourceTable (S1 0 for the header line, then 1, 2, ...).
void loadSource(sqlite3* db, const char* schema) {
    const QByteArray create =
        QByteArray("CREATE ") + schema +
        " TABLE SourceTable (S1 INTEGER PRIMARY KEY, F0 TEXT, F1 TEXT, F2 TEXT, F3 TEXT, "
        "F4 TEXT, F5 TEXT)";
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO SourceTable VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert,
                       nullptr);
    TCsvFile file;
    file.LoadFile(contactFile());
    for (qsizetype i = 0; i < file.size(); ++i) {
        const QStringList values = SplitCommaText(file.at(i));
        sqlite3_bind_int64(insert, 1, i);
        for (int v = 0; v < 6; ++v) {
            const QByteArray utf8 = values.value(v).toUtf8();
            sqlite3_bind_text(insert, v + 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// One preview as plain SQLite gives it: the statement prepared, its one row read as text.
void plainPreview(sqlite3* db, const QByteArray& sql, benchmark::State& state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (sqlite3_step(st) != SQLITE_ROW)
        state.SkipWithError("no row");
    benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
}

void BM_PlainSqliteSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    loadSource(db, "");
    const QByteArray sql =
        "SELECT CAST(F0 || ' ' || F2 AS VARCHAR(40)) AS Result1 FROM SourceTable\r\nWHERE S1 = " +
        QByteArray::number(kRows / 2 - 1);
    for (auto _ : state) {
        plainPreview(db, sql, state);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainSqliteSelectTyped(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    loadSource(db, "");
    int i = 0;
    for (auto _ : state) {
        const QByteArray sql =
            "SELECT " + typedExpression(i++).toUtf8() +
            " AS Result1 FROM SourceTable\r\nWHERE S1 = " + QByteArray::number(kRows / 2 - 1);
        plainPreview(db, sql, state);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_ImportRun(benchmark::State& state) {
    ImportWorld& w = world();
    w.form->SetCommitBlockSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyContacts();
        state.ResumeTiming();
        w.form->StartDataImportExecute(nullptr);
    }
    if (!w.form->ExceptionLog().isEmpty())
        state.SkipWithError(w.form->ExceptionLog().first().toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * kRows);
}

/// Arguments: the block size, and the synchronous level: 2 (FULL, a flush at every commit, as
/// the server commits) or 1 (NORMAL, as the in-process engine of the desktop programs commits:
/// the WAL is flushed at checkpoints, never torn, but the last commits may be lost in a power cut).
void BM_PlainSqliteBlockInsert(benchmark::State& state) {
    const int block = int(state.range(0));
    const char* synchronous = state.range(1) == 2 ? "FULL" : "NORMAL";
    const QString path = workDir() + "/plain-insert.db";
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        sqlite3* db = bench::OpenPlainContactFile(path, synchronous, error);
        if (!db) {
            state.SkipWithError(error.c_str());
            return;
        }
        loadSource(db, "TEMP");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO CONTACT (Ident, SURNAME, FIRSTNAME, COMPANY, EMAIL, PHONE, CITY) "
                           "SELECT 1 + S1, substr(F0, 1, 40), substr(F1, 1, 40), substr(F2, 1, 80), "
                           "substr(F3, 1, 100), substr(F4, 1, 30), substr(F5, 1, 50) FROM SourceTable "
                           "WHERE S1 BETWEEN ?1 AND ?2 ORDER BY S1",
                           -1, &insert, nullptr);
        state.ResumeTiming();
        // Records are numbered from 1 with the header line; blocks end at multiples of `block`.
        for (int first = 2; first <= kRows + 1; first = (first - 1) / block * block + block + 1) {
            const int last = std::min(kRows + 1, (first - 1) / block * block + block);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_int64(insert, 1, first - 1);
            sqlite3_bind_int64(insert, 2, last - 1);
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellImport(benchmark::State& state) {
    const QString database = workDir() + "/shell-import.db";
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(database);
        state.ResumeTiming();
        runShell(database, ".import --csv " + contactFile().toUtf8() + " t\n");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridExport(benchmark::State& state) {
    ImportWorld& w = world();
    w.emptyContacts();
    bench::FillContacts(*w.dm->contactDB, kRows);
    const QString sql = QStringLiteral("SELECT * FROM Contact ORDER BY Ident");
    w.dm->qryContact->SetDefaultSQL(sql);
    w.dm->qryContact->SetSQLText(sql);
    w.dm->qryContact->Refresh();
    const QString out = workDir() + "/grid.csv";
    for (auto _ : state) {
        w.dialogs.AnswerFile(out);
        w.dialogs.AnswerModal([](QDialog& dialog) {
            dynamic_cast<TExportDlg&>(dialog).show();
            return mrOk;
        });
        ExportContactData(nullptr, *w.dm, QString());
    }
    if (QFile(out).size() < kRows * 50)
        state.SkipWithError("export too short");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same contacts as the grid export's, whatever ran before: the shell exports what it finds.
void BM_SqliteShellCsvOutput(benchmark::State& state) {
    ImportWorld& w = world();
    w.emptyContacts();
    bench::FillContacts(*w.dm->contactDB, kRows);
    const QString database = corvane::dbengine::Installation(DeploymentSettings::Load().DataFolder)
                                 .FilePath(w.dm->contactDB->AliasName());
    const QString out = workDir() + "/shell-grid.csv";
    for (auto _ : state)
        runShell(database, "SELECT * FROM Contact ORDER BY Ident;\n", {"-csv", "-header"}, out);
    if (QFile(out).size() < kRows * 50)
        state.SkipWithError("export too short");
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_Preview)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteSelect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PreviewTyped)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kTypedExpressions);
BENCHMARK(BM_PlainSqliteSelectTyped)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ImportRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainSqliteBlockInsert)
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_SqliteShellImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GridExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SqliteShellCsvOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/corvane-csvimportbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(
        argc, argv,
        {{"preview, against plain SQLite's SELECT", "BM_Preview", "BM_PlainSqliteSelect", 2, false},
         {"preview of a newly typed expression, against plain SQLite's SELECT", "BM_PreviewTyped",
          "BM_PlainSqliteSelectTyped", 0, false},
         {"import run, blocks of 100, of sqlite3 .import", "BM_ImportRun/100", "BM_SqliteShellImport", 0,
          true},
         {"import run, blocks of 1000, of sqlite3 .import", "BM_ImportRun/1000", "BM_SqliteShellImport", 0,
          true},
         {"import run, blocks of 100, of plain SQLite, synchronous FULL", "BM_ImportRun/100",
          "BM_PlainSqliteBlockInsert/100/2", 0, true},
         {"import run, blocks of 1000, of plain SQLite, synchronous FULL", "BM_ImportRun/1000",
          "BM_PlainSqliteBlockInsert/1000/2", 0, true},
         // The in-process engine commits as synchronous NORMAL does: the same work.
         {"import run, blocks of 100, of plain SQLite, same schema", "BM_ImportRun/100",
          "BM_PlainSqliteBlockInsert/100/1", 0.8, true},
         {"import run, blocks of 1000, of plain SQLite, same schema", "BM_ImportRun/1000",
          "BM_PlainSqliteBlockInsert/1000/1", 0.8, true},
         {"grid export, of sqlite3 CSV output", "BM_GridExport", "BM_SqliteShellCsvOutput", 0.5, true}});
    printTypedPreviewVerdict();
    theWorld.reset();
    return 0;
}
