#include "CSV Import/CSVImportForm.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/CommaText.h"
#include "Library/TextDataIO.h"
#include "Library/cvProgressMgr.h"
#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSetGuards.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FormStorage.h"
#include "platform/ui/Application.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

QPointer<TCSVImportFrm> CSVImportFrm;

namespace {

const QString kImportLog = QStringLiteral("CSV Import");
const QString kVaultKey = QStringLiteral("\\Software\\Corvane Systems\\CSV Importer");
const QString kVaultSection = QStringLiteral("Form Positions");

QString messageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

// A caption shown as it stands: "&" is a shortcut marker to Qt.
QString literalCaption(QString caption) {
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString splitterText(const QSplitter* splitter) {
    QStringList sizes;
    for (int size : splitter->sizes())
        sizes << QString::number(size);
    return sizes.join(QLatin1Char(','));
}

void restoreSplitter(QSplitter* splitter, const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != splitter->count())
        return;
    QList<int> sizes;
    for (const QString& part : parts) {
        bool ok = false;
        const int size = part.toInt(&ok);
        if (!ok || size < 0)
            return;
        sizes << size;
    }
    splitter->setSizes(sizes);
}

} // namespace

// Follows QueryTable's current row: moving to another field expression tries it at once, even
// when its text is the same as the last one's.
class TCSVImportFrm::QueryRowLink : public TDataLink {
public:
    explicit QueryRowLink(TCSVImportFrm* form) : form_(form) {}

protected:
    void DataSetScrolled(int distance) override {
        (void)distance;
        form_->UpdatePreview();
    }
    void DataSetChanged() override {}

private:
    TCSVImportFrm* form_;
};

TCSVImportFrm::TCSVImportFrm(QWidget* parent) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("CSVImportFrm"));
    SetCaption(QStringLiteral("Corvane CSV Import"));
    resize(640, 469);
    SetTag(63);
    SetHelpContext(CSVImportHelp::Window);
    buildControls();
    buildActions();

    PTOpenDlg1.filter = QStringLiteral("CSV files (*.csv, *.txt)|*.TXT;*.CSV;*.txt;*.csv");
    PTOpenDlg1.defaultExt = QStringLiteral("csv");
    PTOpenDlg1.mustExist = true;
    PTSaveDlg1.filter = QStringLiteral("cvSQL files (*.cvSQL)|*.cvSQL;*.CVSQL;*.cvsql");
    PTSaveDlg1.defaultExt = QStringLiteral("cvSQL");
    PTSaveDlg1.overwritePrompt = true;
    PTOpenDlg2.filter = PTSaveDlg1.filter;
    PTOpenDlg2.defaultExt = QStringLiteral("cvSQL");
    PTOpenDlg2.mustExist = true;

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    DoCreate();
    CSVImportFrm = this;
}

TCSVImportFrm::~TCSVImportFrm() {
    FormDestroy(this);
}

void TCSVImportFrm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 6, 0);
    ControlBar1 = new TControlBar(top);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ToolBar1 = new TToolBar(ControlBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetButtonSize(30, 30);
    SetHelpContextOf(ToolBar1, CSVImportHelp::ToolBar1);
    if (cvGlyfs) {
        ToolBar1->SetImages(cvGlyfs->cvImageList24S);
        ToolBar1->SetHotImages(cvGlyfs->cvImageList24H);
        ToolBar1->SetDisabledImages(cvGlyfs->cvImageList24D);
    }
    topLayout->addWidget(ControlBar1, 1);
    FirstLineFieldNamesCheck = new TCheckBox(top);
    FirstLineFieldNamesCheck->setObjectName(QStringLiteral("FirstLineFieldNamesCheck"));
    FirstLineFieldNamesCheck->SetCaption(QStringLiteral("First line contains field names"));
    FirstLineFieldNamesCheck->SetChecked(true);
    SetHelpContextOf(FirstLineFieldNamesCheck, CSVImportHelp::FirstLineFieldNamesCheck);
    topLayout->addWidget(FirstLineFieldNamesCheck);
    layout->addWidget(top);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter2 = new QSplitter(Qt::Horizontal, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    QueryGrid = new TDBGrid(Splitter2);
    QueryGrid->setObjectName(QStringLiteral("QueryGrid"));
    QueryGrid->SetReadOnly(true);
    SetHelpContextOf(QueryGrid, CSVImportHelp::QueryGrid);
    Splitter3 = new QSplitter(Qt::Vertical, Splitter2);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(false);
    QueryMemo = new TDBMemo(Splitter3);
    QueryMemo->setObjectName(QStringLiteral("QueryMemo"));
    QueryMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    SetHelpContextOf(QueryMemo, CSVImportHelp::QueryMemo);
    PreviewMemo = new TMemo(Splitter3);
    PreviewMemo->setObjectName(QStringLiteral("PreviewMemo"));
    PreviewMemo->setReadOnly(true);
    SetHelpContextOf(PreviewMemo, CSVImportHelp::PreviewMemo);

    Splitter4 = new QSplitter(Qt::Horizontal, Splitter1);
    Splitter4->setObjectName(QStringLiteral("Splitter4"));
    Splitter4->setChildrenCollapsible(false);
    CSVDataGrid = new TDBGrid(Splitter4);
    CSVDataGrid->setObjectName(QStringLiteral("CSVDataGrid"));
    CSVDataGrid->SetReadOnly(true);
    SetHelpContextOf(CSVDataGrid, CSVImportHelp::CSVDataGrid);
    auto* memoPane = new QWidget(Splitter4);
    auto* memoLayout = new QVBoxLayout(memoPane);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memoLayout->setSpacing(0);
    CSVMemoTabControl = new QTabBar(memoPane);
    CSVMemoTabControl->setObjectName(QStringLiteral("CSVMemoTabControl"));
    CSVMemoTabControl->setExpanding(false);
    SetHelpContextOf(CSVMemoTabControl, CSVImportHelp::CSVMemoTabControl);
    memoLayout->addWidget(CSVMemoTabControl);
    CSVMemoData = new TDBMemo(memoPane);
    CSVMemoData->setObjectName(QStringLiteral("CSVMemoData"));
    CSVMemoData->SetReadOnly(true);
    SetHelpContextOf(CSVMemoData, CSVImportHelp::CSVMemoData);
    memoLayout->addWidget(CSVMemoData, 1);
    layout->addWidget(Splitter1, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    SetHelpContextOf(StatusBar1, CSVImportHelp::StatusBar1);
    for (int width : {300, 120, 300})
        StatusBar1->Panels().Add()->SetWidth(width);
    layout->addWidget(StatusBar1);

    Splitter1->setSizes({220, 200});
    Splitter2->setSizes({185, 455});
    Splitter3->setSizes({140, 80});
    Splitter4->setSizes({372, 268});

    cvProgMgr = new TcvProgressMgr(this);
    cvProgMgr->SetName(QStringLiteral("cvProgMgr"));
    cvProgMgr->SetStatusBar(StatusBar1);
    cvProgMgr->SetPanelIndex(2);
    cvProgMgr->SetMin(0);
    cvProgMgr->SetMax(100);
    cvProgMgr->SetBarColour(QColor(Qt::lightGray));
    cvProgMgr->SetTimerInterval(250);
    cvProgMgr->SetBorderWidth(1);
    cvProgMgr->SetBarCnrRad(4);
    cvProgMgr->SetMode(pmValueChange);
    cvProgMgr->SetCursor(crHourGlass);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Fields = PopupMenu1->addMenu(QStringLiteral("Fields"));
    Fields->setObjectName(QStringLiteral("Fields"));
    Functions1 = PopupMenu1->addMenu(QStringLiteral("Functions"));
    Functions1->setObjectName(QStringLiteral("Functions1"));
    PopupMenu1->addSeparator();
    struct EditItem {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        std::function<void()> run;
    };
    const EditItem items[] = {
        {"EditUndo1", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { QueryMemo->undo(); }},
        {"EditCut1", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { QueryMemo->cut(); }},
        {"EditCopy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { QueryMemo->copy(); }},
        {"EditPaste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { QueryMemo->paste(); }},
        {"EditDelete1", "&Delete", QKeySequence(Qt::Key_Delete),
         [this] {
             QTextCursor cursor = QueryMemo->textCursor();
             cursor.removeSelectedText();
         }},
        {nullptr, nullptr, {}, {}},
        {"EditSelectAll1", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A),
         [this] { QueryMemo->selectAll(); }},
    };
    for (const EditItem& item : items) {
        if (!item.name) {
            PopupMenu1->addSeparator();
            continue;
        }
        QAction* action = PopupMenu1->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        auto run = item.run;
        connect(action, &QAction::triggered, this, [run] { run(); });
    }
    connect(QueryMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        GuardedCall([&] { PopupMenu1Popup(PopupMenu1); }, this);
        PopupMenu1->popup(QueryMemo->viewport()->mapToGlobal(pos));
    });
    connect(CSVMemoTabControl, &QTabBar::currentChanged, this,
            [this](int) { GuardedCall([&] { CSVMemoTabControlChange(CSVMemoTabControl); }, this); });
}

void TCSVImportFrm::buildActions() {
    ActionList1 = new TActionList(this);
    ActionList1->SetName(QStringLiteral("ActionList1"));
    if (cvGlyfs)
        ActionList1->SetImages(cvGlyfs->cvImageList24S);
    auto make = [this](TAction*& action, const char* name, const char* hint, int image,
                       void (TCSVImportFrm::*handler)(QObject*)) {
        action = new TAction(this);
        action->SetName(QString::fromLatin1(name));
        action->SetHint(QString::fromLatin1(hint));
        action->SetImageIndex(image);
        action->SetActionList(ActionList1);
        action->OnExecute = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    make(LoadCSVfile, "LoadCSVfile", "Load CSV File", 44, &TCSVImportFrm::LoadCSVfileExecute);
    make(LoadQueryFile, "LoadQueryFile", "Load SQL File", 71, &TCSVImportFrm::LoadQueryFileExecute);
    make(SaveQueryFile, "SaveQueryFile", "Save SQL File", 72, &TCSVImportFrm::SaveQueryFileExecute);
    make(StartDataImport, "StartDataImport", "Start data import", 105,
         &TCSVImportFrm::StartDataImportExecute);
    make(Exit, "Exit", "Exit program", 14, &TCSVImportFrm::ExitExecute);
    make(HelpAction, "HelpAction", "", 17, &TCSVImportFrm::HelpActionExecute);

    auto button = [this](TAction* action) {
        auto* b = new TToolButton(ToolBar1);
        b->setObjectName(QStringLiteral("ToolButton") + action->Name());
        b->SetAction(action);
    };
    auto separator = [this] {
        auto* b = new TToolButton(ToolBar1);
        b->SetStyle(tbsSeparator);
    };
    button(Exit);
    separator();
    button(LoadCSVfile);
    button(LoadQueryFile);
    button(SaveQueryFile);
    separator();
    button(StartDataImport);
    separator();
    button(HelpAction);
    ToolBar1->Realign();
    ControlBar1->Realign();
}

void TCSVImportFrm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    FExceptionLog.clear();
    FProcesslog.clear();
    auto* dm = new TdmCSVImport(this);
    dm->SetImportForm(this);
    QueryGrid->SetDataSource(dm->QueryDs);
    QueryMemo->SetDataSource(dm->QueryDs);
    QueryMemo->SetDataField(QStringLiteral("Query"));
    QueryMemo->OnChange = [this](QObject* sender) { QueryMemoChange(sender); };
    CSVDataGrid->SetDataSource(dm->SourceDs);
    CSVMemoData->SetDataSource(dm->SourceDs);
    queryRowLink_ = std::make_unique<QueryRowLink>(this);
    queryRowLink_->SetDataSource(dm->QueryDs);
    FImportCompleted = false;
    FCommitBlockSize = 100;
    restoreSettings();
    updateActionStates();
}

void TCSVImportFrm::FormShow(QObject* Sender) {
    (void)Sender;
    FormResize(this);
    GuardedCall([this] { LoadCSVfileExecute(this); }, this);
}

void TCSVImportFrm::FormDestroy(QObject* Sender) {
    (void)Sender;
    if (!dmCSVImport)
        return;
    saveSettings();
    QueryMemo->OnChange = nullptr;
    queryRowLink_.reset();
    QueryGrid->SetDataSource(nullptr);
    QueryMemo->SetDataSource(nullptr);
    CSVDataGrid->SetDataSource(nullptr);
    CSVMemoData->SetDataSource(nullptr);
    delete dmCSVImport.data();
}

void TCSVImportFrm::FormResize(QObject* Sender) {
    StatusBar1Resize(Sender);
}

void TCSVImportFrm::StatusBar1Resize(QObject* Sender) {
    (void)Sender;
    TStatusPanels& panels = StatusBar1->Panels();
    int others = 0;
    for (int i = 1; i < panels.Count(); ++i)
        others += panels[i]->Width();
    panels[0]->SetWidth(std::max(0, StatusBar1->width() - others));
}

void TCSVImportFrm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    FormResize(this);
}

void TCSVImportFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        GuardedCall([this] { HelpActionExecute(this); }, this);
        event->accept();
        return;
    }
    TcvSmartFrm::keyPressEvent(event);
}

void TCSVImportFrm::restoreSettings() {
    vault_ = new TRegistryVault(kVaultKey, kVaultSection, HKEY_CURRENT_USER, this);
    storage_ = new TFormStorage(vault_, this, this);
    storage_->SetStoredProperties({QStringLiteral("FirstLineFieldNamesCheck.checked")});
    storage_->Restore();
    TRegistryIniFile& store = vault_->Store();
    const QString section = kVaultSection + QLatin1Char('\\') + objectName();
    for (QSplitter* splitter : {Splitter1, Splitter2, Splitter3, Splitter4})
        restoreSplitter(splitter,
                        store.ReadString(section, splitter->objectName() + QStringLiteral(".Sizes"), {}));
    PTOpenDlg1.initialDir = store.ReadString(section, QStringLiteral("PTOpenDlg1.InitialDir"), {});
    PTSaveDlg1.initialDir = store.ReadString(section, QStringLiteral("PTSaveDlg1.InitialDir"), {});
}

void TCSVImportFrm::saveSettings() {
    if (!storage_)
        return;
    try {
        storage_->Save();
        TRegistryIniFile& store = vault_->Store();
        const QString section = kVaultSection + QLatin1Char('\\') + objectName();
        for (QSplitter* splitter : {Splitter1, Splitter2, Splitter3, Splitter4})
            store.WriteString(section, splitter->objectName() + QStringLiteral(".Sizes"),
                              splitterText(splitter));
        store.WriteString(section, QStringLiteral("PTOpenDlg1.InitialDir"), PTOpenDlg1.initialDir);
        store.WriteString(section, QStringLiteral("PTSaveDlg1.InitialDir"), PTSaveDlg1.initialDir);
    } catch (const std::exception& error) {
        // The window closes whatever happens to its settings; the log says why they were lost.
        Applog->Add(kImportLog,
                    QStringLiteral("The import window's settings were not stored: ") + messageOf(error));
    }
}

void TCSVImportFrm::updateActionStates() {
    const bool connected =
        dmCSVImport && dmCSVImport->ServerConnected() && dmCSVImport->TargetTable->Active();
    for (TAction* action : {LoadCSVfile, LoadQueryFile, SaveQueryFile, StartDataImport})
        action->SetEnabled(connected);
}

// ---- connecting ----------------------------------------------------------------------------

void TCSVImportFrm::ConnectTargetTable(const QString& ServerName, quint16 Port, const QString& DatabaseAlias,
                                       const QString& TableName, const QString& Password) {
    TdmCSVImport* dm = dmCSVImport;
    dm->cvNexusConnector1->SetServerName(ServerName);
    dm->cvNexusConnector1->SetPort(Port);
    dm->SetDatabaseAlias(DatabaseAlias);
    QStringList passwords = dm->cvNexusConnector1->Passwords();
    if (!Password.isEmpty())
        passwords << Password;
    dm->cvNexusConnector1->SetPasswords(passwords);
    dm->SetTargetTableName(TableName);
    dm->SetServerConnected(dm->cvNexusConnector1->Connect());
    PopulateQueryFieldNames();
    updateActionStates();
    if (!dm->ServerConnected() || !dm->TargetTable->Active()) {
        // The connector's log says why; it never holds a password.
        QString reason;
        const QStringList& log = dm->cvNexusConnector1->Log();
        for (qsizetype i = log.size() - 1; i >= 0 && reason.isEmpty(); --i)
            reason = SplitCommaText(log[i]).value(2);
        MessageDlg(QStringLiteral("The import could not reach the database \"") + DatabaseAlias +
                       QStringLiteral("\" on server \"") + ServerName + QStringLiteral("\".\n") + reason,
                   mtError, Buttons({mbOK}));
    }
}

void TCSVImportFrm::PopulateQueryFieldNames() {
    TdmCSVImport* dm = dmCSVImport;
    if (!dm->TargetTable->Active())
        return;
    TnxMemTable* table = dm->QueryTable;
    {
        const TDisabledControls quiet(*table);
        table->Close();
        int longest = 0;
        for (int i = 0; i < dm->TargetTable->FieldCount(); ++i)
            longest = std::max(longest, int(dm->TargetTable->Fields(i)->FieldName().size()));
        table->ClearFieldDefs();
        table->AddFieldDef(QStringLiteral("FieldName"), ftString, longest + 2);
        table->AddFieldDef(QStringLiteral("Query"), ftMemo);
        table->AddFieldDef(QStringLiteral("Valid"), ftBoolean);
        table->AddFieldDef(QStringLiteral("DataType"), ftSmallint);
        table->AddFieldDef(QStringLiteral("DataSize"), ftSmallint);
        table->Open();
        table->EmptyTable();
        const QString skipped = QStringLiteral("SEQNO|INTERNAL_TAG");
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < dm->TargetTable->FieldCount(); ++i) {
            const TField* field = dm->TargetTable->Fields(i);
            const QString upper = field->FieldName().toUpper();
            if (skipped.contains(upper))
                continue;
            QVariant query;
            if (upper == QStringLiteral("IDENT"))
                query = QStringLiteral("Autoinc");
            else if (upper == QStringLiteral("USER_TAG"))
                query = QStringLiteral("True");
            rows.push_back({field->FieldName(), query, true, qlonglong(ImportDataTypeOf(field->DataType())),
                            qlonglong(ImportDataSizeOf(*field))});
        }
        table->AppendRecords(rows);
        table->First();
        if (QueryGrid->Columns().Count() == 0) {
            TColumn* column = QueryGrid->Columns().Add();
            column->SetFieldName(QStringLiteral("FieldName"));
            column->SetWidth(
                QueryGrid->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (longest + 2) / 2 + 12);
        }
    }
}

// ---- the preview ---------------------------------------------------------------------------

void TCSVImportFrm::QueryMemoChange(QObject* Sender) {
    (void)Sender;
    UpdatePreview();
}

void TCSVImportFrm::UpdatePreview() {
    TdmCSVImport* dm = dmCSVImport;
    // While either table's controls are off the memo is not in step with the current row.
    if (!dm || previewing_ || dm->QueryTable->ControlsDisabled() || dm->SourceTable->ControlsDisabled())
        return;
    previewing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{previewing_};
    if (!dm->SourceTable->Active() || dm->SourceTable->FieldCount() == 0) {
        PreviewMemo->SetText(QStringLiteral("Source CSV data is not loaded!"));
        return;
    }
    const QString text = QueryMemo->Text();
    if (text.trimmed().isEmpty()) {
        PreviewMemo->SetText(QString());
        // A blank expression writes nothing, so it is valid: clearing a failed one must not
        // leave saving and importing refused.
        if (dm->QueryTable->Active() && !dm->QueryTable->IsEmpty() &&
            !dm->QueryTable->FieldByName(QStringLiteral("Valid"))->AsBoolean()) {
            if (dm->QueryTable->State() == dsBrowse)
                dm->QueryTable->Edit();
            dm->QueryTable->FieldByName(QStringLiteral("Valid"))->SetAsBoolean(true);
        }
        return;
    }
    if (!dm->QueryTable->Active() || dm->QueryTable->IsEmpty())
        return;
    const int kind = int(dm->QueryTable->FieldByName(QStringLiteral("DataType"))->AsInteger());
    const int size = int(dm->QueryTable->FieldByName(QStringLiteral("DataSize"))->AsInteger());
    QString result;
    dm->GenerateQueryData(TdmCSVImport::AddQueryCast(kind, size, text), result);
    PreviewMemo->SetText(result);
}

void TCSVImportFrm::CSVMemoTabControlChange(QObject* Sender) {
    (void)Sender;
    const int index = CSVMemoTabControl->currentIndex();
    CSVMemoData->SetDataField(index >= 0 ? CSVMemoTabControl->tabData(index).toString() : QString());
}

// ---- loading a file ------------------------------------------------------------------------

void TCSVImportFrm::LoadCSVfileExecute(QObject* Sender) {
    (void)Sender;
    const std::optional<QString> file = Dialogs().OpenFileName(PTOpenDlg1);
    if (!file)
        return;
    Application().ProcessMessages();
    PTOpenDlg1.initialDir = QFileInfo(*file).absolutePath();
    TdmCSVImport* dm = dmCSVImport;
    TnxMemTable* source = dm->SourceTable;
    TTextDataIO engine;
    {
        const TDisabledControls quiet(*source);
        const bool loaded = engine.ImportUnknownData(cvProgMgr, source, QStringLiteral("F"), *file);
        // A file that failed leaves the table empty with the columns of the file before it:
        // the window then shows no file at all, as before the first one.
        if (!loaded && source->Active() && source->IsEmpty())
            source->Close();
        if (source->Active())
            source->First();
        if (loaded)
            FProcesslog << QStringLiteral("CSV File loaded: [") + *file + QStringLiteral("]\rFields: ") +
                               QString::number(source->FieldCount() - 1) + QStringLiteral(" Rows: ") +
                               QString::number(source->RecordCount());
        // Missing values of short records stay null: the data layer stores empty text as null.
        CSVDataGrid->Columns().Clear();
        {
            const QSignalBlocker blocker(CSVMemoTabControl);
            while (CSVMemoTabControl->count() > 0)
                CSVMemoTabControl->removeTab(0);
        }
        CSVMemoData->SetDataField(QString());
        if (source->Active()) {
            for (int i = 0; i < source->FieldCount(); ++i) {
                const TField* field = source->Fields(i);
                if (field->DataType() == ftString || field->DataType() == ftInteger) {
                    CSVDataGrid->Columns().Add()->SetFieldName(field->FieldName());
                } else if (field->DataType() == ftMemo) {
                    const QSignalBlocker blocker(CSVMemoTabControl);
                    const int tab = CSVMemoTabControl->addTab(literalCaption(field->FieldName()));
                    CSVMemoTabControl->setTabData(tab, field->FieldName());
                }
            }
        }
        if (CSVMemoTabControl->count() > 0) {
            const QSignalBlocker blocker(CSVMemoTabControl);
            CSVMemoTabControl->setCurrentIndex(0);
            CSVMemoTabControlChange(CSVMemoTabControl);
        }
    }
}

// ---- the insert menus ----------------------------------------------------------------------

void TCSVImportFrm::PopupMenu1Popup(QObject* Sender) {
    (void)Sender;
    Fields->clear();
    Functions1->clear();
    TdmCSVImport* dm = dmCSVImport;
    if (dm && dm->SourceTable->Active()) {
        TnxMemTable* source = dm->SourceTable;
        QStringList captions;
        if (FirstLineFieldNamesCheck->Checked() && !source->IsEmpty()) {
            const TDisabledControls quiet(*source);
            TBookmarkGuard here(*source);
            source->First();
            for (int i = 0; i < source->FieldCount(); ++i) {
                const TField* field = source->Fields(i);
                captions << (i == 0 ? field->FieldName() + QStringLiteral(" [SEQUENCE #]")
                                    : field->FieldName() + QStringLiteral(" [") + field->AsString() +
                                          QStringLiteral("]"));
            }
            here.Return();
        } else {
            captions = source->FieldNames();
        }
        for (const QString& caption : captions) {
            QAction* item = Fields->addAction(literalCaption(caption));
            item->setData(caption);
            connect(item, &QAction::triggered, this,
                    [this, caption] { GuardedCall([&] { FieldsClick(caption); }, this); });
        }
    }
    if (FFunctionsHelp && !FFunctionsHelp->Active())
        FFunctionsHelp->Open();
    if (FFunctionsHelp) {
        const TDisabledControls quiet(*FFunctionsHelp);
        TBookmarkGuard here(*FFunctionsHelp);
        for (FFunctionsHelp->First(); !FFunctionsHelp->Eof(); FFunctionsHelp->Next()) {
            const QString name = FFunctionsHelp->FieldByName(QStringLiteral("Name"))->AsString();
            QAction* item = Functions1->addAction(literalCaption(name));
            item->setData(name);
            connect(item, &QAction::triggered, this,
                    [this, name] { GuardedCall([&] { Functions1Click(name); }, this); });
        }
        here.Return();
    }
}

void TCSVImportFrm::insertAtCaret(const QString& text) {
    TdmCSVImport* dm = dmCSVImport;
    if (!dm || !dm->QueryTable->Active() || dm->QueryTable->IsEmpty())
        return;
    if (dm->QueryTable->State() != dsEdit && dm->QueryTable->State() != dsInsert)
        dm->QueryTable->Edit();
    QueryMemo->insertPlainText(text);
}

void TCSVImportFrm::FieldsClick(const QString& Caption) {
    const qsizetype bracket = Caption.indexOf(QStringLiteral(" ["));
    insertAtCaret(bracket >= 0 && Caption.contains(QLatin1Char('[')) ? Caption.left(bracket) : Caption);
}

void TCSVImportFrm::Functions1Click(const QString& Caption) {
    if (!FFunctionsHelp)
        return;
    if (!FFunctionsHelp->Active())
        FFunctionsHelp->Open();
    QString helper;
    bool found = false;
    {
        const TDisabledControls quiet(*FFunctionsHelp);
        found = FFunctionsHelp->Locate(QStringLiteral("Name"), Caption, loCaseInsensitive);
        if (found)
            helper = FFunctionsHelp->FieldByName(QStringLiteral("HelperString"))->AsString();
    }
    if (found)
        insertAtCaret(helper);
}

// ---- the import definition file ----------------------------------------------------------------

void TCSVImportFrm::SaveQueryFileExecute(QObject* Sender) {
    (void)Sender;
    TdmCSVImport* dm = dmCSVImport;
    if (!dm->AllQueriesValid()) {
        MessageDlg(QStringLiteral("Some import definition statements contain errors! The import definition "
                                  "cannot be saved.\r\nFix the problems and then Save."),
                   mtError, Buttons({mbOK}));
        return;
    }
    if (!PTOpenDlg2.initialDir.isEmpty())
        PTSaveDlg1.initialDir = PTOpenDlg2.initialDir;
    const std::optional<QString> file = Dialogs().SaveFileName(PTSaveDlg1);
    if (!file)
        return;
    TTextDataIO engine;
    engine.SetExportMap(
        {QStringLiteral("FIELDNAME=0"), QStringLiteral("QUERY=1"), QStringLiteral("VALID=2")});
    // Written whole or not at all: a failure reaches the exception handling and an earlier
    // file of that name stays as it was.
    engine.ExportData(dm->QueryTable, *file, false);
    PTSaveDlg1.initialDir = QFileInfo(*file).absolutePath();
    FProcesslog << QStringLiteral("SQL File saved: [") + *file + QStringLiteral("]");
}

void TCSVImportFrm::LoadQueryFileExecute(QObject* Sender) {
    (void)Sender;
    if (PTOpenDlg2.initialDir.isEmpty())
        PTOpenDlg2.initialDir = PTSaveDlg1.initialDir;
    const std::optional<QString> file = Dialogs().OpenFileName(PTOpenDlg2);
    if (!file)
        return;
    PTOpenDlg2.initialDir = QFileInfo(*file).absolutePath();
    TdmCSVImport* dm = dmCSVImport;
    TnxMemTable* queries = dm->QueryTable;
    dm->PostQueryEdit();
    const TNotifyEvent memoChange = QueryMemo->OnChange;
    QueryMemo->OnChange = nullptr;
    queries->DisableControls();
    TTextDataIO engine;
    auto loaded = std::make_unique<TnxMemTable>(dm);
    loaded->SetName(QStringLiteral("SQLImport"));
    loaded->SetDatabase(dm->nxDatabase1);
    loaded->SetTableName(QStringLiteral("SQLImport"));
    auto finish = [&] {
        loaded.reset();
        if (queries->Active())
            queries->First();
        queries->EnableControls();
        UpdatePreview();
        QueryMemo->OnChange = memoChange;
        cvProgMgr->Stop();
    };
    try {
        if (engine.ImportUnknownData(cvProgMgr, loaded.get(), QStringLiteral("F"), *file) &&
            queries->Active()) {
            cvProgMgr->SetMax(loaded->RecordCount() - 1);
            cvProgMgr->SetValue(0);
            cvProgMgr->SetText(QStringLiteral("Mapping Query Data..."));
            cvProgMgr->Start(true);
            TField* name = loaded->FindField(QStringLiteral("F0"));
            TField* query = loaded->FindField(QStringLiteral("F1"));
            for (loaded->First(); name && !loaded->Eof(); loaded->Next()) {
                // Names are matched ignoring case; names this table lacks (SeqNo, Internal_Tag,
                // another layout's fields) are skipped. The flag is not read.
                if (queries->Locate(QStringLiteral("FieldName"), name->AsString(), loCaseInsensitive)) {
                    queries->Edit();
                    queries->FieldByName(QStringLiteral("Query"))
                        ->SetValue(query && !query->IsNull() ? QVariant(query->AsString()) : QVariant());
                    queries->Post();
                }
                cvProgMgr->IncrementValue();
            }
            queries->CheckBrowseMode();
            FProcesslog << QStringLiteral("SQL File opened: [") + *file + QStringLiteral("]");
        }
    } catch (...) {
        if (queries->State() != dsBrowse && queries->Active())
            queries->Cancel();
        finish();
        throw;
    }
    finish();
}

// ---- help and closing ----------------------------------------------------------------------

void TCSVImportFrm::HelpActionExecute(QObject* Sender) {
    (void)Sender;
    if (OnCallHelpDoc)
        OnCallHelpDoc(Tag());
}

void TCSVImportFrm::PTOpenDlg1Help(QObject* Sender) {
    HelpActionExecute(Sender);
}

void TCSVImportFrm::ExitExecute(QObject* Sender) {
    (void)Sender;
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

// ---- the import run ------------------------------------------------------------------------

QString TCSVImportFrm::GetRecordString(TDataSet* DataSet) {
    QStringList values;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        values << DataSet->Fields(i)->AsString();
    return CommaText(values);
}

int TCSVImportFrm::effectiveBlockSize() {
    if (FCommitBlockSize >= 1)
        return FCommitBlockSize;
    Applog->Add(kImportLog, QStringLiteral("CommitBlockSize ") + QString::number(FCommitBlockSize) +
                                QStringLiteral(" is below 1; blocks of 100 records are committed."));
    return 100;
}

QStringList TCSVImportFrm::BuildImportStatement() {
    return buildImportStatements().Row;
}

TCSVImportFrm::ImportStatements TCSVImportFrm::buildImportStatements() {
    TdmCSVImport* dm = dmCSVImport;
    TnxMemTable* queries = dm->QueryTable;
    const QString target = dm->GetTargetTableName();
    QStringList lines{QStringLiteral("(SELECT")};
    QStringList blockLines = lines;
    QStringList fieldList;
    dm->PostQueryEdit();
    {
        const TDisabledControls quiet(*queries);
        for (queries->First(); !queries->Eof(); queries->Next()) {
            const QString field = queries->FieldByName(QStringLiteral("FieldName"))->AsString();
            const QString expression = queries->FieldByName(QStringLiteral("Query"))->AsString();
            if (expression.trimmed().isEmpty())
                continue;
            if (expression.trimmed().toUpper() == QStringLiteral("AUTOINC")) {
                qint64 maximum = 0;
                {
                    QueryModes modes(*dm->UtilQuery, true, false);
                    dm->UtilQuery->Close();
                    dm->UtilQuery->SetSQLText(QStringLiteral("SELECT MAX(") + field +
                                              QStringLiteral(") AS MaxValue FROM ") + target);
                    dm->UtilQuery->Open();
                    maximum = dm->UtilQuery->FieldByName(QStringLiteral("MaxValue"))->AsInteger();
                    dm->UtilQuery->Close();
                }
                lines << QString::number(maximum + 1) + QStringLiteral("+:SeqNo AS ") + field +
                             QLatin1Char(',');
                // The row's S1 is what :SeqNo takes in the row statement.
                blockLines << QString::number(maximum + 1) + QStringLiteral("+S1 AS ") + field +
                                  QLatin1Char(',');
            } else {
                const int kind = int(queries->FieldByName(QStringLiteral("DataType"))->AsInteger());
                const int size = int(queries->FieldByName(QStringLiteral("DataSize"))->AsInteger());
                lines << TdmCSVImport::AddQueryCast(kind, size, expression) + QStringLiteral(" AS ") + field +
                             QLatin1Char(',');
                blockLines << lines.last();
            }
            fieldList << field;
        }
    }
    const QString head = QStringLiteral("INSERT INTO ") + target;
    const QString fields = QStringLiteral("(") + fieldList.join(QLatin1Char(',')) + QStringLiteral(")");
    ImportStatements statements;
    for (QStringList* statement : {&lines, &blockLines}) {
        if (statement->size() > 1)
            statement->last().chop(1);
        statement->prepend(fields);
        statement->prepend(head);
    }
    lines << QStringLiteral("FROM SourceTable WHERE S1 = :SeqNo)");
    blockLines << QStringLiteral("FROM SourceTable WHERE S1 BETWEEN :FirstSeqNo AND :LastSeqNo ORDER BY S1)");
    statements.Row = lines;
    statements.Block = blockLines;
    return statements;
}

namespace {

// The import statement's SELECT, run read-only on no row: the expressions are outside input, and
// only when they form exactly this one sub-select is the statement exactly one INSERT of it.
QString checkSelectedRows(TdmCSVImport* dm, const QStringList& statement) {
    QStringList select = statement.mid(2);
    select.first() = QStringLiteral("SELECT COUNT(*) AS RowsChecked FROM (SELECT");
    try {
        QueryModes modes(*dm->UtilQuery, true, false);
        dm->UtilQuery->Close();
        dm->UtilQuery->SetSQL(select);
        for (int i = 0; i < dm->UtilQuery->ParamCount(); ++i)
            dm->UtilQuery->Params(i).SetAsInteger(-1);
        dm->UtilQuery->Open();
        dm->UtilQuery->Close();
        return QString();
    } catch (const std::exception& error) {
        dm->UtilQuery->Close();
        return messageOf(error);
    }
}

// The block statement, checked as the row statement is; false when it cannot stand for the row
// statements (an expression of its own that names a parameter, or any refusal).
bool prepareBlockStatement(TnxQuery& query, const QStringList& statement) {
    query.SetDatabase(dmCSVImport->nxDatabase1);
    if (!checkSelectedRows(dmCSVImport, statement).isEmpty())
        return false;
    query.SetSQL(statement);
    if (query.ParamCount() != 2 || !query.FindParam(QStringLiteral("FirstSeqNo")) ||
        !query.FindParam(QStringLiteral("LastSeqNo")))
        return false;
    try {
        query.Prepare();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True when the expressions of the block statement read nothing that the import itself changes,
// so that one statement over a block gives each row what the row statement would give it. A
// row's statement sees the rows inserted before it; a block's SELECT is worked out before any
// of its rows is inserted. So the block form stands only when the engine finds no table read
// but the source rows, and no call of a function that tells of the connection's last writes.
bool blockSeesNoImportedRows(TnxDatabase* database, const QStringList& blockStatement) {
    QStringList select = blockStatement.mid(2);
    select.first() = QStringLiteral("SELECT");
    select.last().chop(1); // the closing parenthesis of the sub-select
    TnxQuery query;
    query.SetDatabase(database);
    query.SetSQL(select);
    try {
        const corvane::db::StatementReads reads = query.Reads();
        for (const QString& table : reads.Tables)
            if (table.compare(QStringLiteral("temp.SourceTable"), Qt::CaseInsensitive) != 0)
                return false;
        for (const QString& function : reads.Functions)
            if (function == QLatin1String("changes") || function == QLatin1String("total_changes") ||
                function == QLatin1String("last_insert_rowid"))
                return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True when the source rows hold S1 values that count up by one from the first row: then a
// range of S1 values is exactly a run of rows, in their order.
bool sourceRowsNumberedInOrder(TDataSet* source, int sequenceField) {
    const int rows = source->RecordCount();
    if (rows == 0)
        return false;
    bool ok = false;
    const qint64 first = source->RowValue(0, sequenceField).toLongLong(&ok);
    if (!ok)
        return false;
    for (int row = 1; row < rows; ++row) {
        const QVariant value = source->RowValue(row, sequenceField);
        if (value.isNull() || value.toLongLong(&ok) != first + row || !ok)
            return false;
    }
    return true;
}

// Inserts the `count` rows from S1 `firstSeqNo` on by one statement in the open transaction,
// which holds no other row of the run. Returns `count`, or 0 when the statement failed or
// inserted another number of rows: the transaction is then begun anew for the rows one by one.
int runBlockStatement(TnxQuery& query, TnxDatabase* database, qint64 firstSeqNo, int count) {
    try {
        query.ParamByName(QStringLiteral("FirstSeqNo")).SetAsInteger(firstSeqNo);
        query.ParamByName(QStringLiteral("LastSeqNo")).SetAsInteger(firstSeqNo + count - 1);
        query.ExecSQL();
        if (query.RowsAffected() == count)
            return count;
    } catch (const std::exception&) {
        // One of the rows failed: the row statements find it and report it.
    }
    if (database->InTransaction())
        database->Rollback();
    database->StartTransaction();
    return 0;
}

} // namespace

void TCSVImportFrm::StartDataImportExecute(QObject* Sender) {
    (void)Sender;
    TdmCSVImport* dm = dmCSVImport;
    TnxMemTable* source = dm->SourceTable;
    TnxMemTable* queries = dm->QueryTable;
    FExceptionLog.clear();
    lastRunInBlocks_ = false;
    int imported = 0;
    int failed = 0;
    dm->PostQueryEdit();

    QStringList problems;
    if (!source->Active() || source->FieldCount() == 0)
        problems << QStringLiteral("Source data is not loaded. Open the import data file!");
    if (!dm->QueryDataPresent())
        problems << QStringLiteral("There is no query data specified!");
    if (!dm->AllQueriesValid())
        problems << QStringLiteral("There are errors in the field expressions!");

    if (!problems.isEmpty()) {
        MessageDlg(problems.join(QLatin1Char('\n')), mtError, Buttons({mbOK}));
    } else {
        const int blockSize = effectiveBlockSize();
        source->DisableControls();
        queries->DisableControls();
        cvProgMgr->SetMin(0);
        cvProgMgr->SetMax(source->RecordCount() - 1);
        cvProgMgr->SetText(QStringLiteral("Importing source records..."));
        cvProgMgr->Start(true);
        LMDStopWatch1.Start();
        int committed = 0;
        int pending = 0;
        TnxDatabase* database = dm->nxDatabase1;
        try {
            const ImportStatements statements = buildImportStatements();
            const QStringList& statement = statements.Row;
            QString refused = checkSelectedRows(dm, statement);
            // A block of rows is inserted by one statement when it can stand for the row
            // statements: a block that fails is rolled back and run row by row, so failures are
            // still reported per row and the rows around them still inserted.
            TnxQuery blockQuery;
            const bool blocks =
                refused.isEmpty() && blockSeesNoImportedRows(database, statements.Block) &&
                prepareBlockStatement(blockQuery, statements.Block) &&
                sourceRowsNumberedInOrder(source, source->FieldByName(QStringLiteral("S1"))->Index());
            lastRunInBlocks_ = blocks;
            dm->UtilQuery->Close();
            dm->UtilQuery->SetReadOnly(false);
            dm->UtilQuery->SetScriptMode(false);
            dm->UtilQuery->SetSQL(statement);
            if (refused.isEmpty()) {
                // Prepared once, run per row with the row's S1.
                try {
                    dm->UtilQuery->Prepare();
                } catch (const std::exception& error) {
                    refused = messageOf(error);
                }
            }
            source->First();
            if (FirstLineFieldNamesCheck->Checked())
                source->Next();
            TField* sequence = source->FieldByName(QStringLiteral("S1"));
            const int rows = source->RecordCount();
            database->StartTransaction();
            int blockRowsLeft = 0; // rows of the current block that its statement inserted
            bool blockStart = true;
            while (!source->Eof()) {
                const int record = source->RecNo();
                if (blocks && blockStart) {
                    blockStart = false;
                    const int last = std::min(rows, (record - 1) / blockSize * blockSize + blockSize);
                    blockRowsLeft =
                        runBlockStatement(blockQuery, database, sequence->AsInteger(), last - record + 1);
                }
                QString failure = refused;
                if (blockRowsLeft > 0) {
                    --blockRowsLeft;
                } else if (failure.isEmpty()) {
                    try {
                        dm->UtilQuery->Close();
                        dm->UtilQuery->ParamByName(QStringLiteral("SeqNo"))
                            .SetAsInteger(sequence->AsInteger());
                        dm->UtilQuery->ExecSQL();
                    } catch (const std::exception& error) {
                        failure = messageOf(error);
                        if (failure.isEmpty())
                            failure = QStringLiteral("The row was refused.");
                    }
                }
                if (!failure.isEmpty()) {
                    FExceptionLog << GetRecordString(source) + QLatin1Char('\r') + failure;
                    ++failed;
                    // The engine may have ended the transaction (a full disk, an I/O error):
                    // the rows of this block are lost then, and the run must not count them.
                    if (!database->InTransaction())
                        throw EDatabaseError(QStringLiteral("The database ended the import's transaction: ") +
                                             failure);
                } else {
                    ++imported;
                    ++pending;
                }
                if (record % blockSize == 0) {
                    database->Commit();
                    committed += pending;
                    pending = 0;
                    blockRowsLeft = 0;
                    blockStart = true;
                    database->StartTransaction();
                    cvProgMgr->SetValue(record);
                }
                source->Next();
            }
            database->Commit();
            committed += pending;
        } catch (const std::exception& error) {
            const QString reason = messageOf(error);
            try {
                if (database->Active() && database->InTransaction())
                    database->Rollback();
            } catch (const std::exception&) {
                // Closing the session rolls back whatever is left.
            }
            stopRunRestoring();
            if (committed > 0)
                FImportCompleted = true;
            MessageDlg(QStringLiteral("The import stopped: ") + reason + QStringLiteral("\n") +
                           QString::number(committed) + QStringLiteral(" records were committed."),
                       mtError, Buttons({mbOK}));
            return;
        }
        stopRunRestoring();
    }

    const double seconds = LMDStopWatch1.ElapsedSeconds();
    const double rate = seconds > 0 ? imported / seconds : 0.0;
    FProcesslog << QStringLiteral("Records imported: ") + QString::number(imported) +
                       QStringLiteral("   Errors: ") + QString::number(failed);
    FProcesslog << QString();
    FProcesslog << QStringLiteral("Import Rate: ") + QString::asprintf("%8.2f", rate) +
                       QStringLiteral(" Records/Sec");
    FProcesslog << QStringLiteral("Write block size: ") + QString::number(FCommitBlockSize) +
                       QStringLiteral(" records");
    FProcesslog << FExceptionLog;
    showProcessLog();
    FImportCompleted = true;
}

void TCSVImportFrm::stopRunRestoring() {
    TdmCSVImport* dm = dmCSVImport;
    // Both on their first rows before either shows them, so the preview sees the memo and the
    // source row in step.
    for (TDataSet* table :
         {static_cast<TDataSet*>(dm->QueryTable), static_cast<TDataSet*>(dm->SourceTable)}) {
        try {
            if (table->Active())
                table->First();
        } catch (const std::exception&) {
            // The table's controls are enabled again whatever its position.
        }
    }
    dm->QueryTable->EnableControls();
    dm->SourceTable->EnableControls();
    dm->UtilQuery->UnPrepare();
    cvProgMgr->Stop();
    LMDStopWatch1.Stop();
}

void TCSVImportFrm::showProcessLog() {
    QString text = FProcesslog.join(QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The log can hold thousands of failure entries: a scrolling box, shown as plain text.
    Dialogs().ShowText(Caption(), text);
}

// ---- the main window's entry point ---------------------------------------------------------

void CleanUpAfterImport(TdmCR& dm, TcvProgressMgr* ProgMgr) {
    const TDisabledControls quiet(*dm.tblContact);
    try {
        if (dm.cvReg_LM->ReadValue(QStringLiteral("Default"), QStringLiteral("AutoCleanAfterImport"), false)
                .toBool()) {
            QList<int> rows{9};
            if (dm.cvReg_CU->ReadValue(QStringLiteral("Default"), QStringLiteral("AutoCapitalize"), true)
                    .toBool())
                rows << 5;
            rows << 4;
            TnxTable* maintenance = dm.tblMaintenance;
            if (!maintenance->Active())
                maintenance->Open();
            for (int id : rows) {
                if (!maintenance->Locate(QStringLiteral("ID"), id))
                    continue;
                const QString title = maintenance->FieldByName(QStringLiteral("Title"))->AsString();
                const QString script = maintenance->FieldByName(QStringLiteral("SQL"))->AsString();
                if (ProgMgr) {
                    ProgMgr->SetText(title);
                    ProgMgr->Start(true);
                }
                try {
                    QueryModes modes(*dm.qryUtil, false, true);
                    dm.qryUtil->Close();
                    dm.qryUtil->SetSQLText(script);
                    dm.qryUtil->ExecSQL();
                    if (ProgMgr)
                        ProgMgr->Stop();
                } catch (const std::exception& error) {
                    // A failing clean-up script rolls back what it began; the next one still runs.
                    Applog->Add(kImportLog, QStringLiteral("Clean-up script ") + QString::number(id) +
                                                QStringLiteral(" failed after the import: ") +
                                                messageOf(error));
                }
            }
        }
    } catch (const std::exception& error) {
        Applog->Add(kImportLog, QStringLiteral("The clean-up after the import stopped: ") + messageOf(error));
    }
    if (dm.tblContact->Active())
        dm.tblContact->Refresh();
    if (dm.qryContact->Active())
        dm.qryContact->Refresh();
}

void ImportContactData(QWidget* owner, TdmCR& dm, TcvProgressMgr* ProgMgr,
                       std::function<void(int)> callHelpDoc) {
    auto form = std::make_unique<TCSVImportFrm>(owner);
    struct StopBar {
        TcvProgressMgr* bar;
        ~StopBar() {
            if (bar)
                bar->Stop();
        }
    } stopBar{ProgMgr};
    form->OnCallHelpDoc = std::move(callHelpDoc);
    dm.AttachWindowHelp(form.get(), form->StatusBar1);
    form->SetFunctionsHelpTable(dm.tblFuncHelp);
    form->ConnectTargetTable(dm.NexusConMgr->ServerName(), dm.NexusConMgr->Port(), dm.contactDB->AliasName(),
                             QStringLiteral("Contact"), dm.Deployment().ServerPasswords.value(0));
    form->SetCommitBlockSize(
        dm.cvReg_LM->ReadValue(QStringLiteral("Default"), QStringLiteral("CommitBlockSize"), 100).toInt());
    form->ShowModal();
    const bool completed = form->ImportCompleted();
    form.reset();
    if (completed)
        CleanUpAfterImport(dm, ProgMgr);
}
