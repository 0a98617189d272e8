// The current printer's device capabilities, behind an interface so that page recording and
// printing can be measured against a fixed printer in tests. With no printer installed the
// current printer is Qt's PDF printer.
#pragma once

class QPageLayout;
class QPrinter;

/// The device capabilities the label code reads, all in printer pixels.
struct TPrinterCaps {
    int LogPixelsX = 0;      ///< horizontal pixels per inch
    int LogPixelsY = 0;      ///< vertical pixels per inch
    int PhysicalOffsetX = 0; ///< unprintable left edge
    int PhysicalOffsetY = 0; ///< unprintable top edge
    int PhysicalWidth = 0;   ///< the whole sheet
    int PhysicalHeight = 0;
    int HorzRes = 0; ///< printable width
    int VertRes = 0; ///< printable height
};

/// Where printer capabilities come from.
class PrinterMetrics {
public:
    virtual ~PrinterMetrics() = default;
    /// The capabilities as they are now (read again at every call).
    virtual TPrinterCaps Caps() const = 0;
};

/// The shared current printer (created on first use at the printer's own resolution, the whole
/// page with zero margins; Qt's PDF printer when no printer is installed).
QPrinter& CurrentPrinter();

/// Capabilities of the shared current printer. Its unprintable edges come from the page
/// layout's minimum margins (the hardware's), never from Qt's default margins.
class CurrentPrinterMetrics : public PrinterMetrics {
public:
    TPrinterCaps Caps() const override;
    /// The capabilities of any printer, by the same rules.
    static TPrinterCaps CapsOf(const QPrinter& printer);
    /// The capabilities of a page layout at `resolution` pixels per inch: the unprintable
    /// edges are the layout's minimum margins, whatever margins the layout itself has.
    static TPrinterCaps CapsOf(const QPageLayout& layout, int resolution);
};

/// A printer with capabilities fixed at construction, for tests.
class FixedPrinterMetrics : public PrinterMetrics {
public:
    explicit FixedPrinterMetrics(const TPrinterCaps& caps) : FCaps(caps) {}
    TPrinterCaps Caps() const override { return FCaps; }
    void SetCaps(const TPrinterCaps& caps) { FCaps = caps; }

private:
    TPrinterCaps FCaps;
};

/// The metrics in use: the current printer's unless another was installed.
PrinterMetrics& ActivePrinterMetrics();

/// Installs `metrics` (not owned; nullptr restores the current printer's). Returns the one replaced.
PrinterMetrics* SetActivePrinterMetrics(PrinterMetrics* metrics);
