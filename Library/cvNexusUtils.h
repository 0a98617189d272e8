// An ini document kept in memory (the platform's in-memory ini) and the database-held ini: an
// ini document whose text lives in one memo field of the first row of a table, so that every
// user of a database shares it.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TnxTable;

/// An ini document in memory: sections of keys and values in the order they were added;
/// names compared without regard to case unless CaseSensitive.
class TMemIniFile {
public:
    TMemIniFile() = default;
    virtual ~TMemIniFile() = default;

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    /// The value as an integer (decimal or "0x" hexadecimal); the default when missing or not a number.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    /// The value read as an integer, non-zero true; written as "1" or "0".
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    /// The key names of a section, in order.
    QStringList ReadSection(const QString& section) const;
    /// The section names, in order.
    QStringList ReadSections() const;
    /// The "name=value" lines of a section.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    /// Removes every section.
    void Clear() {
        sections_.clear();
        modified_ = true;
    }

    /// True once the document was changed in memory (a write, erase or delete) since it was
    /// last replaced by SetStrings or stored; a caller that writes the document back to a
    /// shared place saves only when this is set, so that it never puts stale values over
    /// another user's change.
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    /// The document as lines: "[section]", its "name=value" lines, then an empty line.
    QStringList GetStrings() const;
    /// Replaces the document by the lines: trimmed, empty lines and lines starting with ";"
    /// dropped, "[name]" opens a section, blanks around the first "=" removed; lines before
    /// the first section are ignored. Clears Modified().
    void SetStrings(const QStringList& lines);

private:
    struct Entry {
        QString name;
        QString value;
        bool hasValue = true;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    bool same(const QString& a, const QString& b) const;
    const Section* find(const QString& section) const;
    Section* find(const QString& section);
    std::vector<Section> sections_;
    bool caseSensitive_ = false;
    bool modified_ = false;
};

/// The database-held ini over a table's first row and a memo field of it.
class TNetworkIni : public TMemIniFile {
public:
    /// The empty document bound to `dataset` (not owned) and its memo field `fieldName`.
    TNetworkIni(TnxTable* dataset, const QString& fieldName);
    ~TNetworkIni() override;

    /// Replaces the document by the text stored in the table and closes the table (Modified()
    /// then reads false). When the
    /// table cannot be opened within the tries, the document stays as it was, the failure is
    /// logged and the answer is false. A missing field raises the data layer's error.
    bool LoadIniData();
    /// Writes the whole document into the table's first row (making the row when the table has
    /// none) and closes the table. When the table cannot be opened within the tries nothing is
    /// written, the failure is logged and the answer is false: a setting that was not stored
    /// must not look stored. A row that cannot be written raises the data layer's error.
    /// A successful save clears Modified().
    bool SaveIniData();

    /// The table and memo field the text is kept in.
    TnxTable* Dataset() const { return FDataset; }
    const QString& FieldName() const { return FFieldName; }

    /// Tries to open the table (60) and the wait before each (100 ms): about 6 seconds in all.
    int MaxTries = 60;
    int RetryWaitMs = 100;

private:
    bool openWithRetries();

    TnxTable* FDataset;
    QString FFieldName;
};
