/*
 * Connects a client session to the database server and keeps it connected. Connect walks the
 * letters of ConnectionOrder; ConnectTransport finds a matching server entry, activates that
 * transport and binds it to the engine; ActivateNexus then opens the engine, the session, the
 * databases and their tables and queries, and restores saved positions. While connected, a single
 * QTimer in Monitor mode polls the link. A loss, seen either by the timer or as a
 * LostCommunication error reaching the installed exception handler, keeps pending edits,
 * deactivates with the cursors saved, and switches the same timer to Reconnect mode. NoteFailure
 * keeps the weightiest failure cause found, and SetCategory must come before LogString because
 * every log line carries the current category.
 */
#include "Library/cvNexusConnector.h"

#include "Library/CommaText.h"
#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/WireChannel.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/LocaleText.h"

#include <QDateTime>
#include <QTimer>

#include <climits>
#include <cmath>

namespace {

// The kinds of the letters of ConnectionOrder; ttNone for a character that names none.
TTransType typeOfLetter(QChar letter) {
    // Only upper-case letters match; Connect upper-cases the order first, so "rswn" works, and in
    // "RSXWN" the X maps to ttNone and is skipped.
    switch (letter.unicode()) {
    case u'N':
        return ttNamedPipe;
    case u'R':
        return ttRemoteWinsock;
    case u'S':
        return ttSharedMem;
    case u'W':
        return ttWinsock;
    default:
        return ttNone;
    }
}

// Both helpers read std::current_exception, so they give the exception being handled only when
// called inside a catch block.
QString currentClassName() {
    return ExceptionClassName(std::current_exception());
}
QString currentMessage() {
    return ExceptionMessage(std::current_exception());
}

// How telling a cause is: a specific fault found on the way beats "no server answered".
int weight(TConnectFailureCause cause) {
    // NoteFailure replaces the kept cause only when the new one weighs strictly more: after
    // cfWrongKey (5), a later cfDiskFull (3) is dropped, while cfSettingsDamaged (7) replaces it.
    // Of two causes with equal weight, the first one stays.
    switch (cause) {
    case TConnectFailureCause::cfSettingsDamaged:
        return 7;
    case TConnectFailureCause::cfSettingsMismatch:
    case TConnectFailureCause::cfTablePasswordMissing:
    case TConnectFailureCause::cfTablePasswordMismatch:
        return 6;
    case TConnectFailureCause::cfWrongKey:
        return 5;
    case TConnectFailureCause::cfDatabaseDamaged:
        return 4;
    case TConnectFailureCause::cfDiskFull:
        return 3;
    case TConnectFailureCause::cfDataFolderUnusable:
        return 2;
    case TConnectFailureCause::cfNoServer:
        return 1;
    case TConnectFailureCause::cfNone:
        break;
    }
    // cfNone weighs 0, so any classified cause beats it.
    return 0;
}

int timerInterval(quint32 milliseconds) {
    // QTimer takes an int, so a larger value is clamped rather than wrapped: 3000000000 becomes
    // 2147483647.
    return milliseconds > quint32(INT_MAX) ? INT_MAX : int(milliseconds);
}

} // namespace

// The checks run in order and the first match wins, so a message naming the settings file yields
// cfSettingsDamaged even when its code is HandshakeFailed. The password texts here must stay in
// step with the messages RequireTablePasswords throws.
TConnectFailureCause ClassifyConnectFailure(const QString& className, int errorCode, const QString& message) {
    auto says = [&](const char* text) { return message.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (className == QLatin1String("EDeploymentSettingsError") || says("deployment settings file"))
        return TConnectFailureCause::cfSettingsDamaged;
    if (says("deployment settings do not match"))
        return TConnectFailureCause::cfSettingsMismatch;
    if (says("ProtectedTablePassword does not match"))
        return TConnectFailureCause::cfTablePasswordMismatch;
    if (says("give no ProtectedTablePassword"))
        return TConnectFailureCause::cfTablePasswordMissing;
    if (errorCode == wire::errorCodes::HandshakeFailed)
        return TConnectFailureCause::cfWrongKey;
    // SQLite's own words for a damaged file and for a full disk.
    if (says("file is not a database") || says("database disk image is malformed"))
        return TConnectFailureCause::cfDatabaseDamaged;
    if (says("database or disk is full") || says("no space left on device"))
        return TConnectFailureCause::cfDiskFull;
    if (says("the data folder") || says("unable to open database file") ||
        says("attempt to write a readonly"))
        return TConnectFailureCause::cfDataFolderUnusable;
    // An unclassified failure stays cfNone here; Connect turns a run with no connection and no
    // classified cause into cfNoServer.
    return TConnectFailureCause::cfNone;
}

// ---- TDatasetCursor ------------------------------------------------------------------------

TDatasetCursor::~TDatasetCursor() {
    // The bookmark belongs to the data set, so it is freed through the data set, and only while
    // that data set still exists.
    if (FDataset)
        FDataset->FreeBookmark(FBookmark);
}

void TDatasetCursor::Save() {
    if (!FDataset)
        return;
    // Save runs at every deactivation, so the old bookmark is freed before a new one takes its
    // place.
    FDataset->FreeBookmark(FBookmark);
    if (FDataset->Active())
        FBookmark = FDataset->GetBookmark();
}

void TDatasetCursor::Restore() {
    // A data set still editing stands on the row of its edit (kept over the loss); moving would
    // post it.
    if (FDataset && FDataset->State() == dsBrowse && !FBookmark.isEmpty())
        FDataset->GotoBookmark(FBookmark);
}

// ---- TcvNexusConnector ---------------------------------------------------------------------

TcvNexusConnector::TcvNexusConnector(QObject* owner) : TComponent(owner) {
    SetCategory(QStringLiteral("Constuctor"));
    // One timer serves both monitoring and reconnecting; FTimerMode decides what a tick does, and
    // a tick in Off mode does nothing.
    FTimer = new QTimer(this);
    FTimer->setSingleShot(false);
    // A tick's failure goes to the exception event like any other.
    connect(FTimer, &QTimer::timeout, this, [this] {
        GuardedCall(
            [this] {
                if (FTimerMode == TimerMode::Monitor)
                    OnConnectMonitor();
                else if (FTimerMode == TimerMode::Reconnect)
                    OnConnectTimer();
            },
            this);
    });

    FLanWinsockTrans = new TnxWinsockTransport(this);
    // The tags let TransportName and DatabaseLocation tell a transport's kind from a base pointer;
    // MakeSharedMemTransport sets the tag again on each remade transport.
    FLanWinsockTrans->SetTag(ttWinsock);
    FRemoteWinsockTrans = new TnxRemoteWinsockTransport(this);
    FRemoteWinsockTrans->SetTag(ttRemoteWinsock);
    FSharedMemTrans = new TnxSharedMemoryTransport(this);
    FSharedMemTrans->SetTag(ttSharedMem);
    FNamedPipeTrans = new TnxNamedPipeTransport(this);
    FNamedPipeTrans->SetTag(ttNamedPipe);
    FRemoteServerEngine = new TnxRemoteServerEngine(this);

    // These setters loop over all four transports, so they must run after every transport exists;
    // that way the transports receive the defaults as well.
    SetPort(16000);
    SetTimeOut(250);
    SetCompressType(3);
    SetCompressLimit(4096);
    FConnectionOrder = QStringLiteral("RSWN");
    FConnectRemote = false;
    FServerName = QStringLiteral("CorvaneNexusDB");
    try {
        // The installation names where its server is: the remote address and the port.
        const DeploymentSettings deployment = DeploymentSettings::Load();
        FRemoteIP = deployment.RemoteAddress;
        SetPort(deployment.Port);
    } catch (...) {
        // The connector still works over the other letters; the reason stays in its log.
        LogString("[" + currentClassName() + "] " + currentMessage());
        NoteFailure();
    }

    // The handler is installed last, once everything it can touch exists; the token is kept so the
    // destructor can remove exactly this handler.
    FExceptionToken = InstallExceptionHandler(
        [this](QObject* sender, const std::exception_ptr& error, const std::function<void()>& passOn) {
            OnException(sender, error, passOn);
        });
}

TcvNexusConnector::~TcvNexusConnector() {
    SetCategory(QStringLiteral("Destructor"));
    // Handlers live on a stack here: removing ours by its token hands the event back to the
    // one it covered, also when a later connector is still installed above it.
    RemoveExceptionHandler(FExceptionToken);
    // The timer stops first so no tick runs during teardown; clearing the cursors frees their
    // bookmarks, and the engine is unbound before its child transports are destroyed.
    FTimer->stop();
    FTimerMode = TimerMode::Off;
    FCursors.clear();
    FRemoteServerEngine->SetTransport(nullptr);
}

// ---- properties ----------------------------------------------------------------------------

TnxBaseTransport* TcvNexusConnector::TransportOf(TTransType type) const {
    switch (type) {
    case ttWinsock:
        return FLanWinsockTrans;
    case ttNamedPipe:
        return FNamedPipeTrans;
    case ttRemoteWinsock:
        return FRemoteWinsockTrans;
    case ttSharedMem:
        return FSharedMemTrans;
    case ttNone:
        break;
    }
    return nullptr;
}

void TcvNexusConnector::SetPort(quint16 port) {
    FPort = port;
    for (TTransType t : {ttWinsock, ttRemoteWinsock, ttSharedMem, ttNamedPipe})
        TransportOf(t)->SetPort(port);
}

void TcvNexusConnector::SetTimeOut(quint32 milliseconds) {
    // A zero time-out becomes 250 in both the field and every transport.
    if (milliseconds == 0)
        milliseconds = 250;
    FTimeOut = milliseconds;
    for (TTransType t : {ttWinsock, ttRemoteWinsock, ttSharedMem, ttNamedPipe})
        TransportOf(t)->SetTimeOut(milliseconds);
}

void TcvNexusConnector::SetCompressType(int type) {
    // The first transport refuses a type no transport knows before anything has changed.
    for (TTransType t : {ttWinsock, ttRemoteWinsock, ttSharedMem, ttNamedPipe})
        TransportOf(t)->SetCompressType(type);
    // The field is stored last: if a transport throws, the field keeps the old type, and
    // ApplySettings gives remade transports only a type the transports accepted.
    FCompressType = type;
}

void TcvNexusConnector::SetCompressLimit(quint32 bytes) {
    FCompressLimit = bytes;
    for (TTransType t : {ttWinsock, ttRemoteWinsock, ttSharedMem, ttNamedPipe})
        TransportOf(t)->SetCompressLimit(bytes);
}

void TcvNexusConnector::SetSession(TnxSession* session) {
    FSession = session;
    // The engine is set only when it differs. A null session is stored as it is, and ActivateNexus
    // then fails with "no session".
    if (session && session->ServerEngine() != FRemoteServerEngine)
        session->SetServerEngine(FRemoteServerEngine);
}

bool TcvNexusConnector::TimerActive() const {
    return FTimer->isActive();
}

// ---- connecting ----------------------------------------------------------------------------

bool TcvNexusConnector::Connect() {
    // Disconnect closes a live connection (and fires OnDisconnect) before a new attempt; it
    // returns early when the link is not connected, which is why the block below exists.
    Disconnect();
    // A link that died before anyone noticed leaves the session and the bound transport open
    // over a dead engine; close them first, or the next attempt would report a connection to
    // the dead link as a success.
    if (TnxBaseTransport* bound = FRemoteServerEngine->Transport(); bound && bound->Active()) {
        // Edit rows are detached before DeActivateNexus saves cursors and closes the session, so
        // typed values survive.
        KeepEdits();
        DeActivateNexus();
    }

    // The cause is reset for each Connect; NoteFailure then compares every error against cfNone.
    FFailureCause = TConnectFailureCause::cfNone;
    FFailureDetail.clear();
    SetCategory(QStringLiteral("Connect"));
    LogString(QStringLiteral("Start connection attempt."));
    LogString(SettingsString());

    bool connected = false;
    for (QChar letter : FConnectionOrder.toUpper()) {
        const TTransType type = typeOfLetter(letter);
        // The first transport that connects ends the loop, whatever the activation does: with
        // "RSWN", if S connects but activation fails, W and N are never tried.
        if (type == ttNone || !ConnectTransport(type))
            continue;
        connected = true;
        if (ActivateNexus()) {
            if (OnConnect)
                OnConnect(this);
            // StartTimer stops the timer first, so a successful activation also ends a running
            // reconnect cycle.
            StartTimer(TimerMode::Monitor, FTimerMonitorInterval);
        } else {
            Disconnect();
            // A connection whose session cannot be opened ends the reconnect cycle too.
            StopTimer();
        }
        break;
    }
    if (!connected) {
        // cfNoServer is set only when no error during the attempt was classified.
        if (FFailureCause == TConnectFailureCause::cfNone)
            FFailureCause = TConnectFailureCause::cfNoServer;
        SetCategory(QStringLiteral("Help"));
        LogString(QStringLiteral("No database connection available! Firewall may be blocking> Dis-able your "
                                 "firewall and try again."));
        LogString(QStringLiteral("No database connection available! Try setting Timeout to 3000."));
    }
    // ConnectTimer treats true as done, so a connection whose activation failed does not start the
    // reconnect timer.
    return connected;
}

bool TcvNexusConnector::Connected() {
    // Setting the category here is a side effect: a later LogString without its own SetCategory is
    // logged under "Connected".
    SetCategory(QStringLiteral("Connected"));
    TnxBaseTransport* bound = FRemoteServerEngine->Transport();
    return bound && bound->IsConnected();
}

void TcvNexusConnector::Disconnect() {
    if (!Connected())
        return;
    TnxBaseTransport* bound = FRemoteServerEngine->Transport();
    if (!bound->Active())
        return;
    SetCategory(QStringLiteral("Disconnect"));
    StopTimer();
    // The line is logged before DeActivateNexus because deactivation may delete the shared-memory
    // transport, after which bound no longer points to a live object.
    LogString("Dis-connect>" + TransportName(bound) + " " + bound->ServerName());
    DeActivateNexus();
    if (OnDisconnect)
        OnDisconnect(this);
}

QString TcvNexusConnector::GetActiveTransportName() const {
    return TransportName(FRemoteServerEngine->Transport());
}

QString TcvNexusConnector::DatabaseLocation() const {
    const TnxBaseTransport* bound = FRemoteServerEngine->Transport();
    if (!bound || !bound->Active())
        return QString();
    const QString entry = bound->ServerName();
    const QString server = entry.section(QLatin1Char('@'), 0, 0);
    switch (bound->Tag()) {
    case ttSharedMem: {
        // The cast relies on the tag: ttSharedMem is set only on shared-memory transports, in the
        // constructor and in MakeSharedMemTransport.
        QString folder = static_cast<const TnxSharedMemoryTransport*>(bound)->DataFolder();
        if (folder.isEmpty()) {
            try {
                // If the settings cannot be read either, the text ends with an empty folder name.
                folder = DeploymentSettings::Read().DataFolder;
            } catch (...) {
                // The folder was opened a moment ago; its name is only not at hand now.
            }
        }
        return QStringLiteral("this computer, data folder %1").arg(folder);
    }
    case ttNamedPipe:
        return QStringLiteral("server %1 on this computer").arg(server);
    default:
        return QStringLiteral("server %1 at %2:%3")
            .arg(server, entry.section(QLatin1Char('@'), 1))
            .arg(FPort);
    }
}

void TcvNexusConnector::NoteFailure() {
    // This must be called inside a catch block. The exception is rethrown only to read an error
    // code, which only EnxDatabaseError supplies; any other exception gives 0.
    const std::exception_ptr error = std::current_exception();
    int code = 0;
    try {
        std::rethrow_exception(error);
    } catch (const EnxDatabaseError& e) {
        code = e.ErrorCode();
    } catch (...) {
    }
    const QString message = ExceptionMessage(error);
    const TConnectFailureCause cause = ClassifyConnectFailure(ExceptionClassName(error), code, message);
    // The detail changes only together with the cause, so it always describes the kept cause.
    if (weight(cause) > weight(FFailureCause)) {
        FFailureCause = cause;
        FFailureDetail = message;
    }
}

bool TcvNexusConnector::ConnectTransport(TTransType type) {
    SetCategory(QStringLiteral("ConnectTransport"));
    // The engine is unbound first so a failed attempt leaves no transport bound; it is bound again
    // only on success.
    FRemoteServerEngine->SetTransport(nullptr);
    TnxBaseTransport* transport = TransportOf(type);
    const QString name = TransportName(transport);
    QStringList entries;
    QString entry;
    try {
        if (type == ttRemoteWinsock) {
            // R uses no discovery: it builds a single entry from the server name and the address,
            // and only when ConnectRemote is on and an address is known.
            if (FConnectRemote && !FRemoteIP.isEmpty())
                entries << FServerName + "@" + FRemoteIP;
        } else {
            try {
                entries = transport->GetServerNames();
            } catch (...) {
                LogString(name + " " + currentClassName() + " " + currentMessage());
                // A failed discovery leaves the list empty, so this transport logs "No servers
                // available" and returns false.
                NoteFailure();
            }
        }
        if (entries.isEmpty())
            LogString("No servers available> " + name);

        // The match ignores case: "CorvaneNexusDB" matches "CORVANENEXUSDB@HOST". An empty server
        // name matches every entry.
        const QString wanted = FServerName.toUpper();
        for (const QString& candidate : std::as_const(entries)) {
            // The entry is kept outside the loop so the outer catch can name the entry being
            // tried.
            entry = candidate;
            if (!entry.toUpper().contains(wanted))
                continue;
            LogString("Attempt to connect> " + name + " " + entry);
            // The stopwatch restarts for each entry, so the logged time covers only the attempt
            // that succeeded.
            FStopWatch.Start();
            // An unbound transport left active belongs to a connection that is over.
            if (transport->Active())
                transport->SetActive(false);
            transport->SetServerName(entry);
            try {
                transport->SetActive(true);
            } catch (...) {
                LogString(name + " " + currentClassName() + " " + currentMessage() + " >" + entry);
                // A failed activation is logged and noted, and the loop moves on to the next
                // matching entry.
                NoteFailure();
            }
            if (transport->Active()) {
                LogString("Connection successful> " + QString::number(ElapsedRounded()) + "ms" + " " + name +
                          " " + entry);
                FRemoteServerEngine->SetTransport(transport);
                return true;
            }
        }
    } catch (...) {
        LogString("[" + currentClassName() + "] " + currentMessage() + " >" + entry);
        NoteFailure();
    }
    return false;
}

bool TcvNexusConnector::ActivateNexus() {
    SetCategory(QStringLiteral("Activate"));
    try {
        if (!FSession) {
            LogString(QStringLiteral("Session property is not assigned!"));
            // Throwing sends this case through the same logging and NoteFailure path as every
            // other activation error.
            throw EDatabaseError(QStringLiteral("The connector has no session to open."));
        }
        FStopWatch.Start();
        // The order matters: engine, then session, then passwords, then databases, so the
        // passwords are present before any protected table is probed.
        FRemoteServerEngine->Open();
        FSession->Open();
        for (const QString& password : std::as_const(FPasswords))
            FSession->AddPassword(password);
        for (TnxDatabase* database : FSession->Databases()) {
            database->Open();
            // A throw here leaves the database loop for the outer catch, failing the whole
            // activation before any table of this database opens.
            RequireTablePasswords(database);
            if (FAutoActivateTables) {
                for (TnxTable* table : database->Tables()) {
                    try {
                        table->Open();
                    } catch (...) {
                        LogString("[" + currentClassName() + "] " + currentMessage() + " " + table->Name() +
                                  ">Tablename: " + table->TableName());
                    }
                }
            }
            if (FAutoActivateQueries) {
                for (TnxQuery* query : database->Queries()) {
                    try {
                        query->Open();
                    } catch (...) {
                        LogString("[" + currentClassName() + "] " + currentMessage() + " " + query->Name());
                    }
                }
            }
        }
        // Positions are restored only after every data set has been opened, so the bookmarks land
        // on open data sets.
        RestoreCursors();
        LogString("Nexus activation successful!> " + QString::number(ElapsedRounded()) + "ms");
        return true;
    } catch (...) {
        LogString("[" + currentClassName() + "] " + currentMessage() + " >Nexus activation error.");
        NoteFailure();
        // Connect sets cfNoServer only when no transport connected, so an unclassified activation
        // error leaves cfNone with this message as the detail.
        if (FFailureCause == TConnectFailureCause::cfNone)
            FFailureDetail = currentMessage();
        return false;
    }
}

void TcvNexusConnector::RequireTablePasswords(TnxDatabase* database) {
    // A protected table that none of the passwords opens would fail only when the program
    // first opens it, over a window already shown: the connection fails now instead, naming
    // the setting to mend. A table that is missing or fails otherwise is its opening's concern.
    for (TnxTable* table : database->Tables()) {
        bool locked = false;
        try {
            // Describe serves as a probe: only AccessDenied with "protected" in the message counts
            // as locked; any other error is ignored here.
            table->Describe();
        } catch (const EnxDatabaseError& e) {
            locked = e.ErrorCode() == nxErrorCodes::AccessDenied &&
                     e.Message().contains(QLatin1String("protected"));
        } catch (...) {
        }
        if (!locked)
            continue;
        bool given = false;
        try {
            // Whether a password is given chooses between the mismatch and the missing message,
            // which ClassifyConnectFailure tells apart by their wording.
            given = !DeploymentSettings::Read().ProtectedTablePassword.isEmpty();
        } catch (...) {
            // Settings that cannot be read give no password.
        }
        const QString where = QStringLiteral("The table %1 of database %2 on server %3")
                                  .arg(table->TableName(), database->AliasName(),
                                       FRemoteServerEngine->Transport()->ServerName());
        // The first locked table ends the check; later tables are not probed.
        throw EnxDatabaseError(
            given ? where + QStringLiteral(" is protected, and the deployment settings' "
                                           "ProtectedTablePassword does not match its password.")
                  : where + QStringLiteral(" is protected, and the deployment settings give no "
                                           "ProtectedTablePassword."),
            nxErrorCodes::AccessDenied);
    }
}

void TcvNexusConnector::DeActivateNexus() {
    SetCategory(QStringLiteral("DeActivate"));
    // Cursors are saved first, while the data sets are still open, because Save takes a bookmark
    // only from an active data set.
    SaveCursors();
    if (FSession)
        FSession->Close();
    TnxBaseTransport* bound = FRemoteServerEngine->Transport();
    if (!bound)
        return;
    bound->SetActive(false);
    FRemoteServerEngine->Close();
    if (bound == FSharedMemTrans) {
        try {
            // The same-machine link is not reused after it went down: a fresh one with the
            // current settings takes its place.
            FRemoteServerEngine->SetTransport(nullptr);
            delete FSharedMemTrans;
            FSharedMemTrans = nullptr;
            FSharedMemTrans = MakeSharedMemTransport();
        } catch (...) {
            LogString(currentMessage());
        }
    }
}

void TcvNexusConnector::SetInstallationContent(
    std::shared_ptr<const corvane::dbengine::InstallationContent> content) {
    FInstallationContent = std::move(content);
    // The current transport gets the content now; MakeSharedMemTransport passes it to every later
    // one, so the content survives remakes.
    if (FSharedMemTrans)
        FSharedMemTrans->SetInstallationContent(FInstallationContent);
}

TnxSharedMemoryTransport* TcvNexusConnector::MakeSharedMemTransport() {
    auto* transport = new TnxSharedMemoryTransport(this);
    transport->SetTag(ttSharedMem);
    transport->SetInstallationContent(FInstallationContent);
    // The new transport takes the connector's current settings, so it matches what the setters
    // gave the other transports.
    ApplySettings(transport);
    return transport;
}

void TcvNexusConnector::ApplySettings(TnxBaseTransport* transport) const {
    transport->SetTimeOut(FTimeOut);
    transport->SetPort(FPort);
    transport->SetCompressLimit(FCompressLimit);
    transport->SetCompressType(FCompressType);
}

// ---- saved positions -----------------------------------------------------------------------

void TcvNexusConnector::SaveCursors() {
    // A position whose data set is gone is discarded with it.
    std::erase_if(FCursors, [](const std::unique_ptr<TDatasetCursor>& c) { return !c->Dataset(); });
    // Cursors of destroyed data sets are dropped even when no session is set.
    if (!FSession)
        return;
    for (TnxDatabase* database : FSession->Databases()) {
        for (TDataSet* dataset : database->DataSets()) {
            TDatasetCursor* cursor = nullptr;
            for (const auto& c : FCursors) {
                // Found again by component name; data sets without a name each keep their own.
                const bool same = dataset->Name().isEmpty()
                                      ? c->Dataset() == dataset
                                      : c->DatasetName().compare(dataset->Name(), Qt::CaseInsensitive) == 0;
                // Names match case-insensitively, so a data set with the same name in another
                // database shares the found cursor.
                if (same) {
                    cursor = c.get();
                    break;
                }
            }
            if (!cursor) {
                FCursors.push_back(std::make_unique<TDatasetCursor>(dataset));
                cursor = FCursors.back().get();
                // The name is copied once, at creation, and later matching uses only this copy.
                cursor->FName = dataset->Name();
            }
            cursor->Save();
        }
    }
}

void TcvNexusConnector::KeepEdits() {
    // What the user typed must outlive the link: a row in edit or insert stays on screen, and
    // goes on in edit when its data set opens again after the reconnection.
    if (!FSession)
        return;
    // This runs over every data set of every database, and always before the session closes.
    for (TnxDatabase* database : FSession->Databases())
        for (TDataSet* dataset : database->DataSets())
            dataset->DetachEdit();
}

void TcvNexusConnector::RestoreCursors() {
    // Cursors of data sets destroyed while disconnected are dropped before restoring.
    std::erase_if(FCursors, [](const std::unique_ptr<TDatasetCursor>& c) { return !c->Dataset(); });
    for (const auto& cursor : FCursors)
        cursor->Restore();
}

// ---- watching and reconnecting -------------------------------------------------------------

void TcvNexusConnector::OnConnectMonitor() {
    SetCategory(QStringLiteral("ConnectMonitor"));
    TnxBaseTransport* bound = FRemoteServerEngine->Transport();
    // An unbound transport counts as lost too.
    if (bound && bound->IsConnected())
        return;
    ConnectionLost(QStringLiteral("[Monitor]"));
}

void TcvNexusConnector::OnException(QObject*, const std::exception_ptr& error,
                                    const std::function<void()>& passOn) {
    SetCategory(QStringLiteral("Exception"));
    bool lost = false;
    try {
        std::rethrow_exception(error);
    } catch (const EnxDatabaseError& e) {
        // Only LostCommunication is handled here, and passOn is not called for it, so a loss
        // reaches the user through the connector's events, not through an error report.
        lost = e.ErrorCode() == nxErrorCodes::LostCommunication;
    } catch (...) {
    }
    if (lost) {
        ConnectionLost(QStringLiteral("[Exception]"));
        return;
    }
    // Every other failure is the handler's below: the user must see that an action failed.
    passOn();
}

void TcvNexusConnector::ConnectionLost(const QString& source) {
    // The line is logged while the transport is still bound; the order is then notify, keep edits,
    // deactivate, reconnect.
    LogString(source + " Transport " + TransportName(FRemoteServerEngine->Transport()) +
              " connection has been lost. Connect timer activated.");
    if (OnConnectionLost)
        OnConnectionLost(this);
    KeepEdits();
    DeActivateNexus();
    ConnectTimer();
}

void TcvNexusConnector::ConnectTimer() {
    SetCategory(QStringLiteral("ConnectTimer"));
    // One attempt is made at once; the timer starts only when it finds no connection.
    if (Connect())
        return;
    // The counter resets only when a reconnect cycle starts, so attempts are counted per loss.
    FConnectAttempts = 0;
    StartTimer(TimerMode::Reconnect, FTimerConnectInterval);
}

void TcvNexusConnector::OnConnectTimer() {
    SetCategory(QStringLiteral("ConnectTimer"));
    ++FConnectAttempts;
    // With a maximum of 100, ticks 1 to 100 try to connect and tick 101 stops the cycle; 0 never
    // stops it.
    if (FMaxConnectAttempts != 0 && FConnectAttempts > FMaxConnectAttempts) {
        StopTimer();
        LogString("Maximum connection attempts [" + QString::number(FMaxConnectAttempts) + "] reached.");
        // The cycle is over and nothing will connect on its own any more: end it as a
        // disconnection ends, so that whoever shows the link can offer to connect again.
        if (OnDisconnect)
            OnDisconnect(this);
        return;
    }
    LogString("Timer connection attempt> " + QString::number(FConnectAttempts));
    // On success Connect switches the timer to Monitor, on a failed activation it stops it, and
    // with no server found the timer keeps running in Reconnect mode.
    Connect();
}

void TcvNexusConnector::StartTimer(TimerMode mode, quint32 interval) {
    FTimer->stop();
    // The mode is changed only while the timer is stopped, so no tick runs with a half-set mode;
    // restarting also begins a full new period.
    FTimerMode = mode;
    FTimer->setInterval(timerInterval(interval));
    FTimer->start();
}

void TcvNexusConnector::StopTimer() {
    // The mode is left as it was, so TimerInReconnectMode reports the last mode, not whether the
    // timer is running.
    FTimer->stop();
}

// ---- texts ---------------------------------------------------------------------------------

void TcvNexusConnector::LogString(const QString& message) {
    // FLogLine is a reused scratch list holding the three fields of one line; the log grows until
    // ClearLog is called.
    FLogLine.clear();
    FLogLine << DateTimeText(QDateTime::currentDateTime()) << FLogCategory << message;
    FLog << CommaText(FLogLine);
    if (OnLogModified)
        OnLogModified(this);
}

QString TcvNexusConnector::SettingsString() const {
    return "Server name: " + FServerName + "   Port: " + QString::number(FPort) +
           "  Timeout: " + QString::number(FTimeOut) +
           "   Compression type: " + QString::number(FCompressType) +
           "   Compression limit: " + QString::number(FCompressLimit) +
           "   Connection order: " + FConnectionOrder + "   Remote: " + (FConnectRemote ? "True" : "False");
}

QString TcvNexusConnector::TransportName(const TnxBaseTransport* transport) {
    // A null transport is named "[Unassigned]", as GetActiveTransportName shows when nothing is
    // bound.
    if (!transport)
        return QStringLiteral("[Unassigned]");
    switch (transport->Tag()) {
    case ttWinsock:
        return QStringLiteral("[Winsock]");
    case ttNamedPipe:
        return QStringLiteral("[Named Pipe]");
    case ttRemoteWinsock:
        return QStringLiteral("[Remote Winsock]");
    case ttSharedMem:
        return QStringLiteral("[Shared Memory]");
    default:
        return QStringLiteral("[None]");
    }
}

qint64 TcvNexusConnector::ElapsedRounded() const {
    // Seconds are turned into rounded milliseconds: 0.2346 s gives 235.
    return std::llround(FStopWatch.ElapsedSeconds() * 1000.0);
}
