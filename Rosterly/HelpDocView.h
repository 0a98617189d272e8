// A plain read-only view of one help document of table HelpDocs, shown modally: what the
// program shows for a help request until the help documents window takes over.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/ui/DBWPRichText.h"
#include "platform/ui/Form.h"

class THelpDocView : public TForm {
    Q_OBJECT
public:
    /// A view of the data module's help documents table, on its current row.
    explicit THelpDocView(QWidget* parent = nullptr);

    TDataSource* dsHelpDocs;
    TDBWPRichText* DocumentView;
    TButton* CloseBtn;
};

/// Moves the data module's HelpDocs to document HelpID and shows it modally; a document that
/// is not there is reported instead.
void ShowHelpDocumentView(int HelpID);
