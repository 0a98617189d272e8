// A new installation: the four databases created on first use, their shipped contents, and
// two processes creating one installation at once.
#include "platform/db/EnxDatabaseError.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/HelpDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::dbengine;

namespace {

unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode & 07777);
}

QVariant scalar(Connection& c, const QString& sql) {
    auto st = c.Prepare(sql);
    EXPECT_TRUE(st->Next()) << sql.toStdString();
    return st->Value(0);
}

class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QStringLiteral("/data");
    }
    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(InstallationTest, CreatesTheFourDatabasesOnceAndKeepsExistingOnes) {
    Installation inst(folder_);
    EXPECT_FALSE(inst.Complete());
    InstallationOptions options;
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
        EXPECT_EQ(scalar(c, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    inst.Ensure(options); // a second start changes nothing
    Connection c(inst, QStringLiteral("rlContact"));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT SURNAME FROM Contact")).toString(), QStringLiteral("Kept"));
    // No engine file is left behind beside the databases.
    const QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files) {
        EXPECT_FALSE(f.contains(QLatin1String(".new-"))) << f.toStdString();
    }
}

TEST_F(InstallationTest, NewDataFolderAndItsDatabasesAreOwnerOnly) {
    // Below a folder that does not exist yet, as a first start or a server's --data makes it.
    const QString folder = dir_.path() + QStringLiteral("/srv/corvane/data");
    const mode_t old = ::umask(022);
    Installation inst(folder);
    inst.Ensure(InstallationOptions());
    {
        Connection c(inst, QStringLiteral("rlContact"));
        c.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (1, 'Private')"));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        ASSERT_GE(files.size(), Installation::StandardAliases().size());
        for (const QString& f : files) {
            if (f.contains(QLatin1String(".db"))) {
                EXPECT_EQ(modeOf(QDir(folder).filePath(f)), 0600u) << f.toStdString();
            }
        }
    }
    ::umask(old);
    for (const QString& f :
         {folder, dir_.path() + QStringLiteral("/srv/corvane"), dir_.path() + QStringLiteral("/srv")})
        EXPECT_EQ(modeOf(f), 0700u) << f.toStdString();
}

TEST_F(InstallationTest, TwoProcessesStartingAtOnceShareOneInstallation) {
    InstallationOptions options;
    options.ProtectedTablePassword = QStringLiteral("pw");
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int rc = 0;
            try {
                Installation(folder_).Ensure(options);
                Connection c(Installation(folder_), QStringLiteral("rlSample"));
                auto st = c.Prepare(QStringLiteral("SELECT COUNT(*) FROM Contact"));
                rc = st->Next() && st->Value(0).toInt() > 0 ? 0 : 2;
            } catch (...) {
                rc = 1;
            }
            std::_Exit(rc);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Connection c(Installation(folder_), QStringLiteral("rlSample"));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM rlCommon.MaintenanceSQL WHERE ID IN (4, 5, 9)"))
                  .toInt(),
              3);
}

TEST_F(InstallationTest, UnusableFolderGivesAClearError) {
    const QString file = dir_.path() + QStringLiteral("/plain-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    try {
        Installation(file + QStringLiteral("/data")).Ensure({});
        FAIL() << "no error";
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("could not be created"))) << e.Message().toStdString();
    }
    EXPECT_THROW(Connection(Installation(folder_), QStringLiteral("rlContact")), EnxDatabaseError);
}

class ShippedContentsTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        Installation(folder_).Ensure({});
        db_ = std::make_unique<Connection>(Installation(folder_), QStringLiteral("rlSample"));
    }
    std::unique_ptr<Connection> db_;
};

TEST_F(ShippedContentsTest, SampleDatabaseHoldsHundredsOfVariedContacts) {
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
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE COUNTRY IS NULL")).toInt(), 5);
    // The stored-contact rules: no string field with blanks around it, numbered from 1.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE SURNAME <> TRIM(SURNAME) OR "
                                          "COMPANY <> TRIM(COMPANY) OR EMAIL <> TRIM(EMAIL)"))
                  .toInt(),
              0);
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT MIN(Ident) FROM Contact")).toInt(), 1);
    // The other contact databases start without contacts but with the same tables.
    Connection contact(Installation(folder_), QStringLiteral("rlContact"));
    EXPECT_TRUE(scalar(contact, QStringLiteral("SELECT MAX(Ident) AS MaxIdent FROM Contact")).isNull());
    EXPECT_EQ(contact.TableNames(), db_->TableNames());
    EXPECT_EQ(db_->TableNames(), (QStringList{"Administration", "CONTACT", "ContactQueries", "Expressions",
                                              "KeywordsTemplates", "LabelDesign", "QueryCategories"}));
    EXPECT_EQ(db_->TableNames(QStringLiteral("rlCommon")),
              (QStringList{"AddressFormats", "FunctionsHelp", "HelpContext", "HelpDocs", "HelpHint",
                           "LabelSheetDefinitions", "MaintenanceSQL", "SMSProfiles"}));
}

TEST_F(ShippedContentsTest, MaintenanceRowsRunAsScriptsOfThisDialect) {
    db_->Execute(
        QStringLiteral("UPDATE Contact SET SURNAME = '  ' || LOWER(SURNAME) || ' ', EMAIL = UPPER(EMAIL), "
                       "POSTAL_ADDRESS = NULL WHERE Ident <= 20 AND NOT MANUAL_POSTAL_ADDRESS"));
    for (int id : {9, 5, 4, 1, 2, 3}) {
        const QString sql =
            scalar(*db_, QStringLiteral("SELECT SQL FROM rlCommon.MaintenanceSQL WHERE ID = %1").arg(id))
                .toString();
        ASSERT_FALSE(sql.isEmpty()) << id;
        EXPECT_NO_THROW(db_->ExecuteScript(sql)) << "row " << id;
        EXPECT_FALSE(db_->InTransaction());
    }
    // 9 trimmed and lowered, 5 capitalised, 4 recomputed the postal addresses.
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Ident <= 20 AND "
                                          "(SURNAME <> TRIM(SURNAME) OR EMAIL <> LOWER(EMAIL) OR "
                                          "SUBSTR(SURNAME, 1, 1) <> UPPER(SUBSTR(SURNAME, 1, 1)))"))
                  .toInt(),
              0);
    EXPECT_EQ(
        scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM Contact WHERE POSTAL_ADDRESS IS NULL")).toInt(), 0);
    // Row 4 is the address-format script: one UPDATE per format between START TRANSACTION and COMMIT.
    const QString row4 =
        scalar(*db_, QStringLiteral("SELECT SQL FROM rlCommon.MaintenanceSQL WHERE ID = 4")).toString();
    EXPECT_TRUE(
        row4.startsWith(QLatin1String("START TRANSACTION;\r\n\r\nUPDATE Contact\rSET Postal_Address = ")));
    EXPECT_TRUE(row4.endsWith(QLatin1String("COMMIT;\r\n")));
    EXPECT_EQ(row4.count(QLatin1String("UPDATE Contact")),
              scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.AddressFormats")).toInt());
    EXPECT_TRUE(row4.contains(QLatin1String("LIKE ''\rAND Manual_Postal_Address = False;")));
}

TEST_F(ShippedContentsTest, CommonTablesHoldTheirShippedRows) {
    // Every address format is an expression the engine evaluates for every contact.
    auto formats = db_->Prepare(QStringLiteral("SELECT Country, AddressFormat FROM rlCommon.AddressFormats"));
    int count = 0;
    while (formats->Next()) {
        ++count;
        const QString test = QStringLiteral("SELECT\rCAST(") + formats->Value(1).toString() +
                             QStringLiteral(" AS CLOB)\rFROM Contact");
        EXPECT_NO_THROW(db_->Execute(test)) << formats->Value(0).toString().toStdString();
    }
    EXPECT_GE(count, 6);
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
    EXPECT_GE(
        scalar(*db_, QStringLiteral(
                         "SELECT COUNT(*) FROM rlCommon.LabelSheetDefinitions WHERE PageWidth = 215.9 AND "
                         "PageHeight = 279.4"))
            .toInt(),
        4);
    EXPECT_EQ(
        scalar(*db_,
               QStringLiteral("SELECT COUNT(*) FROM rlCommon.LabelSheetDefinitions WHERE LabelsAcross < 1 OR "
                              "LabelsDown < 1 OR LeftMargin + LabelsAcross * LabelWidth > PageWidth OR "
                              "TopMargin + LabelsDown * LabelHeight > PageHeight OR RightMargin < 0 OR "
                              "BottomMargin < 0"))
            .toInt(),
        0);
    EXPECT_EQ(
        scalar(*db_,
               QStringLiteral("SELECT COUNT(*) FROM rlCommon.SMSProfiles WHERE ToRecipient NOT LIKE '%\\%s%' "
                              "ESCAPE '\\' OR MaxCharacters < 1"))
            .toInt(),
        0);
    EXPECT_GE(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.SMSProfiles")).toInt(), 2);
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
    EXPECT_EQ(scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM rlCommon.HelpDocs WHERE ID = 13")).toInt(),
              0);
    auto docs = db_->Prepare(QStringLiteral("SELECT ID, RichEdit, FileSize FROM rlCommon.HelpDocs"));
    int docCount = 0;
    while (docs->Next()) {
        ++docCount;
        const QString text = docs->Value(1).toString();
        EXPECT_GE(text.size(), 10000) << docs->Value(0).toInt();
        EXPECT_EQ(docs->Value(2).toInt(), text.size());
        EXPECT_TRUE(text.startsWith(QLatin1String("<!--corvane-richtext 1 page=11906x16838 margins=")));
        EXPECT_EQ(text, HelpDocuments::StoredText(docs->Value(0).toInt()));
    }
    EXPECT_GE(docCount, 9);
}

TEST_F(ShippedContentsTest, SavedFiltersAndExpressionsOfEveryContactDatabaseRun) {
    // Each shipped filter, composed the way the grid composes it, runs on the sample contacts.
    auto filters =
        db_->Prepare(QStringLiteral("SELECT ColumnsClause, ConditionsClause, OrderClause, OrderDir FROM "
                                    "ContactQueries ORDER BY ID"));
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
            columns.replace(e[0], e[2] + QStringLiteral(" AS \"") + e[1] + QLatin1Char('"'));
            order.replace(e[0], QLatin1Char('"') + e[1] + QLatin1Char('"'));
        }
        QString sql = QStringLiteral("SELECT\r\n") +
                      (columns.contains(QLatin1Char('*')) ? QString() : QStringLiteral("SeqNo,\r\n")) +
                      columns + QStringLiteral("\r\nFROM Contact");
        if (!filters->Value(1).toString().isEmpty()) {
            sql += QStringLiteral("\r\nWHERE\r\n") + filters->Value(1).toString();
        }
        if (!order.isEmpty()) {
            sql += QStringLiteral("\r\nORDER BY\r\n") + order +
                   (filters->Value(3).toInt() == 2 ? QStringLiteral("\r\nDESC") : QString());
        }
        StatementOptions ro;
        ro.ReadOnly = true;
        EXPECT_NO_THROW(db_->Execute(sql, {}, ro)) << sql.toStdString();
    }
    EXPECT_GE(count, 4);
}

} // namespace
