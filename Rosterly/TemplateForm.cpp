#include "Rosterly/TemplateForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/SqlEditorMenus.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "platform/os/ExceptionHub.h"
#include "platform/ui/Application.h"
#include "platform/ui/EditActions.h"

#include <QMenu>

#include <algorithm>
#include <initializer_list>
#include <utility>

const QStringList TTemplateForm::Tokens{QStringLiteral("AUTO_DATE"), QStringLiteral("AUTO_DATETIME"),
                                        QStringLiteral("AUTO_USER"), QStringLiteral("DATE"),
                                        QStringLiteral("TIME"),      QStringLiteral("PRICE")};

TTemplateForm::TTemplateForm(QWidget* owner) : TcvRecordFrm(owner) {
    setObjectName(QStringLiteral("TemplateForm"));
    SetCaption(QStringLiteral("Template Editor"));
    SetTag(52); // its help document
    resize(651, 342);

    dsKeywords = new TDataSource(this);
    dsKeywords->setObjectName(QStringLiteral("dsKeywords"));
    dsKeywords->SetDataSet(dmCR->tblKeywordsTemps);

    MakeRecordActions();
    BindRecordActions(dsKeywords);
    MakeToolBar({CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, nullptr,
                 DataSetInsert1, DuplicateRecordAction1, DataSetDelete1, nullptr, DataSetCancel1,
                 DataSetPost1, DataSetRefresh1, nullptr, HelpAction1});

    DisplayNameEdit = new TcvDBEdit(this);
    DisplayNameEdit->setObjectName(QStringLiteral("DisplayNameEdit"));
    DisplayNameEdit->EditLabel()->SetCaption(QStringLiteral("Display Name:"));
    DisplayNameEdit->SetDataSource(dsKeywords);
    DisplayNameEdit->SetDataField(QStringLiteral("DisplayName"));
    PromptCheck = new TDBCheckBox(this);
    PromptCheck->setObjectName(QStringLiteral("PromptCheck"));
    PromptCheck->SetCaption(QStringLiteral("Prompt for Input"));
    PromptCheck->SetDataSource(dsKeywords);
    PromptCheck->SetDataField(QStringLiteral("PromptForInput"));
    KeywordsEditMemo = new TcvDBMemo(this);
    KeywordsEditMemo->setObjectName(QStringLiteral("KeywordsEditMemo"));
    KeywordsEditMemo->EditLabel()->SetCaption(QStringLiteral("Template:"));
    KeywordsEditMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    KeywordsEditMemo->SetDataSource(dsKeywords);
    KeywordsEditMemo->SetDataField(QStringLiteral("Template"));

    EditActions = new TEditActions(this);
    KeywordsEditorPopup = new QMenu(this);
    KeywordsEditorPopup->setObjectName(QStringLiteral("KeywordsEditorPopup"));
    InsertToken1 = nullptr;
    KeywordsEditMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KeywordsEditMemo, &QWidget::customContextMenuRequested, this,
            Guarded(
                [this](const QPoint& at) {
                    EditActions->SetTarget(KeywordsEditMemo);
                    KeywordsEditorPopupPopup();
                    KeywordsEditorPopup->exec(KeywordsEditMemo->mapToGlobal(at));
                    EditActions->SetTarget(nullptr);
                },
                this));

    MakeStatusBar();

    // The help context numbers of the window and its controls; the hints come from the help
    // tables (rows 900 to 956).
    SetHelpContext(900);
    for (const auto& [component, context] :
         std::initializer_list<std::pair<QObject*, int>>{{CloseFormAction1, 901},
                                                         {DataSetFirst1, 902},
                                                         {DataSetPrior1, 903},
                                                         {DataSetNext1, 904},
                                                         {DataSetLast1, 905},
                                                         {DataSetInsert1, 906},
                                                         {DuplicateRecordAction1, 907},
                                                         {DataSetDelete1, 908},
                                                         {DataSetCancel1, 909},
                                                         {DataSetPost1, 910},
                                                         {DataSetRefresh1, 911},
                                                         {HelpAction1, 912},
                                                         {DisplayNameEdit, 913},
                                                         {PromptCheck, 914},
                                                         {KeywordsEditMemo, 915}})
        SetHelpContextOf(component, context);

    // The title-bar button closes through the Close action: a pending edit is posted first.
    CloseThroughCloseAction();
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    HelpAction1->OnExecute = [this](QObject* sender) { HelpAction1Execute(sender); };

    KeepPlace(QStringLiteral("\\software\\corvane systems\\rosterly"), QStringLiteral("Form Positions"));
    RestorePlace();
    LayOut();
    DoCreate();
    LayOut(); // the creation step gave the window its font: the captions are placed again
}

TTemplateForm::~TTemplateForm() {
    dsKeywords->SetDataSet(nullptr);
}

void TTemplateForm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    dmCR->UpdateFormHints(this);
    // The name's own hint, unless the help tables give it one.
    if (TApplication::HintOf(DisplayNameEdit).isEmpty())
        TApplication::SetHintOf(
            DisplayNameEdit,
            QStringLiteral("Display Name|This name will be displayed when you right-click in "
                           "the Notes field."));
    StatusBar1->OnHint = [](QObject* sender) { dmCR->StatusBar1Hint(sender); };
    OnKeyDown = [](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        dmCR->FormKeyDown(sender, key, shift);
    };
}

void TTemplateForm::HelpAction1Execute(QObject*) {
    dmCR->CallHelpDoc(Tag());
}

void TTemplateForm::KeywordsEditorPopupPopup() {
    KeywordsEditorPopup->clear();
    InsertToken1 = KeywordsEditorPopup->addMenu(QStringLiteral("Insert Token"));
    InsertToken1->setObjectName(QStringLiteral("InsertToken1"));
    for (const QString& token : Tokens) {
        QAction* item = InsertToken1->addAction(token);
        connect(item, &QAction::triggered, this,
                Guarded([this, token](bool) { InsertTokenClick(token); }, this));
    }
    KeywordsEditorPopup->addSeparator();
    AppendEditItems(*KeywordsEditorPopup, *EditActions);
}

void TTemplateForm::InsertTokenClick(const QString& Token) {
    InsertIntoMemo(dmCR->tblKeywordsTemps, KeywordsEditMemo, Token);
}

void TTemplateForm::LayOutClient(const QRect& client) {
    const int w = client.width();
    const int margin = 8;
    const int labelRoom = 18;
    int y = client.top() + labelRoom + 4;
    DisplayNameEdit->SetBounds(margin, y, std::min(300, w - 2 * margin - 160), 23);
    PromptCheck->setGeometry(margin + DisplayNameEdit->width() + 16, y, 150, 23);
    y += 23 + labelRoom + 8;
    KeywordsEditMemo->SetBounds(margin, y, w - 2 * margin, std::max(60, client.bottom() + 1 - y - margin));
}

TModalResult ShowTemplateEditor(QWidget* owner) {
    TTemplateForm editor(owner);
    return editor.ShowModal();
}
