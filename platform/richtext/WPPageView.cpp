/*
 * Shows a rich-text document as separate pages on a coloured desk, scrolled with the scroll area's
 * two bars. Scale picks the zoom factor from the viewport and page sizes; Columns, contentSize and
 * PageRect then place every page from it and from the scroll values, and painting, link
 * hit-testing and caret mapping all go through PageRect. The layout is one tall strip cut at every
 * page height, so page i starts at i times the page height. A highlighter that follows the hovered
 * link lays the link looks over the text, and edits reach DocumentChanged through one signal
 * handler.
 */
#include "platform/richtext/WPPageView.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr double kGap = 12; // desk between the pages and around them, in screen pixels

} // namespace

// The look of links, laid over the document's own formats without changing them: bold italic
// navy with a navy underline, and teal with a red underline on yellow while the pointer is over
// the link.
class TLinkLook : public QSyntaxHighlighter {
public:
    explicit TLinkLook(QTextDocument* doc) : QSyntaxHighlighter(doc) {}
    // The href drawn in the hover colours; empty means none. It is set together with rehighlight
    // in setHovered.
    QString hovered;

protected:
    void highlightBlock(const QString&) override {
        const QTextBlock block = currentBlock();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat own = fragment.charFormat();
            // Only fragments that are anchors with a non-empty href get the look; all other text
            // keeps its own format.
            if (!own.isAnchor() || own.anchorHref().isEmpty())
                continue;
            QTextCharFormat f;
            f.setFontWeight(QFont::Bold);
            f.setFontItalic(true);
            f.setFontUnderline(true);
            if (!hovered.isEmpty() && own.anchorHref() == hovered) {
                f.setForeground(QColor(0x00, 0x80, 0x80));
                f.setUnderlineColor(Qt::red);
                f.setBackground(Qt::yellow);
            } else {
                f.setForeground(QColor(0x00, 0x00, 0x80));
                f.setUnderlineColor(QColor(0x00, 0x00, 0x80));
            }
            // setFormat takes offsets inside the block, so the fragment's document position is
            // made block-relative.
            setFormat(fragment.position() - block.position(), fragment.length(), f);
        }
    }
};

TWPPageView::TWPPageView(QWidget* parent)
    : QAbstractScrollArea(parent), document_(new TRichTextDocument(this)), look_(new TLinkLook(document_)),
      desk_(palette().color(QPalette::Window)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tracking on both the widget and the viewport lets hover links update with no button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    lastRevision_ = document_->revision();
    connect(document_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Skips signals that move no revision or change no characters, so one edit refreshes
        // scroll bars and calls DocumentChanged only once.
        if (document_->revision() == lastRevision_ || (removed == 0 && added == 0))
            return;
        lastRevision_ = document_->revision();
        updateScrollBars();
        viewport()->update();
        DocumentChanged();
    });
    updateScrollBars();
}

void TWPPageView::DocumentChanged() {
    if (OnChange)
        OnChange(this);
}

TWPPageView::~TWPPageView() {
    // Cuts the document's signals to this view first, so nothing it emits while the base classes
    // tear down reaches the lambda that calls into this object.
    disconnect(document_, nullptr, this, nullptr);
}

bool TWPPageView::SetAsString(const QString& stored) {
    bool readable = true;
    try {
        document_->SetAsString(stored);
    } catch (const ERichTextError&) {
        // A damaged envelope: the words are still worth seeing.
        readable = false;
        // On an unreadable envelope the default page and empty header and footer replace whatever
        // was loaded before, and the raw text is shown as it is.
        document_->SetPage(TRichTextPage());
        document_->Header()->clear();
        document_->Footer()->clear();
        document_->setPlainText(stored);
    }
    // Loading clears the hover state too, since the old href may not exist in the new text.
    document_->setModified(false);
    hovered_.clear();
    look_->hovered.clear();
    updateScrollBars();
    viewport()->update();
    return readable;
}

void TWPPageView::Clear() {
    // The page setup is read before the clear and set again after it, so only the text is emptied.
    const TRichTextPage page = document_->Page();
    document_->clear();
    document_->SetPage(page);
    updateScrollBars();
    viewport()->update();
}

void TWPPageView::ReformatAll() {
    document_->markContentsDirty(0, document_->characterCount());
    // Asking for the size forces the whole layout to run now, so PageCount and the scroll ranges
    // below see the new pages.
    document_->documentLayout()->documentSize();
    updateScrollBars();
    viewport()->update();
}

void TWPPageView::SetZoomMode(TWPZoomMode mode) {
    zoom_ = mode;
    updateScrollBars();
    viewport()->update();
}

void TWPPageView::SetDeskColor(const QColor& colour) {
    desk_ = colour;
    viewport()->update();
}

double TWPPageView::Scale() const {
    const QSizeF page = document_->pageSize();
    const QSize area = viewport()->size();
    if (page.width() <= 0 || page.height() <= 0 || area.isEmpty())
        return 1.0;
    // Each fit leaves one gap on both sides. For a 800 by 600 viewport and a 600 by 800 page,
    // across is 776/600, about 1.29, and down is 576/800, 0.72; whole page and many pages then
    // give 0.72 and page width 1.29.
    const double across = (area.width() - 2 * kGap) / page.width();
    const double down = (area.height() - 2 * kGap) / page.height();
    double scale = 1.0;
    switch (zoom_) {
    case wpzFullSize:
        scale = 1.0;
        break;
    case wpzWholePage:
        scale = std::min(across, down);
        break;
    case wpzPageWidth:
        scale = across;
        break;
    case wpzManyPages:
        // Pages of the view's height, never larger than their natural size, side by side.
        scale = std::min(1.0, down);
        break;
    }
    // The floor of 0.05 keeps a tiny viewport from shrinking pages to nothing.
    return std::max(0.05, scale);
}

int TWPPageView::Columns() const {
    if (zoom_ != wpzManyPages)
        return 1;
    const double width = document_->pageSize().width() * Scale();
    // Counts how many scaled pages plus their gaps fit after the left gap; with pages 432 wide in
    // an 800-pixel viewport, 788/444 gives one column.
    const int fit = static_cast<int>((viewport()->width() - kGap) / (width + kGap));
    return std::clamp(fit, 1, PageCount());
}

QSizeF TWPPageView::pageSizeOnScreen() const {
    return document_->pageSize() * Scale();
}

QSizeF TWPPageView::contentSize() const {
    const QSizeF page = pageSizeOnScreen();
    const int columns = Columns();
    // Rows round up, so five pages in two columns take three rows.
    const int rows = (PageCount() + columns - 1) / columns;
    return QSizeF(kGap + columns * (page.width() + kGap), kGap + rows * (page.height() + kGap));
}

void TWPPageView::updateScrollBars() {
    const QSizeF content = contentSize();
    const QSize area = viewport()->size();
    // Each range is the part of the content wider or taller than the viewport, never below zero.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

QRectF TWPPageView::PageRect(int index) const {
    const QSizeF page = pageSizeOnScreen();
    const int columns = Columns();
    const QSizeF content = contentSize();
    const double left =
        content.width() < viewport()->width() ? (viewport()->width() - content.width()) / 2 : 0;
    // Pages fill rows left to right: with two columns, index 5 is row 2, column 1.
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(left + kGap + column * (page.width() + kGap) - horizontalScrollBar()->value(),
                  kGap + row * (page.height() + kGap) - verticalScrollBar()->value(), page.width(),
                  page.height());
}

QPoint TWPPageView::PointOfPosition(int position) {
    QTextCursor c(document_);
    // The clamp keeps the cursor inside the document, whose last valid position is one less than
    // its character count.
    c.setPosition(std::clamp(position, 0, document_->characterCount() - 1));
    const QTextBlock block = c.block();
    const QRectF box = document_->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int inBlock = c.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    // An invalid line means the block has no laid-out line here, and an empty point comes back.
    if (!line.isValid())
        return {};
    const double x1 = line.cursorToX(inBlock);
    const double x2 = line.cursorToX(inBlock + 1);
    // The point is the middle between this position's edge and the next one, halfway down the
    // line, in layout units of the whole strip.
    const QPointF inDoc(box.left() + (x1 + x2) / 2, box.top() + line.y() + line.height() / 2);
    const double pageHeight = document_->pageSize().height();
    const int page = static_cast<int>(inDoc.y() / pageHeight);
    // Bring the point into view, then map it.
    QRectF rect = PageRect(page);
    const double scale = Scale();
    QPointF shown(rect.left() + inDoc.x() * scale, rect.top() + (inDoc.y() - page * pageHeight) * scale);
    // A point outside the viewport scrolls the view to centre it, then the page rectangle is read
    // again since it depends on the scroll values.
    if (shown.y() < 0 || shown.y() >= viewport()->height() || shown.x() < 0 ||
        shown.x() >= viewport()->width()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(shown.y()) -
                                      viewport()->height() / 2);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(shown.x()) -
                                        viewport()->width() / 2);
        rect = PageRect(page);
        shown =
            QPointF(rect.left() + inDoc.x() * scale, rect.top() + (inDoc.y() - page * pageHeight) * scale);
    }
    return shown.toPoint();
}

QString TWPPageView::LinkAt(const QPoint& point) const {
    const double scale = Scale();
    const QSizeF page = document_->pageSize();
    const QRectF body = document_->BodyRect();
    for (int i = 0, n = PageCount(); i < n; ++i) {
        const QRectF rect = PageRect(i);
        // Pages come in top-to-bottom order, so once one starts below the viewport no later page
        // can hold the point.
        if (rect.top() > viewport()->height())
            break;
        if (!rect.contains(point))
            continue;
        const QPointF onPage((point.x() - rect.left()) / scale, (point.y() - rect.top()) / scale);
        // Points in the margins outside the body rectangle carry no link.
        if (!body.contains(onPage))
            return {};
        // The page point is moved down by the pages above it to reach strip coordinates for the
        // layout.
        return document_->documentLayout()->anchorAt(QPointF(onPage.x(), onPage.y() + i * page.height()));
    }
    return {};
}

void TWPPageView::setHovered(const QString& link) {
    // An unchanged link returns early, so moving the mouse inside one link does not re-highlight
    // the whole document each time.
    if (link == hovered_)
        return;
    hovered_ = link;
    look_->hovered = link;
    look_->rehighlight();
    viewport()->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}

void TWPPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), desk_);
    const int pages = PageCount();
    for (int i = 0; i < pages; ++i) {
        const QRectF rect = PageRect(i);
        if (rect.top() > viewport()->height())
            break;
        if (rect.bottom() < 0 || rect.right() < 0 || rect.left() > viewport()->width())
            continue;
        // A translucent copy offset by two pixels gives the shadow; the border is drawn half a
        // pixel outside the page so it does not cover its edge.
        painter.fillRect(rect.translated(2, 2), QColor(0, 0, 0, 60));
        painter.fillRect(rect, Qt::white);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
        document_->PaintPage(painter, i, rect);
    }
}

void TWPPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TWPPageView::scrollContentsBy(int, int) {
    // The deltas are ignored: PageRect reads the scroll values itself, so a full repaint puts
    // every page in its new place.
    viewport()->update();
}

void TWPPageView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(LinkAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TWPPageView::mousePressEvent(QMouseEvent* event) {
    // Only a left press records a link; any other button clears it.
    pressed_ = event->button() == Qt::LeftButton ? LinkAt(event->position().toPoint()) : QString();
    QAbstractScrollArea::mousePressEvent(event);
}

void TWPPageView::mouseReleaseEvent(QMouseEvent* event) {
    const QString link = event->button() == Qt::LeftButton ? LinkAt(event->position().toPoint()) : QString();
    // A click needs the same link under both press and release, so dragging off the link cancels
    // it.
    const bool clicked = !link.isEmpty() && link == pressed_;
    pressed_.clear();
    if (clicked && OnHyperlinkClick)
        OnHyperlinkClick(this, link);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TWPPageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick)
        OnDblClick(this);
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TWPPageView::leaveEvent(QEvent* event) {
    // Leaving the widget drops the hover look and the pointing cursor.
    setHovered(QString());
    QAbstractScrollArea::leaveEvent(event);
}
