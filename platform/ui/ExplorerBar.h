// The explorer bar: a column of sections, each a caption that opens and closes a list of items.
// An item carries a number (its Tag) and reports its click.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <functional>
#include <vector>

class QVBoxLayout;
class TLMDExplorerBarSection;

/// One item of a section.
class TLMDExplorerBarItem : public QToolButton {
    Q_OBJECT
public:
    explicit TLMDExplorerBarItem(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    /// The item was clicked.
    std::function<void(QObject* Sender)> OnClick;

private:
    int tag_ = 0;
};

/// A section: its caption button and its items, shown when the section is expanded.
class TLMDExplorerBarSection : public QWidget {
    Q_OBJECT
public:
    explicit TLMDExplorerBarSection(const QString& caption, QWidget* parent = nullptr);
    QString Caption() const;
    TLMDExplorerBarItem* AddItem(const QString& caption, int tag);
    const std::vector<TLMDExplorerBarItem*>& Items() const { return items_; }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    /// The caption button, which opens and closes the section.
    QToolButton* CaptionButton() const { return caption_; }

private:
    QToolButton* caption_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::vector<TLMDExplorerBarItem*> items_;
    bool expanded_ = true;
};

class TLMDExplorerBar : public QScrollArea {
    Q_OBJECT
public:
    explicit TLMDExplorerBar(QWidget* parent = nullptr);
    TLMDExplorerBarSection* AddSection(const QString& caption);
    const std::vector<TLMDExplorerBarSection*>& Sections() const { return sections_; }
    /// The first section with exactly this caption, or null.
    TLMDExplorerBarSection* SectionByCaption(const QString& caption) const;
    void CollapseAll();
    void Clear();

private:
    QWidget* column_;
    QVBoxLayout* layout_;
    std::vector<TLMDExplorerBarSection*> sections_;
};
