// Rosterly's data module: the session, the contact and common databases with their tables and
// queries, the connector, the exception logger and the settings stores. Its creation reads the
// connection settings, makes the objects the rest of the program finds here and connects to
// the database server (up to four attempts); its destruction stores the column widths and
// posts a pending contact edit.
#pragma once

#include "Library/NexusCorvaneQuery.h"
#include "Library/cvExceptionLogger.h"
#include "Library/cvNexusConnector.h"
#include "Library/cvNexusUtils.h"
#include "Library/cvRegistry.h"
#include "Rosterly/ContactRules.h"
#include "Rosterly/FilterService.h"
#include "Rosterly/HelpHintService.h"
#include "Rosterly/LabelDataService.h"
#include "Rosterly/SettingsTable.h"
#include "Rosterly/cvPrintUtils.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/FormStorage.h"
#include "platform/ui/Component.h"
#include "platform/ui/EditActions.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TForm;
class TStatusBar;

class QWidget;
class TDBGrid;

class TdmCR : public TDataModule {
    Q_OBJECT

public:
    /// The wait between connection attempts: waits the milliseconds while handling events and
    /// answers false when it ended early because the program is ending.
    using TStartupWait = std::function<bool(int milliseconds)>;

    /// Makes the components and runs the creation steps (DataModuleCreate). `wait` is the wait
    /// between failed connection attempts (the event-handling wait unless a test gives another).
    explicit TdmCR(QObject* owner = nullptr, TStartupWait wait = {});
    /// Runs the destruction steps (DataModuleDestroy); the components go newest first after.
    ~TdmCR() override;

    // ---- components ---------------------------------------------------------------------
    TcvExceptionLogger* cvExceptionLogger1;
    TcvRegistry* cvReg_CU;
    TcvRegistry* cvReg_LM;
    TnxSession* nxSession1;
    TnxDatabase* contactDB;
    TnxDatabase* commonDB;
    // tables of the contact database
    TnxTable* tblContact;
    TnxTable* tblFilterSQL;
    TnxTable* tblQueryCat;
    TnxTable* tblExprs;
    TnxTable* tblKeywordsTemps;
    TnxTable* tblLabelDesign;
    TnxTable* tblAdministration;
    // tables of the common database
    TnxTable* tblLabelSheet;
    TnxTable* tblMaintenance;
    TnxTable* tblAddrFormats;
    TnxTable* tblFuncHelp;
    TnxTable* tblHelpContext;
    TnxTable* tblHelpHint;
    TnxTable* tblHelpDocs;
    TnxTable* tblSMSProfiles;
    // queries
    TcvnxQuery* qryContact;
    TcvnxQuery* qryUtil;
    TDataSource* dstContact;
    TDataSource* dsqContact;
    /// The label query: rebuilt and opened read-only for every label run.
    TnxQuery* qryLabelData;
    /// On tblLabelSheet; its data change keeps FLabelDef on the current sheet row.
    TDataSource* dstLabelSheet;
    /// On tblLabelDesign.
    TDataSource* dstLabelDesign;
    /// The memory table "LabelData" on the contact database (Data memo, RichData blob), made
    /// with the other data sets; the label preview holds a data source on it.
    TnxMemTable* LabelData;
    /// The edit actions (Undo, Cut, Copy, Paste, Delete, Select All) the editors' pop-up menus
    /// share.
    TEditActions* EditActions;
    /// The window-position store: "\software\corvane systems\rosterly", section "Form Positions".
    TRegistryVault* LMDStorRegVault1;
    /// Made last, so it is freed first and hands the exception event back before the
    /// exception logger writes its file.
    TcvNexusConnector* NexusConMgr;

    // ---- fields set at creation ---------------------------------------------------------
    /// True when a connection attempt succeeded (read by the program main).
    bool FConnected = false;
    /// The administration ini over table Administration (nothing loaded at creation).
    std::unique_ptr<TNetworkIni> FAdminIni;
    /// The label sheet definition with its defaults.
    std::unique_ptr<TcvLabelDefinition> FLabelDef;
    bool FAdvancedLogin = false;
    /// The grid's column widths, read from "ColumnWidths" and written back at the end.
    std::unique_ptr<QStringList> FColumnWidths;

    /// The destruction steps (run by the destructor).
    void DataModuleDestroy();
    /// Sets the contact editor's edit-on-typing switch.
    void SetAutoEdit(bool AutoEdit);

    // ---- saved filters and field expressions -------------------------------------------------
    // Each is the filter service's (FilterService.h says what it does).
    TFilterService& Filters() { return *FFilters; }
    QString BuildFilterQuery();
    QString ParseExpressions(const QString& SQL, bool LabelData);
    QString GetExpression(const QString& Identifier, TsqlClause Clause, bool UseDisplayName);
    bool TestQuerySyntax(const QString& SQL);
    void TagUnTagFilteredData(bool TagUnTag);
    QString GetEmailList();
    static QString EmailFilterPart(const QString& SQL);
    static QString EmailListSQL(const QString& GridSQL);

    // ---- opening ----------------------------------------------------------------------------
    /// Opens the contact table, the grid query on its default SQL and the thirteen other tables
    /// in their fixed order, then loads the administration ini. An exception stops the sequence
    /// and goes to the caller.
    void OpenAllDatasets();

    // ---- hints and help ------------------------------------------------------------------------
    // The hints are the help hint service's (HelpHintService.h says what each does).
    void UpdateFormHints(QWidget* Form);
    QString ControlHint(int Context);
    QString MenuItemHint(int Context);
    void StatusBar1Hint(QObject* Sender);
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void AttachWindowHelp(TForm* Form, TStatusBar* StatusBar);
    bool AppEventsHelp(int Command, int Data, bool& CallHelp);
    /// Shows help document HelpID modally.
    void CallHelpDoc(int HelpID);
    /// The window CallHelpDoc shows; replaceable (tests, the full help window).
    std::function<void(int HelpID)> ShowHelpDocument;

    // ---- column widths ------------------------------------------------------------------------
    /// Puts the width of every grid column into ColumnWidths under its upper-cased field name.
    void UpdateColumnWidths(TDBGrid* Grid);
    /// Gives every grid column its stored width, or the width of its name plus one in "x"s and
    /// the header's margins.
    void SetColumnWidths(TDBGrid* Grid);

    // ---- labels --------------------------------------------------------------------------------
    /// Builds and opens qryLabelData for the current design (the label data service's, see
    /// LabelDataService.h).
    void GenerateLabelQueryData(const QString& QueryName, bool AllData,
                                const QVariant& FilterID = QVariant());

    /// The "AutoFilterRegenerate" setting (default true).
    bool AutoFilterRegenerate();

    /// The deployment settings read at creation (secrets inside: never log or show them).
    const DeploymentSettings& Deployment() const { return FDeployment; }

    // ---- settings (section "Default" of cvReg_CU and cvReg_LM) --------------------------------
    /// The settings table over both stores; a damaged value is logged under "DataModule".
    const TSettingsTable& UserSettings() const { return *FSettings; }
    /// "SMTPPassword" in clear: a value stored in clear is stored protected on the way; one that
    /// cannot be decrypted reads as empty, with one log line that names no secret.
    QString ReadSMTPPassword();
    /// Stores the password in "SMTPPassword" in its protected form (empty stays empty).
    void WriteSMTPPassword(const QString& Password);

private:
    // The creation steps, in the order the constructor runs them (components are freed newest
    // first, so the exception logger, made first, goes last).
    void createExceptionLogger();
    void createSettingsStores();
    void createDatabaseComponents(); ///< the session, both databases, tables, queries, LabelData
    void createDataSources();
    void createActions(); ///< the edit actions and the store of window positions
    void createConnector();
    void createBindings(); ///< the connector's, the filters' and the contact's event handlers

    void LogBadSetting(const QString& ident, const QString& reason);
    TnxTable* MakeTable(TnxDatabase* database, const char* name, const char* tableName);
    void ReportShutdownFailure(const QString& step);
    void BindFilterEvents();
    void BindContactEvents();

    // ---- the creation steps and the event handlers bound at creation ------------------------
    /// The creation steps (run by the constructor).
    void DataModuleCreate();
    /// The connector's lost-connection event: remembers which data sets were open and where,
    /// so that they are opened again once the connector has reconnected.
    void NexusConMgrConnectionLost(QObject* Sender);
    /// The connector's connect event: after a reconnect, opens the data sets that were open
    /// when the link was lost and goes back to their rows.
    void NexusConMgrConnect(QObject* Sender);
    /// The connector's disconnect event (also when its reconnection gives up): tells the user
    /// when an edit kept over the lost link is still unsaved.
    void NexusConMgrDisconnect(QObject* Sender);
    /// Before-post of tblFilterSQL: the filter is stored only when its SQL opens.
    void tblFilterSQLBeforePost(TDataSet* DataSet);
    /// Before-post of tblExprs: the expression is stored only when it opens on its own.
    void tblExprsBeforePost(TDataSet* DataSet);
    /// Post-error of tblFilterSQL and tblExprs: shows the error; the row stays in edit.
    void tblSQLPostError(TDataSet* DataSet, const Exception& E, TDataAction& Action);
    /// Puts tblContact on the grid's current contact (or on none).
    void dsqContactDataChange(QObject* Sender, TField* Field);
    void tblContactAfterInsert(TDataSet* DataSet);
    /// Trims the row's texts; empty texts and blank memos become NULL.
    void tblContactBeforePost(TDataSet* DataSet);
    /// Computes the postal address, then brings the grid back to the stored contact.
    void tblContactAfterPost(TDataSet* DataSet);
    void tblContactAfterDelete(TDataSet* DataSet);
    /// An address format is stored only when it evaluates for the contacts.
    void tblAddrFormatsBeforePost(TDataSet* DataSet);
    /// After-insert of tblLabelDesign: the new design's sheet is the lowest sheet ID, its
    /// category the lowest category ID (0 when there is none) and its title the prompt to type.
    void tblLabelDesignAfterInsert(TDataSet* DataSet);
    /// Data change of dstLabelSheet: FLabelDef takes the current sheet row's values.
    void dstLabelSheetDataChange(QObject* Sender, TField* Field);

    TStartupWait FWait;
    std::unique_ptr<TSettingsTable> FSettings;
    std::unique_ptr<TFilterService> FFilters;
    std::unique_ptr<THelpHintService> FHelpHints;
    std::unique_ptr<TLabelDataService> FLabels;
    std::unique_ptr<TContactRules> FContactRules;
    DeploymentSettings FDeployment;
    struct OpenDataSet {
        QPointer<TDataSet> dataSet;
        TBookmark bookmark;
    };
    std::vector<OpenDataSet> FOpenAtLoss;
    bool FLossPending = false;
};

/// The program's data module.
extern QPointer<TdmCR> dmCR;
