// The database connector: brings a client session to the database server and keeps it there.
// It owns one transport of each kind (local-network TCP, remote TCP, local socket, same
// machine) and a remote server engine; Connect tries the transports in the order a string of
// letters gives, connects to the first server whose name contains ServerName, then opens the
// session with its passwords and its databases. While connected a timer watches the transport;
// a lost link (seen by the timer, or by the lost-communication error reaching the application's
// exception event) is reported to the owner, the session is closed remembering each data set's
// position (a row in edit or insert keeps what was typed, on screen, and goes on in edit when its
// data set opens again), and the connector tries again on the timer a limited number of times.
// Every step is written to a text log held in memory, which the programs show for diagnosis.
#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/NetworkTransports.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/StopWatch.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

class QTimer;
class TnxDatabase;

/// The kinds of transport; each owned transport carries its value in its Tag.
enum TTransType { ttNone, ttWinsock, ttNamedPipe, ttRemoteWinsock, ttSharedMem };

/// What a failed Connect found to be the reason, most telling first when several showed.
enum class TConnectFailureCause {
    cfNone,                  ///< nothing failed, or nothing was tried
    cfNoServer,              ///< no server answered on any transport tried
    cfWrongKey,              ///< a server answered but the server keys do not match
    cfDataFolderUnusable,    ///< this computer's data folder cannot be made or written
    cfDatabaseDamaged,       ///< a database file is damaged or is no database
    cfDiskFull,              ///< the disk holding the databases is full
    cfSettingsMismatch,      ///< the deployment settings do not belong to the data folder
    cfSettingsDamaged,       ///< the deployment settings are damaged or missing
    cfTablePasswordMissing,  ///< the server's tables are protected; the settings give no password
    cfTablePasswordMismatch, ///< the server's tables are protected by another password
};

/// The cause a failure shows: the exception's class name, error code (0 when it has none) and
/// message. cfNone when it says nothing more than that no server answered.
TConnectFailureCause ClassifyConnectFailure(const QString& className, int errorCode, const QString& message);

/// A saved position of one data set: its bookmark, taken when the session closes and gone back
/// to when it opens again.
class TDatasetCursor {
public:
    explicit TDatasetCursor(TDataSet* dataset) : FDataset(dataset) {}
    ~TDatasetCursor();
    TDatasetCursor(const TDatasetCursor&) = delete;
    TDatasetCursor& operator=(const TDatasetCursor&) = delete;

    /// The data set (null once it was destroyed).
    TDataSet* Dataset() const { return FDataset.data(); }
    /// The component name the position is found again by.
    const QString& DatasetName() const { return FName; }
    /// Frees the previous bookmark and takes the data set's current one (none when closed).
    void Save();
    /// Goes to the bookmark when the data set is open and a bookmark is set; else nothing.
    void Restore();
    /// True when a bookmark is held.
    bool HasBookmark() const { return !FBookmark.isEmpty(); }

private:
    friend class TcvNexusConnector;
    QPointer<TDataSet> FDataset;
    QString FName;
    TBookmark FBookmark;
};

class TcvNexusConnector : public TComponent {
    Q_OBJECT
    Q_PROPERTY(quint16 Port READ Port WRITE SetPort)
    Q_PROPERTY(quint32 TimeOut READ TimeOut WRITE SetTimeOut)
    Q_PROPERTY(int CompressType READ CompressType WRITE SetCompressType)
    Q_PROPERTY(quint32 CompressLimit READ CompressLimit WRITE SetCompressLimit)
    Q_PROPERTY(QString ConnectionOrder READ ConnectionOrder WRITE SetConnectionOrder)
    Q_PROPERTY(bool ConnectRemote READ ConnectRemote WRITE SetConnectRemote)
    Q_PROPERTY(QString RemoteIP READ RemoteIP WRITE SetRemoteIP)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
    Q_PROPERTY(TnxSession* Session READ Session WRITE SetSession)
    Q_PROPERTY(QStringList Passwords READ Passwords WRITE SetPasswords)
    Q_PROPERTY(bool AutoActivateTables READ AutoActivateTables WRITE SetAutoActivateTables)
    Q_PROPERTY(bool AutoActivateQueries READ AutoActivateQueries WRITE SetAutoActivateQueries)
    Q_PROPERTY(quint32 TimerConnectInterval READ TimerConnectInterval WRITE SetTimerConnectInterval)
    Q_PROPERTY(quint32 TimerMonitorInterval READ TimerMonitorInterval WRITE SetTimerMonitorInterval)
    Q_PROPERTY(quint32 MaxConnectAttempts READ MaxConnectAttempts WRITE SetMaxConnectAttempts)

public:
    /// Makes the log, the stop watch, the disabled timer, the four transports with their tags
    /// and the server engine, sets the defaults (the deployment settings' port, 16000 unless
    /// they name another; time-out 250, compression 3 over 4096 bytes, order "RSWN", remote off
    /// at the deployment settings' address, server
    /// "CorvaneNexusDB", auto-activation on, intervals 3000/1000 ms, 100 attempts) and takes
    /// the application's exception event.
    explicit TcvNexusConnector(QObject* owner = nullptr);
    /// Hands the exception event back and frees what the connector made.
    ~TcvNexusConnector() override;

    /// Server port; given to all four transports.
    quint16 Port() const { return FPort; }
    void SetPort(quint16 port);
    /// Transport time-out and discovery wait in ms; 0 becomes 250. Given to all transports.
    quint32 TimeOut() const { return FTimeOut; }
    void SetTimeOut(quint32 milliseconds);
    /// Transport compression type (0 none, 1..9 zlib, 10 zstd); other values raise
    /// EConvertError and change nothing. Given to all transports.
    int CompressType() const { return FCompressType; }
    void SetCompressType(int type);
    /// Frames below this many bytes go uncompressed. Given to all transports.
    quint32 CompressLimit() const { return FCompressLimit; }
    void SetCompressLimit(quint32 bytes);
    /// Transport letters tried left to right: N local socket, R remote TCP, S same machine,
    /// W local-network TCP; case ignored, other characters skipped.
    const QString& ConnectionOrder() const { return FConnectionOrder; }
    void SetConnectionOrder(const QString& order) { FConnectionOrder = order; }
    /// The letter R is usable only when this is on.
    bool ConnectRemote() const { return FConnectRemote; }
    void SetConnectRemote(bool on) { FConnectRemote = on; }
    /// What the letter S makes this machine's installation with when its databases are
    /// missing (the program's shipped content); without it S refuses such a folder.
    void SetInstallationContent(std::shared_ptr<const corvane::dbengine::InstallationContent> content);
    /// The address the letter R connects to.
    const QString& RemoteIP() const { return FRemoteIP; }
    void SetRemoteIP(const QString& address) { FRemoteIP = address; }
    /// A server is accepted when its listed entry contains this text, case ignored.
    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& name) { FServerName = name; }
    /// The session to bring up (not owned); it is made to talk through the connector's engine.
    TnxSession* Session() const { return FSession.data(); }
    void SetSession(TnxSession* session);
    /// Passwords added to the session on every activation, in order (copied in).
    const QStringList& Passwords() const { return FPasswords; }
    void SetPasswords(const QStringList& passwords) { FPasswords = passwords; }
    /// Open every table / query of every database of the session on activation.
    bool AutoActivateTables() const { return FAutoActivateTables; }
    void SetAutoActivateTables(bool on) { FAutoActivateTables = on; }
    bool AutoActivateQueries() const { return FAutoActivateQueries; }
    void SetAutoActivateQueries(bool on) { FAutoActivateQueries = on; }
    /// Period of the reconnect attempts after a loss, ms.
    quint32 TimerConnectInterval() const { return FTimerConnectInterval; }
    void SetTimerConnectInterval(quint32 milliseconds) { FTimerConnectInterval = milliseconds; }
    /// Period of the connection check while connected, ms.
    quint32 TimerMonitorInterval() const { return FTimerMonitorInterval; }
    void SetTimerMonitorInterval(quint32 milliseconds) { FTimerMonitorInterval = milliseconds; }
    /// Timed reconnect attempts after one loss; 0 means no limit.
    quint32 MaxConnectAttempts() const { return FMaxConnectAttempts; }
    void SetMaxConnectAttempts(quint32 attempts) { FMaxConnectAttempts = attempts; }

    /// The log lines (comma text of date and time, category, message).
    const QStringList& Log() const { return FLog; }
    /// Empties the log (the programs clear it before a fresh diagnosis).
    void ClearLog() { FLog.clear(); }

    /// Tries the transports in ConnectionOrder; true when one connected to a server, whether
    /// or not the activation that followed succeeded. Never raises.
    bool Connect();
    /// True when the engine has a transport and the transport reports itself connected.
    bool Connected();
    /// Closes the session and the transport when connected; fires OnDisconnect.
    void Disconnect();
    /// The display name of the bound transport ("[Unassigned]" when none).
    QString GetActiveTransportName() const;
    /// Where the connected databases are, in words for the user: "server CorvaneNexusDB at
    /// 10.0.0.5:16000", "server CorvaneNexusDB on this computer", or "this computer, data
    /// folder /home/..."; empty when not connected.
    QString DatabaseLocation() const;
    /// The reason the last Connect found when it failed (cfNoServer when it found none better),
    /// and the message that showed it (empty for cfNoServer).
    TConnectFailureCause FailureCause() const { return FFailureCause; }
    const QString& FailureDetail() const { return FFailureDetail; }

    /// The owned transport of a kind (nullptr for ttNone). The same-machine transport is made
    /// anew after each deactivation.
    TnxBaseTransport* TransportOf(TTransType type) const;
    /// The connector's server engine.
    TnxRemoteServerEngine* RemoteServerEngine() const { return FRemoteServerEngine; }
    /// True while the timer runs, and in which mode.
    bool TimerActive() const;
    bool TimerInReconnectMode() const { return FTimerMode == TimerMode::Reconnect; }
    /// Timed attempts since the last loss.
    quint32 ConnectAttempts() const { return FConnectAttempts; }
    /// Ends a reconnect cycle left from a loss: the timer stops until the next connection
    /// (a program that starts its own attempts must not have the timer's run beside them).
    void StopReconnecting() { StopTimer(); }

    /// After a successful connection and activation.
    TNotifyEvent OnConnect;
    /// After a disconnection, and when the reconnect cycle gives up.
    TNotifyEvent OnDisconnect;
    /// When a loss is detected, before the session is closed.
    TNotifyEvent OnConnectionLost;
    /// After every log line.
    TNotifyEvent OnLogModified;

private:
    enum class TimerMode { Off, Monitor, Reconnect };

    bool ConnectTransport(TTransType type);
    bool ActivateNexus();
    /// Throws EnxDatabaseError, naming the table and the deployment setting, when a protected
    /// table of the database does not open with the session's passwords.
    void RequireTablePasswords(TnxDatabase* database);
    void DeActivateNexus();
    void SaveCursors();
    void KeepEdits();
    void RestoreCursors();
    void OnConnectMonitor();
    void OnConnectTimer();
    void ConnectTimer();
    void OnException(QObject* sender, const std::exception_ptr& error, const std::function<void()>& passOn);
    void ConnectionLost(const QString& source);
    void LogString(const QString& message);
    /// Keeps what the current exception shows about a failure, when it tells more than what
    /// was kept so far.
    void NoteFailure();
    void SetCategory(const QString& category) { FLogCategory = category; }
    QString SettingsString() const;
    static QString TransportName(const TnxBaseTransport* transport);
    void StartTimer(TimerMode mode, quint32 interval);
    void StopTimer();
    void ApplySettings(TnxBaseTransport* transport) const;
    TnxSharedMemoryTransport* MakeSharedMemTransport();
    qint64 ElapsedRounded() const;

    TnxWinsockTransport* FLanWinsockTrans = nullptr;
    TnxRemoteWinsockTransport* FRemoteWinsockTrans = nullptr;
    TnxSharedMemoryTransport* FSharedMemTrans = nullptr;
    TnxNamedPipeTransport* FNamedPipeTrans = nullptr;
    QPointer<TnxSession> FSession;
    TnxRemoteServerEngine* FRemoteServerEngine = nullptr;
    QStringList FLog;
    QStringList FLogLine;
    quint16 FPort = 16000;
    quint32 FTimeOut = 250;
    int FCompressType = 3;
    quint32 FCompressLimit = 4096;
    QString FConnectionOrder;
    bool FConnectRemote = false;
    QString FRemoteIP;
    QString FServerName;
    QStringList FPasswords;
    std::shared_ptr<const corvane::dbengine::InstallationContent> FInstallationContent;
    bool FAutoActivateTables = true;
    bool FAutoActivateQueries = true;
    quint32 FTimerConnectInterval = 3000;
    quint32 FTimerMonitorInterval = 1000;
    quint32 FMaxConnectAttempts = 100;
    QTimer* FTimer = nullptr;
    TimerMode FTimerMode = TimerMode::Off;
    quint32 FConnectAttempts = 0;
    std::vector<std::unique_ptr<TDatasetCursor>> FCursors;
    QString FLogCategory;
    TConnectFailureCause FFailureCause = TConnectFailureCause::cfNone;
    QString FFailureDetail;
    TStopWatch FStopWatch;
    TExceptionHandlerToken FExceptionToken = 0;
};
