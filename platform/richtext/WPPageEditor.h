// The paged rich-text editor: the paged view made editable. One stored document is laid out on
// its own page size with the fixed layout reference, so the pages and line breaks seen while
// editing are the printed ones; the pages sit on a desk at the view's four zooms, each painted
// first by a paint step of the owner (no frame of its own), then its text with the caret and
// the selection. Typing, input methods, the mouse, undo and redo, the clipboard and drops work
// on one text cursor; nothing that comes in is ever loaded from a file or network address.
#pragma once

#include "platform/richtext/WPPageView.h"

#include <QBasicTimer>
#include <QTextCursor>

#include <functional>

class QMenu;

class TWPPageEditor : public TWPPageView {
    Q_OBJECT
public:
    explicit TWPPageEditor(QWidget* parent = nullptr);
    ~TWPPageEditor() override;

    /// Loads a stored document; a text that cannot be read as one is loaded as plain text on
    /// `fallback` and false is returned. Loading reports no change and clears Modified; the
    /// undo history starts afresh and the caret goes to the start.
    bool LoadStored(const QString& stored, const TRichTextPage& fallback);
    /// Empties the text (the page stays); clears Modified and the undo history.
    void Clear();

    /// Page size and margins in twips; setting them lays the text out again and marks the
    /// document modified.
    TRichTextPage Page() const { return Document()->Page(); }
    void SetPage(const TRichTextPage& page);

    /// The text cursor the caret and the selection are (a copy; edit through it and hand it back
    /// with SetTextCursor, or edit the document directly).
    QTextCursor TextCursor() const { return cursor_; }
    void SetTextCursor(const QTextCursor& cursor);
    /// The caret's character position and the selection, as the other editor gives them.
    int CPPosition() const { return cursor_.position(); }
    int SelStart() const { return cursor_.selectionStart(); }
    int SelLength() const { return cursor_.selectionEnd() - cursor_.selectionStart(); }
    void SetSelection(int start, int length);
    /// The selected text, line breaks as CR LF.
    QString SelText() const;

    /// Replaces the selection by `text` at the caret (one undo step).
    void InsertText(const QString& text);
    /// Inserts a page break at the caret: the form feed a user would type.
    void InsertPageBreak();
    /// Inserts `image` at the caret, embedded in the text.
    void InsertPicture(const QImage& image);
    /// Makes sure the text has a body: an empty document gets one empty paragraph.
    void EnsureBody();

    bool CanUndo() const { return Document()->isUndoAvailable(); }
    bool CanRedo() const { return Document()->isRedoAvailable(); }
    void Undo();
    void Redo();
    void Cut();
    void Copy() const;
    void Paste();
    /// Deletes the selection (nothing when there is none).
    void DeleteSelection();
    void SelectAll();

    /// Changed since loaded or since cleared with SetModified(false).
    bool Modified() const { return Document()->isModified(); }
    void SetModified(bool modified) { Document()->setModified(modified); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    /// What the input method asks of the caret and the text around it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    /// Where the caret is drawn, in viewport coordinates.
    QRect CaretRect() const;
    /// The page (from 0) the caret is on.
    int CaretPage() const;
    /// The document position at a viewport point (the nearest one on the page under it).
    int PositionAt(const QPoint& point) const;

    /// The colour of the pages under their text (the paint step paints over it).
    QColor PaperColor() const { return paper_; }
    void SetPaperColor(const QColor& colour);

    /// The paint step of a page, before its text: the canvas, the page's rectangle in the
    /// viewport's pixels, and the horizontal and vertical resolution in pixels per inch at the
    /// current zoom.
    std::function<void(QPainter& Canvas, const QRect& PageRect, int XRes, int YRes)> OnPaintWatermark;
    /// The caret moved or the selection changed.
    std::function<void(QObject* Sender)> OnChangeCursorPos;
    /// The pop-up menu a right click opens (not owned); OnPopup runs first.
    QMenu* PopupMenu = nullptr;
    std::function<void(QObject* Sender)> OnPopup;

protected:
    bool event(QEvent* event) override;
    void DocumentChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    /// The caret's rectangle in layout units of the whole document.
    QRectF caretInDocument() const;
    QPointF toDocument(const QPoint& point) const;
    void cursorMoved();
    void ensureCaretVisible();
    bool move(QTextCursor::MoveOperation operation, bool select, int times = 1);
    void restartBlink();

    QTextCursor cursor_;
    QColor paper_ = Qt::white;
    QBasicTimer blink_;
    bool caretShown_ = true;
    bool dragging_ = false;
    bool loading_ = false;
    bool readOnly_ = false;
};
