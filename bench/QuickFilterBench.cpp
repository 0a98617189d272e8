// What a user waits for while typing into the quick filter: each keystroke rebuilds the
// filter and the grid query shows its first rows again, over a table of many contacts.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchSupport.h"

#include "Library/cvaneDataSetFilter.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Members are built in declaration order and destroyed in reverse, so the database goes before the
// session, engine, transport and folder it uses.
struct Contacts {
    QTemporaryDir folder;
    TnxSharedMemoryTransport transport;
    TnxRemoteServerEngine engine;
    TnxSession session;
    TnxDatabase database;

    // The constructor links transport, engine, session and database in that order before opening,
    // then creates and fills the People table in one script.
    explicit Contacts(int rows) {
        transport.SetDataFolder(folder.path());
        transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
        engine.SetTransport(&transport);
        session.SetServerEngine(&engine);
        database.SetSession(&session);
        database.SetAliasName(QStringLiteral("rlPrivate"));
        database.Open();
        TnxQuery make;
        make.SetDatabase(&database);
        make.SetScriptMode(true);
        // With rows = 1000 the rows get Surname1 to Surname1000, First0 to First96 (i % 97) and
        // Company 1 to Company 1000 (i % 1013 never wraps below 1013 rows).
        make.SetSQLText(
            QStringLiteral(
                "CREATE TABLE People (SeqNo INTEGER PRIMARY KEY AUTOINCREMENT, Surname VARCHAR(40), "
                "Firstname VARCHAR(40), Company VARCHAR(80));"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO People (Surname, Firstname, Company) SELECT 'Surname' || i, 'First' || (i % "
                "97), "
                "'Company ' || (i % 1013) FROM n;")
                .arg(rows));
        make.ExecSQL();
    }
};

void QuickFilter_Keystroke(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Contacts contacts(rows);
    TnxQuery grid;
    grid.SetDatabase(&contacts.database);
    grid.SetSQLText(QStringLiteral("SELECT * FROM People ORDER BY SeqNo"));
    // The grid query is open on the whole table before the filter is bound to it through the data
    // source.
    grid.Open();
    TDataSource source;
    source.SetDataSet(&grid);
    TLMDEdit edit;
    TcvaneDataSetFilter filter;
    filter.SetDataSource(&source);
    // The edit is the filter's control: the timed loop changes only its text, so each SetText is
    // what applies a new filter.
    filter.SetFilterCtrl(&edit);
    filter.SetFilterFields(
        {QStringLiteral("Surname"), QStringLiteral("Firstname"), QStringLiteral("Company")});
    // Successive prefixes as a user types them; the last one holds words that match different
    // filter fields.
    const QStringList typed = {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("com"),
                               QStringLiteral("company 1"), QStringLiteral("company 10 first5")};
    for (auto _ : state) {
        for (const QString& text : typed) {
            edit.SetText(text);
            grid.First();
            // Reading the first row's Surname makes the filtered query actually deliver that row.
            benchmark::DoNotOptimize(grid.FieldByName(QStringLiteral("Surname"))->AsString());
        }
        // Clearing the text returns the grid to all rows, so every iteration starts from the same
        // unfiltered state.
        edit.SetText(QString());
    }
    // Inverted rate gives the time per keystroke, five keystrokes per iteration.
    state.counters["per_keystroke"] =
        benchmark::Counter(double(typed.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Two table sizes show how the keystroke cost grows with the number of contacts.
BENCHMARK(QuickFilter_Keystroke)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private home: the same-machine transport may read deployment settings there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-filterbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
