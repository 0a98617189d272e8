#include "Rosterly/ContactMainForm_Arra.h"

#include "CSV Import/CSVImportForm.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/CommaText.h"
#include "Library/cvAdminPassword.h"
#include "Library/cvDataSetUtils.h"
#include "Library/cvStrUtils.h"
#include "Library/cvWinUtils.h"
#include "Rosterly/AddrFormatForm.h"
#include "Rosterly/AdvancedAllow.h"
#include "Rosterly/BusRulesFile.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMail.h"
#include "Rosterly/DefaultsForm.h"
#include "Rosterly/ExportDialog.h"
#include "Rosterly/ExpressionsForm.h"
#include "Rosterly/LabelDefine.h"
#include "Rosterly/LabelPrinting.h"
#include "Rosterly/LabelRunController.h"
#include "Rosterly/MailSendController.h"
#include "Rosterly/MaintenanceFrm.h"
#include "Rosterly/PreferenceSettings.h"
#include "Rosterly/ProgSplash.h"
#include "Rosterly/QueryEditForm.h"
#include "Rosterly/SMSSendController.h"
#include "Rosterly/SqlEditorMenus.h"
#include "Rosterly/TemplateForm.h"
#include "Util Units/cvAppLog.h"
#include "Util Units/cvSMS.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/ui/Application.h"
#include "platform/ui/EditActions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <memory>

QPointer<TContactForm> ContactForm;
QString ContactFormCaption;

namespace {

const QString terminationCategory = QStringLiteral("Termination");
const QString formCategory = QStringLiteral("Contact Main Form");
const QString advancedCategory = QStringLiteral("Advanced Login");

// The settings table, read through the data module.
const TSettingsTable& settings() {
    return dmCR->UserSettings();
}

// Typing into the e-mail and web-address edits gives small letters.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toLower();
        return Acceptable;
    }
};

// The width the contact editor's controls are laid out in.
constexpr int kEditorAreaWidth = 1030;

const QStringList salutations{QString(),
                              QStringLiteral("Mr"),
                              QStringLiteral("Mrs"),
                              QStringLiteral("Ms"),
                              QStringLiteral("Miss"),
                              QStringLiteral("Dr")};

template <class Action>
Action* makeAction(TActionList* list, const char* name, const QString& caption, const QString& hint,
                   const QKeySequence& key = {}) {
    auto* action = new Action(list->Owner());
    action->SetName(QString::fromLatin1(name));
    action->SetCaption(caption);
    action->SetHint(hint);
    action->SetShortCut(key);
    action->SetActionList(list);
    return action;
}

TToolButton* addButton(TToolBar* bar, TAction* action, const char* name) {
    auto* button = new TToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->SetAction(action);
    return button;
}

void addSeparator(TToolBar* bar) {
    auto* separator = new TToolButton(bar);
    separator->SetStyle(tbsSeparator);
    separator->SetWidth(8);
}

// The help context numbers of the main window's controls, menu items and actions (block 100
// to 282); the texts behind them are rows of the help tables.
struct ContextEntry {
    const char* name;
    int context;
};
const ContextEntry contexts[] = {
    {"LMDEdit1", 101},
    {"QueryFilterComboBox", 102},
    {"QueryComboBox", 103},
    {"QueryClear", 104},
    {"SQLGrid", 105},
    {"Mail_All", 106},
    {"SMS_All", 107},
    {"PrintMenu", 108},
    {"MaintenanceSQL", 109},
    {"ImportData", 110},
    {"TagCheck", 111},
    {"AltPostalCheck", 112},
    {"AltPostalMemo", 113},
    {"KeywordsMemo", 114},
    {"SaluteDBComboBox", 115},
    {"FirstnameEdit", 116},
    {"SurnameEdit", 117},
    {"CompanyEdit", 118},
    {"PhoneEdit", 119},
    {"AltPhoneEdit", 120},
    {"FaxEdit", 121},
    {"MobileEdit", 122},
    {"EmailEdit", 123},
    {"InternetEdit", 124},
    {"AddressEdit", 125},
    {"SuburbEdit", 126},
    {"CityEdit", 127},
    {"StateEdit", 128},
    {"PostcodeEdit", 129},
    {"CountryEdit", 130},
    {"Salute1DBComboBox", 131},
    {"Firstname1Edit", 132},
    {"Surname1Edit", 133},
    {"SendSingleSMSBtn", 134},
    {"LaunchURLbtn", 135},
    {"Mail_Current", 136},
    {"actTagAll", 137},
    {"actUnTagAll", 138},
    {"ToolButton22", 139},
    {"DataSetFirst1", 140},
    {"DataSetPrior1", 141},
    {"DataSetNext1", 142},
    {"DataSetLast1", 143},
    {"DataSetInsert1", 144},
    {"cvDuplicateRecordAction1", 145},
    {"cvDataSetDelete1", 146},
    {"DataSetEdit1", 147},
    {"DataSetCancel1", 148},
    {"DataSetPost1", 149},
    {"DataSetRefresh1", 150},
    {"cvaneDataSetFilter1", 151},
    {"HelpAction1", 152},
    {"QueryEdit", 153},
    {"EditFieldExpressions", 154},
    {"EditAddressFormat", 155},
    {"KeywordsEditor", 156},
    {"ImportBusRules", 157},
    {"ExportBusRules", 158},
    {"ExportData", 159},
    {"Preferences", 160},
    {"AdvancedLogin", 161},
    {"PrivateDatabase1", 162},
    {"SampleDatabase1", 163},
    {"About1", 164},
    {"SMSLog1", 165},
    {"Exit1", 166},
    {"LabelsEdit", 167},
    {"File1", 168},
    {"Edit1", 169},
    {"Tools1", 170},
    {"Setup1", 171},
    {"Help1", 172},
};

} // namespace

TContactForm::TContactForm(QWidget* parent) : TcvSmartMainFrm(parent) {
    setObjectName(QStringLiteral("ContactForm"));
    SetCaption(QStringLiteral("Corvane Rosterly"));
    SetTag(18);
    SetHelpContext(100);
    resize(1060, 720);

    DataSource1 = new TDataSource(this);
    DataSource1->SetName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(dmCR->qryContact);
    DataSource2 = new TDataSource(this);
    DataSource2->SetName(QStringLiteral("DataSource2"));
    DataSource2->SetDataSet(dmCR->tblContact);

    makeActions();
    makeToolBars();
    makeEditor();

    SQLGrid = new TDBGrid(ClientArea());
    SQLGrid->setObjectName(QStringLiteral("SQLGrid"));
    SQLGrid->SetDataSource(dmCR->dsqContact);
    SQLGrid->SetReadOnly(true);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addWidget(ScrollBox1);
    client->addWidget(SQLGrid, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->installEventFilter(this); // its resizing lays out its panels (eventFilter)
    for (int width : {350, 120, 350}) {
        TStatusPanel* panel = StatusBar1->Panels().Add();
        panel->SetWidth(width);
    }
    StatusBar1->Panels()[2]->SetStyle(psOwnerDraw);
    SetStatusBar(StatusBar1);
    ProgMgr = new TcvProgressMgr(this);
    ProgMgr->SetName(QStringLiteral("ProgMgr"));
    ProgMgr->SetStatusBar(StatusBar1);
    ProgMgr->SetPanelIndex(2);
    FLabelRun = std::make_unique<TLabelRunController>(*dmCR, *WPRichText1, *ProgMgr, *StatusBar1);
    FMailSend = std::make_unique<TMailSendController>(*dmCR, LMDMapiSendMail1,
                                                      [this] { LMDMapiSendMail1EndSendMail(this); });
    FSMSSend = std::make_unique<TSMSSendController>(
        *dmCR, *ProgMgr, *this, [this](QObject* sender) { OnTerminateSMS(sender); },
        [this] {
            SMS_All->SetEnabled(!GSMSSending);
            MobileEditChange(MobileEdit);
        });

    makeMenus();
    assignHelpContexts();
    bindHandlers();
    makeKeywordsPopup();

    SetFormStorage(new TFormStorage(dmCR->LMDStorRegVault1, this, this));
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    DoCreate();
}

TContactForm::~TContactForm() {
    FormDestroy(this);
}

// ---- construction --------------------------------------------------------------------------

void TContactForm::makeActions() {
    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->SetName(QStringLiteral("cvDbActionList1"));
    TcvDbActionList* list = cvDbActionList1;
    actClose =
        makeAction<TcvCloseFormAction>(list, "actClose", QStringLiteral("Close"), QStringLiteral("Close"));
    actClose->SetDatasource(dmCR->dstContact);
    DataSetFirst1 =
        makeAction<TDataSetFirst>(list, "DataSetFirst1", QStringLiteral("First"), QStringLiteral("First"),
                                  QKeySequence(QStringLiteral("Ctrl+F")));
    DataSetPrior1 =
        makeAction<TDataSetPrior>(list, "DataSetPrior1", QStringLiteral("Prior"), QStringLiteral("Prior"),
                                  QKeySequence(QStringLiteral("Ctrl+P")));
    DataSetNext1 = makeAction<TDataSetNext>(list, "DataSetNext1", QStringLiteral("Next"),
                                            QStringLiteral("Next"), QKeySequence(QStringLiteral("Ctrl+N")));
    DataSetLast1 = makeAction<TDataSetLast>(list, "DataSetLast1", QStringLiteral("Last"),
                                            QStringLiteral("Last"), QKeySequence(QStringLiteral("Ctrl+L")));
    DataSetInsert1 =
        makeAction<TDataSetInsert>(list, "DataSetInsert1", QStringLiteral("Insert"), QStringLiteral("Insert"),
                                   QKeySequence(QStringLiteral("Ctrl+Ins")));
    cvDuplicateRecordAction1 = makeAction<TcvDuplicateRecordAction>(
        list, "cvDuplicateRecordAction1", QStringLiteral("Duplicate"), QStringLiteral("Duplicate"),
        QKeySequence(QStringLiteral("Ctrl+D")));
    cvDuplicateRecordAction1->SetDatasource(dmCR->dstContact);
    cvDataSetDelete1 =
        makeAction<TcvDataSetDelete>(list, "cvDataSetDelete1", QStringLiteral("Delete"),
                                     QStringLiteral("Delete"), QKeySequence(QStringLiteral("Ctrl+Del")));
    cvDataSetDelete1->SetDatasource(dmCR->dstContact);
    cvDataSetDelete1->SetDeleteWarning(QStringLiteral("Delete the current record?"));
    DataSetEdit1 =
        makeAction<TDataSetEdit>(list, "DataSetEdit1", QStringLiteral("Edit"), QStringLiteral("Edit"));
    DataSetCancel1 = makeAction<TDataSetCancel>(list, "DataSetCancel1", QStringLiteral("Cancel"),
                                                QStringLiteral("Cancel"));
    DataSetPost1 =
        makeAction<TDataSetPost>(list, "DataSetPost1", QStringLiteral("Post"), QStringLiteral("Post"));
    DataSetRefresh1 = makeAction<TDataSetRefresh>(list, "DataSetRefresh1", QStringLiteral("Refresh"),
                                                  QStringLiteral("Refresh"));
    HelpAction1 =
        makeAction<TcvHelpAction>(list, "HelpAction1", QStringLiteral("Help"), QStringLiteral("Help"));
    cvaneDataSetFilter1 = makeAction<TcvaneDataSetFilter>(
        list, "cvaneDataSetFilter1", QStringLiteral("Clear"), QStringLiteral("Clear the quick search"));
    cvaneDataSetFilter1->SetDataSource(dmCR->dsqContact);
    cvaneDataSetFilter1->SetFilterFields(
        {QStringLiteral("FIRSTNAME"), QStringLiteral("SURNAME"), QStringLiteral("COMPANY")});
    cvDbActionList1->SetNavDataSource(dmCR->dsqContact);
    cvDbActionList1->SetEditDataSource(dmCR->dstContact);

    cvDbActionList2 = new TcvDbActionList(this);
    cvDbActionList2->SetName(QStringLiteral("cvDbActionList2"));
    list = cvDbActionList2;
    Mail_All = makeAction<TAction>(list, "Mail_All", QStringLiteral("Mail All"), QStringLiteral("Mail All"));
    Mail_Current = makeAction<TAction>(list, "Mail_Current", QStringLiteral("Mail Current"),
                                       QStringLiteral("Mail Current"));
    SMS_All = makeAction<TAction>(list, "SMS_All", QStringLiteral("SMS All"), QStringLiteral("SMS All"));
    QueryClear = makeAction<TAction>(list, "QueryClear", QStringLiteral("Filter Clear"),
                                     QStringLiteral("Filter Clear"));
    QueryClear->SetEnabled(false);
    QueryEdit =
        makeAction<TAction>(list, "QueryEdit", QStringLiteral("Filter Edit"), QStringLiteral("Filter Edit"));
    EditFieldExpressions =
        makeAction<TAction>(list, "EditFieldExpressions", QStringLiteral("Field Expressions"),
                            QStringLiteral("Field Expressions"));
    EditAddressFormat = makeAction<TAction>(list, "EditAddressFormat", QStringLiteral("Address Formats"),
                                            QStringLiteral("Address Formats"));
    KeywordsEditor = makeAction<TAction>(list, "KeywordsEditor", QStringLiteral("Template Editor"),
                                         QStringLiteral("Template Editor"));
    ImportBusRules = makeAction<TAction>(list, "ImportBusRules", QStringLiteral("Import Business Rules"),
                                         QStringLiteral("Import Business Rules"));
    ExportBusRules = makeAction<TAction>(list, "ExportBusRules", QStringLiteral("Export Business Rules"),
                                         QStringLiteral("Export Business Rules"));
    ImportData =
        makeAction<TAction>(list, "ImportData", QStringLiteral("Import"), QStringLiteral("Import data"));
    ExportData = makeAction<TAction>(list, "ExportData", QStringLiteral("Export"), QStringLiteral("Export"));
    MaintenanceSQL = makeAction<TAction>(list, "MaintenanceSQL", QStringLiteral("Maintenance"),
                                         QStringLiteral("Maintenance"));
    Preferences = makeAction<TAction>(list, "Preferences", QStringLiteral("Preferences"),
                                      QStringLiteral("Preferences"));
    AdvancedLogin = makeAction<TAction>(list, "AdvancedLogin", QStringLiteral("Advanced Login"),
                                        QStringLiteral("Advanced Login"));
    LabelsEdit =
        makeAction<TAction>(list, "LabelsEdit", QStringLiteral("Edit Labels"), QStringLiteral("Labels edit"));
    actTagAll = makeAction<TAction>(list, "actTagAll", QStringLiteral("Tag"), QStringLiteral("Tag"));
    actTagAll->SetTag(-1);
    actUnTagAll =
        makeAction<TAction>(list, "actUnTagAll", QStringLiteral("Un-Tag All"), QStringLiteral("Un-Tag All"));
    actUnTagAll->SetTag(0);

    if (cvGlyfs) {
        cvDbActionList1->SetImages(cvGlyfs->cvImageListS());
        cvDbActionList2->SetImages(cvGlyfs->cvImageListS());
        // Captions that name no picture of their own.
        const std::pair<TAction*, const char*> pictures[] = {
            {DataSetPrior1, "DB1_PREVIOUS_SQUARE"},
            {DataSetCancel1, "DB1_CANCEL_SQUARE"},
            {cvDuplicateRecordAction1, "COM_COPY_CLIPBOARD"},
            // By caption alone these would find the first picture whose name holds "DELETE" or
            // "EDIT", a funnel; the record pictures the editors show are meant.
            {cvDataSetDelete1, "DB1_DELETE"},
            {DataSetEdit1, "DB1_EDIT"},
            {cvaneDataSetFilter1, "CVY_FILTER_DELETE"},
            {HelpAction1, "CO1_HELP"},
            {Mail_All, "CVY_MAIL_TICK_ALL"},
            {SMS_All, "CO2_TELEPHONE"},
            {QueryClear, "CVY_FILTER_DELETE"},
            {Mail_Current, "COM_MAIL"},
        };
        for (const auto& [action, name] : pictures)
            if (const int index = cvGlyfs->cvImageListS()->FindBitmap(QString::fromLatin1(name)); index >= 0)
                action->SetImageIndex(index);
    }
}

void TContactForm::makeToolBars() {
    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    NavToolbar = new TToolBar(ControlBar1);
    NavToolbar->setObjectName(QStringLiteral("NavToolbar"));
    QueryToolbar = new TToolBar(ControlBar1);
    QueryToolbar->setObjectName(QStringLiteral("QueryToolbar"));
    Modal = new TToolBar(ControlBar1);
    Modal->setObjectName(QStringLiteral("Modal"));
    Modal->hide();
    for (TToolBar* bar : {NavToolbar, QueryToolbar}) {
        bar->SetButtonSize(31, 30);
        if (cvGlyfs) {
            bar->SetImages(cvGlyfs->cvImageListS());
            bar->SetHotImages(cvGlyfs->cvImageListH());
            bar->SetDisabledImages(cvGlyfs->cvImageListD());
        }
    }

    ToolButton22 = new TToolButton(NavToolbar);
    ToolButton22->setObjectName(QStringLiteral("ToolButton22"));
    ToolButton22->SetHint(QStringLiteral("Close"));
    if (cvGlyfs)
        ToolButton22->SetImageIndex(cvGlyfs->cvImageListS()->FindBitmap(QStringLiteral("CO1_EXIT")));
    addSeparator(NavToolbar);
    addButton(NavToolbar, DataSetFirst1, "FirstButton");
    addButton(NavToolbar, DataSetPrior1, "PriorButton");
    addButton(NavToolbar, DataSetNext1, "NextButton");
    addButton(NavToolbar, DataSetLast1, "LastButton");
    addSeparator(NavToolbar);
    addButton(NavToolbar, DataSetInsert1, "InsertButton");
    addButton(NavToolbar, cvDuplicateRecordAction1, "DuplicateButton");
    addButton(NavToolbar, cvDataSetDelete1, "DeleteButton");
    addButton(NavToolbar, DataSetEdit1, "EditButton");
    addButton(NavToolbar, DataSetCancel1, "CancelButton");
    addButton(NavToolbar, DataSetPost1, "PostButton");
    addButton(NavToolbar, DataSetRefresh1, "RefreshButton");
    addSeparator(NavToolbar);
    addButton(NavToolbar, cvaneDataSetFilter1, "QuickFilterClearButton");
    LMDEdit1 = new TEdit(NavToolbar);
    LMDEdit1->setObjectName(QStringLiteral("LMDEdit1"));
    LMDEdit1->setFixedSize(150, 24);
    LMDEdit1->setPlaceholderText(QStringLiteral("Quick search"));
    cvaneDataSetFilter1->SetFilterCtrl(LMDEdit1);
    addSeparator(NavToolbar);
    addButton(NavToolbar, HelpAction1, "HelpButton");

    addButton(QueryToolbar, Mail_All, "EmailAllButton");
    addButton(QueryToolbar, SMS_All, "SMSAllButton");
    addSeparator(QueryToolbar);
    addButton(QueryToolbar, QueryClear, "QueryClearButton");
    QueryFilterComboBox = new TLMDComboBox(QueryToolbar);
    QueryFilterComboBox->setObjectName(QStringLiteral("QueryFilterComboBox"));
    QueryFilterComboBox->setMaxVisibleItems(36);
    TApplication::SetHintOf(QueryFilterComboBox,
                            QStringLiteral("Filter category|Select a filter category from "
                                           "the list to limit the filter selection"));
    QueryComboBox = new TLMDComboBox(QueryToolbar);
    QueryComboBox->setObjectName(QStringLiteral("QueryComboBox"));
    QueryComboBox->installEventFilter(this); // Ctrl+Shift+Q (eventFilter)
    QueryComboBox->setMaxVisibleItems(36);
    for (TLMDComboBox* box : {QueryFilterComboBox, QueryComboBox})
        box->setFixedHeight(24);
    // Both bars fit one row of the window's first size; a narrower window wraps the filter
    // bar below the other (TControlBar).
    QueryFilterComboBox->setFixedWidth(110);
    QueryComboBox->setFixedWidth(200);

    NavToolbar->Realign();
    QueryToolbar->Realign();
    NavToolbar->setFixedSize(NavToolbar->sizeHint());
    QueryToolbar->setFixedSize(QueryToolbar->sizeHint());
    ControlBar1->MoveBand(NavToolbar, 0, 0);
    ControlBar1->MoveBand(QueryToolbar, NavToolbar->width() + 4, 0);
    AddControlBar(ControlBar1);
}

void TContactForm::makeEditor() {
    ScrollBox1 = new QScrollArea(ClientArea());
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFixedHeight(262);
    // The editor area is at least as large as its controls (a narrower window scrolls it) and
    // takes the window's width beyond that: the notes and the postal address widen with it.
    ScrollBox1->setWidgetResizable(true);
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("EditorArea"));
    area->setMinimumSize(kEditorAreaWidth, 254);
    area->resize(kEditorAreaWidth, 254);
    area->installEventFilter(this);
    ScrollBox1->setWidget(area);
    TDataSource* contact = dmCR->dstContact;

    const auto edit = [&](TcvDBEdit*& target, const char* name, const char* field, const QString& caption,
                          int left, int top, int width) {
        target = new TcvDBEdit(area);
        target->SetName(QString::fromLatin1(name));
        target->SetDataSource(contact);
        target->SetDataField(QString::fromLatin1(field));
        target->EditLabel()->SetCaption(caption);
        target->SetBounds(left, top, width, 22);
    };
    const auto salute = [&](TcvDBComboBox*& target, const char* name, const char* field, int left, int top) {
        target = new TcvDBComboBox(area);
        target->SetName(QString::fromLatin1(name));
        target->SetDataSource(contact);
        target->SetDataField(QString::fromLatin1(field));
        target->SetItems(salutations);
        target->EditLabel()->SetCaption(QStringLiteral("SALUTE"));
        target->SetBounds(left, top, 64, 22);
    };
    const auto button = [&](const char* name, const QString& caption, int left, int top, int width) {
        auto* b = new TButton(area);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(caption);
        b->setGeometry(left, top, width, 24);
        return b;
    };

    salute(SaluteDBComboBox, "SaluteDBComboBox", "SALUTE", 8, 20);
    edit(FirstnameEdit, "FirstnameEdit", "FIRSTNAME", QStringLiteral("FIRSTNAME"), 80, 20, 130);
    edit(SurnameEdit, "SurnameEdit", "SURNAME", QStringLiteral("SURNAME"), 218, 20, 150);
    edit(CompanyEdit, "CompanyEdit", "COMPANY", QStringLiteral("COMPANY"), 376, 20, 250);
    edit(AddressEdit, "AddressEdit", "ADDRESS", QStringLiteral("ADDRESS"), 8, 64, 250);
    edit(SuburbEdit, "SuburbEdit", "SUBURB", QStringLiteral("SUBURB"), 266, 64, 130);
    edit(CityEdit, "CityEdit", "CITY", QStringLiteral("CITY"), 404, 64, 120);
    edit(StateEdit, "StateEdit", "STATE", QStringLiteral("STATE"), 532, 64, 94);
    edit(PostcodeEdit, "PostcodeEdit", "POSTCODE", QStringLiteral("POSTCODE"), 8, 108, 80);
    edit(CountryEdit, "CountryEdit", "COUNTRY", QStringLiteral("COUNTRY"), 96, 108, 130);
    edit(PhoneEdit, "PhoneEdit", "PHONE", QStringLiteral("PHONE"), 234, 108, 124);
    edit(AltPhoneEdit, "AltPhoneEdit", "ALTERNATE_PHONE", QStringLiteral("ALT PHONE"), 366, 108, 124);
    edit(FaxEdit, "FaxEdit", "FAX", QStringLiteral("FAX"), 498, 108, 128);
    edit(MobileEdit, "MobileEdit", "MOBILE", QStringLiteral("MOBILE"), 8, 152, 150);
    SendSingleSMSBtn = button("SendSingleSMSBtn", QStringLiteral("SMS"), 162, 151, 50);
    edit(EmailEdit, "EmailEdit", "EMAIL", QStringLiteral("E-MAIL"), 220, 152, 190);
    EmailCurrentBtn = button("EmailCurrentBtn", QStringLiteral("Mail"), 414, 151, 50);
    edit(InternetEdit, "InternetEdit", "INTERNET", QStringLiteral("INTERNET"), 472, 152, 154);
    LaunchURLbtn = button("LaunchURLbtn", QStringLiteral("Go"), 630, 151, 40);
    salute(Salute1DBComboBox, "Salute1DBComboBox", "SALUTE1", 8, 196);
    edit(Firstname1Edit, "Firstname1Edit", "FIRSTNAME1", QStringLiteral("FIRSTNAME"), 80, 196, 130);
    edit(Surname1Edit, "Surname1Edit", "SURNAME1", QStringLiteral("SURNAME"), 218, 196, 150);
    TagAllBtn = button("TagAllBtn", QStringLiteral("Tag"), 470, 195, 74);
    UnTagAllBtn = button("UnTagAllBtn", QStringLiteral("Un-Tag All"), 552, 195, 74);

    KeywordsMemo = new TcvDBMemo(area);
    KeywordsMemo->SetName(QStringLiteral("KeywordsMemo"));
    KeywordsMemo->SetDataSource(contact);
    KeywordsMemo->SetDataField(QStringLiteral("NOTES"));
    KeywordsMemo->EditLabel()->SetCaption(QStringLiteral("NOTES"));
    KeywordsMemo->SetBounds(690, 20, 330, 110);
    TagCheck = new TDBCheckBox(area);
    TagCheck->setObjectName(QStringLiteral("TagCheck"));
    TagCheck->SetCaption(QStringLiteral("TAG"));
    TagCheck->SetDataSource(contact);
    TagCheck->SetDataField(QStringLiteral("USER_TAG"));
    TagCheck->setGeometry(380, 196, 80, 22);
    AltPostalCheck = new TDBCheckBox(area);
    AltPostalCheck->setObjectName(QStringLiteral("AltPostalCheck"));
    AltPostalCheck->SetCaption(QStringLiteral("POSTAL ADDRESS"));
    AltPostalCheck->SetDataSource(contact);
    AltPostalCheck->SetDataField(QStringLiteral("MANUAL_POSTAL_ADDRESS"));
    AltPostalCheck->setGeometry(690, 136, 200, 20);
    AltPostalMemo = new TcvDBMemo(area);
    AltPostalMemo->SetName(QStringLiteral("AltPostalMemo"));
    AltPostalMemo->SetDataSource(contact);
    AltPostalMemo->SetDataField(QStringLiteral("POSTAL_ADDRESS"));
    AltPostalMemo->SetLabelPosition(lpBelow);
    AltPostalMemo->EditLabel()->hide();
    AltPostalMemo->SetBounds(690, 158, 330, 88);

    LabelRichEdit = new TDBWPRichText(area);
    LabelRichEdit->setObjectName(QStringLiteral("LabelRichEdit"));
    LabelRichEdit->hide();
    WPRichText1 = new TRichTextDocument(this);
    WPRichText1->setObjectName(QStringLiteral("WPRichText1"));
}

TMenuItem* TContactForm::addMenuItem(TMenuItem* parent, const char* name, const QString& caption,
                                     TAction* action) {
    auto* item = new TMenuItem(this);
    item->SetName(QString::fromLatin1(name));
    if (action)
        item->SetAction(action);
    else
        item->SetCaption(caption);
    parent->Add(item);
    return item;
}

void TContactForm::makeMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName(QStringLiteral("MainMenu1"));
    TMenuItem* root = MainMenu1->Items();
    File1 = addMenuItem(root, "File1", QStringLiteral("&File"));
    Exit1 = addMenuItem(File1, "Exit1", QString(), actClose);
    Exit1->OnClick = nullptr;
    Edit1 = addMenuItem(root, "Edit1", QStringLiteral("&Edit"));
    addMenuItem(Edit1, "Insert1", QString(), DataSetInsert1);
    addMenuItem(Edit1, "Duplicate1", QString(), cvDuplicateRecordAction1);
    addMenuItem(Edit1, "Delete1", QString(), cvDataSetDelete1);
    addMenuItem(Edit1, "N1", QStringLiteral("-"));
    addMenuItem(Edit1, "First1", QString(), DataSetFirst1);
    addMenuItem(Edit1, "Prior1", QString(), DataSetPrior1);
    addMenuItem(Edit1, "Next1", QString(), DataSetNext1);
    addMenuItem(Edit1, "Last1", QString(), DataSetLast1);
    Tools1 = addMenuItem(root, "Tools1", QStringLiteral("&Tools"));
    addMenuItem(Tools1, "Preferences1", QString(), Preferences);
    addMenuItem(Tools1, "Import1", QString(), ImportData);
    addMenuItem(Tools1, "Export1", QString(), ExportData);
    addMenuItem(Tools1, "Maintenance1", QString(), MaintenanceSQL);
    addMenuItem(Tools1, "N2", QStringLiteral("-"));
    addMenuItem(Tools1, "AdvancedLogin1", QString(), AdvancedLogin);
    PrivateDatabase1 = addMenuItem(Tools1, "PrivateDatabase1", QStringLiteral("Private Database"));
    PrintMenu = addMenuItem(root, "PrintMenu", QStringLiteral("&Print"));
    TMenuItem* setup = addMenuItem(PrintMenu, "LabelSetup1", QString(), LabelsEdit);
    setup->SetCaption(QStringLiteral("Setup"));
    Setup1 = addMenuItem(root, "Setup1", QStringLiteral("&Setup"));
    addMenuItem(Setup1, "FilterEdit1", QString(), QueryEdit);
    addMenuItem(Setup1, "FieldExpressions1", QString(), EditFieldExpressions);
    addMenuItem(Setup1, "AddressFormats1", QString(), EditAddressFormat);
    addMenuItem(Setup1, "TemplateEditor1", QString(), KeywordsEditor);
    addMenuItem(Setup1, "N3", QStringLiteral("-"));
    addMenuItem(Setup1, "ImportBusinessRules1", QString(), ImportBusRules);
    addMenuItem(Setup1, "ExportBusinessRules1", QString(), ExportBusRules);
    Help1 = addMenuItem(root, "Help1", QStringLiteral("&Help"));
    SampleDatabase1 = addMenuItem(Help1, "SampleDatabase1", QStringLiteral("Sample Database"));
    About1 = addMenuItem(Help1, "About1", QStringLiteral("About"));
    SMSLog1 = addMenuItem(Help1, "SMSLog1", QStringLiteral("SMS Log..."));
    Exit1->SetCaption(QStringLiteral("Exit.."));
    SetMenu(MainMenu1);
}

void TContactForm::assignHelpContexts() {
    for (const ContextEntry& entry : contexts) {
        QObject* component = FindComponent(this, QString::fromLatin1(entry.name));
        if (auto* action = qobject_cast<TAction*>(component))
            action->SetHelpContext(entry.context);
        else if (auto* item = qobject_cast<TMenuItem*>(component))
            item->SetHelpContext(entry.context);
        else if (component)
            SetHelpContextOf(component, entry.context);
    }
}

void TContactForm::bindHandlers() {
    const auto bind = [this](TAction* action, void (TContactForm::*handler)(QObject*)) {
        action->OnExecute = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    const auto click = [this](TMenuItem* item, void (TContactForm::*handler)(QObject*)) {
        item->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    const auto press = [this](TButton* button, void (TContactForm::*handler)(QObject*)) {
        button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(DataSetRefresh1, &TContactForm::DataSetRefresh1Execute);
    bind(HelpAction1, &TContactForm::HelpAction1Execute);
    bind(QueryClear, &TContactForm::QueryClearExecute);
    bind(QueryEdit, &TContactForm::QueryEditExecute);
    bind(EditFieldExpressions, &TContactForm::EditFieldExpressionsExecute);
    bind(EditAddressFormat, &TContactForm::EditAddressFormatExecute);
    bind(KeywordsEditor, &TContactForm::KeywordsEditorExecute);
    bind(ImportBusRules, &TContactForm::ImportBusRulesExecute);
    bind(ExportBusRules, &TContactForm::ExportBusRulesExecute);
    bind(ImportData, &TContactForm::ImportDataExecute);
    bind(ExportData, &TContactForm::ExportDataExecute);
    bind(MaintenanceSQL, &TContactForm::MaintenanceSQLExecute);
    bind(Preferences, &TContactForm::PreferencesExecute);
    bind(AdvancedLogin, &TContactForm::AdvancedLoginExecute);
    bind(LabelsEdit, &TContactForm::LabelsEditExecute);
    bind(Mail_All, &TContactForm::Mail_AllExecute);
    bind(Mail_Current, &TContactForm::Mail_CurrentExecute);
    LMDMapiSendMail1.OnRefused = [](const QString& reason) { Applog->Add(QStringLiteral("E-mail"), reason); };
    bind(SMS_All, &TContactForm::SMS_AllExecute);
    bind(actTagAll, &TContactForm::actTagUnTagAllExecute);
    bind(actUnTagAll, &TContactForm::actTagUnTagAllExecute);
    click(PrivateDatabase1, &TContactForm::PrivateDatabase1Click);
    click(SampleDatabase1, &TContactForm::SampleDatabase1Click);
    click(About1, &TContactForm::About1Click);
    click(SMSLog1, &TContactForm::SMSLog1Click);
    click(PrintMenu, &TContactForm::LoadLabelMenus);
    press(SendSingleSMSBtn, &TContactForm::SendSingleSMSBtnClick);
    press(LaunchURLbtn, &TContactForm::LaunchURLbtnClick);
    EmailCurrentBtn->OnClick = [this](QObject*) { Mail_Current->Execute(); };
    TagAllBtn->OnClick = [this](QObject*) { actTagAll->Execute(); };
    UnTagAllBtn->OnClick = [this](QObject*) { actUnTagAll->Execute(); };
    ToolButton22->OnClick = [this](QObject* sender) { ToolButton22Click(sender); };

    QueryComboBox->OnDropDown = [this](QObject* sender) { QueryComboBoxEnter(sender); };
    QueryComboBox->OnChange = [this](QObject* sender) { QueryComboBoxChange(sender); };
    QueryFilterComboBox->OnDropDown = [this](QObject* sender) { QueryFilterComboBoxDropDown(sender); };
    QueryFilterComboBox->OnChange = [this](QObject* sender) { QueryFilterComboBoxChange(sender); };

    DataSource1->OnDataChange = [this](QObject* sender, TField* field) {
        DataSource1DataChange(sender, field);
    };
    DataSource2->OnStateChange = [this](QObject* sender) { DataSource2StateChange(sender); };
    DataSource2->OnDataChange = [this](QObject*, TField*) {
        updateContactButtons();
        ManualPostalCheckClick(AltPostalCheck);
    };
    MobileEdit->OnChange = [this](QObject* sender) { MobileEditChange(sender); };
    InternetEdit->OnChange = [this](QObject* sender) { InternetEditChange(sender); };
    EmailEdit->OnChange = [this](QObject* sender) { EmailEditChange(sender); };
    AltPostalCheck->OnClick = [this](QObject* sender) { ManualPostalCheckClick(sender); };
    for (TcvDBEdit* name : {FirstnameEdit, SurnameEdit, CompanyEdit, AddressEdit, SuburbEdit, CityEdit,
                            StateEdit, CountryEdit, Firstname1Edit, Surname1Edit})
        name->OnChange = [this](QObject* sender) { AutoCapitalize(sender); };

    OnShow = [this](QObject* sender) { FormShow(sender); };
    OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

// ---- life cycle ----------------------------------------------------------------------------

void TContactForm::FormCreate(QObject* Sender) {
    // The base window's borders, hint switch, fonts and key preview come first.
    TcvSmartFrmOf<TMainForm>::FormCreate(Sender);
    // The databases open once the splash has gone.
    {
        auto splash = std::make_unique<TProgramSplash>();
        ProgramSplash = splash.get();
        splash->ShowModal();
        dmCR->OpenAllDatasets();
    }
    // The caption says where the open contact database is, so that nobody types the office's
    // contacts into a private database unawares; switching to the private or sample database adds
    // to it.
    if (const QString location = dmCR->NexusConMgr->DatabaseLocation(); !location.isEmpty())
        SetCaption(Caption() + QStringLiteral(" - ") + location);
    Applog->Add(formCategory, QStringLiteral("Contact database: ") + dmCR->NexusConMgr->DatabaseLocation());
    ContactFormCaption = Caption();
    // Hints shown or not as the user last chose.
    GShowHint = settings().Boolean(Settings::ShowHints);
    SetShowHint(GShowHint);
    // Every control's hint and help context from the help tables.
    Applog->Add(formCategory, QStringLiteral("About to load help data..."));
    dmCR->UpdateFormHints(this);
    Applog->Add(formCategory, QStringLiteral("Help data loaded!"));
    // The notes wrap at the window's edge unless the user turned wrapping off.
    KeywordsMemo->setLineWrapMode(settings().Boolean(Settings::KeywordsWordWrap) ? QPlainTextEdit::WidgetWidth
                                                                                 : QPlainTextEdit::NoWrap);
    // The status bar shows the current hint; Ctrl+Shift+F12 opens the help assistant on it.
    StatusBar1->OnHint = [](QObject* sender) { dmCR->StatusBar1Hint(sender); };
    OnKeyDown = [](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        dmCR->FormKeyDown(sender, key, shift);
    };
    // The fields the quick filter searches, as the user last chose them.
    const QString fields = settings()
                               .StoredText(Settings::FilterFields)
                               .value_or(CommaText(cvaneDataSetFilter1->FilterFields()));
    cvaneDataSetFilter1->SetFilterFields(SplitCommaText(fields));
    // With capitalization on, e-mail and web addresses are kept in lower case as typed.
    if (settings().Boolean(Settings::AutoCapitalize))
        for (TcvDBEdit* edit : {EmailEdit, InternetEdit})
            edit->setValidator(new LowerCaseValidator(edit));
    // The captions take the size of their text in the window's font.
    for (TcvBoundLabel* label : ScrollBox1->widget()->findChildren<TcvBoundLabel*>())
        label->adjustSize();
}

void TContactForm::LoadRegistryData() {
    const int rows = settings().Integer(Settings::FilterDropdownHeight);
    QueryComboBox->setMaxVisibleItems(rows);
    QueryComboBox->SetMaxLength(settings().Integer(Settings::FilterSelectWidth));
    QueryFilterComboBox->setMaxVisibleItems(rows);
    QueryFilterComboBox->SetMaxLength(settings().Integer(Settings::FilterCatWidth));
}

void TContactForm::EditorAreaResize() {
    // The right-hand column (notes, postal address) takes whatever the area has beyond the
    // width its controls were laid out for.
    if (!KeywordsMemo || !AltPostalMemo)
        return; // still being made
    const int extra = std::max(0, ScrollBox1->widget()->width() - kEditorAreaWidth);
    KeywordsMemo->SetBounds(690, 20, 330 + extra, 110);
    AltPostalMemo->SetBounds(690, 158, 330 + extra, 88);
}

void TContactForm::FormShow(QObject*) {
    if (FFirstShown)
        return;
    FFirstShown = true;
    // Drop-down heights and filter box widths as stored.
    LoadRegistryData();
    // Rosterly's main window never runs modally, so the tool bar a modal window shows stays hidden.
    Modal->hide();
    // The postal address memo is editable only while its check box is on.
    ManualPostalCheckClick(AltPostalCheck);
    // The grid's columns as last sized, and the commands the login allows.
    dmCR->SetColumnWidths(SQLGrid);
    ShowSQLGridColumns();
    UpdateUserInterface(dmCR->FAdvancedLogin);
    // The user's default filter (its name matched regardless of case) runs, on its first contact.
    if (dmCR->contactDB->Connected()) {
        const QString wanted = settings().Text(Settings::DefaultFilter);
        QueryComboBoxRefresh();
        const QStringList items = QueryComboBox->Items();
        int index = -1;
        for (int i = 0; i < items.size() && !wanted.isEmpty(); ++i)
            if (items[i].compare(wanted, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        QueryComboBox->SetItemIndex(index);
        QueryComboBoxChange(QueryComboBox);
        if (dmCR->qryContact->Active())
            dmCR->qryContact->First();
    }
    // The tool bars go back where the user left them, each on its row of the control bar.
    for (TToolBar* bar : {NavToolbar, QueryToolbar}) {
        dmCR->cvReg_CU->ReadControlPos(bar);
        ControlBar1->MoveBand(bar, std::max(0, bar->x()),
                              std::max(0, bar->y() / std::max(1, ControlBar1->RowSize())));
    }
}

void TContactForm::FormActivate(QObject*) {
    if (!FFirstShown || FDestroyed)
        return;
    if (dmCR->qryContact->Active())
        dmCR->qryContact->Refresh();
    updateContactButtons();
}

void TContactForm::FormClose(QObject*, TCloseAction& Action) {
    Applog->Add(terminationCategory, QStringLiteral("Contact form closing"));
    if (!GSMSSending)
        return;
    const TModalResult answer = MessageDlg(
        QStringLiteral(
            "Text messages (SMS) are currently being sent. Closing Corvane Rosterly will leave some "
            "messages un-sent.\r\nUn-sent messages will be lost and will NOT resume sending after "
            "opening the application again."),
        mtWarning, Buttons({mbOK, mbCancel}));
    if (answer != mrOk) {
        Action = caNone;
        return;
    }
    FSMSSend->Stop();
}

void TContactForm::FormDestroy(QObject*) {
    if (FDestroyed)
        return;
    FDestroyed = true;
    Applog->Add(terminationCategory, QStringLiteral("Contact form destroy."));
    try {
        dmCR->UpdateColumnWidths(SQLGrid);
        for (TToolBar* bar : {NavToolbar, QueryToolbar})
            dmCR->cvReg_CU->WriteControlPos(bar);
        settings().Write(Settings::KeywordsWordWrap, KeywordsMemo->lineWrapMode() != QPlainTextEdit::NoWrap);
    } catch (const Exception& error) {
        Applog->Add(terminationCategory,
                    QStringLiteral("The window's settings could not be saved: ") + error.Message());
    }
    if (FSMSSend)
        FSMSSend->Close(); // waits for the thread to end
}

void TContactForm::ToolButton22Click(QObject*) {
    Applog->Add(terminationCategory, QStringLiteral("Close button pressed."));
    Close();
    if (!isVisible())
        Application().Terminate();
}

bool TContactForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusBar1 && event->type() == QEvent::Resize)
        StatusBar1Resize(StatusBar1);
    if (ScrollBox1 && watched == ScrollBox1->widget() && event->type() == QEvent::Resize)
        EditorAreaResize();
    if (watched == QueryComboBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        QueryComboBoxKeyDown(QueryComboBox, code, key->modifiers());
    }
    return TcvSmartMainFrm::eventFilter(watched, event);
}

bool TContactForm::event(QEvent* event) {
    const bool handled = TcvSmartMainFrm::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate(this);
    return handled;
}

void TContactForm::resizeEvent(QResizeEvent* event) {
    TcvSmartMainFrm::resizeEvent(event);
    StatusBar1Resize(StatusBar1);
}

// ---- filters and grid ----------------------------------------------------------------------

void TContactForm::QueryComboBoxRefresh() {
    TnxTable* filters = dmCR->tblFilterSQL;
    if (!filters->Active())
        return;
    const QString remembered = QueryComboBox->Text();
    if (QueryFilterComboBox->ItemIndex() >= 0 &&
        dmCR->tblQueryCat->Locate(QStringLiteral("Category"), QueryFilterComboBox->Text())) {
        filters->SetFilter(
            QStringLiteral("CatID=") +
            QString::number(dmCR->tblQueryCat->FieldByName(QStringLiteral("ID"))->AsInteger()));
        filters->SetFiltered(true);
    }
    // The box lists the filters in the order the table keeps them, that of their keys: a
    // filter just inserted stands where the table will have it, not where the editor put it.
    std::vector<std::pair<qint64, QString>> rows;
    filters->DisableControls();
    try {
        const TBookmark place = filters->GetBookmark();
        for (filters->First(); !filters->Eof(); filters->Next())
            rows.emplace_back(filters->FieldByName(QStringLiteral("ID"))->AsInteger(),
                              filters->FieldByName(QStringLiteral("Description"))->AsString());
        filters->SetFiltered(false);
        if (!place.isEmpty() && filters->BookmarkValid(place))
            filters->GotoBookmark(place);
    } catch (...) {
        filters->SetFiltered(false);
        filters->EnableControls();
        throw;
    }
    filters->EnableControls();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList descriptions;
    for (const auto& row : rows)
        descriptions << row.second;
    QueryComboBox->SetItems(descriptions);
    QueryComboBox->SetItemIndex(int(descriptions.indexOf(remembered)));
}

void TContactForm::QueryComboBoxEnter(QObject*) {
    QueryComboBoxRefresh();
}

void TContactForm::clearQuickFilter() {
    if (!LMDEdit1->Text().isEmpty() || dmCR->qryContact->Filtered())
        LMDEdit1->SetText(QString());
}

void TContactForm::QueryComboBoxChange(QObject*) {
    // A new filter starts without the quick filter's text.
    clearQuickFilter();
    // The chosen filter's statement replaces the grid's, once the grid's column widths are stored.
    const QString name = QueryComboBox->Text();
    if (QueryComboBox->ItemIndex() >= 0 &&
        dmCR->tblFilterSQL->Locate(QStringLiteral("Description"), name, loCaseInsensitive)) {
        dmCR->UpdateColumnWidths(SQLGrid);
        ProgMgr->SetText(QStringLiteral("Executing: ") + name);
        ProgMgr->SetMax(0);
        ProgMgr->Start(true);
        struct Stop {
            TcvProgressMgr* progress;
            ~Stop() { progress->Stop(); }
        } stop{ProgMgr};
        const QVariant id = dmCR->tblFilterSQL->FieldByName(QStringLiteral("ID"))->Value();
        dmCR->qryContact->SetSQLText(dmCR->BuildFilterQuery());
        if (dmCR->qryContact->Refresh()) {
            QueryClear->SetEnabled(true);
            FGridFilterID = id;
        }
    }
    // The grid shows the columns of whatever statement it now has.
    ShowSQLGridColumns();
}

void TContactForm::QueryComboBoxKeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift) {
    if (Key == Qt::Key_Q && (Shift & Qt::ControlModifier) && (Shift & Qt::ShiftModifier))
        ShowMessage(dmCR->qryContact->SQLText());
}

void TContactForm::QueryFilterComboBoxDropDown(QObject*) {
    TnxTable* categories = dmCR->tblQueryCat;
    if (!categories->Active())
        return;
    const QString previous = QueryFilterComboBox->Text();
    QStringList names;
    for (categories->First(); !categories->Eof(); categories->Next())
        names << categories->FieldByName(QStringLiteral("Category"))->AsString();
    QueryFilterComboBox->SetItems(names);
    QueryFilterComboBox->SetItemIndex(int(names.indexOf(previous)));
}

void TContactForm::QueryFilterComboBoxChange(QObject*) {
    try {
        if (!dmCR->tblQueryCat->Locate(QStringLiteral("Category"), QueryFilterComboBox->Text()))
            return;
        dmCR->tblFilterSQL->SetFilter(
            QStringLiteral("CatID=") +
            QString::number(dmCR->tblQueryCat->FieldByName(QStringLiteral("ID"))->AsInteger()));
        dmCR->tblFilterSQL->SetFiltered(true);
        QueryComboBox->SetItemIndex(-1);
    } catch (const Exception& error) {
        ShowMessage(error.Message());
    }
}

void TContactForm::QueryClearExecute(QObject*) {
    dmCR->UpdateColumnWidths(SQLGrid);
    dmCR->qryContact->OpenDefaultSQL();
    FGridFilterID = QVariant();
    QueryClear->SetEnabled(false);
    QueryComboBox->SetItemIndex(-1);
    QueryFilterComboBox->SetItemIndex(-1);
    dmCR->tblFilterSQL->SetFiltered(false);
    ShowSQLGridColumns();
}

void TContactForm::ShowSQLGridColumns() {
    if (!dmCR->contactDB->Connected())
        return;
    TcvnxQuery* grid = dmCR->qryContact;
    grid->DisableControls();
    struct Enable {
        TDataSet* dataSet;
        ~Enable() { dataSet->EnableControls(); }
    } enable{grid};
    {
        // The grid takes its new columns in one step rather than once per column.
        TDBGridColumns& columns = SQLGrid->Columns();
        columns.BeginUpdate();
        struct EndUpdate {
            TDBGridColumns& columns;
            ~EndUpdate() { columns.EndUpdate(); }
        } endUpdate{columns};
        columns.Clear();
        if (grid->Active())
            for (int i = 0; i < grid->FieldCount(); ++i) {
                TField* field = grid->Fields(i);
                if (AsciiUpper(field->FieldName()) == QLatin1String("SEQNO"))
                    continue;
                TColumn* column = columns.Add();
                column->SetFieldName(field->FieldName());
                column->SetTitleCaption(Capitalize(field->FieldName()));
            }
    }
    dmCR->SetColumnWidths(SQLGrid);
}

void TContactForm::DataSetRefresh1Execute(QObject*) {
    dmCR->tblContact->Refresh();
    if (!dmCR->qryContact->IsDefaultSQL()) {
        dmCR->qryContact->SetSQLText(dmCR->BuildFilterQuery());
        FGridFilterID = dmCR->tblFilterSQL->FieldByName(QStringLiteral("ID"))->Value();
    }
    dmCR->qryContact->Refresh();
    ShowSQLGridColumns();
}

void TContactForm::DataSource1DataChange(QObject*, TField*) {
    TcvnxQuery* grid = dmCR->qryContact;
    if (!grid->Active()) {
        StatusBar1->Panels()[1]->SetText(QString());
        return;
    }
    const QString position = QStringLiteral(" ") + QString::number(grid->RecNo()) + QStringLiteral("  of  ");
    if (grid->RecordCountKnown()) {
        StatusBar1->Panels()[1]->SetText(position + QString::number(grid->RecordCount()));
        return;
    }
    // Counting a large grid's rows takes the engine longer than its first screen: the grid is
    // painted first and the count follows as soon as the window is idle.
    StatusBar1->Panels()[1]->SetText(position);
    if (FCountPending)
        return;
    FCountPending = true;
    QTimer::singleShot(0, this, [this] {
        FCountPending = false;
        if (FDestroyed || !dmCR || !dmCR->qryContact->Active())
            return;
        try {
            dmCR->qryContact->RecordCount();
        } catch (const Exception&) {
            return; // the link went: the counter keeps the position alone
        }
        DataSource1DataChange(DataSource1, nullptr);
    });
}

void TContactForm::StatusBar1Resize(QObject*) {
    if (StatusBar1->Panels().Count() < 3)
        return;
    StatusBar1->Panels()[0]->SetWidth(std::max(0, StatusBar1->width() - StatusBar1->Panels()[1]->Width() -
                                                      StatusBar1->Panels()[2]->Width()));
}

void TContactForm::DataSource2StateChange(QObject*) {
    if (dmCR->tblContact->State() == dsInsert && !dmCR->tblContact->Filtered())
        SaluteDBComboBox->setFocus();
}

void TContactForm::actTagUnTagAllExecute(QObject* Sender) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::TagUnTagRecords))
        return;
    // The count asked about is the count that changes: the quick filter goes first, as it does
    // when a filter is chosen.
    clearQuickFilter();
    const QString count = QStringLiteral("Record count: ") +
                          QString::number(dmCR->qryContact->Active() ? dmCR->qryContact->RecordCount() : 0);
    const QString details = QueryComboBox->Text().isEmpty()
                                ? count
                                : QStringLiteral("[") + QueryComboBox->Text() + QStringLiteral("]\r") + count;
    const bool tag = Sender == actTagAll;
    const QString question = tag ? QStringLiteral("TAG all records in the currently filtered set?")
                                 : QStringLiteral("UN-TAG all records in the currently filtered set?");
    if (MessageDlg(question + QStringLiteral("\r\r") + details, mtConfirmation, Buttons({mbOK, mbCancel})) ==
        mrOk)
        dmCR->TagUnTagFilteredData(tag);
}

// ---- editor --------------------------------------------------------------------------------

void TContactForm::updateContactButtons() {
    MobileEditChange(MobileEdit);
    InternetEditChange(InternetEdit);
    EmailEditChange(EmailEdit);
}

void TContactForm::MobileEditChange(QObject*) {
    SendSingleSMSBtn->setEnabled(!MobileEdit->Text().isEmpty() && !GSMSSending);
}

void TContactForm::InternetEditChange(QObject*) {
    LaunchURLbtn->setEnabled(!InternetEdit->Text().isEmpty());
}

void TContactForm::EmailEditChange(QObject*) {
    EmailCurrentBtn->setEnabled(!EmailEdit->Text().isEmpty());
}

void TContactForm::LaunchURLbtnClick(QObject*) {
    // Only web addresses open, through the desktop's opener: never a program or a file.
    QString text = InternetEdit->Text().trimmed();
    if (text.isEmpty())
        return;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        MessageDlg(QStringLiteral("\"%1\" is not a web address.").arg(InternetEdit->Text()), mtWarning,
                   Buttons({mbOK}));
        return;
    }
    QDesktopServices::openUrl(url);
}

void TContactForm::ManualPostalCheckClick(QObject*) {
    const bool manual = AltPostalCheck->isChecked();
    QPalette colours = AltPostalMemo->palette();
    colours.setColor(QPalette::Base,
                     manual ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    AltPostalMemo->setPalette(colours);
    AltPostalMemo->SetReadOnly(!manual);
}

void TContactForm::AutoCapitalize(QObject* Sender) {
    auto* edit = qobject_cast<TcvDBEdit*>(Sender);
    const TDataSetState state = dmCR->tblContact->State();
    if (!edit || (state != dsEdit && state != dsInsert) || !settings().Boolean(Settings::AutoCapitalize))
        return;
    const QString capitalised = Capitalize(edit->Text());
    if (capitalised == edit->Text())
        return;
    TNotifyEvent handler = std::move(edit->OnChange);
    edit->OnChange = nullptr;
    const int caret = edit->cursorPosition();
    edit->SetText(capitalised);
    edit->setCursorPosition(caret);
    edit->OnChange = std::move(handler);
}

void TContactForm::HelpAction1Execute(QObject*) {
    dmCR->CallHelpDoc(Tag());
}

// ---- the commands of the menus and tool bars -----------------------------------------------
// Each command checks the user's right to its feature where it has one, then hands the work to
// the module that does it.

void TContactForm::Mail_AllExecute(QObject*) {
    FMailSend->MailAll();
}
void TContactForm::Mail_CurrentExecute(QObject*) {
    FMailSend->MailCurrent();
}
QString TContactForm::ConditionEmail(const QString& Text) {
    return ContactMail::ConditionEmail(Text);
}
void TContactForm::LMDMapiSendMail1EndSendMail(QObject*) {
    FMailSend->MessageTaken();
}
void TContactForm::SMS_AllExecute(QObject* Sender) {
    SMSSendProcess(Sender, 100);
}
void TContactForm::SendSingleSMSBtnClick(QObject* Sender) {
    SMSSendProcess(Sender, 0);
}
void TContactForm::SMSLog1Click(QObject*) {
    FSMSSend->ShowLog();
}
void TContactForm::LabelsEditExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::PrintSetup))
        return;
    ShowLabelDesigner(this);
}
void TContactForm::ImportDataExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::Import))
        return;
    ImportContactData(this, *dmCR, ProgMgr, [](int Document) { dmCR->CallHelpDoc(Document); });
}
void TContactForm::ExportDataExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::Export))
        return;
    ExportContactData(this, *dmCR, QueryComboBox->Text());
}
void TContactForm::MaintenanceSQLExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::Maintenance))
        return;
    MaintenanceExecute(*dmCR, this);
}
void TContactForm::PreferencesExecute(QObject*) {
    PreferencesEditExecute(*dmCR, cvaneDataSetFilter1->FilterFields(),
                           [this](const TPreferenceSettings& settings) { ApplyPreferences(settings); });
}

void TContactForm::ApplyPreferences(const TPreferenceSettings& Settings) {
    // The drop-down heights and the filter box widths just chosen.
    LoadRegistryData();
    QueryFilterComboBox->SetMaxLength(Settings.FilterCatWidth);
    QueryComboBox->SetMaxLength(Settings.FilterSelectWidth);
    // Hints on or off, and every control formatted again.
    SetGlobalShowHint(Settings.ShowHints);
    SetShowHint(GetGlobalShowHint());
    FormatFormControls();
    // Whether typing in a contact's controls starts editing.
    dmCR->SetAutoEdit(Settings.AutoEdit);
    // Lower case for e-mail and web addresses follows capitalization.
    for (TcvDBEdit* edit : {EmailEdit, InternetEdit}) {
        const QValidator* old = edit->validator();
        if (Settings.AutoCapitalize && !old)
            edit->setValidator(new LowerCaseValidator(edit));
        else if (!Settings.AutoCapitalize && old) {
            edit->setValidator(nullptr);
            delete old;
        }
    }
    // The fields the quick filter searches.
    cvaneDataSetFilter1->SetFilterFields(TPreferenceSettings::FilterFieldList(Settings.FilterFields));
}
void TContactForm::QueryEditExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::FilterEditor))
        return;
    ShowQueryEditor(this, QueryComboBox->Text());
    QueryComboBoxRefresh();
}
void TContactForm::EditFieldExpressionsExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::ExpressionsEditor))
        return;
    ShowExpressionsEditor(this);
}
void TContactForm::EditAddressFormatExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::AddressFormatEditing))
        return;
    ShowAddressFormatEditor(this);
}
void TContactForm::KeywordsEditorExecute(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::TemplateEditor))
        return;
    ShowTemplateEditor(this);
}
void TContactForm::ImportBusRulesExecute(QObject*) {
    ::ImportBusRules(*dmCR, this, ProgMgr);
}
void TContactForm::ExportBusRulesExecute(QObject*) {
    ::ExportBusRules(*dmCR);
}
void TContactForm::AdvancedLoginExecute(QObject*) {
    TdmCR& dm = *dmCR;
    if (PrivateDatabase1->Checked()) {
        Applog->Add(advancedCategory,
                    QStringLiteral("Advanced Login refused: the private database is open."));
        return;
    }
    if (dm.FAdvancedLogin) {
        dm.FAdvancedLogin = false;
    } else if (!dm.FAdminIni->Loaded()) {
        // The password of this database is unknown: never open advanced mode on a guess.
        MessageDlg(QStringLiteral("The administration settings of this database could not be read, so "
                                  "advanced mode cannot be switched on."),
                   mtError, Buttons({mbOK}));
    } else {
        const QString stored = AdminPassword::Stored(*dm.FAdminIni);
        if (!AdminPassword::IsSet(stored)) {
            dm.FAdvancedLogin = true;
        } else {
            QString typed;
            if (!Dialogs().InputQuery(QStringLiteral("Advanced Login"),
                                      QStringLiteral("Enter Advanced Login Password"), typed, true))
                return;
            if (AdminPassword::Verify(stored, typed)) {
                dm.FAdvancedLogin = true;
                if (AdminPassword::NeedsUpgrade(stored)) {
                    try {
                        AdminPassword::UpgradeClearValue(*dm.FAdminIni, typed);
                    } catch (const Exception& error) {
                        Applog->Add(
                            advancedCategory,
                            QStringLiteral("The password could not be stored in its protected form: ") +
                                error.Message());
                    }
                }
            } else {
                MessageDlg(QStringLiteral("Incorrect password entered!"), mtError, Buttons({mbOK}));
            }
            typed.fill(QLatin1Char(' '));
        }
    }
    UpdateUserInterface(dm.FAdvancedLogin);
}

void TContactForm::PrivateDatabase1Click(QObject*) {
    if (!CheckAdvancedRight(*dmCR, TAdvancedFeature::PrivateDatabase))
        return;
    const bool leaving = PrivateDatabase1->Checked();
    // Leaving the sample database by this route ends its advanced mode too.
    const bool fromSample = SampleDatabase1->Checked();
    if (fromSample)
        dmCR->FAdvancedLogin = false;
    if (switchContactDatabase(leaving ? QStringLiteral("rlContact") : QStringLiteral("rlPrivate"))) {
        PrivateDatabase1->SetChecked(!leaving);
        SampleDatabase1->SetChecked(false);
        SetCaption(leaving ? ContactFormCaption : ContactFormCaption + QStringLiteral(" [Private Database]"));
        // While the private database is open neither the sample database nor advanced login is
        // reachable, by menu, shortcut or button.
        SampleDatabase1->SetVisible(leaving);
        SampleDatabase1->SetEnabled(leaving);
        AdvancedLogin->SetVisible(leaving);
        AdvancedLogin->SetEnabled(leaving);
    }
    afterSwitch();
}

void TContactForm::SampleDatabase1Click(QObject*) {
    if (PrivateDatabase1->Checked()) {
        Applog->Add(advancedCategory,
                    QStringLiteral("Sample Database refused: the private database is open."));
        return;
    }
    dmCR->FAdvancedLogin = false;
    const bool leaving = SampleDatabase1->Checked();
    if (switchContactDatabase(leaving ? QStringLiteral("rlContact") : QStringLiteral("rlSample"))) {
        SampleDatabase1->SetChecked(!leaving);
        SetCaption(leaving ? ContactFormCaption : ContactFormCaption + QStringLiteral(" [Sample Database]"));
    }
    afterSwitch();
}

void TContactForm::About1Click(QObject*) {
    Dialogs().AboutBox(QStringLiteral("Rosterly"), 16, FileVersionString(this));
}

// ---- advanced mode and database switching --------------------------------------------------

void TContactForm::UpdateUserInterface(bool AdvancedMode) {
    using F = TAdvancedFeature;
    const TAdvancedUserInterface rights = AdvancedUserInterface(dmCR->FAdminIni.get(), AdvancedMode);
    // A hidden item's action is disabled too, so that no shortcut or button reaches it.
    const std::pair<F, TAction*> actions[] = {
        {F::FilterEditor, QueryEdit},
        {F::ExpressionsEditor, EditFieldExpressions},
        {F::AddressFormatEditing, EditAddressFormat},
        {F::TemplateEditor, KeywordsEditor},
        {F::PrintSetup, LabelsEdit},
        {F::Import, ImportData},
        {F::Export, ExportData},
        {F::Maintenance, MaintenanceSQL},
        {F::BusinessRules, ImportBusRules},
        {F::BusinessRules, ExportBusRules},
        {F::TagUnTagRecords, actTagAll},
        {F::TagUnTagRecords, actUnTagAll},
    };
    for (const auto& [feature, action] : actions) {
        action->SetVisible(rights.IsVisible(feature));
        action->SetEnabled(rights.IsVisible(feature));
    }
    const bool privateDatabase = rights.IsVisible(F::PrivateDatabase);
    PrivateDatabase1->SetVisible(privateDatabase);
    PrivateDatabase1->SetEnabled(privateDatabase);
    for (TButton* button : {TagAllBtn, UnTagAllBtn}) {
        button->setVisible(rights.IsVisible(F::TagUnTagRecords));
        button->setEnabled(rights.IsVisible(F::TagUnTagRecords));
    }
    Setup1->SetVisible(rights.SetupMenuVisible);
    AdvancedLogin->SetChecked(rights.AdvancedLoginChecked);
}

void TContactForm::openContactAlias(const QString& Alias) {
    TdmCR& dm = *dmCR;
    dm.contactDB->Close();
    dm.contactDB->SetAliasName(Alias);
    dm.qryContact->SetLocateValue(QVariant());
    dm.OpenAllDatasets();
    if (!dm.FAdminIni->Loaded()) {
        // Another database's settings must neither govern this one nor be saved into it.
        dm.FAdminIni->Clear();
        dm.FAdminIni->SetModified(false);
    }
}

bool TContactForm::switchContactDatabase(const QString& Alias) {
    TdmCR& dm = *dmCR;
    // The ini goes back only when this program changed it, so that a switch never writes
    // stale rights or a stale password over another user's change.
    try {
        if (dm.FAdminIni->Modified() && !dm.FAdminIni->SaveIniData()) {
            MessageDlg(QStringLiteral("The administration settings could not be saved, so the database "
                                      "was not switched. Please try again."),
                       mtError, Buttons({mbOK}));
            return false;
        }
    } catch (const Exception& error) {
        MessageDlg(QStringLiteral("The administration settings could not be saved, so the database was not "
                                  "switched:\r\n") +
                       error.Message(),
                   mtError, Buttons({mbOK}));
        return false;
    }
    // The quick filter goes, and the grid's column widths are stored for the database left.
    clearQuickFilter();
    dm.UpdateColumnWidths(SQLGrid);
    // A database that will not open leaves the previous one open again, or none if that fails too.
    const QString previous = dm.contactDB->AliasName();
    try {
        openContactAlias(Alias);
        return true;
    } catch (const Exception& error) {
        QString message = error.Message();
        try {
            openContactAlias(previous);
        } catch (const Exception& again) {
            dm.contactDB->Close();
            message += QStringLiteral("\r\n\r\nThe previous database could not be opened again either:\r\n") +
                       again.Message() +
                       QStringLiteral("\r\nNo contacts are shown; please start Rosterly again.");
        }
        MessageDlg(message, mtError, Buttons({mbOK}));
        return false;
    }
}

void TContactForm::afterSwitch() {
    TdmCR& dm = *dmCR;
    // No filter is chosen in the new database: its list is read afresh.
    QueryClear->SetEnabled(false);
    FGridFilterID = QVariant();
    QueryComboBox->SetItemIndex(-1);
    QueryFilterComboBox->SetItemIndex(-1);
    if (dm.tblFilterSQL->Active())
        dm.tblFilterSQL->SetFiltered(false);
    QueryComboBoxRefresh();
    // The commands the new database's rights allow, and the grid's columns.
    UpdateUserInterface(dm.FAdvancedLogin);
    ShowSQLGridColumns();
}

// ---- SMS ------------------------------------------------------------------------------------

void TContactForm::SMSSendProcess(QObject*, int Mode) {
    FSMSSend->Send(Mode == 100, FGridFilterID);
}

void TContactForm::OnTerminateSMS(QObject* Sender) {
    FSMSSend->Finished(Sender);
}

// ---- labels --------------------------------------------------------------------------------

namespace {

// Keeps a data set's current row through a walk over its rows.
class KeepRow {
public:
    explicit KeepRow(TDataSet& dataSet) : FDataSet(dataSet), FBookmark(dataSet.GetBookmark()) {
        FDataSet.DisableControls();
    }
    ~KeepRow() {
        try {
            if (FDataSet.BookmarkValid(FBookmark))
                FDataSet.GotoBookmark(FBookmark);
        } catch (...) {
        }
        FDataSet.EnableControls();
    }
    KeepRow(const KeepRow&) = delete;
    KeepRow& operator=(const KeepRow&) = delete;

private:
    TDataSet& FDataSet;
    TBookmark FBookmark;
};

} // namespace

void TContactForm::LoadLabelMenus(QObject*) {
    // Everything after the Setup item is rebuilt from the designs as stored now.
    for (int i = PrintMenu->Count() - 1; i >= 1; --i)
        PrintMenu->Delete(i);
    TnxTable* designs = dmCR->tblLabelDesign;
    TnxTable* categories = dmCR->tblQueryCat;
    if (!designs->Active() || !categories->Active())
        return;
    // One submenu per category, holding its designs (neither table's current row moves).
    std::vector<TLabelMenuDesign> designRows;
    {
        KeepRow keep(*designs);
        for (designs->First(); !designs->Eof(); designs->Next())
            designRows.push_back({int(designs->FieldByName(QStringLiteral("LabelDesignID"))->AsInteger()),
                                  designs->FieldByName(QStringLiteral("Title"))->AsString(),
                                  designs->FieldByName(QStringLiteral("CatID"))->Value()});
    }
    std::vector<TLabelMenuCategory> categoryRows;
    {
        KeepRow keep(*categories);
        for (categories->First(); !categories->Eof(); categories->Next())
            categoryRows.push_back({categories->FieldByName(QStringLiteral("ID"))->Value(),
                                    categories->FieldByName(QStringLiteral("Category"))->Value()});
    }
    for (const TLabelMenuGroup& group : BuildLabelMenuTree(designRows, categoryRows)) {
        auto* submenu = new TMenuItem(this);
        submenu->SetCaption(LabelMenuCaption(group.Caption));
        PrintMenu->Add(submenu);
        for (const TLabelMenuDesign& design : group.Designs) {
            auto* item = new TMenuItem(this);
            item->SetCaption(LabelMenuCaption(design.Title));
            // The item finds its design by ID: titles need not be unique.
            item->SetTag(design.LabelDesignID);
            item->OnClick = [this](QObject* sender) { PrintLabels(sender); };
            submenu->Add(item);
        }
    }
}

void TContactForm::PrintLabels(QObject* Sender) {
    FLabelRun->Print(qobject_cast<TMenuItem*>(Sender), QueryComboBox->Text(), FGridFilterID);
}

void TContactForm::GenerateLabelData(QObject*) {
    FLabelRun->GenerateLabelData(QueryComboBox->Text(), FGridFilterID);
}

// ---- notes templates -----------------------------------------------------------------------

void TContactForm::makeKeywordsPopup() {
    KeywordsEditActions = new TEditActions(this);
    KeywordsPopupMenu = new QMenu(this);
    KeywordsPopupMenu->setObjectName(QStringLiteral("KeywordsPopupMenu"));
    KeywordsMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KeywordsMemo, &QWidget::customContextMenuRequested, this,
            Guarded(
                [this](const QPoint& at) {
                    KeywordsEditActions->SetTarget(KeywordsMemo);
                    KeywordsPopupMenuPopup(KeywordsPopupMenu);
                    KeywordsPopupMenu->exec(KeywordsMemo->mapToGlobal(at));
                    KeywordsEditActions->SetTarget(nullptr);
                },
                this));
}

void TContactForm::KeywordsPopupMenuPopup(QObject*) {
    KeywordsPopupMenu->clear();
    Template1 = KeywordsPopupMenu->addMenu(QStringLiteral("Template"));
    Template1->setObjectName(QStringLiteral("Template1"));
    // One item per template: other users' changes show too; an item is its stored name, "&" shown
    // as itself.
    TnxTable* templates = dmCR->tblKeywordsTemps;
    if (templates->Active() && templates->State() == dsBrowse)
        templates->Refresh();
    for (const QString& name : ColumnTexts(templates, QStringLiteral("DisplayName"))) {
        QAction* item = Template1->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(item, &QAction::triggered, this,
                Guarded([this, name](bool) { InsertKeywordsTemplate(name); }, this));
    }
    // The memo's own word-wrap switch and its editing commands follow the templates.
    WordWrap1 = KeywordsPopupMenu->addAction(QStringLiteral("Word Wrap"));
    WordWrap1->setObjectName(QStringLiteral("WordWrap1"));
    WordWrap1->setCheckable(true);
    WordWrap1->setChecked(KeywordsMemo->lineWrapMode() != QPlainTextEdit::NoWrap);
    connect(WordWrap1, &QAction::triggered, this, Guarded([this](bool) { WordWrapClick(WordWrap1); }, this));
    KeywordsPopupMenu->addSeparator();
    AppendEditItems(*KeywordsPopupMenu, *KeywordsEditActions);
}

void TContactForm::InsertKeywordsTemplate(const QString& DisplayName) {
    // The template is found by its stored name, letter case included; a template deleted since
    // the menu was built inserts nothing.
    TnxTable* templates = dmCR->tblKeywordsTemps;
    if (!templates->Active())
        return;
    if (templates->State() == dsBrowse)
        templates->Refresh();
    if (!templates->Locate(QStringLiteral("DisplayName"), DisplayName, {}) ||
        templates->FieldByName(QStringLiteral("DisplayName"))->AsString() != DisplayName)
        return;
    const QString text = templates->FieldByName(QStringLiteral("Template"))->AsString();
    const bool prompt = templates->FieldByName(QStringLiteral("PromptForInput"))->AsBoolean();
    // The contact goes into edit so that the notes can change.
    TnxTable* contact = dmCR->tblContact;
    if (contact->State() != dsEdit && contact->State() != dsInsert)
        contact->Edit();
    // The expanded template (its values asked for when it prompts) replaces the notes' selection
    // or goes in at the caret.
    InsertIntoMemo(contact, KeywordsMemo, ExpandKeywordsTemplate(text, prompt, TemplateServices));
}

void TContactForm::WordWrapClick(QObject*) {
    KeywordsMemo->setLineWrapMode(KeywordsMemo->lineWrapMode() == QPlainTextEdit::NoWrap
                                      ? QPlainTextEdit::WidgetWidth
                                      : QPlainTextEdit::NoWrap);
}
