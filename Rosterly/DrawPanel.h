// The page view: a picture the size of the control, placed and sized inside its scroll box
// (a QScrollArea) by a zoom mode: fit all, fit width, fit height or true size.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

/// Horizontal place of the page in fit-all mode.
enum TPanelDrawPos { dpNONE, dpLEFT, dpCENTRE, dpRIGHT };
/// Zoom mode.
enum TPanelDrawSize { dsNONE, dsFITALL, dsFITWIDTH, dsFITHEIGHT, dsSCALE };

/// What RePosition works from.
struct TRePositionInput {
    QSize ClientSize;             ///< the scroll box's client size as it is now
    QSize OuterSize;              ///< the scroll box's outer size
    bool VertBarShowing = false;  ///< whether the vertical scroll bar shows now
    bool HorzBarShowing = false;  ///< whether the horizontal scroll bar shows now
    int VertBarWidth = 0;         ///< width of a vertical scroll bar
    int HorzBarHeight = 0;        ///< height of a horizontal scroll bar
    double ScreenPixelsPerMM = 0; ///< the screen's pixels per millimetre (true size)
    TPanelDrawSize DrawSize = dsFITALL;
    TPanelDrawPos DrawPos = dpCENTRE;
    QRect Geometry;         ///< the panel's place and size now
    int Margin = 10;        ///< gap between page and scroll-box edge
    double PageAspect = 1;  ///< page width / page height
    double PageWidth = 210; ///< page width in millimetres
};

/// Where RePosition puts the panel, and the scroll ranges (the extent of the scrolled area);
/// a range left empty stays as it was.
struct TRePositionResult {
    QRect Geometry;
    std::optional<int> HorzRange;
    std::optional<int> VertRange;
};

/// The largest width or height of a page view, in pixels.
constexpr int MaxDrawPanelSide = 8192;

/// The panel's place, size and scroll ranges by its zoom mode (sizes held within 0 ..
/// MaxDrawPanelSide). Every float-to-integer step
/// truncates.
TRePositionResult RePositionGeometry(const TRePositionInput& input);

/// The page view.
class TDrawPanel : public QWidget {
    Q_OBJECT
public:
    /// A view of 210 x 297 pixels inside `scrollBox`, cleared to white. The scroll area gets a
    /// scrolled widget of the panel's own (replacing any it had), which owns the panel.
    explicit TDrawPanel(QScrollArea* scrollBox);

    TPanelDrawPos DrawPos() const { return FDrawPos; }
    void SetDrawPos(TPanelDrawPos value) { FDrawPos = value; }
    TPanelDrawSize DrawSize() const { return FDrawSize; }
    void SetDrawSize(TPanelDrawSize value) { FDrawSize = value; }
    /// Page size in millimetres; only the ratio counts, except for true size.
    double PageWidth() const { return FPageWidth; }
    void SetPageWidth(double value) { FPageWidth = value; }
    double PageHeight() const { return FPageHeight; }
    void SetPageHeight(double value) { FPageHeight = value; }
    /// Gap in pixels between the page and the scroll box's edge.
    int ParentMargin() const { return FParentMargin; }
    void SetParentMargin(int value) { FParentMargin = value; }
    /// Background the picture is cleared to.
    QColor BackColour() const { return FBackColour; }
    void SetBackColour(const QColor& value) { FBackColour = value; }

    /// PageWidth / PageHeight.
    double PageAspect() const;
    /// The scroll box's outer width / outer height.
    double ParentAspect() const;

    /// Sizes the picture to the control and fills it with BackColour.
    void Clear();
    /// Sizes and places the panel in its scroll box by DrawSize, then clears it. Refused, with
    /// a message, when `sender` is the scroll box (call it from the window's resize instead).
    void RePosition(QObject* sender);

    /// The picture the owner draws the page on (then calls update()).
    QImage& Bitmap() { return FBitmap; }
    /// The picture's whole rectangle.
    QRect ClipRect() const { return FBitmap.rect(); }
    /// Runs `draw` on the picture with its whole rectangle, then schedules a repaint.
    void Paint(const std::function<void(QPainter& canvas, const QRect& clipRect)>& draw);

    /// The scroll box the panel lies in.
    QScrollArea* ScrollBox() const { return FScrollBox; }
    /// The screen's pixels per millimetre used for true size: the screen's own unless set
    /// (a value <= 0 returns to the screen's).
    double ScreenPixelsPerMM() const;
    void SetScreenPixelsPerMM(double value) { FScreenPixelsPerMM = value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* FScrollBox;
    QWidget* FContent;
    TPanelDrawPos FDrawPos = dpCENTRE;
    TPanelDrawSize FDrawSize = dsFITALL;
    double FPageWidth = 210;
    double FPageHeight = 297;
    int FParentMargin = 10;
    QColor FBackColour = Qt::white;
    QImage FBitmap;
    double FScreenPixelsPerMM = 0;
};
