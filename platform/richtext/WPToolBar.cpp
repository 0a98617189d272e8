#include "WPToolBar.h"

#include "WPRichText.h"

#include "platform/os/DialogService.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

namespace {

// A picture larger than this on a side is scaled down before it is embedded.
constexpr int kMaxPictureSide = 2000;

QToolButton* toggle(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TWPToolBar::TWPToolBar(TWPRichText* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    StyleCombo = new QComboBox(this);
    StyleCombo->setObjectName(QStringLiteral("StyleCombo"));
    StyleCombo->setToolTip(QStringLiteral("Paragraph style"));
    StyleCombo->setMinimumWidth(120);
    FontCombo = new QFontComboBox(this);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    SizeCombo = new QComboBox(this);
    SizeCombo->setObjectName(QStringLiteral("SizeCombo"));
    SizeCombo->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36})
        SizeCombo->addItem(QString::number(size));
    BoldBtn = toggle(this, "BoldBtn", QStringLiteral("B"), QStringLiteral("Bold"));
    ItalicBtn = toggle(this, "ItalicBtn", QStringLiteral("I"), QStringLiteral("Italic"));
    UnderlineBtn = toggle(this, "UnderlineBtn", QStringLiteral("U"), QStringLiteral("Underline"));
    AlignLeftBtn = toggle(this, "AlignLeftBtn", QStringLiteral("Left"), QStringLiteral("Align left"));
    AlignCenterBtn = toggle(this, "AlignCenterBtn", QStringLiteral("Centre"), QStringLiteral("Centre"));
    AlignRightBtn = toggle(this, "AlignRightBtn", QStringLiteral("Right"), QStringLiteral("Align right"));
    LinkBtn = new QToolButton(this);
    LinkBtn->setObjectName(QStringLiteral("LinkBtn"));
    LinkBtn->setText(QStringLiteral("Link..."));
    LinkBtn->setToolTip(
        QStringLiteral("Link the selection to a document (JumpTo:18), a web page or an address"));
    LinkBtn->setAutoRaise(true);
    PictureBtn = new QToolButton(this);
    PictureBtn->setObjectName(QStringLiteral("PictureBtn"));
    PictureBtn->setText(QStringLiteral("Picture..."));
    PictureBtn->setToolTip(QStringLiteral("Insert a picture from a file"));
    PictureBtn->setAutoRaise(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{StyleCombo, FontCombo, SizeCombo, BoldBtn, ItalicBtn, UnderlineBtn,
                                         AlignLeftBtn, AlignCenterBtn, AlignRightBtn, LinkBtn, PictureBtn})
        layout->addWidget(w);
    layout->addStretch(1);

    const auto merge = [this](const QTextCharFormat& f) {
        if (showing_)
            return;
        QTextCursor c = editor_->textCursor();
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        c.mergeCharFormat(f);
        editor_->mergeCurrentCharFormat(f);
        editor_->setFocus();
    };
    connect(BoldBtn, &QToolButton::toggled, this, [merge](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        merge(f);
    });
    connect(ItalicBtn, &QToolButton::toggled, this, [merge](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        merge(f);
    });
    connect(UnderlineBtn, &QToolButton::toggled, this, [merge](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        merge(f);
    });
    connect(FontCombo, &QFontComboBox::currentFontChanged, this, [merge](const QFont& font) {
        QTextCharFormat f;
        f.setFontFamilies({font.family()});
        merge(f);
    });
    connect(SizeCombo, &QComboBox::textActivated, this, [merge](const QString& text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (!ok || size < 1 || size > 400)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        merge(f);
    });
    const auto align = [this](Qt::Alignment a) {
        if (showing_)
            return;
        editor_->setAlignment(a);
        showCaretFormat();
    };
    connect(AlignLeftBtn, &QToolButton::clicked, this, [align] { align(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(AlignCenterBtn, &QToolButton::clicked, this, [align] { align(Qt::AlignHCenter); });
    connect(AlignRightBtn, &QToolButton::clicked, this,
            [align] { align(Qt::AlignRight | Qt::AlignAbsolute); });
    connect(StyleCombo, &QComboBox::textActivated, this, [this](const QString& name) {
        if (showing_)
            return;
        QTextCursor c = editor_->textCursor();
        editor_->Document()->ApplyParagraphStyle(c, name);
        editor_->setFocus();
    });
    connect(LinkBtn, &QToolButton::clicked, this, [this] {
        QTextCursor c = editor_->textCursor();
        if (!c.hasSelection())
            return;
        QString target = c.charFormat().anchorHref();
        if (!Dialogs().InputQuery(QStringLiteral("Link"),
                                  QStringLiteral("Link target (empty removes the link):"), target))
            return;
        QTextCharFormat f;
        f.setAnchor(!target.trimmed().isEmpty());
        f.setAnchorHref(target.trimmed());
        c.mergeCharFormat(f);
    });
    connect(PictureBtn, &QToolButton::clicked, this, [this] {
        TFileDialogRequest request;
        request.caption = QStringLiteral("Insert Picture");
        request.filter =
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
        request.mustExist = true;
        const std::optional<QString> chosen = Dialogs().OpenFileName(request);
        if (!chosen)
            return;
        QImageReader reader(*chosen);
        QImage image = reader.read();
        if (image.isNull()) {
            MessageDlg(QStringLiteral("\"%1\" is not a picture: %2").arg(*chosen, reader.errorString()),
                       mtError, Buttons({mbOK}));
            return;
        }
        if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
            image =
                image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        editor_->InsertPicture(image);
    });
    connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { showCaretFormat(); });
    UpdateStyles();
}

void TWPToolBar::UpdateStyles() {
    showing_ = true;
    StyleCombo->clear();
    for (const TParagraphStyle& s : editor_->Document()->StyleSheet())
        StyleCombo->addItem(s.Name);
    showing_ = false;
    showCaretFormat();
}

void TWPToolBar::showCaretFormat() {
    showing_ = true;
    const QTextCursor c = editor_->textCursor();
    const QTextCharFormat f = c.charFormat();
    BoldBtn->setChecked(f.fontWeight() >= QFont::Bold);
    ItalicBtn->setChecked(f.fontItalic());
    UnderlineBtn->setChecked(f.fontUnderline());
    const Qt::Alignment a = c.blockFormat().alignment();
    AlignCenterBtn->setChecked(a & Qt::AlignHCenter);
    AlignRightBtn->setChecked(a & Qt::AlignRight);
    AlignLeftBtn->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    if (f.fontPointSize() > 0)
        SizeCombo->setCurrentText(QString::number(f.fontPointSize()));
    const QString style = TRichTextDocument::ParagraphStyleOf(c.block());
    StyleCombo->setCurrentIndex(StyleCombo->findText(style));
    showing_ = false;
}
