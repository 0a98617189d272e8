/*
 * Starts a private Xvfb server, queries it through XCB to find top-level windows by title and read
 * back their pixels, drives input with xdotool, and launches suite programs on that display with a
 * private home. XvfbDisplay owns the server process and the XCB connection. Start must succeed
 * before the window queries find anything, since each of them checks the connection first.
 * GuiProgramRun takes only the display name from XvfbDisplay, so the display has to stay up while
 * the program runs. Problems are gathered as text in notes_ and output_, which tests print through
 * Log and Output.
 */
#include "tests/support/XvfbSession.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace corvane::test {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // Passing 0 for only_if_exists makes the server create the atom when it is new. A missing
    // reply yields XCB_ATOM_NONE, and free accepts the null reply.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

QString textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    QString text;
    // A property of another type yields an empty text. STRING is decoded as Latin-1 and every
    // other type as UTF-8.
    if (reply && reply->type == type) {
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        text = type == XCB_ATOM_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    free(reply);
    return text;
}

// A window that shows only one colour has not been painted yet.
bool painted(const QImage& image) {
    if (image.isNull())
        return false;
    // Every third pixel in both directions is compared with the top-left one. A 300 x 200 window
    // therefore costs 100 x 67 reads instead of 60000.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

// ---- XvfbDisplay ---------------------------------------------------------------------------

XvfbDisplay::XvfbDisplay() = default;

XvfbDisplay::~XvfbDisplay() {
    // The connection is closed before the server is stopped. The server gets SIGTERM and 5 s to
    // end, then SIGKILL.
    if (connection_)
        xcb_disconnect(connection_);
    if (server_ && server_->state() != QProcess::NotRunning) {
        server_->terminate();
        if (!server_->waitForFinished(5000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
}

bool XvfbDisplay::Start(int timeoutMs) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        notes_ += QStringLiteral("Xvfb is not installed (scripts/setup installs it).\n");
        return false;
    }
    server_ = std::make_unique<QProcess>();
    server_->setProgram(program);
    // -displayfd picks a free display number and writes it to standard output when ready.
    server_->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_->start();
    if (!server_->waitForStarted(timeoutMs)) {
        notes_ += QStringLiteral("Xvfb did not start: ") + server_->errorString() + u'\n';
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray announced;
    // Reads until a full line arrives, in steps of at most 100 ms. A server that exits meanwhile
    // fails at once instead of waiting out the deadline.
    while (!announced.contains('\n') && !deadline.hasExpired()) {
        if (server_->state() == QProcess::NotRunning) {
            notes_ += QStringLiteral("Xvfb ended at once.\n");
            return false;
        }
        server_->waitForReadyRead(100);
        announced += server_->readAllStandardOutput();
    }
    const QString number = QString::fromLatin1(announced).trimmed();
    if (number.isEmpty()) {
        notes_ += QStringLiteral("Xvfb named no display in time.\n");
        return false;
    }
    display_ = u':' + number;
    int screenNumber = 0;
    // xcb_connect sets screenNumber from the display name, so ":N" gives screen 0.
    connection_ = xcb_connect(display_.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        notes_ += QStringLiteral("No connection to display ") + display_ + u'\n';
        // xcb_connect returns a connection object even on error, and it still has to be freed.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The loop steps to the chosen screen but stops when the list runs out.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    // Both atoms are fetched once here and reused by every titleOf call.
    netWmName_ = internAtom(connection_, "_NET_WM_NAME");
    utf8String_ = internAtom(connection_, "UTF8_STRING");
    return true;
}

bool XvfbDisplay::Xdo(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only DISPLAY is changed, so xdotool acts on this server and not the host's.
    environment.insert("DISPLAY", display_);
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    // A run that takes longer than 10 s, or that ends with a nonzero code, counts as failed.
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool XvfbDisplay::Click(unsigned window, int x, int y) const {
    // With --window the coordinates are relative to the window's corner. Button 1 is the left
    // button.
    return Xdo({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y),
                "click", "1"});
}

QString XvfbDisplay::Log() const {
    QString log = notes_;
    // Reading standard error consumes it, so each line the server wrote appears in only one Log
    // result. The notes are repeated every time.
    if (server_)
        log += QString::fromLocal8Bit(server_->readAllStandardError());
    return log;
}

QString XvfbDisplay::titleOf(unsigned window) {
    // The UTF-8 _NET_WM_NAME is preferred, with the Latin-1 WM_NAME as a fallback for windows that
    // set only that.
    QString title = textProperty(connection_, window, netWmName_, utf8String_);
    if (title.isEmpty())
        title = textProperty(connection_, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    return title;
}

QStringList XvfbDisplay::WindowTitles() {
    QStringList titles;
    if (!connection_)
        return titles;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree)
        return titles;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Only direct children of the root are listed. A window without a title adds an empty entry.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (viewable)
            titles << titleOf(children[i]);
    }
    free(tree);
    return titles;
}

std::optional<unsigned> XvfbDisplay::findWindow(const QString& title) {
    if (!connection_)
        return std::nullopt;
    std::optional<unsigned> found;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The loop stops at the first viewable window whose title contains `title`. An empty `title`
    // matches the first viewable window.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (viewable && titleOf(children[i]).contains(title))
            found = children[i];
    }
    free(tree);
    return found;
}

std::optional<unsigned> XvfbDisplay::WaitForWindow(const QString& title, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The do-while tries at least once, even with a timeout of 0. A window that is found but still
    // shows one colour counts as not ready, and the poll repeats every 100 ms.
    do {
        if (std::optional<unsigned> window = findWindow(title))
            if (painted(Grab(*window)))
                return window;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    // On a timeout, the titles that were mapped go into the notes so that Log shows what appeared
    // instead.
    notes_ +=
        QStringLiteral("No painted window titled \"%1\"; mapped: %2\n").arg(title, WindowTitles().join(", "));
    return std::nullopt;
}

QImage XvfbDisplay::Grab(unsigned window) {
    if (!connection_)
        return QImage();
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry)
        return QImage();
    const int width = geometry->width;
    const int height = geometry->height;
    const int depth = geometry->depth;
    free(geometry);
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    if (!reply)
        return QImage();
    QImage image;
    // A 24-bit display stores each pixel in 32 bits, blue first: Qt's RGB32 on this machine.
    const int length = xcb_get_image_data_length(reply);
    // The length check makes sure the data covers the whole window. A 100 x 50 window needs 20000
    // bytes. Other depths yield a null image.
    if ((depth == 24 || depth == 32) && length >= width * height * 4)
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    free(reply);
    return image;
}

// ---- GuiProgramRun -------------------------------------------------------------------------

GuiProgramRun::GuiProgramRun(const XvfbDisplay& display, const QString& program, const QStringList& arguments)
    : program_(program), arguments_(arguments) {
    // The counter gives each run in the process its own home, for example gui-run-linkprobe-1,
    // then gui-run-linkprobe-2.
    static int runs = 0;
    home_ = homeDir() + QStringLiteral("/gui-run-%1-%2").arg(program).arg(++runs);
    for (const char* folder : {"config", "data", "cache", "runtime", "Documents"})
        QDir().mkpath(home_ + u'/' + QLatin1String(folder));
    // The runtime folder is made owner-only, as XDG_RUNTIME_DIR is expected to be.
    QFile::setPermissions(home_ + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("DISPLAY"), display.Display());
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment_.insert(QStringLiteral("HOME"), home_);
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/config"));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/data"));
    environment_.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/cache"));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_ + QStringLiteral("/runtime"));
    environment_.insert(QStringLiteral("XDG_CONFIG_DIRS"), home_ + QStringLiteral("/etc-xdg"));
    environment_.insert(QStringLiteral("CORVANE_MACHINE_CONFIG_DIR"),
                        home_ + QStringLiteral("/machine-config"));
    environment_.insert(QStringLiteral("CORVANE_LOOPBACK_ONLY"), QStringLiteral("1"));
    // Removing WAYLAND_DISPLAY and XAUTHORITY keeps the program off the host's own display
    // settings, so it uses only the xcb platform on DISPLAY.
    environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment_.remove(QStringLiteral("XAUTHORITY"));
}

GuiProgramRun::~GuiProgramRun() {
    if (process_.state() != QProcess::NotRunning) {
        // This sends SIGKILL rather than SIGTERM, so a program that is still running at
        // destruction gets no chance to shut down cleanly.
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool GuiProgramRun::Start() {
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(home_);
    // Merged channels put standard error into the same stream as standard output, in the order
    // written, so Output reads both.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A file set with SetProgramFile takes the place of the build's program.
    const QString file = programFile_.isEmpty() ? programPath(program_) : programFile_;
    process_.start(file, arguments_);
    if (!process_.waitForStarted(10000)) {
        output_ +=
            QStringLiteral("could not start ") + file + QStringLiteral(": ") + process_.errorString() + u'\n';
        return false;
    }
    return true;
}

bool GuiProgramRun::Running() const {
    return process_.state() != QProcess::NotRunning;
}

int GuiProgramRun::Terminate(int timeoutMs) {
    if (!Running())
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    process_.terminate();
    if (!process_.waitForFinished(timeoutMs)) {
        output_ += QStringLiteral("no end within %1 ms of SIGTERM: killed\n").arg(timeoutMs);
        process_.kill();
        process_.waitForFinished(5000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString GuiProgramRun::Output() {
    // readAll consumes what has arrived, and output_ keeps it together with this helper's own
    // notes. Repeated calls therefore return everything without duplicates.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

// ---- artefacts -----------------------------------------------------------------------------

QString SaveTestArtefact(const QImage& image, const QString& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString stem = name;
    if (test)
        stem = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name()) +
               u'-' + name;
    // Every character other than letters, digits, dot, underscore and hyphen becomes an
    // underscore. For example, "Suite.Test-main window" becomes "Suite.Test-main_window".
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    const QString folder = binaryDir() + QStringLiteral("/test-artefacts");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + stem + QStringLiteral(".png");
    // A null image, or a failed save, yields an empty path.
    return !image.isNull() && image.save(path, "PNG") ? path : QString();
}

} // namespace corvane::test
