// The functions and the collation the dialect registers, on their own.
#include "platform/dbengine/SqlFunctions.h"

#include <QCollator>
#include <QLocale>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

using namespace corvane::dbengine;

namespace {

TEST(SqlFunctionsTest, StrictBooleanReadsOnlyItsWords) {
    const std::pair<const char*, int> rows[] = {
        {"True", 1}, {"TRUE", 1}, {" t ", 1}, {"Yes", 1}, {"1", 1},  {"False", 0}, {"f", 0},
        {"no", 0},   {"0", 0},    {"", -1},   {"Y", -1},  {"2", -1}, {"junk", -1}, {"1.0", -1},
    };
    for (const auto& [text, want] : rows) {
        bool ok = false;
        const bool v = ParseStrictBoolean(QString::fromUtf8(text), &ok);
        EXPECT_EQ(ok, want >= 0) << text;
        if (ok) {
            EXPECT_EQ(v, want == 1) << text;
        }
    }
}

TEST(SqlFunctionsTest, LikeIgnoreCaseMatchesWildcardsOverUnicode) {
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"%smith%", "Mr SMITH jr", true},
        {"sm_th", "Smyth", true},
        {"sm_th", "Smth", false},
        {"%", "", true},
        {"", "", true},
        {"", "a", false},
        {"a%b%c", "AxxBxxC", true},
        {"a%b%c", "AxxBxx", false},
        {"ÉLAN", "élan", true},
        {"%ße%", "STRAßE", true},
        {"%%%a", "bbbA", true},
        {"_", "€", true},
    };
    for (const auto& [pattern, value, want] : rows) {
        EXPECT_EQ(LikeIgnoreCase(QString::fromUtf8(pattern), QString::fromUtf8(value)), want)
            << pattern << " / " << value;
    }
}

// The SQL function behind LIKE ... IGNORE CASE takes shortcuts for ASCII patterns and values;
// over many patterns and values it answers as the plain wildcard match does.
TEST(SqlFunctionsTest, TheSqlLikeIgnoreCaseAnswersAsTheWildcardMatch) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    RegisterSqlFunctions(db);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?2 REGEXP ?1", -1, &st, nullptr), SQLITE_OK);
    const QStringList letters{"a", "B", "b", "%", "_", "é", "ſ"};
    std::mt19937 random(21);
    auto text = [&](int most, bool wildcards) {
        QString t;
        const int n = int(random() % (most + 1));
        for (int i = 0; i < n; ++i) {
            const QString& c = letters[random() % letters.size()];
            t += !wildcards && (c == "%" || c == "_") ? QStringLiteral("A") : c;
        }
        return t;
    };
    for (int i = 0; i < 4000; ++i) {
        const QString pattern = text(6, true);
        const QString value = text(12, false);
        const QByteArray p = pattern.toUtf8(), v = value.toUtf8();
        sqlite3_bind_text(st, 1, p.constData(), p.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.constData(), v.size(), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0) == 1, LikeIgnoreCase(pattern, value))
            << pattern.toStdString() << " / " << value.toStdString();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(SqlFunctionsTest, TextSortsWithoutCaseInTheLocalesOrder) {
    const QStringList sorted = {"", "10", "9", "a", "Aa", "ab", "Élan", "jones", "Smith", "smyth", "Z", "zz"};
    for (int i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(CompareText(sorted[i], sorted[i + 1]), 0)
            << sorted[i].toStdString() << " < " << sorted[i + 1].toStdString();
        EXPECT_GT(CompareText(sorted[i + 1], sorted[i]), 0);
    }
    EXPECT_EQ(CompareText(QStringLiteral("SMITH"), QStringLiteral("smith")), 0);
}

TEST(SqlFunctionsTest, FastTextOrderAgreesWithTheCollator) {
    // The test programs run in the C locale, where the engine sorts as English does. Texts of
    // ASCII, accented Latin letters and characters the fast tables leave to the collator.
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString alphabet = QStringLiteral("aAeEéÉèêëcçCÇnñÑoöÖuüÜ -'.1zZßæøÅå\t");
    std::mt19937 random(20061215);
    auto text = [&](QString start, int length) {
        for (int i = 0; i < length; ++i) {
            start += alphabet.at(int(random() % alphabet.size()));
        }
        return start;
    };
    int mismatches = 0;
    for (int k = 0; k < 20000; ++k) {
        const QString x = text(QString(), int(random() % 6));
        const QString y =
            text(x.left(int(random() % (x.size() + 1))), int(random() % 6)); // often a shared start
        const int want = collator.compare(x, y);
        const int got = CompareText(x, y);
        if ((want > 0) - (want < 0) != (got > 0) - (got < 0) && ++mismatches < 5) {
            ADD_FAILURE() << x.toStdString() << " / " << y.toStdString() << ": " << want << " vs " << got;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
