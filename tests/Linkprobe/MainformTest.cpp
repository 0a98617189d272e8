// Linkprobe's window under the offscreen platform against a real corvane-dbserver on
// the loopback address: creation and the settings grid, connecting (the sample contacts and a
// help document), the diagnostics run with its result rows, time-outs and compression that
// really act, values refused line by line, a lost link, and the log saved and handed to a
// recorder that stands in for the user's mail program.
#include "Linkprobe/Mainform.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/MailProgramRecorder.h"
#include "tests/support/TestSupport.h"

#include "Library/cvPropUtils.h"
#include "Library/cvWinUtils.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/NetworkTransports.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::DatabaseServerProcess;

namespace {

// Written into the deployment settings and later expected as the mailto target.
const QString kSupportAddress = QStringLiteral("support@corvane.test");

// The deployment settings the window reads: the test server's key, no same-machine
// installation (so the letter S finds no server), and the support address.
void writeDeployment(const QByteArray& serverKey) {
    // The server key is stored as hex text.
    DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(serverKey.toHex()));
    // An empty data folder means no same-machine installation.
    DeploymentSettings::WriteUserValue("DataFolder", QString());
    DeploymentSettings::WriteUserValue("RemoteAddress", "127.0.0.1");
    DeploymentSettings::WriteUserValue("SupportEmailAddress", kSupportAddress);
    // A server made the installation's secrets when it first started; without one the test
    // gives the protected table a password of its own.
    if (DeploymentSettings::Load().ProtectedTablePassword.isEmpty())
        DeploymentSettings::WriteUserValue("ProtectedTablePassword", "Pr0tected-Label-Design");
}

// The shown settings in their order, as the grid and each result row's fields 7 to 16 hold them.
const QStringList kShownSettings = {
    "CompressLimit", "CompressType", "ConnectionOrder", "ConnectRemote",        "MaxConnectAttempts",
    "Port",          "RemoteIP",     "TimeOut",         "TimerConnectInterval", "TimerMonitorInterval"};

// The window, shown, with every dialog answered by a recorder made before it.
struct Analyser {
    // Declared before form, so the form is destroyed first and any dialog raised while it closes
    // is still recorded.
    DialogRecorder dialogs;
    std::unique_ptr<TForm31> form;

    // Waits until the window is exposed, so geometry and grabs reflect a real shown window.
    Analyser() {
        form = std::make_unique<TForm31>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Finds a setting by its name in column 0; a missing name reports a non-fatal failure and
    // gives -1, which callers skip.
    int settingRow(const QString& name) const {
        for (int row = 0; row < form->PropGrid->rowCount(); ++row)
            if (form->PropGrid->item(row, 0)->text() == name)
                return row;
        ADD_FAILURE() << "no grid row " << name.toStdString();
        return -1;
    }
    QString setting(const QString& name) const {
        const int row = settingRow(name);
        return row < 0 ? QString() : form->PropGrid->item(row, 1)->text();
    }
    // Types into the grid's value cell as the user would leave it.
    void setSetting(const QString& name, const QString& value) {
        const int row = settingRow(name);
        if (row >= 0)
            form->PropGrid->item(row, 1)->setText(value);
    }
    // Points the window at the started server's port and sets the connection-order letters.
    void useServer(const DatabaseServerProcess& server, const QString& order) {
        setSetting("Port", QString::number(server.Port()));
        setSetting("ConnectionOrder", order);
    }
    // After a diagnostics run the log pane holds one result row per line.
    QStringList rows() const { return form->LogMemo->Lines(); }
    // Filters the recorded requests down to message boxes of one type.
    QStringList messagesOfType(TMsgDlgType type) const {
        QStringList texts;
        for (const auto& request : dialogs.Requests())
            if (request.kind == DialogRecorder::Message && request.type == type)
                texts << request.text;
        return texts;
    }
};

// What one round of the run sets: its kind, time-out and compression type.
struct Round {
    QString kind;
    int timeOut;
    int compressType;
};
// Four time-out rounds of 250 to 1000 ms without compression, then compression types 0 to 10 at
// 250 ms: 15 rounds. With order "wsn" that makes 45 rows.
QVector<Round> rounds() {
    QVector<Round> result;
    for (int t = 250; t <= 1000; t += 250)
        result.push_back({"Timeout", t, 0});
    for (int c = 0; c <= 10; ++c)
        result.push_back({"Compression", 250, c});
    return result;
}

class Linkprobe : public ::testing::Test {
protected:
    // Starts a database server and writes its key into the deployment settings. Its ASSERT ends
    // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void startServer(const QStringList& extraArguments = {}) {
        DatabaseServerProcess::Options options;
        options.ExtraArguments = extraArguments;
        server = std::make_unique<DatabaseServerProcess>(options);
        ASSERT_TRUE(server->Start()) << server->Log().toStdString();
        writeDeployment(server->Key());
    }
    // Null in tests that never start a server.
    std::unique_ptr<DatabaseServerProcess> server;
};

} // namespace

TEST_F(Linkprobe, WindowStartsUnconnectedWithTheConnectorsSettingsInTheGrid) {
    // No server runs here; the key only has to be present.
    writeDeployment(QByteArray(32, '\x11'));
    Analyser a;
    TForm31& f = *a.form;
    EXPECT_EQ(f.Caption(), "Corvane/Nexus Connection Analyser [" + FileVersionString(&f) + "]");
    // Client size 661 by 524, the same size the after-run screenshot expects.
    EXPECT_EQ(f.ClientWidth(), 661);
    EXPECT_EQ(f.ClientHeight(), 524);
    EXPECT_EQ(f.ConnectBtn->Caption(), "Connect");
    EXPECT_EQ(f.btn2->Caption(), "Run diagnostics");
    EXPECT_EQ(f.btn1->Caption(), "Set Defaults");
    EXPECT_EQ(f.LogMemoLabel->Caption(), "Log");
    EXPECT_EQ(f.ClearLogBtn->Caption(), "Clear Log");
    EXPECT_EQ(f.SaveLogBtn->Caption(), "Save Log");
    EXPECT_EQ(f.EmailLogBtn->Caption(), "Email Log");
    // The log is empty at start, so every log button is disabled.
    for (QWidget* w : {static_cast<QWidget*>(f.ClearLogBtn), static_cast<QWidget*>(f.SaveLogBtn),
                       static_cast<QWidget*>(f.EmailLogBtn)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
        EXPECT_TRUE(f.DBNavigator1->ButtonVisible(b));
    EXPECT_FALSE(f.DBNavigator1->ButtonVisible(nbInsert));
    // Nothing is open yet, so the navigator cannot move.
    EXPECT_FALSE(f.DBNavigator1->Button(nbNext)->isEnabled()) << "nothing to move through before connecting";

    // No connection is made at start.
    EXPECT_FALSE(f.Ncon->Connected());
    // Creating the window makes no connection attempt.
    EXPECT_FALSE(f.Ncon->Log().join("\n").contains("Start connection attempt."));
    EXPECT_TRUE(f.LogMemo->Text().isEmpty());

    // The grid: a header row, then the ten shown settings with the window's values.
    QTableWidget& grid = *f.PropGrid;
    ASSERT_EQ(grid.rowCount(), 10);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Property");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(grid.columnWidth(0), 120);
    // The value column fills the grid's width after the 120-pixel name column and 6 more pixels.
    EXPECT_EQ(grid.columnWidth(1), grid.width() - 120 - 6);
    EXPECT_EQ(grid.rowHeight(0), 18);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
    QStringList names, values;
    for (int row = 0; row < grid.rowCount(); ++row) {
        names << grid.item(row, 0)->text();
        values << grid.item(row, 1)->text();
        // Only the value cells must be editable, since the user types settings there.
        EXPECT_TRUE(grid.item(row, 1)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(names, kShownSettings);
    EXPECT_EQ(values,
              (QStringList{"4096", "3", "W", "False", "10", "16000", "127.0.0.1", "500", "1000", "1000"}));
    // Name=Value lines with CR LF, in the grid's order; Set Defaults restores the grid from this
    // text.
    EXPECT_EQ(f.DefaultSettings,
              "CompressLimit=4096\r\nCompressType=3\r\nConnectionOrder=W\r\nConnectRemote=False\r\n"
              "MaxConnectAttempts=10\r\nPort=16000\r\nRemoteIP=127.0.0.1\r\nTimeOut=500\r\n"
              "TimerConnectInterval=1000\r\nTimerMonitorInterval=1000\r\n");

    // The protected table's password goes to the connector and is shown nowhere.
    const QString password = DeploymentSettings::Load().ProtectedTablePassword;
    ASSERT_FALSE(password.isEmpty());
    EXPECT_EQ(f.Ncon->Passwords(), QStringList{password});
    EXPECT_EQ(f.Ncon->ServerName(), "CorvaneNexusDB");
    EXPECT_TRUE(f.Ncon->AutoActivateTables() && f.Ncon->AutoActivateQueries());
    // The password is given to the connector but never appears in the defaults text.
    EXPECT_FALSE(f.DefaultSettings.contains(password));
    EXPECT_TRUE(a.dialogs.Requests().empty());

    // Set Defaults undoes what was typed into the grid since it was filled.
    a.setSetting("Port", "1234");
    a.setSetting("TimeOut", "3000");
    // Set Defaults resets both the grid and the connector, so Port is 16000 again on each.
    f.btn1->click();
    EXPECT_EQ(a.setting("Port"), "16000");
    EXPECT_EQ(a.setting("TimeOut"), "500");
    EXPECT_EQ(f.Ncon->Port(), 16000);
}

// The letter S looks for an installation on this machine; with the named folder absent the attempt
// fails and logs why.
TEST_F(Linkprobe, TheSameMachineLetterReportsAMissingInstallationAndCreatesNone) {
    writeDeployment(QByteArray(32, '\x11'));
    // The deployment settings name a data folder, as a fresh desktop's do, that holds nothing.
    const QString folder = corvane::test::homeDir() + "/never-installed/Data";
    // Removes leftovers of earlier runs, so the existence check below proves that nothing was
    // created.
    QDir(corvane::test::homeDir() + "/never-installed").removeRecursively();
    DeploymentSettings::WriteUserValue("DataFolder", folder);
    Analyser a;
    TForm31& f = *a.form;
    a.setSetting("ConnectionOrder", "S");
    f.ConnectBtn->click();
    EXPECT_FALSE(f.Ncon->Connected());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a diagnostic makes no installation";
    const QString log = f.LogMemo->Text();
    EXPECT_TRUE(log.contains("There is no installation on this machine")) << log.toStdString();
    EXPECT_TRUE(log.contains("No servers available> [Shared Memory]")) << log.toStdString();
    // Resets the data folder so later tests see no same-machine installation.
    DeploymentSettings::WriteUserValue("DataFolder", QString());
}

TEST_F(Linkprobe, LogButtonsAreEnabledExactlyWhileTheLogHoldsText) {
    writeDeployment(QByteArray(32, '\x11'));
    Analyser a;
    TForm31& f = *a.form;
    auto enabled = [&] {
        return QVector<bool>{f.ClearLogBtn->isEnabled(), f.SaveLogBtn->isEnabled(),
                             f.EmailLogBtn->isEnabled()};
    };
    const QVector<bool> all(3, true), none(3, false);
    // Buttons follow the memo's text, so an append alone enables them.
    f.LogMemo->appendPlainText("a line");
    EXPECT_EQ(enabled(), all);
    f.ClearLogBtn->click();
    EXPECT_EQ(enabled(), none);
    EXPECT_TRUE(f.LogMemo->Text().isEmpty());
    EXPECT_TRUE(f.Ncon->Log().isEmpty()) << "Clear Log empties the connector's log too";
    // Whitespace-only text disables the buttons just as empty text does.
    f.LogMemo->SetText("  \n\t \n");
    EXPECT_EQ(enabled(), none) << "blank text counts as empty";
    f.LogMemo->SetText("  x ");
    EXPECT_EQ(enabled(), all);
}

TEST_F(Linkprobe, ConnectShowsTheContactsTwiceAndTheHelpDocumentThenDisconnects) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    // The letter W selects the Winsock transport.
    a.useServer(*server, "W");
    f.ConnectBtn->click();
    ASSERT_TRUE(f.Ncon->Connected()) << f.Ncon->Log().join("\n").toStdString();
    // The same button now disconnects, shown by its caption.
    EXPECT_EQ(f.ConnectBtn->Caption(), "Dis-connect");
    EXPECT_TRUE(f.ConnectBtn->isEnabled());
    EXPECT_EQ(f.Ncon->GetActiveTransportName(), "[Winsock]");
    EXPECT_EQ(f.Ncon->Port(), server->Port()) << "the grid's values were applied";

    // The grid shows every column of Contact twice, sorted by surname.
    int contactFields = 0;
    {
        // A separate table reads Contact's field count and is closed at the end of the scope
        // before the query checks.
        TnxTable contact;
        contact.SetDatabase(f.nxDatabase1);
        contact.SetTableName("Contact");
        contact.Open();
        contactFields = contact.FieldCount();
    }
    ASSERT_GT(contactFields, 4);
    ASSERT_TRUE(f.nxQuery1->Active());
    // The query holds Contact's columns twice, so its field count doubles.
    EXPECT_EQ(f.nxQuery1->FieldCount(), 2 * contactFields);
    EXPECT_EQ(f.DBGrid1->Columns().Count(), f.nxQuery1->FieldCount());
    EXPECT_GT(f.nxQuery1->RecordCount(), 10);
    // Only the first four column widths are fixed.
    const int widths[] = {60, 60, 160, 200};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.DBGrid1->Columns().Items(i)->Width(), widths[i]) << "column " << i;
    // Surnames come in order.
    QStringList surnames;
    f.nxQuery1->First();
    // Reads at most ten surnames; a sorted copy must equal them.
    for (int i = 0; i < 10 && !f.nxQuery1->Eof(); ++i, f.nxQuery1->Next())
        surnames << f.nxQuery1->FieldByName("Surname")->AsString();
    QStringList sorted = surnames;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(surnames, sorted);
    EXPECT_TRUE(f.DBNavigator1->Button(nbNext)->isEnabled());
    // After moving to the last record the navigator's Next is disabled.
    f.DBNavigator1->BtnClick(nbLast);
    EXPECT_TRUE(f.nxQuery1->Eof());
    EXPECT_FALSE(f.DBNavigator1->Button(nbNext)->isEnabled());

    // The help table is open and shown read-only in the rich-text view.
    ASSERT_TRUE(f.nxTable1->Active());
    // Loads the field's rich text into a separate document and compares plain text. Non-empty text
    // is required, so an empty view cannot match an empty field.
    auto shownMatchesField = [&] {
        TRichTextDocument expected;
        expected.SetAsString(f.nxTable1->FieldByName("RichEdit")->AsString());
        return !expected.toPlainText().trimmed().isEmpty() &&
               f.DBWPRichText1->Document()->toPlainText() == expected.toPlainText();
    };
    EXPECT_TRUE(shownMatchesField());
    EXPECT_TRUE(f.DBWPRichText1->ReadOnly());
    // The view shows the shipped help document 2, Linkprobe's own.
    EXPECT_EQ(f.nxTable1->FieldByName("ID")->AsInteger(), 2);
    EXPECT_TRUE(f.DBWPRichText1->Document()->toPlainText().startsWith("Linkprobe, the connection analyser"));
    EXPECT_FALSE(f.LogMemo->Text().contains("[EnxDatabaseError]")) << f.LogMemo->Text().toStdString();
    EXPECT_TRUE(shownMatchesField());
    const QString folder = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(folder);
    EXPECT_TRUE(f.grab().save(folder + "/Linkprobe-connected.png"));

    // The log pane follows the connector's log; the password is never in it.
    EXPECT_TRUE(f.LogMemo->Text().contains("Connection successful> "));
    EXPECT_TRUE(f.LogMemo->Text().contains("Nexus activation successful!> "));
    // The memo mirrors the connector's log line for line.
    EXPECT_EQ(f.LogMemo->Lines().size(), f.Ncon->Log().size());
    EXPECT_FALSE(f.LogMemo->Text().contains(DeploymentSettings::Load().ProtectedTablePassword));
    EXPECT_TRUE(f.SaveLogBtn->isEnabled());

    // A second click disconnects and closes the query.
    f.ConnectBtn->click();
    EXPECT_FALSE(f.Ncon->Connected());
    EXPECT_EQ(f.ConnectBtn->Caption(), "Connect");
    EXPECT_FALSE(f.nxQuery1->Active());
    EXPECT_TRUE(a.messagesOfType(mtError).isEmpty()) << a.messagesOfType(mtError).join("\n").toStdString();
}

TEST_F(Linkprobe, GridValuesThatDoNotFitAreRefusedLineByLineAndTheRestApplied) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    a.useServer(*server, "W");
    // One connect-disconnect first, so each case's click reconnects from a known state.
    f.ConnectBtn->click();
    ASSERT_TRUE(f.Ncon->Connected());
    f.ConnectBtn->click();

    struct Case {
        const char* name;
        const char* typed;
        const char* message; // empty: only the line and the closing text are checked
    };
    const Case cases[] = {
        {"Port", "abc", "'abc' is not a valid integer value"},
        {"Port", "70000", "'70000' is out of range for Port (0 to 65535)"},
        {"TimeOut", "-5", "'-5' is out of range for TimeOut (0 to 4294967295)"},
        {"ConnectRemote", "abc", "'abc' is not a valid boolean value"},
        {"CompressType", "11", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.typed);
        const QString before = a.setting(c.name);
        // Cleared so that exactly one error box per case can be required.
        a.dialogs.Clear();
        a.setSetting(c.name, c.typed);
        // Changed together with the bad value to show that the remaining lines are still applied.
        a.setSetting("CompressLimit", "2048"); // the other lines are still applied
        f.ConnectBtn->click();
        const QStringList errors = a.messagesOfType(mtError);
        ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
        const QString line = QString(c.name) + "=" + c.typed;
        // The message is the typed line, CR, the reason, CR, then the closing text.
        EXPECT_TRUE(errors[0].startsWith(line + "\r")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith("\rThis property has not been modified!")) << errors[0].toStdString();
        if (*c.message) {
            EXPECT_EQ(errors[0], line + "\r" + c.message + "\rThis property has not been modified!");
        }
        // PropertyValueText reads the connector's current value, which must still be the one from
        // before.
        EXPECT_EQ(PropertyValueText(f.Ncon, c.name), before) << "the connector keeps its value";
        EXPECT_EQ(a.setting(c.name), before) << "the grid shows the value in force, not the refused one";
        EXPECT_EQ(f.Ncon->CompressLimit(), 2048u);
        EXPECT_TRUE(f.Ncon->Connected()) << "connects with the previous value";
        // Disconnects and restores the grid so the next case starts from the same settings.
        f.ConnectBtn->click();
        a.setSetting(c.name, before);
        a.setSetting("CompressLimit", "4096");
    }

    // A row whose name is not one of the connector's settings is skipped without a message.
    a.dialogs.Clear();
    // Renames a row's name cell; unknown names are skipped silently, and RemoteIP keeps the
    // connector's value.
    f.PropGrid->item(a.settingRow("RemoteIP"), 0)->setText("NoSuchSetting");
    f.ConnectBtn->click();
    EXPECT_TRUE(a.messagesOfType(mtError).isEmpty());
    EXPECT_TRUE(f.Ncon->Connected());
}

namespace {

// Splits a result row into its fields, checking what every row holds whatever the attempt.
QStringList checkedFields(const QString& row) {
    // Rows are split on commas, so a result row must have exactly 17 fields. A wrong count returns
    // an empty list, and the caller skips the row.
    const QStringList fields = row.split(u',');
    EXPECT_EQ(fields.size(), 17) << row.toStdString();
    if (fields.size() != 17)
        return {};
    EXPECT_EQ(fields[0], LocalComputerName());
    EXPECT_EQ(fields[1], LocalUserName());
    EXPECT_FALSE(fields[2].isEmpty());
    EXPECT_FALSE(fields[3].isEmpty());
    return fields;
}

} // namespace

// Parameterised by the connection-order letters typed into the grid.
class LinkprobeRun : public Linkprobe, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkprobeRun, DiagnosticsRunWritesOneRowPerLetterAndRoundThenRestoresTheSettings) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    const QString order = GetParam();
    a.useServer(*server, order);
    // A non-default value, so each row must be shown to record the grid's value.
    a.setSetting("MaxConnectAttempts", "7");
    // The whole run finishes inside the click, so rows can be read right after it.
    f.btn2->click();

    const QStringList rows = a.rows();
    const QVector<Round> expectedRounds = rounds();
    // Rows are ordered by round, then by letter: with "wsn", row 4 is round 1 (time-out 500) with
    // letter s.
    ASSERT_EQ(rows.size(), expectedRounds.size() * order.size()) << rows.join("\n").toStdString();
    for (int r = 0; r < expectedRounds.size(); ++r) {
        for (int l = 0; l < order.size(); ++l) {
            const QString row = rows[r * order.size() + l];
            SCOPED_TRACE(row.toStdString());
            const QStringList fields = checkedFields(row);
            if (fields.isEmpty())
                continue;
            const QChar letter = order[l];
            EXPECT_EQ(fields[4], expectedRounds[r].kind);
            // Fields 6 to 15 hold the ten settings in kShownSettings order. Field 4 is the round
            // kind, field 5 the transport, and field 16 the result, which is -1 when no connection
            // was made.
            QStringList settings = fields.mid(6, 10);
            EXPECT_EQ(settings[kShownSettings.indexOf("ConnectionOrder")], QString(letter))
                << "the letter tried, as typed";
            EXPECT_EQ(settings[kShownSettings.indexOf("TimeOut")].toInt(), expectedRounds[r].timeOut);
            EXPECT_EQ(settings[kShownSettings.indexOf("CompressType")].toInt(),
                      expectedRounds[r].compressType);
            EXPECT_EQ(settings[kShownSettings.indexOf("Port")].toInt(), server->Port());
            EXPECT_EQ(settings[kShownSettings.indexOf("MaxConnectAttempts")], "7");
            if (letter.toUpper() == u'S') {
                // No installation on this machine: the same-machine letter finds no server.
                EXPECT_EQ(fields[5], "[Unassigned]");
                EXPECT_EQ(fields[16], "-1");
            } else {
                // W gives Winsock, and any other letter except S gives a named pipe.
                EXPECT_EQ(fields[5], letter.toUpper() == u'W' ? "[Winsock]" : "[Named Pipe]");
                bool number = false;
                EXPECT_GE(fields[16].toInt(&number), 0);
                EXPECT_TRUE(number);
            }
        }
    }
    EXPECT_EQ(a.dialogs.MessageTexts(), QStringList{"The diagnostics test has completed!"});
    EXPECT_EQ(a.messagesOfType(mtInformation).size(), 1);

    // Afterwards: disconnected, the log pane follows the connector again, and the grid shows
    // time-out 250, no compression and the order in capitals - which Set Defaults keeps.
    EXPECT_FALSE(f.Ncon->Connected());
    EXPECT_FALSE(f.Ncon->TimerActive());
    EXPECT_EQ(f.ConnectBtn->Caption(), "Connect");
    EXPECT_EQ(a.setting("TimeOut"), "250");
    EXPECT_EQ(a.setting("CompressType"), "0");
    EXPECT_EQ(a.setting("ConnectionOrder"), order.toUpper());
    // Set Defaults now restores the post-run values, so the run replaced the stored defaults.
    a.setSetting("TimeOut", "900");
    f.btn1->click();
    EXPECT_EQ(a.setting("TimeOut"), "250");
    EXPECT_EQ(f.Ncon->TimeOut(), 250u);
    EXPECT_EQ(f.Ncon->CompressType(), 0);
    EXPECT_EQ(f.Ncon->ConnectionOrder(), order.toUpper());
    // The log handler is attached again after the run, so the memo mirrors the connector once
    // more.
    ASSERT_TRUE(f.Ncon->OnLogModified);

    // The window after a run, kept as a picture for whoever reads the test results.
    const QString folder = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(folder);
    const QImage shot = f.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(661, 524));
    EXPECT_TRUE(shot.save(folder + "/Linkprobe-after-run-" + order + ".png"));
}

// Runs with one letter and with three lowercase letters; each parameter also becomes the test name
// suffix.
INSTANTIATE_TEST_SUITE_P(Orders, LinkprobeRun, ::testing::Values("W", "wsn"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_F(Linkprobe, DiscoveryAnsweredLateLeavesTheShortTimeOutRowsUnconnected) {
    // The server answers discovery 400 ms late, so only attempts with a longer time-out can
    // connect.
    ASSERT_NO_FATAL_FAILURE(startServer({"--discovery-delay", "400"}));
    Analyser a;
    a.useServer(*server, "W");
    a.form->btn2->click();
    const QStringList rows = a.rows();
    ASSERT_EQ(rows.size(), 15);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = checkedFields(rows[i]);
        ASSERT_FALSE(fields.isEmpty());
        // The time-out is field 6 plus its index among the shown settings.
        const int timeOut = fields[6 + kShownSettings.indexOf("TimeOut")].toInt();
        SCOPED_TRACE(rows[i].toStdString());
        if (timeOut < 400) {
            EXPECT_EQ(fields[16], "-1");
            EXPECT_EQ(fields[5], "[Unassigned]");
        } else {
            EXPECT_GE(fields[16].toInt(), 0);
            EXPECT_NE(fields[16], "-1");
            EXPECT_EQ(fields[5], "[Winsock]");
        }
    }
    // Rows at 250 ms are one time-out round plus 11 compression rounds, 12 in all, and each must
    // fail.
    EXPECT_EQ(rows.filter(QRegularExpression(",-1$")).size(), 12)
        << "250 ms: one time-out row and 11 compression rows";
}

TEST_F(Linkprobe, CompressionTypesMakeFewerBytesCrossTheWireThanNone) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    a.useServer(*server, "W");
    // What the server sent over each connection of the run up to its activation (the contact
    // query and the help table), by the compression type in force.
    QMap<int, QList<quint64>> received;
    // The window's own handler is kept and called first, so the query and help table load before
    // the byte count is taken.
    const TNotifyEvent shown = f.Ncon->OnConnect;
    f.Ncon->OnConnect = [&](QObject* sender) {
        shown(sender);
        auto* transport = static_cast<TnxNetworkTransport*>(f.Ncon->TransportOf(ttWinsock));
        received[f.Ncon->CompressType()] << transport->BytesReceived();
    };
    f.btn2->click();
    // One key for each compression type from 0 to 10.
    ASSERT_EQ(received.size(), 11);
    ASSERT_EQ(received[0].size(), 5) << "four time-out rounds and the first compression round";
    // The smallest uncompressed count is the baseline, so every compressed type must beat the best
    // plain run.
    const quint64 plain = *std::min_element(received[0].begin(), received[0].end());
    EXPECT_GT(plain, 20000u) << "the opening results are large enough to be worth compressing";
    for (int type = 1; type <= 10; ++type) {
        ASSERT_EQ(received[type].size(), 1);
        EXPECT_LT(received[type][0], plain) << "compression type " << type;
        std::printf("compression type %2d: %llu bytes (none: %llu)\n", type,
                    static_cast<unsigned long long>(received[type][0]),
                    static_cast<unsigned long long>(plain));
    }
}

TEST_F(Linkprobe, AnAttemptThatMeetsAnExceptionGetsItsRowAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    a.useServer(*server, "W");
    int connections = 0;
    const TNotifyEvent shown = f.Ncon->OnConnect;
    // The second connect, the 500 ms time-out round, throws, so only rows[1] must record a
    // failure.
    f.Ncon->OnConnect = [&](QObject* sender) {
        shown(sender);
        // The lost-link error, which the connector's exception handler would otherwise turn
        // into a silent reconnect cycle.
        if (++connections == 2)
            throw EnxDatabaseError::LostCommunication();
    };
    f.btn2->click();
    const QStringList rows = a.rows();
    ASSERT_EQ(rows.size(), 15);
    EXPECT_TRUE(rows[1].endsWith(",-1")) << rows[1].toStdString();
    EXPECT_FALSE(rows[0].endsWith(",-1"));
    EXPECT_FALSE(rows[2].endsWith(",-1"));
    EXPECT_EQ(a.dialogs.MessageTexts(), QStringList{"The diagnostics test has completed!"});
    EXPECT_FALSE(f.Ncon->Connected());
    EXPECT_FALSE(f.Ncon->TimerActive()) << "no reconnect cycle runs after the run";
}

TEST_F(Linkprobe, ALostLinkShowsAutoReconnectAndARunEndsTheReconnectCycle) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    a.useServer(*server, "W");
    f.ConnectBtn->click();
    ASSERT_TRUE(f.Ncon->Connected());
    // Killing the server makes the connector lose its link and start its reconnect timer.
    server->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ConnectBtn->Caption() == "Auto re-connect"; }, 15000))
        << f.Ncon->Log().join("\n").toStdString();
    EXPECT_FALSE(f.ConnectBtn->isEnabled());
    EXPECT_TRUE(f.Ncon->TimerActive());

    // A run during the reconnect cycle finds no server, so all 15 rows fail with no transport
    // assigned.
    f.btn2->click();
    const QStringList rows = a.rows();
    ASSERT_EQ(rows.size(), 15);
    for (const QString& row : rows) {
        EXPECT_TRUE(row.endsWith(",-1")) << row.toStdString();
        EXPECT_EQ(row.split(u',').value(5), "[Unassigned]");
    }
    EXPECT_EQ(a.dialogs.MessageTexts(), QStringList{"The diagnostics test has completed!"});
    EXPECT_FALSE(f.Ncon->TimerActive());
    EXPECT_EQ(f.ConnectBtn->Caption(), "Connect");
    EXPECT_TRUE(f.ConnectBtn->isEnabled());
    f.Ncon->ClearLog();
    // Waits longer than the 1000 ms connect interval, so a running timer would have logged an
    // attempt.
    QTest::qWait(1500);
    EXPECT_FALSE(f.Ncon->Log().join("\n").contains("Timer connection attempt>")) << "the cycle stays ended";
}

TEST_F(Linkprobe, WhenTheReconnectCycleGivesUpTheUserCanConnectAgain) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    Analyser a;
    TForm31& f = *a.form;
    a.useServer(*server, "W");
    // Two attempts at 50 ms intervals make the cycle give up quickly.
    a.setSetting("MaxConnectAttempts", "2");
    a.setSetting("TimerConnectInterval", "50");
    a.setSetting("TimerMonitorInterval", "50");
    f.ConnectBtn->click();
    ASSERT_TRUE(f.Ncon->Connected());
    server->Kill();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.Ncon->Log().join("\n").contains("Maximum connection attempts [2] reached."); }, 20000))
        << f.Ncon->Log().join("\n").toStdString();
    EXPECT_FALSE(f.Ncon->TimerActive());
    EXPECT_EQ(f.ConnectBtn->Caption(), "Connect");
    EXPECT_TRUE(f.ConnectBtn->isEnabled());

    // With the server back, the button connects as at the start.
    ASSERT_TRUE(server->Start()) << server->Log().toStdString();
    f.ConnectBtn->click();
    EXPECT_TRUE(f.Ncon->Connected()) << f.Ncon->Log().join("\n").toStdString();
    EXPECT_EQ(f.ConnectBtn->Caption(), "Dis-connect");
    EXPECT_TRUE(f.ConnectBtn->isEnabled());
}

TEST_F(Linkprobe, SaveLogOffersTheConnectionTestFileInTheDocumentsFolder) {
    writeDeployment(QByteArray(32, '\x11'));
    Analyser a;
    TForm31& f = *a.form;
    // The name combines the computer and user names.
    EXPECT_EQ(TForm31::LogFileName(),
              "CorvaneConnectionTest [" + LocalComputerName() + "-" + LocalUserName() + "].Txt");
    // A comma in a line shows the lines are saved as they are, without quoting.
    f.LogMemo->SetLines({"first,line", "second line"});

    // A cancelled dialog writes nothing.
    a.dialogs.AnswerFile(std::nullopt); // cancelled: nothing written
    f.SaveLogBtn->click();
    ASSERT_EQ(a.dialogs.Requests().size(), 1u);
    const auto& request = a.dialogs.Requests()[0];
    EXPECT_EQ(request.kind, DialogRecorder::SaveFile);
    EXPECT_EQ(request.file.fileName, TForm31::LogFileName());
    EXPECT_EQ(request.file.initialDir, PersonalFolder());
    EXPECT_EQ(request.file.defaultExt, "Txt");
    EXPECT_TRUE(QDir(PersonalFolder()).entryList(QDir::Files).filter("CorvaneConnectionTest").isEmpty());

    const QString chosen = corvane::test::homeDir() + "/chosen/log.Txt";
    QDir().mkpath(corvane::test::homeDir() + "/chosen");
    a.dialogs.AnswerFile(chosen);
    f.SaveLogBtn->click();
    // Each line ends with CR LF, the last one included.
    EXPECT_EQ(corvane::test::readFile(chosen), "first,line\r\nsecond line\r\n");

    // A folder that cannot be written: an error box, not a silent loss.
    a.dialogs.Clear();
    // The chosen folder does not exist, so the save fails and an error box is expected.
    a.dialogs.AnswerFile(corvane::test::homeDir() + "/no/such/folder/log.Txt");
    f.SaveLogBtn->click();
    ASSERT_EQ(a.messagesOfType(mtError).size(), 1);
    EXPECT_TRUE(a.messagesOfType(mtError)[0].startsWith("The log could not be saved to "));
}

TEST_F(Linkprobe, EmailLogSavesTheFileAndHandsItToTheMailProgramAsAttachment) {
    writeDeployment(QByteArray(32, '\x11'));
    corvane::test::MailProgramRecorder mail;
    // Puts the recording mail program first on PATH, so the one the window starts records its
    // arguments.
    mail.PutFirstOnPath();
    Analyser a;
    TForm31& f = *a.form;
    const QString password = DeploymentSettings::Load().ProtectedTablePassword;
    f.LogMemo->SetLines({"row one", "row two"});
    const QString saved = QDir(PersonalFolder()).filePath(TForm31::LogFileName());
    // An earlier file at the same path must be overwritten.
    corvane::test::writeFile(saved, "an earlier log");

    f.EmailLogBtn->click();
    EXPECT_TRUE(a.dialogs.Requests().empty()) << "nothing is asked";
    EXPECT_EQ(corvane::test::readFile(saved), "row one\r\nrow two\r\n") << "the earlier file is replaced";
    const QStringList arguments = mail.Arguments();
    // Expects four arguments: UTF-8 mode, the attach flag, the saved path and a mailto URL.
    ASSERT_EQ(arguments.size(), 4) << arguments.join(" | ").toStdString();
    EXPECT_EQ(arguments[0], "--utf8");
    EXPECT_EQ(arguments[1], "--attach");
    EXPECT_EQ(arguments[2], saved);
    const QUrl mailto(arguments[3]);
    EXPECT_EQ(mailto.scheme(), "mailto");
    EXPECT_EQ(mailto.path(), kSupportAddress);
    // The query is percent-decoded, so the subject and body text can be compared as plain text.
    const QString query = QUrl::fromPercentEncoding(mailto.query(QUrl::FullyEncoded).toUtf8());
    EXPECT_TRUE(query.contains("subject=Corvane Systems - Nexus test log")) << query.toStdString();
    EXPECT_TRUE(
        query.contains("Hi,\r\nThe file attached contains Nexus Database connection test information for "
                       "this computer.\r\n"))
        << query.toStdString();
    EXPECT_FALSE(arguments.join("\n").contains(password));

    // A mail program that refuses the message: the user is told.
    mail.SetExitCode(3);
    f.EmailLogBtn->click();
    ASSERT_EQ(a.messagesOfType(mtError).size(), 1);
    EXPECT_TRUE(a.messagesOfType(mtError)[0].startsWith("The log could not be handed to the mail program: "));
}
