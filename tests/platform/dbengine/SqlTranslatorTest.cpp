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
        // Comments become one blank each; text around them stays as sent.
        {"SELECT /* a\r\nb */1/**/+/* open", "SELECT  1 + "},
        {"SELECT 1 -- c\n-- d\r\n+ 2 --", "SELECT 1  \n \r\n+ 2  "},
        {"SELECT '--', '/*', [a--b], `c/*d`", "SELECT '--', '/*', [a--b], `c/*d`"},
        // Quotes: doubled quotes stay inside, brackets have no escapes.
        {"SELECT 'it''s', \"a\"\"b\", [x]]", "SELECT 'it''s', \"a\"\"b\", [x]]"},
        {"SELECT x'00ff', 0x1F, 1.5e+3, .5, 12abc", "SELECT x'00ff', 0x1F, 1.5e+3, .5, 12abc"},
        // Parameters fold to capitals, whatever their mark; numbered ones stay.
        {"SELECT @a, $b_1, ?, ?2, :c$", "SELECT @A, $B_1, ?, ?2, :C$"},
        {"SELECT :größe", "SELECT :GRÖSSE"},
        // ORDER BY: every term of every ORDER BY gets the collation, where it ends.
        {"SELECT a FROM t ORDER BY a NULLS LAST, (SELECT b FROM u ORDER BY b) DESC",
         "SELECT a FROM t ORDER BY a COLLATE cv_text NULLS LAST, (SELECT b FROM u ORDER BY b COLLATE "
         "cv_text) "
         "COLLATE cv_text DESC"},
        {"SELECT ROW_NUMBER() OVER (ORDER BY a ROWS 1 PRECEDING) FROM t ORDER BY 1 -- n",
         "SELECT ROW_NUMBER() OVER (ORDER BY a COLLATE cv_text ROWS 1 PRECEDING) FROM t ORDER BY 1 COLLATE "
         "cv_text  "},
        {"SELECT a FROM t ORDER BY :p", "SELECT a FROM t ORDER BY :P COLLATE cv_text"},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY a LIMIT 2",
         "SELECT a FROM t UNION SELECT b FROM u ORDER BY a COLLATE cv_text LIMIT 2"},
        // LIKE ... IGNORE CASE inside expressions and CASE.
        {"SELECT CASE WHEN a like :p ignore case THEN 1 END", "SELECT CASE WHEN a REGEXP :P   THEN 1 END"},
        {"SELECT a FROM t WHERE b = 1 AND (c || 'x') LIKE 'y%' IGNORE CASE OR d",
         "SELECT a FROM t WHERE b = 1 AND (c || 'x') REGEXP 'y%'   OR d"},
        // Casts: only the forms the engine converts itself.
        {"SELECT cast ( a as varchar ( 8 ) ) r", "SELECT cv_varchar ( a ,   8  ) r"},
        {"SELECT CAST(a AS VARCHAR(n))", "SELECT CAST(a AS VARCHAR(n))"},
        {"SELECT CAST(f(a, b AS c) AS BOOLEAN)", "SELECT cv_boolean(f(a, b AS c)  )"},
        // A trigger's body keeps its semicolons; statements start over after it.
        {"CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END; begin",
         "CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END; BEGIN IMMEDIATE"},
        // Words with other letters than ASCII ones are names to SQLite, never keywords.
        {"SELECT ſelect, caſt(a AS BOOLEAN) FROM t ORDER BY ordeŕ",
         "SELECT ſelect, caſt(a AS BOOLEAN) FROM t ORDER BY ordeŕ COLLATE cv_text"},
    };
    for (const Row& r : rows) {
        const TranslatedSql t = SqlTranslator::Translate(QString::fromUtf8(r.Sent));
        EXPECT_EQ(t.Utf8().toStdString(), std::string(r.Sqlite)) << r.Sent;
    }
}

TEST(SqlTranslatorTest, ReportsKeywordsParametersAndColumnKinds) {
    const TranslatedSql t = SqlTranslator::Translate(QStringLiteral(
        "start transaction; SELECT CAST(a AS VARCHAR(12)) n, CAST(b AS BOOLEAN), c, CAST(d AS CLOB) "
        "FROM t WHERE e = :Key OR f = :KEY OR g = @Other; (SELECT 1); 42; :p"));
    EXPECT_EQ(t.StatementKeywords(), (QStringList{"BEGIN", "SELECT", "(", "42", "p"}));
    EXPECT_EQ(t.ParamNames(), (QStringList{"Key", "Other", "p"}));
    ASSERT_EQ(t.ResultHints().size(), 4);
    EXPECT_EQ(t.ResultHints()[0].Kind, FieldKind::String);
    EXPECT_EQ(t.ResultHints()[0].Size, 12);
    EXPECT_EQ(t.ResultHints()[1].Kind, FieldKind::Boolean);
    EXPECT_EQ(t.ResultHints()[2].Kind, FieldKind::Unknown);
    EXPECT_EQ(t.ResultHints()[3].Kind, FieldKind::Memo);
    EXPECT_TRUE(SqlTranslator::Translate(QStringLiteral("SELECT a, t.* FROM t")).ResultHints().isEmpty());
    // Expressions have no statements.
    EXPECT_TRUE(SqlTranslator::Translate(QStringLiteral("a = :x"), SqlTranslator::Mode::Expression)
                    .StatementKeywords()
                    .isEmpty());
}

TEST(SqlTranslatorTest, RefusesWhatSqliteMustNotSee) {
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("SELECT 'a\nb"), QStringLiteral("Line 1 Pos 8: unterminated string")},
        {QStringLiteral("SELECT [a"), QStringLiteral("Line 1 Pos 8: unterminated quoted name")},
        {QStringLiteral("SELECT x'00"), QStringLiteral("Line 1 Pos 8: unterminated string")},
        {QStringLiteral("SELECT 1\r\n, 2") + QChar(0),
         QStringLiteral("Line 2 Pos 4: the SQL text holds a NUL character")},
        {QStringLiteral("SELECT 'a") + QChar(0) + QStringLiteral("'"),
         QStringLiteral("Line 1 Pos 10: the SQL text holds a NUL character")},
        {QStringLiteral("SELECT x'0") + QChar(0) + QStringLiteral("'"),
         QStringLiteral("Line 1 Pos 11: the SQL text holds a NUL character")},
        {QStringLiteral("-- a") + QChar(0),
         QStringLiteral("Line 1 Pos 5: the SQL text holds a NUL character")},
        {QStringLiteral("VACUUM\rINTO 'x'"), QStringLiteral("Line 2 Pos 1: VACUUM INTO is not allowed")},
        {QStringLiteral("SELECT a IGNORE CASE"),
         QStringLiteral("Line 1 Pos 10: IGNORE CASE must follow a LIKE pattern")},
        {QStringLiteral("SELECT a FROM t WHERE a LIKE 'x' AND b IGNORE CASE"),
         QStringLiteral("Line 1 Pos 40: IGNORE CASE must follow a LIKE pattern")},
        // "lıke" (dotless i) is a name to SQLite, not LIKE.
        {QStringLiteral("SELECT a FROM t WHERE a lıke 'x' IGNORE CASE"),
         QStringLiteral("Line 1 Pos 34: IGNORE CASE must follow a LIKE pattern")},
    };
    for (const auto& [sql, message] : rows) {
        try {
            SqlTranslator::Translate(sql);
            ADD_FAILURE() << "accepted: " << sql.toStdString();
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.Message().toStdString(), message.toStdString()) << sql.toStdString();
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::SqlError);
        }
    }
}

TEST(SqlTranslatorTest, KeepsTextThatIsNotAsciiAsSent) {
    // A lone surrogate is written as UTF-8 the way the rest of the program writes it.
    const QString lone = QStringLiteral("SELECT 'a") + QChar(0xD800) + QStringLiteral("b' || Ä -- é\r");
    EXPECT_EQ(SqlTranslator::Translate(lone).Utf8(),
              QString(lone).replace(QStringLiteral("-- é"), QStringLiteral(" ")).toUtf8());
    const QString sent =
        QStringLiteral("SELECT CAST(Größe AS BOOLEAN), '€' /* ü */ FROM Tabelle ORDER BY Größe");
    const TranslatedSql t = SqlTranslator::Translate(sent);
    EXPECT_EQ(
        QString::fromUtf8(t.Utf8()),
        QStringLiteral("SELECT cv_boolean(Größe  ), '€'   FROM Tabelle ORDER BY Größe COLLATE cv_text"));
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

    // Past the rewrites and text that is not ASCII, places still fall on the sent characters,
    // and a replaced word stands for its own place.
    const QString other =
        QStringLiteral("SELECT CAST(\"Ä\" AS VARCHAR(5)) AS \"€\", :päss\n  FROM Tabelle\rORDER BY ü");
    const TranslatedSql u = SqlTranslator::Translate(other);
    const QByteArray bytes = u.Utf8();
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf("cv_varchar") + 3), QStringLiteral("Line 1 Pos 8: "));
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf(", 5")), QStringLiteral("Line 1 Pos 17: "));
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf("5")), QStringLiteral("Line 1 Pos 28: "));
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf(":P")), QStringLiteral("Line 1 Pos 40: "));
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf("Tabelle") + 2), QStringLiteral("Line 2 Pos 10: "));
    EXPECT_EQ(u.PrefixForOffset(bytes.indexOf("COLLATE")), QStringLiteral("Line 3 Pos 11: "));
    EXPECT_EQ(u.PrefixForOffset(int(bytes.size())), QStringLiteral("Line 3 Pos 11: "));
    EXPECT_EQ(u.PrefixForName(QStringLiteral("tabelle")), QStringLiteral("Line 2 Pos 8: "));
    EXPECT_EQ(u.PrefixForName(QStringLiteral("€")), QStringLiteral("Line 1 Pos 35: "));
    EXPECT_EQ(u.PrefixForName(QStringLiteral("nowhere")), QString());
    // The column of a CAST is named by its text as sent.
    const int from = int(bytes.indexOf("cv_varchar"));
    EXPECT_EQ(u.OriginalText(from, int(bytes.indexOf(" AS \""))),
              QStringLiteral("CAST(\"Ä\" AS VARCHAR(5))"));

    // In a composed text, engine text maps nowhere and each source keeps its own prefix.
    TranslatedSql composed;
    composed.AppendEngineText("SELECT * FROM (");
    composed.AppendTranslation(u);
    composed.AppendEngineText(") WHERE (");
    composed.AppendTranslation(SqlTranslator::Translate(
        QStringLiteral("a =\n :Päss"), SqlTranslator::Mode::Expression, QStringLiteral("Filter: ")));
    composed.AppendEngineText(")");
    const QByteArray all = composed.Utf8();
    EXPECT_EQ(composed.PrefixForOffset(3), QString());
    EXPECT_EQ(composed.PrefixForOffset(all.lastIndexOf(":P")), QStringLiteral("Filter: Line 2 Pos 2: "));
    EXPECT_EQ(composed.PrefixForOffset(all.indexOf("Tabelle")), QStringLiteral("Line 2 Pos 8: "));
    EXPECT_EQ(composed.PrefixForName(QStringLiteral("A")), QStringLiteral("Filter: Line 1 Pos 1: "));
    EXPECT_EQ(composed.ParamNames(), QStringList{"päss"});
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
