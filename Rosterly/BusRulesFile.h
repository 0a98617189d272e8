// The business-rules file: the field expressions, notes templates, address formats, filter
// categories, saved filters and label sheet layouts of one database written to a ".cvBus" file
// and merged into another by each table's natural key, so importing a file twice leaves the
// tables as the first import left them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class TcvProgressMgr;
class TdmCR;

/// One section of a business-rules file: its name as written between the brackets and its
/// lines (for a data section: the physical lines of its records, as written).
struct TBusRulesSection {
    QString Name;
    QStringList Lines;
};

/// The sections of a business-rules file's text, in file order, each name once (a section that
/// appears again is not read a second time). A line in square brackets opens a section only
/// where it stands between records: inside a quoted value that runs over lines it is content,
/// as are empty lines, lines that begin with ";", indentation and blanks around "=". Empty
/// lines between records and anything before the first section are not part of any section.
QList<TBusRulesSection> ReadBusRulesSections(const QString& text);

/// The file's text for the data module's tables as they show their rows now (the main window's
/// category filter limits the filters): the two info sections and the six data sections, each
/// followed by an empty line, every line ended by CR LF.
QString BusRulesFileText(TdmCR& dm, const QDateTime& exportTime);

/// Writes the business-rules file, replacing an earlier file only once it is completely written.
/// Raises EInOutError when it cannot be written.
void ExportBusRulesFile(TdmCR& dm, const QString& path);

/// Merges a business-rules file into the data module's tables: each record updates the row of
/// its table whose key equals the record's, ignoring case, or becomes a new row. Rows that fail
/// their table's checks are skipped with a line each; the lines are shown in one error message
/// at the end and returned. A value that is no number for a number column stops the import with
/// EConvertError after the lines collected so far were shown. `progress` (may be null) shows
/// each filter while its SQL is tested.
QStringList ImportBusRulesFile(TdmCR& dm, const QString& path, TcvProgressMgr* progress);

/// The main window's Export Business Rules: asks for a file (in the folder "BusRulesPath", the
/// date as the suggested name) and writes it. Nothing happens outside advanced mode.
void ExportBusRules(TdmCR& dm);
/// The main window's Import Business Rules: asks for a file (in the folder "BusRulesPath") and
/// merges it. Nothing happens outside advanced mode.
void ImportBusRules(TdmCR& dm, QWidget* owner, TcvProgressMgr* progress);
