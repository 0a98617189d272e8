#include "Library/CommaText.h"

namespace {

/// Whether `c` is skipped between items and ends an unquoted item (non-strict splitting only).
inline bool isSeparator(QChar c, bool blanksSeparate) {
    const char16_t u = c.unicode();
    return u >= 1 && (u < 32 || (u == 32 && blanksSeparate));
}

/// Reads the quoted item that begins at text[i] (the opening quote) into `item` and leaves `i`
/// just past its closing quote, or at the end of the text when it is never closed.
void readQuotedItem(QStringView text, qsizetype& i, QChar quote, QString& item) {
    const qsizetype n = text.size();
    item.resize(0); // keeps the buffer for the next record
    ++i;
    qsizetype runStart = i;
    while (i < n) {
        const QChar c = text[i];
        if (c == quote) {
            item.append(text.mid(runStart, i - runStart));
            if (i + 1 < n && text[i + 1] == quote) {
                item.append(quote);
                i += 2;
                runStart = i;
                continue;
            }
            ++i;
            return;
        }
        if (c.unicode() == 0)
            break;
        ++i;
    }
    // Never closed: the rest of the text, less its last character.
    item.append(text.mid(runStart, i - runStart));
    if (!item.isEmpty())
        item.chop(1);
}

} // namespace

void TDelimitedSplitter::Split(QStringView text, const TDelimitedTextRules& rules) {
    items_.clear();
    const qsizetype nulAt = text.indexOf(QChar(0));
    if (nulAt >= 0)
        text = text.left(nulAt);
    const qsizetype n = text.size();
    const bool strict = rules.StrictDelimiter;
    const bool blanks = rules.BlanksSeparate;
    const QChar delimiter = rules.Delimiter;
    const QChar quote = rules.QuoteChar;
    std::size_t quotedCount = 0;
    qsizetype i = 0;
    auto skipSeparators = [&] {
        if (!strict)
            while (i < n && isSeparator(text[i], blanks))
                ++i;
    };
    skipSeparators();
    while (i < n) {
        if (text[i] == quote) {
            if (quoted_.size() <= quotedCount)
                quoted_.emplace_back();
            QString& item = quoted_[quotedCount++];
            readQuotedItem(text, i, quote, item);
            items_.push_back(QStringView(item));
        } else {
            const qsizetype start = i;
            if (strict) {
                while (i < n && text[i] != delimiter)
                    ++i;
            } else {
                while (i < n && text[i] != delimiter && !isSeparator(text[i], blanks))
                    ++i;
            }
            items_.push_back(text.mid(start, i - start));
        }
        skipSeparators();
        if (i < n && text[i] == delimiter) {
            if (i == n - 1)
                items_.push_back(QStringView());
            ++i;
            skipSeparators();
        }
    }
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
