// The suite's one reader and writer of comma- and TAB-separated text files: TCsvFile joins a
// file's physical lines into logical records, TTextDataIO splits records into values, loads them
// into memory tables and data sets, and writes any data set's rows back out as comma text.
#pragma once

#include "CommaText.h"
#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// A CSV file that cannot be read as records: a stray double quote or a NUL inside the text.
CORVANE_DECLARE_EXCEPTION(ECsvFileError, Exception);

namespace CsvText {

/// Marks a line break inside a record (a quoted value that runs over several lines).
inline constexpr QStringView CRtag = u"<CR>";
/// Stands for one blank inside a record.
inline constexpr QStringView SpaceTag = u"<SPACE>";

/// The comma mode of splitting: comma delimiter, double quote; control characters also end an
/// unquoted value and are skipped around values, blanks belong to the value.
TDelimitedTextRules CommaRules();
/// The TAB mode of splitting: TAB delimiter only, double quote, nothing skipped.
TDelimitedTextRules TabRules();

/// A split value turned back into data: every "<SPACE>" becomes a blank, then every "<CR>" a
/// CR LF, then characters with codes 0 to 32 are removed from both ends.
QString ValueToData(QStringView value);

/// The length by which a column is sized: blank tags count as one blank, line-break tags keep
/// their four characters, outer blanks included.
qsizetype SizingLength(QStringView value);

/// True when the value holds the line-break tag (its column is then a memo).
inline bool HoldsLineBreak(QStringView value) {
    return value.contains(CRtag);
}

} // namespace CsvText

/// The logical records of the file last loaded, in file order. A record is one physical line,
/// or several joined with "<CR>" while a quoted value is open (an odd number of double quotes).
/// Blanks stay blanks inside records: the splitter's comma mode does not separate at them, which
/// gives the values that tagging every blank as "<SPACE>" before splitting would give.
class TCsvFile : public QStringList {
public:
    TCsvFile();

    /// Empties the list; when the file exists, fills it with the file's records. Raises
    /// EInOutError when the file cannot be read, EListError when it holds no line at all, and
    /// ECsvFileError for a NUL inside the text or a last record left unbalanced (naming the record
    /// and the line it began on). On any error the list is left empty.
    void LoadFile(const QString& Path);

    /// The same as LoadFile, from a file's bytes (text rules of the suite: UTF-8 when valid with
    /// its byte-order mark dropped, else Windows-1252; lines end at CR LF, CR or LF; NULs that
    /// only trail the text are ignored).
    void LoadBytes(const QByteArray& bytes);

    /// True when the record being assembled holds an even number of double quotes once every
    /// pair of adjacent double quotes is removed.
    bool CsvValid() const;

    /// The physical line (from 1) on which the record at `index` began.
    int RecordLine(qsizetype index) const { return recordLines_.value(index); }

    /// Deletes the record at `index` (with its line number).
    void DeleteRecord(qsizetype index);

private:
    QString FCRtag;
    QString FSpaceTag;
    QString FCsvRecord;
    QList<int> recordLines_;
};
