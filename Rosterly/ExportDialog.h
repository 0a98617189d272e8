// The export dialog and the main window's Export action: the grid's rows (the current saved
// filter, or every contact) are written to a CSV file through the CSV engine, with or without a
// line of field names and the SeqNo column. The file is written whole or not at all; the
// dialog's choices are stored after a completed export only.
#pragma once

#include "REPOSITORY/cvSmartForm.h"
#include "platform/os/DialogService.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StatusBar.h"

#include <QPointer>
#include <QToolButton>

class TdmCR;

/// The help context numbers of the dialog's controls, one table (the hint rows follow it).
namespace ExportHelp {
inline constexpr int Dialog = 1400;
inline constexpr int LMDTextPanel1 = 1401;
inline constexpr int lblFilePath = 1402;
inline constexpr int LMDFileOpenEdit1 = 1403;
inline constexpr int ExportFieldNamesCheck = 1404;
inline constexpr int ExportSeqNoCheck = 1405;
inline constexpr int OkBtn = 1406;
inline constexpr int CancelBtn = 1407;
inline constexpr int StatusBar1 = 1408;
} // namespace ExportHelp

/// A file-name edit with a browse button that runs a save dialog through the dialog service.
class TFileOpenEdit : public QWidget {
    Q_OBJECT

public:
    explicit TFileOpenEdit(QWidget* parent = nullptr);
    /// The full path shown.
    QString FileName() const { return Edit->Text(); }
    void SetFileName(const QString& name) { Edit->SetText(name); }
    /// Runs the file dialog (starting at the shown file) and takes the chosen file.
    void Browse();

    TEdit* Edit;
    QToolButton* BrowseButton;
    /// The dialog's settings: filter, default extension, overwrite prompt.
    TFileDialogRequest Dialog;
};

class TExportDlg : public TcvSmartFrm {
    Q_OBJECT

public:
    /// Makes the controls and runs the creation step (FormCreate).
    explicit TExportDlg(QWidget* parent = nullptr);

    TLabel* LMDTextPanel1;
    TLabel* lblFilePath;
    TFileOpenEdit* LMDFileOpenEdit1;
    TCheckBox* ExportFieldNamesCheck;
    TCheckBox* ExportSeqNoCheck;
    TButton* OkBtn;
    TButton* CancelBtn;
    TStatusBar* StatusBar1;

    void FormCreate(QObject* Sender);
    /// Opens the file chooser as soon as the dialog shows.
    void FormShow(QObject* Sender);
};

/// The dialog while it exists.
extern QPointer<TExportDlg> ExportDlg;

/// The main window's Export action: asks for the destination and options, writes the rows of
/// the grid query (as the grid shows them) and stores the choices. `filterName` is the text of
/// the main window's filter box. A failed write is shown with the file and the reason; an
/// earlier file of that name and the stored choices are then unchanged.
void ExportContactData(QWidget* owner, TdmCR& dm, const QString& filterName);
