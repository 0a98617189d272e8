// The base of the record-editing windows: the action list with the thirteen record actions,
// the tool bar of those actions in a control bar at the top, the status bar of hints at the
// bottom, the window's place kept in the registry, the title-bar close run through the Close
// action, and the layout of the bars around the window's own controls. A derived window makes
// these parts where its controls need them, so each keeps its own creation order.
#pragma once

#include "Library/cvDbActionList.h"
#include "REPOSITORY/cvSmartForm.h"

#include <QRect>

#include <initializer_list>
#include <memory>

class TControlBar;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;

class TcvRecordFrm : public TcvSmartFrm {
    Q_OBJECT
public:
    explicit TcvRecordFrm(QWidget* owner = nullptr);
    ~TcvRecordFrm() override;

    TcvDbActionList* cvDbActionList1 = nullptr;
    TDataSetFirst* DataSetFirst1 = nullptr;
    TDataSetPrior* DataSetPrior1 = nullptr;
    TDataSetNext* DataSetNext1 = nullptr;
    TDataSetLast* DataSetLast1 = nullptr;
    TDataSetInsert* DataSetInsert1 = nullptr;
    TcvDataSetDelete* DataSetDelete1 = nullptr;
    TDataSetEdit* DataSetEdit1 = nullptr;
    TDataSetPost* DataSetPost1 = nullptr;
    TDataSetCancel* DataSetCancel1 = nullptr;
    TDataSetRefresh* DataSetRefresh1 = nullptr;
    TcvDuplicateRecordAction* DuplicateRecordAction1 = nullptr;
    TcvCloseFormAction* CloseFormAction1 = nullptr;
    TcvHelpAction* HelpAction1 = nullptr;
    TControlBar* ControlBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;

protected:
    /// Makes the action list "cvDbActionList1" with the record actions (DataSetFirst1 ...
    /// HelpAction1).
    void MakeRecordActions();
    /// Points the record actions at `source` and gives them the program's pictures.
    void BindRecordActions(TDataSource* source);
    /// Makes the control bar "ControlBar1" with the tool bar "ToolBar1" of `actions` in it
    /// (nullptr giving a separator).
    void MakeToolBar(std::initializer_list<TAction*> actions);
    /// Makes the status bar "StatusBar1": one simple panel that shows the hints.
    void MakeStatusBar();
    /// The title-bar close runs through the Close action from now on: a pending edit is posted
    /// first, and a post that is refused keeps the window open with the row in edit.
    void CloseThroughCloseAction();
    /// Keeps the window's position and size (and the window's `properties`, such as
    /// ".GridHeight") in the registry under `registryKey`, section `section`: saved whenever the
    /// window hides. RestorePlace puts the stored values back.
    void KeepPlace(const QString& registryKey, const QString& section, const QStringList& properties = {});
    void RestorePlace();

    /// Places the tool bar across the top and the status bar across the bottom, then the
    /// window's own controls in the room between them.
    void LayOut();
    /// The window's own controls in `client`, the room between the bars.
    virtual void LayOutClient(const QRect& client);

    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool closingByAction_ = false;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};
