#include "platform/db/RowMatcher.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/db/ValueKind.h"
#include "platform/dbengine/Statement.h"

#include <QDateTime>
#include <QLocale>

#include <cstring>

namespace corvane::db {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

double asNumber(const QVariant& v) {
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toDouble();
}

} // namespace

QString ValueText(const QVariant& v) {
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

RowMatcher::RowMatcher(const LocateRequest& request)
    : caseless_(request.CaseInsensitive), partial_(request.Partial) {
    keys_.reserve(std::size_t(request.Keys.size()));
    for (const LocateKey& k : request.Keys) {
        if (k.Field < 0)
            throw EnxDatabaseError(QStringLiteral("Field index %1 out of range.").arg(k.Field),
                                   nxErrorCodes::InvalidRequest);
        Key key;
        key.field = k.Field;
        key.textual = k.Textual;
        key.value = k.Value;
        key.null = k.Value.isNull();
        if (!k.Value.isNull()) {
            if (k.Textual) {
                key.text = ValueText(k.Value);
                key.utf8 = key.text.toUtf8();
            } else {
                const ValueKind kind = KindOfValue(k.Value);
                key.numeric =
                    kind == ValueKind::Integer || kind == ValueKind::Double || kind == ValueKind::Boolean;
            }
        }
        keys_.push_back(std::move(key));
    }
}

int RowMatcher::HighestField() const {
    int highest = -1;
    for (const Key& k : keys_)
        highest = std::max(highest, k.field);
    return highest;
}

bool RowMatcher::matchesText(const Key& key, const QString& text) const {
    const Qt::CaseSensitivity cs = caseless_ ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return partial_ ? text.startsWith(key.text, cs) : text.compare(key.text, cs) == 0;
}

bool RowMatcher::matchesUtf8(const Key& key, const char* p, int n) const {
    const qsizetype want = key.utf8.size();
    if (!caseless_) {
        // The same code points in the same order: the same UTF-8 bytes.
        if (partial_ ? n < want : n != want)
            return false;
        return std::memcmp(p, key.utf8.constData(), std::size_t(want)) == 0;
    }
    // Without letter case, plain ASCII folds A-Z only and stands one UTF-16 unit for one byte,
    // so the texts are compared byte by byte while both are ASCII. From the first byte beyond
    // ASCII on either side the rest is left to QString, whose folding maps some other letters
    // onto ASCII ones.
    const char* k = key.utf8.constData();
    const qsizetype common = std::min<qsizetype>(n, want);
    for (qsizetype i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(k[i]);
        if ((a | b) >= 0x80)
            return matchesText(key, QString::fromUtf8(p, n));
        if (a != b && lowerAscii(char(a)) != lowerAscii(char(b)))
            return false;
    }
    // One side ended, in ASCII: folding keeps the length, so the other must have ended too,
    // or the wanted text be the start of this one.
    return partial_ ? n >= want : n == want;
}

bool RowMatcher::matchesValue(const Key& key, const QVariant& v) const {
    if (key.value.isNull())
        return v.isNull();
    if (v.isNull())
        return false;
    if (key.textual)
        return matchesText(key, ValueText(v));
    if (key.numeric)
        return asNumber(v) == asNumber(key.value);
    return v == key.value;
}

bool RowMatcher::Matches(const QByteArray& row) const {
    for (const Key& k : keys_)
        if (!matchesValue(k, RowCodec::Value(row, k.field)))
            return false;
    return true;
}

bool RowMatcher::Matches(const dbengine::Statement& st) const {
    for (const Key& k : keys_) {
        const char* p = nullptr;
        int n = 0;
        if (k.textual && !k.null && st.PlainText(k.field, p, n)) {
            if (!matchesUtf8(k, p, n))
                return false;
        } else if (!matchesValue(k, st.Value(k.field))) {
            return false;
        }
    }
    return true;
}

} // namespace corvane::db
