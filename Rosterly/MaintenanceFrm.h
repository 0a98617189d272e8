// The maintenance window: pages through the stored maintenance scripts offered to users, runs
// the current one or an SQL script file against the contact database. Opening it rewrites
// script row 4 from the address formats.
#pragma once

#include "Library/cvDbActionList.h"

#include "REPOSITORY/cvSmartForm.h"

#include <QPointer>

class TdmCR;
class TControlBar;
class TcvProgressMgr;
class TDBEdit;
class TFormStorage;
class TDBMemo;
class TLabel;
class TStatusBar;
class TToolBar;

class TMaintenanceForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window (client area 620 x 276) on the data module's tblMaintenance.
    explicit TMaintenanceForm(TdmCR& dm, QWidget* owner = nullptr);
    ~TMaintenanceForm() override;

    void FormCreate(QObject* Sender);
    /// Status panel 0 takes the bar's width less panel 1.
    void FormResize(QObject* Sender);
    void HelpAction1Execute(QObject* Sender);
    /// Runs the current row's script after a confirmation.
    void ExecuteSQLExecute(QObject* Sender);
    /// Runs a script file chosen in the file dialog.
    void OpenSQLExecute(QObject* Sender);

    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TLabel* TitleLabel;
    TDBEdit* TitleEdit;
    TLabel* DescriptionLabel;
    TDBMemo* DescriptionMemo;
    TStatusBar* StatusBar1;
    TcvProgressMgr* ProgMgr;
    TDataSource* DataSource1;
    TcvDbActionList* cvDbActionList1;
    TDataSetFirst* DataSetFirst1;
    TDataSetPrior* DataSetPrior1;
    TDataSetNext* DataSetNext1;
    TDataSetLast* DataSetLast1;
    TcvCloseFormAction* CloseFormAction1;
    TcvHelpAction* HelpAction1;
    TAction* ExecuteSQL;
    TAction* OpenSQL;
    /// Keeps the window's position and size in "Form Positions" (made at creation).
    TFormStorage* FormStorage1 = nullptr;
    /// The file dialog's settings (filter and default extension).
    QString PTOpenDlg1Filter = QStringLiteral("SQL Files [*.sql]|*.sql");
    QString PTOpenDlg1DefaultExt = QStringLiteral("sql");

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// Runs a script with the progress text; raises the engine's error.
    void runScript(const QString& script, const QString& progressText);
    void layOut();

    TdmCR& dm_;
    bool positionRestored_ = false;
};

/// Runs a script on the data module's utility query in script mode (all statements in order; a
/// failing or unfinished script leaves nothing of its changes), then refreshes the contact table
/// and the grid on the contact it showed. The contact table's controls are detached meanwhile.
/// Raises the engine's error; the contact table and the grid are then as they were, on the
/// same rows.
void RunMaintenanceScript(TdmCR& dm, const QString& script);

/// Rewrites row 4 of tblMaintenance from the address formats, in table order. False, writing
/// nothing, when the rows offered to users have no row 4 (a line goes to the application log).
/// A failing post raises.
bool RewritePostalAddressRow(TdmCR& dm);

/// The main window's Maintenance handler: checks the "Maintenance" right, rewrites row 4, and
/// shows the window modally on it.
void MaintenanceExecute(TdmCR& dm, QWidget* owner);
