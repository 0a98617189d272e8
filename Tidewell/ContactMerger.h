// The importer's merge of a loaded file into the contact table, kept apart from its window:
// the importer ini file's lists, the map from file columns to contact fields and notes lines,
// the key check, and the import that updates the contact a row's keys are found in, adds a new
// contact for a row without a match and skips a row whose key is blank.
//
// A key value is found in a contact's field only as a whole: no letter or digit may stand
// directly before or after it, except zeros that lead a token of the field (they are stripped
// from the key too). Key lookups go through an index of the tokens of the first key's field, so
// an import costs about one lookup per row, not a walk of the table; the first matching contact
// in table order (the order contacts were added in) wins. The contacts are read once, only the
// fields the import compares or writes. Rows are written in blocks, each block one call to the
// engine inside its own committed transaction; a row that fails is not written, the rows before
// it are, and the import stops with EImportStopped.
#pragma once

#include "platform/db/Engine.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet;
class TField;
class TnxQuery;
class TnxTable;

/// One line of a working list: the name before the first "=" and the value after it.
struct TNameValue {
    QString Name;
    QString Value;
    /// The line as it stands ("name=value", or the text of a line without "=").
    QString Text;
};

/// A working list: lines of names and values, looked up by name ignoring ASCII letter case,
/// the first line of that name winning.
class TNameValueList : public QList<TNameValue> {
public:
    /// Adds name "=" value.
    void Add(const QString& name, const QString& value);
    /// Adds an ini line: split at its first "="; a line without one is all name.
    void AddLine(const QString& line);
    /// The position of the first line of that name; -1 when none.
    qsizetype IndexOfName(const QString& name) const;
    /// The value of the first line of that name; empty when none.
    QString Value(const QString& name) const;
    /// The lines as text.
    QStringList Texts() const;
};

/// The counters of one import run.
struct TImportCounts {
    int Updated = 0;
    int Added = 0;
    int Ignored = 0;
};

/// An import stopped by a row that could not be written; the rows before it are written.
class EImportStopped : public Exception {
public:
    EImportStopped(int dataRow, const QString& reason, TImportCounts counts);
    QString ClassName() const override { return QStringLiteral("EImportStopped"); }
    /// The failing row, counted from 1 over the data rows (the header row not counted).
    int DataRow() const { return dataRow_; }
    const QString& Reason() const { return reason_; }
    const TImportCounts& Counts() const { return counts_; }

private:
    int dataRow_;
    QString reason_;
    TImportCounts counts_;
};

class TContactMerger {
public:
    /// What FindContact found for a row.
    enum TFindResult { frFound, frNotFound, frKeyMissing };

    TContactMerger();
    ~TContactMerger();
    TContactMerger(const TContactMerger&) = delete;
    TContactMerger& operator=(const TContactMerger&) = delete;

    // ---- the importer ini ----------------------------------------------------------------

    /// Takes the importer ini file's text: FSpecIni, then [Keys], [Mappings], [Defaults] and
    /// [Header] copied into their lists.
    void SetSpecification(const QString& text);
    const IniText& SpecIni() const { return FSpecIni; }
    const TNameValueList& Keys() const { return FKeys; }
    const TNameValueList& Mappings() const { return FMappings; }
    const TNameValueList& Defaults() const { return FDefaults; }
    const QStringList& HeaderLines() const { return FHeaderLines; }
    /// [Options] "Sort Compound Field" (false by default).
    bool SortCompoundField() const;

    // ---- the loaded file ------------------------------------------------------------------

    /// Rebuilds FSourceFields and FColumnMap from the header row's values (column i is
    /// headers[i - 1]): the capitalised header, and the target name its [Mappings] line gives.
    void BuildFieldMap(const QStringList& headers);
    /// Reads the header row (the first record) of the loaded memory table (field 0 is the row
    /// number, fields 1..n the columns) and builds the map from it.
    void BuildFieldMap(TDataSet* source);
    const TNameValueList& SourceFields() const { return FSourceFields; }
    const TNameValueList& ColumnMap() const { return FColumnMap; }
    /// The Field List: one line per column, the capitalised header followed by "=".
    QStringList FieldListLines() const;

    // ---- keys -----------------------------------------------------------------------------

    /// Checks the [Keys] lines against the file's headers and the contact fields (exact names,
    /// letter case ignored); FErrorList gets each key line and its error lines. True when there
    /// is at least one key line and no error.
    bool ValidateKeys(const QStringList& contactFieldNames);
    const QStringList& ErrorList() const { return FErrorList; }
    /// The message shown for invalid keys.
    QString KeyErrorMessage(const QString& specificationPath, const QString& specificationCaption) const;

    // ---- the import -----------------------------------------------------------------------

    /// Merges the data rows of `source` (the memory table; its first row is the header row)
    /// into `contacts` (table Contact, open in the order contacts were added, unfiltered; it is
    /// open again afterwards, showing what was written). `maxIdentQuery` runs the highest-Ident
    /// query. `progress` is called once per data row. The keys must have been validated.
    /// Throws EImportStopped when a row fails (that row cancelled, the earlier ones written).
    TImportCounts Import(TDataSet* source, TnxTable* contacts, TnxQuery* maxIdentQuery,
                         const std::function<void()>& progress = {});

    /// The highest Ident of Contact (0 for an empty table), by the index on Ident.
    static qint64 GetMaxIdent(TnxQuery* query);

    /// The summary box's text.
    static QString SummaryText(const TImportCounts& counts);
    /// The text for an import stopped by a failing row.
    static QString StoppedText(const EImportStopped& stop);

    /// A text that is empty or holds a comma or a blank, in double quotes (inner quotes kept
    /// as they are); any other text unchanged.
    static QString QuoteIfNeeded(const QString& text);
    /// The text trimmed, without its leading zeros ("007 5" gives "7 5"; zeros only give "").
    static QString StripLeadingZeros(const QString& text);
    /// True when `key` (upper-cased, without leading zeros, not empty) stands in `fieldText`
    /// (upper-cased) with no letter or digit directly before or after it; zeros leading a
    /// token of the field count as part of the boundary.
    static bool KeyMatches(const QString& fieldText, const QString& key);

    /// The most rows and about the most bytes of values per committed block of an import.
    static constexpr int BlockRows = 5000;
    static constexpr qint64 BlockBytes = 8 * 1024 * 1024;

private:
    struct KeyColumn {
        QString Target; ///< contact field
        int Column = 0; ///< memory-table field
        int ContactField = -1;
    };
    struct ColumnTarget {
        QString Name;
        int Column = 0;
        TField* Field = nullptr; ///< the contact field written, or nullptr for a notes line
        bool Skipped = false;    ///< SeqNo and Internal_Tag are never written
    };
    /// A contact as this import sees it: as the table held it, with what the import wrote.
    struct KnownContact {
        corvane::db::RowKey Key = 0; ///< 0 while its insert waits in the open block
        int TableRow = -1;           ///< its row as the contacts were read; -1 for a contact the import added
        QStringList KeyTexts;        ///< upper-cased text of each key field
        std::vector<std::pair<int, QVariant>> Written; ///< the fields this import wrote, last values
        /// The value this import wrote into a field, or nullptr.
        const QVariant* WrittenValue(int field) const;
    };
    /// A write waiting in the open block, with what is needed to report it when it fails.
    struct PendingWrite {
        int DataRow = 0;
        TImportCounts Before; ///< the counts before its row
        int Contact = -1;     ///< index in known_
    };
    /// The field values one row writes, in field order.
    struct RowValues {
        std::vector<QVariant> Values;
        std::vector<char> Given;
        void Reset(int fields);
        void Set(int field, const QVariant& value);
        const QVariant* Find(int field) const;
        QVector<corvane::db::FieldValue> Written() const;
        /// The values of a change to `contact`: the fields given whose value differs from the
        /// one the contact holds (as `read` held it, field f in column readColumn[f], or as this
        /// import wrote it).
        QVector<corvane::db::FieldValue> Changed(const KnownContact& contact, const TDataSet* read,
                                                 const std::vector<int>& readColumn) const;
        /// The values of a new row: the fields given, and NULL for the others of `fields`
        /// that have no default (a field with one is listed as -1 - field), so that new rows
        /// name the same fields.
        QVector<corvane::db::FieldValue> Written(const std::vector<int>& fields) const;
    };

    void prepareImport(TDataSet* source, TnxTable* contacts);
    /// Every contact as the table holds it now, in table order (the key fields, the fields the
    /// import may write, and the notes), and the index of the first key's tokens over them.
    void readContacts();
    TFindResult FindContact(TDataSet* source, int row, int& contactRow);
    /// Writes the row's fields and notes lines into `values` over the contact's notes `notes`.
    void UpdateCompound(TDataSet* source, int row, const QString& notes, RowValues& values);
    void applyDefaults(RowValues& values) const;
    /// Records what a row writes into the contact (key texts, notes, highest Ident): `written`,
    /// the fields the row changes or, for a new contact, gives it.
    void rememberWritten(int contact, const QVector<corvane::db::FieldValue>& written);
    const QString& keyText(int contact, int key) const;
    QString notesOf(int contact) const;
    void indexContact(int contact);
    void addToken(const QString& token, int contact);
    /// Starts a block's transaction. True when another session changed the contact database
    /// since the contacts were read: they are read again, so no one's change is written over
    /// from an older copy (indexes into the contacts found before are then stale).
    bool openBlock(TnxQuery* maxIdentQuery);
    /// Writes the open block in one call and commits it. When one of its rows fails, the block
    /// is rolled back and written again row by row up to that row, whose failure stops the
    /// import with the rows before it committed.
    void commitBlock();

    IniText FSpecIni;
    TNameValueList FSourceFields;
    TNameValueList FColumnMap;
    TNameValueList FKeys;
    TNameValueList FMappings;
    TNameValueList FDefaults;
    QStringList FHeaderLines;
    QStringList FErrorList;
    TNameValueList FKeyMatch;
    QStringList FCompoundLines;
    QString splitNotes_;     ///< the notes text last split into lines
    QStringList splitLines_; ///< its lines

    // Set up for one import run.
    TnxTable* contacts_ = nullptr;
    /// The contact table as the import writes it: a cursor that holds no row, so that no
    /// statement of the import has rows of it to read first.
    std::unique_ptr<TnxTable> writer_;
    /// The contacts as the import read them (readColumn_[field]: the column of a field, or -1).
    std::unique_ptr<TnxQuery> reader_;
    std::vector<int> readColumn_;
    std::vector<KeyColumn> keyColumns_;
    std::vector<ColumnTarget> targets_;
    std::vector<std::pair<int, QVariant>> defaults_; ///< [Defaults] lines the fields take
    int identField_ = -1;
    int userTagField_ = -1;
    int notesField_ = -1;
    std::vector<int> insertFields_;   ///< the fields a new contact may be given (RowValues::Written)
    std::vector<KnownContact> known_; ///< every contact, in table order
    QHash<QString, std::vector<int>> tokenIndex_; ///< first key's field tokens -> contacts
    bool sortCompound_ = false;
    qint64 maxIdent_ = 0;
    qint64 dataVersion_ = -1; ///< the contact database's change count when the contacts were read
    bool blockOpen_ = false;
    QVector<corvane::db::RowWrite> blockWrites_;
    std::vector<PendingWrite> blockRows_;
    qint64 blockBytes_ = 0;
};
