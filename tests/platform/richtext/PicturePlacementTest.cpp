// Picture placement: the six items and their check marks, the layout form each placement takes
// in a laid-out document, the placement kept through store, reload and copy, and pictures under
// the text painted beneath it.
#include "platform/richtext/PicturePlacement.h"

#include "platform/richtext/RichTextDocument.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

TEST(PicturePlacement, EachItemChecksItselfAndUnderTextToggles) {
    struct Case {
        int tag;
        std::vector<int> checked; // items 1..5 checked after choosing `tag` on a new picture
    };
    const std::vector<Case> cases{{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}};
    for (const Case& c : cases) {
        const TPicturePlacement p = ApplyPlacementItem({}, c.tag);
        for (int item = 1; item <= 5; ++item)
            EXPECT_EQ(PlacementItemChecked(p, item),
                      std::find(c.checked.begin(), c.checked.end(), item) != c.checked.end())
                << "tag " << c.tag << " item " << item;
        EXPECT_FALSE(PlacementItemChecked(p, 6));
        EXPECT_EQ(TPicturePlacement::FromCode(p.Code()), p) << c.tag;
    }
    // "Character" keeps the wrap chosen before; "Under Text" sets and clears its flag alone.
    TPicturePlacement p = ApplyPlacementItem(ApplyPlacementItem({}, 4), 1);
    EXPECT_EQ(p.Wrap, TPictureWrap::None);
    EXPECT_TRUE(PlacementItemChecked(p, 1));
    p = ApplyPlacementItem(p, 6);
    EXPECT_TRUE(PlacementItemChecked(p, 6));
    EXPECT_TRUE(PlacementItemChecked(p, 1));
    EXPECT_EQ(p.Form(), TPictureForm::UnderText);
    p = ApplyPlacementItem(p, 6);
    EXPECT_FALSE(p.UnderText);
    EXPECT_EQ(ApplyPlacementItem(p, 99), p);
    // A damaged stored number gives the default placement.
    for (int code : {-1, 3, 64, 1 << 20})
        EXPECT_EQ(TPicturePlacement::FromCode(code), TPicturePlacement{}) << code;
}

QImage solid(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A page 10 cm wide with no margins: a line of words, a 60 x 40 picture, more words.
struct Fixture {
    TRichTextDocument doc;
    int picture = -1;

    explicit Fixture(
        const QString& before = QStringLiteral("Alpha beta "),
        const QString& after = QStringLiteral(" gamma delta epsilon zeta eta theta iota kappa lambda "
                                              "mu nu xi omicron pi rho sigma tau")) {
        doc.SetPage({5669, 5669, 0, 0, 0, 0});
        QTextCursor c(&doc);
        c.insertText(before);
        picture = c.position();
        const QImage image = solid(60, 40, Qt::red);
        const QString uri = TRichTextDocument::DataUriOf(image);
        doc.addResource(QTextDocument::ImageResource, QUrl(uri), image);
        QTextImageFormat f;
        f.setName(uri);
        f.setWidth(60);
        f.setHeight(40);
        c.insertImage(f);
        c.insertText(after);
        doc.Relayout();
    }
    // The rectangle of the character at `position`.
    QRectF charRect(int position) {
        doc.Relayout();
        const QTextBlock b = doc.findBlock(position);
        const QTextLine line = b.layout()->lineForTextPosition(position - b.position());
        const QPointF o = b.layout()->position();
        const double x = line.cursorToX(position - b.position());
        return QRectF(o.x() + x, o.y() + line.y(), 1, line.height());
    }
    int positionOf(const QString& word) { return int(doc.toPlainText().indexOf(word)); }
};

TEST(PicturePlacement, EachFormLaysOutAsNamed) {
    const double width = TRichTextDocument::TwipsToLayout(5669);
    {
        Fixture f;
        EXPECT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 1)));
        const QRectF pic = f.doc.PictureRect(f.picture);
        EXPECT_GT(pic.left(), f.charRect(f.positionOf("beta")).left()); // in the line, after "beta"
        EXPECT_NEAR(pic.bottom(), f.charRect(f.positionOf("beta")).top() + f.charRect(0).height(), 12);
    }
    {
        Fixture f;
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 3)));
        const QRectF pic = f.doc.PictureRect(f.picture);
        EXPECT_NEAR(pic.left(), 0, 0.5); // floats on the left
        EXPECT_EQ(pic.size(), QSizeF(60, 40));
        EXPECT_GE(f.charRect(f.positionOf("gamma")).left(), pic.right() - 0.5) << "text beside it";
        EXPECT_EQ(f.doc.PicturePlacement(f.picture)->Form(), TPictureForm::FloatLeft);
    }
    {
        // Automatic: a picture standing at the right end of its line floats right.
        Fixture f(QStringLiteral("Alpha beta gamma delta epsilon zeta eta "), QStringLiteral(" end"));
        ASSERT_GT(f.doc.PictureRect(f.picture).center().x(), width / 2);
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 2)));
        EXPECT_NEAR(f.doc.PictureRect(f.picture).right(), width, 0.5);
        EXPECT_EQ(f.doc.PicturePlacement(f.picture)->Form(), TPictureForm::FloatRight);
    }
    {
        Fixture f;
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 4)));
        const QRectF pic = f.doc.PictureRect(f.picture);
        EXPECT_LE(f.charRect(f.positionOf("beta")).bottom(), pic.top() + 0.5) << "words before above";
        EXPECT_GE(f.charRect(f.positionOf("gamma")).top(), pic.bottom() - 1) << "words after below";
        EXPECT_NEAR(pic.left(), 0, 0.5);
    }
    {
        Fixture f;
        const QRectF gammaBefore = f.charRect(f.positionOf("gamma"));
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 6)));
        const QRectF pic = f.doc.PictureRect(f.picture);
        EXPECT_EQ(pic.size(), QSizeF(60, 40));
        EXPECT_NEAR(pic.top(), 0, 0.5); // at its place: the first line's top
        // It takes no room: "gamma" moves left by the picture's width and the line is as high
        // as the text alone.
        const QRectF gamma = f.charRect(f.positionOf("gamma"));
        EXPECT_NEAR(gamma.left(), gammaBefore.left() - 60, 1);
        EXPECT_LT(gamma.height(), 30);
    }
    {
        // Floated, floated again, then deleted: the text gets its room back each time.
        Fixture f;
        const double alpha = f.charRect(0).left();
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 3)));
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 5)));
        EXPECT_NEAR(f.doc.PictureRect(f.picture).left(), 0, 0.5);
        EXPECT_NEAR(f.charRect(0).left(), 60, 0.5);
        QTextCursor c(&f.doc);
        c.setPosition(f.picture);
        c.deleteChar();
        EXPECT_NEAR(f.charRect(0).left(), alpha, 0.5);
    }
    EXPECT_FALSE(Fixture().doc.SetPicturePlacement(0, ApplyPlacementItem({}, 2))) << "no picture there";
}

TEST(PicturePlacement, PlacementSurvivesStoreReloadAndCopy) {
    for (int tag : {2, 3, 4, 5, 6}) {
        Fixture f;
        TPicturePlacement wanted = ApplyPlacementItem({}, tag);
        ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, wanted));
        const TPicturePlacement placed = *f.doc.PicturePlacement(f.picture);
        const QRectF rect = f.doc.PictureRect(f.picture);

        TRichTextDocument back;
        back.SetAsString(f.doc.AsString());
        ASSERT_TRUE(back.PicturePlacement(f.picture)) << tag;
        EXPECT_EQ(*back.PicturePlacement(f.picture), placed) << tag;
        EXPECT_TRUE(PlacementItemChecked(*back.PicturePlacement(f.picture), tag)) << tag;
        EXPECT_EQ(back.PictureRect(f.picture), rect) << tag;
        EXPECT_FALSE(back.isUndoAvailable()) << "loading is no undo step";

        TRichTextDocument copy;
        copy.CopyFrom(back);
        EXPECT_EQ(copy.PictureRect(f.picture), rect) << tag;
    }
}

TEST(PicturePlacement, UnderTextIsPaintedBeneathTheText) {
    Fixture f(QString(), QStringLiteral("MMMMMMMM"));
    ASSERT_TRUE(f.doc.SetPicturePlacement(f.picture, ApplyPlacementItem({}, 6)));
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    f.doc.PaintPageAt(painter, 0, QPointF(0, 0), 96, 96);
    painter.end();
    int red = 0;
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = page.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60;
            dark += c.red() < 80 && c.green() < 80;
        }
    EXPECT_GT(red, 60 * 40 / 2) << "the picture shows";
    EXPECT_GT(dark, 20) << "the text shows over it";
}

} // namespace
