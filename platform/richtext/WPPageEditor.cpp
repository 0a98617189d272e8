#include "platform/richtext/WPPageEditor.h"

#include "platform/richtext/RichTextEditing.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

TWPPageEditor::TWPPageEditor(QWidget* parent) : TWPPageView(parent), cursor_(Document()) {
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    Document()->setUndoRedoEnabled(true);
}

TWPPageEditor::~TWPPageEditor() {
    disconnect(Document(), nullptr, this, nullptr);
}

void TWPPageEditor::DocumentChanged() {
    if (!loading_ && OnChange)
        OnChange(this);
}

bool TWPPageEditor::LoadStored(const QString& stored, const TRichTextPage& fallback) {
    loading_ = true;
    bool readable = false;
    try {
        readable = Document()->SetAsStringOrPlainText(stored, fallback);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
    Document()->clearUndoRedoStacks();
    Document()->setModified(false);
    cursor_ = QTextCursor(Document());
    ReformatAll();
    cursorMoved();
    return readable;
}

void TWPPageEditor::Clear() {
    loading_ = true;
    TWPPageView::Clear();
    loading_ = false;
    Document()->clearUndoRedoStacks();
    Document()->setModified(false);
    cursor_ = QTextCursor(Document());
    cursorMoved();
}

void TWPPageEditor::SetPage(const TRichTextPage& page) {
    Document()->SetPage(page);
    Document()->setModified(true);
    ReformatAll();
    ensureCaretVisible();
}

void TWPPageEditor::SetTextCursor(const QTextCursor& cursor) {
    if (cursor.document() != Document())
        return;
    cursor_ = cursor;
    cursorMoved();
}

void TWPPageEditor::SetSelection(int start, int length) {
    const int last = Document()->characterCount() - 1;
    cursor_.setPosition(std::clamp(start, 0, last));
    cursor_.setPosition(std::clamp(start + std::max(0, length), 0, last), QTextCursor::KeepAnchor);
    cursorMoved();
}

QString TWPPageEditor::SelText() const {
    QString text = cursor_.selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"))
        .replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void TWPPageEditor::InsertText(const QString& text) {
    if (readOnly_)
        return;
    cursor_.beginEditBlock();
    cursor_.insertText(text);
    cursor_.endEditBlock();
    if (text.contains(QChar(12)))
        Document()->ConvertFormFeeds();
    cursorMoved();
}

void TWPPageEditor::InsertPageBreak() {
    InsertText(QString(QChar(12)));
}

void TWPPageEditor::InsertPicture(const QImage& image) {
    if (readOnly_ || image.isNull())
        return;
    InsertPictureAt(cursor_, *Document(), image);
    cursorMoved();
}

void TWPPageEditor::EnsureBody() {
    // A document always holds one block; an empty one is already an empty paragraph. Only its
    // layout may be missing after a clear.
    if (Document()->isEmpty())
        ReformatAll();
}

void TWPPageEditor::Undo() {
    if (readOnly_)
        return;
    Document()->undo(&cursor_);
    cursorMoved();
}

void TWPPageEditor::Redo() {
    if (readOnly_)
        return;
    Document()->redo(&cursor_);
    cursorMoved();
}

void TWPPageEditor::Cut() {
    if (readOnly_ || !cursor_.hasSelection())
        return;
    Copy();
    DeleteSelection();
}

void TWPPageEditor::Copy() const {
    if (!cursor_.hasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(MimeDataOfSelection(cursor_));
}

void TWPPageEditor::Paste() {
    if (readOnly_)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !CanInsertMimeData(*data))
        return;
    cursor_.beginEditBlock();
    InsertMimeDataAt(cursor_, *Document(), *data);
    cursor_.endEditBlock();
    cursorMoved();
}

void TWPPageEditor::DeleteSelection() {
    if (readOnly_ || !cursor_.hasSelection())
        return;
    cursor_.removeSelectedText();
    cursorMoved();
}

void TWPPageEditor::SelectAll() {
    cursor_.select(QTextCursor::Document);
    cursorMoved();
}

void TWPPageEditor::SetPaperColor(const QColor& colour) {
    paper_ = colour;
    viewport()->update();
}

QRectF TWPPageEditor::caretInDocument() const {
    const QTextBlock block = cursor_.block();
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const QRectF box = Document()->documentLayout()->blockBoundingRect(block);
    const int inBlock = cursor_.position() - block.position();
    QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid() && layout->lineCount() > 0)
        line = layout->lineAt(layout->lineCount() - 1);
    if (!line.isValid())
        return QRectF(box.topLeft(), QSizeF(1, QFontMetricsF(Document()->defaultFont()).height()));
    const double x = line.cursorToX(inBlock);
    return QRectF(box.left() + x, box.top() + line.y(), 1, line.height());
}

int TWPPageEditor::CaretPage() const {
    const double pageHeight = Document()->pageSize().height();
    if (pageHeight <= 0)
        return 0;
    return std::clamp(static_cast<int>(caretInDocument().top() / pageHeight), 0,
                      std::max(0, PageCount() - 1));
}

QRect TWPPageEditor::CaretRect() const {
    const QRectF caret = caretInDocument();
    const double pageHeight = Document()->pageSize().height();
    if (pageHeight <= 0)
        return {};
    const int page = CaretPage();
    const QRectF rect = PageRect(page);
    const double scale = Scale();
    return QRectF(rect.left() + caret.left() * scale, rect.top() + (caret.top() - page * pageHeight) * scale,
                  std::max(1.0, scale), caret.height() * scale)
        .toAlignedRect();
}

QPointF TWPPageEditor::toDocument(const QPoint& point) const {
    const double scale = Scale();
    const double pageHeight = Document()->pageSize().height();
    const int pages = PageCount();
    // The page under the point, or the nearest one.
    int best = 0;
    double bestDistance = 1e300;
    for (int i = 0; i < pages; ++i) {
        const QRectF rect = PageRect(i);
        const double dx = point.x() < rect.left()    ? rect.left() - point.x()
                          : point.x() > rect.right() ? point.x() - rect.right()
                                                     : 0;
        const double dy = point.y() < rect.top()      ? rect.top() - point.y()
                          : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                      : 0;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    const QRectF rect = PageRect(best);
    const QSizeF page = Document()->pageSize();
    const double x = std::clamp((point.x() - rect.left()) / scale, 0.0, page.width());
    const double y = std::clamp((point.y() - rect.top()) / scale, 0.0, page.height() - 1);
    return QPointF(x, y + best * pageHeight);
}

int TWPPageEditor::PositionAt(const QPoint& point) const {
    const int hit = Document()->documentLayout()->hitTest(toDocument(point), Qt::FuzzyHit);
    return hit < 0 ? Document()->characterCount() - 1 : hit;
}

void TWPPageEditor::cursorMoved() {
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
    if (OnChangeCursorPos)
        OnChangeCursorPos(this);
}

void TWPPageEditor::ensureCaretVisible() {
    const QRect caret = CaretRect();
    if (caret.isEmpty())
        return;
    const QRect area = viewport()->rect().adjusted(0, 0, -1, -1);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    if (caret.top() < area.top())
        v->setValue(v->value() + caret.top() - area.top() - 4);
    else if (caret.bottom() > area.bottom())
        v->setValue(v->value() + caret.bottom() - area.bottom() + 4);
    if (caret.left() < area.left())
        h->setValue(h->value() + caret.left() - area.left() - 4);
    else if (caret.right() > area.right())
        h->setValue(h->value() + caret.right() - area.right() + 4);
}

void TWPPageEditor::restartBlink() {
    caretShown_ = true;
    const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && interval > 0)
        blink_.start(interval, this);
    else
        blink_.stop();
}

void TWPPageEditor::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        TWPPageView::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(CaretRect().adjusted(-2, -2, 2, 2));
}

void TWPPageEditor::focusInEvent(QFocusEvent* event) {
    TWPPageView::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TWPPageEditor::focusOutEvent(QFocusEvent* event) {
    TWPPageView::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void TWPPageEditor::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), DeskColor());
    const QSizeF page = Document()->pageSize();
    const double scale = Scale();
    const int resolution = static_cast<int>(std::lround(TRichTextDocument::kLayoutDpi * scale));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.cursorPosition = hasFocus() && caretShown_ && !readOnly_ ? cursor_.position() : -1;
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections << selection;
    }
    for (int i = 0, pages = PageCount(); i < pages; ++i) {
        const QRectF rect = PageRect(i);
        if (rect.top() > viewport()->height())
            break;
        if (rect.bottom() < 0 || rect.right() < 0 || rect.left() > viewport()->width())
            continue;
        painter.fillRect(rect, paper_);
        if (OnPaintWatermark) {
            painter.save();
            OnPaintWatermark(painter, rect.toAlignedRect(), resolution, resolution);
            painter.restore();
        }
        painter.save();
        painter.translate(rect.topLeft());
        painter.scale(scale, scale);
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        painter.translate(0, -i * page.height());
        context.clip = QRectF(QPointF(0, i * page.height()), page);
        Document()->DrawLayout(painter, context);
        painter.restore();
    }
}

bool TWPPageEditor::move(QTextCursor::MoveOperation operation, bool select, int times) {
    const bool moved =
        cursor_.movePosition(operation, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, times);
    cursorMoved();
    return moved;
}

bool TWPPageEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the editor's own, whatever shortcuts the window has.
        auto* key = static_cast<QKeyEvent*>(event);
        for (const QKeySequence::StandardKey own :
             {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
              QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Delete}) {
            if (key->matches(own)) {
                event->accept();
                return true;
            }
        }
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                      (!key->text().isEmpty() && key->text().at(0).isPrint()))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && !readOnly_) {
        // A tab goes into the text instead of moving the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return TWPPageView::event(event);
}

void TWPPageEditor::keyPressEvent(QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (is(QKeySequence::Undo))
        Undo();
    else if (is(QKeySequence::Redo))
        Redo();
    else if (is(QKeySequence::Cut))
        Cut();
    else if (is(QKeySequence::Copy))
        Copy();
    else if (is(QKeySequence::Paste))
        Paste();
    else if (is(QKeySequence::SelectAll))
        SelectAll();
    else if (is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar))
        move(QTextCursor::Right, is(QKeySequence::SelectNextChar));
    else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar))
        move(QTextCursor::Left, is(QKeySequence::SelectPreviousChar));
    else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord))
        move(QTextCursor::NextWord, is(QKeySequence::SelectNextWord));
    else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord))
        move(QTextCursor::PreviousWord, is(QKeySequence::SelectPreviousWord));
    else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine))
        move(QTextCursor::Down, is(QKeySequence::SelectNextLine));
    else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine))
        move(QTextCursor::Up, is(QKeySequence::SelectPreviousLine));
    else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine))
        move(QTextCursor::StartOfLine, is(QKeySequence::SelectStartOfLine));
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine))
        move(QTextCursor::EndOfLine, is(QKeySequence::SelectEndOfLine));
    else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument))
        move(QTextCursor::Start, is(QKeySequence::SelectStartOfDocument));
    else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument))
        move(QTextCursor::End, is(QKeySequence::SelectEndOfDocument));
    else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage))
        move(QTextCursor::Down, is(QKeySequence::SelectNextPage), 10);
    else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage))
        move(QTextCursor::Up, is(QKeySequence::SelectPreviousPage), 10);
    else if (readOnly_)
        TWPPageView::keyPressEvent(event);
    else if (event->key() == Qt::Key_Backspace) {
        if (cursor_.hasSelection())
            cursor_.removeSelectedText();
        else if (event->modifiers() & Qt::ControlModifier) {
            cursor_.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
        } else
            cursor_.deletePreviousChar();
        cursorMoved();
    } else if (event->key() == Qt::Key_Delete) {
        if (cursor_.hasSelection())
            cursor_.removeSelectedText();
        else if (event->modifiers() & Qt::ControlModifier) {
            cursor_.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
        } else
            cursor_.deleteChar();
        cursorMoved();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            InsertText(QString(QChar::LineSeparator));
        else {
            cursor_.insertBlock();
            cursorMoved();
        }
    } else if (event->key() == Qt::Key_Tab &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        InsertText(QStringLiteral("\t"));
    } else {
        const QString text = event->text();
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            InsertText(text);
        else {
            TWPPageView::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

void TWPPageEditor::inputMethodEvent(QInputMethodEvent* event) {
    if (readOnly_) {
        event->ignore();
        return;
    }
    QTextBlock block = cursor_.block();
    if (QTextLayout* layout = block.layout())
        layout->setPreeditArea(-1, QString());
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        cursor_.beginEditBlock();
        if (event->replacementLength() > 0) {
            cursor_.setPosition(cursor_.position() + event->replacementStart());
            cursor_.setPosition(cursor_.position() + event->replacementLength(), QTextCursor::KeepAnchor);
        }
        cursor_.insertText(event->commitString());
        cursor_.endEditBlock();
    }
    block = cursor_.block();
    if (!event->preeditString().isEmpty())
        if (QTextLayout* layout = block.layout())
            layout->setPreeditArea(cursor_.position() - block.position(), event->preeditString());
    Document()->markContentsDirty(block.position(), block.length());
    cursorMoved();
    event->accept();
}

QVariant TWPPageEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QTextBlock block = cursor_.block();
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    case Qt::ImCursorRectangle:
        return CaretRect();
    case Qt::ImFont:
        return cursor_.charFormat().font();
    case Qt::ImCursorPosition:
        return cursor_.position() - block.position();
    case Qt::ImAnchorPosition:
        return std::clamp(cursor_.anchor() - block.position(), 0, block.length());
    case Qt::ImSurroundingText:
        return block.text();
    case Qt::ImCurrentSelection:
        return cursor_.selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return TWPPageView::inputMethodQuery(query);
    }
}

void TWPPageEditor::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // A click on a picture selects it (its placement can then be chosen).
    const int picture = Document()->PictureAt(toDocument(event->position().toPoint()));
    if (picture >= 0 && !(event->modifiers() & Qt::ShiftModifier) &&
        TRichTextDocument::SelectedPicture(cursor_) != picture) {
        cursor_.setPosition(picture);
        cursor_.setPosition(picture + 1, QTextCursor::KeepAnchor);
        cursorMoved();
    }
    if (picture >= 0 && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int position = PositionAt(event->position().toPoint());
    cursor_.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                         : QTextCursor::MoveAnchor);
    dragging_ = true;
    cursorMoved();
    event->accept();
}

void TWPPageEditor::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        cursor_.setPosition(PositionAt(event->position().toPoint()), QTextCursor::KeepAnchor);
        cursorMoved();
    }
    event->accept();
}

void TWPPageEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    event->accept();
}

void TWPPageEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        cursor_.setPosition(PositionAt(event->position().toPoint()));
        cursor_.select(QTextCursor::WordUnderCursor);
        cursorMoved();
    }
    if (OnDblClick)
        OnDblClick(this);
    event->accept();
}

void TWPPageEditor::contextMenuEvent(QContextMenuEvent* event) {
    if (!PopupMenu) {
        event->ignore();
        return;
    }
    if (OnPopup)
        OnPopup(this);
    PopupMenu->popup(event->globalPos());
    event->accept();
}

void TWPPageEditor::dragEnterEvent(QDragEnterEvent* event) {
    if (!readOnly_ && event->mimeData() && CanInsertMimeData(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TWPPageEditor::dragMoveEvent(QDragMoveEvent* event) {
    if (readOnly_ || !event->mimeData() || !CanInsertMimeData(*event->mimeData())) {
        event->ignore();
        return;
    }
    cursor_.setPosition(PositionAt(event->position().toPoint()));
    cursorMoved();
    event->acceptProposedAction();
}

void TWPPageEditor::dropEvent(QDropEvent* event) {
    if (readOnly_ || !event->mimeData() || !CanInsertMimeData(*event->mimeData())) {
        event->ignore();
        return;
    }
    cursor_.setPosition(PositionAt(event->position().toPoint()));
    cursor_.beginEditBlock();
    InsertMimeDataAt(cursor_, *Document(), *event->mimeData());
    cursor_.endEditBlock();
    cursorMoved();
    event->acceptProposedAction();
}
