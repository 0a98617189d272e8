// What the hook on the C++ throw costs: one throw and catch through three functions without
// any observer (the hook only passes on), with an observer that captures the frames, and with
// the exception logger recording.
#include "bench/BenchSupport.h"

#include "Library/cvExceptionLogger.h"
#include "platform/os/Exceptions.h"
#include "platform/os/ThrowHook.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

[[gnu::noinline]] void BenchThrowInner(int depth) {
    if (depth >= 0)
        throw EConvertError("'x' is not a valid integer value");
}
[[gnu::noinline]] void BenchThrowMiddle(int depth) {
    BenchThrowInner(depth + 1);
    benchmark::ClobberMemory();
}
[[gnu::noinline]] void BenchThrowOuter(int depth) {
    BenchThrowMiddle(depth + 1);
    benchmark::ClobberMemory();
}

namespace {

void throwAndCatch() {
    try {
        BenchThrowOuter(0);
    } catch (const EConvertError& e) {
        benchmark::DoNotOptimize(&e);
    }
}

// Sees every throw and keeps nothing: the cost of the capture itself.
class CountingObserver : public ThrowObserver {
public:
    void Thrown(void*, const std::type_info&, const TThrowFrame*, int count) override { frames += count; }
    void Caught(void*, std::uintptr_t) override { ++caught; }
    long frames = 0;
    long caught = 0;
};

void BM_ThrowWithoutObserver(benchmark::State& state) {
    for (auto _ : state)
        throwAndCatch();
}
BENCHMARK(BM_ThrowWithoutObserver);

void BM_ThrowWithFrameCapture(benchmark::State& state) {
    CountingObserver observer;
    AddThrowObserver(&observer);
    for (auto _ : state)
        throwAndCatch();
    RemoveThrowObserver(&observer);
    state.counters["frames/throw"] = double(observer.frames) / double(state.iterations());
}
BENCHMARK(BM_ThrowWithFrameCapture);

void BM_ThrowRecordedByExceptionLogger(benchmark::State& state) {
    TcvExceptionLogger logger;
    logger.SetClearLogOnStartup(true);
    logger.Loaded();
    for (auto _ : state)
        throwAndCatch();
    // The log's text is built when the logger goes, after the timed loop.
}
// Bounded: every record is kept in memory until the log's text is built.
BENCHMARK(BM_ThrowRecordedByExceptionLogger)->Iterations(20000);

} // namespace

int main(int argc, char** argv) {
    // The logger writes into the documents folder: keep it in a private home.
    QTemporaryDir home(QDir::tempPath() + "/corvane-bench-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
