// The paged rich-text view: a stored document shown as laid-out pages with their headers and
// footers on a desk, read-only (no caret, no selection), at one of four zooms, with links drawn
// as links and reported when clicked. Nothing a document names is ever loaded from outside it.
#pragma once

#include "platform/richtext/RichTextDocument.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <functional>

class TLinkLook;

/// How the pages are scaled: natural size, a whole page in the view, the page's width across
/// the view, or pages side by side, as many as fit in a row.
enum TWPZoomMode { wpzFullSize, wpzWholePage, wpzPageWidth, wpzManyPages };

class TWPPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TWPPageView(QWidget* parent = nullptr);
    ~TWPPageView() override;

    /// The document shown (owned by the view).
    TRichTextDocument* Document() const { return document_; }
    /// The stored form of the document.
    QString AsString() const { return document_->AsString(); }
    /// Shows a stored document. A text that cannot be read as one (a broken envelope) is shown
    /// as its plain words on the default page, and false is returned.
    bool SetAsString(const QString& stored);
    /// Empties the document, leaving one empty page of the same page settings.
    void Clear();
    /// Lays the document out again (after its formats or page settings changed in code).
    void ReformatAll();

    TWPZoomMode ZoomMode() const { return zoom_; }
    void SetZoomMode(TWPZoomMode mode);
    /// Screen pixels per layout unit at the current zoom and view size.
    double Scale() const;
    /// Pages shown side by side.
    int Columns() const;
    int PageCount() const { return document_->PageCount(); }

    /// The colour around the pages.
    QColor DeskColor() const { return desk_; }
    void SetDeskColor(const QColor& colour);

    /// Page `index` (from 0) in viewport coordinates.
    QRectF PageRect(int index) const;
    /// Where document position `position` is drawn, in viewport coordinates (the middle of its
    /// character); scrolls it into view first.
    QPoint PointOfPosition(int position);
    /// The link target under a viewport point (empty when there is none).
    QString LinkAt(const QPoint& point) const;
    /// The link under the mouse pointer, drawn in the hover look (empty for none).
    QString HoveredLink() const { return hovered_; }

    /// A link was clicked; its target as the document gives it.
    std::function<void(QObject* Sender, const QString& Target)> OnHyperlinkClick;
    /// The view was double-clicked.
    std::function<void(QObject* Sender)> OnDblClick;
    /// The document's text or formats changed (loading and code changes included).
    std::function<void(QObject* Sender)> OnChange;

protected:
    /// The document's text changed; reports it through OnChange.
    virtual void DocumentChanged();
    /// Fits the scroll ranges to the pages at the current zoom.
    void updateScrollBars();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSizeOnScreen() const;
    QSizeF contentSize() const;
    void setHovered(const QString& link);

    TRichTextDocument* document_;
    TLinkLook* look_;
    TWPZoomMode zoom_ = wpzFullSize;
    QColor desk_;
    QString hovered_;
    QString pressed_;
    int lastRevision_ = -1;
};
