// The Filter Editor: edits the saved filters (ContactQueries) through the data module's
// tblFilterSQL, with a description, a category, the order direction and the three clause
// memos, whose pop-up menu inserts field names and expression identifiers. Every filter passes
// the data module's SQL test before it is stored.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvRecordFrm.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/EditActions.h"

#include <QPointer>

class QMenu;

class TQueryEditForm : public TcvRecordFrm {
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
    TEditActions* EditActions;
    TcvDBEdit* QueryDescriptionEdit;
    TcvDBLookupComboBox* QueryCategory;
    TDBRadioGroup* OrderDirGroup;
    TcvDBMemo* ColumnsMemo;
    TcvDBMemo* ConditionsMemo;
    TcvDBMemo* OrderMemo;
    QMenu* PopupMenu1;
    QMenu* FieldsMenu;
    QMenu* ExpressionsMenu;

private:
    void LayOutClient(const QRect& client) override;
    QPointer<TcvDBMemo> popupMemo_;
};

/// The Filter Editor, made on first use and kept until its owner goes.
extern QPointer<TQueryEditForm> QueryEditForm;

/// The main window's Filter Edit: makes the editor on first use (owned by `owner`), moves
/// tblFilterSQL to the filter whose Description is `filterName` (exactly, letter case
/// included) and shows the editor modally. The caller refreshes its filter box afterwards.
TModalResult ShowQueryEditor(QWidget* owner, const QString& filterName);
