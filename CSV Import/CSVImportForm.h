// The CSV import window: loads a CSV or TAB file into the import's own memory table, lets the
// user write an SQL expression for every contact field (tried at once on the current source
// row), keeps the set of expressions in a ".cvSQL" file, and imports the rows as new contacts
// in committed blocks. ImportContactData is the main window's entry point.
#pragma once

#include "CSV Import/CSVImportDm.h"

#include "REPOSITORY/cvSmartForm.h"
#include "platform/os/DialogService.h"
#include "platform/os/StopWatch.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QSplitter;
class QTabBar;
class TcvProgressMgr;
class TdmCR;
class TFormStorage;
class TRegistryVault;

/// The help context numbers of the window's controls, one table (the hint rows follow it). The
/// label preview shares the window's range and holds 1101 to 1123.
namespace CSVImportHelp {
inline constexpr int Window = 1100;
inline constexpr int ToolBar1 = 1124;
inline constexpr int QueryGrid = 1125;
inline constexpr int QueryMemo = 1126;
inline constexpr int PreviewMemo = 1127;
inline constexpr int CSVDataGrid = 1128;
inline constexpr int CSVMemoTabControl = 1129;
inline constexpr int CSVMemoData = 1130;
inline constexpr int FirstLineFieldNamesCheck = 1131;
inline constexpr int StatusBar1 = 1132;
} // namespace CSVImportHelp

class TCSVImportFrm : public TcvSmartFrm {
    Q_OBJECT

public:
    /// Makes the controls and the data module and runs the creation step (FormCreate).
    explicit TCSVImportFrm(QWidget* parent = nullptr);
    /// Stores the window's settings and frees the data module (FormDestroy).
    ~TCSVImportFrm() override;

    // ---- controls, in tree order ----
    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TCheckBox* FirstLineFieldNamesCheck;
    QSplitter* Splitter1; ///< between the upper and the lower half
    QSplitter* Splitter2; ///< between the field list and the expression panes
    QSplitter* Splitter3; ///< between the expression and its preview
    QSplitter* Splitter4; ///< between the source grid and the memo pane
    TDBGrid* QueryGrid;
    TDBMemo* QueryMemo;
    TMemo* PreviewMemo;
    TDBGrid* CSVDataGrid;
    QTabBar* CSVMemoTabControl;
    TDBMemo* CSVMemoData;
    TStatusBar* StatusBar1;
    QMenu* PopupMenu1;
    QMenu* Fields;
    QMenu* Functions1;

    // ---- components ----
    TActionList* ActionList1;
    TAction* LoadCSVfile;
    TAction* LoadQueryFile;
    TAction* SaveQueryFile;
    TAction* StartDataImport;
    TAction* Exit;
    TAction* HelpAction;
    TcvProgressMgr* cvProgMgr;
    TStopWatch LMDStopWatch1;
    TFileDialogRequest PTOpenDlg1; ///< CSV data files
    TFileDialogRequest PTSaveDlg1; ///< import definition files, saving
    TFileDialogRequest PTOpenDlg2; ///< import definition files, loading

    // ---- the outside calls ----
    /// Points the import's connector, database and target table at the server, connects and
    /// fills the field-expression table. When the connection fails, says so with the
    /// connector's reason and leaves the file actions disabled.
    void ConnectTargetTable(const QString& ServerName, quint16 Port, const QString& DatabaseAlias,
                            const QString& TableName, const QString& Password);
    /// True once an import run ended (read by the caller after the window closed).
    bool ImportCompleted() const { return FImportCompleted; }
    /// Rows per transaction of an import; below 1 counts as 100.
    int CommitBlockSize() const { return FCommitBlockSize; }
    void SetCommitBlockSize(int size) { FCommitBlockSize = size; }
    /// The window's running report (file loads, definition saves and loads, summaries).
    const QStringList& ProcessLog() const { return FProcesslog; }
    /// The failures of the last import run, one entry per row.
    const QStringList& ExceptionLog() const { return FExceptionLog; }
    /// True when the last run inserted its rows a block at a time, as it does when no expression
    /// reads a table other than the source rows (else each row is inserted on its own and sees
    /// the rows before it).
    bool LastRunInBlocks() const { return lastRunInBlocks_; }
    /// Opens a help document of the program (the window's Tag is its document).
    std::function<void(int Document)> OnCallHelpDoc;
    /// The main data module's table of SQL functions for the Functions menu (may be none).
    void SetFunctionsHelpTable(TDataSet* table) { FFunctionsHelp = table; }

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormResize(QObject* Sender);
    void StatusBar1Resize(QObject* Sender);
    void LoadCSVfileExecute(QObject* Sender);
    void LoadQueryFileExecute(QObject* Sender);
    void SaveQueryFileExecute(QObject* Sender);
    void StartDataImportExecute(QObject* Sender);
    void ExitExecute(QObject* Sender);
    void HelpActionExecute(QObject* Sender);
    void PTOpenDlg1Help(QObject* Sender);
    void QueryMemoChange(QObject* Sender);
    /// Tries the current expression on the current source row and shows the outcome.
    void UpdatePreview();
    void CSVMemoTabControlChange(QObject* Sender);
    void PopupMenu1Popup(QObject* Sender);
    /// Inserts the field name of a Fields item's caption at the caret.
    void FieldsClick(const QString& Caption);
    /// Inserts the helper text of the FunctionsHelp row named by the caption at the caret.
    void Functions1Click(const QString& Caption);
    /// The comma text of the data set's current row (every field, as text).
    QString GetRecordString(TDataSet* DataSet);

    /// The import statement for the current expressions (the maximum of an Autoinc field read
    /// now), as the lines UtilQuery runs.
    QStringList BuildImportStatement();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class QueryRowLink;
    void PopulateQueryFieldNames();
    void buildControls();
    void buildActions();
    void restoreSettings();
    void saveSettings();
    void updateActionStates();
    void showProcessLog();
    void stopRunRestoring();
    void insertAtCaret(const QString& text);
    int effectiveBlockSize();
    /// The import statement and its block form: the same expressions over the source rows whose
    /// S1 lies between :FirstSeqNo and :LastSeqNo, inserted in S1 order.
    struct ImportStatements {
        QStringList Row;
        QStringList Block;
    };
    ImportStatements buildImportStatements();

    QStringList FExceptionLog;
    QStringList FProcesslog;
    bool FImportCompleted = false;
    int FCommitBlockSize = 100;
    QPointer<TDataSet> FFunctionsHelp;
    std::unique_ptr<QueryRowLink> queryRowLink_;
    TRegistryVault* vault_ = nullptr;
    TFormStorage* storage_ = nullptr;
    bool previewing_ = false;
    bool lastRunInBlocks_ = false;
};

/// The window while it exists.
extern QPointer<TCSVImportFrm> CSVImportFrm;

/// The main window's Import action: opens the import window on its own session, connected to
/// the main data module's server and current contact database, shows it modally, and once an
/// import ran, runs the clean-up scripts and refreshes the contacts. `ProgMgr` is the main
/// window's progress bar (may be none); `callHelpDoc` opens help documents (may be empty).
void ImportContactData(QWidget* owner, TdmCR& dm, TcvProgressMgr* ProgMgr,
                       std::function<void(int Document)> callHelpDoc = {});

/// The clean-up after an import (the window closed, an import ran): maintenance rows 9, 5 (only
/// with "AutoCapitalize") and 4 when "AutoCleanAfterImport" is on, each skipped when missing
/// and ignored when it fails; then the contact table and grid are refreshed.
void CleanUpAfterImport(TdmCR& dm, TcvProgressMgr* ProgMgr);
