// The skip-positions dialog offscreen: the skip range by the sheet, the filled positions by the
// count and the direction, the direction written into the lent sheet model, and the close box.
#include "Rosterly/PreLabelPrintFrm.h"

#include "tests/support/TestSupport.h"

#include "platform/os/DialogService.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/ui/Form.h"

#include <QDir>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// 2 across and 7 down on A4: labels 99 x 38 mm.
TLabelSheetValues twoBySeven() {
    // The sheet spans 5 + 2 × 99 + 5 = 208 mm across and 10 + 7 × 38 + 10 = 286 mm down.
    TLabelSheetValues v;
    v.LeftMargin = v.RightMargin = 5;
    v.TopMargin = v.BottomMargin = 10;
    v.LabelWidth = 99;
    v.LabelHeight = 38;
    v.LabelsAcross = 2;
    v.LabelsDown = 7;
    return v;
}

// Matches the exact grey 192, 192, 192 that fills skipped positions; any other shade counts as
// unfilled.
bool silver(QRgb c) {
    return qRed(c) == 192 && qGreen(c) == 192 && qBlue(c) == 192;
}

// Whether the middle of each position (in `mode`'s numbering) is filled, for positions 0..n-1.
std::vector<bool> filled(TPreLabelPrntFrm& dialog, TcvLabelDefinition& sheet) {
    // SetIndex moves the sheet's current position, and X1, X2, Y1 and Y2 give its corners in the
    // sheet's units. Dividing the centre by the page size and multiplying by the bitmap size gives
    // the pixel to sample. For example, X1 = 5 and X2 = 104 give a centre of 54.5, scaled by image
    // width over page width.
    const QImage& image = dialog.DrawPanel1->Bitmap();
    std::vector<bool> result;
    for (int n = 0; n < sheet.Count(); ++n) {
        sheet.SetIndex(n);
        const double x = (sheet.X1() + sheet.X2()) / 2 / sheet.PageWidth() * image.width();
        const double y = (sheet.Y1() + sheet.Y2()) / 2 / sheet.PageHeight() * image.height();
        result.push_back(silver(image.pixel(int(x), int(y))));
    }
    return result;
}

// Position numbers (in Down numbering, column after column) that are filled.
std::vector<int> filledDownPositions(TPreLabelPrntFrm& dialog, TcvLabelDefinition& sheet) {
    // Switches to Down numbering only while sampling, so results from both directions are reported
    // in the same numbering. The sheet's own mode is then restored.
    const TlblPrintMode mode = sheet.PrintMode();
    sheet.SetPrintMode(lpmDOWN);
    const std::vector<bool> f = filled(dialog, sheet);
    sheet.SetPrintMode(mode);
    std::vector<int> positions;
    for (size_t n = 0; n < f.size(); ++n)
        if (f[n])
            positions.push_back(int(n));
    return positions;
}

TEST(PreLabelPrintFrm, TheSkipRangeFollowsTheSheet) {
    struct Case {
        const char* name;
        int across, down, maximum;
    };
    // The maximum is across × down − 1: 2 × 7 = 14 gives 13, 1 × 1 gives 0, and 3 × 8 = 24 gives
    // 23. At least one position is always left to print on.
    const Case cases[] = {{"2 x 7", 2, 7, 13}, {"a single label", 1, 1, 0}, {"3 x 8", 3, 8, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcvLabelDefinition sheet;
        TLabelSheetValues v = twoBySeven();
        v.LabelsAcross = c.across;
        v.LabelsDown = c.down;
        // Labels are sized to fill 190 × 277 in the sheet's units, so every grid fits on the page
        // with the 2 × 7 margins.
        v.LabelWidth = 190.0 / c.across;
        v.LabelHeight = 277.0 / c.down;
        sheet.SetAllValues(v);
        TPreLabelPrntFrm dialog;
        dialog.SetLabelDef(&sheet);
        dialog.show();
        EXPECT_EQ(dialog.LMDLabeledExtSpinEdit1->minimum(), 0);
        EXPECT_EQ(dialog.LMDLabeledExtSpinEdit1->maximum(), c.maximum);
        // A value above the range is clamped by the spin box, so SkipCount reports the maximum.
        dialog.LMDLabeledExtSpinEdit1->setValue(c.maximum + 5);
        EXPECT_EQ(dialog.SkipCount(), c.maximum);
    }
}

TEST(PreLabelPrintFrm, TheSilverFillFollowsTheCountAndTheDirection) {
    TcvLabelDefinition sheet;
    sheet.SetAllValues(twoBySeven());
    sheet.SetPrintMode(lpmDOWN);
    TPreLabelPrntFrm dialog;
    dialog.SetLabelDef(&sheet);
    dialog.show();
    // The radio buttons start from the lent sheet's mode, which was set to Down above.
    EXPECT_TRUE(dialog.DownRadio->isChecked());
    EXPECT_TRUE(filledDownPositions(dialog, sheet).empty()) << "a skip count of 0 shows the outlines only";

    dialog.LMDLabeledExtSpinEdit1->setValue(3);
    // Down: the first three positions of the left column.
    EXPECT_EQ(filledDownPositions(dialog, sheet), std::vector<int>({0, 1, 2}));

    // Clicking a direction writes it straight into the lent sheet, not just into the dialog.
    dialog.AcrossRadio->click();
    EXPECT_EQ(sheet.PrintMode(), lpmACROSS);
    // Across: the top row (Down positions 0 and 7) and the first of the second row (1).
    EXPECT_EQ(filledDownPositions(dialog, sheet), std::vector<int>({0, 1, 7}));
    const QString folder = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + "/skip-positions.png"));

    dialog.LMDLabeledExtSpinEdit1->setValue(0);
    EXPECT_TRUE(filledDownPositions(dialog, sheet).empty());
    // The outlines stay: sky-blue pixels on the info-tip background.
    const QImage& image = dialog.DrawPanel1->Bitmap();
    // Counts pixels of the outline colour 166, 202, 240. More of them than the image is tall shows
    // that outlines are drawn, not just a stray line.
    int outline = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == QColor(166, 202, 240).rgb())
                ++outline;
    EXPECT_GT(outline, image.height());
}

// The first block closes the dialog by its close box. The result is not mrOk, yet the Down choice
// is already written into the sheet. The second block shows OK returning mrOk with the chosen skip
// count and the dialog's fixed size of 511 × 417.
TEST(PreLabelPrintFrm, OkEndsWithOkAndTheCloseBoxWithoutWhileTheDirectionStays) {
    TcvLabelDefinition sheet;
    sheet.SetAllValues(twoBySeven());
    sheet.SetPrintMode(lpmACROSS);
    DialogRecorder dialogs;
    {
        TPreLabelPrntFrm dialog;
        dialog.SetLabelDef(&sheet);
        dialogs.AnswerModal([](QDialog& d) {
            auto& form = dynamic_cast<TPreLabelPrntFrm&>(d);
            form.show();
            EXPECT_TRUE(form.AcrossRadio->isChecked());
            form.DownRadio->click();
            form.LMDLabeledExtSpinEdit1->setValue(4);
            form.close();
            return mrNone;
        });
        EXPECT_NE(dialog.ShowModal(), mrOk);
        EXPECT_EQ(sheet.PrintMode(), lpmDOWN);
    }
    {
        TPreLabelPrntFrm dialog;
        dialog.SetLabelDef(&sheet);
        dialogs.AnswerModal([](QDialog& d) {
            auto& form = dynamic_cast<TPreLabelPrntFrm&>(d);
            form.show();
            form.LMDLabeledExtSpinEdit1->setValue(2);
            form.OkBtn->Click();
            return mrNone;
        });
        EXPECT_EQ(dialog.ShowModal(), mrOk);
        EXPECT_EQ(dialog.SkipCount(), 2);
        EXPECT_EQ(dialog.width(), 511);
        EXPECT_EQ(dialog.height(), 417);
    }
}

// With no sheet lent, the spin box and radio button still respond, but no preview page is made and
// the skip range stays at 0.
TEST(PreLabelPrintFrm, WithoutALentSheetItShowsNothing) {
    TPreLabelPrntFrm dialog;
    dialog.show();
    dialog.LMDLabeledExtSpinEdit1->setValue(1);
    dialog.DownRadio->click();
    EXPECT_EQ(dialog.MetaPages1->PageCount(), 0);
    EXPECT_EQ(dialog.LMDLabeledExtSpinEdit1->maximum(), 0);
}

} // namespace
