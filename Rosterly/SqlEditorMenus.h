// What the filter and expression editors' pop-up menus offer and do: the captions of the Fields
// submenu, the texts of one column of a table in the table's order, the template of a function,
// and putting a chosen text into the memo the menu was opened on.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QPlainTextEdit;
class TDataSet;
class TEditActions;

/// The Fields submenu: the text-kind fields of `contacts`, capitalised ("Firstname",
/// "Postal_Address"), with "*" first when `columnsClause`; a name whose upper-cased text occurs
/// in "SEQNO|INTERNAL_TAG" is left out.
QStringList FieldsMenuCaptions(TDataSet* contacts, bool columnsClause);

/// The texts of `fieldName` over every row of `table`, in the table's order, read without
/// moving the table off its row; empty when the table is closed or has no such field.
QStringList ColumnTexts(TDataSet* table, const QString& fieldName);

/// The HelperString of the FunctionsHelp row whose Name equals `name` without regard to case;
/// empty when there is none.
QString FunctionTemplate(TDataSet* functionsHelp, const QString& name);

/// Puts `table` into edit unless it is editing or inserting, then replaces the memo's selection
/// with `text`, or inserts it at the caret. An empty text changes nothing.
void InsertIntoMemo(TDataSet* table, QPlainTextEdit* memo, const QString& text);

/// Appends the edit part of the editors' pop-up menus: Undo, a separator, Cut, Copy, Paste,
/// Delete, a separator, Select All, each running its action of `actions` and enabled as the
/// action is for the editor the menu was opened on (SetTarget beforehand).
void AppendEditItems(QMenu& menu, TEditActions& actions);
