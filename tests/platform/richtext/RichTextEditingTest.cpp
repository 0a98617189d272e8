// Dropped files: a picture is embedded, a template or text file is loaded with nothing it names,
// and a picture that cannot be used is refused with a message, the text left as it was. Pasted
// pictures are checked the same way, before they are decoded.
#include "platform/richtext/RichTextEditing.h"

#include "platform/os/DialogService.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/WPPageEditor.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <QMimeData>
#include <QTextCursor>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using corvane::test::homeDir;

void drop(TRichTextDocument& doc, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    InsertMimeDataAt(c, doc, data);
}

TEST(RichTextEditing, DroppedFilesAreInsertedLoadedOrRefused) {
    DialogRecorder dialogs;
    TRichTextDocument doc;
    doc.setPlainText("Label ");
    const QString picture = homeDir() + "/logo.png";
    QImage logo(10, 10, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    logo.save(picture);
    drop(doc, picture);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Label \uFFFC"));
    EXPECT_TRUE(doc.AsString().contains("data:image/png;base64,"));

    const QString damaged = homeDir() + "/damaged.png";
    QByteArray png;
    {
        QImage small(1, 1, QImage::Format_Mono);
        small.save(damaged, "PNG");
        png = corvane::test::readFile(damaged);
    }
    corvane::test::writeFile(damaged, png.left(8) + QByteArray(40, '\0'));
    const QString before = doc.AsString();
    drop(doc, damaged);
    EXPECT_EQ(doc.AsString(), before);
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().back().contains("damaged.png"));

    const QString dropped = homeDir() + "/letter.html";
    corvane::test::writeFile(dropped, QStringLiteral("<p>Dear friend<img src=\"file://%1\"><img "
                                                     "src=\"http://127.0.0.1:9/logo.png\"></p>")
                                          .arg(picture)
                                          .toUtf8());
    drop(doc, dropped);
    EXPECT_EQ(doc.toPlainText(), "Dear friend");
    EXPECT_FALSE(doc.AsString().contains("127.0.0.1"));
    EXPECT_FALSE(doc.AsString().contains("logo.png"));
}

TEST(RichTextEditing, PastedPicturesAreCheckedLikeFilesAndABadOneInsertsNothing) {
    DialogRecorder dialogs;
    QImage good(12, 8, QImage::Format_RGB32);
    good.fill(Qt::darkGreen);
    const QByteArray png = corvane::test::pngOf(good);
    const QByteArray bomb = corvane::test::pngClaiming(20000, 20000);
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
        const char* says; // empty: the picture is inserted
    };
    const std::vector<Case> cases{
        {"encoded picture", [&](QMimeData& d) { d.setData("image/png", png); }, ""},
        {"picture object", [&](QMimeData& d) { d.setImageData(good); }, ""},
        {"huge encoded picture", [&](QMimeData& d) { d.setData("image/png", bomb); },
         "20000 x 20000 pixels, too large to insert"},
        {"truncated picture", [&](QMimeData& d) { d.setData("image/png", png.left(png.size() / 2)); },
         "damaged"},
        {"huge picture object",
         [&](QMimeData& d) { d.setImageData(QImage(6000, 6000, QImage::Format_Mono)); },
         "6000 x 6000 pixels, too large to insert"},
        {"text holding a huge picture",
         [&](QMimeData& d) {
             d.setHtml("<p>Before<img src=\"data:image/png;base64," + QString::fromLatin1(bomb.toBase64()) +
                       "\">after</p>");
         },
         "nothing was pasted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRichTextDocument doc;
        doc.setPlainText("Label ");
        const QString before = doc.AsString();
        QMimeData data;
        c.fill(data);
        ASSERT_TRUE(CanInsertMimeData(data));
        const qsizetype messages = dialogs.MessageTexts().size();
        QTextCursor at(&doc);
        at.movePosition(QTextCursor::End);
        InsertMimeDataAt(at, doc, data);
        if (QString(c.says).isEmpty()) {
            EXPECT_EQ(doc.toPlainText(), QStringLiteral("Label \uFFFC"));
            EXPECT_TRUE(doc.AsString().contains("data:image/png;base64,"));
            EXPECT_EQ(dialogs.MessageTexts().size(), messages);
        } else {
            EXPECT_EQ(doc.AsString(), before) << "nothing inserted";
            ASSERT_EQ(dialogs.MessageTexts().size(), messages + 1);
            EXPECT_TRUE(dialogs.MessageTexts().back().contains(c.says))
                << dialogs.MessageTexts().back().toStdString();
        }
    }

    // Through the clipboard into the editor: the text and its undo history stay as they were.
    TWPPageEditor editor;
    editor.InsertText("Label ");
    auto* clip = new QMimeData;
    clip->setData("image/png", bomb);
    QGuiApplication::clipboard()->setMimeData(clip);
    editor.Paste();
    EXPECT_EQ(editor.Document()->toPlainText(), "Label ");
    EXPECT_TRUE(dialogs.MessageTexts().back().contains("too large"));
    editor.Undo();
    EXPECT_EQ(editor.Document()->toPlainText(), "") << "the typing was the last step";
}

} // namespace
