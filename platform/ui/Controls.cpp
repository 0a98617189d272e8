#include "platform/ui/Controls.h"

#include <QFontDatabase>
#include <QPainter>

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    // activated and textEdited come from the user only; currentIndexChanged would also fire
    // when the program sets the index.
    connect(this, &QComboBox::activated, this, &TComboBox::userChanged);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!settingProgrammatically_ && lineEdit() && lineEdit()->isModified())
            userChanged();
    });
}

void TComboBox::userChanged() {
    if (!settingProgrammatically_ && OnChange)
        OnChange(this);
}

void TComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown(this);
    QComboBox::showPopup();
}

void TComboBox::SetItemIndex(int index) {
    settingProgrammatically_ = true;
    setCurrentIndex(index);
    settingProgrammatically_ = false;
}

void TComboBox::SetText(const QString& text) {
    settingProgrammatically_ = true;
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text));
    settingProgrammatically_ = false;
}

QStringList TComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items) {
    settingProgrammatically_ = true;
    const QString kept = currentText();
    clear();
    addItems(items);
    if (isEditable())
        setEditText(kept);
    settingProgrammatically_ = false;
}

void TComboBox::SetMaxLength(int length) {
    maxLength_ = length;
    if (lineEdit())
        lineEdit()->setMaxLength(length > 0 ? length : 32767);
}

TLMDRichFontComboBox::TLMDRichFontComboBox(QWidget* parent) : TComboBox(parent) {
    SetItems(QFontDatabase::families());
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

QStringList TMemo::Lines() const {
    const QString text = toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}
