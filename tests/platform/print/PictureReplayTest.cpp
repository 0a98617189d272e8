/*
 * Tests StretchDrawPicture, which replays a QPicture recorded in 0.01 mm page units into a target
 * rectangle of a painter. A page with one black square is drawn, and the dark pixels' box is
 * measured as fractions of the target and compared with the square's place on the page. Images of
 * several densities, an offset target and a PDF rendered back to pixels are checked, as is the
 * painter's transform after the call and empty page sizes.
 */
#include "platform/print/PictureReplay.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

// A 210 x 297 mm page in 0.01 mm with one black square from (50, 100) to (60, 110) mm.
const QSize pageSize(21000, 29700);
// In millimetres; the picture is drawn in 0.01 mm, hence the factor 100 below.
const QRectF markMM(50, 100, 10, 10);

QPicture pageWithMark(const QString& text = QString()) {
    QPicture picture;
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(markMM.x() * 100, markMM.y() * 100, markMM.width() * 100, markMM.height() * 100));
    if (!text.isEmpty()) {
        QFont font("DejaVu Sans");
        font.setPixelSize(500);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // At y 25000, that is 250 mm, below the top 60% of the page (0.6 × 297 ≈ 178 mm) that the
        // PDF test measures, so the text does not widen the mark's box.
        painter.drawText(QPointF(2000, 25000), text);
    }
    return picture;
}

// The bounding box of the dark pixels.
QRect darkBox(const QImage& image) {
    // Start past any pixel so the first dark one sets every bound.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // No dark pixel gives a null QRect.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where the mark lies as fractions of the page (left, top, right, bottom).
QRectF markInPage(const QImage& image, const QRect& pageRect) {
    const QRect box = darkBox(image);
    return QRectF(double(box.left() - pageRect.left()) / pageRect.width(),
                  double(box.top() - pageRect.top()) / pageRect.height(),
                  double(box.width()) / pageRect.width(), double(box.height()) / pageRect.height());
}

void expectMarkWhereThePageHasIt(const QRectF& found, double pixelFraction) {
    // One and a half pixels plus 0.001: for a 420-pixel target that is 1.5 / 420 + 0.001 ≈ 0.0046,
    // against an expected left of 50 / 210 ≈ 0.238.
    const double tolerance = 1.5 * pixelFraction + 1e-3;
    EXPECT_NEAR(found.left(), markMM.left() / 210, tolerance);
    EXPECT_NEAR(found.top(), markMM.top() / 297, tolerance);
    EXPECT_NEAR(found.width(), markMM.width() / 210, tolerance);
    EXPECT_NEAR(found.height(), markMM.height() / 297, tolerance);
}

TEST(PictureReplay, MarkLandsAtTheSamePlaceOfThePageOnImagesOfEveryResolution) {
    const QPicture picture = pageWithMark();
    struct Case {
        // 3780 per metre is 96 / 0.0254 ≈ 3779.5; 11811 is 300 dpi.
        int dotsPerMeter; // 96 and 300 dpi, and a twice-as-dense screen
        QSize imageSize;
        QRect target;
    };
    const Case cases[] = {
        {3780, QSize(420, 594), QRect(0, 0, 420, 594)},
        {11811, QSize(1240, 1754), QRect(0, 0, 1240, 1754)},
        {7559, QSize(700, 900), QRect(100, 50, 420, 594)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotsPerMeter);
        QImage image(c.imageSize, QImage::Format_RGB32);
        image.setDotsPerMeterX(c.dotsPerMeter);
        image.setDotsPerMeterY(c.dotsPerMeter);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QTransform before = painter.transform();
        StretchDrawPicture(painter, c.target, picture, pageSize);
        // The replay must leave the painter's transform as it found it.
        EXPECT_EQ(painter.transform(), before);
        painter.end();
        expectMarkWhereThePageHasIt(markInPage(image, c.target), 1.0 / c.target.width());
    }
}

TEST(PictureReplay, EmptyPageSizeDrawsNothing) {
    const QPicture picture = pageWithMark();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A zero or negative page size has nothing to scale from, so nothing is drawn.
    StretchDrawPicture(painter, image.rect(), picture, QSize(0, 29700));
    StretchDrawPicture(painter, image.rect(), picture, QSize(-5, -5));
    painter.end();
    EXPECT_TRUE(darkBox(image).isNull());
}

TEST(PictureReplay, MarkLandsAtTheSamePlaceOnAPdfPageReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("page.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        // The page in the writer's device pixels at 1200 dpi.
        const QRect page(0, 0, writer.width(), writer.height());
        StretchDrawPicture(painter, page, pageWithMark("Replayed text"), pageSize);
    }
    QProcess render;
    // Renders the PDF at 40 dpi in grey to one file, dir/page.pgm.
    render.start("pdftoppm", {"-r", "40", "-gray", "-singlefile", pdf, dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    QImage image(dir.filePath("page.pgm"));
    ASSERT_FALSE(image.isNull());
    // 210 mm at 40 dpi.
    EXPECT_NEAR(image.width(), 331, 1);
    const QRect markArea(0, 0, image.width(), int(image.height() * 0.6));
    const QImage top = image.copy(markArea);
    expectMarkWhereThePageHasIt(markInPage(top, QRect(0, 0, image.width(), image.height())),
                                1.0 / image.width());

    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    // The replayed text can be extracted from the PDF, so it was written as text.
    EXPECT_TRUE(text.readAllStandardOutput().contains("Replayed text"));
}

} // namespace
