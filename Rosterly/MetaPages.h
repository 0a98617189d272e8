// The recorded label pages: a list of page pictures identified by page ID, one page recorded at
// a time through a canvas measured against the current printer, and the drawing steps label
// printing needs (label outlines, filled positions, the printer's printable area).
#pragma once

#include "Rosterly/cvPrintUtils.h"
#include "platform/print/Metafile.h"
#include "platform/ui/Component.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

/// One page picture with its page ID.
class TcvMetafile : public TMetafile {
public:
    explicit TcvMetafile(int id) : FID(id) {}
    /// The page ID.
    int ID() const { return FID; }

private:
    int FID;
};

/// The canvas recording one page, with the printer resolution taken when recording started.
class TcvMetafileCanvas : public TMetafileCanvas {
public:
    TcvMetafileCanvas(TcvMetafile& page, std::uint16_t printerDpiX, std::uint16_t printerDpiY);

    /// The current printer's pixels per inch when recording started.
    std::uint16_t dpiX;
    std::uint16_t dpiY;

    /// Rectangle from page millimetres: in MM_HIMETRIC (Trunc(x * 100), -Trunc(y * 100)),
    /// otherwise (Trunc(x), -Trunc(y)).
    void RectangleF(double X1, double Y1, double X2, double Y2);
    /// The same corners, rounded by a corner ellipse that spans twice Radius.
    void RoundRectF(double X1, double Y1, double X2, double Y2, double Radius);
};

/// The page collection. Owns its pages, the carried drawing state and the recording canvas.
class TMetaPages : public TComponent {
    Q_OBJECT
public:
    explicit TMetaPages(QObject* owner = nullptr);
    ~TMetaPages() override;

    /// Appends an empty page of Trunc(mm * 100) x Trunc(mm * 100) and returns its ID (from 0).
    int AddPage(double PageWidth, double PageHeight);
    /// List position of the page with `id`, or -1.
    int MetafileIndex(int id) const;
    /// The page with `id`, or nullptr.
    TcvMetafile* GetMetaPage(int id) const;
    /// Empties an existing page and sets its size again; an unknown ID does nothing.
    void Clear(int id, double PageWidth, double PageHeight);
    /// Opens a recording of an existing page in `mapMode`, ending the open one first; the page
    /// keeps what it had, and the canvas gets the carried pen, brush and font. An unknown ID
    /// does nothing at all (an open recording stays open).
    void RecordStart(int id, TMapMode mapMode);
    /// Ends the open recording, if any; the pen, brush and font carry over to the next one.
    void RecordStop();
    /// Ends the open recording and stretches an existing page into `target` on `canvas`.
    void StretchDrawPage(QPainter& canvas, const QRect& target, int id);
    /// Records every position's outline (clear brush, pen of `colour`, width 1); stays recording.
    void DrawLabelOutlines(int id, TcvLabelDefinition& labelDef, const QColor& colour);
    /// Records positions Start .. Finish - 1 filled with `colour`; stays recording.
    void FillLabelOutlines(int id, TcvLabelDefinition& labelDef, int Start, int Finish, const QColor& colour);
    /// Draws the current printer's printable area, in page millimetres, on the open recording.
    void DrawPrintMargins(int id);

    /// The recording canvas, or nullptr when nothing is recorded.
    TcvMetafileCanvas* MetaCanvas() const { return FMetaCanvas.get(); }
    /// The ID of the page last opened for recording (-1 at first).
    int CurrentPage() const { return FCurrentPage; }
    /// Number of pages.
    int PageCount() const { return static_cast<int>(FMetaPages.size()); }

    /// The drawing state carried to the next recording.
    const QPen& CarriedPen() const { return FPen; }
    const QBrush& CarriedBrush() const { return FBrush; }
    const QFont& CarriedFont() const { return FFont; }

private:
    std::vector<std::unique_ptr<TcvMetafile>> FMetaPages;
    QFont FFont;
    QColor FFontColor = Qt::black;
    QBrush FBrush;
    QPen FPen;
    std::unique_ptr<TcvMetafileCanvas> FMetaCanvas;
    int FIdIndex = 0;
    int FFontPixelsPerInch = 96;
    int FCurrentPage = -1;
};
