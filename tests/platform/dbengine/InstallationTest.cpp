// A new installation: the four databases created on first use, their shipped contents, and
// two processes creating one installation at once.
#include "Rosterly/content/HelpDocuments.h"
#include "Rosterly/content/InstallationContent.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/dbengine/Connection.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::dbengine;
using corvane::content::HelpDocument;
using corvane::content::HelpDocuments;
using corvane::test::ExitCodesOfChildren;

namespace {

// Masks with 07777 so only the permission bits are compared, not the file type; a path that stat
// cannot read gives 0, which then fails a comparison with 0600 or 0700 instead of stopping the
// test.
unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode & 07777);
}

// The first column of the first row. A statement that returns no row is reported as a failed
// expectation naming its SQL.
QVariant scalar(Connection& c, const QString& sql) {
    auto st = c.Prepare(sql);
    EXPECT_TRUE(st->Next()) << sql.toStdString();
    return st->Value(0);
}

// folder_ names a "data" folder that does not exist yet, so each test starts with no installation
// at all.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QStringLiteral("/data");
    }
    QTemporaryDir dir_;
    QString folder_;
};

// Complete goes from false to true; there is one .db per standard alias; CanonicalAlias turns "
// RLCOMMON " into "rlCommon" and throws for an unknown alias; and a second Ensure keeps what the
// first made.
TEST_F(InstallationTest, CreatesTheFourDatabasesOnceAndKeepsExistingOnes) {
    Installation inst(folder_);
    EXPECT_FALSE(inst.Complete());
    InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    options.ProtectedTablePassword = QStringLiteral("pw");
    inst.Ensure(options);
    ASSERT_TRUE(inst.Complete());
    for (const QString& alias : Installation::StandardAliases()) {
        EXPECT_TRUE(QFileInfo::exists(folder_ + QLatin1Char('/') + alias + QStringLiteral(".db")))
            << alias.toStdString();
    }
    EXPECT_EQ(inst.CanonicalAlias(QStringLiteral(" RLCOMMON ")), QStringLiteral("rlCommon"));
    EXPECT_THROW(inst.CanonicalAlias(QStringLiteral("rlOther")), EnxDatabaseError);
    {
        Connection c(inst, QStringLiteral("rlContact"));
        c.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (1, 'Kept')"));
        // Journal mode is a property of the database file, so reading it here shows what the
        // engine left on rlContact.
        EXPECT_EQ(scalar(c, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    // Ensure on a complete installation must leave rlContact as it is; the 'Kept' row read back
    // below shows the file was not rebuilt.
    inst.Ensure(options); // a second start changes nothing
    Connection c(inst, QStringLiteral("rlContact"));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT SURNAME FROM Contact")).toString(), QStringLiteral("Kept"));
    // No engine file is left behind beside the databases.
    const QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    // A name with ".new-" followed by a process id is a database still being built (see the
    // leftovers test). None may remain after a successful Ensure, hidden files included.
    for (const QString& f : files) {
        EXPECT_FALSE(f.contains(QLatin1String(".new-"))) << f.toStdString();
    }
}

TEST_F(InstallationTest, WithoutContentNoDatabaseIsMadeAndACompleteOneStillOpens) {
    Installation inst(folder_);
    try {
        // Without Content nothing can be built, so Ensure on a missing installation throws, and
        // the message must say "no content".
        inst.Ensure(InstallationOptions());
        ADD_FAILURE() << "a missing installation was made without content";
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("no content"))) << e.Message().toStdString();
    }
    // The pattern *.db* also matches -wal, -shm, -journal and .new- files, so not even a partly
    // built database may be left.
    EXPECT_TRUE(QDir(folder_).entryList({QStringLiteral("*.db*")}, QDir::Files | QDir::Hidden).isEmpty());
    // Content is needed only to make databases: a complete installation opens without it.
    inst.Ensure(corvane::test::WithShippedContent());
    // Once the folder is complete, empty options are accepted: content is needed only to make
    // databases that are missing.
    EXPECT_NO_THROW(inst.Ensure(InstallationOptions()));
    EXPECT_TRUE(inst.Complete());
}

TEST_F(InstallationTest, NewDataFolderAndItsDatabasesAreOwnerOnly) {
    // Below a folder that does not exist yet, as a first start or a server's --data makes it.
    const QString folder = dir_.path() + QStringLiteral("/srv/corvane/data");
    // With umask 022, a file created with default modes would get 0644 and a folder 0755, so the
    // 0600 and 0700 checked below show that the modes do not come from a permissive umask.
    const mode_t old = ::umask(022);
    Installation inst(folder);
    inst.Ensure(corvane::test::WithShippedContent());
    {
        Connection c(inst, QStringLiteral("rlContact"));
        c.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (1, 'Private')"));
        // The insert runs while the connection is still open, so any -wal or -shm files beside the
        // databases are listed and checked as well; every name containing ".db" counts.
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // Requires at least one file per standard alias, so a folder with nothing in it cannot
        // pass the loop below by having nothing to check.
        ASSERT_GE(files.size(), Installation::StandardAliases().size());
        for (const QString& f : files) {
            if (f.contains(QLatin1String(".db"))) {
                EXPECT_EQ(modeOf(QDir(folder).filePath(f)), 0600u) << f.toStdString();
            }
        }
    }
    ::umask(old);
    // Each folder Installation created on the way, from data up to srv, must be 0700. dir_ itself
    // was made by QTemporaryDir and is not checked.
    for (const QString& f :
         {folder, dir_.path() + QStringLiteral("/srv/corvane"), dir_.path() + QStringLiteral("/srv")})
        EXPECT_EQ(modeOf(f), 0700u) << f.toStdString();
}

// Two forked children run Ensure on the same folder at once, and each opens rlSample afterwards; a
// child exits 0 only if it sees contacts there, otherwise 2.
TEST_F(InstallationTest, TwoProcessesStartingAtOnceShareOneInstallation) {
    InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    options.ProtectedTablePassword = QStringLiteral("pw");
    const auto codes = ExitCodesOfChildren(2, [&] {
        Installation(folder_).Ensure(options);
        // A new Installation object on the same folder: the connection must see the databases
        // whichever of the two processes built them.
        Connection c(Installation(folder_), QStringLiteral("rlSample"));
        auto st = c.Prepare(QStringLiteral("SELECT COUNT(*) FROM Contact"));
        return st->Next() && st->Value(0).toInt() > 0 ? 0 : 2;
    });
    // Both children must succeed; one that lost the race may not fail, nor see an empty or
    // half-built database.
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    Connection c(Installation(folder_), QStringLiteral("rlSample"));
    // Exactly 3 shows that the rlCommon maintenance rows with IDs 4, 5 and 9 are present after the
    // race.
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM rlCommon.MaintenanceSQL WHERE ID IN (4, 5, 9)"))
                  .toInt(),
              3);
}

// Every contact of a contact database, one text per row in Ident order.
QStringList contactsOf(const QString& folder, const QString& alias) {
    // Opens a new Installation and Connection on each call, so each read sees the files as they
    // are now. COALESCE stops a NULL field from turning the whole text into NULL. Worked: Ident 7
    // with FIRSTNAME NULL, SURNAME 'Ng' and no email or address gives "7||Ng||".
    Connection c(Installation(folder), alias);
    auto st = c.Prepare(QStringLiteral("SELECT Ident || '|' || COALESCE(FIRSTNAME, '') || '|' || "
                                       "COALESCE(SURNAME, '') || '|' || COALESCE(EMAIL, '') || '|' || "
                                       "COALESCE(POSTAL_ADDRESS, '') FROM Contact ORDER BY Ident"));
    QStringList rows;
    while (st->Next())
        rows << st->Value(0).toString();
    return rows;
}

// A desktop's first installation starts its contact database on the sample contacts, once:
// two processes creating it at once fill it once, and a contact database that exists already
// (emptied by its user, or left when another database of the folder is made again) never gets
// them; without the option it starts empty.
TEST_F(InstallationTest, SamplesInTheContactDatabaseOnlyWhenItIsCreated) {
    InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    options.SamplesInContact = true;
    // Both children run Ensure with SamplesInContact at the same time; each returns 0, so only the
    // resulting contents tell whether the samples went in once.
    EXPECT_EQ(ExitCodesOfChildren(2,
                                  [&] {
                                      Installation(folder_).Ensure(options);
                                      return 0;
                                  }),
              (std::vector<int>{0, 0}));
    const QStringList samples = contactsOf(folder_, QStringLiteral("rlSample"));
    ASSERT_GE(samples.size(), 300);
    // rlContact must equal rlSample row for row, so a second fill would show as extra rows;
    // rlPrivate gets no samples even with the option set.
    EXPECT_EQ(contactsOf(folder_, QStringLiteral("rlContact")), samples);
    EXPECT_TRUE(contactsOf(folder_, QStringLiteral("rlPrivate")).isEmpty());

    // The user empties the contact database; later starts, also one that makes a lost common
    // database again, leave it empty.
    Connection(Installation(folder_), QStringLiteral("rlContact"))
        .Execute(QStringLiteral("DELETE FROM Contact"));
    // rlContact already exists, emptied by the user, so this Ensure must not fill it again.
    Installation(folder_).Ensure(options);
    // Removing rlCommon.db makes the installation incomplete, so the next Ensure has to build
    // rlCommon again while still leaving the existing rlContact empty.
    ASSERT_TRUE(QFile::remove(folder_ + QStringLiteral("/rlCommon.db")));
    Installation(folder_).Ensure(options);
    EXPECT_TRUE(Installation(folder_).Complete());
    EXPECT_TRUE(contactsOf(folder_, QStringLiteral("rlContact")).isEmpty());

    // Without the option (a server's, a given folder's installation) the contact database starts
    // empty beside a full sample database.
    const QString other = dir_.path() + QStringLiteral("/other");
    // WithShippedContent does not set SamplesInContact, so rlSample gets the samples and rlContact
    // stays empty.
    Installation(other).Ensure(corvane::test::WithShippedContent());
    EXPECT_TRUE(contactsOf(other, QStringLiteral("rlContact")).isEmpty());
    EXPECT_EQ(contactsOf(other, QStringLiteral("rlSample")), samples);
}

TEST_F(InstallationTest, LeftoversOfAKilledFirstStartAreRemovedOnTheNextStart) {
    // A first start killed while it built rlContact: the half-built file and its journal stay.
    // A process that is gone is found by forking one and letting it end.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        std::_Exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    QDir().mkpath(folder_);
    auto make = [&](const QString& name) {
        QFile f(folder_ + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a database");
    };
    const QString dead = QStringLiteral("rlContact.db.new-%1").arg(gone);
    // The parent of this test process runs for as long as the test does, so a file named after its
    // pid stands for a builder that is still at work.
    const QString live = QStringLiteral("rlPrivate.db.new-%1").arg(getppid()); // a builder that still runs
    // The dead builder's file comes with its -journal, -wal and -shm companions, and all four must
    // be removed.
    for (const QString& name : {dead, dead + "-journal", dead + "-wal", dead + "-shm", live})
        make(name);
    Installation(folder_).Ensure(corvane::test::WithShippedContent());
    EXPECT_TRUE(Installation(folder_).Complete());
    for (const QString& name : {dead, dead + "-journal", dead + "-wal", dead + "-shm"})
        EXPECT_FALSE(QFileInfo::exists(folder_ + QLatin1Char('/') + name)) << name.toStdString();
    // A .new- file whose process is still running must be kept, even though its content is not a
    // database.
    EXPECT_TRUE(QFileInfo::exists(folder_ + QLatin1Char('/') + live)) << "another builder's file is its own";
}

// A regular file where a folder should be makes creating the data folder below it impossible; the
// error must say "could not be created".
TEST_F(InstallationTest, UnusableFolderGivesAClearError) {
    const QString file = dir_.path() + QStringLiteral("/plain-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    try {
        Installation(file + QStringLiteral("/data")).Ensure(corvane::test::WithShippedContent());
        FAIL() << "no error";
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("could not be created"))) << e.Message().toStdString();
    }
    // folder_ was never installed, so making a Connection on it throws instead of creating
    // databases.
    EXPECT_THROW(Connection(Installation(folder_), QStringLiteral("rlContact")), EnxDatabaseError);
}

// Builds the shipped installation once per test and connects db_ to rlSample. The rlCommon tables
// are reached from this connection through the "rlCommon." prefix.
class ShippedContentsTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        Installation(folder_).Ensure(corvane::test::WithShippedContent());
        db_ = std::make_unique<Connection>(Installation(folder_), QStringLiteral("rlSample"));
    }
    std::unique_ptr<Connection> db_;
};

TEST_F(ShippedContentsTest, SampleDatabaseHoldsHundredsOfVariedContacts) {
    // The counts are lower bounds, so the shipped samples can grow; they ask for variety in
    // countries, companies, phones, emails and notes.
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact")).toInt(), 300);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(DISTINCT COUNTRY) FROM Contact")).toInt(), 8);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(DISTINCT COMPANY) FROM Contact")).toInt(), 50);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE MOBILE LIKE '%5%'")).toInt(),
              150);
    EXPECT_GE(
        scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE EMAIL LIKE '%@%.example.%'")).toInt(),
        200);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE NOT NOTES IS NULL")).toInt(),
              50);
    // Some samples have no country; the country checks further down read these as Australia
    // through COALESCE.
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE COUNTRY IS NULL")).toInt(), 5);
    // The stored-contact rules: no string field with blanks around it, numbered from 1.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE SURNAME <> TRIM(SURNAME) OR "
                                          "COMPANY <> TRIM(COMPANY) OR EMAIL <> TRIM(EMAIL)"))
                  .toInt(),
              0);
    // Idents start at 1, not 0.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT MIN(Ident) FROM Contact")).toInt(), 1);
    // The other contact databases start without contacts but with the same tables.
    Connection contact(Installation(folder_), QStringLiteral("rlContact"));
    // MAX over a table with no rows is NULL, so this shows rlContact has no contacts.
    EXPECT_TRUE(scalar(contact, QStringLiteral("SELECT MAX(Ident) AS MaxIdent FROM Contact")).isNull());
    EXPECT_EQ(contact.TableNames(), db_->TableNames());
    // The comparison is exact: names, order and case, including the capitals of "CONTACT".
    EXPECT_EQ(db_->TableNames(), (QStringList{"Administration", "CONTACT", "ContactQueries", "Expressions",
                                              "KeywordsTemplates", "LabelDesign", "QueryCategories"}));
    // Given an alias, TableNames lists the tables of that database as seen through this
    // connection.
    EXPECT_EQ(db_->TableNames(QStringLiteral("rlCommon")),
              (QStringList{"AddressFormats", "FunctionsHelp", "HelpContext", "HelpDocs", "HelpHint",
                           "LabelSheetDefinitions", "MaintenanceSQL", "SMSProfiles"}));
}

TEST_F(ShippedContentsTest, MaintenanceRowsRunAsScriptsOfThisDialect) {
    // Spoils the first 20 contacts so that the maintenance rows have work to do: blanks around
    // lower-case surnames, upper-case emails, and postal addresses cleared where they are not
    // typed by hand.
    db_->Execute(
        QStringLiteral("UPDATE Contact SET SURNAME = '  ' || LOWER(SURNAME) || ' ', EMAIL = UPPER(EMAIL), "
                       "POSTAL_ADDRESS = NULL WHERE Ident <= 20 AND NOT MANUAL_POSTAL_ADDRESS"));
    // 9 runs before 5 because capitalising looks at the first character, and a surname that still
    // begins with blanks has a blank there; rows 1, 2 and 3 run afterwards only to show that they
    // run.
    for (int id : {9, 5, 4, 1, 2, 3}) {
        const QString sql =
            scalar(*db_, QStringLiteral("SELECT SQL FROM rlCommon.MaintenanceSQL WHERE ID = %1").arg(id))
                .toString();
        ASSERT_FALSE(sql.isEmpty()) << id;
        EXPECT_NO_THROW(db_->ExecuteScript(sql)) << "row " << id;
        // A script that starts a transaction (row 4 does) must end it, or the next script would
        // run inside it.
        EXPECT_FALSE(db_->InTransaction());
    }
    // 9 trimmed and lowered, 5 capitalised, 4 recomputed the postal addresses.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Ident <= 20 AND "
                                          "(SURNAME <> TRIM(SURNAME) OR EMAIL <> LOWER(EMAIL) OR "
                                          "SUBSTR(SURNAME, 1, 1) <> UPPER(SUBSTR(SURNAME, 1, 1)))"))
                  .toInt(),
              0);
    // No contact at all may be left without a postal address, so row 4 filled the 20 that were
    // cleared above.
    EXPECT_EQ(
        scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE POSTAL_ADDRESS IS NULL")).toInt(), 0);
    // Row 4 is the address-format script: one UPDATE per format between START TRANSACTION and COMMIT.
    const QString row4 =
        scalar(*db_, QStringLiteral("SELECT SQL FROM rlCommon.MaintenanceSQL WHERE ID = 4")).toString();
    // Inside a statement the script breaks lines with a lone CR, and between statements it uses CR
    // LF; ExecuteScript ran it with both.
    EXPECT_TRUE(
        row4.startsWith(QLatin1String("START TRANSACTION;\r\n\r\nUPDATE Contact\rSET Postal_Address = ")));
    EXPECT_TRUE(row4.endsWith(QLatin1String("COMMIT;\r\n")));
    // One UPDATE per address format: the script and the AddressFormats table must not drift apart.
    EXPECT_EQ(row4.count(QLatin1String("UPDATE Contact")),
              scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.AddressFormats")).toInt());
    // Each UPDATE includes Manual_Postal_Address = False in its condition, so it never overwrites
    // an address typed by hand.
    EXPECT_TRUE(row4.contains(QLatin1String("LIKE ''\rAND Manual_Postal_Address = False;")));
}

TEST_F(ShippedContentsTest, CommonTablesHoldTheirShippedRows) {
    // Every address format is an expression the engine evaluates for every contact.
    auto formats = db_->Prepare(QStringLiteral("SELECT Country, AddressFormat FROM rlCommon.AddressFormats"));
    int count = 0;
    while (formats->Next()) {
        ++count;
        // Each format is an expression over Contact's columns. Running it, cast to CLOB, over
        // every sample contact makes an unknown column or a type error throw.
        const QString test = QStringLiteral("SELECT\rCAST(") + formats->Value(1).toString() +
                             QStringLiteral(" AS CLOB)\rFROM Contact");
        EXPECT_NO_THROW(db_->Execute(test)) << formats->Value(0).toString().toStdString();
    }
    EXPECT_GE(count, 6);
    // Exactly one format has an empty Country.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.AddressFormats WHERE Country = ''"))
                  .toInt(),
              1);
    // Label stock for A4 and Letter pages, each sheet adding up to its page.
    EXPECT_GE(
        scalar(*db_,
               QStringLiteral("SELECT COUNT(*) FROM rlCommon.LabelSheetDefinitions WHERE PageWidth = 210 AND "
                              "PageHeight = 297"))
            .toInt(),
        4);
    // 215.9 by 279.4 is US Letter in millimetres (8.5 by 11 inches); the previous check asks the
    // same of A4, 210 by 297.
    EXPECT_GE(
        scalar(*db_, QStringLiteral(
                         "SELECT COUNT(*) FROM rlCommon.LabelSheetDefinitions WHERE PageWidth = 215.9 AND "
                         "PageHeight = 279.4"))
            .toInt(),
        4);
    // A sheet fails if it has no labels in one direction, a negative right or bottom margin, or
    // labels running past the page. Worked: 3 across of 70 mm with no left margin is 210, exactly
    // A4's width, which passes because only ">" fails.
    EXPECT_EQ(
        scalar(*db_,
               QStringLiteral("SELECT COUNT(*) FROM rlCommon.LabelSheetDefinitions WHERE LabelsAcross < 1 OR "
                              "LabelsDown < 1 OR LeftMargin + LabelsAcross * LabelWidth > PageWidth OR "
                              "TopMargin + LabelsDown * LabelHeight > PageHeight OR RightMargin < 0 OR "
                              "BottomMargin < 0"))
            .toInt(),
        0);
    // In the pattern, \% is a literal percent sign, so '%\%s%' requires the text "%s" somewhere in
    // ToRecipient; MaxCharacters must be at least 1.
    EXPECT_EQ(
        scalar(*db_,
               QStringLiteral("SELECT COUNT(*) FROM rlCommon.SMSProfiles WHERE ToRecipient NOT LIKE '%\\%s%' "
                              "ESCAPE '\\' OR MaxCharacters < 1"))
            .toInt(),
        0);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.SMSProfiles")).toInt(), 2);
    // A count of exactly 6 needs every one of the six names present; a missing name or a duplicate
    // row changes the count.
    EXPECT_EQ(
        scalar(*db_, QStringLiteral(
                         "SELECT COUNT(*) FROM rlCommon.FunctionsHelp WHERE Name IN ('LIST', 'COALESCE', "
                         "'UPPER', 'TRIM', 'MIN', 'MAX')"))
            .toInt(),
        6);
    // Help: contexts point at hints and at documents that exist (or 13, no document).
    EXPECT_EQ(scalar(*db_, QStringLiteral(
                               "SELECT COUNT(*) FROM rlCommon.HelpContext C LEFT JOIN rlCommon.HelpHint H ON "
                               "H.ID = C.HintID LEFT JOIN rlCommon.HelpDocs D ON D.ID = C.HelpID WHERE H.ID "
                               "IS NULL OR (D.ID IS NULL AND C.HelpID <> 13)"))
                  .toInt(),
              0);
    // No document may have ID 13, so 13 stays free to mean "no document" in HelpContext.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.HelpDocs WHERE ID = 13")).toInt(),
              0);
    auto docs = db_->Prepare(QStringLiteral("SELECT ID, RichEdit, FileSize FROM rlCommon.HelpDocs"));
    int docCount = 0;
    while (docs->Next()) {
        ++docCount;
        const QString text = docs->Value(1).toString();
        // FileSize is the length of RichEdit as QString::size counts it, in UTF-16 units.
        EXPECT_EQ(docs->Value(2).toInt(), text.size());
        EXPECT_TRUE(text.startsWith(QLatin1String("<!--corvane-richtext 2 page=11906x16838 margins=")));
        // The stored text must equal what HelpDocuments::StoredText makes for that ID, so the
        // database and the program's own copy agree.
        EXPECT_EQ(text, HelpDocuments::StoredText(docs->Value(0).toInt()));
    }
    EXPECT_GE(docCount, 9);
}

TEST_F(ShippedContentsTest, HelpDocumentsAreDistinctAndTheirLinksLeadSomewhere) {
    QSet<int> ids;
    for (const HelpDocument& d : HelpDocuments::Shipped())
        ids.insert(d.ID);
    // Linkprobe opens document 2; the windows' own numbers are checked beside the windows.
    EXPECT_TRUE(ids.contains(2));
    QHash<QString, int> seen;
    QSet<QString> kinds;
    // Captures the target of a link written as [[target|text]], up to the first "|". Worked:
    // "[[jumpto:4|Printing]]" captures "jumpto:4"; its kind, the part before the first ":" in
    // capitals, is "JUMPTO", and section 1 gives "4".
    static const QRegularExpression link(QStringLiteral("\\[\\[([^|\\]]+)\\|"));
    for (const HelpDocument& d : HelpDocuments::Shipped()) {
        const QStringList paragraphs = HelpDocuments::Paragraphs(d.ID);
        EXPECT_GE(paragraphs.size(), 4) << d.ID;
        for (const QString& p : paragraphs) {
            // Headings may repeat ("Profiles"); a paragraph of text never does.
            if (p.size() > 40) {
                EXPECT_FALSE(seen.contains(p))
                    << d.ID << " repeats a paragraph of " << seen.value(p) << ": " << p.toStdString();
                seen.insert(p, d.ID);
            }
            for (auto it = link.globalMatch(p); it.hasNext();) {
                const QString target = it.next().captured(1);
                const QString kind = target.section(u':', 0, 0).toUpper();
                // Kinds are gathered only from Getting Started documents, which must contain at
                // least one JUMPTO and one MAILTO link.
                if (d.Category == QLatin1String("Getting Started"))
                    kinds.insert(kind);
                if (kind == QLatin1String("JUMPTO")) {
                    // The text after "JUMPTO:" must be the ID of a shipped document; text that is
                    // not a number gives 0 and fails unless 0 is an ID.
                    EXPECT_TRUE(ids.contains(target.section(u':', 1).toInt()))
                        << d.ID << " " << target.toStdString();
                }
            }
        }
        // Nothing the help says about keys contradicts the main window's: Ctrl+F is First.
        EXPECT_FALSE(HelpDocuments::Html(d.ID).contains("Ctrl+F moves")) << d.ID;
    }
    EXPECT_TRUE(kinds.contains("JUMPTO"));
    EXPECT_TRUE(kinds.contains("MAILTO"));
    bool web = false;
    for (const HelpDocument& d : HelpDocuments::Shipped())
        web = web || HelpDocuments::Html(d.ID).contains("href=\"https://");
    // At least one shipped document must link to an https address.
    EXPECT_TRUE(web);
    int gettingStarted = 0;
    for (const HelpDocument& d : HelpDocuments::Shipped())
        gettingStarted += d.Category == QLatin1String("Getting Started");
    // bool adds as 0 or 1, so this counts the Getting Started documents.
    EXPECT_GE(gettingStarted, 3);
}

TEST_F(ShippedContentsTest, SavedFiltersAndExpressionsOfEveryContactDatabaseRun) {
    // Each shipped filter, composed the way the grid composes it, runs on the sample contacts.
    auto filters =
        db_->Prepare(QStringLiteral("SELECT ColumnsClause, ConditionsClause, OrderClause, OrderDir FROM "
                                    "ContactQueries ORDER BY ID"));
    // The expressions are read once into exprs and applied to every filter.
    auto expressions =
        db_->Prepare(QStringLiteral("SELECT Identifier, DisplayName, Expression FROM Expressions"));
    QList<QStringList> exprs;
    while (expressions->Next()) {
        exprs << QStringList{expressions->Value(0).toString(), expressions->Value(1).toString(),
                             expressions->Value(2).toString()};
    }
    int count = 0;
    while (filters->Next()) {
        ++count;
        QString columns = filters->Value(0).toString();
        QString order = filters->Value(2).toString();
        for (const QStringList& e : exprs) {
            // Plain text replacement of each identifier, as the grid composes it. Worked: {X,
            // "Full name", "FIRSTNAME || SURNAME"} turns columns "X" into: FIRSTNAME || SURNAME AS
            // "Full name", and an order of "X" into: "Full name".
            columns.replace(e[0], e[2] + QStringLiteral(" AS \"") + e[1] + QLatin1Char('"'));
            order.replace(e[0], QLatin1Char('"') + e[1] + QLatin1Char('"'));
        }
        // SeqNo is put first unless the columns contain "*".
        QString sql = QStringLiteral("SELECT\r\n") +
                      (columns.contains(QLatin1Char('*')) ? QString() : QStringLiteral("SeqNo,\r\n")) +
                      columns + QStringLiteral("\r\nFROM Contact");
        if (!filters->Value(1).toString().isEmpty()) {
            sql += QStringLiteral("\r\nWHERE\r\n") + filters->Value(1).toString();
        }
        if (!order.isEmpty()) {
            // OrderDir 2 adds DESC; any other value leaves the order ascending.
            sql += QStringLiteral("\r\nORDER BY\r\n") + order +
                   (filters->Value(3).toInt() == 2 ? QStringLiteral("\r\nDESC") : QString());
        }
        StatementOptions ro;
        ro.ReadOnly = true;
        EXPECT_NO_THROW(db_->Execute(sql, {}, ro)) << sql.toStdString();
    }
    // At least four filters must have been composed and run.
    EXPECT_GE(count, 4);
}

// What is wrong with a postal address as a label prints it; empty when nothing is.
QString addressFault(const QString& text) {
    // Empty text reports nothing; a missing address is checked elsewhere.
    if (text.isEmpty()) {
        return QString();
    }
    // Every CR and every LF must belong to a CR LF pair. Worked: "a\r\nb\nc" has one CR and one CR
    // LF but two LFs, so it is reported.
    if (text.count(QLatin1Char('\r')) != text.count(QStringLiteral("\r\n")) ||
        text.count(QLatin1Char('\n')) != text.count(QStringLiteral("\r\n"))) {
        return QStringLiteral("a line break other than CR LF");
    }
    // Only once the breaks are all CR LF is the text split; the first bad line found is the one
    // reported.
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (line.trimmed().isEmpty()) {
            return QStringLiteral("an empty line");
        }
        if (line.startsWith(QLatin1Char(' '))) {
            return QStringLiteral("a line that begins with a blank");
        }
        if (line.endsWith(QLatin1Char(' '))) {
            return QStringLiteral("a line that ends with a blank");
        }
    }
    return QString();
}

// A null QString becomes NULL; any other text, empty included, is quoted, with each quote doubled:
// O'Brien gives 'O''Brien', and an empty string gives ''.
QString sqlText(const QString& s) {
    return s.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + QString(s).replace(u'\'', "''") + u'\'';
}

// The order matches the ADDRESS, SUBURB, CITY, STATE, POSTCODE columns of the INSERT below, and
// the index that picks which part is missing.
const char* const kAddressParts[] = {"ADDRESS", "SUBURB", "CITY", "STATE", "POSTCODE"};

TEST_F(ShippedContentsTest, EveryAddressFormatLeavesNoEmptyLineForAnyMissingPart) {
    // Over an empty contact database: one contact with every part, one without each part (as
    // NULL and as blanks), one without any.
    Connection contact(Installation(folder_), QStringLiteral("rlContact"));
    // The street itself spans two lines, so each format must keep a CR LF that is inside a part.
    const QStringList full = {QStringLiteral("Level 2\r\n17 Jones Street"), QStringLiteral("North Sydney"),
                              QStringLiteral("Sydney"), QStringLiteral("NSW"), QStringLiteral("2060")};
    // Counts the contacts added: 1 full, 5 parts times 2 ways of being missing, and 1 with
    // nothing, so it ends at 12, the Ident of the empty contact.
    int ident = 0;
    auto add = [&](const QStringList& values) {
        QStringList literals;
        for (const QString& v : values) {
            literals << sqlText(v);
        }
        contact.Execute(
            QStringLiteral("INSERT INTO Contact (Ident, SURNAME, ADDRESS, SUBURB, CITY, STATE, POSTCODE) "
                           "VALUES (%1, 'Case', %2)")
                .arg(++ident)
                .arg(literals.join(QStringLiteral(", "))));
    };
    add(full);
    for (int missing = 0; missing < int(std::size(kAddressParts)); ++missing) {
        // Each part is missing once as NULL and once as three blanks, so a format must treat
        // blanks as it treats NULL.
        for (const QString& gone : {QString(), QStringLiteral("   ")}) {
            QStringList values = full;
            values[missing] = gone;
            add(values);
        }
    }
    add({QString(), QString(), QString(), QString(), QString()});

    auto formats = db_->Prepare(QStringLiteral("SELECT Country, AddressFormat FROM rlCommon.AddressFormats"));
    int count = 0;
    while (formats->Next()) {
        ++count;
        const QString country = formats->Value(0).toString();
        const QString sql = QStringLiteral("SELECT Ident, CAST(") + formats->Value(1).toString() +
                            QStringLiteral(" AS CLOB) FROM Contact");
        // Each format runs over the constructed cases in rlContact and over the samples in
        // rlSample.
        for (Connection* c : {&contact, db_.get()}) {
            auto st = c->Prepare(sql);
            int rows = 0;
            while (st->Next()) {
                ++rows;
                const QString address = st->Value(1).toString();
                EXPECT_EQ(addressFault(address), QString())
                    << "format " << country.toStdString() << ", contact " << st->Value(0).toInt() << ":\n"
                    << address.toStdString();
            }
            EXPECT_GT(rows, 0);
        }
        // Every part missing leaves at most the country's own line.
        auto empty = contact.Prepare(sql + QStringLiteral(" WHERE Ident = %1").arg(ident));
        ASSERT_TRUE(empty->Next());
        EXPECT_FALSE(empty->Value(1).toString().contains(QLatin1Char('\r'))) << country.toStdString();
    }
    // Exactly 11 formats, so a format added or removed shows up here.
    EXPECT_EQ(count, 11);

    // The sample contacts as stored: computed and typed by hand alike.
    auto stored = db_->Prepare(QStringLiteral("SELECT Ident, POSTAL_ADDRESS FROM Contact"));
    // Every sample needs an address, and those typed by hand must follow the same line rules as
    // the computed ones.
    while (stored->Next()) {
        EXPECT_FALSE(stored->Value(1).toString().isEmpty()) << stored->Value(0).toInt();
        EXPECT_EQ(addressFault(stored->Value(1).toString()), QString())
            << "contact " << stored->Value(0).toInt() << ":\n"
            << stored->Value(1).toString().toStdString();
    }
}

TEST_F(ShippedContentsTest, PostalAddressesFollowEachCountrysConvention) {
    // A null field becomes SQL NULL through text and sqlText. Every case has MANUAL_POSTAL_ADDRESS
    // False, so row 4 computes each address. The cases also check case changes ("nsw" becomes NSW,
    // "m20 2rn" becomes M20 2RN) and the double blanks in the Canadian and Dutch lines.
    const struct {
        const char* country; // null: no country
        const char* address;
        const char* suburb;
        const char* city;
        const char* state;
        const char* postcode;
        const char* expected;
    } cases[] = {
        {nullptr, "3 Beach Road", nullptr, "Manly", "nsw", "2095", "3 Beach Road\r\nMANLY NSW 2095"},
        {"Australia", "17 Jones Street", "North Sydney", "Sydney", "NSW", "2060",
         "17 Jones Street\r\nNORTH SYDNEY NSW 2060"},
        {"New Zealand", "12 Ponsonby Road", "Ponsonby", "Auckland", nullptr, "1011",
         "12 Ponsonby Road\r\nPonsonby\r\nAuckland 1011\r\nNEW ZEALAND"},
        {"New Zealand", "40 George Street", nullptr, "Dunedin", nullptr, "9016",
         "40 George Street\r\nDunedin 9016\r\nNEW ZEALAND"},
        {"United Kingdom", "8 Mill Lane", "Didsbury", "Manchester", nullptr, "m20 2rn",
         "8 Mill Lane\r\nDidsbury\r\nMANCHESTER\r\nM20 2RN\r\nUNITED KINGDOM"},
        {"USA", "1420 Oak Avenue", nullptr, "Portland", "OR", "97205",
         "1420 Oak Avenue\r\nPORTLAND OR 97205\r\nUSA"},
        {"Canada", "350 Yonge Street", nullptr, "Toronto", "ON", "M5H 2N2",
         "350 Yonge Street\r\nTORONTO ON  M5H 2N2\r\nCANADA"},
        {"Germany", "Hauptstraße 12", nullptr, "München", nullptr, "80331",
         "Hauptstraße 12\r\n80331 München\r\nGERMANY"},
        {"France", "12 rue de la Paix", nullptr, "Paris", nullptr, "75002",
         "12 rue de la Paix\r\n75002 PARIS\r\nFRANCE"},
        {"Netherlands", "Kerkstraat 12", nullptr, "Amsterdam", nullptr, "1016 AB",
         "Kerkstraat 12\r\n1016 AB  AMSTERDAM\r\nNETHERLANDS"},
        {"Ireland", "14 Sandford Road", "Ranelagh", "Dublin 6", nullptr, "D06 F2C8",
         "14 Sandford Road\r\nRanelagh\r\nDublin 6\r\nD06 F2C8\r\nIRELAND"},
        {"South Africa", "21 Beach Road", "Sea Point", "Cape Town", nullptr, "8005",
         "21 Beach Road\r\nSea Point\r\nCape Town\r\n8005\r\nSOUTH AFRICA"},
        {"South Africa", "370 Church Street", nullptr, "Pretoria", nullptr, "0002",
         "370 Church Street\r\nPretoria\r\n0002\r\nSOUTH AFRICA"},
    };
    Connection contact(Installation(folder_), QStringLiteral("rlContact"));
    int ident = 0;
    for (const auto& c : cases) {
        auto text = [](const char* v) { return v ? QString::fromUtf8(v) : QString(); };
        contact.Execute(
            QStringLiteral("INSERT INTO Contact (Ident, SURNAME, ADDRESS, SUBURB, CITY, STATE, POSTCODE, "
                           "COUNTRY, MANUAL_POSTAL_ADDRESS) VALUES (%1, 'Case', %2, %3, %4, %5, %6, %7, "
                           "False)")
                .arg(++ident)
                .arg(sqlText(text(c.address)), sqlText(text(c.suburb)), sqlText(text(c.city)),
                     sqlText(text(c.state)), sqlText(text(c.postcode)), sqlText(text(c.country))));
    }
    // The maintenance row that applies the address formats, as the program runs it.
    contact.ExecuteScript(
        scalar(contact, QStringLiteral("SELECT SQL FROM rlCommon.MaintenanceSQL WHERE ID = 4")).toString());
    // Idents restart at 1 so the read-back walks the cases in the order they were inserted.
    ident = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(scalar(contact,
                         QStringLiteral("SELECT POSTAL_ADDRESS FROM Contact WHERE Ident = %1").arg(++ident))
                      .toString(),
                  QString::fromUtf8(c.expected))
            << (c.country ? c.country : "no country");
    }
}

TEST_F(ShippedContentsTest, SampleContactsAreBelievableForTheirCountry) {
    struct Row {
        QString first, salute, first1, salute1, company, phone, mobile, address, city, country, postal;
        bool manual;
    };
    QList<Row> rows;
    // COALESCE makes a contact without a country follow Australia's rules below.
    auto st = db_->Prepare(QStringLiteral(
        "SELECT FIRSTNAME, SALUTE, FIRSTNAME1, SALUTE1, COMPANY, PHONE, MOBILE, ADDRESS, CITY, "
        "COALESCE(COUNTRY, 'AUSTRALIA'), POSTAL_ADDRESS, MANUAL_POSTAL_ADDRESS FROM Contact"));
    while (st->Next()) {
        Row r;
        QString* fields[] = {&r.first,  &r.salute,  &r.first1, &r.salute1, &r.company, &r.phone,
                             &r.mobile, &r.address, &r.city,   &r.country, &r.postal};
        // The 11 text columns, in SELECT order; column 11 is the flag.
        for (int i = 0; i < 11; ++i) {
            *fields[i] = st->Value(i).toString();
        }
        r.manual = st->Value(11).toBool();
        rows << r;
    }
    ASSERT_GE(rows.size(), 300);

    // Salutations fit the person: no first name is called both Mr and Mrs, Ms or Miss.
    QMap<QString, QSet<QString>> salutes;
    // Both people of a contact are pooled, so a first name collects every salutation used for it
    // anywhere.
    for (const Row& r : rows) {
        salutes[r.first].insert(r.salute);
        salutes[r.first1].insert(r.salute1);
    }
    for (auto it = salutes.begin(); it != salutes.end(); ++it) {
        // Only Mr against Mrs, Ms or Miss counts; other salutations are ignored.
        const bool male = it.value().contains(QStringLiteral("Mr"));
        const bool female = it.value().contains(QStringLiteral("Mrs")) ||
                            it.value().contains(QStringLiteral("Ms")) ||
                            it.value().contains(QStringLiteral("Miss"));
        EXPECT_FALSE(male && female) << it.key().toStdString();
    }

    // Per country: the digits of a telephone and a mobile number, where the house number stands,
    // the legal forms of its companies and the first word of a post-box address.
    const struct {
        const char* country;
        QList<int> phoneDigits;
        QList<int> mobileDigits;
        bool numberAfterStreet;
        QStringList companyForms;
        QString boxWord;
    } rules[] = {
        {"AUSTRALIA", {10}, {10}, false, {"Pty Ltd", "Ltd"}, "PO Box "},
        {"NEW ZEALAND", {9}, {10}, false, {"Ltd", "Limited"}, "PO Box "},
        {"UNITED KINGDOM", {11}, {11}, false, {"Ltd", "plc", "LLP"}, "PO Box "},
        {"USA", {10}, {10}, false, {"Inc.", "LLC", "Corp."}, "PO Box "},
        {"CANADA", {10}, {10}, false, {"Inc.", "Ltd.", "Corp."}, "P"}, // PO BOX or CP
        {"GERMANY", {11}, {11, 12}, true, {"GmbH", "AG", "KG", "e. K."}, "Postfach "},
        {"FRANCE", {10}, {10}, false, {"SARL", "SAS", "SA"}, "BP "},
        {"NETHERLANDS", {10}, {10}, true, {"B.V.", "N.V."}, "Postbus "},
        {"IRELAND", {10}, {10}, false, {"Ltd", "Limited", "DAC"}, "PO Box "},
        {"SOUTH AFRICA", {10}, {10}, false, {"(Pty) Ltd", "Ltd"}, "PO Box "},
    };
    // Counts only digits, so punctuation and blanks do not matter. Worked: "(02) 9555 0101" gives
    // 10.
    auto digitCount = [](const QString& s) {
        return int(std::count_if(s.begin(), s.end(), [](QChar c) { return c.isDigit(); }));
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.country);
        QMap<QString, QSet<QString>> areaCodesByCity;
        int seen = 0;
        for (const Row& r : rows) {
            if (r.country != QLatin1String(rule.country)) {
                continue;
            }
            ++seen;
            EXPECT_TRUE(rule.phoneDigits.contains(digitCount(r.phone))) << r.phone.toStdString();
            if (!r.mobile.isEmpty()) {
                EXPECT_TRUE(rule.mobileDigits.contains(digitCount(r.mobile))) << r.mobile.toStdString();
            }
            // A house number after the street ends the address with a digit ("Hauptstraße 12");
            // EXPECT_NE below requires a digit at exactly one end, as in "12 rue de la Paix".
            const bool after = r.address.back().isDigit();
            EXPECT_EQ(after, rule.numberAfterStreet) << r.address.toStdString();
            EXPECT_NE(after, r.address.front().isDigit()) << r.address.toStdString();
            if (!r.company.isEmpty()) {
                EXPECT_TRUE(std::any_of(rule.companyForms.begin(), rule.companyForms.end(),
                                        [&](const QString& f) { return r.company.endsWith(u' ' + f); }))
                    << r.company.toStdString();
            }
            if (r.manual) {
                EXPECT_TRUE(r.postal.startsWith(rule.boxWord)) << r.postal.toStdString();
            }
            // The area code is the text before the first blank or ")". Worked: "(02) 9555 0101"
            // gives "(02", grouped per city within this country.
            areaCodesByCity[r.city].insert(r.phone.section(QRegularExpression(QStringLiteral("[ )]")), 0, 0));
        }
        EXPECT_GT(seen, 0);
        // One area code per town.
        for (auto it = areaCodesByCity.begin(); it != areaCodesByCity.end(); ++it) {
            // Within a country, every phone of one city shares one area code.
            EXPECT_EQ(it.value().size(), 1) << it.key().toStdString();
        }
    }
    // Towns of one country have their own area codes.
    QMap<QString, QString> areaCode;
    for (const Row& r : rows) {
        // Removing "(" turns "(02" into "02". The map is keyed by city alone across all countries,
        // so the last row seen for a city sets its code.
        areaCode[r.city] = r.phone.section(QRegularExpression(QStringLiteral("[ )]")), 0, 0).remove(u'(');
    }
    const std::pair<const char*, const char*> expected[] = {
        {"Sydney", "02"},       {"Melbourne", "03"},  {"Brisbane", "07"},   {"Perth", "08"},
        {"Auckland", "09"},     {"Wellington", "04"}, {"London", "020"},    {"Manchester", "0161"},
        {"Portland", "503"},    {"Toronto", "416"},   {"Berlin", "030"},    {"München", "089"},
        {"Paris", "01"},        {"Lyon", "04"},       {"Rotterdam", "010"}, {"Cape Town", "021"},
        {"Johannesburg", "011"}};
    for (const auto& [city, code] : expected) {
        // value() gives an empty string for a city that has no samples, so such a city fails as
        // well.
        EXPECT_EQ(areaCode.value(QString::fromUtf8(city)), QString::fromUtf8(code)) << city;
    }
}

} // namespace
