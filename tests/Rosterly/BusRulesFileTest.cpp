// The business-rules file on this machine's own installation: the sections as a reader finds
// them, the exact bytes of an export from known rows, an import into empty tables and a second
// import that changes nothing, the merge by key (letter case, categories, broken filters, empty
// sections, NULLs), a round trip between two databases, bad files that are refused or skipped
// without touching other rows, the dialogs and the advanced-mode gate.
#include "Rosterly/BusRulesFile.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Rosterly/CRDataModule.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/SettingsStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::homeDir;
using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

// This is the line break the file format uses. Expected values and the fixture's multi-line fields
// are built with it so that stored text and exported bytes compare exactly.
const QString CRLF = QStringLiteral("\r\n");

// The six data sections of an export of the fixture rows, byte for byte.
const QByteArray kFixtureSections =
    "[Expressions]\r\n"
    "1,FullName,\"Full Name\",\"TRIM(Firstname || ' ' || Surname)\"\r\n"
    "2,Town,Town,\"City -- where they live\r\n"
    "\r\n"
    "  || ''\"\r\n"
    "\r\n"
    "[Templates]\r\n"
    "1,Meeting,\"Met at:\r\n"
    "\r\n"
    "; agenda\r\n"
    "[Notes]\r\n"
    "  Key = \"\"value\"\"\",True\r\n"
    "\r\n"
    "[Address Formats]\r\n"
    "1,Australia,\"Address || ', ' || City\"\r\n"
    "2,,Address\r\n"
    "\r\n"
    "[Categories]\r\n"
    "1,Mailing\r\n"
    "\r\n"
    "[Filters]\r\n"
    "1,1,\"Perth clients\",\"Firstname,\r\n"
    "Surname\",\"City = 'Perth'\",Surname,1\r\n"
    "\r\n"
    "[Sheet Layouts]\r\n"
    "1,\"Avery L7160\",\"A4, 21 labels\",210,297,7.2,7.2,15.1,15.1,63.5,38.1,3,7,2.5\r\n"
    "\r\n";

// Each test starts with no user settings files, a data module in advanced login with the six rule
// tables open, a helper query on the same database, and all six tables emptied.
class BusRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing both settings files makes the stored BusRulesPath read as absent, which the
        // dialog test relies on for its empty initial folder.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // Export and import of the rules run only in advanced login, as the last test shows, so
        // every other test needs it set.
        dm->FAdvancedLogin = true;
        for (TnxTable* table : {dm->tblExprs, dm->tblKeywordsTemps, dm->tblQueryCat, dm->tblFilterSQL,
                                dm->tblAddrFormats, dm->tblLabelSheet})
            table->Open();
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
        folder = homeDir() + "/busrules";
        QDir().mkpath(folder);
        clearTables();
    }
    void TearDown() override {
        sql.reset();
        dm.reset();
    }

    // Closes any open result first, then binds the values in order to the parameters :P0, :P1 and
    // so on before running the statement.
    void exec(const QString& text, const QVariantList& params = {}) {
        sql->Close();
        sql->SetSQLText(text);
        for (int i = 0; i < params.size(); ++i)
            sql->ParamByName("P" + QString::number(i)).SetValue(params[i]);
        sql->ExecSQL();
    }
    // The six tables emptied, their IDs counted from 1 again, the data module's tables reread.
    void clearTables() {
        for (const char* table : {"Expressions", "KeywordsTemplates", "QueryCategories", "ContactQueries",
                                  "rlCommon.AddressFormats", "rlCommon.LabelSheetDefinitions"})
            exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Emptying sqlite_sequence in both the main and the rlCommon schema restarts AUTOINCREMENT
        // IDs at 1, so rows added later get the same IDs the snapshot recorded.
        exec("DELETE FROM sqlite_sequence");
        exec("DELETE FROM rlCommon.sqlite_sequence");
        // The data module's tables are refreshed so they do not keep rows that were deleted behind
        // their back.
        refreshTables();
    }
    void refreshTables() {
        for (TnxTable* table : {dm->tblExprs, dm->tblKeywordsTemps, dm->tblQueryCat, dm->tblFilterSQL,
                                dm->tblAddrFormats, dm->tblLabelSheet})
            table->Refresh();
    }
    // Inserts the rows that kFixtureSections describes, with explicit IDs so the export's first
    // column matches. Values with quotes or line breaks go in as parameters so no SQL quoting
    // alters them.
    void insertFixture() {
        exec("INSERT INTO Expressions (ID, Identifier, DisplayName, Expression) VALUES (1, 'FullName', "
             "'Full Name', :P0)",
             {"TRIM(Firstname || ' ' || Surname)"});
        exec("INSERT INTO Expressions (ID, Identifier, DisplayName, Expression) VALUES (2, 'Town', 'Town', "
             ":P0)",
             {"City -- where they live" + CRLF + CRLF + "  || ''"});
        // The template's lines look like a comment, a section header and a key with quotes; in the
        // export they stay inside one quoted value with each quote doubled.
        exec(
            "INSERT INTO KeywordsTemplates (ID, DisplayName, Template, PromptForInput) VALUES (1, 'Meeting', "
            ":P0, True)",
            {"Met at:" + CRLF + CRLF + "; agenda" + CRLF + "[Notes]" + CRLF + "  Key = \"value\""});
        exec("INSERT INTO rlCommon.AddressFormats (ID, Country, AddressFormat) VALUES (1, 'Australia', :P0)",
             {"Address || ', ' || City"});
        // A NULL Country is exported as an empty field, giving the record 2,,Address.
        exec("INSERT INTO rlCommon.AddressFormats (ID, Country, AddressFormat) VALUES (2, NULL, 'Address')");
        exec("INSERT INTO QueryCategories (ID, Category) VALUES (1, 'Mailing')");
        exec("INSERT INTO ContactQueries (ID, CatID, Description, ColumnsClause, ConditionsClause, "
             "OrderClause, OrderDir) VALUES (1, 1, 'Perth clients', :P0, 'City = ''Perth''', 'Surname', 1)",
             {"Firstname," + CRLF + "Surname"});
        exec(
            "INSERT INTO rlCommon.LabelSheetDefinitions VALUES (1, 'Avery L7160', 'A4, 21 labels', 210, 297, "
            "7.2, 7.2, 15.1, 15.1, 63.5, 38.1, 3, 7, 2.5)");
        refreshTables();
    }
    // Every row of the six tables, IDs included, as one text.
    QString snapshot() {
        QString all;
        for (const char* text :
             {"SELECT * FROM Expressions ORDER BY ID", "SELECT * FROM KeywordsTemplates ORDER BY ID",
              "SELECT * FROM rlCommon.AddressFormats ORDER BY ID",
              "SELECT * FROM QueryCategories ORDER BY ID", "SELECT * FROM ContactQueries ORDER BY ID",
              "SELECT * FROM rlCommon.LabelSheetDefinitions ORDER BY ID"}) {
            sql->Close();
            sql->SetSQLText(QString::fromLatin1(text));
            sql->Open();
            for (; !sql->Eof(); sql->Next()) {
                // Each field is followed by |, with NULL written as <null> so it differs from an
                // empty string. Each row ends in a newline and each table in --, so two snapshots
                // are equal only if rows, IDs and NULLs all match.
                for (int f = 0; f < sql->FieldCount(); ++f)
                    all +=
                        (sql->Fields(f)->IsNull() ? QStringLiteral("<null>") : sql->Fields(f)->AsString()) +
                        u'|';
                all += u'\n';
            }
            sql->Close();
            all += QStringLiteral("--\n");
        }
        return all;
    }
    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder + u'/' + name;
        writeFile(path, bytes);
        return path;
    }
    // Everything before [Expressions] is cut off because the info sections hold machine, user and
    // time values that differ between runs; a file without that header gives an empty array.
    static QByteArray dataSections(const QByteArray& file) {
        const qsizetype at = file.indexOf("[Expressions]");
        return at < 0 ? QByteArray() : file.mid(at);
    }
    // A file of the info sections and the given data sections.
    static QByteArray withInfo(const QByteArray& sections) {
        return "[Client Info]\r\nRosterly Version=1.0 (Build 0.1)\r\n\r\n[Import Info]\r\nExport "
               "Time=x\r\n\r\n" +
               sections;
    }
    // An import must leave no table in edit or insert state, whether it succeeded, skipped rows or
    // stopped with an exception.
    bool allBrowsing() const {
        for (TnxTable* table : {dm->tblExprs, dm->tblKeywordsTemps, dm->tblQueryCat, dm->tblFilterSQL,
                                dm->tblAddrFormats, dm->tblLabelSheet})
            if (table->State() != dsBrowse)
                return false;
        return true;
    }

    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    DialogRecorder recorder;
    QString folder;
};

} // namespace

// Traced: the text before [Client Info] belongs to no section and is dropped, and the section
// header inside the quoted template value is data. A line ending in LF alone or CR alone still
// ends a record. Section names keep the case they were written in, while a repeated name is
// matched without letter case.
TEST(BusRulesSections, StructureOnlyBetweenRecords) {
    const QString text = "ignored before any section\r\n"
                         "[Client Info]\r\n"
                         "Database=rlContact\r\n"
                         "\r\n"
                         "[templates]\r\n"
                         "1,A,\"one\r\n"
                         "\r\n"
                         "; not a comment\r\n"
                         "[Filters]\r\n"
                         "  x = y \",False\r\n"
                         "\r\n"
                         "2,B,\"b\",True\n"
                         "[Filters]\r\n"
                         "1,1,F,*,,,1\r"
                         "[TEMPLATES]\r\n"
                         "9,Again,x,True\r\n"
                         "[Expressions]\r\n"
                         "1,\"open, never closed\r\n"
                         "[Categories]\r\n";
    const QList<TBusRulesSection> sections = ReadBusRulesSections(text);
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].Name, "Client Info");
    EXPECT_EQ(sections[0].Lines, QStringList{"Database=rlContact"});
    EXPECT_EQ(sections[1].Name, "templates");
    // Inside the quoted value every line stands as written; between records empty lines go.
    EXPECT_EQ(sections[1].Lines, (QStringList{"1,A,\"one", "", "; not a comment", "[Filters]",
                                              "  x = y \",False", "2,B,\"b\",True"}));
    EXPECT_EQ(sections[2].Name, "Filters");
    EXPECT_EQ(sections[2].Lines, QStringList{"1,1,F,*,,,1"});
    // The second [TEMPLATES] is not read; an unclosed quote runs to the end of the text.
    EXPECT_EQ(sections[3].Name, "Expressions");
    EXPECT_EQ(sections[3].Lines, (QStringList{"1,\"open, never closed", "[Categories]"}));
}

// The data sections must equal kFixtureSections byte for byte; the info sections vary by machine
// and time, so only their order and prefixes are checked.
TEST_F(BusRules, ExportWritesEveryTableInFieldOrder) {
    insertFixture();
    const QString path = folder + "/rules.cvBus";
    ExportBusRulesFile(*dm, path);
    const QByteArray file = readFile(path);
    // In these bytes, values with a space, comma, quote or line break are quoted, others are bare,
    // and a NULL is an empty field.
    EXPECT_EQ(dataSections(file), kFixtureSections);
    EXPECT_FALSE(file.startsWith("\xEF\xBB\xBF"));
    // Removing every CRLF and finding no LF left proves that no line ends in a bare LF.
    EXPECT_FALSE(QByteArray(file).replace("\r\n", "").contains('\n'));
    const QStringList lines = QString::fromUtf8(file).split(CRLF);
    // The eleven lines are [Client Info] with five values, a blank line, [Import Info] with two
    // values, and a blank line.
    const QStringList info = lines.mid(0, 11);
    ASSERT_EQ(info.size(), 11);
    EXPECT_EQ(info[0], "[Client Info]");
    EXPECT_TRUE(info[1].startsWith("Rosterly Version=")) << info[1].toStdString();
    EXPECT_EQ(info[2], "Database=rlContact");
    EXPECT_TRUE(info[3].startsWith("Operating System=") && info[3].endsWith(")")) << info[3].toStdString();
    EXPECT_TRUE(info[4].startsWith("Computer Name="));
    EXPECT_TRUE(info[5].startsWith("Computer User="));
    EXPECT_EQ(info[6], "");
    EXPECT_EQ(info[7], "[Import Info]");
    EXPECT_TRUE(info[8].startsWith("Export Time=")) << info[8].toStdString();
    EXPECT_FALSE(info[8].contains("UTC"));
    EXPECT_EQ(info[9], "Description=Exported from Rosterly");
    EXPECT_EQ(info[10], "");

    // With a category chosen in the main window only that category's filters go out.
    exec("INSERT INTO QueryCategories (ID, Category) VALUES (2, 'Phones')");
    exec("INSERT INTO ContactQueries (ID, CatID, Description, ColumnsClause, OrderDir) VALUES (2, 2, "
         "'Mobiles', "
         "'Mobile', 1)");
    refreshTables();
    // Filtering tblFilterSQL on CatID=2 stands for the category picked in the main window. The
    // export follows that filter, so only Mobiles goes out, with its unset conditions and order as
    // empty fields.
    dm->tblFilterSQL->SetFilter("CatID=2");
    dm->tblFilterSQL->SetFiltered(true);
    ExportBusRulesFile(*dm, path);
    const QByteArray filtered = readFile(path);
    EXPECT_TRUE(filtered.contains("[Filters]\r\n2,2,Mobiles,Mobile,,,1\r\n\r\n[Sheet Layouts]"));
}

// Because the tables were emptied and their sequences reset, a correct import gives back the very
// same rows and IDs as before the export.
TEST_F(BusRules, ImportIntoEmptyTablesThenAgainChangesNothing) {
    insertFixture();
    const QString before = snapshot();
    const QString path = write("rules.cvBus", withInfo(kFixtureSections));
    clearTables();
    EXPECT_TRUE(ImportBusRulesFile(*dm, path, nullptr).isEmpty());
    EXPECT_EQ(snapshot(), before);
    // One box says the merge worked, with the records of each section.
    ASSERT_EQ(recorder.MessageTexts().size(), 1) << recorder.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(recorder.Requests().back().type, mtInformation);
    const QString summary = recorder.MessageTexts().first();
    EXPECT_TRUE(summary.startsWith("The business rules of \"rules.cvBus\" were imported."))
        << summary.toStdString();
    // records? accepts the singular for a section with one record and the plural for more.
    EXPECT_TRUE(summary.contains(QRegularExpression("\\[Expressions\\] \\d+ records?")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression("\\[Filters\\] \\d+ records?"))) << summary.toStdString();
    EXPECT_TRUE(allBrowsing());

    // The second import finds every row by its key and so neither adds nor changes any.
    EXPECT_TRUE(ImportBusRulesFile(*dm, path, nullptr).isEmpty());
    EXPECT_EQ(snapshot(), before);

    // A category chosen in the main window hides the filter, which is found all the same; the
    // window's filter is back afterwards.
    exec("INSERT INTO QueryCategories (ID, Category) VALUES (5, 'Other')");
    // The snapshot is taken after adding category 5, which the import must leave alone while the
    // window's filter hides filter 1 from tblFilterSQL.
    const QString withOther = snapshot();
    dm->tblQueryCat->Refresh();
    dm->tblFilterSQL->SetFilter("CatID=5");
    dm->tblFilterSQL->SetFiltered(true);
    EXPECT_TRUE(ImportBusRulesFile(*dm, path, nullptr).isEmpty());
    EXPECT_EQ(snapshot(), withOther);
    // Filtered and Filter must read as they did before the import.
    EXPECT_TRUE(dm->tblFilterSQL->Filtered());
    EXPECT_EQ(dm->tblFilterSQL->Filter(), "CatID=5");
}

// Exports from the contact database, imports the file into the private one after emptying its
// tables, exports again and expects the same data sections; only the Database info line differs.
TEST_F(BusRules, RoundTripToAnotherDatabaseKeepsTheSections) {
    insertFixture();
    const QString first = folder + "/first.cvBus";
    ExportBusRulesFile(*dm, first);
    // The private database, with the common tables emptied as a new installation's would be.
    dm->contactDB->Close();
    // The alias is switched while the database is closed, then tblContact and the four
    // per-database tables are reopened on it; the rlCommon tables are not reopened here.
    dm->contactDB->SetAliasName("rlPrivate");
    dm->tblContact->Open();
    for (TnxTable* table : {dm->tblExprs, dm->tblKeywordsTemps, dm->tblQueryCat, dm->tblFilterSQL})
        table->Open();
    // The helper query is pointed at the database again so clearTables and later queries run
    // against the private data.
    sql->SetDatabase(dm->contactDB);
    clearTables();
    EXPECT_TRUE(ImportBusRulesFile(*dm, first, nullptr).isEmpty());
    const QString second = folder + "/second.cvBus";
    ExportBusRulesFile(*dm, second);
    EXPECT_EQ(dataSections(readFile(second)), dataSections(readFile(first)));
    EXPECT_TRUE(readFile(second).contains("Database=rlPrivate"));
}

// The rows already present carry keys in another letter case and other IDs than the file, so the
// merge must match by key, not by ID.
TEST_F(BusRules, MergeFindsRowsByKeyIgnoringCase) {
    exec("INSERT INTO Expressions (Identifier, DisplayName, Expression) VALUES ('FULLNAME', 'Old', "
         "'Surname')");
    exec("INSERT INTO QueryCategories (ID, Category) VALUES (40, 'MAILING')");
    exec("INSERT INTO rlCommon.AddressFormats (Country, AddressFormat) VALUES ('', 'City')");
    refreshTables();
    // Traced: fullname updates the FULLNAME row, keeping its stored Identifier. Category 3 Mailing
    // is MAILING with ID 40, so filters with CatID 3 land under 40. The empty country matches the
    // row with Country ''. Orphan's CatID 99 names no category in the file. The empty [Templates]
    // section is accepted.
    const QByteArray file = withInfo("[Expressions]\r\n"
                                     "17,fullname,\"Full Name\",Firstname\r\n"
                                     "\r\n"
                                     "[Templates]\r\n"
                                     "\r\n"
                                     "[Categories]\r\n"
                                     "3,Mailing\r\n"
                                     "\r\n"
                                     "[Address Formats]\r\n"
                                     "9,,\"Address\"\r\n"
                                     "\r\n"
                                     "[Filters]\r\n"
                                     "1,3,Good,Surname,,,1\r\n"
                                     "2,3,Broken,Surname,\"True; DELETE FROM Contact\",,1\r\n"
                                     "3,3,Tabbed,\"Surname,\tCity\",,,0\r\n"
                                     "4,99,Orphan,Surname,,,1\r\n"
                                     "\r\n"
                                     "[Sheet Layouts]\r\n"
                                     "1,Round,,100,50,1,1,1,1,20,10,4,4,\r\n");
    // Counted before the import so that the check after it shows the Contact table unchanged,
    // whatever the filter texts hold.
    const int contacts = scalar("SELECT COUNT(*) FROM Contact").toInt();
    const QStringList errors = ImportBusRulesFile(*dm, write("merge.cvBus", file), nullptr);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Expressions").toInt(), 1);
    EXPECT_EQ(
        scalar("SELECT Identifier || '|' || DisplayName || '|' || Expression FROM Expressions").toString(),
        "FULLNAME|Full Name|Firstname");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QueryCategories").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rlCommon.AddressFormats").toInt(), 1);
    EXPECT_EQ(scalar("SELECT AddressFormat FROM rlCommon.AddressFormats").toString(), "Address");
    EXPECT_EQ(scalar("SELECT LIST(Description) FROM ContactQueries WHERE CatID = 40").toString(),
              "Good,Tabbed");
    // The tab inside a quoted value survives as a real tab character.
    EXPECT_EQ(scalar("SELECT ColumnsClause FROM ContactQueries WHERE Description = 'Tabbed'").toString(),
              "Surname,\tCity");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ContactQueries").toInt(), 2);
    // Empty fields of the sheet layout are stored as NULL.
    EXPECT_TRUE(scalar("SELECT CornerRadius FROM rlCommon.LabelSheetDefinitions").isNull());
    EXPECT_TRUE(scalar("SELECT Memo FROM rlCommon.LabelSheetDefinitions").isNull());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), contacts);

    // Errors come back in file order, one line per skipped record; Good and Tabbed were imported,
    // so there are only two lines.
    EXPECT_EQ(errors, (QStringList{"Filter >Broken< could not be imported due to errors!",
                                   "Filter >Orphan< could not be imported due to errors!"}));
    // The broken filter's listing, then one box with every line.
    ASSERT_GE(recorder.MessageTexts().size(), 2);
    // The final box joins the lines with CRLF and ends with one more CRLF.
    EXPECT_EQ(recorder.MessageTexts().last(), errors.join(CRLF) + CRLF);
    EXPECT_TRUE(allBrowsing());
}

// Traced: expression Bad is skipped and reported. Then sheet layout 2 holds 'wide' where a number
// belongs, which raises EConvertError and ends the import. So First stays, Third is never read,
// and the error box for Bad has already been shown.
TEST_F(BusRules, NumberThatIsNoNumberStopsAfterShowingTheLines) {
    const QByteArray file = withInfo("[Expressions]\r\n"
                                     "1,Good,Good,Surname\r\n"
                                     "2,Bad,Bad,\"Surname +\"\r\n"
                                     "\r\n"
                                     "[Sheet Layouts]\r\n"
                                     "1,First,,100,50,1,1,1,1,20,10,4,4,0\r\n"
                                     "2,Second,,wide,50,1,1,1,1,20,10,4,4,0\r\n"
                                     "3,Third,,100,50,1,1,1,1,20,10,4,4,0\r\n");
    QString stopped;
    try {
        ImportBusRulesFile(*dm, write("stop.cvBus", file), nullptr);
    } catch (const EConvertError& error) {
        stopped = error.Message();
    }
    // The error names where the bad value stands: the section, the record and its key.
    EXPECT_EQ(stopped, "[Sheet Layouts] record 2 (\"Second\"): 'wide' is not a valid floating point value");
    EXPECT_EQ(recorder.MessageTexts().last(), "Expression >Bad< could not be imported due to errors!" + CRLF);
    EXPECT_EQ(scalar("SELECT LIST(Description) FROM rlCommon.LabelSheetDefinitions").toString(), "First");
    EXPECT_EQ(scalar("SELECT LIST(Identifier) FROM Expressions").toString(), "Good");
    // Even when the import is stopped by an exception, the tables are left browsing.
    EXPECT_TRUE(allBrowsing());
}

// Each bad file must be handled without an exception. Either it leaves the snapshot unchanged and
// shows a message, or its good part arrives, as counted by the case's query.
TEST_F(BusRules, BadFilesChangeOnlyWhatTheyName) {
    insertFixture();
    const QString before = snapshot();
    // 1 << 20 is 1048576 bytes, the length the megabyte case's query looks for.
    const QByteArray megabyte(1 << 20, 'x');
    struct Case {
        const char* what;
        QByteArray file;
        QString changed; // a query whose answer is "1" when the good part arrived; empty: nothing
    };
    // Traced: too few and too many values skip records 5 and 6 but keep 7, and a file without a
    // final line break still yields its last record. An unbalanced quote, a NUL byte and a binary
    // file change nothing.
    const QList<Case> cases = {
        {"an unbalanced quote", withInfo("[Templates]\r\n5,Open,\"never closed,True\r\n"), QString()},
        {"too few and too many values",
         withInfo("[Templates]\r\n5,Short,x\r\n6,Long,x,True,extra\r\n7,Right,x,True\r\n"),
         "SELECT COUNT(*) FROM KeywordsTemplates WHERE DisplayName = 'Right'"},
        {"a value of a megabyte", withInfo("[Templates]\r\n5,Big,\"" + megabyte + "\",False\r\n"),
         "SELECT COUNT(*) FROM KeywordsTemplates WHERE LENGTH(Template) = 1048576"},
        {"a NUL byte", withInfo(QByteArray("[Templates]\r\n5,Nul,a") + QByteArray(1, '\0') + "b,False\r\n"),
         QString()},
        {"Windows-1252 text", withInfo("[Templates]\r\n5,Caf\xE9,x,False\r\n"),
         "SELECT COUNT(*) FROM KeywordsTemplates WHERE DisplayName = 'Caf\xC3\xA9'"},
        {"no final line break", withInfo("[Templates]\r\n5,Last,x,False"),
         "SELECT COUNT(*) FROM KeywordsTemplates WHERE DisplayName = 'Last'"},
        {"a binary file",
         QByteArray("\x7F"
                    "ELF\x02\x01\x01") +
             QByteArray(5, '\0') + "\xFF\xFE[\x01]\x80",
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Template 1 belongs to the fixture; deleting the rest undoes the previous case so the
        // count query sees only this file's rows.
        exec("DELETE FROM KeywordsTemplates WHERE ID > 1");
        refreshTables();
        // This is the number of messages before the import, so a new one can be told apart from
        // earlier reports.
        const qsizetype shown = recorder.MessageTexts().size();
        try {
            ImportBusRulesFile(*dm, write("bad.cvBus", c.file), nullptr);
        } catch (const Exception& error) {
            ADD_FAILURE() << error.Message().toStdString();
        }
        EXPECT_TRUE(allBrowsing());
        if (c.changed.isEmpty()) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_GT(recorder.MessageTexts().size(), shown) << "a bad file is reported";
        } else {
            EXPECT_EQ(scalar(c.changed).toInt(), 1);
        }
    }
    // After the last case, the same cleanup must give back exactly the fixture.
    exec("DELETE FROM KeywordsTemplates WHERE ID > 1");
    EXPECT_EQ(snapshot(), before);
}

// The save dialog's answers drive ExportBusRules and the open dialog's answers drive
// ImportBusRules. The folder of a chosen file is stored under Default/BusRulesPath and offered as
// the open dialog's starting folder.
TEST_F(BusRules, DialogsRememberTheFolderAndCancelDoesNothing) {
    insertFixture();
    // Cancel: no file, no stored folder.
    recorder.AnswerFile(std::nullopt);
    ExportBusRules(*dm);
    ASSERT_EQ(recorder.Requests().size(), 1u);
    const auto& save = recorder.Requests()[0];
    EXPECT_EQ(save.kind, DialogRecorder::SaveFile);
    EXPECT_EQ(save.file.filter, "cvBus files (*.cvBus)|*.cvBus");
    EXPECT_EQ(save.file.defaultExt, "cvBus");
    // The suggested file name is the current date as yyyyMMdd, and with no stored folder the
    // initial folder is empty.
    EXPECT_EQ(save.file.fileName, QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_EQ(save.file.initialDir, "");
    EXPECT_EQ(dm->cvReg_CU->ReadValue("Default", "BusRulesPath", "none").toString(), "none");

    const QString path = folder + "/chosen.cvBus";
    recorder.AnswerFile(path);
    ExportBusRules(*dm);
    EXPECT_EQ(dataSections(readFile(path)), kFixtureSections);
    // Only the folder is stored, not the file name.
    EXPECT_EQ(dm->cvReg_CU->ReadValue("Default", "BusRulesPath", "none").toString(), folder);

    clearTables();
    recorder.AnswerFile(std::nullopt);
    ImportBusRules(*dm, nullptr, nullptr);
    EXPECT_EQ(recorder.Requests().back().kind, DialogRecorder::OpenFile);
    // The open dialog starts in the folder the export stored.
    EXPECT_EQ(recorder.Requests().back().file.initialDir, folder);
    EXPECT_EQ(recorder.Requests().back().file.filter, "cvBus files (*.cvBus)|*.cvBus");
    // Cancelling the open dialog imports nothing into the emptied tables.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Expressions").toInt(), 0);
    recorder.AnswerFile(path);
    ImportBusRules(*dm, nullptr, nullptr);
    // Choosing the exported file brings back its two expressions.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Expressions").toInt(), 2);

    // Outside advanced mode neither runs, and no dialog opens.
    dm->FAdvancedLogin = false;
    // The request count and the file check together show that the dialog was never asked and
    // nothing was written, even with an answer waiting.
    const size_t asked = recorder.Requests().size();
    recorder.AnswerFile(folder + "/never.cvBus");
    ExportBusRules(*dm);
    ImportBusRules(*dm, nullptr, nullptr);
    EXPECT_EQ(recorder.Requests().size(), asked);
    EXPECT_FALSE(QFile::exists(folder + "/never.cvBus"));
}
