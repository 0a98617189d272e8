#include "Rosterly/SettingsTable.h"

#include "Library/cvRegistry.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/Exceptions.h"

#include <algorithm>

namespace {

const QString defaultSection = QStringLiteral("Default");

} // namespace

int TSettingRange::Clamp(qint64 value) const {
    return int(std::clamp<qint64>(value, minimum, maximum));
}

QVariant TSettingKey::Default() const {
    switch (type) {
    case TSettingType::Boolean:
        return QVariant(boolDefault);
    case TSettingType::Integer:
        return QVariant(integerDefault);
    case TSettingType::Text:
        break;
    }
    return QVariant(QString::fromUtf8(textDefault));
}

const std::vector<TSettingKey>& Settings::All() {
    static const std::vector<TSettingKey> all{AutoEdit,
                                              AutoCapitalize,
                                              DefaultSearchActiveField,
                                              DefaultFilter,
                                              FilterCatWidth,
                                              FilterSelectWidth,
                                              FilterDropdownHeight,
                                              ShowHints,
                                              KeywordsWordWrap,
                                              FilterFields,
                                              AutoFilterRegenerate,
                                              ColumnWidths,
                                              MaxEmailCount,
                                              MailAllRecipientType,
                                              SMTPName,
                                              SMTPAddress,
                                              SMTPReplyAddr,
                                              SMTPServer,
                                              SMTPPort,
                                              SMTPUsername,
                                              SMTPPassword,
                                              SMTPMaxMsgPerMin,
                                              SMTPDisconnect,
                                              SMSSendDelay,
                                              DefaultSMSProfile,
                                              ConnectionOrder,
                                              RemoteIP,
                                              ConnectRemote,
                                              ServerID,
                                              Port,
                                              Timeout,
                                              CompressType,
                                              CompressLimit};
    return all;
}

TSettingsTable::TSettingsTable(TcvRegistry& user, TcvRegistry& machine, QString logCategory)
    : user_(user), machine_(machine), logCategory_(std::move(logCategory)) {}

TcvRegistry& TSettingsTable::storeOf(const TSettingKey& key) const {
    return key.store == TSettingStore::Machine ? machine_ : user_;
}

bool TSettingsTable::exists(const TSettingKey& key) const {
    TRegistryIniFile* file = storeOf(key).RegIniFile();
    return file && file->ValueExists(defaultSection, key.Ident());
}

void TSettingsTable::logDamaged(const TSettingKey& key, const QString& reason, const QString& outcome) const {
    Applog->Add(logCategory_, "Setting \"" + key.Ident() + "\" " + reason + "; " + outcome + ".");
}

std::optional<bool> TSettingsTable::StoredBoolean(const TSettingKey& key) const {
    if (!exists(key))
        return std::nullopt;
    TRegistryIniFile& file = *storeOf(key).RegIniFile();
    const QString ident = key.Ident();
    try {
        // Booleans are stored as the texts "1" and "0"; a whole number counts as well.
        switch (file.GetDataType(defaultSection, ident)) {
        case rdInteger:
            return file.ReadInteger(defaultSection, ident, 0) != 0;
        case rdString: {
            bool ok = false;
            const int number = file.ReadString(defaultSection, ident, QString()).trimmed().toInt(&ok);
            if (ok)
                return number != 0;
            break;
        }
        default:
            break;
        }
    } catch (const ERegistryException&) {
    }
    logDamaged(key, QStringLiteral("is not stored as a Boolean"), QStringLiteral("the default is used"));
    return std::nullopt;
}

std::optional<int> TSettingsTable::StoredInteger(const TSettingKey& key) const {
    if (!exists(key))
        return std::nullopt;
    TRegistryIniFile& file = *storeOf(key).RegIniFile();
    const QString ident = key.Ident();
    std::optional<qint64> number;
    try {
        switch (file.GetDataType(defaultSection, ident)) {
        case rdInteger:
            number = file.ReadInteger(defaultSection, ident, 0);
            break;
        case rdString: {
            bool ok = false;
            const int value = file.ReadString(defaultSection, ident, QString()).trimmed().toInt(&ok);
            if (ok)
                number = value;
            break;
        }
        default:
            break;
        }
    } catch (const ERegistryException&) {
    }
    if (!number) {
        logDamaged(key, QStringLiteral("is not stored as a number"), QStringLiteral("the default is used"));
        return std::nullopt;
    }
    if (key.range.Contains(*number))
        return int(*number);
    const QString holds = QStringLiteral("holds %1, outside %2 to %3")
                              .arg(*number)
                              .arg(key.range.minimum)
                              .arg(key.range.maximum);
    if (key.outOfRange == TOutOfRange::Default) {
        logDamaged(key, holds, QStringLiteral("the default is used"));
        return std::nullopt;
    }
    const int nearest = key.range.Clamp(*number);
    logDamaged(key, holds, QStringLiteral("%1 is used").arg(nearest));
    return nearest;
}

std::optional<QString> TSettingsTable::StoredText(const TSettingKey& key) const {
    if (!exists(key))
        return std::nullopt;
    try {
        // Through the store, which turns its line-break markers back into line breaks.
        return storeOf(key).ReadValue(defaultSection, key.Ident(), QVariant(QString())).toString();
    } catch (const ERegistryException&) {
    }
    logDamaged(key, QStringLiteral("is not stored as text"), QStringLiteral("the default is used"));
    return std::nullopt;
}

void TSettingsTable::Write(const TSettingKey& key, const QVariant& value) const {
    TcvRegistry& store = storeOf(key);
    switch (key.type) {
    case TSettingType::Boolean:
        store.WriteValue(defaultSection, key.Ident(), QVariant(value.toBool()));
        break;
    case TSettingType::Integer:
        store.WriteValue(defaultSection, key.Ident(), QVariant(key.range.Clamp(value.toLongLong())));
        break;
    case TSettingType::Text:
        store.WriteValue(defaultSection, key.Ident(), QVariant(value.toString()));
        break;
    }
}
