// What a user waits for at every start of Rosterly after the first: the data module made and
// connected to the embedded default installation, its deployment passwords checked (goal:
// within 0.3 s). The first start, which makes the installation, runs before the timing.
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kGoalSeconds = 0.3;

void StartUp_SecondStart(benchmark::State& state) {
    // The first start: the installation and the deployment settings are made.
    auto first = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
    if (!first->FConnected)
        state.SkipWithError("the first start did not connect");
    first.reset();
    for (auto _ : state) {
        auto dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        if (!dm->FConnected)
            state.SkipWithError("the data module did not connect");
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartUp_SecondStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-startupbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::vector<double>& times = reporter.Times("StartUp_SecondStart");
    if (!times.empty()) {
        const double median = bench::Median(times);
        std::printf("\nsecond start to a connected data module: %.1f ms (goal <= %.0f ms: %s; %zu runs)\n",
                    median * 1e3, kGoalSeconds * 1e3, median <= kGoalSeconds ? "met" : "NOT met",
                    times.size());
    }
    benchmark::Shutdown();
    return 0;
}
