// The stored rich text: the page envelope round trip, broken envelopes, plain and HTML texts
// without one, pictures only from embedded data, pagination and page painting.
#include "platform/richtext/RichTextDocument.h"

#include "tests/support/PdfReadBack.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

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
    QStringList lines; // no line break after the last: an empty paragraph may start a page
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    doc.setPlainText(lines.join(u'\n'));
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

namespace {

// The plain text of a document with its line breaks and paragraph ends made visible.
QString shape(const QTextDocument& doc) {
    QString text = doc.toRawText();
    text.replace(QChar::LineSeparator, QStringLiteral("|"))
        .replace(QChar::ParagraphSeparator, QStringLiteral("\n"));
    return text;
}

// The leftmost and rightmost columns holding ink other than `background`, -1 when none.
std::pair<int, int> inkColumns(const QImage& image, const QColor& background) {
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

} // namespace

TEST(RichTextDocument, FormFeedsBecomePageBreaksThatSurviveStoring) {
    TRichTextDocument doc;
    doc.SetPage({2880, 2880, 0, 0, 0, 0});
    doc.SetAsString("first\fsecond\f\fthird");
    EXPECT_EQ(doc.toPlainText(), "first\nsecond\n\nthird");
    EXPECT_EQ(doc.blockCount(), 4);
    EXPECT_EQ(doc.PageCount(), 4);
    TRichTextDocument back;
    back.SetAsString(doc.AsString());
    EXPECT_EQ(back.PageCount(), 4);
    EXPECT_EQ(back.toPlainText(), "first\nsecond\n\nthird");
}

TEST(RichTextDocument, PlaceholdersAreReplacedInOnePassInTheirOwnFormat) {
    struct Case {
        const char* html;
        QHash<QString, QString> values;
        const char* expected;
    } cases[] = {
        {"<p>[surname], [Firstname] [SURNAME]</p>", {{"SURNAME", "Ng"}, {"FIRSTNAME", "Ann"}}, "Ng, Ann Ng"},
        {"<p>[SURNAME] [FIRSTNAME]</p>",
         {{"SURNAME", "[FIRSTNAME]"}, {"FIRSTNAME", "Ann"}},
         "[FIRSTNAME] Ann"},
        {"<p>[Nothing] [] [[SURNAME]] [SURNAME</p>", {{"SURNAME", "Ng"}}, "[Nothing] [] [Ng] [SURNAME"},
        {"<p>[NOTES]</p>", {{"NOTES", "a < b & c\nsecond line"}}, "a < b & c|second line"},
        {"<p>[A][B]</p><p>[B]</p>", {{"A", ""}, {"B", "x\r\ny"}}, "x|y\nx|y"},
        {"<p>[SUR<b>NAME</b>]</p>", {{"SURNAME", "Ng"}}, "Ng"},
    };
    for (const Case& c : cases) {
        TRichTextDocument doc;
        doc.setHtml(c.html);
        const int paragraphs = doc.blockCount();
        doc.ReplacePlaceholders(c.values);
        EXPECT_EQ(shape(doc), c.expected) << c.html;
        EXPECT_EQ(doc.blockCount(), paragraphs) << "a value's lines stay in its paragraph: " << c.html;
    }

    TRichTextDocument doc;
    doc.setHtml("<p>Dear <b><i>[Firstname]</i></b>, <span style=\"font-size:20pt\">[firstNAME]</span></p>");
    EXPECT_EQ(doc.ReplacePlaceholders({{"FIRSTNAME", "Ann"}}), 2);
    EXPECT_EQ(doc.toPlainText(), "Dear Ann, Ann");
    QTextCursor c(&doc);
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(c.charFormat().fontItalic());
    c.setPosition(12);
    EXPECT_EQ(c.charFormat().fontPointSize(), 20);
}

TEST(RichTextDocument, ReplaceAllMatchesAcrossFormatsWithoutCase) {
    TRichTextDocument doc;
    doc.setHtml("<p><b>[SUR</b>name] and [surname]</p>");
    EXPECT_EQ(doc.ReplaceAll("[SURNAME]", "Ng\nLi"), 2);
    EXPECT_EQ(shape(doc), "Ng|Li and Ng|Li");
    QTextCursor c(&doc);
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold)
        << "the value takes the format of the placeholder's start";
}

TEST(RichTextDocument, LongValuesAddPages) {
    TRichTextDocument doc;
    doc.SetPage({2880, 1440, 72, 72, 72, 72}); // 2 x 1 inch
    doc.setHtml("<p>[NAME]</p><p>[NOTES]</p>");
    EXPECT_EQ(doc.PageCount(), 1);
    QString notes;
    for (int i = 0; i < 30; ++i)
        notes += QStringLiteral("line %1\r\n").arg(i);
    doc.ReplacePlaceholders({{"NAME", "Ann"}, {"NOTES", notes}});
    doc.Relayout();
    EXPECT_GT(doc.PageCount(), 3);
    EXPECT_EQ(doc.blockCount(), 2);
}

TEST(RichTextDocument, TextsNotInTheEnvelopeLoadAsPlainTextOnTheGivenPage) {
    const TRichTextPage label{3600, 2160, 0, 0, 0, 0};
    const char* texts[] = {
        "plain text",
        "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 [SURNAME]\\par}",
        "<p><b>broken <i>markup</p",
        "<!--corvane-richtext 1 page=100x100 margins=60,0,60,0-->\n<p>x</p>",
    };
    for (const char* text : texts) {
        TRichTextDocument doc;
        EXPECT_FALSE(doc.SetAsStringOrPlainText(text, label)) << text;
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(text)) << text;
        EXPECT_EQ(doc.Page(), label) << text;
    }
    TRichTextDocument doc;
    doc.SetPage({1000, 1000, 0, 0, 0, 0});
    EXPECT_TRUE(doc.SetAsStringOrPlainText(doc.AsString(), label));
    EXPECT_EQ(doc.Page(), (TRichTextPage{1000, 1000, 0, 0, 0, 0}));

    QString huge(500'000, QLatin1Char('x'));
    for (int i = 0; i < huge.size(); i += 100)
        huge[i] = QLatin1Char(' ');
    TRichTextDocument big;
    EXPECT_FALSE(big.SetAsStringOrPlainText(huge, label));
    EXPECT_GT(big.PageCount(), 100);
}

TEST(RichTextDocument, CopiesKeepTextFormatsPagesAndPictures) {
    TRichTextDocument source;
    source.SetAsString(QStringLiteral("<!--corvane-richtext 1 page=2880x2880 margins=10,20,30,40-->\n"
                                      "<p align=\"center\"><b>[NAME]</b></p><p>two<img src=\"%1\"></p>"
                                      "<p style=\"page-break-before:always\">three</p>")
                           .arg(TRichTextDocument::DataUriOf(redSquare())));
    TRichTextDocument copy;
    copy.setPlainText("old text");
    for (int round = 0; round < 2; ++round) {
        copy.CopyFrom(source);
        EXPECT_EQ(copy.toPlainText(), source.toPlainText());
        EXPECT_EQ(copy.Page(), source.Page());
        EXPECT_EQ(copy.PageCount(), 2);
        EXPECT_EQ(copy.begin().blockFormat().alignment(), Qt::AlignHCenter);
        EXPECT_EQ(copy.AsString(), source.AsString());
    }
}

TEST(RichTextDocument, APagePaintsAtItsNaturalSizeAloneAndLeavesBlankPartsAlone) {
    TRichTextDocument doc;
    doc.SetPage({1440, 720, 0, 0, 0, 0}); // 1 x 0.5 inch
    doc.setHtml("<p>first page text</p><p style=\"page-break-before:always\">second</p>");
    ASSERT_EQ(doc.PageCount(), 2);
    const QColor below(255, 0, 0);
    const auto paint = [&](int page, int dpi) {
        QImage image(3 * dpi, dpi, QImage::Format_RGB32);
        image.fill(below);
        QPainter painter(&image);
        doc.PaintPageAt(painter, page, QPointF(dpi, 0), dpi, dpi);
        return image;
    };
    for (int dpi : {96, 300, 600}) {
        const QImage first = paint(0, dpi);
        const auto [left, right] = inkColumns(first, below);
        EXPECT_GE(left, dpi) << dpi;
        EXPECT_LT(right, 2 * dpi) << "nothing beyond the page's inch: " << dpi;
        EXPECT_EQ(first.pixelColor(dpi + dpi / 2, dpi - 2), below)
            << "blank parts show what lies below: " << dpi;
    }
    // The same line, painted at three resolutions, is equally long (within a layout pixel).
    const double at96 = inkColumns(paint(0, 96), below).second / 96.0;
    EXPECT_NEAR(inkColumns(paint(0, 300), below).second / 300.0, at96, 1 / 96.0);
    EXPECT_NEAR(inkColumns(paint(0, 600), below).second / 600.0, at96, 1 / 96.0);
    // Page 1 shows only its own text: less ink than page 0's longer line.
    EXPECT_LT(inkColumns(paint(1, 300), below).second, inkColumns(paint(0, 300), below).second);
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

namespace {

// "L01" .. "L20".
QStringList lineNames() {
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
    return lines;
}

// The twenty lines as one paragraph broken by line breaks, or as one paragraph each.
QString twentyLines(bool oneParagraph) {
    return QStringLiteral("<p>") +
           lineNames().join(oneParagraph ? QStringLiteral("<br>") : QStringLiteral("</p><p>")) +
           QStringLiteral("</p>");
}

struct PageTextCase {
    const char* name;
    bool oneParagraph;
    int marginTop; ///< twips; 0 puts the first line of a page on the edge of the one before
    bool natural;  ///< PaintPageAt (labels) rather than PaintPage (documents)
};

} // namespace

// Clipping hides what lies beyond a page but leaves it in a PDF's text layer: every line of the
// text is in the PDF once, on the page it shows on.
TEST(RichTextDocument, EachLineIsInAPdfsTextOnceOnThePageItShowsOn) {
    const PageTextCase cases[] = {
        {"paragraph over pages, top margin", true, 113, true},
        {"paragraph over pages, no margins", true, 0, true},
        {"paragraph over pages, printed as a document page", true, 113, false},
        {"a paragraph per line", false, 0, true},
    };
    QTemporaryDir dir;
    for (const PageTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRichTextDocument doc;
        doc.setHtml(QStringLiteral("<html><head><style>p { margin:0px; }</style></head><body>") +
                    twentyLines(c.oneParagraph) + QStringLiteral("</body></html>"));
        doc.SetPage({1440, 1080, 0, c.marginTop, 0, 0}); // 1 x 0.75 inch
        const int pages = doc.PageCount();
        ASSERT_GE(pages, 4);
        // The pages one below the other, 1.25 inch apart, from a quarter inch down one sheet.
        const QString pdf = dir.filePath(QStringLiteral("pages.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(1200);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setPageSize(QPageSize(QSizeF(2, 0.25 + 1.25 * pages), QPageSize::Inch));
            QPainter painter(&writer);
            for (int p = 0; p < pages; ++p) {
                const QPointF at(0, (0.25 + p * 1.25) * 1200);
                if (c.natural)
                    doc.PaintPageAt(painter, p, at, 1200, 1200);
                else
                    doc.PaintPage(painter, p, QRectF(at, QSizeF(1200, 900)));
            }
        }
        std::vector<corvane::test::PdfWord> words = corvane::test::PdfWords(pdf);
        std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
        QStringList texts;
        const double band = 1.25 * 25.4;
        for (const auto& w : words) {
            texts << w.text;
            // Within its page's 0.75 inch (19.05 mm).
            const double top = 6.35 + std::floor((w.y + 1 - 6.35) / band) * band;
            EXPECT_GE(w.y, top - 0.1) << w.text.toStdString();
            EXPECT_LE(w.bottom, top + 19.05 + 0.1) << w.text.toStdString();
        }
        EXPECT_EQ(texts.join(u' ').toStdString(), lineNames().join(u' ').toStdString());
    }
}
