// The dialect front end on its own: places on the sent text, and the rewrites SQLite needs.
#include "platform/dbengine/SqlTranslator.h"
#include "platform/db/EnxDatabaseError.h"

#include <gtest/gtest.h>

using namespace corvane::dbengine;

namespace {

TEST(SqlTranslatorTest, PlacesCountLinesAtEveryLineBreakAndColumnsInCharacters) {
    struct Row {
        QString Text;
        int Index;
        int Line;
        int Pos;
    };
    const QString pair = QString::fromUtf16(u"a\U0001F600b"); // a surrogate pair is one character
    const Row rows[] = {
        {QStringLiteral("abc"), 0, 1, 1},
        {QStringLiteral("abc"), 2, 1, 3},
        {QStringLiteral("a\r\nb"), 3, 2, 1},
        {QStringLiteral("a\r\nb"), 2, 1, 3}, // the LF of a CR LF still belongs to line 1
        {QStringLiteral("a\rb\nc"), 4, 3, 1},
        {QStringLiteral("\n\n\nxy"), 4, 4, 2},
        {pair, 3, 1, 3},
    };
    for (const Row& r : rows) {
        const SqlPlace p = PlaceOf(r.Text, r.Index);
        EXPECT_EQ(p.Line, r.Line) << r.Text.toStdString() << " @" << r.Index;
        EXPECT_EQ(p.Pos, r.Pos) << r.Text.toStdString() << " @" << r.Index;
    }
}

TEST(SqlTranslatorTest, RewritesTheDialectForSqlite) {
    struct Row {
        const char* Sent;
        const char* Sqlite;
    };
    const Row rows[] = {
        {"START TRANSACTION;", "BEGIN IMMEDIATE ;"},
        {"begin;", "BEGIN IMMEDIATE;"},
        {"BEGIN DEFERRED;", "BEGIN DEFERRED;"},
        {"SELECT CAST(a AS BOOLEAN)", "SELECT cv_boolean(a  )"},
        {"SELECT CAST(CAST(a AS VARCHAR(10)) AS BOOLEAN)", "SELECT cv_boolean(cv_varchar(a , 10)  )"},
        {"SELECT CAST(a AS CLOB)", "SELECT CAST(a AS CLOB)"},
        {"SELECT a FROM t WHERE a LIKE '%x%' IGNORE CASE", "SELECT a FROM t WHERE a REGEXP '%x%'  "},
        {"SELECT a FROM t WHERE (a NOT LIKE 'x' IGNORE CASE)", "SELECT a FROM t WHERE (a NOT REGEXP 'x'  )"},
        {"INSERT INTO Contact (a, b) (SELECT 1, 2)", "INSERT INTO Contact (a, b) SELECT 1, 2"},
        {"INSERT INTO Contact (SELECT * FROM x)", "INSERT INTO Contact SELECT * FROM x"},
        {"INSERT INTO t (a) SELECT (1)", "INSERT INTO t (a) SELECT (1)"},
        {"SELECT a FROM t ORDER BY a, b DESC",
         "SELECT a FROM t ORDER BY a COLLATE cv_text, b COLLATE cv_text DESC"},
        {"SELECT a FROM t ORDER BY a COLLATE BINARY", "SELECT a FROM t ORDER BY a COLLATE BINARY"},
        {"SELECT a FROM t ORDER BY f(a, b) LIMIT 3",
         "SELECT a FROM t ORDER BY f(a, b) COLLATE cv_text LIMIT 3"},
        {"SELECT :SeqNo + :seqno", "SELECT :SEQNO + :SEQNO"},
        {"SELECT 1 -- c\r+ 2", "SELECT 1  \r+ 2"},
        {"SELECT 'IGNORE CASE', \"ORDER BY\"", "SELECT 'IGNORE CASE', \"ORDER BY\""},
    };
    for (const Row& r : rows) {
        const TranslatedSql t = SqlTranslator::Translate(QString::fromUtf8(r.Sent));
        EXPECT_EQ(QString::fromUtf8(t.Utf8()), QString::fromUtf8(r.Sqlite)) << r.Sent;
    }
}

TEST(SqlTranslatorTest, MapsOffsetsOfTheResultBackToTheSentText) {
    const QString sent = QStringLiteral("SELECT CAST(x AS BOOLEAN),\r\n  Ü -- note\rFROM t");
    const TranslatedSql t = SqlTranslator::Translate(sent);
    const QByteArray out = t.Utf8();
    EXPECT_EQ(t.PrefixForOffset(out.indexOf("x")), QStringLiteral("Line 1 Pos 13: "));
    EXPECT_EQ(t.PrefixForOffset(out.indexOf("Ü")), QStringLiteral("Line 2 Pos 3: "));
    EXPECT_EQ(t.PrefixForOffset(out.indexOf("FROM")), QStringLiteral("Line 3 Pos 1: "));
    EXPECT_EQ(t.PrefixForName(QStringLiteral("T")), QStringLiteral("Line 3 Pos 6: "));
    EXPECT_EQ(t.StatementKeywords(), QStringList{"SELECT"});
}

TEST(SqlTranslatorTest, GroupByRefusesOnlyUngroupedPlainColumns) {
    const char* accepted[] = {
        "SELECT Country, COUNT(*) FROM Contact GROUP BY Country",
        "SELECT C.Country, MAX(Surname) FROM Contact C GROUP BY C.Country",
        "SELECT Country AS Land, LIST(Surname) FROM Contact GROUP BY Land",
        "SELECT UPPER(Country), MIN(Ident) + 1 FROM Contact GROUP BY UPPER(Country)",
        "SELECT Country, (SELECT MAX(Ident) FROM Contact) FROM Contact GROUP BY Country HAVING COUNT(*) > 1",
        "SELECT Country, CAST(COUNT(*) AS VARCHAR(5)), 'x', True FROM Contact GROUP BY Country ORDER BY "
        "Surname",
        "SELECT Surname FROM Contact WHERE Ident IN (SELECT MAX(Ident) FROM Contact GROUP BY Country)",
    };
    for (const char* sql : accepted) {
        EXPECT_NO_THROW(SqlTranslator::Translate(QString::fromUtf8(sql))) << sql;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"SELECT Country, Surname FROM Contact GROUP BY Country", "Line 1 Pos 17: Surname"},
        {"SELECT COUNT(*), C.Surname FROM Contact C GROUP BY Country", "Line 1 Pos 18: C.Surname"},
        {"SELECT Country,\n UPPER(Surname) FROM Contact GROUP BY Country", "Line 2 Pos 8: Surname"},
        {"SELECT x FROM (SELECT Country, Ident FROM Contact GROUP BY Country)", "Line 1 Pos 32: Ident"},
    };
    for (const auto& [sql, prefix] : refused) {
        try {
            SqlTranslator::Translate(QString::fromUtf8(sql));
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const EnxDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(prefix))) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::SqlError);
        }
    }
}

TEST(SqlTranslatorTest, FilterErrorsCarryTheirPrefix) {
    try {
        SqlTranslator::Translate(QStringLiteral("a = 'open"), SqlTranslator::Mode::Expression,
                                 QStringLiteral("Filter: "));
        FAIL() << "accepted";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Filter: Line 1 Pos 5: unterminated string"));
    }
}

} // namespace
