#include "Rosterly/AddrFormatForm.h"

#include "Rosterly/CRDataModule.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "platform/os/ExceptionHub.h"

#include <QKeyEvent>

#include <initializer_list>
#include <utility>

TAddrFormatForm::TAddrFormatForm(QWidget* owner) : TcvRecordFrm(owner) {
    setObjectName(QStringLiteral("AddrFormatForm"));
    SetCaption(QStringLiteral("Address Formats"));
    SetTag(49); // its help document
    resize(520, 400);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(dmCR->tblAddrFormats);

    MakeRecordActions();
    BindRecordActions(DataSource1);
    MakeToolBar({CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
                 DataSetInsert1, DuplicateRecordAction1, DataSetDelete1, nullptr, DataSetCancel1,
                 DataSetPost1, nullptr, HelpAction1});

    CountryEdit = new TcvDBEdit(this);
    CountryEdit->setObjectName(QStringLiteral("CountryEdit"));
    CountryEdit->EditLabel()->SetCaption(QStringLiteral("Country"));
    CountryEdit->SetDataSource(DataSource1);
    CountryEdit->SetDataField(QStringLiteral("Country"));
    AddressFormatMemo = new TcvDBMemo(this);
    AddressFormatMemo->setObjectName(QStringLiteral("AddressFormatMemo"));
    AddressFormatMemo->EditLabel()->SetCaption(QStringLiteral("Address Format"));
    AddressFormatMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AddressFormatMemo->SetDataSource(DataSource1);
    AddressFormatMemo->SetDataField(QStringLiteral("AddressFormat"));

    MakeStatusBar();

    // The help context numbers of the window and its controls; the hints come from the help
    // tables (rows 300 to 336).
    SetHelpContext(300);
    for (const auto& [component, context] :
         std::initializer_list<std::pair<QObject*, int>>{{CloseFormAction1, 301},
                                                         {DataSetFirst1, 302},
                                                         {DataSetPrior1, 303},
                                                         {DataSetNext1, 304},
                                                         {DataSetLast1, 305},
                                                         {DataSetInsert1, 306},
                                                         {DuplicateRecordAction1, 307},
                                                         {DataSetDelete1, 308},
                                                         {DataSetCancel1, 309},
                                                         {DataSetPost1, 310},
                                                         {HelpAction1, 311},
                                                         {CountryEdit, 312},
                                                         {AddressFormatMemo, 313}})
        SetHelpContextOf(component, context);

    // The title-bar button closes through the Close action: a pending edit is posted first,
    // and a post its SQL test refuses keeps the window open with the row in edit.
    CloseThroughCloseAction();

    KeepPlace(QStringLiteral("\\software\\corvane systems\\rosterly"), QStringLiteral("Form Positions"));
    RestorePlace();
    LayOut();
    DoCreate();
    LayOut(); // the creation step gave the window its font: the captions are placed again
    // The window's own creation step: its hints, the status bar's hint handler and the key
    // handler of every Rosterly window.
    dmCR->AttachWindowHelp(this, StatusBar1);
    HelpAction1->OnExecute = [this](QObject*) { dmCR->CallHelpDoc(Tag()); };
}

void TAddrFormatForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        CloseFormAction1->Execute();
        return;
    }
    TcvRecordFrm::keyPressEvent(event);
}

TAddrFormatForm::~TAddrFormatForm() {
    DataSource1->SetDataSet(nullptr);
}

void TAddrFormatForm::LayOutClient(const QRect& client) {
    const int w = client.width();
    const int margin = 8;
    const int labelRoom = 18;
    int y = client.top() + labelRoom + 4;
    CountryEdit->SetBounds(margin, y, std::min(260, w - 2 * margin), 23);
    y += 23 + labelRoom + 8;
    AddressFormatMemo->SetBounds(margin, y, w - 2 * margin, std::max(60, client.bottom() + 1 - y - margin));
}

TModalResult ShowAddressFormatEditor(QWidget* owner) {
    TAddrFormatForm editor(owner);
    return editor.ShowModal();
}
