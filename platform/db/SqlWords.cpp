#include "platform/db/SqlWords.h"

namespace corvane::db {

bool IsSqlWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

qsizetype SkipQuotedOrComment(QStringView text, qsizetype i) {
    const qsizetype n = text.size();
    const QChar c = text[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        const qsizetype end = text.indexOf(close, i + 1);
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
        qsizetype j = i + 2;
        while (j < n && text[j] != QLatin1Char('\r') && text[j] != QLatin1Char('\n'))
            ++j;
        return j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(QLatin1StringView("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

SqlWords::SqlWords(QStringView text, bool stopAtSemicolon) : text_(text), stopAtSemicolon_(stopAtSemicolon) {}

bool SqlWords::Next(SqlWord& word) {
    const qsizetype n = text_.size();
    while (at_ < n) {
        const qsizetype skipped = SkipQuotedOrComment(text_, at_);
        if (skipped != at_) {
            // A comment keeps two words adjacent; a quoted text stands between them.
            const QChar c = text_[at_];
            if (c != QLatin1Char('-') && c != QLatin1Char('/'))
                afterWord_ = false;
            at_ = skipped;
            continue;
        }
        const QChar c = text_[at_];
        if (IsSqlWordChar(c)) {
            word.Start = at_;
            while (at_ < n && IsSqlWordChar(text_[at_]))
                ++at_;
            word.End = at_;
            word.Depth = depth_;
            word.Qualified = word.Start > 0 && text_[word.Start - 1] == QLatin1Char('.');
            word.FollowsWord = afterWord_;
            afterWord_ = true;
            return true;
        }
        if (c == QLatin1Char('('))
            ++depth_;
        else if (c == QLatin1Char(')'))
            --depth_;
        else if (c == QLatin1Char(';') && depth_ == 0 && stopAtSemicolon_)
            at_ = n;
        if (!c.isSpace())
            afterWord_ = false;
        if (at_ < n)
            ++at_;
    }
    return false;
}

bool SqlWords::Is(const SqlWord& word, QLatin1StringView upper) const {
    if (word.End - word.Start != upper.size())
        return false;
    for (qsizetype k = 0; k < upper.size(); ++k) {
        char16_t c = text_[word.Start + k].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != char16_t(upper[k].unicode()))
            return false;
    }
    return true;
}

qsizetype FindSqlKeyword(QStringView text, QLatin1StringView upper) {
    SqlWords words(text);
    SqlWord word;
    while (words.Next(word))
        if (!word.Qualified && words.Is(word, upper))
            return word.Start;
    return -1;
}

} // namespace corvane::db
