/*
 * Records label-sheet pages as pictures sized in hundredths of a millimetre and replays them
 * scaled for display. TMetaPages owns the pages, each found by an ID handed out in creation order.
 * It holds at most one recording canvas: RecordStart opens it on a page, first replaying what the
 * page already holds, and RecordStop closes it, keeping its pen, brush, font and font colour for
 * the next recording. The outline methods clear a page and open a recording themselves, whereas
 * DrawPrintMargins draws only into a recording already open. TcvMetafileCanvas adds
 * millimetre-based rectangle calls on top of TMetafileCanvas.
 */
#include "Rosterly/MetaPages.h"

#include "platform/print/PageUnits.h"
#include "platform/print/PictureReplay.h"
#include "platform/print/PrinterMetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

// Clamps a printer resolution into the 16-bit range: 70000 gives 65535, and a negative value gives
// 0.
std::uint16_t toDpi(int value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, int(std::numeric_limits<std::uint16_t>::max())));
}

} // namespace

// dpiX and dpiY keep the printer resolution the canvas was made for.
TcvMetafileCanvas::TcvMetafileCanvas(TcvMetafile& page, std::uint16_t printerDpiX, std::uint16_t printerDpiY)
    : TMetafileCanvas(page, printerDpiX, printerDpiY), dpiX(printerDpiX), dpiY(printerDpiY) {}

// Takes millimetres. In MM_HIMETRIC each value becomes hi-metric units and y is negated, since
// that mode's y axis points up. Other modes take the values as units, truncated.
void TcvMetafileCanvas::RectangleF(double X1, double Y1, double X2, double Y2) {
    if (MapMode() == MM_HIMETRIC)
        Rectangle(MMToHiMetric(X1), Negated(MMToHiMetric(Y1)), MMToHiMetric(X2), Negated(MMToHiMetric(Y2)));
    else
        Rectangle(TruncToInt(X1), Negated(TruncToInt(Y1)), TruncToInt(X2), Negated(TruncToInt(Y2)));
}

// RoundRect takes the corner ellipse's width and height, so the radius is doubled: 3 mm becomes
// 600 hundredths of a millimetre in MM_HIMETRIC, and 6 units otherwise.
void TcvMetafileCanvas::RoundRectF(double X1, double Y1, double X2, double Y2, double Radius) {
    if (MapMode() == MM_HIMETRIC) {
        const int corner = TruncToInt(Radius * 100 * 2);
        RoundRect(MMToHiMetric(X1), Negated(MMToHiMetric(Y1)), MMToHiMetric(X2), Negated(MMToHiMetric(Y2)),
                  corner, corner);
    } else {
        const int corner = TruncToInt(Radius * 2);
        RoundRect(TruncToInt(X1), Negated(TruncToInt(Y1)), TruncToInt(X2), Negated(TruncToInt(Y2)), corner,
                  corner);
    }
}

// Starts with a white solid brush and a 1-wide black pen. The screen font resolution is the
// primary screen's logical vertical DPI, rounded and at least 1, or 96 when there is no screen.
TMetaPages::TMetaPages(QObject* owner)
    : TComponent(owner), FBrush(Qt::white, Qt::SolidPattern), FPen(Qt::black) {
    FPen.setWidth(1);
    const QScreen* screen = QGuiApplication::primaryScreen();
    FFontPixelsPerInch = screen ? qMax(1, qRound(screen->logicalDotsPerInchY())) : 96;
}

TMetaPages::~TMetaPages() {
    // The canvas writes into its page when it goes, so it goes before the pages.
    FMetaCanvas.reset();
}

// The page is sized from millimetres; the returned ID is FIdIndex before it is raised by one.
int TMetaPages::AddPage(double PageWidth, double PageHeight) {
    auto page = std::make_unique<TcvMetafile>(FIdIndex);
    page->SetMMWidth(MMToHiMetric(PageWidth));
    page->SetMMHeight(MMToHiMetric(PageHeight));
    FMetaPages.push_back(std::move(page));
    return FIdIndex++;
}

// Linear search by ID; returns -1 when no page has that ID.
int TMetaPages::MetafileIndex(int id) const {
    for (size_t i = 0; i < FMetaPages.size(); ++i)
        if (FMetaPages[i]->ID() == id)
            return static_cast<int>(i);
    return -1;
}

TcvMetafile* TMetaPages::GetMetaPage(int id) const {
    const int index = MetafileIndex(id);
    return index < 0 ? nullptr : FMetaPages[index].get();
}

// Wipes a page's recording and gives it the new sheet size; an unknown ID changes nothing.
void TMetaPages::Clear(int id, double PageWidth, double PageHeight) {
    TcvMetafile* page = GetMetaPage(id);
    if (!page)
        return;
    page->Clear();
    page->SetMMWidth(MMToHiMetric(PageWidth));
    page->SetMMHeight(MMToHiMetric(PageHeight));
}

// An unknown ID leaves any open recording as it is. Otherwise the open recording is closed first,
// the page's picture is taken before the new canvas exists, and that earlier content is drawn back
// into it.
void TMetaPages::RecordStart(int id, TMapMode mapMode) {
    TcvMetafile* page = GetMetaPage(id);
    if (!page)
        return;
    RecordStop();
    const TPrinterCaps caps = ActivePrinterMetrics().Caps();
    const QPicture earlier = page->Picture();
    const QSize pageSize(page->MMWidth(), page->MMHeight());
    FMetaCanvas = std::make_unique<TcvMetafileCanvas>(*page, toDpi(caps.LogPixelsX), toDpi(caps.LogPixelsY));
    FCurrentPage = id;
    // Both recordings share one page space, so the earlier content goes back one to one.
    if (!earlier.isNull())
        FMetaCanvas->DrawPagePicture(earlier, pageSize, QRectF(QPointF(0, 0), QSizeF(pageSize)));
    FMetaCanvas->SetPen(FPen);
    FMetaCanvas->SetBrush(FBrush);
    FMetaCanvas->SetFont(FFont);
    FMetaCanvas->SetFontColor(FFontColor);
    // 2540 is the number of hundredths of a millimetre per inch, so font sizes map into page units
    // while recording; RecordStop puts the screen value back.
    FMetaCanvas->SetFontPixelsPerInch(2540);
    FMetaCanvas->SetMapMode(mapMode);
}

// The screen font resolution is set back before the font is read and kept.
void TMetaPages::RecordStop() {
    if (!FMetaCanvas)
        return;
    FPen = FMetaCanvas->Pen();
    FBrush = FMetaCanvas->Brush();
    FMetaCanvas->SetFontPixelsPerInch(FFontPixelsPerInch);
    FFont = FMetaCanvas->Font();
    FFontColor = FMetaCanvas->FontColor();
    FMetaCanvas.reset();
}

// Stopping first writes the open recording into its page, so the drawing includes it.
void TMetaPages::StretchDrawPage(QPainter& canvas, const QRect& target, int id) {
    TcvMetafile* page = GetMetaPage(id);
    if (!page)
        return;
    RecordStop();
    StretchDrawPicture(canvas, QRectF(target), page->Picture(), QSize(page->MMWidth(), page->MMHeight()));
}

// Redraws the page from blank with one unfilled rounded rectangle per label position and leaves
// the recording open for more drawing.
void TMetaPages::DrawLabelOutlines(int id, TcvLabelDefinition& labelDef, const QColor& colour) {
    if (!GetMetaPage(id))
        return;
    Clear(id, labelDef.PageWidth(), labelDef.PageHeight());
    RecordStart(id, MM_HIMETRIC);
    FMetaCanvas->SetBrush(Qt::NoBrush);
    QPen pen(colour);
    pen.setWidth(1);
    FMetaCanvas->SetPen(pen);
    for (int n = 0; n < labelDef.Count(); ++n) {
        labelDef.SetIndex(n);
        FMetaCanvas->RoundRectF(labelDef.X1(), labelDef.Y1(), labelDef.X2(), labelDef.Y2(),
                                labelDef.CnrRadius());
    }
}

// Fills positions Start up to Finish - 1. With Start -2, Finish 5 and 3 positions, first is 0 and
// last is min(4, 2) = 2, so positions 0 to 2 are filled. Finish - 1 is taken in long long, so
// Finish at INT_MIN cannot overflow.
void TMetaPages::FillLabelOutlines(int id, TcvLabelDefinition& labelDef, int Start, int Finish,
                                   const QColor& colour) {
    if (!GetMetaPage(id))
        return;
    Clear(id, labelDef.PageWidth(), labelDef.PageHeight());
    RecordStart(id, MM_HIMETRIC);
    FMetaCanvas->SetBrush(QBrush(colour, Qt::SolidPattern));
    QPen pen(colour);
    pen.setWidth(1);
    FMetaCanvas->SetPen(pen);
    // Only positions that exist are drawn: a position the sheet does not have would repeat the
    // rectangle of whichever position was set last.
    const long long first = std::max(0, Start);
    const long long last = std::min<long long>(static_cast<long long>(Finish) - 1, labelDef.Count() - 1);
    for (long long n = first; n <= last; ++n) {
        labelDef.SetIndex(static_cast<int>(n));
        FMetaCanvas->RoundRectF(labelDef.X1(), labelDef.Y1(), labelDef.X2(), labelDef.Y2(),
                                labelDef.CnrRadius());
    }
}

// Outlines the printer's printable area on the open recording, in millimetres from the sheet
// corner. An offset of 100 dots at 600 DPI gives 100 / 600 * 25.4 ≈ 4.23 mm.
void TMetaPages::DrawPrintMargins(int id) {
    const TcvMetafile* page = GetMetaPage(id);
    if (!page || !FMetaCanvas)
        return;
    const TPrinterCaps caps = ActivePrinterMetrics().Caps();
    if (caps.LogPixelsX <= 0 || caps.LogPixelsY <= 0)
        return;
    double left = double(caps.PhysicalOffsetX) / caps.LogPixelsX * 25.4;
    double top = double(caps.PhysicalOffsetY) / caps.LogPixelsY * 25.4;
    double width = double(caps.HorzRes) / caps.LogPixelsX * 25.4;
    double height = double(caps.VertRes) / caps.LogPixelsY * 25.4;
    // The printer prints a page turned the other way than its sheet turned as well: its top
    // edge becomes the left one.
    const bool pageLandscape = page->MMWidth() > page->MMHeight();
    // The printer's orientation comes from its physical paper size when it reports one, otherwise
    // from the printable area.
    const bool printerLandscape =
        caps.PhysicalWidth > 0 && caps.PhysicalHeight > 0
            ? double(caps.PhysicalWidth) / caps.LogPixelsX > double(caps.PhysicalHeight) / caps.LogPixelsY
            : width > height;
    if (pageLandscape != printerLandscape) {
        std::swap(left, top);
        std::swap(width, height);
    }
    // Drawn with whatever pen and brush the canvas currently has.
    FMetaCanvas->RectangleF(left, top, left + width, top + height);
}
