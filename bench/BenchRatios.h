// How a benchmark program sets a figure against its peer: each repetition's time per iteration
// is kept (never the aggregates google-benchmark computes from them), and after the run the
// median of each side gives the ratio, printed beside its goal with a verdict ("goal met" or
// "goal NOT met") that a reader or a script can find. Run the programs with
// repetitions and interleaving, for example
//   --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// so that a change of load on the machine falls on both sides alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

/// One figure against its peer. With `higherIsBetter` the ratio is a rate ratio (the peer's
/// time over ours: 0.5 means half the peer's speed) and the goal is a least value; otherwise it
/// is our time over the peer's and the goal is a most value. A goal of 0: none is set.
struct Ratio {
    std::string label;
    std::string ours; ///< benchmark name (function name and arguments, "Name/100000")
    std::string peer;
    double goal = 0;
    bool higherIsBetter = false;
    /// The goal holds for each repetition set against the peer's repetition of the same turn,
    /// not only for the medians ("within 2.0 in 5 of 5").
    bool everyRun = false;
};

/// The verdict line of a goal that is no ratio (a time, a size): "goal met" or "goal NOT met"
/// after the figures.
inline void PrintVerdict(const std::string& label, bool met, const std::string& figures) {
    std::printf("  %-44s %s  goal %s\n", label.c_str(), figures.c_str(), met ? "met" : "NOT met");
    std::fflush(stdout);
}

/// The median of the values (0 when there are none).
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The console output as usual, keeping each repetition's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            times_[name].push_back(run.real_accumulated_time / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// Seconds per iteration of each repetition of a benchmark, in the order they ran.
    const std::vector<double>& Times(const std::string& name) const {
        static const std::vector<double> none;
        const auto it = times_.find(name);
        return it == times_.end() ? none : it->second;
    }

    /// One line per ratio; a side the filter left out says so instead of a figure.
    void PrintRatios() const {
        std::printf("\nRatios (median of each side's repetitions):\n");
        for (const Ratio& r : ratios_) {
            const std::vector<double>& ours = Times(r.ours);
            const std::vector<double>& peer = Times(r.peer);
            if (ours.empty() || peer.empty()) {
                std::printf("  %-44s not measured (%s left out)\n", r.label.c_str(),
                            ours.empty() ? r.ours.c_str() : r.peer.c_str());
                continue;
            }
            const double a = Median(ours);
            const double b = Median(peer);
            const auto ratioOf = [&](double mine, double theirs) {
                return r.higherIsBetter ? theirs / mine : mine / theirs;
            };
            const auto meets = [&](double ratio) {
                return r.higherIsBetter ? ratio >= r.goal : ratio <= r.goal;
            };
            const double ratio = ratioOf(a, b);
            std::printf("  %-44s %10.3f ms vs %10.3f ms  ratio %6.2f", r.label.c_str(), a * 1e3, b * 1e3,
                        ratio);
            if (r.goal > 0) {
                bool met = meets(ratio);
                std::printf("  (goal %s %.2f", r.higherIsBetter ? ">=" : "<=", r.goal);
                if (r.everyRun) {
                    const std::size_t turns = std::min(ours.size(), peer.size());
                    std::size_t within = 0;
                    for (std::size_t i = 0; i < turns; ++i)
                        within += meets(ratioOf(ours[i], peer[i])) ? 1 : 0;
                    met = turns > 0 && within == turns;
                    std::printf(" in every run: %zu of %zu", within, turns);
                }
                std::printf("; %zu/%zu runs) goal %s\n", ours.size(), peer.size(), met ? "met" : "NOT met");
            } else {
                std::printf("  (no goal; %zu/%zu runs)\n", ours.size(), peer.size());
            }
        }
        std::fflush(stdout);
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, std::vector<double>> times_;
};

/// Runs the benchmarks the command line selects (the application must exist already), then
/// prints the ratios.
inline void RunWithRatios(int& argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
}

} // namespace bench
