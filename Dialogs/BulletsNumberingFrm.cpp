#include "BulletsNumberingFrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

namespace {

struct KindName {
    TListKind kind;
    QTextListFormat::Style style;
    const char* caption;
};

const KindName kKinds[] = {
    {TListKind::None, QTextListFormat::ListStyleUndefined, "None"},
    {TListKind::Bullet, QTextListFormat::ListDisc, "\u2022 Bullet"},
    {TListKind::Circle, QTextListFormat::ListCircle, "\u25e6 Circle"},
    {TListKind::Square, QTextListFormat::ListSquare, "\u25aa Square"},
    {TListKind::Numbers, QTextListFormat::ListDecimal, "1. 2. 3."},
    {TListKind::LowerLetters, QTextListFormat::ListLowerAlpha, "a. b. c."},
    {TListKind::UpperLetters, QTextListFormat::ListUpperAlpha, "A. B. C."},
    {TListKind::LowerRoman, QTextListFormat::ListLowerRoman, "i. ii. iii."},
    {TListKind::UpperRoman, QTextListFormat::ListUpperRoman, "I. II. III."},
};

QTextListFormat::Style styleOf(TListKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.style;
    return QTextListFormat::ListDisc;
}

TListKind kindOf(QTextListFormat::Style style) {
    for (const KindName& k : kKinds)
        if (k.style == style && k.kind != TListKind::None)
            return k.kind;
    return TListKind::Bullet;
}

// Takes every paragraph of `c`'s selection out of its list, giving back the indent it had.
void removeFromLists(QTextCursor& c) {
    QTextDocument* doc = c.document();
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        if (QTextList* list = b.textList()) {
            const int indent = b.blockFormat().indent();
            list->remove(b);
            QTextCursor at(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(indent);
            f.setObjectIndex(-1);
            at.setBlockFormat(f);
        }
        if (b == last)
            break;
    }
}

} // namespace

TListSettings TListSettings::Of(const QTextCursor& cursor) {
    TListSettings s;
    if (const QTextList* list = cursor.currentList()) {
        s.Kind = kindOf(list->format().style());
        s.Level = qBound(1, list->format().indent(), kMaxListLevel);
    }
    return s;
}

void ApplyListSettings(QTextCursor& cursor, const TListSettings& settings) {
    QTextCursor c(cursor);
    c.beginEditBlock();
    removeFromLists(c);
    if (settings.Kind != TListKind::None) {
        QTextListFormat f;
        f.setStyle(styleOf(settings.Kind));
        f.setIndent(qBound(1, settings.Level, TListSettings::kMaxListLevel));
        c.createList(f);
    }
    c.endEditBlock();
}

void ChangeListLevel(QTextCursor& cursor, int step) {
    QTextCursor c(cursor);
    c.beginEditBlock();
    if (const QTextList* list = c.currentList()) {
        TListSettings s = TListSettings::Of(c);
        s.Kind = kindOf(list->format().style());
        s.Level = qBound(1, s.Level + step, TListSettings::kMaxListLevel);
        removeFromLists(c);
        QTextListFormat f;
        f.setStyle(styleOf(s.Kind));
        f.setIndent(s.Level);
        c.createList(f);
    } else {
        QTextDocument* doc = c.document();
        const QTextBlock last = doc->findBlock(c.selectionEnd());
        for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(qMax(0, f.indent() + step));
            QTextCursor(b).setBlockFormat(f);
            if (b == last)
                break;
        }
    }
    c.endEditBlock();
}

TBulletsNumberingFrm::TBulletsNumberingFrm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("BulletsNumberingFrm"));
    SetCaption(QStringLiteral("Bullets and Numbering"));
    auto* layout = new QVBoxLayout(this);
    KindList = new QListWidget(this);
    KindList->setObjectName(QStringLiteral("KindList"));
    for (const KindName& k : kKinds)
        KindList->addItem(QString::fromUtf8(k.caption));
    layout->addWidget(KindList);
    auto* form = new QFormLayout;
    LevelEdit = new QSpinBox(this);
    LevelEdit->setObjectName(QStringLiteral("LevelEdit"));
    LevelEdit->setRange(1, TListSettings::kMaxListLevel);
    form->addRow(QStringLiteral("Level:"), LevelEdit);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = new TButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->SetCaption(QStringLiteral("Ok"));
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCaption(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(KindList, &QListWidget::currentRowChanged, this,
            [this](int row) { LevelEdit->setEnabled(row > 0); });
    SetSettings({});
}

void TBulletsNumberingFrm::SetSettings(const TListSettings& s) {
    KindList->setCurrentRow(int(s.Kind));
    LevelEdit->setValue(s.Level);
    LevelEdit->setEnabled(s.Kind != TListKind::None);
}

TListSettings TBulletsNumberingFrm::Settings() const {
    return {TListKind(qBound(0, KindList->currentRow(), int(std::size(kKinds)) - 1)), LevelEdit->value()};
}

bool BulletsAndNumberingDialogExecute(QTextCursor& cursor, QWidget* parent) {
    TBulletsNumberingFrm dialog(parent);
    dialog.SetSettings(TListSettings::Of(cursor));
    if (dialog.ShowModal() != mrOk)
        return false;
    ApplyListSettings(cursor, dialog.Settings());
    return true;
}
