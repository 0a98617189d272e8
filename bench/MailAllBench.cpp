// What a user waits for before Mail All opens its first message: the addresses of every
// contact of the grid's filter gathered by the one address statement, split and put into
// batches of 100, over 100,000 contacts, against plain SQLite reading the same Email values
// of the same file. Through the same-machine transport.
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMail.h"

#include "platform/db/Query.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr int contactCount = 100000;

bench::ContactDatabase& contacts() {
    static bench::ContactDatabase database(contactCount);
    return database;
}

// The grid's default SQL: every contact is a recipient.
const QString gridSQL = QStringLiteral("SELECT * FROM Contact ORDER BY Ident");

void MailAll_GatherAndBatch(benchmark::State& state) {
    TnxQuery query;
    query.SetDatabase(&contacts().Database());
    std::size_t batches = 0;
    for (auto _ : state) {
        QueryModes modes(query, true, false);
        query.Close();
        query.SetSQLText(TdmCR::EmailListSQL(gridSQL));
        query.Open();
        const QString list = query.FieldByName(QStringLiteral("EmailList"))->AsString();
        query.Close();
        batches = ContactMail::Batches(ContactMail::AllRecipients(list), 100).size();
        benchmark::DoNotOptimize(batches);
    }
    if (batches != contactCount / 100)
        state.SkipWithError("wrong number of batches");
}

void MailAll_PlainSQLiteReadsTheEmails(benchmark::State& state) {
    sqlite3* plain = contacts().Plain();
    std::size_t count = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(plain,
                           "SELECT Email FROM Contact WHERE SeqNo IN (SELECT SeqNo FROM Contact) "
                           "AND COALESCE(Email,'') <> ''",
                           -1, &statement, nullptr);
        std::vector<std::string> emails;
        while (sqlite3_step(statement) == SQLITE_ROW)
            emails.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                std::size_t(sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
        count = emails.size();
        benchmark::DoNotOptimize(emails.data());
    }
    if (count != contactCount)
        state.SkipWithError("wrong number of addresses");
}

} // namespace

BENCHMARK(MailAll_GatherAndBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(MailAll_PlainSQLiteReadsTheEmails)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    static QTemporaryDir home(QDir::tempPath() + "/corvane-mailbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(argc, argv,
                         {{"Mail All addresses of 100,000 contacts", "MailAll_GatherAndBatch",
                           "MailAll_PlainSQLiteReadsTheEmails", 3.0, false}});
    return 0;
}
