// What a user waits for when a saved filter is chosen and used: its SQL built with the field
// expressions expanded, the grid opened on it over many contacts, and every contact of the
// filter tagged. Runs on Rosterly's data module over this machine's own installation. Choosing
// the filter over 100,000 contacts, to the first screen of the grid painted, is set against plain
// SQLite returning the first screen of rows of the same SQL from the same file; the data path
// alone (the SQL built and the first rows fetched) at most twice its time. Painting is set
// against a bare Qt table view in GridBench.
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// The data module on the private database filled with `rows` contacts, on the filter
// "Mobile numbers" (an expression in its columns, two condition lines).
struct FilterWorld {
    std::unique_ptr<TdmCR> dm;

    explicit FilterWorld(int rows) {
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlPrivate"));
        TnxQuery empty;
        empty.SetDatabase(dm->contactDB);
        empty.SetSQLText(QStringLiteral("DELETE FROM Contact"));
        empty.ExecSQL();
        bench::FillContacts(*dm->contactDB, rows);
        // Open as the main window has them: the contact editor following the grid, the
        // expressions and the filters at hand.
        dm->qryContact->SetDefaultSQL(QStringLiteral("SELECT * FROM Contact ORDER BY Ident"));
        dm->OpenAllDatasets();
        dm->tblFilterSQL->Locate(QStringLiteral("ID"), 2);
    }
    /// The private database's file, for SQLite on its own.
    QString DatabaseFile() const { return dm->Deployment().DataFolder + QStringLiteral("/rlPrivate.db"); }
};

// The world of the size asked for, kept while benchmarks ask for that size again: filling
// 100,000 contacts is not what is measured.
std::unique_ptr<FilterWorld> current;
int currentRows = -1;

FilterWorld& world(int rows) {
    if (!current || currentRows != rows) {
        current.reset(); // one data module at a time
        current = std::make_unique<FilterWorld>(rows);
        currentRows = rows;
    }
    return *current;
}

void Filter_BuildQuery(benchmark::State& state) {
    FilterWorld& w = world(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.dm->BuildFilterQuery());
}

// Runs SQL on the data module's contact database.
void runSql(FilterWorld& w, const QString& sql) {
    TnxQuery q;
    q.SetDatabase(w.dm->contactDB);
    q.SetScriptMode(true);
    q.SetSQLText(sql);
    q.ExecSQL();
}

// A long hand-written filter text against many expressions: the expansion's own cost. The
// expressions it adds go again afterwards, so that every later benchmark (and the next
// repetition of this one) expands against the installation's own expressions alone.
void Filter_ParseExpressions(benchmark::State& state) {
    FilterWorld& w = world(10);
    const int expressions = static_cast<int>(state.range(0));
    const QString removeAdded = QStringLiteral("DELETE FROM Expressions WHERE Identifier LIKE 'BenchExpr%';");
    runSql(w, removeAdded);
    runSql(w, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Expressions (Identifier, DisplayName, Expression) SELECT "
                             "'BenchExpr' || i, 'Expression ' || i, 'COALESCE(Surname, ''' || i || ''')' "
                             "FROM n;")
                  .arg(expressions));
    QString text = QStringLiteral("SELECT\r\nSeqNo,\r\n");
    for (int i = 1; i <= 100; ++i)
        text += QStringLiteral("BenchExpr%1,\r\n").arg(i % expressions + 1);
    text += QStringLiteral("FullName\r\nFROM Contact\r\nWHERE\r\n");
    for (int i = 1; i <= 100; ++i)
        text += QStringLiteral("BenchExpr%1 <> 'x' AND\r\n").arg(i % expressions + 1);
    text += QStringLiteral("True\r\nORDER BY\r\nFullName\r\n");
    w.dm->tblExprs->Open();
    w.dm->tblExprs->Refresh();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.dm->ParseExpressions(text, true));
    state.counters["chars"] = double(text.size());
    runSql(w, removeAdded);
    w.dm->tblExprs->Refresh();
}

void Filter_OpenGrid(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.dm->qryContact->SetSQLText(w.dm->BuildFilterQuery());
        if (!w.dm->qryContact->Refresh())
            state.SkipWithError("the filter did not open");
        benchmark::DoNotOptimize(w.dm->qryContact->FieldByName(QStringLiteral("Mobile"))->AsString());
    }
}

// A grid the size of the main window's, shown and exposed, with a data source on `dataSet`
// (not yet attached).
struct ShownGrid {
    explicit ShownGrid(TDataSet* dataSet) {
        window.resize(1000, 500);
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 1000, 500);
        window.show();
        for (int i = 0; i < 100 && !window.windowHandle()->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        source.SetDataSet(dataSet);
    }
    QWidget window;
    TDBGrid* grid = nullptr;
    TDataSource source;
};

// The filter chosen in the main window: its SQL built, the grid query opened on it and the first
// screen of a grid the size of the main window's painted.
void Filter_ChooseFirstScreen(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    ShownGrid shown(w.dm->qryContact);
    TDBGrid* grid = shown.grid;
    TDataSource& source = shown.source;
    int fetched = 0;
    for (auto _ : state) {
        w.dm->qryContact->SetSQLText(w.dm->BuildFilterQuery());
        if (!w.dm->qryContact->Refresh()) {
            state.SkipWithError("the filter did not open");
            break;
        }
        grid->SetDataSource(&source);
        grid->viewport()->repaint();
        fetched = w.dm->qryContact->RowsFetched();
        state.PauseTiming();
        grid->SetDataSource(nullptr);
        w.dm->qryContact->Close();
        state.ResumeTiming();
    }
    state.counters["rows_fetched"] = fetched;
}

// The data module's share of choosing the filter: its SQL built and the grid query opened on its
// first rows, with no grid.
void Filter_ChooseFirstRows(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.dm->qryContact->SetSQLText(w.dm->BuildFilterQuery());
        if (!w.dm->qryContact->Refresh()) {
            state.SkipWithError("the filter did not open");
            break;
        }
        benchmark::DoNotOptimize(w.dm->qryContact->RowsFetched());
        state.PauseTiming();
        w.dm->qryContact->Close();
        state.ResumeTiming();
    }
}

// The grid's share: the first screen of the open filter painted again, the rows already held.
// Painting the same screen of text is the floor under choosing a filter that no fetch path
// can go below.
void Grid_PaintFirstScreen(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    ShownGrid shown(w.dm->qryContact);
    TDBGrid* grid = shown.grid;
    TDataSource& source = shown.source;
    w.dm->qryContact->SetSQLText(w.dm->BuildFilterQuery());
    if (!w.dm->qryContact->Refresh()) {
        state.SkipWithError("the filter did not open");
        return;
    }
    grid->SetDataSource(&source);
    grid->viewport()->repaint();
    for (auto _ : state)
        grid->viewport()->repaint();
    state.counters["rows_fetched"] = w.dm->qryContact->RowsFetched();
    grid->SetDataSource(nullptr);
    w.dm->qryContact->Close();
}

// Plain SQLite on the same file: the same SQL prepared and its first screen of rows read.
void Sqlite_FilterFirstScreen(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    const QByteArray sql = w.dm->BuildFilterQuery().toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(w.DatabaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        state.SkipWithError("the database file does not open");
        sqlite3_close(db);
        return;
    }
    std::size_t chars = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        const int columns = sqlite3_column_count(st);
        for (int row = 0; row < TDataSet::FirstBlockSize && sqlite3_step(st) == SQLITE_ROW; ++row)
            for (int i = 0; i < columns; ++i)
                if (sqlite3_column_text(st, i))
                    chars += std::size_t(sqlite3_column_bytes(st, i));
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(chars);
    sqlite3_close(db);
}

void Filter_TagAll(benchmark::State& state) {
    FilterWorld& w = world(static_cast<int>(state.range(0)));
    w.dm->qryContact->SetSQLText(w.dm->BuildFilterQuery());
    w.dm->qryContact->Refresh();
    bool tag = true;
    for (auto _ : state) {
        w.dm->TagUnTagFilteredData(tag);
        tag = !tag;
    }
}

} // namespace

BENCHMARK(Filter_BuildQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_ParseExpressions)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_OpenGrid)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_ChooseFirstScreen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_ChooseFirstRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_PaintFirstScreen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_FilterFirstScreen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_TagAll)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-filterquerybench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(argc, argv,
                         {{"choosing a filter over 100,000 contacts", "Filter_ChooseFirstScreen/100000",
                           "Sqlite_FilterFirstScreen/100000", 0},
                          {"  of which the data module's first rows", "Filter_ChooseFirstRows/100000",
                           "Sqlite_FilterFirstScreen/100000", 2.0},
                          {"  of which painting the first screen", "Grid_PaintFirstScreen/100000",
                           "Sqlite_FilterFirstScreen/100000", 0}});
    current.reset();
    return 0;
}
