#include "Dialogs/BulletsNumberingFrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

namespace {

const char* const kKindCaptions[] = {"None",          "\u2022 Bullet", "\u25e6 Circle",
                                     "\u25aa Square", "1. 2. 3.",      "a. b. c.",
                                     "A. B. C.",      "i. ii. iii.",   "I. II. III."};

} // namespace

TBulletsNumberingFrm::TBulletsNumberingFrm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("BulletsNumberingFrm"));
    SetCaption(QStringLiteral("Bullets and Numbering"));
    auto* layout = new QVBoxLayout(this);
    KindList = new QListWidget(this);
    KindList->setObjectName(QStringLiteral("KindList"));
    for (const char* caption : kKindCaptions)
        KindList->addItem(QString::fromUtf8(caption));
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
    return {TListKind(qBound(0, KindList->currentRow(), int(std::size(kKindCaptions)) - 1)),
            LevelEdit->value()};
}

bool BulletsAndNumberingDialogExecute(QTextCursor& cursor, QWidget* parent) {
    TBulletsNumberingFrm dialog(parent);
    dialog.SetSettings(TListSettings::Of(cursor));
    if (dialog.ShowModal() != mrOk)
        return false;
    ApplyListSettings(cursor, dialog.Settings());
    return true;
}
