// What every benchmark program sets up before it runs: a private home, loopback-only traffic and,
// for the programs that show windows, Qt's offscreen platform.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

/// Points HOME, the XDG folders (the runtime folder private to the owner, as the local socket
/// transport expects) and the machine settings folder into `home`, and keeps all traffic on
/// loopback, so that a benchmark never reads or changes the real settings.
inline void UsePrivateHome(const QTemporaryDir& home) {
    const QByteArray root = QFile::encodeName(home.path());
    for (const char* sub : {"config", "data", "runtime"})
        QDir(home.path()).mkpath(sub);
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("HOME", root.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root + "/documents").constData(), 1);
    ::setenv("CORVANE_MACHINE_CONFIG_DIR", (root + "/machine-config").constData(), 1);
    ::setenv("CORVANE_LOOPBACK_ONLY", "1", 1);
}

/// True in CI's smoke run (CORVANE_BENCH_SMOKE=1), which starts every benchmark once to see it
/// work: the heaviest work (peers that take minutes, the largest sizes) is skipped or shrunk
/// there, never in a run for figures.
inline bool SmokeRun() {
    const char* smoke = std::getenv("CORVANE_BENCH_SMOKE");
    return smoke && *smoke && std::string_view(smoke) != "0";
}

/// Qt's offscreen platform, unless the caller chose a platform.
inline void UseOffscreenUnlessSet() {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

/// Runs the benchmarks the command line selects (the application must exist already).
inline void RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

/// A TCP port on loopback that nothing listens on at the moment of asking.
inline quint16 FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(fd);
    return ntohs(a.sin_port);
}

/// Writes a server key file as the server expects it: the key in hex, readable by the owner only.
inline void WriteKeyFile(const QString& path, const QByteArray& key) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(key.toHex());
}

} // namespace bench
