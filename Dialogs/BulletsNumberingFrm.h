// The bullets and numbering dialog of the rich-text editors: the list kind of the paragraphs at
// the caret or in the selection (none, three bullets, five numberings) and their level; and the
// level steps of the tool bar's Prior Level and Next Level.
#pragma once

#include "platform/richtext/ListFormats.h"
#include "platform/ui/Form.h"

class QListWidget;
class QSpinBox;
class QTextCursor;

class TBulletsNumberingFrm : public TForm {
    Q_OBJECT
public:
    explicit TBulletsNumberingFrm(QWidget* parent = nullptr);

    void SetSettings(const TListSettings& settings);
    TListSettings Settings() const;

    QListWidget* KindList;
    QSpinBox* LevelEdit;
    TButton* OkBtn;
    TButton* CancelBtn;
};

/// Runs the dialog over the paragraphs of `cursor`; on Ok their list changes (one undo step)
/// and true is returned.
bool BulletsAndNumberingDialogExecute(QTextCursor& cursor, QWidget* parent);
