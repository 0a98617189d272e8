// Picture and document files of the editors: pictures checked before they are decoded, documents
// opened and saved in the stored form or as plain text, and files that are neither refused with
// the document left as it was.
#include "platform/richtext/RichTextFiles.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

using corvane::test::homeDir;
using corvane::test::pngClaiming;
using corvane::test::pngOf;
using corvane::test::writeFile;

TEST(RichTextFiles, BadPicturesAreRefusedWithAClearMessage) {
    QImage good(30, 20, QImage::Format_RGB32);
    good.fill(Qt::blue);
    const QByteArray png = pngOf(good);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const std::vector<Case> cases{
        {"truncated.png", png.left(png.size() / 2), "damaged"},
        {"corrupt.png", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, '\x13'), ""},
        {"unsupported.png", QByteArray("RIFF\x10\0\0\0WXYZ not any picture format", 36), "not a picture"},
        {"bomb.png", pngClaiming(100000, 100000), "100000 x 100000 pixels, too large"},
    };
    for (const Case& c : cases) {
        const QString path = homeDir() + "/" + c.name;
        writeFile(path, c.bytes);
        try {
            ReadPictureFile(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ERichTextFileError& e) {
            EXPECT_TRUE(e.Message().contains(c.name)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
        }
        EXPECT_THROW(ReadPictureData(c.bytes, "pasted"), ERichTextFileError) << c.name;
    }
    const QString path = homeDir() + "/good.png";
    writeFile(path, png);
    EXPECT_EQ(ReadPictureFile(path).size(), QSize(30, 20));
    EXPECT_TRUE(PictureFileFilter().contains("*.png"));
    EXPECT_TRUE(PictureFileFilter().contains("*.jpg"));
}

TEST(RichTextFiles, EmbeddedPictureBombsAreNotDecoded) {
    const QString uri = "data:image/png;base64," + QString::fromLatin1(pngClaiming(60000, 60000).toBase64());
    TRichTextDocument doc;
    doc.SetAsString("<p>text<img src=\"" + uri + "\"></p>");
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(uri)).isValid());
}

TEST(RichTextFiles, SavedTemplateReopensIdentically) {
    TRichTextDocument doc;
    doc.SetPage({5669, 2835, 100, 200, 300, 400});
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("Name\t", bold);
    QTextBlockFormat tabs;
    tabs.setTabPositions({QTextOption::Tab(120, QTextOption::RightTab)});
    c.mergeBlockFormat(tabs);
    QImage picture(12, 12, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString uri = TRichTextDocument::DataUriOf(picture);
    doc.addResource(QTextDocument::ImageResource, QUrl(uri), picture);
    QTextImageFormat f;
    f.setName(uri);
    c.insertImage(f);
    ASSERT_TRUE(doc.SetPicturePlacement(5, ApplyPlacementItem({}, 4)));

    const QString path = homeDir() + "/label.htm";
    SaveDocumentFile(doc, path);
    const QByteArray saved = corvane::test::readFile(path);
    EXPECT_TRUE(saved.startsWith("<!--corvane-richtext"))
        << "an HTML comment first: a browser shows the rest";
    EXPECT_TRUE(saved.contains("<html>"));

    TRichTextDocument back;
    back.setPlainText("old text");
    LoadDocumentFile(back, path);
    EXPECT_EQ(back.AsString(), doc.AsString());
    EXPECT_EQ(back.Page(), doc.Page());
    EXPECT_EQ(back.begin().blockFormat().tabPositions().size(), 1);
    EXPECT_TRUE(PlacementItemChecked(*back.PicturePlacement(5), 4));

    const QString text = homeDir() + "/label.txt";
    SaveDocumentFile(doc, text);
    EXPECT_EQ(corvane::test::readFile(text), QByteArray("Name\t\xef\xbf\xbc"));
}

TEST(RichTextFiles, OpenedDocumentsLoadNothingTheyName) {
    const QString local = homeDir() + "/secret.png";
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(local);
    const QString path = homeDir() + "/dropped.html";
    writeFile(path, QStringLiteral("<html><body><p>Dear <img src=\"file://%1\">friend"
                                   "<img src=\"http://127.0.0.1:9/logo.png\"></p></body></html>")
                        .arg(local)
                        .toUtf8());
    TRichTextDocument doc;
    doc.SetPage({3000, 3000, 0, 0, 0, 0});
    LoadDocumentFile(doc, path);
    EXPECT_EQ(doc.toPlainText(), "Dear friend");
    EXPECT_EQ(doc.Page(), (TRichTextPage{3000, 3000, 0, 0, 0, 0})) << "HTML without envelope keeps the page";
    EXPECT_FALSE(doc.AsString().contains("127.0.0.1"));
    EXPECT_FALSE(doc.AsString().contains("secret.png"));

    writeFile(path, "Plain line one\r\nline two");
    LoadDocumentFile(doc, path);
    EXPECT_EQ(doc.toPlainText(), "Plain line one\nline two");
}

TEST(RichTextFiles, FilesThatAreNeitherTemplateNorTextChangeNothing) {
    QImage picture(8, 8, QImage::Format_RGB32);
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"picture.htm", pngOf(picture)},
        {"program.txt", QByteArray("\x7f"
                                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                   16) +
                            QByteArray(64, '\0')},
        {"broken.htm", "<!--corvane-richtext 1 page=0x0 margins=0,0,0,0-->\n<p>x</p>"},
    };
    for (const auto& [name, bytes] : cases) {
        const QString path = homeDir() + "/" + name;
        writeFile(path, bytes);
        TRichTextDocument doc;
        doc.setPlainText("kept");
        EXPECT_THROW(LoadDocumentFile(doc, path), ERichTextFileError) << name;
        EXPECT_EQ(doc.toPlainText(), "kept") << name;
    }
    TRichTextDocument doc;
    EXPECT_THROW(LoadDocumentFile(doc, homeDir() + "/missing.htm"), ERichTextFileError);
    EXPECT_THROW(SaveDocumentFile(doc, homeDir() + "/no/such/folder/x.htm"), ERichTextFileError);
}

} // namespace
