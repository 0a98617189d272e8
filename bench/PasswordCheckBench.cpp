// What a connection's password check costs: a session's password against a protected table's
// stored form, the first time in a process (nothing remembered yet). The fast keyed hash that
// installation-made secrets are stored with against the Argon2id form stored before (goal: a
// server connection's check under 1 ms), and a connection opened with the password.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchSupport.h"

#include "platform/dbengine/Connection.h"
#include "platform/dbengine/TablePasswords.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

using namespace corvane::dbengine;

namespace {

const QString kSecret = QStringLiteral("q7Vw2mXs9LpR4tZc8HbN3kJd6FgY1eUa");

// A password the process has not checked yet, so that nothing remembered answers.
QString freshPassword() {
    static int n = 0;
    return kSecret + QString::number(++n);
}

void Check_FastKeyedHash(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString password = freshPassword();
        const QString stored = TablePasswords::Hash(password);
        state.ResumeTiming();
        benchmark::DoNotOptimize(TablePasswords::Verify(stored, password));
    }
}
BENCHMARK(Check_FastKeyedHash)->Unit(benchmark::kMicrosecond);

void Check_Argon2idAsStoredBefore(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString password = freshPassword();
        const QByteArray pw = password.toUtf8();
        char stored[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(stored, pw.constData(), std::uint64_t(pw.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
            state.SkipWithError("no Argon2id hash could be made");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(TablePasswords::Verify(QString::fromLatin1(stored), password));
    }
}
BENCHMARK(Check_Argon2idAsStoredBefore)->Unit(benchmark::kMillisecond)->Iterations(3);

// A server's connection: its own SQLite connection, the password given, the table unlocked.
void ConnectionWithPassword(benchmark::State& state) {
    static QTemporaryDir dir;
    Installation installation(dir.path() + "/data");
    for (auto _ : state) {
        state.PauseTiming();
        const QString password = freshPassword();
        // The installation is made again with the new password.
        for (const QString& alias : Installation::StandardAliases())
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(installation.FilePath(alias) + suffix);
        InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.ProtectedTablePassword = password;
        options.FillSample = false;
        installation.Ensure(options);
        state.ResumeTiming();
        Connection c(installation, QStringLiteral("rlContact"));
        c.AddPassword(password);
        benchmark::DoNotOptimize(c.IsLocked(QStringLiteral("LabelDesign")));
    }
}
BENCHMARK(ConnectionWithPassword)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/corvane-bench-XXXXXX");
    bench::UsePrivateHome(home);
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    bench::RunBenchmarks(argc, argv);
    return 0;
}
