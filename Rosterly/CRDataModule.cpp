#include "CRDataModule.h"

#include "Util Units/cvAppLog.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/Wait.h"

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

    // The exception logger is made first so that it is freed last and its file holds
    // everything; it clears the log at every start and tracks at once.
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

    cvReg_CU = new TcvRegistry(this);
    cvReg_CU->SetName(QStringLiteral("cvReg_CU"));
    cvReg_LM = new TcvRegistry(this);
    cvReg_LM->SetName(QStringLiteral("cvReg_LM"));
    for (TcvRegistry* store : {cvReg_CU, cvReg_LM}) {
        store->SetCompanyName(QStringLiteral("Corvane Systems"));
        store->SetProductName(QStringLiteral("Rosterly"));
        store->SetDefaultSection(defaultSection);
    }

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
    qryUtil = new TnxQuery(this);
    qryUtil->SetName(QStringLiteral("qryUtil"));
    qryUtil->SetDatabase(contactDB);

    dstContact = new TDataSource(this);
    dstContact->SetName(QStringLiteral("dstContact"));
    dstContact->SetDataSet(tblContact);
    dsqContact = new TDataSource(this);
    dsqContact->SetName(QStringLiteral("dsqContact"));
    dsqContact->SetDataSet(qryContact);

    // The connector with the values stored for this instance (several differ from the class's).
    NexusConMgr = new TcvNexusConnector(this);
    NexusConMgr->SetName(QStringLiteral("NexusConMgr"));
    NexusConMgr->SetPort(16000);
    NexusConMgr->SetTimeOut(1000);
    NexusConMgr->SetCompressType(0);
    NexusConMgr->SetCompressLimit(512);
    NexusConMgr->SetConnectionOrder(QStringLiteral("RSNW"));
    NexusConMgr->SetConnectRemote(false);
    NexusConMgr->SetServerName(QStringLiteral("CorvaneNexusDB"));
    NexusConMgr->SetAutoActivateTables(false);
    NexusConMgr->SetAutoActivateQueries(false);
    NexusConMgr->SetTimerConnectInterval(2000);
    NexusConMgr->SetTimerMonitorInterval(2000);
    NexusConMgr->SetMaxConnectAttempts(10);
    NexusConMgr->SetSession(nxSession1);
    NexusConMgr->OnConnectionLost = [this](QObject* sender) { NexusConMgrConnectionLost(sender); };
    NexusConMgr->OnConnect = [this](QObject* sender) { NexusConMgrConnect(sender); };

    DataModuleCreate();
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

// Each reader answers nothing when the value is missing, of the wrong kind or out of range;
// the last two are logged, so a damaged setting never leaves the data module half made.
std::optional<QString> TdmCR::ReadString(const QString& ident) {
    try {
        if (!cvReg_CU->RegIniFile() || !cvReg_CU->RegIniFile()->ValueExists(defaultSection, ident))
            return std::nullopt;
        return cvReg_CU->ReadValue(defaultSection, ident, QVariant(QString())).toString();
    } catch (const ERegistryException&) {
        LogBadSetting(ident, QStringLiteral("is not stored as text"));
    }
    return std::nullopt;
}

std::optional<bool> TdmCR::ReadBool(const QString& ident) {
    try {
        if (!cvReg_CU->RegIniFile() || !cvReg_CU->RegIniFile()->ValueExists(defaultSection, ident))
            return std::nullopt;
        return cvReg_CU->ReadValue(defaultSection, ident, QVariant(false)).toBool();
    } catch (const ERegistryException&) {
        LogBadSetting(ident, QStringLiteral("is not stored as a Boolean"));
    }
    return std::nullopt;
}

std::optional<int> TdmCR::ReadInteger(const QString& ident, qint64 minimum, qint64 maximum) {
    try {
        if (!cvReg_CU->RegIniFile() || !cvReg_CU->RegIniFile()->ValueExists(defaultSection, ident))
            return std::nullopt;
        const int value = cvReg_CU->ReadValue(defaultSection, ident, QVariant(0)).toInt();
        if (value < minimum || value > maximum) {
            LogBadSetting(ident,
                          QStringLiteral("holds %1, outside %2 to %3").arg(value).arg(minimum).arg(maximum));
            return std::nullopt;
        }
        return value;
    } catch (const ERegistryException&) {
        LogBadSetting(ident, QStringLiteral("is not stored as a number"));
    }
    return std::nullopt;
}

// ---- creation ------------------------------------------------------------------------------

void TdmCR::DataModuleCreate() {
    // 1. Both stores address the same key of the current user.
    cvReg_CU->Connect(HKEY_CURRENT_USER);
    cvReg_LM->Connect(HKEY_CURRENT_USER);

    // 2.
    Applog->Add(QStringLiteral("Machine"), "Computer: " + LocalComputerName());
    Applog->Add(QStringLiteral("Machine"), "User: " + LocalUserName());

    try {
        FDeployment = DeploymentSettings::Load();
    } catch (...) {
        Applog->Add(moduleCategory, "The deployment settings could not be read: " + currentMessage());
    }

    // 3. The value names follow the connector's component name.
    const QString prefix = NexusConMgr->Name();
    if (std::optional<QString> order = ReadString(prefix + "ConOrder")) {
        if (order->size() > maxConnectionOrderLength)
            LogBadSetting(prefix + "ConOrder", QStringLiteral("holds %1 characters, more than %2")
                                                   .arg(order->size())
                                                   .arg(maxConnectionOrderLength));
        else
            NexusConMgr->SetConnectionOrder(*order);
    }
    if (std::optional<QString> address = ReadString(prefix + "RemoteIP"))
        NexusConMgr->SetRemoteIP(*address);
    if (std::optional<bool> remote = ReadBool(prefix + "ConnectRemote"))
        NexusConMgr->SetConnectRemote(*remote);
    Applog->Add(logCategory, "ConOrder: " + NexusConMgr->ConnectionOrder());

    // 4.
    if (std::optional<QString> server = ReadString(prefix + "ServerID"))
        NexusConMgr->SetServerName(*server);
    Applog->Add(logCategory, "ServerID: " + NexusConMgr->ServerName());

    // 5.
    NexusConMgr->SetPort(quint16(ReadInteger(QStringLiteral("Port"), 1, 65535).value_or(16000)));
    Applog->Add(logCategory, "Port: " + QString::number(NexusConMgr->Port()));

    // 6. Nothing is loaded yet: the main window loads it with the other data.
    FAdminIni = std::make_unique<TNetworkIni>(tblAdministration, FDeployment.AdminIniFieldName);

    // 7.
    FConnected = false;
    FLabelDef = std::make_unique<TcvLabelDefinition>();

    // 8. The stored value: the setting is applied below.
    Applog->Add(logCategory, "CompressType: " + QString::number(NexusConMgr->CompressType()));

    // 9. One value serves both: a missing one means 0 for the query and keeps the connector's.
    const std::optional<int> timeout = ReadInteger(QStringLiteral("Timeout"), 0, INT_MAX);
    qryUtil->SetTimeout(timeout.value_or(0));
    NexusConMgr->SetTimeOut(quint32(timeout.value_or(int(NexusConMgr->TimeOut()))));

    // 10.
    if (std::optional<int> type = ReadInteger(QStringLiteral("CompressType"), 0, 10))
        NexusConMgr->SetCompressType(*type);
    if (std::optional<int> limit = ReadInteger(QStringLiteral("CompressLimit"), 0, INT_MAX))
        NexusConMgr->SetCompressLimit(quint32(*limit));

    // 11.
    QStringList passwords = NexusConMgr->Passwords();
    passwords += FDeployment.ServerPasswords.mid(0, 2);
    NexusConMgr->SetPasswords(passwords);

    // 12. Every failed attempt is followed by the wait, the fourth included.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        NexusConMgr->Connect();
        if (NexusConMgr->Connected()) {
            FConnected = true;
            break;
        }
        FWait(3000);
    }

    // 13.
    FAdvancedLogin = false;

    // 14. Markers are not translated back: the list reads exactly what was stored.
    FColumnWidths = std::make_unique<QStringList>();
    try {
        cvReg_CU->ReadStrings(defaultSection, QStringLiteral("ColumnWidths"), *FColumnWidths);
    } catch (const ERegistryException&) {
        FColumnWidths->clear();
        LogBadSetting(QStringLiteral("ColumnWidths"), QStringLiteral("is not stored as text"));
    }

    // 15.
    SetAutoEdit(ReadBool(QStringLiteral("AutoEdit")).value_or(true));

    // 16.
    LoadSQLProtect();
}

void TdmCR::SetAutoEdit(bool AutoEdit) {
    dstContact->SetAutoEdit(AutoEdit);
}

void TdmCR::LoadSQLProtect() {
    SQLProtect = {
        {QStringLiteral("<>"), QStringLiteral("NotEqualTo")},
        {QStringLiteral("*"), QStringLiteral("Asterix")},
        {QStringLiteral("||"), QStringLiteral("Concat")},
        {QStringLiteral("+"), QStringLiteral("Plus")},
        {QStringLiteral("-"), QStringLiteral("Minus")},
        {QStringLiteral("\""), QStringLiteral("Quote")},
        {QStringLiteral("="), QStringLiteral("Equals")},
        {QStringLiteral("<"), QStringLiteral("LessThan")},
        {QStringLiteral(">"), QStringLiteral("GreaterThan")},
        {QStringLiteral(")"), QStringLiteral("CloseBrace")},
        {QStringLiteral("("), QStringLiteral("OpenBrace")},
        {QStringLiteral("/"), QStringLiteral("FwdSlash")},
        {QStringLiteral("\r\n"), QStringLiteral("CrLf")},
        {QStringLiteral(","), QStringLiteral("Comma")},
    };
}

// ---- a lost connection ---------------------------------------------------------------------

void TdmCR::NexusConMgrConnectionLost(QObject*) {
    // The connector closes the session after this and opens no table of ours again; without
    // this, every table would stay closed after a reconnect and fail later without a word.
    FOpenAtLoss.clear();
    for (TnxDatabase* database : {contactDB, commonDB})
        for (TDataSet* dataSet : database->DataSets())
            if (dataSet->Active())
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
            entry.dataSet->Open();
            if (!entry.bookmark.isEmpty())
                entry.dataSet->GotoBookmark(entry.bookmark);
            ++opened;
        } catch (...) {
            Applog->Add(moduleCategory,
                        entry.dataSet->Name() + " could not be opened again: " + currentMessage());
        }
    }
    Applog->Add(moduleCategory, QStringLiteral("Reconnected; %1 data sets opened again.").arg(opened));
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
    // 1. A failure to store the widths must not cost the contact being edited: step 2 still runs.
    try {
        if (FColumnWidths && !FColumnWidths->isEmpty())
            cvReg_CU->WriteStrings(defaultSection, QStringLiteral("ColumnWidths"), *FColumnWidths);
        Applog->Add(destroyCategory, QStringLiteral("Column widths saved."));
    } catch (...) {
        failed = true;
        ReportShutdownFailure(QStringLiteral("The column widths could not be saved"));
    }
    // 2.
    try {
        if (tblContact->State() == dsEdit || tblContact->State() == dsInsert)
            tblContact->Post();
        Applog->Add(destroyCategory, QStringLiteral("Data has been posted."));
    } catch (...) {
        failed = true;
        ReportShutdownFailure(QStringLiteral("The contact being edited could not be saved"));
    }
    // 3. Always.
    FColumnWidths.reset();
    FLabelDef.reset();
    FAdminIni.reset();
    // 4.
    if (!failed)
        Applog->Add(destroyCategory, QStringLiteral("Completed."));
}
