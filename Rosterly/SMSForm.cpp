#include "Rosterly/SMSForm.h"

#include "Rosterly/CRDataModule.h"

#include "Library/cvDataSetUtils.h"
#include "Library/cvWPToolsSyntax.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/FormStorage.h"
#include "platform/ui/StatusBar.h"

#include <QEvent>

TsmsSendForm::TsmsSendForm(QWidget* owner) : TcvSmartFrm(owner) {
    setObjectName(QStringLiteral("smsSendForm"));
    SetCaption(QStringLiteral("Corvane SMS"));
    SetTag(76); // its help document
    resize(388, 374);
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);

    ProfileLabel = new TLabel(this);
    ProfileLabel->setObjectName(QStringLiteral("ProfileLabel"));
    ProfileLabel->SetCaption(QStringLiteral("Profile"));
    ProfileSelector = new TComboBox(this);
    ProfileSelector->setObjectName(QStringLiteral("ProfileSelector"));
    ProfileSelector->setEditable(false);
    ProfileLabel->SetFocusControl(ProfileSelector);

    MessageLabel = new TLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->SetCaption(QStringLiteral("Message"));
    MessageMemo = new TWPRichText(this);
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    // A message is typed, not laid out on paper: the text starts at the editor's top left
    // instead of inside an inch of page margin, and wraps at the editor's width.
    TRichTextPage page = MessageMemo->Page();
    page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = 0;
    MessageMemo->SetPage(page);
    MessageMemo->setLineWrapMode(QTextEdit::WidgetWidth);
    MessageMemo->setAcceptRichText(false);
    MessageLabel->SetFocusControl(MessageMemo);

    StatusPanel = new TMemo(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setReadOnly(true);
    StatusPanel->setFocusPolicy(Qt::NoFocus);
    QPalette navy = StatusPanel->palette();
    navy.setColor(QPalette::Text, clNavy);
    StatusPanel->setPalette(navy);

    SendBtn = new TButton(this);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SendBtn->setText(QStringLiteral("Send"));
    SendBtn->SetModalResult(mrOk);
    SendBtn->setEnabled(false);
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->SetCancel(true);
    HelpBtn = new TButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(QStringLiteral("Help"));

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add();
    StatusBar1->Panels().Add()->SetWidth(150);
    StatusBar1->SetAutoHint(true);

    SetHelpContext(1500);
    SetHelpContextOf(ProfileSelector, 1501);
    SetHelpContextOf(MessageMemo, 1502);
    SetHelpContextOf(StatusPanel, 1503);
    SetHelpContextOf(SendBtn, 1504);
    SetHelpContextOf(CancelBtn, 1505);

    ProfileSelector->OnChange = [this](QObject* sender) { ProfileSelectorChange(sender); };
    MessageMemo->OnChange = [this](QObject* sender) { MessageMemoChange(sender); };
    MessageMemo->OnChangeCursorPos = [this](QObject* sender) { MessageMemoChangeCursorPos(sender); };
    HelpBtn->OnClick = [this](QObject* sender) { HelpBtnClick(sender); };
    CancelBtn->OnClick = [this](QObject* sender) { CancelBtnClick(sender); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };

    vault_ = std::make_unique<TRegistryVault>(QStringLiteral("\\software\\corvane systems\\rosterly"),
                                              QStringLiteral("Form Positions"));
    storage_ = std::make_unique<TFormStorage>(vault_.get(), this);
    storage_->Restore();
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    DoCreate();
    layOut();
}

TsmsSendForm::~TsmsSendForm() {
    FormDestroy(this);
}

void TsmsSendForm::FormCreate(QObject*) {
    TcvSmartFrm::FormCreate(this);
    dmCR->UpdateFormHints(this);
    FSMSSyntax = std::make_unique<TSMSSyntax>();
    FSMSSyntax->SetEditor(MessageMemo);
    QFont editorFont(QStringLiteral("Tahoma"));
    editorFont.setPointSize(10);
    MessageMemo->setFont(editorFont);
    MessageMemo->document()->setDefaultFont(editorFont);
    OnKeyDown = [](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        dmCR->FormKeyDown(sender, key, shift);
    };
    StatusBar1->OnHint = [](QObject* sender) { dmCR->StatusBar1Hint(sender); };
}

bool TsmsSendForm::event(QEvent* event) {
    const bool handled = TcvSmartFrm::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate(this);
    return handled;
}

void TsmsSendForm::FormActivate(QObject*) {
    // Set up once: coming back from the help window (or any other) keeps the typed message.
    if (FActivated)
        return;
    FActivated = true;
    QStringList profiles;
    LoadStringsFromDataSet(profiles, dmCR->tblSMSProfiles, QStringLiteral("ProfileName"), false);
    ProfileSelector->SetItems(profiles);
    const QString preferred = dmCR->UserSettings().Text(Settings::DefaultSMSProfile);
    ProfileSelector->SetItemIndex(preferred.isEmpty() ? -1 : int(profiles.indexOf(preferred)));
    if (ProfileSelector->ItemIndex() >= 0)
        ProfileSelectorChange(ProfileSelector);
    MessageMemo->Clear();
    // Clearing sets the paper's page again, which would wrap the message at the paper's width
    // behind a horizontal scroll bar: the editor lays it out at its own width once more.
    MessageMemo->setLineWrapMode(QTextEdit::NoWrap);
    MessageMemo->setLineWrapMode(QTextEdit::WidgetWidth);
    MessageMemo->setFocus();
    MessageMemoChange(MessageMemo);
}

void TsmsSendForm::ProfileSelectorChange(QObject*) {
    TDataSet* profiles = dmCR->tblSMSProfiles;
    FMaxCharacters = 0;
    if (ProfileSelector->ItemIndex() >= 0 && profiles->Active() &&
        profiles->Locate(QStringLiteral("ProfileName"), ProfileSelector->Text()))
        FMaxCharacters = profiles->FieldByName(QStringLiteral("MaxCharacters"))->AsInteger();
    FSMSSyntax->SetSMSSize(FMaxCharacters);
    MessageMemoChange(MessageMemo);
}

void TsmsSendForm::MessageMemoChange(QObject*) {
    if (FSMSSyntax)
        FSMSSyntax->UpdateSMSSyntax2();
    // A blank message would go to every number: only text that is more than blanks is sent.
    SendBtn->setEnabled(!MessageMemo->Text().trimmed().isEmpty());
    updateCounter();
}

void TsmsSendForm::MessageMemoChangeCursorPos(QObject*) {
    updateCounter();
}

void TsmsSendForm::updateCounter() {
    const int length = MessageMemo->TextLength();
    StatusBar1->Panels()[1]->SetText(QStringLiteral(" Chars: %1/%2 [%3]")
                                         .arg(MessageMemo->CPPosition())
                                         .arg(length > 0 ? length - 1 : length)
                                         .arg(FMaxCharacters));
}

void TsmsSendForm::FormResize(QObject*) {
    if (StatusBar1->Panels().Count() >= 2)
        StatusBar1->Panels()[0]->SetWidth(
            std::max(0, StatusBar1->width() - StatusBar1->Panels()[1]->Width()));
}

void TsmsSendForm::HelpBtnClick(QObject*) {
    dmCR->CallHelpDoc(Tag());
}

void TsmsSendForm::CancelBtnClick(QObject*) {
    Close();
}

void TsmsSendForm::FormClose(QObject*, TCloseAction&) {
    try {
        dmCR->UserSettings().Write(Settings::DefaultSMSProfile, ProfileSelector->Text());
    } catch (const Exception& error) {
        Applog->Add(QStringLiteral("SMS"),
                    QStringLiteral("The default SMS profile could not be stored: ") + error.Message());
    }
}

void TsmsSendForm::FormDestroy(QObject*) {
    FSMSSyntax.reset();
}

void TsmsSendForm::layOut() {
    const int w = width();
    const int margin = 8;
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    FormResize(this);
    const int labelHeight = 16;
    int y = margin;
    ProfileLabel->setGeometry(margin, y, w - 2 * margin, labelHeight);
    y += labelHeight + 2;
    ProfileSelector->setGeometry(margin, y, std::min(240, w - 2 * margin), 23);
    y += 23 + margin;
    MessageLabel->setGeometry(margin, y, w - 2 * margin, labelHeight);
    y += labelHeight + 2;
    const int buttonHeight = 25;
    const int buttonsTop = height() - statusHeight - margin - buttonHeight;
    const int panelHeight = 38;
    const int panelTop = buttonsTop - margin - panelHeight;
    MessageMemo->setGeometry(margin, y, w - 2 * margin, std::max(40, panelTop - margin - y));
    StatusPanel->setGeometry(margin, panelTop, w - 2 * margin, panelHeight);
    const int buttonWidth = 75;
    HelpBtn->setGeometry(margin, buttonsTop, buttonWidth, buttonHeight);
    CancelBtn->setGeometry(w - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
    SendBtn->setGeometry(w - 2 * (margin + buttonWidth), buttonsTop, buttonWidth, buttonHeight);
}

void TsmsSendForm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    layOut();
}

void TsmsSendForm::hideEvent(QHideEvent* event) {
    // Every way the window ends (Send, Cancel, the close box) hides it.
    storage_->Save();
    TCloseAction action = caHide;
    FormClose(this, action);
    TcvSmartFrm::hideEvent(event);
}
