// Dropped files: a picture is embedded, a template or text file is loaded with nothing it names,
// and a picture that cannot be used is refused with a message, the text left as it was.
#include "platform/richtext/RichTextEditing.h"

#include "tests/support/TestSupport.h"
#include "platform/os/DialogService.h"
#include "platform/richtext/RichTextDocument.h"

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

} // namespace
