// The rich-text editor control under the offscreen platform: plain text and positions with
// line breaks counted once, selection colour, find and replace, pictures, change events.
#include "platform/richtext/WPRichText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

TEST(WPRichText, PlainTextPositionsAndLengthCountALineBreakOnce) {
    TWPRichText editor;
    EXPECT_EQ(editor.TextLength(), 1); // the end-of-text mark
    editor.SetText("ab\r\ncd\ref\ngh");
    EXPECT_EQ(editor.Text(), "ab\r\ncd\r\nef\r\ngh");
    EXPECT_EQ(editor.TextLength(), 12); // 8 letters, 3 breaks, the end mark
    editor.SetCPPosition(3);
    EXPECT_EQ(editor.CPPosition(), 3); // the c after the first break
    editor.SetSelection(3, 4);
    EXPECT_EQ(editor.SelStart(), 3);
    EXPECT_EQ(editor.SelLength(), 4);
    EXPECT_EQ(editor.textCursor().selectedText(), QString("cd") + QChar::ParagraphSeparator + "e");
    editor.SetSelection(5, 100); // clipped to the text
    EXPECT_EQ(editor.SelLength(), 6);
    editor.Clear();
    EXPECT_EQ(editor.Text(), "");
}

TEST(WPRichText, SelectionColourChangesOnlyTheColour) {
    TWPRichText editor;
    editor.setHtml(
        "<p><span style=\"font-family:'DejaVu Serif'; font-size:14pt; font-weight:700\">coloured</span></p>");
    editor.SetSelection(0, 4);
    editor.SetSelectionTextColor(QColor(0, 0, 128));
    QTextCursor c(editor.document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(c.charFormat().fontWeight(), 700);
    EXPECT_EQ(c.charFormat().fontPointSize(), 14);
    c.setPosition(6);
    EXPECT_FALSE(c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST(WPRichText, ReplaceAllIgnoresCaseAndKeepsTheFormat) {
    TWPRichText editor;
    editor.setHtml("<p>Dear <b>[FIRSTNAME]</b>, [firstname] and [Firstname]</p>");
    EXPECT_EQ(editor.ReplaceAll("[firstname]", "Ann"), 3);
    EXPECT_EQ(editor.Text(), "Dear Ann, Ann and Ann");
    QTextCursor c(editor.document());
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(editor.ReplaceAll("", "x"), 0);
    EXPECT_EQ(editor.ReplaceAll("ann", "ann and more ann"), 3); // no endless search in what it put in
}

TEST(WPRichText, PicturesAreStoredEmbeddedAndComeBack) {
    TWPRichText editor;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    editor.InsertPicture(image);
    const QString stored = editor.AsString();
    EXPECT_TRUE(stored.contains("data:image/png;base64,"));
    TWPRichText other;
    other.SetAsString(stored);
    const QTextBlock block = other.document()->begin();
    const QTextImageFormat format = block.begin().fragment().charFormat().toImageFormat();
    ASSERT_TRUE(format.isValid());
    const QImage back =
        other.document()->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_FALSE(other.Modified());
}

TEST(WPRichText, ChangeEventFollowsTextNotFormat) {
    TWPRichText editor;
    int changes = 0;
    int moves = 0;
    editor.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &editor);
        ++changes;
    };
    editor.OnChangeCursorPos = [&](QObject*) { ++moves; };
    editor.show();
    QTest::keyClicks(&editor, "hi");
    EXPECT_EQ(changes, 2);
    EXPECT_GE(moves, 2);
    EXPECT_TRUE(editor.Modified());
    editor.SetSelection(0, 1);
    changes = 0;
    editor.SetSelectionTextColor(Qt::red);
    EXPECT_EQ(editor.Text(), "hi");
    editor.SetText("new");
    EXPECT_GE(changes, 1);
}

TEST(WPRichText, APastedFormFeedStartsANewPage) {
    TWPRichText editor;
    editor.SetPage({2880, 2880, 0, 0, 0, 0});
    editor.SetText("before");
    editor.SetCPPosition(6);
    QGuiApplication::clipboard()->setText("\fafter");
    editor.paste();
    EXPECT_EQ(editor.Text(), "before\r\nafter");
    EXPECT_EQ(editor.PageCount(), 2);
}
