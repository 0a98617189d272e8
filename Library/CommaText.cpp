#include "Library/CommaText.h"

#include <cstring>

namespace {

// The splitting works alike on UTF-16 text and on bytes of UTF-8 (or another encoding in which
// ASCII characters are single bytes that no other character holds): every character the rules
// look at is ASCII, so the items of a text's bytes are the bytes of the text's items.
inline char16_t unitOf(QChar c) {
    return c.unicode();
}
inline char16_t unitOf(char c) {
    return static_cast<unsigned char>(c);
}

inline void appendRun(QString& item, QStringView text, qsizetype from, qsizetype n) {
    item.append(text.mid(from, n));
}
inline void appendRun(std::string& item, QByteArrayView text, qsizetype from, qsizetype n) {
    item.append(text.data() + from, std::size_t(n));
}
inline void appendUnit(QString& item, char16_t c) {
    item.append(QChar(c));
}
inline void appendUnit(std::string& item, char16_t c) {
    item.push_back(char(c));
}

// Drops the last character, a surrogate pair or a UTF-8 sequence whole.
void chopCharacter(QString& item) {
    const qsizetype n = item.size();
    item.chop(n >= 2 && item[n - 1].isLowSurrogate() && item[n - 2].isHighSurrogate() ? 2 : 1);
}
void chopCharacter(std::string& item) {
    std::size_t n = item.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(item[n]) & 0xC0) == 0x80)
        --n;
    item.resize(n);
}

/// Whether `c` is skipped between items and ends an unquoted item (non-strict splitting only).
inline bool isSeparator(char16_t u, bool blanksSeparate) {
    return u >= 1 && (u < 32 || (u == 32 && blanksSeparate));
}

/// Reads the quoted item that begins at text[i] (the opening quote) into `item` and leaves `i`
/// just past its closing quote, or at the end of the text when it is never closed.
template <typename View, typename Buffer>
void readQuotedItem(View text, qsizetype& i, char16_t quote, Buffer& item) {
    const qsizetype n = text.size();
    item.resize(0); // keeps the buffer for the next record
    ++i;
    qsizetype runStart = i;
    while (i < n) {
        const char16_t c = unitOf(text[i]);
        if (c == quote) {
            appendRun(item, text, runStart, i - runStart);
            if (i + 1 < n && unitOf(text[i + 1]) == quote) {
                appendUnit(item, quote);
                i += 2;
                runStart = i;
                continue;
            }
            ++i;
            return;
        }
        if (c == 0)
            break;
        ++i;
    }
    // Never closed: the rest of the text, less its last character.
    appendRun(item, text, runStart, i - runStart);
    if (item.size() > 0)
        chopCharacter(item);
}

template <typename View, typename Buffers, typename Items>
void splitItems(View text, const TDelimitedTextRules& rules, Items& items, Buffers& quoted) {
    items.clear();
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (unitOf(text[at]) == 0) {
            text = text.first(at); // a NUL ends the text
            break;
        }
    }
    const qsizetype n = text.size();
    const bool strict = rules.StrictDelimiter;
    const bool blanks = rules.BlanksSeparate;
    const char16_t delimiter = rules.Delimiter.unicode();
    const char16_t quote = rules.QuoteChar.unicode();
    std::size_t quotedCount = 0;
    qsizetype i = 0;
    auto skipSeparators = [&] {
        if (!strict)
            while (i < n && isSeparator(unitOf(text[i]), blanks))
                ++i;
    };
    skipSeparators();
    while (i < n) {
        if (unitOf(text[i]) == quote) {
            if (quoted.size() <= quotedCount)
                quoted.emplace_back();
            auto& item = quoted[quotedCount++];
            readQuotedItem(text, i, quote, item);
            items.push_back(View(item.data(), qsizetype(item.size())));
        } else {
            const qsizetype start = i;
            if (strict) {
                while (i < n && unitOf(text[i]) != delimiter)
                    ++i;
            } else {
                while (i < n && unitOf(text[i]) != delimiter && !isSeparator(unitOf(text[i]), blanks))
                    ++i;
            }
            items.push_back(text.sliced(start, i - start));
        }
        skipSeparators();
        if (i < n && unitOf(text[i]) == delimiter) {
            if (i == n - 1)
                items.push_back(View());
            ++i;
            skipSeparators();
        }
    }
}

} // namespace

void TDelimitedSplitter::Split(QStringView text, const TDelimitedTextRules& rules) {
    splitItems(text, rules, items_, quoted_);
}

void TDelimitedByteSplitter::Split(QByteArrayView text, const TDelimitedTextRules& rules) {
    Q_ASSERT(rules.Delimiter.unicode() < 0x80 && rules.QuoteChar.unicode() < 0x80);
    splitItems(text, rules, items_, quoted_);
}

void SplitDelimitedText(QStringView text, const TDelimitedTextRules& rules, QStringList& items) {
    TDelimitedSplitter splitter;
    splitter.Split(text, rules);
    items.reserve(items.size() + splitter.size());
    for (qsizetype i = 0; i < splitter.size(); ++i)
        items.append(splitter[i].toString());
}

QStringList SplitDelimitedText(QStringView text, const TDelimitedTextRules& rules) {
    QStringList items;
    SplitDelimitedText(text, rules, items);
    return items;
}

bool ItemNeedsQuotes(QStringView item, const TDelimitedTextRules& rules) {
    for (QChar c : item)
        if (c.unicode() <= 32 || c == rules.QuoteChar || c == rules.Delimiter)
            return true;
    return false;
}

void AppendDelimitedText(QString& line, const QStringList& items, const TDelimitedTextRules& rules) {
    const QChar quote = rules.QuoteChar;
    if (items.size() == 1 && items.front().isEmpty()) {
        line.append(quote);
        line.append(quote);
        return;
    }
    bool first = true;
    for (const QString& item : items) {
        if (!first)
            line.append(rules.Delimiter);
        first = false;
        if (!ItemNeedsQuotes(item, rules)) {
            line.append(item);
            continue;
        }
        line.append(quote);
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < item.size(); ++i) {
            if (item[i] == quote) {
                line.append(QStringView(item).mid(runStart, i + 1 - runStart));
                line.append(quote);
                runStart = i + 1;
            }
        }
        line.append(QStringView(item).mid(runStart));
        line.append(quote);
    }
}

QString JoinDelimitedText(const QStringList& items, const TDelimitedTextRules& rules) {
    QString line;
    AppendDelimitedText(line, items, rules);
    return line;
}
