// Comma text as logs, settings lists and CSV lines write and split it.
#include "Library/CommaText.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* name;
    QStringList items;
    QString text;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

class CommaTextJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(CommaTextJoin, QuotesOnlyItemsThatNeedIt) {
    EXPECT_EQ(CommaText(GetParam().items), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Items, CommaTextJoin,
    ::testing::Values(JoinCase{"Plain", {"a", "b1", "c"}, "a,b1,c"},
                      JoinCase{"BlankQuoted", {"a b", "c"}, "\"a b\",c"},
                      JoinCase{"CommaQuoted", {"a,b"}, "\"a,b\""},
                      JoinCase{"QuoteDoubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
                      JoinCase{"ControlCharacterQuoted", {"a\tb", "x\x01y"}, "\"a\tb\",\"x\x01y\""},
                      JoinCase{"LineBreakKeptInsideQuotes", {"one\r\ntwo", "z"}, "\"one\r\ntwo\",z"},
                      JoinCase{"EmptyItemsAreNothing", {"", "a", "", ""}, ",a,,"},
                      JoinCase{"LoneEmptyItemIsTwoQuotes", {""}, "\"\""}, JoinCase{"NoItemsNoText", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    QString text;
    QStringList items;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class CommaTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextSplit, GivesTheItems) {
    EXPECT_EQ(SplitCommaText(GetParam().text), GetParam().items);
    // Split as UTF-8 bytes, the text gives the bytes of the same items.
    const QByteArray bytes = GetParam().text.toUtf8();
    TDelimitedByteSplitter split;
    split.Split(bytes, TDelimitedTextRules());
    QStringList items;
    for (qsizetype i = 0; i < split.size(); ++i)
        items.append(QString::fromUtf8(split[i]));
    EXPECT_EQ(items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommaTextSplit,
    ::testing::Values(SplitCase{"Plain", "a,b,c", {"a", "b", "c"}},
                      SplitCase{"BlanksSeparateAndAreSkipped", "  a b ,  c", {"a", "b", "c"}},
                      SplitCase{"QuotedKeepsBlanksAndCommas", "\"a b, c\",d", {"a b, c", "d"}},
                      SplitCase{"DoubledQuoteIsOne", "\"x\"\"y\"", {"x\"y"}},
                      SplitCase{"TwoCommasGiveEmptyItem", "a,,b", {"a", "", "b"}},
                      SplitCase{"LeadingCommaGivesEmptyItem", ",a", {"", "a"}},
                      SplitCase{"TrailingCommaGivesEmptyItem", "a,", {"a", ""}},
                      SplitCase{"TextBehindClosingQuoteIsNextItem", "\"ab\"cd", {"ab", "cd"}},
                      SplitCase{"UnclosedQuoteLosesLastCharacter", "\"abc", {"ab"}},
                      SplitCase{"UnclosedQuoteLosesAWholeCharacter", QString::fromUtf8("x,\"a\xC3\xA9\xF0\x9F\x98\x80"),
                                {"x", QString::fromUtf8("a\xC3\xA9")}},
                      SplitCase{"TwoQuotesAreOneEmptyItem", "\"\"", {""}},
                      SplitCase{"NulEndsTheText", QString("a,b") + QChar(0) + ",c", {"a", "b"}},
                      SplitCase{"EmptyTextNoItems", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommaText, WrittenItemsSplitBackTheSame) {
    const QStringList items{"", "plain", "with blank", "with, comma", "\"quoted\"", "tab\there", "", "end"};
    EXPECT_EQ(SplitCommaText(CommaText(items)), items);
    EXPECT_EQ(SplitCommaText(CommaText({""})), QStringList{""});
}

TEST(CommaText, StrictDelimiterSplitsOnlyAtTheDelimiter) {
    TDelimitedTextRules tab;
    tab.Delimiter = u'\t';
    tab.StrictDelimiter = true;
    EXPECT_EQ(SplitDelimitedText(u" a b\t,c\t", tab), (QStringList{" a b", ",c", ""}));
    TDelimitedByteSplitter split;
    split.Split(" a b\t,c\t", tab);
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[0], " a b");
    EXPECT_EQ(split[1], ",c");
    EXPECT_EQ(split[2], "");
}

} // namespace
