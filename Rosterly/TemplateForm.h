// The Template Editor: edits the notes templates (KeywordsTemplates) through the data module's
// tblKeywordsTemps: the name shown in the notes pop-up menu, whether the template asks for its
// values, and the template text, into which the pop-up menu inserts the tokens.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"

#include <QStringList>

#include <memory>

class QMenu;
class TControlBar;
class TEditActions;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;

class TTemplateForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's tblKeywordsTemps (dmCR must exist), puts back its
    /// stored position and size and runs FormCreate.
    explicit TTemplateForm(QWidget* owner = nullptr);
    ~TTemplateForm() override;

    /// The tokens of the "Insert Token" submenu, in menu order.
    static const QStringList Tokens;

    TDataSource* dsKeywords;
    TcvDbActionList* cvDbActionList1;
    TDataSetFirst* DataSetFirst1;
    TDataSetPrior* DataSetPrior1;
    TDataSetNext* DataSetNext1;
    TDataSetLast* DataSetLast1;
    TDataSetInsert* DataSetInsert1;
    TcvDataSetDelete* DataSetDelete1;
    TDataSetEdit* DataSetEdit1;
    TDataSetPost* DataSetPost1;
    TDataSetCancel* DataSetCancel1;
    TDataSetRefresh* DataSetRefresh1;
    TcvDuplicateRecordAction* DuplicateRecordAction1;
    TcvCloseFormAction* CloseFormAction1;
    TcvHelpAction* HelpAction1;
    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TcvDBEdit* DisplayNameEdit;
    TDBCheckBox* PromptCheck;
    TcvDBMemo* KeywordsEditMemo;
    QMenu* KeywordsEditorPopup;
    QMenu* InsertToken1;
    TEditActions* EditActions;
    TStatusBar* StatusBar1;

    /// The smart-form set-up, then the window's hints, the status bar's hint handler and the
    /// key handler of every Rosterly window.
    void FormCreate(QObject* Sender);
    /// Opens the window's help document.
    void HelpAction1Execute(QObject* Sender);
    /// Puts the template table in edit unless it is editing or inserting, then puts `Token` in
    /// place of the template memo's selection.
    void InsertTokenClick(const QString& Token);
    /// Builds the memo's pop-up menu afresh: "Insert Token", then the edit items.
    void KeywordsEditorPopupPopup();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();
    void closeQuery(bool& canClose);
    bool closingByAction_ = false;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};

/// The main window's Template Editor: makes the editor, shows it modally and frees it.
TModalResult ShowTemplateEditor(QWidget* owner);
