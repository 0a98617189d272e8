// End-to-end runs as a person sees them: a private X server (Xvfb) on a display of its own, a
// real program of the suite started on it with a private home, its window found by title and
// saved as a screenshot, and the program ended through SIGTERM.
//
//   corvane::test::XvfbDisplay display;
//   ASSERT_TRUE(display.Start()) << display.Log();
//   corvane::test::GuiProgramRun run(display, "linkprobe");
//   ASSERT_TRUE(run.Start()) << run.Output();
//   auto window = display.WaitForWindow("Connection Analyser");   // a mapped, painted window
//   SaveTestArtefact(display.Grab(*window), "linkprobe-main");
//   EXPECT_EQ(run.Terminate(), 0);                                   // SIGTERM, clean exit
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace corvane::test {

/// A private Xvfb server (1280 x 1024, 24 bits), ended with the object.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    /// Starts the server on a free display number and connects to it; false (see Log()) when
    /// Xvfb is missing or did not come up within timeoutMs.
    bool Start(int timeoutMs = 20000);
    /// The display name (":N"), empty before Start.
    QString Display() const { return display_; }
    /// What the server wrote, and this helper's own notes.
    QString Log() const;

    /// Waits (up to timeoutMs) for a mapped top-level window whose title contains `title` and
    /// that has been painted; its X window id, or nothing.
    std::optional<unsigned> WaitForWindow(const QString& title, int timeoutMs = 30000);
    /// The titles of the mapped top-level windows now.
    QStringList WindowTitles();
    /// The window's pixels as they are on the screen.
    QImage Grab(unsigned window);

    /// Runs xdotool on this display; false when it failed or took longer than 10 s.
    bool Xdo(const QStringList& arguments) const;
    /// Moves the pointer to (x, y) in the window and clicks the left button.
    bool Click(unsigned window, int x, int y) const;

private:
    std::optional<unsigned> findWindow(const QString& title);
    QString titleOf(unsigned window);
    std::unique_ptr<QProcess> server_;
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    unsigned netWmName_ = 0;
    unsigned utf8String_ = 0;
    QString display_;
    QString notes_;
};

/// A real program of the suite (a name under the build's bin folder) on an Xvfb display, with
/// a private home of its own under the test's home and the loopback guard set.
class GuiProgramRun {
public:
    GuiProgramRun(const XvfbDisplay& display, const QString& program, const QStringList& arguments = {});
    /// Ends the program (SIGKILL) when it still runs.
    ~GuiProgramRun();

    /// The program's environment, to change before Start.
    QProcessEnvironment& Environment() { return environment_; }
    /// The program's private home.
    QString Home() const { return home_; }
    /// Runs this file instead of the build's program (a copy placed where the program keeps
    /// files beside itself); set before Start.
    void SetProgramFile(const QString& path) { programFile_ = path; }
    /// Starts the program; false when it could not be started.
    bool Start();
    bool Running() const;
    /// The running program's process id (0 when it does not run).
    qint64 ProcessId() const { return process_.processId(); }
    /// Sends SIGTERM and waits for the end: the exit code, or -1 when the program crashed or had
    /// to be killed after timeoutMs.
    int Terminate(int timeoutMs = 20000);
    /// Everything the program wrote to standard output and error so far.
    QString Output();

private:
    QString program_;
    QString programFile_;
    QStringList arguments_;
    QString home_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString output_;
};

/// Saves an image as a test artefact (the build tree's test-artefacts folder, named after the
/// running test and `name`); answers the file's path, empty when it could not be written.
QString SaveTestArtefact(const QImage& image, const QString& name);

} // namespace corvane::test
