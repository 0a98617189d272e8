// What the user waits for between "SMS All" and the compose window, and after "Send": the
// distinct mobile numbers of a saved filter over 100,000 contacts, read through the recipient
// query over the same-machine transport, made distinct and queued in batches of 10 for a
// message of two parts - against plain SQLite reading the same Mobile values. Goal: within 3
// times.
#include "BenchContacts.h"
#include "BenchRatios.h"
#include "BenchSupport.h"

#include "Library/cvDataSetUtils.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Util Units/cvSMS.h"
#include "platform/db/Database.h"
#include "platform/db/LocalEngine.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int Contacts = 100000;
// The filter's conditions as the user stored them: every contact matches.
const char* const recipientSql = "SELECT Mobile FROM Contact WHERE\r\n(\r\nCOMPANY LIKE 'Company%'\r\n)\r\n"
                                 "AND NOT Mobile IS NULL";

struct World {
    std::unique_ptr<TnxSharedMemoryTransport> transport;
    std::unique_ptr<TnxRemoteServerEngine> engine;
    std::unique_ptr<TnxSession> session;
    std::unique_ptr<TnxDatabase> db;
    sqlite3* plain = nullptr;
};

World* world = nullptr;

World& get() {
    if (world)
        return *world;
    world = new World;
    static QTemporaryDir dir(QDir::tempPath() + "/corvane-bench-XXXXXX");
    const QString folder = dir.path() + "/data";
    world->transport = std::make_unique<TnxSharedMemoryTransport>();
    world->transport->SetDataFolder(folder);
    world->engine = std::make_unique<TnxRemoteServerEngine>();
    world->engine->SetTransport(world->transport.get());
    world->session = std::make_unique<TnxSession>();
    world->session->SetServerEngine(world->engine.get());
    world->db = std::make_unique<TnxDatabase>();
    world->db->SetSession(world->session.get());
    world->db->SetAliasName("rlContact");
    bench::FillContacts(*world->db, Contacts);
    sqlite3_open_v2(QFile::encodeName(folder + "/rlContact.db").constData(), &world->plain,
                    SQLITE_OPEN_READONLY, nullptr);
    return *world;
}

void Rosterly_CollectAndQueueNumbers(benchmark::State& state) {
    World& w = get();
    const QStringList parts{QString(160, u'a'), QString(40, u'b')};
    for (auto _ : state) {
        TnxQuery q;
        q.SetDatabase(w.db.get());
        q.SetReadOnly(true);
        q.SetSQLText(QString::fromLatin1(recipientSql));
        q.Open();
        QStringList numbers;
        LoadStringsFromDataSet(numbers, &q, "Mobile", true);
        TcvSMS sms;
        sms.SetMsgToAddressMask("%s@sms.example.net");
        const int queued = TContactForm::FillSMSQueue(sms, parts, numbers, 10);
        if (numbers.size() != Contacts || queued != 2 * Contacts / 10)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(queued);
    }
}

void Sqlite_ReadMobiles(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.plain, recipientSql, -1, &st, nullptr);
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
    if (world) {
        sqlite3_close(world->plain);
        world->db.reset();
        world->session.reset();
        delete world;
    }
    return 0;
}
