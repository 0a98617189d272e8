#include "platform/dbengine/SqlFunctions.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <sqlite3.h>

#include <QCollator>
#include <QCryptographicHash>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::dbengine {

namespace {

QString textOf(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return QString::fromUtf8(p, n);
}

bool isAscii(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    sqlite3_result_text64(ctx, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// ---- UPPER / LOWER ------------------------------------------------------------------------

template <bool Upper> void caseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (isAscii(p, n)) {
        std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        for (char& c : s) {
            if (Upper && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (!Upper && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    const QString s = textOf(argv[0]);
    resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

// ---- LIKE ... IGNORE CASE -----------------------------------------------------------------

template <typename Pattern, typename Value> bool likeMatch(const Pattern& p, const Value& v) {
    // The classic wildcard match with one back-tracking point per "%".
    qsizetype pi = 0, vi = 0, starP = -1, starV = 0;
    const qsizetype pn = p.size(), vn = v.size();
    while (vi < vn) {
        if (pi < pn && p[pi] == '%') {
            starP = pi++;
            starV = vi;
        } else if (pi < pn && (p[pi] == '_' || p[pi] == v[vi])) {
            ++pi;
            ++vi;
        } else if (starP >= 0) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == '%') {
        ++pi;
    }
    return pi == pn;
}

inline unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// True when no byte has its high bit set, tested eight bytes at a time.
bool asciiOnly(const unsigned char* p, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) {
            return false;
        }
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

// An ASCII text read in small letters without copying it.
struct FoldedAscii {
    const unsigned char* Data;
    int Size;
    qsizetype size() const { return Size; }
    char operator[](qsizetype i) const { return static_cast<char>(lowerAscii(Data[i])); }
};

// A LIKE pattern prepared once per statement. An ASCII pattern without "_" is its literal pieces
// between the "%"s, matched by finding each piece leftmost in turn, which is what the classic
// back-tracking match answers for such patterns; values that are not ASCII are case-folded in
// full and matched by the classic match.
struct FoldedPattern {
    bool Ascii = false;
    std::string Bytes; // small letters, when ASCII
    QString Text;      // case-folded
    bool Pieces = false;
    bool AnchoredStart = false;
    bool AnchoredEnd = false;
    std::vector<std::string> Literals;
};

FoldedPattern* preparePattern(const unsigned char* p, int n) {
    auto* pattern = new FoldedPattern;
    pattern->Ascii = isAscii(p, n);
    pattern->Text = QString::fromUtf8(reinterpret_cast<const char*>(p), n).toCaseFolded();
    if (!pattern->Ascii) {
        return pattern;
    }
    pattern->Bytes.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    for (char& c : pattern->Bytes) {
        c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    }
    const std::string& b = pattern->Bytes;
    pattern->Pieces = b.find('_') == std::string::npos;
    pattern->AnchoredStart = b.empty() || b.front() != '%';
    pattern->AnchoredEnd = b.empty() || b.back() != '%';
    size_t start = 0;
    while (start <= b.size()) {
        const size_t end = std::min(b.find('%', start), b.size());
        if (end > start) {
            pattern->Literals.push_back(b.substr(start, end - start));
        }
        start = end + 1;
    }
    return pattern;
}

inline bool literalAt(const std::string& literal, const unsigned char* v) {
    for (size_t i = 0; i < literal.size(); ++i) {
        if (lowerAscii(v[i]) != static_cast<unsigned char>(literal[i])) {
            return false;
        }
    }
    return true;
}

bool piecesMatch(const FoldedPattern& p, const unsigned char* v, int n) {
    const std::vector<std::string>& literals = p.Literals;
    const size_t count = literals.size();
    if (count == 0) {
        return !(p.AnchoredStart && p.AnchoredEnd) || n == 0;
    }
    size_t next = 0;
    int pos = 0;
    if (p.AnchoredStart) {
        const std::string& first = literals.front();
        if (n < int(first.size()) || !literalAt(first, v)) {
            return false;
        }
        pos = int(first.size());
        next = 1;
        if (count == 1 && p.AnchoredEnd) {
            return pos == n;
        }
    }
    const size_t searched = p.AnchoredEnd ? count - 1 : count;
    for (; next < searched; ++next) {
        const std::string& literal = literals[next];
        const int last = n - int(literal.size());
        const unsigned char head = static_cast<unsigned char>(literal.front());
        bool found = false;
        for (; pos <= last; ++pos) {
            if (lowerAscii(v[pos]) == head && literalAt(literal, v + pos)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
        pos += int(literal.size());
    }
    if (p.AnchoredEnd) {
        const std::string& tail = literals.back();
        return n - pos >= int(tail.size()) && literalAt(tail, v + n - int(tail.size()));
    }
    return true;
}

void likeIgnoreCaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* pattern = static_cast<FoldedPattern*>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<FoldedPattern> uncached;
    if (!pattern) {
        pattern = preparePattern(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]));
        sqlite3_set_auxdata(ctx, 0, pattern, [](void* d) { delete static_cast<FoldedPattern*>(d); });
        if (!sqlite3_get_auxdata(ctx, 0)) { // SQLite may drop the aux data at once
            pattern = preparePattern(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]));
            uncached.reset(pattern);
        }
    }
    const auto* vp = sqlite3_value_text(argv[1]);
    const int vn = sqlite3_value_bytes(argv[1]);
    if (pattern->Ascii && asciiOnly(vp, vn)) {
        const bool match =
            pattern->Pieces ? piecesMatch(*pattern, vp, vn) : likeMatch(pattern->Bytes, FoldedAscii{vp, vn});
        sqlite3_result_int(ctx, match ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, likeMatch(pattern->Text, textOf(argv[1]).toCaseFolded()) ? 1 : 0);
}

// ---- LIST ---------------------------------------------------------------------------------

struct ListState {
    std::string* Text;
};

void listStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        return;
    }
    auto* st = static_cast<ListState*>(sqlite3_aggregate_context(ctx, sizeof(ListState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!st->Text) {
        st->Text = new std::string;
    } else {
        st->Text->push_back(',');
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    st->Text->append(p, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
}

void listFinal(sqlite3_context* ctx) {
    auto* st = static_cast<ListState*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->Text) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_text64(ctx, st->Text->data(), st->Text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    delete st->Text;
    st->Text = nullptr;
}

// ---- CAST to BOOLEAN and VARCHAR(n) -------------------------------------------------------

void booleanFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER: {
        const auto v = sqlite3_value_int64(argv[0]);
        if (v == 0 || v == 1) {
            sqlite3_result_int(ctx, static_cast<int>(v));
            return;
        }
        break;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(argv[0]);
        if (v == 0.0 || v == 1.0) {
            sqlite3_result_int(ctx, v == 1.0 ? 1 : 0);
            return;
        }
        break;
    }
    case SQLITE_TEXT: {
        bool ok = false;
        const bool v = ParseStrictBoolean(textOf(argv[0]), &ok);
        if (ok) {
            sqlite3_result_int(ctx, v ? 1 : 0);
            return;
        }
        break;
    }
    default:
        break;
    }
    const QString shown =
        sqlite3_value_type(argv[0]) == SQLITE_BLOB ? QStringLiteral("(blob)") : textOf(argv[0]);
    const QByteArray msg = QStringLiteral("'%1' is not a valid BOOLEAN value").arg(shown.left(100)).toUtf8();
    sqlite3_result_error(ctx, msg.constData(), msg.size());
}

void varcharFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const sqlite3_int64 size = sqlite3_value_int64(argv[1]);
    if (size < 0) {
        sqlite3_result_error(ctx, "VARCHAR size must not be negative", -1);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    // Keep `size` characters: count UTF-8 lead bytes.
    int chars = 0;
    int i = 0;
    for (; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            if (chars == size) {
                break;
            }
            ++chars;
        }
    }
    sqlite3_result_text64(ctx, reinterpret_cast<const char*>(p), static_cast<sqlite3_uint64>(i),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ---- the collation ------------------------------------------------------------------------

// The locale a collation sorts by: the C locale's collation is plain code-point order ("Élan"
// after "Zeta"); a machine that names no language sorts as English does, which places accented
// letters with their base letters.
QLocale collationLocale(const QString& name) {
    const QLocale locale = name.isEmpty() ? QLocale() : QLocale(name);
    if (locale.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return locale;
}

class TextCollation {
public:
    explicit TextCollation(const QLocale& locale) {
        collator_.setLocale(locale);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        collator_.setNumericMode(false);
        // Texts of ASCII and accented Latin letters are compared through tables of each
        // character's place in the locale's order (measured with the collator itself), which is
        // what the collator does for them in locales without letter contractions, at a fraction
        // of the cost.
        const QLocale::Language lang = collator_.locale().language();
        static const QLocale::Language simple[] = {
            QLocale::C,       QLocale::English,  QLocale::German,  QLocale::French,
            QLocale::Italian, QLocale::Dutch,    QLocale::Spanish, QLocale::Portuguese,
            QLocale::Swedish, QLocale::Finnish,  QLocale::Polish,  QLocale::Greek,
            QLocale::Russian, QLocale::Japanese, QLocale::Chinese, QLocale::AnyLanguage};
        fast_ = std::find(std::begin(simple), std::end(simple), lang) != std::end(simple);
        if (!fast_) {
            return;
        }
        std::array<int, 128> order{};
        int count = 0;
        for (int c = 1; c < 128; ++c) {
            const QString s(QChar(static_cast<char16_t>(c)));
            if (collator_.compare(s, QString()) == 0) {
                rank_[c] = 0; // ignorable
                continue;
            }
            order[count++] = c;
        }
        std::stable_sort(order.begin(), order.begin() + count, [&](int a, int b) {
            return collator_.compare(QString(QChar(static_cast<char16_t>(a))),
                                     QString(QChar(static_cast<char16_t>(b)))) < 0;
        });
        int r = 0;
        for (int i = 0; i < count; ++i) {
            if (i == 0 || collator_.compare(QString(QChar(static_cast<char16_t>(order[i - 1]))),
                                            QString(QChar(static_cast<char16_t>(order[i])))) != 0) {
                ++r;
            }
            rank_[order[i]] = static_cast<std::uint16_t>(r);
        }
        buildLatinTable();
        // A self-check on texts whose order the tables must reproduce; any doubt disables them.
        static const char* const samples[] = {
            "a-b",    "ab",    "a b",   "a1",     "A",       "a",     "Z",     "jones",  "Smith",
            "o'neil", "oneil", "a_b",   "a.b",    "10",      "9",     "",      "ab c",   "abc",
            "Élan",   "elan",  "Elan",  "élan",   "Eland",   "Émile", "emile", "Müller", "Mueller",
            "Muller", "naïve", "naive", "café",   "cafe",    "cafés", "Zoë",   "Zoe",    "Ñandú",
            "nandu",  "über",  "uber",  "Ubers",  "ée",      "eé",    "ee",    "è",      "é",
            "ê",      "ë",     "Ærø",   "Straße", "strasse", "ÀÉÎÕÜ", "aeiou", "çà",     "ca"};
        for (const char* x : samples) {
            for (const char* y : samples) {
                const QString sx = QString::fromUtf8(x);
                const QString sy = QString::fromUtf8(y);
                const int want = sign(collator_.compare(sx, sy));
                const int got = compareFast(reinterpret_cast<const unsigned char*>(x), int(strlen(x)),
                                            reinterpret_cast<const unsigned char*>(y), int(strlen(y)));
                if (got != kUnknown && sign(got) != want) {
                    if (latin_) {
                        latin_ = false; // try again with plain ASCII only
                        if (sign(compareFast(reinterpret_cast<const unsigned char*>(x), int(strlen(x)),
                                             reinterpret_cast<const unsigned char*>(y), int(strlen(y)))) ==
                                want ||
                            compareFast(reinterpret_cast<const unsigned char*>(x), int(strlen(x)),
                                        reinterpret_cast<const unsigned char*>(y),
                                        int(strlen(y))) == kUnknown) {
                            continue;
                        }
                    }
                    fast_ = false;
                    return;
                }
            }
        }
    }

    int compare(const unsigned char* a, int na, const unsigned char* b, int nb) {
        if (fast_) {
            const int r = compareFast(a, na, b, nb);
            if (r != kUnknown) {
                return r;
            }
        }
        const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), na);
        const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), nb);
        std::lock_guard<std::mutex> lock(mutex_);
        return collator_.compare(sa, sb);
    }

    QString LocaleName() const { return collator_.locale().name(); }

    // What decides the order: the locale and the order the collator gives a set of probe texts
    // (letters of many scripts, accents, digraphs that some languages sort as one letter,
    // punctuation), so that a changed collation library shows as a changed identity.
    QString Identity() {
        std::call_once(identityOnce_, [this] {
            const QStringList probes = probeTexts();
            std::vector<int> order(std::size_t(probes.size()));
            for (int i = 0; i < probes.size(); ++i) {
                order[std::size_t(i)] = i;
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return collator_.compare(probes[a], probes[b]) < 0; });
            QByteArray seen;
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (i > 0 && collator_.compare(probes[order[i - 1]], probes[order[i]]) == 0) {
                    seen += '=';
                }
                seen += QByteArray::number(order[i]) + ',';
            }
            const QByteArray digest =
                QCryptographicHash::hash(seen, QCryptographicHash::Sha256).toHex().left(32);
            identity_ = QStringLiteral("cv_text 1;%1;%2").arg(LocaleName(), QString::fromLatin1(digest));
        });
        return identity_;
    }

private:
    static QStringList probeTexts() {
        QStringList texts;
        auto range = [&](int from, int to) {
            for (int c = from; c <= to; ++c) {
                texts << QString(QChar(static_cast<char16_t>(c)));
            }
        };
        range(0x20, 0x7E);     // ASCII
        range(0xA0, 0x17F);    // Latin-1 and Latin Extended-A
        range(0x391, 0x3C9);   // Greek
        range(0x400, 0x45F);   // Cyrillic
        range(0x5D0, 0x5EA);   // Hebrew
        range(0x621, 0x64A);   // Arabic
        range(0x3041, 0x3096); // Hiragana
        range(0x4E00, 0x4E3F); // CJK
        for (const char* t :
             {"ch",  "cz",  "cs",  "dz",    "dzs",   "gy",    "ll",    "lj",   "ly",    "nj",     "ny",
              "rr",  "sz",  "th",  "ty",    "zs",    "aa",    "ae",    "oe",   "ue",    "ij",     "ss",
              "cha", "chz", "lla", "lz",    "ha",    "hz",    "co-op", "coop", "co op", "o'neil", "oneil",
              "a1",  "a10", "a2",  "smith", "Smith", "SMITH", "smíth", "Élan", "elan",  "eland"}) {
            texts << QString::fromUtf8(t);
        }
        return texts;
    }

    static int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

    static constexpr int kUnknown = 2;

    // The letters U+00C0..U+00FF that are an ASCII letter with one accent: their place is the
    // letter's (first level) and the accent's (second level, only when all letters are equal).
    void buildLatinTable() {
        QList<QChar> marks;
        for (int cp = 0xC0; cp <= 0xFF; ++cp) {
            const QString d =
                QString(QChar(static_cast<char16_t>(cp))).normalized(QString::NormalizationForm_D);
            if (d.size() == 2 && d[0].unicode() < 0x80 && d[0].isLetter() && d[1].unicode() >= 0x300 &&
                d[1].unicode() <= 0x36F && rank_[d[0].unicode()] != 0) {
                latinRank_[cp - 0xC0] = rank_[d[0].unicode()];
                if (!marks.contains(d[1])) {
                    marks << d[1];
                }
            }
        }
        std::stable_sort(marks.begin(), marks.end(), [&](QChar x, QChar y) {
            return collator_.compare(QStringLiteral("a") + x, QStringLiteral("a") + y) < 0;
        });
        for (int cp = 0xC0; cp <= 0xFF; ++cp) {
            if (latinRank_[cp - 0xC0] != 0) {
                const QString d =
                    QString(QChar(static_cast<char16_t>(cp))).normalized(QString::NormalizationForm_D);
                latinAccent_[cp - 0xC0] = static_cast<std::uint8_t>(marks.indexOf(d[1]) + 1);
            }
        }
        latin_ = true;
    }

    // Reads the weights of the character at p[i] and moves i past it; false when the tables do
    // not know it (the collator decides then).
    bool next(const unsigned char* p, int n, int& i, std::uint16_t& primary, std::uint8_t& accent) const {
        for (;;) {
            if (i >= n) {
                primary = 0;
                accent = 0;
                return true;
            }
            const unsigned char c = p[i];
            if (c < 0x80) {
                ++i;
                if (rank_[c] == 0) {
                    continue; // ignorable
                }
                primary = rank_[c];
                accent = 0;
                return true;
            }
            if (!latin_ || c != 0xC3 || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) {
                return false;
            }
            const int cp = 0xC0 + (p[i + 1] & 0x3F);
            if (latinRank_[cp - 0xC0] == 0) {
                return false;
            }
            primary = latinRank_[cp - 0xC0];
            accent = latinAccent_[cp - 0xC0];
            i += 2;
            return true;
        }
    }

    // Compares by the tables: letters first, accents only when every letter is equal; kUnknown
    // when a text holds a character the tables do not know before the answer is certain.
    int compareFast(const unsigned char* a, int na, const unsigned char* b, int nb) const {
        // Identical bytes weigh the same: skip the common start (names often share one), back
        // to the start of a character.
        const int n = na < nb ? na : nb;
        int i = 0;
        while (i < n && a[i] == b[i]) {
            ++i;
        }
        while (i > 0 && i < na && (a[i] & 0xC0) == 0x80) {
            --i;
        }
        if (i > 0 && i >= na && i >= nb) {
            return 0; // the same bytes
        }
        int j = i;
        int accentOrder = 0;
        for (;;) {
            std::uint16_t pa = 0, pb = 0;
            std::uint8_t aa = 0, ab = 0;
            if (!next(a, na, i, pa, aa) || !next(b, nb, j, pb, ab)) {
                return kUnknown;
            }
            if (pa == 0 || pb == 0) {
                if (pa != pb) {
                    return pa == 0 ? -1 : 1;
                }
                return accentOrder;
            }
            if (pa != pb) {
                return pa < pb ? -1 : 1;
            }
            if (accentOrder == 0 && aa != ab) {
                accentOrder = aa < ab ? -1 : 1;
            }
        }
    }

    QCollator collator_;
    std::mutex mutex_;
    std::once_flag identityOnce_;
    QString identity_;
    bool fast_ = false;
    bool latin_ = false;
    std::array<std::uint16_t, 128> rank_{};
    std::array<std::uint16_t, 64> latinRank_{};
    std::array<std::uint8_t, 64> latinAccent_{};
};

TextCollation& collation() {
    static TextCollation c(collationLocale(QString()));
    return c;
}

// The collations of the locales databases were stamped with, made on first use and kept for
// the process's life (connections hold them).
TextCollation& collationOf(const QString& localeName) {
    if (localeName.isEmpty() || localeName == collation().LocaleName()) {
        return collation();
    }
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<TextCollation>> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(localeName);
    if (it == made.end()) {
        it = made.emplace(localeName, std::make_unique<TextCollation>(collationLocale(localeName))).first;
    }
    return *it->second;
}

int collate(void* self, int na, const void* a, int nb, const void* b) {
    return static_cast<TextCollation*>(self)->compare(static_cast<const unsigned char*>(a), na,
                                                      static_cast<const unsigned char*>(b), nb);
}

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) {
        throw EnxDatabaseError(QStringLiteral("Could not register the SQL functions: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))),
                               nxErrorCodes::General);
    }
}

} // namespace

bool ParseStrictBoolean(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    static const char* const yes[] = {"TRUE", "T", "YES", "1"};
    static const char* const no[] = {"FALSE", "F", "NO", "0"};
    for (const char* y : yes) {
        if (t.compare(QLatin1String(y), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return true;
        }
    }
    for (const char* n : no) {
        if (t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return false;
        }
    }
    *ok = false;
    return false;
}

bool LikeIgnoreCase(const QString& pattern, const QString& value) {
    return likeMatch(pattern.toCaseFolded(), value.toCaseFolded());
}

int CompareText(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return collation().compare(reinterpret_cast<const unsigned char*>(x.constData()), x.size(),
                               reinterpret_cast<const unsigned char*>(y.constData()), y.size());
}

void RegisterSqlFunctions(sqlite3* db) {
    collation(); // built once, before any connection sorts
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(db, sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, caseFunction<true>, nullptr, nullptr,
                                         nullptr));
    check(db, sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, caseFunction<false>, nullptr,
                                         nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "regexp", 2, flags, nullptr, likeIgnoreCaseFunction, nullptr,
                                         nullptr, nullptr));
    check(db,
          sqlite3_create_function_v2(db, "list", 1, flags, nullptr, nullptr, listStep, listFinal, nullptr));
    check(db, sqlite3_create_function_v2(db, "cv_boolean", 1, flags, nullptr, booleanFunction, nullptr,
                                         nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "cv_varchar", 2, flags, nullptr, varcharFunction, nullptr,
                                         nullptr, nullptr));
    check(db, sqlite3_create_collation_v2(db, "cv_text", SQLITE_UTF8, &collation(), collate, nullptr));
}

QString TextCollationLocale() {
    return collation().LocaleName();
}

QString TextCollationIdentity(const QString& localeName) {
    return collationOf(localeName).Identity();
}

void RegisterTextCollation(sqlite3* db, const QString& localeName) {
    check(db, sqlite3_create_collation_v2(db, "cv_text", SQLITE_UTF8, &collationOf(localeName), collate,
                                          nullptr));
}

QList<FunctionHelp> AcceptedFunctions() {
    return {
        {QStringLiteral("ABS"), QStringLiteral("ABS(<number>)")},
        {QStringLiteral("AVG"), QStringLiteral("AVG(<field>)")},
        {QStringLiteral("CASE"), QStringLiteral("CASE WHEN <condition> THEN <value> ELSE <value> END")},
        {QStringLiteral("CAST"), QStringLiteral("CAST(<value> AS VARCHAR(<size>))")},
        {QStringLiteral("CAST AS BOOLEAN"), QStringLiteral("CAST(<value> AS BOOLEAN)")},
        {QStringLiteral("CAST AS CLOB"), QStringLiteral("CAST(<value> AS CLOB)")},
        {QStringLiteral("CHAR"), QStringLiteral("CHAR(13, 10)")},
        {QStringLiteral("COALESCE"), QStringLiteral("COALESCE(<value>, <value if null>)")},
        {QStringLiteral("COUNT"), QStringLiteral("COUNT(*)")},
        {QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_DATE")},
        {QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("CURRENT_TIMESTAMP")},
        {QStringLiteral("IFNULL"), QStringLiteral("IFNULL(<value>, <value if null>)")},
        {QStringLiteral("INSTR"), QStringLiteral("INSTR(<text>, <part>)")},
        {QStringLiteral("LENGTH"), QStringLiteral("LENGTH(<text>)")},
        {QStringLiteral("LIST"), QStringLiteral("LIST(<field>)")},
        {QStringLiteral("LOWER"), QStringLiteral("LOWER(<text>)")},
        {QStringLiteral("LTRIM"), QStringLiteral("LTRIM(<text>)")},
        {QStringLiteral("MAX"), QStringLiteral("MAX(<field>)")},
        {QStringLiteral("MIN"), QStringLiteral("MIN(<field>)")},
        {QStringLiteral("NULLIF"), QStringLiteral("NULLIF(<value>, <value>)")},
        {QStringLiteral("REPLACE"), QStringLiteral("REPLACE(<text>, <find>, <replace with>)")},
        {QStringLiteral("ROUND"), QStringLiteral("ROUND(<number>, <digits>)")},
        {QStringLiteral("RTRIM"), QStringLiteral("RTRIM(<text>)")},
        {QStringLiteral("SUBSTR"), QStringLiteral("SUBSTR(<text>, <start>, <length>)")},
        {QStringLiteral("SUM"), QStringLiteral("SUM(<field>)")},
        {QStringLiteral("TRIM"), QStringLiteral("TRIM(<text>)")},
        {QStringLiteral("UPPER"), QStringLiteral("UPPER(<text>)")},
    };
}

} // namespace corvane::dbengine
