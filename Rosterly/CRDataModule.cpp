#include "Rosterly/CRDataModule.h"
#include "Rosterly/HelpForm.h"
#include "Rosterly/content/InstallationContent.h"

#include "Library/cvStrUtils.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/SecretStore.h"
#include "platform/os/TextFiles.h"
#include "platform/os/Wait.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <climits>

QPointer<TdmCR> dmCR;

namespace {

const QString defaultSection = QStringLiteral("Default");
const QString logCategory = QStringLiteral("NexusConMgr");
const QString moduleCategory = QStringLiteral("DataModule");
const QString destroyCategory = QStringLiteral("DataModuleDestroy");

// A connection order longer than this is not one anybody meant: every letter costs a discovery
// wait of up to the time-out, so a long one would hold the start-up for minutes.
constexpr int maxConnectionOrderLength = 16;

QString currentMessage() {
    return ExceptionMessage(std::current_exception());
}

} // namespace

TdmCR::TdmCR(QObject* owner, TStartupWait wait) : TDataModule(owner), FWait(std::move(wait)) {
    setObjectName(QStringLiteral("dmCR"));
    if (!FWait)
        FWait = WaitHandlingEvents;

    // The exception logger first: it is freed last, so its file holds everything.
    createExceptionLogger();
    createSettingsStores();
    createDatabaseComponents();
    createDataSources();
    createActions();
    createConnector();
    createBindings();

    DataModuleCreate();
}

void TdmCR::createExceptionLogger() {
    // It clears the log at every start and tracks at once.
    cvExceptionLogger1 = new TcvExceptionLogger(this);
    cvExceptionLogger1->SetName(QStringLiteral("cvExceptionLogger1"));
    cvExceptionLogger1->SetFileID(QStringLiteral("Exception Log"));
    cvExceptionLogger1->SetClearLogOnStartup(true);
    cvExceptionLogger1->SetAutoStartTracking(true);
    cvExceptionLogger1->SetIgnoreUnits(QString());
    try {
        cvExceptionLogger1->Loaded();
    } catch (...) {
        Applog->Add(moduleCategory, "The exception log could not be read: " + currentMessage());
    }
}

void TdmCR::createSettingsStores() {
    cvReg_CU = new TcvRegistry(this);
    cvReg_CU->SetName(QStringLiteral("cvReg_CU"));
    cvReg_LM = new TcvRegistry(this);
    cvReg_LM->SetName(QStringLiteral("cvReg_LM"));
    for (TcvRegistry* store : {cvReg_CU, cvReg_LM}) {
        store->SetCompanyName(QStringLiteral("Corvane Systems"));
        store->SetProductName(QStringLiteral("Rosterly"));
        store->SetDefaultSection(defaultSection);
    }
    FSettings = std::make_unique<TSettingsTable>(*cvReg_CU, *cvReg_LM, moduleCategory);
}

void TdmCR::createDatabaseComponents() {
    nxSession1 = new TnxSession(this);
    nxSession1->SetName(QStringLiteral("nxSession1"));
    contactDB = new TnxDatabase(this);
    contactDB->SetName(QStringLiteral("contactDB"));
    contactDB->SetSession(nxSession1);
    contactDB->SetAliasName(QStringLiteral("rlContact"));
    commonDB = new TnxDatabase(this);
    commonDB->SetName(QStringLiteral("commonDB"));
    commonDB->SetSession(nxSession1);
    commonDB->SetAliasName(QStringLiteral("rlCommon"));

    tblContact = MakeTable(contactDB, "tblContact", "CONTACT");
    tblFilterSQL = MakeTable(contactDB, "tblFilterSQL", "ContactQueries");
    tblQueryCat = MakeTable(contactDB, "tblQueryCat", "QueryCategories");
    tblExprs = MakeTable(contactDB, "tblExprs", "Expressions");
    tblKeywordsTemps = MakeTable(contactDB, "tblKeywordsTemps", "KeywordsTemplates");
    tblLabelDesign = MakeTable(contactDB, "tblLabelDesign", "LabelDesign");
    tblAdministration = MakeTable(contactDB, "tblAdministration", "Administration");
    tblLabelSheet = MakeTable(commonDB, "tblLabelSheet", "LabelSheetDefinitions");
    tblMaintenance = MakeTable(commonDB, "tblMaintenance", "MaintenanceSQL");
    tblMaintenance->SetFilter(QStringLiteral("UserMaintenance=True"));
    tblMaintenance->SetFiltered(true);
    tblAddrFormats = MakeTable(commonDB, "tblAddrFormats", "AddressFormats");
    tblFuncHelp = MakeTable(commonDB, "tblFuncHelp", "FunctionsHelp");
    tblHelpContext = MakeTable(commonDB, "tblHelpContext", "HelpContext");
    tblHelpHint = MakeTable(commonDB, "tblHelpHint", "HelpHint");
    tblHelpHint->SetIndexName(QStringLiteral("ShortHint"));
    tblHelpDocs = MakeTable(commonDB, "tblHelpDocs", "HelpDocs");
    tblSMSProfiles = MakeTable(commonDB, "tblSMSProfiles", "SMSProfiles");
    tblSMSProfiles->SetIndexName(QStringLiteral("ByProfileName"));

    qryContact = new TcvnxQuery(this);
    qryContact->SetName(QStringLiteral("qryContact"));
    qryContact->SetDatabase(contactDB);
    qryContact->SetLocateField(QStringLiteral("SEQNO"));
    qryContact->SetReadOnly(true);
    qryContact->SetDefaultSQL(QStringLiteral("SELECT * FROM Contact ORDER BY Ident"));
    // The grid query starts on its default text, so it opens on every contact before any
    // saved filter has replaced it.
    qryContact->SetSQLText(qryContact->DefaultSQL());
    qryUtil = new TcvnxQuery(this);
    qryUtil->SetName(QStringLiteral("qryUtil"));
    qryUtil->SetDatabase(contactDB);
    qryUtil->SetDefaultSQL(QStringLiteral("SELECT * FROM Contact"));
    qryLabelData = new TnxQuery(this);
    qryLabelData->SetName(QStringLiteral("qryLabelData"));
    qryLabelData->SetDatabase(contactDB);
    qryLabelData->SetReadOnly(true);
    LabelData = new TnxMemTable(this);
    LabelData->SetName(QStringLiteral("LabelData"));
    LabelData->SetDatabase(contactDB);
    LabelData->AddFieldDef(QStringLiteral("Data"), ftMemo);
    LabelData->AddFieldDef(QStringLiteral("RichData"), ftBlob);
    FFilters = std::make_unique<TFilterService>(*tblFilterSQL, *tblExprs, *qryUtil, *qryContact);
    FLabels =
        std::make_unique<TLabelDataService>(*tblLabelDesign, *tblLabelSheet, *tblContact, *tblExprs,
                                            *tblFilterSQL, *qryUtil, *qryContact, *qryLabelData, *FFilters);
    FContactRules =
        std::make_unique<TContactRules>(*tblContact, *qryContact, *qryUtil, *FFilters, *FSettings);
    FHelpHints = std::make_unique<THelpHintService>(*tblHelpContext, *tblHelpHint,
                                                    [this](int HelpID) { CallHelpDoc(HelpID); });
}

void TdmCR::createDataSources() {
    dstContact = new TDataSource(this);
    dstContact->SetName(QStringLiteral("dstContact"));
    dstContact->SetDataSet(tblContact);
    dsqContact = new TDataSource(this);
    dsqContact->SetName(QStringLiteral("dsqContact"));
    dsqContact->SetDataSet(qryContact);
    dstLabelSheet = new TDataSource(this);
    dstLabelSheet->SetName(QStringLiteral("dstLabelSheet"));
    dstLabelSheet->SetDataSet(tblLabelSheet);
    dstLabelDesign = new TDataSource(this);
    dstLabelDesign->SetName(QStringLiteral("dstLabelDesign"));
    dstLabelDesign->SetDataSet(tblLabelDesign);
}

void TdmCR::createActions() {
    EditActions = new TEditActions(this);
    EditActions->setObjectName(QStringLiteral("EditActions"));

    // Where the windows keep their positions.
    LMDStorRegVault1 = new TRegistryVault(QStringLiteral("\\software\\corvane systems\\rosterly"),
                                          QStringLiteral("Form Positions"), HKEY_CURRENT_USER, this);
    LMDStorRegVault1->setObjectName(QStringLiteral("LMDStorRegVault1"));
}

void TdmCR::createConnector() {
    // The values stored for this instance (several differ from the class's).
    NexusConMgr = new TcvNexusConnector(this);
    NexusConMgr->SetName(QStringLiteral("NexusConMgr"));
    NexusConMgr->SetPort(16000);
    NexusConMgr->SetTimeOut(1000);
    NexusConMgr->SetCompressType(0);
    NexusConMgr->SetCompressLimit(512);
    NexusConMgr->SetConnectionOrder(QStringLiteral("RSNW"));
    // A desktop's first start makes its installation with what the suite ships.
    NexusConMgr->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    NexusConMgr->SetConnectRemote(false);
    NexusConMgr->SetServerName(QStringLiteral("CorvaneNexusDB"));
    NexusConMgr->SetAutoActivateTables(false);
    NexusConMgr->SetAutoActivateQueries(false);
    NexusConMgr->SetTimerConnectInterval(2000);
    NexusConMgr->SetTimerMonitorInterval(2000);
    NexusConMgr->SetMaxConnectAttempts(10);
    NexusConMgr->SetSession(nxSession1);
}

void TdmCR::createBindings() {
    NexusConMgr->OnConnectionLost = [this](QObject* sender) { NexusConMgrConnectionLost(sender); };
    NexusConMgr->OnConnect = [this](QObject* sender) { NexusConMgrConnect(sender); };
    NexusConMgr->OnDisconnect = [this](QObject* sender) { NexusConMgrDisconnect(sender); };
    BindFilterEvents();
    BindContactEvents();
}

TdmCR::~TdmCR() {
    DataModuleDestroy();
}

TnxTable* TdmCR::MakeTable(TnxDatabase* database, const char* name, const char* tableName) {
    auto* table = new TnxTable(this);
    table->SetName(QString::fromLatin1(name));
    table->SetDatabase(database);
    table->SetTableName(QString::fromLatin1(tableName));
    return table;
}

// ---- settings ------------------------------------------------------------------------------

void TdmCR::LogBadSetting(const QString& ident, const QString& reason) {
    Applog->Add(moduleCategory, "Setting \"" + ident + "\" " + reason + "; the default is used.");
}

QString TdmCR::ReadSMTPPassword() {
    const QString ident = Settings::SMTPPassword.Ident();
    const std::optional<QString> stored = FSettings->StoredText(Settings::SMTPPassword);
    if (!stored)
        return {};
    const SecretStore store = SecretStore::ForCurrentUser();
    const RevealedSecret secret = store.Reveal(*stored);
    if (secret.unreadable) {
        Applog->Add(moduleCategory, "Setting \"" + ident + "\" cannot be decrypted (" + secret.problem +
                                        "); it reads as empty until it is entered again.");
        return {};
    }
    if (secret.wasClear) {
        try {
            WriteSMTPPassword(secret.value);
        } catch (const Exception& error) {
            Applog->Add(moduleCategory,
                        "Setting \"" + ident + "\" could not be stored protected: " + error.Message());
        }
    }
    return secret.value;
}

void TdmCR::WriteSMTPPassword(const QString& Password) {
    FSettings->Write(Settings::SMTPPassword, SecretStore::ForCurrentUser().Protect(Password));
}

// ---- creation ------------------------------------------------------------------------------

void TdmCR::DataModuleCreate() {
    // Both stores address the same key of the current user.
    cvReg_CU->Connect(HKEY_CURRENT_USER);
    cvReg_LM->Connect(HKEY_CURRENT_USER);

    // The machine and user in the log, then the deployment settings.
    Applog->Add(QStringLiteral("Machine"), "Computer: " + LocalComputerName());
    Applog->Add(QStringLiteral("Machine"), "User: " + LocalUserName());

    try {
        FDeployment = DeploymentSettings::Load();
    } catch (...) {
        Applog->Add(moduleCategory, "The deployment settings could not be read: " + currentMessage());
    }

    // The text values are named after the connector's component.
    if (std::optional<QString> order = FSettings->StoredText(Settings::ConnectionOrder)) {
        if (order->size() > maxConnectionOrderLength)
            LogBadSetting(Settings::ConnectionOrder.Ident(),
                          QStringLiteral("holds %1 characters, more than %2")
                              .arg(order->size())
                              .arg(maxConnectionOrderLength));
        else
            NexusConMgr->SetConnectionOrder(*order);
    }
    if (std::optional<QString> address = FSettings->StoredText(Settings::RemoteIP))
        NexusConMgr->SetRemoteIP(*address);
    if (std::optional<bool> remote = FSettings->StoredBoolean(Settings::ConnectRemote))
        NexusConMgr->SetConnectRemote(*remote);
    Applog->Add(logCategory, "ConOrder: " + NexusConMgr->ConnectionOrder());

    // The server's name.
    if (std::optional<QString> server = FSettings->StoredText(Settings::ServerID))
        NexusConMgr->SetServerName(*server);
    Applog->Add(logCategory, "ServerID: " + NexusConMgr->ServerName());

    // The server's port: the user's own setting, else the one the deployment settings name.
    NexusConMgr->SetPort(quint16(FSettings->StoredInteger(Settings::Port).value_or(FDeployment.Port)));
    Applog->Add(logCategory, "Port: " + QString::number(NexusConMgr->Port()));

    // The administration settings: nothing is loaded yet, the main window loads them with the
    // other data.
    FAdminIni = std::make_unique<TNetworkIni>(tblAdministration, FDeployment.AdminIniFieldName);

    // Not connected yet; an empty label definition.
    FConnected = false;
    FLabelDef = std::make_unique<TcvLabelDefinition>();

    // The connector's own compression type; the stored setting replaces it below.
    Applog->Add(logCategory, "CompressType: " + QString::number(NexusConMgr->CompressType()));

    // One value serves both: a missing one means 0 for the query and keeps the connector's.
    const std::optional<int> timeout = FSettings->StoredInteger(Settings::Timeout);
    qryUtil->SetTimeout(timeout.value_or(0));
    NexusConMgr->SetTimeOut(quint32(timeout.value_or(int(NexusConMgr->TimeOut()))));

    // Compression of the connection.
    if (std::optional<int> type = FSettings->StoredInteger(Settings::CompressType))
        NexusConMgr->SetCompressType(*type);
    if (std::optional<int> limit = FSettings->StoredInteger(Settings::CompressLimit))
        NexusConMgr->SetCompressLimit(quint32(*limit));

    // The server passwords of the deployment settings join the connector's.
    QStringList passwords = NexusConMgr->Passwords();
    passwords += FDeployment.ServerPasswords.mid(0, 2);
    // The label designs are a protected table: the session opens it with this password.
    if (!FDeployment.ProtectedTablePassword.isEmpty() &&
        !passwords.contains(FDeployment.ProtectedTablePassword))
        passwords += FDeployment.ProtectedTablePassword;
    NexusConMgr->SetPasswords(passwords);

    // Four attempts to connect. Every failed attempt is followed by the wait, the fourth included;
    // a wait cut short means the program is told to end, and no attempt follows it.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        NexusConMgr->Connect();
        if (NexusConMgr->Connected()) {
            FConnected = true;
            break;
        }
        if (!FWait(3000))
            break;
    }

    // Advanced mode starts off.
    FAdvancedLogin = false;

    // The grid's column widths; markers are not translated back: the list reads exactly what
    // was stored.
    FColumnWidths = std::make_unique<QStringList>();
    try {
        cvReg_CU->ReadStrings(defaultSection, Settings::ColumnWidths.Ident(), *FColumnWidths);
    } catch (const ERegistryException&) {
        FColumnWidths->clear();
        LogBadSetting(Settings::ColumnWidths.Ident(), QStringLiteral("is not stored as text"));
    }

    // Whether typing in the contact's controls starts editing.
    SetAutoEdit(FSettings->Boolean(Settings::AutoEdit));
}

void TdmCR::SetAutoEdit(bool AutoEdit) {
    dstContact->SetAutoEdit(AutoEdit);
}

// ---- a lost connection ---------------------------------------------------------------------

void TdmCR::NexusConMgrConnectionLost(QObject*) {
    // The connector closes the session after this and opens no table of ours again; without
    // this, every table would stay closed after a reconnect and fail later without a word.
    // A loss seen again before the reconnection (a save tried meanwhile) keeps the data sets
    // the first one found open: only the one whose edit was kept is open now.
    if (!FLossPending)
        FOpenAtLoss.clear();
    for (TnxDatabase* database : {contactDB, commonDB})
        for (TDataSet* dataSet : database->DataSets())
            if (dataSet->Active() &&
                std::none_of(FOpenAtLoss.begin(), FOpenAtLoss.end(),
                             [&](const OpenDataSet& open) { return open.dataSet == dataSet; }))
                FOpenAtLoss.push_back({dataSet, dataSet->GetBookmark()});
    FLossPending = true;
}

void TdmCR::NexusConMgrConnect(QObject*) {
    if (!FLossPending)
        return;
    FLossPending = false;
    std::vector<OpenDataSet> reopen = std::move(FOpenAtLoss);
    FOpenAtLoss.clear();
    int opened = 0;
    for (OpenDataSet& entry : reopen) {
        if (!entry.dataSet)
            continue;
        try {
            // A data set whose edit was kept goes on in edit on its own row.
            entry.dataSet->Open();
            if (!entry.bookmark.isEmpty() && entry.dataSet->State() == dsBrowse)
                entry.dataSet->GotoBookmark(entry.bookmark);
            ++opened;
        } catch (...) {
            Applog->Add(moduleCategory,
                        entry.dataSet->Name() + " could not be opened again: " + currentMessage());
        }
    }
    Applog->Add(moduleCategory, QStringLiteral("Reconnected; %1 data sets opened again.").arg(opened));
}

void TdmCR::NexusConMgrDisconnect(QObject*) {
    // The reconnection gave up (or the link was closed) while an edit is kept on screen: the
    // user must know that it is not stored.
    if (NexusConMgr->Connected())
        return;
    QStringList unsaved;
    for (TnxDatabase* database : {contactDB, commonDB})
        for (TDataSet* dataSet : database->DataSets())
            if (dataSet->EditDetached())
                unsaved << dataSet->Name();
    if (unsaved.isEmpty())
        return;
    Applog->Add(moduleCategory, "Connection not restored; change not saved: " + unsaved.join(", "));
    MessageDlg(QStringLiteral("The connection to the database was lost and could not be restored, so your "
                              "change was not saved.\n\nIt is still on screen. Saving it again tries to "
                              "reconnect; cancelling the edit discards it."),
               mtWarning, Buttons({mbOK}));
}

// ---- destruction ---------------------------------------------------------------------------

void TdmCR::ReportShutdownFailure(const QString& step) {
    // A failure here must not pass unseen: it is logged and shown by the exception event.
    const std::exception_ptr error = std::current_exception();
    Applog->Add(destroyCategory, step + ": " + ExceptionMessage(error));
    HandleException(this, error);
}

void TdmCR::DataModuleDestroy() {
    bool failed = false;
    // A failure to store the widths must not cost the contact being edited: it is posted all the same.
    try {
        if (FColumnWidths && !FColumnWidths->isEmpty())
            cvReg_CU->WriteStrings(defaultSection, Settings::ColumnWidths.Ident(), *FColumnWidths);
        Applog->Add(destroyCategory, QStringLiteral("Column widths saved."));
    } catch (...) {
        failed = true;
        ReportShutdownFailure(QStringLiteral("The column widths could not be saved"));
    }
    // The contact being edited is posted.
    try {
        if (tblContact->State() == dsEdit || tblContact->State() == dsInsert)
            tblContact->Post();
        Applog->Add(destroyCategory, QStringLiteral("Data has been posted."));
    } catch (...) {
        failed = true;
        ReportShutdownFailure(QStringLiteral("The contact being edited could not be saved"));
    }
    // The data module's own objects go, whatever failed before.
    FColumnWidths.reset();
    FLabelDef.reset();
    FAdminIni.reset();
    // "Completed." only when everything above succeeded.
    if (!failed)
        Applog->Add(destroyCategory, QStringLiteral("Completed."));
}

// ---- saved filters and field expressions ---------------------------------------------------

void TdmCR::BindFilterEvents() {
    tblFilterSQL->BeforePost = [this](TDataSet* dataSet) { tblFilterSQLBeforePost(dataSet); };
    tblExprs->BeforePost = [this](TDataSet* dataSet) { tblExprsBeforePost(dataSet); };
    auto postError = [this](TDataSet* dataSet, const Exception& E, TDataAction& Action) {
        tblSQLPostError(dataSet, E, Action);
    };
    tblFilterSQL->OnPostError = postError;
    tblExprs->OnPostError = postError;
}

QString TdmCR::BuildFilterQuery() {
    return FFilters->BuildFilterQuery();
}

QString TdmCR::ParseExpressions(const QString& SQL, bool LabelData) {
    return FFilters->ParseExpressions(SQL, LabelData);
}

QString TdmCR::GetExpression(const QString& Identifier, TsqlClause Clause, bool UseDisplayName) {
    return FFilters->GetExpression(Identifier, Clause, UseDisplayName);
}

bool TdmCR::TestQuerySyntax(const QString& SQL) {
    return FFilters->TestQuerySyntax(SQL);
}

void TdmCR::TagUnTagFilteredData(bool TagUnTag) {
    FFilters->TagUnTagFilteredData(TagUnTag);
}

QString TdmCR::EmailFilterPart(const QString& SQL) {
    return TFilterService::EmailFilterPart(SQL);
}

QString TdmCR::EmailListSQL(const QString& GridSQL) {
    return TFilterService::EmailListSQL(GridSQL);
}

QString TdmCR::GetEmailList() {
    return FFilters->GetEmailList();
}

void TdmCR::tblFilterSQLBeforePost(TDataSet*) {
    FFilters->FilterBeforePost();
}

void TdmCR::tblExprsBeforePost(TDataSet*) {
    FFilters->ExpressionBeforePost();
}

void TdmCR::tblSQLPostError(TDataSet*, const Exception& E, TDataAction& Action) {
    ShowMessage(E.Message());
    // The post fails without a second message; the row stays in edit.
    Action = daAbort;
}

// ---- opening -------------------------------------------------------------------------------

void TdmCR::OpenAllDatasets() {
    tblContact->Open();
    qryContact->OpenDefaultSQL();
    for (TnxTable* table :
         {tblFilterSQL, tblLabelSheet, tblLabelDesign, tblQueryCat, tblKeywordsTemps, tblMaintenance,
          tblAddrFormats, tblExprs, tblFuncHelp, tblHelpContext, tblHelpHint, tblHelpDocs, tblSMSProfiles}) {
        table->Open();
        if (table == tblHelpContext && tblHelpContext->Active())
            Applog->Add(moduleCategory, QStringLiteral("tblHelpContext is open!"));
    }
    LabelData->Open();
    FAdminIni->LoadIniData();
    Applog->Add(moduleCategory, QStringLiteral("All datasets open"));
}

// ---- hints and help ------------------------------------------------------------------------

QString TdmCR::ControlHint(int Context) {
    return FHelpHints->ControlHint(Context);
}

QString TdmCR::MenuItemHint(int Context) {
    return FHelpHints->MenuItemHint(Context);
}

void TdmCR::UpdateFormHints(QWidget* Form) {
    FHelpHints->UpdateFormHints(Form);
}

void TdmCR::StatusBar1Hint(QObject* Sender) {
    THelpHintService::StatusBarHint(Sender);
}

void TdmCR::FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    FHelpHints->FormKeyDown(Sender, Key, Shift);
}

void TdmCR::AttachWindowHelp(TForm* Form, TStatusBar* StatusBar) {
    FHelpHints->AttachWindowHelp(Form, StatusBar);
}

bool TdmCR::AppEventsHelp(int Command, int Data, bool& CallHelp) {
    return FHelpHints->AppEventsHelp(Command, Data, CallHelp);
}

void TdmCR::CallHelpDoc(int HelpID) {
    if (ShowHelpDocument)
        ShowHelpDocument(HelpID);
    else
        ShowHelpForm(HelpID);
}

// ---- column widths -------------------------------------------------------------------------

void TdmCR::UpdateColumnWidths(TDBGrid* Grid) {
    if (!Grid || !FColumnWidths)
        return;
    for (int i = 0; i < Grid->Columns().Count(); ++i) {
        TColumn* column = Grid->Columns()[i];
        const QString name = AsciiUpper(column->FieldName());
        const QString line = name + QLatin1Char('=') + QString::number(column->Width());
        bool found = false;
        for (QString& entry : *FColumnWidths)
            if (entry.section(QLatin1Char('='), 0, 0) == name) {
                entry = line;
                found = true;
                break;
            }
        if (!found)
            FColumnWidths->append(line);
    }
}

void TdmCR::SetColumnWidths(TDBGrid* Grid) {
    if (!Grid || !FColumnWidths)
        return;
    const QFontMetrics metrics(Grid->font());
    const QHeaderView* header = Grid->horizontalHeader();
    const int titleMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 1;
    for (int i = 0; i < Grid->Columns().Count(); ++i) {
        TColumn* column = Grid->Columns()[i];
        const QString name = column->FieldName();
        int width = -1;
        for (const QString& entry : *FColumnWidths) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0 && entry.left(equals).compare(name, Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int stored = entry.mid(equals + 1).toInt(&ok);
                if (ok && stored > 0)
                    width = stored;
                break;
            }
        }
        // A column's width is the room for its text: the header's own margins and the grid
        // line come on top, or a title as wide as its x's is cut.
        if (width < 0)
            width = metrics.horizontalAdvance(QString(name.size() + 1, QLatin1Char('x'))) + titleMargins;
        column->SetWidth(width);
    }
}

// ---- contact record rules ------------------------------------------------------------------

void TdmCR::BindContactEvents() {
    dsqContact->OnDataChange = [this](QObject* sender, TField* field) {
        dsqContactDataChange(sender, field);
    };
    tblContact->AfterInsert = [this](TDataSet* dataSet) { tblContactAfterInsert(dataSet); };
    tblContact->BeforePost = [this](TDataSet* dataSet) { tblContactBeforePost(dataSet); };
    tblContact->AfterPost = [this](TDataSet* dataSet) { tblContactAfterPost(dataSet); };
    tblContact->AfterDelete = [this](TDataSet* dataSet) { tblContactAfterDelete(dataSet); };
    tblAddrFormats->BeforePost = [this](TDataSet* dataSet) { tblAddrFormatsBeforePost(dataSet); };
    tblContact->SetFilter(QStringLiteral("SeqNo=-1"));
    tblLabelDesign->AfterInsert = [this](TDataSet* dataSet) { tblLabelDesignAfterInsert(dataSet); };
    dstLabelSheet->OnDataChange = [this](QObject* sender, TField* field) {
        dstLabelSheetDataChange(sender, field);
    };
}

void TdmCR::dsqContactDataChange(QObject*, TField*) {
    FContactRules->GridDataChange();
}

void TdmCR::tblContactAfterInsert(TDataSet* DataSet) {
    FContactRules->AfterInsert(DataSet);
}

void TdmCR::tblContactBeforePost(TDataSet* DataSet) {
    FContactRules->BeforePost(DataSet);
}

void TdmCR::tblContactAfterPost(TDataSet* DataSet) {
    FContactRules->AfterPost(DataSet);
}

void TdmCR::tblContactAfterDelete(TDataSet*) {
    FContactRules->AfterDelete();
}

void TdmCR::tblAddrFormatsBeforePost(TDataSet* DataSet) {
    FContactRules->AddressFormatBeforePost(DataSet);
}

bool TdmCR::AutoFilterRegenerate() {
    return FSettings->Boolean(Settings::AutoFilterRegenerate);
}

// ---- labels --------------------------------------------------------------------------------

void TdmCR::tblLabelDesignAfterInsert(TDataSet* DataSet) {
    FLabels->DesignAfterInsert(DataSet);
}

void TdmCR::dstLabelSheetDataChange(QObject*, TField*) {
    FLabels->SheetChanged(*FLabelDef);
}

void TdmCR::GenerateLabelQueryData(const QString& QueryName, bool AllData, const QVariant& FilterID) {
    FLabels->GenerateLabelQueryData(QueryName, AllData, FilterID);
}
