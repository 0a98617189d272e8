// What a desktop's first start waits for while its installation is made: the four databases
// with the shipped schema and rows, the sample contacts in rlContact and rlSample (a new
// user's own installation). Also what reading the shipped content alone costs, and what a later
// start pays for an installation that is already there.
#include "bench/BenchSupport.h"

#include "Rosterly/content/InstallationContent.h"
#include "platform/dbengine/Installation.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sodium.h>

#include <memory>
#include <vector>

using corvane::content::InstallationContent;
using corvane::dbengine::Installation;
using corvane::dbengine::InstallationOptions;

namespace {

InstallationOptions firstStart() {
    InstallationOptions options;
    options.Content = InstallationContent::Shipped();
    options.ProtectedTablePassword = QStringLiteral("bench-password");
    options.SamplesInContact = true;
    return options;
}

void Installation_FirstStart(benchmark::State& state) {
    // The folders go after the run, so that removing them is not timed.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (auto _ : state) {
        state.PauseTiming();
        folders.push_back(std::make_unique<QTemporaryDir>());
        const InstallationOptions options = firstStart();
        state.ResumeTiming();
        Installation(folders.back()->filePath(QStringLiteral("data"))).Ensure(options);
    }
}
BENCHMARK(Installation_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(bench::SmokeRun() ? 1 : 20);

void Installation_ReadShippedContent(benchmark::State& state) {
    for (auto _ : state) {
        const InstallationContent content; // reads its files on first use
        benchmark::DoNotOptimize(content.CommonDatabase());
        benchmark::DoNotOptimize(content.ContactDatabase(QStringLiteral("AdminIni"), true));
    }
}
BENCHMARK(Installation_ReadShippedContent)->Unit(benchmark::kMillisecond);

void Installation_LaterStart(benchmark::State& state) {
    QTemporaryDir dir;
    const Installation installation(dir.filePath(QStringLiteral("data")));
    installation.Ensure(firstStart());
    for (auto _ : state)
        installation.Ensure(firstStart());
}
BENCHMARK(Installation_LaterStart)->Unit(benchmark::kMillisecond);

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
