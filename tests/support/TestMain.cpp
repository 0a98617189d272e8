// The main of every test program: a private home for the process, the offscreen platform,
// a pinned locale, time zone and font, and the loopback guard.
#include "tests/support/ChildSanitizerReports.h"
#include "tests/support/TestSupport.h"

#include "platform/os/Application.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

void setVariable(const char* name, const QByteArray& value) { ::setenv(name, value.constData(), 1); }

// The private home outlives main(): objects that write their files at static destruction (the
// application log) must still find it. Constructed before, so destroyed after, every ordinary
// static object of the program.
struct PrivateHome {
    std::unique_ptr<QTemporaryDir> dir;
};
PrivateHome privateHome __attribute__((init_priority(101)));

} // namespace

int main(int argc, char** argv) {
    // Discovery (--gtest_list_tests) gets a private home too: objects that write at program end
    // (the application log) must never write into the real home.
    std::unique_ptr<QTemporaryDir>& home = privateHome.dir;
    {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/corvane-test-XXXXXX");
        home->setAutoRemove(qEnvironmentVariableIsEmpty("CORVANE_KEEP_TEST_HOME"));
        const QByteArray root = QFile::encodeName(home->path());
        QDir(home->path()).mkpath("config");
        QDir(home->path()).mkpath("data");
        QDir(home->path()).mkpath("cache");
        QDir(home->path()).mkpath("runtime");
        QFile::setPermissions(home->path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        setVariable("HOME", root);
        setVariable("XDG_CONFIG_HOME", root + "/config");
        setVariable("XDG_DATA_HOME", root + "/data");
        setVariable("XDG_CACHE_HOME", root + "/cache");
        setVariable("XDG_RUNTIME_DIR", root + "/runtime");
        setVariable("XDG_CONFIG_DIRS", root + "/etc-xdg");
        setVariable("CORVANE_MACHINE_CONFIG_DIR", root + "/machine-config");
    }
    setVariable("CORVANE_LOOPBACK_ONLY", "1");
    setVariable("TZ", "UTC");
    ::tzset();
    setVariable("LC_ALL", "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setVariable("QT_QPA_PLATFORM", "offscreen");

    const corvane::test::ChildSanitizerReports childReports(home->path() + "/sanitizer-reports");

    ::testing::InitGoogleTest(&argc, argv);
    TcvApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setFont(QFont("DejaVu Sans", 9));
    int result = RUN_ALL_TESTS();
    // A fault a sanitizer found in a program the tests started fails the test as one in the
    // test's own process does.
    const QString reports = childReports.Collected();
    if (!reports.isEmpty()) {
        std::fputs(reports.toLocal8Bit().constData(), stderr);
        result = 1;
    }
    return result;
}
