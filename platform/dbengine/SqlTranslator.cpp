#include "platform/dbengine/SqlTranslator.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace corvane::dbengine {

SqlPlace PlaceOf(const QString& text, int index) {
    SqlPlace place{1, 1};
    const int end = std::min<int>(index, text.size());
    int lineStart = 0;
    for (int i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                if (i + 1 >= end) { // the index points at the LF of a CR LF: still the CR's line
                    break;
                }
                ++i;
            }
            ++place.Line;
            lineStart = i + 1;
        } else if (c == QLatin1Char('\n')) {
            ++place.Line;
            lineStart = i + 1;
        }
    }
    // Columns count characters, a surrogate pair being one.
    int pos = 1;
    for (int i = lineStart; i < end; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > lineStart && text.at(i - 1).isHighSurrogate())) {
            ++pos;
        }
    }
    place.Pos = pos;
    return place;
}

QString PlacePrefix(const QString& text, int index) {
    const SqlPlace p = PlaceOf(text, index);
    return QStringLiteral("Line %1 Pos %2: ").arg(p.Line).arg(p.Pos);
}

// ---- TranslatedSql ------------------------------------------------------------------------

void TranslatedSql::append(const QByteArray& bytes, int source, int origStart, bool verbatim, int origLen) {
    if (bytes.isEmpty()) {
        return;
    }
    Segment s;
    s.OutStart = utf8_.size();
    s.OutLen = bytes.size();
    s.SourceIndex = source;
    s.OrigStart = origStart;
    s.OrigLen = verbatim ? QString::fromUtf8(bytes).size() : origLen;
    s.Verbatim = verbatim;
    utf8_ += bytes;
    segments_.push_back(s);
}

void TranslatedSql::AppendEngineText(const QByteArray& utf8) {
    append(utf8, -1, 0, false);
}

void TranslatedSql::AppendTranslation(const TranslatedSql& other) {
    const int base = utf8_.size();
    const int sourceBase = sources_.size();
    sources_ += other.sources_;
    utf8_ += other.utf8_;
    for (Segment s : other.segments_) {
        s.OutStart += base;
        if (s.SourceIndex >= 0) {
            s.SourceIndex += sourceBase;
        }
        segments_.push_back(s);
    }
    for (NamedToken n : other.names_) {
        n.SourceIndex += sourceBase;
        names_.push_back(n);
    }
    if (hints_.isEmpty()) {
        hints_ = other.hints_;
    }
    keywords_ += other.keywords_;
    for (const QString& p : other.params_) {
        if (!params_.contains(p, Qt::CaseInsensitive)) {
            params_.push_back(p);
        }
    }
}

QString TranslatedSql::PrefixForOffset(int byteOffset) const {
    if (byteOffset < 0 || segments_.isEmpty()) {
        return QString();
    }
    // The segment holding the byte; an offset at the very end belongs to the last segment.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), byteOffset,
                               [](int off, const Segment& s) { return off < s.OutStart; });
    if (it == segments_.begin()) {
        return QString();
    }
    --it;
    const Segment& s = *it;
    if (s.SourceIndex < 0) {
        // Engine text: an offset just past it belongs to the source text that follows.
        const auto next = it + 1;
        if (next != segments_.end() && next->SourceIndex >= 0 && byteOffset == next->OutStart) {
            const Source& src = sources_.at(next->SourceIndex);
            return src.ErrorPrefix + PlacePrefix(src.Text, next->OrigStart);
        }
        return QString();
    }
    const Source& src = sources_.at(s.SourceIndex);
    int orig = s.OrigStart;
    if (s.Verbatim) {
        const int within = std::min(byteOffset - s.OutStart, s.OutLen);
        orig += QString::fromUtf8(utf8_.constData() + s.OutStart, within).size();
    }
    return src.ErrorPrefix + PlacePrefix(src.Text, orig);
}

QString TranslatedSql::OriginalText(int from, int to) const {
    if (from < 0 || to <= from || to > utf8_.size()) {
        return QString();
    }
    auto find = [&](int off) {
        auto it = std::upper_bound(segments_.begin(), segments_.end(), off,
                                   [](int o, const Segment& s) { return o < s.OutStart; });
        return it == segments_.begin() ? segments_.end() : it - 1;
    };
    const auto a = find(from);
    const auto b = find(to - 1);
    if (a == segments_.end() || b == segments_.end() || a->SourceIndex < 0 ||
        a->SourceIndex != b->SourceIndex) {
        return QString();
    }
    int start = a->OrigStart;
    if (a->Verbatim) {
        start += QString::fromUtf8(utf8_.constData() + a->OutStart, from - a->OutStart).size();
    }
    int end = b->OrigStart + b->OrigLen;
    if (b->Verbatim) {
        end = b->OrigStart + QString::fromUtf8(utf8_.constData() + b->OutStart, to - b->OutStart).size();
    }
    // Tokens dropped after the last kept one (")" of a CAST) belong to the expression too.
    const QString& text = sources_.at(a->SourceIndex).Text;
    if (end <= start || end > text.size()) {
        return QString();
    }
    return text.mid(start, end - start);
}

QString TranslatedSql::PrefixForName(const QString& name) const {
    const QString wanted = name.toLower();
    for (const NamedToken& n : names_) {
        if (n.Name == wanted) {
            const Source& src = sources_.at(n.SourceIndex);
            return src.ErrorPrefix + PlacePrefix(src.Text, n.OrigStart);
        }
    }
    return QString();
}

// ---- tokens -------------------------------------------------------------------------------

namespace {

enum class Tok { Space, Comment, String, QuotedId, Word, Number, Param, Punct, Blob };

struct Token {
    Tok Kind;
    int Start;
    int Len;
    QString Upper; // words: upper case; punctuation: the text
};

bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

[[noreturn]] void fail(const QString& text, int index, const QString& prefix, const QString& message) {
    throw EnxDatabaseError(prefix + PlacePrefix(text, index) + message, nxErrorCodes::SqlError);
}

QVector<Token> tokenize(const QString& s, const QString& prefix) {
    QVector<Token> out;
    const int n = s.size();
    int i = 0;
    auto push = [&](Tok k, int start, int len, QString upper = QString()) {
        out.push_back(Token{k, start, len, std::move(upper)});
    };
    while (i < n) {
        const QChar c = s.at(i);
        const int start = i;
        if (c.unicode() == 0) {
            fail(s, i, prefix, QStringLiteral("the SQL text holds a NUL character"));
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || c == QLatin1Char('\f') || c == QLatin1Char('\v')) {
            while (i < n && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t') ||
                             s.at(i) == QLatin1Char('\r') || s.at(i) == QLatin1Char('\n') ||
                             s.at(i) == QLatin1Char('\f') || s.at(i) == QLatin1Char('\v'))) {
                ++i;
            }
            push(Tok::Space, start, i - start);
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // Every line break ends the comment, a lone CR included.
            while (i < n && s.at(i) != QLatin1Char('\r') && s.at(i) != QLatin1Char('\n')) {
                if (s.at(i).unicode() == 0) {
                    fail(s, i, prefix, QStringLiteral("the SQL text holds a NUL character"));
                }
                ++i;
            }
            push(Tok::Comment, start, i - start);
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            i += 2;
            while (i < n && !(s.at(i) == QLatin1Char('*') && i + 1 < n && s.at(i + 1) == QLatin1Char('/'))) {
                if (s.at(i).unicode() == 0) {
                    fail(s, i, prefix, QStringLiteral("the SQL text holds a NUL character"));
                }
                ++i;
            }
            i = std::min(n, i + 2);
            push(Tok::Comment, start, i - start);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s.at(i).unicode() == 0) {
                    fail(s, i, prefix, QStringLiteral("the SQL text holds a NUL character"));
                }
                if (s.at(i) == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && s.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed) {
                fail(s, start, prefix,
                     c == QLatin1Char('\'') ? QStringLiteral("unterminated string")
                                            : QStringLiteral("unterminated quoted name"));
            }
            push(c == QLatin1Char('\'') ? Tok::String : Tok::QuotedId, start, i - start);
        } else if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && i + 1 < n &&
                   s.at(i + 1) == QLatin1Char('\'')) {
            i += 2;
            while (i < n && s.at(i) != QLatin1Char('\'')) {
                ++i;
            }
            if (i >= n) {
                fail(s, start, prefix, QStringLiteral("unterminated string"));
            }
            ++i;
            push(Tok::Blob, start, i - start);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s.at(i))) {
                ++i;
            }
            push(Tok::Word, start, i - start, s.mid(start, i - start).toUpper());
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            if (c == QLatin1Char('0') && i + 1 < n &&
                (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
                i += 2;
                while (i < n && s.at(i).isLetterOrNumber()) {
                    ++i;
                }
            } else {
                while (i < n && (s.at(i).isDigit() || s.at(i) == QLatin1Char('.'))) {
                    ++i;
                }
                if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
                    int j = i + 1;
                    if (j < n && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-'))) {
                        ++j;
                    }
                    if (j < n && s.at(j).isDigit()) {
                        i = j;
                        while (i < n && s.at(i).isDigit()) {
                            ++i;
                        }
                    }
                }
                // "12abc" is one faulty token to SQLite; keep the letters with it.
                while (i < n && isWordChar(s.at(i))) {
                    ++i;
                }
            }
            push(Tok::Number, start, i - start, s.mid(start, i - start));
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) && i + 1 < n &&
                   isWordChar(s.at(i + 1))) {
            ++i;
            while (i < n && isWordChar(s.at(i))) {
                ++i;
            }
            push(Tok::Param, start, i - start, s.mid(start + 1, i - start - 1));
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && s.at(i).isDigit()) {
                ++i;
            }
            push(Tok::Param, start, i - start, QString());
        } else {
            static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>", "->"};
            int len = 1;
            if (i + 1 < n) {
                const QString two = s.mid(i, 2);
                for (const char* t : twoChar) {
                    if (two == QLatin1String(t)) {
                        len = 2;
                        break;
                    }
                }
            }
            i += len;
            push(Tok::Punct, start, len, s.mid(start, len));
        }
    }
    return out;
}

bool isKeyword(const QString& upper) {
    const QByteArray b = upper.toLatin1();
    return sqlite3_keyword_check(b.constData(), b.size()) != 0;
}

const QSet<QString>& aggregateNames() {
    static const QSet<QString> names{QStringLiteral("COUNT"), QStringLiteral("SUM"),
                                     QStringLiteral("AVG"),   QStringLiteral("MIN"),
                                     QStringLiteral("MAX"),   QStringLiteral("LIST"),
                                     QStringLiteral("TOTAL"), QStringLiteral("GROUP_CONCAT")};
    return names;
}

QString unquoted(const QString& text) {
    if (text.size() >= 2) {
        const QChar f = text.front();
        if (f == QLatin1Char('"') || f == QLatin1Char('`')) {
            const QString inner = text.mid(1, text.size() - 2);
            QString inner2 = inner;
            return inner2.replace(QString(2, f), QString(f));
        }
        if (f == QLatin1Char('[')) {
            return text.mid(1, text.size() - 2);
        }
    }
    return text;
}

} // namespace

namespace detail {

// The rewriting pass over one text.
class TranslationPass {
public:
    TranslationPass(const QString& text, SqlTranslator::Mode mode, const QString& prefix)
        : text_(text), mode_(mode), prefix_(prefix), toks_(tokenize(text, prefix)) {
        for (int i = 0; i < toks_.size(); ++i) {
            if (toks_[i].Kind != Tok::Space && toks_[i].Kind != Tok::Comment) {
                sig_.push_back(i);
            }
        }
        replace_.resize(toks_.size());
        after_.resize(toks_.size());
        computeDepths();
    }

    TranslatedSql run() {
        splitStatements();
        for (const auto& [first, last] : statements_) {
            rewriteStatementStart(first, last);
        }
        for (int k = 0; k < sig_.size(); ++k) {
            const Token& t = tok(k);
            if (t.Kind == Tok::Word) {
                if (t.Upper == QLatin1String("CAST")) {
                    rewriteCast(k);
                } else if (t.Upper == QLatin1String("IGNORE") && isWord(k + 1, "CASE")) {
                    rewriteIgnoreCase(k);
                } else if (t.Upper == QLatin1String("ORDER") && isWord(k + 1, "BY")) {
                    addOrderCollation(k + 2);
                } else if (t.Upper == QLatin1String("SELECT")) {
                    checkGroupBy(k);
                    collectHints(k);
                }
            } else if (t.Kind == Tok::Param && !t.Upper.isEmpty()) {
                const QString upper = t.Upper.toUpper();
                if (!params_.contains(t.Upper, Qt::CaseInsensitive)) {
                    params_.push_back(t.Upper);
                }
                replace_[sig_[k]] = text_.at(t.Start) + upper;
            }
        }
        return produce();
    }

private:
    const Token& tok(int k) const { return toks_[sig_[k]]; }
    bool isWord(int k, const char* upper) const {
        return k >= 0 && k < sig_.size() && tok(k).Kind == Tok::Word && tok(k).Upper == QLatin1String(upper);
    }
    bool isPunct(int k, const char* p) const {
        return k >= 0 && k < sig_.size() && tok(k).Kind == Tok::Punct && tok(k).Upper == QLatin1String(p);
    }
    [[noreturn]] void failAt(int k, const QString& message) const {
        fail(text_, k < sig_.size() ? tok(k).Start : text_.size(), prefix_, message);
    }
    void drop(int k) { replace_[sig_[k]] = QString(); }
    void set(int k, const QString& text) { replace_[sig_[k]] = text; }

    void computeDepths() {
        depth_.resize(sig_.size());
        match_.fill(-1, sig_.size());
        QVector<int> open;
        for (int k = 0; k < sig_.size(); ++k) {
            if (isPunct(k, "(")) {
                depth_[k] = open.size();
                open.push_back(k);
            } else if (isPunct(k, ")")) {
                if (!open.isEmpty()) {
                    const int o = open.takeLast();
                    match_[o] = k;
                    match_[k] = o;
                }
                depth_[k] = open.size();
            } else {
                depth_[k] = open.size();
            }
        }
    }

    // Statements end at ";" outside brackets (and outside a trigger's BEGIN ... END).
    void splitStatements() {
        int first = 0;
        bool trigger = false;
        bool inBody = false;
        for (int k = 0; k < sig_.size(); ++k) {
            if (k == first && isWord(k, "CREATE")) {
                trigger = false;
                inBody = false;
            }
            if (isWord(k, "TRIGGER") && isWord(first, "CREATE")) {
                trigger = true;
            }
            if (trigger && isWord(k, "BEGIN")) {
                inBody = true;
            }
            if (inBody && isWord(k, "END") && (k + 1 >= sig_.size() || isPunct(k + 1, ";"))) {
                inBody = false;
            }
            if (isPunct(k, ";") && depth_[k] == 0 && !inBody) {
                if (k > first) {
                    statements_.push_back({first, k});
                }
                first = k + 1;
                trigger = false;
            }
        }
        if (first < sig_.size()) {
            statements_.push_back({first, static_cast<int>(sig_.size())});
        }
    }

    void rewriteStatementStart(int first, int last) {
        if (mode_ != SqlTranslator::Mode::Statements) {
            return;
        }
        const Token& t = tok(first);
        QString keyword = t.Upper;
        if (isWord(first, "START") && isWord(first + 1, "TRANSACTION")) {
            set(first, QStringLiteral("BEGIN IMMEDIATE"));
            drop(first + 1);
            keyword = QStringLiteral("BEGIN");
        } else if (isWord(first, "BEGIN") && !isWord(first + 1, "DEFERRED") &&
                   !isWord(first + 1, "IMMEDIATE") && !isWord(first + 1, "EXCLUSIVE")) {
            // Two writers on one WAL database must take the write lock at the start.
            set(first, QStringLiteral("BEGIN IMMEDIATE"));
        } else if (isWord(first, "VACUUM")) {
            for (int k = first + 1; k < last; ++k) {
                if (isWord(k, "INTO")) {
                    failAt(k, QStringLiteral("VACUUM INTO is not allowed"));
                }
            }
        } else if (isWord(first, "INSERT") || isWord(first, "REPLACE")) {
            dropInsertSelectBrackets(first, last);
        }
        keywords_.push_back(keyword);
    }

    // INSERT INTO t (cols) (SELECT ...): the brackets around the SELECT go.
    void dropInsertSelectBrackets(int first, int last) {
        int k = first + 1;
        while (k < last && !isWord(k, "INTO")) {
            ++k;
        }
        if (k >= last) {
            return;
        }
        ++k; // the table name, maybe qualified
        if (k < last && (tok(k).Kind == Tok::Word || tok(k).Kind == Tok::QuotedId)) {
            ++k;
        }
        if (isPunct(k, ".")) {
            k += 2;
        }
        if (isWord(k, "AS")) {
            k += 2;
        }
        if (isPunct(k, "(") && !isWord(k + 1, "SELECT") && !isWord(k + 1, "WITH") && match_[k] > 0) {
            k = match_[k] + 1; // the column list
        }
        if (isPunct(k, "(") && (isWord(k + 1, "SELECT") || isWord(k + 1, "WITH")) && match_[k] > 0) {
            const int close = match_[k];
            // Only when the bracket holds the whole rest of the statement.
            int after = close + 1;
            if (after >= last || isPunct(after, ";")) {
                drop(k);
                drop(close);
            }
        }
    }

    void rewriteCast(int k) {
        if (!isPunct(k + 1, "(") || match_[k + 1] < 0) {
            return;
        }
        const int open = k + 1;
        const int close = match_[open];
        const int d = depth_[open] + 1;
        int as = -1;
        for (int j = open + 1; j < close; ++j) {
            if (depth_[j] == d && isWord(j, "AS")) {
                as = j;
            }
        }
        if (as < 0) {
            return;
        }
        if (isWord(as + 1, "BOOLEAN") && as + 2 == close) {
            set(k, QStringLiteral("cv_boolean"));
            drop(as);
            drop(as + 1);
        } else if (isWord(as + 1, "VARCHAR") && isPunct(as + 2, "(") && as + 3 < close &&
                   tok(as + 3).Kind == Tok::Number && isPunct(as + 4, ")") && as + 5 == close) {
            set(k, QStringLiteral("cv_varchar"));
            set(as, QStringLiteral(","));
            drop(as + 1);
            drop(as + 2);
            drop(as + 4);
        }
    }

    void rewriteIgnoreCase(int k) {
        const int d = depth_[k];
        for (int j = k - 1; j >= 0; --j) {
            if (depth_[j] < d) {
                break;
            }
            if (depth_[j] > d) {
                continue;
            }
            const Token& t = tok(j);
            if (t.Kind == Tok::Punct && (t.Upper == QLatin1String(",") || t.Upper == QLatin1String(";"))) {
                break;
            }
            if (t.Kind == Tok::Word) {
                if (t.Upper == QLatin1String("LIKE")) {
                    // "a REGEXP b" calls regexp(b, a) like LIKE calls like(b, a); regexp is
                    // registered as the case-insensitive LIKE.
                    set(j, QStringLiteral("REGEXP"));
                    drop(k);
                    drop(k + 1);
                    return;
                }
                static const QSet<QString> stops{"AND",  "OR",   "WHERE", "ON",  "SELECT", "HAVING",
                                                 "WHEN", "THEN", "ELSE",  "SET", "IGNORE", "BY"};
                if (stops.contains(t.Upper)) {
                    break;
                }
            }
        }
        failAt(k, QStringLiteral("IGNORE CASE must follow a LIKE pattern"));
    }

    // Each ORDER BY term gets the locale-aware, case-insensitive collation for text, unless it
    // names a collation itself. Numbers are not affected by a collation.
    void addOrderCollation(int k) {
        if (k >= sig_.size()) {
            return;
        }
        const int d = depth_[k];
        int termStart = k;
        auto finishTerm = [&](int end) { // [termStart, end)
            if (end <= termStart) {
                return;
            }
            int last = end;
            while (last > termStart &&
                   (isWord(last - 1, "ASC") || isWord(last - 1, "DESC") || isWord(last - 1, "FIRST") ||
                    isWord(last - 1, "LAST") || isWord(last - 1, "NULLS"))) {
                --last;
            }
            if (last <= termStart) {
                return;
            }
            for (int j = termStart; j < last; ++j) {
                if (depth_[j] == d && isWord(j, "COLLATE")) {
                    return;
                }
            }
            after_[sig_[last - 1]] += QStringLiteral(" COLLATE cv_text");
        };
        int j = k;
        for (; j < sig_.size(); ++j) {
            if (depth_[j] < d) {
                break;
            }
            if (depth_[j] != d) {
                continue;
            }
            if (isPunct(j, ";") || isWord(j, "LIMIT") || isWord(j, "OFFSET") || isWord(j, "UNION") ||
                isWord(j, "EXCEPT") || isWord(j, "INTERSECT") || isWord(j, "ROWS") || isWord(j, "RANGE") ||
                isWord(j, "GROUPS")) {
                break;
            }
            if (isPunct(j, ",")) {
                finishTerm(j);
                termStart = j + 1;
            }
        }
        finishTerm(j);
    }

    bool endsSelect(int j, int d) const {
        return depth_[j] < d || (depth_[j] == d && (isPunct(j, ";") || isWord(j, "UNION") ||
                                                    isWord(j, "EXCEPT") || isWord(j, "INTERSECT")));
    }

    // The name a column reference or item stands for: the last part of "a.b", lower case,
    // unquoted; empty when the range is not a plain column reference.
    QString columnName(int a, int b) const {
        auto nameTok = [&](int j) {
            return j < sig_.size() &&
                   (tok(j).Kind == Tok::QuotedId || (tok(j).Kind == Tok::Word && !isKeyword(tok(j).Upper)));
        };
        if (b - a == 1 && nameTok(a)) {
            return unquoted(text_.mid(tok(a).Start, tok(a).Len)).toLower();
        }
        if (b - a == 3 && nameTok(a) && isPunct(a + 1, ".") && nameTok(a + 2)) {
            return unquoted(text_.mid(tok(a + 2).Start, tok(a + 2).Len)).toLower();
        }
        return QString();
    }

    QString normalized(int a, int b) const {
        const QString col = columnName(a, b);
        if (!col.isEmpty()) {
            return col;
        }
        QString out;
        for (int j = a; j < b; ++j) {
            out += text_.mid(tok(j).Start, tok(j).Len).toLower() + QLatin1Char(' ');
        }
        return out;
    }

    // Kinds of the first SELECT's columns that their text decides (a CAST as the whole item).
    void collectHints(int selectK) {
        if (hintsDone_ || depth_[selectK] != 0) {
            return;
        }
        hintsDone_ = true;
        const int d = 0;
        int j = selectK + 1;
        if (isWord(j, "DISTINCT") || isWord(j, "ALL")) {
            ++j;
        }
        QVector<std::pair<int, int>> items;
        int itemStart = j;
        for (; j < sig_.size(); ++j) {
            if (endsSelect(j, d) || (depth_[j] == d && isWord(j, "FROM"))) {
                break;
            }
            if (depth_[j] == d && isPunct(j, ",")) {
                items.push_back({itemStart, j});
                itemStart = j + 1;
            }
        }
        items.push_back({itemStart, j});
        QVector<TranslatedSql::KindHint> hints;
        for (auto [a, b] : items) {
            if (a >= b) {
                return;
            }
            for (int k = a; k < b; ++k) {
                if (depth_[k] == d && isPunct(k, "*")) {
                    return; // columns the text does not show
                }
            }
            int end = b;
            if (b - a >= 3 && isWord(b - 2, "AS") && depth_[b - 2] == d) {
                end = b - 2;
            } else if (b - a >= 2 && (tok(b - 1).Kind == Tok::QuotedId || tok(b - 1).Kind == Tok::Word) &&
                       isPunct(b - 2, ")")) {
                end = b - 1;
            }
            TranslatedSql::KindHint hint;
            if (isWord(a, "CAST") && isPunct(a + 1, "(") && match_[a + 1] == end - 1) {
                int as = -1;
                for (int k = a + 2; k < end - 1; ++k) {
                    if (depth_[k] == 1 && isWord(k, "AS")) {
                        as = k;
                    }
                }
                if (as > 0 && isWord(as + 1, "BOOLEAN") && as + 2 == end - 1) {
                    hint.Kind = FieldKind::Boolean;
                } else if (as > 0 && isWord(as + 1, "VARCHAR") && isPunct(as + 2, "(") && as + 5 == end - 1 &&
                           tok(as + 3).Kind == Tok::Number) {
                    hint.Kind = FieldKind::String;
                    hint.Size = text_.mid(tok(as + 3).Start, tok(as + 3).Len).toInt();
                } else if (as > 0 && isWord(as + 1, "CLOB") && as + 2 == end - 1) {
                    hint.Kind = FieldKind::Memo;
                }
            }
            hints.push_back(hint);
        }
        hints_ = hints;
    }

    // A plain column in the select list of a grouped SELECT must be grouped (SQLite would
    // return the value of an arbitrary row of the group).
    void checkGroupBy(int selectK) {
        const int d = depth_[selectK];
        int j = selectK + 1;
        if (isWord(j, "DISTINCT") || isWord(j, "ALL")) {
            ++j;
        }
        QVector<std::pair<int, int>> items;
        int itemStart = j;
        for (; j < sig_.size(); ++j) {
            if (endsSelect(j, d)) {
                break;
            }
            if (depth_[j] != d) {
                continue;
            }
            if (isWord(j, "FROM")) {
                break;
            }
            if (isPunct(j, ",")) {
                items.push_back({itemStart, j});
                itemStart = j + 1;
            }
        }
        items.push_back({itemStart, j});
        // Find GROUP BY of this SELECT.
        int g = -1;
        for (; j < sig_.size(); ++j) {
            if (endsSelect(j, d)) {
                break;
            }
            if (depth_[j] == d && isWord(j, "GROUP") && isWord(j + 1, "BY")) {
                g = j + 2;
                break;
            }
        }
        if (g < 0) {
            return;
        }
        QSet<QString> groups;
        int termStart = g;
        for (j = g; j < sig_.size(); ++j) {
            if (endsSelect(j, d) || (depth_[j] == d && (isWord(j, "HAVING") || isWord(j, "ORDER") ||
                                                        isWord(j, "LIMIT") || isWord(j, "WINDOW")))) {
                break;
            }
            if (depth_[j] == d && isPunct(j, ",")) {
                groups.insert(normalized(termStart, j));
                termStart = j + 1;
            }
        }
        groups.insert(normalized(termStart, j));

        for (auto [a, b] : items) {
            if (a >= b) {
                continue;
            }
            // Take off an alias: "expr AS name" or "expr name".
            int end = b;
            QString alias;
            if (b - a >= 3 && isWord(b - 2, "AS") && depth_[b - 2] == d) {
                alias = unquoted(text_.mid(tok(b - 1).Start, tok(b - 1).Len)).toLower();
                end = b - 2;
            } else if (b - a >= 2 &&
                       (tok(b - 1).Kind == Tok::QuotedId ||
                        (tok(b - 1).Kind == Tok::Word && !isKeyword(tok(b - 1).Upper))) &&
                       !isPunct(b - 2, ".") && (tok(b - 2).Kind != Tok::Punct || isPunct(b - 2, ")"))) {
                alias = unquoted(text_.mid(tok(b - 1).Start, tok(b - 1).Len)).toLower();
                end = b - 1;
            }
            if (groups.contains(normalized(a, end)) || (!alias.isEmpty() && groups.contains(alias))) {
                continue;
            }
            checkColumnsGrouped(a, end, groups);
        }
    }

    void checkColumnsGrouped(int a, int b, const QSet<QString>& groups) {
        for (int j = a; j < b; ++j) {
            const Token& t = tok(j);
            if (isPunct(j, "(") && isWord(j + 1, "SELECT") && match_[j] > j) {
                j = match_[j]; // a sub-select has its own rules
                continue;
            }
            if (t.Kind == Tok::Word && isPunct(j + 1, "(")) {
                if (aggregateNames().contains(t.Upper) && match_[j + 1] > j) {
                    j = match_[j + 1];
                }
                continue; // a function name
            }
            if (isWord(j, "AS")) {
                ++j; // a type name of CAST
                continue;
            }
            const bool name = t.Kind == Tok::QuotedId ||
                              (t.Kind == Tok::Word && !isKeyword(t.Upper) &&
                               t.Upper != QLatin1String("TRUE") && t.Upper != QLatin1String("FALSE"));
            if (!name) {
                continue;
            }
            int last = j;
            if (isPunct(j + 1, ".") && j + 2 < b) {
                last = j + 2;
                if (isPunct(last, "*")) {
                    j = last;
                    continue;
                }
            }
            const QString col = unquoted(text_.mid(tok(last).Start, tok(last).Len)).toLower();
            if (!groups.contains(col)) {
                failAt(j,
                       QStringLiteral("%1 must be grouped or used in an aggregate function beside GROUP BY")
                           .arg(text_.mid(tok(j).Start, tok(last).Start + tok(last).Len - tok(j).Start)));
            }
            j = last;
        }
    }

    TranslatedSql produce() {
        TranslatedSql out;
        out.sources_.push_back({text_, prefix_});
        for (int i = 0; i < toks_.size(); ++i) {
            const Token& t = toks_[i];
            if (t.Kind == Tok::Comment) {
                out.append(QByteArrayLiteral(" "), 0, t.Start, false);
            } else if (replace_[i].has_value()) {
                out.append(replace_[i]->toUtf8(), 0, t.Start, false, t.Len);
            } else {
                out.append(text_.mid(t.Start, t.Len).toUtf8(), 0, t.Start, true);
            }
            if (!after_[i].isEmpty()) {
                out.append(after_[i].toUtf8(), 0, t.Start + t.Len, false);
            }
            if (t.Kind == Tok::Word || t.Kind == Tok::QuotedId) {
                out.names_.push_back({0, t.Start, unquoted(text_.mid(t.Start, t.Len)).toLower()});
            }
        }
        out.keywords_ = keywords_;
        out.params_ = params_;
        out.hints_ = hints_;
        return out;
    }

    const QString& text_;
    SqlTranslator::Mode mode_;
    QString prefix_;
    QVector<Token> toks_;
    QVector<int> sig_;
    QVector<int> depth_;
    QVector<int> match_;
    QVector<std::optional<QString>> replace_;
    QVector<QString> after_;
    QVector<std::pair<int, int>> statements_;
    QStringList keywords_;
    QStringList params_;
    QVector<TranslatedSql::KindHint> hints_;
    bool hintsDone_ = false; // the first SELECT's column kinds are collected
};

} // namespace detail

TranslatedSql SqlTranslator::Translate(const QString& sql, Mode mode, const QString& errorPrefix) {
    if (sql.size() > MaxTextLength) {
        throw EnxDatabaseError(errorPrefix +
                                   QStringLiteral("The SQL text is too long (%1 characters; at most %2)")
                                       .arg(sql.size())
                                       .arg(MaxTextLength),
                               nxErrorCodes::SqlError);
    }
    detail::TranslationPass pass(sql, mode, errorPrefix);
    return pass.run();
}

} // namespace corvane::dbengine
