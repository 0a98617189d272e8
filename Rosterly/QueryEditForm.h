// The Filter Editor: edits the saved filters (ContactQueries) through the data module's
// tblFilterSQL, with a description, a category, the order direction and the three clause
// memos, whose pop-up menu inserts field names and expression identifiers. Every filter passes
// the data module's SQL test before it is stored.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/EditActions.h"

#include <QPointer>

#include <memory>

class QMenu;
class TControlBar;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;

class TQueryEditForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's tblFilterSQL and tblQueryCat (dmCR must exist)
    /// and puts back its stored position and size.
    explicit TQueryEditForm(QWidget* owner = nullptr);
    ~TQueryEditForm() override;

    /// The pop-up menu's opening: fills Fields and Expressions for the memo it opens on.
    void PopupMenu1Popup(QObject* Sender);
    /// A Fields item: inserts its caption into the memo the menu was opened on.
    void FieldNameMenuClick(const QString& caption);
    /// An Expressions item: inserts its caption into the memo the menu was opened on.
    void ExprMenuItemClick(const QString& caption);

    /// The memo the pop-up menu is open on (null while none is).
    TcvDBMemo* PopupMemo() const { return popupMemo_.data(); }
    /// Opens the pop-up menu on a clause memo, runs `choose` on it while it shows (tests pick
    /// an item there; the user's choice otherwise) and closes it.
    void RunPopupMenu(TcvDBMemo* memo, const std::function<void(QMenu&)>& choose = {});

    TDataSource* dsContSQL;
    TDataSource* dsQueryCat;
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
    TEditActions* EditActions;
    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TcvDBEdit* QueryDescriptionEdit;
    TcvDBLookupComboBox* QueryCategory;
    TDBRadioGroup* OrderDirGroup;
    TcvDBMemo* ColumnsMemo;
    TcvDBMemo* ConditionsMemo;
    TcvDBMemo* OrderMemo;
    TStatusBar* StatusBar1;
    QMenu* PopupMenu1;
    QMenu* FieldsMenu;
    QMenu* ExpressionsMenu;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();
    void closeQuery(bool& canClose);
    QPointer<TcvDBMemo> popupMemo_;
    bool closingByAction_ = false;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};

/// The Filter Editor, made on first use and kept until its owner goes.
extern QPointer<TQueryEditForm> QueryEditForm;

/// The main window's Filter Edit: makes the editor on first use (owned by `owner`), moves
/// tblFilterSQL to the filter whose Description is `filterName` (exactly, letter case
/// included) and shows the editor modally. The caller refreshes its filter box afterwards.
TModalResult ShowQueryEditor(QWidget* owner, const QString& filterName);
