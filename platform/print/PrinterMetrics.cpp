#include "platform/print/PrinterMetrics.h"

#include "platform/print/PageUnits.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

PrinterMetrics* installedMetrics = nullptr;

double unitsPerInch(QPageLayout::Unit unit) {
    switch (unit) {
    case QPageLayout::Millimeter:
        return 25.4;
    case QPageLayout::Point:
        return 72;
    case QPageLayout::Inch:
        return 1;
    case QPageLayout::Pica:
        return 6;
    case QPageLayout::Didot:
        return 25.4 / 0.375;
    case QPageLayout::Cicero:
        return 25.4 / 4.5;
    }
    return 72;
}

} // namespace

QPrinter& CurrentPrinter() {
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            printer->setOutputFormat(QPrinter::PdfFormat);
        // Qt's default margins are not the hardware's; the sheet is drawn over the whole page.
        printer->setFullPage(true);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    return *printer;
}

TPrinterCaps CurrentPrinterMetrics::CapsOf(const QPrinter& printer) {
    return CapsOf(printer.pageLayout(), printer.resolution());
}

TPrinterCaps CurrentPrinterMetrics::CapsOf(const QPageLayout& layout, int resolution) {
    TPrinterCaps caps;
    caps.LogPixelsX = resolution;
    caps.LogPixelsY = resolution;
    const QRect full = layout.fullRectPixels(resolution);
    caps.PhysicalWidth = full.width();
    caps.PhysicalHeight = full.height();
    // Read in the layout's own units: converting the layout to points first would round the
    // margins to whole points.
    const QMarginsF minimum = layout.minimumMargins();
    const double inch = unitsPerInch(layout.units());
    const auto toPixels = [resolution, inch](double value) { return TruncToInt(value / inch * resolution); };
    caps.PhysicalOffsetX = toPixels(minimum.left());
    caps.PhysicalOffsetY = toPixels(minimum.top());
    caps.HorzRes = caps.PhysicalWidth - caps.PhysicalOffsetX - toPixels(minimum.right());
    caps.VertRes = caps.PhysicalHeight - caps.PhysicalOffsetY - toPixels(minimum.bottom());
    return caps;
}

TPrinterCaps CurrentPrinterMetrics::Caps() const {
    return CapsOf(CurrentPrinter());
}

PrinterMetrics& ActivePrinterMetrics() {
    static CurrentPrinterMetrics current;
    return installedMetrics ? *installedMetrics : current;
}

PrinterMetrics* SetActivePrinterMetrics(PrinterMetrics* metrics) {
    PrinterMetrics* previous = installedMetrics;
    installedMetrics = metrics;
    return previous;
}
