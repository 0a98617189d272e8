// The bullets and numbering dialog of the rich-text editors: the list kind of the paragraphs at
// the caret or in the selection (none, three bullets, five numberings) and their level; and the
// level steps of the tool bar's Prior Level and Next Level.
#pragma once

#include "platform/ui/Form.h"

class QListWidget;
class QSpinBox;
class QTextCursor;

enum class TListKind {
    None,
    Bullet,
    Circle,
    Square,
    Numbers,
    LowerLetters,
    UpperLetters,
    LowerRoman,
    UpperRoman
};

/// A list's settings: its kind and its level (1 the outermost, up to kMaxListLevel).
struct TListSettings {
    static constexpr int kMaxListLevel = 9;
    TListKind Kind = TListKind::None;
    int Level = 1;
    bool operator==(const TListSettings&) const = default;

    /// The settings of the paragraph at `cursor`.
    static TListSettings Of(const QTextCursor& cursor);
};

/// Makes the paragraphs of `cursor` a list of `settings` (one undo step); None takes them out
/// of their list, back to the indent they had before.
void ApplyListSettings(QTextCursor& cursor, const TListSettings& settings);

/// Moves the paragraphs of `cursor` one level in (`step` 1) or out (-1): list items change
/// their list's level, other paragraphs their indent. Levels stay within 1 and kMaxListLevel,
/// indents at 0 or more.
void ChangeListLevel(QTextCursor& cursor, int step);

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
