// corvane-sql as a client of a real corvane-dbserver: the same CSV and exit codes over every
// transport as over the data folder, and one session for standard input, so a server that
// goes away shows as the lost-link message on the next statement.
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using corvane::test::DatabaseServerProcess;

namespace {

struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts corvane-sql, writes the input only when there is some, then closes the write channel so
// the shell sees the end of its input and can finish. Start and finish failures are recorded with
// EXPECT rather than ASSERT, so the caller still gets whatever exit code and output exist.
ShellRun shell(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    p.start(corvane::test::programPath("corvane-sql"), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Builds the arguments that reach the given server over one transport letter. The shared part
// names the server, port, key, timeout, compression and alias. "R" and "W" also get the loopback
// host, "S" gets the server's data folder, and "N" gets neither. For example, over(server, "S")
// ends in "--alias rlContact --data <folder>".
QStringList over(const DatabaseServerProcess& server, const QString& letter) {
    QStringList args = {
        "--server", server.Name(),    "--transport", letter, "--port",     QString::number(server.Port()),
        "--key",    server.KeyFile(), "--timeout",   "1000", "--compress", "10",
        "--alias",  "rlContact"};
    if (letter == "R" || letter == "W")
        args << "--host"
             << "127.0.0.1";
    if (letter == "S")
        args << "--data" << server.DataFolder();
    return args;
}

} // namespace

// The run made straight on the data folder is the reference, and every transport must reproduce
// its standard output byte for byte. The query covers a comma inside a value, a quoted column
// name, a NULL and a boolean, so CSV quoting and value formatting are compared too.
TEST(SqlShellOverServer, EveryTransportGivesTheSameOutputAndExitCodes) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    const QString sql = "SELECT 1 AS One, 'a,b' AS \"Two\", NULL AS Three, 1 = 1 AS Four";
    const ShellRun local = shell({"--data", server.DataFolder(), "--alias", "rlContact", "-c", sql});
    ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
    for (const QString letter : {"W", "R", "N", "S"}) {
        const ShellRun run = shell(over(server, letter) << "-c" << sql);
        EXPECT_EQ(run.exitCode, 0) << letter.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, local.out) << letter.toStdString();
        // A statement naming an unknown column must fail alike on every transport: exit code 1,
        // and an error that starts with its line and position.
        const ShellRun bad = shell(over(server, letter) << "-c"
                                                        << "SELECT NoSuchThing FROM Contact");
        EXPECT_EQ(bad.exitCode, 1) << letter.toStdString();
        EXPECT_TRUE(bad.err.startsWith("Line 1 Pos ")) << letter.toStdString() << bad.err.toStdString();
    }
    // A second --port after the one from over() points at a free port where nothing listens. The
    // test expects the later value to be used, and the shell to report that no server answers,
    // with exit code 1.
    const ShellRun wrongPort =
        shell(QStringList(over(server, "R"))
              << "--port" << QString::number(corvane::test::freeTcpPort()) << "-c" << sql);
    EXPECT_EQ(wrongPort.exitCode, 1);
    EXPECT_TRUE(wrongPort.err.contains("No server answers")) << wrongPort.err.toStdString();
}

TEST(SqlShellOverServer, StandardInputKeepsOneSessionAndReportsALostServer) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    QProcess p;
    // Without -c the shell reads statements from standard input in one long-lived process, so all
    // three statements written below share one session.
    p.start(corvane::test::programPath("corvane-sql"), over(server, "R"));
    ASSERT_TRUE(p.waitForStarted(10000));
    // A TEMP table lives only as long as its session: the second statement sees the first's.
    p.write(
        "CREATE TEMP TABLE Scratch (X INTEGER);\nINSERT INTO Scratch VALUES (7);\nSELECT X FROM Scratch;\n");
    QByteArray out;
    // Reads until the selected 7 shows up, or until 10 seconds pass with no new output. This makes
    // sure the server is killed only after the TEMP table has been created and read.
    while (!out.contains("7\r\n") && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("X\r\n7\r\n")) << out.toStdString() << p.readAllStandardError().toStdString();
    // Kills the server while the shell is still waiting for input. The next statement is then the
    // first to find the link gone, and it must fail with the lost-link message and exit code 1.
    server.Kill();
    p.write("SELECT 1;\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Lost communication with network server."));
}

// The office names its server's port once, in the deployment settings: a server started without
// --port serves it, and the shell reaches it without --port.
TEST(SqlShellOverServer, WithoutPortTheServerAndTheShellTakeThePortOfTheDeploymentSettings) {
    const quint16 port = corvane::test::freeTcpPort();
    const QString data = corvane::test::homeDir() + "/served";
    const QString key = corvane::test::homeDir() + "/server.key";
    // Writes deployment settings with an empty DataFolder and a free port into the folder named by
    // CORVANE_MACHINE_CONFIG_DIR. Neither the server nor the shell below is given --port.
    corvane::test::writeFile(qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR") + "/deployment.ini",
                             "[Deployment]\nDataFolder=\nPort=" + QByteArray::number(port) + "\n");
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(corvane::test::programPath("corvane-dbserver"),
                 {"--data", data, "--listen", "127.0.0.1", "--key", key, "--no-local-socket"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray log;
    // Polls in 100 ms steps, up to 600 times (about one minute), for the "listening on" line. It
    // stops early if the server exits. The channels are merged, so the log also holds standard
    // error.
    for (int i = 0; i < 600 && !log.contains("listening on") && server.state() == QProcess::Running; ++i) {
        server.waitForReadyRead(100);
        log += server.readAll();
    }
    ASSERT_TRUE(log.contains("listening on")) << log.constData();
    EXPECT_TRUE(log.contains("port " + QByteArray::number(port))) << log.constData();

    for (const QString letter : {"W", "R"}) {
        // The shell gets neither --port, --server nor --data, so the port it reaches can only come
        // from the same deployment settings.
        const ShellRun run = shell({"--transport", letter, "--host", "127.0.0.1", "--key", key, "--timeout",
                                    "1000", "-c", "SELECT 1 AS One"});
        EXPECT_EQ(run.exitCode, 0) << letter.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, "One\r\n1\r\n") << letter.toStdString();
    }
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
}
