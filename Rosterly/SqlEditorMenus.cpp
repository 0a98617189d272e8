#include "Rosterly/SqlEditorMenus.h"

#include "Library/cvDataSetUtils.h"
#include "Library/cvStrUtils.h"
#include "platform/db/DataSet.h"
#include "platform/os/ExceptionHub.h"
#include "platform/ui/EditActions.h"

#include <QMenu>
#include <QPlainTextEdit>

QStringList FieldsMenuCaptions(TDataSet* contacts, bool columnsClause) {
    QStringList captions;
    if (columnsClause)
        captions << QStringLiteral("*");
    const QString names = GetFieldNames(contacts, true);
    if (names.isEmpty())
        return captions;
    // The rule is a substring test, as the system has it: TAG or NO would be left out too.
    static const QString hidden = QStringLiteral("SEQNO|INTERNAL_TAG");
    for (const QString& name : names.split(QLatin1Char('\r')))
        if (!hidden.contains(AsciiUpper(name)))
            captions << Capitalize(name);
    return captions;
}

QStringList ColumnTexts(TDataSet* table, const QString& fieldName) {
    QStringList texts;
    if (!table || !table->Active())
        return texts;
    TField* field = table->FindField(fieldName);
    if (!field)
        return texts;
    while (!table->AllRowsFetched() && table->FetchNextBlock()) {
    }
    for (int row = 0; row < table->RowsFetched(); ++row)
        texts << table->RowText(row, field->Index());
    return texts;
}

QString FunctionTemplate(TDataSet* functionsHelp, const QString& name) {
    if (!functionsHelp || !functionsHelp->Active())
        return QString();
    TField* names = functionsHelp->FindField(QStringLiteral("Name"));
    TField* templates = functionsHelp->FindField(QStringLiteral("HelperString"));
    if (!names || !templates)
        return QString();
    while (!functionsHelp->AllRowsFetched() && functionsHelp->FetchNextBlock()) {
    }
    for (int row = 0; row < functionsHelp->RowsFetched(); ++row)
        if (functionsHelp->RowText(row, names->Index()).compare(name, Qt::CaseInsensitive) == 0)
            return functionsHelp->RowText(row, templates->Index());
    return QString();
}

void InsertIntoMemo(TDataSet* table, QPlainTextEdit* memo, const QString& text) {
    if (!memo || text.isEmpty())
        return;
    if (table && table->State() != dsEdit && table->State() != dsInsert)
        table->Edit();
    memo->textCursor().insertText(text);
}

void AppendEditItems(QMenu& menu, TEditActions& actions) {
    actions.UpdateActions();
    const auto item = [&](TEditAction* action) {
        QAction* entry = menu.addAction(action->Caption());
        entry->setObjectName(action->Name());
        entry->setShortcut(action->ShortCut());
        entry->setEnabled(action->Enabled());
        QObject::connect(entry, &QAction::triggered, action, Guarded([action](bool) { action->Execute(); }, action));
    };
    item(actions.EditUndo1);
    menu.addSeparator();
    item(actions.EditCut1);
    item(actions.EditCopy1);
    item(actions.EditPaste1);
    item(actions.EditDelete1);
    menu.addSeparator();
    item(actions.EditSelectAll1);
}
