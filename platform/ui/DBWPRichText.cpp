/*
 * Shows the linked field's stored rich text in a read-only frame. Each data change of the link
 * reloads the document through showField, and paintEvent draws the document's first page, scaled
 * and centred when whole-page zoom is on.
 */
#include "platform/ui/DBWPRichText.h"

#include <QPainter>
#include <QTextBlock>

TDBWPRichText::TDBWPRichText(QWidget* parent) : QFrame(parent), document_(new TRichTextDocument(this)) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    link_.OnDataChange = [this] { showField(); };
    link_.SetReadOnly(true);
}

TDBWPRichText::~TDBWPRichText() {
    // Cleared before the members are destroyed, so the link can no longer reach showField once the
    // view is being torn down.
    link_.OnDataChange = nullptr;
}

void TDBWPRichText::SetWholePageZoom(bool wholePage) {
    wholePage_ = wholePage;
    update();
}

QString TDBWPRichText::Text() const {
    QStringList paragraphs;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        paragraphs << b.text();
    // An empty document still has one empty block, so it gives an empty string.
    return paragraphs.join(QStringLiteral("\r\n"));
}

void TDBWPRichText::showField() {
    TField* field = link_.Field();
    // A null field or a missing one loads an empty string.
    const QString stored = field && !field->IsNull() ? field->AsString() : QString();
    try {
        document_->SetAsString(stored);
    } catch (const ERichTextError&) {
        // A damaged envelope: the words are still worth seeing.
        document_->SetPage(TRichTextPage());
        document_->setPlainText(stored);
    }
    update();
}

void TDBWPRichText::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRectF area = contentsRect();
    painter.fillRect(area, palette().color(QPalette::Mid));
    const QSizeF page = document_->pageSize();
    if (page.width() <= 0 || page.height() <= 0 || area.isEmpty())
        return;
    double scale = 1.0;
    if (wholePage_)
        scale = std::min((area.width() - 8) / page.width(), (area.height() - 8) / page.height());
    // An area narrower or shorter than 8 pixels gives a scale of zero or less, and only the
    // backdrop is drawn.
    if (scale <= 0)
        return;
    const QSizeF shown = page * scale;
    const QPointF origin = wholePage_ ? QPointF(area.left() + (area.width() - shown.width()) / 2,
                                                area.top() + (area.height() - shown.height()) / 2)
                                      : area.topLeft();
    const QRectF target(origin, shown);
    // At natural size the page can be larger than the view; the clip keeps it inside the frame.
    painter.setClipRect(area);
    painter.fillRect(target, Qt::white);
    document_->PaintPage(painter, 0, target);
}
