// The Expressions Editor: edits the named field expressions (Expressions) through the data
// module's tblExprs, in a grid of identifiers and display names above the expression's memo,
// whose pop-up menu inserts field names and function templates. Every expression passes the
// data module's SQL test before it is stored.
#pragma once

#include "Library/cvRecordFrm.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/EditActions.h"

class QMenu;
class QSplitter;
class TDBGrid;

class TExpressionsFrm : public TcvRecordFrm {
    Q_OBJECT
    Q_PROPERTY(int GridHeight READ GridHeight WRITE SetGridHeight)
public:
    /// Makes the window over the data module's tblExprs (dmCR must exist) and puts back its
    /// stored position, size and grid height.
    explicit TExpressionsFrm(QWidget* owner = nullptr);
    ~TExpressionsFrm() override;

    /// The pop-up menu's opening: fills Fields and Functions.
    void PopupMenu1Popup(QObject* Sender);
    /// A Fields item: inserts its caption into the expression memo.
    void FieldsMenuItemClick(const QString& caption);
    /// A Functions item: inserts the template of the function of that name.
    void FunctionsMenuItemClick(const QString& caption);
    /// A key typed in the grid: blanks, "%&()+-[]" and digits are refused in Identifier,
    /// apostrophes and commas in DisplayName.
    void ExpressionsGridKeyPress(QObject* Sender, QChar& Key);
    /// Opens the pop-up menu on the memo, runs `choose` on it while it shows and closes it.
    void RunPopupMenu(const std::function<void(QMenu&)>& choose = {});

    /// The grid's height above the splitter (kept with the window's place).
    int GridHeight() const;
    void SetGridHeight(int height);

    TDataSource* dsExprs;
    TAction* ExpWizard;
    TEditActions* EditActions;
    QSplitter* Splitter1;
    TDBGrid* ExpressionsGrid;
    TDBMemo* ExpressionMemo;
    QMenu* PopupMenu1;
    QMenu* FieldsMenu;
    QMenu* FunctionsMenu;
    QAction* WizardMenuItem;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LayOutClient(const QRect& client) override;
    void applyGridHeight();
    int gridHeight_ = 200;
};

/// The main window's Field Expressions: makes the editor, shows it modally and frees it.
TModalResult ShowExpressionsEditor(QWidget* owner);
