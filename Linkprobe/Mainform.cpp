#include "Linkprobe/Mainform.h"

#include "Library/cvPropUtils.h"
#include "Library/cvWinUtils.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kMailSubject = QStringLiteral("Corvane Systems - Nexus test log");

// The operating system's text for a result row. Rows are joined by commas with nothing
// quoted, so the text's own commas (between the distribution and the kernel) would split the
// field; a blank stands between the version and its edition instead.
QString versionField() {
    QString text = OsVersionText();
    text.replace(QStringLiteral(", "), QStringLiteral(" "));
    text.replace(u',', u' ');
    return text;
}

} // namespace

TForm31::TForm31(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("Form31"));
    SetCaption(QStringLiteral("Corvane/Nexus Connection Analyser"));
    resize(661, 524);

    // The exception logger first: it is freed last, so its file holds everything.
    createExceptionLogger();
    createDatabaseComponents();
    createConnector();
    createControls();
    createLayout();
    createBindings();

    // Centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    OnCreate = [this](QObject* s) { FormCreate(s); };
    DoCreate();
}

void TForm31::createExceptionLogger() {
    cvExceptionLogger1 = new TcvExceptionLogger(this);
    cvExceptionLogger1->SetName(QStringLiteral("cvExceptionLogger1"));
    cvExceptionLogger1->SetFileID(QStringLiteral("Exception Log"));
    cvExceptionLogger1->SetClearLogOnStartup(true);
    cvExceptionLogger1->SetAutoStartTracking(true);
    cvExceptionLogger1->SetIgnoreUnits(QString());
    try {
        cvExceptionLogger1->Loaded();
    } catch (...) {
        // An unreadable earlier log must not keep the analyser from starting; the user is told.
        MessageDlg(ExceptionMessage(std::current_exception()), mtError, Buttons({mbOK}));
    }
}

// The session, the two databases and the data sets the grid and the rich-text view show.
void TForm31::createDatabaseComponents() {
    nxSession1 = new TnxSession(this);
    nxSession1->SetName(QStringLiteral("nxSession1"));
    nxDatabase1 = new TnxDatabase(this);
    nxDatabase1->SetName(QStringLiteral("nxDatabase1"));
    nxDatabase1->SetSession(nxSession1);
    nxDatabase1->SetAliasName(QStringLiteral("rlSample"));
    nxQuery1 = new TnxQuery(this);
    nxQuery1->SetName(QStringLiteral("nxQuery1"));
    nxQuery1->SetDatabase(nxDatabase1);
    nxQuery1->SetSQL(
        {QStringLiteral("SELECT *,* FROM Contact"), QStringLiteral("ORDER BY Surname, Company")});
    DataSource1 = new TDataSource(this);
    DataSource1->SetName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(nxQuery1);
    nxDatabase2 = new TnxDatabase(this);
    nxDatabase2->SetName(QStringLiteral("nxDatabase2"));
    nxDatabase2->SetSession(nxSession1);
    nxDatabase2->SetAliasName(QStringLiteral("rlCommon"));
    nxTable1 = new TnxTable(this);
    nxTable1->SetName(QStringLiteral("nxTable1"));
    nxTable1->SetDatabase(nxDatabase2);
    nxTable1->SetTableName(QStringLiteral("HelpDocs"));
    DataSource2 = new TDataSource(this);
    DataSource2->SetName(QStringLiteral("DataSource2"));
    DataSource2->SetDataSet(nxTable1);
}

// The connector with the analyser's own settings (the settings grid shows and changes them), and
// the save dialog of the log.
void TForm31::createConnector() {
    // The installation's port, unless its settings cannot be read.
    quint16 port = 16000;
    try {
        const DeploymentSettings deployment = DeploymentSettings::Load();
        FProtectedTablePassword = deployment.ProtectedTablePassword;
        port = deployment.Port;
    } catch (...) {
        // Without the deployment settings the protected table stays locked; everything else
        // still works, and the reason (a file and key, never a secret) is shown.
        MessageDlg(ExceptionMessage(std::current_exception()), mtError, Buttons({mbOK}));
    }

    Ncon = new TcvNexusConnector(this);
    Ncon->SetName(QStringLiteral("Ncon"));
    Ncon->SetPort(port);
    Ncon->SetTimeOut(500);
    Ncon->SetCompressType(3);
    Ncon->SetCompressLimit(4096);
    Ncon->SetConnectionOrder(QStringLiteral("W"));
    Ncon->SetConnectRemote(false);
    Ncon->SetServerName(QStringLiteral("CorvaneNexusDB"));
    // A diagnostic makes no files: the same-machine letter reports a missing installation
    // instead of creating one.
    if (auto* sameMachine = qobject_cast<TnxSharedMemoryTransport*>(Ncon->TransportOf(ttSharedMem)))
        sameMachine->SetCreateMissing(false);
    Ncon->SetSession(nxSession1);
    Ncon->SetPasswords(QStringList{FProtectedTablePassword});
    Ncon->SetAutoActivateTables(true);
    Ncon->SetAutoActivateQueries(true);
    Ncon->SetTimerConnectInterval(1000);
    Ncon->SetMaxConnectAttempts(10);
    Ncon->SetTimerMonitorInterval(1000);
    Ncon->OnConnect = [this](QObject* s) { NconConnect(s); };
    Ncon->OnDisconnect = [this](QObject* s) { NconDisconnect(s); };
    Ncon->OnConnectionLost = [this](QObject* s) { NconConnectionLost(s); };
    Ncon->OnLogModified = [this](QObject* s) { NconLogModified(s); };

    PTSaveDlg1.defaultExt = QStringLiteral("Txt");
    PTSaveDlg1.filter = QStringLiteral("Text files|*.Txt|All files|*.*");
    PTSaveDlg1.overwritePrompt = true;
}

// The controls, in tab order.
void TForm31::createControls() {
    ConnectBtn = new TButton(this);
    ConnectBtn->setObjectName(QStringLiteral("ConnectBtn"));
    ConnectBtn->SetCaption(QStringLiteral("Connect"));
    DBNavigator1 = new TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
    DBNavigator1->SetDataSource(DataSource1);
    DBNavigator1->setFixedSize(120, 25);
    btn2 = new TButton(this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->SetCaption(QStringLiteral("Run diagnostics"));
    btn1 = new TButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->SetCaption(QStringLiteral("Set Defaults"));
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(DataSource1);
    DBWPRichText1 = new TDBWPRichText(this);
    DBWPRichText1->setObjectName(QStringLiteral("DBWPRichText1"));
    DBWPRichText1->SetDataSource(DataSource2);
    DBWPRichText1->SetDataField(QStringLiteral("RichEdit"));
    DBWPRichText1->SetWholePageZoom(true);
    PropGrid = new QTableWidget(this);
    PropGrid->setObjectName(QStringLiteral("PropGrid"));
    PropGrid->setColumnCount(2);
    PropGrid->verticalHeader()->hide(); // no fixed column
    PropGrid->verticalHeader()->setMinimumSectionSize(1);
    PropGrid->verticalHeader()->setDefaultSectionSize(18);
    PropGrid->horizontalHeader()->setMinimumSectionSize(1);
    PropGrid->horizontalHeader()->setDefaultSectionSize(120);
    PropGrid->horizontalHeader()->setFixedHeight(18);
    PropGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    PropGrid->horizontalHeader()->setStretchLastSection(false);
    PropGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PropGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PropGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    PropGrid->setFixedWidth(250);
    LogMemoLabel = new TLabel(this);
    LogMemoLabel->setObjectName(QStringLiteral("LogMemoLabel"));
    LogMemoLabel->SetCaption(QStringLiteral("Log"));
    LogMemoLabel->setTextFormat(Qt::PlainText);
    LogMemo = new TMemo(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LogMemoLabel->SetFocusControl(LogMemo);
    ClearLogBtn = new TButton(this);
    ClearLogBtn->setObjectName(QStringLiteral("ClearLogBtn"));
    ClearLogBtn->SetCaption(QStringLiteral("Clear Log"));
    SaveLogBtn = new TButton(this);
    SaveLogBtn->setObjectName(QStringLiteral("SaveLogBtn"));
    SaveLogBtn->SetCaption(QStringLiteral("Save Log"));
    EmailLogBtn = new TButton(this);
    EmailLogBtn->setObjectName(QStringLiteral("EmailLogBtn"));
    EmailLogBtn->SetCaption(QStringLiteral("Email Log"));
    for (TButton* b : {ClearLogBtn, SaveLogBtn, EmailLogBtn})
        b->setEnabled(false); // until the log holds something
}

// The buttons along the top, the grid beside the help document, and the settings grid beside
// the log with its buttons.
void TForm31::createLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(ConnectBtn);
    top->addWidget(DBNavigator1);
    top->addStretch(1);
    top->addWidget(btn2);
    top->addWidget(btn1);
    layout->addLayout(top);

    auto* data = new QHBoxLayout;
    data->addWidget(DBGrid1, 3);
    data->addWidget(DBWPRichText1, 1);
    layout->addLayout(data, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PropGrid, 0, Qt::AlignTop);
    auto* logColumn = new QVBoxLayout;
    logColumn->setSpacing(2);
    logColumn->addWidget(LogMemoLabel);
    logColumn->addWidget(LogMemo, 1);
    auto* logButtons = new QHBoxLayout;
    logButtons->addStretch(1);
    for (TButton* b : {ClearLogBtn, SaveLogBtn, EmailLogBtn})
        logButtons->addWidget(b);
    logColumn->addLayout(logButtons);
    bottom->addLayout(logColumn, 1);
    layout->addLayout(bottom, 1);
}

// The controls' events to the window's handlers.
void TForm31::createBindings() {
    bindButton(ConnectBtn, &TForm31::ConnectBtnClick);
    bindButton(btn2, &TForm31::btn2Click);
    bindButton(btn1, &TForm31::btn1Click);
    bindButton(ClearLogBtn, &TForm31::ClearLogBtnClick);
    bindButton(SaveLogBtn, &TForm31::SaveLogBtnClick);
    bindButton(EmailLogBtn, &TForm31::EmailLogBtnClick);
    LogMemo->OnChange = [this](QObject* s) { LogMemoChange(s); };
}

TForm31::~TForm31() {
    // The connector goes first: it hands the exception event back and closes the session while
    // the data sets it remembers positions of still exist.
    LogMemo->OnChange = nullptr;
    Ncon->OnLogModified = nullptr;
    Ncon->OnConnect = nullptr;
    Ncon->OnDisconnect = nullptr;
    Ncon->OnConnectionLost = nullptr;
    delete Ncon;
    Ncon = nullptr;
    DBGrid1->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
    DBWPRichText1->SetDataSource(nullptr);
    delete DataSource2;
    delete nxTable1;
    delete nxDatabase2;
    delete DataSource1;
    delete nxQuery1;
    delete nxDatabase1;
    delete nxSession1;
    delete cvExceptionLogger1;
}

void TForm31::bindButton(TButton* button, void (TForm31::*handler)(QObject*)) {
    // A failing handler goes to the application's exception event, however the click came.
    button->OnClick = [this, handler](QObject* sender) {
        GuardedCall([&] { (this->*handler)(sender); }, this);
    };
}

// ---- creation and the settings grid -----------------------------------------------------------

void TForm31::FormCreate(QObject*) {
    SetCaption(Caption() + QStringLiteral(" [") + FileVersionString(this) + QStringLiteral("]"));
    LoadPropGrid();
}

void TForm31::LoadPropGrid() {
    DefaultSettings = GetPropertiesText(Ncon, QString::fromLatin1(kHiddenConnectorSettings));
    const QStringList lines = SplitLines(DefaultSettings);
    PropGrid->setColumnWidth(1, PropGrid->width() - PropGrid->columnWidth(0) - 6);
    // The header row is the grid's fixed row; below it one row per setting.
    PropGrid->setRowCount(int(lines.size()));
    PropGrid->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    for (int row = 0; row < lines.size(); ++row) {
        const QString& line = lines[row];
        const qsizetype equals = line.indexOf(u'=');
        for (int column = 0; column < 2; ++column) {
            const QString text = column == 0 ? line.left(equals) : line.mid(equals + 1);
            if (QTableWidgetItem* item = PropGrid->item(row, column))
                item->setText(text);
            else
                PropGrid->setItem(row, column, new QTableWidgetItem(text));
        }
    }
    // No scroll bars: the grid is as tall as its rows.
    PropGrid->setFixedHeight(PropGrid->horizontalHeader()->height() + int(lines.size()) * 18 +
                             2 * PropGrid->frameWidth());
}

void TForm31::ApplyPropGrid() {
    if (Ncon->Connected())
        Ncon->Disconnect();
    QStringList lines;
    for (int row = 0; row < PropGrid->rowCount(); ++row) {
        const QTableWidgetItem* name = PropGrid->item(row, 0);
        const QTableWidgetItem* value = PropGrid->item(row, 1);
        lines << (name ? name->text() : QString()) + u'=' + (value ? value->text() : QString());
    }
    SetPropertiesText(Ncon, JoinLinesCrLf(lines));
    ShowSettingsInForce();
}

void TForm31::ShowSettingsInForce() {
    // A refused value leaves the connector as it was: the grid shows what it now holds, so
    // that the grid and the next connection agree.
    const QStringList names = ShownPropertyNames(Ncon, QString::fromLatin1(kHiddenConnectorSettings));
    for (int row = 0; row < PropGrid->rowCount(); ++row) {
        const QTableWidgetItem* name = PropGrid->item(row, 0);
        QTableWidgetItem* value = PropGrid->item(row, 1);
        if (name && value && names.contains(name->text(), Qt::CaseInsensitive))
            value->setText(PropertyValueText(Ncon, name->text()));
    }
}

// ---- connecting ---------------------------------------------------------------------------------

void TForm31::ConnectBtnClick(QObject*) {
    if (Ncon->Connected()) {
        Ncon->Disconnect();
        return;
    }
    ApplyPropGrid();
    LogMemo->clear();
    Ncon->ClearLog();
    Ncon->Connect();
    if (DBGrid1->Columns().Count() >= 4) {
        const int widths[] = {60, 60, 160, 200};
        for (int i = 0; i < 4; ++i)
            DBGrid1->Columns().Items(i)->SetWidth(widths[i]);
    }
}

void TForm31::NconConnect(QObject*) {
    ConnectBtn->SetCaption(QStringLiteral("Dis-connect"));
    ConnectBtn->setEnabled(true);
    // Only an open table can be positioned; a table that failed to open is in the log already.
    if (nxTable1->Active())
        nxTable1->Locate(QStringLiteral("ID"), 2);
}

void TForm31::NconDisconnect(QObject*) {
    ConnectBtn->SetCaption(QStringLiteral("Connect"));
    ConnectBtn->setEnabled(true);
}

void TForm31::NconConnectionLost(QObject*) {
    ConnectBtn->SetCaption(QStringLiteral("Auto re-connect"));
    ConnectBtn->setEnabled(false);
}

void TForm31::NconLogModified(QObject*) {
    LogMemo->SetText(withoutSecrets(Ncon->Log().join(u'\n')));
}

QString TForm31::withoutSecrets(QString text) const {
    if (!FProtectedTablePassword.isEmpty())
        text.replace(FProtectedTablePassword, QStringLiteral("********"));
    return text;
}

// ---- the diagnostics run ------------------------------------------------------------------------

void TForm31::btn2Click(QObject*) {
    ApplyPropGrid();
    const QString order = Ncon->ConnectionOrder();
    Ncon->Disconnect();
    // A reconnect cycle left from a lost link would otherwise go on after the run and connect
    // behind the user's back; the run starts from a plain disconnected state.
    if (Ncon->TimerActive()) {
        Ncon->StopReconnecting();
        NconDisconnect(Ncon);
    }
    const TNotifyEvent logEvent = Ncon->OnLogModified;
    Ncon->OnLogModified = nullptr;
    Ncon->ClearLog();
    LogMemo->clear();

    std::exception_ptr failure;
    try {
        Ncon->SetTimeOut(250);
        Ncon->SetCompressType(0);
        for (int round = 0; round < 4; ++round) {
            LoadPropGrid();
            PropGrid->repaint();
            runAttempts(order, QStringLiteral("Timeout"));
            Ncon->SetTimeOut(Ncon->TimeOut() + 250);
        }
        Ncon->SetTimeOut(250);
        Ncon->SetCompressType(0);
        for (int type = 0; type <= 10; ++type) {
            LoadPropGrid();
            PropGrid->repaint();
            runAttempts(order, QStringLiteral("Compression"));
            if (type < 10)
                Ncon->SetCompressType(Ncon->CompressType() + 1);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    Ncon->OnLogModified = logEvent;
    Ncon->SetCompressType(0);
    Ncon->SetTimeOut(250);
    Ncon->SetConnectionOrder(order.toUpper());
    LoadPropGrid();

    if (failure) {
        // The run could not finish: say why rather than end without a word.
        if (ExceptionClassName(failure) != QLatin1String("EAbort"))
            MessageDlg(QStringLiteral("The diagnostics test did not finish!") + u'\r' +
                           ExceptionMessage(failure),
                       mtError, Buttons({mbOK}));
        return;
    }
    MessageDlg(QStringLiteral("The diagnostics test has completed!"), mtInformation, Buttons({mbOK}));
}

void TForm31::runAttempts(const QString& order, const QString& roundKind) {
    for (QChar letter : order) {
        Ncon->SetConnectionOrder(QString(letter));
        bool failed = false;
        StopWatch.Start();
        try {
            Ncon->Connect();
        } catch (...) {
            // The attempt still gets its row, with -1, and the run goes on.
            failed = true;
        }
        AddResultRow(roundKind, failed);
        try {
            Ncon->Disconnect();
        } catch (...) {
            // What is left open is closed by the next attempt's Connect.
        }
    }
}

void TForm31::AddResultRow(const QString& roundKind, bool failed) {
    const double elapsedMs = StopWatch.ElapsedSeconds() * 1000.0;
    QStringList fields;
    fields << LocalComputerName() << LocalUserName() << versionField()
           << DateTimeText(QDateTime::currentDateTime()) << roundKind << Ncon->GetActiveTransportName();
    for (const QString& name : ShownPropertyNames(Ncon, QString::fromLatin1(kHiddenConnectorSettings)))
        fields << PropertyValueText(Ncon, name);
    fields << (!failed && Ncon->Connected() ? QString::number(std::llround(elapsedMs))
                                            : QStringLiteral("-1"));
    LogMemo->appendPlainText(withoutSecrets(fields.join(u',')));
}

void TForm31::btn1Click(QObject*) {
    SetPropertiesText(Ncon, DefaultSettings);
    LoadPropGrid();
}

// ---- the log pane -------------------------------------------------------------------------------

void TForm31::LogMemoChange(QObject*) {
    const bool any = !LogMemo->Text().trimmed().isEmpty();
    ClearLogBtn->setEnabled(any);
    SaveLogBtn->setEnabled(any);
    EmailLogBtn->setEnabled(any);
}

void TForm31::ClearLogBtnClick(QObject*) {
    Ncon->ClearLog();
    LogMemo->clear();
}

QString TForm31::LogFileName() {
    return QStringLiteral("CorvaneConnectionTest [") + LocalComputerName() + u'-' + LocalUserName() +
           QStringLiteral("].Txt");
}

QString TForm31::LogText() const {
    return JoinLinesCrLf(LogMemo->Lines());
}

void TForm31::saveLogTo(const QString& path) const {
    QString error;
    if (!WriteFileAtomically(path, withoutSecrets(LogText()).toUtf8(), false, &error))
        throw EInOutError(QStringLiteral("The log could not be saved to %1: %2")
                              .arg(QDir::toNativeSeparators(path), error));
}

void TForm31::SaveLogBtnClick(QObject*) {
    TFileDialogRequest request = PTSaveDlg1;
    request.initialDir = PersonalFolder();
    request.fileName = LogFileName();
    const std::optional<QString> chosen = Dialogs().SaveFileName(request);
    if (!chosen)
        return;
    saveLogTo(*chosen);
}

void TForm31::EmailLogBtnClick(QObject*) {
    const QString path = QDir(PersonalFolder()).filePath(LogFileName());
    saveLogTo(path);
    const DeploymentSettings deployment = DeploymentSettings::Load();
    corvane::mail::MailProgramMessage message;
    if (!deployment.SupportEmailAddress.trimmed().isEmpty())
        message.to << deployment.SupportEmailAddress.trimmed();
    message.subject = kMailSubject;
    message.body =
        QStringLiteral("Hi,\r\n"
                       "The file attached contains Nexus Database connection test information for this "
                       "computer.\r\n"
                       "Regards, ") +
        LocalUserName();
    message.attachments << path;
    if (!LMDMapiSendMail1.Send(message))
        Dialogs().MessageDetails(QStringLiteral("The log could not be handed to the mail program: ") +
                                     LMDMapiSendMail1.LastError(),
                                 LMDMapiSendMail1.LastOutput(), mtError, Buttons({mbOK}));
}
