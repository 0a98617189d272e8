#include "platform/db/Field.h"

#include "platform/db/DataSet.h"
#include "platform/db/RowCodec.h"
#include "platform/db/RowMatcher.h"
#include "platform/db/ValueKind.h"
#include "platform/os/Exceptions.h"

#include <QLocale>

#include <cmath>

using namespace corvane::db;

namespace {

TFieldType typeOfKind(FieldKind kind) {
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Unknown:
        return ftString;
    case FieldKind::SmallInt:
        return ftSmallint;
    case FieldKind::Integer:
        return ftInteger;
    case FieldKind::Boolean:
        return ftBoolean;
    case FieldKind::Float:
        return ftFloat;
    case FieldKind::Memo:
        return ftMemo;
    case FieldKind::Blob:
        return ftBlob;
    case FieldKind::DateTime:
        return ftDateTime;
    case FieldKind::AutoInc:
        return ftAutoInc;
    }
    return ftUnknown;
}

QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool parseBool(const QString& raw, bool& ok) {
    const QString t = raw.trimmed().toUpper();
    ok = true;
    if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("YES") ||
        t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("NO") ||
        t == QLatin1String("0"))
        return false;
    ok = false;
    return false;
}

QString floatText(double d) {
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

TField::TField(TDataSet* dataSet, int index, const FieldDef& def)
    : dataSet_(dataSet), index_(index), def_(def), type_(typeOfKind(def.Kind)), required_(def.Required),
      readOnly_(def.ReadOnly) {}

int TField::DisplayWidth() const {
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (type_) {
    case ftString:
        return def_.Size > 0 ? def_.Size : 20;
    case ftBoolean:
        return 5;
    case ftSmallint:
        return 6;
    case ftDateTime:
        return 19;
    default:
        return 10;
    }
}

bool TField::IsNull() const {
    return dataSet_->currentValue(index_).isNull();
}

void TField::Clear() {
    SetValue(QVariant());
}

QString TField::AsString() const {
    // Text of a browsed row straight from the cached row: the cell a grid shows most often.
    if (dataSet_->state_ == dsBrowse && dataSet_->current_ >= 0 &&
        dataSet_->current_ < std::int64_t(dataSet_->rows_.size())) {
        QString text;
        if (RowCodec::TextValue(dataSet_->rows_[dataSet_->current_], index_, text))
            return text;
    }
    return textOf(dataSet_->currentValue(index_));
}

void TField::SetAsString(const QString& text) {
    SetValue(QVariant(text));
}

qint64 TField::AsInteger() const {
    const QVariant v = dataSet_->currentValue(index_);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    if (IsNumber(v))
        return v.toLongLong();
    bool ok = false;
    const QString t = textOf(v).trimmed();
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        throw EConvertError(quoted(t) + QStringLiteral(" is not a valid integer value"));
    return n;
}

void TField::SetAsInteger(qint64 value) {
    SetValue(QVariant(qlonglong(value)));
}

bool TField::AsBoolean() const {
    const QVariant v = dataSet_->currentValue(index_);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (IsNumber(v))
        return v.toDouble() != 0;
    bool ok = false;
    const bool b = parseBool(textOf(v), ok);
    if (!ok)
        throw EConvertError(quoted(textOf(v)) + QStringLiteral(" is not a valid boolean value"));
    return b;
}

void TField::SetAsBoolean(bool value) {
    SetValue(QVariant(value));
}

double TField::AsFloat() const {
    const QVariant v = dataSet_->currentValue(index_);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (IsNumber(v))
        return v.toDouble();
    bool ok = false;
    const QString t = textOf(v).trimmed();
    const double d = t.toDouble(&ok);
    if (!ok)
        throw EConvertError(quoted(t) + QStringLiteral(" is not a valid floating point value"));
    return d;
}

void TField::SetAsFloat(double value) {
    SetValue(QVariant(value));
}

QVariant TField::Value() const {
    return dataSet_->currentValue(index_);
}

void TField::SetValue(const QVariant& value) {
    const QVariant converted = convertForField(value);
    dataSet_->setEditValue(index_, converted, this);
}

QVariant TField::convertForField(const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool text = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
    // The value's text, for the kinds that read one (not made for each text field's value).
    const auto textValue = [&] { return text ? textOf(value) : QString(); };
    switch (type_) {
    case ftString:
    case ftMemo:
    case ftUnknown: {
        if (value.typeId() == QMetaType::QString) {
            // Text that needs no change stays the value it came as (no copy).
            const auto* given = static_cast<const QString*>(value.constData());
            if (given->isEmpty() && type_ != ftUnknown)
                return QVariant();
            if (type_ != ftString || def_.Size <= 0 || given->size() <= def_.Size)
                return value;
        }
        QString s = textOf(value);
        // Empty text is no value, as the component library stores it: a required field
        // left empty is refused, and "IS NULL" finds it.
        if (s.isEmpty() && type_ != ftUnknown)
            return QVariant();
        if (type_ == ftString && def_.Size > 0 && s.size() > def_.Size)
            s.truncate(def_.Size);
        return s;
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc: {
        qint64 n = 0;
        if (value.typeId() == QMetaType::Bool) {
            n = value.toBool() ? 1 : 0;
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                throw EConvertError(quoted(floatText(d)) + QStringLiteral(" is not a valid integer value"));
            n = qRound64(d);
        } else if (IsNumber(value)) {
            n = value.toLongLong();
        } else {
            const QString s = textOf(value).trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            n = s.toLongLong(&ok);
            if (!ok)
                throw EConvertError(quoted(s) + QStringLiteral(" is not a valid integer value"));
        }
        if (type_ == ftSmallint && (n < -32768 || n > 32767))
            throw EConvertError(
                QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is -32768 to 32767")
                    .arg(n)
                    .arg(def_.Name));
        return QVariant(qlonglong(n));
    }
    case ftBoolean: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (IsNumber(value)) {
            const double d = value.toDouble();
            if (d == 0 || d == 1)
                return d == 1;
            throw EConvertError(quoted(floatText(d)) + QStringLiteral(" is not a valid boolean value"));
        }
        const QString t = textValue();
        if (t.trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const bool b = parseBool(t, ok);
        if (!ok)
            throw EConvertError(quoted(t) + QStringLiteral(" is not a valid boolean value"));
        return b;
    }
    case ftFloat: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1.0 : 0.0;
        if (IsNumber(value))
            return value.toDouble();
        const QString s = textValue().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw EConvertError(quoted(s) + QStringLiteral(" is not a valid floating point value"));
        return d;
    }
    case ftBlob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return textOf(value).toUtf8();
    case ftDateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toUTC();
        const QString s = textValue().trimmed();
        if (s.isEmpty())
            return QVariant();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            throw EConvertError(quoted(s) + QStringLiteral(" is not a valid date and time"));
        dt.setTimeSpec(Qt::UTC);
        return dt;
    }
    }
    return value;
}

QString TField::textOf(const QVariant& v) {
    return corvane::db::ValueText(v); // the one text form, shared with the engine's Locate
}
