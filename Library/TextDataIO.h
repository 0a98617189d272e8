// The suite's one reader and writer of comma- and TAB-separated text files: TCsvFile joins a
// file's physical lines into logical records, TTextDataIO splits records into values, loads them
// into memory tables and data sets, and writes any data set's rows back out as comma text.
#pragma once

#include "Library/CommaText.h"
#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QStringDecoder>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class TDataSet;
class TField;
class TnxMemTable;
class TcvProgressMgr;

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
/// The same; a value that needs no change comes back as the same (shared) text, without a copy.
QString ValueToData(const QString& value);

/// The length by which a column is sized: blank tags count as one blank, line-break tags keep
/// their four characters, outer blanks included.
qsizetype SizingLength(QStringView value);

/// True when the value holds the line-break tag (its column is then a memo).
inline bool HoldsLineBreak(QStringView value) {
    return value.contains(CRtag);
}

/// ValueToData on the UTF-8 bytes of a split value: appends the UTF-8 bytes of its data to
/// `data` (a value that needs no change is appended as it is).
void AppendValueData(QByteArrayView value, std::string& data);

/// SizingLength of the value whose UTF-8 bytes these are (in UTF-16 code units, as a string
/// field's size counts them).
qsizetype SizingLength(QByteArrayView utf8Value);

/// HoldsLineBreak on the bytes of a value.
inline bool HoldsLineBreak(QByteArrayView value) {
    return value.contains("<CR>");
}

} // namespace CsvText

/// Reads the logical records of a CSV text one at a time, by the rules TCsvFile states, holding a
/// window of the text only: reading a file of any size costs memory for its longest record.
/// Check reads the text through once, and raises what TCsvFile::LoadFile raises; Next then hands
/// out the records in order, and Rewind starts them again.
class TCsvRecordReader {
public:
    /// Reads from `device`, open for reading and seekable (not owned).
    explicit TCsvRecordReader(QIODevice* device);
    ~TCsvRecordReader();
    TCsvRecordReader(const TCsvRecordReader&) = delete;
    TCsvRecordReader& operator=(const TCsvRecordReader&) = delete;

    /// Reads the text through: finds its encoding and refuses a NUL inside the text
    /// (ECsvFileError), a text without lines (EListError), a last record left unbalanced
    /// (ECsvFileError) and a failed read (EInOutError). Each record's bytes are handed to `record`
    /// on the way, if given, taken as UTF-8; the answer says whether that is the text's encoding
    /// (when not, the records read by Next and NextUtf8 have their true text). Leaves the reader rewound.
    bool Check(const std::function<void(QByteArrayView record)>& record = {});
    /// The number of records (known once checked).
    qsizetype RecordCount() const { return recordCount_; }
    /// True when the text is read as UTF-8, else as Windows-1252 (known once checked).
    bool Utf8() const { return utf8_; }
    /// Starts again before the first record.
    void Rewind();
    /// Reads the next record into `record`, reusing its storage; false after the last one.
    bool Next(QString& record);
    /// Reads the next record's bytes as UTF-8 (a Windows-1252 text is converted into a buffer of
    /// the reader's); valid until the next read. False after the last one.
    bool NextUtf8(QByteArrayView& record);
    /// The physical line (from 1) on which the record read last began.
    int RecordLine() const { return recordStart_; }

private:
    struct Line;
    bool nextLine(Line& line);
    bool nextRecord(QByteArrayView& bytes);
    void decode(QByteArrayView bytes, QString& text);
    void fill(qsizetype keepFrom);
    void findTextEnd();
    [[noreturn]] void readFailed() const;

    QIODevice* device_;
    qint64 textEnd_ = 0;   // trailing NULs excluded
    qint64 textStart_ = 0; // after the byte-order marks of a UTF-8 text
    qint64 readAt_ = 0;    // device offset of the next byte to read into the window
    QByteArray window_;
    qsizetype head_ = 0;    // next unread byte of the window
    qsizetype tail_ = 0;    // end of the bytes read into the window
    QByteArray joined_;     // a record of several lines
    std::string converted_; // a Windows-1252 record as UTF-8
    int lineNumber_ = 0;
    int recordStart_ = 0;
    qsizetype recordCount_ = 0;
    bool utf8_ = true;
    bool checked_ = false;
    QStringDecoder utf8Decoder_;
};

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

    /// The physical line (from 1) on which the record at `index` began.
    int RecordLine(qsizetype index) const { return recordLines_.value(index); }

    /// Deletes the record at `index` (with its line number).
    void DeleteRecord(qsizetype index);

private:
    void load(QIODevice* device);

    QString FCRtag;
    QString FSpaceTag;
    QList<int> recordLines_;
};

/// How ImportData writes records into a data set.
enum TImportType {
    itAppend,     ///< every record becomes a new row
    itDataUpdate, ///< records update the rows whose locate field matches; others are skipped
    itDataMerge,  ///< records update the matching rows; others become new rows
};

/// Reads CSV and TAB-separated files into memory tables and data sets, and writes data sets out
/// as comma text. One object serves one task (or, for the business-rules import, several files);
/// it owns its lists and never the data set.
///
/// Maps (ImportMap, ExportMap) are lines "name=index": a field name of the data set (case
/// ignored) and the position of the value within a record, counted from 0 in every map.
class TTextDataIO {
public:
    /// Comma mode, import type itAppend, empty maps.
    TTextDataIO();
    virtual ~TTextDataIO();
    TTextDataIO(const TTextDataIO&) = delete;
    TTextDataIO& operator=(const TTextDataIO&) = delete;

    /// Rebuilds the memory table from the file: an integer field "S1" (row number from 0) and one
    /// field per column, named FieldNamePrefix + position (a memo when any value of the column
    /// runs over lines, else a string sized to its longest value plus 2), then one row per
    /// record that holds values. The first record decides TAB or comma mode (see
    /// ForceCommaMode). A file that does not exist changes nothing, shows nothing and answers
    /// false. Any failure shows "Data import failure!" with its cause, leaves the table without
    /// rows and answers false; true when the file was imported.
    bool ImportUnknownData(TcvProgressMgr* ProgressMgr, TnxMemTable* ImportDataSet,
                           const QString& FieldNamePrefix, const QString& ImportFile);

    /// Reads the file and writes its records into the data set's fields through ImportMap, in the
    /// current splitting mode (the first record is dropped when MapFromFile). Field errors (a
    /// value a field cannot take, an unknown field, a missing position) are collected in
    /// ErrorStrings and skipped; any other error is raised after the data set's controls are
    /// enabled again. A file that does not exist changes nothing.
    void ImportData(TcvProgressMgr* ProgressMgr, TDataSet* ImportDataSet, TImportType ImportType,
                    const QString& ImportFile);

    /// Writes every row of the data set (as filtered) as one comma-text line in the positions of
    /// ExportMap, after a line of upper-cased field names when ExportFieldNames, each line ended
    /// by CR LF, as UTF-8, replacing the file only once it is completely written. The data set's
    /// row and controls are restored afterwards; a failure to write then reaches the caller.
    void ExportData(TDataSet* ExportDataSet, const QString& ExportFile, bool ExportFieldNames);

    /// Empties MapStrings, then adds "name=index" for each field of the data set in field order.
    void LoadMapFromDataSet(QStringList& MapStrings, TDataSet* DataSet);

    /// Builds ImportMap from the file's first non-blank line, split as comma text: "value=i" for
    /// each non-empty value at position i (from 0), and sets MapFromFile. MapStrings is emptied.
    /// A file that does not exist leaves both lists empty.
    void LoadMapFromFile(QStringList& MapStrings, const QString& DataFile);

    /// The import map ("name=index" lines).
    QStringList& ImportMap() { return FImportMap; }
    void SetImportMap(const QStringList& map) { FImportMap = map; }
    /// The export map ("name=index" lines).
    QStringList& ExportMap() { return FExportMap; }
    void SetExportMap(const QStringList& map) { FExportMap = map; }
    /// True when the import map came from the file's first line, which is then not data.
    bool MapFromFile() const { return FMapFromFile; }
    void SetMapFromFile(bool value) { FMapFromFile = value; }
    /// True when the last file ImportUnknownData loaded was split at TABs.
    bool TabDelimited() const { return FTabDelimited; }
    /// The key field of the update and merge import types; empty at first.
    const QString& LocateField() const { return FLocateField; }
    void SetLocateField(const QString& field) { FLocateField = field; }
    /// When true, ImportUnknownData splits at commas whatever the first record holds (readers
    /// whose format is comma-separated throughout); otherwise the first record decides.
    bool ForceCommaMode() const { return forceCommaMode_; }
    void SetForceCommaMode(bool value) { forceCommaMode_ = value; }
    /// The import type of the last import.
    TImportType ImportType() const { return FImportType; }
    /// Field errors met while importing or exporting, each message once, over the object's life.
    const QStringList& ErrorStrings() const { return FErrorStrings; }
    /// The records of the last file read.
    const TCsvFile& Records() const { return *FCsvFile; }

private:
    struct MapEntry;
    struct ColumnShape;

    void AddErrorString(const QString& Error);
    static void CleanStrings(QStringList& InputStrings);

    void setSplitMode(bool tab);
    void splitRecord(const QString& record, QStringList& values) const;
    std::vector<MapEntry> resolveMap(const QStringList& map, TDataSet* dataSet, bool resolveFields) const;
    void writeFields(const std::vector<MapEntry>& entries, QStringList& values);
    void importRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TImportType type);
    void appendRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet);
    void updateRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TImportType type);
    void bulkAppend(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TCsvRecordReader& reader);

    std::unique_ptr<TCsvFile> FCsvFile;
    QString FImportFileName;
    QString FExportFileName;
    QStringList FFileStrings;
    QStringList FRecordStrings;
    TDataSet* FDataSet = nullptr;
    QStringList FImportMap;
    QStringList FExportMap;
    QString FLocateField;
    TImportType FImportType = itAppend;
    QStringList FErrorStrings;
    bool FMapFromFile = false;
    bool FTabDelimited = false;

    TDelimitedTextRules splitRules_;
    bool forceCommaMode_ = false;
    QSet<QString> errorKeys_; // case-folded ErrorStrings, for the once-each rule
};
