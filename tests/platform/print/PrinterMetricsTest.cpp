/*
 * Tests how printer capabilities in device pixels are derived from a page layout and a resolution,
 * that without an installed printer the current printer is one shared PDF printer, and that fixed
 * metrics stand in as the active metrics until the previous ones are set back.
 */
#include "platform/print/PrinterMetrics.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

namespace {

TEST(PrinterMetrics, HardwareMarginsComeFromTheMinimumMarginsNotTheLayoutsMargins) {
    // Minimum margins of 5 mm left, 4 mm top, 6 mm right, 8 mm bottom; the layout's own margins
    // (20 mm) are what a program chose and must not count.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                             QPageLayout::Millimeter, QMarginsF(5, 4, 6, 8));
    const TPrinterCaps caps = CurrentPrinterMetrics::CapsOf(layout, 600);
    EXPECT_EQ(caps.LogPixelsX, 600);
    EXPECT_EQ(caps.LogPixelsY, 600);
    // Qt keeps page sizes in whole points: 210 x 297 mm is 595 x 842 points.
    EXPECT_NEAR(caps.PhysicalWidth, 210 / 25.4 * 600, 4);
    EXPECT_NEAR(caps.PhysicalHeight, 297 / 25.4 * 600, 4);
    EXPECT_EQ(caps.PhysicalOffsetX, 118); // Trunc(5 / 25.4 * 600)
    // 4 / 25.4 × 600 ≈ 94.5, truncated to 94.
    EXPECT_EQ(caps.PhysicalOffsetY, 94);
    // 141 is the 6 mm right margin, 6 / 25.4 × 600 ≈ 141.7; 188 below is 8 mm, ≈ 188.98, truncated
    // rather than rounded.
    EXPECT_EQ(caps.HorzRes, caps.PhysicalWidth - 118 - 141);
    EXPECT_EQ(caps.VertRes, caps.PhysicalHeight - 94 - 188);

    const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(),
                                QPageLayout::Millimeter, QMarginsF());
    const TPrinterCaps turned = CurrentPrinterMetrics::CapsOf(landscape, 600);
    // Landscape swaps width and height, and with zero minimum margins the whole page is printable.
    EXPECT_EQ(turned.PhysicalWidth, caps.PhysicalHeight);
    EXPECT_EQ(turned.PhysicalHeight, caps.PhysicalWidth);
    EXPECT_EQ(turned.PhysicalOffsetX, 0);
    EXPECT_EQ(turned.HorzRes, turned.PhysicalWidth);
}

TEST(PrinterMetrics, WithoutAnInstalledPrinterTheCurrentPrinterIsThePdfPrinter) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed on this machine";
    QPrinter& printer = CurrentPrinter();
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    // Every call returns the same printer object.
    EXPECT_EQ(&printer, &CurrentPrinter());
    const TPrinterCaps caps = CurrentPrinterMetrics().Caps();
    EXPECT_GT(caps.LogPixelsX, 0);
    EXPECT_EQ(caps.PhysicalOffsetX, 0);
    EXPECT_EQ(caps.PhysicalOffsetY, 0);
    EXPECT_EQ(caps.HorzRes, caps.PhysicalWidth);
    EXPECT_EQ(caps.VertRes, caps.PhysicalHeight);
    EXPECT_GT(caps.PhysicalWidth, 0);
}

TEST(PrinterMetrics, InstalledMetricsStandInForTheCurrentPrinterUntilRemoved) {
    TPrinterCaps fixed;
    fixed.LogPixelsX = 300;
    fixed.LogPixelsY = 150;
    FixedPrinterMetrics metrics(fixed);
    // The setter returns the metrics it replaces; the local metrics live on the stack, so the
    // previous ones are put back before the test ends.
    PrinterMetrics* previous = SetActivePrinterMetrics(&metrics);
    EXPECT_EQ(ActivePrinterMetrics().Caps().LogPixelsY, 150);
    EXPECT_EQ(SetActivePrinterMetrics(previous), &metrics);
    EXPECT_NE(&ActivePrinterMetrics(), &metrics);
}

} // namespace
