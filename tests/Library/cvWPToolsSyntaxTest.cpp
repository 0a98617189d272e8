// SMS text colouring on a real editor under the offscreen platform: alternating blocks, line
// breaks counted once, caret, font and document untouched, no change event, no loop.
#include "Library/cvWPToolsSyntax.h"

#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

/// The colour the layout shows at character position `position`; invalid when uncoloured.
QColor shownColour(const TWPRichText& editor, int position) {
    const QTextBlock block = editor.document()->findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (offset >= r.start && offset < r.start + r.length &&
            r.format.hasProperty(QTextFormat::ForegroundBrush))
            return r.format.foreground().color();
    return {};
}

/// The colours of every character that is not a line break, as 'o' (odd), 'e' (even) or '-'.
std::string colourMap(const TWPRichText& editor) {
    std::string map;
    const QString text = editor.toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n') {
            map += '|';
            continue;
        }
        const QColor c = shownColour(editor, i);
        map += c == clNavy ? 'o' : c == clFuchsia ? 'e' : '-';
    }
    return map;
}

} // namespace

TEST(cvWPToolsSyntax, DefaultsAreNavyFuchsiaAndTen) {
    TSMSSyntax syntax;
    EXPECT_EQ(syntax.OddColor(), clNavy);
    EXPECT_EQ(syntax.EvenColor(), clFuchsia);
    EXPECT_EQ(syntax.SMSSize(), 10);
    EXPECT_EQ(syntax.Editor(), nullptr);
    syntax.UpdateSMSSyntax2(); // no editor: nothing happens
}

TEST(cvWPToolsSyntax, BlocksAlternateAndALineBreakCountsOnce) {
    struct Case {
        QString text;
        int size;
        std::string map;
    } cases[] = {
        {QString(25, u'a'), 10,
         "oooooooooo"
         "eeeeeeeeee"
         "ooooo"},
        {"abcd\r\nfghijklmnopqrstu", 10,
         "oooo|ooooo"
         "eeeeeeeeee"
         "o"}, // the break is character 5
        {"ab\r\n\r\ncdefgh", 3,
         "oo||ee"
         "ooo"
         "e"},
        {"", 10, ""},
        {"no colour at all", 0, "----------------"},
        {"negative size", -4, "-------------"},
    };
    for (const Case& c : cases) {
        TWPRichText editor;
        TSMSSyntax syntax;
        syntax.SetEditor(&editor);
        syntax.SetSMSSize(c.size);
        editor.SetText(c.text);
        syntax.UpdateSMSSyntax2();
        std::string map = colourMap(editor);
        std::erase(map, '|');
        std::string expected = c.map;
        std::erase(expected, '|');
        EXPECT_EQ(map, expected) << c.text.toStdString() << " / " << c.size;
    }
}

TEST(cvWPToolsSyntax, ColouringKeepsCaretFontDocumentAndChangeEvent) {
    TWPRichText editor;
    editor.setFont(QFont("DejaVu Sans", 10));
    int changes = 0;
    TSMSSyntax syntax;
    syntax.SetEditor(&editor);
    editor.OnChange = [&](QObject*) {
        ++changes;
        syntax.UpdateSMSSyntax2(); // as the compose window does on every change
    };
    editor.SetText("Hello there, this message is longer than ten.");
    EXPECT_EQ(changes, 1);
    editor.SetCPPosition(7);
    const QString html = editor.document()->toHtml();
    const bool undoBefore = editor.document()->isUndoAvailable();
    syntax.UpdateSMSSyntax2();
    EXPECT_EQ(changes, 1); // recolouring fired no change
    EXPECT_EQ(editor.CPPosition(), 7);
    EXPECT_EQ(editor.SelLength(), 0);
    EXPECT_EQ(editor.document()->toHtml(), html); // only the layout is coloured
    EXPECT_EQ(editor.document()->isUndoAvailable(), undoBefore);
    EXPECT_EQ(editor.textCursor().charFormat().font().family(), QFont("DejaVu Sans").family());
    EXPECT_EQ(shownColour(editor, 12), clFuchsia);
}

TEST(cvWPToolsSyntax, TypingInTheMiddleShiftsEveryLaterBlock) {
    TWPRichText editor;
    TSMSSyntax syntax;
    syntax.SetEditor(&editor);
    syntax.SetSMSSize(4);
    editor.SetText("aaaa\nbbbb\ncccc");
    syntax.UpdateSMSSyntax2();
    EXPECT_EQ(colourMap(editor), "oooo|eeeo|ooee");
    QTextCursor c(editor.document());
    c.setPosition(1);
    c.insertText("X"); // highlighted again by the editor itself, later paragraphs too
    EXPECT_EQ(colourMap(editor), "ooooe|eeoo|oeee");
}

TEST(cvWPToolsSyntax, ColoursFollowTheSettingsAndAFreedEditor) {
    auto editor = std::make_unique<TWPRichText>();
    TSMSSyntax syntax;
    syntax.SetEditor(editor.get());
    syntax.SetOddColor(clRed);
    syntax.SetEvenColor(clGreen);
    syntax.SetSMSSize(2);
    editor->SetText("abcd");
    syntax.UpdateSMSSyntax2();
    EXPECT_EQ(shownColour(*editor, 0), clRed);
    EXPECT_EQ(shownColour(*editor, 2), clGreen);
    editor.reset();
    EXPECT_EQ(syntax.Editor(), nullptr);
    syntax.UpdateSMSSyntax2(); // the editor went first: nothing to colour, nothing breaks
}
