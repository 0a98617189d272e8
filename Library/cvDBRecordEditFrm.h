// The record editor: a small dialog that edits the rows of one table in a grid, with a tool bar
// of the record actions (close, move, insert, delete, cancel, post, help). The lookup combo box
// opens it on its list table when the user right-clicks the box.
#pragma once

#include "Library/cvRecordFrm.h"

#include <QPointer>

class TDBGrid;

class TRecordEditor : public TcvRecordFrm {
    Q_OBJECT
public:
    /// Makes the dialog (client area 382 x 423) with its tool bar, grid, status bar and actions,
    /// then runs the smart form's creation step.
    explicit TRecordEditor(QWidget* owner = nullptr);
    ~TRecordEditor() override;

    /// Points the actions (moving and editing) and the grid at `source`.
    void SetDataSource(TDataSource* source);

    TDBGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LayOutClient(const QRect& client) override;
};

/// The record editor while it is shown (none otherwise).
extern QPointer<TRecordEditor> RecordEditor;
