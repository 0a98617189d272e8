// What users wait for when a contact grid opens: a grid on a table of 1,000 and of 100,000
// contacts, shown and painted for the first time (this must not grow with the table: rows
// come in blocks as they are scrolled to), and the scroll from the first to the last screen
// of 100,000 rows, against plain SQLite reading every row of the same file; and a grid over a
// filter's query on the 100,000 contacts to its first screen painted, against a bare Qt table
// view over Qt's own SQLite driver running the same SQL on the same file in a grid of the same
// size (goal: at most its time; painting a screen of text is most of either), and the data
// set's share, the query opened on its first rows, against plain SQLite returning the first
// screen of rows of the same SQL (goal: at most twice its time). Under Qt's offscreen platform,
// through the same-machine transport.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transport.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

struct World {
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    std::unique_ptr<TnxSharedMemoryTransport> transport;
    std::unique_ptr<TnxRemoteServerEngine> engine;
    std::unique_ptr<TnxSession> session;
    std::unique_ptr<TnxDatabase> small; // rlPrivate: 1,000 contacts
    std::unique_ptr<TnxDatabase> large; // rlContact: 100,000 contacts
    sqlite3* plain = nullptr;           // the large one, read by SQLite alone
};

World* world = nullptr;

World& get() {
    if (world)
        return *world;
    world = new World;
    world->dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/corvane-gridbench-XXXXXX");
    const QString folder = world->dir->path() + "/data";
    world->folder = folder;
    world->transport = std::make_unique<TnxSharedMemoryTransport>();
    world->transport->SetDataFolder(folder);
    world->transport->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    world->engine = std::make_unique<TnxRemoteServerEngine>();
    world->engine->SetTransport(world->transport.get());
    world->session = std::make_unique<TnxSession>();
    world->session->SetServerEngine(world->engine.get());
    const auto open = [](const char* alias, int contacts) {
        auto db = std::make_unique<TnxDatabase>();
        db->SetSession(world->session.get());
        db->SetAliasName(alias);
        bench::FillContacts(*db, contacts);
        return db;
    };
    world->small = open("rlPrivate", 1000);
    world->large = open("rlContact", 100000);
    sqlite3_open_v2(QFile::encodeName(folder + "/rlContact.db").constData(), &world->plain,
                    SQLITE_OPEN_READONLY, nullptr);
    return *world;
}

// A window with a grid over CONTACT, the size of a contact list on a laptop screen.
struct GridWindow {
    explicit GridWindow(TnxDatabase* db) {
        table.SetDatabase(db);
        table.SetTableName("CONTACT");
        window.resize(1000, 700);
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 1000, 700);
        window.show();
        // The window is on the screen before the clock starts; what is timed is the grid.
        for (int i = 0; i < 100 && !window.windowHandle()->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    /// Opens the table, shows the grid and paints its first screen.
    void openAndPaint() {
        table.Open();
        source.SetDataSet(&table);
        grid->SetDataSource(&source);
        grid->viewport()->repaint();
    }
    void close() {
        grid->SetDataSource(nullptr);
        source.SetDataSet(nullptr);
        table.Close();
    }
    TnxTable table;
    TDataSource source;
    QWidget window;
    TDBGrid* grid;
};

void Grid_FirstScreen(benchmark::State& state) {
    World& w = get();
    TnxDatabase* db = state.range(0) == 1000 ? w.small.get() : w.large.get();
    GridWindow g(db);
    int fetched = 0;
    int paints = 0;
    for (auto _ : state) {
        const int before = g.grid->PaintCount();
        g.openAndPaint();
        paints = g.grid->PaintCount() - before;
        fetched = g.table.RowsFetched();
        state.PauseTiming();
        g.close();
        state.ResumeTiming();
    }
    state.counters["rows_fetched_at_first_paint"] = fetched;
    state.counters["paints"] = paints;
}

// A saved filter's SQL as the main window runs it: its columns, conditions and order.
const char* const kFilterSql = "SELECT SeqNo, FIRSTNAME, SURNAME, COMPANY, CITY, MOBILE FROM CONTACT "
                               "WHERE COUNTRY = 'Australia' AND MOBILE <> '' ORDER BY SURNAME";

void Grid_FilterFirstScreen(benchmark::State& state) {
    World& w = get();
    GridWindow g(w.large.get());
    TnxQuery query;
    query.SetDatabase(w.large.get());
    query.SetReadOnly(true);
    query.SetSQLText(QString::fromLatin1(kFilterSql));
    int fetched = 0;
    for (auto _ : state) {
        query.Open();
        g.source.SetDataSet(&query);
        g.grid->SetDataSource(&g.source);
        g.grid->viewport()->repaint();
        fetched = query.RowsFetched();
        state.PauseTiming();
        g.grid->SetDataSource(nullptr);
        g.source.SetDataSet(nullptr);
        query.Close();
        state.ResumeTiming();
    }
    state.counters["rows_fetched_at_first_paint"] = fetched;
}

// The data set's share of the filter grid: the query opened on its first rows, with no grid.
void DataSet_FilterFirstRows(benchmark::State& state) {
    World& w = get();
    TnxQuery query;
    query.SetDatabase(w.large.get());
    query.SetReadOnly(true);
    query.SetSQLText(QString::fromLatin1(kFilterSql));
    for (auto _ : state) {
        query.Open();
        benchmark::DoNotOptimize(query.RowsFetched());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
}

// The same filter in a bare Qt table view over QSqlQueryModel (Qt's SQLite driver) on the same
// file, in a window of the grid's size: the query run and the first screen painted.
void QtView_FilterFirstScreen(benchmark::State& state) {
    World& w = get();
    const QString connection = QStringLiteral("qt-peer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(w.folder + "/rlContact.db");
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            state.SkipWithError("Qt's SQLite driver does not open the file (package libqt6sql6-sqlite)");
        } else {
            QWidget window;
            window.resize(1000, 700);
            auto* view = new QTableView(&window);
            view->setGeometry(0, 0, 1000, 700);
            window.show();
            for (int i = 0; i < 100 && !window.windowHandle()->isExposed(); ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            int rows = 0;
            for (auto _ : state) {
                QSqlQueryModel model;
                model.setQuery(QString::fromLatin1(kFilterSql), db);
                view->setModel(&model);
                view->viewport()->repaint();
                rows = model.rowCount();
                state.PauseTiming();
                view->setModel(nullptr);
                state.ResumeTiming();
            }
            state.counters["rows_fetched_at_first_paint"] = rows;
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

void Sqlite_FilterFirstScreen(benchmark::State& state) {
    World& w = get();
    std::size_t chars = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, kFilterSql, -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        for (int row = 0; row < TDataSet::FirstBlockSize && sqlite3_step(st) == SQLITE_ROW; ++row)
            for (int i = 0; i < columns; ++i)
                if (sqlite3_column_text(st, i))
                    chars += std::size_t(sqlite3_column_bytes(st, i));
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(chars);
}

void Grid_ScrollToLastScreen(benchmark::State& state) {
    World& w = get();
    GridWindow g(w.large.get());
    int rows = 0;
    for (auto _ : state) {
        g.openAndPaint();
        QScrollBar* bar = g.grid->verticalScrollBar();
        // The user drags the bar to its end again and again until the last rows came.
        for (int step = 0; step < 10000 && g.grid->Model()->canFetchMore(QModelIndex()); ++step) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        bar->setValue(bar->maximum());
        g.grid->viewport()->repaint();
        rows = g.grid->Model()->rowCount();
        state.PauseTiming();
        g.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// The data set alone fetching every row, for the grid's own share of the scroll.
void DataSet_FetchAllRows(benchmark::State& state) {
    World& w = get();
    TnxTable table;
    table.SetDatabase(w.large.get());
    table.SetTableName("CONTACT");
    for (auto _ : state) {
        table.Open();
        while (table.FetchNextBlock()) {
        }
        benchmark::DoNotOptimize(table.RowsFetched());
        state.PauseTiming();
        table.Close();
        state.ResumeTiming();
    }
}

void Sqlite_ReadAllRows(benchmark::State& state) {
    World& w = get();
    std::size_t chars = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, "SELECT * FROM CONTACT", -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i)
                if (const unsigned char* t = sqlite3_column_text(st, i))
                    chars += std::size_t(sqlite3_column_bytes(st, i)) + (t[0] != 0);
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(chars);
}

BENCHMARK(Grid_FirstScreen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_FilterFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_FilterFirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(QtView_FilterFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_FilterFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_ScrollToLastScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_FetchAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_ReadAllRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A private home: the same-machine transport reads (and on first use makes) the deployment
    // settings there; the benchmark never touches the real ones.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-gridbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::RunWithRatios(
        argc, argv,
        {{"filter grid, first screen of 100,000, of a bare Qt view", "Grid_FilterFirstScreen",
          "QtView_FilterFirstScreen", 1.0},
         {"filter grid, first screen of 100,000, of SQLite", "Grid_FilterFirstScreen",
          "Sqlite_FilterFirstScreen", 0},
         {"filter's first rows (data path), of SQLite", "DataSet_FilterFirstRows", "Sqlite_FilterFirstScreen",
          2.0},
         {"grid scroll to the last of 100,000", "Grid_ScrollToLastScreen", "Sqlite_ReadAllRows", 0}});
    if (world) {
        sqlite3_close(world->plain);
        world->small.reset();
        world->large.reset();
        world->session.reset();
        delete world;
    }
    return 0;
}
