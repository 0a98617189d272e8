// The contact indexes in the text collation: sorted grids walk them instead of sorting the
// table, older databases get them when the installation is opened, and the collation a file's
// indexes were built with is recorded in the file so that its order stays right when this
// machine's collation or the process's locale differs.
#include "platform/dbengine/TextCollationStamp.h"
#include "Rosterly/content/InstallationContent.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/Schema.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/SqlTranslator.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace corvane::dbengine;
using corvane::test::ExitCodesOfChildren;

namespace {

// A plain handle on one database file with the engine's functions, as the engine's own units
// open it; cv_text follows the file's stamp.
struct RawFile {
    sqlite3* db = nullptr;
    explicit RawFile(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        RegisterSqlFunctions(db);
        TextCollationStamp::UseStoredCollation(db);
    }
    ~RawFile() { sqlite3_close_v2(db); }
    void exec(const char* sql) const {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    QStringList column(const QByteArray& sql) const {
        QStringList values;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return values;
    }
    QStringList indexes() const {
        return column(
            "SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE '%_Order' ORDER BY name");
    }
    QString integrity() const { return column("PRAGMA integrity_check").join(QLatin1Char(' ')); }
};

QStringList surnames(Connection& c) {
    QStringList names;
    auto st = c.Prepare(QStringLiteral("SELECT Surname FROM Contact ORDER BY Surname"));
    while (st->Next())
        names << st->Value(0).toString();
    return names;
}

class TextCollationStampTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        inst_ = std::make_unique<Installation>(dir_.path() + QStringLiteral("/data"));
        InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.FillSample = false;
        inst_->Ensure(options);
        contactFile_ = inst_->FilePath(QStringLiteral("rlContact"));
    }
    void addContacts(const QStringList& names) {
        Connection c(*inst_, QStringLiteral("rlContact"));
        int ident = 1;
        for (const QString& name : names)
            c.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (:Ident, :Surname)"),
                      {Param{QStringLiteral("Ident"), ident++}, Param{QStringLiteral("Surname"), name}});
    }
    // Makes rlContact look as an engine before stamps and sort indexes left it.
    void makeOldFormat() {
        RawFile f(contactFile_);
        for (const QString& index : Schema::SortIndexes())
            f.exec(QStringLiteral("DROP INDEX %1").arg(index).toUtf8().constData());
        f.exec("DROP TABLE cvx_EngineInfo");
    }

    QTemporaryDir dir_;
    std::unique_ptr<Installation> inst_;
    QString contactFile_;
};

TEST_F(TextCollationStampTest, SortedGridOrdersWalkAnIndexInsteadOfSortingTheTable) {
    Connection c(*inst_, QStringLiteral("rlContact"));
    struct Case {
        const char* sql;
        const char* index;
    };
    const Case cases[] = {
        {"SELECT * FROM Contact ORDER BY Ident", "CONTACT_Ident_Order"},
        {"SELECT * FROM Contact ORDER BY Ident DESC", "CONTACT_Ident_Order"},
        {"SELECT Firstname, Surname FROM Contact ORDER BY Surname, Firstname", "CONTACT_Surname_Order"},
        {"SELECT Mobile FROM Contact WHERE NOT Mobile IS NULL AND Mobile <> '' ORDER BY Surname",
         "CONTACT_Surname_Order"},
        {"SELECT * FROM Contact ORDER BY Surname DESC", "CONTACT_Surname_Order"},
        {"SELECT Company, Phone FROM Contact WHERE NOT Company IS NULL ORDER BY Company",
         "CONTACT_Company_Order"},
    };
    for (const Case& k : cases) {
        const QByteArray sql =
            "EXPLAIN QUERY PLAN " + SqlTranslator::Translate(QString::fromUtf8(k.sql)).Utf8();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(c.Handle(), sql.constData(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(c.Handle());
        QString plan;
        while (sqlite3_step(st) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "; ";
        sqlite3_finalize(st);
        EXPECT_TRUE(plan.contains(QLatin1String(k.index))) << k.sql << " -> " << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE"))) << k.sql << " -> " << plan.toStdString();
    }
}

TEST_F(TextCollationStampTest, OlderDatabaseGetsTheSortIndexesAndTheStampWhenOpened) {
    addContacts(
        {QStringLiteral("smith"), QStringLiteral("Jones"), QStringLiteral("Élan"), QStringLiteral("adams")});
    makeOldFormat();
    EXPECT_TRUE(TextCollationStamp::Stored(RawFile(contactFile_).db).isEmpty());
    inst_->Ensure(corvane::test::WithShippedContent());
    RawFile f(contactFile_);
    EXPECT_EQ(f.indexes(),
              (QStringList{"CONTACT_Company_Order", "CONTACT_Ident_Order", "CONTACT_Surname_Order"}));
    EXPECT_EQ(TextCollationStamp::Stored(f.db), TextCollationIdentity(TextCollationLocale()));
    EXPECT_EQ(f.integrity(), QStringLiteral("ok"));
    Connection c(*inst_, QStringLiteral("rlContact"));
    EXPECT_EQ(surnames(c), (QStringList{"adams", "Élan", "Jones", "smith"}));
}

TEST_F(TextCollationStampTest, IndexBuiltUnderAnotherOrderIsRebuiltWhenTheStampDiffers) {
    addContacts({QStringLiteral("Baker"), QStringLiteral("adams"), QStringLiteral("Carter")});
    {
        // The index sorted by another order (here reversed) and a stamp this machine does not
        // give: a collation library that changed under the file.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(contactFile_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        RegisterSqlFunctions(db);
        sqlite3_create_collation_v2(
            db, "cv_text", SQLITE_UTF8, nullptr,
            [](void*, int na, const void* a, int nb, const void* b) {
                return -QString::fromUtf8(static_cast<const char*>(a), na)
                            .compare(QString::fromUtf8(static_cast<const char*>(b), nb), Qt::CaseInsensitive);
            },
            nullptr);
        ASSERT_EQ(sqlite3_exec(db,
                               "REINDEX cv_text; UPDATE cvx_EngineInfo SET Value = 'cv_text 1;en_US;0' "
                               "WHERE Name = 'TextCollation'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    EXPECT_NE(RawFile(contactFile_).integrity(), QStringLiteral("ok")) << "the fixture must break the index";
    inst_->Ensure(corvane::test::WithShippedContent());
    RawFile f(contactFile_);
    EXPECT_EQ(f.integrity(), QStringLiteral("ok"));
    EXPECT_EQ(TextCollationStamp::Stored(f.db), TextCollationIdentity(QStringLiteral("en_US")));
    Connection c(*inst_, QStringLiteral("rlContact"));
    EXPECT_EQ(surnames(c), (QStringList{"adams", "Baker", "Carter"}));
}

TEST_F(TextCollationStampTest, EveryConnectionSortsInTheLocaleTheFileWasStampedWith) {
    // Swedish places Ö after Z; the process runs in English, where Ö sorts with O.
    addContacts({QStringLiteral("Zetterberg"), QStringLiteral("Östberg"), QStringLiteral("Olsen")});
    {
        RawFile f(contactFile_);
        RegisterTextCollation(f.db, QStringLiteral("sv_SE"));
        f.exec("REINDEX cv_text");
        TextCollationStamp::Write(f.db, QStringLiteral("sv_SE"));
    }
    inst_->Ensure(corvane::test::WithShippedContent()); // up to date: no rebuild in the process's own locale
    EXPECT_EQ(TextCollationStamp::LocaleOf(TextCollationStamp::Stored(RawFile(contactFile_).db)), "sv_SE");
    Connection c(*inst_, QStringLiteral("rlContact"));
    EXPECT_EQ(surnames(c), (QStringList{"Olsen", "Zetterberg", "Östberg"}));
    // Writes through the engine keep the Swedish index sound.
    c.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (4, 'Ödman')"));
    c.Execute(QStringLiteral("UPDATE Contact SET SURNAME = 'Oak' WHERE SURNAME = 'Olsen'"));
    EXPECT_EQ(surnames(c), (QStringList{"Oak", "Zetterberg", "Ödman", "Östberg"}));
    EXPECT_EQ(RawFile(contactFile_).integrity(), QStringLiteral("ok"));
}

TEST_F(TextCollationStampTest, TwoProcessesUpgradingAtOnceLeaveOneSoundDatabase) {
    addContacts({QStringLiteral("Nguyen"), QStringLiteral("brown")});
    makeOldFormat();
    const QString folder = inst_->DataFolder();
    EXPECT_EQ(ExitCodesOfChildren(2,
                                  [&] {
                                      Installation(folder).Ensure(corvane::test::WithShippedContent());
                                      return 0;
                                  }),
              (std::vector<int>{0, 0}));
    RawFile f(contactFile_);
    EXPECT_EQ(f.indexes().size(), 3);
    EXPECT_EQ(f.integrity(), QStringLiteral("ok"));
    EXPECT_FALSE(TextCollationStamp::Stored(f.db).isEmpty());
}

TEST_F(TextCollationStampTest, PlainSqliteWithoutTheCollationReadsButCannotWriteContacts) {
    addContacts({QStringLiteral("Reader")});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(contactFile_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SURNAME FROM CONTACT ORDER BY SURNAME", -1, &st, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    sqlite3_finalize(st);
    char* err = nullptr;
    EXPECT_NE(
        sqlite3_exec(db, "INSERT INTO CONTACT (Ident, SURNAME) VALUES (2, 'Writer')", nullptr, nullptr, &err),
        SQLITE_OK);
    EXPECT_NE(QString::fromUtf8(err ? err : "").indexOf(QLatin1String("cv_text")), -1);
    sqlite3_free(err);
    sqlite3_close_v2(db);
    EXPECT_EQ(RawFile(contactFile_).integrity(), QStringLiteral("ok"));
}

} // namespace
