// Tidewell's window under the offscreen platform on the embedded default installation (the
// same-machine transport, no server process) and, for the not-connected start, with a server
// ID no server has: start and Open, the caption, the settings, the importer ini editor, the
// field list, the import with its boxes, a failing row, and what is written at exit.
#include "Tidewell/Mainform.h"

#include "tests/support/TestSupport.h"

#include "Library/cvRegistry.h"
#include "platform/os/DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane::test;

namespace {

const char* kContacts = "Email,Firstname,Surname,City,Interest\r\n"
                        "ann.lee@harbour.example,Ann,Lee,Manly,Sea kayaks\r\n"
                        "raj.patel@harbour.example,Raj,Patel,Perth,Moorings\r\n";

QString machineValue(const QString& name, const QVariant& fallback) {
    TcvRegistry reg;
    reg.SetProductName("Corvane Importer");
    reg.SetDefaultSection("Default");
    reg.Connect(HKEY_LOCAL_MACHINE);
    return reg.ReadValue(QString(), name, fallback).toString();
}

void setMachineValue(const QString& name, const QVariant& value) {
    TcvRegistry reg;
    reg.SetProductName("Corvane Importer");
    reg.SetDefaultSection("Default");
    reg.Connect(HKEY_LOCAL_MACHINE);
    reg.WriteValue(QString(), name, value);
}

class Importer : public ::testing::Test {
protected:
    void SetUp() override {
        folder = homeDir() + "/program";
        QDir().mkpath(folder);
        csv = folder + "/contacts.csv";
        writeFile(csv, kContacts);
    }

    /// Makes the window (answering its first file dialog with `firstFile`) and lets the
    /// deferred Open run.
    void start(std::optional<QString> firstFile) {
        dialogs.AnswerFile(firstFile);
        form = std::make_unique<TCorvaneImportFrm>(folder);
        form->show();
        QTest::qWait(20);
    }

    // The contacts of the contact database (a first start's holds the sample contacts), or
    // those of the file's mail domain.
    QStringList contacts(const QString& fields, bool fromTheFileOnly = false) {
        TnxQuery query;
        query.SetDatabase(form->nxDatabase1);
        query.SetSQLText("SELECT " + fields + " FROM Contact" +
                         (fromTheFileOnly ? " WHERE EMAIL LIKE '%@harbour.example'" : "") +
                         " ORDER BY SeqNo");
        query.Open();
        QStringList rows;
        for (int guard = 0; !query.Eof() && guard < 1000; ++guard) {
            QStringList values;
            for (int i = 0; i < query.FieldCount(); ++i)
                values << query.Fields(i)->AsString();
            rows << values.join('|');
            query.Next();
        }
        return rows;
    }

    QString folder;
    QString csv;
    DialogRecorder dialogs;
    std::unique_ptr<TCorvaneImportFrm> form;
};

TEST_F(Importer, ConnectedStartAsksForTheFileAtOnceAndOpenSetsCaptionAndFolder) {
    start(csv);
    ASSERT_TRUE(form->Connected()) << dialogs.MessageTexts().join('\n').toStdString();
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::OpenFile);
    EXPECT_EQ(dialogs.Requests()[0].file.filter, "Csv files (*.csv)|*.csv|Text files (*.txt)|*.txt");
    EXPECT_EQ(form->Caption(), "Corvane Data Importer [contacts.csv] [CSV]");
    EXPECT_EQ(machineValue("FileOpenPath", QString()), folder + "/");
    EXPECT_EQ(form->nxMemTable1->RecordCount(), 3);
    EXPECT_EQ(form->Merger().SourceFields().Texts(),
              QStringList({"Email=1", "Firstname=2", "Surname=3", "City=4", "Interest=5"}));
    EXPECT_TRUE(form->OpenBtn->isEnabled());
    EXPECT_EQ(form->NexusConMgr->CurrentTransport(), form->nxSharedMemoryTransport1);

    // The dialog opens in the stored folder; a TAB file says so in the caption.
    const QString tab = homeDir() + "/other/list.txt";
    writeFile(tab, "Email\tSurname\r\nkim@dune.example\tKim\r\n");
    dialogs.AnswerFile(tab);
    form->OpenBtn->Click();
    EXPECT_EQ(dialogs.Requests().back().file.initialDir, folder + "/");
    EXPECT_EQ(form->Caption(), "Corvane Data Importer [list.txt] [TAB Delimited]");
    EXPECT_EQ(machineValue("FileOpenPath", QString()), homeDir() + "/other/");

    // A file the engine refuses leaves the window as with no file; Cancel changes nothing.
    const QString binary = homeDir() + "/other/photo.csv";
    writeFile(binary, QByteArray("Email,Name\r\n\x01\x02\0\0\xff,x\r\n", 20));
    dialogs.AnswerFile(binary);
    form->OpenBtn->Click();
    EXPECT_EQ(form->Caption(), "Corvane Data Importer");
    EXPECT_FALSE(form->nxMemTable1->Active());
    EXPECT_TRUE(form->Merger().SourceFields().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().join('\n').contains("Data import failure!"));
    dialogs.AnswerFile(std::nullopt);
    form->OpenBtn->Click();
    EXPECT_EQ(form->Caption(), "Corvane Data Importer");
}

TEST_F(Importer, WithoutAServerTheWindowSaysSoAndOffersNothingToImport) {
    setMachineValue("ServerID", "NoSuchServerAnywhere");
    start(csv);
    EXPECT_FALSE(form->Connected());
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_TRUE(form->StatusBar1->Panels()[0]->Text().startsWith("Not connected"));
    EXPECT_FALSE(form->OpenBtn->isEnabled());
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    EXPECT_FALSE(form->btn1->isEnabled());
    EXPECT_TRUE(form->btn2->isEnabled());
    EXPECT_EQ(form->Caption(), "Corvane Data Importer");
}

TEST_F(Importer, SpecificationImportAndImportAgainAfterAnEditInTheGrid) {
    start(csv);
    ASSERT_TRUE(form->Connected());
    const QStringList before = contacts("SEQNO, EMAIL, CITY, USER_TAG, NOTES");
    // Before a [Keys] line exists Import names the file to edit and the button to press.
    dialogs.Clear();
    form->ImportBtn->Click();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.MessageTexts()[0], "\r\rEdit the [Keys] section of the file> \r" +
                                             form->SpecificationPath() +
                                             "\r\r***Press the SPECIFICATION button to modify this file***");

    // First use: the editor opens empty and OK creates the file with the text as written.
    const QString spec = "; the shop's mailing list\n[Keys]\nEmail=EMAIL\n[Header]\nFrom the shop list\n";
    dialogs.AnswerText(spec);
    form->btn2->Click();
    ASSERT_EQ(dialogs.Requests().back().kind, DialogRecorder::TextEditor);
    EXPECT_EQ(dialogs.Requests().back().text, "");
    EXPECT_EQ(dialogs.Requests().back().caption, "Specification");
    EXPECT_EQ(dialogs.Requests().back().prompt, form->SpecificationPath());
    EXPECT_EQ(readFile(form->SpecificationPath()),
              "; the shop's mailing list\r\n[Keys]\r\nEmail=EMAIL\r\n[Header]\r\nFrom the shop list\r\n");
    EXPECT_EQ(form->Merger().Keys().Texts(), QStringList({"Email=EMAIL"}));

    dialogs.Clear();
    form->ImportBtn->Click();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList({"Import summary:\r\n\r\n0 existing records updated\r\n"
                           "2 new records added\r\n0 records ignored due to missing key data"}));
    EXPECT_EQ(dialogs.Requests().back().type, mtInformation);
    EXPECT_EQ(form->nxMemTable1->RecNo(), 1);
    EXPECT_FALSE(form->nxMemTable1->ControlsDisabled());
    EXPECT_FALSE(form->cvProgressMgr1->Running());

    // The user changes a city in the grid's data set (within the column's width) and imports again.
    form->nxMemTable1->SetRecNo(3);
    form->nxMemTable1->Edit();
    form->nxMemTable1->Fields(4)->SetAsString("Albany");
    dialogs.Clear();
    form->ImportBtn->Click();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList({"Import summary:\r\n\r\n2 existing records updated\r\n"
                           "0 new records added\r\n0 records ignored due to missing key data"}));
    EXPECT_EQ(
        contacts("EMAIL, CITY, USER_TAG, NOTES", true),
        QStringList({"ann.lee@harbour.example|Manly|True|From the shop list\r\nInterest=\"Sea kayaks\"\r\n",
                     "raj.patel@harbour.example|Albany|True|From the shop list\r\nInterest=Moorings\r\n"}));
    EXPECT_EQ(contacts("SEQNO, EMAIL, CITY, USER_TAG, NOTES").mid(0, before.size()), before)
        << "the contacts that were there before are left alone";

    // Cancel changes nothing; OK keeps comments and replaces the file with the edited text.
    dialogs.AnswerText(std::nullopt);
    form->btn2->Click();
    EXPECT_EQ(dialogs.Requests().back().text,
              "; the shop's mailing list\r\n[Keys]\r\nEmail=EMAIL\r\n[Header]\r\nFrom the shop list\r\n");
    EXPECT_EQ(form->Merger().Keys().Texts(), QStringList({"Email=EMAIL"}));
}

TEST_F(Importer, FieldListShowsTheHeadersAndAFailingRowStopsTheImportWithItsNumber) {
    writeFile(folder + "/Corvane Importer.Ini",
              "[Keys]\r\nEmail=EMAIL\r\n[Mappings]\r\nInterest=MANUAL_POSTAL_ADDRESS\r\n");
    start(csv);
    ASSERT_TRUE(form->Connected());
    const QStringList before = contacts("SEQNO, EMAIL");
    form->btn1->Click();
    ASSERT_EQ(dialogs.Requests().back().kind, DialogRecorder::TextBox);
    EXPECT_EQ(dialogs.Requests().back().caption, "Field List");
    EXPECT_EQ(dialogs.Requests().back().text, "Email=\r\nFirstname=\r\nSurname=\r\nCity=\r\nInterest=\r\n");

    dialogs.Clear();
    form->ImportBtn->Click();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The import stopped at data row 1: "))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_EQ(dialogs.Requests().back().type, mtError);
    EXPECT_EQ(contacts("SEQNO, EMAIL"), before) << "nothing of the stopped import is stored";
    EXPECT_EQ(form->nxTable1->State(), dsBrowse);
    EXPECT_FALSE(form->cvProgressMgr1->Running());
    EXPECT_EQ(form->nxMemTable1->RecNo(), 1);
}

TEST_F(Importer, ASpecificationThatCannotBeSavedIsShownAndKeptInMemory) {
    start(std::nullopt);
    QDir(folder).removeRecursively(); // nowhere to write the file
    dialogs.Clear();
    dialogs.AnswerText("[Keys]\nEmail=EMAIL\n");
    form->btn2->Click();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Cannot write file \"" + form->SpecificationPath()));
    EXPECT_EQ(form->Merger().Keys().Texts(), QStringList({"Email=EMAIL"}));
    EXPECT_FALSE(QFile::exists(form->SpecificationPath()));
}

TEST_F(Importer, WithNoPortStoredTheDeploymentSettingsPortIsUsedAndLeftUnstoredAtExit) {
    DeploymentSettings::Load(); // this desktop's own installation, as a first start makes it
    DeploymentSettings::WriteUserValue("Port", "17007");
    start(std::nullopt);
    EXPECT_TRUE(form->Connected());
    EXPECT_EQ(form->nxWinsockTransport1->Port(), 17007);
    EXPECT_EQ(form->nxNamedPipeTransport1->Port(), 17007);
    form.reset();
    // Stored, it would hide the port the office's settings name later.
    EXPECT_EQ(machineValue("Port", 0), "0");
    EXPECT_EQ(machineValue("ServerID", QString()), "CorvaneNexusDB");
}

TEST_F(Importer, ExitWritesServerIdPortAndThePlaceOfTheWindowAndResizeFollowsTheStatusBar) {
    setMachineValue("Port", 16123);
    start(std::nullopt);
    EXPECT_EQ(form->nxWinsockTransport1->Port(), 16123);
    EXPECT_EQ(form->nxNamedPipeTransport1->Port(), 16123);
    form->resize(900, 400);
    (void)QTest::qWaitFor([&] { return form->StatusBar1->width() == 900; }, 5000);
    EXPECT_EQ(form->StatusBar1->Panels()[0]->Width(), form->StatusBar1->width() - 300);
    form->move(40, 50);
    form->NexusConMgr->SetServerID("CorvaneNexusDB");
    form->nxSharedMemoryTransport1->SetPort(16001);
    form.reset();
    EXPECT_EQ(machineValue("ServerID", QString()), "CorvaneNexusDB");
    EXPECT_EQ(machineValue("Port", 0), "16001");
    TcvRegistry reg;
    reg.SetProductName("Corvane Importer");
    reg.Connect(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.ReadValue("Form Positions\\CorvaneImportFrm", "Width", 0).toInt(), 900);
}

} // namespace
