#include "Library/cvDBRecordEditFrm.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QScreen>

QPointer<TRecordEditor> RecordEditor;

namespace {

template <typename A>
A* makeAction(TRecordEditor* form, TcvDbActionList* list, const char* name, const char* caption,
              const char* hint, const char* category) {
    auto* action = new A(form);
    action->setObjectName(QString::fromLatin1(name));
    action->SetCaption(QString::fromLatin1(caption));
    action->SetHint(QString::fromLatin1(hint));
    action->SetCategory(QString::fromLatin1(category));
    action->SetActionList(list);
    return action;
}

} // namespace

TRecordEditor::TRecordEditor(QWidget* owner) : TcvSmartFrm(owner) {
    setObjectName(QStringLiteral("RecordEditor"));
    setFixedSize(382, 423); // a dialog border: the size is the window's own

    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->setObjectName(QStringLiteral("cvDbActionList1"));
    const char* dataset = "Dataset";
    DataSetFirst1 =
        makeAction<TDataSetFirst>(this, cvDbActionList1, "DataSetFirst1", "DB1_FIRST", "First", dataset);
    DataSetPrior1 =
        makeAction<TDataSetPrior>(this, cvDbActionList1, "DataSetPrior1", "DB1_PREVIOUS", "Prior", dataset);
    DataSetNext1 =
        makeAction<TDataSetNext>(this, cvDbActionList1, "DataSetNext1", "DB1_NEXT", "Next", dataset);
    DataSetLast1 =
        makeAction<TDataSetLast>(this, cvDbActionList1, "DataSetLast1", "DB1_LAST", "Last", dataset);
    DataSetInsert1 =
        makeAction<TDataSetInsert>(this, cvDbActionList1, "DataSetInsert1", "DB1_INSERT", "Insert", dataset);
    DataSetDelete1 = makeAction<TcvDataSetDelete>(this, cvDbActionList1, "DataSetDelete1", "DB1_DELETE",
                                                  "Delete", dataset);
    DataSetDelete1->SetDeleteWarning(QStringLiteral("Delete the current record?"));
    DataSetEdit1 =
        makeAction<TDataSetEdit>(this, cvDbActionList1, "DataSetEdit1", "DB1_EDIT", "Edit", dataset);
    DataSetPost1 =
        makeAction<TDataSetPost>(this, cvDbActionList1, "DataSetPost1", "DB1_POST", "Post", dataset);
    DataSetCancel1 =
        makeAction<TDataSetCancel>(this, cvDbActionList1, "DataSetCancel1", "DB1_CANCEL", "Cancel", dataset);
    DataSetRefresh1 = makeAction<TDataSetRefresh>(this, cvDbActionList1, "DataSetRefresh1", "DB1_REFRESH",
                                                  "Refresh", dataset);
    DuplicateRecordAction1 = makeAction<TcvDuplicateRecordAction>(
        this, cvDbActionList1, "DuplicateRecordAction1", "COM_COPY_CLIPBOARD", "Duplicate", "");
    CloseFormAction1 =
        makeAction<TcvCloseFormAction>(this, cvDbActionList1, "CloseFormAction1", "CO1_EXIT", "Close", "");
    HelpAction1 = makeAction<TcvHelpAction>(this, cvDbActionList1, "HelpAction1", "CO1_HELP", "Help", "");

    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ToolBar1 = new TToolBar(ControlBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetButtonSize(31, 30);
    int buttons = 0;
    const auto button = [&](TAction* action) {
        auto* b = new TToolButton(ToolBar1);
        b->setObjectName(QStringLiteral("ToolButton%1").arg(++buttons));
        if (action)
            b->SetAction(action);
        else
            b->SetStyle(tbsSeparator);
    };
    for (TAction* action : std::initializer_list<TAction*>{
             CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
             DataSetInsert1, DataSetDelete1, nullptr, DataSetCancel1, DataSetPost1, nullptr, HelpAction1})
        button(action);
    ToolBar1->Realign();

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetSimplePanel(true);
    StatusBar1->SetAutoHint(true);

    layOut();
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

void TRecordEditor::layOut() {
    const int w = width();
    const int barHeight = std::max(ToolBar1->ButtonHeight() + 4, ToolBar1->sizeHint().height());
    ControlBar1->setGeometry(0, 0, w, barHeight);
    ToolBar1->setGeometry(0, 0, w, barHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    DBGrid1->setGeometry(0, barHeight, w, height() - barHeight - statusHeight);
}

void TRecordEditor::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    layOut();
}

void TRecordEditor::showEvent(QShowEvent* event) {
    // Centred on the program's main window (the active one), else on the screen.
    QWidget* main = QApplication::activeWindow();
    if (main == this)
        main = nullptr;
    const QRect around = main ? main->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
    move(around.center() - QPoint(width() / 2, height() / 2));
    TcvSmartFrm::showEvent(event);
}
