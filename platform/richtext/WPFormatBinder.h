// The formatting controls of the rich-text editors, made once: a binder that gives tool-bar
// buttons and boxes their commands on an editor (character formats, font, size, colour,
// alignment, list levels, undo, clipboard, open and save, links and pictures) and shows the
// format at the caret in them. Any editor takes part through a small link.
#pragma once

#include <QImage>
#include <QObject>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFontComboBox;
class QWidget;
class TRichTextDocument;
class TWPPageEditor;
class TWPRichText;

/// What the formatting controls need of an editor.
class TWPEditorLink {
public:
    virtual ~TWPEditorLink() = default;
    virtual TRichTextDocument* Document() const = 0;
    /// The caret and the selection; SetCursor hands an edited copy back.
    virtual QTextCursor Cursor() const = 0;
    virtual void SetCursor(const QTextCursor& cursor) = 0;
    /// The editor's widget (takes the focus back after a command).
    virtual QWidget* View() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    /// Inserts a picture at the caret, embedded.
    virtual void InsertPicture(const QImage& image) = 0;
};

/// A link to the help editor's rich-text control; it reports caret moves to `caretMoved`.
std::unique_ptr<TWPEditorLink> LinkToEditor(TWPRichText* editor, std::function<void()> caretMoved);

/// A link to the paged editor (the owner reports caret moves to the binder itself).
std::unique_ptr<TWPEditorLink> LinkToPageEditor(TWPPageEditor* editor);

enum class TWPCommand {
    Style,
    Font,
    Size,
    Colour, // boxes
    Bold,
    Italic,
    Underline, // toggles
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify, // toggles
    Open,
    Save,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PriorLevel,
    NextLevel,
    Link,
    Picture // buttons
};

class TWPFormatBinder : public QObject {
    Q_OBJECT
public:
    explicit TWPFormatBinder(std::unique_ptr<TWPEditorLink> link, QObject* parent = nullptr);
    ~TWPFormatBinder() override;

    /// Gives `control` its command: a QComboBox (a QFontComboBox for Font) for the boxes, a
    /// checkable QAbstractButton for the toggles, any QAbstractButton for the rest.
    void Bind(TWPCommand command, QWidget* control);
    /// Shows the format at the caret in the bound controls (call it when the caret moves).
    void ShowCaretFormat();
    /// Fills the style box from the document's style sheet again.
    void UpdateStyles();

    /// The boxes of the suite's formatting bars: the installed scalable fonts, the sizes 6 to
    /// 72, and sixteen text colours.
    static QFontComboBox* MakeFontBox(QWidget* parent);
    static QComboBox* MakeSizeBox(QWidget* parent);
    static QComboBox* MakeColourBox(QWidget* parent);

    /// After every change of the text or its formats made through the controls.
    std::function<void(QObject* Sender)> OnFormatChange;
    /// After Open has loaded a file into the document.
    std::function<void(QObject* Sender)> OnAfterOpen;

    TWPEditorLink& Link() const { return *link_; }

private:
    void mergeCharFormat(const QTextCharFormat& format);
    void changed();
    void open();
    void save();
    void insertPicture();
    void editLink();

    std::unique_ptr<TWPEditorLink> link_;
    std::vector<std::pair<TWPCommand, QWidget*>> controls_;
    bool showing_ = false;
};

/// Asks for a picture file (caption on the dialog) and reads it with its checks; nothing when
/// the user cancels or the file cannot be used, in which case the reason has been shown.
std::optional<QImage> ChoosePictureFile(const QString& caption);
