#include "Rosterly/DrawPanel.h"

#include "platform/os/DialogService.h"
#include "platform/print/PageUnits.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace {

int extentOf(int size, int margin) {
    const long long extent = static_cast<long long>(size) + 2LL * margin;
    return extent > INT_MAX ? INT_MAX : static_cast<int>(extent);
}

} // namespace

TRePositionResult RePositionGeometry(const TRePositionInput& in) {
    TRePositionResult out;
    out.Geometry = in.Geometry;
    const int m = in.Margin;
    // The client size without scroll bars.
    const int cw = in.ClientSize.width() + (in.VertBarShowing ? in.VertBarWidth : 0);
    const int ch = in.ClientSize.height() + (in.HorzBarShowing ? in.HorzBarHeight : 0);
    const double parentAspect = double(in.OuterSize.width()) / in.OuterSize.height();
    const double pageAspect = in.PageAspect;
    // Every size rule puts the page at the margin from the top and sets its size; only a page
    // fitted whole with no position (dpNONE) keeps its place across.
    int left = in.Geometry.left();
    const int top = m;
    int width = 0;
    int height = 0;
    // An absurd page (kilometres at true size, or no height at all) would need a picture of
    // gigabytes and overflow the rectangle: it is shown cut off at the bound instead.
    const auto bound = [](int size) { return std::clamp(size, 0, MaxDrawPanelSide); };
    switch (in.DrawSize) {
    case dsNONE:
        return out;
    case dsFITALL:
        if (parentAspect > pageAspect) {
            height = bound(ch - 2 * m);
            width = bound(TruncToInt(pageAspect * height));
        } else {
            width = bound(cw - 2 * m);
            height = bound(TruncToInt(width / pageAspect));
        }
        switch (in.DrawPos) {
        case dpLEFT:
            left = m;
            break;
        case dpCENTRE:
            left = (cw - width) / 2;
            break;
        case dpRIGHT:
            left = cw - width - m;
            break;
        case dpNONE:
            break;
        }
        out.HorzRange = 0;
        out.VertRange = 0;
        break;
    case dsFITWIDTH:
        left = m;
        // Less room for the vertical bar that a page taller than the box will need.
        width = bound(cw - 2 * m - (parentAspect > pageAspect ? in.VertBarWidth : 0));
        height = bound(TruncToInt(width / pageAspect));
        out.VertRange = extentOf(height, m);
        out.HorzRange = 0;
        break;
    case dsFITHEIGHT:
        left = m;
        height = bound(ch - 2 * m - (parentAspect < pageAspect ? in.HorzBarHeight : 0));
        width = bound(TruncToInt(pageAspect * height));
        out.HorzRange = extentOf(width, m);
        out.VertRange = 0;
        break;
    case dsSCALE:
        left = m;
        width = bound(TruncToInt(in.ScreenPixelsPerMM * in.PageWidth));
        height = bound(TruncToInt(width / pageAspect));
        out.HorzRange = extentOf(width, m);
        out.VertRange = extentOf(height, m);
        break;
    }
    out.Geometry = QRect(left, top, width, height);
    return out;
}

TDrawPanel::TDrawPanel(QScrollArea* scrollBox) : QWidget(nullptr), FScrollBox(scrollBox), FContent(nullptr) {
    if (FScrollBox) {
        // The scroll area scrolls one widget; the panel lies on it at its own place, and the
        // widget's size is the scrolled extent (the scroll box's ranges).
        FScrollBox->setWidgetResizable(false);
        FContent = new QWidget;
        FContent->resize(0, 0);
        FScrollBox->setWidget(FContent);
        // The scroll area fills its widget with the window colour; the box's own background
        // must show around the page instead.
        FContent->setAutoFillBackground(false);
        setParent(FContent);
    }
    setGeometry(0, 0, 210, 297);
    Clear();
}

double TDrawPanel::PageAspect() const {
    return FPageWidth / FPageHeight;
}

double TDrawPanel::ParentAspect() const {
    if (!FScrollBox)
        return 0;
    return double(FScrollBox->width()) / FScrollBox->height();
}

void TDrawPanel::Clear() {
    const QSize size(qMax(1, width()), qMax(1, height()));
    if (FBitmap.size() != size)
        FBitmap = QImage(size, QImage::Format_RGB32);
    FBitmap.fill(FBackColour);
    update();
}

double TDrawPanel::ScreenPixelsPerMM() const {
    if (FScreenPixelsPerMM > 0)
        return FScreenPixelsPerMM;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 96 / 25.4;
    const QSizeF physical = screen->physicalSize();
    if (physical.width() > 0)
        return screen->geometry().width() / physical.width();
    return screen->logicalDotsPerInchX() / 25.4;
}

void TDrawPanel::RePosition(QObject* sender) {
    if (sender && qobject_cast<QScrollArea*>(sender)) {
        ShowMessage(
            QStringLiteral("Do not call RePosition from TScrollBox.OnResize!\rUse TForm.OnResize instead."));
        return;
    }
    if (!FScrollBox) {
        Clear();
        return;
    }
    QScrollBar* horz = FScrollBox->horizontalScrollBar();
    QScrollBar* vert = FScrollBox->verticalScrollBar();
    horz->setValue(0);
    vert->setValue(0);

    TRePositionInput in;
    in.ClientSize = FScrollBox->viewport()->size();
    in.OuterSize = FScrollBox->size();
    in.VertBarShowing = vert->isVisible();
    in.HorzBarShowing = horz->isVisible();
    in.VertBarWidth = FScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vert);
    in.HorzBarHeight = FScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horz);
    in.ScreenPixelsPerMM = ScreenPixelsPerMM();
    in.DrawSize = FDrawSize;
    in.DrawPos = FDrawPos;
    in.Geometry = geometry();
    in.Margin = FParentMargin;
    in.PageAspect = PageAspect();
    in.PageWidth = FPageWidth;
    const TRePositionResult out = RePositionGeometry(in);

    if (in.DrawSize != dsNONE) {
        const int m = FParentMargin;
        const int cw = in.ClientSize.width() + (in.VertBarShowing ? in.VertBarWidth : 0);
        const int ch = in.ClientSize.height() + (in.HorzBarShowing ? in.HorzBarHeight : 0);
        const int horzRange = out.HorzRange.value_or(0);
        const int vertRange = out.VertRange.value_or(0);
        // A range of 0 means no scrolling that way: the extent then matches the client area left
        // beside the other bar, so no stale range from an earlier mode remains.
        const bool vertBarWillShow = vertRange > ch;
        const bool horzBarWillShow = horzRange > cw;
        const int extentW = horzRange > 0 ? horzRange : cw - (vertBarWillShow ? in.VertBarWidth : 0);
        const int extentH = vertRange > 0 ? vertRange : ch - (horzBarWillShow ? in.HorzBarHeight : 0);
        FContent->resize(std::clamp(extentW, 0, MaxDrawPanelSide + 2 * m),
                         std::clamp(extentH, 0, MaxDrawPanelSide + 2 * m));
        setGeometry(out.Geometry.left(), out.Geometry.top(),
                    std::clamp(out.Geometry.width(), 0, MaxDrawPanelSide),
                    std::clamp(out.Geometry.height(), 0, MaxDrawPanelSide));
        horz->setValue(0);
        vert->setValue(0);
    }
    Clear();
}

void TDrawPanel::Paint(const std::function<void(QPainter& canvas, const QRect& clipRect)>& draw) {
    {
        QPainter painter(&FBitmap);
        draw(painter, FBitmap.rect());
    }
    update();
}

void TDrawPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FBitmap);
}
