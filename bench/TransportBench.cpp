// Round trips and large results over each transport and compression type, against a real
// corvane-dbserver on 127.0.0.1 and the in-process engine, with the physical floor beside
// them: a bare TCP echo between two processes. After the runs a table gives each figure's
// ratio to its reference (goals: a single-row query over TCP within 4 times the echo's median
// round trip; 100,000 contacts over TCP within 3 times the in-process fetch).
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "platform/db/LocalEngine.h"
#include "platform/db/RemoteEngine.h"
#include "platform/db/ServerDiscovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::db;

namespace {

// A smoke run fetches a tenth of the contacts: it shows every transport works, not its speed.
const int ContactCount = bench::SmokeRun() ? 10000 : 100000;
constexpr int EchoBytes = 64;

struct World {
    QString folder;
    QString keyFile;
    QByteArray key;
    quint16 port = 0;
    quint16 echoPort = 0;
    pid_t echoChild = -1;
    std::unique_ptr<QProcess> server;
    std::shared_ptr<LocalEngine> local;
};
World* world = nullptr;

// Medians of each figure, in microseconds, for the closing table.
std::map<std::string, std::vector<double>> samples;
// For each round-trip figure, the echo round trips measured just before each of its own.
std::map<std::string, std::vector<double>> echoBefore;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The echo peer runs in a child process made before any thread exists.
void startEcho() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                _exit(0);
            int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(c, buffer, std::size_t(n), MSG_NOSIGNAL) != n)
                    break;
            }
            ::close(c);
        }
    }
    ::close(fd);
    world->echoChild = child;
    world->echoPort = ntohs(a.sin_port);
}

void fillContacts() {
    corvane::dbengine::InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    world->local = std::make_shared<LocalEngine>(world->folder, options);
    LocalEngine& e = *world->local;
    const SessionId s = e.OpenSession();
    const DatabaseId d = e.OpenDatabase(s, "rlPrivate");
    const CursorInfo info = e.OpenTable(s, d, {"Contact", {}, {}, false});
    auto field = [&](const char* name) {
        for (int i = 0; i < info.Fields.size(); ++i)
            if (info.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const QStringList first = {"Sarah", "Wiremu", "Priya",     "Tomasz", "Aroha",
                               "Liam",  "Mei",    "Oluwaseun", "Grace"};
    const QStringList last = {"Henderson",  "Tautahi", "Ramaswamy", "Kowalczyk",
                              "Fitzgerald", "Nguyen",  "Okafor"};
    const QStringList street = {"Harbour Road", "Wattle Street", "Kingfisher Lane", "Station Parade",
                                "Mill Close"};
    const QStringList city = {"Tidewell", "Port Arran", "Kestrel Bay", "Lowfield"};
    for (int start = 0; start < ContactCount; start += 5000) {
        QVector<QVector<FieldValue>> rows;
        for (int i = start; i < start + 5000; ++i)
            rows.append(
                {{field("Ident"), i + 1},
                 {field("FIRSTNAME"), first[i % first.size()]},
                 {field("SURNAME"), last[(i / 7) % last.size()] + QString::number(i % 13)},
                 {field("COMPANY"), i % 3 ? QString() : QString("%1 Holdings").arg(last[i % last.size()])},
                 {field("ADDRESS"), QString("%1 %2").arg(i % 211 + 1).arg(street[i % street.size()])},
                 {field("CITY"), city[i % city.size()]},
                 {field("POSTCODE"), QString::number(7000 + i % 900)},
                 {field("PHONE"), QString("03 555 %1").arg(1000 + i % 9000)},
                 {field("EMAIL"),
                  QString("%1.%2@example.org").arg(first[i % first.size()].toLower()).arg(i)}});
        e.InsertRows(s, info.Id, rows);
    }
    e.CloseSession(s);
}

void startServer(const char* argv0) {
    world->port = bench::FreeLoopbackPort();
    world->server = std::make_unique<QProcess>();
    const QString program = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() + "/corvane-dbserver";
    world->server->start(program, {"--data", world->folder, "--port", QString::number(world->port),
                                   "--listen", "127.0.0.1", "--key", world->keyFile});
    world->server->waitForStarted(10000);
    QByteArray log;
    for (int i = 0; i < 600 && !log.contains("listening on"); ++i) {
        world->server->waitForReadyRead(100);
        log += world->server->readAllStandardError();
    }
    if (!log.contains("listening on")) {
        std::fprintf(stderr, "the server did not start:\n%s\n", log.constData());
        std::exit(1);
    }
}

std::unique_ptr<Engine> connect(const std::string& transport, int compress) {
    if (transport == "N")
        return RemoteEngine::Connect(wire::localSocketPath("CorvaneNexusDB"), 0, true, world->key, compress,
                                     4096, 5000);
    QString host = "127.0.0.1";
    if (transport == "W") {
        const QStringList entries = wire::discoverNetworkServers({"127.0.0.1"}, world->port, 250);
        if (!entries.isEmpty())
            host = entries.first().section('@', 1);
    }
    return RemoteEngine::Connect(host, world->port, false, world->key, compress, 4096, 5000);
}

struct Link {
    std::shared_ptr<Engine> engine;
    SessionId session = 0;
    DatabaseId database = 0;
};

Link open(const std::string& transport, int compress) {
    Link link;
    if (transport == "S")
        link.engine = world->local;
    else
        link.engine = connect(transport, compress);
    link.session = link.engine->OpenSession();
    link.database = link.engine->OpenDatabase(link.session, "rlPrivate");
    return link;
}

std::string label(const std::string& transport, int compress) {
    return transport == "S" ? std::string("S") : transport + "/" + std::to_string(compress);
}

// A connection to the echo peer; each round trip sends and receives EchoBytes bytes.
class EchoLink {
public:
    EchoLink() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(world->echoPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~EchoLink() { ::close(fd_); }
    EchoLink(const EchoLink&) = delete;
    EchoLink& operator=(const EchoLink&) = delete;

    /// One round trip, in microseconds.
    double RoundTrip() {
        char buffer[EchoBytes] = {};
        const auto t0 = std::chrono::steady_clock::now();
        ::send(fd_, buffer, EchoBytes, 0);
        int got = 0;
        while (got < EchoBytes) {
            const ssize_t n = ::recv(fd_, buffer + got, std::size_t(EchoBytes - got), 0);
            if (n <= 0)
                break;
            got += int(n);
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }

private:
    int fd_;
};

void BareTcpEcho(benchmark::State& state) {
    EchoLink echo;
    auto& out = samples["echo"];
    for (auto _ : state)
        out.push_back(echo.RoundTrip());
}

void SingleRowQuery(benchmark::State& state, std::string transport, int compress) {
    Link link = open(transport, compress);
    QueryRequest q;
    q.Sql = "SELECT SURNAME, CITY FROM Contact WHERE SeqNo = :N";
    const std::string name = "query " + label(transport, compress);
    auto& out = samples[name];
    auto& echoes = echoBefore[name];
    EchoLink echo;
    qlonglong n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        echoes.push_back(echo.RoundTrip()); // the reference for this very round trip
        q.Params = {{"N", n++ % ContactCount + 1}};
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const CursorInfo info = link.engine->OpenQuery(link.session, link.database, q);
        const RowBlock block = link.engine->Fetch(link.session, info.Id, 0, 64);
        link.engine->CloseCursor(link.session, info.Id);
        benchmark::DoNotOptimize(block.Rows.size());
        out.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    link.engine->CloseSession(link.session);
}

// An empty request and its reply: the link's own cost without the engine's.
void EmptyRoundTrip(benchmark::State& state, std::string transport) {
    auto engine = connect(transport, 0);
    auto* remote = dynamic_cast<RemoteEngine*>(engine.get());
    const std::string name = "ping " + transport;
    auto& out = samples[name];
    auto& echoes = echoBefore[name];
    EchoLink echo;
    for (auto _ : state) {
        state.PauseTiming();
        echoes.push_back(echo.RoundTrip());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        remote->Ping();
        out.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
}

void FetchAllContacts(benchmark::State& state, std::string transport, int compress) {
    Link link = open(transport, compress);
    QueryRequest q;
    q.Sql = "SELECT * FROM Contact";
    auto& out = samples["fetch " + label(transport, compress)];
    std::int64_t rows = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const CursorInfo info = link.engine->OpenQuery(link.session, link.database, q);
        rows = 0;
        for (;;) {
            const RowBlock block = link.engine->Fetch(link.session, info.Id, rows, 4096);
            rows += block.Rows.size();
            if (block.Eof || block.Rows.isEmpty())
                break;
        }
        link.engine->CloseCursor(link.session, info.Id);
        out.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["rows"] = double(rows);
    link.engine->CloseSession(link.session);
}

// The work of a round trip is the server's and the kernel's, not this process's: iterations
// follow the time that passes, not the client's CPU time.
void registerAll() {
    benchmark::RegisterBenchmark("BareTcpEcho", BareTcpEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();
    const std::vector<std::string> transports = {"S", "N", "W", "R"};
    for (const std::string t : {"N", "R"})
        benchmark::RegisterBenchmark(("EmptyRoundTrip/" + t).c_str(), EmptyRoundTrip, t)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    for (const std::string& t : transports)
        for (int c : {0, 1, 6, 10}) {
            if (t == "S" && c != 0)
                continue;
            benchmark::RegisterBenchmark(("SingleRowQuery/" + label(t, c)).c_str(), SingleRowQuery, t, c)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    for (const std::string& t : transports)
        for (int c : {0, 1, 6, 10}) {
            if (t == "S" && c != 0)
                continue;
            benchmark::RegisterBenchmark(("FetchAllContacts/" + label(t, c)).c_str(), FetchAllContacts, t, c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
}

void printTable() {
    const auto echo = samples.find("echo");
    const auto inProcess = samples.find("fetch S");
    // Over TCP: the W and R transports.
    const auto overTcp = [](const std::string& name) {
        return name.find(" W/") != std::string::npos || name.find(" R/") != std::string::npos;
    };
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> verdicts;
    std::printf("\n%-22s %14s %10s\n", "figure", "median", "ratio");
    if (echo != samples.end())
        std::printf("%-22s %11.1f us %10s\n", "echo (TCP floor)", median(echo->second), "1.00");
    for (const auto& [name, values] : samples) {
        if (name == "echo" || values.empty())
            continue;
        const double m = median(values);
        if (name.rfind("fetch", 0) == 0) {
            // Fetches against the in-process fetch (goal: over TCP within 3 times).
            if (inProcess != samples.end() && !inProcess->second.empty()) {
                const double ratio = m / median(inProcess->second);
                std::printf("%-22s %11.1f ms %9.2fx of in-process\n", name.c_str(), m / 1000.0, ratio);
                if (overTcp(name)) {
                    char figures[96];
                    std::snprintf(figures, sizeof figures, "%.1f ms, %.2fx of in-process (goal <= 3)",
                                  m / 1000.0, ratio);
                    verdicts.push_back({name + ", of in-process", {ratio <= 3.0, figures}});
                }
            } else
                std::printf("%-22s %11.1f ms %10s (no in-process fetch measured)\n", name.c_str(), m / 1000.0,
                            "-");
            continue;
        }
        // Round trips against the echo measured just before each of them, as the machine's load
        // changes during a run (goal: a single-row query over TCP within 4 times the echo).
        const auto reference = echoBefore.find(name);
        const double e = reference == echoBefore.end() ? 0 : median(reference->second);
        if (e > 0) {
            std::printf("%-22s %11.1f us %9.2fx of echo (%.1f us)\n", name.c_str(), m, m / e, e);
            if (overTcp(name) && name.rfind("query", 0) == 0) {
                char figures[96];
                std::snprintf(figures, sizeof figures, "%.1f us, %.2fx of echo %.1f us (goal <= 4)", m, m / e,
                              e);
                verdicts.push_back({name + ", of the echo", {m / e <= 4.0, figures}});
            }
        } else
            std::printf("%-22s %11.1f us %10s\n", name.c_str(), m, "-");
    }
    std::printf("\nGoals (medians of the repetitions):\n");
    for (const auto& [name, verdict] : verdicts)
        bench::PrintVerdict(name, verdict.first, verdict.second);
}

} // namespace

int main(int argc, char** argv) {
    // Loopback only, and a private home so that nothing touches the user's settings.
    QTemporaryDir home(QDir::tempPath() + "/corvane-bench-XXXXXX");
    bench::UsePrivateHome(home);

    World w;
    world = &w;
    startEcho();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (sodium_init() < 0)
        return 1;
    w.folder = home.path() + "/server-data";
    w.keyFile = home.path() + "/server.key";
    w.key = QByteArray(32, Qt::Uninitialized);
    randombytes_buf(w.key.data(), 32);
    bench::WriteKeyFile(w.keyFile, w.key);
    fillContacts();
    startServer(argv[0]);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    printTable();
    benchmark::Shutdown();
    w.server->terminate();
    w.server->waitForFinished(10000);
    ::kill(w.echoChild, SIGKILL);
    ::waitpid(w.echoChild, nullptr, 0);
    w.local.reset();
    return 0;
}
