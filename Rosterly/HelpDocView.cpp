#include "HelpDocView.h"

#include "CRDataModule.h"
#include "platform/os/DialogService.h"

#include <QVBoxLayout>

THelpDocView::THelpDocView(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("HelpDocView"));
    resize(620, 720);
    dsHelpDocs = new TDataSource(this);
    dsHelpDocs->SetName(QStringLiteral("dsHelpDocs"));
    dsHelpDocs->SetDataSet(dmCR->tblHelpDocs);
    auto* layout = new QVBoxLayout(this);
    DocumentView = new TDBWPRichText(this);
    DocumentView->setObjectName(QStringLiteral("DocumentView"));
    DocumentView->SetWholePageZoom(false);
    DocumentView->SetDataSource(dsHelpDocs);
    DocumentView->SetDataField(QStringLiteral("RichEdit"));
    layout->addWidget(DocumentView, 1);
    CloseBtn = new TButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->SetCaption(QStringLiteral("Close"));
    CloseBtn->SetCancel(true);
    CloseBtn->SetDefault(true);
    CloseBtn->SetModalResult(mrOk);
    layout->addWidget(CloseBtn, 0, Qt::AlignRight);
    SetCaption(dmCR->tblHelpDocs->FieldByName(QStringLiteral("LongTitle"))->AsString());
}

void ShowHelpDocumentView(int HelpID) {
    if (!dmCR || !dmCR->tblHelpDocs->Active() || !dmCR->tblHelpDocs->Locate(QStringLiteral("ID"), HelpID)) {
        MessageDlg(QStringLiteral("Help document %1 is not available.").arg(HelpID), mtInformation,
                   Buttons({mbOK}));
        return;
    }
    THelpDocView view;
    view.ShowModal();
}
