// Lists of the rich-text editors: the list kind and level of paragraphs, set, read back and
// stepped one level in or out (the tool bars' Prior Level and Next Level).
#pragma once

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
