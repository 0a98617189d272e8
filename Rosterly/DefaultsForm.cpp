/*
 * The Preferences dialog is built in code, one page per make method, and shows a
 * TPreferenceSettings in its controls. Settings() reads that object back out.
 * PreferencesEditExecute drives it: ShowModal, then FormClose writes the advanced checks into the
 * administration ini, the caller applies Settings(), and FormDestroy stores the settings, the
 * window's place and a changed ini. The SMS page edits the data module's SMS profile table in
 * place through dsSMSProfiles and its record actions. The Server Info page shows the logs with
 * secrets blotted out, and Email Log saves them to a file and mails it to support.
 */
#include "Rosterly/DefaultsForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ConnectionFailDlg.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvAdminPassword.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/mail/MailProgram.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FormStorage.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Points at the dialog last constructed; being a QPointer, it turns null when that dialog is
// destroyed.
QPointer<TDefaultsFrm> DefaultsFrm;

namespace {

// The administration ini section that holds one boolean per entry of allowKeys.
const QString advancedAllowSection = QStringLiteral("Advanced Allow");

// The hint and help context of every control, in one table; the hint rows shipped with the
// help tables carry the same texts.
struct HelpEntry {
    // The object name assignHelpContexts looks up with findChild; a row whose name matches no
    // widget is skipped.
    const char* name;
    // The help context; rows use 1001 to 1029 and 1040 to 1054, leaving 1030 to 1039 to the SMS
    // record actions.
    int context;
    const char* hint;
};
// One row per named control; a control added to the dialog gets its hint and help context only
// through a row here.
const HelpEntry helpEntries[] = {
    {"PageControl1", 1001, "The groups of settings"},
    {"tsGeneral", 1002, "Filters, editing and capitalisation"},
    {"tsHelp", 1003, "Hints"},
    {"tsEmail", 1004, "E-mail and SMTP settings"},
    {"tsSMS", 1005, "SMS profiles and the pause between messages"},
    {"tsAdvanced", 1006, "Rights of advanced mode and the login password"},
    {"tsServerInfo", 1007, "Connection, application and exception logs"},
    {"AutoCapitalizeCheck", 1008, "Capitalise names while typing; lower-case e-mail and web addresses"},
    {"FilterCatWidthEdit", 1009, "Longest text of the filter category box"},
    {"FilterSelectWidthEdit", 1010, "Longest text of the filter box"},
    {"DefaultFilterCombo", 1011, "The saved filter run when Rosterly starts"},
    {"AutoEditCheck", 1012, "Start editing a contact as soon as you type in it"},
    {"DefaultSearchActiveFieldCheck", 1013, "Search on the active field by default"},
    {"FilterFieldsMemo", 1014, "The fields the quick filter searches, one field name a line"},
    {"ShowHintsCheck", 1015, "Show hints when the mouse rests on a control"},
    {"SMTPSettingsGroup", 1016, "How mail is addressed and sent"},
    {"MailAllRecipientGroup", 1017, "The recipient list Mail All puts the addresses in"},
    {"SMTPNameEdit", 1018, "Your name as senders of SMS mail see it"},
    {"SMTPAddressEdit", 1019, "Your e-mail address"},
    {"SMTPReplyAddrEdit", 1020, "The address replies go to"},
    {"SMTPServerEdit", 1021, "The mail server that sends SMS mail"},
    {"SMTPPortEdit", 1022, "The mail server's port (25, 587 or 465 as a rule)"},
    {"SMTPUsernameEdit", 1023, "Your login name at the mail server; empty when it needs none"},
    {"SMTPPasswordEdit", 1024, "Your password at the mail server; stored encrypted for you alone"},
    {"RestrictionsGroup", 1025, "Limits your mail server sets"},
    {"MaxEmailCountEdit", 1026, "Most recipients in one message"},
    {"SMTPMaxMsgPerMinEdit", 1027, "Most messages sent in one minute"},
    {"SMTPDisconnectCheck", 1028, "Close the connection to the mail server after each message"},
    {"SMSToolBar", 1029, "Move through, add, copy, delete and store SMS profiles"},
    {"SMSProfileID", 1040, "The profile's number"},
    {"RequiredFieldsLabel", 1041, "Fields marked * must be filled in"},
    {"ProfileNameEdit", 1042, "The name the SMS window lists the profile by"},
    {"ToRecipientEdit", 1043, "The gateway address; %s stands for the phone number"},
    {"SubjectLineEdit", 1044, "The subject of the profile's messages"},
    {"MaxCharactersEdit", 1045, "Most characters in one message of the gateway"},
    {"MessageCostEdit", 1046, "What one message costs"},
    {"SendAsMultipleCheck", 1047, "Split a longer text into several messages"},
    {"SMSSendDelayEdit", 1048, "Pause after each message, in milliseconds (1000 = 1 second)"},
    {"AdvancedOnlyGroup", 1049, "Checked features can be used in advanced mode only"},
    {"ChangeLoginPassword", 1050, "Set the password of advanced mode"},
    {"Connections", 1051, "The logs of this run"},
    {"CloseBtn", 1052, "Store the settings and close"},
    {"btn1", 1053, "Mail the logs to support"},
    {"StatusBar1", 1054, "Hints for the control under the mouse"},
};

// The record actions on the SMS page take the contexts 1030 to 1039, in tool-bar order.
constexpr int smsActionContext = 1030;

// The order matters: the checkbox at index i on the Advanced page stands for key i, and FormShow
// and FormClose pair them by index alone. There are ten keys, so ten checks.
const char* const allowKeys[] = {
    "Filter Editor",    "Expressions Editor", "Template Editor", "Import",
    "Export",           "Maintenance",        "Print Setup",     "Address Format Editing",
    "Private Database", "Tag/Un-Tag Records"};

// Control characters (tab and line breaks aside) and halves of broken characters are shown
// as the replacement character, so a log line can neither garble the memo nor the file.
QString plainLogText(const QString& text) {
    // Each character is copied, replaced, or copied together with its partner. For example, "a", a
    // control character and "b" become "a", the replacement character and "b", and a valid
    // surrogate pair passes through whole.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete surrogate pair is tested before the lone-surrogate case, so an emoji survives
        // while a half pair is replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') ||
                   c.unicode() == 0x7f) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

// Widths are shown with one decimal but step by whole units; Settings() truncates them to whole
// characters.
QDoubleSpinBox* makeWidthBox(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(1);
    box->setRange(TPreferenceSettings::FilterWidthRange.minimum,
                  TPreferenceSettings::FilterWidthRange.maximum);
    box->setSingleStep(1);
    return box;
}

// The range supplies the limits and the step, so each numeric setting keeps its allowed values in
// one place, TPreferenceSettings.
QSpinBox* makeSpinBox(QWidget* parent, const char* name, const TSettingRange& range) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(range.minimum, range.maximum);
    box->setSingleStep(range.step);
    return box;
}

TEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new TEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

TCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* check = new TCheckBox(parent);
    check->setObjectName(QString::fromLatin1(name));
    check->SetCaption(caption);
    return check;
}

// The caption label shares the control's parent and is tied to it through SetFocusControl; word
// wrap keeps long captions, such as the Restrictions ones, within the form.
QLabel* captionFor(QWidget* control, const QString& caption) {
    auto* label = new TLabel(control->parentWidget());
    label->SetCaption(caption);
    label->SetFocusControl(control);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Built once from allowKeys on the first call; the static local initialisation runs once even when
// several threads call at the same time.
const QStringList& TDefaultsFrm::AdvancedAllowKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const char* key : allowKeys)
            list << QString::fromLatin1(key);
        return list;
    }();
    return keys;
}

// dm_ must outlive the dialog: its SMS profile table, settings stores and administration ini are
// used until destruction.
TDefaultsFrm::TDefaultsFrm(TdmCR& dm, const QStringList& quickFilterFields, bool advanced, QWidget* parent)
    : TcvSmartFrm(parent), dm_(dm), quickFilterFields_(quickFilterFields), advanced_(advanced) {
    setObjectName(QStringLiteral("DefaultsFrm"));
    SetCaption(QStringLiteral("Preferences"));
    SetHelpContext(PreferencesHelp::Dialog);
    resize(378, 399);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Tabs drawn as buttons.
    PageControl1->setDocumentMode(true);
    layout->addWidget(PageControl1, 1);
    // The pages are built before assignHelpContexts, which finds their controls by name.
    makeGeneral();
    makeHelp();
    makeEmail();
    makeSMS();
    makeAdvanced();
    makeServerInfo();

    auto* buttons = new QHBoxLayout;
    btn1 = new TButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->SetCaption(QStringLiteral("Email Log"));
    btn1->OnClick = [this](QObject* sender) { btn1Click(sender); };
    buttons->addWidget(btn1);
    buttons->addStretch(1);
    CloseBtn = new TButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->SetCaption(QStringLiteral("Close"));
    // Close ends the modal loop with mrOk. PreferencesEditExecute applies and stores the settings
    // whatever the result.
    CloseBtn->SetModalResult(mrOk);
    CloseBtn->SetDefault(true);
    // The dialog has no Cancel: Escape closes it as Close does, and what it holds is applied.
    CloseBtn->SetCancel(true);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(50);
    StatusBar1->SetAutoHint(true);
    layout->addWidget(StatusBar1);

    assignHelpContexts();
    // The Advanced page is always built but shown only to an advanced login; for others FormShow
    // and FormClose skip its checks.
    PageControl1->setTabVisible(PageControl1->indexOf(tsAdvanced), advanced_);

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    // The handlers are bound before DoCreate, and DefaultsFrm is set only once creation has
    // finished.
    DoCreate();
    DefaultsFrm = this;
}

TDefaultsFrm::~TDefaultsFrm() {
    // A pending profile edit is neither posted nor lost silently: profiles are posted and
    // cancelled with the tool bar only.
    if (TDataSet* profiles = dsSMSProfiles->DataSet())
        if (profiles->State() == dsEdit || profiles->State() == dsInsert)
            GuardedCall([profiles] { profiles->Cancel(); });
    // The profile table belongs to the data module and outlives the dialog, so the data source
    // lets go of it here.
    dsSMSProfiles->SetDataSet(nullptr);
}

void TDefaultsFrm::makeGeneral() {
    tsGeneral = new QWidget(PageControl1);
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    PageControl1->addTab(tsGeneral, QStringLiteral("General"));
    auto* form = new QFormLayout(tsGeneral);
    AutoCapitalizeCheck = makeCheck(tsGeneral, "AutoCapitalizeCheck", QStringLiteral("Auto Capitalize"));
    form->addRow(AutoCapitalizeCheck);
    FilterCatWidthEdit = makeWidthBox(tsGeneral, "FilterCatWidthEdit");
    form->addRow(captionFor(FilterCatWidthEdit, QStringLiteral("Filter category width")), FilterCatWidthEdit);
    FilterSelectWidthEdit = makeWidthBox(tsGeneral, "FilterSelectWidthEdit");
    form->addRow(captionFor(FilterSelectWidthEdit, QStringLiteral("Filter width")), FilterSelectWidthEdit);
    DefaultFilterCombo = new TComboBox(tsGeneral);
    DefaultFilterCombo->setObjectName(QStringLiteral("DefaultFilterCombo"));
    DefaultFilterCombo->setMaxVisibleItems(24);
    // Sizes the box to 16 characters however long the filters' descriptions are; the 24 visible
    // rows let long lists be scrolled through quickly.
    DefaultFilterCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DefaultFilterCombo->setMinimumContentsLength(16);
    form->addRow(captionFor(DefaultFilterCombo, QStringLiteral("Default Filter")), DefaultFilterCombo);
    AutoEditCheck = makeCheck(tsGeneral, "AutoEditCheck", QStringLiteral("Auto Edit (Main data entry form)"));
    form->addRow(AutoEditCheck);
    DefaultSearchActiveFieldCheck = makeCheck(tsGeneral, "DefaultSearchActiveFieldCheck",
                                              QStringLiteral("Default Search On Active Field"));
    form->addRow(DefaultSearchActiveFieldCheck);
    FilterFieldsMemo = new TMemo(tsGeneral);
    FilterFieldsMemo->setObjectName(QStringLiteral("FilterFieldsMemo"));
    FilterFieldsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One field name per line, unwrapped, so each line of the memo is one field for
    // FilterFieldsText.
    FilterFieldsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(captionFor(FilterFieldsMemo, QStringLiteral("Filter Fields")));
    form->addRow(FilterFieldsMemo);
}

void TDefaultsFrm::makeHelp() {
    tsHelp = new QWidget(PageControl1);
    tsHelp->setObjectName(QStringLiteral("tsHelp"));
    PageControl1->addTab(tsHelp, QStringLiteral("Help"));
    auto* column = new QVBoxLayout(tsHelp);
    ShowHintsCheck = makeCheck(tsHelp, "ShowHintsCheck", QStringLiteral("Show Hints"));
    column->addWidget(ShowHintsCheck);
    column->addStretch(1);
}

void TDefaultsFrm::makeEmail() {
    tsEmail = new QWidget(PageControl1);
    tsEmail->setObjectName(QStringLiteral("tsEmail"));
    PageControl1->addTab(tsEmail, QStringLiteral("E-mail"));
    auto* column = new QVBoxLayout(tsEmail);
    column->setContentsMargins(4, 4, 4, 4);

    SMTPSettingsGroup = new QGroupBox(QStringLiteral("SMTP Settings"), tsEmail);
    SMTPSettingsGroup->setObjectName(QStringLiteral("SMTPSettingsGroup"));
    auto* form = new QFormLayout(SMTPSettingsGroup);
    form->setVerticalSpacing(2);
    MailAllRecipientGroup = new QGroupBox(QStringLiteral("Mail All Recipient Method"), SMTPSettingsGroup);
    MailAllRecipientGroup->setObjectName(QStringLiteral("MailAllRecipientGroup"));
    auto* radios = new QHBoxLayout(MailAllRecipientGroup);
    radios->setContentsMargins(4, 0, 4, 0);
    // The order To, Cc, Bcc makes each button's index its MailAllRecipientType: 0, 1 or 2.
    const char* const kinds[] = {"To", "Cc", "Bcc"};
    for (int i = 0; i < 3; ++i) {
        MailAllRecipientButtons[std::size_t(i)] =
            new QRadioButton(QString::fromLatin1(kinds[i]), MailAllRecipientGroup);
        MailAllRecipientButtons[std::size_t(i)]->setObjectName(
            QStringLiteral("MailAllRecipient%1").arg(kinds[i]));
        radios->addWidget(MailAllRecipientButtons[std::size_t(i)], 1);
    }
    form->addRow(MailAllRecipientGroup);
    SMTPNameEdit = makeEdit(SMTPSettingsGroup, "SMTPNameEdit");
    form->addRow(captionFor(SMTPNameEdit, QStringLiteral("Name")), SMTPNameEdit);
    SMTPAddressEdit = makeEdit(SMTPSettingsGroup, "SMTPAddressEdit");
    form->addRow(captionFor(SMTPAddressEdit, QStringLiteral("Email Address")), SMTPAddressEdit);
    SMTPReplyAddrEdit = makeEdit(SMTPSettingsGroup, "SMTPReplyAddrEdit");
    form->addRow(captionFor(SMTPReplyAddrEdit, QStringLiteral("Reply Address")), SMTPReplyAddrEdit);
    SMTPServerEdit = makeEdit(SMTPSettingsGroup, "SMTPServerEdit");
    form->addRow(captionFor(SMTPServerEdit, QStringLiteral("SMTP Server")), SMTPServerEdit);
    SMTPPortEdit = makeSpinBox(SMTPSettingsGroup, "SMTPPortEdit", TPreferenceSettings::SMTPPortRange);
    form->addRow(captionFor(SMTPPortEdit, QStringLiteral("SMTP Port")), SMTPPortEdit);
    SMTPUsernameEdit = makeEdit(SMTPSettingsGroup, "SMTPUsernameEdit");
    form->addRow(captionFor(SMTPUsernameEdit, QStringLiteral("Username")), SMTPUsernameEdit);
    SMTPPasswordEdit = makeEdit(SMTPSettingsGroup, "SMTPPasswordEdit");
    SMTPPasswordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(captionFor(SMTPPasswordEdit, QStringLiteral("Password")), SMTPPasswordEdit);
    column->addWidget(SMTPSettingsGroup);

    RestrictionsGroup = new QGroupBox(QStringLiteral("Restrictions"), tsEmail);
    RestrictionsGroup->setObjectName(QStringLiteral("RestrictionsGroup"));
    auto* limits = new QFormLayout(RestrictionsGroup);
    limits->setVerticalSpacing(2);
    MaxEmailCountEdit =
        makeSpinBox(RestrictionsGroup, "MaxEmailCountEdit", TPreferenceSettings::MaxEmailCountRange);
    limits->addRow(captionFor(MaxEmailCountEdit,
                              QStringLiteral("Maximum no of  e-mail recipients allowed in a single message")),
                   MaxEmailCountEdit);
    SMTPMaxMsgPerMinEdit =
        makeSpinBox(RestrictionsGroup, "SMTPMaxMsgPerMinEdit", TPreferenceSettings::SMTPMaxMsgPerMinRange);
    limits->addRow(
        captionFor(SMTPMaxMsgPerMinEdit, QStringLiteral("Maximum number of messages to be sent in 1 minute")),
        SMTPMaxMsgPerMinEdit);
    column->addWidget(RestrictionsGroup);

    SMTPDisconnectCheck =
        makeCheck(tsEmail, "SMTPDisconnectCheck", QStringLiteral("Disconnect after each message send"));
    column->addWidget(SMTPDisconnectCheck);
    column->addStretch(1);
}

void TDefaultsFrm::makeSMS() {
    tsSMS = new QWidget(PageControl1);
    tsSMS->setObjectName(QStringLiteral("tsSMS"));
    PageControl1->addTab(tsSMS, QStringLiteral("SMS"));

    dsSMSProfiles = new TDataSource(this);
    dsSMSProfiles->setObjectName(QStringLiteral("dsSMSProfiles"));
    // The SMS profiles are edited directly in the data module's table, not in a copy, so posted
    // changes take effect at once.
    dsSMSProfiles->SetDataSet(dm_.tblSMSProfiles);
    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->SetName(QStringLiteral("cvDbActionList1"));
    // The record actions act on dsSMSProfiles through the action list's navigation and edit
    // sources set below.
    SMSActions = MakeRecordActions(this, cvDbActionList1);
    if (cvGlyfs)
        cvDbActionList1->SetImages(cvGlyfs->cvImageListS());
    cvDbActionList1->SetNavDataSource(dsSMSProfiles);
    cvDbActionList1->SetEditDataSource(dsSMSProfiles);

    auto* column = new QVBoxLayout(tsSMS);
    column->setContentsMargins(4, 4, 4, 4);
    SMSToolBar = new TToolBar(tsSMS);
    SMSToolBar->setObjectName(QStringLiteral("SMSToolBar"));
    SMSToolBar->SetButtonSize(31, 30);
    if (cvGlyfs) {
        SMSToolBar->SetImages(cvGlyfs->cvImageListS());
        SMSToolBar->SetHotImages(cvGlyfs->cvImageListH());
        SMSToolBar->SetDisabledImages(cvGlyfs->cvImageListD());
    }
    int buttons = 0;
    int context = smsActionContext;
    // Null entries become separators. Only actions take a help context, so the ten actions get
    // 1030 to 1039 in tool-bar order while buttons are numbered through the separators too:
    // SMSToolButton5 is the first separator.
    for (TAction* action : std::initializer_list<TAction*>{
             SMSActions.First, SMSActions.Prior, SMSActions.Next, SMSActions.Last, nullptr, SMSActions.Insert,
             SMSActions.Duplicate, SMSActions.Delete, nullptr, SMSActions.Cancel, SMSActions.Post, nullptr,
             SMSActions.Help}) {
        auto* button = new TToolButton(SMSToolBar);
        button->setObjectName(QStringLiteral("SMSToolButton%1").arg(++buttons));
        if (action) {
            button->SetAction(action);
            SetHelpContextOf(button, context);
            action->SetHelpContext(context++);
        } else {
            button->SetStyle(tbsSeparator);
        }
    }
    SMSToolBar->Realign();
    column->addWidget(SMSToolBar);

    auto* idCaption = new TLabel(tsSMS);
    idCaption->SetCaption(QStringLiteral("ID"));
    SMSProfileID = new TDBText(tsSMS);
    SMSProfileID->setObjectName(QStringLiteral("SMSProfileID"));
    SMSProfileID->setTextFormat(Qt::PlainText);
    SMSProfileID->SetDataSource(dsSMSProfiles);
    SMSProfileID->SetDataField(QStringLiteral("ID"));
    RequiredFieldsLabel = new TLabel(tsSMS);
    RequiredFieldsLabel->setObjectName(QStringLiteral("RequiredFieldsLabel"));
    RequiredFieldsLabel->SetCaption(QStringLiteral("* Required fields"));
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(idCaption);
    idRow->addWidget(SMSProfileID, 1);
    idRow->addWidget(RequiredFieldsLabel);
    column->addLayout(idRow);

    // Captioned edits carry their captions above them; the layout leaves the room.
    const auto captioned = [this, column](TcvDBEdit* edit, const char* name, const QString& caption,
                                          const char* field) {
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetDataSource(dsSMSProfiles);
        edit->SetDataField(QString::fromLatin1(field));
        edit->EditLabel()->SetCaption(caption);
        column->addSpacing(edit->EditLabel()->Height() + edit->LabelSpacing());
        column->addWidget(edit);
    };
    ProfileNameEdit = new TcvDBEdit(tsSMS);
    captioned(ProfileNameEdit, "ProfileNameEdit", QStringLiteral("* Profile Name"), "ProfileName");
    ToRecipientEdit = new TcvDBEdit(tsSMS);
    captioned(ToRecipientEdit, "ToRecipientEdit", QStringLiteral("* To Address (use %s for phone number)"),
              "ToRecipient");
    SubjectLineEdit = new TcvDBEdit(tsSMS);
    captioned(SubjectLineEdit, "SubjectLineEdit", QStringLiteral("Subject Line"), "SubjectLine");

    auto* numbers = new QFormLayout;
    numbers->setVerticalSpacing(2);
    MaxCharactersEdit = new TDBSpinEdit(tsSMS);
    MaxCharactersEdit->setObjectName(QStringLiteral("MaxCharactersEdit"));
    MaxCharactersEdit->SetMinValue(0);
    MaxCharactersEdit->SetMaxValue(1000);
    MaxCharactersEdit->SetDataSource(dsSMSProfiles);
    MaxCharactersEdit->SetDataField(QStringLiteral("MaxCharacters"));
    // Maximum characters is shown but cannot be typed in here.
    MaxCharactersEdit->SetReadOnly(true);
    numbers->addRow(captionFor(MaxCharactersEdit, QStringLiteral("Max # Msg Chars")), MaxCharactersEdit);
    column->addLayout(numbers);
    MessageCostEdit = new TcvDBEdit(tsSMS);
    captioned(MessageCostEdit, "MessageCostEdit", QStringLiteral("Cost per Message ($)"), "MessageCost");
    SendAsMultipleCheck = new TDBCheckBox(tsSMS);
    SendAsMultipleCheck->setObjectName(QStringLiteral("SendAsMultipleCheck"));
    SendAsMultipleCheck->setText(
        QStringLiteral("Send as multiple messages when maximum characters exceeded"));
    SendAsMultipleCheck->SetDataSource(dsSMSProfiles);
    SendAsMultipleCheck->SetDataField(QStringLiteral("SendAsMultipleMessages"));
    column->addWidget(SendAsMultipleCheck);

    auto* delayRow = new QFormLayout;
    SMSSendDelayEdit = makeSpinBox(tsSMS, "SMSSendDelayEdit", TPreferenceSettings::SMSSendDelayRange);
    delayRow->addRow(captionFor(SMSSendDelayEdit, QStringLiteral("Send Delay (1000=1sec)")),
                     SMSSendDelayEdit);
    column->addLayout(delayRow);
    column->addStretch(1);
}

void TDefaultsFrm::makeAdvanced() {
    tsAdvanced = new QWidget(PageControl1);
    tsAdvanced->setObjectName(QStringLiteral("tsAdvanced"));
    PageControl1->addTab(tsAdvanced, QStringLiteral("Advanced"));
    auto* column = new QVBoxLayout(tsAdvanced);
    AdvancedOnlyGroup = new QGroupBox(QStringLiteral("Advanced Only"), tsAdvanced);
    AdvancedOnlyGroup->setObjectName(QStringLiteral("AdvancedOnlyGroup"));
    auto* checks = new QVBoxLayout(AdvancedOnlyGroup);
    checks->setSpacing(2);
    int index = 0;
    // Checks are created in AdvancedAllowKeys order, so AdvancedOnlyChecks[i] stands for key i.
    for (const QString& key : AdvancedAllowKeys()) {
        auto* check = new TCheckBox(AdvancedOnlyGroup);
        check->setObjectName(QStringLiteral("AdvancedOnly%1").arg(++index));
        check->SetCaption(key);
        checks->addWidget(check);
        AdvancedOnlyChecks.push_back(check);
    }
    column->addWidget(AdvancedOnlyGroup);
    ChangeLoginPassword = new TButton(tsAdvanced);
    ChangeLoginPassword->setObjectName(QStringLiteral("ChangeLoginPassword"));
    ChangeLoginPassword->SetCaption(QStringLiteral("Change Login Password"));
    ChangeLoginPassword->OnClick = [this](QObject* sender) { ChangeLoginPasswordClick(sender); };
    column->addWidget(ChangeLoginPassword, 0, Qt::AlignLeft);
    column->addStretch(1);
}

void TDefaultsFrm::makeServerInfo() {
    tsServerInfo = new QWidget(PageControl1);
    tsServerInfo->setObjectName(QStringLiteral("tsServerInfo"));
    PageControl1->addTab(tsServerInfo, QStringLiteral("Server Info"));
    auto* column = new QVBoxLayout(tsServerInfo);
    Connections = new TMemo(tsServerInfo);
    Connections->setObjectName(QStringLiteral("Connections"));
    Connections->setReadOnly(true);
    Connections->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(Connections);
}

void TDefaultsFrm::assignHelpContexts() {
    for (const HelpEntry& entry : helpEntries)
        if (auto* widget = findChild<QWidget*>(QString::fromLatin1(entry.name))) {
            SetHelpContextOf(widget, entry.context);
            TApplication::SetHintOf(widget, QString::fromUtf8(entry.hint));
        }
    // A caption label answers for its control.
    for (TcvDBEdit* edit : {ProfileNameEdit, ToRecipientEdit, SubjectLineEdit, MessageCostEdit})
        edit->EditLabel()->SetHelpContext(HelpContextOf(edit));
}

// ---- creation, showing, closing, storing -----------------------------------------------------

void TDefaultsFrm::FormCreate(QObject* Sender) {
    // The base window's borders, fonts and key preview, and the hints from the help tables.
    TcvSmartFrm::FormCreate(Sender);
    dm_.UpdateFormHints(this);
    // The saved filters to choose the default from, the stored settings, and the dialog's own
    // size and place.
    LoadDefaultFilters();
    // The settings come from the current user's and the local machine's stores, then the controls
    // are filled through ShowSettings; LoadDefaultFilters runs first because ShowSettings selects
    // among its items.
    ShowSettings(TPreferenceSettings::Load(*dm_.cvReg_CU, *dm_.cvReg_LM, quickFilterFields_));
    if (dm_.LMDStorRegVault1) {
        // The dialog owns the storage; FormDestroy finds it again by this object name to save the
        // place.
        auto* storage = new TFormStorage(dm_.LMDStorRegVault1, this, this);
        storage->setObjectName(QStringLiteral("FormStorage1"));
        storage->Restore();
    }
    // Every control's hint, the status bar's hint panel and Ctrl+Shift+F12, as in the main window.
    dm_.UpdateFormHints(this);
    StatusBar1->OnHint = [this](QObject* sender) { dm_.StatusBar1Hint(sender); };
    OnKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        dm_.FormKeyDown(sender, key, shift);
    };
    SetKeyPreview(true);
    PageControl1->setCurrentIndex(0);
}

// Every saved filter, whatever category the main window shows: read through a query of the
// dialog's own, so the main window's saved-filter table neither moves nor loses its filter.
void TDefaultsFrm::LoadDefaultFilters() {
    // The blank first item means "no default filter": ShowSettings never selects it by name, and
    // Settings() reads index 0 as an empty default.
    QStringList items{QString()};
    // Without a connected contact database only the blank item is offered.
    if (dm_.contactDB && dm_.contactDB->Connected()) {
        TnxQuery query;
        query.SetDatabase(dm_.contactDB);
        query.SetReadOnly(true);
        query.SetSQLText(QStringLiteral("SELECT Description FROM ContactQueries ORDER BY ID"));
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            items << query.Fields(0)->AsString();
        query.Close();
    }
    DefaultFilterCombo->SetItems(items);
}

void TDefaultsFrm::ShowSettings(const TPreferenceSettings& s) {
    AutoCapitalizeCheck->SetChecked(s.AutoCapitalize);
    FilterCatWidthEdit->setValue(s.FilterCatWidth);
    FilterSelectWidthEdit->setValue(s.FilterSelectWidth);
    int chosen = -1;
    const QStringList items = DefaultFilterCombo->Items();
    // Matching ignores case, so a stored "clients" selects "Clients". No match, or an empty stored
    // name, leaves index -1, which Settings() also reads as no default.
    for (int i = 1; i < items.size() && !s.DefaultFilter.isEmpty(); ++i)
        if (items[i].compare(s.DefaultFilter, Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
    DefaultFilterCombo->SetItemIndex(chosen);
    AutoEditCheck->SetChecked(s.AutoEdit);
    DefaultSearchActiveFieldCheck->SetChecked(s.DefaultSearchActiveField);
    FilterFieldsMemo->SetText(s.FilterFields);
    ShowHintsCheck->SetChecked(s.ShowHints);
    // Clamping keeps a stored value outside 0 to 2 from indexing past the three buttons.
    MailAllRecipientButtons[std::size_t(
                                TPreferenceSettings::RecipientTypeRange.Clamp(s.MailAllRecipientType))]
        ->setChecked(true);
    SMTPNameEdit->SetText(s.SMTPName);
    SMTPAddressEdit->SetText(s.SMTPAddress);
    SMTPReplyAddrEdit->SetText(s.SMTPReplyAddr);
    SMTPServerEdit->SetText(s.SMTPServer);
    SMTPPortEdit->setValue(s.SMTPPort);
    SMTPUsernameEdit->SetText(s.SMTPUsername);
    SMTPPasswordEdit->SetText(s.SMTPPassword);
    MaxEmailCountEdit->setValue(s.MaxEmailCount);
    SMTPMaxMsgPerMinEdit->setValue(s.SMTPMaxMsgPerMin);
    SMTPDisconnectCheck->SetChecked(s.SMTPDisconnect);
    SMSSendDelayEdit->setValue(s.SMSSendDelay);
}

TPreferenceSettings TDefaultsFrm::Settings() const {
    TPreferenceSettings s;
    s.AutoEdit = AutoEditCheck->Checked();
    s.AutoCapitalize = AutoCapitalizeCheck->Checked();
    s.DefaultSearchActiveField = DefaultSearchActiveFieldCheck->Checked();
    // Only a real choice (index 1 or higher) is stored; index 0 or -1 gives an empty default.
    s.DefaultFilter = DefaultFilterCombo->ItemIndex() > 0 ? DefaultFilterCombo->Text() : QString();
    // Widths are whole numbers of characters: 12.9 is 12.
    s.FilterCatWidth = int(std::trunc(FilterCatWidthEdit->value()));
    s.FilterSelectWidth = int(std::trunc(FilterSelectWidthEdit->value()));
    s.ShowHints = ShowHintsCheck->Checked();
    s.MaxEmailCount = MaxEmailCountEdit->value();
    // Bcc (2) is the fallback when no button is checked; otherwise the checked button's index
    // wins.
    s.MailAllRecipientType = 2;
    for (int i = 0; i < 3; ++i)
        if (MailAllRecipientButtons[std::size_t(i)]->isChecked())
            s.MailAllRecipientType = i;
    s.SMTPName = SMTPNameEdit->Text();
    s.SMTPAddress = SMTPAddressEdit->Text();
    s.SMTPReplyAddr = SMTPReplyAddrEdit->Text();
    s.SMTPServer = SMTPServerEdit->Text();
    s.SMTPPort = SMTPPortEdit->value();
    s.SMTPUsername = SMTPUsernameEdit->Text();
    s.SMTPPassword = SMTPPasswordEdit->Text();
    s.SMTPMaxMsgPerMin = SMTPMaxMsgPerMinEdit->value();
    s.SMTPDisconnect = SMTPDisconnectCheck->Checked();
    s.SMSSendDelay = SMSSendDelayEdit->value();
    // The memo's lines are turned into the stored text by TPreferenceSettings, the same type that
    // reads it back in Load.
    s.FilterFields = TPreferenceSettings::FilterFieldsText(FilterFieldsMemo->Lines());
    return s;
}

void TDefaultsFrm::FormShow(QObject*) {
    // Server Info: the connector's log, the program's log and the exception log, with every
    // secret blotted out.
    Connections->SetText(ServerInfoText(
        dm_.NexusConMgr ? dm_.NexusConMgr->Log() : QStringList(), Applog->Log(),
        dm_.cvExceptionLogger1 ? dm_.cvExceptionLogger1->GetCurrentLog() : QString(), ReportSecrets(dm_)));
    // An advanced login sees which features ordinary users may reach (all, when nothing is stored).
    if (!advanced_ || !dm_.FAdminIni)
        return;
    const QStringList& keys = AdvancedAllowKeys();
    for (std::size_t i = 0; i < AdvancedOnlyChecks.size(); ++i)
        AdvancedOnlyChecks[i]->SetChecked(
            dm_.FAdminIni->ReadBool(advancedAllowSection, keys[qsizetype(i)], true));
}

// Writes every check back under its key; FormDestroy then sees the ini as modified and saves it to
// the database.
void TDefaultsFrm::FormClose(QObject*) {
    if (!advanced_ || !dm_.FAdminIni)
        return;
    const QStringList& keys = AdvancedAllowKeys();
    for (std::size_t i = 0; i < AdvancedOnlyChecks.size(); ++i)
        dm_.FAdminIni->WriteBool(advancedAllowSection, keys[qsizetype(i)], AdvancedOnlyChecks[i]->Checked());
}

void TDefaultsFrm::FormDestroy(QObject*) {
    // stored_ makes storing happen once, however many times FormDestroy is called.
    if (stored_)
        return;
    stored_ = true;
    if (auto* storage = findChild<TFormStorage*>(QStringLiteral("FormStorage1"))) {
        try {
            // A failure to store the window's place is only logged, so the settings below are
            // still stored.
            storage->Save();
        } catch (const Exception& e) {
            Applog->Add(QStringLiteral("Preferences"),
                        QStringLiteral("The window position could not be stored: ") + e.Message());
        }
    }
    try {
        Settings().Store(*dm_.cvReg_CU, *dm_.cvReg_LM);
    } catch (const Exception& e) {
        // Rethrown with its cause. Because the throw leaves FormDestroy, the administration ini is
        // not saved in that case.
        throw ERegistryException(QStringLiteral("The preferences could not all be stored: ") + e.Message());
    }
    // Saved only when this program changed it, so that an unchanged ini never puts stale rights
    // or a stale password over another administrator's change.
    if (advanced_ && dm_.FAdminIni && dm_.FAdminIni->Modified())
        saveAdministrationIni();
}

// Rights or a password that did not reach the database must not look stored: the ini in
// memory goes back to what the database holds, and the error says so.
void TDefaultsFrm::saveAdministrationIni() {
    QString reason;
    try {
        // SaveIniData answering false means the table could not be opened; an exception carries
        // its own message.
        if (dm_.FAdminIni->SaveIniData())
            return;
        reason = QStringLiteral("the table could not be opened");
    } catch (const Exception& e) {
        reason = e.Message();
    }
    // Reloading is guarded so a second failure cannot hide the first; the rights in memory then
    // match the database again before the error is raised.
    GuardedCall([this] { dm_.FAdminIni->LoadIniData(); });
    throw EDatabaseError(
        QStringLiteral("The rights and the login password could not be saved to the database (") + reason +
        QStringLiteral("); they are not stored."));
}

// ---- Email Log --------------------------------------------------------------------------------

QString TDefaultsFrm::ConnectionInfoFilePath() {
    // The file sits in the user's personal folder and is named for this computer and user, for
    // example "Rosterly Connection Info [HOST-user].Txt", so each machine and account writes its
    // own file.
    return QDir(PersonalFolder())
        .filePath(QStringLiteral("Rosterly Connection Info [") + LocalComputerName() + QLatin1Char('-') +
                  LocalUserName() + QStringLiteral("].Txt"));
}

void TDefaultsFrm::btn1Click(QObject*) {
    // The text shown under Server Info is saved to a file in the user's documents folder.
    const QString path = ConnectionInfoFilePath();
    QString why;
    // Splitting and joining again gives the file CRLF line breaks whatever the memo holds.
    const QString text = JoinLinesCrLf(SplitLines(Connections->Text()));
    // When the write fails, nothing is mailed; the message names the path in native form along
    // with the reason.
    if (!WriteFileAtomically(path, text.toUtf8(), false, &why)) {
        MessageDlg(QStringLiteral("The connection information could not be saved to \"") +
                       QDir::toNativeSeparators(path) + QStringLiteral("\": ") + why,
                   mtError, Buttons({mbOK}));
        return;
    }
    // The saved file goes to support, attached to a message opened in the user's mail program.
    corvane::mail::MailProgramMessage message;
    message.to << dm_.Deployment().SupportEmailAddress;
    message.subject = QFileInfo(path).fileName();
    message.attachments << path;
    message.body =
        QStringLiteral("This attachment contains Corvane Connection and Diagnostic information.\r\n"
                       "\r\n"
                       "Sent from Rosterly's Preferences (Server Info).\r\n"
                       "Computer: ") +
        LocalComputerName() + QStringLiteral("\r\nUser: ") + LocalUserName() + QStringLiteral("\r\n");
    corvane::mail::MailProgram mail;
    // When the mail program fails, its output goes into the dialog's details, and the text tells
    // the user where the saved file is so it can be sent by hand.
    if (!mail.Send(message))
        Dialogs().MessageDetails(
            QStringLiteral("The connection information could not be mailed: ") + mail.LastError() +
                QStringLiteral("\r\n\r\nThe connection information is saved in \"") +
                QDir::toNativeSeparators(path) + QStringLiteral("\"; please send it to ") +
                dm_.Deployment().SupportEmailAddress + QStringLiteral(" by hand."),
            mail.LastOutput(), mtError, Buttons({mbOK}));
}

// ---- Change Login Password ---------------------------------------------------------------------

void TDefaultsFrm::ChangeLoginPasswordClick(QObject*) {
    // Without an administration ini there is nowhere to store a password, so the button does
    // nothing.
    if (!dm_.FAdminIni)
        return;
    const QString caption = QStringLiteral("Change Login Password");
    // The new password twice; cancelling either changes nothing.
    QString first;
    if (!Dialogs().InputQuery(caption, QStringLiteral("Enter Login Password"), first, true))
        return;
    QString second;
    if (!Dialogs().InputQuery(caption, QStringLiteral("Re-Enter Login Password"), second, true))
        return;
    // Two different entries change nothing either.
    if (first != second) {
        MessageDlg(QStringLiteral("The password was NOT modified!"), mtError, Buttons({mbOK}));
        return;
    }
    // The ini reaches the database when the dialog closes.
    AdminPassword::Set(*dm_.FAdminIni, first);
    MessageDlg(QStringLiteral("Password successfully modified!"), mtInformation, Buttons({mbOK}));
}

// ---- the logs -------------------------------------------------------------------------------------

QString ServerInfoText(const QStringList& connectorLog, const QStringList& applicationLog,
                       const QString& exceptionLog, const QStringList& secrets) {
    // The text is a blank line, then three headed sections in a fixed order: the connector log,
    // the application log and the exception log.
    QStringList lines;
    lines << QString() << ConnectionFailHeader(QStringLiteral("Nexus Connection Log"));
    lines << connectorLog;
    lines << ConnectionFailHeader(QStringLiteral("Application Log"));
    lines << applicationLog;
    lines << ConnectionFailHeader(QStringLiteral("Exception"));
    lines << exceptionLog;
    // Secrets are blotted out on the joined raw text first, so a secret is matched exactly as it
    // was logged, before any characters are replaced.
    return plainLogText(BlotOutSecrets(lines.join(QStringLiteral("\r\n")), secrets));
}

// The dialog lives only for this call; the unique_ptr deletes it at the end, or when any step
// throws, and the destructor cancels any profile edit left pending.
void PreferencesEditExecute(TdmCR& dm, const QStringList& quickFilterFields,
                            const std::function<void(const TPreferenceSettings&)>& apply) {
    // The advanced page is open only to an advanced login.
    auto dialog = std::make_unique<TDefaultsFrm>(dm, quickFilterFields, dm.FAdvancedLogin);
    // Closing the dialog writes its advanced checks into the administration settings.
    dialog->ShowModal();
    // FormClose runs before FormDestroy so that the advanced checks are in the ini when
    // FormDestroy tests it for changes.
    dialog->FormClose(dialog.get());
    // The main window applies the settings as the dialog holds them.
    if (apply)
        apply(dialog->Settings());
    // The dialog stores the settings, its place and any changed administration settings.
    dialog->FormDestroy(dialog.get());
}
