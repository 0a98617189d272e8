#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CorvaneGlyfsTest, ThreeListsHoldTheSamePicturesInTheSameOrder) {
    TcvGlyfs glyfs;
    TcvImageList* lists[] = {glyfs.cvImageListS(), glyfs.cvImageListH(), glyfs.cvImageListD()};
    EXPECT_EQ(lists[0], glyfs.cvImageList24S);
    EXPECT_EQ(lists[1], glyfs.cvImageList24H);
    EXPECT_EQ(lists[2], glyfs.cvImageList24D);
    const char states[] = {'S', 'H', 'D'};
    for (int l = 0; l < 3; ++l) {
        ASSERT_EQ(lists[l]->Count(), 171) << states[l];
        ASSERT_EQ(lists[l]->NameList().size(), 171) << states[l];
        EXPECT_EQ(lists[l]->Width(), 24);
        EXPECT_EQ(lists[l]->Height(), 24);
    }
    for (int i = 0; i < 171; ++i) {
        const QString normal = lists[0]->NameList()[i];
        EXPECT_TRUE(normal.startsWith("CVTBTN24S_")) << normal.toStdString();
        for (int l = 1; l < 3; ++l)
            EXPECT_EQ(lists[l]->NameList()[i], QString(normal).replace(8, 1, QChar(states[l])));
    }
    EXPECT_EQ(lists[0]->NameList().first(), "CVTBTN24S_CVY_FILTER_DELETE");
    EXPECT_EQ(lists[0]->NameList().last(), "CVTBTN24S_WPR_WORD_WRAP_A");
}

TEST(CorvaneGlyfsTest, FindBitmapGivesTheIndexesWindowsRelyOn) {
    TcvGlyfs glyfs;
    const struct {
        const char* name;
        int index;
    } cases[] = {
        {"DB1_FIRST", 62},         // substring of DB1_FIRST_SQUARE
        {"db1_first", 62},         // upper-cased first
        {"COM_PRINT", 46},         // before COM_PRINT_PREVIEW
        {"COM_PRINT_PREVIEW", 47}, //
        {"EDIT", 1},               // CVY_FILTER_EDIT comes first
        {"CO1_EXIT", 14},          //
        {"CO1_HELP", 17},          //
        {"COM_COPY_CLIPBOARD", 39},
        {"WPR_IMPORT", 145},       // before WPR_IMP_EXP_HTML
        {"WPR_IMP_EXP_HTML", 146}, //
        {"MOB_WEB_BROWSER", 104},  //
        {"NE1_UPLOAD_ASCII", 106}, //
        {"", -1},                  //
        {"NO_SUCH_PICTURE", -1},
    };
    for (const auto& c : cases)
        for (TcvImageList* list : {glyfs.cvImageList24S, glyfs.cvImageList24H, glyfs.cvImageList24D})
            EXPECT_EQ(list->FindBitmap(c.name), c.index) << c.name;
}

TEST(CorvaneGlyfsTest, PicturesAreDrawnOnATransparentBackgroundInThreeDistinctStates) {
    TcvGlyfs glyfs;
    for (int i = 0; i < 171; ++i) {
        const QImage normal = glyfs.cvImageList24S->Pixmap(i).toImage();
        const QImage hot = glyfs.cvImageList24H->Pixmap(i).toImage();
        const QImage disabled = glyfs.cvImageList24D->Pixmap(i).toImage();
        const QString name = glyfs.cvImageList24S->NameList()[i];
        ASSERT_EQ(normal.size(), QSize(24, 24)) << name.toStdString();
        int opaque = 0, transparent = 0, fuchsia = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = normal.pixelColor(x, y);
                (c.alpha() == 0 ? transparent : opaque)++;
                if (c.alpha() != 0 && (c.rgb() & 0xFFFFFF) == 0xFF00FF)
                    ++fuchsia;
            }
        EXPECT_GT(opaque, 20) << name.toStdString() << " draws something";
        EXPECT_GT(transparent, 20) << name.toStdString() << " keeps a background";
        EXPECT_EQ(fuchsia, 0) << name.toStdString() << " shows no fuchsia";
        EXPECT_NE(normal, hot) << name.toStdString();
        EXPECT_NE(normal, disabled) << name.toStdString();
        // The disabled picture is grey.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = disabled.pixelColor(x, y);
                if (c.alpha() != 0) {
                    ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << name.toStdString();
                }
            }
    }
}

TEST(CorvaneGlyfsTest, PicturesOfDifferentNamesDiffer) {
    TcvGlyfs glyfs;
    for (int i = 0; i < 171; ++i)
        for (int j = i + 1; j < 171; ++j)
            EXPECT_NE(glyfs.cvImageList24S->Pixmap(i).toImage(), glyfs.cvImageList24S->Pixmap(j).toImage())
                << glyfs.cvImageList24S->NameOf(i).toStdString() << " and "
                << glyfs.cvImageList24S->NameOf(j).toStdString();
}

TEST(CorvaneGlyfsTest, GlobalModuleIsGuarded) {
    auto glyfs = std::make_unique<TcvGlyfs>();
    cvGlyfs = glyfs.get();
    EXPECT_EQ(cvGlyfs->cvImageListS()->Count(), 171);
    glyfs.reset();
    EXPECT_TRUE(cvGlyfs.isNull());
}

} // namespace
