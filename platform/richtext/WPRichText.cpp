/*
 * The rich-text editor control: a QTextEdit over its own TRichTextDocument, turning the document
 * into the surface the programs use, which is plain text, character positions, page settings and
 * two callbacks. The constructor installs the document and wires two signals: contentsChange
 * becomes OnChange only when the document's revision has moved, and cursorPositionChanged becomes
 * OnChangeCursorPos. The destructor cuts both connections before the document is destroyed.
 * Positions and selections are clamped into the document's character range, and pasted or dropped
 * data goes through the shared helpers InsertMimeDataAt and InsertPictureAt.
 */
#include "platform/richtext/WPRichText.h"

#include "platform/richtext/RichTextEditing.h"

#include <QAbstractTextDocumentLayout>
#include <QImageReader>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

// The editor is passed as the document's parent, so the document is destroyed with the editor's
// children.
TWPRichText::TWPRichText(QWidget* parent) : QTextEdit(parent), document_(new TRichTextDocument(this)) {
    setDocument(document_);
    // A highlighter pass reports its layout colours as a change of the whole range it coloured,
    // though the document is untouched; only a new revision of the document is a change, or
    // recolouring on change would feed itself.
    lastRevision_ = document_->revision();
    connect(document_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // A signal with nothing removed or added, or one at an unchanged revision, is dropped; for
        // example, a recolouring of 500 characters arrives as removed=500, added=500 at the same
        // revision and is not reported.
        if (document_->revision() == lastRevision_ || (removed == 0 && added == 0))
            return;
        // The revision is stored before the handler runs, so a signal raised at this same revision
        // from inside OnChange is dropped as well.
        lastRevision_ = document_->revision();
        if (OnChange)
            OnChange(this);
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (OnChangeCursorPos)
            OnChangeCursorPos(this);
    });
}

TWPRichText::~TWPRichText() {
    // The document goes with the editor's children, after this part of the editor: it must not
    // call the handlers on the way out.
    disconnect(document_, nullptr, this, nullptr);
    disconnect(this, &QTextEdit::cursorPositionChanged, this, nullptr);
}

void TWPRichText::SetAsString(const QString& stored) {
    document_->SetAsString(stored);
    // A freshly loaded text counts as unmodified, so Modified reports only changes made after
    // loading.
    document_->setModified(false);
}

QString TWPRichText::Text() const {
    QStringList paragraphs;
    // A soft line break inside a block (U+2028) also becomes CR LF, so both kinds of break look
    // alike in the plain text: blocks "a" and "b<LS>c" give "a\r\nb\r\nc".
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        paragraphs << b.text().replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return paragraphs.join(QStringLiteral("\r\n"));
}

void TWPRichText::SetText(const QString& text) {
    QString normal = text;
    // CR LF is replaced first, then any lone CR, so "a\r\nb" gives one break rather than two;
    // setPlainText starts a paragraph at each "\n".
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    setPlainText(normal);
}

void TWPRichText::Clear() {
    // The page settings are read before clear() and put back after it, so the text empties but the
    // page size and margins stay.
    const TRichTextPage page = document_->Page();
    clear();
    document_->SetPage(page);
}

int TWPRichText::TextLength() const {
    return document_->characterCount();
}

int TWPRichText::CPPosition() const {
    return textCursor().position();
}

void TWPRichText::SetCPPosition(int position) {
    QTextCursor c = textCursor();
    // The last valid position is characterCount() - 1 because the count includes the end-of-text
    // mark; with "hello" (count 6), -3 goes to 0 and 99 goes to 5.
    c.setPosition(qBound(0, position, document_->characterCount() - 1));
    setTextCursor(c);
}

int TWPRichText::SelStart() const {
    return textCursor().selectionStart();
}

int TWPRichText::SelLength() const {
    return textCursor().selectionEnd() - textCursor().selectionStart();
}

void TWPRichText::SetSelection(int start, int length) {
    const int last = document_->characterCount() - 1;
    QTextCursor c = textCursor();
    c.setPosition(qBound(0, start, last));
    // A negative length counts as zero. The anchor stays at the start and the position moves to
    // the end, so the caret ends there; start 2 with length 10 in "hello" selects 2..5.
    c.setPosition(qBound(0, start + qMax(0, length), last), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TWPRichText::SetSelectionTextColor(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    // Only the foreground property is set in the merged format, so the other character properties
    // of the selection are kept.
    textCursor().mergeCharFormat(format);
}

void TWPRichText::SetPage(const TRichTextPage& page) {
    document_->SetPage(page);
    // Unlike loading, a page change marks the document modified.
    document_->setModified(true);
}

void TWPRichText::ReformatAll() {
    // The whole range is marked dirty so the layout drops everything, and asking for documentSize
    // lays it out at once, so PageCount afterwards reflects the new layout.
    document_->markContentsDirty(0, document_->characterCount());
    document_->documentLayout()->documentSize(); // forces the layout now
}

int TWPRichText::ReplaceAll(const QString& search, const QString& replacement) {
    return document_->ReplaceAll(search, replacement);
}

void TWPRichText::InsertPicture(const QImage& image) {
    QTextCursor cursor = textCursor();
    InsertPictureAt(cursor, *document_, image);
}

bool TWPRichText::canInsertFromMimeData(const QMimeData* source) const {
    // The data is accepted when the shared helper takes it or when QTextEdit would take it.
    return CanInsertMimeData(*source) || QTextEdit::canInsertFromMimeData(source);
}

void TWPRichText::insertFromMimeData(const QMimeData* source) {
    QTextCursor cursor = textCursor();
    InsertMimeDataAt(cursor, *document_, *source);
    // The cursor the helper worked with becomes the editor's caret, so the caret stands wherever
    // the insertion left it.
    setTextCursor(cursor);
}
