#include "platform/richtext/WPFormatBinder.h"

#include "platform/richtext/ListFormats.h"
#include "platform/richtext/RichTextFiles.h"
#include "platform/richtext/WPPageEditor.h"
#include "platform/richtext/WPRichText.h"

#include "platform/os/DialogService.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>

namespace {

// A picture larger than this on a side is scaled down before it is embedded.
constexpr int kMaxPictureSide = 2000;

struct NamedColour {
    const char* name;
    QRgb rgb;
};

// The sixteen colours of the text-colour box.
const NamedColour kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xc0c0c0}, {"Red", 0xff0000},     {"Lime", 0x00ff00},  {"Yellow", 0xffff00},
    {"Blue", 0x0000ff},   {"Fuchsia", 0xff00ff}, {"Aqua", 0x00ffff},  {"White", 0xffffff},
};

const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

class TRichTextLink : public TWPEditorLink {
public:
    explicit TRichTextLink(TWPRichText* editor) : editor_(editor) {}
    TRichTextDocument* Document() const override { return editor_->Document(); }
    QTextCursor Cursor() const override { return editor_->textCursor(); }
    void SetCursor(const QTextCursor& cursor) override { editor_->setTextCursor(cursor); }
    QWidget* View() const override { return editor_; }
    void Undo() override { editor_->undo(); }
    void Redo() override { editor_->redo(); }
    void Cut() override { editor_->cut(); }
    void Copy() override { editor_->copy(); }
    void Paste() override { editor_->paste(); }
    void InsertPicture(const QImage& image) override { editor_->InsertPicture(image); }

private:
    TWPRichText* editor_;
};

Qt::Alignment alignmentOf(TWPCommand command) {
    switch (command) {
    case TWPCommand::AlignCenter:
        return Qt::AlignHCenter;
    case TWPCommand::AlignRight:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TWPCommand::AlignJustify:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    }
}

} // namespace

std::unique_ptr<TWPEditorLink> LinkToEditor(TWPRichText* editor, std::function<void()> caretMoved) {
    if (caretMoved)
        QObject::connect(editor, &QTextEdit::cursorPositionChanged, editor, std::move(caretMoved));
    return std::make_unique<TRichTextLink>(editor);
}

TWPFormatBinder::TWPFormatBinder(std::unique_ptr<TWPEditorLink> link, QObject* parent)
    : QObject(parent), link_(std::move(link)) {}

TWPFormatBinder::~TWPFormatBinder() = default;

QFontComboBox* TWPFormatBinder::MakeFontBox(QWidget* parent) {
    auto* box = new QFontComboBox(parent);
    box->setFontFilters(QFontComboBox::ScalableFonts);
    box->setToolTip(QStringLiteral("Font"));
    return box;
}

QComboBox* TWPFormatBinder::MakeSizeBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    for (int size : kSizes)
        box->addItem(QString::number(size));
    box->setToolTip(QStringLiteral("Font size"));
    return box;
}

QComboBox* TWPFormatBinder::MakeColourBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const NamedColour& c : kColours) {
        QPixmap swatch(14, 14);
        swatch.fill(QColor::fromRgb(c.rgb));
        QPainter p(&swatch);
        p.setPen(Qt::gray);
        p.drawRect(0, 0, 13, 13);
        p.end();
        box->addItem(QIcon(swatch), QString::fromLatin1(c.name), QColor::fromRgb(c.rgb));
    }
    box->setToolTip(QStringLiteral("Text colour"));
    return box;
}

void TWPFormatBinder::changed() {
    link_->View()->setFocus();
    ShowCaretFormat();
    if (OnFormatChange)
        OnFormatChange(this);
}

void TWPFormatBinder::mergeCharFormat(const QTextCharFormat& f) {
    if (showing_)
        return;
    QTextCursor c = link_->Cursor();
    QTextCursor word = c;
    if (!word.hasSelection())
        word.select(QTextCursor::WordUnderCursor);
    word.mergeCharFormat(f);
    // What is typed next takes the format too.
    if (!c.hasSelection())
        c.mergeCharFormat(f);
    link_->SetCursor(c);
    changed();
}

void TWPFormatBinder::Bind(TWPCommand command, QWidget* control) {
    controls_.push_back({command, control});
    auto* button = qobject_cast<QAbstractButton*>(control);
    auto* box = qobject_cast<QComboBox*>(control);
    switch (command) {
    case TWPCommand::Style:
        connect(box, &QComboBox::textActivated, this, [this](const QString& name) {
            if (showing_)
                return;
            QTextCursor c = link_->Cursor();
            link_->Document()->ApplyParagraphStyle(c, name);
            changed();
        });
        break;
    case TWPCommand::Font:
        // Only a font chosen from the list or a name ended with Enter: while a name is being
        // typed, the box's completion moves its current font with every letter, and each such
        // move would send the focus back to the text with the rest of the name.
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            if (showing_)
                return;
            const QString family = box->itemText(index);
            if (!QFontDatabase::hasFamily(family)) {
                // A name of no installed font, which the box took into its list: it goes again
                // and the box shows the text's font.
                box->removeItem(index);
                ShowCaretFormat();
                return;
            }
            QTextCharFormat f;
            f.setFontFamilies({family});
            mergeCharFormat(f);
        });
        break;
    case TWPCommand::Size:
        connect(box, &QComboBox::textActivated, this, [this](const QString& text) {
            bool ok = false;
            const double size = text.toDouble(&ok);
            if (!ok || size < kSizes[0] || size > kSizes[std::size(kSizes) - 1])
                return;
            QTextCharFormat f;
            f.setFontPointSize(size);
            mergeCharFormat(f);
        });
        break;
    case TWPCommand::Colour:
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            QTextCharFormat f;
            f.setForeground(box->itemData(index).value<QColor>());
            mergeCharFormat(f);
        });
        break;
    case TWPCommand::Bold:
    case TWPCommand::Italic:
    case TWPCommand::Underline:
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, command](bool on) {
            QTextCharFormat f;
            if (command == TWPCommand::Bold)
                f.setFontWeight(on ? QFont::Bold : QFont::Normal);
            else if (command == TWPCommand::Italic)
                f.setFontItalic(on);
            else
                f.setFontUnderline(on);
            mergeCharFormat(f);
        });
        break;
    case TWPCommand::AlignLeft:
    case TWPCommand::AlignCenter:
    case TWPCommand::AlignRight:
    case TWPCommand::AlignJustify:
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            if (showing_)
                return;
            QTextCursor c = link_->Cursor();
            QTextBlockFormat f;
            f.setAlignment(alignmentOf(command));
            c.mergeBlockFormat(f);
            changed();
        });
        break;
    case TWPCommand::PriorLevel:
    case TWPCommand::NextLevel:
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            QTextCursor c = link_->Cursor();
            ChangeListLevel(c, command == TWPCommand::NextLevel ? 1 : -1);
            changed();
        });
        break;
    case TWPCommand::Undo:
    case TWPCommand::Redo:
    case TWPCommand::Cut:
    case TWPCommand::Copy:
    case TWPCommand::Paste:
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            switch (command) {
            case TWPCommand::Undo:
                link_->Undo();
                break;
            case TWPCommand::Redo:
                link_->Redo();
                break;
            case TWPCommand::Cut:
                link_->Cut();
                break;
            case TWPCommand::Copy:
                link_->Copy();
                link_->View()->setFocus();
                return; // copying changes nothing
            default:
                link_->Paste();
                break;
            }
            changed();
        });
        break;
    case TWPCommand::Open:
        connect(button, &QAbstractButton::clicked, this, [this] { open(); });
        break;
    case TWPCommand::Save:
        connect(button, &QAbstractButton::clicked, this, [this] { save(); });
        break;
    case TWPCommand::Link:
        connect(button, &QAbstractButton::clicked, this, [this] { editLink(); });
        break;
    case TWPCommand::Picture:
        connect(button, &QAbstractButton::clicked, this, [this] { insertPicture(); });
        break;
    }
    if (command == TWPCommand::Style)
        UpdateStyles();
    ShowCaretFormat();
}

void TWPFormatBinder::open() {
    TFileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filter = DocumentFileFilter();
    request.defaultExt = QStringLiteral("htm");
    request.mustExist = true;
    const std::optional<QString> chosen = Dialogs().OpenFileName(request);
    if (!chosen)
        return;
    try {
        LoadDocumentFile(*link_->Document(), *chosen);
    } catch (const ERichTextFileError& e) {
        MessageDlg(e.Message(), mtError, Buttons({mbOK}));
        return;
    }
    link_->Document()->setModified(true);
    if (OnAfterOpen)
        OnAfterOpen(this);
    changed();
}

void TWPFormatBinder::save() {
    TFileDialogRequest request;
    request.caption = QStringLiteral("Save");
    request.filter = DocumentFileFilter();
    request.defaultExt = QStringLiteral("htm");
    request.overwritePrompt = true;
    const std::optional<QString> chosen = Dialogs().SaveFileName(request);
    if (!chosen)
        return;
    try {
        SaveDocumentFile(*link_->Document(), *chosen);
    } catch (const ERichTextFileError& e) {
        MessageDlg(e.Message(), mtError, Buttons({mbOK}));
    }
}

std::optional<QImage> ChoosePictureFile(const QString& caption) {
    TFileDialogRequest request;
    request.caption = caption;
    request.filter = PictureFileFilter();
    request.mustExist = true;
    const std::optional<QString> chosen = Dialogs().OpenFileName(request);
    if (!chosen)
        return std::nullopt;
    try {
        return ReadPictureFile(*chosen);
    } catch (const ERichTextFileError& e) {
        MessageDlg(e.Message(), mtError, Buttons({mbOK}));
        return std::nullopt;
    }
}

void TWPFormatBinder::insertPicture() {
    std::optional<QImage> chosen = ChoosePictureFile(QStringLiteral("Insert Picture"));
    if (!chosen)
        return;
    QImage image = std::move(*chosen);
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    link_->InsertPicture(image);
    changed();
}

void TWPFormatBinder::editLink() {
    QTextCursor c = link_->Cursor();
    if (!c.hasSelection())
        return;
    QString target = c.charFormat().anchorHref();
    if (!Dialogs().InputQuery(QStringLiteral("Link"), QStringLiteral("Link target (empty removes the link):"),
                              target))
        return;
    QTextCharFormat f;
    f.setAnchor(!target.trimmed().isEmpty());
    f.setAnchorHref(target.trimmed());
    c.mergeCharFormat(f);
    changed();
}

void TWPFormatBinder::UpdateStyles() {
    showing_ = true;
    for (const auto& [command, control] : controls_)
        if (command == TWPCommand::Style) {
            auto* box = static_cast<QComboBox*>(control);
            box->clear();
            for (const TParagraphStyle& s : link_->Document()->StyleSheet())
                box->addItem(s.Name);
        }
    showing_ = false;
    ShowCaretFormat();
}

void TWPFormatBinder::ShowCaretFormat() {
    showing_ = true;
    const QTextCursor c = link_->Cursor();
    const QTextCharFormat f = c.charFormat();
    const Qt::Alignment a = c.blockFormat().alignment();
    for (const auto& [command, control] : controls_) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        auto* box = qobject_cast<QComboBox*>(control);
        switch (command) {
        case TWPCommand::Bold:
            button->setChecked(f.fontWeight() >= QFont::Bold);
            break;
        case TWPCommand::Italic:
            button->setChecked(f.fontItalic());
            break;
        case TWPCommand::Underline:
            button->setChecked(f.fontUnderline());
            break;
        case TWPCommand::AlignLeft:
            button->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
            break;
        case TWPCommand::AlignCenter:
            button->setChecked(a & Qt::AlignHCenter);
            break;
        case TWPCommand::AlignRight:
            button->setChecked((a & Qt::AlignRight) && !(a & Qt::AlignJustify));
            break;
        case TWPCommand::AlignJustify:
            button->setChecked(a & Qt::AlignJustify);
            break;
        case TWPCommand::Size:
            if (f.fontPointSize() > 0)
                box->setCurrentText(QString::number(f.fontPointSize()));
            break;
        case TWPCommand::Font: {
            const QStringList families = f.fontFamilies().toStringList();
            const QString family =
                families.isEmpty() ? link_->Document()->defaultFont().family() : families.front();
            static_cast<QFontComboBox*>(box)->setCurrentFont(QFont(family));
            break;
        }
        case TWPCommand::Colour: {
            const QColor colour =
                f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color();
            box->setCurrentIndex(box->findData(colour));
            break;
        }
        case TWPCommand::Style:
            box->setCurrentIndex(box->findText(TRichTextDocument::ParagraphStyleOf(c.block())));
            break;
        default:
            break;
        }
    }
    showing_ = false;
}

namespace {

class TPageEditorLink : public TWPEditorLink {
public:
    explicit TPageEditorLink(TWPPageEditor* editor) : editor_(editor) {}
    TRichTextDocument* Document() const override { return editor_->Document(); }
    QTextCursor Cursor() const override { return editor_->TextCursor(); }
    void SetCursor(const QTextCursor& cursor) override { editor_->SetTextCursor(cursor); }
    QWidget* View() const override { return editor_; }
    void Undo() override { editor_->Undo(); }
    void Redo() override { editor_->Redo(); }
    void Cut() override { editor_->Cut(); }
    void Copy() override { editor_->Copy(); }
    void Paste() override { editor_->Paste(); }
    void InsertPicture(const QImage& image) override { editor_->InsertPicture(image); }

private:
    TWPPageEditor* editor_;
};

} // namespace

std::unique_ptr<TWPEditorLink> LinkToPageEditor(TWPPageEditor* editor) {
    return std::make_unique<TPageEditorLink>(editor);
}
