/*
 * Tests the text file helpers: decoding bytes as UTF-8 when valid and as Windows-1252 otherwise,
 * splitting at any line break and joining with CR LF, and writing a file by replacement with
 * owner-only permissions as an option.
 */
#include "platform/os/TextFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(TextFilesTest, DecodesUtf8WhenValidElseWindows1252) {
    // A leading byte-order mark is dropped even when the rest is not valid UTF-8 and falls back to
    // Windows-1252; bytes 0x81 and 0x8D become the code points of the same number.
    const std::pair<QByteArray, QString> cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFwith mark", "with mark"},
        {"\xEF\xBB\xBFname,city\r\nM\xFCller,K\xF6ln", QString::fromUtf8("name,city\r\nMüller,Köln")},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         QString::fromUtf8("Grüße")},
        {"Gr\xFC\xDF"
         "e",
         QString::fromUtf8("Grüße")},
        {"\x80 \x93quoted\x94 \x9F", QString::fromUtf8("€ “quoted” Ÿ")},
        {"\x81\x8D", QString(QChar(0x81)) + QChar(0x8D)},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(DecodeFileText(bytes), text) << bytes.toHex().constData();
}

TEST(TextFilesTest, SplitsAtEveryKindOfLineBreakAndJoinsWithCrLf) {
    // A final line break adds no empty line, empty text gives no lines, and "\r\r\n" is a CR
    // followed by a CR LF, so one empty line.
    const std::pair<QString, QStringList> cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitLines(text), lines) << text.toStdString();
    // CR LF follows every line, the last one included.
    EXPECT_EQ(JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(TextFilesTest, AtomicWriteReplacesTheFileAndCanMakeItOwnerOnly) {
    const QString path = QDir::homePath() + "/out.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "first", false));
    ASSERT_TRUE(WriteFileAtomically(path, "second", true));
    EXPECT_EQ(corvane::test::readFile(path), "second");
    EXPECT_EQ(QFile::permissions(path) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    // A write into missing folders fails with an error text and creates none of the folders.
    EXPECT_FALSE(WriteFileAtomically(QDir::homePath() + "/no/such/folder/x", "x", false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/no"));
}
