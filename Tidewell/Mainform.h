// Tidewell's only window: finds the database server through the connection manager, loads a
// CSV or TAB-delimited file into a memory table shown in an editable grid, and merges its rows
// into the contact table by the keys and mappings of the importer ini file "Corvane
// Importer.Ini". The merge itself is TContactMerger's; the window shows, asks and reports.
#pragma once

#include "Tidewell/ContactMerger.h"
#include "Tidewell/NexusConnectionManager.h"

#include "Library/cvProgressMgr.h"
#include "Library/cvRegistry.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/NetworkTransports.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/os/DialogService.h"
#include "platform/os/FormStorage.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Form.h"
#include "platform/ui/MainForm.h"
#include "platform/ui/StatusBar.h"

#include <QString>

#include <optional>

class TCorvaneImportFrm : public TMainForm {
    Q_OBJECT

public:
    /// Makes the components and runs the creation step (FormCreate): reads the importer ini
    /// file and settings, connects, opens table Contact and then asks for the file to import.
    /// `filesFolder` holds "Corvane Importer.Ini" (see ProgramFilesFolder).
    explicit TCorvaneImportFrm(const QString& filesFolder, QWidget* parent = nullptr);
    /// Writes "ServerID" and "Port" (FormDestroy); the window's place is stored as it goes.
    ~TCorvaneImportFrm() override;

    // ---- controls ----
    TButton* OpenBtn;
    TButton* ImportBtn;
    TDBNavigator* DBNavigator1;
    TButton* btn2;
    TButton* btn1;
    TDBGrid* DBGrid1;
    TStatusBar* StatusBar1;
    /// The bar of the buttons and the navigator above the grid.
    QWidget* ButtonBar;

    // ---- components, in the order the connection manager walks them ----
    TnxSession* nxSession1;
    TnxDatabase* nxDatabase1;
    TnxTable* nxTable1;
    TnxRemoteServerEngine* nxRemoteServerEngine1;
    TnxSharedMemoryTransport* nxSharedMemoryTransport1;
    TnxWinsockTransport* nxWinsockTransport1;
    TnxNamedPipeTransport* nxNamedPipeTransport1;
    TnxMemTable* nxMemTable1;
    TNexusConnectionManager* NexusConMgr;
    TDataSource* dsSource;
    TnxQuery* qryUtil;
    TcvRegistry* cvReg;
    TcvProgressMgr* cvProgressMgr1;
    TRegistryVault* FormVault;
    TFormStorage* FormStorage1;
    /// The open dialog's settings.
    TFileDialogRequest PTOpenDlg1;

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormResize(QObject* Sender);
    void OpenBtnClick(QObject* Sender);
    void ImportBtnClick(QObject* Sender);
    /// Field List: the capitalised headers, one "Header=" line per column.
    void btn1Click(QObject* Sender);
    /// Specification: edits "Corvane Importer.Ini".
    void btn2Click(QObject* Sender);

    /// The merge and the working lists.
    TContactMerger& Merger() { return FMerger; }
    /// The importer ini file's full path.
    QString SpecificationPath() const;
    /// True once table Contact is open.
    bool Connected() const { return FConnected; }

    /// The window caption without a file.
    static QString BaseCaption() { return QStringLiteral("Corvane Data Importer"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void bindButton(TButton* button, void (TCorvaneImportFrm::*handler)(QObject*));
    void connectAndOpen();
    void showNotConnected();
    void forgetFile();

    QString FFilesFolder;
    TContactMerger FMerger;
    bool FConnected = false;
};

/// Where Tidewell keeps its importer ini file: the user's settings folder (~/.config/corvane),
/// never beside the program.
QString ProgramFilesFolder();
