#include "platform/ui/ExplorerBar.h"

#include <QVBoxLayout>

TLMDExplorerBarItem::TLMDExplorerBarItem(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TLMDExplorerBarSection::TLMDExplorerBarSection(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    caption_ = new QToolButton(this);
    caption_->setObjectName(QStringLiteral("SectionCaption"));
    caption_->setText(caption);
    caption_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    caption_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    layout->addWidget(caption_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 2, 2, 2);
    listLayout_->setSpacing(0);
    layout->addWidget(list_);
    connect(caption_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    SetExpanded(true);
}

QString TLMDExplorerBarSection::Caption() const {
    return caption_->text();
}

TLMDExplorerBarItem* TLMDExplorerBarSection::AddItem(const QString& caption, int tag) {
    auto* item = new TLMDExplorerBarItem(list_);
    item->setText(caption);
    item->SetTag(tag);
    listLayout_->addWidget(item);
    items_.push_back(item);
    return item;
}

void TLMDExplorerBarSection::SetExpanded(bool expanded) {
    expanded_ = expanded;
    list_->setVisible(expanded);
    caption_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

TLMDExplorerBar::TLMDExplorerBar(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget(this);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(4, 4, 4, 4);
    layout_->setSpacing(4);
    layout_->addStretch(1);
    setWidget(column_);
}

TLMDExplorerBarSection* TLMDExplorerBar::AddSection(const QString& caption) {
    auto* section = new TLMDExplorerBarSection(caption, column_);
    layout_->insertWidget(layout_->count() - 1, section);
    sections_.push_back(section);
    return section;
}

TLMDExplorerBarSection* TLMDExplorerBar::SectionByCaption(const QString& caption) const {
    for (TLMDExplorerBarSection* s : sections_)
        if (s->Caption() == caption)
            return s;
    return nullptr;
}

void TLMDExplorerBar::CollapseAll() {
    for (TLMDExplorerBarSection* s : sections_)
        s->SetExpanded(false);
}

void TLMDExplorerBar::Clear() {
    for (TLMDExplorerBarSection* s : sections_)
        delete s;
    sections_.clear();
}
