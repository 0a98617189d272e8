// The rulers of the paged editor. The horizontal ruler above the editor reads centimetres from
// the left margin of the caret's page, shows the margins, the caret paragraph's first-line, left
// and right indents and its tab stops by kind, and edits them with the mouse: the indents are
// dragged, a click adds a tab stop of the kind the selector in its left corner shows, a tab stop
// is dragged to move it and off the ruler to remove it. The vertical ruler to the editor's left
// reads centimetres from the top margin of every page shown, with the top and bottom margins.
//
// The geometry (lengths on the ruler at the editor's zoom, the scale's ticks, where the markers
// stand, which one is under the mouse and what a drag makes of the paragraph) is in plain classes;
// the widgets only paint it and pass the mouse on.
#pragma once

#include "platform/richtext/RichTextDocument.h"

#include <QList>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextOption>
#include <QWidget>

#include <functional>
#include <vector>

class TWPPageEditor;

/// One tick of a ruler's scale.
struct TWPRulerTick {
    double Pixel = 0;       ///< where it stands on the ruler
    double Centimetres = 0; ///< its distance from the margin (negative inside the first margin)
    int Level = 0;          ///< 0 a quarter or half, 1 a half centimetre, 2 a whole centimetre
    bool Labelled = false;  ///< the whole centimetre's number is written
    bool operator==(const TWPRulerTick&) const = default;
};

/// One axis of a ruler: a page's length and two margins in twips, shown from `pageStart`
/// (pixels on the ruler) at `scale` pixels per layout unit. Lengths "from the text" are layout
/// units from the first margin's inner edge.
class TWPRulerScale {
public:
    TWPRulerScale() = default;
    TWPRulerScale(int pageTwips, int marginBeforeTwips, int marginAfterTwips, double pageStart, double scale);

    double PageStart() const { return pageStart_; }
    double PageEnd() const { return pageStart_ + length_ * scale_; }
    /// The text area's two edges on the ruler.
    double TextStart() const { return pageStart_ + before_ * scale_; }
    double TextEnd() const { return pageStart_ + (length_ - after_) * scale_; }
    /// The text area's length in layout units.
    double TextLength() const { return std::max(0.0, length_ - before_ - after_); }
    double PixelsPerCentimetre() const;

    /// A length from the text in layout units to a place on the ruler, and back.
    double ToPixel(double fromText) const { return TextStart() + fromText * scale_; }
    double FromPixel(double pixel) const;

    /// The ticks over the whole page, as finely as the zoom leaves room for.
    std::vector<TWPRulerTick> Ticks() const;

    /// Layout units of a length in centimetres, and a length rounded to the ruler's step of a
    /// quarter centimetre.
    static double CentimetresToLayout(double cm) { return cm / 2.54 * TRichTextDocument::kLayoutDpi; }
    static double LayoutToCentimetres(double units) { return units * 2.54 / TRichTextDocument::kLayoutDpi; }
    static double Snap(double fromText);

private:
    double length_ = 0; ///< the page's length in layout units
    double before_ = 0;
    double after_ = 0;
    double pageStart_ = 0;
    double scale_ = 1;
};

/// The markers of the horizontal ruler.
enum class TWPRulerPart { None, FirstIndent, LeftIndent, RightIndent, Tab, TabKind };

/// What lies under a point of the horizontal ruler.
struct TWPRulerHit {
    TWPRulerPart Part = TWPRulerPart::None;
    int Tab = -1; ///< the tab stop's index for Tab
    bool operator==(const TWPRulerHit&) const = default;
};

/// A paragraph's indents and tab stops on the horizontal ruler, and what dragging them does.
/// Qt measures a paragraph's tab stops from its left indent, so they stand (and move) with it.
class TWPRulerMarkers {
public:
    /// The ruler's height in pixels; the upper half holds the first-line indent, the lower half
    /// the left and right indents and the tab stops.
    static constexpr int kHeight = 24;
    /// How far a marker may be missed with the mouse, in pixels.
    static constexpr double kGrip = 5;
    /// A tab stop dragged further than this above or below the ruler is removed.
    static constexpr double kRemoveDistance = 12;
    /// The narrowest line the indents leave, in layout units (half a centimetre).
    static double MinimumLine() { return TWPRulerScale::CentimetresToLayout(0.5); }

    TWPRulerMarkers(const TWPRulerScale& scale, const QTextBlockFormat& paragraph);

    double FirstIndentPixel() const;
    double LeftIndentPixel() const;
    double RightIndentPixel() const;
    QList<QTextOption::Tab> Tabs() const { return tabs_; }
    double TabPixel(int index) const;

    /// The marker under `point` (ruler pixels), indents before tab stops.
    TWPRulerHit HitTest(const QPointF& point) const;

    /// The paragraph's indents and tab stops after `what` was dropped at `pixel` (a tab stop
    /// dropped with `removed` goes); each is kept within the text area, rounded to the ruler's
    /// step. Only the left, right and first-line indents and the tab stops are set.
    QTextBlockFormat Dropped(const TWPRulerHit& what, double pixel, bool removed = false) const;
    /// The paragraph with a tab stop of `kind` added at `pixel` (rounded to the ruler's step;
    /// one already standing there is replaced), and the new stop's index.
    QTextBlockFormat WithTabAt(double pixel, QTextOption::TabType kind, int* index = nullptr) const;

private:
    QTextBlockFormat format() const;
    double tabFromPixel(double pixel) const;

    TWPRulerScale scale_;
    double left_ = 0;
    double right_ = 0;
    double first_ = 0;
    QList<QTextOption::Tab> tabs_;
};

/// The tab kinds the selector steps through, in order.
QTextOption::TabType NextTabKind(QTextOption::TabType kind);

/// The horizontal ruler over `editor` (not owned). Place it above the editor; its left corner,
/// `kCornerWidth` pixels wide, holds the tab-kind selector.
class TWPRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerWidth = 24;

    TWPRuler(TWPPageEditor* editor, QWidget* parent = nullptr);
    ~TWPRuler() override;

    /// The kind of tab stop a click on the ruler adds.
    QTextOption::TabType TabKind() const { return tabKind_; }
    void SetTabKind(QTextOption::TabType kind);

    /// The ruler's axis and the caret paragraph's markers as they stand now.
    TWPRulerScale Scale() const;
    TWPRulerMarkers Markers() const;

    /// The paragraphs' indents or tab stops were changed on the ruler.
    std::function<void(QObject* Sender)> OnChange;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void apply(const QTextBlockFormat& format);

    QPointer<TWPPageEditor> editor_;
    /// The editor's viewport as the filter watches it.
    QPointer<QWidget> viewport_;
    QTextOption::TabType tabKind_ = QTextOption::LeftTab;
    TWPRulerHit drag_;
    double dragPixel_ = 0;
    bool dragRemoves_ = false;
    bool dragMoved_ = false; ///< the mouse moved since the press
    double pressPixel_ = 0;
    /// The paragraph as the drag started (a new tab stop already added).
    QTextBlockFormat dragFormat_;
};

/// The vertical ruler beside `editor` (not owned): centimetres from each shown page's top margin.
class TWPVertRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;

    TWPVertRuler(TWPPageEditor* editor, QWidget* parent = nullptr);
    ~TWPVertRuler() override;

    /// The axis of each page shown, top to bottom (pages side by side share one).
    std::vector<TWPRulerScale> Scales() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TWPPageEditor> editor_;
    /// The editor's viewport as the filter watches it.
    QPointer<QWidget> viewport_;
};
