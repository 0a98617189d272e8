#include "Library/cvDbActionList.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvImageList.h"
#include "platform/db/Table.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Form.h"
#include "platform/ui/ToolBar.h"

#include <QVariant>

#include <vector>

namespace {

bool editingState(TDataSetState state) {
    return state == dsEdit || state == dsInsert;
}

// The data set of an action's source, when there is one.
TDataSet* dataSetOf(TDataSource* source) {
    return source ? source->DataSet() : nullptr;
}

} // namespace

void TcvDbActionList::SetNavDataSource(TDataSource* source) {
    navDatasource_ = source;
    // A list that lacks one of the standard actions is wired as far as it has them.
    for (const char* name : {"TDataSetFirst", "TDataSetPrior", "TDataSetNext", "TDataSetLast"})
        if (auto* action = qobject_cast<TDataSetAction*>(FindActionByClassName(QString::fromLatin1(name))))
            action->SetDataSource(source);
}

void TcvDbActionList::SetEditDataSource(TDataSource* source) {
    editDatasource_ = source;
    if (auto* close =
            qobject_cast<TcvCloseFormAction*>(FindActionByClassName(QStringLiteral("TcvCloseFormAction"))))
        close->SetDatasource(source);
    if (auto* del =
            qobject_cast<TcvDataSetDelete*>(FindActionByClassName(QStringLiteral("TcvDataSetDelete"))))
        del->SetDatasource(source);
    if (auto* duplicate = qobject_cast<TcvDuplicateRecordAction*>(
            FindActionByClassName(QStringLiteral("TcvDuplicateRecordAction"))))
        duplicate->SetDatasource(source);
    for (const char* name :
         {"TDataSetInsert", "TDataSetEdit", "TDataSetPost", "TDataSetCancel", "TDataSetRefresh"})
        if (auto* action = qobject_cast<TDataSetAction*>(FindActionByClassName(QString::fromLatin1(name))))
            action->SetDataSource(source);
}

TAction* TcvDbActionList::FindActionByClassName(const QString& className) const {
    for (TAction* action : AllActions())
        if (ExactClassName(action).compare(className, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

void TcvDbActionList::SetImages(TImageList* images) {
    TActionList::SetImages(images);
    auto* pictures = qobject_cast<TcvImageList*>(images);
    if (!pictures)
        return;
    for (TAction* action : AllActions())
        action->SetImageIndex(pictures->FindBitmap(action->Caption()));
}

bool TcvCustomAction::HandlesTarget(QObject* target) {
    return qobject_cast<TToolButton*>(target) != nullptr;
}

void TcvCloseFormAction::ExecuteTarget(QObject*) {
    if (TDataSet* dataSet = dataSetOf(Datasource()); dataSet && editingState(Datasource()->State()))
        dataSet->Post(); // a failed post raises and leaves the window open
    QWidget* window = ActionWindow();
    if (auto* form = qobject_cast<TForm*>(window)) {
        if (form->IsModal())
            form->SetModalResult(mrOk);
        else
            form->close();
    } else if (window) {
        window->close();
    }
}

void TcvDuplicateRecordAction::UpdateTarget(QObject*) {
    TDataSet* dataSet = dataSetOf(Datasource());
    SetEnabled(dataSet && !editingState(Datasource()->State()) && dataSet->Active() &&
               !dataSet->IsEmpty());
}

void TcvDuplicateRecordAction::ExecuteTarget(QObject*) {
    if (MessageDlg(QStringLiteral("Duplicate the currect record?"), mtConfirmation,
                   Buttons({mbYes, mbCancel})) != mrYes)
        return;
    TDataSource* source = Datasource();
    if (!source)
        return;
    // The data-change handler stays detached while the copy is made and is put back whatever
    // happens.
    const TDataChangeEvent savedHandler = source->OnDataChange;
    source->OnDataChange = nullptr;
    struct Restore {
        TDataSource* source;
        const TDataChangeEvent& handler;
        ~Restore() { source->OnDataChange = handler; }
    } restore{source, savedHandler};

    auto* table = qobject_cast<TnxTable*>(source->DataSet());
    if (!table)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));

    std::vector<QVariant> values;
    values.reserve(static_cast<size_t>(table->FieldCount()));
    for (int i = 0; i < table->FieldCount(); ++i)
        values.push_back(table->Fields(i)->Value());

    QString uniqueFields;
    for (const corvane::db::IndexDef& index : table->IndexDefs())
        if (index.Unique)
            uniqueFields += index.Fields.join(QLatin1Char(';')) + QLatin1Char('|');
    uniqueFields = uniqueFields.toUpper();

    table->Append();
    for (int i = 0; i < table->FieldCount(); ++i) {
        TField* field = table->Fields(i);
        // A substring test on purpose: a field whose name lies inside the name of a field of a
        // unique index is left empty too.
        if (uniqueFields.contains(field->FieldName().toUpper()) || field->DataType() == ftAutoInc)
            continue;
        if (values[static_cast<size_t>(i)].isNull())
            field->Clear();
        else
            field->SetValue(values[static_cast<size_t>(i)]);
    }
}

TcvDataSetDelete::TcvDataSetDelete(QObject* owner)
    : TcvCustomAction(owner), deleteWarning_(QStringLiteral("Delete the current record?")) {}

void TcvDataSetDelete::UpdateTarget(QObject*) {
    TDataSet* dataSet = dataSetOf(Datasource());
    SetEnabled(dataSet && dataSet->Active() && !dataSet->IsEmpty());
}

void TcvDataSetDelete::ExecuteTarget(QObject*) {
    if (MessageDlg(deleteWarning_, mtConfirmation, Buttons({mbOK, mbCancel})) != mrOk)
        return;
    if (TDataSet* dataSet = dataSetOf(Datasource()))
        dataSet->Delete();
}

void TcvHelpAction::ExecuteTarget(QObject*) {
    MessageDlg(QStringLiteral("Help is not implemented for this form?"), mtInformation, Buttons({mbOK}));
}

namespace {

template <typename A>
A* makeRecordAction(QObject* window, TcvDbActionList* list, const char* stem, int number, const char* caption,
                    const char* hint, const char* category) {
    auto* action = new A(window);
    action->setObjectName(QString::fromLatin1(stem) + QString::number(number));
    action->SetCaption(QString::fromLatin1(caption));
    action->SetHint(QString::fromLatin1(hint));
    action->SetCategory(QString::fromLatin1(category));
    action->SetActionList(list);
    return action;
}

} // namespace

TcvRecordActions MakeRecordActions(QObject* window, TcvDbActionList* list, int number) {
    const char* dataset = "Dataset";
    TcvRecordActions a{};
    a.First =
        makeRecordAction<TDataSetFirst>(window, list, "DataSetFirst", number, "DB1_FIRST", "First", dataset);
    a.Prior = makeRecordAction<TDataSetPrior>(window, list, "DataSetPrior", number, "DB1_PREVIOUS", "Prior",
                                              dataset);
    a.Next = makeRecordAction<TDataSetNext>(window, list, "DataSetNext", number, "DB1_NEXT", "Next", dataset);
    a.Last = makeRecordAction<TDataSetLast>(window, list, "DataSetLast", number, "DB1_LAST", "Last", dataset);
    a.Insert = makeRecordAction<TDataSetInsert>(window, list, "DataSetInsert", number, "DB1_INSERT", "Insert",
                                                dataset);
    a.Delete = makeRecordAction<TcvDataSetDelete>(window, list, "DataSetDelete", number, "DB1_DELETE",
                                                  "Delete", dataset);
    a.Delete->SetDeleteWarning(QStringLiteral("Delete the current record?"));
    a.Edit = makeRecordAction<TDataSetEdit>(window, list, "DataSetEdit", number, "DB1_EDIT", "Edit", dataset);
    a.Post = makeRecordAction<TDataSetPost>(window, list, "DataSetPost", number, "DB1_POST", "Post", dataset);
    a.Cancel = makeRecordAction<TDataSetCancel>(window, list, "DataSetCancel", number, "DB1_CANCEL", "Cancel",
                                                dataset);
    a.Refresh = makeRecordAction<TDataSetRefresh>(window, list, "DataSetRefresh", number, "DB1_REFRESH",
                                                  "Refresh", dataset);
    a.Duplicate = makeRecordAction<TcvDuplicateRecordAction>(window, list, "DuplicateRecordAction", number,
                                                             "COM_COPY_CLIPBOARD", "Duplicate", dataset);
    a.Close = makeRecordAction<TcvCloseFormAction>(window, list, "CloseFormAction", number, "CO1_EXIT",
                                                   "Close", "");
    a.Help = makeRecordAction<TcvHelpAction>(window, list, "HelpAction", number, "CO1_HELP", "Help", "");
    return a;
}

void BindRecordActions(TcvDbActionList* list, TDataSource* source) {
    list->SetNavDataSource(source);
    list->SetEditDataSource(source);
    if (cvGlyfs)
        list->SetImages(cvGlyfs->cvImageList24S);
}

void CloseThroughAction(TcvCloseFormAction* close, QObject* window, bool& closing, bool& canClose) {
    if (closing)
        return;
    canClose = false;
    closing = true;
    GuardedCall([close] { close->Execute(); }, window);
    closing = false;
}

TToolBar* MakeRecordToolBar(QWidget* parent, std::initializer_list<TAction*> actions) {
    auto* bar = new TToolBar(parent);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->SetButtonSize(31, 30);
    if (cvGlyfs) {
        bar->SetImages(cvGlyfs->cvImageList24S);
        bar->SetDisabledImages(cvGlyfs->cvImageList24D);
        bar->SetHotImages(cvGlyfs->cvImageList24H);
    }
    int buttons = 0;
    for (TAction* action : actions) {
        auto* button = new TToolButton(bar);
        button->setObjectName(QStringLiteral("ToolButton%1").arg(++buttons));
        if (action)
            button->SetAction(action);
        else
            button->SetStyle(tbsSeparator);
    }
    bar->Realign();
    return bar;
}
