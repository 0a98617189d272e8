// The Template Editor: edits the notes templates (KeywordsTemplates) through the data module's
// tblKeywordsTemps: the name shown in the notes pop-up menu, whether the template asks for its
// values, and the template text, into which the pop-up menu inserts the tokens.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvRecordFrm.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"

#include <QStringList>

class QMenu;
class TEditActions;

class TTemplateForm : public TcvRecordFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's tblKeywordsTemps (dmCR must exist), puts back its
    /// stored position and size and runs FormCreate.
    explicit TTemplateForm(QWidget* owner = nullptr);
    ~TTemplateForm() override;

    /// The tokens of the "Insert Token" submenu, in menu order.
    static const QStringList Tokens;

    TDataSource* dsKeywords;
    TcvDBEdit* DisplayNameEdit;
    TDBCheckBox* PromptCheck;
    TcvDBMemo* KeywordsEditMemo;
    QMenu* KeywordsEditorPopup;
    QMenu* InsertToken1;
    TEditActions* EditActions;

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

private:
    void LayOutClient(const QRect& client) override;
};

/// The main window's Template Editor: makes the editor, shows it modally and frees it.
TModalResult ShowTemplateEditor(QWidget* owner);
