// What a user waits for in the label preview: showing the next sheet of a short and of a long
// run (paging only replays the recorded pictures, so the run's length must not matter), and
// saving sheets as PDF against a bare loop that replays the same pictures into a PDF writer.
#include "bench/BenchSupport.h"

#include "packages/cvprint/cvLabelForm.h"
#include "platform/print/PageUnits.h"
#include "platform/print/PictureReplay.h"
#include "platform/print/PrinterMetrics.h"

#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Resolution of the fixed printer; every text position in the recorded sheets is in pixels at this
// many dots per inch.
constexpr int kDpi = 600;

// HorzRes and VertRes are the physical size less the 4 mm offset on both sides. For example, 210
// mm less 2 x 4 mm leaves a printable width of about 202 mm in pixels.
TPrinterCaps a4Printer() {
    TPrinterCaps caps;
    caps.LogPixelsX = caps.LogPixelsY = kDpi;
    caps.PhysicalWidth = MMToPixels(210, kDpi);
    caps.PhysicalHeight = MMToPixels(297, kDpi);
    caps.PhysicalOffsetX = caps.PhysicalOffsetY = MMToPixels(4, kDpi);
    caps.HorzRes = caps.PhysicalWidth - 2 * caps.PhysicalOffsetX;
    caps.VertRes = caps.PhysicalHeight - 2 * caps.PhysicalOffsetY;
    return caps;
}

// A run of `sheets` A4 sheets of 3 x 8 address labels, three lines each, with crop marks.
struct Run {
    // The printer is set as the active metrics before the preview is made. The destructor destroys
    // the preview before it clears them.
    FixedPrinterMetrics printer{a4Printer()};
    std::unique_ptr<TcvLabelPreview> preview;

    explicit Run(int sheets) {
        SetActivePrinterMetrics(&printer);
        preview = std::make_unique<TcvLabelPreview>();
        TLabelSheetValues v;
        // The sheet fills A4 exactly: 3 x 70 mm is 210 mm across with no side margins, and 8 x 37
        // mm plus 0.5 mm top and bottom is 297 mm down.
        v.LeftMargin = v.RightMargin = 0;
        v.TopMargin = v.BottomMargin = 0.5;
        v.LabelWidth = 70;
        v.LabelHeight = 37;
        v.LabelsAcross = 3;
        v.LabelsDown = 8;
        preview->LabelDef->SetAllValues(v);
        preview->SetupLabelOutline();
        preview->SetupCropLines();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        // Each sheet is recorded as one data page, between RecordStart and RecordStop, so paging
        // later only replays these pictures.
        for (int s = 0; s < sheets; ++s) {
            const int id = preview->AddDataPage();
            preview->MPages->RecordStart(id, MM_TEXT);
            TcvMetafileCanvas* canvas = preview->MPages->MetaCanvas();
            canvas->SetFontPixelsPerInch(kDpi);
            canvas->SetFont(font);
            TcvLabelDefinition& d = *preview->LabelDef;
            for (int n = 0; n < d.Count(); ++n) {
                d.SetIndex(n);
                // Text starts 5 mm right of and 6 mm below each label's corner. The three lines
                // are 110 pixels apart, which is about 4.7 mm at 600 dpi.
                const int x = MMToPixels(d.X1() + 5, kDpi);
                const int y = MMToPixels(d.Y1() + 6, kDpi);
                // Numbers run on across sheets, 24 labels to a sheet: label 0 of sheet 1 gives 1 *
                // 24 + 0 + 1, which is Contact 25.
                canvas->TextOut(x, y, QStringLiteral("Contact %1").arg(s * 24 + n + 1));
                canvas->TextOut(x, y + 110, QStringLiteral("%1 Harbour Road").arg(n + 3));
                canvas->TextOut(x, y + 220, QStringLiteral("Port Elliot SA 5212"));
            }
            preview->MPages->RecordStop();
        }
        // The window is shown and pending events are handled once here, in setup, so the timed
        // loop pays only for paging.
        preview->show();
        QApplication::processEvents();
    }
    ~Run() {
        preview.reset();
        SetActivePrinterMetrics(nullptr);
    }
};

void LabelPreview_NextSheet(benchmark::State& state) {
    Run run(int(state.range(0)));
    TcvLabelPreview& p = *run.preview;
    for (auto _ : state) {
        // At the last page the loop wraps to the first, so any number of iterations keeps paging.
        // With 2 sheets it alternates between them.
        if (p.FCurrentPage >= p.FLastPage)
            p.SetCurrentPage(p.FFirstPage);
        else
            p.NextPageBtnClick(&p);
    }
    state.counters["sheets_in_run"] = double(p.DataPageCount());
}

void LabelPreview_ExportPdf(benchmark::State& state) {
    Run run(int(state.range(0)));
    TcvLabelPreview& p = *run.preview;
    QTemporaryDir dir;
    TWPPDFPrinter writer;
    writer.SetFileName(dir.filePath(QStringLiteral("labels.pdf")));
    for (auto _ : state)
        ExportLabelPagesToPdf(*p.MPages, p.FFirstPage, p.FLastPage, p.FCropLines, writer);
    // Sheets times iterations, as a rate over the measured time, gives sheets per second,
    // comparable with the bare replay below.
    state.counters["sheets_per_second"] = benchmark::Counter(
        double(p.DataPageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor: the same pictures replayed into a PDF writer in memory, with no file written.
void LabelPreview_BareReplayPdf(benchmark::State& state) {
    Run run(int(state.range(0)));
    TcvLabelPreview& p = *run.preview;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // 2540 dots per inch is 100 dots per millimetre.
        writer.setResolution(2540);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        for (int id = p.FFirstPage; id <= p.FLastPage; ++id) {
            // The writer starts with one page open, so a new page is begun only before the second
            // and later sheets.
            if (id > p.FFirstPage)
                writer.newPage();
            // The crop-mark picture is drawn first, under each sheet, and both are stretched to
            // the same rectangle of the sheet's size.
            const TcvMetafile* crop = p.MPages->GetMetaPage(p.FCropLines);
            const TcvMetafile* page = p.MPages->GetMetaPage(id);
            const QRectF whole(0, 0, page->MMWidth(), page->MMHeight());
            StretchDrawPicture(painter, whole, crop->Picture(), QSize(crop->MMWidth(), crop->MMHeight()));
            StretchDrawPicture(painter, whole, page->Picture(), QSize(page->MMWidth(), page->MMHeight()));
        }
        painter.end();
        benchmark::DoNotOptimize(buffer.data().size());
    }
    state.counters["sheets_per_second"] = benchmark::Counter(
        double(p.DataPageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// A smoke run records a tenth of the sheets: it shows the work runs, not its speed.
const int kLongRun = bench::SmokeRun() ? 200 : 2000;
const int kPdfSheets = bench::SmokeRun() ? 20 : 200;
// Paging is timed on a 2-sheet run and a long run; the two times should match.
BENCHMARK(LabelPreview_NextSheet)->Arg(2)->Arg(kLongRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(LabelPreview_ExportPdf)->Arg(kPdfSheets)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelPreview_BareReplayPdf)->Arg(kPdfSheets)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    // A fixed application font keeps the recorded text the same whatever the desktop's default
    // font is.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    bench::RunBenchmarks(argc, argv);
    return 0;
}
