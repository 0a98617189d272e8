// What a field value is, decided for every reader and writer of values in one place (the wire,
// packed rows, data sets, the in-process engine). Field values are QVariants of the kinds
// Engine.h lists: any integer type is an integer, float and double are doubles, and whatever
// is not named here is written as its text.
#pragma once

#include <QVariant>

#include <cstdint>

namespace corvane::db {

enum class ValueKind : std::uint8_t { Null, Integer, Boolean, Double, Text, Blob, DateTime };

inline ValueKind KindOfValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return ValueKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Double;
    case QMetaType::QByteArray:
        return ValueKind::Blob;
    case QMetaType::QDateTime:
        return ValueKind::DateTime;
    default:
        return ValueKind::Text;
    }
}

/// True for integers and doubles.
inline bool IsNumber(const QVariant& value) {
    const ValueKind kind = KindOfValue(value);
    return kind == ValueKind::Integer || kind == ValueKind::Double;
}

} // namespace corvane::db
