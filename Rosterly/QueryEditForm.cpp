#include "Rosterly/QueryEditForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/SqlEditorMenus.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "platform/os/ExceptionHub.h"

#include <QMenu>
#include <QTimer>
#include <initializer_list>
#include <utility>

QPointer<TQueryEditForm> QueryEditForm;

TQueryEditForm::TQueryEditForm(QWidget* owner) : TcvRecordFrm(owner) {
    setObjectName(QStringLiteral("QueryEditForm"));
    SetCaption(QStringLiteral("Filter Editor"));
    resize(600, 560);

    dsContSQL = new TDataSource(this);
    dsContSQL->setObjectName(QStringLiteral("dsContSQL"));
    dsContSQL->SetDataSet(dmCR->tblFilterSQL);
    dsQueryCat = new TDataSource(this);
    dsQueryCat->setObjectName(QStringLiteral("dsQueryCat"));
    dsQueryCat->SetDataSet(dmCR->tblQueryCat);

    MakeRecordActions();
    BindRecordActions(dsContSQL);
    EditActions = new TEditActions(this);

    MakeToolBar({CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
                 DataSetInsert1, DuplicateRecordAction1, DataSetDelete1, nullptr, DataSetCancel1,
                 DataSetPost1, nullptr, HelpAction1});

    QueryDescriptionEdit = new TcvDBEdit(this);
    QueryDescriptionEdit->setObjectName(QStringLiteral("QueryDescriptionEdit"));
    QueryDescriptionEdit->EditLabel()->SetCaption(QStringLiteral("DESCRIPTION"));
    QueryDescriptionEdit->SetDataSource(dsContSQL);
    QueryDescriptionEdit->SetDataField(QStringLiteral("Description"));

    QueryCategory = new TcvDBLookupComboBox(this);
    QueryCategory->setObjectName(QStringLiteral("QueryCategory"));
    QueryCategory->EditLabel()->SetCaption(QStringLiteral("CATEGORY"));
    QueryCategory->setMaxVisibleItems(18);
    QueryCategory->SetAllowRecordAdd(true);
    if (cvGlyfs) {
        QueryCategory->SetImages(cvGlyfs->cvImageList24S);
        QueryCategory->SetDisabledImages(cvGlyfs->cvImageList24D);
        QueryCategory->SetHotImages(cvGlyfs->cvImageList24H);
    }
    QueryCategory->SetListSource(dsQueryCat);
    QueryCategory->SetKeyField(QStringLiteral("ID"));
    QueryCategory->SetListField(QStringLiteral("Category"));
    QueryCategory->SetDataSource(dsContSQL);
    QueryCategory->SetDataField(QStringLiteral("CatID"));

    OrderDirGroup = new TDBRadioGroup(this);
    OrderDirGroup->setObjectName(QStringLiteral("OrderDirGroup"));
    OrderDirGroup->SetCaption(QStringLiteral("ORDER DIRECTION"));
    OrderDirGroup->SetColumns(2);
    OrderDirGroup->SetItems({QStringLiteral("Ascending"), QStringLiteral("Desending")});
    OrderDirGroup->SetValues({QStringLiteral("1"), QStringLiteral("2")});
    OrderDirGroup->SetDataSource(dsContSQL);
    OrderDirGroup->SetDataField(QStringLiteral("OrderDir"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto clauseMemo = [this](const char* name, const char* caption, const char* field, int tag) {
        auto* memo = new TcvDBMemo(this);
        memo->setObjectName(QString::fromLatin1(name));
        memo->EditLabel()->SetCaption(QString::fromLatin1(caption));
        SetTagOf(memo, tag);
        memo->SetDataSource(dsContSQL);
        memo->SetDataField(QString::fromLatin1(field));
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, this,
                Guarded(
                    [this, memo](const QPoint& at) {
                        RunPopupMenu(memo, [&](QMenu& menu) { menu.exec(memo->mapToGlobal(at)); });
                    },
                    this));
        return memo;
    };
    ColumnsMemo = clauseMemo("ColumnsMemo", "COLUMNS", "ColumnsClause", 1);
    ConditionsMemo = clauseMemo("ConditionsMemo", "CONDITIONS", "ConditionsClause", 2);
    OrderMemo = clauseMemo("OrderMemo", "ORDER", "OrderClause", 3);

    // The help context numbers of the window and its controls; the hints come from the help
    // tables (rows 400 to 465).
    SetHelpContext(400);
    for (const auto& [component, context] :
         std::initializer_list<std::pair<QObject*, int>>{{CloseFormAction1, 401},
                                                         {DataSetFirst1, 402},
                                                         {DataSetPrior1, 403},
                                                         {DataSetNext1, 404},
                                                         {DataSetLast1, 405},
                                                         {DataSetInsert1, 406},
                                                         {DuplicateRecordAction1, 407},
                                                         {DataSetDelete1, 408},
                                                         {DataSetCancel1, 409},
                                                         {DataSetPost1, 410},
                                                         {HelpAction1, 411},
                                                         {QueryDescriptionEdit, 412},
                                                         {QueryCategory, 413},
                                                         {OrderDirGroup, 414},
                                                         {ColumnsMemo, 415},
                                                         {ConditionsMemo, 416},
                                                         {OrderMemo, 417}})
        SetHelpContextOf(component, context);

    MakeStatusBar();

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
}

TQueryEditForm::~TQueryEditForm() {
    // The controls let go of the data module's tables before the data sources go.
    for (TDataSource* source : {dsContSQL, dsQueryCat})
        source->SetDataSet(nullptr);
}

void TQueryEditForm::LayOutClient(const QRect& client) {
    const int w = client.width();
    const int margin = 8;
    const int labelRoom = 18;
    const int half = (w - 3 * margin) / 2;
    int y = client.top() + labelRoom + 4;
    QueryDescriptionEdit->SetBounds(margin, y, half, 23);
    QueryCategory->SetBounds(2 * margin + half, y, half, 23);
    y += 23 + 6;
    OrderDirGroup->setGeometry(margin, y, half, 60);
    y += 60 + labelRoom + 4;
    const int memoRoom = client.bottom() + 1 - y - margin - 2 * (labelRoom + 6);
    const int small = std::max(40, memoRoom / 4);
    const int large = std::max(60, memoRoom - 2 * small);
    ColumnsMemo->SetBounds(margin, y, w - 2 * margin, small);
    y += small + labelRoom + 6;
    ConditionsMemo->SetBounds(margin, y, w - 2 * margin, large);
    y += large + labelRoom + 6;
    OrderMemo->SetBounds(margin, y, w - 2 * margin, small);
}

void TQueryEditForm::RunPopupMenu(TcvDBMemo* memo, const std::function<void(QMenu&)>& choose) {
    popupMemo_ = memo;
    EditActions->SetTarget(memo);
    PopupMenu1Popup(PopupMenu1);
    if (choose)
        choose(*PopupMenu1);
    EditActions->SetTarget(nullptr);
    popupMemo_ = nullptr;
}

void TQueryEditForm::PopupMenu1Popup(QObject*) {
    PopupMenu1->clear();
    FieldsMenu = PopupMenu1->addMenu(QStringLiteral("Fields"));
    FieldsMenu->setObjectName(QStringLiteral("FieldsMenu"));
    ExpressionsMenu = PopupMenu1->addMenu(QStringLiteral("Expressions"));
    ExpressionsMenu->setObjectName(QStringLiteral("ExpressionsMenu"));
    // "*" only for the memo with tag 1, COLUMNS.
    const bool columns = popupMemo_ && TagOf(popupMemo_) == 1;
    for (const QString& caption : FieldsMenuCaptions(dmCR->tblContact, columns)) {
        QAction* item = FieldsMenu->addAction(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, caption](bool) { FieldNameMenuClick(caption); }, this));
    }
    for (const QString& caption : ColumnTexts(dmCR->tblExprs, QStringLiteral("Identifier"))) {
        QAction* item = ExpressionsMenu->addAction(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, caption](bool) { ExprMenuItemClick(caption); }, this));
    }
    PopupMenu1->addSeparator();
    AppendEditItems(*PopupMenu1, *EditActions);
}

void TQueryEditForm::FieldNameMenuClick(const QString& caption) {
    InsertIntoMemo(dmCR->tblFilterSQL, popupMemo_ ? popupMemo_.data() : nullptr, caption);
}

void TQueryEditForm::ExprMenuItemClick(const QString& caption) {
    InsertIntoMemo(dmCR->tblFilterSQL, popupMemo_ ? popupMemo_.data() : nullptr, caption);
}

TModalResult ShowQueryEditor(QWidget* owner, const QString& filterName) {
    if (!QueryEditForm)
        QueryEditForm = new TQueryEditForm(owner);
    TnxTable* filters = dmCR->tblFilterSQL;
    if (filters->Active())
        filters->Locate(QStringLiteral("Description"), filterName, {});
    return QueryEditForm->ShowModal();
}
