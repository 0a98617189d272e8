// The owners of a data folder: every program that has it open holds a share of it (servers and
// desktop programs alike, any number at once), one server at a time serves it, and a lock of a
// program that is gone is gone with it.
#include "platform/dbengine/DataFolderLock.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/LocalEngine.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using corvane::dbengine::DataFolderLock;
using corvane::test::DatabaseServerProcess;

namespace {

QString ownersFile(const QString& folder) {
    return folder + QStringLiteral("/corvane-owners.lock");
}

// True when a process of its own could have the folder alone: nobody holds a share of it.
bool nobodyHoldsIt(const QString& folder) {
    const int fd = ::open(QFile::encodeName(ownersFile(folder)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The processes that hold a shared flock on a file, as the kernel's lock table lists them.
QSet<qint64> sharersOf(const QString& file) {
    struct stat info {};
    QSet<qint64> pids;
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(file).constData(), &info) != 0 || !locks.open(QIODevice::ReadOnly))
        return pids;
    // "1: FLOCK  ADVISORY  READ  1234 08:02:131 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "FLOCK" && f[3] == "READ" &&
            f[5].mid(f[5].lastIndexOf(':') + 1).toULongLong() == quint64(info.st_ino))
            pids.insert(f[4].toLongLong());
    }
    return pids;
}

// corvane-sql on the data folder, its standard input kept open: the shell keeps the folder
// open until its input ends.
std::unique_ptr<QProcess> startShell(const QString& folder) {
    auto shell = std::make_unique<QProcess>();
    shell->setProgram(test::programPath(QStringLiteral("corvane-sql")));
    shell->setArguments({QStringLiteral("--data"), folder});
    shell->start();
    EXPECT_TRUE(shell->waitForStarted(10000));
    shell->write("SELECT COUNT(*) FROM Contact;\n");
    // Its first answer: the folder is open.
    for (int i = 0; i < 100 && shell->bytesAvailable() == 0 && shell->state() == QProcess::Running; ++i)
        shell->waitForReadyRead(100);
    EXPECT_GT(shell->bytesAvailable(), 0) << shell->readAllStandardError().toStdString();
    return shell;
}

void endShell(QProcess& shell) {
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(10000));
}

} // namespace

// Each kind of program that opens a data folder holds a share of it while it has it open, and
// lets it go when it ends (the shell by its end, the server when it stops, the in-process engine
// of a desktop program when the last session's engine goes).
TEST(DataFolderLock, EveryProgramThatHasTheFolderOpenHoldsAShareUntilItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/data");
    {
        db::LocalEngine maker(folder, corvane::test::WithShippedContent()); // makes the installation
        maker.OpenDatabase(maker.OpenSession(), QStringLiteral("rlContact"));
    }
    ASSERT_TRUE(nobodyHoldsIt(folder));
    struct Case {
        const char* program;
        std::function<std::function<void()>()> open; // opens the folder; answers how it ends
    };
    const Case cases[] = {
        {"the desktop's in-process engine",
         [&] {
             auto engine = std::make_shared<db::LocalEngine>(folder);
             engine->OpenDatabase(engine->OpenSession(), QStringLiteral("rlContact"));
             return std::function<void()>([engine]() mutable { engine.reset(); });
         }},
        {"corvane-sql on the folder",
         [&] {
             std::shared_ptr<QProcess> shell = startShell(folder);
             return std::function<void()>([shell] { endShell(*shell); });
         }},
        {"a server",
         [&] {
             DatabaseServerProcess::Options options;
             options.DataFolder = folder;
             auto server = std::make_shared<DatabaseServerProcess>(options);
             EXPECT_TRUE(server->Start()) << server->Log().toStdString();
             return std::function<void()>([server] { EXPECT_EQ(server->Stop(), 0); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::function<void()> end = c.open();
        EXPECT_FALSE(nobodyHoldsIt(folder));
        end();
        EXPECT_TRUE(nobodyHoldsIt(folder));
    }
}

// A server, a shell and a desktop program's engine on one folder at once: they share it, the
// kernel's lock table names each of them as an owner, and a second server is still refused.
TEST(DataFolderLock, ServersAndDesktopsShareAFolderAndItsOwnersAreKnown) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    const QString folder = server.DataFolder();
    auto desktop = db::LocalEngine::ForFolder(folder);
    const db::SessionId session = desktop->OpenSession();
    desktop->OpenDatabase(session, QStringLiteral("rlContact"));
    const std::unique_ptr<QProcess> shell = startShell(folder);

    QFile lock(folder + QStringLiteral("/corvane-dbserver.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const qint64 serverPid = lock.readAll().trimmed().toLongLong();
    const QSet<qint64> owners = sharersOf(ownersFile(folder));
    EXPECT_TRUE(owners.contains(serverPid)) << "the server";
    EXPECT_TRUE(owners.contains(shell->processId())) << "the shell";
    EXPECT_TRUE(owners.contains(qint64(::getpid()))) << "this program's engine";

    DatabaseServerProcess::Options options;
    options.DataFolder = folder;
    options.Name = QStringLiteral("AnotherName");
    options.ExtraArguments = {QStringLiteral("--no-local-socket")};
    DatabaseServerProcess second(options);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(second.Log().contains(folder)) << second.Log().toStdString();
    endShell(*shell);
    desktop->CloseSession(session);
}

// A shared lock needs no writing: on a read-only file system (a tmpfs in a mount namespace of
// this test's own) a folder is shared through a lock file already there, and one where none can
// be made holds nothing, without an error of its own (the databases say what is wrong when they
// are opened).
TEST(DataFolderLock, AShareOfAReadOnlyFolderNeedsNoWriting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    const QByteArray point = QFile::encodeName(dir.path());
    ASSERT_EQ(::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    const QString with = dir.path() + QStringLiteral("/with");
    const QString without = dir.path() + QStringLiteral("/without");
    for (const QString& folder : {with, without})
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    { DataFolderLock made(with, DataFolderLock::Kind::Share); }
    ASSERT_EQ(::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    {
        DataFolderLock there(with, DataFolderLock::Kind::Share);
        EXPECT_TRUE(there.Held());
        EXPECT_FALSE(nobodyHoldsIt(with));
        DataFolderLock none(without, DataFolderLock::Kind::Share);
        EXPECT_FALSE(none.Held());
        // A server's lock must be written: refused, with the reason.
        try {
            DataFolderLock serve(without, DataFolderLock::Kind::Serve);
            ADD_FAILURE() << "served a read-only folder without a lock";
        } catch (const EnxDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("Read-only file system")))
                << e.Message().toStdString();
        }
    }
    ::umount2(point.constData(), MNT_DETACH);
}
