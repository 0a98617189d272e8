// The help assistant: the maintainer of the help tables attaches a hint and a help document to
// a help context number (opened by Ctrl+Shift+F12 on the current hint's context).
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Form.h"

#include <QPointer>

class THelpAssistFrm : public TForm {
    Q_OBJECT
public:
    /// The assistant on the data module's current rows of HelpContext, HelpHint and HelpDocs.
    explicit THelpAssistFrm(QWidget* parent = nullptr);

    TDataSource* dsHelpContext;
    TDataSource* dsHelpHint;
    TDataSource* dsHelpDocs;
    TDBEdit* IDEdit;
    TDBEdit* CommentEdit;
    TcvDBLookupComboBox* ShortHintCombo;
    TDBEdit* LongHintEdit;
    TcvDBLookupComboBox* ShortTitleCombo;
    TDBEdit* LongTitleEdit;
    TButton* EditHelpBtn;
    TButton* OKBtn;
    TButton* CancelBtn;

    /// Opens the context's document in the help window (13 when it names none).
    void EditHelpBtnClick(QObject* Sender);
    /// Posts the three tables, each only when it is being edited or inserted.
    void OKBtnClick(QObject* Sender);
    /// Cancels the edits of the three tables in the same order.
    void CancelBtnClick(QObject* Sender);

private:
    void followHint();
    void followDocument();
};

/// The help assistant while it is open.
extern QPointer<THelpAssistFrm> HelpAssistFrm;
