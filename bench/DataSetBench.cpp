// What users wait for when they browse contacts: open a table of 100,000 contacts and show its
// first rows, scroll to the last row (also of 1,000,000 contacts), Locate a surname, apply a LIKE
// filter - through the data sets over the same-machine transport, and the same work done with
// plain SQLite on the same file. Scrolling reports, measured after its timed runs, the memory per
// cached row against the row's text size (goal: at most 2). Also the distinct mobile numbers of
// every contact, as the SMS window gathers the numbers of a filter, and saving one edited contact.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Library/cvDataSetUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/LocalEngine.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// A smoke run works on a tenth and a fiftieth of the contacts: it shows the work runs, not its
// speed.
const int Contacts = bench::SmokeRun() ? 10000 : 100000;
const int ManyContacts = bench::SmokeRun() ? 20000 : 1000000;
// The surname Locate looks for: nine tenths down the table.
const char* const LocatedSurname = bench::SmokeRun() ? "surname9000" : "surname90000";
constexpr int FirstRows = 30;

struct World {
    QString folder;
    std::unique_ptr<TnxSharedMemoryTransport> transport;
    std::unique_ptr<TnxRemoteServerEngine> engine;
    std::unique_ptr<TnxSession> session;
    std::unique_ptr<TnxDatabase> db;    // 100,000 contacts
    std::unique_ptr<TnxDatabase> bigDb; // 1,000,000 contacts, made when first asked for
    sqlite3* plain = nullptr;
    sqlite3* bigPlain = nullptr;
};

World* world = nullptr;

World& get() {
    if (world)
        return *world;
    world = new World;
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-bench-XXXXXX");
    world->folder = dir.path() + "/data";
    world->transport = std::make_unique<TnxSharedMemoryTransport>();
    world->transport->SetDataFolder(world->folder);
    world->transport->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    world->engine = std::make_unique<TnxRemoteServerEngine>();
    world->engine->SetTransport(world->transport.get());
    world->session = std::make_unique<TnxSession>();
    world->session->SetServerEngine(world->engine.get());
    world->db = std::make_unique<TnxDatabase>();
    world->db->SetSession(world->session.get());
    world->db->SetAliasName("rlContact");
    bench::FillContacts(*world->db, Contacts);
    sqlite3_open_v2(QFile::encodeName(world->folder + "/rlContact.db").constData(), &world->plain,
                    SQLITE_OPEN_READONLY, nullptr);
    return *world;
}

/// The database and the plain handle on the file that hold `contacts` contacts.
std::pair<TnxDatabase*, sqlite3*> contactsOf(int contacts) {
    World& w = get();
    if (contacts == Contacts)
        return {w.db.get(), w.plain};
    if (!w.bigDb) {
        w.bigDb = std::make_unique<TnxDatabase>();
        w.bigDb->SetSession(w.session.get());
        w.bigDb->SetAliasName("rlPrivate");
        bench::FillContacts(*w.bigDb, ManyContacts);
        sqlite3_open_v2(QFile::encodeName(w.folder + "/rlPrivate.db").constData(), &w.bigPlain,
                        SQLITE_OPEN_READONLY, nullptr);
    }
    return {w.bigDb.get(), w.bigPlain};
}

// Reads every field of the current row as text, as a grid row shows it.
std::size_t showRow(TDataSet& ds) {
    std::size_t n = 0;
    for (int i = 0; i < ds.FieldCount(); ++i)
        n += std::size_t(ds.Fields(i)->AsString().size());
    return n;
}

// The same for a plain SQLite row: every column as the text a grid cell shows.
std::size_t showSqliteRow(sqlite3_stmt* st) {
    std::size_t n = 0;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        n += t ? std::size_t(QString::fromUtf8(t, sqlite3_column_bytes(st, i)).size()) : 0;
    }
    return n;
}

void DataSet_OpenAndShowFirstRows(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        TnxTable t;
        t.SetDatabase(w.db.get());
        t.SetTableName("CONTACT");
        t.Open();
        std::size_t n = 0;
        for (int i = 0; i < FirstRows && !t.Eof(); ++i, t.Next())
            n += showRow(t);
        benchmark::DoNotOptimize(n);
    }
}

void Sqlite_OpenAndShowFirstRows(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, "SELECT rowid, * FROM CONTACT", -1, &st, nullptr);
        std::size_t n = 0;
        for (int i = 0; i < FirstRows && sqlite3_step(st) == SQLITE_ROW; ++i)
            n += showSqliteRow(st);
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(n);
    }
}

void DataSet_ScrollToLast(benchmark::State& state) {
    TnxDatabase* db = contactsOf(int(state.range(0))).first;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TnxTable>();
        t->SetDatabase(db);
        t->SetTableName("CONTACT");
        state.ResumeTiming();
        t->Open();
        t->Last();
        benchmark::DoNotOptimize(showRow(*t));
        state.PauseTiming();
        t.reset(); // letting the rows go is not part of scrolling
        state.ResumeTiming();
    }
    // Memory, outside the timed runs: what the cached rows hold against their text.
    TnxTable t;
    t.SetDatabase(db);
    t.SetTableName("CONTACT");
    ::malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    t.Open();
    t.Last();
    const std::size_t after = mallinfo2().uordblks;
    const double perRow = double(after - before) / t.RecordCount();
    std::size_t text = 0;
    for (t.First(); !t.Eof() && t.RecNo() <= 1000; t.Next())
        for (int i = 0; i < t.FieldCount(); ++i)
            text += std::size_t(t.Fields(i)->AsString().toUtf8().size());
    const double textPerRow = double(text) / 1000;
    state.counters["bytes_per_cached_row"] = perRow;
    state.counters["text_bytes_per_row"] = textPerRow;
    state.counters["memory_ratio"] = perRow / textPerRow;
}

void Sqlite_ScrollToLast(benchmark::State& state) {
    sqlite3* plain = contactsOf(int(state.range(0))).second;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(plain, "SELECT rowid, * FROM CONTACT", -1, &st, nullptr);
        std::size_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += showSqliteRow(st); // every row read, as a data set reads the rows it keeps
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(n);
    }
}

void DataSet_LocateSurname(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TnxTable>();
        t->SetDatabase(w.db.get());
        t->SetTableName("CONTACT");
        t->Open();
        state.ResumeTiming();
        if (!t->Locate("SURNAME", LocatedSurname, loCaseInsensitive))
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(showRow(*t));
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

void Sqlite_LocateSurname(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, "SELECT rowid, * FROM CONTACT WHERE SURNAME = ?1 COLLATE NOCASE LIMIT 1",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, LocatedSurname, -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(showSqliteRow(st));
        sqlite3_finalize(st);
    }
}

void DataSet_LikeFilter(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        TnxTable t;
        t.SetDatabase(w.db.get());
        t.SetTableName("CONTACT");
        t.SetFilter("SURNAME LIKE 'SURNAME9999%' IGNORE CASE");
        t.SetFiltered(true);
        t.Open();
        if (t.RecordCount() != 11)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(showRow(t));
    }
}

void Sqlite_LikeFilter(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, "SELECT rowid, * FROM CONTACT WHERE SURNAME LIKE 'SURNAME9999%'", -1, &st,
                           nullptr);
        int n = 0;
        std::size_t shown = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            shown += showSqliteRow(st), ++n;
        sqlite3_finalize(st);
        if (n != 11)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(shown);
    }
}

void DataSet_UniqueMobiles(benchmark::State& state) {
    World& w = get();
    TnxTable t;
    t.SetDatabase(w.db.get());
    t.SetTableName("CONTACT");
    t.Open();
    for (auto _ : state) {
        QStringList numbers;
        LoadStringsFromDataSet(numbers, &t, "MOBILE", true);
        if (numbers.size() != Contacts)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(numbers);
    }
}

// Saving one contact the user edited: Edit takes its record lock in the data folder's lock table
// (seen by every process on the folder), Post checks it and writes the row back.
void DataSet_EditAndPost(benchmark::State& state) {
    World& w = get();
    TnxTable t;
    t.SetDatabase(w.db.get());
    t.SetTableName("CONTACT");
    t.Open();
    int n = 0;
    for (auto _ : state) {
        t.Edit();
        t.FieldByName("NOTES")->SetAsString(QString("Called back, round %1.").arg(++n));
        t.Post();
    }
}

BENCHMARK(DataSet_OpenAndShowFirstRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_OpenAndShowFirstRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(DataSet_ScrollToLast)->Arg(Contacts)->Arg(ManyContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_ScrollToLast)->Arg(Contacts)->Arg(ManyContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_LocateSurname)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_LocateSurname)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_LikeFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_LikeFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_UniqueMobiles)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSet_EditAndPost)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A private home: the same-machine transport reads (and on first use makes) the deployment
    // settings there; the benchmark never touches the real ones.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-bench-home-XXXXXX");
    bench::UsePrivateHome(home);
    QCoreApplication app(argc, argv);
    bench::RunWithRatios(
        argc, argv,
        {{"open and show the first rows", "DataSet_OpenAndShowFirstRows", "Sqlite_OpenAndShowFirstRows"},
         {"scroll to the last of 100,000", "DataSet_ScrollToLast/100000", "Sqlite_ScrollToLast/100000"},
         // Within the goal in every repetition, not only in the median one.
         {"scroll to the last of 1,000,000", "DataSet_ScrollToLast/1000000", "Sqlite_ScrollToLast/1000000", 2,
          false, true},
         {"Locate a surname, of WHERE ... LIMIT 1", "DataSet_LocateSurname", "Sqlite_LocateSurname", 3},
         {"LIKE ... IGNORE CASE filter", "DataSet_LikeFilter", "Sqlite_LikeFilter"}});
    if (world) {
        sqlite3_close(world->plain);
        sqlite3_close(world->bigPlain);
        world->bigDb.reset();
        world->db.reset();
        world->session.reset();
        delete world;
    }
    return 0;
}
