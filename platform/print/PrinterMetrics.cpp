#include "PrinterMetrics.h"

#include "PageUnits.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

PrinterMetrics* installedMetrics = nullptr;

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
    TPrinterCaps caps;
    const int resolution = printer.resolution();
    caps.LogPixelsX = resolution;
    caps.LogPixelsY = resolution;
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(resolution);
    caps.PhysicalWidth = full.width();
    caps.PhysicalHeight = full.height();
    QPageLayout inPoints = layout;
    inPoints.setUnits(QPageLayout::Point);
    const QMarginsF minimum = inPoints.minimumMargins();
    const auto toPixels = [resolution](double points) { return TruncToInt(points / 72.0 * resolution); };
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
