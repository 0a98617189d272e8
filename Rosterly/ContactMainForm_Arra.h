// Rosterly's main window: the contacts of the current saved filter in a grid, the contact of
// the grid's current row in an editor above it, the filter and category boxes, the tool bars,
// the record counter and the menus of every feature; its creation, first showing, activation,
// closing and destruction run the program's start and end steps.
#pragma once

#include "Rosterly/KeywordsTemplate.h"
#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "Library/cvProgressMgr.h"
#include "Library/cvaneDataSetFilter.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/mail/MailProgram.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBWPRichText.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>

class QMenu;
class TLabelRunController;
class TMailSendController;
class TSMSSendController;
class TEditActions;
struct TPreferenceSettings;

class TContactForm : public TcvSmartMainFrm {
    Q_OBJECT
public:
    /// Makes the window on the data module dmCR and runs its creation (FormCreate): the splash,
    /// the opening of every data set, the hints and the stored settings.
    explicit TContactForm(QWidget* parent = nullptr);
    /// Runs FormDestroy, then frees the SMS sender and the log window.
    ~TContactForm() override;

    // ---- controls -----------------------------------------------------------------------
    TMainMenu* MainMenu1;
    TControlBar* ControlBar1;
    TToolBar* NavToolbar;
    TToolBar* QueryToolbar;
    TToolBar* Modal;
    TToolButton* ToolButton22; ///< the close button
    TEdit* LMDEdit1;           ///< the quick-filter text
    TLMDComboBox* QueryFilterComboBox;
    TLMDComboBox* QueryComboBox;
    QScrollArea* ScrollBox1 = nullptr;
    TcvDBMemo* KeywordsMemo = nullptr;
    TDBCheckBox* TagCheck;
    TDBCheckBox* AltPostalCheck;
    TcvDBMemo* AltPostalMemo = nullptr;
    TcvDBComboBox* SaluteDBComboBox;
    TcvDBEdit* FirstnameEdit;
    TcvDBEdit* SurnameEdit;
    TcvDBEdit* CompanyEdit;
    TcvDBEdit* PhoneEdit;
    TcvDBEdit* AltPhoneEdit;
    TcvDBEdit* FaxEdit;
    TcvDBEdit* MobileEdit;
    TcvDBEdit* EmailEdit;
    TcvDBEdit* InternetEdit;
    TcvDBEdit* AddressEdit;
    TcvDBEdit* SuburbEdit;
    TcvDBEdit* CityEdit;
    TcvDBEdit* StateEdit;
    TcvDBEdit* PostcodeEdit;
    TcvDBEdit* CountryEdit;
    TcvDBComboBox* Salute1DBComboBox;
    TcvDBEdit* Firstname1Edit;
    TcvDBEdit* Surname1Edit;
    TButton* SendSingleSMSBtn;
    TButton* LaunchURLbtn;
    TButton* EmailCurrentBtn;
    TButton* TagAllBtn;
    TButton* UnTagAllBtn;
    TDBWPRichText* LabelRichEdit; ///< hidden; label printing renders through it
    /// The label renderer: each design's template, and each contact's label made from it.
    TRichTextDocument* WPRichText1;
    TDBGrid* SQLGrid;
    TStatusBar* StatusBar1;
    TcvProgressMgr* ProgMgr;
    TDataSource* DataSource1; ///< on the grid query: the record counter
    TDataSource* DataSource2; ///< on the contact table: the state change

    // ---- actions ------------------------------------------------------------------------
    TcvDbActionList* cvDbActionList1;
    TcvCloseFormAction* actClose;
    TDataSetFirst* DataSetFirst1;
    TDataSetPrior* DataSetPrior1;
    TDataSetNext* DataSetNext1;
    TDataSetLast* DataSetLast1;
    TDataSetInsert* DataSetInsert1;
    TcvDuplicateRecordAction* cvDuplicateRecordAction1;
    TcvDataSetDelete* cvDataSetDelete1;
    TDataSetEdit* DataSetEdit1;
    TDataSetCancel* DataSetCancel1;
    TDataSetPost* DataSetPost1;
    TDataSetRefresh* DataSetRefresh1;
    TcvHelpAction* HelpAction1;
    TcvaneDataSetFilter* cvaneDataSetFilter1;
    TcvDbActionList* cvDbActionList2;
    TAction* Mail_All;
    TAction* Mail_Current;
    TAction* SMS_All;
    TAction* QueryClear;
    TAction* QueryEdit;
    TAction* EditFieldExpressions;
    TAction* EditAddressFormat;
    TAction* KeywordsEditor;
    TAction* ImportBusRules;
    TAction* ExportBusRules;
    TAction* ImportData;
    TAction* ExportData;
    TAction* MaintenanceSQL;
    TAction* Preferences;
    TAction* AdvancedLogin;
    TAction* LabelsEdit;
    TAction* actTagAll;
    TAction* actUnTagAll;

    // ---- menus --------------------------------------------------------------------------
    TMenuItem* File1;
    TMenuItem* Exit1;
    TMenuItem* Edit1;
    TMenuItem* Tools1;
    TMenuItem* PrivateDatabase1;
    TMenuItem* PrintMenu;
    TMenuItem* Setup1;
    TMenuItem* Help1;
    TMenuItem* SampleDatabase1;
    TMenuItem* About1;
    TMenuItem* SMSLog1;

    // ---- state --------------------------------------------------------------------------
    /// SMS sending: the sender of the last send and the SMS log window.
    TSMSSendController& SMSSending() { return *FSMSSend; }
    /// The ContactQueries ID of the saved filter whose SQL the grid shows; null when the grid
    /// shows the default SQL. Recipients of mail, SMS and labels come from this filter.
    QVariant GridFilterID() const { return FGridFilterID; }

    // ---- life cycle ---------------------------------------------------------------------
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    /// Widens the right-hand column of the contact editor with the editor area.
    void EditorAreaResize();
    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormDestroy(QObject* Sender);
    void ToolButton22Click(QObject* Sender);

    // ---- filters and grid ---------------------------------------------------------------
    void QueryComboBoxRefresh();
    void QueryComboBoxEnter(QObject* Sender);
    void QueryComboBoxChange(QObject* Sender);
    void QueryComboBoxKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void QueryFilterComboBoxDropDown(QObject* Sender);
    void QueryFilterComboBoxChange(QObject* Sender);
    void QueryClearExecute(QObject* Sender);
    void ShowSQLGridColumns();
    void DataSetRefresh1Execute(QObject* Sender);
    void DataSource1DataChange(QObject* Sender, TField* Field);
    void StatusBar1Resize(QObject* Sender);
    void DataSource2StateChange(QObject* Sender);
    void actTagUnTagAllExecute(QObject* Sender);

    // ---- editor ---------------------------------------------------------------------------
    void MobileEditChange(QObject* Sender);
    void InternetEditChange(QObject* Sender);
    void EmailEditChange(QObject* Sender);
    void LaunchURLbtnClick(QObject* Sender);
    void ManualPostalCheckClick(QObject* Sender);
    void AutoCapitalize(QObject* Sender);
    void HelpAction1Execute(QObject* Sender);

    // ---- the features' entry points (each feature replaces its own) -------------------------
    void Mail_AllExecute(QObject* Sender);
    void Mail_CurrentExecute(QObject* Sender);
    void SMS_AllExecute(QObject* Sender);
    void SendSingleSMSBtnClick(QObject* Sender);
    void SMSLog1Click(QObject* Sender);
    /// Composes and sends one text message: Mode 100 to the mobiles of the saved filter the
    /// grid shows, any other to the current contact's mobile.
    void SMSSendProcess(QObject* Sender, int Mode);
    /// The sender's termination handler: the progress bar stops and the SMS buttons come back.
    void OnTerminateSMS(QObject* Sender);
    /// Rebuilds the Print menu: Setup, then a submenu per category with its label designs.
    void LoadLabelMenus(QObject* Sender);
    void LabelsEditExecute(QObject* Sender);
    /// Prints the design of the Print menu item `Sender` (the current design for any other
    /// sender) into a new preview and shows it.
    void PrintLabels(QObject* Sender);
    /// Fills the preview's pages with the current design's labels.
    void GenerateLabelData(QObject* Sender);
    void ImportDataExecute(QObject* Sender);
    void ExportDataExecute(QObject* Sender);
    void MaintenanceSQLExecute(QObject* Sender);
    void PreferencesExecute(QObject* Sender);
    void QueryEditExecute(QObject* Sender);
    void EditFieldExpressionsExecute(QObject* Sender);
    void EditAddressFormatExecute(QObject* Sender);
    void KeywordsEditorExecute(QObject* Sender);
    void ImportBusRulesExecute(QObject* Sender);
    void ExportBusRulesExecute(QObject* Sender);
    void AdvancedLoginExecute(QObject* Sender);
    void PrivateDatabase1Click(QObject* Sender);
    void SampleDatabase1Click(QObject* Sender);
    void About1Click(QObject* Sender);
    /// Applies the rights of advanced mode (AdvancedAllow) to the governed items, their actions
    /// and buttons, menu Setup and the "Advanced Login" check mark, reading the administration
    /// ini afresh.
    void UpdateUserInterface(bool AdvancedMode);
    // ---- e-mail ---------------------------------------------------------------------------
    /// The user's mail program; each message opens in its own message window.
    corvane::mail::MailProgram LMDMapiSendMail1;
    /// The text with every blank removed, then one ";" at its start and one at its end.
    static QString ConditionEmail(const QString& Text);
    /// The end of a send the mail program took: Mail All goes on to its next message.
    void LMDMapiSendMail1EndSendMail(QObject* Sender);
    // ---- notes templates ----------------------------------------------------------------
    /// The notes memo's pop-up menu: "Template", "Word Wrap" and the edit items.
    QMenu* KeywordsPopupMenu = nullptr;
    /// Its "Template" submenu, rebuilt each time the pop-up opens.
    QMenu* Template1 = nullptr;
    QAction* WordWrap1 = nullptr;
    TEditActions* KeywordsEditActions = nullptr;
    /// What templates expand with: the clock, the login name and the dialog service's prompts.
    TTemplateServices TemplateServices = DesktopTemplateServices();
    /// Rebuilds the pop-up menu: one "Template" item per notes template in table order, and the
    /// check mark of "Word Wrap".
    void KeywordsPopupMenuPopup(QObject* Sender);
    /// Expands the template stored as `DisplayName` into the notes memo, in place of its
    /// selection; nothing when no template has that name (any more).
    void InsertKeywordsTemplate(const QString& DisplayName);
    /// Switches the notes memo's word wrap.
    void WordWrapClick(QObject* Sender);
    /// Applies the Preferences dialog's settings: the filter boxes' rows and lengths, the hints,
    /// auto-edit, lower-case typing in the e-mail and web boxes, the quick filter's fields.
    void ApplyPreferences(const TPreferenceSettings& Settings);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadRegistryData();
    void makeActions();
    void makeToolBars();
    void makeEditor();
    void makeMenus();
    void bindHandlers();
    void makeKeywordsPopup();
    void assignHelpContexts();
    void updateContactButtons();
    void clearQuickFilter();
    TMenuItem* addMenuItem(TMenuItem* parent, const char* name, const QString& caption,
                           TAction* action = nullptr);
    /// Saves a changed administration ini and opens the contact database `Alias`; when that
    /// fails, opens the previous one again and shows the error. True when `Alias` is open.
    bool switchContactDatabase(const QString& Alias);
    void openContactAlias(const QString& Alias);
    /// The steps after every switch: no filter chosen, saved filters unfiltered, rights, columns.
    void afterSwitch();

    std::unique_ptr<TLabelRunController> FLabelRun;
    std::unique_ptr<TMailSendController> FMailSend;
    std::unique_ptr<TSMSSendController> FSMSSend;
    QVariant FGridFilterID;
    bool FCountPending = false; // the record counter waits for the grid's count
    bool FFirstShown = false;
    bool FDestroyed = false;
};

/// The program's main window.
extern QPointer<TContactForm> ContactForm;
/// The main window's caption as designed (advanced mode changes the shown one).
extern QString ContactFormCaption;
