// The grid export on this machine's own installation with the sample contacts: the dialog's
// information lines and stored choices, the file's header, columns, line ends and values read
// back through the CSV engine, and failed exports that leave an earlier file and the stored
// choices as they were.
#include "Rosterly/ExportDialog.h"

#include "tests/support/TestSupport.h"

#include "Library/TextDataIO.h"
#include "Rosterly/CRDataModule.h"
#include "platform/db/MemTable.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using corvane::test::homeDir;
using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

// Set as both default and current SQL in SetUp; while they match, the dialog reports all data, and
// once the SQL text changes it reports filtered data.
const QString kDefaultSQL = QStringLiteral("SELECT * FROM Contact ORDER BY Ident");

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing both stored settings files starts each test with no export choices, so the
        // fallbacks passed to stored() are what come back.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // The contact database is closed before its alias is switched to the sample data and the
        // grid refreshed.
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        dm->qryContact->SetDefaultSQL(kDefaultSQL);
        dm->qryContact->SetSQLText(kDefaultSQL);
        ASSERT_TRUE(dm->qryContact->Refresh());
        folder = homeDir() + "/export";
        QDir().mkpath(folder);
    }
    void TearDown() override { dm.reset(); }

    // Runs the Export action; the dialog is shown (its file chooser answers `file`), the boxes
    // set, and closed with `result`. Answers the information text the dialog showed.
    QString exportTo(const std::optional<QString>& file, bool fieldNames, bool seqNo,
                     TModalResult result = mrOk) {
        // Answers are queued before ExportContactData runs; nullopt gives the file chooser no
        // answer.
        recorder.AnswerFile(file);
        QString info;
        recorder.AnswerModal([&](QDialog& dialog) {
            auto& d = dynamic_cast<TExportDlg&>(dialog);
            // The dialog is shown and its information text, hint and handlers are read before the
            // check boxes are changed.
            d.show();
            info = d.LMDTextPanel1->text();
            fieldNamesHint = TApplication::HintOf(d.ExportFieldNamesCheck);
            // True only when both the status bar's hint handler and the key handler are set.
            windowHelpAttached = d.StatusBar1->OnHint && d.OnKeyDown;
            d.ExportFieldNamesCheck->SetChecked(fieldNames);
            d.ExportSeqNoCheck->SetChecked(seqNo);
            return result;
        });
        ExportContactData(nullptr, *dm, "Mailing list");
        return info;
    }
    QString fieldNamesHint;
    bool windowHelpAttached = false;
    // A stored choice; `fallback` when none is stored.
    QVariant stored(const QString& ident, const QVariant& fallback = QString()) {
        return dm->cvReg_CU->ReadValue("ExportFrm", ident, fallback);
    }
    // The file read back through the CSV engine: one row per line, values by column.
    std::vector<QStringList> readBack(const QString& path) {
        TnxMemTable table;
        table.SetDatabase(dm->contactDB);
        table.SetTableName("ReadBack");
        TTextDataIO engine;
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(engine.ImportUnknownData(nullptr, &table, "F", path));
        std::vector<QStringList> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList values;
            // Field 0 is skipped; the rows compared in the tests hold exactly the exported
            // columns.
            for (int f = 1; f < table.FieldCount(); ++f)
                values << table.Fields(f)->AsString();
            rows.push_back(values);
        }
        return rows;
    }

    std::unique_ptr<TdmCR> dm;
    DialogRecorder recorder;
    QString folder;
};

} // namespace

TEST_F(Export, DialogShowsWhatWillBeExportedAndCancelWritesNothing) {
    dm->tblHelpContext->Open(); // the hint tables, open in the program
    dm->tblHelpHint->Open();
    const int rows = dm->qryContact->RecordCount();
    const QString file = folder + "/all.csv";
    // Cancelled although the chooser answered a file, so nothing may be written and no Filename
    // stored.
    const QString info = exportTo(file, true, false, mrCancel);
    EXPECT_EQ(info, "All data will be exported!\nRecords: " + QString::number(rows) +
                        "\nFields: " + QString::number(dm->qryContact->FieldCount()));
    EXPECT_TRUE(fieldNamesHint.startsWith("Export Field Names|1404=Check to export field names"))
        << fieldNamesHint.toStdString();
    EXPECT_TRUE(windowHelpAttached) << "the status bar's hint handler and the help assistant's key";
    // The file chooser opened by itself, with the filter and the overwrite prompt.
    ASSERT_GE(recorder.Requests().size(), 2u);
    const auto& chooser = recorder.Requests()[1];
    EXPECT_EQ(chooser.kind, DialogRecorder::SaveFile);
    EXPECT_EQ(chooser.file.filter, "Csv files (*.csv)|*.csv;*.CSV");
    EXPECT_EQ(chooser.file.defaultExt, "csv");
    EXPECT_TRUE(chooser.file.overwritePrompt);
    EXPECT_FALSE(QFile::exists(file));
    // The fallback "none" comes back only if Filename was never stored.
    EXPECT_EQ(stored("Filename", "none").toString(), "none");

    dm->qryContact->SetSQLText("SELECT Firstname, Surname FROM Contact WHERE Surname LIKE 'S%'");
    ASSERT_TRUE(dm->qryContact->Refresh());
    // The changed SQL differs from the default, so the text names the filter and counts the two
    // selected columns.
    const QString filtered = exportTo(std::nullopt, true, false, mrCancel);
    EXPECT_EQ(filtered, "Filtered data will be exported!\nFilter name: Mailing list\nRecords: " +
                            QString::number(dm->qryContact->RecordCount()) + "\nFields: 2");
}

TEST_F(Export, FileFollowsTheGridAndTheOptions) {
    struct Case {
        bool fieldNames;
        bool seqNo;
        QString header; // empty: no header line
    };
    // SeqNo and Internal_Tag are selected too; SEQNO appears only with its box checked and
    // Internal_Tag in no header.
    dm->qryContact->SetSQLText(
        "SELECT SeqNo, Ident, Surname, Internal_Tag, User_Tag FROM Contact ORDER BY Surname");
    ASSERT_TRUE(dm->qryContact->Refresh());
    const int rows = dm->qryContact->RecordCount();
    const QList<Case> cases = {
        {true, false, "\"IDENT\",SURNAME,USER_TAG"},
        {true, true, "SEQNO,\"IDENT\",SURNAME,USER_TAG"},
        {false, false, QString()},
    };
    for (const Case& c : cases) {
        // The same file is reused, so each case overwrites the previous case's output.
        const QString file = folder + "/grid.csv";
        exportTo(file, c.fieldNames, c.seqNo);
        const QString text = QString::fromUtf8(readFile(file));
        // A final CR LF leaves one empty last item, hence size() - 1: three rows plus a header
        // split into five items.
        const QStringList lines = text.split("\r\n");
        EXPECT_EQ(lines.last(), "") << "every line ends with CR LF";
        // No bare LF may remain once every CR LF pair is removed.
        EXPECT_FALSE(QString(text).remove("\r\n").contains('\n'));
        EXPECT_EQ(lines.size() - 1, rows + (c.fieldNames ? 1 : 0));
        if (c.fieldNames) {
            EXPECT_EQ(lines.first(), c.header);
        }
        dm->qryContact->First();
        // The first grid row in exported form; with SeqNo checked the data line only has to end
        // with it.
        const QString first = QString::number(dm->qryContact->FieldByName("Ident")->AsInteger()) + "," +
                              dm->qryContact->FieldByName("Surname")->AsString() + "," +
                              dm->qryContact->FieldByName("User_Tag")->AsString();
        const QString data = lines[c.fieldNames ? 1 : 0];
        EXPECT_TRUE(c.seqNo ? data.endsWith("," + first) : data == first) << data.toStdString();
        // Each fallback is the opposite of the expected value, so a missing setting fails.
        EXPECT_EQ(stored("ExportSeqNo", !c.seqNo).toBool(), c.seqNo);
        EXPECT_EQ(stored("ExportFieldNames", !c.fieldNames).toBool(), c.fieldNames);
        EXPECT_EQ(stored("Filename").toString(), file);
    }
}

TEST_F(Export, AwkwardValuesReadBackAsTheyWere) {
    TnxQuery sql;
    sql.SetDatabase(dm->contactDB);
    sql.SetSQLText("DELETE FROM Contact");
    sql.ExecSQL();
    // One value holds a CR LF, a comma and double quotes, the other non-ASCII letters.
    const QStringList notes = {"Line one\r\nline two, with \"quotes\"", "Zoë Ångström, Müller & Søn"};
    for (int i = 0; i < notes.size(); ++i) {
        sql.SetSQLText("INSERT INTO Contact (Ident, Company, Notes) VALUES (:I, :C, :N)");
        sql.ParamByName("I").SetAsInteger(i + 1);
        // The two values swap between Company and Notes, so each column carries both kinds.
        sql.ParamByName("C").SetAsString(notes[1 - i]);
        sql.ParamByName("N").SetAsString(notes[i]);
        sql.ExecSQL();
    }
    dm->qryContact->SetSQLText("SELECT Ident, Company, Notes FROM Contact ORDER BY Ident");
    ASSERT_TRUE(dm->qryContact->Refresh());
    const QString file = folder + "/awkward.csv";
    exportTo(file, false, false);
    // Reading back through the CSV engine, rather than comparing text, shows the quoting
    // round-trips.
    const std::vector<QStringList> rows = readBack(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({"1", notes[1], notes[0]}));
    EXPECT_EQ(rows[1], QStringList({"2", notes[0], notes[1]}));
}

TEST_F(Export, FailedExportLeavesTheEarlierFileAndTheChoices) {
    const QString earlier = folder + "/earlier.csv";
    exportTo(earlier, true, false);
    const QByteArray before = readFile(earlier);
    ASSERT_FALSE(before.isEmpty());

    const QString locked = folder + "/locked";
    QDir().mkpath(locked);
    const QString lockedFile = locked + "/kept.csv";
    writeFile(lockedFile, "old,contents\r\n");
    // Read and execute only: the folder can be listed, but no file in it can be created, replaced
    // or removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    struct Case {
        const char* name;
        QString file;
        const char* reason;
    };
    QList<Case> cases = {
        {"empty", QString(), "No destination file was given."},
        {"folder", folder, "The destination is a folder."},
        {"missing folder", folder + "/nowhere/x.csv", "The folder does not exist."},
        {"name too long for the file system", folder + "/" + QString(300, 'n') + ".csv", ""},
    };
    // Only a user the folder's permissions hold for can be refused by them.
    if (geteuid() != 0)
        cases.append({"read-only folder", lockedFile, ""});
    for (const Case& c : cases) {
        recorder.Clear();
        // No chooser answer; the file name is typed into the dialog's edit instead.
        recorder.AnswerFile(std::nullopt);
        recorder.AnswerModal([&](QDialog& dialog) {
            auto& d = dynamic_cast<TExportDlg&>(dialog);
            d.LMDFileOpenEdit1->SetFileName(c.file);
            // Checked here yet expected unstored, because the earlier export stored false and a
            // failed export must keep the choices.
            d.ExportSeqNoCheck->SetChecked(true);
            return mrOk;
        });
        ExportContactData(nullptr, *dm, QString());
        const QStringList messages = recorder.MessageTexts();
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages[0].startsWith("The contacts could not be exported to \"" + c.file + "\".\n"))
            << c.name;
        EXPECT_TRUE(messages[0].contains(c.reason)) << c.name << ": " << messages[0].toStdString();
        EXPECT_EQ(stored("Filename").toString(), earlier) << c.name;
        EXPECT_FALSE(stored("ExportSeqNo", true).toBool()) << c.name;
    }
    // Write permission is restored before the folder's contents are checked.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(earlier), before);
    EXPECT_EQ(readFile(lockedFile), "old,contents\r\n");
    // Only kept.csv remains, so no partial or temporary file was left beside it.
    EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList({"kept.csv"}));
}

TEST_F(Export, GridStaysOnItsContactWithItsQuickFilter) {
    // A quick filter on the query itself, not a changed SQL text.
    dm->qryContact->SetFilter("Ident > 100");
    dm->qryContact->SetFiltered(true);
    const int shown = dm->qryContact->RecordCount();
    ASSERT_GT(shown, 2);
    // Moved to the third shown contact, so a cursor left elsewhere by the export would show.
    dm->qryContact->Next();
    dm->qryContact->Next();
    const qint64 seqNo = dm->qryContact->FieldByName("SeqNo")->AsInteger();
    const QString file = folder + "/quick.csv";
    const QString info = exportTo(file, false, true);
    // The information counts the filtered rows, and the file holds the same number.
    EXPECT_TRUE(info.contains("Records: " + QString::number(shown))) << info.toStdString();
    EXPECT_EQ(readBack(file).size(), size_t(shown));
    // After the export the grid is back on the same contact, still filtered, with the same count.
    EXPECT_EQ(dm->qryContact->FieldByName("SeqNo")->AsInteger(), seqNo);
    EXPECT_TRUE(dm->qryContact->Filtered());
    EXPECT_EQ(dm->qryContact->RecordCount(), shown);
}
