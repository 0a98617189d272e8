// Ini text as the suite's hand-written files hold it (deployment settings, business-rules
// files, importer definition files): lines trimmed; empty lines and lines beginning with ";"
// dropped; "[name]" opens a section; the blanks around the first "=" removed; section and key
// names compared without regard to case; booleans read as integers, non-zero true.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

/// An ini document read from text. Sections and keys keep the order of first appearance and
/// the spelling they first had; a repeated key keeps its first place and takes the last value.
/// The lines of a section as parsed are kept too, for sections whose every line counts (a
/// section named twice has its lines appended to the first).
class IniText {
public:
    /// Parses text (already decoded). Lines before the first section belong to section "".
    static IniText Parse(const QString& text);

    /// True when the section exists (case ignored).
    bool HasSection(const QString& section) const;
    /// The section names in order.
    QStringList Sections() const;
    /// The key names of a section in order (empty for a missing section).
    QStringList Keys(const QString& section) const;
    /// True when the key exists in the section.
    bool HasKey(const QString& section, const QString& key) const;
    /// The value of a key, `fallback` when missing.
    QString ReadString(const QString& section, const QString& key, const QString& fallback = QString()) const;
    /// The value read as an integer, `fallback` when missing or not a number.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    /// The value read as an integer, non-zero true; `fallback` when missing or not a number.
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;

    /// The lines of a section as Parse read them, in order: trimmed, with the blanks around the
    /// first "=" removed; repeated keys and lines without "=" included. Empty for a missing section.
    QStringList SectionLines(const QString& section) const;

    /// Sets a value, adding the section and key at the end when missing.
    void WriteString(const QString& section, const QString& key, const QString& value);
    /// The document as text, "[name]" lines, "key=value" lines, an empty line after each section.
    QString ToText() const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, size_t> index; ///< entry position by case-folded key
        QStringList lines;            ///< the lines as parsed
    };
    const Section* find(const QString& section) const;
    Section& findOrAdd(const QString& section);
    const Entry* findEntry(const QString& section, const QString& key) const;
    std::vector<Section> sections_;
    QHash<QString, size_t> sectionIndex_; ///< section position by case-folded name
};
