// The engine on real SQLite files: every SQL form the programs write, the errors with their
// places, scripts and transactions, table passwords and the safety rules.
#include "Rosterly/content/InstallationContent.h"
#include "tests/platform/dbengine/EngineFixture.h"

#include "platform/dbengine/MultiFileCommit.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/SqlTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

using namespace corvane;
using namespace corvane::dbengine;
using corvane::test::EngineFixture;

namespace {

// Builds a FieldInfo for CreateMemTable. Size stays 0 unless given, which the calls here do for
// kinds without a length, such as Integer, Memo, Boolean and SmallInt.
FieldInfo field(const char* name, FieldKind kind, int size = 0) {
    FieldInfo f;
    f.Name = QString::fromLatin1(name);
    f.Kind = kind;
    f.Size = size;
    return f;
}

// One dialect form. Expected holds each result row as the fixture's rows() renders it, with
// columns joined by '|' and null written as NULL, in the order the query returns them.
struct Case {
    const char* Name;
    const char* Sql;
    QStringList Expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// Runs each kDialect row against the fixture's database; the fixture supplies db_, rows() and
// errorOf().
class DialectTest : public EngineFixture, public ::testing::WithParamInterface<Case> {};

// Each row: a form the programs write, and what it must give on the fixture's four contacts.
const Case kDialect[] = {
    {"QuotedAliasAndOrderByIt",
     "SELECT SURNAME AS \"Display Name\" FROM Contact ORDER BY \"Display Name\" DESC",
     {"Zeta", "Smith", "jones", "Élan"}},
    {"OrderByTextIgnoresCaseAndFollowsLocale",
     "SELECT SURNAME FROM Contact ORDER BY Surname",
     {"Élan", "jones", "Smith", "Zeta"}},
    {"OrderByColumnNumberAndNumbersStayNumeric",
     "SELECT Ident * 10 AS n FROM Contact ORDER BY 1 DESC",
     {"40", "30", "20", "10"}},
    {"EveryOrderTermSortsText",
     "SELECT SURNAME FROM Contact ORDER BY ABS(USER_TAG) DESC, SURNAME",
     {"Smith", "Élan", "jones", "Zeta"}},
    {"EqualityStaysExact", "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'smith'", {"0"}},
    {"CommonTablesFromAContactDatabase",
     "SELECT COUNT(*) > 5 FROM rlCommon.AddressFormats A JOIN rlCommon.LabelSheetDefinitions L ON L.ID = 1",
     {"1"}},
    {"DerivedTableWithAlias",
     "SELECT d.n FROM (SELECT SURNAME AS n FROM Contact WHERE Ident = 3) AS d",
     {"Zeta"}},
    {"InSubSelect",
     "SELECT SURNAME FROM Contact WHERE SeqNo IN (SELECT SeqNo FROM Contact WHERE Ident < 3) ORDER BY Ident",
     {"Smith", "jones"}},
    {"GroupByWithAggregates",
     "SELECT COALESCE(COUNTRY, '-'), COUNT(*) FROM Contact GROUP BY COUNTRY ORDER BY 1",
     {"-|1", "AUSTRALIA|1", "FRANCE|1", "Germany|1"}},
    {"UnicodeUpperAndLower",
     "SELECT UPPER('straße'), LOWER('ÉTÉ'), UPPER(SURNAME) FROM Contact WHERE Ident = 4",
     {"STRASSE|été|ÉLAN"}},
    {"TrimAndCoalesce", "SELECT '[' || TRIM('  a b  ') || ']', COALESCE(NULL, NULL, 'x')", {"[a b]|x"}},
    {"MinMaxOverBooleansAndMemos",
     "SELECT MAX(USER_TAG), MIN(USER_TAG), MAX(NOTES), MIN(NOTES) FROM Contact",
     {"1|0|beta|alpha"}},
    {"MaxOverNoRowsIsNull",
     "SELECT MAX(Ident) AS MaxIdent, MIN(Ident) FROM Contact WHERE False",
     {"NULL|NULL"}},
    {"ListJoinsNonNullValues",
     "SELECT LIST(NOTES) FROM (SELECT NOTES FROM Contact ORDER BY Ident)",
     {"alpha,beta"}},
    {"ListOverNoRowsIsNull", "SELECT LIST(NOTES) FROM Contact WHERE False", {"NULL"}},
    {"CastListToClob",
     "SELECT CAST(LIST(FIRSTNAME) AS CLOB) AS EmailList FROM (SELECT FIRSTNAME FROM Contact ORDER BY Ident)",
     {"John,mary,Zoe,Ève"}},
    {"CastToVarcharTruncates",
     "SELECT CAST(SURNAME AS VARCHAR(3)), CAST('Élan SA' AS VARCHAR(2)), CAST(NULL AS VARCHAR(3))"
     " FROM Contact WHERE Ident = 1",
     {"Smi|Él|NULL"}},
    {"CastToBooleanIsStrict",
     "SELECT CAST('True' AS BOOLEAN), CAST('f' AS BOOLEAN), CAST(' Yes ' AS BOOLEAN), CAST('no' AS BOOLEAN), "
     "CAST(1 AS BOOLEAN), CAST('0' AS BOOLEAN), CAST(NULL AS BOOLEAN)",
     {"true|false|true|false|true|false|NULL"}},
    {"LikeIsCaseSensitive", "SELECT SURNAME FROM Contact WHERE SURNAME LIKE 'J%' OR SURNAME LIKE 's%'", {}},
    {"LikeMatchesExactCase",
     "SELECT SURNAME FROM Contact WHERE SURNAME LIKE 'j%' OR SURNAME LIKE '%mit%'",
     {"Smith", "jones"}},
    {"LikeIgnoreCase",
     "SELECT SURNAME FROM Contact WHERE (Surname LIKE '%J%' IGNORE CASE) OR (Company LIKE '%STRAßE%' IGNORE "
     "CASE) OR "
     "(Surname LIKE 'élan' IGNORE CASE) ORDER BY Ident",
     {"jones", "Zeta", "Élan"}},
    {"NotLikeIgnoreCase", "SELECT COUNT(*) FROM Contact WHERE NOT SURNAME LIKE 'SMITH' IGNORE CASE", {"3"}},
    {"BooleanLiteralsAsConditions", "SELECT SURNAME FROM Contact WHERE USER_TAG = True AND True", {"Smith"}},
    {"WhereFalse", "SELECT SURNAME FROM Contact WHERE False", {}},
    {"IsNullAndNotIsNull",
     "SELECT COUNT(*), (SELECT COUNT(*) FROM Contact WHERE NOT MOBILE IS NULL) FROM Contact "
     "WHERE COUNTRY IS NULL",
     {"1|2"}},
    {"NotEqualToEmptyText",
     "SELECT SURNAME FROM Contact WHERE COMPANY <> '' ORDER BY Ident",
     {"Zeta", "Élan"}},
    {"NullCountryMatchesEmptyAddressFormat",
     "SELECT C.SURNAME FROM Contact C JOIN rlCommon.AddressFormats A ON "
     "COALESCE(UPPER(TRIM(C.Country)),'') = COALESCE(UPPER(TRIM(A.Country)),'')\r\nWHERE A.Country = ''",
     {"jones"}},
    {"LoneCarriageReturnEndsComment", "SELECT SURNAME -- the name\rFROM Contact WHERE Ident = 1", {"Smith"}},
    {"BlockCommentsAreBlanks", "SELECT /* a ; b */ SURNAME FROM Contact WHERE Ident = 2", {"jones"}},
};

// The query text goes into the failure message, so a broken form can be read at once.
TEST_P(DialectTest, GivesTheProgramsAnswer) {
    const Case& c = GetParam();
    EXPECT_EQ(rows(QString::fromUtf8(c.Sql)), c.Expected) << c.Sql;
}

// Test names come from Case::Name, so each name must stay unique and made only of letters and
// digits for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(Forms, DialectTest, ::testing::ValuesIn(kDialect),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.Name); });

// ---- errors with their places -------------------------------------------------------------

struct ErrorCase {
    const char* Name;
    const char* Sql;
    const char* Prefix; // the message must start with it
    // The error code expected beside the message, for example TableNotFound for an unknown table
    // rather than the general SqlError.
    int Code;
};

// Prints an error case by its name, as the PrintTo for Case does.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each row gives a bad statement, the start of the message it must raise and its code. Line and
// Pos are one-based and count characters of the text as given, not of any rewritten form.
class ErrorPlaceTest : public EngineFixture, public ::testing::WithParamInterface<ErrorCase> {};

const ErrorCase kErrors[] = {
    {"UnknownColumnOnSecondLine", "SELECT SeqNo,\r\n  Surnme FROM Contact",
     "Line 2 Pos 3: no such column: Surnme", nxErrorCodes::SqlError},
    {"SyntaxErrorAfterLoneCR", "SELECT *\rFROM Contact\rWHERE SeqNo = = 1", "Line 3 Pos 15: near \"=\"",
     nxErrorCodes::SqlError},
    {"ColumnsCountCharactersNotBytes", "SELECT 'éé€', Nope FROM Contact",
     "Line 1 Pos 15: no such column: Nope", nxErrorCodes::SqlError},
    {"PlaceAfterRewrittenText", "SELECT CAST(SURNAME AS VARCHAR(2)),\nCAST(x AS BOOLEAN) FROM Contact",
     "Line 2 Pos 6: no such column: x", nxErrorCodes::SqlError},
    {"UnknownTableFoundByName", "SELECT *\nFROM Contacts", "Line 2 Pos 6: no such table: Contacts",
     nxErrorCodes::TableNotFound},
    {"MisspeltQuotedAliasIsNoString", "SELECT SURNAME AS \"Sur\" FROM Contact\nORDER BY \"Sur \"",
     "Line 2 Pos 10:", nxErrorCodes::SqlError},
    {"PlainColumnBesideGroupBy", "SELECT COUNTRY, SURNAME, COUNT(*)\nFROM Contact GROUP BY COUNTRY",
     "Line 1 Pos 17: SURNAME must be grouped", nxErrorCodes::SqlError},
    {"IgnoreCaseWithoutLike", "SELECT 1 FROM Contact WHERE SURNAME = 'x' IGNORE CASE",
     "Line 1 Pos 43: IGNORE CASE", nxErrorCodes::SqlError},
    {"SecondStatementOutsideScriptMode", "UPDATE Contact SET NOTES = 'x';\r\nDELETE FROM Contact",
     "Line 2 Pos 1: Only one statement", nxErrorCodes::SqlError},
    {"UnterminatedString", "SELECT 'abc FROM Contact", "Line 1 Pos 8: unterminated string",
     nxErrorCodes::SqlError},
    {"StrictBooleanRefusesJunk", "SELECT CAST('junk' AS BOOLEAN)", "'junk' is not a valid BOOLEAN value",
     nxErrorCodes::SqlError},
    {"AttachRefused", "ATTACH DATABASE '/tmp/x.db' AS x", "ATTACH is not allowed",
     nxErrorCodes::AccessDenied},
    {"DetachRefused", "DETACH DATABASE rlCommon", "DETACH is not allowed", nxErrorCodes::AccessDenied},
    {"WritablePragmaRefused", "PRAGMA journal_mode = DELETE", "PRAGMA journal_mode is not allowed",
     nxErrorCodes::AccessDenied},
    {"PragmaWithValueRefused", "PRAGMA rlCommon.user_version = 7", "PRAGMA user_version is not allowed",
     nxErrorCodes::AccessDenied},
    {"ExtensionLoadingRefused", "SELECT load_extension('/tmp/evil.so')",
     "Line 1 Pos 8: The function load_extension is not allowed", nxErrorCodes::AccessDenied},
    {"VacuumIntoRefused", "VACUUM INTO '/tmp/copy.db'", "Line 1 Pos 8: VACUUM INTO is not allowed",
     nxErrorCodes::SqlError},
    {"EngineTablesHidden", "SELECT * FROM cvx_TablePasswords",
     "The table cvx_TablePasswords is the engine's own", nxErrorCodes::AccessDenied},
};

// Every error must leave no transaction open and the four fixture contacts untouched, so a refused
// statement never costs the session its state.
TEST_P(ErrorPlaceTest, NamesThePlaceAndLeavesTheConnectionUsable) {
    const ErrorCase& c = GetParam();
    int code = 0;
    const QString message = errorOf(QString::fromUtf8(c.Sql), &code);
    // Only the start of the message is compared, so the engine may add detail after the place.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.Prefix))) << message.toStdString();
    EXPECT_EQ(code, c.Code) << message.toStdString();
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"4"});
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorPlaceTest, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) {
                             // Names each instance after its case, as for the Forms suite.
                             return std::string(i.param.Name);
                         });

// ---- statements that change data ----------------------------------------------------------

TEST_F(EngineFixture, UpdateSetsAPerRowExpressionAndCountsRows) {
    // Lone CRs separate the clauses. Three contacts have a country, so three rows change.
    const ExecResult r = db_->Execute(
        QStringLiteral("UPDATE Contact\rSET Notes = UPPER(Surname) || '!'\rWHERE NOT Country IS NULL"));
    EXPECT_EQ(r.RowsAffected, 3);
    // Contact 2 has no country and keeps its null note. The others get their surname in capitals,
    // É included, followed by '!'.
    EXPECT_EQ(rows(QStringLiteral("SELECT NOTES FROM Contact ORDER BY Ident")),
              (QStringList{"SMITH!", "NULL", "ZETA!", "ÉLAN!"}));
}

TEST_F(EngineFixture, InsertSelectInBracketsWithRepeatedParameter) {
    // A memory table feeds the bracketed INSERT ... SELECT; the parameter picks its rows with S1 0
    // and 1.
    db_->CreateMemTable(QStringLiteral("SourceTable"),
                        {field("S1", FieldKind::Integer), field("F0", FieldKind::String, 40)});
    db_->InsertRow(QStringLiteral("SourceTable"),
                   {{QStringLiteral("S1"), 0}, {QStringLiteral("F0"), QStringLiteral("Nguyen")}});
    db_->InsertRow(QStringLiteral("SourceTable"),
                   {{QStringLiteral("S1"), 1}, {QStringLiteral("F0"), QStringLiteral("Walker")}});
    const QString sql =
        QStringLiteral("INSERT INTO Contact\r\n(Ident,SURNAME)\r\n(SELECT\r\n5+:SeqNo AS Ident,\r\n"
                       "CAST(F0 AS VARCHAR(40)) AS SURNAME\r\nFROM SourceTable WHERE S1 = :seqno)");
    // :SeqNo and :seqno are one parameter. Names compare without case, and ParamNames lists the
    // parameter once, spelt as first written.
    auto st = db_->Prepare(sql);
    EXPECT_EQ(st->ParamNames(), QStringList{"SeqNo"});
    // The statement is prepared once and bound again for each row. Next runs the insert, and Ident
    // is 5 + row, giving 5 and 6.
    for (int row = 0; row < 2; ++row) {
        st->Bind({{QStringLiteral("SeqNo"), row}});
        st->Next();
        EXPECT_EQ(st->RowsAffected(), 1);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident, SURNAME FROM Contact WHERE Ident > 4 ORDER BY Ident")),
              (QStringList{"5|Nguyen", "6|Walker"}));
}

TEST_F(EngineFixture, ScriptBetweenStartTransactionAndCommitRunsAsAWhole) {
    const ExecResult r = db_->ExecuteScript(
        QStringLiteral("START TRANSACTION;\r\n\r\nUPDATE Contact\rSET User_Tag=True\r\n;"
                       "\r\nUPDATE Contact SET Notes = 'x' WHERE Ident = 2;\r\nCOMMIT;\r\n"));
    // RowsAffected adds up all the statements: four contacts tagged plus one note set makes 5.
    EXPECT_EQ(r.RowsAffected, 5);
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE USER_TAG")), QStringList{"4"});
}

// Each script must fail with a placed message, and must leave no row noted 'lost' and no
// transaction open.
TEST_F(EngineFixture, FailingScriptRollsBackWhatItBegan) {
    const QStringList scripts = {
        // with an explicit transaction
        QStringLiteral("START TRANSACTION;\r\nUPDATE Contact SET Notes = 'lost';\r\nUPDATE Contact SET Nope "
                       "= 1;\r\nCOMMIT;"),
        // without one: the whole script is one transaction
        QStringLiteral(
            "UPDATE Contact SET Notes = 'lost';\r\nINSERT INTO Expressions (Identifier) VALUES ('x');"),
    };
    for (const QString& script : scripts) {
        try {
            db_->ExecuteScript(script);
            // Reaching this line means the script ran through, which is itself the failure.
            ADD_FAILURE() << "script ran: " << script.toStdString();
        } catch (const EnxDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Line "))) << e.Message().toStdString();
        }
        EXPECT_FALSE(db_->InTransaction());
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Notes = 'lost'")),
                  QStringList{"0"});
    }
    // The place of a failure in a later statement counts on the whole text.
    try {
        db_->ExecuteScript(
            QStringLiteral("UPDATE Contact SET Notes = 'a';\r\nUPDATE Contact\r\nSET Nope = 1;"));
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Line 3 Pos 5: no such column: Nope")))
            << e.Message().toStdString();
    }
}

// A script that fails inside a transaction the session opened undoes its own update but not the
// one made before it. The session's transaction stays open for Commit.
TEST_F(EngineFixture, ScriptInsideTheSessionsTransactionRollsBackOnlyItself) {
    db_->StartTransaction();
    db_->Execute(QStringLiteral("UPDATE Contact SET Notes = 'kept' WHERE Ident = 1"));
    EXPECT_THROW(
        db_->ExecuteScript(QStringLiteral("START TRANSACTION;\r\nUPDATE Contact SET Notes = 'lost';\r\n"
                                          "SELECT Nope FROM Contact;\r\nCOMMIT;")),
        EnxDatabaseError);
    // The session's transaction must outlive the failed script.
    EXPECT_TRUE(db_->InTransaction());
    db_->Commit();
    // Only contact 1 carries 'kept', and no row shows 'lost'.
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident, NOTES FROM Contact WHERE Notes IN ('kept', 'lost')")),
              QStringList{"1|kept"});
}

// Commit and Rollback each need an open transaction, and a second StartTransaction is refused
// rather than nested.
TEST_F(EngineFixture, TransactionsDoNotNestAndNeedOneOpen) {
    EXPECT_THROW(db_->Commit(), EnxDatabaseError);
    EXPECT_THROW(db_->Rollback(), EnxDatabaseError);
    db_->StartTransaction();
    EXPECT_THROW(db_->StartTransaction(), EnxDatabaseError);
    db_->Execute(QStringLiteral("DELETE FROM Contact"));
    // Rollback brings back all four contacts deleted inside the transaction.
    db_->Rollback();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"4"});
}

// The ReadOnly statement option refuses every write form, BEGIN and CREATE included, with the
// ReadOnly code.
TEST_F(EngineFixture, ReadOnlyQueriesCannotWrite) {
    StatementOptions ro;
    ro.ReadOnly = true;
    for (const char* sql : {"UPDATE Contact SET Notes = 'x'", "DELETE FROM Contact", "BEGIN",
                            "CREATE TABLE t (a INTEGER)", "INSERT INTO Contact (Ident) VALUES (9)"}) {
        int code = 0;
        // errorOf collects the code here; the message itself is not checked.
        errorOf(QString::fromUtf8(sql), &code, ro);
        EXPECT_EQ(code, nxErrorCodes::ReadOnly) << sql;
    }
    // A script under the same option is refused even though its first statement only reads, and it
    // leaves no transaction open.
    EXPECT_THROW(db_->ExecuteScript(QStringLiteral("SELECT 1; UPDATE Contact SET Notes = 'x';"), {}, ro),
                 EnxDatabaseError);
    EXPECT_FALSE(db_->InTransaction());
    // Reading under the read-only option still works, and no note became 'x'.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Notes = 'x'"), {}, ro),
              QStringList{"0"});
}

// ---- filters, parameters, values ----------------------------------------------------------

TEST_F(EngineFixture, FilterRunsOverTheResultKeepingItsOrder) {
    // Filter is a condition checked on each result row after the query has run, so the query's own
    // order is kept.
    StatementOptions f;
    f.Filter = QStringLiteral("SURNAME LIKE '%E%' IGNORE CASE");
    // Sorting by Ident descending gives contacts 3 and 2. The surname starting with É is not
    // matched, because É is a different letter from E in either case.
    EXPECT_EQ(rows(QStringLiteral("SELECT SURNAME FROM Contact ORDER BY Ident DESC"), {}, f),
              (QStringList{"Zeta", "jones"}));
    f.Filter = QStringLiteral("SeqNo=-1");
    // A filter that matches nothing gives an empty result, not an error.
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM Contact"), {}, f).isEmpty());
    f.Filter = QStringLiteral("Surname = = 1");
    // A bad filter is reported with the prefix "Filter:" and a place counted inside the filter
    // text: the second '=' of "Surname = = 1" is character 11.
    const QString message = errorOf(QStringLiteral("SELECT * FROM Contact"), nullptr, f);
    EXPECT_TRUE(message.startsWith(QLatin1String("Filter: Line 1 Pos 11: near \"=\"")))
        << message.toStdString();
}

TEST_F(EngineFixture, TablesOpenInIndexOrderWithKeysAndSimpleFilters) {
    // OpenTable takes the table, an index name and a filter. Here an empty filter is given, and
    // rows come back in the order of the named index.
    auto st =
        db_->OpenTable({QStringLiteral("rlCommon.SMSProfiles"), QStringLiteral("ByProfileName"), QString()});
    QStringList names;
    // Every row has a positive key. Names are gathered from the second column in the order the
    // index delivers them.
    while (st->Next()) {
        EXPECT_GT(st->Key(), 0);
        names << st->Value(1).toString();
    }
    // Sorting a copy with CompareText must give the same list, which shows the index delivers rows
    // in that order.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return CompareText(a, b) < 0; });
    EXPECT_EQ(names, sorted);
    // At least three profiles are expected in the common database.
    EXPECT_GE(names.size(), 3);

    // A filter without an index: only rows where UserMaintenance is true come back, and ids 4, 5
    // and 9 must be among them.
    auto maint = db_->OpenTable(
        {QStringLiteral("rlCommon.MaintenanceSQL"), QString(), QStringLiteral("UserMaintenance=True")});
    QList<qlonglong> ids;
    while (maint->Next()) {
        ids << maint->Value(0).toLongLong();
    }
    EXPECT_TRUE(ids.contains(4) && ids.contains(5) && ids.contains(9));
    // An unknown index or an unknown table throws instead of opening anything.
    EXPECT_THROW(db_->OpenTable({QStringLiteral("Contact"), QStringLiteral("NoSuchIndex"), QString()}),
                 EnxDatabaseError);
    EXPECT_THROW(db_->OpenTable({QStringLiteral("NoSuchTable"), QString(), QString()}), EnxDatabaseError);
}

TEST_F(EngineFixture, ValuesKeepTheirKindsAndNulCharacters) {
    // fromUtf8 with an explicit length of 3 keeps the NUL between a and b.
    const QString withNul = QString::fromUtf8("a\0b", 3);
    const RowKey key = db_->InsertRow(QStringLiteral("Contact"), {{QStringLiteral("Ident"), 9},
                                                                  {QStringLiteral("NOTES"), withNul},
                                                                  {QStringLiteral("USER_TAG"), true}});
    const QVector<QVariant> row = db_->ReadRow(QStringLiteral("Contact"), key);
    // DescribeTable finds the table whatever the letter case. The lambda maps field names to
    // ReadRow positions by the order of info.Fields, matching names without case.
    const TableInfo info = db_->DescribeTable(QStringLiteral("contact"));
    auto field = [&](const char* name) {
        for (int i = 0; i < info.Fields.size(); ++i) {
            if (info.Fields[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                return row.at(i);
            }
        }
        // An unknown name gives a null QVariant, which would fail the checks below.
        return QVariant();
    };
    EXPECT_EQ(field("NOTES").toString(), withNul);
    EXPECT_EQ(field("NOTES").toString().size(), 3);
    // A Boolean field comes back as bool and the auto-increment key as qlonglong, not as plain
    // integers or text.
    EXPECT_EQ(field("USER_TAG").typeId(), QMetaType::Bool);
    EXPECT_EQ(field("SeqNo").typeId(), QMetaType::LongLong);
    // SURNAME was not given, so it is stored as null.
    EXPECT_TRUE(field("SURNAME").isNull());
    // A parameter holding NUL matches exactly that text.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Ident FROM Contact WHERE NOTES = :n"), {{QStringLiteral("N"), withNul}}),
        QStringList{"9"});
}

TEST_F(EngineFixture, ResultColumnsMayRepeatANameAndTakeTheirAliases) {
    // Two stars repeat every column. ORDER BY Surname sorts without case, so the É surname comes
    // first.
    auto st = db_->Prepare(QStringLiteral("SELECT *,* FROM Contact\r\nORDER BY Surname, Company"));
    const int n = db_->DescribeTable(QStringLiteral("Contact")).Fields.size();
    // The result has 2 * n columns, where n is the table's field count.
    ASSERT_EQ(st->Columns().size(), 2 * n);
    // Repeated columns keep the same name rather than being renamed to be unique.
    EXPECT_EQ(st->Columns()[0].Name, st->Columns()[n].Name);
    // The first field is the auto-increment key.
    EXPECT_EQ(st->Columns()[0].Kind, FieldKind::AutoInc);
    ASSERT_TRUE(st->Next());
    EXPECT_EQ(st->Value(3), QVariant(QStringLiteral("Élan"))); // SURNAME, first in the sort
    auto aliased =
        db_->Prepare(QStringLiteral("SELECT SURNAME AS \"Display Name\", Ident AS MaxIdent FROM Contact"));
    EXPECT_EQ(aliased->Columns()[0].Name, QStringLiteral("Display Name"));
    EXPECT_EQ(aliased->Columns()[0].Kind, FieldKind::String);
    // An aliased column keeps the kind, and the size of 40, of the field it comes from.
    EXPECT_EQ(aliased->Columns()[0].Size, 40);
    EXPECT_EQ(aliased->Columns()[1].Name, QStringLiteral("MaxIdent"));
}

TEST_F(EngineFixture, CastColumnsCarryTheKindTheyCastTo) {
    // The query reads contact 2 only: its country is null, so the first value is true, and the
    // VARCHAR(3) cast keeps its surname's first three letters.
    auto st = db_->Prepare(
        QStringLiteral("SELECT CAST(COUNTRY IS NULL AS BOOLEAN) AS Result1, CAST(SURNAME AS "
                       "VARCHAR(3)), CAST(NOTES AS CLOB) n, MAX(Ident) FROM Contact WHERE Ident = 2"));
    ASSERT_EQ(st->Columns().size(), 4);
    EXPECT_EQ(st->Columns()[0].Kind, FieldKind::Boolean);
    EXPECT_EQ(st->Columns()[1].Kind, FieldKind::String);
    EXPECT_EQ(st->Columns()[1].Size, 3);
    // A cast without an alias is named by its expression text as written.
    EXPECT_EQ(st->Columns()[1].Name, QStringLiteral("CAST(SURNAME AS VARCHAR(3))"));
    // A CLOB cast gives the Memo kind.
    EXPECT_EQ(st->Columns()[2].Kind, FieldKind::Memo);
    // An aggregate's kind is not derived, so MAX(Ident) reports Unknown.
    EXPECT_EQ(st->Columns()[3].Kind, FieldKind::Unknown);
    ASSERT_TRUE(st->Next());
    EXPECT_EQ(st->Value(0), QVariant(true));
    EXPECT_EQ(st->Value(1), QVariant(QStringLiteral("jon")));
}

TEST_F(EngineFixture, SchemaMetadataDescribesFieldsAndIndexes) {
    // LabelDesign is protected, so the password must be added before the table can be described.
    db_->AddPassword(test::kTablePassword);
    const TableInfo design = db_->DescribeTable(QStringLiteral("LabelDesign"));
    EXPECT_TRUE(design.Protected);
    // The design table has eleven fields; positions 0, 1, 3 and 7 are checked.
    ASSERT_EQ(design.Fields.size(), 11);
    EXPECT_EQ(design.Fields[0].Name, QStringLiteral("LabelDesignID"));
    EXPECT_EQ(design.Fields[0].Kind, FieldKind::AutoInc);
    EXPECT_EQ(design.Fields[1].Kind, FieldKind::String);
    EXPECT_EQ(design.Fields[1].Size, 48);
    // Required means a new row cannot be stored without a value. NotNull alone does not make a
    // field required when a default fills the gap.
    EXPECT_TRUE(design.Fields[1].Required);
    EXPECT_EQ(design.Fields[3].Name, QStringLiteral("TypeID"));
    EXPECT_EQ(design.Fields[3].Kind, FieldKind::SmallInt);
    EXPECT_TRUE(design.Fields[3].NotNull);
    EXPECT_FALSE(design.Fields[3].Required); // its default makes a new row storable
    EXPECT_EQ(design.Fields[7].Kind, FieldKind::Boolean);
    // A new design stored with SheetID, CatID and Title alone takes the table's defaults.
    const RowKey key =
        db_->InsertRow(QStringLiteral("LabelDesign"), {{QStringLiteral("SheetID"), 1},
                                                       {QStringLiteral("CatID"), 1},
                                                       {QStringLiteral("Title"), QStringLiteral("New")}});
    // Read back by key, the fields left out hold the table's defaults at their positions, as the
    // numbers below show.
    const QVector<QVariant> stored = db_->ReadRow(QStringLiteral("LabelDesign"), key);
    EXPECT_EQ(stored[3].toInt(), 1); // TypeID
    EXPECT_EQ(stored[4].toInt(), 0); // PageOrientation
    EXPECT_EQ(stored[5].toInt(), 1); // Quantity
    EXPECT_EQ(stored[6].toInt(), 2); // PrintDirection
    EXPECT_EQ(stored[7], QVariant(false));
    EXPECT_EQ(stored[8], QVariant(false));

    // Each index lists its fields; HelpHint has an index named ShortHint over that one field.
    const TableInfo hints = db_->DescribeTable(QStringLiteral("rlCommon.HelpHint"));
    EXPECT_TRUE(std::any_of(hints.Indexes.begin(), hints.Indexes.end(), [](const IndexInfo& i) {
        return i.Name == QLatin1String("ShortHint") && i.Fields == QStringList{"ShortHint"};
    }));
    const TableInfo queries = db_->DescribeTable(QStringLiteral("ContactQueries"));
    // Fields are described in the order the table declares them.
    QStringList order;
    for (const FieldInfo& f : queries.Fields) {
        order << f.Name;
    }
    EXPECT_EQ(order, (QStringList{"ID", "CatID", "Description", "ColumnsClause", "ConditionsClause",
                                  "OrderClause", "OrderDir"}));
    // The first index listed is the primary one.
    EXPECT_TRUE(queries.Indexes.front().Primary);
}

TEST_F(EngineFixture, WritesBackCheckSizesRequiredFieldsAndKeys) {
    // Runs f and gives the error code it throws, or 0 when nothing is thrown.
    auto code = [&](auto&& f) {
        try {
            f();
        } catch (const EnxDatabaseError& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    // SURNAME holds at most 40 characters, so 41 is a constraint violation.
    EXPECT_EQ(code([&] {
                  db_->InsertRow(QStringLiteral("Contact"), {{QStringLiteral("SURNAME"), QString(41, u'x')}});
              }),
              nxErrorCodes::ConstraintViolation);
    // Expressions needs more than Identifier for a new row, so a row with Identifier alone is
    // refused.
    EXPECT_EQ(code([&] {
                  db_->InsertRow(QStringLiteral("Expressions"),
                                 {{QStringLiteral("Identifier"), QStringLiteral("x")}});
              }),
              nxErrorCodes::ConstraintViolation);
    // The database assigns SeqNo, so writing it is a ReadOnly error rather than a constraint one.
    EXPECT_EQ(code([&] {
                  db_->InsertRow(QStringLiteral("Contact"), {{QStringLiteral("SeqNo"), 77}});
              }),
              nxErrorCodes::ReadOnly);
    // A boolean field accepts no text such as 'maybe'.
    EXPECT_EQ(code([&] {
                  db_->InsertRow(QStringLiteral("Contact"),
                                 {{QStringLiteral("USER_TAG"), QStringLiteral("maybe")}});
              }),
              nxErrorCodes::ConstraintViolation);
    EXPECT_EQ(code([&] {
                  db_->InsertRow(QStringLiteral("rlCommon.MaintenanceSQL"), {{QStringLiteral("ID"), 4}});
              }),
              nxErrorCodes::ConstraintViolation); // the key is taken
    EXPECT_EQ(
        code([&] {
            // Updating a key that does not exist gives RecordNotFound.
            db_->UpdateRow(QStringLiteral("Contact"), 999, {{QStringLiteral("NOTES"), QStringLiteral("x")}});
        }),
        nxErrorCodes::RecordNotFound);
    // Deleting a missing key returns false instead of throwing.
    EXPECT_FALSE(db_->DeleteRow(QStringLiteral("Contact"), 999));
    // None of the refused writes left a row behind.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"4"});
}

// ---- memory tables and databases ----------------------------------------------------------

TEST_F(EngineFixture, MemoryTablesBelongToTheirConnection) {
    // The memory table is built from FieldInfo values; Query and DataType are left unset by the
    // insert below.
    db_->CreateMemTable(QStringLiteral("QueryTable"),
                        {field("FieldName", FieldKind::String, 20), field("Query", FieldKind::Memo),
                         field("Valid", FieldKind::Boolean), field("DataType", FieldKind::SmallInt)});
    db_->InsertRow(QStringLiteral("QueryTable"), {{QStringLiteral("FieldName"), QStringLiteral("SURNAME")},
                                                  {QStringLiteral("Valid"), true}});
    // MIN over a Boolean field gives 1 for true, and MAX over a memo that is null in every row
    // gives NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT MIN(Valid) AS QueriesValid, MAX(Query) FROM QueryTable")),
              QStringList{"1|NULL"});
    // A second connection to the same database does not see this connection's memory table.
    Connection other(*installation_, QStringLiteral("rlContact"));
    EXPECT_FALSE(other.TableExists(QStringLiteral("QueryTable")));
    // Remaking drops the old rows; dropping twice is fine.
    db_->CreateMemTable(QStringLiteral("QueryTable"), {field("FieldName", FieldKind::String, 40)});
    // The remade table starts empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM QueryTable")), QStringList{"0"});
    db_->DropMemTable(QStringLiteral("QueryTable"));
    // Dropping a memory table that is already gone raises nothing.
    db_->DropMemTable(QStringLiteral("QueryTable"));
    EXPECT_FALSE(db_->TableExists(QStringLiteral("QueryTable")));
}

TEST_F(EngineFixture, ReadsNameTheTablesAndFunctionsOfAStatementWithoutRunningIt) {
    // A memory table and a view give the Reads cases a temp table and a table reached through a
    // view.
    db_->CreateMemTable(QStringLiteral("SourceTable"),
                        {field("S1", FieldKind::Integer), field("F0", FieldKind::String, 40)});
    db_->Execute(QStringLiteral("CREATE VIEW Surnames AS SELECT SURNAME FROM Contact"));
    struct Case {
        QString sql;
        QStringList tables;
        QStringList functions;
    };
    // Tables carry their schema: main for the database, temp for memory tables and rlCommon for
    // the common tables. Functions come in lower case, and a WITH name is not listed as a table.
    const QList<Case> cases = {
        {"SELECT F0 || 'x' AS Surname FROM SourceTable WHERE S1 = :SeqNo", {"temp.SourceTable"}, {}},
        {"SELECT 1 + 2, 'text'", {}, {}},
        // A table read for its rows alone, in a sub-select, in EXISTS, through a view.
        {"SELECT COUNT(*) FROM contact", {"main.contact"}, {"count"}},
        {"SELECT (SELECT MAX(Ident) FROM Contact) + 1 FROM SourceTable",
         {"main.CONTACT", "temp.SourceTable"},
         {"max"}},
        {"SELECT CASE WHEN EXISTS (SELECT 1 FROM Contact WHERE EMAIL = F0) THEN 'Duplicate' "
         "ELSE 'New' END FROM SourceTable",
         {"main.CONTACT", "temp.SourceTable"},
         {}},
        {"SELECT SURNAME FROM Surnames", {"main.CONTACT", "main.Surnames"}, {}},
        {"WITH Names AS (SELECT F0 FROM SourceTable) SELECT COUNT(*) FROM Names",
         {"temp.SourceTable"},
         {"count"}},
        {"SELECT Description FROM rlCommon.LabelSheetDefinitions", {"rlCommon.LabelSheetDefinitions"}, {}},
        {"SELECT last_insert_rowid(), Changes()", {}, {"changes", "last_insert_rowid"}},
    };
    for (const Case& c : cases) {
        // Reads only prepares the text and reports what it would read.
        StatementReads reads = db_->Reads(c.sql);
        // The case-insensitive sort only fixes the order. The comparison below still sees letter
        // case, so main.contact and main.CONTACT are told apart.
        reads.Tables.sort(Qt::CaseInsensitive);
        reads.Functions.sort();
        EXPECT_EQ(reads.Tables, c.tables)
            << c.sql.toStdString() << ": " << reads.Tables.join(", ").toStdString();
        EXPECT_EQ(reads.Functions, c.functions)
            << c.sql.toStdString() << ": " << reads.Functions.join(", ").toStdString();
    }
    // Only prepared: nothing is changed, and a bad text is refused with its place.
    db_->Reads(QStringLiteral("DELETE FROM Contact"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"4"});
    try {
        db_->Reads(QStringLiteral("SELECT\r\nNoSuchColumn FROM Contact"));
        ADD_FAILURE() << "a bad text was read";
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Line 2 Pos 1: ")) << e.Message().toStdString();
    }
    // A statement prepared afterwards is checked as ever.
    EXPECT_EQ(rows(QStringLiteral("SELECT F0 FROM SourceTable")), QStringList{});
}

TEST_F(EngineFixture, DescriptionsFollowSchemaChanges) {
    // A table made by Execute is described at once.
    db_->Execute(QStringLiteral("CREATE TABLE Extra (a INTEGER)"));
    EXPECT_EQ(db_->DescribeTable(QStringLiteral("Extra")).Fields.size(), 1);
    // A column added by a script shows up in the next description.
    db_->ExecuteScript(QStringLiteral("ALTER TABLE Extra ADD COLUMN b VARCHAR(5);"));
    EXPECT_EQ(db_->DescribeTable(QStringLiteral("Extra")).Fields.size(), 2);
    // A table made inside a transaction is described while the transaction lasts. After Rollback
    // it is unknown both to DescribeTable and to row writes.
    db_->StartTransaction();
    db_->Execute(QStringLiteral("CREATE TABLE Gone (a INTEGER)"));
    EXPECT_EQ(db_->DescribeTable(QStringLiteral("Gone")).Fields.size(), 1);
    db_->Rollback();
    EXPECT_THROW(db_->DescribeTable(QStringLiteral("Gone")), EnxDatabaseError);
    EXPECT_THROW(db_->InsertRow(QStringLiteral("Gone"), {{QStringLiteral("a"), 1}}), EnxDatabaseError);
}

// Row writes keep their statements and plans: a table made again with other fields, by any
// path, must be written as it is now, not as it was.
TEST_F(EngineFixture, KeptRowWritesFollowATableMadeAgain) {
    // The second layout swaps the names and kinds: a becomes text of three characters and b an
    // integer.
    const QVector<FieldInfo> before{field("a", FieldKind::Integer), field("b", FieldKind::String, 3)};
    const QVector<FieldInfo> after{field("b", FieldKind::Integer), field("a", FieldKind::String, 3)};
    struct Remake {
        const char* Name;
        bool Memory;
        std::function<void(const QVector<FieldInfo>&)> Make;
    };
    // Writes the CREATE TABLE T statement for a field list, with integer fields as INTEGER and all
    // others as VARCHAR(3).
    auto ddl = [](const QVector<FieldInfo>& fields) {
        QStringList cols;
        for (const FieldInfo& f : fields) {
            cols << f.Name + (f.Kind == FieldKind::Integer ? QStringLiteral(" INTEGER")
                                                           : QStringLiteral(" VARCHAR(3)"));
        }
        return QStringLiteral("CREATE TABLE T (%1)").arg(cols.join(QStringLiteral(", ")));
    };
    // T is remade in three ways: as a memory table, by Execute and by a script. The two SQL paths
    // drop T first when it exists.
    const Remake remakes[] = {
        {"MemoryTable", true,
         [&](const QVector<FieldInfo>& f) { db_->CreateMemTable(QStringLiteral("T"), f); }},
        {"Execute", false,
         [&](const QVector<FieldInfo>& f) {
             if (db_->TableExists(QStringLiteral("T"))) {
                 db_->Execute(QStringLiteral("DROP TABLE T"));
             }
             db_->Execute(ddl(f));
         }},
        {"Script", false,
         [&](const QVector<FieldInfo>& f) {
             db_->ExecuteScript(
                 (db_->TableExists(QStringLiteral("T")) ? QStringLiteral("DROP TABLE T;\n") : QString()) +
                 ddl(f) + QStringLiteral(";"));
         }},
    };
    auto code = [&](auto&& f) {
        try {
            f();
        } catch (const EnxDatabaseError& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    for (const Remake& r : remakes) {
        SCOPED_TRACE(r.Name);
        // Writes under the first layout, so whatever is held for T matches a as an integer and b
        // as text.
        r.Make(before);
        const RowKey first = db_->InsertRow(
            QStringLiteral("T"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("abc")}});
        db_->UpdateRow(QStringLiteral("T"), first, {{QStringLiteral("b"), QStringLiteral("xyz")}});
        // ReadRow gives values in the table's field order: a as qlonglong, then b.
        EXPECT_EQ(db_->ReadRow(QStringLiteral("T"), first),
                  (QVector<QVariant>{qlonglong(1), QStringLiteral("xyz")}));
        r.Make(after);
        // b now holds numbers and a three characters: the old checks would let these through.
        EXPECT_EQ(code([&] {
                      db_->InsertRow(QStringLiteral("T"), {{QStringLiteral("a"), 1},
                                                           {QStringLiteral("b"), QStringLiteral("abc")}});
                  }),
                  nxErrorCodes::ConstraintViolation);
        // a takes 'xyz', exactly three characters, and b takes the number 7.
        const RowKey key = db_->InsertRow(
            QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("xyz")}, {QStringLiteral("b"), 7}});
        EXPECT_EQ(
            code([&] {
                db_->UpdateRow(QStringLiteral("T"), key, {{QStringLiteral("b"), QStringLiteral("xyz")}});
            }),
            nxErrorCodes::ConstraintViolation);
        // An integer for b passes. The row reads back in the new order, b then a, as 8 and 'xyz'.
        db_->UpdateRow(QStringLiteral("T"), key, {{QStringLiteral("b"), 8}});
        EXPECT_EQ(db_->ReadRow(QStringLiteral("T"), key),
                  (QVector<QVariant>{qlonglong(8), QStringLiteral("xyz")}));
        EXPECT_TRUE(db_->DeleteRow(QStringLiteral("T"), key));
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM T")), QStringList{"0"});
        if (r.Memory) {
            db_->DropMemTable(QStringLiteral("T"));
        } else {
            db_->Execute(QStringLiteral("DROP TABLE T"));
        }
        // Once T is dropped, a write from before must report TableNotFound rather than reach a
        // table that is gone.
        EXPECT_EQ(code([&] {
                      db_->InsertRow(QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("x")}});
                  }),
                  nxErrorCodes::TableNotFound);
    }
}

TEST_F(EngineFixture, RowWritesBetweenPreparingAndRunningAChangeOfTableSeeTheChange) {
    // The ALTER is prepared before a row write to T and run after it.
    db_->Execute(QStringLiteral("CREATE TABLE T (a INTEGER)"));
    auto alter = db_->Prepare(QStringLiteral("ALTER TABLE T ADD COLUMN b VARCHAR(3)"));
    db_->InsertRow(QStringLiteral("T"), {{QStringLiteral("a"), 1}});
    // Running the ALTER yields no row, and the table then has two fields.
    EXPECT_FALSE(alter->Next());
    EXPECT_EQ(db_->DescribeTable(QStringLiteral("T")).Fields.size(), 2);
    // The next row write uses the new column b.
    const RowKey key = db_->InsertRow(
        QStringLiteral("T"), {{QStringLiteral("a"), 2}, {QStringLiteral("b"), QStringLiteral("two")}});
    EXPECT_EQ(db_->ReadRow(QStringLiteral("T"), key),
              (QVector<QVariant>{qlonglong(2), QStringLiteral("two")}));
}

TEST_F(EngineFixture, RowWritesAfterASwitchGoToTheNewDatabase) {
    // The same values are written before and after the switch, once into each database.
    const QVector<FieldValue> values{{QStringLiteral("Ident"), 9},
                                     {QStringLiteral("SURNAME"), QStringLiteral("Nine")}};
    const RowKey here = db_->InsertRow(QStringLiteral("Contact"), values);
    db_->UpdateRow(QStringLiteral("Contact"), here, {{QStringLiteral("NOTES"), QStringLiteral("contact")}});
    // After SwitchAlias, an unqualified Contact names the rlPrivate table, while the previous
    // database stays reachable by its alias.
    db_->SwitchAlias(QStringLiteral("rlPrivate"));
    const RowKey there = db_->InsertRow(QStringLiteral("Contact"), values);
    db_->UpdateRow(QStringLiteral("Contact"), there, {{QStringLiteral("NOTES"), QStringLiteral("private")}});
    // rlPrivate holds only the row written after the switch.
    EXPECT_EQ(rows(QStringLiteral("SELECT NOTES FROM Contact")), QStringList{"private"});
    EXPECT_EQ(rows(QStringLiteral("SELECT NOTES FROM rlContact.Contact WHERE Ident = 9")),
              QStringList{"contact"});
    // rlContact has its four contacts plus Ident 9, making 5.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM rlContact.Contact")), QStringList{"5"});
    EXPECT_TRUE(db_->DeleteRow(QStringLiteral("Contact"), there));
    // Deleting by the key from rlPrivate leaves rlContact at five rows.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM rlContact.Contact")), QStringList{"5"});
}

// A batch changes its field list from row to row; the first failing row stops it and leaves
// the rows before it (the caller's transaction decides about them).
TEST_F(EngineFixture, InsertRowsWritesEachRowsOwnFieldsAndStopsAtTheFirstFailure) {
    // Each row sets Ident. With named false, SURNAME is left out of the row's fields; otherwise it
    // is given, possibly as null.
    auto row = [](int ident, const QVariant& surname = QVariant(), bool named = true) {
        QVector<FieldValue> r{{QStringLiteral("Ident"), ident}};
        if (named) {
            r.push_back({QStringLiteral("SURNAME"), surname});
        }
        return r;
    };
    // Rows 11 and 13 both end with a null surname: one leaves the field out and the other passes a
    // null value.
    const QVector<RowKey> keys =
        db_->InsertRows(QStringLiteral("Contact"), {row(10, QStringLiteral("Ten")), row(11, {}, false),
                                                    row(12, QStringLiteral("Twelve")), row(13)});
    ASSERT_EQ(keys.size(), 4);
    // Keys come back one per row, in insertion order.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident, SURNAME FROM Contact WHERE Ident >= 10 ORDER BY Ident")),
              (QStringList{"10|Ten", "11|NULL", "12|Twelve", "13|NULL"}));
    try {
        // The second row's 41-character surname fails, so row 20 stays and row 22 is never
        // written.
        db_->InsertRows(QStringLiteral("Contact"), {row(20, QStringLiteral("a")), row(21, QString(41, u'x')),
                                                    row(22, QStringLiteral("c"))});
        ADD_FAILURE() << "a value beyond the field's size was stored";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::ConstraintViolation);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident FROM Contact WHERE Ident >= 20")), QStringList{"20"});
    // An empty batch writes nothing and gives no keys.
    EXPECT_TRUE(db_->InsertRows(QStringLiteral("Contact"), {}).isEmpty());
}

TEST_F(EngineFixture, TextRowsGoInAsTextValuesWouldAndStopAtTheFirstFailure) {
    const QStringList fields{QStringLiteral("Ident"), QStringLiteral("SURNAME"), QStringLiteral("NOTES")};
    // TextRows takes the number of values per row from the first row, then all the values in one
    // flat run.
    auto batchOf = [](const QList<QList<QByteArray>>& values) {
        TextRows batch(int(values.value(0).size()));
        for (const auto& row : values)
            for (const QByteArray& value : row)
                batch.Append(value);
        return batch;
    };
    // A string field counts characters as a QString does: 40 letters of two bytes fit, and so
    // do 20 characters written as surrogate pairs; an empty text is no value; a number in
    // another form than plain digits is read as any text given to an integer field.
    const QByteArray accents = QString(40, QChar(0xE9)).toUtf8();
    // Each emoji is one surrogate pair, two QString units, so 20 of them make 40 units, exactly
    // what the field allows.
    const QByteArray pairs = QString::fromUcs4(U"\U0001F600").repeated(20).toUtf8();
    // ' 32' and '+33' become the integers 32 and 33, an empty text becomes null, and a CRLF inside
    // a memo is kept.
    db_->InsertTextRows(QStringLiteral("Contact"), fields,
                        batchOf({{"30", "Zo\xC3\xAB", "two\r\nlines"},
                                 {"-31", "", ""},
                                 {" 32", accents, "x"},
                                 {"+33", pairs, "y"}}));
    // typeof shows that each Ident was stored as an integer, not as text.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Ident, typeof(Ident), SURNAME, NOTES FROM Contact WHERE Ident >= 30 "
                            "OR Ident = -31 ORDER BY SeqNo")),
        (QStringList{"30|integer|Zo\u00EB|two\r\nlines", "-31|integer|NULL|NULL",
                     "32|integer|" + QString::fromUtf8(accents) + "|x",
                     "33|integer|" + QString::fromUtf8(pairs) + "|y"}));

    struct Refused {
        const char* what;
        QString table;
        QStringList fields;
        QList<QList<QByteArray>> values;
        int code;
    };
    // 21 emoji are 42 units, two past SURNAME's 40.
    const QByteArray tooLong = QString::fromUcs4(U"\U0001F600").repeated(21).toUtf8();
    // Rows 40 and 43 are stored before the failing row of their batch; every other case fails on
    // its only or first row.
    const QList<Refused> refused{
        {"a string beyond its size",
         "Contact",
         {"Ident", "SURNAME"},
         {{"40", "a"}, {"41", tooLong}, {"42", "c"}},
         nxErrorCodes::ConstraintViolation},
        {"no integer", "Contact", {"Ident"}, {{"43"}, {"seven"}}, nxErrorCodes::ConstraintViolation},
        {"no boolean",
         "Contact",
         {"Ident", "USER_TAG"},
         {{"44", "maybe"}},
         nxErrorCodes::ConstraintViolation},
        {"a field the database assigns", "Contact", {"SeqNo"}, {{"77"}}, nxErrorCodes::ReadOnly},
        {"a field the table lacks", "Contact", {"Ident", "Nickname"}, {{"45", "x"}}, nxErrorCodes::SqlError},
        {"a required field left out",
         "Expressions",
         {"Identifier"},
         {{"x"}},
         nxErrorCodes::ConstraintViolation},
        {"a row short of a value", "Contact", {"Ident", "SURNAME"}, {{"46"}}, nxErrorCodes::General},
    };
    // For the row short of a value, batchOf sizes the batch from that row's single value. So two
    // field names meet rows of one value, and the call fails with General.
    for (const Refused& r : refused) {
        try {
            db_->InsertTextRows(r.table, r.fields, batchOf(r.values));
            ADD_FAILURE() << r.what << " was stored";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), r.code) << r.what;
        }
    }
    // The rows before the failing one are in (the caller's transaction decides on them).
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident FROM Contact WHERE Ident >= 40 ORDER BY Ident")),
              (QStringList{"40", "43"}));
}

TEST_F(EngineFixture, SwitchedDatabasesStillReachTheCommonTables) {
    // Aliases compare without case: RLSAMPLE switches to the database that Alias() then names
    // rlSample.
    for (const char* alias : {"rlPrivate", "RLSAMPLE"}) {
        db_->SwitchAlias(QString::fromLatin1(alias));
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) > 0 FROM rlCommon.AddressFormats WHERE Country = ''")),
                  QStringList{"1"});
    }
    EXPECT_EQ(db_->Alias(), QStringLiteral("rlSample"));
    db_->SwitchAlias(QStringLiteral("rlPrivate"));
    // rlPrivate's Contact is empty, so MAX gives NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT MAX(Ident) AS MaxIdent FROM Contact")), QStringList{"NULL"});
    // An unknown alias throws and leaves the current alias as it was.
    EXPECT_THROW(db_->SwitchAlias(QStringLiteral("rlNowhere")), EnxDatabaseError);
    EXPECT_EQ(db_->Alias(), QStringLiteral("rlPrivate"));
    // An alias written as a relative path is refused when the connection is made.
    EXPECT_THROW(Connection(*installation_, QStringLiteral("../rlContact")), EnxDatabaseError);
}

// A query run again reuses what the connection prepared for it before: it must answer as a
// query prepared anew would, whatever happened in between.
TEST_F(EngineFixture, AQueryRunAgainAnswersAsIfPreparedAnew) {
    // Running the same text with other parameters reuses what was prepared for it, yet each run
    // sees only its own bindings.
    const QString byKey = QStringLiteral("SELECT SURNAME FROM Contact WHERE Ident = :Id");
    EXPECT_EQ(rows(byKey, {{QStringLiteral("Id"), 1}}), QStringList{"Smith"});
    EXPECT_EQ(rows(byKey, {{QStringLiteral("Id"), 3}}), QStringList{"Zeta"});
    EXPECT_EQ(rows(byKey), QStringList{}) << "a parameter not given is null again";
    {
        // Two open at once: each has its own statement and its own place.
        auto first = db_->Prepare(QStringLiteral("SELECT Ident FROM Contact ORDER BY Ident"));
        // Each statement keeps its own position: the first has read two rows, the second one.
        auto second = db_->Prepare(QStringLiteral("SELECT Ident FROM Contact ORDER BY Ident"));
        ASSERT_TRUE(first->Next());
        ASSERT_TRUE(first->Next());
        ASSERT_TRUE(second->Next());
        EXPECT_EQ(first->Value(0).toInt(), 2);
        EXPECT_EQ(second->Value(0).toInt(), 1);
    }
    // Left half-read, then run again: from the first row.
    auto half = db_->Prepare(QStringLiteral("SELECT Ident FROM Contact ORDER BY Ident"));
    ASSERT_TRUE(half->Next());
    // Releasing a half-read statement lets the next run of the same text start again from the
    // first row.
    half.reset();
    EXPECT_EQ(rows(QStringLiteral("SELECT Ident FROM Contact ORDER BY Ident")),
              (QStringList{"1", "2", "3", "4"}));

    // The schema changes: the query sees the table as it is now, and a table gone is an error
    // that names it as a fresh prepare does.
    const QString extra = QStringLiteral("SELECT * FROM Extra");
    db_->Execute(QStringLiteral("CREATE TABLE Extra (A INTEGER)"));
    // Extra is empty when first read.
    EXPECT_EQ(rows(extra), QStringList{});
    db_->Execute(QStringLiteral("ALTER TABLE Extra ADD COLUMN B VARCHAR(10)"));
    db_->Execute(QStringLiteral("INSERT INTO Extra (A, B) VALUES (1, 'x')"));
    // After the ALTER, the same text gives both columns.
    EXPECT_EQ(rows(extra), QStringList{"1|x"});
    db_->Execute(QStringLiteral("DROP TABLE Extra"));
    // After the DROP, running the text again fails with a message that names Extra.
    const QString gone = errorOf(extra);
    EXPECT_TRUE(gone.contains(QLatin1String("Extra"))) << gone.toStdString();

    // Another database: the same text reads that database's table.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM Contact");
    EXPECT_EQ(rows(count), QStringList{"4"});
    // kept holds the statement prepared for rlContact across the switch. Once it is released, the
    // same text counts rlPrivate's empty Contact.
    auto kept = db_->Prepare(count); // outlives the switch
    db_->SwitchAlias(QStringLiteral("rlPrivate"));
    kept.reset();
    EXPECT_EQ(rows(count), QStringList{"0"});
}

// ---- table passwords ----------------------------------------------------------------------

TEST_F(EngineFixture, ProtectedTableNeedsItsPasswordForAnySql) {
    // Reads, writes, joins, sub-selects and names in any letter case all reach LabelDesign, and
    // every one of them needs its password.
    const QStringList reads = {
        QStringLiteral("SELECT * FROM LabelDesign"),
        QStringLiteral("SELECT COUNT(*) FROM rlSample.LabelDesign"),
        QStringLiteral("SELECT Title FROM Contact JOIN labeldesign ON 1 = 1"),
        QStringLiteral("UPDATE LabelDesign SET Title = 'x'"),
        QStringLiteral("DELETE FROM LabelDesign"),
        QStringLiteral("SELECT * FROM (SELECT * FROM LabelDesign) AS d"),
        // Names in other letter cases name the same table.
        QStringLiteral("SELECT * FROM LABELDESIGN"),
        QStringLiteral("SELECT Title FROM RLSAMPLE.labelDesign"),
    };
    for (const QString& sql : reads) {
        int code = 0;
        const QString message = errorOf(sql, &code);
        EXPECT_EQ(code, nxErrorCodes::AccessDenied) << sql.toStdString();
        // The message never holds the password.
        EXPECT_FALSE(message.contains(test::kTablePassword));
    }
    // Describing the locked table also throws.
    EXPECT_THROW(db_->DescribeTable(QStringLiteral("LabelDesign")), EnxDatabaseError);
    EXPECT_TRUE(db_->IsLocked(QStringLiteral("LabelDesign")));

    // A wrong password is accepted as a call but unlocks nothing.
    db_->AddPassword(QStringLiteral("wrong"));
    EXPECT_TRUE(db_->IsLocked(QStringLiteral("LabelDesign")));
    db_->AddPassword(test::kTablePassword);
    EXPECT_FALSE(db_->IsLocked(QStringLiteral("LabelDesign")));
    // Only the first three statements are run, since the UPDATE and the DELETE would change the
    // rows.
    for (const QString& sql : reads.mid(0, 3)) {
        EXPECT_NO_THROW(rows(sql)) << sql.toStdString();
    }
    // The password survives a switch of database.
    db_->SwitchAlias(QStringLiteral("rlSample"));
    EXPECT_NO_THROW(rows(QStringLiteral("SELECT * FROM LabelDesign")));
}

// A trigger runs with the rights of the session that fires it, a view with those of the session
// that reads it: neither may carry a protected table's rows to a session without its password.
TEST_F(EngineFixture, NoTriggerOrViewReachesAProtectedTableWithOrWithoutItsPassword) {
    // Surnames is an open view made first, and it is excluded from the leftover count below.
    db_->Execute(QStringLiteral("CREATE VIEW Surnames AS SELECT SURNAME FROM Contact"));
    const QStringList refused = {
        // Triggers of any kind: one made here would fire later in a session that has the password.
        QStringLiteral("CREATE TRIGGER Copy AFTER UPDATE ON Contact BEGIN "
                       "INSERT INTO Contact (NOTES) SELECT RichEdit FROM LabelDesign; END"),
        QStringLiteral("CREATE TEMP TRIGGER Spoil AFTER INSERT ON Contact BEGIN "
                       "UPDATE LabelDesign SET Title = 'x'; END"),
        QStringLiteral("CREATE TRIGGER Harmless AFTER INSERT ON Contact BEGIN SELECT 1; END"),
        // Views whose body reaches the protected table, directly, in another database, through
        // a sub-select or beside another view.
        QStringLiteral("CREATE VIEW Peek AS SELECT Title, RichEdit FROM LabelDesign"),
        QStringLiteral("CREATE TEMP VIEW Peek AS SELECT * FROM rlSample.LabelDesign"),
        QStringLiteral("CREATE VIEW Peek AS SELECT (SELECT COUNT(*) FROM LabelDesign) AS n"),
        QStringLiteral("CREATE VIEW Peek AS SELECT s.SURNAME, l.Title FROM Surnames s, LabelDesign l"),
    };
    // The second connection holds the password, and the same statements must still be refused.
    Connection unlocked(*installation_, QStringLiteral("rlContact"));
    unlocked.AddPassword(test::kTablePassword);
    // Both connections run every statement, and each must fail with AccessDenied.
    for (Connection* c : {db_.get(), &unlocked}) {
        for (const QString& sql : refused) {
            try {
                c->ExecuteScript(sql);
                ADD_FAILURE() << "allowed: " << sql.toStdString();
            } catch (const EnxDatabaseError& e) {
                EXPECT_EQ(e.ErrorCode(), nxErrorCodes::AccessDenied)
                    << sql.toStdString() << ": " << e.Message().toStdString();
            }
        }
        // sqlite_schema must hold no trigger or view besides Surnames, so no refused creation is
        // left half made.
        auto left = c->Prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_schema WHERE type IN ('trigger', 'view') AND name <> 'Surnames'"));
        ASSERT_TRUE(left->Next());
        EXPECT_EQ(left->Value(0).toInt(), 0) << "nothing refused stays behind";
    }
    // A view over open tables is still fine.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Surnames")), QStringList{"4"});
}

TEST_F(EngineFixture, StatisticsAndRowCountersOfAProtectedTableNeedItsPassword) {
    // sqlite_sequence holds each AUTOINCREMENT table's counter and dbstat its page statistics.
    // Both stay closed while LabelDesign is locked, in any schema and letter case.
    const QStringList reads = {
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'LabelDesign'"),
        QStringLiteral("SELECT * FROM rlSample.sqlite_sequence"),
        QStringLiteral("SELECT name, ncell, payload FROM dbstat WHERE name = 'LabelDesign'"),
        QStringLiteral("SELECT seq FROM Main.SQLITE_SEQUENCE"),
    };
    for (const QString& sql : reads) {
        int code = 0;
        const QString message = errorOf(sql, &code);
        if (message.contains(QLatin1String("no such table: dbstat")))
            continue; // SQLite built without it
        EXPECT_EQ(code, nxErrorCodes::AccessDenied) << sql.toStdString() << ": " << message.toStdString();
    }
    // With the password added, the sequence table opens in both schemas.
    db_->AddPassword(test::kTablePassword);
    EXPECT_NO_THROW(rows(reads[0]));
    EXPECT_NO_THROW(rows(reads[1]));
}

TEST_F(EngineFixture, RenamingATableNeedsNoProtectedTablesPasswordAndKeepsTheCountersClosed) {
    // An ordinary table with an AUTOINCREMENT key and one row.
    db_->ExecuteScript(
        QStringLiteral("CREATE TABLE Notes (ID INTEGER PRIMARY KEY AUTOINCREMENT, Line VARCHAR(40));"
                       "INSERT INTO Notes (Line) VALUES ('one');"));
    // Renaming a table, or one of its columns, needs no password for the protected table.
    EXPECT_NO_THROW(db_->Execute(QStringLiteral("ALTER TABLE Notes RENAME TO Jottings")));
    EXPECT_NO_THROW(db_->Execute(QStringLiteral("ALTER TABLE Jottings RENAME COLUMN Line TO Text")));
    db_->Execute(QStringLiteral("INSERT INTO Jottings (Text) VALUES ('two')"));
    // The row counter went with the table.
    EXPECT_EQ(rows(QStringLiteral("SELECT ID, Text FROM Jottings ORDER BY ID")),
              (QStringList{"1|one", "2|two"}));
    int code = 0;
    // The sequence table must still be closed after the renames.
    errorOf(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'LabelDesign'"), &code);
    EXPECT_EQ(code, nxErrorCodes::AccessDenied) << "the rename opened the row counters";
}

TEST_F(EngineFixture, StorageEngineFailuresAreToldInClearWords) {
    // A write lock held by another session's long write.
    dbengine::ConnectionOptions impatient;
    // The waiter gives up after 150 ms instead of waiting long.
    impatient.BusyTimeOutMs = 150;
    Connection holder(*installation_, QStringLiteral("rlContact"));
    Connection waiter(*installation_, QStringLiteral("rlContact"), impatient);
    // holder's open write transaction holds the write lock until its Rollback.
    holder.StartTransaction();
    holder.Execute(QStringLiteral("UPDATE Contact SET NOTES = 'held' WHERE Ident = 1"));
    int code = 0;
    QString message;
    try {
        waiter.Execute(QStringLiteral("UPDATE Contact SET NOTES = 'waited' WHERE Ident = 2"));
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const EnxDatabaseError& e) {
        code = e.ErrorCode();
        message = e.Message();
    }
    EXPECT_EQ(code, nxErrorCodes::Busy);
    // The message names the cause and the wait in milliseconds.
    EXPECT_TRUE(message.contains(QLatin1String("another session's long write")) &&
                message.contains(QLatin1String("150 ms")))
        << message.toStdString();
    holder.Rollback();

    // A view refused for what its body asks, not for a protected table.
    message = errorOf(QStringLiteral("CREATE VIEW Broken AS SELECT NoSuchFunction(SURNAME) FROM Contact"));
    EXPECT_FALSE(message.contains(QLatin1String("protected"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("NoSuchFunction"), Qt::CaseInsensitive))
        << message.toStdString();
    // The view was not created.
    EXPECT_FALSE(db_->TableExists(QStringLiteral("Broken")));
}

TEST_F(EngineFixture, TemporaryStorageIsBoundedAndTheConnectionGoesOn) {
    dbengine::ConnectionOptions small;
    // 2 << 20 is 2,097,152 bytes, which the message reports as 2 MiB.
    small.TemporaryStorageBytes = 2 << 20;
    Connection c(*installation_, QStringLiteral("rlContact"), small);
    QString message;
    try {
        // The recursive query never ends and each row carries a 1000-byte blob, so only the
        // storage bound can stop it.
        c.Execute(
            QStringLiteral("CREATE TEMP TABLE Big AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                           "FROM n) SELECT x, randomblob(1000) AS b FROM n"));
        ADD_FAILURE() << "an endless temporary table was made";
    } catch (const EnxDatabaseError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains(QLatin1String("2 MiB of temporary storage"))) << message.toStdString();
    // After the failure, the same connection still makes memory tables, writes and reads.
    c.CreateMemTable(QStringLiteral("Small"), {field("Line", FieldKind::String, 40)});
    c.Execute(QStringLiteral("INSERT INTO Small (Line) VALUES ('still works')"));
    auto st = c.Prepare(QStringLiteral("SELECT COUNT(*) FROM Contact"));
    ASSERT_TRUE(st->Next());
    EXPECT_EQ(st->Value(0).toInt(), 4);
}

// A runaway write leaves no log of its size behind once it has ended.
TEST_F(EngineFixture, TheWriteAheadLogShrinksAfterALargeTransaction) {
    // SQLite keeps a database's write-ahead log beside it, under the same name plus -wal.
    const QString wal = installation_->FilePath(QStringLiteral("rlContact")) + QStringLiteral("-wal");
    // 80 blobs of 1,000,000 bytes are about 76 MiB, more than the 64 MiB (64 << 20) bound checked
    // below.
    db_->ExecuteScript(
        QStringLiteral("CREATE TABLE Bulk (b BLOB);"
                       "INSERT INTO Bulk WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                       "n LIMIT 80) SELECT randomblob(1000000) FROM n;"));
    EXPECT_LT(QFileInfo(wal).size(), 64 << 20) << "the log kept the transaction's size";
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Bulk")), QStringList{"80"});
    // Writes that never commit: rolled back, and a statement that fails at its last row.
    db_->StartTransaction();
    // Doubling the table inside a transaction writes another 80 blobs, which are then rolled back.
    db_->Execute(QStringLiteral("INSERT INTO Bulk SELECT b FROM Bulk"));
    db_->Rollback();
    EXPECT_LT(QFileInfo(wal).size(), 64 << 20) << "a rolled-back write left its log behind";
    db_->Execute(QStringLiteral("CREATE TABLE Strict (b BLOB NOT NULL)"));
    // Ordered by rowid, every row before 80 copies its blob and the last gives NULL. The NOT NULL
    // column refuses it only after the other blobs are written.
    EXPECT_FALSE(errorOf(QStringLiteral("INSERT INTO Strict SELECT CASE WHEN rowid < 80 THEN b END FROM Bulk "
                                        "ORDER BY rowid"))
                     .isEmpty());
    EXPECT_LT(QFileInfo(wal).size(), 64 << 20) << "a failed write left its log behind";
}

TEST_F(EngineFixture, FunctionsThatReachOutsideTheDatabaseAreRefusedInAnyLetterCase) {
    // Mixed letter cases must not slip past the refusal.
    for (const char* sql : {"SELECT load_extension('/tmp/nothing.so')", "SELECT LOAD_Extension('x', 'y')",
                            "SELECT Fts3_Tokenizer('simple')"}) {
        int code = 0;
        const QString message = errorOf(QString::fromLatin1(sql), &code);
        if (message.contains(QLatin1String("no such function")))
            continue; // SQLite built without it
        EXPECT_EQ(code, nxErrorCodes::AccessDenied) << sql << ": " << message.toStdString();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Upper('ok')")), QStringList{"OK"}) << "other functions still run";
}

TEST_F(EngineFixture, OversizedValuesAndRowsAreRefusedWithAClearError) {
    // zeroblob and randomblob sizes beyond the limit each fail, as does hex, which turns
    // 40,000,000 bytes into an 80,000,000-character text.
    const QStringList huge = {
        QStringLiteral("SELECT zeroblob(600000000), zeroblob(600000000)"),
        QStringLiteral("SELECT randomblob(100000000)"),
        QStringLiteral("SELECT length(hex(zeroblob(40000000)))"),
    };
    for (const QString& sql : huge) {
        int code = 0;
        const QString message = errorOf(sql, &code);
        EXPECT_TRUE(message.contains(QLatin1String("too big")) || message.contains(QLatin1String("limit")))
            << sql.toStdString() << ": " << message.toStdString();
    }
    // Values well inside the limit still work, and the connection stays usable.
    EXPECT_EQ(rows(QStringLiteral("SELECT length(zeroblob(10000000))")), QStringList{"10000000"});
}

// ---- bad input ----------------------------------------------------------------------------

TEST_F(EngineFixture, BadInputGivesClearErrorsAndLosesNothing) {
    // MaxTextLength characters inside the quotes, plus the nine characters around them, exceed the
    // limit.
    const QString huge =
        QStringLiteral("SELECT '") + QString(SqlTranslator::MaxTextLength, u'x') + QStringLiteral("'");
    const QString message = errorOf(huge);
    EXPECT_TRUE(message.contains(QLatin1String("too long"))) << message.left(200).toStdString();
    // Empty, blank, cut-off and unbalanced texts each give SqlError.
    for (const char* bad : {"", "   ;  ", "SELECT", "SELECT (((1", ")", "UPDATE Contact SET", "'", "\"x"}) {
        int code = 0;
        errorOf(QString::fromUtf8(bad), &code);
        EXPECT_EQ(code, nxErrorCodes::SqlError) << bad;
    }
    // A script that starts a transaction and never commits is refused as a whole.
    EXPECT_THROW(
        db_->ExecuteScript(QStringLiteral("START TRANSACTION;\r\nUPDATE Contact SET Notes = 'half';")),
        EnxDatabaseError);
    EXPECT_FALSE(db_->InTransaction());
    // Two contacts had null notes before, so a count of 2 means no row got 'half'.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Notes = 'half' OR Notes IS NULL")),
              QStringList{"2"});
    // An alias with no database behind it cannot be opened.
    EXPECT_THROW(Connection(*installation_, QStringLiteral("rlMissing")), EnxDatabaseError);
    // A NUL character in the text would end it early for SQLite: refused with its place.
    const QString nul =
        QStringLiteral("SELECT 1\nFROM Contact WHERE SURNAME = 'a") + QChar(0) + QStringLiteral("b'");
    const QString nulMessage = errorOf(nul);
    EXPECT_TRUE(nulMessage.startsWith(QLatin1String("Line 2 Pos 32: the SQL text holds a NUL")))
        << nulMessage.toStdString();
}

TEST_F(EngineFixture, TimeOutStopsARunawayStatement) {
    StatementOptions slow;
    // 50 ms is far less than the endless recursion would need.
    slow.TimeOutMs = 50;
    int code = 0;
    const QString message =
        errorOf(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n"),
                &code, slow);
    // The runaway query ends with TimeOut, and the connection still answers the next query.
    EXPECT_EQ(code, nxErrorCodes::TimeOut) << message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"4"});
}

TEST_F(EngineFixture, TwoWritersOnOneDatabaseBothSucceed) {
    // Each writer has its own connection, as two programs would; write transactions take the
    // write lock at their start, so none fails half-way.
    auto writer = [&](int base) {
        // Each writer opens its own connection and commits 20 transactions of 10 inserts each,
        // with a read between its writes and the commit.
        Connection c(*installation_, QStringLiteral("rlContact"));
        for (int t = 0; t < 20; ++t) {
            c.StartTransaction();
            for (int i = 0; i < 10; ++i) {
                c.Execute(QStringLiteral("INSERT INTO Contact (Ident) VALUES (:i)"),
                          {{QStringLiteral("i"), base + t * 10 + i}});
            }
            c.Execute(QStringLiteral("SELECT COUNT(*) FROM Contact"));
            c.Commit();
        }
    };
    // An exception thrown on the other thread is kept here and checked after join.
    std::exception_ptr failure;
    std::thread a([&] {
        try {
            writer(1000);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The main thread writes at the same time, using other Ident values.
    writer(5000);
    a.join();
    EXPECT_FALSE(failure);
    // The 4 fixture contacts plus 2 × 20 × 10 inserts make 404.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"404"});
}

} // namespace

TEST_F(EngineFixture, TablePasswordStoredTheSlowWayIsUpgradedSilentlyOnFirstUse) {
    // A database made before keeps the password as an Argon2id string.
    char slow[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str writes an Argon2id string at the minimum cost limits, which keeps the test
    // fast; a return of 0 means success.
    const QByteArray pw = test::kTablePassword.toUtf8();
    ASSERT_EQ(crypto_pwhash_str(slow, pw.constData(), std::uint64_t(pw.size()), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN),
              0);
    // Reads the stored hash straight from the engine's table through the raw handle.
    auto storedForm = [&] {
        sqlite3* raw = db_->Handle();
        sqlite3_stmt* st = nullptr;
        // The engine refuses its own tables to SQL, so the authorizer is removed to let this
        // handle reach cvx_TablePasswords.
        sqlite3_set_authorizer(raw, nullptr, nullptr);
        EXPECT_EQ(
            sqlite3_prepare_v2(raw, "SELECT PasswordHash FROM main.cvx_TablePasswords", -1, &st, nullptr),
            SQLITE_OK);
        QString form;
        if (sqlite3_step(st) == SQLITE_ROW)
            form = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return form;
    };
    {
        sqlite3* raw = db_->Handle();
        sqlite3_set_authorizer(raw, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // Every row's hash is replaced with the Argon2id string.
        ASSERT_EQ(
            sqlite3_prepare_v2(raw, "UPDATE main.cvx_TablePasswords SET PasswordHash = ?1", -1, &st, nullptr),
            SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite copy the text, since slow is a local buffer.
        sqlite3_bind_text(st, 1, slow, -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    EXPECT_TRUE(storedForm().startsWith("$argon2id$"));
    {
        // A wrong password leaves the table locked and the stored form unchanged.
        Connection wrong(*installation_, QStringLiteral("rlContact"));
        wrong.AddPassword(QStringLiteral("not-the-password"));
        EXPECT_TRUE(wrong.IsLocked(QStringLiteral("LabelDesign")));
    }
    EXPECT_TRUE(storedForm().startsWith("$argon2id$")) << "a wrong password changes nothing";
    {
        // The right password unlocks the table, and with that the stored form is rewritten.
        Connection right(*installation_, QStringLiteral("rlContact"));
        right.AddPassword(test::kTablePassword);
        EXPECT_FALSE(right.IsLocked(QStringLiteral("LabelDesign")));
    }
    const QString upgraded = storedForm();
    // The new form has a different prefix and does not hold the password itself.
    EXPECT_TRUE(upgraded.startsWith("$cvxkh1$")) << upgraded.toStdString();
    EXPECT_FALSE(upgraded.contains(test::kTablePassword));
    // The rewritten form still unlocks with the right password and refuses a near spelling and an
    // empty one.
    for (const auto& [password, opens] :
         {std::pair{test::kTablePassword, true}, std::pair{QStringLiteral("label-secreT"), false},
          std::pair{QString(), false}}) {
        Connection again(*installation_, QStringLiteral("rlContact"));
        again.AddPassword(password);
        EXPECT_EQ(!again.IsLocked(QStringLiteral("LabelDesign")), opens) << password.toStdString();
    }
}

namespace {

// Runs a statement to its end and answers the message of the error it raises (empty: none).
QString failureOf(Connection& c, const QString& sql) {
    // Steps the statement to its end with no parameters bound. It returns the thrown message, or
    // an empty string when the statement runs through.
    try {
        auto st = c.Prepare(sql);
        st->Bind({});
        while (st->Next()) {
        }
    } catch (const EnxDatabaseError& e) {
        return e.Message();
    }
    return {};
}

// Returns the first column of every row as text.
QStringList firstColumn(Connection& c, const QString& sql) {
    QStringList out;
    auto st = c.Prepare(sql);
    st->Bind({});
    while (st->Next()) {
        out << st->Value(0).toString();
    }
    return out;
}

} // namespace

// A data folder on a read-only and on a full file system, each a tmpfs in a mount namespace of
// this test's own, so nothing outside it changes: what the user is told is the plain cause, and
// nothing stored is lost. A session open when the disk fills goes on once there is room again.
TEST(ConnectionStorage, AReadOnlyOrFullDataFolderIsToldInPlainWordsAndLosesNothing) {
    // The temporary folder is made before the namespace is entered, and it holds each case's mount
    // point.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A private mount namespace keeps the tmpfs mounts from showing outside the process. Without
    // the right to make one, the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    }
    enum class Disk { ReadOnly, FullWhileOpen, FullBeforeOpen };
    struct Case {
        const char* what;
        Disk disk;
        QStringList told; // what the message says, each piece
    };
    // Both full-disk cases must say the same three things.
    const QStringList full{"is full", "nothing of this statement was written", "free some space"};
    const Case cases[] = {
        {"read-only", Disk::ReadOnly, {"read-only for this program"}},
        {"full while a session is open", Disk::FullWhileOpen, full},
        {"full before the databases are opened", Disk::FullBeforeOpen, full},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString mountPoint = home.path() + QStringLiteral("/mounted-%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const QByteArray point = QFile::encodeName(mountPoint);
        // Each case gets a 16 MB tmpfs, so a full disk is reached quickly.
        ASSERT_EQ(::mount("tmpfs", point.constData(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
        const QString folder = mountPoint + QStringLiteral("/data");
        // The installation is made, and given one contact, while the disk still has room.
        Installation installation(folder);
        {
            InstallationOptions options;
            options.Content = corvane::content::InstallationContent::Shipped();
            options.FillSample = false;
            installation.Ensure(options);
            Connection setUp(installation, QStringLiteral("rlContact"));
            setUp.Execute(QStringLiteral("INSERT INTO Contact (Ident, SURNAME) VALUES (1, 'Kept')"));
        }
        QFile filler(mountPoint + QStringLiteral("/filler"));
        // Writes 64 KiB blocks until a write or a flush falls short, which leaves the file system
        // full.
        const auto fill = [&] {
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1 << 16, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
        };
        // In the read-only case the mount is remounted read-only after setup. In the
        // full-before-open case it is filled now, before any connection is made.
        if (c.disk == Disk::ReadOnly) {
            ASSERT_EQ(::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        } else if (c.disk == Disk::FullBeforeOpen) {
            fill();
        }
        QString message;
        try {
            // In the full-before-open case this may already throw, and the catch below takes that
            // message.
            Connection conn(installation, QStringLiteral("rlContact"));
            EXPECT_EQ(firstColumn(conn, QStringLiteral("SELECT SURNAME FROM Contact")), QStringList{"Kept"});
            if (c.disk == Disk::FullWhileOpen) {
                fill();
            }
            // A 1 MiB random blob fits neither on the full disk nor on a read-only mount.
            message = failureOf(conn, QStringLiteral("INSERT INTO Contact (SURNAME, NOTES) VALUES ('Lost', "
                                                     "randomblob(1048576))"));
            if (c.disk == Disk::FullWhileOpen) {
                // Room again: the same session goes on, and what was there is there.
                filler.remove();
                // With the filler gone, the same connection writes again.
                EXPECT_EQ(failureOf(conn, QStringLiteral("INSERT INTO Contact (SURNAME) VALUES ('Later')")),
                          QString());
                EXPECT_EQ(firstColumn(conn, QStringLiteral("SELECT SURNAME FROM Contact ORDER BY SeqNo")),
                          (QStringList{"Kept", "Later"}));
                // integrity_check answering ok shows the failed write left the file sound.
                EXPECT_EQ(firstColumn(conn, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
            }
        } catch (const EnxDatabaseError& e) {
            message = e.Message(); // the databases could not even be opened
        }
        // Every case must give a message, either from the refused write or from opening.
        EXPECT_FALSE(message.isEmpty()) << "the write was taken";
        // The message names the data folder, so the user knows where the problem is.
        EXPECT_TRUE(message.contains(folder)) << message.toStdString();
        for (const QString& piece : c.told) {
            EXPECT_TRUE(message.contains(piece)) << message.toStdString();
        }
        if (c.disk == Disk::FullBeforeOpen) {
            // The first thing a program does on the folder, finishing what a crash left, says the same.
            try {
                // Recovering on the full disk must throw and give the same cause.
                RecoverMultiFileCommits(installation);
                ADD_FAILURE() << "opened on a full disk";
            } catch (const EnxDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("is full"))) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(folder)) << e.Message().toStdString();
            }
            // Once the space is freed, the stored contact reads back.
            filler.remove();
            Connection conn(installation, QStringLiteral("rlContact"));
            EXPECT_EQ(firstColumn(conn, QStringLiteral("SELECT SURNAME FROM Contact")), QStringList{"Kept"});
        }
        // The message is printed so it can be read in the test log; the tmpfs is then detached.
        std::printf("[ told     ] %s: %s\n", c.what, message.toLocal8Bit().constData());
        ::umount2(point.constData(), MNT_DETACH);
    }
}
