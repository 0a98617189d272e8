#include "Rosterly/ExpressionsForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/SqlEditorMenus.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "platform/os/ExceptionHub.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ToolBar.h"

#include <QMenu>
#include <QSplitter>
#include <initializer_list>
#include <utility>

TExpressionsFrm::TExpressionsFrm(QWidget* owner) : TcvRecordFrm(owner) {
    setObjectName(QStringLiteral("ExpressionsFrm"));
    SetCaption(QStringLiteral("Expressions Editor"));
    SetTag(70); // its help document
    resize(560, 480);

    dsExprs = new TDataSource(this);
    dsExprs->setObjectName(QStringLiteral("dsExprs"));
    dsExprs->SetDataSet(dmCR->tblExprs);

    MakeRecordActions();
    // The wizard exists hidden and does nothing.
    ExpWizard = new TAction(this);
    ExpWizard->setObjectName(QStringLiteral("ExpWizard"));
    ExpWizard->SetCaption(QStringLiteral("CO1_WIZARD"));
    ExpWizard->SetHint(QStringLiteral("Wizard"));
    ExpWizard->SetVisible(false);
    ExpWizard->OnExecute = [](QObject*) {};
    ExpWizard->SetActionList(cvDbActionList1);
    BindRecordActions(dsExprs);
    // The memo's pop-up menu offers the data module's edit actions.
    EditActions = dmCR ? dmCR->EditActions : new TEditActions(this);

    MakeToolBar({CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
                 DataSetInsert1, DuplicateRecordAction1, DataSetDelete1, nullptr, DataSetCancel1,
                 DataSetPost1, DataSetRefresh1, nullptr, HelpAction1, ExpWizard});
    // The wizard's button is there but never shown.
    for (TToolButton* button : ToolBar1->findChildren<TToolButton*>())
        if (button->Action() == ExpWizard)
            button->setVisible(false);
    ToolBar1->Realign();

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    ExpressionsGrid = new TDBGrid(Splitter1);
    ExpressionsGrid->setObjectName(QStringLiteral("ExpressionsGrid"));
    TColumn* identifier = ExpressionsGrid->Columns().Add();
    identifier->SetFieldName(QStringLiteral("Identifier"));
    identifier->SetTitleCaption(QStringLiteral("Identifier"));
    identifier->SetWidth(180);
    TColumn* displayName = ExpressionsGrid->Columns().Add();
    displayName->SetFieldName(QStringLiteral("DisplayName"));
    displayName->SetTitleCaption(QStringLiteral("Display Name"));
    displayName->SetWidth(260);
    ExpressionsGrid->SetDataSource(dsExprs);
    ExpressionsGrid->OnKeyPress = [this](QObject* sender, QChar& key) {
        ExpressionsGridKeyPress(sender, key);
    };

    ExpressionMemo = new TDBMemo(Splitter1);
    ExpressionMemo->setObjectName(QStringLiteral("ExpressionMemo"));
    ExpressionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ExpressionMemo->setTabChangesFocus(false); // tabs go into the expression
    ExpressionMemo->SetDataSource(dsExprs);
    ExpressionMemo->SetDataField(QStringLiteral("Expression"));
    ExpressionMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ExpressionMemo, &QWidget::customContextMenuRequested, this,
            Guarded(
                [this](const QPoint& at) {
                    RunPopupMenu([&](QMenu& menu) { menu.exec(ExpressionMemo->mapToGlobal(at)); });
                },
                this));
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this] { gridHeight_ = Splitter1->sizes().value(0); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    MakeStatusBar();

    // The help context numbers of the window and its controls; the hints come from the help
    // tables (rows 1200 to 1250).
    SetHelpContext(1200);
    for (const auto& [component, context] :
         std::initializer_list<std::pair<QObject*, int>>{{CloseFormAction1, 1201},
                                                         {DataSetFirst1, 1202},
                                                         {DataSetPrior1, 1203},
                                                         {DataSetNext1, 1204},
                                                         {DataSetLast1, 1205},
                                                         {DataSetInsert1, 1206},
                                                         {DuplicateRecordAction1, 1207},
                                                         {DataSetDelete1, 1208},
                                                         {DataSetCancel1, 1209},
                                                         {DataSetPost1, 1210},
                                                         {DataSetRefresh1, 1211},
                                                         {HelpAction1, 1212},
                                                         {ExpressionsGrid, 1213},
                                                         {ExpressionMemo, 1214}})
        SetHelpContextOf(component, context);

    // The title-bar button closes through the Close action: a pending edit is posted first,
    // and a post its SQL test refuses keeps the window open with the row in edit.
    CloseThroughCloseAction();

    KeepPlace(QStringLiteral("\\software\\corvane systems\\rosterly"), QStringLiteral("Form Positions"),
              {QStringLiteral(".GridHeight")});
    LayOut();
    RestorePlace();
    DoCreate();
    LayOut(); // the creation step gave the window its font: the captions are placed again
    // The window's own creation step: its hints, the status bar's hint handler and the key
    // handler of every Rosterly window.
    dmCR->AttachWindowHelp(this, StatusBar1);
    HelpAction1->OnExecute = [this](QObject*) { dmCR->CallHelpDoc(Tag()); };
}

TExpressionsFrm::~TExpressionsFrm() {
    ExpressionsGrid->SetDataSource(nullptr);
    dsExprs->SetDataSet(nullptr);
}

int TExpressionsFrm::GridHeight() const {
    return gridHeight_;
}

void TExpressionsFrm::SetGridHeight(int height) {
    if (height <= 0)
        return;
    gridHeight_ = height;
    applyGridHeight();
}

void TExpressionsFrm::applyGridHeight() {
    const int rest = Splitter1->height() - gridHeight_ - Splitter1->handleWidth();
    Splitter1->setSizes({gridHeight_, std::max(40, rest)});
}

void TExpressionsFrm::LayOutClient(const QRect& client) {
    Splitter1->setGeometry(client);
    applyGridHeight();
}

void TExpressionsFrm::showEvent(QShowEvent* event) {
    TcvRecordFrm::showEvent(event);
    // A splitter shared its room out again when it was shown: the grid gets its height back.
    applyGridHeight();
}

void TExpressionsFrm::ExpressionsGridKeyPress(QObject*, QChar& Key) {
    const int column = ExpressionsGrid->SelectedIndex();
    if (column < 0 || column >= ExpressionsGrid->Columns().Count())
        return;
    const QString field = ExpressionsGrid->Columns().Items(column)->FieldName();
    if (field.compare(QLatin1String("Identifier"), Qt::CaseInsensitive) == 0) {
        if (QStringLiteral(" %&()+-[]").contains(Key) || (Key >= u'0' && Key <= u'9'))
            Key = QChar();
    } else if (field.compare(QLatin1String("DisplayName"), Qt::CaseInsensitive) == 0) {
        if (Key == u'\'' || Key == u',')
            Key = QChar();
    }
}

void TExpressionsFrm::RunPopupMenu(const std::function<void(QMenu&)>& choose) {
    EditActions->SetTarget(ExpressionMemo);
    PopupMenu1Popup(PopupMenu1);
    if (choose)
        choose(*PopupMenu1);
    EditActions->SetTarget(nullptr);
}

void TExpressionsFrm::PopupMenu1Popup(QObject*) {
    PopupMenu1->clear();
    FieldsMenu = PopupMenu1->addMenu(QStringLiteral("Fields"));
    FieldsMenu->setObjectName(QStringLiteral("FieldsMenu"));
    FunctionsMenu = PopupMenu1->addMenu(QStringLiteral("Functions"));
    FunctionsMenu->setObjectName(QStringLiteral("FunctionsMenu"));
    WizardMenuItem = PopupMenu1->addAction(QStringLiteral("Wizard"));
    WizardMenuItem->setObjectName(QStringLiteral("WizardMenuItem"));
    WizardMenuItem->setVisible(false);
    for (const QString& caption : FieldsMenuCaptions(dmCR->tblContact, false)) {
        QAction* item = FieldsMenu->addAction(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, caption](bool) { FieldsMenuItemClick(caption); }, this));
    }
    for (const QString& caption : ColumnTexts(dmCR->tblFuncHelp, QStringLiteral("Name"))) {
        QAction* item = FunctionsMenu->addAction(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, caption](bool) { FunctionsMenuItemClick(caption); }, this));
    }
    PopupMenu1->addSeparator();
    AppendEditItems(*PopupMenu1, *EditActions);
}

void TExpressionsFrm::FieldsMenuItemClick(const QString& caption) {
    InsertIntoMemo(dmCR->tblExprs, ExpressionMemo, caption);
}

void TExpressionsFrm::FunctionsMenuItemClick(const QString& caption) {
    InsertIntoMemo(dmCR->tblExprs, ExpressionMemo, FunctionTemplate(dmCR->tblFuncHelp, caption));
}

TModalResult ShowExpressionsEditor(QWidget* owner) {
    TExpressionsFrm editor(owner);
    return editor.ShowModal();
}
