// An office's morning on one server: many desktops behind one address, each running small
// queries and single-row updates as fast as the server answers, for a minute. Prints the
// statements per second, the latency percentiles and the errors, with the goals beside them
// (50 clients: no errors, p99 under 50 ms, at least 4,600 statements per second).
//
//   bench_ServerLoadBench [--clients=50] [--seconds=60] [--server=path of another corvane-dbserver]
// A smoke run (--benchmark_min_time=X) runs for one second.
#include "bench/BenchSupport.h"

#include "Rosterly/content/InstallationContent.h"
#include "platform/db/LocalEngine.h"
#include "platform/db/RemoteEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace corvane::db;

namespace {

constexpr int Contacts = 20000;

// Fills the Contact table in the folder through an in-process engine, in four batches of 5000,
// before the server is started on the same folder.
void fill(const QString& folder) {
    corvane::dbengine::InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    LocalEngine e(folder, options);
    const SessionId s = e.OpenSession();
    const DatabaseId d = e.OpenDatabase(s, "rlContact");
    const CursorInfo info = e.OpenTable(s, d, {"Contact", {}, {}, false});
    // Finds a field's index by case-insensitive name, -1 when the table has no such field; it is
    // called for every field of every row.
    auto field = [&](const char* name) {
        for (int i = 0; i < info.Fields.size(); ++i)
            if (info.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const QStringList first = {"Sarah", "Wiremu", "Priya", "Tomasz", "Aroha", "Liam", "Mei", "Grace"};
    const QStringList last = {"Henderson", "Tautahi", "Ramaswamy", "Kowalczyk", "Fitzgerald", "Nguyen"};
    for (int start = 0; start < Contacts; start += 5000) {
        QVector<QVector<FieldValue>> rows;
        for (int i = start; i < start + 5000; ++i)
            rows.append({{field("Ident"), i + 1},
                         {field("FIRSTNAME"), first[i % first.size()]},
                         {field("SURNAME"), last[(i / 7) % last.size()] + QString::number(i % 13)},
                         {field("CITY"), QStringLiteral("Port Arran")},
                         {field("PHONE"), QString("03 555 %1").arg(1000 + i % 9000)}});
        e.InsertRows(s, info.Id, rows);
    }
    e.CloseSession(s);
}

// Nearest-rank percentile at index floor(p × n), clamped to the last element; 0 for no samples.
double percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    // For 1000 samples p = 0.99 gives index 990 and p = 0.5 gives 500.
    const std::size_t at = std::min(v.size() - 1, std::size_t(p * double(v.size())));
    // Reorders the vector in place only as far as needed to put the right value at that index.
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(at), v.end());
    return v[at];
}

} // namespace

int main(int argc, char** argv) {
    int clients = 50;
    double seconds = 60;
    bool secondsGiven = false;
    // By default the server program is looked for beside this executable.
    QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/corvane-dbserver";
    for (int i = 1; i < argc; ++i) {
        // At least one client; a value atoi cannot read gives 0 and so 1.
        if (std::strncmp(argv[i], "--clients=", 10) == 0)
            clients = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            seconds = std::max(0.5, std::atof(argv[i] + 10));
            secondsGiven = true;
        } else if (std::strncmp(argv[i], "--server=", 9) == 0)
            program = QString::fromLocal8Bit(argv[i] + 9);
        else if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && !secondsGiven)
            seconds = 1;
    }
    QTemporaryDir home(QDir::tempPath() + "/corvane-bench-XXXXXX");
    bench::UsePrivateHome(home);
    QCoreApplication app(argc, argv);
    // Sodium must be initialised before randombytes_buf makes the key.
    if (sodium_init() < 0)
        return 1;
    const QString folder = home.path() + "/server-data";
    const QString keyFile = home.path() + "/server.key";
    // The same 32 random bytes go to the server through the key file and to every client at
    // Connect.
    QByteArray key(32, Qt::Uninitialized);
    randombytes_buf(key.data(), 32);
    bench::WriteKeyFile(keyFile, key);
    fill(folder);

    const quint16 port = bench::FreeLoopbackPort();
    QProcess server;
    server.start(program, {"--data", folder, "--port", QString::number(port), "--listen", "127.0.0.1",
                           "--key", keyFile, "--no-local-socket"});
    server.waitForStarted(10000);
    QByteArray log;
    // Polls the server's standard error for up to 60 s (600 × 100 ms) until it reports listening.
    for (int i = 0; i < 600 && !log.contains("listening on"); ++i) {
        server.waitForReadyRead(100);
        log += server.readAllStandardError();
    }
    if (!log.contains("listening on")) {
        std::fprintf(stderr, "the server did not start:\n%s\n", log.constData());
        return 1;
    }

    // go releases all desks at once, stop ends them; merge guards the shared latencies vector.
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<long> errors{0};
    std::mutex merge;
    std::vector<double> latencies; // ms
    std::vector<std::thread> desks;
    for (int c = 0; c < clients; ++c) {
        // One thread per desk; c is copied so each thread keeps its own number.
        desks.emplace_back([&, c] {
            std::vector<double> mine;
            mine.reserve(1 << 16);
            try {
                auto engine = RemoteEngine::Connect("127.0.0.1", port, false, key, 0, 4096, 10000);
                const SessionId s = engine->OpenSession();
                const DatabaseId d = engine->OpenDatabase(s, "rlContact");
                // A distinct, repeatable seed per desk: desk 0 gets 1, desk 1 gets 7920.
                std::mt19937 random(unsigned(c) * 7919u + 1u);
                std::uniform_int_distribution<int> row(1, Contacts);
                QueryRequest read;
                read.Sql = "SELECT FIRSTNAME, SURNAME, PHONE FROM Contact WHERE SeqNo = :N";
                QueryRequest write;
                write.Sql = "UPDATE Contact SET NOTES = :Text WHERE SeqNo = :N";
                // A desk that is connected spins here so that the timed window starts with all
                // desks working together.
                while (!go)
                    std::this_thread::yield();
                for (long n = 0; !stop; ++n) {
                    const auto t0 = std::chrono::steady_clock::now();
                    try {
                        // Every fourth statement (n = 3, 7, 11 …) is an update, the other three
                        // are reads of one random row.
                        if (n % 4 == 3) {
                            write.Params = {{"Text", QStringLiteral("called %1").arg(n)}, {"N", row(random)}};
                            engine->OpenQuery(s, d, write);
                        } else {
                            read.Params = {{"N", row(random)}};
                            const CursorInfo info = engine->OpenQuery(s, d, read);
                            // A read that opened a cursor closes it again, so cursors do not pile
                            // up on the server.
                            if (info.Id != 0)
                                engine->CloseCursor(s, info.Id);
                        }
                    } catch (const EnxDatabaseError& e) {
                        // errors is shared, so only the first five failures across all desks are
                        // printed.
                        if (errors++ < 5)
                            std::fprintf(stderr, "client %d: %s\n", c, e.what());
                        // A desk that has lost its connection stops; other failures go on to the
                        // next statement.
                        if (!engine->Connected())
                            break;
                    }
                    // The time is recorded for failed statements as well, so they count in the
                    // total and the percentiles.
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count());
                }
                engine->CloseSession(s);
            } catch (const EnxDatabaseError& e) {
                ++errors;
                std::fprintf(stderr, "client %d could not work: %s\n", c, e.what());
            }
            // Each desk merges its own latencies once, at its end, under the lock.
            std::lock_guard lock(merge);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    // Waits 500 ms plus 20 ms per desk (1.5 s for 50) for the desks to connect before starting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + clients * 20)); // every desk connected
    const auto started = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // Elapsed covers only the window between go and stop; statements that finish after stop are
    // still counted in total.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (auto& t : desks)
        t.join();

    // Statements per second is total over elapsed, with failed statements included.
    const double total = double(latencies.size());
    const double p50 = percentile(latencies, 0.50);
    const double p99 = percentile(latencies, 0.99);
    const double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf(
        "%d clients for %.1f s: %.0f statements, %.0f statements/s (goal >= 4600), errors %ld (goal 0)\n",
        clients, elapsed, total, total / elapsed, errors.load());
    std::printf("latency ms: p50 %.2f  p99 %.2f (goal < 50)  max %.1f\n", p50, p99, worst);
    // Ends the server and waits up to 10 s for it to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
