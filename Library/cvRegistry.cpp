#include "Library/cvRegistry.h"

#include "Library/CommaText.h"
#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QWidget>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

enum class Kind { Integer, Double, DateTime, String, Boolean, None };

Kind kindOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Kind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Boolean;
    default:
        return Kind::None;
    }
}

QByteArray doubleBytes(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString toStored(QString text) {
    text.replace(u'\r', QStringLiteral("<CR>"));
    text.replace(u'\n', QStringLiteral("<LF>"));
    return text;
}

QString fromStored(QString text) {
    text.replace(QStringLiteral("<LF>"), QStringLiteral("\n"));
    text.replace(QStringLiteral("<CR>"), QStringLiteral("\r"));
    return text;
}

} // namespace

TcvRegistry::TcvRegistry(QObject* owner) : TComponent(owner) {}

TcvRegistry::~TcvRegistry() = default;

bool TcvRegistry::Connect(TRootKey KEY) {
    if (companyName_.isEmpty() || productName_.isEmpty())
        return false;
    regIniFile_ = std::make_unique<TRegistryIniFile>("Software\\" + companyName_ + "\\" + productName_, KEY);
    return true;
}

QString TcvRegistry::SectionPath(const QString& Section) const {
    return Section.trimmed().isEmpty() ? defaultSection_ : Section;
}

QString TcvRegistry::CtrlOwnerPath(const QWidget* Ctrl) {
    const QObject* owner = OwnerOf(Ctrl);
    return (owner ? owner->objectName() : QString()) + "\\" + Ctrl->objectName();
}

double TcvRegistry::DateTimeToDouble(const QDateTime& when) {
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the whole part counts days back and the fraction still runs forward.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime TcvRegistry::DoubleToDateTime(double value) {
    const double days = std::trunc(value);
    const double fraction = std::fabs(value - days);
    qint64 msecs = qint64(std::llround(fraction * 86400000.0));
    qint64 wholeDays = qint64(days);
    if (msecs >= 86400000) {
        msecs -= 86400000;
        wholeDays += value < 0 ? -1 : 1;
    }
    return QDateTime(QDate(1899, 12, 30).addDays(wholeDays), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

QVariant TcvRegistry::ReadValue(const QString& Section, const QString& Ident, const QVariant& Default) {
    const Kind kind = kindOf(Default);
    if (kind == Kind::None)
        return QVariant();
    if (!regIniFile_)
        return Default;
    const QString section = SectionPath(Section);
    if (!regIniFile_->ValueExists(section, Ident))
        return Default;
    switch (kind) {
    case Kind::Integer:
        return QVariant(regIniFile_->ReadInteger(section, Ident, Default.toInt()));
    case Kind::Boolean:
        return QVariant(regIniFile_->ReadInteger(section, Ident, Default.toBool() ? 1 : 0) != 0);
    case Kind::String:
        return QVariant(fromStored(regIniFile_->ReadString(section, Ident, Default.toString())));
    case Kind::Double:
    case Kind::DateTime: {
        const auto bytes = regIniFile_->ReadBinaryData(section, Ident);
        if (!bytes)
            return Default;
        if (bytes->size() != 8)
            throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Ident));
        const double value = qFromLittleEndian<double>(bytes->constData());
        return kind == Kind::Double ? QVariant(value) : QVariant(DoubleToDateTime(value));
    }
    case Kind::None:
        break;
    }
    return QVariant();
}

void TcvRegistry::WriteValue(const QString& Section, const QString& Ident, const QVariant& Value) {
    const Kind kind = kindOf(Value);
    if (kind == Kind::None)
        return;
    if (!regIniFile_)
        throw ERegistryException(
            QStringLiteral("The settings store \"%1\" is not connected; '%2' was not written")
                .arg(productName_, Ident));
    const QString section = SectionPath(Section);
    switch (kind) {
    case Kind::Integer:
        regIniFile_->WriteInteger(section, Ident, qint32(Value.toLongLong()));
        break;
    case Kind::Double:
        regIniFile_->WriteBinaryData(section, Ident, doubleBytes(Value.toDouble()));
        break;
    case Kind::DateTime:
        regIniFile_->WriteBinaryData(section, Ident, doubleBytes(DateTimeToDouble(Value.toDateTime())));
        break;
    case Kind::String:
        regIniFile_->WriteString(section, Ident, toStored(Value.toString()));
        break;
    case Kind::Boolean:
        regIniFile_->WriteString(section, Ident, Value.toBool() ? "1" : "0");
        break;
    case Kind::None:
        break;
    }
}

void TcvRegistry::ReadStrings(const QString& Section, const QString& Ident, QStringList& Strings) {
    // The markers stay as they are: a list reads back exactly the text that was stored.
    if (!regIniFile_)
        return;
    const QString section = SectionPath(Section);
    const QString stored = regIniFile_->ReadString(section, Ident, JoinDelimitedText(Strings));
    Strings = SplitDelimitedText(stored);
}

void TcvRegistry::WriteStrings(const QString& Section, const QString& Ident, const QStringList& Strings) {
    WriteValue(Section, Ident, QVariant(JoinDelimitedText(Strings)));
}

void TcvRegistry::ReadControlPos(QWidget* Ctrl) {
    if (!regIniFile_ || !Ctrl)
        return;
    const QString section = CtrlOwnerPath(Ctrl);
    const int left = regIniFile_->ReadInteger(section, "Left", Ctrl->x());
    const int top = regIniFile_->ReadInteger(section, "Top", Ctrl->y());
    Ctrl->move(left, top);
}

void TcvRegistry::WriteControlPos(QWidget* Ctrl) {
    if (!Ctrl)
        return;
    if (!regIniFile_)
        throw ERegistryException(
            QStringLiteral("The settings store \"%1\" is not connected").arg(productName_));
    const QString section = CtrlOwnerPath(Ctrl);
    regIniFile_->WriteInteger(section, "Left", Ctrl->x());
    regIniFile_->WriteInteger(section, "Top", Ctrl->y());
}
