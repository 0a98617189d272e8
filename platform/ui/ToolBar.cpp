/*
 * Tool buttons draw their own frame and a centred picture, taken by index from the parent tool
 * bar's image lists. They mirror a linked action's caption, hint, picture, enabled, visible and
 * checked state, and run that action, or else OnClick, when clicked. The tool bar places its
 * visible child widgets left to right from the indent, centred vertically. It lays them out again
 * after children are added or removed, on show, polish and resize, and whenever a button changes
 * its style or width. The control bar stores each band's row and requested left as dynamic
 * properties, packs the bands of each row in order of those lefts, and moves a band that would
 * overflow onto an extra row below. It then sets its fixed height from the row count unless
 * OnCanResize refuses; a flag stops the resizes caused by its own layout from starting another
 * pass.
 */
#include "platform/ui/ToolBar.h"

#include <QChildEvent>

#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {
// Dynamic property names written by MoveBand and read by TControlBar::Realign. A band that never
// had bandRow set reads as row 0, because toInt() of an invalid QVariant is 0.
const char* const bandRowProperty = "cvBandRow";
const char* const bandLeftProperty = "cvBandLeft"; // where the band was put, before any wrapping
} // namespace

// NoFocus keeps a click from taking the keyboard focus, and WA_Hover produces the hover events
// that drive hot_. Every click is routed through clickedByUser. The button takes the bar's button
// size only if it is created directly on a tool bar; otherwise it gets 23x22, the bar's defaults,
// and changeEvent resizes it when it is later put on a bar.
TToolButton::TToolButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &TToolButton::clickedByUser);
    if (TToolBar* bar = ToolBar())
        resize(bar->ButtonWidth(), bar->ButtonHeight());
    else
        resize(23, 22);
}

// Only tbsCheck makes the button checkable, so actionChanged copies the checked state only for
// that style. Separators and dividers get 8 pixels unless a width was set explicitly. The bar is
// realigned because the width may have changed.
void TToolButton::SetStyle(TToolButtonStyle style) {
    style_ = style;
    setCheckable(style == tbsCheck);
    if ((style == tbsSeparator || style == tbsDivider) && width_ < 0)
        SetWidth(8);
    if (TToolBar* bar = ToolBar())
        bar->Realign();
    update();
}

void TToolButton::SetImageIndex(int index) {
    imageIndex_ = index;
    update();
}

QString TToolButton::Hint() const {
    return TApplication::HintOf(this);
}

void TToolButton::SetHint(const QString& hint) {
    TApplication::SetHintOf(this, hint);
}

// width_ is remembered so that changeEvent keeps this width instead of the bar's button width when
// the button is reparented; there a value of 0 or less falls back to the bar's width.
void TToolButton::SetWidth(int width) {
    width_ = width;
    resize(width, height());
    if (TToolBar* bar = ToolBar())
        bar->Realign();
}

// All connections from the old action to this button are removed, so the old action can no longer
// update it. actionHint_ is cleared so the first actionChanged always copies the new action's
// hint. A null action only unlinks and leaves the caption, picture and state as they were.
void TToolButton::SetAction(TAction* action) {
    if (action_)
        disconnect(action_, nullptr, this, nullptr);
    action_ = action;
    actionHint_.clear();
    if (action) {
        connect(action, &TAction::Changed, this, &TToolButton::actionChanged);
        actionChanged();
    }
}

void TToolButton::actionChanged() {
    if (!action_)
        return;
    setText(action_->Caption());
    // The hint is kept in our own table: the action's hint is copied when it changes, so a
    // hint the window built for the button is not lost to a change of the action's state.
    if (action_->Hint() != actionHint_ || Hint().isEmpty()) {
        // The action's hint is copied only when it differs from the last copy or the button has no
        // hint at all. An empty action hint is written only over an empty button hint, so the
        // window's own hint survives. For example, if the action's hint stays "Open" while the
        // button's hint is "Open file", nothing is written.
        actionHint_ = action_->Hint();
        if (!actionHint_.isEmpty() || Hint().isEmpty())
            SetHint(actionHint_);
    }
    // The picture index always follows the action, replacing any index set earlier with
    // SetImageIndex.
    imageIndex_ = action_->ImageIndex();
    setEnabled(action_->Enabled());
    setVisible(action_->Visible());
    if (isCheckable())
        setChecked(action_->Checked());
    update();
}

// A linked action takes precedence: OnClick is not called while an action is set.
void TToolButton::clickedByUser() {
    if (action_) {
        action_->Execute();
        return;
    }
    if (OnClick)
        OnClick(this);
}

TToolBar* TToolButton::ToolBar() const {
    return qobject_cast<TToolBar*>(parentWidget());
}

// Disabled wins over hot. There is no pressed picture state; a pressed button is shown by the
// darker frame and the one-pixel shift in paintEvent.
TToolButton::TPictureState TToolButton::PictureState() const {
    if (!isEnabled())
        return psDisabled;
    if (hot_)
        return psHot;
    return psNormal;
}

TImageList* TToolButton::ImagesFor(TPictureState state) const {
    TToolBar* bar = ToolBar();
    if (!bar)
        return nullptr;
    // The array is indexed by the TPictureState value, so its order must stay psNormal, psHot,
    // psDisabled. The fallback list Images() may itself be null, in which case nothing is drawn.
    TImageList* lists[] = {bar->Images(), bar->HotImages(), bar->DisabledImages()};
    // Without a list of its own the state falls back to the normal pictures.
    return lists[state] ? lists[state] : bar->Images();
}

// Returning the current size keeps layouts at the size set by the bar or by SetWidth.
QSize TToolButton::sizeHint() const {
    return size();
}

void TToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Separators paint nothing. Dividers paint a vertical line in the middle, running from y 2 to
    // height minus 3.
    if (style_ == tbsSeparator || style_ == tbsDivider) {
        if (style_ == tbsDivider) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(width() / 2, 2, width() / 2, height() - 3);
        }
        return;
    }
    const TPictureState state = PictureState();
    // The frame is drawn while the button is hot, pressed or checked, in Dark for pressed or
    // checked and in Mid for hover alone.
    if (state == psHot || isDown() || isChecked()) {
        painter.setPen(palette().color(isDown() || isChecked() ? QPalette::Dark : QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    TImageList* images = ImagesFor(state);
    // An index out of the list's range draws no picture. The caption text is never painted here.
    if (images && imageIndex_ >= 0 && imageIndex_ < images->Count()) {
        const QPixmap picture = images->Pixmap(imageIndex_);
        const int offset = isDown() ? 1 : 0;
        // The picture is centred and shifted one pixel right and down while pressed. For example,
        // a 16x16 picture on a 23x22 button is drawn at (3,3), or at (4,4) when pressed.
        painter.drawPixmap((width() - picture.width()) / 2 + offset,
                           (height() - picture.height()) / 2 + offset, picture);
    }
}

void TToolButton::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TToolButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TToolButton::changeEvent(QEvent* event) {
    // On reparenting onto a tool bar, buttons, check buttons and drop-downs take the bar's button
    // height and its width, unless their own width is set. Separators and dividers keep their
    // size.
    if (event->type() == QEvent::ParentChange)
        if (TToolBar* bar = ToolBar())
            if (style_ == tbsButton || style_ == tbsCheck || style_ == tbsDropDown)
                resize(width_ > 0 ? width_ : bar->ButtonWidth(), bar->ButtonHeight());
    QAbstractButton::changeEvent(event);
}

TToolBar::TToolBar(QWidget* parent) : QFrame(parent) {
    // The height is fixed at the button height plus 4, which is 26 with the defaults, leaving 2
    // pixels above and below a centred button.
    setFixedHeight(buttonHeight_ + 4);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TToolBar::SetIndent(int indent) {
    indent_ = indent;
    Realign();
}

void TToolBar::SetButtonSize(int width, int height) {
    buttonWidth_ = width;
    buttonHeight_ = height;
    // Only buttons are resized. Separators, dividers and other controls keep their size.
    for (QWidget* control : Controls())
        if (auto* button = qobject_cast<TToolButton*>(control))
            if (button->Style() != tbsSeparator && button->Style() != tbsDivider)
                button->resize(width, height);
    // The fixed height can grow to fit taller buttons, but the max with the current height means
    // it never shrinks here.
    setFixedHeight(std::max(this->height(), height + 4));
    Realign();
}

void TToolBar::SetImages(TImageList* images) {
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    // Only the normal list's Changed signal is connected. Hot and disabled lists cause a repaint
    // only when they are set.
    if (images)
        connect(images, &TImageList::Changed, this, &TToolBar::imagesChanged);
    imagesChanged();
}

void TToolBar::SetHotImages(TImageList* images) {
    hotImages_ = images;
    imagesChanged();
}

void TToolBar::SetDisabledImages(TImageList* images) {
    disabledImages_ = images;
    imagesChanged();
}

void TToolBar::imagesChanged() {
    for (QWidget* control : Controls())
        control->update();
}

QList<QWidget*> TToolBar::Controls() const {
    QList<QWidget*> controls;
    // Only direct child widgets that are not top-level windows are listed, in children() order.
    // Hidden controls are included.
    for (QObject* child : children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            controls << static_cast<QWidget*>(child);
    return controls;
}

// Hidden controls are skipped and take no space. Each control is centred vertically, and the top
// is clamped to 0 when the control is taller than the bar; for example, a 22-pixel button on a
// 26-pixel bar gets top 2. The bar itself is not resized, so x may run past its right edge.
void TToolBar::Realign() {
    int x = indent_;
    for (QWidget* control : Controls()) {
        if (control->isHidden())
            continue;
        const int top = std::max(0, (height() - control->height()) / 2);
        control->move(x, top);
        x += control->width();
    }
}

QSize TToolBar::sizeHint() const {
    // The width is the indent plus the widths of the visible controls; the height is the current
    // fixed height.
    int total = indent_;
    for (QWidget* control : Controls())
        if (!control->isHidden())
            total += control->width();
    return QSize(total, height());
}

bool TToolBar::event(QEvent* event) {
    // Adding or removing a child is handled on a zero timer, because a child may not yet be fully
    // constructed or sized when ChildAdded arrives. Show and Polish lay the controls out at once.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved ||
        event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &TToolBar::Realign);
    if (event->type() == QEvent::Show || event->type() == QEvent::Polish)
        Realign();
    return QFrame::event(event);
}

void TToolBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Realign();
}

TControlBar::TControlBar(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
}

void TControlBar::SetRowSize(int size) {
    // Setting the same size again does nothing, so no layout pass runs.
    if (size == rowSize_)
        return;
    rowSize_ = size;
    Realign();
}

void TControlBar::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    // crDefault unsets the cursor so the parent's cursor shows through, instead of fixing an
    // arrow.
    if (cursor == crDefault)
        unsetCursor();
    else
        setCursor(CursorShapeOf(cursor));
}

void TControlBar::MoveBand(QWidget* band, int left, int row) {
    // Null bands and widgets that are not direct children are ignored, and a negative row or left
    // is clamped to 0. The band is moved to the requested spot first; Realign may then shift it to
    // keep the packing and wrapping rules.
    if (!band || band->parentWidget() != this)
        return;
    band->setProperty(bandRowProperty, std::max(0, row));
    band->setProperty(bandLeftProperty, std::max(0, left));
    band->move(std::max(0, left), std::max(0, row) * rowSize_);
    Realign();
}

void TControlBar::Realign() {
    // The guard is needed because moving bands and calling setFixedHeight raise resize events that
    // reach event() and eventFilter, which call Realign again.
    if (realigning_)
        return;
    realigning_ = true;
    // Bands keep their row and are packed left to right in it, in the order of their left edges.
    // A band that would reach past the bar's right edge goes on a row of its own below (the rows
    // after it move down), so a narrow window shows every control; it comes back when the bar is
    // wide enough again.
    QList<QWidget*> bands;
    for (QObject* child : children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isHidden())
            bands << static_cast<QWidget*>(child);
    // The left set by MoveBand is preferred. A band that was never moved uses its current x, which
    // is where the last layout pass put it.
    const auto leftOf = [](const QWidget* band) {
        const QVariant left = band->property(bandLeftProperty);
        return left.isValid() ? left.toInt() : band->x();
    };
    // The sort is stable, so bands with the same row and left keep their children() order.
    std::stable_sort(bands.begin(), bands.end(), [&](QWidget* a, QWidget* b) {
        const int ra = a->property(bandRowProperty).toInt(), rb = b->property(bandRowProperty).toInt();
        return ra != rb ? ra < rb : leftOf(a) < leftOf(b);
    });
    // The room is measured inside the frame. It is 0 before the bar has a size, and then nothing
    // wraps.
    const int room = contentsRect().width();
    int rows = 0;
    int widest = 0;
    int row = -1;
    int shown = -1; // the row the band is shown in: its own, moved down by the wraps before it
    int wraps = 0;
    int x = 0;
    for (QWidget* band : bands) {
        const int bandRow = band->property(bandRowProperty).toInt();
        // On each new row x starts over, and shown adds every wrap made in earlier rows, so those
        // wraps push this row down.
        if (bandRow != row) {
            row = bandRow;
            shown = row + wraps;
            x = 0;
        }
        // Taking the max with the requested left keeps gaps the user left between bands and stops
        // bands from overlapping.
        x = std::max(x, leftOf(band));
        // A band at x 0 never wraps, since it would not fit on a row of its own either. For
        // example, with room 300, band A at left 0 and width 200, and band B at left 0 and width
        // 150: B's x becomes 200, 200 + 150 > 300, so B moves one row down at x 0.
        if (x > 0 && room > 0 && x + band->width() > room) {
            ++wraps;
            ++shown;
            x = 0;
        }
        // The band is centred in its row; a band taller than the row starts at the row's top.
        band->move(x, shown * rowSize_ + std::max(0, (rowSize_ - band->height()) / 2));
        x += band->width();
        widest = std::max(widest, x);
        rows = std::max(rows, shown + 1);
    }
    // newWidth is only offered to OnCanResize; only the height is applied. The handler may change
    // newHeight or clear resize to keep the current height. An empty bar is still one row high:
    // with rowSize 26, 2 rows and a frame width of 2, the height is 2*26 + 4 = 56.
    int newWidth = std::max(width(), widest);
    int newHeight = std::max(1, rows) * rowSize_ + 2 * frameWidth();
    if (newHeight != height() || newWidth != width()) {
        bool resize = true;
        if (OnCanResize)
            OnCanResize(this, newWidth, newHeight, resize);
        if (resize)
            setFixedHeight(newHeight);
    }
    realigning_ = false;
}

bool TControlBar::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        QTimer::singleShot(0, this, &TControlBar::Realign);
    // Every new widget child gets this bar as its event filter, so a band's own resizes start a
    // new layout.
    if (event->type() == QEvent::ChildAdded)
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    if (event->type() == QEvent::Resize) {
        // The base class handles the resize first, so Realign sees the new width.
        const bool result = QFrame::event(event);
        Realign(); // bands wrap to the new width
        return result;
    }
    return QFrame::event(event);
}

bool TControlBar::eventFilter(QObject* watched, QEvent* event) {
    // Only direct children are watched, and resizes made by Realign's own moves are skipped
    // through realigning_.
    if (event->type() == QEvent::Resize && watched->parent() == this && !realigning_)
        Realign();
    return QFrame::eventFilter(watched, event);
}

bool IsGraphicControl(const QWidget* widget) {
    // True only for TToolButton and QLabel instances and their subclasses.
    return qobject_cast<const TToolButton*>(widget) || qobject_cast<const QLabel*>(widget);
}
