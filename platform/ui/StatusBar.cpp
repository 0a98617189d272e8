/*
 * Paints a status bar either as one simple text panel over the whole width or as a row of panels.
 * TStatusPanels owns the panels through unique_ptr, and each panel keeps a pointer back to its
 * bar. Each setter asks the bar to repaint, and paintEvent lays the panels out through PanelRect.
 * With AutoHint the bar follows the application's HintChanged signal. The hint goes to OnHint when
 * set, else into the simple text or the first panel.
 */
#include "platform/ui/StatusBar.h"

#include "platform/ui/Application.h"
#include "platform/os/Exceptions.h"

#include <QPainter>
#include <QPalette>

void TStatusPanel::SetText(const QString& text) {
    // Unchanged text skips the repaint, so repeating a hint costs no paint, as PaintCount shows;
    // the other setters always repaint.
    if (text == text_)
        return;
    text_ = text;
    bar_->update();
}

void TStatusPanel::SetWidth(int width) {
    width_ = width;
    bar_->update();
}

void TStatusPanel::SetStyle(TStatusPanelStyle style) {
    style_ = style;
    bar_->update();
}

void TStatusPanel::SetBevel(TStatusPanelBevel bevel) {
    bevel_ = bevel;
    bar_->update();
}

void TStatusPanel::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    bar_->update();
}

int TStatusPanel::Index() const {
    // Found by a linear search over the bar's panel list.
    return bar_->Panels().IndexOf(this);
}

TStatusPanel* TStatusPanels::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[static_cast<size_t>(index)].get();
}

TStatusPanel* TStatusPanels::Add() {
    items_.push_back(std::make_unique<TStatusPanel>(bar_));
    bar_->update();
    return items_.back().get();
}

void TStatusPanels::Clear() {
    // Frees every panel, so panel pointers taken earlier no longer point to a panel.
    items_.clear();
    bar_->update();
}

int TStatusPanels::IndexOf(const TStatusPanel* panel) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == panel)
            return static_cast<int>(i);
    return -1;
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), panels_(this) {
    setAutoFillBackground(true);
    // Fixed height of 19 until SetHeight; the width stretches with the layout.
    setFixedHeight(19);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStatusBar::SetSimplePanel(bool simple) {
    simplePanel_ = simple;
    update();
}

void TStatusBar::SetSimpleText(const QString& text) {
    simpleText_ = text;
    update();
}

void TStatusBar::SetAutoHint(bool autoHint) {
    if (autoHint == autoHint_)
        return;
    autoHint_ = autoHint;
    if (autoHint)
        connect(&Application(), &TApplication::HintChanged, this, &TStatusBar::hintChanged);
    else
        disconnect(&Application(), &TApplication::HintChanged, this, &TStatusBar::hintChanged);
}

void TStatusBar::hintChanged(const QString& hint) {
    // The component library's status bar hands the hint to its own handler when it has one.
    if (OnHint) {
        OnHint(this);
        return;
    }
    // Same choice as paintEvent: with SimplePanel or no panels the simple text shows the hint,
    // otherwise the first panel does.
    if (simplePanel_ || panels_.Count() == 0)
        SetSimpleText(hint);
    else
        panels_[0]->SetText(hint);
}

QRect TStatusBar::PanelRect(int index) const {
    if (index < 0 || index >= panels_.Count())
        return QRect();
    int left = 0;
    // A panel starts where the widths of all panels before it end.
    for (int i = 0; i < index; ++i)
        left += panels_[i]->Width();
    // The last panel ignores its Width and reaches the bar's right edge. Example: widths 50, 80
    // and 50 in a 300-wide bar put panel 2 at 130..299.
    const int right = index == panels_.Count() - 1 ? width() : left + panels_[index]->Width();
    // QRect from two inclusive corners, hence the -1: panel 2 above with height 19 is
    // (130,0)-(299,18).
    return QRect(QPoint(left, 0), QPoint(right - 1, height() - 1));
}

QSize TStatusBar::sizeHint() const {
    return QSize(200, height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    painter.setFont(font());
    const auto drawText = [&](const QRect& rect, const QString& text, Qt::Alignment alignment) {
        painter.setPen(palette().color(QPalette::WindowText));
        // Text is inset 3 pixels on each side, kept on one line and centred vertically.
        painter.drawText(rect.adjusted(3, 0, -3, 0), int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                         text);
    };
    if (simplePanel_ || panels_.Count() == 0) {
        drawText(rect(), simpleText_, Qt::AlignLeft);
        return;
    }
    for (int i = 0; i < panels_.Count(); ++i) {
        TStatusPanel* panel = panels_[i];
        const QRect r = PanelRect(i);
        if (panel->Bevel() != pbNone) {
            // Only the panel's right edge is drawn: Mid for lowered, Light for raised.
            painter.setPen(palette().color(panel->Bevel() == pbLowered ? QPalette::Mid : QPalette::Light));
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        // An owner-draw panel with no handler falls back to text; save and restore keep the
        // handler's painter changes out of the next panel.
        if (panel->Style() == psOwnerDraw && OnDrawPanel) {
            painter.save();
            painter.setBrush(background);
            painter.setPen(background);
            OnDrawPanel(this, panel, painter, r);
            painter.restore();
        } else {
            drawText(r, panel->Text(), panel->Alignment());
        }
    }
}
