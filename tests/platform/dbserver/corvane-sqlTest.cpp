// The SQL shell as administrators and scripts run it: a real corvane-sql process on a data folder.
#include "Rosterly/content/InstallationContent.h"
#include "tests/support/TestSupport.h"

#include "platform/dbengine/Connection.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Protects the installation's protected tables. It is used both to unlock them and to check that
// no output ever shows it.
const QString kPassword = QStringLiteral("Shell-Secret-1");

struct ShellRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Each test gets a fresh temporary directory holding a complete installation in its "data" folder,
// with two known Contact rows. QTemporaryDir removes the directory when the fixture is destroyed.
class SqlShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QStringLiteral("/data");
        dbengine::Installation inst(folder_);
        dbengine::InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.ProtectedTablePassword = kPassword;
        // Ensure builds the installation from the shipped content with the protected-table
        // password. The rows inserted next are what the tests read back. Row 1 holds a comma,
        // double quotes and a CRLF line break to exercise CSV quoting; row 2 leaves COMPANY and
        // NOTES unset.
        inst.Ensure(options);
        dbengine::Connection c(inst, QStringLiteral("rlContact"));
        c.ExecuteScript(
            QStringLiteral("INSERT INTO Contact (Ident, SURNAME, COMPANY, NOTES, USER_TAG) VALUES "
                           "(1, 'Smith', 'Smith, Sons & \"Co\"', 'line 1\r\nline 2', True);"
                           "INSERT INTO Contact (Ident, SURNAME, USER_TAG) VALUES (2, 'Jones', False);"));
    }

    // Prepends --data with the fixture's folder, so every run opens the same installation. It
    // always closes standard input, so a run without -c ends after the given input, which may be
    // empty.
    ShellRun run(const QStringList& args, const QByteArray& input = QByteArray()) {
        QProcess p;
        p.setProgram(test::programPath(QStringLiteral("corvane-sql")));
        p.setArguments(QStringList{QStringLiteral("--data"), folder_} + args);
        p.start();
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(SqlShellTest, PrintsOneResultAsCsvWithAHeader) {
    // The alias is given as "rlcontact" while the installation's alias is "rlContact", so the test
    // expects alias matching to ignore case.
    const ShellRun r =
        run({QStringLiteral("--alias"), QStringLiteral("rlcontact"), QStringLiteral("-c"),
             QStringLiteral("SELECT Ident, SURNAME AS \"Sur Name\", COMPANY, NOTES, USER_TAG, SALUTE FROM "
                            "Contact ORDER BY Ident")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Records end in CRLF, and the header uses column aliases. A field with a comma, quote or line
    // break is wrapped in quotes, with inner quotes doubled. NULLs and unset columns such as
    // SALUTE print as empty fields, and booleans print as True and False.
    EXPECT_EQ(r.Out, QStringLiteral("Ident,Sur Name,COMPANY,NOTES,USER_TAG,SALUTE\r\n"
                                    "1,Smith,\"Smith, Sons & \"\"Co\"\"\",\"line 1\r\nline 2\",True,\r\n"
                                    "2,Jones,,,False,\r\n"));
    EXPECT_TRUE(r.Err.isEmpty());
}

TEST_F(SqlShellTest, ErrorsGoToStandardErrorWithExitCodeOne) {
    const ShellRun r = run({QStringLiteral("--alias"), QStringLiteral("rlContact"), QStringLiteral("-c"),
                            QStringLiteral("SELECT 1,\r\n  Nope FROM Contact")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_EQ(r.Err, QStringLiteral("Line 2 Pos 3: no such column: Nope\n"));
    // Without --script, -c takes a single statement, so two statements are refused with exit code
    // 1.
    const ShellRun second = run({QStringLiteral("--alias"), QStringLiteral("rlContact"), QStringLiteral("-c"),
                                 QStringLiteral("UPDATE Contact SET NOTES = 'a'; DELETE FROM Contact")});
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_TRUE(second.Err.contains(QLatin1String("Only one statement"))) << second.Err.toStdString();
    const ShellRun alias = run({QStringLiteral("--alias"), QStringLiteral("rlNowhere"), QStringLiteral("-c"),
                                QStringLiteral("SELECT 1")});
    EXPECT_EQ(alias.ExitCode, 1);
    EXPECT_TRUE(alias.Err.contains(QLatin1String("Unknown database alias"))) << alias.Err.toStdString();
}

TEST_F(SqlShellTest, ScriptModeRunsSeveralStatementsAsOne) {
    const ShellRun r =
        run({QStringLiteral("--alias"), QStringLiteral("rlContact"), QStringLiteral("--script"),
             QStringLiteral("-c"),
             QStringLiteral("START TRANSACTION;\r\nUPDATE Contact SET NOTES = 'x';\r\nUPDATE Contact SET "
                            "USER_TAG = True WHERE Ident = 2;\r\nCOMMIT;")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // In script mode the whole text gives one result. 3 is the 2 rows of the first UPDATE plus the
    // 1 row of the second.
    EXPECT_EQ(r.Out, QStringLiteral("RowsAffected\r\n3\r\n"));
    const ShellRun check =
        run({QStringLiteral("--alias"), QStringLiteral("rlContact"), QStringLiteral("-c"),
             QStringLiteral("SELECT COUNT(*) AS n FROM Contact WHERE NOTES = 'x' AND USER_TAG")});
    // Both rows now have NOTES 'x' and USER_TAG true, which shows the committed transaction took
    // effect.
    EXPECT_EQ(check.Out, QStringLiteral("n\r\n2\r\n"));
}

TEST_F(SqlShellTest, StandardInputRunsEachStatementAndGoesOnAfterAnError) {
    const QByteArray input = "SELECT COUNT(*) AS n\nFROM Contact;\n"
                             "SELECT Nope FROM Contact;\n"
                             "UPDATE Contact SET NOTES = 'fixed'\n WHERE Ident = 2;\n"
                             "SELECT NOTES FROM Contact WHERE Ident = 2; \n"
                             "SELECT 'no semicolon at the end'";
    const ShellRun r = run({QStringLiteral("--alias"), QStringLiteral("rlContact")}, input);
    // The failing statement does not stop the rest, but it makes the exit code 1 at the end. The
    // last statement has no semicolon and still runs; its column header is the expression text.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out,
              QStringLiteral("n\r\n2\r\nRowsAffected\r\n1\r\nNOTES\r\nfixed\r\n'no semicolon at the end'\r\n"
                             "no semicolon at the end\r\n"));
    EXPECT_EQ(r.Err, QStringLiteral("Line 1 Pos 8: no such column: Nope\n"));
    // A semicolon inside a string literal does not end the statement.
    const ShellRun ok = run({QStringLiteral("--alias"), QStringLiteral("rlContact")}, "SELECT ';' AS s;\n");
    EXPECT_EQ(ok.ExitCode, 0);
    EXPECT_EQ(ok.Out, QStringLiteral("s\r\n;\r\n"));
}

// The wrong password leaves the table locked, and the error says "protected" without repeating
// what was typed. With several --password options, a later correct one opens the table.
TEST_F(SqlShellTest, PasswordsUnlockProtectedTablesAndAreNeverEchoed) {
    const QStringList sql = {QStringLiteral("-c"), QStringLiteral("SELECT COUNT(*) AS n FROM LabelDesign")};
    const ShellRun locked = run(QStringList{QStringLiteral("--alias"), QStringLiteral("rlSample"),
                                            QStringLiteral("--password"), QStringLiteral("not-it")} +
                                sql);
    EXPECT_EQ(locked.ExitCode, 1);
    EXPECT_TRUE(locked.Err.contains(QLatin1String("protected"))) << locked.Err.toStdString();
    EXPECT_FALSE(locked.Err.contains(QLatin1String("not-it")));
    const ShellRun open =
        run(QStringList{QStringLiteral("--alias"), QStringLiteral("rlSample"), QStringLiteral("--password"),
                        QStringLiteral("not-it"), QStringLiteral("--password"), kPassword} +
            sql);
    EXPECT_EQ(open.ExitCode, 0) << open.Err.toStdString();
    EXPECT_EQ(open.Out, QStringLiteral("n\r\n2\r\n")); // the two shipped label designs
    EXPECT_FALSE((open.Out + open.Err).contains(kPassword));
}

// A folder without an installation is refused with exit code 1, and the folder is not created.
TEST_F(SqlShellTest, RefusesAFolderWithoutAnInstallation) {
    QProcess p;
    p.start(test::programPath(QStringLiteral("corvane-sql")),
            {QStringLiteral("--data"), dir_.path() + QStringLiteral("/empty"), QStringLiteral("--alias"),
             QStringLiteral("rlContact"), QStringLiteral("-c"), QStringLiteral("SELECT 1")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String("no complete installation")));
    EXPECT_FALSE(QDir(dir_.path() + QStringLiteral("/empty")).exists());
}

// TreeOf snapshots the home folder given to RunProgramInHome. A misspelt data folder over
// transport "S" must be refused without creating anything there. The second run, with a lowercase
// "s" and the real folder, succeeds and also leaves the home tree unchanged.
TEST_F(SqlShellTest, TheSameMachineTransportOpensOnlyAFolderThatHoldsAnInstallation) {
    const QString home = dir_.path() + QStringLiteral("/desktop");
    QDir().mkpath(home);
    const QStringList before = test::TreeOf(home);
    const test::ProgramResult typo = test::RunProgramInHome(
        QStringLiteral("corvane-sql"),
        {QStringLiteral("--transport"), QStringLiteral("S"), QStringLiteral("--data"),
         home + QStringLiteral("/Dtaa"), QStringLiteral("-c"), QStringLiteral("SELECT 1")},
        home);
    EXPECT_EQ(typo.ExitCode, 1) << typo.Out.toStdString();
    EXPECT_TRUE(typo.Err.contains(QLatin1String("no complete installation"))) << typo.Err.toStdString();
    EXPECT_TRUE(typo.Out.isEmpty()) << typo.Out.toStdString();
    EXPECT_EQ(test::TreeOf(home), before) << "no folder, no database, no deployment settings";

    const test::ProgramResult real = test::RunProgramInHome(
        QStringLiteral("corvane-sql"),
        {QStringLiteral("--transport"), QStringLiteral("s"), QStringLiteral("--data"), folder_,
         QStringLiteral("-c"), QStringLiteral("SELECT COUNT(*) AS n FROM Contact")},
        home);
    EXPECT_EQ(real.ExitCode, 0) << real.Err.toStdString();
    EXPECT_EQ(real.Out, QStringLiteral("n\r\n2\r\n"));
    EXPECT_EQ(test::TreeOf(home), before);
}

TEST_F(SqlShellTest, RefusedArgumentsAreNamedWithExitCodeTwoAndMakeNothing) {
    struct Case {
        QStringList arguments;
        QString named;
    };
    // Each case is refused with exit code 2 and a usage message naming the offending argument.
    // 99999 is above the largest TCP port, 65535, and the empty list fails for want of --data.
    // None of the cases may change the home tree.
    const Case cases[] = {
        {{QStringLiteral("--mistyped")}, QStringLiteral("--mistyped")},
        {{QStringLiteral("--port"), QStringLiteral("99999"), QStringLiteral("--transport"),
          QStringLiteral("W")},
         QStringLiteral("--port")},
        {{QStringLiteral("--compress"), QStringLiteral("eleven")}, QStringLiteral("--compress")},
        {{QStringLiteral("--transport"), QStringLiteral("Q")}, QStringLiteral("--transport")},
        {{QStringLiteral("--timeout")}, QStringLiteral("--timeout")},
        {{}, QStringLiteral("--data")},
    };
    const QString home = dir_.path() + QStringLiteral("/desktop");
    QDir().mkpath(home);
    const QStringList before = test::TreeOf(home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const test::ProgramResult r =
            test::RunProgramInHome(QStringLiteral("corvane-sql"), c.arguments, home);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Err.contains(c.named)) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String("usage:"))) << r.Err.toStdString();
    }
    EXPECT_EQ(test::TreeOf(home), before);

    // Help goes to standard output with exit code 0 and names every main option plus the
    // exit-status section.
    const test::ProgramResult help =
        test::RunProgramInHome(QStringLiteral("corvane-sql"), {QStringLiteral("--help")}, home);
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"--data", "--transport", "--alias", "--password", "--script", "Exit status"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(option))) << option;
}

} // namespace
