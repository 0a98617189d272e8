#include "Library/cvDBRecordEditFrm.h"

#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QScreen>

QPointer<TRecordEditor> RecordEditor;

TRecordEditor::TRecordEditor(QWidget* owner) : TcvRecordFrm(owner) {
    setObjectName(QStringLiteral("RecordEditor"));
    setFixedSize(382, 423); // a dialog border: the size is the window's own

    MakeRecordActions();
    DuplicateRecordAction1->SetCategory(QString()); // the one action here outside "Dataset"
    MakeToolBar({CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
                 DataSetInsert1, DataSetDelete1, nullptr, DataSetCancel1, DataSetPost1, nullptr,
                 HelpAction1});

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));

    MakeStatusBar();

    LayOut();
    DoCreate();
}

TRecordEditor::~TRecordEditor() {
    // The grid lets go of the list table before the actions and bars go.
    DBGrid1->SetDataSource(nullptr);
}

void TRecordEditor::SetDataSource(TDataSource* source) {
    cvDbActionList1->SetNavDataSource(source);
    cvDbActionList1->SetEditDataSource(source);
    DBGrid1->SetDataSource(source);
}

void TRecordEditor::LayOutClient(const QRect& client) {
    DBGrid1->setGeometry(client);
}

void TRecordEditor::showEvent(QShowEvent* event) {
    // Centred on the program's main window (the active one), else on the screen.
    QWidget* main = QApplication::activeWindow();
    if (main == this)
        main = nullptr;
    const QRect around = main ? main->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
    move(around.center() - QPoint(width() / 2, height() / 2));
    TcvRecordFrm::showEvent(event);
}
