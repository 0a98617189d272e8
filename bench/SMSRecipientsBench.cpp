// What the user waits for between "SMS All" and the compose window, and after "Send": the
// distinct mobile numbers of a saved filter over 100,000 contacts, read through the recipient
// query over the same-machine transport, made distinct and queued in batches of 10 for a
// message of two parts - against plain SQLite reading the same Mobile values. Goal: within 3
// times.
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Library/cvDataSetUtils.h"
#include "Rosterly/SMSSendController.h"
#include "Util Units/cvSMS.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int Contacts = 100000;
// The filter's conditions as the user stored them: every contact matches.
const char* const recipientSql = "SELECT Mobile FROM Contact WHERE\r\n(\r\nCOMPANY LIKE 'Company%'\r\n)\r\n"
                                 "AND NOT Mobile IS NULL";

bench::ContactDatabase& contacts() {
    static bench::ContactDatabase database(Contacts);
    return database;
}

void Rosterly_CollectAndQueueNumbers(benchmark::State& state) {
    TnxDatabase& db = contacts().Database();
    const QStringList parts{QString(160, u'a'), QString(40, u'b')};
    for (auto _ : state) {
        TnxQuery q;
        q.SetDatabase(&db);
        q.SetReadOnly(true);
        q.SetSQLText(QString::fromLatin1(recipientSql));
        q.Open();
        QStringList numbers;
        LoadStringsFromDataSet(numbers, &q, "Mobile", true);
        TcvSMS sms;
        sms.SetMsgToAddressMask("%s@sms.example.net");
        const int queued = TSMSSendController::FillSMSQueue(sms, parts, numbers, 10);
        if (numbers.size() != Contacts || queued != 2 * Contacts / 10)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(queued);
    }
}

void Sqlite_ReadMobiles(benchmark::State& state) {
    sqlite3* plain = contacts().Plain();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(plain, recipientSql, -1, &st, nullptr);
        QStringList numbers;
        while (sqlite3_step(st) == SQLITE_ROW)
            numbers << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                         sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        if (numbers.size() != Contacts)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(numbers);
    }
}

BENCHMARK(Rosterly_CollectAndQueueNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_ReadMobiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    static QTemporaryDir home(QDir::tempPath() + "/corvane-bench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunWithRatios(argc, argv,
                         {{"collect the numbers of 100,000 contacts and fill the queue, of reading them",
                           "Rosterly_CollectAndQueueNumbers", "Sqlite_ReadMobiles", 3}});
    return 0;
}
