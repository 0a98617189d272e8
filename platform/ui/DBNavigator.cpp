/*
 * Builds the navigator's ten tool buttons and carries out what each does on the linked data set. A
 * click on a button, or a call to BtnClick, reaches act, which runs the matching data set method,
 * resets every button's enabled state with UpdateButtons and then calls OnClick. The link's
 * notices arrive through dataChanged, so the buttons also follow moves and state changes made by
 * other controls.
 */
#include "platform/ui/DBNavigator.h"

#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"

#include <QHBoxLayout>
#include <QStyle>

namespace {

struct ButtonLook {
    const char* name;
    const char* text;
    QStyle::StandardPixmap icon;
};

// Names are the component library's button names, shown as tool tips too.
const ButtonLook kLooks[] = {
    {"First", "|<", QStyle::SP_MediaSkipBackward},    {"Prior", "<", QStyle::SP_MediaSeekBackward},
    {"Next", ">", QStyle::SP_MediaSeekForward},       {"Last", ">|", QStyle::SP_MediaSkipForward},
    {"Insert", "+", QStyle::SP_FileDialogNewFolder},  {"Delete", "-", QStyle::SP_TrashIcon},
    {"Edit", "^", QStyle::SP_FileDialogDetailedView}, {"Post", "v", QStyle::SP_DialogApplyButton},
    {"Cancel", "x", QStyle::SP_DialogCancelButton},   {"Refresh", "@", QStyle::SP_BrowserReload},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // kLooks is indexed by the enum value, so its entries must stay in the order of TNavigateBtn;
    // a new enum value needs its own entry here and room in buttons_.
    for (int b = nbFirst; b <= nbRefresh; ++b) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kLooks[b].name));
        button->setToolTip(QString::fromLatin1(kLooks[b].name));
        button->setIcon(style()->standardIcon(kLooks[b].icon));
        button->setText(QString::fromLatin1(kLooks[b].text));
        // NoFocus keeps a click on a button from taking the keyboard focus away from the control
        // being edited.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this,
                Guarded([this, b](bool) { act(TNavigateBtn(b)); }, this));
        layout->addWidget(button);
        buttons_[b] = button;
    }
    // With no data source yet every test in UpdateButtons is false, so all ten buttons start
    // disabled.
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> visible) {
    // Every button is hidden first, so buttons left out of the list stay hidden and an empty list
    // hides them all.
    for (QToolButton* button : buttons_)
        button->setVisible(false);
    for (TNavigateBtn b : visible)
        buttons_[b]->setVisible(true);
}

bool TDBNavigator::ButtonVisible(TNavigateBtn button) const {
    // isHidden reads the button's own flag, so the answer holds even while the navigator itself is
    // not on screen, where isVisible would be false.
    return !buttons_[button]->isHidden();
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    // The enabled state tested is the one UpdateButtons last set.
    if (ButtonVisible(button) && buttons_[button]->isEnabled())
        act(button);
}

void TDBNavigator::UpdateButtons() {
    TDataSet* set = link_.DataSet();
    const bool active = set && set->Active();
    const bool editing = active && (set->State() == dsEdit || set->State() == dsInsert);
    const bool canModify = active && set->CanModify();
    // A closed or missing data set counts as empty, so Delete and Edit are off with it.
    const bool empty = !active || set->IsEmpty();
    // On the first row Bof is set, so First and Prior go off while Next and Last stay on; Insert
    // stays on during an edit, while Post and Cancel are on only then.
    buttons_[nbFirst]->setEnabled(active && !set->Bof());
    buttons_[nbPrior]->setEnabled(active && !set->Bof());
    buttons_[nbNext]->setEnabled(active && !set->Eof());
    buttons_[nbLast]->setEnabled(active && !set->Eof());
    buttons_[nbInsert]->setEnabled(canModify);
    buttons_[nbDelete]->setEnabled(canModify && !empty);
    buttons_[nbEdit]->setEnabled(canModify && !editing && !empty);
    buttons_[nbPost]->setEnabled(editing);
    buttons_[nbCancel]->setEnabled(editing);
    buttons_[nbRefresh]->setEnabled(active);
}

void TDBNavigator::dataChanged() {
    UpdateButtons();
}

void TDBNavigator::act(TNavigateBtn button) {
    TDataSet* set = link_.DataSet();
    // Without a data set nothing runs, not even UpdateButtons or OnClick.
    if (!set)
        return;
    switch (button) {
    case nbFirst:
        set->First();
        break;
    case nbPrior:
        set->Prior();
        break;
    case nbNext:
        set->Next();
        break;
    case nbLast:
        set->Last();
        break;
    case nbInsert:
        set->Insert();
        break;
    case nbDelete:
        // With confirmation on, only OK deletes; Cancel keeps the row but still falls through to
        // the button update and OnClick.
        if (!confirmDelete_ ||
            MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, Buttons({mbOK, mbCancel})) == mrOk)
            set->Delete();
        break;
    case nbEdit:
        set->Edit();
        break;
    case nbPost:
        set->Post();
        break;
    case nbCancel:
        set->Cancel();
        break;
    case nbRefresh:
        set->Refresh();
        break;
    }
    // Updating here makes the states current before OnClick runs; if the action throws, neither
    // this update nor OnClick happens.
    UpdateButtons();
    if (OnClick)
        OnClick(this, button);
}
