#include "platform/ui/EditActions.h"

#include "platform/richtext/WPPageEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// What the actions need of an editor, over Qt's three kinds of text control and the paged
// rich-text editor.
struct Editor {
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QTextEdit* rich = nullptr;
    TWPPageEditor* paged = nullptr;

    explicit Editor(QObject* target) {
        if (auto* combo = qobject_cast<QComboBox*>(target))
            target = combo->isEditable() ? combo->lineEdit() : nullptr;
        line = qobject_cast<QLineEdit*>(target);
        plain = qobject_cast<QPlainTextEdit*>(target);
        rich = qobject_cast<QTextEdit*>(target);
        paged = qobject_cast<TWPPageEditor*>(target);
    }
    bool valid() const { return line || plain || rich || paged; }
    bool readOnly() const {
        return line    ? line->isReadOnly()
               : plain ? plain->isReadOnly()
               : rich  ? rich->isReadOnly()
               : paged ? paged->ReadOnly()
                       : true;
    }
    bool hasSelection() const {
        return line    ? line->hasSelectedText()
               : plain ? plain->textCursor().hasSelection()
               : rich  ? rich->textCursor().hasSelection()
               : paged ? paged->TextCursor().hasSelection()
                       : false;
    }
    bool canUndo() const {
        return line    ? line->isUndoAvailable()
               : plain ? plain->document()->isUndoAvailable()
               : rich  ? rich->document()->isUndoAvailable()
               : paged ? paged->CanUndo()
                       : false;
    }
    bool empty() const {
        return line    ? line->text().isEmpty()
               : plain ? plain->document()->isEmpty()
               : rich  ? rich->document()->isEmpty()
               : paged ? paged->Document()->isEmpty()
                       : true;
    }
};

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

// ---- TEditAction ---------------------------------------------------------------------------

bool TEditAction::HandlesTarget(QObject* target) {
    return Editor(target).valid();
}

QObject* TEditAction::FindTarget() {
    if (set_ && set_->Target())
        return HandlesTarget(set_->Target()) ? set_->Target() : nullptr;
    QWidget* focused = QApplication::focusWidget();
    // A combo box's edit has the focus; the box is what the actions know.
    if (focused && focused->parentWidget() && qobject_cast<QComboBox*>(focused->parentWidget()) &&
        HandlesTarget(focused->parentWidget()))
        return focused->parentWidget();
    return focused && HandlesTarget(focused) ? focused : nullptr;
}

bool TEditAction::Update() {
    if (OnUpdate)
        return TAction::Update();
    QObject* target = FindTarget();
    if (!target) {
        SetEnabled(false);
        return false;
    }
    UpdateTarget(target);
    return true;
}

bool TEditAction::Execute() {
    if (!OnExecute)
        Update();
    return TAction::Execute();
}

void TEditUndo::UpdateTarget(QObject* target) {
    const Editor e(target);
    SetEnabled(!e.readOnly() && e.canUndo());
}

void TEditUndo::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.line)
        e.line->undo();
    else if (e.plain)
        e.plain->undo();
    else if (e.rich)
        e.rich->undo();
    else if (e.paged)
        e.paged->Undo();
}

void TEditCut::UpdateTarget(QObject* target) {
    const Editor e(target);
    SetEnabled(!e.readOnly() && e.hasSelection());
}

void TEditCut::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.line)
        e.line->cut();
    else if (e.plain)
        e.plain->cut();
    else if (e.rich)
        e.rich->cut();
    else if (e.paged)
        e.paged->Cut();
}

void TEditCopy::UpdateTarget(QObject* target) {
    SetEnabled(Editor(target).hasSelection());
}

void TEditCopy::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.line)
        e.line->copy();
    else if (e.plain)
        e.plain->copy();
    else if (e.rich)
        e.rich->copy();
    else if (e.paged)
        e.paged->Copy();
}

void TEditPaste::UpdateTarget(QObject* target) {
    SetEnabled(!Editor(target).readOnly() && clipboardHasText());
}

void TEditPaste::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.line)
        e.line->paste();
    else if (e.plain)
        e.plain->paste();
    else if (e.rich)
        e.rich->paste();
    else if (e.paged)
        e.paged->Paste();
}

void TEditDelete::UpdateTarget(QObject* target) {
    const Editor e(target);
    SetEnabled(!e.readOnly() && e.hasSelection());
}

void TEditDelete::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.readOnly())
        return;
    if (e.line) {
        e.line->del();
    } else if (e.plain) {
        QTextCursor cursor = e.plain->textCursor();
        cursor.removeSelectedText();
    } else if (e.rich) {
        QTextCursor cursor = e.rich->textCursor();
        cursor.removeSelectedText();    } else if (e.paged) {
        e.paged->DeleteSelection();
    }
}

void TEditSelectAll::UpdateTarget(QObject* target) {
    SetEnabled(!Editor(target).empty());
}

void TEditSelectAll::ExecuteTarget(QObject* target) {
    const Editor e(target);
    if (e.line)
        e.line->selectAll();
    else if (e.plain)
        e.plain->selectAll();
    else if (e.rich)
        e.rich->selectAll();
    else if (e.paged)
        e.paged->SelectAll();
}

// ---- TEditActions --------------------------------------------------------------------------

namespace {

template <class Action>
Action* makeAction(TEditActions* set, const char* name, const char* caption, const char* hint,
                   const char* keys) {
    auto* action = new Action(set);
    action->setObjectName(QLatin1String(name));
    action->SetCaption(QLatin1String(caption));
    action->SetHint(QLatin1String(hint));
    action->SetShortCut(QKeySequence(QLatin1String(keys)));
    action->SetCategory(QStringLiteral("Edit"));
    action->SetEditActions(set);
    action->SetActionList(set);
    return action;
}

} // namespace

TEditActions::TEditActions(QObject* owner) : TActionList(owner) {
    setObjectName(QStringLiteral("EditActions"));
    EditUndo1 = makeAction<TEditUndo>(this, "EditUndo1", "&Undo", "Undo|Undoes the last change", "Ctrl+Z");
    EditCut1 = makeAction<TEditCut>(this, "EditCut1", "Cu&t", "Cut|Moves the selected text to the clipboard",
                                    "Ctrl+X");
    EditCopy1 = makeAction<TEditCopy>(this, "EditCopy1", "&Copy",
                                      "Copy|Copies the selected text to the clipboard", "Ctrl+C");
    EditPaste1 = makeAction<TEditPaste>(this, "EditPaste1", "&Paste",
                                        "Paste|Inserts the text on the clipboard", "Ctrl+V");
    EditDelete1 =
        makeAction<TEditDelete>(this, "EditDelete1", "&Delete", "Delete|Deletes the selected text", "Ctrl+D");
    EditSelectAll1 = makeAction<TEditSelectAll>(this, "EditSelectAll1", "Select &All",
                                                "Select All|Selects the whole text", "Ctrl+A");
}

void TEditActions::SetTarget(QWidget* editor) {
    target_ = editor;
    UpdateActions();
}
