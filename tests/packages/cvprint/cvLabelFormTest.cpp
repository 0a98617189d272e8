// The label preview on recorded runs: the page IDs a print range gives, PDFs and print jobs
// read back with poppler-utils (page sizes, label text at the sheet's millimetres, crop marks,
// nothing drawn outside the labels, document information), failures that leave no file, and
// the window itself offscreen: paging, zoom, stored settings, the dialogs and printer setup.
#include "packages/cvprint/cvLabelForm.h"

#include "tests/support/PdfReadBack.h"
#include "tests/support/TestSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvRegistry.h"
#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/RegistryIniFile.h"
#include "platform/print/PageUnits.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int kDpi = 600;

// A 600 dpi A4 printer with 5 mm unprintable edges all round (in printer pixels).
TPrinterCaps a4Printer(double edgeMM = 5) {
    // Builds the caps field by field through MMToPixels; the printable size is the physical size
    // less the offset on both sides, so the unprintable frame is equally wide on opposite edges,
    // and a4Printer(15) moves every edge of the printable area 10 mm further in.
    TPrinterCaps caps;
    caps.LogPixelsX = caps.LogPixelsY = kDpi;
    caps.PhysicalWidth = MMToPixels(210, kDpi);
    caps.PhysicalHeight = MMToPixels(297, kDpi);
    caps.PhysicalOffsetX = caps.PhysicalOffsetY = MMToPixels(edgeMM, kDpi);
    caps.HorzRes = caps.PhysicalWidth - 2 * caps.PhysicalOffsetX;
    caps.VertRes = caps.PhysicalHeight - 2 * caps.PhysicalOffsetY;
    return caps;
}

// A4, 3 across and 8 down, 70 x 37 mm labels touching, 0 mm side margins, 0.5 top and bottom.
TLabelSheetValues a4Sheet() {
    // The rows and columns fill the page exactly: 3 × 70 = 210 mm across with no side margins, and
    // 0.5 + 8 × 37 + 0.5 = 297 mm down, so neighbouring labels share their edges.
    TLabelSheetValues v;
    v.PageWidth = 210;
    v.PageHeight = 297;
    v.LeftMargin = 0;
    v.RightMargin = 0;
    v.TopMargin = 0.5;
    v.BottomMargin = 0.5;
    v.LabelWidth = 70;
    v.LabelHeight = 37;
    v.LabelsAcross = 3;
    v.LabelsDown = 8;
    v.CornerRadius = 0;
    return v;
}

// The text of sheet s, position n.
QString labelText(int sheet, int position) {
    // Both numbers are shown from 1, so sheet 0, position 7 gives "S1P8"; the export test parses
    // these names back with a regular expression to learn each word's sheet and label.
    return QStringLiteral("S%1P%2").arg(sheet + 1).arg(position + 1);
}

// A recorded run, as the label driver leaves it: outlines, printable area, optionally crop
// marks, and `sheets` data pages. Each label gets its name at 4 mm in from its top-left corner
// and, with `blocks`, a dark block filling it 2 mm in from its edges (text in the block's gap).
struct RecordedRun {
    // Declared before preview, so it is constructed before the constructor installs it and is
    // still alive while the preview is destroyed.
    FixedPrinterMetrics printer{a4Printer()};
    // The metrics that were active before this run; the destructor puts them back.
    PrinterMetrics* previous = nullptr;
    // Owned through a pointer so that the destructor can destroy the preview before it restores
    // the earlier metrics.
    std::unique_ptr<TcvLabelPreview> preview;

    RecordedRun(int sheets, bool cropMarks, bool blocks = false, TLabelSheetValues sheet = a4Sheet()) {
        // The fake printer is made active before the preview is created, so the preview is built
        // and recorded while these 600 dpi A4 metrics are in force.
        previous = SetActivePrinterMetrics(&printer);
        preview = std::make_unique<TcvLabelPreview>();
        preview->LabelDef->SetAllValues(sheet);
        preview->LabelDef->SetPrintMode(lpmACROSS);
        // The outline, and then the crop lines, are set up before any data page is added; the
        // paging test expects the first data page of a run built this way to have ID 2.
        preview->SetupLabelOutline();
        if (cropMarks)
            preview->SetupCropLines();
        for (int s = 0; s < sheets; ++s)
            recordSheet(s, blocks);
    }
    ~RecordedRun() {
        // Destroys the preview while the fake printer is still active, and only then restores the
        // earlier metrics, so consecutive or nested runs do not leave the fake installed.
        preview.reset();
        SetActivePrinterMetrics(previous);
    }

    // Adds one data page and records every label onto it in MM_TEXT, so all coordinates are canvas
    // pixels converted from millimetres at kDpi.
    void recordSheet(int s, bool blocks) {
        TcvLabelPreview& p = *preview;
        const int id = p.AddDataPage();
        p.MPages->RecordStart(id, MM_TEXT);
        TcvMetafileCanvas* canvas = p.MPages->MetaCanvas();
        // Sizing fonts at the canvas's vertical resolution makes the 10 point font the same
        // physical size as on the printer.
        canvas->SetFontPixelsPerInch(canvas->dpiY);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        canvas->SetFont(font);
        // X1, Y1, X2 and Y2 describe the label selected by SetIndex, so the index must be set
        // before the definition is read.
        for (int n = 0; n < p.LabelDef->Count(); ++n) {
            p.LabelDef->SetIndex(n);
            const TcvLabelDefinition& d = *p.LabelDef;
            if (blocks) {
                canvas->SetPen(QPen(Qt::black));
                canvas->SetBrush(QBrush(Qt::black));
                // The block starts 12 mm below the label's top, which leaves room for the text at
                // 4 mm; a 62 × 31 mm label gives a 58 × 17 mm block, the size the neighbour test
                // counts on.
                canvas->Rectangle(MMToPixels(d.X1() + 2, kDpi), MMToPixels(d.Y1() + 12, kDpi),
                                  MMToPixels(d.X2() - 2, kDpi), MMToPixels(d.Y2() - 2, kDpi));
            }
            canvas->TextOut(MMToPixels(d.X1() + 4, kDpi), MMToPixels(d.Y1() + 4, kDpi), labelText(s, n));
        }
        // Closes this sheet's recording; the next recordSheet call starts a new data page.
        p.MPages->RecordStop();
    }
};

// Waits up to 60 seconds and fails the expectations on a timeout or non-zero exit (with standard
// error attached), but still returns standard output, which callers then read as empty or partial
// text.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

using Word = corvane::test::PdfWord;

std::vector<Word> wordsOf(const QString& pdf) {
    return corvane::test::PdfWords(pdf);
}

QStringList pageSizes(const QString& pdf) {
    return corvane::test::PdfPageSizes(pdf);
}

// Returns the trimmed text after the first "Field:" line of pdfinfo's output, or an empty string
// when no line has that field.
QString infoField(const QString& pdf, const QString& field) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

// Page `page` (from 1) rendered at `dpi` in colour.
QImage renderPage(const QString& pdf, int page, int dpi) {
    // The directory and the PNG inside it are removed when the function returns, after the image
    // has been loaded into memory.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // Giving the same page to -f and -l renders one page, and -singlefile names the output
    // base.png with no page number, which is the file loaded below.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, base});
    // Converting to RGB32 gives opaque pixels, so qGray and qRed read the rendered colour
    // directly.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Truncates toward zero: 22 mm at 150 dpi is 129.9 pixels, giving column 129.
QPoint pixelAt(double xMM, double yMM, int dpi) {
    return QPoint(int(xMM / 25.4 * dpi), int(yMM / 25.4 * dpi));
}

// Looks at a (2·radius + 1)-pixel square, 3 × 3 by default, so a one-pixel rounding offset still
// finds the line; points off the image are skipped, and grey below 100 counts as dark.
bool darkAround(const QImage& image, QPoint at, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && qGray(image.pixel(p)) < 100)
                return true;
        }
    return false;
}

// Visits every pixel, so the cost grows with the rendered area.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& test) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                ++count;
    return count;
}

// Strong red with weak green and blue; the preview draws the printable area in red, so this
// detects that frame.
bool reddish(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 120 && qBlue(c) < 120;
}

TEST(LabelPrintPageIDs, MapsTheChosenRangeToDataPageIDs) {
    struct Case {
        const char* name;
        int first, last, current;
        TLabelPrintRange range;
        int from, to;
        std::vector<int> ids;
    };
    // IDs are page IDs and range numbers count sheets from 1: with IDs 3 to 5, sheets 2 to 3 are
    // IDs 4 and 5, and a range of 2 to 9 is cut to the run's end; first greater than last, as in 2
    // and 1, is a run without data pages, which gives nothing even for a selection.
    const Case cases[] = {
        {"all pages", 3, 5, 4, lprAllPages, 0, 0, {3, 4, 5}},
        {"selection is the current page", 3, 5, 4, lprSelection, 0, 0, {4}},
        {"sheets 2 to 3 of IDs 3 to 5", 3, 5, 4, lprPageNums, 2, 3, {4, 5}},
        {"one sheet", 3, 5, 3, lprPageNums, 1, 1, {3}},
        {"a range beyond the run is cut to it", 3, 5, 3, lprPageNums, 2, 9, {4, 5}},
        {"a single data page", 2, 2, 2, lprAllPages, 0, 0, {2}},
        {"a run without data pages", 2, 1, 2, lprAllPages, 0, 0, {}},
        {"no selection without data pages", 2, 1, 2, lprSelection, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelPrintPageIDs(c.first, c.last, c.current, c.range, c.from, c.to), c.ids);
    }
}

TEST(LabelPdfExport, OnePagePerSheetAtTheSheetsSizeWithLabelTextAtItsMillimetres) {
    // Two sheets of 24 labels each, without crop marks.
    RecordedRun r(2, false);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    TWPPDFPrinter writer;
    writer.SetFileName(pdf);
    // The subject holds characters that need escaping in PDF strings, and the info checks below
    // expect them back unchanged.
    writer.Info() = {QStringLiteral("Christmas cards"), QStringLiteral("Ann Baker"),
                     QStringLiteral("Addresses <2026> & (more)"), QStringLiteral("Rosterly")};
    ExportLabelPagesToPdf(*r.preview->MPages, r.preview->FFirstPage, r.preview->FLastPage,
                          r.preview->FCropLines, writer);

    // Keeps a copy for inspection after the run; the old copy is removed first because QFile::copy
    // does not overwrite an existing file.
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    QFile::remove(artifacts + "/labels.pdf");
    QFile::copy(pdf, artifacts + "/labels.pdf");
    // 210 × 297 mm is 595.3 × 841.9 points at 72 points to the inch, which pdfinfo shows as 595 x
    // 842.
    EXPECT_EQ(pageSizes(pdf), QStringList({"595 x 842", "595 x 842"}));
    EXPECT_EQ(infoField(pdf, "Title"), "Christmas cards");
    EXPECT_EQ(infoField(pdf, "Author"), "Ann Baker");
    EXPECT_EQ(infoField(pdf, "Subject"), "Addresses <2026> & (more)");
    EXPECT_TRUE(infoField(pdf, "Producer").startsWith("Qt "));

    const std::vector<Word> words = wordsOf(pdf);
    // 2 sheets × 24 labels gives 48 words.
    ASSERT_EQ(words.size(), 48u);
    TcvLabelDefinition& d = *r.preview->LabelDef;
    for (const Word& w : words) {
        SCOPED_TRACE(w.text.toStdString());
        const auto m = QRegularExpression(QStringLiteral("^S(\\d)P(\\d+)$")).match(w.text);
        ASSERT_TRUE(m.hasMatch());
        // With one page per sheet in order, sheet S1 must be on page 1 and S2 on page 2.
        EXPECT_EQ(m.captured(1).toInt(), w.page);
        // Selects the label named by the word so its corner can be compared with where the text
        // landed.
        d.SetIndex(m.captured(2).toInt() - 1);
        // The text's left edge lies at its origin; its top a little below the line's top.
        EXPECT_NEAR(w.x, d.X1() + 4, 0.5);
        EXPECT_NEAR(w.y, d.Y1() + 4, 1.0);
    }
}

TEST(LabelPdfExport, ATurnedSheetGivesLandscapePagesInThePdfAndOnAPdfPrinter) {
    // Swapping makes a 297 × 210 mm page with 8 columns of 37 × 70 mm labels in 3 rows; the
    // margins move to the sides so 0.5 + 8 × 37 + 0.5 = 297 and 3 × 70 = 210 still fill it.
    TLabelSheetValues turned = a4Sheet();
    std::swap(turned.PageWidth, turned.PageHeight);
    std::swap(turned.LabelWidth, turned.LabelHeight);
    std::swap(turned.LabelsAcross, turned.LabelsDown);
    turned.LeftMargin = turned.RightMargin = 0.5;
    turned.TopMargin = turned.BottomMargin = 0;
    RecordedRun r(1, false, false, turned);
    TcvLabelPreview& p = *r.preview;
    QTemporaryDir dir;
    TWPPDFPrinter writer;
    writer.SetFileName(dir.filePath("saved.pdf"));
    ExportLabelPagesToPdf(*p.MPages, p.FFirstPage, p.FLastPage, p.FCropLines, writer);
    EXPECT_EQ(pageSizes(dir.filePath("saved.pdf")), QStringList({"842 x 595"}));
    // The same recording is also printed through a PDF QPrinter, this time with only the first
    // data page ID.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    PrintLabelPages(*p.MPages, {p.FFirstPage}, p.FCropLines, printer);
    EXPECT_EQ(pageSizes(dir.filePath("printed.pdf")), QStringList({"842 x 595"}));
    for (const QString& name : {QStringLiteral("saved.pdf"), QStringLiteral("printed.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        // The last label of the first row on the turned sheet: 8 across, 37 x 70 mm.
        p.LabelDef->SetIndex(7);
        bool found = false;
        // The found flag is needed because the loop alone would pass if the word were missing.
        for (const Word& w : wordsOf(dir.filePath(name)))
            if (w.text == "S1P8") {
                found = true;
                EXPECT_NEAR(w.x, p.LabelDef->X1() + 4, 0.5);
                EXPECT_NEAR(w.y, p.LabelDef->Y1() + 4, 1.0);
            }
        EXPECT_TRUE(found);
    }
}

TEST(LabelPdfExport, CropMarksArePresentExactlyWhenTheDesignHasThemAndOutlinesNever) {
    for (const bool crop : {true, false}) {
        SCOPED_TRACE(crop ? "with crop marks" : "without crop marks");
        // Labels apart, so that the marks lie on blank paper: 2 x 2 labels of 60 x 100 mm.
        TLabelSheetValues sheet;
        sheet.LeftMargin = sheet.RightMargin = 25;
        sheet.TopMargin = sheet.BottomMargin = 38.5;
        sheet.LabelWidth = 60;
        sheet.LabelHeight = 100;
        sheet.LabelsAcross = sheet.LabelsDown = 2;
        RecordedRun r(1, crop, false, sheet);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        TWPPDFPrinter writer;
        writer.SetFileName(pdf);
        ExportLabelPagesToPdf(*r.preview->MPages, r.preview->FFirstPage, r.preview->FLastPage,
                              r.preview->FCropLines, writer);
        // At 150 dpi one pixel is about 0.17 mm, fine enough to tell a mark 3 mm out from the
        // label's edge.
        const int dpi = 150;
        const QImage page = renderPage(pdf, 1, dpi);
        ASSERT_FALSE(page.isNull());
        // Mark 1 of the first label: the top edge continued to the left, 1.5 to 4.5 mm out.
        EXPECT_EQ(darkAround(page, pixelAt(25 - 3, 38.5, dpi)), crop);
        // Mark 8 of the last label: its right edge continued downward.
        EXPECT_EQ(darkAround(page, pixelAt(185, 38.5 + 220 + 3, dpi)), crop);
        // The outline (silver) and the printable area (red) stay in the preview: the paper is
        // white all along the first label's top edge and the printer's 5 mm frame.
        int marked = 0;
        // Samples every 0.2 mm from 30 to 80 mm, inside the label's 25 to 85 mm span where no crop
        // mark runs, along the label's top edge and along the printer's frame 5 mm down; a grey
        // limit of 245 catches even light silver lines.
        for (double x = 30; x < 80; x += 0.2) {
            marked += qGray(page.pixel(pixelAt(x, 38.5, dpi))) < 245 ? 1 : 0;
            marked += qGray(page.pixel(pixelAt(x, 5, dpi))) < 245 ? 1 : 0;
        }
        EXPECT_EQ(marked, 0);
        // No red anywhere on the page means the printable-area frame was not exported.
        EXPECT_EQ(countPixels(page, reddish), 0);
    }
}

// Part of page 1 rendered at 2540 dpi (one pixel per 0.01 mm) from (xMM, yMM), size in mm.
QImage renderArea(const QString& pdf, double xMM, double yMM, double sizeMM) {
    // At 2540 dpi one pixel is 0.01 mm, so millimetres times 100 give pdftoppm's pixel offsets and
    // sizes.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("area"));
    // A 5.5 mm square becomes 550 × 550 pixels.
    const int side = int(sizeMM * 100);
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("2540"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-x"), QString::number(int(xMM * 100)),
             QStringLiteral("-y"), QString::number(int(yMM * 100)), QStringLiteral("-W"),
             QString::number(side), QStringLiteral("-H"), QString::number(side), QStringLiteral("-gray"),
             QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, base});
    // The grey render is converted so that qGray reads the same way as for colour pages.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The centre, in pixels, of the dark line that crosses `image` along the other axis within
// [from, to) of this axis, counted over the span [spanFrom, spanTo) of the other axis.
double lineCentre(const QImage& image, bool vertical, int from, int to, int spanFrom, int spanTo) {
    // Sums darkness (255 minus grey) across the span for each position along the axis and returns
    // the darkness-weighted mean position, or -1 when nothing in the window is dark.
    double weighted = 0, total = 0;
    // The window is clipped to the image; with vertical set, positions are columns, because a
    // vertical line is found by its x.
    for (int a = std::max(0, from); a < std::min(to, vertical ? image.width() : image.height()); ++a) {
        int dark = 0;
        for (int b = spanFrom; b < spanTo; ++b) {
            const QPoint p = vertical ? QPoint(a, b) : QPoint(b, a);
            if (image.rect().contains(p))
                dark += 255 - qGray(image.pixel(p));
        }
        weighted += double(a) * dark;
        total += dark;
    }
    return total > 0 ? weighted / total : -1;
}

TEST(LabelPdfExport, EveryLabelEdgeOfAnA4SheetLandsWithinFiveHundredthsOfAMillimetre) {
    // The shipped A4 sheet of 24 labels, 63.5 x 33.9 mm, with its crop marks: marks 1 and 2
    // of each label continue its top and left edges.
    TLabelSheetValues sheet;
    // The rows add up exactly: 12.9 + 8 × 33.9 + 12.9 = 297 mm, so vertically neighbouring labels
    // share edges and only the marks outside each label isolate its corner lines.
    sheet.LeftMargin = 7.2;
    sheet.RightMargin = 7.3;
    sheet.TopMargin = sheet.BottomMargin = 12.9;
    sheet.LabelWidth = 63.5;
    sheet.LabelHeight = 33.9;
    sheet.LabelsAcross = 3;
    sheet.LabelsDown = 8;
    RecordedRun r(1, true, false, sheet);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    TWPPDFPrinter writer;
    writer.SetFileName(pdf);
    ExportLabelPagesToPdf(*r.preview->MPages, r.preview->FFirstPage, r.preview->FLastPage,
                          r.preview->FCropLines, writer);
    TcvLabelDefinition& d = *r.preview->LabelDef;
    double worst = 0;
    for (int n = 0; n < d.Count(); ++n) {
        d.SetIndex(n);
        SCOPED_TRACE(n);
        // The rendered square starts 5 mm above and left of the label's corner, so the corner sits
        // 500 pixels in and the square reaches 0.5 mm past it.
        const double left = d.X1() - 5, top = d.Y1() - 5;
        const QImage area = renderArea(pdf, left, top, 5.5);
        ASSERT_FALSE(area.isNull());
        // Pixel i covers left + i / 100 .. left + (i + 1) / 100 mm.
        const auto px = [](double mm) { return int(std::floor(mm * 100)); };
        // Columns 450 to 549 (4.5 to 5.5 mm) over rows 50 to 349 (0.5 to 3.5 mm), the window where
        // mark 2 continues the left edge upward; the row call finds mark 1 the same way.
        const double x = lineCentre(area, true, px(4.5), px(5.5), px(0.5), px(3.5));
        const double y = lineCentre(area, false, px(4.5), px(5.5), px(0.5), px(3.5));
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        // The origin is truncated to 0.01 mm just as the -x and -y offsets were, and +0.5 takes
        // the pixel's centre: for the first label, left is 2.2 mm and a centre at column 500 gives
        // 2.2 + 5.005 = 7.205 mm, within 0.05 of 7.2.
        const double xMM = int(left * 100) / 100.0 + (x + 0.5) / 100;
        const double yMM = int(top * 100) / 100.0 + (y + 0.5) / 100;
        EXPECT_NEAR(xMM, d.X1(), 0.05);
        EXPECT_NEAR(yMM, d.Y1(), 0.05);
        // The largest error over all 24 labels and both axes; RecordProperty writes it into the
        // test's report.
        worst = std::max({worst, std::abs(xMM - d.X1()), std::abs(yMM - d.Y1())});
    }
    RecordProperty("worst_edge_error_mm", QString::number(worst, 'f', 3).toStdString());
}

TEST(LabelPdfExport, NothingOfALabelIsDrawnIntoItsNeighbour) {
    // Labels 4 mm apart; each one is filled 2 mm in from its edges, so the 8 mm between two
    // fillings must stay white all along.
    TLabelSheetValues sheet;
    // Across, 8 + 3 × 62 + 8 = 202 mm, and down, 10.5 + 8 × 31 + 10.5 = 269 mm; the pitch checks
    // below confirm that the sheet places the labels 4 mm apart both ways.
    sheet.LeftMargin = sheet.RightMargin = 8;
    sheet.TopMargin = sheet.BottomMargin = 10.5;
    sheet.LabelWidth = 62;
    sheet.LabelHeight = 31;
    sheet.LabelsAcross = 3;
    sheet.LabelsDown = 8;
    RecordedRun r(1, false, true, sheet);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    TWPPDFPrinter writer;
    writer.SetFileName(pdf);
    ExportLabelPagesToPdf(*r.preview->MPages, r.preview->FFirstPage, r.preview->FLastPage,
                          r.preview->FCropLines, writer);
    const int dpi = 100;
    const QImage page = renderPage(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull());
    TcvLabelDefinition& d = *r.preview->LabelDef;
    ASSERT_NEAR(d.ColPitch(), 66, 1e-9);
    ASSERT_NEAR(d.RowPitch(), 35, 1e-9);
    int darkInLabels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // Only pixels with grey of 128 or less are checked; lighter anti-aliased fringes are
            // ignored.
            if (qGray(page.pixel(x, y)) > 128)
                continue;
            const double xMM = (x + 0.5) * 25.4 / dpi;
            const double yMM = (y + 0.5) * 25.4 / dpi;
            bool inside = false;
            // Each label is shrunk by 1.5 mm, not the 2 mm of the block, which allows about two
            // pixels of edge blur at 100 dpi, where one pixel is 0.254 mm.
            for (int n = 0; n < d.Count() && !inside; ++n) {
                d.SetIndex(n);
                inside =
                    xMM >= d.X1() + 1.5 && xMM <= d.X2() - 1.5 && yMM >= d.Y1() + 1.5 && yMM <= d.Y2() - 1.5;
            }
            // ASSERT ends the test at the first stray pixel rather than reporting thousands.
            ASSERT_TRUE(inside) << "dark pixel at " << xMM << ", " << yMM << " mm";
            ++darkInLabels;
        }
    // Each block is 58 x 17 mm: most of the page's labels are dark.
    EXPECT_GT(darkInLabels, int(24 * 58 * 17 * 0.9 * (dpi / 25.4) * (dpi / 25.4)));
}

TEST(LabelPdfExport, FailuresLeaveNoFileUnderTheChosenName) {
    RecordedRun r(2, true);
    QTemporaryDir dir;
    TcvLabelPreview& p = *r.preview;
    {
        SCOPED_TRACE("a folder that cannot be written");
        // A plain file where the folder should be, so creating labels.pdf inside it fails.
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TWPPDFPrinter writer;
        writer.SetFileName(dir.filePath(QStringLiteral("not-a-folder/labels.pdf")));
        EXPECT_THROW(ExportLabelPagesToPdf(*p.MPages, p.FFirstPage, p.FLastPage, p.FCropLines, writer),
                     EInOutError);
        // After the failure the writer must not be left in its printing state.
        EXPECT_FALSE(writer.Printing());
    }
    {
        SCOPED_TRACE("a full disk keeps the old file whole");
        const QString pdf = dir.filePath(QStringLiteral("kept.pdf"));
        corvane::test::writeFile(pdf, "old contents");
        // A 1000-byte soft limit on file size makes the PDF writes fail; SIGXFSZ is ignored so
        // that the process gets a write error instead of being killed by the signal.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 1000;
        // Only the soft limit is lowered, so it can be raised back to its old value below.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        TWPPDFPrinter writer;
        writer.SetFileName(pdf);
        EXPECT_THROW(ExportLabelPagesToPdf(*p.MPages, p.FFirstPage, p.FLastPage, p.FCropLines, writer),
                     EInOutError);
        // The same full-disk failure through the QPrinter path must also throw EInOutError.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        EXPECT_THROW(PrintLabelPages(*p.MPages, {p.FFirstPage, p.FLastPage}, p.FCropLines, printer),
                     EInOutError);
        // The limit and the handler are restored before the file is read back and before any later
        // test writes files.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(corvane::test::readFile(pdf), QByteArray("old contents"));
        // Listing the folder shows that neither export left a partial file beside the kept one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kept.pdf", "not-a-folder"}));
    }
    {
        SCOPED_TRACE("a run without labels");
        // A preview with an outline but no data pages, built while r's fake printer is still
        // active.
        TcvLabelPreview empty;
        empty.SetupLabelOutline();
        TWPPDFPrinter writer;
        writer.SetFileName(dir.filePath(QStringLiteral("empty.pdf")));
        EXPECT_THROW(
            ExportLabelPagesToPdf(*empty.MPages, empty.FFirstPage, empty.FLastPage, empty.FCropLines, writer),
            EPrinter);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.pdf"))));
    }
}

TEST(LabelPrinting, APdfPrinterGetsExactlyTheChosenSheetsInOrderAtTheirPlace) {
    RecordedRun r(3, true);
    TcvLabelPreview& p = *r.preview;
    struct Case {
        const char* name;
        TLabelPrintRange range;
        int from, to;
        QStringList firstWords;
    };
    const Case cases[] = {
        {"all", lprAllPages, 0, 0, {"S1P1", "S2P1", "S3P1"}},
        {"selection", lprSelection, 0, 0, {"S2P1"}},
        {"sheets 2 to 3", lprPageNums, 2, 3, {"S2P1", "S3P1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The current page is the second data page, so a selection prints the second sheet.
        PrintLabelPages(*p.MPages,
                        LabelPrintPageIDs(p.FFirstPage, p.FLastPage, p.FFirstPage + 1, c.range, c.from, c.to),
                        p.FCropLines, printer);
        // Printing must not change the output name that was set on the printer.
        EXPECT_EQ(printer.outputFileName(), pdf);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"printed.pdf"}));
        QStringList first;
        for (const Word& w : wordsOf(pdf))
            if (w.text.endsWith(QStringLiteral("P1"))) {
                first << w.text;
                // The n-th first label found lies on page n, so the chosen sheets come out one per
                // page and in order.
                EXPECT_EQ(w.page, first.size());
                // Page millimetres are distances from the paper's edges.
                EXPECT_NEAR(w.x, 4, 0.5);
                EXPECT_NEAR(w.y, 4.5, 1.0);
            }
        EXPECT_EQ(first, c.firstWords);
        // One page per chosen sheet, with no blank or extra pages.
        EXPECT_EQ(pageSizes(pdf).size(), c.firstWords.size());
    }
}

// ---- the window ----

class LabelPreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Created once and never deleted here, so every later test in the process shares the same
        // instance.
        if (!cvGlyfs)
            cvGlyfs = new TcvGlyfs;
    }
    // Panel 1 holds the page status and panel 2 the view status.
    static QString status(TcvLabelPreview& p, int panel) { return p.StatusBar1->Panels()[panel]->Text(); }
    // Reads PDFPath from the Default section of the Rosterly store for the current user, or an
    // empty string when it is absent.
    static QString storedPDFPath() {
        TcvRegistry store;
        store.SetProductName("Rosterly");
        store.SetDefaultSection("Default");
        store.Connect(HKEY_CURRENT_USER);
        return store.ReadValue(QString(), "PDFPath", QVariant(QString())).toString();
    }
    // The writing counterpart of storedPDFPath, using the same product, section and key.
    static void storePDFPath(const QVariant& value) {
        TcvRegistry store;
        store.SetProductName("Rosterly");
        store.SetDefaultSection("Default");
        store.Connect(HKEY_CURRENT_USER);
        store.WriteValue(QString(), "PDFPath", value);
    }
};

TEST_F(LabelPreviewWindow, HintsComeFromTheShippedHelpTables) {
    // The data module is made global through dmCR only for this test; the inner block destroys the
    // preview while dmCR still points at dm, and dmCR is cleared before dm goes out of scope.
    TdmCR dm(nullptr, [](int) { return true; });
    ASSERT_TRUE(dm.FConnected);
    dmCR = &dm;
    dm.OpenAllDatasets();
    {
        TcvLabelPreview p;
        // Hints have a short part and, after the bar, a number and a long text.
        EXPECT_EQ(TApplication::HintOf(p.NextPageBtn), "Next page...|1105=Show the sheet after this one");
        EXPECT_EQ(TApplication::HintOf(p.tbnPDF),
                  "Save as PDF...|1113=Save every sheet as a page of a PDF file");
    }
    dmCR = nullptr;
}

TEST_F(LabelPreviewWindow, PagingButtonsAndPageStatusFollowTheCurrentSheet) {
    RecordedRun r(3, false);
    TcvLabelPreview& p = *r.preview;
    p.show();
    // Three recorded sheets take data page IDs 2 to 4.
    ASSERT_EQ(p.FFirstPage, 2);
    ASSERT_EQ(p.FLastPage, 4);
    struct Step {
        const char* name;
        TToolButton* button;
        QString page;
        bool firstPrior, nextLast;
    };
    // The steps run in order from the previous step's sheet; First and Prior are enabled together,
    // as are Next and Last.
    const Step steps[] = {
        {"shown at the first sheet", nullptr, " Page: 1 of 3", false, true},
        {"next to the middle", p.NextPageBtn, " Page: 2 of 3", true, true},
        {"last", p.LastPageBtn, " Page: 3 of 3", true, false},
        {"prior to the middle", p.PriorPageBtn, " Page: 2 of 3", true, true},
        {"first", p.FirstPageBtn, " Page: 1 of 3", false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The first step has no button and checks the state right after the window is shown.
        if (s.button)
            QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(status(p, 1), s.page);
        EXPECT_EQ(p.FirstPageBtn->isEnabled(), s.firstPrior);
        EXPECT_EQ(p.PriorPageBtn->isEnabled(), s.firstPrior);
        EXPECT_EQ(p.NextPageBtn->isEnabled(), s.nextLast);
        EXPECT_EQ(p.LastPageBtn->isEnabled(), s.nextLast);
    }
}

TEST_F(LabelPreviewWindow, ZoomButtonsSetTheViewAndOnlyOneIsDown) {
    RecordedRun r(1, false);
    TcvLabelPreview& p = *r.preview;
    p.show();
    struct Case {
        TToolButton* button;
        const char* text;
        TPanelDrawSize size;
    };
    const Case cases[] = {
        {p.ViewFullSizeBtn, " View: Full Size", dsSCALE},
        {p.ViewFitPageBtn, " View: Fit page", dsFITALL},
        {p.ViewFitWidthBtn, " View: Fit width", dsFITWIDTH},
        {p.ViewFitHeightBtn, " View: Fit height", dsFITHEIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(status(p, 2), c.text);
        EXPECT_EQ(p.DPage1->DrawSize(), c.size);
        // Counting checked buttons after each click shows that the zoom buttons behave as one
        // group with exactly one down.
        int down = 0;
        for (const Case& other : cases)
            down += other.button->isChecked() ? 1 : 0;
        EXPECT_EQ(down, 1);
        EXPECT_TRUE(c.button->isChecked());
    }
}

TEST_F(LabelPreviewWindow, TheCheckedZoomAndThePositionComeBackAtTheNextOpening) {
    {
        // The first window chooses fit width, moves and resizes, and then closes, before a second
        // run is created.
        RecordedRun r(1, false);
        TcvLabelPreview& p = *r.preview;
        p.show();
        QTest::mouseClick(p.ViewFitWidthBtn, Qt::LeftButton);
        p.setGeometry(120, 90, 640, 480);
        p.Close();
    }
    RecordedRun r(1, false);
    TcvLabelPreview& p = *r.preview;
    // The checked button and the geometry are checked before show, so they come from the stored
    // settings when the window is built.
    EXPECT_TRUE(p.ViewFitWidthBtn->isChecked());
    EXPECT_FALSE(p.ViewFitPageBtn->isChecked());
    EXPECT_EQ(p.geometry(), QRect(120, 90, 640, 480));
    p.show();
    // Activation applies the restored zoom to the view and the status bar.
    p.FormActivate(&p);
    EXPECT_EQ(status(p, 2), " View: Fit width");
    EXPECT_EQ(p.DPage1->DrawSize(), dsFITWIDTH);
}

TEST_F(LabelPreviewWindow, StoredSettingsOfTheWrongKindGiveTheDefaultsWithALogLine) {
    {
        // A text value where a checked state is expected, and binary data where the width is
        // expected.
        TRegistryIniFile store("\\software\\corvane systems\\rosterly");
        store.WriteString("Form Positions\\cvLabelPreview", "ViewFullSizeBtn.Checked", "yes please");
        store.WriteBinaryData("Form Positions\\cvLabelPreview", "Width", QByteArray("\x01\x02", 2));
    }
    // A stored folder that does not exist.
    storePDFPath(QStringLiteral("/no/such/folder/"));
    const qsizetype before = Applog->Log().size();
    RecordedRun r(1, false);
    TcvLabelPreview& p = *r.preview;
    EXPECT_FALSE(p.ViewFullSizeBtn->isChecked());
    // Both bad values fall back: the button is unchecked and the width is 583.
    EXPECT_EQ(p.width(), 583);
    // At least one log line is expected for each bad stored value.
    EXPECT_GE(Applog->Log().size() - before, 2);

    DialogRecorder dialogs;
    // Cancelling the file dialog ends the save after the request has been recorded.
    dialogs.AnswerFile(std::nullopt);
    p.tbnPDFClick(&p);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    // The missing folder is not offered as the starting folder, and the last log line names
    // PDFPath.
    EXPECT_EQ(dialogs.Requests()[0].file.initialDir, QString());
    EXPECT_TRUE(Applog->Log().last().contains("PDFPath"));
}

TEST_F(LabelPreviewWindow, CancelInAnyDialogWritesNothingAndKeepsPDFPath) {
    RecordedRun r(2, false);
    TcvLabelPreview& p = *r.preview;
    QTemporaryDir dir;
    // A stored folder that must still be stored after three cancelled dialogs.
    storePDFPath(QStringLiteral("/tmp/"));
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    DialogRecorder dialogs;
    {
        SCOPED_TRACE("save dialog");
        // Cancels at the file dialog.
        dialogs.AnswerFile(std::nullopt);
        p.tbnPDFClick(&p);
    }
    {
        SCOPED_TRACE("properties dialog");
        // A file is chosen, then the PDF properties dialog is cancelled.
        dialogs.AnswerFile(pdf);
        dialogs.AnswerModal([](QDialog&) { return mrCancel; });
        p.tbnPDFClick(&p);
    }
    {
        SCOPED_TRACE("print dialog");
        // Cancels at the print dialog.
        dialogs.AnswerModal([](QDialog&) { return mrCancel; });
        p.PrintBtnClick(&p);
    }
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(storedPDFPath(), "/tmp/");
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(LabelPreviewWindow, ASavedPdfKeepsItsFolderForTheNextSave) {
    RecordedRun r(2, true);
    TcvLabelPreview& p = *r.preview;
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("out");
    const QString folder = dir.filePath(QStringLiteral("out"));
    DialogRecorder dialogs;
    // A name without the .pdf suffix.
    dialogs.AnswerFile(folder + "/cards");
    dialogs.AnswerModal([](QDialog& dialog) {
        // A reference dynamic_cast throws std::bad_cast if any other dialog comes up here.
        auto& properties = dynamic_cast<TWPPDFProperties&>(dialog);
        properties.TitleEdit->setText("Cards");
        properties.AuthorEdit->setText("Office");
        return mrOk;
    });
    p.tbnPDFClick(&p);
    ASSERT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("; ").toStdString();
    // A name without the suffix gets it.
    const QString pdf = folder + "/cards.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pageSizes(pdf).size(), 2);
    EXPECT_EQ(infoField(pdf, "Title"), "Cards");
    EXPECT_EQ(infoField(pdf, "Author"), "Office");
    const TFileDialogRequest& first = dialogs.Requests()[0].file;
    EXPECT_EQ(first.defaultExt, "pdf");
    EXPECT_EQ(first.filter, "PDF files (*.pdf)|*.PDF");
    // The stored folder is the chosen file's folder with a trailing slash.
    EXPECT_EQ(storedPDFPath(), folder + "/");

    // Clear drops the recorded requests, so the next request is first again.
    dialogs.Clear();
    dialogs.AnswerFile(std::nullopt);
    p.tbnPDFClick(&p);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].file.initialDir, folder + "/");
}

TEST_F(LabelPreviewWindow, AFailedSaveIsShownAsAnErrorAndKeepsPDFPath) {
    RecordedRun r(2, false);
    TcvLabelPreview& p = *r.preview;
    p.show();
    QTemporaryDir dir;
    corvane::test::writeFile(dir.filePath("not-a-folder"), "a file");
    storePDFPath(dir.path() + "/");
    DialogRecorder dialogs;
    // The chosen file lies under a plain file, so writing it fails after OK in the properties
    // dialog.
    dialogs.AnswerFile(dir.filePath("not-a-folder/labels.pdf"));
    dialogs.AnswerModal([](QDialog&) { return mrOk; });
    QTest::mouseClick(p.tbnPDF, Qt::LeftButton);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("labels.pdf")) << dialogs.MessageTexts()[0].toStdString();
    // The last request is the message box, and it is an error.
    EXPECT_EQ(dialogs.Requests().back().type, mtError);
    EXPECT_EQ(storedPDFPath(), dir.path() + "/");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"not-a-folder"}));
}

TEST_F(LabelPreviewWindow, PrintOffersARangeOnlyForSeveralSheetsAndPrintsTheChosenOnes) {
    QTemporaryDir dir;
    // The printer is shared application state, so its output format is saved here and restored at
    // the end.
    QPrinter& printer = CurrentPrinter();
    const QPrinter::OutputFormat format = printer.outputFormat();
    printer.setOutputFormat(QPrinter::PdfFormat);
    {
        SCOPED_TRACE("one sheet: no range");
        RecordedRun r(1, false);
        DialogRecorder dialogs;
        const QString pdf = dir.filePath("one.pdf");
        // Both start as true, so the expectations fail if the print dialog never runs.
        bool rangeOffered = true, selectionOffered = true;
        dialogs.AnswerModal([&](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            rangeOffered = print.testOption(QAbstractPrintDialog::PrintPageRange);
            selectionOffered = print.testOption(QAbstractPrintDialog::PrintSelection);
            return mrOk;
        });
        // The name for the PDF printer's output is answered through the file dialog.
        dialogs.AnswerFile(pdf);
        r.preview->PrintBtnClick(r.preview.get());
        EXPECT_FALSE(rangeOffered);
        EXPECT_FALSE(selectionOffered);
        EXPECT_EQ(pageSizes(pdf).size(), 1);
    }
    {
        SCOPED_TRACE("three sheets: pages 2 to 3");
        RecordedRun r(3, false);
        DialogRecorder dialogs;
        const QString pdf = dir.filePath("range.pdf");
        int minimum = 0, maximum = 0, to = 0;
        dialogs.AnswerModal([&](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            EXPECT_TRUE(print.testOption(QAbstractPrintDialog::PrintPageRange));
            EXPECT_TRUE(print.testOption(QAbstractPrintDialog::PrintSelection));
            minimum = print.minPage();
            maximum = print.maxPage();
            to = print.toPage();
            // The answer itself picks pages 2 to 3, as a user would in the dialog.
            print.setPrintRange(QAbstractPrintDialog::PageRange);
            print.setFromTo(2, 3);
            return mrOk;
        });
        dialogs.AnswerFile(pdf);
        r.preview->PrintBtnClick(r.preview.get());
        // The dialog offers sheets 1 to 3, with the range preset to end at the last sheet.
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 3);
        EXPECT_EQ(to, 3);
        QStringList first;
        for (const Word& w : wordsOf(pdf))
            if (w.text.endsWith("P1"))
                first << w.text;
        EXPECT_EQ(first, QStringList({"S2P1", "S3P1"}));
        // The user named the file for this job only.
        EXPECT_TRUE(printer.outputFileName().isEmpty());
    }
    printer.setOutputFormat(format);
}

TEST_F(LabelPreviewWindow, ARunWithoutLabelsSaysSoAndWritesNothing) {
    RecordedRun r(0, false);
    TcvLabelPreview& p = *r.preview;
    p.show();
    // No data pages gives 0 of 0, and every paging button is disabled.
    EXPECT_EQ(status(p, 1), " Page: 0 of 0");
    for (TToolButton* b : {p.FirstPageBtn, p.PriorPageBtn, p.NextPageBtn, p.LastPageBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    DialogRecorder dialogs;
    p.PrintBtnClick(&p);
    p.tbnPDFClick(&p);
    // Each action shows the no-labels message and nothing else, so only these two message requests
    // are recorded.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({NoLabelsMessage(), NoLabelsMessage()}));
    EXPECT_EQ(dialogs.Requests().size(), 2u);
}

TEST_F(LabelPreviewWindow, PrinterSetupRedrawsThePrintableAreaAndLeavesTheSheetsAlone) {
    RecordedRun r(2, false);
    TcvLabelPreview& p = *r.preview;
    p.show();
    QTest::mouseClick(p.ViewFitPageBtn, Qt::LeftButton);
    // A byte copy of the first sheet's recording, to compare with after printer setup.
    const QByteArray sheetBefore = QByteArray(p.MPages->GetMetaPage(p.FFirstPage)->Picture().data(),
                                              p.MPages->GetMetaPage(p.FFirstPage)->Picture().size());
    // The red frame's left edge: 5 mm in from the paper's edge.
    const auto frameColumn = [&p](double mm) {
        // Fit page is clicked first so that the bitmap spans the paper's width, making mm / 210 a
        // column; rows in the middle half count when any of three neighbouring columns is red.
        const QImage& image = p.DPage1->Bitmap();
        const int x = int(mm / 210.0 * image.width());
        int red = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (reddish(image.pixel(std::clamp(x + dx, 0, image.width() - 1), y))) {
                    ++red;
                    break;
                }
        return red;
    };
    // frameColumn examines half of the bitmap's rows, so more than 90 % means a frame line there
    // and less than 10 % means none.
    const int rows = p.DPage1->Bitmap().height() / 2;
    EXPECT_GT(frameColumn(5), rows * 9 / 10);
    EXPECT_LT(frameColumn(15), rows / 10);

    DialogRecorder dialogs;
    dialogs.AnswerModal([&r](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<QPageSetupDialog*>(&dialog), nullptr);
        // Changing the fake printer's edges to 15 mm while the dialog is open stands for a user
        // choosing other paper settings.
        r.printer.SetCaps(a4Printer(15));
        return mrOk;
    });
    p.PrintSetupBtnClick(&p);
    EXPECT_LT(frameColumn(5), rows / 10);
    EXPECT_GT(frameColumn(15), rows * 9 / 10);
    const QPicture& after = p.MPages->GetMetaPage(p.FFirstPage)->Picture();
    // Setup redraws only the printable area; the recorded sheet stays byte for byte the same.
    EXPECT_EQ(QByteArray(after.data(), after.size()), sheetBefore);

    dialogs.AnswerModal([&r](QDialog&) {
        // Cancel after the caps have gone back to 5 mm: the frame stays at 15 mm, so a cancelled
        // setup does not redraw.
        r.printer.SetCaps(a4Printer(5));
        return mrCancel;
    });
    p.PrintSetupBtnClick(&p);
    EXPECT_GT(frameColumn(15), rows * 9 / 10);
}

TEST_F(LabelPreviewWindow, ScreenshotOfATwoSheetRunShowsOutlinesAndLabelText) {
    RecordedRun r(2, true);
    TcvLabelPreview& p = *r.preview;
    p.resize(700, 820);
    p.show();
    QTest::mouseClick(p.ViewFitPageBtn, Qt::LeftButton);
    QTest::mouseClick(p.NextPageBtn, Qt::LeftButton);
    // The screenshot is saved under test-artifacts to be looked at after the run.
    const QImage shot = p.grab().toImage();
    const QString folder = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + "/label-preview.png"));
    const QImage& page = p.DPage1->Bitmap();
    // Silver outlines and dark text on the page view.
    EXPECT_GT(countPixels(page, [](QRgb c) { return qRed(c) == 192 && qGreen(c) == 192 && qBlue(c) == 192; }),
              page.height());
    // More than four dark pixels per label for 24 labels shows that the label text is drawn.
    EXPECT_GT(countPixels(page, [](QRgb c) { return qGray(c) < 100; }), 24 * 4);
    // The view is on the second sheet after Next.
    EXPECT_EQ(status(p, 1), " Page: 2 of 2");
}

} // namespace
