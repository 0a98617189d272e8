// The dialect front end: turns SQL as the programs write it into SQL that SQLite runs, at the
// level of tokens, and keeps a map from every byte of the result back to the text as sent so
// that SQLite's error offsets become "Line n Pos m" on the original text.
//
// What it changes: START TRANSACTION and BEGIN become BEGIN IMMEDIATE; CAST(x AS BOOLEAN) and
// CAST(x AS VARCHAR(n)) call the strict and truncating conversions; "LIKE p IGNORE CASE" calls
// the case-insensitive LIKE; INSERT INTO t (cols) (SELECT ...) loses the brackets around the
// SELECT; ORDER BY terms sort text with the locale-aware collation; parameter names are
// folded to capitals (their case does not matter); comments become blanks, every line break
// (CR LF, CR, LF) ending a "--" comment. What it refuses: NUL characters, VACUUM INTO, and a
// plain column beside GROUP BY that is neither grouped nor inside an aggregate.
#pragma once

#include "platform/dbengine/SqlTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace corvane::dbengine {

namespace detail {
class TranslationPass;
}

/// Where a character of a sent text stands: 1-based line and column, lines split at CR LF,
/// CR or LF. Both 0 when unknown.
struct SqlPlace {
    int Line = 0;
    int Pos = 0;
};

/// The place of the character at `index` (0-based, in QString units) of `text`.
SqlPlace PlaceOf(const QString& text, int index);
/// "Line n Pos m: " for that place.
QString PlacePrefix(const QString& text, int index);

/// A text ready for SQLite, made of pieces that come from one or more sent texts ("sources")
/// and of text the engine added.
class TranslatedSql {
public:
    /// One sent text that pieces come from, with the prefix its errors carry ("" or "Filter: ").
    struct Source {
        QString Text;
        QString ErrorPrefix;
    };
    /// Appends text the engine wrote itself (no place in any source).
    void AppendEngineText(const QByteArray& utf8);
    /// Appends another translation, its sources becoming sources of this one.
    void AppendTranslation(const TranslatedSql& other);

    const QByteArray& Utf8() const noexcept { return utf8_; }
    /// The first keyword of each statement (upper case), in order.
    const QStringList& StatementKeywords() const noexcept { return keywords_; }
    /// The parameter names as first written (without ":"), in order of first use, no repeats
    /// (case ignored).
    const QStringList& ParamNames() const noexcept { return params_; }
    /// What the first SELECT's columns are known to be from their text alone: a column that is
    /// a CAST to BOOLEAN, VARCHAR(n) or CLOB (with or without an alias) is Boolean, String of n
    /// or Memo; anything else Unknown. Empty when the select list holds "*".
    struct KindHint {
        FieldKind Kind = FieldKind::Unknown;
        int Size = 0;
    };
    const QVector<KindHint>& ResultHints() const noexcept { return hints_; }

    /// The error prefix for a byte offset of Utf8(): the source's own prefix followed by
    /// "Line n Pos m: ", or "" when the byte comes from engine text or the offset is unknown.
    QString PrefixForOffset(int byteOffset) const;
    /// The prefix for the first token of the sources whose text equals `name` (case ignored),
    /// for errors that SQLite reports without an offset ("no such table: X"). "" if none.
    QString PrefixForName(const QString& name) const;
    /// The sent text that the bytes [from, to) of Utf8() were made from, when they all come
    /// from one source; empty otherwise. Used to name result columns as the program wrote them.
    QString OriginalText(int from, int to) const;
    /// The source holding most of the text (the first one), for messages that need one.
    const QVector<Source>& Sources() const noexcept { return sources_; }

private:
    friend class SqlTranslator;
    friend class detail::TranslationPass;
    struct Segment {
        int OutStart = 0;      // byte offset in utf8_
        int OutLen = 0;        // bytes
        int SourceIndex = -1;  // -1: engine text
        int OrigStart = 0;     // QString index in the source
        bool Verbatim = false; // bytes are the source's own characters (offsets map 1:1)
        int OrigLen = 0;       // characters of the source the segment stands for
    };
    /// Appends the characters [from, to) of source `source`'s text as they stand.
    void appendVerbatim(int source, int from, int to);
    /// Appends text standing for the `origLen` characters of source `source` from `origStart`
    /// (source -1: text of the engine's own).
    void appendReplacement(const char* text, int length, int source, int origStart, int origLen);

    QByteArray utf8_;
    QVector<Segment> segments_;
    QVector<Source> sources_;
    QStringList keywords_;
    QStringList params_;
    QVector<KindHint> hints_;
};

class SqlTranslator {
public:
    /// What is being translated.
    enum class Mode {
        Statements, ///< whole statements (one or several)
        Expression, ///< a condition or expression (filters)
    };
    /// The longest text accepted, in characters.
    static constexpr int MaxTextLength = 16 * 1024 * 1024;

    /// Translates a sent text. Throws EnxDatabaseError (SqlError) with errorPrefix +
    /// "Line n Pos m: " for what it refuses.
    static TranslatedSql Translate(const QString& sql, Mode mode = Mode::Statements,
                                   const QString& errorPrefix = QString());
};

} // namespace corvane::dbengine
