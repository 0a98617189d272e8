// The keywords a client finds in a statement's text: never inside quoted text, comments or
// brackets where the reader asks for the statement's own clause.
#include "platform/db/SqlWords.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace corvane::db;

namespace {

// Every word as "WORD@depth", with "." before a qualified one and "+" before one that follows
// the previous word with only blanks or comments between.
QString Describe(const QString& text, bool stopAtSemicolon = false) {
    SqlWords words(text, stopAtSemicolon);
    SqlWord word;
    QStringList out;
    while (words.Next(word))
        out << QStringLiteral("%1%2%3@%4")
                   .arg(word.FollowsWord ? QStringLiteral("+") : QString())
                   .arg(word.Qualified ? QStringLiteral(".") : QString())
                   .arg(text.mid(word.Start, word.End - word.Start))
                   .arg(word.Depth);
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(SqlWordsTest, StepsOverQuotedTextCommentsAndBrackets) {
    const struct {
        const char* text;
        bool stop;
        const char* words;
    } cases[] = {
        {"SELECT a FROM t", false, "SELECT@0 +a@0 +FROM@0 +t@0"},
        {"a 'ORDER BY' b", false, "a@0 b@0"},
        {"a \"WHERE\" [ORDER BY] `BY` b", false, "a@0 b@0"},
        {"ORDER -- x\r BY", false, "ORDER@0 +BY@0"},
        {"ORDER /* x */BY", false, "ORDER@0 +BY@0"},
        {"ORDER, BY", false, "ORDER@0 BY@0"},
        {"c.Name (x (y)) z", false, "c@0 .Name@0 x@1 y@2 z@0"},
        {"a; b", true, "a@0"},
        {"(a; b) c", true, "a@1 b@1 c@0"},
        {"a; b", false, "a@0 b@0"},
        {"'open text", false, ""},
        {"a /* never closed b", false, "a@0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(QString::fromUtf8(c.text), c.stop).toStdString(), c.words) << c.text;
}

TEST(SqlWordsTest, FindsAKeywordInEitherCaseButNotAQualifiedName) {
    EXPECT_EQ(FindSqlKeyword(u"select x from t", QLatin1StringView("FROM")), 9);
    EXPECT_EQ(FindSqlKeyword(u"select t.from, 'from' From t", QLatin1StringView("FROM")), 22);
    EXPECT_EQ(FindSqlKeyword(u"select Fromage", QLatin1StringView("FROM")), -1);
}
