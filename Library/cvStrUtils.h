// Text helpers shared by the programs: name-case capitalisation, removal and replacement of
// characters, padding, splitting a text into quoted words, and a line list that numbers its
// lines and finds text in them. Case changes touch only the ASCII letters; trimming removes
// blanks and control characters.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// The text in name case: "mcdonald" -> "McDonald", "ST. JOHN'S WOOD" -> "St. John's Wood".
QString Capitalize(const QString& text);
/// The text with every occurrence of `remove` deleted, searching again from the start after each
/// removal (so occurrences formed by a removal go too); an empty `remove` removes nothing.
QString DeleteAll(const QString& text, const QString& remove);
/// A non-empty text shorter than `length`, padded with `pad` up to it; otherwise the text.
QString PadString(const QString& text, QChar pad, int length);
/// The text with every `search` character replaced by `replacement`.
QString ReplaceChars(const QString& text, QChar search, QChar replacement);
/// As ReplaceChars, but only between double quotes (each quote switches in and out).
QString ReplaceQuotedChars(const QString& text, QChar search, QChar replacement);
/// The words of the text as a comma list of double-quoted words; a phrase in double quotes is one
/// word, a pair of adjacent double quotes the word UNKNOWN; empty text gives two double quotes.
QString DelimitStr(const QString& text);

/// Trims blanks and control characters at both ends.
QString TrimText(const QString& text);
/// ASCII upper-casing (only a to z change).
QString AsciiUpper(const QString& text);
/// ASCII lower-casing (only A to Z change).
QString AsciiLower(const QString& text);

/// A list of lines that cleans, quotes, numbers and searches itself.
class TSearchStringList : public QStringList {
public:
    TSearchStringList() = default;
    /// Deletes every line that is empty after trimming.
    void CleanStrings();
    /// Replaces each line by DelimitStr of it, dropping lines that become two double quotes.
    void DelimitStrings();
    /// Puts "i:" padded with blanks to `padWidth` in front of line i (counted from 1).
    void AddLineNumbers(int padWidth);
    /// Starts a search for `text` (case of ASCII letters ignored); the first line holding it, -1
    /// when none.
    int FindFirst(const QString& text);
    /// The next line holding the search text after the last one found, -1 when none.
    int FindNext();

private:
    QString FSearchString;
    int FSearchIndex = 0;
};
