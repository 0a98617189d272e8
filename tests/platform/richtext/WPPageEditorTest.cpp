// The paged editor under the offscreen platform, in a zoomed view of a small label page: the
// mouse, keys and input method on the caret and selection, undo and redo, the clipboard with
// embedded pictures and refused outside ones, page breaks kept through storing, the change event
// and the modified mark, and the paint step under each page.
#include "platform/richtext/WPPageEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

// A 63.5 x 38.1 mm label with 2 mm margins.
TRichTextPage labelPage() {
    return TRichTextPage{3600, 2160, 113, 113, 113, 113, 0, 0};
}

QString plainText(TWPPageEditor& editor) {
    return editor.Document()->toPlainText();
}

class PageEditor : public ::testing::Test {
protected:
    void SetUp() override {
        editor.resize(600, 400);
        editor.Document()->SetPage(labelPage());
        editor.SetZoomMode(wpzWholePage);
        editor.OnChange = [this](QObject*) { ++changes; };
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.setFocus();
    }
    // The viewport point of the caret's middle.
    QPoint caretPoint() const { return editor.CaretRect().center(); }

    TWPPageEditor editor;
    int changes = 0;
};

TEST_F(PageEditor, TypingClicksSelectionAndInputMethodWorkInAZoomedPage) {
    ASSERT_GT(editor.Scale(), 1.5) << "the label page is shown enlarged";
    editor.LoadStored(QString(), labelPage());
    EXPECT_EQ(changes, 0) << "loading is no change";
    EXPECT_FALSE(editor.Modified());

    QTest::keyClicks(editor.viewport(), "Hello World");
    EXPECT_EQ(plainText(editor), "Hello World");
    EXPECT_TRUE(editor.Modified());
    EXPECT_GT(changes, 0);

    // A click between "Hello" and " World" puts the caret there, at the zoom shown.
    QTextCursor at(editor.Document());
    at.setPosition(5);
    editor.SetTextCursor(at);
    const QPoint five = caretPoint();
    editor.SetSelection(0, 0);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, five + QPoint(1, 0));
    EXPECT_EQ(editor.CPPosition(), 5);

    // Shift and the arrows select; typing replaces the selection.
    QTest::keyClick(editor.viewport(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(editor.viewport(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor.SelStart(), 3);
    EXPECT_EQ(editor.SelLength(), 2);
    QTest::keyClicks(editor.viewport(), "p!");
    EXPECT_EQ(plainText(editor), "Help! World");

    // Return starts a paragraph, Backspace and Delete remove characters.
    QTest::keyClick(editor.viewport(), Qt::Key_End);
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    QTest::keyClicks(editor.viewport(), "xy");
    QTest::keyClick(editor.viewport(), Qt::Key_Backspace);
    QTest::keyClick(editor.viewport(), Qt::Key_Home);
    QTest::keyClick(editor.viewport(), Qt::Key_Delete);
    EXPECT_EQ(plainText(editor), "Help! World\n");
    QTest::keyClicks(editor.viewport(), "z");
    EXPECT_EQ(editor.Document()->blockCount(), 2);
    // A tab is text, not a move to the next control.
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_TRUE(plainText(editor).endsWith("z\t"));
    QTest::keyClick(editor.viewport(), Qt::Key_Backspace);

    // A drag selects from the press to the release.
    QTextCursor first(editor.Document());
    editor.SetTextCursor(first);
    const QPoint start = caretPoint();
    first.setPosition(4);
    editor.SetTextCursor(first);
    const QPoint end = caretPoint();
    QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(1, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(end + QPoint(1, 0)),
                     editor.viewport()->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &move);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::NoModifier, end + QPoint(1, 0));
    EXPECT_EQ(editor.SelText(), "Help");

    // An input method composes without changing the text, then commits.
    editor.SetSelection(plainText(editor).size(), 0);
    QInputMethodEvent compose("e\u0301", {});
    QCoreApplication::sendEvent(&editor, &compose);
    EXPECT_EQ(plainText(editor), "Help! World\nz");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u00e9"));
    QCoreApplication::sendEvent(&editor, &commit);
    EXPECT_EQ(plainText(editor), QString::fromUtf8("Help! World\nz\u00e9"));
    EXPECT_TRUE(editor.inputMethodQuery(Qt::ImEnabled).toBool());
    const QRect imCaret = editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(editor.viewport()->rect().intersects(imCaret))
        << "the input method's window goes by the caret";
}

TEST_F(PageEditor, UndoRedoAndTheClipboardKeepRichTextAndEmbeddedPictures) {
    editor.LoadStored(QString(), labelPage());
    QTest::keyClicks(editor.viewport(), "one two");
    QTest::keyClick(editor.viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(plainText(editor), "one two");
    QTest::keyClick(editor.viewport(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(plainText(editor), "one two");

    // Bold "two" and a picture are copied and pasted with their formats.
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    editor.SetSelection(7, 0);
    editor.InsertPicture(picture);
    QTextCursor bold = editor.TextCursor();
    bold.setPosition(4);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat strong;
    strong.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(strong);
    editor.SetSelection(4, 4);
    QTest::keyClick(editor.viewport(), Qt::Key_C, Qt::ControlModifier);
    editor.SetSelection(0, 0);
    QTest::keyClick(editor.viewport(), Qt::Key_V, Qt::ControlModifier);
    const QTextBlock block = editor.Document()->firstBlock();
    int images = 0;
    bool boldPasted = false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().isImageFormat()) {
            ++images;
            EXPECT_TRUE(f.charFormat().toImageFormat().name().startsWith("data:image/png"));
        } else if (f.position() < 4 && f.text().startsWith("two"))
            boldPasted = f.charFormat().fontWeight() == QFont::Bold;
    }
    EXPECT_EQ(images, 2);
    EXPECT_TRUE(boldPasted);

    // Cut takes the selection out; Undo brings it back.
    editor.SelectAll();
    editor.Cut();
    EXPECT_TRUE(editor.Document()->isEmpty());
    editor.Undo();
    EXPECT_FALSE(editor.Document()->isEmpty());
}

TEST_F(PageEditor, PastedTextLoadsNoFileOrNetworkPicture) {
    editor.LoadStored(QString(), labelPage());
    const QString outsidePicture = QDir::temp().filePath("corvane-outside.png");
    QImage(3, 3, QImage::Format_ARGB32).save(outsidePicture);
    auto* data = new QMimeData;
    data->setHtml(QString("<p>before<img src=\"file://%1\"><img src=\"http://127.0.0.1:9/x.png\">after</p>")
                      .arg(outsidePicture));
    QGuiApplication::clipboard()->setMimeData(data);
    editor.Paste();
    EXPECT_EQ(plainText(editor), "beforeafter");
    EXPECT_FALSE(editor.AsString().contains("corvane-outside"));
    EXPECT_FALSE(editor.AsString().contains("127.0.0.1"));
    QFile::remove(outsidePicture);
}

TEST_F(PageEditor, APageBreakMakesAPageOfItsOwnAndIsKeptThroughStoring) {
    editor.LoadStored(QString(), labelPage());
    editor.InsertText("first label");
    editor.InsertPageBreak();
    editor.InsertText("second label");
    EXPECT_EQ(editor.PageCount(), 2);
    const QString stored = editor.AsString();

    TWPPageEditor again;
    again.Document()->SetPage(TRichTextPage());
    EXPECT_TRUE(again.LoadStored(stored, TRichTextPage()));
    EXPECT_EQ(again.Page(), labelPage());
    EXPECT_EQ(again.PageCount(), 2);
    const QTextBlock second = again.Document()->lastBlock();
    EXPECT_EQ(second.text(), "second label");
    const double top = again.Document()->documentLayout()->blockBoundingRect(second).top();
    EXPECT_GE(top, again.Document()->pageSize().height()) << "the text after the break starts page 2";
    EXPECT_FALSE(again.Modified());

    // A stored text that is no stored document is shown as plain text on the fallback page.
    EXPECT_FALSE(again.LoadStored("<!--corvane-richtext broken", labelPage()));
    EXPECT_EQ(again.Page(), labelPage());
    EXPECT_TRUE(again.Document()->toPlainText().contains("broken"));
}

TEST_F(PageEditor, EveryPageGetsThePaintStepAndNoFrameOfItsOwn) {
    editor.SetDeskColor(QColor(166, 202, 240));
    editor.SetPaperColor(QColor(166, 202, 240));
    std::vector<QRect> painted;
    editor.OnPaintWatermark = [&](QPainter& canvas, const QRect& page, int xRes, int yRes) {
        painted.push_back(page);
        EXPECT_EQ(xRes, yRes);
        EXPECT_NEAR(xRes, 96 * editor.Scale(), 1);
        canvas.fillRect(page, Qt::white);
    };
    editor.LoadStored(QString(), labelPage());
    editor.InsertText("one");
    editor.InsertPageBreak();
    editor.InsertText("two");
    editor.SetZoomMode(wpzManyPages);
    painted.clear();
    const QImage shot = editor.viewport()->grab().toImage();
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0].top(), painted[1].top()) << "side by side";
    // Just outside the page is desk; its edge pixel is what the paint step made.
    const QRect page = painted[0];
    EXPECT_EQ(shot.pixelColor(page.left() - 2, page.center().y()), QColor(166, 202, 240));
    EXPECT_EQ(shot.pixelColor(page.left(), page.center().y()), QColor(Qt::white));
}

} // namespace
