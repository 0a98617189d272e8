// The engine against plain SQLite on the same file: a sorted SELECT over 100,000 contacts read
// to the end, both walking the same index (goal: within 1.25 of plain SQLite), a filtered count
// and 10,000 single-row updates (goals: within 1.10), and maintenance row 4, the postal
// addresses, as the window runs it (goal: within 1.5). Plain
// SQLite reads every value as the engine does (into a QVariant), so the difference is the engine's own cost:
// the dialect translation, the authorizer, the registered functions and the locale-aware collation.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/MaintenanceFrm.h"
#include "Rosterly/content/PostalAddressScript.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/TextCollationStamp.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace corvane::dbengine;

namespace {

// A smoke run works on a tenth of the contacts: it shows the work runs, not its speed.
const int kContacts = bench::SmokeRun() ? 10000 : 100000;
const int kUpdates = bench::SmokeRun() ? 1000 : 10000; // by SeqNo, every seventh contact

struct Data {
    QTemporaryDir dir;
    std::unique_ptr<Installation> installation;
    sqlite3* plain = nullptr;

    Data() {
        qputenv("CORVANE_LOOPBACK_ONLY", "1");
        installation = std::make_unique<Installation>(dir.path() + QStringLiteral("/data"));
        InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.FillSample = false;
        installation->Ensure(options);
        sqlite3_open_v2(installation->FilePath(QStringLiteral("rlContact")).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
        // The contact indexes sort in the engine's collation: a writer must have it.
        corvane::dbengine::RegisterSqlFunctions(plain);
        corvane::dbengine::TextCollationStamp::UseStoredCollation(plain);
        sqlite3_exec(plain, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(plain, 10000);
        static const char* const surnames[] = {"Smith",  "jones",   "Williams", "brown",    "Élan",
                                               "Nguyen", "O'Brien", "Anderson", "Thompson", "Walker",
                                               "Müller", "Garcia",  "Robinson"};
        static const char* const countries[] = {"AUSTRALIA", "GERMANY", "FRANCE", "USA", "UNITED KINGDOM"};
        sqlite3_exec(plain, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            plain,
            "INSERT INTO CONTACT (Ident, FIRSTNAME, SURNAME, COMPANY, MOBILE, EMAIL, CITY, COUNTRY, "
            "NOTES, USER_TAG) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            -1, &st, nullptr);
        for (int i = 1; i <= kContacts; ++i) {
            const QByteArray first = QByteArray("First") + QByteArray::number(i % 997);
            const QByteArray last = QByteArray(surnames[i % 13]) + QByteArray::number(i % 101);
            const QByteArray company = QByteArray("Company ") + QByteArray::number(i % 3001);
            const QByteArray mobile = QByteArray("0491 570 ") + QByteArray::number(i % 1000);
            const QByteArray email = first.toLower() + "@example.com";
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, first.constData(), first.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, last.constData(), last.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, company.constData(), company.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, mobile.constData(), mobile.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 6, email.constData(), email.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, "Sydney", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 8, countries[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 9, "A few words of notes about this contact.", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 10, i % 7 == 0);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~Data() { sqlite3_close_v2(plain); }
};

Data& data() {
    static Data d;
    return d;
}

// Reads a value and collects the row as a client does (the engine hands out the same).
QVariant plainValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    }
}

std::int64_t plainRows(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(data().plain, sql, -1, &st, nullptr);
    std::int64_t n = 0;
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVector<QVariant> row;
        row.reserve(cols);
        for (int i = 0; i < cols; ++i) {
            row.push_back(plainValue(st, i));
        }
        benchmark::DoNotOptimize(row);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

std::int64_t engineRows(Connection& c, const QString& sql) {
    auto st = c.Prepare(sql);
    std::int64_t n = 0;
    while (st->Next()) {
        benchmark::DoNotOptimize(st->Row());
        ++n;
    }
    return n;
}

// The engine sorts text with its locale-aware collation and walks the contact index built in it;
// the plain peer asks for the same collation (registered on its connection as the engine
// registers it), so both walk the same index. The plans are printed once to show it.
const char* const kPlainSorted = "SELECT * FROM Contact ORDER BY SURNAME COLLATE cv_text";
const QString kEngineSorted = QStringLiteral("SELECT * FROM Contact ORDER BY SURNAME");

void printPlan(sqlite3* db, const char* who, const char* sql) {
    const QByteArray explain = QByteArray("EXPLAIN QUERY PLAN ") + sql;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, explain.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::printf("plan of %s: %s\n", who, sqlite3_errmsg(db));
        return;
    }
    std::printf("plan of %s (%s):\n", who, sql);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

void printSortedPlans() {
    static bool printed = false;
    if (printed)
        return;
    printed = true;
    printPlan(data().plain, "plain SQLite", kPlainSorted);
    // The engine's text as it runs it, from the statement it prepared.
    Connection c(*data().installation, QStringLiteral("rlContact"));
    auto st = c.Prepare(kEngineSorted);
    for (sqlite3_stmt* p = sqlite3_next_stmt(c.Handle(), nullptr); p; p = sqlite3_next_stmt(c.Handle(), p)) {
        const QByteArray sql = sqlite3_sql(p);
        if (sql.contains("ORDER BY"))
            printPlan(data().plain, "the engine", sql.constData());
    }
    std::fflush(stdout);
}

void SortedSelect_PlainSameIndex(benchmark::State& state) {
    printSortedPlans();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainRows(kPlainSorted));
    }
}
BENCHMARK(SortedSelect_PlainSameIndex)->Unit(benchmark::kMillisecond);

void SortedSelect_Engine(benchmark::State& state) {
    printSortedPlans();
    Connection c(*data().installation, QStringLiteral("rlContact"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(engineRows(c, kEngineSorted));
    }
}
BENCHMARK(SortedSelect_Engine)->Unit(benchmark::kMillisecond);

void FilteredCount_Plain(benchmark::State& state) {
    data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            plainRows("SELECT COUNT(*) FROM Contact WHERE SURNAME LIKE '%son%' AND USER_TAG = 0"));
    }
}
BENCHMARK(FilteredCount_Plain)->Unit(benchmark::kMillisecond);

void FilteredCount_Engine(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(engineRows(
            c,
            QStringLiteral(
                "SELECT COUNT(*) FROM Contact WHERE SURNAME LIKE '%son%' IGNORE CASE AND USER_TAG = False")));
    }
}
BENCHMARK(FilteredCount_Engine)->Unit(benchmark::kMillisecond);

void Updates_Plain(benchmark::State& state) {
    data();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(data().plain, "UPDATE Contact SET NOTES = ?1 WHERE SeqNo = ?2", -1, &st, nullptr);
    const QString notes = QStringLiteral("changed");
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates; ++i) {
            const QByteArray text = notes.toUtf8(); // a client's text is a QString too
            sqlite3_bind_text(st, 1, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, i * 7);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
}
BENCHMARK(Updates_Plain)->Unit(benchmark::kMillisecond);

void Updates_Engine(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    auto st = c.Prepare(QStringLiteral("UPDATE Contact SET NOTES = :Notes WHERE SeqNo = :SeqNo"));
    QVector<Param> params{{QStringLiteral("Notes"), QStringLiteral("changed")}, {QStringLiteral("SeqNo"), 0}};
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates; ++i) {
            params[1].Value = i * 7;
            st->Bind(params);
            st->Next();
        }
    }
}
BENCHMARK(Updates_Engine)->Unit(benchmark::kMillisecond);

// The write-back path data sets use: one row by key with checked values.
void Updates_EngineByKey(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates; ++i) {
            c.UpdateRow(QStringLiteral("Contact"), i * 7,
                        {{QStringLiteral("NOTES"), QStringLiteral("changed")}});
        }
    }
}
BENCHMARK(Updates_EngineByKey)->Unit(benchmark::kMillisecond);

// The server's way: every commit on the disk before it returns. A single writer pays one flush
// per commit (many writers share flushes); a tenth of the updates, so compare per update.
void Updates_EngineFullSync_Tenth(benchmark::State& state) {
    ConnectionOptions options;
    options.FullSync = true;
    Connection c(*data().installation, QStringLiteral("rlContact"), options);
    auto st = c.Prepare(QStringLiteral("UPDATE Contact SET NOTES = :Notes WHERE SeqNo = :SeqNo"));
    QVector<Param> params{{QStringLiteral("Notes"), QStringLiteral("synced")}, {QStringLiteral("SeqNo"), 0}};
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates / 10; ++i) {
            params[1].Value = i * 7;
            st->Bind(params);
            st->Next();
        }
    }
}
BENCHMARK(Updates_EngineFullSync_Tenth)->Unit(benchmark::kMillisecond);

// The commit path: 1,000 small transactions each way a session ends one. The engine's own
// calls, statements sent one by one (BEGIN, UPDATE, COMMIT) and the same over two databases.
void Commits_Engine(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    auto update = c.Prepare(QStringLiteral("UPDATE Contact SET NOTES = :Notes WHERE SeqNo = :SeqNo"));
    if (!c.Execute(QStringLiteral("SELECT 1 FROM rlPrivate.Contact")).Statements ||
        c.Execute(QStringLiteral("UPDATE rlPrivate.Contact SET NOTES = NOTES")).RowsAffected == 0)
        c.Execute(QStringLiteral("INSERT INTO rlPrivate.Contact (SURNAME) VALUES ('Bench')"));
    auto other = c.Prepare(QStringLiteral("UPDATE rlPrivate.Contact SET NOTES = :Notes"));
    auto begin = c.Prepare(QStringLiteral("BEGIN IMMEDIATE"));
    auto commit = c.Prepare(QStringLiteral("COMMIT"));
    QVector<Param> params{{QStringLiteral("Notes"), QStringLiteral("committed")},
                          {QStringLiteral("SeqNo"), 0}};
    const int way = int(state.range(0)); // 0 engine calls, 1 statements, 2 statements over two files
    for (auto _ : state) {
        for (int i = 1; i <= 1000; ++i) {
            params[1].Value = i * 7;
            if (way == 0) {
                c.StartTransaction();
            } else {
                begin->Bind({});
                begin->Next();
            }
            update->Bind(params);
            update->Next();
            if (way == 2) {
                other->Bind({params[0]});
                other->Next();
            }
            if (way == 0) {
                c.Commit();
            } else {
                commit->Bind({});
                commit->Next();
            }
        }
    }
}
BENCHMARK(Commits_Engine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The read path: 10,000 one-row reads, each a statement of its own (as a grid's look-up or a
// form's refresh reads), so what every read pays before SQLite's own step shows.
void PointReads_Plain(benchmark::State& state) {
    data();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(data().plain, "SELECT * FROM Contact WHERE SeqNo = ?1", -1, &st, nullptr);
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates; ++i) {
            sqlite3_bind_int(st, 1, i * 7);
            const int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                QVector<QVariant> row;
                row.reserve(cols);
                for (int c = 0; c < cols; ++c)
                    row.push_back(plainValue(st, c));
                benchmark::DoNotOptimize(row);
            }
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
}
BENCHMARK(PointReads_Plain)->Unit(benchmark::kMillisecond);

void PointReads_Engine(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    auto st = c.Prepare(QStringLiteral("SELECT * FROM Contact WHERE SeqNo = :SeqNo"));
    QVector<Param> params{{QStringLiteral("SeqNo"), 0}};
    for (auto _ : state) {
        for (int i = 1; i <= kUpdates; ++i) {
            params[0].Value = i * 7;
            st->Bind(params);
            while (st->Next())
                benchmark::DoNotOptimize(st->Row());
        }
    }
}
BENCHMARK(PointReads_Engine)->Unit(benchmark::kMillisecond);

// The postal-address script of the maintenance window over the 100,000 contacts: the shipped
// address formats plus one, a dozen UPDATE statements in one transaction. The engine runs the
// script as the window sends it; plain SQLite runs the same statements on the same file.
QString postalAddressScript() {
    static const QString script = [] {
        // The contacts' addresses are computed, not typed by hand.
        sqlite3_exec(data().plain, "UPDATE Contact SET Manual_Postal_Address = 0", nullptr, nullptr, nullptr);
        Connection c(*data().installation, QStringLiteral("rlCommon"));
        auto st = c.Prepare(QStringLiteral("SELECT Country, AddressFormat FROM AddressFormats ORDER BY ID"));
        QList<TAddressFormatRow> rows;
        while (st->Next())
            rows.append({st->Row().at(0).toString(), st->Row().at(1).toString()});
        rows.append({QStringLiteral("Österreich"),
                     QStringLiteral("Address || CHAR(13, 10) || Postcode || ' ' || City")});
        return BuildPostalAddressScript(rows);
    }();
    return script;
}

void PostalAddressScript_Plain(benchmark::State& state) {
    data();
    QStringList statements;
    for (const QString& part : postalAddressScript().split(QStringLiteral("\r\n\r\n")))
        if (part.startsWith(QStringLiteral("UPDATE")))
            statements << part;
    for (auto _ : state) {
        sqlite3_exec(data().plain, "BEGIN", nullptr, nullptr, nullptr);
        for (const QString& statement : statements) {
            const QByteArray sql = statement.toUtf8();
            sqlite3_exec(data().plain, sql.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(data().plain, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(PostalAddressScript_Plain)->Unit(benchmark::kMillisecond);

void PostalAddressScript_Engine(benchmark::State& state) {
    Connection c(*data().installation, QStringLiteral("rlContact"));
    const QString script = postalAddressScript();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.ExecuteScript(script));
}
BENCHMARK(PostalAddressScript_Engine)->Unit(benchmark::kMillisecond);

// Row 4 as the maintenance window runs it, which is what the user waits for (goal: within 1.5
// times plain SQLite): the script through
// the data module's utility query on the contact database, then the contact table and the grid
// refreshed, the grid back on its contact. Plain SQLite runs the same UPDATE statements on the
// same file. 100,000 contacts over the countries of the shipped formats and one more.
struct WindowWorld {
    std::unique_ptr<TdmCR> dm;
    QString script;
    QStringList statements;
    sqlite3* plain = nullptr;

    WindowWorld() {
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlPrivate"));
        TnxQuery make;
        make.SetDatabase(dm->contactDB);
        make.SetScriptMode(true);
        make.SetSQLText(
            QStringLiteral(
                "DELETE FROM Contact;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Contact (Ident, Firstname, Surname, Address, Suburb, City, State, Postcode, "
                "Country, Manual_Postal_Address) SELECT i, 'First' || (i % 97), 'Surname' || i, "
                "(i % 200 + 1) || ' Harbour Street', CASE WHEN i % 4 = 0 THEN NULL ELSE 'Northside' END, "
                "'Town' || (i % 300), 'ST', 1000 + i % 8000, CASE i % 7 WHEN 0 THEN 'AUSTRALIA' WHEN 1 "
                "THEN 'NEW ZEALAND' WHEN 2 THEN 'UNITED KINGDOM' WHEN 3 THEN 'USA' WHEN 4 THEN 'CANADA' "
                "WHEN 5 THEN 'GERMANY' ELSE 'Österreich' END, False FROM n;")
                .arg(kContacts));
        make.ExecSQL();
        dm->tblContact->Open();
        dm->qryContact->SetDefaultSQL(QStringLiteral("SELECT * FROM Contact ORDER BY Ident"));
        dm->qryContact->SetSQLText(dm->qryContact->DefaultSQL());
        dm->qryContact->Open();
        dm->qryContact->MoveBy(500); // the grid somewhere in the list, as a user leaves it

        TnxQuery formats;
        formats.SetDatabase(dm->commonDB);
        formats.SetSQLText(QStringLiteral("SELECT Country, AddressFormat FROM AddressFormats ORDER BY ID"));
        formats.Open();
        QList<TAddressFormatRow> rows;
        for (; !formats.Eof(); formats.Next())
            rows.append({formats.FieldByName(QStringLiteral("Country"))->AsString(),
                         formats.FieldByName(QStringLiteral("AddressFormat"))->AsString()});
        rows.append({QStringLiteral("Österreich"),
                     QStringLiteral("Address || CHAR(13, 10) || Postcode || ' ' || City")});
        script = BuildPostalAddressScript(rows);
        for (const QString& part : script.split(QStringLiteral("\r\n\r\n")))
            if (part.startsWith(QStringLiteral("UPDATE")))
                statements << part;

        const QString file = Installation(dm->Deployment().DataFolder).FilePath(QStringLiteral("rlPrivate"));
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        corvane::dbengine::RegisterSqlFunctions(plain);
        corvane::dbengine::TextCollationStamp::UseStoredCollation(plain);
        sqlite3_busy_timeout(plain, 10000);
    }
    ~WindowWorld() { sqlite3_close_v2(plain); }
};

// Made at its first use and freed before the program object, which the data module needs.
std::unique_ptr<WindowWorld> theWindowWorld;

WindowWorld& windowWorld() {
    if (!theWindowWorld)
        theWindowWorld = std::make_unique<WindowWorld>();
    return *theWindowWorld;
}

void PostalAddressWindowRun_Plain(benchmark::State& state) {
    WindowWorld& world = windowWorld();
    for (auto _ : state) {
        sqlite3_exec(world.plain, "BEGIN", nullptr, nullptr, nullptr);
        for (const QString& statement : world.statements) {
            const QByteArray sql = statement.toUtf8();
            if (sqlite3_exec(world.plain, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError(sqlite3_errmsg(world.plain));
        }
        sqlite3_exec(world.plain, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["statements"] = double(world.statements.size());
}
BENCHMARK(PostalAddressWindowRun_Plain)->Unit(benchmark::kMillisecond);

void PostalAddressWindowRun_Rosterly(benchmark::State& state) {
    WindowWorld& world = windowWorld();
    const qint64 contact = world.dm->qryContact->FieldByName(QStringLiteral("SeqNo"))->AsInteger();
    for (auto _ : state) {
        RunMaintenanceScript(*world.dm, world.script);
        if (world.dm->qryContact->FieldByName(QStringLiteral("SeqNo"))->AsInteger() != contact)
            state.SkipWithError("the grid left its contact");
    }
}
BENCHMARK(PostalAddressWindowRun_Rosterly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-enginebench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(argc, argv,
                         {{"sorted select, of SQLite walking the same index", "SortedSelect_Engine",
                           "SortedSelect_PlainSameIndex", 1.25},
                          {"LIKE ... IGNORE CASE count", "FilteredCount_Engine", "FilteredCount_Plain", 1.10},
                          {"10,000 updates", "Updates_Engine", "Updates_Plain", 1.10},
                          {"10,000 updates by key", "Updates_EngineByKey", "Updates_Plain"},
                          {"10,000 one-row reads", "PointReads_Engine", "PointReads_Plain"},
                          {"postal addresses of 100,000 contacts, with the refresh",
                           "PostalAddressWindowRun_Rosterly", "PostalAddressWindowRun_Plain", 1.5}});
    theWindowWorld.reset();
    return 0;
}
