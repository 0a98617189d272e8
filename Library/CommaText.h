// Comma text: the one rule by which the suite writes and splits delimited lines - log lines,
// string lists kept in the settings store, and the records of CSV files.
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <string>
#include <vector>

/// How a delimited text is split and joined.
struct TDelimitedTextRules {
    /// The character between items.
    QChar Delimiter{u','};
    /// The character that encloses an item holding separators; doubled inside such an item.
    QChar QuoteChar{u'"'};
    /// True: only the delimiter separates items, nothing is skipped (the TAB-separated form).
    /// False: control characters (and blanks, see BlanksSeparate) also end an unquoted item and
    /// are skipped before and after every item.
    bool StrictDelimiter = false;
    /// With StrictDelimiter false: whether a blank separates like a control character. The CSV
    /// reader turns this off, since blanks inside its unquoted values belong to the value.
    bool BlanksSeparate = true;
};

/// Splits a delimited text into items, appending them to `items`:
/// - without StrictDelimiter, separator characters before an item are skipped, an unquoted item
///   ends at the delimiter or at a separator character, separators after an item are skipped and a
///   delimiter that is the text's last character adds a final empty item;
/// - with StrictDelimiter nothing is skipped, an unquoted item runs to the next delimiter, and a
///   delimiter at the very end adds a final empty item;
/// - in both, an item that begins with the quote character runs to the next quote character that
///   is not doubled (each doubled quote stands for one); a quoted item that is never closed is the
///   rest of the text less its last character; any other character after an item begins the next
///   item. An empty text gives no items. A NUL character ends the text.
void SplitDelimitedText(QStringView text, const TDelimitedTextRules& rules, QStringList& items);

/// Splits delimited texts as SplitDelimitedText does, into storage kept from one text to the
/// next: an item is a view of the text's own characters, or, when it was quoted, of a buffer of
/// the splitter's. Splitting many records so allocates only while they grow. The items stay
/// valid until the next Split and while the text lives.
class TDelimitedSplitter {
public:
    void Split(QStringView text, const TDelimitedTextRules& rules);
    qsizetype size() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    QStringView operator[](qsizetype i) const { return items_[std::size_t(i)]; }

private:
    std::vector<QStringView> items_;
    std::vector<QString> quoted_; // one buffer per quoted item of a record, reused
};

/// Splits the bytes of a text as TDelimitedSplitter splits the text, for rules whose delimiter and
/// quote character are ASCII: in UTF-8 (or any encoding that keeps ASCII characters as single
/// bytes of their own) the items are the bytes of the text's items. An item is a view of the
/// text's bytes or of a buffer of the splitter's, valid until the next Split.
class TDelimitedByteSplitter {
public:
    void Split(QByteArrayView text, const TDelimitedTextRules& rules);
    qsizetype size() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    QByteArrayView operator[](qsizetype i) const { return items_[std::size_t(i)]; }

private:
    std::vector<QByteArrayView> items_;
    std::deque<std::string> quoted_; // one buffer per quoted item of a record; never moved
};

/// The items of a delimited text (see the overload above).
QStringList SplitDelimitedText(QStringView text, const TDelimitedTextRules& rules = {});

/// True when an item must be written between quote characters: it holds a character at or below
/// the blank, the quote character or the delimiter.
bool ItemNeedsQuotes(QStringView item, const TDelimitedTextRules& rules = {});

/// Appends the items joined by the delimiter to `line`. An item that needs quotes (see
/// ItemNeedsQuotes) is enclosed in quote characters with every quote inside doubled; every other
/// item, the empty one included, stands as it is. A list of exactly one empty item is written as
/// two quote characters, so that it reads back as one item.
void AppendDelimitedText(QString& line, const QStringList& items, const TDelimitedTextRules& rules = {});

/// The items joined as delimited text (see AppendDelimitedText).
QString JoinDelimitedText(const QStringList& items, const TDelimitedTextRules& rules = {});

/// The comma text of the items: comma delimiter, double quote.
inline QString CommaText(const QStringList& items) {
    return JoinDelimitedText(items);
}

/// The items of a comma text: comma delimiter, double quote, blanks and control characters also
/// separating.
inline QStringList SplitCommaText(QStringView text) {
    return SplitDelimitedText(text);
}
