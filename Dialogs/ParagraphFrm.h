// The paragraph dialog of the rich-text editors: indents, spacing before and after, line
// height, alignment and tab stops of the paragraphs at the caret or in the selection.
#pragma once

#include "platform/ui/Form.h"

#include <QList>
#include <QTextBlockFormat>

class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QTextCursor;

/// How the lines of a paragraph are spaced.
enum class TLineSpacing { Single, OneAndHalf, Double, Multiple, Exactly, AtLeast };
/// How a tab stop aligns the text after the tab.
enum class TTabKind { Left, Center, Right, Decimal };

struct TTabStop {
    double Centimetres = 0;
    TTabKind Kind = TTabKind::Left;
    bool operator==(const TTabStop&) const = default;
};

/// A paragraph's settings as the dialog shows them: lengths in centimetres from the text area's
/// edges, the first line's indent from the left indent (negative: hanging), spacing in points.
struct TParagraphSettings {
    double LeftCm = 0;
    double RightCm = 0;
    double FirstLineCm = 0;
    double BeforePt = 0;
    double AfterPt = 0;
    TLineSpacing Spacing = TLineSpacing::Single;
    /// Per cent for Multiple, points for Exactly and AtLeast; unused otherwise.
    double SpacingValue = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QList<TTabStop> Tabs; ///< ordered by position
    bool operator==(const TParagraphSettings&) const = default;

    /// The settings of a paragraph format.
    static TParagraphSettings Of(const QTextBlockFormat& format);
    /// A paragraph format with these settings (only the properties the dialog shows).
    QTextBlockFormat Format() const;
};

/// Gives the paragraphs of `cursor` (its selection, or the caret's paragraph) `settings`, in
/// one undo step.
void ApplyParagraphSettings(QTextCursor& cursor, const TParagraphSettings& settings);

class TParagraphFrm : public TForm {
    Q_OBJECT
public:
    explicit TParagraphFrm(QWidget* parent = nullptr);

    /// Shows `settings` in the controls, and reads them back.
    void SetSettings(const TParagraphSettings& settings);
    TParagraphSettings Settings() const;

    QDoubleSpinBox* LeftEdit;
    QDoubleSpinBox* RightEdit;
    QDoubleSpinBox* FirstLineEdit;
    QDoubleSpinBox* BeforeEdit;
    QDoubleSpinBox* AfterEdit;
    QComboBox* SpacingCombo;
    QDoubleSpinBox* SpacingValueEdit;
    QComboBox* AlignmentCombo;
    QDoubleSpinBox* TabPositionEdit;
    QComboBox* TabKindCombo;
    QListWidget* TabList;
    TButton* SetTabBtn;
    TButton* ClearTabBtn;
    TButton* ClearAllTabsBtn;
    TButton* OkBtn;
    TButton* CancelBtn;

private:
    void showTabs();
    void spacingChanged();
    QList<TTabStop> tabs_;
};

/// Runs the paragraph dialog over the paragraphs of `cursor`; on Ok their settings change (one
/// undo step) and true is returned.
bool ParagraphDialogExecute(QTextCursor& cursor, QWidget* parent);
