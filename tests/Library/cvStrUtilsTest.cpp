/*
 * Tests for the string helpers. Capitalize gives name case around separators and "mc". DeleteAll
 * repeats its removal until none is left. The padding and replacing helpers are checked, and
 * DelimitStr quotes each word. TSearchStringList cleans blank lines, searches case-insensitively
 * with a resumable cursor, and adds line numbers.
 */
#include "Library/cvStrUtils.h"

#include <gtest/gtest.h>

// Letters are lowered, and the first letter of each word, after separators and after "mc", is
// raised. An apostrophe followed by a final s stays lower ("JAMES'S" gives "James's"). "mc" inside
// a word still raises the next letter ("tomcat" gives "TomcAt"), yet "mcmcx" gives "McMcx".
TEST(cvStrUtilsTest, CapitalizeGivesNameCase) {
    const std::pair<QString, QString> cases[] = {
        {"mcdonald", "McDonald"},
        {"o'neil's car", "O'Neil's Car"},
        {"ST. JOHN'S WOOD", "St. John's Wood"},
        {"JAMES'S", "James's"},
        {"IBM", "Ibm"},
        {"tomcat", "TomcAt"},
        {"x_y", "X_Y"},
        {"a", "A"},
        {"", ""},
        {"smith-jones (uk)/[x]{y}", "Smith-Jones (Uk)/[X]{Y}"},
        {"line one\r\nline two\nthree", "Line One\r\nLine Two\nThree"},
        {"ÉCOLE élan", "École élan"}, // only ASCII letters change case
        {"mc", "Mc"},
        {"mcmcx", "McMcx"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Capitalize(input), expected) << input.toStdString();
}

// Removal repeats over the result, so "aabb" minus "ab" leaves "ab", then "". An empty pattern
// leaves the text as it is, and matching is case-sensitive.
TEST(cvStrUtilsTest, DeleteAllRemovesAlsoOccurrencesFormedByARemoval) {
    const std::tuple<QString, QString, QString> cases[] = {
        {"a b  c", " ", "abc"}, {"aabb", "ab", ""}, // "aabb" -> "ab" -> ""
        {"x;;y", ";", "xy"},    {"", "x", ""},
        {"keep", "", "keep"},   {"Mail@Example", "mail", "Mail@Example"}, // case matters
    };
    for (const auto& [text, remove, expected] : cases)
        EXPECT_EQ(DeleteAll(text, remove), expected) << text.toStdString();
}

TEST(cvStrUtilsTest, PadAndReplace) {
    // Padding is on the right up to the width. Empty input stays empty, and longer input is not
    // cut.
    EXPECT_EQ(PadString("12", ' ', 7), "12     ");
    EXPECT_EQ(PadString("", ' ', 7), "");
    EXPECT_EQ(PadString("1234567", ' ', 7), "1234567");
    EXPECT_EQ(PadString("12345678", '.', 7), "12345678");
    EXPECT_EQ(ReplaceChars("a,b,c", ',', ';'), "a;b;c");
    // Only characters inside double quotes are replaced, and an unclosed quote runs to the end of
    // the text.
    EXPECT_EQ(ReplaceQuotedChars("a b \"c d\" e \"f g", ' ', '_'), "a b \"c_d\" e \"f_g");
    EXPECT_EQ(ReplaceQuotedChars("no quotes here", ' ', '_'), "no quotes here");
}

// Words are split on any whitespace, each is quoted, and they are joined by commas. A quoted
// phrase stays one word, an empty quoted word becomes UNKNOWN, and blank input gives one empty
// quoted item.
TEST(cvStrUtilsTest, DelimitStrQuotesEachWord) {
    const std::pair<QString, QString> cases[] = {
        {"Error in line 3", "\"Error\",\"in\",\"line\",\"3\""},
        {"  two  blanks\tand tab ", "\"two\",\"blanks\",\"and\",\"tab\""},
        {"say \"hello world\" now", "\"say\",\"hello world\",\"now\""},
        {"empty \"\" here", "\"empty\",\"UNKNOWN\",\"here\""},
        {"", "\"\""},
        {"   ", "\"\""},
        {"one", "\"one\""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(DelimitStr(input), expected) << input.toStdString();
}

TEST(cvStrUtilsTest, SearchStringListCleansNumbersAndFinds) {
    TSearchStringList list;
    list << "SELECT SeqNo"
         << "  "
         << "FROM Contact"
         << ""
         << "WHERE XSEQNO > 1"
         << "\t";
    // CleanStrings drops lines that are empty or only whitespace.
    list.CleanStrings();
    EXPECT_EQ(list, (QStringList{"SELECT SeqNo", "FROM Contact", "WHERE XSEQNO > 1"}));

    // FindFirst matches a substring case-insensitively and returns the line index. FindNext
    // resumes after the last hit and returns -1 when nothing more matches.
    EXPECT_EQ(list.FindFirst("seqno"), 0);
    EXPECT_EQ(list.FindNext(), 2);
    EXPECT_EQ(list.FindNext(), -1);
    EXPECT_EQ(list.FindFirst("contact"), 1);
    EXPECT_EQ(list.FindFirst("nothing"), -1);
    EXPECT_EQ(TSearchStringList().FindFirst("x"), -1);

    // Each line gets its number and a colon, padded to the width: with 4, "1:" becomes "1:  ".
    list.AddLineNumbers(4);
    EXPECT_EQ(list, (QStringList{"1:  SELECT SeqNo", "2:  FROM Contact", "3:  WHERE XSEQNO > 1"}));

    TSearchStringList words;
    words << "a b"
          << "   "
          << "c";
    // DelimitStrings applies DelimitStr to each line and drops blank lines.
    words.DelimitStrings();
    EXPECT_EQ(words, (QStringList{"\"a\",\"b\"", "\"c\""}));
}
