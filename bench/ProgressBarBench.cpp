// What a long loop pays for reporting progress: setting the status-bar bar's value on every
// row, which repaints only when the bar's visible length changes.
#include "bench/BenchSupport.h"

#include "Library/cvProgressMgr.h"

#include "platform/ui/StatusBar.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Builds a real status bar with two panels in a shown window, then times one full pass of values
// from 1 to the range argument through the progress manager.
void ProgressMgr_ValueOnEveryRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    QWidget window;
    window.resize(600, 40);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new TStatusBar(&window);
    layout->addWidget(bar);
    bar->Panels().Add()->SetWidth(350);
    bar->Panels().Add();
    window.show();
    // Lets the window lay out and paint before any timing, so the first iteration does not pay for
    // it.
    QApplication::processEvents();
    TcvProgressMgr mgr;
    mgr.SetStatusBar(bar);
    mgr.SetMax(rows);
    int paints = 0;
    for (auto _ : state) {
        mgr.SetMin(0);
        mgr.Start(true);
        for (int v = 1; v <= rows; ++v)
            mgr.SetValue(v);
        // Read before Stop, so the counter reports the refreshes of the last pass only.
        paints = mgr.RefreshCount();
        mgr.Stop();
    }
    state.counters["paints"] = paints;
    // Rate inverted gives time per row: 1000 rows over 10 iterations taking 20 ms in all is 2 µs
    // per row.
    state.counters["per_row"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(ProgressMgr_ValueOnEveryRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::setenv("CORVANE_LOOPBACK_ONLY", "1", 1);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
