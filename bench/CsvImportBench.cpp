// What users wait for in the CSV import window and the grid export: the preview of a field
// expression over a 100,000-row source table against the same one-row SELECT in plain SQLite;
// the import run of a 100,000-row contact file (blocks of 100 and 1,000 rows) against the
// sqlite3 shell's ".import" of the same file; and the export of a 100,000-contact grid against
// the shell's CSV output of the same query. Each pair is measured in one run and its ratio
// printed at the end.
#include "BenchContacts.h"
#include "BenchSupport.h"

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

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100'000;
const char* const kShell = "/usr/bin/sqlite3";
std::map<std::string, double> rates; // rows (or previews) per second by benchmark name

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

void BM_PlainSqliteSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE SourceTable (S1 INTEGER PRIMARY KEY, F0 TEXT, F1 TEXT, F2 TEXT, F3 TEXT, "
                 "F4 TEXT, F5 TEXT)",
                 nullptr, nullptr, nullptr);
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
    const QByteArray sql =
        "SELECT CAST(F0 || ' ' || F2 AS VARCHAR(40)) AS Result1 FROM SourceTable\r\nWHERE S1 = " +
        QByteArray::number(kRows / 2 - 1);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        if (sqlite3_step(st) != SQLITE_ROW)
            state.SkipWithError("no row");
        benchmark::DoNotOptimize(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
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

void BM_SqliteShellCsvOutput(benchmark::State& state) {
    ImportWorld& w = world();
    const QString database = corvane::dbengine::Installation(DeploymentSettings::Load().DataFolder)
                                 .FilePath(w.dm->contactDB->AliasName());
    const QString out = workDir() + "/shell-grid.csv";
    (void)w;
    for (auto _ : state)
        runShell(database, "SELECT * FROM Contact ORDER BY Ident;\n", {"-csv", "-header"}, out);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_Preview)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteSelect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ImportRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SqliteShellImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GridExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SqliteShellCsvOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                rates[run.benchmark_name()] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double rateOf(const std::string& prefix) {
    for (const auto& [name, rate] : rates)
        if (name.rfind(prefix, 0) == 0)
            return rate;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/corvane-csvimportbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double preview = rateOf("BM_Preview"), plain = rateOf("BM_PlainSqliteSelect");
    if (preview > 0 && plain > 0)
        std::printf("Preview: %.0f/s, plain SQLite %.0f/s: %.2f times its time (goal: within 2)\n", preview,
                    plain, plain / preview);
    const double shellImport = rateOf("BM_SqliteShellImport");
    for (const char* block : {"BM_ImportRun/100", "BM_ImportRun/1000"}) {
        const double run = rateOf(block);
        if (run > 0 && shellImport > 0)
            std::printf("%s: %.0f rows/s, sqlite3 .import %.0f rows/s, ratio %.2f (goal 0.5)\n", block, run,
                        shellImport, run / shellImport);
    }
    const double grid = rateOf("BM_GridExport"), shellOut = rateOf("BM_SqliteShellCsvOutput");
    if (grid > 0 && shellOut > 0)
        std::printf("Grid export: %.0f rows/s, sqlite3 CSV output %.0f rows/s, ratio %.2f (goal 0.5)\n", grid,
                    shellOut, grid / shellOut);
    benchmark::Shutdown();
    theWorld.reset();
    return 0;
}
