// The record editor: a small dialog that edits the rows of one table in a grid, with a tool bar
// of the record actions (close, move, insert, delete, cancel, post, help). The lookup combo box
// opens it on its list table when the user right-clicks the box.
#pragma once

#include "Library/cvDbActionList.h"

#include "REPOSITORY/cvSmartForm.h"

#include <QPointer>

class TControlBar;
class TDBGrid;
class TStatusBar;
class TToolBar;
class TToolButton;

class TRecordEditor : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the dialog (client area 382 x 423) with its tool bar, grid, status bar and actions,
    /// then runs the smart form's creation step.
    explicit TRecordEditor(QWidget* owner = nullptr);
    ~TRecordEditor() override;

    /// Points the actions (moving and editing) and the grid at `source`.
    void SetDataSource(TDataSource* source);

    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TDBGrid* DBGrid1;
    TStatusBar* StatusBar1;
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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
};

/// The record editor while it is shown (none otherwise).
extern QPointer<TRecordEditor> RecordEditor;
