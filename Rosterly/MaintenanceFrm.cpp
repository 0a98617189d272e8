/*
 * Builds the maintenance window over tblMaintenance and runs SQL scripts from it. Record actions
 * page through its rows, whose Title and Description show read-only, and a command runs either the
 * current row's SQL text or a chosen script file. Both commands go through runScript, which starts
 * the progress panel and, via RunGuard, detaches the contact table's controls until the script
 * returns or raises. RunMaintenanceScript releases the contact table's and the grid's cursors,
 * runs the script on qryUtil in script mode, refreshes both afterwards and passes any engine error
 * on to the caller. MaintenanceExecute checks the advanced right, rewrites row 4 from the address
 * formats and then shows the window modally.
 */
#include "Rosterly/MaintenanceFrm.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

#include "Rosterly/AdvancedAllow.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/content/PostalAddressScript.h"

#include "Library/cvProgressMgr.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FormStorage.h"
#include "platform/os/TextFiles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <initializer_list>
#include <utility>

namespace {

// Registry section and value under which the folder of the last chosen script file is kept for the
// next file dialog.
const QString defaultSection = QStringLiteral("Default");
const QString initialDirIdent = QStringLiteral("SQL Initial Dir");

// Creates an action of type A owned by the form, sets its object name, caption text and hint from
// the Latin-1 strings, and adds it to the list.
template <typename A>
A* makeAction(TMaintenanceForm* form, TcvDbActionList* list, const char* name, const char* caption,
              const char* hint) {
    auto* action = new A(form);
    action->setObjectName(QString::fromLatin1(name));
    action->SetCaption(QString::fromLatin1(caption));
    action->SetHint(QString::fromLatin1(hint));
    action->SetActionList(list);
    return action;
}

// Stops the progress bar and attaches the contact table's controls again, whatever happens.
class RunGuard {
public:
    // The progress pointer may be null, but the table pointer may not: it is used in both the
    // constructor and the destructor.
    RunGuard(TcvProgressMgr* progress, TDataSet* contacts) : progress_(progress), contacts_(contacts) {
        contacts_->DisableControls();
    }
    ~RunGuard() {
        if (progress_)
            progress_->Stop();
        contacts_->EnableControls();
    }
    // Copying is barred so that one run cannot stop the bar or re-enable the controls twice.
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    TcvProgressMgr* progress_;
    TDataSet* contacts_;
};

} // namespace

// Builds every child in code: the data source and actions, the toolbar, the two field controls,
// the status bar with its progress manager and the help contexts. It then lays them out and runs
// the creation step.
TMaintenanceForm::TMaintenanceForm(TdmCR& dm, QWidget* owner) : TcvSmartFrm(owner), dm_(dm) {
    setObjectName(QStringLiteral("MaintenanceForm"));
    SetCaption(QStringLiteral("Maintenance"));
    SetTag(51);
    resize(620, 276);

    // The form's only data source: the field controls and the navigation actions all follow
    // tblMaintenance through it.
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(dm_.tblMaintenance);

    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->setObjectName(QStringLiteral("cvDbActionList1"));
    DataSetFirst1 = makeAction<TDataSetFirst>(this, cvDbActionList1, "DataSetFirst1", "DB1_FIRST", "First");
    DataSetPrior1 =
        makeAction<TDataSetPrior>(this, cvDbActionList1, "DataSetPrior1", "DB1_PREVIOUS", "Prior");
    DataSetNext1 = makeAction<TDataSetNext>(this, cvDbActionList1, "DataSetNext1", "DB1_NEXT", "Next");
    DataSetLast1 = makeAction<TDataSetLast>(this, cvDbActionList1, "DataSetLast1", "DB1_LAST", "Last");
    CloseFormAction1 =
        makeAction<TcvCloseFormAction>(this, cvDbActionList1, "CloseFormAction1", "CO1_EXIT", "Close");
    HelpAction1 = makeAction<TcvHelpAction>(this, cvDbActionList1, "HelpAction1", "CO1_HELP", "Help");
    ExecuteSQL = makeAction<TAction>(this, cvDbActionList1, "ExecuteSQL", "CO2_LIGHTNING_BOLT",
                                     "Execute|Run the current maintenance query");
    OpenSQL = makeAction<TAction>(this, cvDbActionList1, "OpenSQL", "SQL_SCRIPT_OPEN", "Run SQL File");
    // Only the three actions with form-specific work get handlers here; the navigation actions are
    // bound to DataSource1 just after.
    ExecuteSQL->OnExecute = [this](QObject* sender) { ExecuteSQLExecute(sender); };
    OpenSQL->OnExecute = [this](QObject* sender) { OpenSQLExecute(sender); };
    HelpAction1->OnExecute = [this](QObject* sender) { HelpAction1Execute(sender); };
    BindRecordActions(cvDbActionList1, DataSource1);

    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    // Buttons follow the order of this list; the null entries fall between the close, navigation,
    // execute, file and help groups.
    ToolBar1 = MakeRecordToolBar(ControlBar1,
                                 {CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1,
                                  DataSetLast1, nullptr, ExecuteSQL, nullptr, OpenSQL, nullptr, HelpAction1});

    TitleLabel = new TLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setText(QStringLiteral("Title"));
    TitleEdit = new TDBEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    TitleEdit->SetDataSource(DataSource1);
    TitleEdit->SetDataField(QStringLiteral("Title"));
    // Both field controls are read-only, so no row is edited through this window.
    TitleEdit->SetReadOnly(true);
    TitleLabel->setBuddy(TitleEdit);
    DescriptionLabel = new TLabel(this);
    DescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    DescriptionLabel->setText(QStringLiteral("Description"));
    DescriptionMemo = new TDBMemo(this);
    DescriptionMemo->setObjectName(QStringLiteral("DescriptionMemo"));
    DescriptionMemo->SetDataSource(DataSource1);
    DescriptionMemo->SetDataField(QStringLiteral("Description"));
    DescriptionMemo->SetReadOnly(true);
    DescriptionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescriptionLabel->setBuddy(DescriptionMemo);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 is the one FormResize stretches; panel 1, fixed at 400, is where ProgMgr writes its
    // progress text.
    StatusBar1->Panels().Add()->SetWidth(250);
    StatusBar1->Panels().Add()->SetWidth(400);
    ProgMgr = new TcvProgressMgr(this);
    ProgMgr->setObjectName(QStringLiteral("ProgMgr"));
    ProgMgr->SetStatusBar(StatusBar1);
    ProgMgr->SetPanelIndex(1);

    // The help context numbers of the window and its controls; the hints come from the help
    // tables (rows 800 to 833).
    SetHelpContext(800);
    // Help contexts 801 to 810, one per action and field control, under the window's own 800.
    for (const auto& [component, context] :
         std::initializer_list<std::pair<QObject*, int>>{{ExecuteSQL, 801},
                                                         {OpenSQL, 802},
                                                         {CloseFormAction1, 803},
                                                         {DataSetFirst1, 804},
                                                         {DataSetPrior1, 805},
                                                         {DataSetNext1, 806},
                                                         {DataSetLast1, 807},
                                                         {HelpAction1, 808},
                                                         {TitleEdit, 809},
                                                         {DescriptionMemo, 810}})
        SetHelpContextOf(component, context);

    // layOut runs here once, so the controls are placed before any resize event arrives.
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    layOut();
    DoCreate();
}

// A destructor must not throw, so a failing save of the position is only logged. The field
// controls are then cut from DataSource1 so they stop following tblMaintenance before the form's
// children are destroyed.
TMaintenanceForm::~TMaintenanceForm() {
    if (FormStorage1) {
        try {
            FormStorage1->Save();
        } catch (const Exception& e) {
            Applog->Add(QStringLiteral("Maintenance"),
                        QStringLiteral("The window position could not be stored: ") + e.Message());
        }
    }
    TitleEdit->SetDataSource(nullptr);
    DescriptionMemo->SetDataSource(nullptr);
}

// The base class's creation step runs first. Without the registry vault, FormStorage1 stays null:
// nothing is saved at destruction and showEvent centres the window.
void TMaintenanceForm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    StatusBar1->SetAutoHint(true);
    SetKeyPreview(true);
    dm_.AttachWindowHelp(this, StatusBar1);
    // Kept with the other window positions; centred on the desktop until it has been stored.
    if (dm_.LMDStorRegVault1) {
        FormStorage1 = new TFormStorage(dm_.LMDStorRegVault1, this, this);
        FormStorage1->setObjectName(QStringLiteral("FormStorage1"));
        positionRestored_ = FormStorage1->Restore();
    }
}

// A bar 620 wide with panel 1 at 400 gives panel 0 a width of 220; a bar narrower than panel 1
// gives 0 rather than a negative width.
void TMaintenanceForm::FormResize(QObject*) {
    StatusBar1->Panels()[0]->SetWidth(std::max(0, StatusBar1->width() - StatusBar1->Panels()[1]->Width()));
}

// Opens the help topic numbered by the window's Tag, which the constructor sets to 51.
void TMaintenanceForm::HelpAction1Execute(QObject*) {
    dm_.CallHelpDoc(Tag());
}

// The progress starts before the guard exists, so the guard's destructor stops it and re-enables
// the contact controls whether RunMaintenanceScript returns or throws. The exception itself goes
// on to the caller.
void TMaintenanceForm::runScript(const QString& script, const QString& progressText) {
    ProgMgr->SetText(progressText);
    ProgMgr->Start(true);
    RunGuard guard(ProgMgr, dm_.tblContact);
    RunMaintenanceScript(dm_, script);
}

// Nothing happens unless the user answers Yes.
void TMaintenanceForm::ExecuteSQLExecute(QObject*) {
    if (Dialogs().MessageDlg(QStringLiteral("Execute the current Maintenance query?"), mtConfirmation,
                             Buttons({mbYes, mbNo})) != mrYes)
        return;
    TDataSet* rows = DataSource1->DataSet();
    // The title is read up front because it names the run both in the progress panel and in the
    // error message.
    const QString title = rows->FieldByName(QStringLiteral("Title"))->AsString();
    try {
        // Only exceptions of type Exception are turned into a message here; any other kind leaves
        // the handler.
        runScript(rows->FieldByName(QStringLiteral("SQL"))->AsString(), QStringLiteral("Running >") + title);
    } catch (const Exception& E) {
        // A failing stored script is shown as a failing file is, with its title for the path.
        Dialogs().MessageDlg(QStringLiteral("The query [") + title +
                                 QStringLiteral("]\rcould not be executed!\r") + E.Message(),
                             mtError, Buttons({mbOK}));
    }
}

// The dialog starts in the folder last stored under Default / SQL Initial Dir and accepts only an
// existing file; cancelling does nothing.
void TMaintenanceForm::OpenSQLExecute(QObject*) {
    TFileDialogRequest request;
    request.initialDir =
        dm_.cvReg_CU->ReadValue(defaultSection, initialDirIdent, QVariant(QString())).toString();
    request.filter = PTOpenDlg1Filter;
    request.defaultExt = PTOpenDlg1DefaultExt;
    request.mustExist = true;
    const std::optional<QString> chosen = Dialogs().OpenFileName(request);
    if (!chosen)
        return;
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    // The folder is stored before the file is read, so it is kept even when the file is then
    // refused or fails.
    dm_.cvReg_CU->WriteValue(defaultSection, initialDirIdent, QFileInfo(path).absolutePath());
    const auto failed = [&](const QString& message) {
        Dialogs().MessageDlg(QStringLiteral("The query [") + path +
                                 QStringLiteral("]\rcould not be executed!\r") + message,
                             mtError, Buttons({mbOK}));
    };
    // Each refusal (file won't open, holds NUL, holds only blanks) reports through failed with the
    // full path and returns before anything runs.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(file.errorString());
        return;
    }
    const QString text = DecodeFileText(file.readAll());
    // A NUL after decoding means the content is not script text, so it is refused rather than sent
    // to the engine.
    if (text.contains(QChar(0))) {
        failed(QStringLiteral("The file holds NUL characters and is no SQL script."));
        return;
    }
    if (text.trimmed().isEmpty()) {
        failed(QStringLiteral("The file holds no SQL."));
        return;
    }
    // The whole script text is shown for the user to read; only OK runs it.
    if (Dialogs().MessageBox(text, QStringLiteral("Run this query?"), mtConfirmation,
                             Buttons({mbOK, mbCancel})) != mrOk)
        return;
    try {
        runScript(text, QStringLiteral("Running >") + path);
    } catch (const Exception& E) {
        failed(E.Message());
    }
}

// Stacks the controls top to bottom: toolbar, title label and edit, description label, and the
// memo filling the rest above the status bar. With height 276, a 30-high bar, a 22-high status
// bar, 16-high labels and a 24-high edit, y goes 38, 56, 88, 106, and the memo gets 276-22-8-106 =
// 140, never less than 20.
void TMaintenanceForm::layOut() {
    const int w = width();
    // The bar is never shorter than a button's height plus 4.
    const int barHeight = std::max(ToolBar1->ButtonHeight() + 4, ToolBar1->sizeHint().height());
    ControlBar1->setGeometry(0, 0, w, barHeight);
    ToolBar1->setGeometry(0, 0, w, barHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    const int margin = 8;
    const int labelHeight = TitleLabel->sizeHint().height();
    int y = barHeight + margin;
    TitleLabel->setGeometry(margin, y, w - 2 * margin, labelHeight);
    y += labelHeight + 2;
    const int editHeight = TitleEdit->sizeHint().height();
    TitleEdit->setGeometry(margin, y, w - 2 * margin, editHeight);
    y += editHeight + margin;
    DescriptionLabel->setGeometry(margin, y, w - 2 * margin, labelHeight);
    y += labelHeight + 2;
    DescriptionMemo->setGeometry(margin, y, w - 2 * margin,
                                 std::max(20, height() - statusHeight - margin - y));
}

// Layout runs before FormResize, so the status bar already has its new width when panel 0 is
// sized.
void TMaintenanceForm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    layOut();
    FormResize(this);
}

void TMaintenanceForm::showEvent(QShowEvent* event) {
    // Centred on the desktop, unless it comes back where the user left it.
    if (!positionRestored_ && screen())
        move(screen()->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    TcvSmartFrm::showEvent(event);
}

// The grid's SeqNo is remembered before its cursor goes, so its later Refresh can land on the same
// contact. A closed or empty grid, or one without SeqNo, keeps no value.
void RunMaintenanceScript(TdmCR& dm, const QString& script) {
    TnxTable* contacts = dm.tblContact;
    TcvnxQuery* grid = dm.qryContact;
    if (grid->Active())
        if (TField* seqNo = grid->FindField(QStringLiteral("SeqNo")); seqNo && !grid->IsEmpty())
            grid->SetLocateValue(seqNo->Value());
    // Both read their rows again after the script: their cursors go before it, so the engine
    // need not read every row they have not fetched yet to keep those from the script's
    // changes. They keep their records and rows meanwhile.
    const bool contactsReleased = contacts->Active() && contacts->ReleaseCursor();
    const bool gridReleased = grid->Active() && grid->ReleaseCursor();

    // qryUtil's script-mode and read-only flags are saved and put back on both paths. The query is
    // closed before its settings and SQL text change.
    TcvnxQuery* util = dm.qryUtil;
    util->Close();
    const bool scriptMode = util->ScriptMode();
    const bool readOnly = util->ReadOnly();
    util->SetScriptMode(true);
    util->SetReadOnly(false);
    util->SetSQLText(script);
    // Any exception, not only Exception, restores the flags and refreshes the released sets before
    // it is rethrown unchanged.
    try {
        util->ExecSQL();
    } catch (...) {
        util->SetScriptMode(scriptMode);
        util->SetReadOnly(readOnly);
        // The script left nothing: each reads its rows again where it was (the table on its
        // row's key, the grid on its row number), and the script's error goes on.
        for (TDataSet* released : {contactsReleased ? static_cast<TDataSet*>(contacts) : nullptr,
                                   gridReleased ? static_cast<TDataSet*>(grid) : nullptr}) {
            if (!released)
                continue;
            try {
                released->Refresh();
            } catch (const Exception&) {
                // The script's failure is the one to report.
            }
        }
        throw;
    }
    // On success, every active set refreshes, whether its cursor was released or not, so both show
    // the script's changes.
    util->SetScriptMode(scriptMode);
    util->SetReadOnly(readOnly);
    if (contacts->Active())
        contacts->Refresh();
    if (grid->Active())
        grid->Refresh();
}

// Needs a row with ID 4 in tblMaintenance, which is opened when closed and left open. The address
// formats are read from first row to last, so their order is the table's; an empty table gives
// BuildPostalAddressScript an empty list.
bool RewritePostalAddressRow(TdmCR& dm) {
    TnxTable* rows = dm.tblMaintenance;
    if (!rows->Active())
        rows->Open();
    if (!rows->Locate(QStringLiteral("ID"), 4)) {
        Applog->Add(QStringLiteral("Maintenance"),
                    QStringLiteral("No maintenance row 4 is offered to users; the postal address script "
                                   "was not rewritten."));
        return false;
    }
    QList<TAddressFormatRow> formats;
    TnxTable* table = dm.tblAddrFormats;
    const bool wasActive = table->Active();
    if (!wasActive)
        table->Open();
    // Walking the table leaves the tblAddrFormats cursor at its end.
    for (table->First(); !table->Eof(); table->Next())
        formats.append({table->FieldByName(QStringLiteral("Country"))->AsString(),
                        table->FieldByName(QStringLiteral("AddressFormat"))->AsString()});
    // If setting the text or posting fails, the edit is cancelled, so row 4 keeps its stored
    // script and the error goes to the caller.
    rows->Edit();
    try {
        rows->FieldByName(QStringLiteral("SQL"))->SetAsString(BuildPostalAddressScript(formats));
        rows->Post();
    } catch (...) {
        rows->Cancel();
        throw;
    }
    return true;
}

// The form exists before the rewrite runs. A rewrite that raises shows its message, and the form
// is destroyed without being shown. A false return (no row 4) is ignored, and the window still
// opens.
void MaintenanceExecute(TdmCR& dm, QWidget* owner) {
    if (!AdvancedFeatureAllowed(dm, QStringLiteral("Maintenance"), false)) {
        Dialogs().MessageDlg(QStringLiteral("Maintenance needs advanced mode."), mtInformation,
                             Buttons({mbOK}));
        return;
    }
    TMaintenanceForm form(dm, owner);
    try {
        RewritePostalAddressRow(dm);
    } catch (const Exception& E) {
        Dialogs().MessageDlg(E.Message(), mtError, Buttons({mbOK}));
        return;
    }
    Dialogs().ShowModal(form);
}
