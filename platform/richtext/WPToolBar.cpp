#include "platform/richtext/WPToolBar.h"

#include "platform/richtext/WPFormatBinder.h"
#include "platform/richtext/WPRichText.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TWPToolBar::TWPToolBar(TWPRichText* editor, QWidget* parent) : QWidget(parent) {
    binder_ = new TWPFormatBinder(LinkToEditor(editor, [this] { binder_->ShowCaretFormat(); }), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    StyleCombo = new QComboBox(this);
    StyleCombo->setObjectName(QStringLiteral("StyleCombo"));
    StyleCombo->setToolTip(QStringLiteral("Paragraph style"));
    StyleCombo->setMinimumWidth(120);
    FontCombo = TWPFormatBinder::MakeFontBox(this);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    SizeCombo = TWPFormatBinder::MakeSizeBox(this);
    SizeCombo->setObjectName(QStringLiteral("SizeCombo"));
    BoldBtn = button(this, "BoldBtn", QStringLiteral("B"), QStringLiteral("Bold"));
    ItalicBtn = button(this, "ItalicBtn", QStringLiteral("I"), QStringLiteral("Italic"));
    UnderlineBtn = button(this, "UnderlineBtn", QStringLiteral("U"), QStringLiteral("Underline"));
    AlignLeftBtn = button(this, "AlignLeftBtn", QStringLiteral("Left"), QStringLiteral("Align left"));
    AlignCenterBtn = button(this, "AlignCenterBtn", QStringLiteral("Centre"), QStringLiteral("Centre"));
    AlignRightBtn = button(this, "AlignRightBtn", QStringLiteral("Right"), QStringLiteral("Align right"));
    LinkBtn =
        button(this, "LinkBtn", QStringLiteral("Link..."),
               QStringLiteral("Link the selection to a document (JumpTo:18), a web page or an address"));
    PictureBtn = button(this, "PictureBtn", QStringLiteral("Picture..."),
                        QStringLiteral("Insert a picture from a file"));
    const std::pair<TWPCommand, QWidget*> controls[] = {
        {TWPCommand::Style, StyleCombo},         {TWPCommand::Font, FontCombo},
        {TWPCommand::Size, SizeCombo},           {TWPCommand::Bold, BoldBtn},
        {TWPCommand::Italic, ItalicBtn},         {TWPCommand::Underline, UnderlineBtn},
        {TWPCommand::AlignLeft, AlignLeftBtn},   {TWPCommand::AlignCenter, AlignCenterBtn},
        {TWPCommand::AlignRight, AlignRightBtn}, {TWPCommand::Link, LinkBtn},
        {TWPCommand::Picture, PictureBtn},
    };
    for (const auto& [command, control] : controls) {
        layout->addWidget(control);
        binder_->Bind(command, control);
    }
    layout->addStretch(1);
}

void TWPToolBar::UpdateStyles() {
    binder_->UpdateStyles();
}
