/*
 * Translates the dialect's SQL text into the SQL that SQLite runs, and keeps enough of a map from
 * the result back to the sent text to report SQLite's errors by line and column. The Lexer splits
 * the text into tokens the way SQLite would. TranslationPass keeps the tokens that are not spaces
 * or comments, with their bracket depth and the partner of each bracket. Its rewrites only mark
 * tokens with an Edit or a count of collations; produce() then assembles UTF-8 output from
 * verbatim runs of the sent text and the few replacements. Each run becomes a Segment of
 * TranslatedSql, which PrefixForOffset, OriginalText and PrefixForName use to map byte offsets and
 * names back to the source. The pass also collects one keyword per statement, the named parameters
 * and column kind hints.
 */
#include "platform/dbengine/SqlTranslator.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::dbengine {

SqlPlace PlaceOf(const QString& text, int index) {
    SqlPlace place{1, 1};
    // An index past the text is clamped, so the end of the text gives the place just after its
    // last character.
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
        // A low surrogate right after a high one on the same line adds nothing. For "a", an emoji,
        // then "b" at index 3, the count is 1 for 'a', 1 for the pair and 1 at the start, so Pos
        // is 3.
        if (!(text.at(i).isLowSurrogate() && i > lineStart && text.at(i - 1).isHighSurrogate())) {
            ++pos;
        }
    }
    place.Pos = pos;
    return place;
}

// The "Line L Pos P: " text that every located error message carries after its caller's prefix.
QString PlacePrefix(const QString& text, int index) {
    const SqlPlace p = PlaceOf(text, index);
    return QStringLiteral("Line %1 Pos %2: ").arg(p.Line).arg(p.Pos);
}

// ---- tokens -------------------------------------------------------------------------------

namespace {

// Space and Comment tokens are skipped by the translation pass; comments are kept aside only to be
// blanked in the result.
enum class Tok : std::uint8_t { Space, Comment, String, QuotedId, Word, Number, Param, Punct, Blob };

// The words the rewrites look at. Only ASCII letters fold: SQLite itself takes every other
// character as part of a name, so "lıke" is a name, never the keyword LIKE.
enum class Kw : std::uint8_t {
    None,
    All,
    And,
    As,
    Asc,
    Avg,
    Begin,
    Boolean,
    By,
    Case,
    Cast,
    Clob,
    Collate,
    Count,
    Create,
    Deferred,
    Desc,
    Distinct,
    Else,
    End,
    Except,
    Exclusive,
    False,
    First,
    From,
    Group,
    GroupConcat,
    Groups,
    Having,
    Ignore,
    Immediate,
    Insert,
    Intersect,
    Into,
    Last,
    Like,
    Limit,
    List,
    Max,
    Min,
    Nulls,
    Offset,
    On,
    Or,
    Order,
    Range,
    Replace,
    Rows,
    Select,
    Set,
    Start,
    Sum,
    Then,
    Total,
    Transaction,
    Trigger,
    True,
    Union,
    Vacuum,
    Varchar,
    When,
    Where,
    Window,
    With,
    // The count of ids, which sizes the array of keyword texts; it must stay the last value.
    NumberOfWords
};

// Name is the upper-case ASCII spelling, compared byte for byte with a word folded by foldAscii.
struct KeywordEntry {
    const char* Name;
    Kw Id;
};

// The words by length; a word is looked up among those of its own length only.
constexpr KeywordEntry kLength2[] = {{"AS", Kw::As}, {"BY", Kw::By}, {"ON", Kw::On}, {"OR", Kw::Or}};
constexpr KeywordEntry kLength3[] = {{"ALL", Kw::All}, {"AND", Kw::And}, {"ASC", Kw::Asc},
                                     {"AVG", Kw::Avg}, {"END", Kw::End}, {"MAX", Kw::Max},
                                     {"MIN", Kw::Min}, {"SET", Kw::Set}, {"SUM", Kw::Sum}};
constexpr KeywordEntry kLength4[] = {
    {"CASE", Kw::Case}, {"CAST", Kw::Cast}, {"CLOB", Kw::Clob}, {"DESC", Kw::Desc}, {"ELSE", Kw::Else},
    {"FROM", Kw::From}, {"INTO", Kw::Into}, {"LAST", Kw::Last}, {"LIKE", Kw::Like}, {"LIST", Kw::List},
    {"ROWS", Kw::Rows}, {"THEN", Kw::Then}, {"TRUE", Kw::True}, {"WHEN", Kw::When}, {"WITH", Kw::With}};
constexpr KeywordEntry kLength5[] = {{"BEGIN", Kw::Begin}, {"COUNT", Kw::Count}, {"FALSE", Kw::False},
                                     {"FIRST", Kw::First}, {"GROUP", Kw::Group}, {"LIMIT", Kw::Limit},
                                     {"NULLS", Kw::Nulls}, {"ORDER", Kw::Order}, {"RANGE", Kw::Range},
                                     {"START", Kw::Start}, {"TOTAL", Kw::Total}, {"UNION", Kw::Union},
                                     {"WHERE", Kw::Where}};
constexpr KeywordEntry kLength6[] = {{"CREATE", Kw::Create}, {"EXCEPT", Kw::Except}, {"GROUPS", Kw::Groups},
                                     {"HAVING", Kw::Having}, {"IGNORE", Kw::Ignore}, {"INSERT", Kw::Insert},
                                     {"OFFSET", Kw::Offset}, {"SELECT", Kw::Select}, {"VACUUM", Kw::Vacuum},
                                     {"WINDOW", Kw::Window}};
constexpr KeywordEntry kLength7[] = {{"BOOLEAN", Kw::Boolean},
                                     {"COLLATE", Kw::Collate},
                                     {"REPLACE", Kw::Replace},
                                     {"TRIGGER", Kw::Trigger},
                                     {"VARCHAR", Kw::Varchar}};
constexpr KeywordEntry kLength8[] = {{"DEFERRED", Kw::Deferred}, {"DISTINCT", Kw::Distinct}};
constexpr KeywordEntry kLength9[] = {
    {"EXCLUSIVE", Kw::Exclusive}, {"IMMEDIATE", Kw::Immediate}, {"INTERSECT", Kw::Intersect}};
constexpr KeywordEntry kLength11[] = {{"TRANSACTION", Kw::Transaction}};
constexpr KeywordEntry kLength12[] = {{"GROUP_CONCAT", Kw::GroupConcat}};

// Sizes the fold buffer in keywordOf, so it must be at least the longest name in the tables
// (GROUP_CONCAT, 12). Longer words fail the fold and are never keywords.
constexpr int kLongestKeyword = 12;

// Compares only `len` bytes. Because every table holds names of one length, a match of that many
// bytes is a match of the whole word, and the names' terminating NULs are never read.
template <std::size_t N> Kw findIn(const KeywordEntry (&table)[N], const char* upper, int len) {
    for (const KeywordEntry& e : table) {
        if (std::memcmp(e.Name, upper, static_cast<std::size_t>(len)) == 0) {
            return e.Id;
        }
    }
    return Kw::None;
}

/// Folds an ASCII word to capitals into `upper`; false when it holds any other character or is
/// longer than `room`.
bool foldAscii(const char16_t* p, int len, char* upper, int room) {
    // The length check comes first so that the copy below never writes past `upper`.
    if (len > room) {
        return false;
    }
    for (int i = 0; i < len; ++i) {
        const char16_t c = p[i];
        // A single non-ASCII character makes the whole word a non-keyword.
        if (c >= 0x80) {
            return false;
        }
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : static_cast<char>(c);
    }
    return true;
}

Kw keywordOf(const char16_t* p, int len) {
    char upper[kLongestKeyword];
    // Words of one character and words with a non-ASCII character are never keywords. A length
    // with no table, such as 10, falls to the default case.
    if (len < 2 || !foldAscii(p, len, upper, kLongestKeyword)) {
        return Kw::None;
    }
    switch (len) {
    case 2:
        return findIn(kLength2, upper, len);
    case 3:
        return findIn(kLength3, upper, len);
    case 4:
        return findIn(kLength4, upper, len);
    case 5:
        return findIn(kLength5, upper, len);
    case 6:
        return findIn(kLength6, upper, len);
    case 7:
        return findIn(kLength7, upper, len);
    case 8:
        return findIn(kLength8, upper, len);
    case 9:
        return findIn(kLength9, upper, len);
    case 11:
        return findIn(kLength11, upper, len);
    case 12:
        return findIn(kLength12, upper, len);
    default:
        return Kw::None;
    }
}

/// The words' own texts, made once, for the statement keywords.
const QString& keywordText(Kw id) {
    // Built on the first call as a function-local static, so it is initialized once even with
    // several threads. Ids that appear in no table, None included, keep an empty QString.
    static const auto texts = [] {
        std::array<QString, static_cast<std::size_t>(Kw::NumberOfWords)> t;
        auto fill = [&t](const auto& table) {
            for (const KeywordEntry& e : table) {
                t[static_cast<std::size_t>(e.Id)] = QString::fromLatin1(e.Name);
            }
        };
        fill(kLength2);
        fill(kLength3);
        fill(kLength4);
        fill(kLength5);
        fill(kLength6);
        fill(kLength7);
        fill(kLength8);
        fill(kLength9);
        fill(kLength11);
        fill(kLength12);
        return t;
    }();
    return texts[static_cast<std::size_t>(id)];
}

/// SQLite's own keywords (for telling names from keywords); ASCII words only.
bool isSqliteKeyword(const char16_t* p, int len) {
    // Words longer than 32 characters fail the fold and so count as names, not as SQLite keywords.
    constexpr int room = 32;
    char upper[room];
    return len > 0 && foldAscii(p, len, upper, room) && sqlite3_keyword_check(upper, len) != 0;
}

constexpr bool isAsciiLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAsciiDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
// Any character of 0x80 or above starts or continues a word, so non-ASCII text outside quotes is
// lexed as a name, as SQLite does.
bool isWordStart(char16_t c) {
    return c >= 0x80 || isAsciiLetter(c) || c == '_';
}
bool isWordChar(char16_t c) {
    return c >= 0x80 || isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '$';
}
// Beyond ASCII, Qt's Unicode digit test decides. This is used for the digits of numbers and of
// "?NNN" parameters.
bool isDigit(char16_t c) {
    return c < 0x80 ? isAsciiDigit(c) : QChar(c).isDigit();
}
bool isLetterOrNumber(char16_t c) {
    return c < 0x80 ? isAsciiLetter(c) || isAsciiDigit(c) : QChar(c).isLetterOrNumber();
}
constexpr bool isSpace(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// Punctuation of one or two characters as one number ("(" or "<="), for quick comparison.
constexpr std::uint16_t punctCode(const char* p) {
    // The first character is the low byte and the second the high byte; one character leaves the
    // high byte 0, and "<=" gives '<' | '=' << 8. Lexer::next builds Token::Punct the same way, so
    // the codes compare equal. The p[0] check keeps an empty string from being read past its
    // terminator.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (p[0] && p[1] ? static_cast<unsigned char>(p[1]) << 8 : 0));
}

// Throws with the caller's prefix, then the located place of `index` in `text`, then the message,
// under the SqlError code.
[[noreturn]] void fail(const QString& text, int index, const QString& prefix, const QString& message) {
    throw EnxDatabaseError(prefix + PlacePrefix(text, index) + message, nxErrorCodes::SqlError);
}

// Start and Len are counted in UTF-16 units of the sent text, not in characters or bytes.
struct Token {
    Tok Kind = Tok::Space;
    Kw Word = Kw::None;      // words: which of the rewrites' words, if any
    std::uint16_t Punct = 0; // punctuation: punctCode of its text
    int Start = 0;           // index of the first character in the sent text
    int Len = 0;             // characters
};

/// Splits a sent text into tokens, one at a time, as SQLite would; refuses NUL characters and
/// unterminated strings and quoted names.
class Lexer {
public:
    // Holds references to the text and the prefix and a raw pointer into the text's data, so both
    // strings must outlive the lexer and stay unchanged while it runs.
    Lexer(const QString& text, const QString& prefix)
        : text_(text), prefix_(prefix), s_(reinterpret_cast<const char16_t*>(text.constData())),
          n_(static_cast<int>(text.size())) {}

    // Fills `t` with the token that starts at i_ and moves i_ past it; returns false only at the
    // end of the text. Every branch advances at least one unit, so repeated calls always end.
    bool next(Token& t) {
        if (i_ >= n_) {
            return false;
        }
        const int start = i_;
        const char16_t c = s_[i_];
        t.Word = Kw::None;
        t.Punct = 0;
        t.Start = start;
        // A NUL at the start of a token is refused here; the inner loops refuse it inside
        // comments, strings and blobs.
        if (c == 0) {
            nul(i_);
        }
        if (isSpace(c)) {
            while (i_ < n_ && isSpace(s_[i_])) {
                ++i_;
            }
            t.Kind = Tok::Space;
        } else if (c == '-' && i_ + 1 < n_ && s_[i_ + 1] == '-') {
            // Every line break ends the comment, a lone CR included.
            while (i_ < n_ && s_[i_] != '\r' && s_[i_] != '\n') {
                if (s_[i_] == 0) {
                    nul(i_);
                }
                ++i_;
            }
            t.Kind = Tok::Comment;
        } else if (c == '/' && i_ + 1 < n_ && s_[i_ + 1] == '*') {
            i_ += 2;
            while (i_ < n_ && !(s_[i_] == '*' && i_ + 1 < n_ && s_[i_ + 1] == '/')) {
                if (s_[i_] == 0) {
                    nul(i_);
                }
                ++i_;
            }
            i_ = std::min(n_, i_ + 2);
            t.Kind = Tok::Comment;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A "[" name closes with "]"; quotes close with the same character.
            const char16_t close = c == '[' ? u']' : c;
            ++i_;
            bool closed = false;
            while (i_ < n_) {
                const char16_t d = s_[i_];
                if (d == 0) {
                    nul(i_);
                }
                if (d == close) {
                    // A doubled closing quote ('' or "") stands for one quote inside. Brackets
                    // have no such escape, so the first "]" always closes.
                    if (close != ']' && i_ + 1 < n_ && s_[i_ + 1] == close) {
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    closed = true;
                    break;
                }
                ++i_;
            }
            // The error points at the opening quote, not at the end of the text.
            if (!closed) {
                fail(text_, start, prefix_,
                     c == '\'' ? QStringLiteral("unterminated string")
                               : QStringLiteral("unterminated quoted name"));
            }
            t.Kind = c == '\'' ? Tok::String : Tok::QuotedId;
        } else if ((c == 'x' || c == 'X') && i_ + 1 < n_ && s_[i_ + 1] == '\'') {
            i_ += 2;
            while (i_ < n_ && s_[i_] != '\'') {
                if (s_[i_] == 0) {
                    nul(i_);
                }
                ++i_;
            }
            if (i_ >= n_) {
                fail(text_, start, prefix_, QStringLiteral("unterminated string"));
            }
            ++i_;
            t.Kind = Tok::Blob;
        } else if (isWordStart(c)) {
            while (i_ < n_ && isWordChar(s_[i_])) {
                ++i_;
            }
            t.Kind = Tok::Word;
            // Only ASCII words of a table's length get a keyword id; every other word keeps
            // Kw::None.
            t.Word = keywordOf(s_ + start, i_ - start);
        } else if (isAsciiDigit(c) || (c == '.' && i_ + 1 < n_ && isDigit(s_[i_ + 1]))) {
            number(c);
            t.Kind = Tok::Number;
        } else if ((c == ':' || c == '@' || c == '$') && i_ + 1 < n_ && isWordChar(s_[i_ + 1])) {
            ++i_;
            while (i_ < n_ && isWordChar(s_[i_])) {
                ++i_;
            }
            t.Kind = Tok::Param;
        } else if (c == '?') {
            ++i_;
            while (i_ < n_ && isDigit(s_[i_])) {
                ++i_;
            }
            t.Kind = Tok::Param;
        } else {
            // Two-character operators are "<=", "<>", "<<", ">=", ">>", "!=", "==", "||" and "->";
            // every other character is one token of its own.
            int len = 1;
            if (i_ + 1 < n_) {
                const char16_t d = s_[i_ + 1];
                switch (c) {
                case '<':
                    len = d == '=' || d == '>' || d == '<' ? 2 : 1;
                    break;
                case '>':
                    len = d == '=' || d == '>' ? 2 : 1;
                    break;
                case '!':
                case '=':
                    len = d == '=' ? 2 : 1;
                    break;
                case '|':
                    len = d == '|' ? 2 : 1;
                    break;
                case '-':
                    len = d == '>' ? 2 : 1;
                    break;
                default:
                    break;
                }
            }
            // Every character that gets here is ASCII (others start words).
            t.Punct = static_cast<std::uint16_t>(c | (len == 2 ? s_[i_ + 1] << 8 : 0));
            i_ += len;
            t.Kind = Tok::Punct;
        }
        t.Len = i_ - start;
        return true;
    }

private:
    [[noreturn]] void nul(int at) const {
        fail(text_, at, prefix_, QStringLiteral("the SQL text holds a NUL character"));
    }

    // Hex numbers ("0x1F") take every following letter or digit. Decimals take digits and dots,
    // then an exponent only when a digit follows "e" or its sign. For "1.5e+3" all six characters
    // go into one token; for "1e", the exponent is not taken, but the word loop below still keeps
    // the "e".
    void number(char16_t c) {
        if (c == '0' && i_ + 1 < n_ && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
            i_ += 2;
            while (i_ < n_ && isLetterOrNumber(s_[i_])) {
                ++i_;
            }
            return;
        }
        while (i_ < n_ && (isDigit(s_[i_]) || s_[i_] == '.')) {
            ++i_;
        }
        if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
            int j = i_ + 1;
            if (j < n_ && (s_[j] == '+' || s_[j] == '-')) {
                ++j;
            }
            if (j < n_ && isDigit(s_[j])) {
                i_ = j;
                while (i_ < n_ && isDigit(s_[i_])) {
                    ++i_;
                }
            }
        }
        // "12abc" is one faulty token to SQLite; keep the letters with it.
        while (i_ < n_ && isWordChar(s_[i_])) {
            ++i_;
        }
    }

    // References and a pointer into strings the lexer does not own; see the constructor.
    const QString& text_;
    const QString& prefix_;
    const char16_t* s_;
    int n_;
    int i_ = 0;
};

// Strips "..." and `...` and turns their doubled quote into one, so the text "a""b" between double
// quotes gives a"b. Brackets are stripped with nothing undoubled. Strings in single quotes, plain
// words and texts shorter than two characters come back as they are.
QString unquoted(QStringView text) {
    if (text.size() >= 2) {
        const QChar f = text.front();
        if (f == QLatin1Char('"') || f == QLatin1Char('`')) {
            QString inner = text.mid(1, text.size() - 2).toString();
            return inner.replace(QString(2, f), QString(f));
        }
        if (f == QLatin1Char('[')) {
            return text.mid(1, text.size() - 2).toString();
        }
    }
    return text.toString();
}

// ORs every unit together, so the result is below 0x80 only when each unit is ASCII; an empty
// range counts as ASCII.
bool isAscii(const char16_t* p, qsizetype n) {
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i) {
        all |= p[i];
    }
    return all < 0x80;
}

/// Appends the UTF-8 form of `chars` to `out`.
void appendUtf8(QByteArray& out, QStringView chars) {
    const auto* p = reinterpret_cast<const char16_t*>(chars.data());
    const qsizetype n = chars.size();
    // For ASCII the UTF-16 units are already the UTF-8 bytes, so they are copied without an
    // encoder.
    if (isAscii(p, n)) {
        const qsizetype at = out.size();
        out.resize(at + n);
        char* d = out.data() + at;
        for (qsizetype i = 0; i < n; ++i) {
            d[i] = static_cast<char>(p[i]);
        }
    } else {
        out += chars.toUtf8();
    }
}

} // namespace

// ---- TranslatedSql ------------------------------------------------------------------------

void TranslatedSql::appendVerbatim(int source, int from, int to) {
    // An empty range adds no segment, so a token dropped right after another edit leaves no trace
    // in the map.
    if (to <= from) {
        return;
    }
    // A verbatim segment is a byte-for-byte UTF-8 copy of a source range, so a byte offset inside
    // it maps back by decoding the bytes up to it.
    Segment s;
    s.OutStart = utf8_.size();
    appendUtf8(utf8_, QStringView(sources_.at(source).Text).mid(from, to - from));
    s.OutLen = utf8_.size() - s.OutStart;
    s.SourceIndex = source;
    s.OrigStart = from;
    s.OrigLen = to - from;
    s.Verbatim = true;
    segments_.push_back(s);
}

// Text that is not a copy of the source. OrigStart and OrigLen name the source range it replaces;
// OrigLen is 0 for insertions such as the space for a comment or " COLLATE cv_text".
void TranslatedSql::appendReplacement(const char* text, int length, int source, int origStart, int origLen) {
    if (length <= 0) {
        return;
    }
    Segment s;
    s.OutStart = utf8_.size();
    s.OutLen = length;
    s.SourceIndex = source;
    s.OrigStart = origStart;
    s.OrigLen = origLen;
    s.Verbatim = false;
    utf8_.append(text, length);
    segments_.push_back(s);
}

void TranslatedSql::AppendEngineText(const QByteArray& utf8) {
    // SourceIndex -1 marks text from the engine itself, which has no place in any source.
    appendReplacement(utf8.constData(), static_cast<int>(utf8.size()), -1, 0, 0);
}

// Appends another translation. Its segments shift by this translation's byte length and its source
// indices by the number of sources already held, while engine segments keep -1.
void TranslatedSql::AppendTranslation(const TranslatedSql& other) {
    const int base = utf8_.size();
    const int sourceBase = sources_.size();
    sources_ += other.sources_;
    utf8_ += other.utf8_;
    segments_.reserve(segments_.size() + other.segments_.size());
    for (Segment s : other.segments_) {
        s.OutStart += base;
        if (s.SourceIndex >= 0) {
            s.SourceIndex += sourceBase;
        }
        segments_.push_back(s);
    }
    // The first translation that has kind hints keeps them; later hints are ignored.
    if (hints_.isEmpty()) {
        hints_ = other.hints_;
    }
    // Keywords are appended as they come, one per statement, while parameters are merged without
    // case, so ":id" and ":ID" from two texts count once.
    keywords_ += other.keywords_;
    for (const QString& p : other.params_) {
        if (!params_.contains(p, Qt::CaseInsensitive)) {
            params_.push_back(p);
        }
    }
}

// Maps a byte offset of the UTF-8 result, as SQLite reports it, to an error prefix with line and
// column. With a verbatim segment for source characters 0 to 9 and a replacement for characters 10
// to 13, offset 5 decodes 5 bytes to give place 5, and offset 12 maps to place 10, the start of
// the replaced token.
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
        // The min keeps an offset at or past the end of the segment to the place just after its
        // last character.
        const int within = std::min(byteOffset - s.OutStart, s.OutLen);
        orig += QString::fromUtf8(utf8_.constData() + s.OutStart, within).size();
    }
    return src.ErrorPrefix + PlacePrefix(src.Text, orig);
}

// The source text behind the result bytes [from, to); empty when either end lies in engine text or
// the two ends come from different sources.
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
        // Bytes between the start of the segment and `from` are decoded to count how many source
        // characters precede it.
        start += QString::fromUtf8(utf8_.constData() + a->OutStart, from - a->OutStart).size();
    }
    // A replacement maps to the whole of the range it replaced, so a rewritten token gives back
    // its original spelling.
    int end = b->OrigStart + b->OrigLen;
    if (b->Verbatim) {
        end = b->OrigStart + QString::fromUtf8(utf8_.constData() + b->OutStart, to - b->OutStart).size();
    }
    // Tokens dropped after the last kept one (")" of a CAST) belong to the expression too.
    const QString& text = sources_.at(a->SourceIndex).Text;
    // Guards against an inverted or out-of-range result before taking the substring.
    if (end <= start || end > text.size()) {
        return QString();
    }
    return text.mid(start, end - start);
}

QString TranslatedSql::PrefixForName(const QString& name) const {
    // Only asked when a statement failed: the sources are read again for their names rather
    // than every translation keeping them.
    const QString wanted = name.toLower();
    // The first Word or QuotedId whose unquoted text equals the name, ignoring case, gives the
    // place; sources are searched in order.
    for (const Source& src : sources_) {
        try {
            Lexer lexer(src.Text, src.ErrorPrefix);
            Token t;
            while (lexer.next(t)) {
                if ((t.Kind == Tok::Word || t.Kind == Tok::QuotedId) &&
                    unquoted(QStringView(src.Text).mid(t.Start, t.Len)).toLower() == wanted) {
                    return src.ErrorPrefix + PlacePrefix(src.Text, t.Start);
                }
            }
        } catch (const EnxDatabaseError&) {
            // A source always translated once; nothing further to find in one that would not.
        }
    }
    return QString();
}

namespace detail {

// The rewriting pass over one text: one pass of the lexer, then the rewrites over the
// significant tokens (no spaces, no comments), then the result assembled from the sent text
// and the few replacements.
class TranslationPass {
public:
    // Runs the lexer once over the text. Spaces are dropped, comment ranges are stored, and each
    // other token becomes a Sig with its bracket depth. Lexer errors are thrown from here, before
    // any rewrite.
    TranslationPass(const QString& text, SqlTranslator::Mode mode, const QString& prefix)
        : text_(text), view_(text), mode_(mode), prefix_(prefix) {
        toks_.reserve(static_cast<std::size_t>(text.size() / 4 + 16));
        Lexer lexer(text, prefix);
        Token t;
        // The brackets not yet closed form a stack linked through their Match fields, the
        // innermost in `open`; a bracket's Match becomes its partner as it is closed.
        int open = -1;
        // Bracket depth before the current token. For "f((a))", the two openers stand at depth 0
        // and 1, the "a" at depth 2, and each closer at its opener's depth.
        int depth = 0;
        while (lexer.next(t)) {
            if (t.Kind == Tok::Space) {
                continue;
            }
            if (t.Kind == Tok::Comment) {
                comments_.push_back({t.Start, t.Len});
                continue;
            }
            Sig s;
            s.T = t;
            s.Depth = depth;
            const int k = static_cast<int>(toks_.size());
            // An opener pushes itself on the linked stack, saving the previous innermost opener in
            // its own Match.
            if (t.Kind == Tok::Punct && t.Punct == punctCode("(")) {
                s.Match = open;
                open = k;
                ++depth;
            } else if (t.Kind == Tok::Punct && t.Punct == punctCode(")") && open >= 0) {
                const int o = open;
                open = toks_[static_cast<std::size_t>(o)].Match;
                toks_[static_cast<std::size_t>(o)].Match = k;
                s.Match = o;
                // The closer takes its partner's depth, so both brackets stand at the depth of the
                // tokens around the bracketed part.
                s.Depth = --depth;
            }
            toks_.push_back(s);
        }
        // Until now an unclosed opener's Match still links to the next opener out, so it is reset
        // here; every Match left is then a real partner or -1.
        while (open >= 0) { // brackets never closed have no partner
            const int next = toks_[static_cast<std::size_t>(open)].Match;
            toks_[static_cast<std::size_t>(open)].Match = -1;
            open = next;
        }
        size_ = static_cast<int>(toks_.size());
    }

    // Splits statements first, which applies the statement-start rewrites, then makes one scan
    // that marks tokens by keyword. Marks change no positions, so produce() can build the text at
    // the end whatever order the marks were set in.
    TranslatedSql run() {
        splitStatements();
        for (int k = 0; k < size_; ++k) {
            const Token& t = tok(k);
            if (t.Kind == Tok::Word) {
                switch (t.Word) {
                case Kw::Cast:
                    rewriteCast(k);
                    break;
                case Kw::Ignore:
                    if (isWord(k + 1, Kw::Case)) {
                        rewriteIgnoreCase(k);
                    }
                    break;
                case Kw::Order:
                    if (isWord(k + 1, Kw::By)) {
                        addOrderCollation(k + 2);
                    }
                    break;
                case Kw::Select:
                    checkGroupBy(k);
                    collectHints(k);
                    break;
                default:
                    break;
                }
            } else if (t.Kind == Tok::Param && view_[t.Start] != QLatin1Char('?')) {
                // Named parameters: their case does not matter.
                const QStringView name = view_.mid(t.Start + 1, t.Len - 1);
                bool known = false;
                for (const QString& p : std::as_const(params_)) {
                    if (name.compare(p, Qt::CaseInsensitive) == 0) {
                        known = true;
                        break;
                    }
                }
                if (!known) {
                    params_.push_back(name.toString());
                }
                set(k, Edit::UpperParam);
            }
        }
        return produce();
    }

private:
    // What becomes of a token in the result.
    enum class Edit : std::uint8_t {
        Keep,
        Drop,
        // CvBoolean and CvVarchar replace the word CAST by a function name; Comma replaces its AS;
        // Regexp replaces LIKE; BeginImmediate replaces BEGIN or START. UpperParam writes a named
        // parameter in capitals. The texts are in replacementOf.
        CvBoolean,
        CvVarchar,
        Comma,
        Regexp,
        BeginImmediate,
        UpperParam
    };

    // A significant token with what the rewrites need: its depth, its partner bracket and what
    // becomes of it in the result.
    struct Sig {
        Token T;
        int Depth = 0;  // brackets open around it
        int Match = -1; // a bracket: the index of its partner
        Edit Replace = Edit::Keep;
        std::uint8_t Collations = 0; // times " COLLATE cv_text" follows it
    };

    const Token& tok(int k) const { return toks_[static_cast<std::size_t>(k)].T; }
    int depth(int k) const { return toks_[static_cast<std::size_t>(k)].Depth; }
    int match(int k) const { return toks_[static_cast<std::size_t>(k)].Match; }
    QStringView textOf(int k) const { return view_.mid(tok(k).Start, tok(k).Len); }
    // Bounds-checked, so rewrites may look at k + 1 or k - 1 at either end of the tokens without a
    // test of their own.
    bool isWord(int k, Kw word) const {
        return k >= 0 && k < size_ && tok(k).Kind == Tok::Word && tok(k).Word == word;
    }
    bool isPunct(int k, const char* p) const {
        return k >= 0 && k < size_ && tok(k).Kind == Tok::Punct && tok(k).Punct == punctCode(p);
    }
    // Quoted names always count as names, but words count only when SQLite does not know them as
    // keywords. This does not check `k` against the bounds; callers must.
    bool isName(int k) const {
        const Token& t = tok(k);
        return t.Kind == Tok::QuotedId ||
               (t.Kind == Tok::Word &&
                !isSqliteKeyword(reinterpret_cast<const char16_t*>(view_.data()) + t.Start, t.Len));
    }
    // When `k` is past the last token, the error points at the end of the text.
    [[noreturn]] void failAt(int k, const QString& message) const {
        fail(text_, k < size_ ? tok(k).Start : text_.size(), prefix_, message);
    }
    // Every mark counts in edits_, which only sizes the segment list in produce().
    void set(int k, Edit e) {
        toks_[static_cast<std::size_t>(k)].Replace = e;
        ++edits_;
    }
    void drop(int k) { set(k, Edit::Drop); }

    // The first word of a statement as the statement keywords give it.
    QString keywordOf(int k) const {
        // Known words give their canonical capitals, and other words are upper-cased. Numbers and
        // punctuation stay as written, and a named parameter loses its sign. "?" parameters,
        // strings, quoted names and blobs give an empty keyword.
        const Token& t = tok(k);
        switch (t.Kind) {
        case Tok::Word:
            return t.Word != Kw::None ? keywordText(t.Word) : textOf(k).toString().toUpper();
        case Tok::Number:
        case Tok::Punct:
            return textOf(k).toString();
        case Tok::Param:
            return view_[t.Start] == QLatin1Char('?') ? QString() : textOf(k).mid(1).toString();
        default:
            return QString();
        }
    }

    // Statements end at ";" outside brackets (and outside a trigger's BEGIN ... END).
    void splitStatements() {
        // `first` is the first token of the current statement. A CREATE ... TRIGGER ... BEGIN
        // opens a body whose ";" do not end the statement. Such a body ends only at an END
        // followed by ";" or the end of the text, so a CASE ... END inside it does not close it.
        int first = 0;
        bool trigger = false;
        bool inBody = false;
        for (int k = 0; k < size_; ++k) {
            if (k == first && isWord(k, Kw::Create)) {
                trigger = false;
                inBody = false;
            }
            // For "CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET c = 1; END; SELECT 1",
            // the ";" after "1" is inside the body, and the one after END ends the first of two
            // statements.
            if (isWord(k, Kw::Trigger) && isWord(first, Kw::Create)) {
                trigger = true;
            }
            if (trigger && isWord(k, Kw::Begin)) {
                inBody = true;
            }
            if (inBody && isWord(k, Kw::End) && (k + 1 >= size_ || isPunct(k + 1, ";"))) {
                inBody = false;
            }
            // A ";" inside brackets never splits a statement.
            if (isPunct(k, ";") && depth(k) == 0 && !inBody) {
                // An empty statement, as between ";;", gets no rewrite and no keyword.
                if (k > first) {
                    rewriteStatementStart(first, k);
                }
                first = k + 1;
                trigger = false;
            }
        }
        // The last statement needs no closing ";".
        if (first < size_) {
            rewriteStatementStart(first, size_);
        }
    }

    void rewriteStatementStart(int first, int last) {
        // Only in Statements mode; other modes record no keywords and make no statement-start
        // rewrite.
        if (mode_ != SqlTranslator::Mode::Statements) {
            return;
        }
        QString keyword = keywordOf(first);
        // START TRANSACTION becomes BEGIN IMMEDIATE with TRANSACTION dropped, and is recorded
        // under the keyword BEGIN.
        if (isWord(first, Kw::Start) && isWord(first + 1, Kw::Transaction)) {
            set(first, Edit::BeginImmediate);
            drop(first + 1);
            keyword = keywordText(Kw::Begin);
        } else if (isWord(first, Kw::Begin) && !isWord(first + 1, Kw::Deferred) &&
                   !isWord(first + 1, Kw::Immediate) && !isWord(first + 1, Kw::Exclusive)) {
            // Two writers on one WAL database must take the write lock at the start.
            set(first, Edit::BeginImmediate);
        } else if (isWord(first, Kw::Vacuum)) {
            // INTO anywhere in a VACUUM statement is refused, at the place of INTO.
            for (int k = first + 1; k < last; ++k) {
                if (isWord(k, Kw::Into)) {
                    failAt(k, QStringLiteral("VACUUM INTO is not allowed"));
                }
            }
        } else if (isWord(first, Kw::Insert) || isWord(first, Kw::Replace)) {
            dropInsertSelectBrackets(first, last);
        }
        // One keyword per non-empty statement, in order.
        keywords_.push_back(keyword);
    }

    // INSERT INTO t (cols) (SELECT ...): the brackets around the SELECT go.
    void dropInsertSelectBrackets(int first, int last) {
        // Walks INSERT ... INTO, the table name, an optional ".name", an optional "AS alias" and
        // an optional column list to the bracket that holds a SELECT or WITH. "INSERT INTO t (a,
        // b) (SELECT x FROM s)" becomes "INSERT INTO t (a, b) SELECT x FROM s".
        int k = first + 1;
        while (k < last && !isWord(k, Kw::Into)) {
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
            // Steps over "." and the token after it, whatever that token is.
            k += 2;
        }
        if (isWord(k, Kw::As)) {
            k += 2;
        }
        // match(k) > 0 means the bracket was closed; an unclosed bracket has Match -1.
        if (isPunct(k, "(") && !isWord(k + 1, Kw::Select) && !isWord(k + 1, Kw::With) && match(k) > 0) {
            k = match(k) + 1; // the column list
        }
        if (isPunct(k, "(") && (isWord(k + 1, Kw::Select) || isWord(k + 1, Kw::With)) && match(k) > 0) {
            const int close = match(k);
            // Only when the bracket holds the whole rest of the statement.
            const int after = close + 1;
            // The brackets stay when anything follows them in the statement, as in "(SELECT ...)
            // UNION SELECT ...".
            if (after >= last || isPunct(after, ";")) {
                drop(k);
                drop(close);
            }
        }
    }

    void rewriteCast(int k) {
        // Turns CAST(x AS BOOLEAN) into cv_boolean(x) and CAST(x AS VARCHAR(20)) into cv_varchar(x
        // , 20). Casts to any other type are left to SQLite unchanged.
        if (!isPunct(k + 1, "(") || match(k + 1) < 0) {
            return;
        }
        const int open = k + 1;
        const int close = match(open);
        const int d = depth(open) + 1;
        int as = -1;
        for (int j = open + 1; j < close; ++j) {
            // Only an AS at the cast's own depth counts, and the last one wins, so an AS inside a
            // sub-select or inner cast is not taken.
            if (depth(j) == d && isWord(j, Kw::As)) {
                as = j;
            }
        }
        if (as < 0) {
            return;
        }
        // BOOLEAN must be the last token before the cast's ")".
        if (isWord(as + 1, Kw::Boolean) && as + 2 == close) {
            set(k, Edit::CvBoolean);
            drop(as);
            drop(as + 1);
        } else if (isWord(as + 1, Kw::Varchar) && isPunct(as + 2, "(") && as + 3 < close &&
                   tok(as + 3).Kind == Tok::Number && isPunct(as + 4, ")") && as + 5 == close) {
            set(k, Edit::CvVarchar);
            set(as, Edit::Comma);
            drop(as + 1);
            drop(as + 2);
            drop(as + 4);
        }
    }

    // Walks back from IGNORE over tokens of its own depth to the LIKE of the same predicate.
    // Deeper tokens, such as a bracketed pattern, are skipped, while a shallower token, ",", ";"
    // or the start of the text ends the search with an error. "name LIKE 'a%' IGNORE CASE" becomes
    // "name REGEXP 'a%'" followed by the two blanks.
    void rewriteIgnoreCase(int k) {
        const int d = depth(k);
        for (int j = k - 1; j >= 0; --j) {
            if (depth(j) < d) {
                break;
            }
            if (depth(j) > d) {
                continue;
            }
            const Token& t = tok(j);
            if (t.Kind == Tok::Punct && (t.Punct == punctCode(",") || t.Punct == punctCode(";"))) {
                break;
            }
            if (t.Kind == Tok::Word) {
                if (t.Word == Kw::Like) {
                    // "a REGEXP b" calls regexp(b, a) like LIKE calls like(b, a); regexp is
                    // registered as the case-insensitive LIKE.
                    set(j, Edit::Regexp);
                    drop(k);
                    drop(k + 1);
                    return;
                }
                // These words begin another condition or clause, so reaching one means this IGNORE
                // CASE has no LIKE before it; failAt throws, so nothing falls through.
                switch (t.Word) {
                case Kw::And:
                case Kw::Or:
                case Kw::Where:
                case Kw::On:
                case Kw::Select:
                case Kw::Having:
                case Kw::When:
                case Kw::Then:
                case Kw::Else:
                case Kw::Set:
                case Kw::Ignore:
                case Kw::By:
                    failAt(k, QStringLiteral("IGNORE CASE must follow a LIKE pattern"));
                default:
                    break;
                }
            }
        }
        failAt(k, QStringLiteral("IGNORE CASE must follow a LIKE pattern"));
    }

    // Each ORDER BY term gets the locale-aware, case-insensitive collation for text, unless it
    // names a collation itself. Numbers are not affected by a collation.
    void addOrderCollation(int k) {
        // `k` is the first token after ORDER BY. Terms split at "," of that depth, and the list
        // ends at a shallower token, ";", LIMIT, OFFSET, a compound operator or a window frame
        // word. "ORDER BY name DESC, 2" becomes "ORDER BY name COLLATE cv_text DESC, 2 COLLATE
        // cv_text".
        if (k >= size_) {
            return;
        }
        const int d = depth(k);
        int termStart = k;
        auto finishTerm = [&](int end) { // [termStart, end)
            if (end <= termStart) {
                return;
            }
            int last = end;
            // Trailing ASC, DESC, NULLS, FIRST and LAST are stepped over, so the collation goes
            // right after the expression, where SQLite expects it.
            while (last > termStart &&
                   (isWord(last - 1, Kw::Asc) || isWord(last - 1, Kw::Desc) || isWord(last - 1, Kw::First) ||
                    isWord(last - 1, Kw::Last) || isWord(last - 1, Kw::Nulls))) {
                --last;
            }
            if (last <= termStart) {
                return;
            }
            // A COLLATE at the term's own depth keeps the term as written; one inside brackets
            // does not.
            for (int j = termStart; j < last; ++j) {
                if (depth(j) == d && isWord(j, Kw::Collate)) {
                    return;
                }
            }
            ++toks_[static_cast<std::size_t>(last - 1)].Collations;
            ++edits_;
        };
        int j = k;
        for (; j < size_; ++j) {
            if (depth(j) < d) {
                break;
            }
            if (depth(j) != d) {
                continue;
            }
            if (isPunct(j, ";") || isWord(j, Kw::Limit) || isWord(j, Kw::Offset) || isWord(j, Kw::Union) ||
                isWord(j, Kw::Except) || isWord(j, Kw::Intersect) || isWord(j, Kw::Rows) ||
                isWord(j, Kw::Range) || isWord(j, Kw::Groups)) {
                break;
            }
            if (isPunct(j, ",")) {
                finishTerm(j);
                termStart = j + 1;
            }
        }
        finishTerm(j);
    }

    // A SELECT at depth `d` ends when its bracket closes, or at ";" or a compound operator of the
    // same depth.
    bool endsSelect(int j, int d) const {
        return depth(j) < d || (depth(j) == d && (isPunct(j, ";") || isWord(j, Kw::Union) ||
                                                  isWord(j, Kw::Except) || isWord(j, Kw::Intersect)));
    }

    // The name a column reference or item stands for: the last part of "a.b", lower case,
    // unquoted; empty when the range is not a plain column reference.
    QString columnName(int a, int b) const {
        // "t.Col" gives "col" and a quoted "Col" gives "col"; a keyword, literal or longer
        // expression gives an empty name.
        auto nameTok = [&](int j) { return j < size_ && isName(j); };
        if (b - a == 1 && nameTok(a)) {
            return unquoted(textOf(a)).toLower();
        }
        if (b - a == 3 && nameTok(a) && isPunct(a + 1, ".") && nameTok(a + 2)) {
            return unquoted(textOf(a + 2)).toLower();
        }
        return QString();
    }

    QString normalized(int a, int b) const {
        // Column references reduce to their name, so "t.a" in GROUP BY matches "a" in the list.
        // Anything else becomes its lower-cased tokens each followed by a blank, so "Upper(name)"
        // and "UPPER ( name )" both give "upper ( name ) ".
        const QString col = columnName(a, b);
        if (!col.isEmpty()) {
            return col;
        }
        QString out;
        for (int j = a; j < b; ++j) {
            out += textOf(j).toString().toLower() + QLatin1Char(' ');
        }
        return out;
    }

    // The items of the select list after `selectK` into items_; returns where the list ends.
    int selectItems(int selectK, int d, bool collect) {
        // A leading DISTINCT or ALL is not part of the first item. Items split at "," of depth `d`
        // up to FROM or the end of the SELECT; with `collect` false only the end is found. items_
        // is shared and cleared on each call.
        int j = selectK + 1;
        if (isWord(j, Kw::Distinct) || isWord(j, Kw::All)) {
            ++j;
        }
        items_.clear();
        int itemStart = j;
        for (; j < size_; ++j) {
            if (endsSelect(j, d)) {
                break;
            }
            if (depth(j) != d) {
                continue;
            }
            if (isWord(j, Kw::From)) {
                break;
            }
            if (collect && isPunct(j, ",")) {
                items_.push_back({itemStart, j});
                itemStart = j + 1;
            }
        }
        if (collect) {
            items_.push_back({itemStart, j});
        }
        return j;
    }

    // Kinds of the first SELECT's columns that their text decides (a CAST as the whole item).
    void collectHints(int selectK) {
        // Only the first SELECT at depth 0 is looked at, and only once. If any item is empty or
        // has a top-level "*", no hints are kept, and hintsDone_ stops later SELECTs from being
        // tried.
        if (hintsDone_ || depth(selectK) != 0) {
            return;
        }
        hintsDone_ = true;
        const int d = 0;
        selectItems(selectK, d, true);
        QVector<TranslatedSql::KindHint> hints;
        hints.reserve(static_cast<qsizetype>(items_.size()));
        for (auto [a, b] : items_) {
            if (a >= b) {
                return;
            }
            for (int k = a; k < b; ++k) {
                if (depth(k) == d && isPunct(k, "*")) {
                    return; // columns the text does not show
                }
            }
            int end = b;
            // Takes off an alias, "expr AS name" or "(...) name", so the cast must be the whole
            // rest of the item.
            if (b - a >= 3 && isWord(b - 2, Kw::As) && depth(b - 2) == d) {
                end = b - 2;
            } else if (b - a >= 2 && (tok(b - 1).Kind == Tok::QuotedId || tok(b - 1).Kind == Tok::Word) &&
                       isPunct(b - 2, ")")) {
                end = b - 1;
            }
            // Items that are not such casts keep a default-constructed hint, so there is one hint
            // per item in list order.
            TranslatedSql::KindHint hint;
            if (isWord(a, Kw::Cast) && isPunct(a + 1, "(") && match(a + 1) == end - 1) {
                int as = -1;
                for (int k = a + 2; k < end - 1; ++k) {
                    // Depth 1 is the inside of the cast's bracket, since the item itself stands at
                    // depth 0.
                    if (depth(k) == 1 && isWord(k, Kw::As)) {
                        as = k;
                    }
                }
                // "SELECT CAST(a AS VARCHAR(20)) AS t, b FROM x" gives a String hint of size 20
                // and a default hint for b; BOOLEAN gives Boolean and CLOB gives Memo.
                if (as > 0 && isWord(as + 1, Kw::Boolean) && as + 2 == end - 1) {
                    hint.Kind = FieldKind::Boolean;
                } else if (as > 0 && isWord(as + 1, Kw::Varchar) && isPunct(as + 2, "(") &&
                           as + 5 == end - 1 && tok(as + 3).Kind == Tok::Number) {
                    hint.Kind = FieldKind::String;
                    hint.Size = textOf(as + 3).toInt();
                } else if (as > 0 && isWord(as + 1, Kw::Clob) && as + 2 == end - 1) {
                    hint.Kind = FieldKind::Memo;
                }
            }
            hints.push_back(hint);
        }
        hints_ = std::move(hints);
    }

    // A plain column in the select list of a grouped SELECT must be grouped (SQLite would
    // return the value of an arbitrary row of the group).
    void checkGroupBy(int selectK) {
        // Looks for GROUP BY at this SELECT's depth after its list. It collects the normalized
        // group terms up to HAVING, ORDER, LIMIT or WINDOW, then checks each item. "SELECT dept,
        // name, COUNT(*) FROM e GROUP BY dept" fails on "name".
        const int d = depth(selectK);
        int j = selectItems(selectK, d, false);
        // Find GROUP BY of this SELECT.
        int g = -1;
        for (; j < size_; ++j) {
            if (endsSelect(j, d)) {
                break;
            }
            if (depth(j) == d && isWord(j, Kw::Group) && isWord(j + 1, Kw::By)) {
                g = j + 2;
                break;
            }
        }
        if (g < 0) {
            return;
        }
        selectItems(selectK, d, true);
        QSet<QString> groups;
        int termStart = g;
        for (j = g; j < size_; ++j) {
            if (endsSelect(j, d) || (depth(j) == d && (isWord(j, Kw::Having) || isWord(j, Kw::Order) ||
                                                       isWord(j, Kw::Limit) || isWord(j, Kw::Window)))) {
                break;
            }
            if (depth(j) == d && isPunct(j, ",")) {
                groups.insert(normalized(termStart, j));
                termStart = j + 1;
            }
        }
        groups.insert(normalized(termStart, j));

        for (auto [a, b] : items_) {
            if (a >= b) {
                continue;
            }
            // Take off an alias: "expr AS name" or "expr name".
            int end = b;
            QString alias;
            // A trailing "AS name" or bare "name" is an alias. A bare name counts only after a
            // non-punctuation token or ")", so "t.b" and "a + b" keep their last name.
            if (b - a >= 3 && isWord(b - 2, Kw::As) && depth(b - 2) == d) {
                alias = unquoted(textOf(b - 1)).toLower();
                end = b - 2;
            } else if (b - a >= 2 && isName(b - 1) && !isPunct(b - 2, ".") &&
                       (tok(b - 2).Kind != Tok::Punct || isPunct(b - 2, ")"))) {
                alias = unquoted(textOf(b - 1)).toLower();
                end = b - 1;
            }
            // An item passes whole when it equals a group term or its alias is one, which allows
            // "GROUP BY alias".
            if (groups.contains(normalized(a, end)) || (!alias.isEmpty() && groups.contains(alias))) {
                continue;
            }
            checkColumnsGrouped(a, end, groups);
        }
    }

    static bool isAggregate(Kw word) {
        switch (word) {
        case Kw::Count:
        case Kw::Sum:
        case Kw::Avg:
        case Kw::Min:
        case Kw::Max:
        case Kw::List:
        case Kw::Total:
        case Kw::GroupConcat:
            return true;
        default:
            return false;
        }
    }

    void checkColumnsGrouped(int a, int b, const QSet<QString>& groups) {
        // Sub-selects, function names with whole aggregate calls, the type after AS and anything
        // that is not a name are skipped. The arguments of non-aggregate functions are still
        // checked.
        for (int j = a; j < b; ++j) {
            const Token& t = tok(j);
            if (isPunct(j, "(") && isWord(j + 1, Kw::Select) && match(j) > j) {
                j = match(j); // a sub-select has its own rules
                continue;
            }
            if (t.Kind == Tok::Word && isPunct(j + 1, "(")) {
                if (isAggregate(t.Word) && match(j + 1) > j) {
                    j = match(j + 1);
                }
                continue; // a function name
            }
            if (isWord(j, Kw::As)) {
                ++j; // a type name of CAST
                continue;
            }
            const bool name = isName(j) && t.Word != Kw::True && t.Word != Kw::False;
            if (!name) {
                continue;
            }
            int last = j;
            // For "t.col" only "col" is looked up, and "t.*" is stepped over.
            if (isPunct(j + 1, ".") && j + 2 < b) {
                last = j + 2;
                if (isPunct(last, "*")) {
                    j = last;
                    continue;
                }
            }
            const QString col = unquoted(textOf(last)).toLower();
            if (!groups.contains(col)) {
                // The message quotes the reference as written, from its first token to its name.
                failAt(j,
                       QStringLiteral("%1 must be grouped or used in an aggregate function beside GROUP BY")
                           .arg(view_.mid(tok(j).Start, tok(last).Start + tok(last).Len - tok(j).Start)));
            }
            j = last;
        }
    }

    // Keep, Drop and UpperParam have no fixed text; an empty replacement adds nothing, so a
    // dropped token simply vanishes from the result.
    static QByteArrayView replacementOf(Edit e) {
        switch (e) {
        case Edit::CvBoolean:
            return "cv_boolean";
        case Edit::CvVarchar:
            return "cv_varchar";
        case Edit::Comma:
            return ",";
        case Edit::Regexp:
            return "REGEXP";
        case Edit::BeginImmediate:
            return "BEGIN IMMEDIATE";
        default:
            return {};
        }
    }

    // A named parameter folded to capitals, its ":", "@" or "$" kept.
    void appendUpperParam(TranslatedSql& out, const Token& t) const {
        // When the whole parameter is ASCII and at most 64 units long, the folded bytes have its
        // length. Otherwise Qt upper-cases the part after the sign and the result is encoded as
        // UTF-8. Source 0 is the only source of a pass's translation.
        const auto* p = reinterpret_cast<const char16_t*>(view_.data()) + t.Start;
        constexpr int room = 64;
        char upper[room];
        if (foldAscii(p, t.Len, upper, room)) {
            out.appendReplacement(upper, t.Len, 0, t.Start, t.Len);
            return;
        }
        const QByteArray utf8 =
            (view_[t.Start] + view_.mid(t.Start + 1, t.Len - 1).toString().toUpper()).toUtf8();
        out.appendReplacement(utf8.constData(), static_cast<int>(utf8.size()), 0, t.Start, t.Len);
    }

    TranslatedSql produce() {
        // Unmarked text between marked tokens is copied verbatim, so spaces and untouched tokens
        // keep their exact form.
        TranslatedSql out;
        out.sources_.push_back({text_, prefix_});
        out.utf8_.reserve(text_.size() + 32);
        // At most two segments per edit and per comment, plus the tail.
        out.segments_.reserve(static_cast<qsizetype>(2 * (edits_ + comments_.size()) + 1));
        int cursor = 0; // the sent text before it is in the result
        std::size_t c = 0;
        auto comment = [&](const std::pair<int, int>& r) {
            out.appendVerbatim(0, cursor, r.first);
            out.appendReplacement(" ", 1, 0, r.first, 0);
            cursor = r.first + r.second;
        };
        for (const Sig& s : toks_) {
            if (s.Replace == Edit::Keep && s.Collations == 0) {
                continue;
            }
            const Token& t = s.T;
            // Comments before the token are emitted first, which keeps the cursor moving forward
            // through the text.
            while (c < comments_.size() && comments_[c].first < t.Start) {
                comment(comments_[c++]);
            }
            if (s.Replace != Edit::Keep) {
                out.appendVerbatim(0, cursor, t.Start);
                if (s.Replace == Edit::UpperParam) {
                    appendUpperParam(out, t);
                } else {
                    const QByteArrayView r = replacementOf(s.Replace);
                    out.appendReplacement(r.data(), static_cast<int>(r.size()), 0, t.Start, t.Len);
                }
                cursor = t.Start + t.Len;
            }
            // The collation text goes right after the token, after its replacement if it has one,
            // as an insertion of length 0 at the cursor.
            if (s.Collations > 0) {
                out.appendVerbatim(0, cursor, t.Start + t.Len);
                cursor = t.Start + t.Len;
                QByteArray collations;
                for (int i = 0; i < s.Collations; ++i) {
                    collations += " COLLATE cv_text";
                }
                out.appendReplacement(collations.constData(), static_cast<int>(collations.size()), 0, cursor,
                                      0);
            }
        }
        while (c < comments_.size()) {
            comment(comments_[c++]);
        }
        out.appendVerbatim(0, cursor, static_cast<int>(text_.size()));
        // The collected lists are moved out; the pass is not used after produce().
        out.keywords_ = std::move(keywords_);
        out.params_ = std::move(params_);
        out.hints_ = std::move(hints_);
        return out;
    }

    const QString& text_;
    QStringView view_;
    SqlTranslator::Mode mode_;
    const QString& prefix_;
    std::vector<Sig> toks_;
    int size_ = 0;
    std::size_t edits_ = 0; // at most this many tokens change (for the room of the result)
    std::vector<std::pair<int, int>> comments_; // start and length of each comment
    std::vector<std::pair<int, int>> items_;    // a select list's items, [first, end) each
    QStringList keywords_;
    QStringList params_;
    QVector<TranslatedSql::KindHint> hints_;
    bool hintsDone_ = false; // the first SELECT's column kinds are collected
};

} // namespace detail

TranslatedSql SqlTranslator::Translate(const QString& sql, Mode mode, const QString& errorPrefix) {
    // Texts longer than MaxTextLength are refused before any lexing, with the caller's prefix but
    // no place.
    if (sql.size() > MaxTextLength) {
        throw EnxDatabaseError(errorPrefix +
                                   QStringLiteral("The SQL text is too long (%1 characters; at most %2)")
                                       .arg(sql.size())
                                       .arg(MaxTextLength),
                               nxErrorCodes::SqlError);
    }
    // One pass per call, so the result holds exactly one source, the sent text with its prefix.
    detail::TranslationPass pass(sql, mode, errorPrefix);
    return pass.run();
}

} // namespace corvane::dbengine
