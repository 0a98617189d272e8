// What a user waits for when Rosterly starts. The real program on a private X server (Xvfb), on
// an installation of 320 (its sample contacts), 100,000 and 1,000,000 contacts: from its start
// to its main window shown, with the memory it holds then (RSS); then a saved filter chosen in
// the main window's filter box, from the key that chooses it until the program has gone idle,
// with the memory it holds after; then the sample database chosen in the Help menu and the
// contact database again, timed on the way back. Goals: on 1,000,000 contacts the main window,
// the filter and the switch each within 1.2 times the time on 320, the memory under 100 MB.
// Also the data module alone at a second start, connected to the embedded default installation
// (goal: within 0.3 s). The first start, which makes an installation, is never timed.
#include "bench/BenchContacts.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "platform/db/Query.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using corvane::test::GuiProgramRun;
using corvane::test::XvfbDisplay;
using Clock = std::chrono::steady_clock;

constexpr double kGoalSeconds = 0.3;
constexpr double kGoalRatio = 1.2;
constexpr double kGoalRssMb = 100;
const QString kMainWindow = QStringLiteral("Corvane Rosterly");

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

// ---- the real program ------------------------------------------------------------------------

// The process's resident memory in MB, 0 when it is gone.
double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The process's CPU time so far, in clock ticks; -1 when it is gone.
long long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing bracket: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// Waits until the process has used no CPU for 300 ms (at most `limitMs`); answers the time from
// `since` to its last activity.
double secondsUntilIdle(qint64 pid, Clock::time_point since, int limitMs = 120'000) {
    long long ticks = cpuTicks(pid);
    Clock::time_point lastBusy = Clock::now();
    int quiet = 0;
    while (quiet < 6 && Clock::now() - since < std::chrono::milliseconds(limitMs)) {
        QThread::msleep(50);
        const long long now = cpuTicks(pid);
        if (now < 0)
            break;
        if (now != ticks) {
            ticks = now;
            lastBusy = Clock::now();
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return std::chrono::duration<double>(lastBusy - since).count();
}

struct Installation {
    std::unique_ptr<GuiProgramRun> run;
    QString error;
};

XvfbDisplay* display = nullptr;
std::map<int, Installation> installations; // by the number of contacts

// Adds contacts to the contact database of the installation in `folder`, through a session of
// this process that ends before the program starts again.
void addContacts(const QString& folder, int contacts) {
    corvane::test::FolderDatabase contactDatabase(folder, QStringLiteral("rlContact"));
    bench::FillContacts(contactDatabase.database, contacts);
}

// A home of its own with an installation of `contacts` contacts, made by a first start of the
// program (its sample contacts) and filled up to the number asked for.
Installation& installation(int contacts) {
    Installation& i = installations[contacts];
    if (i.run || !i.error.isEmpty())
        return i;
    if (!display) {
        display = new XvfbDisplay;
        if (!display->Start()) {
            i.error = QStringLiteral("Xvfb did not start: ") + display->Log();
            return i;
        }
    }
    auto run = std::make_unique<GuiProgramRun>(*display, QStringLiteral("rosterly"));
    if (!run->Start() || !display->WaitForWindow(kMainWindow, 120'000)) {
        i.error = QStringLiteral("the first start did not show the main window: ") + run->Output();
        return i;
    }
    secondsUntilIdle(run->ProcessId(), Clock::now());
    if (run->Terminate() != 0) {
        i.error = QStringLiteral("the first start did not end cleanly: ") + run->Output();
        return i;
    }
    const QString folder = corvane::test::DeploymentDataFolder(run->Home());
    const QStringList present = corvane::test::RowsInFolder(folder, QStringLiteral("rlContact"),
                                                            QStringLiteral("SELECT COUNT(*) FROM Contact"));
    const int samples = present.value(0).toInt();
    if (contacts > samples)
        addContacts(folder, contacts - samples);
    i.run = std::move(run);
    return i;
}

struct Figures {
    std::vector<double> mainWindowSeconds, mainWindowMb, filterSeconds, filterMb, switchSeconds, switchMb;
};

// Waits (at most `limitMs`) until a main window's title names the database `marker` names (" [Sample
// Database]"), or none when `marker` is empty; false when none came. The title starts with the
// program's name and the place of its data, which differs from one installation to another.
bool waitForTitle(const QString& marker, int limitMs) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(limitMs)) {
        for (const QString& title : display->WindowTitles())
            if (title.startsWith(kMainWindow) &&
                (marker.isEmpty() ? !title.endsWith(QLatin1Char(']')) : title.endsWith(marker)))
                return true;
        QThread::msleep(50);
    }
    return false;
}

// "Sample Database" of the Help menu chosen with the keyboard (Alt+H, then Return on its first
// item): from Return until the main window's title names the database it went to (`marker`, see
// waitForTitle) and the program is idle; a negative time when the title never came.
double switchDatabase(qint64 pid, const QString& marker) {
    display->Xdo({QStringLiteral("key"), QStringLiteral("alt+h")});
    secondsUntilIdle(pid, Clock::now());
    const Clock::time_point chosen = Clock::now();
    display->Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    // A switch takes well under a second: a title that has not come in 20 s is not coming, and
    // waiting longer would only lengthen every repetition. The titles there are then say why.
    if (!waitForTitle(marker, 20'000)) {
        std::fprintf(stderr, "no main window titled for \"%s\"; the titles are: %s\n", qPrintable(marker),
                     qPrintable(display->WindowTitles().join(QStringLiteral(" | "))));
        return -1;
    }
    const double titled = std::chrono::duration<double>(Clock::now() - chosen).count();
    return std::max(titled, secondsUntilIdle(pid, chosen));
}
std::map<int, Figures> figures;

// One start to the main window (timed), then the saved filter "Mobile numbers" chosen in the
// filter box as a user chooses it: the box clicked, its name typed, Return (timed from Return
// until the program is idle). The program is ended through SIGTERM.
void Rosterly_MainWindow(benchmark::State& state) {
    const int contacts = int(state.range(0));
    Installation& i = installation(contacts);
    if (!i.run) {
        state.SkipWithError(i.error.toStdString().c_str());
        return;
    }
    Figures& f = figures[contacts];
    for (auto _ : state) {
        const Clock::time_point started = Clock::now();
        if (!i.run->Start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        const std::optional<unsigned> window = display->WaitForWindow(kMainWindow, 120'000);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!window) {
            state.SkipWithError("no main window");
            i.run->Terminate();
            return;
        }
        state.SetIterationTime(seconds);
        const qint64 pid = i.run->ProcessId();
        secondsUntilIdle(pid, Clock::now());
        f.mainWindowSeconds.push_back(seconds);
        f.mainWindowMb.push_back(residentMb(pid));

        display->Click(*window, 948, 36);
        QThread::msleep(500);
        display->Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                      QStringLiteral("Mobile")});
        secondsUntilIdle(pid, Clock::now());
        const Clock::time_point chosen = Clock::now();
        display->Xdo({QStringLiteral("key"), QStringLiteral("Return")});
        f.filterSeconds.push_back(secondsUntilIdle(pid, chosen));
        f.filterMb.push_back(residentMb(pid));

        // To the sample database and back: the way back is the switch to the database of this
        // many contacts.
        if (switchDatabase(pid, QStringLiteral(" [Sample Database]")) >= 0) {
            const double back = switchDatabase(pid, QString());
            if (back >= 0) {
                f.switchSeconds.push_back(back);
                f.switchMb.push_back(residentMb(pid));
            }
        }
        if (i.run->Terminate() != 0) {
            state.SkipWithError("the program did not end cleanly");
            return;
        }
    }
    state.counters["rss_mb"] = f.mainWindowMb.empty() ? 0 : f.mainWindowMb.back();
    state.counters["filter_ms"] = f.filterSeconds.empty() ? 0 : f.filterSeconds.back() * 1e3;
    state.counters["filter_rss_mb"] = f.filterMb.empty() ? 0 : f.filterMb.back();
    state.counters["switch_ms"] = f.switchSeconds.empty() ? 0 : f.switchSeconds.back() * 1e3;
    state.counters["switch_rss_mb"] = f.switchMb.empty() ? 0 : f.switchMb.back();
}

void printVerdicts(const bench::RatioReporter& reporter) {
    std::printf("\nGoals (medians of the repetitions):\n");
    const std::vector<double>& times = reporter.Times("StartUp_SecondStart");
    if (!times.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms (goal <= %.0f ms; %zu runs)", bench::Median(times) * 1e3,
                      kGoalSeconds * 1e3, times.size());
        bench::PrintVerdict("second start to a connected data module", bench::Median(times) <= kGoalSeconds,
                            text);
    }
    const auto small = figures.find(320);
    for (const auto& [contacts, f] : figures) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "%d contacts: main window %.2f s, %.0f MB; filter %.2f s, %.0f MB; switch %.2f s, %.0f MB "
            "(%zu runs, %zu switches)",
            contacts, bench::Median(f.mainWindowSeconds), bench::Median(f.mainWindowMb),
            bench::Median(f.filterSeconds), bench::Median(f.filterMb), bench::Median(f.switchSeconds),
            bench::Median(f.switchMb), f.mainWindowSeconds.size(), f.switchSeconds.size());
        std::printf("  %s\n", text);
    }
    const auto large = figures.find(1'000'000);
    if (small == figures.end() || large == figures.end() || small->second.mainWindowSeconds.empty() ||
        large->second.mainWindowSeconds.empty())
        return;
    const Figures& s = small->second;
    const Figures& l = large->second;
    const auto ratioLine = [](const char* what, const std::vector<double>& big,
                              const std::vector<double>& few) {
        const double ratio = bench::Median(big) / bench::Median(few);
        char text[128];
        std::snprintf(text, sizeof text, "%.2f s vs %.2f s, ratio %.2f (goal <= %.1f)", bench::Median(big),
                      bench::Median(few), ratio, kGoalRatio);
        bench::PrintVerdict(what, ratio <= kGoalRatio, text);
    };
    const auto memoryLine = [](const char* what, const std::vector<double>& mb) {
        char text[96];
        std::snprintf(text, sizeof text, "%.0f MB at most (goal < %.0f MB)",
                      *std::max_element(mb.begin(), mb.end()), kGoalRssMb);
        bench::PrintVerdict(what, *std::max_element(mb.begin(), mb.end()) < kGoalRssMb, text);
    };
    ratioLine("main window, 1,000,000 of 320 contacts", l.mainWindowSeconds, s.mainWindowSeconds);
    memoryLine("memory at the main window, 1,000,000", l.mainWindowMb);
    ratioLine("a filter chosen, 1,000,000 of 320 contacts", l.filterSeconds, s.filterSeconds);
    memoryLine("memory after the filter, 1,000,000", l.filterMb);
    if (l.switchSeconds.empty() || s.switchSeconds.empty()) {
        std::printf(
            "  a database switch                            not measured (the title never named it)\n");
        return;
    }
    ratioLine("a database switch, 1,000,000 of 320 contacts", l.switchSeconds, s.switchSeconds);
    memoryLine("memory after the switch, 1,000,000", l.switchMb);
}

} // namespace

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there, and each
    // installation of the real program gets a home of its own below it.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-startupbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("StartUp_SecondStart", StartUp_SecondStart)->Unit(benchmark::kMillisecond);
    // A smoke run starts the program on its sample contacts only: filling a million contacts
    // takes longer than the whole smoke run may.
    auto* mainWindow = benchmark::RegisterBenchmark("Rosterly_MainWindow", Rosterly_MainWindow);
    mainWindow->Arg(320);
    if (!bench::SmokeRun())
        mainWindow->Arg(100'000)->Arg(1'000'000);
    mainWindow->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printVerdicts(reporter);
    benchmark::Shutdown();
    installations.clear();
    delete display;
    return 0;
}
