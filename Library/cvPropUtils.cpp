#include "Library/cvPropUtils.h"

#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"
#include "platform/ui/Component.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The index of a published property found without regard to case; -1 when there is none.
int propertyIndex(const QObject* object, const QString& propertyName) {
    if (!object || propertyName.isEmpty())
        return -1;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name()).compare(propertyName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

struct IntegerRange {
    bool isInteger = false;
    bool isUnsigned = false;
    qint64 min = 0;
    quint64 max = 0;
};

template <typename T> IntegerRange rangeOf() {
    return IntegerRange{true, std::numeric_limits<T>::min() == 0, qint64(std::numeric_limits<T>::min()),
                        quint64(std::numeric_limits<T>::max())};
}

IntegerRange integerRangeOf(int typeId) {
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
        return rangeOf<signed char>();
    case QMetaType::UChar:
        return rangeOf<unsigned char>();
    case QMetaType::Short:
        return rangeOf<short>();
    case QMetaType::UShort:
        return rangeOf<unsigned short>();
    case QMetaType::Int:
        return rangeOf<int>();
    case QMetaType::UInt:
        return rangeOf<unsigned int>();
    case QMetaType::Long:
        return rangeOf<long>();
    case QMetaType::ULong:
        return rangeOf<unsigned long>();
    case QMetaType::LongLong:
        return rangeOf<qlonglong>();
    case QMetaType::ULongLong:
        return rangeOf<qulonglong>();
    default:
        return {};
    }
}

[[noreturn]] void notAnInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// A whole number for an integer property, checked against the property's range (the component
// library's ordinal setter would cut the number down to the property's size without a word).
QVariant integerFor(const QMetaProperty& property, const IntegerRange& range, const QVariant& value) {
    const QString text = value.toString();
    bool negative = false;
    quint64 magnitude = 0;
    bool tooLarge = false;
    if (value.typeId() == QMetaType::Bool) {
        magnitude = value.toBool() ? 1 : 0;
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d))
            notAnInteger(text);
        negative = d < 0;
        tooLarge = std::fabs(d) >= 1.8e19;
        if (!tooLarge)
            magnitude = quint64(std::fabs(d));
    } else {
        QString digits = text.trimmed();
        if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
            negative = digits.startsWith(u'-');
            digits.remove(0, 1);
        }
        // Digits only: a second sign, a point or blanks inside are not a whole number.
        if (digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            notAnInteger(text);
        bool ok = false;
        magnitude = digits.toULongLong(&ok, 10);
        tooLarge = !ok;
    }
    if (magnitude == 0)
        negative = false;
    // The most a negative number's magnitude may be: -min, computed without overflow.
    const quint64 negativeLimit = range.min < 0 ? quint64(-(range.min + 1)) + 1 : 0;
    if (tooLarge || (negative ? magnitude > negativeLimit : magnitude > range.max))
        throw EConvertError(QStringLiteral("'%1' is out of range for %2 (%3 to %4)")
                                .arg(text.trimmed(), QString::fromLatin1(property.name()))
                                .arg(range.min)
                                .arg(range.max));
    if (range.isUnsigned)
        return QVariant::fromValue(qulonglong(magnitude));
    return QVariant::fromValue(negative ? -qint64(magnitude - 1) - 1 : qint64(magnitude));
}

QVariant booleanFor(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return value;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok)
        return number != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(value.toString()));
}

} // namespace

bool HasProperty(const QObject* object, const QString& propertyName) {
    return propertyIndex(object, propertyName) >= 0;
}

QString NextComponentName(const QObject* owner, const QString& name) {
    for (int n = 1;; ++n) {
        const QString candidate = name + QString::number(n);
        if (!owner || !FindComponent(owner, candidate))
            return candidate;
    }
}

bool SetPropertyValue(QObject* object, const QString& propertyName, const QVariant& value) {
    const int index = propertyIndex(object, propertyName);
    if (index < 0)
        return false;
    const QMetaProperty property = object->metaObject()->property(index);
    const QString name = QString::fromLatin1(property.name());
    if (!property.isWritable())
        throw EConvertError(QStringLiteral("Property %1 is read-only").arg(name));

    const int typeId = property.metaType().id();
    QVariant converted;
    if (const IntegerRange range = integerRangeOf(typeId); range.isInteger) {
        converted = integerFor(property, range, value);
    } else if (typeId == QMetaType::Bool) {
        converted = booleanFor(value);
    } else if (typeId == QMetaType::QString) {
        converted = value.toString();
    } else if (typeId == QMetaType::QStringList && value.typeId() == QMetaType::QString) {
        converted = SplitLines(value.toString());
    } else {
        converted = value;
    }
    if (!converted.convert(property.metaType()))
        throw EConvertError(
            QStringLiteral("'%1' cannot be converted to the type of %2").arg(value.toString(), name));
    if (!property.write(object, converted))
        throw EConvertError(QStringLiteral("'%1' cannot be given to %2").arg(value.toString(), name));
    return true;
}

QString PropertyValueText(const QObject* object, const QString& propertyName) {
    const int index = propertyIndex(object, propertyName);
    if (index < 0)
        return QString();
    const QVariant value = object->metaObject()->property(index).read(object);
    // Byte-sized numbers would otherwise read as characters.
    if (const IntegerRange range = integerRangeOf(value.typeId()); range.isInteger)
        return range.isUnsigned ? QString::number(value.toULongLong()) : QString::number(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QStringList:
        return value.toStringList().join(u',');
    default:
        return value.toString();
    }
}

QStringList ShownPropertyNames(const QObject* object, const QString& exclusions) {
    QStringList names;
    if (!object)
        return names;
    const QString excluded = QStringLiteral("tag,name,") + exclusions.toLower();
    const QMetaObject* meta = object->metaObject();
    // QObject's objectName is the component's Name, which the exclusions always hold anyway.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!property.isReadable() || excluded.contains(name.toLower()))
            continue;
        names << name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString GetPropertiesText(const QObject* object, const QString& exclusions) {
    QString text;
    for (const QString& name : ShownPropertyNames(object, exclusions))
        text += name + u'=' + PropertyValueText(object, name) + QStringLiteral("\r\n");
    return text;
}

void SetPropertiesText(QObject* object, const QString& text) {
    for (const QString& line : SplitLines(text)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        try {
            SetPropertyValue(object, line.left(equals), line.mid(equals + 1));
        } catch (...) {
            MessageDlg(line + u'\r' + ExceptionMessage(std::current_exception()) + u'\r' +
                           QStringLiteral("This property has not been modified!"),
                       mtError, Buttons({mbOK}));
        }
    }
}
