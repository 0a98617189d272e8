// What a user waits for when a saved filter is chosen and used: its SQL built with the field
// expressions expanded, the grid opened on it over many contacts, and every contact of the
// filter tagged. Runs on Rosterly's data module over this machine's own installation.
#include "BenchSupport.h"

#include "Rosterly/CRDataModule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
        TnxQuery make;
        make.SetDatabase(dm->contactDB);
        make.SetScriptMode(true);
        make.SetSQLText(
            QStringLiteral("DELETE FROM Contact;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO Contact (Ident, Firstname, Surname, Mobile, Email) SELECT i, "
                           "'First' || (i % 97), 'Surname' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE "
                           "'04' || i END, 'p' || i || '@example.org' FROM n;")
                .arg(rows));
        make.ExecSQL();
        dm->tblFilterSQL->Open();
        dm->tblFilterSQL->Locate(QStringLiteral("ID"), 2);
        dm->qryContact->SetDefaultSQL(QStringLiteral("SELECT * FROM Contact ORDER BY Ident"));
    }
};

void Filter_BuildQuery(benchmark::State& state) {
    FilterWorld world(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.dm->BuildFilterQuery());
}

// A long hand-written filter text against many expressions: the expansion's own cost.
void Filter_ParseExpressions(benchmark::State& state) {
    FilterWorld world(10);
    const int expressions = static_cast<int>(state.range(0));
    TnxQuery add;
    add.SetDatabase(world.dm->contactDB);
    add.SetScriptMode(true);
    add.SetSQLText(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Expressions (Identifier, DisplayName, Expression) SELECT "
                       "'Expr' || i, 'Expression ' || i, 'COALESCE(Surname, ''' || i || ''')' FROM n;")
            .arg(expressions));
    add.ExecSQL();
    QString text = QStringLiteral("SELECT\r\nSeqNo,\r\n");
    for (int i = 1; i <= 100; ++i)
        text += QStringLiteral("Expr%1,\r\n").arg(i % expressions + 1);
    text += QStringLiteral("FullName\r\nFROM Contact\r\nWHERE\r\n");
    for (int i = 1; i <= 100; ++i)
        text += QStringLiteral("Expr%1 <> 'x' AND\r\n").arg(i % expressions + 1);
    text += QStringLiteral("True\r\nORDER BY\r\nFullName\r\n");
    world.dm->tblExprs->Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.dm->ParseExpressions(text, true));
    state.counters["chars"] = double(text.size());
}

void Filter_OpenGrid(benchmark::State& state) {
    FilterWorld world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.dm->qryContact->SetSQLText(world.dm->BuildFilterQuery());
        if (!world.dm->qryContact->Refresh())
            state.SkipWithError("the filter did not open");
        benchmark::DoNotOptimize(world.dm->qryContact->FieldByName(QStringLiteral("Mobile"))->AsString());
    }
}

void Filter_TagAll(benchmark::State& state) {
    FilterWorld world(static_cast<int>(state.range(0)));
    world.dm->qryContact->SetSQLText(world.dm->BuildFilterQuery());
    world.dm->qryContact->Refresh();
    bool tag = true;
    for (auto _ : state) {
        world.dm->TagUnTagFilteredData(tag);
        tag = !tag;
    }
}

} // namespace

BENCHMARK(Filter_BuildQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_ParseExpressions)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_OpenGrid)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_TagAll)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-filterquerybench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
