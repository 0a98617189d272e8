/*
 * Horizontal and vertical rulers for a TWPPageEditor. TWPRulerScale maps one page axis from layout
 * units to ruler pixels and produces the ticks for it. TWPRulerMarkers holds the caret paragraph's
 * indents and tab stops over such a scale, hit-tests them, and computes the block format a drop or
 * click would give without touching the document. TWPRuler keeps a drag state across press, move
 * and release, paints the would-be result while the button is held, and on release merges the
 * result into the selected paragraphs through apply(). Both rulers filter the editor's viewport
 * and repaint whenever it paints or resizes; the vertical ruler draws one scale per visible page
 * row.
 */
#include "platform/richtext/WPRuler.h"

#include "platform/richtext/WPPageEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// The upper bound is raised to the lower one when they cross, so an empty range yields the lower
// bound: clampTo(5, 2, 1) gives 2.
double clampTo(double value, double low, double high) {
    return std::min(std::max(value, low), std::max(low, high));
}

const QColor kMarginColour(0xB4, 0xB4, 0xB4);
const QColor kMarkerColour(0x40, 0x40, 0x40);

} // namespace

// ---- the axis -------------------------------------------------------------------------------------

TWPRulerScale::TWPRulerScale(int pageTwips, int marginBeforeTwips, int marginAfterTwips, double pageStart,
                             double scale)
    : length_(TRichTextDocument::TwipsToLayout(pageTwips)),
      before_(TRichTextDocument::TwipsToLayout(marginBeforeTwips)),
      after_(TRichTextDocument::TwipsToLayout(marginAfterTwips)), pageStart_(pageStart),
      scale_(scale > 0 ? scale : 1) {}

double TWPRulerScale::PixelsPerCentimetre() const {
    // Layout units in one centimetre times screen pixels per layout unit.
    return CentimetresToLayout(1) * scale_;
}

double TWPRulerScale::FromPixel(double pixel) const {
    // This is the inverse of ToPixel, measured in layout units from TextStart(): with TextStart()
    // 100 and scale 2, pixel 140 gives 20.
    return (pixel - TextStart()) / scale_;
}

double TWPRulerScale::Snap(double fromText) {
    // Rounds to the nearest quarter centimetre: 1.37 cm gives 5.48 quarters, which rounds to 5 and
    // returns 1.25 cm in layout units.
    return CentimetresToLayout(std::round(LayoutToCentimetres(fromText) * 4) / 4);
}

std::vector<TWPRulerTick> TWPRulerScale::Ticks() const {
    std::vector<TWPRulerTick> ticks;
    const double perCm = PixelsPerCentimetre();
    // A page of no length or a non-positive density yields no ticks instead of an endless or
    // meaningless loop.
    if (length_ <= 0 || perCm <= 0)
        return ticks;
    // The finest step that leaves 4 pixels between ticks, and numbers with room for two digits.
    double step = 10;
    // With 10 pixels per cm, 0.25 gives 2.5 pixels (too close) and 0.5 gives 5, so the step is 0.5
    // cm. When no step is wide enough, ticks fall every 10 cm.
    for (const double s : {0.25, 0.5, 1.0, 2.0, 5.0})
        if (s * perCm >= 4) {
            step = s;
            break;
        }
    int every = 50;
    // With 10 pixels per cm, 1 cm gives 10 pixels and 2 cm gives 20, so every second centimetre is
    // numbered; at most every 50 cm.
    for (const int n : {1, 2, 5, 10, 20})
        if (n * perCm >= 16) {
            every = n;
            break;
        }
    // The scale runs from the page's leading edge, which is negative inside the margin before, to
    // its far edge, with 0 at the text start.
    const double from = -LayoutToCentimetres(before_);
    const double to = LayoutToCentimetres(length_ - before_);
    // The 1e-9 lets a bound that lies a rounding error away from a whole step still count as one,
    // so -4.9999999999 steps gives the tick at -5 and 8.9999999999 gives the tick at 9.
    for (long k = std::lround(std::ceil(from / step - 1e-9)),
              last = std::lround(std::floor(to / step + 1e-9));
         k <= last; ++k) {
        const double cm = k * step;
        TWPRulerTick tick;
        tick.Centimetres = cm;
        tick.Pixel = ToPixel(CentimetresToLayout(cm));
        const double whole = std::round(cm);
        // Whole centimetres are level 2 and are numbered when non-zero and a multiple of `every`:
        // with every 2, the ticks at 2, 4 and -2 are numbered, but not 0 or 3. Half centimetres
        // are level 1; other ticks keep the default Level.
        if (std::abs(cm - whole) < 1e-9) {
            tick.Level = 2;
            const long n = std::lround(std::abs(whole));
            tick.Labelled = n != 0 && n % every == 0;
        } else if (std::abs(cm * 2 - std::round(cm * 2)) < 1e-9) {
            tick.Level = 1;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

// ---- the markers of a paragraph ---------------------------------------------------------------------

TWPRulerMarkers::TWPRulerMarkers(const TWPRulerScale& scale, const QTextBlockFormat& paragraph)
    : scale_(scale), left_(paragraph.leftMargin()), right_(paragraph.rightMargin()),
      first_(paragraph.textIndent()), tabs_(paragraph.tabPositions()) {
    // Tabs are kept sorted by position, so indices run left to right for TabPixel, HitTest and
    // Dropped.
    std::sort(tabs_.begin(), tabs_.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
}

double TWPRulerMarkers::FirstIndentPixel() const {
    // The first-line indent counts from the left indent: left 20 and indent -10 put the marker at
    // 10 from the text start.
    return scale_.ToPixel(left_ + first_);
}

double TWPRulerMarkers::LeftIndentPixel() const {
    return scale_.ToPixel(left_);
}

double TWPRulerMarkers::RightIndentPixel() const {
    // The right indent counts back from the far end of the text area.
    return scale_.ToPixel(scale_.TextLength() - right_);
}

double TWPRulerMarkers::TabPixel(int index) const {
    // Tab positions are taken from the left indent here; an index out of range gives pixel 0.
    return index >= 0 && index < tabs_.size() ? scale_.ToPixel(left_ + tabs_[index].position) : 0;
}

TWPRulerHit TWPRulerMarkers::HitTest(const QPointF& point) const {
    const auto near = [&point](double pixel) { return std::abs(point.x() - pixel) <= kGrip; };
    // Points above or below the ruler hit nothing. The upper half holds only the first-line
    // marker; in the lower half the left indent is tried first, then the right indent, then the
    // tabs, so an indent over a tab wins. Each test allows kGrip pixels either way.
    if (point.y() < 0 || point.y() > kHeight)
        return {};
    if (point.y() < kHeight / 2.0)
        return near(FirstIndentPixel()) ? TWPRulerHit{TWPRulerPart::FirstIndent, -1} : TWPRulerHit{};
    if (near(LeftIndentPixel()))
        return {TWPRulerPart::LeftIndent, -1};
    if (near(RightIndentPixel()))
        return {TWPRulerPart::RightIndent, -1};
    // Of the tabs within reach, the nearest one wins; on a tie the lower index is kept.
    int best = -1;
    for (int i = 0; i < tabs_.size(); ++i)
        if (near(TabPixel(i)) &&
            (best < 0 || std::abs(point.x() - TabPixel(i)) < std::abs(point.x() - TabPixel(best))))
            best = i;
    return best >= 0 ? TWPRulerHit{TWPRulerPart::Tab, best} : TWPRulerHit{};
}

// Only the two margins, the text indent and the tabs are set, so merging this format leaves the
// paragraph's other properties alone.
QTextBlockFormat TWPRulerMarkers::format() const {
    QTextBlockFormat f;
    f.setLeftMargin(left_);
    f.setRightMargin(right_);
    f.setTextIndent(first_);
    f.setTabPositions(tabs_);
    return f;
}

double TWPRulerMarkers::tabFromPixel(double pixel) const {
    // The pixel is snapped, made relative to the left indent and kept between it and the end of
    // the text area; with left 0, a snap at 30 and width 500, the result is 30.
    return clampTo(TWPRulerScale::Snap(scale_.FromPixel(pixel)) - left_, 0, scale_.TextLength() - left_);
}

QTextBlockFormat TWPRulerMarkers::Dropped(const TWPRulerHit& what, double pixel, bool removed) const {
    TWPRulerMarkers after(*this);
    // The drop point is snapped to a quarter centimetre, in layout units from the text start.
    const double at = TWPRulerScale::Snap(scale_.FromPixel(pixel));
    const double width = scale_.TextLength();
    const double line = MinimumLine();
    switch (what.Part) {
    case TWPRulerPart::FirstIndent:
        // Keeps left + first at 0 or more and at least MinimumLine() before the right indent.
        after.first_ = clampTo(at - left_, -left_, width - right_ - line - left_);
        break;
    case TWPRulerPart::LeftIndent:
        after.left_ = clampTo(at, std::max(0.0, -first_), width - right_ - line - std::max(0.0, first_));
        break;
    case TWPRulerPart::RightIndent:
        after.right_ = clampTo(width - at, 0, width - std::max(left_, left_ + first_) - line);
        break;
    case TWPRulerPart::Tab:
        // An index that no longer names a tab leaves the stops unchanged.
        if (what.Tab < 0 || what.Tab >= tabs_.size())
            break;
        if (removed) {
            after.tabs_.removeAt(what.Tab);
        } else {
            QTextOption::Tab moved = tabs_[what.Tab];
            moved.position = tabFromPixel(pixel);
            after.tabs_.removeAt(what.Tab);
            // A stop dropped on another takes its place.
            after.tabs_.removeIf(
                [&moved](const QTextOption::Tab& t) { return std::abs(t.position - moved.position) < 0.5; });
            after.tabs_ << moved;
            std::sort(
                after.tabs_.begin(), after.tabs_.end(),
                [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
        }
        break;
    default:
        break;
    }
    return after.format();
}

QTextBlockFormat TWPRulerMarkers::WithTabAt(double pixel, QTextOption::TabType kind, int* index) const {
    TWPRulerMarkers after(*this);
    // A delimiter tab gets '.' as its delimiter; other kinds get none.
    QTextOption::Tab added(tabFromPixel(pixel), kind,
                           kind == QTextOption::DelimiterTab ? QChar(QLatin1Char('.')) : QChar());
    // This is the same replace-and-sort as a dropped tab. The index reported is the new stop's
    // place after sorting, found by comparing whole Tab values.
    after.tabs_.removeIf(
        [&added](const QTextOption::Tab& t) { return std::abs(t.position - added.position) < 0.5; });
    after.tabs_ << added;
    std::sort(after.tabs_.begin(), after.tabs_.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
    if (index)
        for (int i = 0; i < after.tabs_.size(); ++i)
            if (after.tabs_[i] == added)
                *index = i;
    return after.format();
}

// Cycles left, centre, right, delimiter and back to left; any other kind also restarts at left.
QTextOption::TabType NextTabKind(QTextOption::TabType kind) {
    switch (kind) {
    case QTextOption::LeftTab:
        return QTextOption::CenterTab;
    case QTextOption::CenterTab:
        return QTextOption::RightTab;
    case QTextOption::RightTab:
        return QTextOption::DelimiterTab;
    default:
        return QTextOption::LeftTab;
    }
}

// ---- painting shared by both rulers -------------------------------------------------------------------

namespace {

// A tab stop's sign: its foot at `foot`, the stem rising from it.
void paintTab(QPainter& p, double x, double foot, QTextOption::TabType kind) {
    // Saving and restoring the painter keeps the caller's pen and render hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kMarkerColour, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, foot - 6), QPointF(x, foot));
    // The foot runs right for a left tab, left for a right tab and both ways for a centre tab; any
    // other kind also gets a dot beside the stem.
    switch (kind) {
    case QTextOption::LeftTab:
        p.drawLine(QPointF(x - 1, foot), QPointF(x + 5, foot));
        break;
    case QTextOption::RightTab:
        p.drawLine(QPointF(x - 5, foot), QPointF(x + 1, foot));
        break;
    case QTextOption::CenterTab:
        p.drawLine(QPointF(x - 4, foot), QPointF(x + 4, foot));
        break;
    default:
        p.drawLine(QPointF(x - 4, foot), QPointF(x + 4, foot));
        p.drawPoint(QPointF(x + 3, foot - 4));
        break;
    }
    p.restore();
}

// The scale along one axis: margins grey, the text area white, ticks and numbers.
void paintScale(QPainter& p, const TWPRulerScale& scale, bool horizontal, int across) {
    // The coloured band is inset 4 pixels from both edges across the ruler.
    const double band0 = 4, band1 = across - 4;
    const auto rect = [&](double from, double to) {
        return horizontal ? QRectF(from, band0, to - from, band1 - band0)
                          : QRectF(band0, from, band1 - band0, to - from);
    };
    // The whole page is filled grey and the text area white over it, which leaves only the margins
    // grey; the outline goes around the whole page.
    p.fillRect(rect(scale.PageStart(), scale.PageEnd()), kMarginColour);
    p.fillRect(rect(scale.TextStart(), scale.TextEnd()), Qt::white);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect(scale.PageStart(), scale.PageEnd()));
    QFont small = p.font();
    small.setPointSizeF(6.5);
    p.setFont(small);
    p.setPen(Qt::black);
    const double middle = across / 2.0;
    for (const TWPRulerTick& tick : scale.Ticks()) {
        if (tick.Labelled) {
            // Numbers are shown without sign, so the margin before counts up from the text start
            // as well, and a numbered tick draws its number instead of a line.
            const QString number = QString::number(std::lround(std::abs(tick.Centimetres)));
            const QRectF box = horizontal ? QRectF(tick.Pixel - 10, band0, 20, band1 - band0)
                                          : QRectF(band0, tick.Pixel - 6, band1 - band0, 12);
            p.drawText(box, Qt::AlignCenter, number);
            continue;
        }
        // Half lengths of 4, 2.5 and 1 pixel, centred on the ruler's middle line.
        const double half = tick.Level == 2 ? 4 : tick.Level == 1 ? 2.5 : 1;
        if (horizontal)
            p.drawLine(QPointF(tick.Pixel, middle - half), QPointF(tick.Pixel, middle + half));
        else
            p.drawLine(QPointF(middle - half, tick.Pixel), QPointF(middle + half, tick.Pixel));
    }
}

// Where the marker `what` stands.
double heldPixel(const TWPRulerMarkers& markers, const TWPRulerHit& what) {
    // Any other part falls to TabPixel, which gives 0 for the index -1.
    switch (what.Part) {
    case TWPRulerPart::FirstIndent:
        return markers.FirstIndentPixel();
    case TWPRulerPart::LeftIndent:
        return markers.LeftIndentPixel();
    case TWPRulerPart::RightIndent:
        return markers.RightIndentPixel();
    default:
        return markers.TabPixel(what.Tab);
    }
}

} // namespace

// ---- the horizontal ruler -------------------------------------------------------------------------------

TWPRuler::TWPRuler(TWPPageEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("WPRuler1"));
    setFixedHeight(TWPRulerMarkers::kHeight);
    setMouseTracking(true);
    // Without an editor no viewport is watched and the ruler shows only its corner.
    if (editor_) {
        viewport_ = editor_->viewport();
        viewport_->installEventFilter(this);
    }
}

TWPRuler::~TWPRuler() {
    // The filter is removed only if the constructor installed one.
    if (viewport_)
        viewport_->removeEventFilter(this);
}

QSize TWPRuler::sizeHint() const {
    return QSize(200, TWPRulerMarkers::kHeight);
}

void TWPRuler::SetTabKind(QTextOption::TabType kind) {
    tabKind_ = kind;
    update();
}

TWPRulerScale TWPRuler::Scale() const {
    // Without an editor a default scale is returned.
    if (!editor_)
        return {};
    const TRichTextPage page = editor_->Page();
    // The scale follows the page holding the caret; the offset converts viewport coordinates into
    // the ruler's own through global positions.
    const QRectF shown = editor_->PageRect(editor_->CaretPage());
    const double offset = mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0))).x();
    return TWPRulerScale(page.width, page.marginLeft, page.marginRight, shown.left() + offset,
                         editor_->Scale());
}

TWPRulerMarkers TWPRuler::Markers() const {
    return TWPRulerMarkers(Scale(), editor_ ? editor_->TextCursor().blockFormat() : QTextBlockFormat());
}

bool TWPRuler::eventFilter(QObject* watched, QEvent* event) {
    // Whatever the editor repaints for (caret, zoom, scrolling, formats), the ruler follows.
    // The viewport is compared as a plain widget: its own destruction sends it events while
    // the editor around it is already taken apart.
    if (watched == viewport_ &&
        (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        update();
    // The event always goes on to the viewport; the filter only repaints.
    return QWidget::eventFilter(watched, event);
}

void TWPRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The tab-kind selector.
    const QRectF corner(2, 2, kCornerWidth - 4, height() - 4);
    p.fillRect(corner, palette().color(QPalette::Base));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(corner);
    paintTab(p, corner.center().x() - 1, corner.center().y() + 3, tabKind_);
    if (!editor_)
        return;
    // The clip keeps the scale and markers off the corner box.
    p.setClipRect(QRect(kCornerWidth, 0, width() - kCornerWidth, height()));
    const TWPRulerScale scale = Scale();
    paintScale(p, scale, true, height());
    // While a marker is held it is shown where it would be dropped; before the mouse moves, where
    // it stands.
    const TWPRulerMarkers markers =
        drag_.Part == TWPRulerPart::None ? Markers()
        : !dragMoved_
            ? TWPRulerMarkers(scale, dragFormat_)
            : TWPRulerMarkers(scale,
                              TWPRulerMarkers(scale, dragFormat_).Dropped(drag_, dragPixel_, dragRemoves_));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kMarkerColour);
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    const double h = height();
    // A downward triangle hangs from the top edge to the middle (first line); an upward one rises
    // from the bottom to the middle (left and right indents).
    const auto triangle = [&](double x, bool down) {
        QPainterPath path;
        if (down) {
            path.moveTo(x - 4.5, 1);
            path.lineTo(x + 4.5, 1);
            path.lineTo(x, h / 2 - 1);
        } else {
            path.moveTo(x - 4.5, h - 2);
            path.lineTo(x + 4.5, h - 2);
            path.lineTo(x, h / 2 + 1);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    triangle(markers.FirstIndentPixel(), true);
    triangle(markers.LeftIndentPixel(), false);
    triangle(markers.RightIndentPixel(), false);
    const QList<QTextOption::Tab> tabs = markers.Tabs();
    for (int i = 0; i < tabs.size(); ++i)
        paintTab(p, markers.TabPixel(i), h - 5, tabs[i].type);
}

void TWPRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !editor_) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    // A click in the corner only cycles the tab kind and starts no drag.
    if (at.x() < kCornerWidth) {
        SetTabKind(NextTabKind(tabKind_));
        return;
    }
    const TWPRulerMarkers markers = Markers();
    TWPRulerHit hit = markers.HitTest(at);
    // The paragraph format at press stays the base of the whole drag, so each move recomputes from
    // it rather than from the document.
    dragFormat_ = editor_->TextCursor().blockFormat();
    if (hit.Part == TWPRulerPart::None) {
        const TWPRulerScale scale = Scale();
        // A miss more than kGrip outside the text area does nothing.
        if (at.x() < scale.TextStart() - TWPRulerMarkers::kGrip ||
            at.x() > scale.TextEnd() + TWPRulerMarkers::kGrip)
            return;
        // A click on the scale sets a tab stop there, which the mouse then holds.
        int index = -1;
        dragFormat_ = markers.WithTabAt(at.x(), tabKind_, &index);
        hit = {TWPRulerPart::Tab, index};
    }
    drag_ = hit;
    // The held pixel starts at the marker itself, not at the mouse.
    dragPixel_ = heldPixel(TWPRulerMarkers(Scale(), dragFormat_), hit);
    pressPixel_ = at.x();
    dragMoved_ = false;
    dragRemoves_ = false;
    update();
}

void TWPRuler::mouseMoveEvent(QMouseEvent* event) {
    // With no drag in progress, the pointer shows whether a marker lies under it.
    if (drag_.Part == TWPRulerPart::None) {
        const TWPRulerHit hover = Markers().HitTest(event->position());
        setCursor(hover.Part == TWPRulerPart::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    dragPixel_ = event->position().x();
    const double y = event->position().y();
    // Once moved, a drag stays moved; a move of more than one pixel, or leaving the ruler
    // vertically, counts.
    dragMoved_ = dragMoved_ || std::abs(dragPixel_ - pressPixel_) > 1 || y < 0 || y > height();
    // A tab dragged more than kRemoveDistance above or below the ruler is shown as removed; coming
    // back shows it again.
    dragRemoves_ = drag_.Part == TWPRulerPart::Tab &&
                   (y < -TWPRulerMarkers::kRemoveDistance || y > height() + TWPRulerMarkers::kRemoveDistance);
    update();
}

void TWPRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.Part == TWPRulerPart::None || event->button() != Qt::LeftButton)
        return;
    const TWPRulerHit what = drag_;
    // The drag is cleared before applying, so the repaint that follows shows the live markers.
    drag_ = {};
    const double y = event->position().y();
    const bool removes = what.Part == TWPRulerPart::Tab && (y < -TWPRulerMarkers::kRemoveDistance ||
                                                            y > height() + TWPRulerMarkers::kRemoveDistance);
    const TWPRulerScale scale = Scale();
    const TWPRulerMarkers before(scale, dragFormat_);
    // A marker clicked without moving stays where it stands, on the step or not.
    const double held = heldPixel(before, what);
    // The movement is measured against the marker's place, not the press point: a stop set by a
    // press at 101 that snapped to 102 and is released at 101 counts as not moved.
    const bool moved = std::abs(event->position().x() - held) > 1 || removes;
    if (moved)
        apply(before.Dropped(what, event->position().x(), removes));
    else if (dragFormat_ != editor_->TextCursor().blockFormat())
        apply(dragFormat_); // the tab stop a click set
    update();
}

void TWPRuler::apply(const QTextBlockFormat& format) {
    // Nothing changes in a read-only editor or without one.
    if (!editor_ || editor_->ReadOnly())
        return;
    const QTextBlockFormat now = editor_->TextCursor().blockFormat();
    // When none of the four ruler properties changed, there is no edit, no Modified flag and no
    // OnChange.
    if (now.leftMargin() == format.leftMargin() && now.rightMargin() == format.rightMargin() &&
        now.textIndent() == format.textIndent() && now.tabPositions() == format.tabPositions())
        return;
    // Every paragraph of the selection takes the caret paragraph's new indents and stops.
    QTextCursor cursor = editor_->TextCursor();
    // One edit block groups the change across all selected paragraphs into one undo step.
    cursor.beginEditBlock();
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
    editor_->SetModified(true);
    // Repainting the viewport also repaints both rulers through their event filters.
    editor_->viewport()->update();
    if (OnChange)
        OnChange(this);
}

// ---- the vertical ruler -----------------------------------------------------------------------------------

TWPVertRuler::TWPVertRuler(TWPPageEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("WPVertRuler1"));
    setFixedWidth(kWidth);
    if (editor_) {
        viewport_ = editor_->viewport();
        viewport_->installEventFilter(this);
    }
}

TWPVertRuler::~TWPVertRuler() {
    if (viewport_)
        viewport_->removeEventFilter(this);
}

QSize TWPVertRuler::sizeHint() const {
    return QSize(kWidth, 200);
}

std::vector<TWPRulerScale> TWPVertRuler::Scales() const {
    std::vector<TWPRulerScale> scales;
    if (!editor_)
        return scales;
    const TRichTextPage page = editor_->Page();
    const double offset = mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0))).y();
    // The start value lies far below any page top, so the first page visible is never taken as a
    // repeat.
    double lastTop = -1e300;
    for (int i = 0, pages = editor_->PageCount(); i < pages; ++i) {
        const QRectF shown = editor_->PageRect(i).translated(0, offset);
        // The loop ends at the first page whose top lies below the ruler; pages wholly above it
        // are skipped.
        if (shown.top() > height())
            break;
        // A page whose top matches the last scale's top within half a pixel adds no scale, so a
        // row of pages at one height is drawn once.
        if (shown.bottom() < 0 || std::abs(shown.top() - lastTop) < 0.5)
            continue;
        lastTop = shown.top();
        // Each scale starts at its page's top, in ruler coordinates.
        scales.emplace_back(page.height, page.marginTop, page.marginBottom, shown.top(), editor_->Scale());
    }
    return scales;
}

bool TWPVertRuler::eventFilter(QObject* watched, QEvent* event) {
    // As the horizontal ruler: the viewport is compared as a plain widget, never through the
    // editor, which may be half destroyed.
    if (watched == viewport_ &&
        (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        update();
    return QWidget::eventFilter(watched, event);
}

void TWPVertRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The vertical ruler shows only scales, with no markers.
    for (const TWPRulerScale& scale : Scales())
        paintScale(p, scale, false, width());
}
