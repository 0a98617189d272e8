#include "Tidewell/Mainform.h"

#include "Library/TextDataIO.h"
#include "Rosterly/content/InstallationContent.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSetGuards.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSpecificationFile = QStringLiteral("Corvane Importer.Ini");
const QString kNotConnected = QStringLiteral("Not connected to a database server: nothing can be imported.");
constexpr quint16 kDefaultPort = 16000;

// The port the installation's deployment settings name; the usual one when they cannot be read
// (connecting then says why).
quint16 installationPort() {
    try {
        return DeploymentSettings::Read().Port;
    } catch (...) {
        return kDefaultPort;
    }
}

} // namespace

QString ProgramFilesFolder() {
    return UserConfigFolder();
}

TCorvaneImportFrm::TCorvaneImportFrm(const QString& filesFolder, QWidget* parent)
    : TMainForm(parent), FFilesFolder(filesFolder) {
    setObjectName(QStringLiteral("CorvaneImportFrm"));
    SetCaption(BaseCaption());
    resize(681, 334);

    // ---- the database side; the transports in the order the connection manager walks ----
    nxSession1 = new TnxSession(this);
    nxSession1->SetName(QStringLiteral("nxSession1"));
    nxDatabase1 = new TnxDatabase(this);
    nxDatabase1->SetName(QStringLiteral("nxDatabase1"));
    nxDatabase1->SetSession(nxSession1);
    nxDatabase1->SetAliasName(QStringLiteral("rlContact"));
    nxTable1 = new TnxTable(this);
    nxTable1->SetName(QStringLiteral("nxTable1"));
    nxTable1->SetDatabase(nxDatabase1);
    nxTable1->SetTableName(QStringLiteral("Contact"));
    nxRemoteServerEngine1 = new TnxRemoteServerEngine(this);
    nxRemoteServerEngine1->SetName(QStringLiteral("nxRemoteServerEngine1"));
    nxSession1->SetServerEngine(nxRemoteServerEngine1);
    nxSharedMemoryTransport1 = new TnxSharedMemoryTransport(this);
    nxSharedMemoryTransport1->SetName(QStringLiteral("nxSharedMemoryTransport1"));
    nxSharedMemoryTransport1->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    nxWinsockTransport1 = new TnxWinsockTransport(this);
    nxWinsockTransport1->SetName(QStringLiteral("nxWinsockTransport1"));
    nxNamedPipeTransport1 = new TnxNamedPipeTransport(this);
    nxNamedPipeTransport1->SetName(QStringLiteral("nxNamedPipeTransport1"));
    nxMemTable1 = new TnxMemTable(this);
    nxMemTable1->SetName(QStringLiteral("nxMemTable1"));
    nxMemTable1->SetDatabase(nxDatabase1);
    NexusConMgr = new TNexusConnectionManager(this);
    NexusConMgr->SetName(QStringLiteral("NexusConMgr"));
    NexusConMgr->SetServerEngine(nxRemoteServerEngine1);
    NexusConMgr->SetConOrder(QStringLiteral("SWND"));
    dsSource = new TDataSource(this);
    dsSource->SetName(QStringLiteral("dsSource"));
    dsSource->SetDataSet(nxMemTable1);
    qryUtil = new TnxQuery(this);
    qryUtil->SetName(QStringLiteral("qryUtil"));
    qryUtil->SetDatabase(nxDatabase1);
    qryUtil->SetReadOnly(true);
    cvReg = new TcvRegistry(this);
    cvReg->SetName(QStringLiteral("cvReg"));
    cvReg->SetCompanyName(QStringLiteral("Corvane Systems"));
    cvReg->SetProductName(QStringLiteral("Corvane Importer"));
    cvReg->SetDefaultSection(QStringLiteral("Default"));

    PTOpenDlg1.filter = QStringLiteral("Csv files (*.csv)|*.csv|Text files (*.txt)|*.txt");
    PTOpenDlg1.mustExist = true;

    // ---- the controls: the buttons above the grid, the status bar below ----
    ButtonBar = new QWidget(this);
    ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    auto* top = new QHBoxLayout(ButtonBar);
    top->setContentsMargins(6, 6, 6, 6);
    OpenBtn = new TButton(this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->SetCaption(QStringLiteral("Open"));
    top->addWidget(OpenBtn);
    ImportBtn = new TButton(this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->SetCaption(QStringLiteral("Import"));
    top->addWidget(ImportBtn);
    DBNavigator1 = new TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetVisibleButtons(
        {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
    DBNavigator1->SetDataSource(dsSource);
    DBNavigator1->setFixedSize(240, 25);
    top->addWidget(DBNavigator1);
    top->addStretch(1);
    btn2 = new TButton(this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->SetCaption(QStringLiteral("Specification"));
    top->addWidget(btn2);
    btn1 = new TButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->SetCaption(QStringLiteral("Field List"));
    top->addWidget(btn1);
    AddControlBar(ButtonBar);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new TDBGrid(ClientArea());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(dsSource);
    client->addWidget(DBGrid1);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(400);
    StatusBar1->Panels().Add()->SetWidth(300);
    SetStatusBar(StatusBar1);

    cvProgressMgr1 = new TcvProgressMgr(this);
    cvProgressMgr1->SetName(QStringLiteral("cvProgressMgr1"));
    cvProgressMgr1->SetStatusBar(StatusBar1);
    cvProgressMgr1->SetPanelIndex(1);
    cvProgressMgr1->SetMin(0);
    cvProgressMgr1->SetMax(100);
    cvProgressMgr1->SetBarColour(clSkyBlue);
    cvProgressMgr1->SetBorderWidth(1);
    cvProgressMgr1->SetBarCnrRad(4);
    cvProgressMgr1->SetMode(pmValueChange);
    cvProgressMgr1->SetCursor(crHourGlass);

    bindButton(OpenBtn, &TCorvaneImportFrm::OpenBtnClick);
    bindButton(ImportBtn, &TCorvaneImportFrm::ImportBtnClick);
    bindButton(btn1, &TCorvaneImportFrm::btn1Click);
    bindButton(btn2, &TCorvaneImportFrm::btn2Click);

    // The window's place is kept per machine, beside the importer's other settings.
    FormVault = new TRegistryVault(QStringLiteral("\\Software\\Corvane Systems\\Corvane Importer"),
                                   QStringLiteral("Form Positions"), HKEY_LOCAL_MACHINE, this);
    FormStorage1 = new TFormStorage(FormVault, this, this);
    SetFormStorage(FormStorage1);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    DoCreate();
}

TCorvaneImportFrm::~TCorvaneImportFrm() {
    FormDestroy(this);
    DBGrid1->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
    // The data sets go before their database, the database before the session, the session
    // before the engine and transports it talks through.
    delete dsSource;
    delete qryUtil;
    delete nxMemTable1;
    delete nxTable1;
    delete nxDatabase1;
    delete nxSession1;
}

void TCorvaneImportFrm::bindButton(TButton* button, void (TCorvaneImportFrm::*handler)(QObject*)) {
    button->OnClick = [this, handler](QObject* sender) {
        GuardedCall([&] { (this->*handler)(sender); }, this);
    };
}

QString TCorvaneImportFrm::SpecificationPath() const {
    return QDir(FFilesFolder).filePath(kSpecificationFile);
}

// ---- start and exit ------------------------------------------------------------------------

void TCorvaneImportFrm::FormCreate(QObject*) {
    cvReg->Connect(HKEY_LOCAL_MACHINE);

    QFile specification(SpecificationPath());
    if (specification.open(QIODevice::ReadOnly))
        FMerger.SetSpecification(DecodeFileText(specification.readAll()));
    else
        FMerger.SetSpecification(QString());

    NexusConMgr->SetServerID(
        cvReg->ReadValue(QString(), QStringLiteral("ServerID"), TnxSharedMemoryTransport::DefaultServerName())
            .toString());
    const quint16 defaultPort = installationPort();
    const int port = cvReg->ReadValue(QString(), QStringLiteral("Port"), int(defaultPort)).toInt();
    nxSharedMemoryTransport1->SetPort(port > 0 && port <= 65535 ? quint16(port) : defaultPort);
    nxWinsockTransport1->SetPort(nxSharedMemoryTransport1->Port());
    nxNamedPipeTransport1->SetPort(nxSharedMemoryTransport1->Port());

    connectAndOpen();
    if (!FConnected) {
        showNotConnected();
        return;
    }
    // The file dialog follows as soon as the window is up.
    QTimer::singleShot(0, this, [this] { GuardedCall([this] { OpenBtnClick(OpenBtn); }, this); });
}

void TCorvaneImportFrm::connectAndOpen() {
    if (!NexusConMgr->Connect())
        return;
    try {
        nxSession1->Open();
        nxSession1->AddPassword(DeploymentSettings::Load().ProtectedTablePassword);
        nxDatabase1->Open();
        nxTable1->Open();
        FConnected = true;
    } catch (...) {
        MessageDlg(ExceptionMessage(std::current_exception()), mtError, Buttons({mbOK}));
        nxTable1->Close();
        nxDatabase1->Close();
        nxSession1->Close();
    }
}

void TCorvaneImportFrm::showNotConnected() {
    StatusBar1->Panels()[0]->SetText(kNotConnected);
    for (TButton* button : {OpenBtn, ImportBtn, btn1})
        button->setEnabled(false);
}

void TCorvaneImportFrm::FormDestroy(QObject*) {
    // Never raises: a setting that cannot be written is noted in the log.
    try {
        cvReg->WriteValue(QString(), QStringLiteral("ServerID"), NexusConMgr->ServerID());
        // The installation's own port is not stored where none was: it would hide a port the
        // office's deployment settings name later.
        const int port = nxSharedMemoryTransport1->Port();
        if (cvReg->ReadValue(QString(), QStringLiteral("Port"), 0).toInt() != 0 || port != installationPort())
            cvReg->WriteValue(QString(), QStringLiteral("Port"), port);
    } catch (...) {
        Applog->Add(QStringLiteral("Settings"), ExceptionMessage(std::current_exception()));
    }
}

void TCorvaneImportFrm::FormResize(QObject*) {
    // The status bar spans the window; its own width follows only once the layout has run.
    if (StatusBar1->Panels().Count() > 1)
        StatusBar1->Panels()[0]->SetWidth(std::max(0, width() - StatusBar1->Panels()[1]->Width()));
}

void TCorvaneImportFrm::resizeEvent(QResizeEvent* event) {
    TMainForm::resizeEvent(event);
    FormResize(this);
}

// ---- the file -----------------------------------------------------------------------------

void TCorvaneImportFrm::forgetFile() {
    nxMemTable1->Close();
    SetCaption(BaseCaption());
    FMerger.BuildFieldMap(QStringList());
}

void TCorvaneImportFrm::OpenBtnClick(QObject*) {
    if (!FConnected)
        return;
    TFileDialogRequest request = PTOpenDlg1;
    request.initialDir = cvReg->ReadValue(QString(), QStringLiteral("FileOpenPath"), QString()).toString();
    const std::optional<QString> chosen = Dialogs().OpenFileName(request);
    if (!chosen)
        return;
    const QFileInfo file(*chosen);
    cvReg->WriteValue(QString(), QStringLiteral("FileOpenPath"), file.absolutePath() + u'/');

    TTextDataIO textIO;
    if (!textIO.ImportUnknownData(nullptr, nxMemTable1, QStringLiteral("F"), file.absoluteFilePath()) ||
        !nxMemTable1->Active() || nxMemTable1->IsEmpty()) {
        // The engine has said why; the window is as it was with no file loaded.
        forgetFile();
        return;
    }
    SetCaption(BaseCaption() + QStringLiteral(" [") + file.fileName() +
               (textIO.TabDelimited() ? QStringLiteral("] [TAB Delimited]") : QStringLiteral("] [CSV]")));
    FMerger.BuildFieldMap(nxMemTable1);
}

// ---- the import ---------------------------------------------------------------------------

void TCorvaneImportFrm::ImportBtnClick(QObject*) {
    if (!FConnected)
        return;
    if (!FMerger.ValidateKeys(nxTable1->FieldNames())) {
        MessageDlg(FMerger.KeyErrorMessage(SpecificationPath(), btn2->Caption()), mtError, Buttons({mbOK}));
        return;
    }
    cvProgressMgr1->SetMin(1);
    cvProgressMgr1->SetMax(nxMemTable1->RecordCount());
    cvProgressMgr1->SetText(QStringLiteral("Importing data..."));
    cvProgressMgr1->Start(true);
    TImportCounts counts;
    std::optional<EImportStopped> stopped;
    {
        const TDisabledControls quiet(*nxMemTable1);
        try {
            counts =
                FMerger.Import(nxMemTable1, nxTable1, qryUtil, [this] { cvProgressMgr1->IncrementValue(); });
        } catch (const EImportStopped& stop) {
            stopped = stop;
        } catch (...) {
            cvProgressMgr1->Stop();
            nxMemTable1->First();
            throw;
        }
        cvProgressMgr1->Stop();
        nxMemTable1->First();
    }
    nxTable1->CheckBrowseMode();
    if (stopped)
        MessageDlg(TContactMerger::StoppedText(*stopped), mtError, Buttons({mbOK}));
    else
        MessageDlg(TContactMerger::SummaryText(counts), mtInformation, Buttons({mbOK}));
}

// ---- field list and importer ini ---------------------------------------------------------

void TCorvaneImportFrm::btn1Click(QObject*) {
    nxMemTable1->First(); // the header row; raises while no file is loaded
    Dialogs().ShowText(btn1->Caption(), JoinLinesCrLf(FMerger.FieldListLines()));
}

void TCorvaneImportFrm::btn2Click(QObject*) {
    const QString path = SpecificationPath();
    QString text;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        text = DecodeFileText(file.readAll());
    }
    if (!Dialogs().EditText(btn2->Caption(), path, text))
        return;
    // The edited text is kept in memory whether or not the file can be written.
    FMerger.SetSpecification(text);
    if (nxMemTable1->Active())
        FMerger.BuildFieldMap(nxMemTable1);
    QString saved = text;
    saved.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    saved.replace(u'\n', QStringLiteral("\r\n"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(saved.toUtf8()) < 0 || !out.commit())
        MessageDlg(QStringLiteral("Cannot write file \"%1\". %2").arg(path, out.errorString()), mtError,
                   Buttons({mbOK}));
}
