// The Preferences dialog: the user's settings (filter boxes, hints, auto-edit, capitalisation,
// the quick filter's fields, e-mail and SMTP), the SMS profiles of the common database, in
// advanced mode the rights of the administration ini and the login password, and the
// connection, application and exception logs, which it can mail to support. There is no
// Cancel: whatever the controls hold when it closes is applied and stored.
#pragma once

#include "Rosterly/PreferenceSettings.h"

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>

class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TdmCR;
class TDataSource;

/// The help context numbers of the dialog (block 1000 to 1058; the hint rows follow it).
namespace PreferencesHelp {
inline constexpr int Dialog = 1000;
inline constexpr int First = 1000;
inline constexpr int Last = 1058;
} // namespace PreferencesHelp

class TDefaultsFrm : public TcvSmartFrm {
    Q_OBJECT

public:
    /// Makes the controls on the data module `dm` and runs the creation step (FormCreate).
    /// `quickFilterFields` is the main window's current quick-filter field list (the default of
    /// "Filter Fields"); `advanced` shows the "Advanced" tab.
    TDefaultsFrm(TdmCR& dm, const QStringList& quickFilterFields, bool advanced, QWidget* parent = nullptr);
    ~TDefaultsFrm() override;

    // ---- tabs -------------------------------------------------------------------------------
    QTabWidget* PageControl1;
    QWidget* tsGeneral;
    QWidget* tsHelp;
    QWidget* tsEmail;
    QWidget* tsSMS;
    QWidget* tsAdvanced;
    QWidget* tsServerInfo;

    // ---- General ----------------------------------------------------------------------------
    TCheckBox* AutoCapitalizeCheck;
    QDoubleSpinBox* FilterCatWidthEdit;
    QDoubleSpinBox* FilterSelectWidthEdit;
    TComboBox* DefaultFilterCombo;
    TCheckBox* AutoEditCheck;
    TCheckBox* DefaultSearchActiveFieldCheck;
    TMemo* FilterFieldsMemo;

    // ---- Help -------------------------------------------------------------------------------
    TCheckBox* ShowHintsCheck;

    // ---- E-mail -----------------------------------------------------------------------------
    QGroupBox* SMTPSettingsGroup;
    QGroupBox* MailAllRecipientGroup;
    std::array<QRadioButton*, 3> MailAllRecipientButtons; ///< To, Cc, Bcc
    TEdit* SMTPNameEdit;
    TEdit* SMTPAddressEdit;
    TEdit* SMTPReplyAddrEdit;
    TEdit* SMTPServerEdit;
    QSpinBox* SMTPPortEdit;
    TEdit* SMTPUsernameEdit;
    TEdit* SMTPPasswordEdit;
    QGroupBox* RestrictionsGroup;
    QSpinBox* MaxEmailCountEdit;
    QSpinBox* SMTPMaxMsgPerMinEdit;
    TCheckBox* SMTPDisconnectCheck;

    // ---- SMS --------------------------------------------------------------------------------
    TDataSource* dsSMSProfiles;
    TcvDbActionList* cvDbActionList1;
    TcvRecordActions SMSActions;
    TToolBar* SMSToolBar;
    TDBText* SMSProfileID;
    TLabel* RequiredFieldsLabel;
    TcvDBEdit* ProfileNameEdit;
    TcvDBEdit* ToRecipientEdit;
    TcvDBEdit* SubjectLineEdit;
    TDBSpinEdit* MaxCharactersEdit;
    TcvDBEdit* MessageCostEdit;
    TDBCheckBox* SendAsMultipleCheck;
    QSpinBox* SMSSendDelayEdit;

    // ---- Advanced ---------------------------------------------------------------------------
    QGroupBox* AdvancedOnlyGroup;
    /// The checks of the [Advanced Allow] keys, in the order of AdvancedAllowKeys().
    std::vector<TCheckBox*> AdvancedOnlyChecks;
    TButton* ChangeLoginPassword;

    // ---- Server Info ------------------------------------------------------------------------
    TMemo* Connections;

    // ---- below the tabs ---------------------------------------------------------------------
    TButton* CloseBtn;
    TButton* btn1; ///< "Email Log"
    TStatusBar* StatusBar1;

    /// The ten [Advanced Allow] keys, in the order of their checks.
    static const QStringList& AdvancedAllowKeys();

    // ---- handlers ---------------------------------------------------------------------------
    void FormCreate(QObject* Sender);
    /// Each time the dialog is shown: the logs into "Connections"; in advanced mode the checks
    /// from the administration ini.
    void FormShow(QObject* Sender);
    /// In advanced mode: the checks into [Advanced Allow] of the ini in memory.
    void FormClose(QObject* Sender);
    /// Stores every value in the dialog's order, then, in advanced mode, saves the
    /// administration ini to the database. A value or an ini that cannot be stored raises an
    /// error naming it (the values before it stay stored).
    void FormDestroy(QObject* Sender);
    /// "Email Log": the file in the documents folder and the mail to support.
    void btn1Click(QObject* Sender);
    void ChangeLoginPasswordClick(QObject* Sender);

    /// The settings as the controls hold them.
    TPreferenceSettings Settings() const;
    /// Shows the settings in the controls (Default Filter is chosen among the listed filters).
    void ShowSettings(const TPreferenceSettings& settings);
    /// The file "Email Log" writes.
    static QString ConnectionInfoFilePath();

private:
    void makeGeneral();
    void makeHelp();
    void makeEmail();
    void makeSMS();
    void makeAdvanced();
    void makeServerInfo();
    void assignHelpContexts();
    void LoadDefaultFilters();
    void saveAdministrationIni();

    TdmCR& dm_;
    QStringList quickFilterFields_;
    bool advanced_;
    bool stored_ = false;
};

/// The dialog while it exists.
extern QPointer<TDefaultsFrm> DefaultsFrm;

/// The text of "Connections": an empty line, then each header followed by its log; every
/// control character but tab and line breaks shown as U+FFFD, and every one of `secrets`
/// blotted out. Lines are joined by CR LF.
QString ServerInfoText(const QStringList& connectorLog, const QStringList& applicationLog,
                       const QString& exceptionLog, const QStringList& secrets);

/// The main window's "Preferences": shows the dialog (its "Advanced" tab exactly in advanced
/// mode), then, however it was closed, hands its settings to `apply` (the main window's part),
/// and stores everything. An error of storing goes to the caller after the rest was applied.
void PreferencesEditExecute(TdmCR& dm, const QStringList& quickFilterFields,
                            const std::function<void(const TPreferenceSettings&)>& apply);
