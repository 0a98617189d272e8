// Page pictures and the canvas that records them. A page is a QPicture drawn in one page space
// of 0.01 mm, y downward, origin at the page's top-left corner, with its size kept in 0.01 mm.
// The recording canvas maps the two graphics mapping modes the label code draws in onto that
// space: MM_HIMETRIC (0.01 mm, y upward: the sign of y turns) and MM_TEXT (pixels of the
// reference printer, y downward: scaled to 0.01 mm by the printer's resolution).
#pragma once

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPicture>
#include <QPoint>
#include <QPolygon>
#include <QString>

#include <memory>

/// Mapping modes, by the graphics interface's numbers.
enum TMapMode { MM_TEXT = 1, MM_HIMETRIC = 3 };

/// One page picture with its size in hundredths of a millimetre.
class TMetafile {
public:
    TMetafile() = default;
    virtual ~TMetafile() = default;
    TMetafile(const TMetafile&) = delete;
    TMetafile& operator=(const TMetafile&) = delete;

    /// Page width and height in 0.01 mm.
    int MMWidth() const { return FMMWidth; }
    int MMHeight() const { return FMMHeight; }
    void SetMMWidth(int value) { FMMWidth = value; }
    void SetMMHeight(int value) { FMMHeight = value; }

    /// The recorded drawing (in page space).
    const QPicture& Picture() const { return FPicture; }
    /// Replaces the drawing (used when a recording ends).
    void SetPicture(const QPicture& picture) { FPicture = picture; }
    /// Empties the drawing; the size stays.
    void Clear() { FPicture = QPicture(); }
    /// True while nothing has been drawn.
    bool Empty() const { return FPicture.isNull(); }

private:
    int FMMWidth = 0;
    int FMMHeight = 0;
    QPicture FPicture;
};

/// Records one page. The drawing goes into the page when the canvas is destroyed.
/// Coordinates of the drawing operations are logical units of the current map mode.
class TMetafileCanvas {
public:
    /// Opens a recording of `page` measured against a printer of the given resolution
    /// (pixels per inch; MM_TEXT's unit). The map mode starts as MM_TEXT.
    TMetafileCanvas(TMetafile& page, int referenceDpiX, int referenceDpiY);
    virtual ~TMetafileCanvas();
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

    /// The map mode, asked at every drawing call.
    TMapMode MapMode() const { return FMapMode; }
    void SetMapMode(TMapMode mode);

    /// Pen, brush and font for the next drawing calls. A pen of width 0 or 1 draws one
    /// device pixel wide, as the graphics interface draws its thinnest pens.
    const QPen& Pen() const { return FPen; }
    void SetPen(const QPen& pen) { FPen = pen; }
    const QBrush& Brush() const { return FBrush; }
    void SetBrush(const QBrush& brush) { FBrush = brush; }
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& font) { FFont = font; }
    /// Colour of text (the font's colour).
    const QColor& FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color) { FFontColor = color; }
    /// Resolution at which the font's point size becomes logical units (2540 makes point sizes
    /// true on the page in MM_HIMETRIC).
    int FontPixelsPerInch() const { return FFontPixelsPerInch; }
    void SetFontPixelsPerInch(int value) { FFontPixelsPerInch = value > 0 ? value : 96; }

    /// Drawing operations in logical units. Rectangles take two opposite corners; a corner
    /// ellipse of width w and height h rounds RoundRect's corners.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int w, int h);
    void Polygon(const QPolygon& points);
    /// Writes `text` with its top-left corner at (x, y), without a background.
    void TextOut(int x, int y, const QString& text);
    /// Size of `text` in logical units with the current font.
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);

    /// Draws a picture in page space (0.01 mm, y downward) stretched into `target`, also in
    /// page space; used to carry a page's earlier content into a new recording.
    void DrawPagePicture(const QPicture& picture, const QSize& pageSize, const QRectF& target);

    /// The painter, for painting routines of their own (rich text). In MM_TEXT it works in
    /// printer pixels; in MM_HIMETRIC in page space (0.01 mm, y downward), so such routines
    /// turn the sign of y themselves.
    QPainter& Painter();

private:
    QPointF toPainter(int x, int y) const;
    QRectF rectToPainter(int x1, int y1, int x2, int y2) const;
    void applyPen();
    void applyBrush();
    QFont painterFont() const;

    TMetafile& FPage;
    QPicture FRecording;
    QPainter FPainter;
    TMapMode FMapMode = MM_TEXT;
    int FReferenceDpiX;
    int FReferenceDpiY;
    QPen FPen;
    QBrush FBrush;
    QFont FFont;
    QColor FFontColor = Qt::black;
    int FFontPixelsPerInch = 96;
    QPoint FPenPos;
};
