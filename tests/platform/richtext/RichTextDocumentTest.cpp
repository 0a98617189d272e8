// The stored rich text: the page envelope round trip, broken envelopes, plain and HTML texts
// without one, pictures only from embedded data, pagination and page painting.
#include "platform/richtext/RichTextDocument.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

QImage redSquare() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Qt::white)
                return true;
    return false;
}

} // namespace

TEST(RichTextDocument, StoredFormKeepsTextFormatAndPage) {
    TRichTextDocument doc;
    doc.setHtml("<p>Hello <b>bold</b> world</p><p>second</p>");
    const TRichTextPage label{10771, 15703, 0, 100, 200, 300};
    doc.SetPage(label);
    const QString stored = doc.AsString();
    EXPECT_TRUE(stored.startsWith("<!--corvane-richtext 1 page=10771x15703 margins=0,100,200,300-->\n"));

    TRichTextDocument back;
    back.SetAsString(stored);
    EXPECT_EQ(back.Page(), label);
    EXPECT_EQ(back.toPlainText(), "Hello bold world\nsecond");
    QTextCursor c(&back);
    c.setPosition(8);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
}

TEST(RichTextDocument, BrokenEnvelopesAreRefusedAndChangeNothing) {
    const char* broken[] = {
        "<!--corvane-richtext 1 page=axb margins=0,0,0,0-->\n<p>x</p>",
        "<!--corvane-richtext 1 page=100x100 margins=60,0,60,0-->\n<p>x</p>", // margins wider than the page
        "<!--corvane-richtext 1 page=0x100 margins=0,0,0,0-->\n<p>x</p>",
        "<!--corvane-richtext 1 page=999999x100 margins=0,0,0,0-->x",
        "<!--corvane-richtext",
    };
    for (const char* text : broken) {
        TRichTextDocument doc;
        doc.setPlainText("kept");
        EXPECT_THROW(doc.SetAsString(text), ERichTextError) << text;
        EXPECT_EQ(doc.toPlainText(), "kept") << text;
        EXPECT_EQ(doc.Page(), TRichTextPage{}) << text;
    }
}

TEST(RichTextDocument, TextsWithoutEnvelopeLoadOnTheDefaultPage) {
    TRichTextDocument doc;
    doc.SetPage({1000, 1000, 0, 0, 0, 0});
    doc.SetAsString("plain <not a tag> text");
    EXPECT_EQ(doc.toPlainText(), "plain <not a tag> text");
    EXPECT_EQ(doc.Page(), TRichTextPage{});
    doc.SetAsString("<html><body><p>from <i>html</i></p></body></html>");
    EXPECT_EQ(doc.toPlainText(), "from html");
}

TEST(RichTextDocument, PicturesLoadOnlyFromEmbeddedData) {
    const QString file = corvane::test::homeDir() + "/picture.png";
    redSquare().save(file);
    const QString dataUri = TRichTextDocument::DataUriOf(redSquare());
    EXPECT_TRUE(dataUri.startsWith("data:image/png;base64,"));

    TRichTextDocument doc;
    doc.SetAsString(QStringLiteral("<p><img src=\"%1\"><img src=\"file://%2\"><img src=\"%2\">"
                                   "<img src=\"http://127.0.0.1:9/x.png\"></p>")
                        .arg(dataUri, file));
    EXPECT_EQ(doc.PageCount(), 1); // lays the pictures out
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(dataUri)).value<QImage>().isNull());
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl("file://" + file)).isValid());
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(file)).isValid());
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/x.png")).isValid());
    EXPECT_FALSE(doc.resource(QTextDocument::StyleSheetResource, QUrl("file://" + file)).isValid());
    EXPECT_FALSE(
        doc.resource(QTextDocument::ImageResource, QUrl("data:image/png;base64,bm90IGEgcGljdHVyZQ=="))
            .isValid());
}

TEST(RichTextDocument, LongTextsSpanPagesAndEachPagePaints) {
    TRichTextDocument doc;
    doc.SetPage({2880, 2880, 144, 144, 144, 144}); // 2 x 2 inches
    EXPECT_EQ(doc.PageCount(), 1);
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Line %1\n").arg(i);
    doc.setPlainText(text);
    const int pages = doc.PageCount();
    EXPECT_GT(pages, 2);

    for (int page : {0, pages - 1}) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.PaintPage(painter, page, QRectF(0, 0, 200, 200));
        painter.end();
        EXPECT_TRUE(hasInk(image)) << page;
    }
    QImage beyond(200, 200, QImage::Format_RGB32);
    beyond.fill(Qt::white);
    QPainter painter(&beyond);
    doc.PaintPage(painter, pages + 3, QRectF(0, 0, 200, 200));
    painter.end();
    EXPECT_FALSE(hasInk(beyond));
}

TEST(RichTextDocument, HeaderFooterStylesAndDistancesRoundTrip) {
    TRichTextDocument doc;
    QFont standard("DejaVu Serif");
    standard.setPointSize(11);
    doc.setDefaultFont(standard);
    TParagraphStyle body{"Body1", "", "DejaVu Sans", 10, std::nullopt, std::nullopt, std::nullopt, QColor()};
    TParagraphStyle head{"Header1", "Body1", "", 12, true, std::nullopt, std::nullopt, QColor(0, 0, 128)};
    doc.SetStyleSheet({body, head});
    doc.SetPage({11906, 16838, 1417, 1417, 850, 850, 850, 567});
    doc.setHtml("<p>Title</p><p>Some <i>body</i> text</p>");
    QTextCursor c(&doc);
    doc.ApplyParagraphStyle(c, "Header1");
    c.movePosition(QTextCursor::NextBlock);
    doc.ApplyParagraphStyle(c, "Body1");
    QTextCursor h(doc.Header());
    h.insertText("Running head");
    QTextCursor f(doc.Footer());
    f.insertText("Page ");
    TRichTextDocument::InsertPageField(f, TPageField::PageNumber);
    f.insertText(" of ");
    TRichTextDocument::InsertPageField(f, TPageField::PageCount);

    const QString stored = doc.AsString();
    EXPECT_TRUE(stored.startsWith("<!--corvane-richtext 2 page=11906x16838 margins=1417,1417,850,850 "
                                  "distances=850,567 parts="));
    TRichTextDocument back;
    back.SetAsString(stored);
    EXPECT_EQ(back.Page(), doc.Page());
    EXPECT_EQ(back.StyleSheet(), doc.StyleSheet());
    EXPECT_EQ(back.defaultFont().family(), "DejaVu Serif");
    EXPECT_EQ(back.toPlainText(), "Title\nSome body text");
    EXPECT_EQ(TRichTextDocument::ParagraphStyleOf(back.begin()), "Header1");
    EXPECT_EQ(TRichTextDocument::ParagraphStyleOf(back.begin().next()), "Body1");
    EXPECT_EQ(back.StyleCharFormat("Header1").fontWeight(), QFont::Bold);
    EXPECT_EQ(back.StyleCharFormat("Header1").fontFamilies().toStringList().value(0), "DejaVu Sans");
    QTextCursor italic(&back);
    italic.setPosition(back.toPlainText().indexOf("body") + 1);
    EXPECT_TRUE(italic.charFormat().fontItalic());
    EXPECT_EQ(back.Header()->toPlainText(), "Running head");
    EXPECT_EQ(TRichTextDocument::FilledPart(*back.Footer(), 3, 7)->toPlainText(), "Page 3 of 7");

    // Every cut of the stored text is refused or read; none is half-applied.
    for (int cut : {40, 90, int(stored.indexOf("-->")) + 5, int(stored.size()) / 2}) {
        TRichTextDocument part;
        part.setPlainText("kept");
        try {
            part.SetAsString(stored.left(cut));
        } catch (const ERichTextError&) {
            EXPECT_EQ(part.toPlainText(), "kept") << cut;
        }
    }
    // A page with pictures only in its header still paints the header.
    QImage image(400, 566, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    back.PaintPage(painter, 0, QRectF(0, 0, 400, 566));
    painter.end();
    EXPECT_TRUE(hasInk(image.copy(0, 0, 400, 40)));
    EXPECT_TRUE(hasInk(image.copy(0, 530, 400, 36)));
}
