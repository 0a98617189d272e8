/*
 * ASCII-only text helpers and a searchable line list. Each helper works on a copy: case changes
 * and trimming go character by character, and Capitalize and DelimitStr are built from them.
 * TSearchStringList keeps the upper-cased search text and the index after the last hit, so
 * FindFirst sets the state that FindNext continues from.
 */
#include "Library/cvStrUtils.h"

namespace {

// ASCII upper and lower case letters are 32 code points apart; any other character is returned
// unchanged.
QChar upper(QChar c) {
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}
QChar lower(QChar c) {
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}
// Any code point up to the blank counts, so tabs and line breaks are trimmed but non-ASCII spaces
// are kept.
bool trimmable(QChar c) {
    return c.unicode() <= ' ';
}

} // namespace

QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = upper(c);
    return out;
}

QString AsciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = lower(c);
    return out;
}

QString TrimText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmable(text[begin]))
        ++begin;
    while (end > begin && trimmable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

static QString trimLeft(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && trimmable(text[begin]))
        ++begin;
    return text.mid(begin);
}

QString Capitalize(const QString& text) {
    if (text.isEmpty())
        return QString();
    QString s = AsciiLower(text);
    const qsizetype n = s.size();
    // The letter after "mc" is raised first, e.g. "mcdonald" becomes "mcDonald", and then the
    // first letter gives "McDonald".
    if (n >= 3)
        for (qsizetype i = 0; i + 2 < n; ++i)
            if (s[i] == u'm' && s[i + 1] == u'c')
                s[i + 2] = upper(s[i + 2]);
    s[0] = upper(s[0]);
    static const QString openers = QStringLiteral("\n\r '(-./[_{");
    for (qsizetype i = 1; i < n; ++i)
        if (openers.contains(s[i - 1]))
            s[i] = upper(s[i]);
    // The opener rule raises a letter after an apostrophe, so "john's wood" becomes "John'S Wood";
    // this turns it back into "John's Wood", both mid-text and at the end.
    s.replace(QStringLiteral("'S "), QStringLiteral("'s "));
    if (s.endsWith(QStringLiteral("'S")))
        s[n - 1] = u's';
    return s;
}

QString DeleteAll(const QString& text, const QString& remove) {
    if (text.isEmpty())
        return QString();
    if (remove.isEmpty())
        return text;
    QString s = text;
    // Searching again from the start removes pairs formed by a removal, e.g. "aabb" without "ab"
    // becomes "ab" and then "".
    for (qsizetype at = s.indexOf(remove); at >= 0; at = s.indexOf(remove))
        s.remove(at, remove.size());
    return s;
}

QString PadString(const QString& text, QChar pad, int length) {
    if (text.isEmpty() || text.size() >= length)
        return text;
    return text + QString(length - text.size(), pad);
}

QString ReplaceChars(const QString& text, QChar search, QChar replacement) {
    QString s = text;
    s.replace(search, replacement);
    return s;
}

QString ReplaceQuotedChars(const QString& text, QChar search, QChar replacement) {
    QString s = text;
    bool inside = false;
    for (QChar& c : s) {
        if (c == u'"')
            inside = !inside;
        else if (inside && c == search)
            c = replacement;
    }
    return s;
}

QString DelimitStr(const QString& text) {
    QString s = TrimText(text);
    s.replace(u'\t', u' ');
    const bool quoted = s.contains(u'"');
    if (quoted) {
        s.replace(QStringLiteral("\"\""), QStringLiteral("\"UNKNOWN\""));
        // Blanks inside quotes become NUL so that the split loop keeps the phrase whole; they are
        // turned back into blanks at the end. For example, a "b c" gives "a","b c".
        s = ReplaceQuotedChars(s, u' ', QChar(0));
        s.remove(u'"');
    }
    QString out;
    for (qsizetype blank = s.indexOf(u' '); blank >= 0; blank = s.indexOf(u' ')) {
        out += u'"' + s.left(blank) + QStringLiteral("\",");
        // Dropping the following blanks keeps a run of blanks from making empty words.
        s = trimLeft(s.mid(blank + 1));
    }
    out += u'"' + s + u'"';
    if (quoted)
        out.replace(QChar(0), u' ');
    return out;
}

void TSearchStringList::CleanStrings() {
    removeIf([](const QString& line) { return TrimText(line).isEmpty(); });
}

void TSearchStringList::DelimitStrings() {
    QStringList kept;
    for (const QString& line : std::as_const(*this)) {
        const QString words = DelimitStr(line);
        if (words != QStringLiteral("\"\""))
            kept << words;
    }
    QStringList::operator=(kept);
}

void TSearchStringList::AddLineNumbers(int padWidth) {
    for (qsizetype i = 0; i < size(); ++i)
        (*this)[i] = PadString(QString::number(i + 1) + u':', u' ', padWidth) + at(i);
}

int TSearchStringList::FindFirst(const QString& text) {
    FSearchString = AsciiUpper(text);
    FSearchIndex = 0;
    return FindNext();
}

int TSearchStringList::FindNext() {
    for (qsizetype i = FSearchIndex; i < size(); ++i)
        if (AsciiUpper(at(i)).contains(FSearchString)) {
            // The next search starts one line after this hit.
            FSearchIndex = int(i) + 1;
            return int(i);
        }
    return -1;
}
