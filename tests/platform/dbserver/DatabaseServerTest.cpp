// The server program on 127.0.0.1: it authenticates every connection, survives hostile or
// broken clients while serving the others, refuses a taken port at once, makes its key file
// owner-only, and shuts down cleanly on SIGTERM without losing committed rows.
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/NetworkTransports.h"
#include "platform/db/Query.h"
#include "platform/db/RowCodec.h"
#include "platform/db/ServerDiscovery.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"
#include "platform/db/WireChannel.h"
#include "platform/os/DeploymentSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using corvane::test::DatabaseServerProcess;

namespace {

// True when the server closes the raw connection `fd` within `ms` (reading and discarding
// whatever it sends first).
bool closedByServer(int fd, int ms) {
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (timer.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

void sendRaw(int fd, const QByteArray& bytes) {
    ASSERT_EQ(::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

} // namespace

TEST(DatabaseServer, ServesTcpAndLocalSocketAndRefusesWrongKeyOnBothSides) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    server.Connect()->Ping();
    server.Connect(0, 4096, true)->Ping();
    EXPECT_EQ(modeOf(server.LocalSocketPath()), 0600u);
    EXPECT_EQ(modeOf(wire::localSocketFolder()), 0700u);

    QByteArray wrongKey = server.Key();
    wrongKey[0] = char(wrongKey[0] ^ 1);
    try {
        corvane::db::RemoteEngine::Connect("127.0.0.1", server.Port(), false, wrongKey, 0, 4096, 3000);
        FAIL() << "a wrong key connected";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), wire::errorCodes::HandshakeFailed);
        EXPECT_TRUE(e.Message().contains("wrong server key")) << e.Message().toStdString();
    }
    QElapsedTimer timer;
    timer.start();
    while (!server.Log().contains("different server key") && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(server.Log().contains("different server key")) << server.Log().toStdString();
    EXPECT_FALSE(server.Log().contains(QString::fromLatin1(server.Key().toHex())))
        << "the key is never logged";
    server.Connect()->Ping();
}

TEST(DatabaseServer, BrokenClientsAreClosedWhileOthersAreServed) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--handshake-timeout", "400"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto steady = server.Connect();

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage",
         QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 random bytes of a TLS hello", 40)},
        {"oversized length", QByteArray("\xff\xff\xff\xf0", 4)},
        {"truncated frame", wire::encodeFrame(QByteArray(40, 'C')).left(20)},
        {"slow handshake that never finishes", QByteArray("\x00\x00", 2)},
        {"nothing at all", QByteArray()},
    };
    for (const auto& c : cases) {
        const int fd = wire::connectTcp("127.0.0.1", server.Port(), 2000);
        if (!c.bytes.isEmpty())
            sendRaw(fd, c.bytes);
        EXPECT_TRUE(closedByServer(fd, 3000)) << c.name;
        ::close(fd);
        steady->Ping();
    }
    EXPECT_TRUE(server.Running());
    server.Connect()->Ping();
}

TEST(DatabaseServer, FloodFromOneAddressIsCutOffAndServiceResumes) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    std::vector<int> flood;
    int refused = 0;
    for (int i = 0; i < 60; ++i) {
        const int fd = wire::connectTcp("127.0.0.1", server.Port(), 2000);
        flood.push_back(fd);
    }
    for (int fd : flood)
        if (closedByServer(fd, 100))
            ++refused;
    EXPECT_GT(refused, 0) << "connections beyond the per-address limit are closed at once";
    EXPECT_TRUE(server.Running());
    for (int fd : flood)
        ::close(fd);
    // Once the flood is gone an honest client gets in again.
    QElapsedTimer timer;
    timer.start();
    bool served = false;
    while (!served && timer.elapsed() < 5000) {
        try {
            server.Connect()->Ping();
            served = true;
        } catch (const EnxDatabaseError&) {
            QThread::msleep(50);
        }
    }
    EXPECT_TRUE(served) << server.Log().toStdString();
}

TEST(DatabaseServer, SecondServerOnTakenPortFailsAtOnceWithClearMessage) {
    DatabaseServerProcess first;
    ASSERT_TRUE(first.Start()) << first.Log().toStdString();
    DatabaseServerProcess::Options options;
    options.Port = first.Port();
    options.Name = "SecondServer";
    DatabaseServerProcess second(options);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(second.Start());
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(second.Running());
    EXPECT_TRUE(second.Log().contains("already in use")) << second.Log().toStdString();
    first.Connect()->Ping();
}

TEST(DatabaseServer, MissingKeyFileIsMadeOwnerOnlyAndHelpIsShown) {
    const QString folder = corvane::test::homeDir() + "/fresh-server";
    const QString keyFile = corvane::test::homeDir() + "/fresh-keys/new.key";
    QDir().mkpath(corvane::test::homeDir() + "/fresh-keys");
    QProcess process;
    const mode_t oldMask = ::umask(022); // the usual mask, which alone would give 0755 and 0644
    process.start(corvane::test::programPath("corvane-dbserver"),
                  {"--data", folder, "--port", QString::number(corvane::test::freeTcpPort()), "--key",
                   keyFile, "--listen", "127.0.0.1"});
    ::umask(oldMask);
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    QByteArray log;
    while (!log.contains("listening on") && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("listening on")) << log.toStdString();
    EXPECT_EQ(modeOf(keyFile), 0600u);
    // The data folder the server made, and the databases in it, are the owner's alone.
    EXPECT_EQ(modeOf(folder), 0700u);
    const QStringList databases = QDir(folder).entryList({"*.db"}, QDir::Files);
    EXPECT_FALSE(databases.isEmpty());
    for (const QString& name : databases)
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u) << name.toStdString();
    EXPECT_EQ(wire::readKeyFile(keyFile).size(), wire::ServerKeyBytes);
    EXPECT_FALSE(log.contains(wire::readKeyFile(keyFile).toHex()));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);

    QProcess help;
    help.start(corvane::test::programPath("corvane-dbserver"), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--data", "--name", "--port", "--listen", "--key", "--discovery-delay"})
        EXPECT_TRUE(text.contains(option)) << option;
}

TEST(DatabaseServer, DefaultKeyFileLetsThisMachinesProgramsConnect) {
    // This machine's deployment settings exist (a desktop's first start made them); the server
    // given its folder reads their key into its new key file.
    DeploymentSettings::Load();
    const QString folder = corvane::test::homeDir() + "/default-key-server";
    const quint16 port = corvane::test::freeTcpPort();
    QProcess process;
    process.start(corvane::test::programPath("corvane-dbserver"),
                  {"--data", folder, "--port", QString::number(port), "--listen", "127.0.0.1"});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    QByteArray log;
    while (!log.contains("listening on") && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("listening on")) << log.toStdString();
    EXPECT_EQ(modeOf(folder + "/server.key"), 0600u);
    // A transport with no key of its own uses the deployment settings' key.
    TnxWinsockTransport transport;
    transport.SetPort(port);
    transport.SetTimeOut(2000);
    transport.SetServerName("CorvaneNexusDB@127.0.0.1");
    EXPECT_NO_THROW(transport.SetActive(true));
    EXPECT_TRUE(transport.IsConnected());
    transport.SetActive(false);
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(20000));
}

TEST(DatabaseServer, TestShapingDelaysRepliesAndDropsConnections) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--latency", "150", "--drop-after", "3"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect();
    QElapsedTimer timer;
    timer.start();
    engine->Ping();
    EXPECT_GE(timer.elapsed(), 150);
    engine->Ping();
    try {
        engine->Ping();
        FAIL() << "the third request was answered";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::LostCommunication);
        EXPECT_EQ(e.Message(), QString("Lost communication with network server."));
    }
    EXPECT_FALSE(engine->Connected());
    EXPECT_THROW(engine->Ping(), EnxDatabaseError) << "every later call fails the same way";
    server.Connect()->Ping();
}

TEST(DatabaseServer, BandwidthShapingSlowsLargeRepliesOnly) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--bandwidth", "20000"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto engine = server.Connect(0);
    const corvane::db::SessionId s = engine->OpenSession();
    const corvane::db::DatabaseId d = engine->OpenDatabase(s, "rlContact");
    QElapsedTimer timer;
    timer.start();
    engine->Ping();
    EXPECT_LT(timer.elapsed(), 300) << "a small reply is barely held back";
    corvane::db::QueryRequest q;
    q.Sql = "SELECT hex(zeroblob(10000)) AS Filler"; // about 20 kB, at 20 kB/s
    timer.restart();
    engine->CloseCursor(s, engine->OpenQuery(s, d, q).Id);
    EXPECT_GE(timer.elapsed(), 800);
}

TEST(DatabaseServer, DropSignalResetsEveryConnection) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto a = server.Connect();
    auto b = server.Connect(0, 4096, true);
    a->Ping();
    b->Ping();
    server.Signal(SIGUSR1);
    QElapsedTimer timer;
    timer.start();
    while ((a->Connected() || b->Connected()) && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(a->Connected());
    EXPECT_FALSE(b->Connected());
    server.Connect()->Ping();
}

// ---- one office, many desktops --------------------------------------------------------------

namespace {

using corvane::db::QueryRequest;
using corvane::db::RemoteEngine;

const QString kRunaway =
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n");

// A client with one session on rlContact.
struct Desk {
    std::unique_ptr<RemoteEngine> engine;
    corvane::db::SessionId session = 0;
    corvane::db::DatabaseId database = 0;

    explicit Desk(std::unique_ptr<RemoteEngine> e) : engine(std::move(e)) {
        session = engine->OpenSession();
        database = engine->OpenDatabase(session, "rlContact");
    }
    /// Runs a statement (or a script) and answers the first column of the first row, if any.
    QVariant Run(const QString& sql, bool script = false) {
        QueryRequest q;
        q.Sql = sql;
        q.ScriptMode = script;
        const auto info = engine->OpenQuery(session, database, q);
        if (info.Id == 0)
            return {};
        const auto block = engine->Fetch(session, info.Id, 0, 1);
        engine->CloseCursor(session, info.Id);
        if (block.Rows.isEmpty())
            return {};
        return corvane::db::RowCodec::Decode(block.Rows.first()).value(0);
    }
};

// Waits until the server's log holds `text` `count` times; answers how long that took (ms), or
// -1 after `limitMs`.
qint64 waitForLog(DatabaseServerProcess& server, const QString& text, int count, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        if (server.Log().count(text) >= count)
            return timer.elapsed();
        QThread::msleep(10);
    }
    return -1;
}

} // namespace

TEST(DatabaseServer, RunawayStatementStopsNeitherOthersNorItsEnd) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    Desk writer(server.Connect());
    writer.Run("INSERT INTO CONTACT (SURNAME) VALUES ('Kept before the runaway')");

    // A runaway while three other desks are served; then its client vanishes.
    Desk runaway(server.Connect());
    std::atomic<bool> ended{false};
    std::thread stuck([&] {
        try {
            runaway.Run(kRunaway);
        } catch (const EnxDatabaseError&) {
        }
        ended = true;
    });
    QThread::msleep(300); // the runaway is now stepping on the server
    std::vector<Desk> others;
    for (int i = 0; i < 3; ++i)
        others.emplace_back(server.Connect());
    for (int round = 0; round < 5; ++round) {
        for (Desk& desk : others) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(desk.Run("SELECT COUNT(*) FROM CONTACT WHERE SURNAME LIKE 'Kept%'").toInt(), 1);
            desk.Run("UPDATE CONTACT SET NOTES = 'seen' WHERE SURNAME LIKE 'Kept%'");
            EXPECT_LT(timer.elapsed(), 1000) << "an answer waited for the runaway statement";
        }
    }
    EXPECT_FALSE(ended) << "the runaway ended early: the test shows nothing";
    const int closedBefore = server.Log().count("closed by the client");
    runaway.engine->Close(); // the client goes: its socket closes
    const qint64 stoppedMs = waitForLog(server, "closed by the client", closedBefore + 1, 5000);
    EXPECT_GE(stoppedMs, 0) << server.Log().toStdString();
    EXPECT_LT(stoppedMs, 1000) << "the statement of a departed client ran on";
    stuck.join();

    // Then SIGTERM while a second runaway runs: a clean, quick stop that keeps what was committed.
    Desk second(server.Connect());
    std::thread again([&] {
        try {
            second.Run(kRunaway);
        } catch (const EnxDatabaseError&) {
        }
    });
    QThread::msleep(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server.Stop(), 0) << server.Log().toStdString();
    EXPECT_LT(timer.elapsed(), 3000);
    again.join();
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    Desk after(server.Connect());
    EXPECT_EQ(after.Run("SELECT COUNT(*) FROM CONTACT WHERE SURNAME LIKE 'Kept%' AND NOTES = 'seen'").toInt(),
              1);
}

TEST(DatabaseServer, ServerWideStatementTimeOutStopsEveryRunaway) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--statement-timeout", "400"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_TRUE(server.Log().contains("statement time-out 400 ms")) << server.Log().toStdString();
    Desk desk(server.Connect());
    QElapsedTimer timer;
    timer.start();
    try {
        desk.Run(kRunaway);
        FAIL() << "the runaway finished";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::TimeOut) << e.Message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(desk.Run("SELECT 7").toInt(), 7) << "the session goes on";
}

TEST(DatabaseServer, ConnectionLimitServesTheAdmittedAndRefusesTheRestClearly) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--max-connections", "40"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    std::vector<std::unique_ptr<Desk>> admitted;
    QStringList refusals;
    for (int i = 0; i < 60; ++i) {
        try {
            admitted.push_back(std::make_unique<Desk>(server.Connect()));
        } catch (const EnxDatabaseError& e) {
            refusals << e.Message();
        }
    }
    EXPECT_EQ(admitted.size(), 40u);
    ASSERT_EQ(refusals.size(), 20);
    for (const QString& message : refusals)
        EXPECT_EQ(message, QString("The server is at its limit of 40 connections.")) << message.toStdString();
    for (auto& desk : admitted)
        EXPECT_EQ(desk->Run("SELECT COUNT(*) FROM CONTACT WHERE 1 = 0").toInt(), 0);

    // A flood of bare connections: refused at once, and the log stays a few lines long.
    const qsizetype logBefore = server.Log().size();
    QElapsedTimer timer;
    timer.start();
    int flood = 0;
    while (flood < 400 && timer.elapsed() < 3000) {
        const int fd = wire::connectTcp("127.0.0.1", server.Port(), 2000);
        ::close(fd);
        ++flood;
    }
    // The count of refusals not logged is written within a second of the last one.
    (void)QTest::qWaitFor([&] { return server.Log().mid(logBefore).contains("more connections refused"); },
                          10000);
    const QString floodLog = server.Log().mid(logBefore);
    EXPECT_LE(floodLog.count('\n'), 8) << floodLog.toStdString();
    EXPECT_TRUE(floodLog.contains("refused")) << floodLog.toStdString();
    for (auto& desk : admitted)
        EXPECT_EQ(desk->Run("SELECT 1").toInt(), 1);
    // Once one desk leaves, the next is admitted.
    admitted.pop_back();
    timer.restart();
    bool in = false;
    while (!in && timer.elapsed() < 3000) {
        try {
            Desk(server.Connect()).Run("SELECT 1");
            in = true;
        } catch (const EnxDatabaseError&) {
            QThread::msleep(50);
        }
    }
    EXPECT_TRUE(in);
}

TEST(DatabaseServer, RequestBeyondTheFrameLimitIsRefusedBeforeSendingAndTheSessionGoesOn) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    Desk desk(server.Connect());
    const QString huge = "SELECT '" + QString(20 * 1024 * 1024, 'x') + "'";
    const std::uint64_t sentBefore = desk.engine->BytesSent();
    try {
        desk.Run(huge);
        FAIL() << "a 20 MiB statement was sent";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), wire::errorCodes::MessageTooLarge);
        EXPECT_TRUE(e.Message().contains("16 MiB")) << e.Message().toStdString();
    }
    EXPECT_EQ(desk.engine->BytesSent(), sentBefore) << "nothing of it went out";
    EXPECT_TRUE(desk.engine->Connected());
    EXPECT_EQ(desk.Run("SELECT 42").toInt(), 42);
}

// A server makes the installation's databases with an empty contact database, also in the
// folder a desktop's first start would use: an office's shared contacts never start with
// made-up people. A desktop program started there afterwards leaves it empty.
TEST(DatabaseServer, ANewInstallationOfTheServerHasAnEmptyContactDatabase) {
    DatabaseServerProcess::Options options;
    options.DataFolder = DeploymentSettings::DefaultDataFolder();
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_EQ(server.Stop(), 0) << server.Log().toStdString();

    const auto count = [](const QString& dataFolder, const QString& alias) {
        return corvane::test::RowsInFolder(dataFolder, alias, "SELECT COUNT(*) FROM Contact")
            .value(0)
            .toInt();
    };
    EXPECT_EQ(count(server.DataFolder(), "rlContact"), 0);
    EXPECT_GE(count(server.DataFolder(), "rlSample"), 300);
    // A machine that runs the server names the server's folder in its deployment settings.
    DeploymentSettings::WriteUserValue("DataFolder", server.DataFolder());
    EXPECT_EQ(count(QString(), "rlContact"), 0) << "the desktop's own start on the server's folder";
}

// ---- one owner per data folder, keys, bounded sessions, the commit path ------------------

namespace {

// The process id the server wrote into its data folder's lock file.
qint64 serverPid(const DatabaseServerProcess& server) {
    QFile lock(server.DataFolder() + "/corvane-dbserver.lock");
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
}

// Under a sanitizer resident memory says little of the server's own use: the sanitizer's
// allocator holds freed blocks back and its shadow memory grows with every allocation. The
// bounds on it hold only in a build without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool residentMemoryShowsUse = false;
#else
constexpr bool residentMemoryShowsUse = true;
#endif

// The resident memory of a process, in MiB.
qint64 residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

} // namespace

TEST(DatabaseServer, ASecondServerOnAServedFolderStopsAtOnceNamingTheFolderAndItsHolder) {
    DatabaseServerProcess first;
    ASSERT_TRUE(first.Start()) << first.Log().toStdString();
    const qint64 holder = serverPid(first);
    ASSERT_GT(holder, 0);
    DatabaseServerProcess::Options options;
    options.DataFolder = first.DataFolder();
    options.Name = "AnotherName";
    options.ExtraArguments = {"--no-local-socket"};
    DatabaseServerProcess second(options);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(second.Start());
    std::printf("[ figures  ] the second server stopped after %lld ms\n",
                static_cast<long long>(timer.elapsed()));
    const QString log = second.Log();
    EXPECT_TRUE(log.contains(first.DataFolder()) && log.contains(QStringLiteral("process %1").arg(holder)))
        << log.toStdString();
    first.Connect()->Ping();
    // The lock of a server that was killed is taken over.
    first.Kill();
    ASSERT_TRUE(second.Start()) << second.Log().toStdString();
    EXPECT_EQ(serverPid(second) == holder, false);
    Desk desk(second.Connect());
    EXPECT_EQ(desk.Run("SELECT 1").toInt(), 1);
}

TEST(DatabaseServer, AKeyFileOthersCanReadIsRefusedAndALooseFolderIsWarnedAbout) {
    DatabaseServerProcess server;
    ASSERT_TRUE(QFile::setPermissions(server.KeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup));
    EXPECT_FALSE(server.Start());
    EXPECT_TRUE(server.Log().contains("can be read by other users")) << server.Log().toStdString();
    ASSERT_TRUE(QFile::setPermissions(server.KeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(::chmod(QFile::encodeName(server.DataFolder()).constData(), 0755), 0);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_TRUE(server.Log().contains("Warning: the data folder")) << server.Log().toStdString();
    EXPECT_EQ(modeOf(server.DataFolder() + "/temp") & 0777, 0700u);
}

// A session mixes a transaction of separate statements with a script over two databases; the
// server dies (its test hook) after SQLite committed the script's files and before the decision.
// At restart the script is undone in both files, and the earlier acknowledged transaction,
// which another client had read, stays.
TEST(DatabaseServer, AKilledScriptOverTwoDatabasesIsUndoneAndTheSessionsEarlierTransactionStays) {
    DatabaseServerProcess server;
    qputenv("CORVANE_TEST_KILL_AT", "multi-file-commit");
    const bool started = server.Start();
    qunsetenv("CORVANE_TEST_KILL_AT");
    ASSERT_TRUE(started) << server.Log().toStdString();
    Desk desk(server.Connect());
    Desk other(server.Connect());
    desk.Run("INSERT INTO CONTACT (SURNAME, NOTES) VALUES ('Keeper', 'before')");
    desk.Run("BEGIN IMMEDIATE");
    desk.Run("UPDATE CONTACT SET NOTES = 'acknowledged' WHERE SURNAME = 'Keeper'");
    desk.Run("COMMIT");
    EXPECT_EQ(other.Run("SELECT NOTES FROM CONTACT WHERE SURNAME = 'Keeper'").toString(), "acknowledged");
    EXPECT_THROW(desk.Run("UPDATE CONTACT SET NOTES = 'cut' WHERE SURNAME = 'Keeper';\r\n"
                          "INSERT INTO rlPrivate.CONTACT (SURNAME, NOTES) VALUES ('Keeper', 'cut');",
                          true),
                 EnxDatabaseError);
    server.Kill(); // reaped: the hook killed it already
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    Desk after(server.Connect());
    EXPECT_EQ(after.Run("SELECT NOTES FROM CONTACT WHERE SURNAME = 'Keeper'").toString(), "acknowledged");
    EXPECT_EQ(after.Run("SELECT COUNT(*) FROM rlPrivate.CONTACT WHERE NOTES = 'cut'").toInt(), 0);
    EXPECT_EQ(after.Run("PRAGMA integrity_check").toString(), "ok");
}

// Five clients each fill a temporary table without end: each statement fails with a clear
// error at the session's bound, the sessions and the others go on, and the server keeps its
// temporary storage out of memory.
TEST(DatabaseServer, TemporaryTablesOfEachSessionAreBoundedAndTheServerAnswersOthers) {
    // A run by hand with the shipped bound: CORVANE_TEMP_STORAGE_MIB=256.
    const int bound = std::max(24, qEnvironmentVariableIntValue("CORVANE_TEMP_STORAGE_MIB"));
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--temp-storage", QString::number(bound)};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    const qint64 before = residentMiB(serverPid(server));
    std::vector<std::thread> clients;
    std::atomic<int> clear{0};
    for (int i = 0; i < 5; ++i) {
        clients.emplace_back([&] {
            Desk desk(server.Connect());
            try {
                desk.Run(
                    "CREATE TEMP TABLE Big AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                    "SELECT x, randomblob(1000) AS b FROM c");
            } catch (const EnxDatabaseError& e) {
                if (e.Message().contains(QStringLiteral("%1 MiB of temporary storage").arg(bound)))
                    ++clear;
            }
            if (desk.Run("SELECT COUNT(*) FROM CONTACT").toInt() >= 0)
                desk.Run("CREATE TEMP TABLE Small (Line VARCHAR(20))"); // the session goes on
        });
    }
    Desk bystander(server.Connect());
    EXPECT_EQ(bystander.Run("SELECT 1").toInt(), 1);
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(clear, 5);
    const qint64 after = residentMiB(serverPid(server));
    std::printf("[ figures  ] server memory %lld MiB before, %lld MiB after five full temporary tables\n",
                static_cast<long long>(before), static_cast<long long>(after));
    if (residentMemoryShowsUse) {
        EXPECT_LT(after - before, 2 * bound) << "temporary tables are held in memory";
    }
}

// Transactions of separate statements end their record of before-images when they end: the
// server's memory does not grow with them.
TEST(DatabaseServer, MemoryStaysFlatOverManyStatementTransactions) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    Desk desk(server.Connect());
    desk.Run("INSERT INTO CONTACT (SURNAME, NOTES) VALUES ('Blob', zeroblob(100000))");
    const auto round = [&](int n) {
        for (int i = 0; i < n; ++i) {
            desk.Run("BEGIN IMMEDIATE");
            desk.Run(QStringLiteral("UPDATE CONTACT SET NOTES = randomblob(100000) WHERE SURNAME = 'Blob'"));
            desk.Run("COMMIT");
        }
    };
    round(50); // caches and the log reach their working size
    const qint64 before = residentMiB(serverPid(server));
    round(1000);
    const qint64 after = residentMiB(serverPid(server));
    std::printf("[ figures  ] server memory %lld MiB, then %lld MiB after 1,000 transactions of 100 KB\n",
                static_cast<long long>(before), static_cast<long long>(after));
    if (residentMemoryShowsUse) {
        EXPECT_LT(after - before, 20);
    }
}

// Sessions that mix transactions of separate statements with scripts, over one database and
// two, while the server is killed again and again at exact points of its commit path: after
// every restart each acknowledged transaction is there, the cut one is in neither database, and
// every file is whole.
TEST(DatabaseServer, KilledAtExactPointsOfTheCommitPathItLosesNoAcknowledgedTransaction) {
    DatabaseServerProcess server;
    const int rounds = std::max(40, qEnvironmentVariableIntValue("CORVANE_CRASH_KILLS"));
    QStringList acknowledged; // transactions over two databases
    QString lastSingle;
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QByteArray point = round % 2 ? "multi-file-commit" : "multi-file-prepared";
        qputenv("CORVANE_TEST_KILL_AT", point + ':' + QByteArray::number(1 + (round / 2) % 3));
        const bool started = server.Start();
        qunsetenv("CORVANE_TEST_KILL_AT");
        ASSERT_TRUE(started) << server.Log().toStdString();
        Desk desk(server.Connect());
        QString cut;
        try {
            for (int j = 0; j < 30; ++j) {
                const QString tag = QStringLiteral("m-%1-%2").arg(round).arg(j);
                cut = tag;
                switch (j % 3) {
                case 0: // one database, separate statements
                    desk.Run("BEGIN IMMEDIATE");
                    desk.Run(
                        QStringLiteral("UPDATE CONTACT SET NOTES = '%1' WHERE SURNAME = 'Counter'").arg(tag));
                    desk.Run("COMMIT");
                    lastSingle = tag;
                    break;
                case 1: // two databases, separate statements
                    desk.Run("BEGIN IMMEDIATE");
                    desk.Run(QStringLiteral("INSERT INTO CONTACT (SURNAME, NOTES) VALUES ('Both', '%1')")
                                 .arg(tag));
                    desk.Run(
                        QStringLiteral("INSERT INTO rlPrivate.CONTACT (SURNAME, NOTES) VALUES ('Both', '%1')")
                            .arg(tag));
                    desk.Run("COMMIT");
                    acknowledged << tag;
                    break;
                default: // two databases, a script
                    desk.Run(QStringLiteral(
                                 "INSERT INTO CONTACT (SURNAME, NOTES) VALUES ('Both', '%1');\r\n"
                                 "INSERT INTO rlPrivate.CONTACT (SURNAME, NOTES) VALUES ('Both', '%1');")
                                 .arg(tag),
                             true);
                    acknowledged << tag;
                    break;
                }
            }
            ADD_FAILURE() << "the server was not cut";
        } catch (const EnxDatabaseError&) {
            ++kills; // the hook killed the server
        }
        server.Kill();
        ASSERT_TRUE(server.Start()) << server.Log().toStdString();
        Desk after(server.Connect());
        for (const char* table : {"CONTACT", "rlPrivate.CONTACT"}) {
            EXPECT_EQ(
                after
                    .Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SURNAME = 'Both' AND NOTES = '%2'")
                             .arg(QLatin1String(table), cut))
                    .toInt(),
                0)
                << table << ": the cut transaction is there";
            if (!acknowledged.isEmpty()) {
                EXPECT_EQ(after
                              .Run(QStringLiteral(
                                       "SELECT COUNT(*) FROM %1 WHERE SURNAME = 'Both' AND NOTES IN ('%2')")
                                       .arg(QLatin1String(table), acknowledged.join("','")))
                              .toInt(),
                          acknowledged.size())
                    << table << ": acknowledged transactions are gone";
            }
        }
        if (round == 0) {
            after.Run("INSERT INTO CONTACT (SURNAME) VALUES ('Counter')");
            lastSingle.clear();
        } else if (!lastSingle.isEmpty()) {
            EXPECT_EQ(after.Run("SELECT NOTES FROM CONTACT WHERE SURNAME = 'Counter'").toString(),
                      lastSingle);
        }
        for (const char* schema : {"main", "rlPrivate", "rlCommon"})
            EXPECT_EQ(
                after.Run(QStringLiteral("PRAGMA %1.integrity_check").arg(QLatin1String(schema))).toString(),
                "ok");
        after.engine->Close();
        desk.engine->Close();
        server.Stop();
        if (HasFailure())
            return;
    }
    EXPECT_GE(kills, 40);
    std::printf(
        "[ figures  ] %d kills of the server, %lld acknowledged transactions over two databases, none "
        "lost\n",
        kills, static_cast<long long>(acknowledged.size()));
}
