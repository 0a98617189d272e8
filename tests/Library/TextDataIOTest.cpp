// The CSV engine: records from files, values from records, memory tables from files, data sets
// written out as comma text and read back.
#include "Library/TextDataIO.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

/// The values of one record as the engine stores them, split in the given mode.
QStringList valuesOf(const QString& record, const TDelimitedTextRules& rules) {
    QStringList raw;
    SplitDelimitedText(record, rules, raw);
    QStringList values;
    for (const QString& value : raw)
        values.append(CsvText::ValueToData(value));
    return values;
}

struct RecordCase {
    const char* name;
    QString record;
    QStringList values;
};

class CommaModeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CommaModeRecord, SplitsIntoValues) {
    EXPECT_EQ(valuesOf(GetParam().record, CsvText::CommaRules()), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CommaModeRecord,
    ::testing::Values(RecordCase{"BlankInsideUnquotedValueSurvives", "a b,c", {"a b", "c"}},
                      RecordCase{"OuterBlanksTrimmed", "  a  ,  b  ", {"a", "b"}},
                      RecordCase{"TwoCommasGiveEmptyValue", "a,,b", {"a", "", "b"}},
                      RecordCase{"CommaAtEndGivesFinalEmptyValue", "a,", {"a", ""}},
                      RecordCase{"CommaAtStartGivesFirstEmptyValue", ",a", {"", "a"}},
                      RecordCase{"TextBehindClosingQuoteIsOwnValue", "\"ab\"cd", {"ab", "cd"}},
                      RecordCase{"TwoQuotesAloneAreOneEmptyValue", "\"\"", {""}},
                      RecordCase{"FourQuotesAloneAreOneQuote", "\"\"\"\"", {"\""}},
                      RecordCase{"QuotedValueKeepsCommasAndBlanks", "\"x, y\",z", {"x, y", "z"}},
                      RecordCase{"TabEndsUnquotedValue", "a\tb,c", {"a", "b", "c"}},
                      RecordCase{"BlankBeforeQuoteKeepsQuotesInValue", "a, \"b\"", {"a", "\"b\""}},
                      RecordCase{"UnclosedQuoteLosesLastCharacter", "a\"b,\"cd", {"a\"b", "c"}},
                      RecordCase{"LiteralTagsReadAsBlankAndLineBreak", "x<SPACE>y,p<CR>q", {"x y", "p\r\nq"}},
                      RecordCase{
                          "JoinedLinesBecomeCrLf", "\"one<CR>two<CR>three\",4", {"one\r\ntwo\r\nthree", "4"}},
                      RecordCase{"LineOfBlanksIsOneEmptyValue", "   ", {""}},
                      RecordCase{"EmptyRecordNoValues", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class TabModeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TabModeRecord, SplitsIntoValues) {
    EXPECT_EQ(valuesOf(GetParam().record, CsvText::TabRules()), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Records, TabModeRecord,
    ::testing::Values(RecordCase{"SplitsOnlyAtTabs", "a, b\tc d", {"a, b", "c d"}},
                      RecordCase{"TabAtEndGivesFinalEmptyValue", "a\t", {"a", ""}},
                      RecordCase{"TabAtStartGivesFirstEmptyValue", "\ta", {"", "a"}},
                      RecordCase{"QuotedValueHoldsTab", "\"x\ty\"\tz", {"x\ty", "z"}},
                      RecordCase{"TextBehindClosingQuoteIsOwnValue", "\"ab\"cd\te", {"ab", "cd", "e"}},
                      RecordCase{"OuterBlanksTrimmed", " a \t b ", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvValue, SizingCountsBlankTagsAsOneAndLineBreakTagsAsFour) {
    EXPECT_EQ(CsvText::SizingLength(u" ab "), 4);
    EXPECT_EQ(CsvText::SizingLength(u"a<SPACE>b"), 3);
    EXPECT_EQ(CsvText::SizingLength(u"a<CR>b"), 6);
    EXPECT_TRUE(CsvText::HoldsLineBreak(u"a<CR>b"));
    EXPECT_FALSE(CsvText::HoldsLineBreak(u"a<cr>b"));
}

// ---- records from files -------------------------------------------------------------------------

TEST(CsvFile, QuotedValueOverThreeLinesIsOneRecord) {
    TCsvFile records;
    records.LoadBytes("id,memo\r\n1,\"first\r\nsecond\r\nthird\"\r\n2,x\r\n");
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1], "1,\"first<CR>second<CR>third\"");
    EXPECT_EQ(records.RecordLine(1), 2);
    EXPECT_EQ(records.RecordLine(2), 5);
}

TEST(CsvFile, EveryLineEndGivesTheSameRecords) {
    const QStringList expected{"a,b", "", "\"c<CR>d\",e"};
    for (const QByteArray& bytes :
         {QByteArray("a,b\r\n\r\n\"c\r\nd\",e\r\n"), QByteArray("a,b\n\n\"c\nd\",e\n"),
          QByteArray("a,b\r\r\"c\rd\",e\r"), QByteArray("a,b\n\r\n\"c\rd\",e")}) {
        TCsvFile records;
        records.LoadBytes(bytes);
        EXPECT_EQ(static_cast<QStringList>(records), expected) << bytes.toStdString();
    }
}

TEST(CsvFile, TextIsReadAsUtf8OrWindows1252) {
    const QString expected = QString::fromUtf8("Zoë,€5,“quoted”");
    struct Encoding {
        const char* name;
        QByteArray bytes;
    };
    for (const Encoding& encoding : {Encoding{"utf8", expected.toUtf8() + "\r\n"},
                                     Encoding{"utf8 with mark", "\xEF\xBB\xBF" + expected.toUtf8()},
                                     Encoding{"windows-1252", QByteArray("Zo\xEB,\x80"
                                                                         "5,\x93quoted\x94\r\n")}}) {
        TCsvFile records;
        records.LoadBytes(encoding.bytes);
        ASSERT_EQ(records.size(), 1) << encoding.name;
        EXPECT_EQ(records[0], expected) << encoding.name;
    }
}

TEST(CsvFile, TrailingNulsEndTheText) {
    TCsvFile records;
    records.LoadBytes(QByteArray("a,b\r\nc\r\n") + QByteArray(16, '\0'));
    EXPECT_EQ(static_cast<QStringList>(records), (QStringList{"a,b", "c"}));
}

struct BadFileCase {
    const char* name;
    QByteArray bytes;
    const char* messagePart;
};

class CsvFileRefuses : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CsvFileRefuses, WithAClearErrorAndNoRecords) {
    TCsvFile records;
    records.LoadBytes("old,records\r\n");
    try {
        records.LoadBytes(GetParam().bytes);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(GetParam().messagePart)))
            << error.Message().toStdString();
    }
    EXPECT_TRUE(records.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvFileRefuses,
    ::testing::Values(BadFileCase{"EmptyFile", "", "no lines"},
                      BadFileCase{"OnlyNuls", QByteArray(5, '\0'), "no lines"},
                      BadFileCase{"OneLineUnbalanced", "a,\"b\r\n", "Record 1, which begins on line 1"},
                      BadFileCase{"LastRecordUnbalanced", "a,b\r\nc,d\r\ne,\"f\r\ng\r\n",
                                  "Record 3, which begins on line 3"},
                      BadFileCase{"NulInsideText", QByteArray("a,b\r\nc\0d\r\ne\r\n", 13),
                                  "NUL character in line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFile, MissingFileGivesNoRecords) {
    TCsvFile records;
    records.LoadBytes("a\r\n");
    records.LoadFile(homeDir() + "/no such file.csv");
    EXPECT_TRUE(records.isEmpty());
}

TEST(CsvFile, BadInputEndsPromptly) {
    // Thousands of quotes, columns and one very long line: records or a clear error, never a hang.
    TCsvFile records;
    records.LoadBytes(QByteArray(20000, '"') + "\r\n" + QByteArray(200000, ',') + "\r\n" +
                      QByteArray(30'000'000, 'x'));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(valuesOf(records[1], CsvText::CommaRules()).size(), 200001);
    EXPECT_THROW(records.LoadBytes("\"" + QByteArray(1'000'000, '\n')), ECsvFileError);
}

} // namespace
