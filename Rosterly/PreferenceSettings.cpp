#include "Rosterly/PreferenceSettings.h"

#include "Library/CommaText.h"
#include "Library/cvRegistry.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/Exceptions.h"
#include "platform/os/SecretStore.h"

#include <algorithm>

namespace {

const QString defaultSection = QStringLiteral("Default");

bool exists(TcvRegistry& store, const QString& ident) {
    TRegistryIniFile* file = store.RegIniFile();
    return file && file->ValueExists(defaultSection, ident);
}

// Each reader gives the default for a missing value or one stored as another kind.
bool readBool(TcvRegistry& store, const QString& ident, bool fallback) {
    try {
        if (exists(store, ident))
            return store.ReadValue(defaultSection, ident, QVariant(fallback)).toBool();
    } catch (const ERegistryException&) {
    }
    return fallback;
}

QString readString(TcvRegistry& store, const QString& ident, const QString& fallback) {
    try {
        if (exists(store, ident))
            return store.ReadValue(defaultSection, ident, QVariant(fallback)).toString();
    } catch (const ERegistryException&) {
    }
    return fallback;
}

// A number out of range is brought to the nearest end of the range.
int readInteger(TcvRegistry& store, const QString& ident, int fallback, const TSettingRange& range) {
    try {
        if (exists(store, ident))
            return range.Clamp(store.ReadValue(defaultSection, ident, QVariant(fallback)).toInt());
    } catch (const ERegistryException&) {
    }
    return fallback;
}

} // namespace

int TSettingRange::Clamp(qint64 value) const {
    return int(std::clamp<qint64>(value, minimum, maximum));
}

TPreferenceSettings TPreferenceSettings::Load(TcvRegistry& user, TcvRegistry& machine,
                                              const QStringList& quickFilterFields) {
    TPreferenceSettings s;
    s.AutoEdit = readBool(user, QStringLiteral("AutoEdit"), s.AutoEdit);
    s.AutoCapitalize = readBool(user, QStringLiteral("AutoCapitalize"), s.AutoCapitalize);
    s.DefaultSearchActiveField =
        readBool(user, QStringLiteral("DefaultSearchActiveField"), s.DefaultSearchActiveField);
    s.DefaultFilter = readString(user, QStringLiteral("DefaultFilter"), s.DefaultFilter);
    s.FilterCatWidth =
        readInteger(user, QStringLiteral("FilterCatWidth"), s.FilterCatWidth, FilterWidthRange);
    s.FilterSelectWidth =
        readInteger(user, QStringLiteral("FilterSelectWidth"), s.FilterSelectWidth, FilterWidthRange);
    s.ShowHints = readBool(user, QStringLiteral("ShowHints"), s.ShowHints);
    s.MaxEmailCount = readInteger(user, QStringLiteral("MaxEmailCount"), s.MaxEmailCount, MaxEmailCountRange);
    s.MailAllRecipientType =
        readInteger(user, QStringLiteral("MailAllRecipientType"), s.MailAllRecipientType, RecipientTypeRange);
    s.SMTPName = readString(user, QStringLiteral("SMTPName"), s.SMTPName);
    s.SMTPAddress = readString(user, QStringLiteral("SMTPAddress"), s.SMTPAddress);
    s.SMTPReplyAddr = readString(user, QStringLiteral("SMTPReplyAddr"), s.SMTPReplyAddr);
    s.SMTPServer = readString(user, QStringLiteral("SMTPServer"), s.SMTPServer);
    s.SMTPPort = readInteger(user, QStringLiteral("SMTPPort"), s.SMTPPort, SMTPPortRange);
    s.SMTPUsername = readString(user, QStringLiteral("SMTPUsername"), s.SMTPUsername);
    // A clear value of an older version reads as the password; one this user's key cannot open
    // reads as empty.
    const RevealedSecret password =
        SecretStore::ForCurrentUser().Reveal(readString(user, QStringLiteral("SMTPPassword"), QString()));
    s.SMTPPassword = password.value;
    s.SMTPPasswordUnreadable = password.unreadable;
    if (password.unreadable)
        Applog->Add(QStringLiteral("Preferences"),
                    QStringLiteral("Setting \"SMTPPassword\" cannot be decrypted (") + password.problem +
                        QStringLiteral("); it reads as empty until it is entered again."));
    s.SMTPMaxMsgPerMin =
        readInteger(user, QStringLiteral("SMTPMaxMsgPerMin"), s.SMTPMaxMsgPerMin, SMTPMaxMsgPerMinRange);
    s.SMTPDisconnect = readBool(user, QStringLiteral("SMTPDisconnect"), s.SMTPDisconnect);
    s.SMSSendDelay = readInteger(machine, QStringLiteral("SMSSendDelay"), s.SMSSendDelay, SMSSendDelayRange);
    s.FilterFields = readString(user, QStringLiteral("FilterFields"), FilterFieldsText(quickFilterFields));
    return s;
}

void TPreferenceSettings::Store(TcvRegistry& user, TcvRegistry& machine) const {
    const auto put = [&user](const char* ident, const QVariant& value) {
        user.WriteValue(defaultSection, QString::fromLatin1(ident), value);
    };
    put("AutoEdit", AutoEdit);
    put("AutoCapitalize", AutoCapitalize);
    put("DefaultSearchActiveField", DefaultSearchActiveField);
    put("DefaultFilter", DefaultFilter);
    put("FilterCatWidth", FilterWidthRange.Clamp(FilterCatWidth));
    put("FilterSelectWidth", FilterWidthRange.Clamp(FilterSelectWidth));
    put("ShowHints", ShowHints);
    put("MaxEmailCount", MaxEmailCountRange.Clamp(MaxEmailCount));
    put("MailAllRecipientType", RecipientTypeRange.Clamp(MailAllRecipientType));
    put("SMTPName", SMTPName);
    put("SMTPAddress", SMTPAddress);
    put("SMTPReplyAddr", SMTPReplyAddr);
    put("SMTPServer", SMTPServer);
    put("SMTPPort", SMTPPortRange.Clamp(SMTPPort));
    put("SMTPUsername", SMTPUsername);
    put("SMTPPassword", SecretStore::ForCurrentUser().Protect(SMTPPassword));
    put("SMTPMaxMsgPerMin", SMTPMaxMsgPerMinRange.Clamp(SMTPMaxMsgPerMin));
    put("SMTPDisconnect", SMTPDisconnect);
    machine.WriteValue(defaultSection, QStringLiteral("SMSSendDelay"), SMSSendDelayRange.Clamp(SMSSendDelay));
    put("FilterFields", FilterFields);
}

QStringList TPreferenceSettings::FilterFieldList(const QString& text) {
    QStringList fields;
    for (const QString& name : SplitCommaText(text))
        if (!name.isEmpty() && !fields.contains(name, Qt::CaseInsensitive))
            fields << name;
    return fields;
}

QString TPreferenceSettings::FilterFieldsText(const QStringList& fields) {
    return fields.join(QStringLiteral("\r\n"));
}
