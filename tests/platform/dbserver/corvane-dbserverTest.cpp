// The server program's command line: every refused argument is named, ends the program with
// exit code 2 and leaves the machine as it was (no data folder, database, key file or
// deployment settings); a server given its data folder makes no deployment settings either.
#include "Rosterly/content/InstallationContent.h"
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include "platform/dbengine/Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corvane::test;

TEST(DatabaseServerProgram, RefusedArgumentsAreNamedAndMakeNothing) {
    struct Case {
        QStringList arguments;
        QString named;
    };
    const QString home = homeDir() + "/desktop";
    const QString data = home + "/served";
    const Case cases[] = {
        {{"--data", data, "--name", "bad name/x"}, "--name"},
        {{"--data", data, "--listen", "300.1.1.1"}, "--listen"},
        {{"--data", data, "--listen", "server.office.lan"}, "--listen"},
        {{"--data", data, "--key", home + "/nonexistent/dir/k"}, "--key"},
        {{"--data", data, "--port", "70000"}, "--port"},
        {{"--data", data, "--heartbeat", "x"}, "--heartbeat"},
        {{"--data", data, "--mistyped"}, "mistyped"},
        {{"--data", data, "leftover"}, "leftover"},
        {{"--name"}, "name"},
    };
    QDir().mkpath(home);
    writeFile(home + "/a-file", "not a folder");
    const QStringList before = TreeOf(home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramResult r = RunProgramInHome("corvane-dbserver", c.arguments, home);
        EXPECT_EQ(r.ExitCode, 2) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(c.named)) << r.Err.toStdString();
        EXPECT_EQ(TreeOf(home), before);
    }
    const ProgramResult file = RunProgramInHome("corvane-dbserver", {"--data", home + "/a-file"}, home);
    EXPECT_EQ(file.ExitCode, 2);
    EXPECT_TRUE(file.Err.contains("--data")) << file.Err.toStdString();
    EXPECT_EQ(TreeOf(home), before);
}

TEST(DatabaseServerProgram, HelpDescribesTheOptionsAndMakesNothing) {
    const QString home = homeDir() + "/admin";
    QDir().mkpath(home);
    const ProgramResult r = RunProgramInHome("corvane-dbserver", {"--help"}, home);
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* option : {"--data", "--name", "--port", "--listen", "--key", "SIGTERM"})
        EXPECT_TRUE(r.Out.contains(option)) << option << r.Out.toStdString();
    EXPECT_TRUE(TreeOf(home).isEmpty());
}

TEST(DatabaseServerProgram, AServerGivenItsDataFolderWritesNoDeploymentSettings) {
    const QString home = homeDir();
    const QString data = home + "/served";
    DatabaseServerProcess::Options options;
    options.DataFolder = data;
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + "/rlContact.db"));
    EXPECT_FALSE(QFileInfo::exists(home + "/config/corvane/deployment.ini"));
    EXPECT_FALSE(QFileInfo::exists(home + "/data/corvane/Data"));
}

// Deployment settings the server cannot read (here a damaged value of the office's file) stop it
// where it would take something from them: the port it serves without --port, or the protection
// of the databases it builds. Given its port, over a folder that holds an installation, it runs.
TEST(DatabaseServerProgram, SettingsItCannotReadStopItWhereItWouldTakeThePortOrANewInstallationFromThem) {
    const QByteArray damaged = "[Deployment]\nProtectedTablePassword=labels\nPort=sixteen\n";
    const QString home = homeDir() + "/server-machine";
    writeFile(home + "/etc-corvane/deployment.ini", damaged);
    const QString port = QString::number(freeTcpPort());
    const QStringList before = TreeOf(home);
    for (const QStringList& arguments :
         {QStringList{"--data", home + "/served"}, QStringList{"--data", home + "/served", "--port", port}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProgramResult r = RunProgramInHome("corvane-dbserver", arguments, home);
        EXPECT_NE(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(home + "/etc-corvane/deployment.ini")) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains("Port")) << r.Err.toStdString();
        EXPECT_EQ(TreeOf(home), before) << "no data folder, database or key is made";
    }

    writeFile(qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR") + "/deployment.ini", damaged);
    DatabaseServerProcess::Options existing;
    existing.DataFolder = homeDir() + "/installed";
    corvane::dbengine::InstallationOptions installation;
    installation.Content = corvane::content::InstallationContent::Shipped();
    corvane::dbengine::Installation(existing.DataFolder).Ensure(installation);
    DatabaseServerProcess server(existing);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_TRUE(server.Log().contains("deployment settings not read")) << server.Log().toStdString();
}
