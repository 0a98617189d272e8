// Linkprobe's only window: a database connector whose published settings the user edits in a
// two-column grid, a log pane, and buttons to connect, to run a timed diagnostics matrix over
// every transport letter with several time-outs and compression types, and to save or mail
// the log. When connected it shows the sample contacts and one help document of the common
// database, as proof that data flows. Nothing is stored but the exception log.
#pragma once

#include "Library/cvExceptionLogger.h"
#include "Library/cvNexusConnector.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/mail/MailProgram.h"
#include "platform/os/DialogService.h"
#include "platform/os/StopWatch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DBWPRichText.h"
#include "platform/ui/Form.h"

#include <QString>
#include <QStringList>
#include <QTableWidget>

/// The connector settings the grid never shows (besides "tag" and "name").
inline constexpr const char* kHiddenConnectorSettings =
    "session,passwords,autoactivatequeries,autoactivatetables,servername";

class TForm31 : public TForm {
    Q_OBJECT

public:
    /// Makes the components and runs the creation step (FormCreate). No connection is made.
    explicit TForm31(QWidget* parent = nullptr);
    /// Frees the connector first (it hands the exception event back), then the data sets,
    /// databases and session; the exception logger goes last and writes its file.
    ~TForm31() override;

    // ---- controls, in tree order ----
    TButton* ConnectBtn;
    TDBNavigator* DBNavigator1;
    TButton* btn2;
    TButton* btn1;
    TDBGrid* DBGrid1;
    TDBWPRichText* DBWPRichText1;
    QTableWidget* PropGrid;
    TLabel* LogMemoLabel;
    TMemo* LogMemo;
    TButton* ClearLogBtn;
    TButton* SaveLogBtn;
    TButton* EmailLogBtn;

    // ---- components ----
    TcvExceptionLogger* cvExceptionLogger1;
    TnxSession* nxSession1;
    TnxDatabase* nxDatabase1;
    TnxQuery* nxQuery1;
    TDataSource* DataSource1;
    TnxDatabase* nxDatabase2;
    TnxTable* nxTable1;
    TDataSource* DataSource2;
    TcvNexusConnector* Ncon;
    /// Times each connection attempt of a diagnostics run.
    TStopWatch StopWatch;
    /// The save dialog's settings (default extension "Txt").
    TFileDialogRequest PTSaveDlg1;
    /// The user's mail program.
    corvane::mail::MailProgram LMDMapiSendMail1;

    /// The connector settings text as last shown in the grid ("name=value" lines).
    QString DefaultSettings;

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    /// Disconnects when connected; otherwise applies the grid, clears the logs and connects.
    void ConnectBtnClick(QObject* Sender);
    /// The diagnostics run: every letter of the order with time-outs 250..1000 ms and
    /// compression types 0..10, one result row per attempt in the log pane.
    void btn2Click(QObject* Sender);
    /// Set Defaults: the connector goes back to the settings the grid last showed.
    void btn1Click(QObject* Sender);
    void ClearLogBtnClick(QObject* Sender);
    void SaveLogBtnClick(QObject* Sender);
    void EmailLogBtnClick(QObject* Sender);
    void LogMemoChange(QObject* Sender);
    void NconConnect(QObject* Sender);
    void NconDisconnect(QObject* Sender);
    void NconConnectionLost(QObject* Sender);
    void NconLogModified(QObject* Sender);

    /// Fills the grid from the connector's shown settings and keeps them as DefaultSettings.
    void LoadPropGrid();
    /// Disconnects when connected and gives the grid's rows to the connector, line by line.
    void ApplyPropGrid();
    /// Puts the connector's values into the grid rows that name its settings.
    void ShowSettingsInForce();
    /// Adds the result row of the attempt just made to the log pane; `failed` forces -1 (an
    /// attempt that met an exception).
    void AddResultRow(const QString& roundKind, bool failed = false);

    /// The log file's name: "CorvaneConnectionTest [computer-user].Txt".
    static QString LogFileName();
    /// The log pane's text as saved: its lines, each ended by CR LF.
    QString LogText() const;

private:
    // The constructor's steps, in order.
    void createExceptionLogger();
    void createDatabaseComponents();
    void createConnector();
    void createControls();
    void createLayout();
    void createBindings();
    void bindButton(TButton* button, void (TForm31::*handler)(QObject*));
    void runAttempts(const QString& order, const QString& roundKind);
    void saveLogTo(const QString& path) const;
    QString withoutSecrets(QString text) const;

    QString FProtectedTablePassword;
};
