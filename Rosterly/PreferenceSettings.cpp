#include "Rosterly/PreferenceSettings.h"

#include "Library/CommaText.h"
#include "Library/cvRegistry.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/SecretStore.h"

TPreferenceSettings TPreferenceSettings::Load(TcvRegistry& user, TcvRegistry& machine,
                                              const QStringList& quickFilterFields) {
    const TSettingsTable table(user, machine, QStringLiteral("Preferences"));
    TPreferenceSettings s;
    s.AutoEdit = table.Boolean(Settings::AutoEdit);
    s.AutoCapitalize = table.Boolean(Settings::AutoCapitalize);
    s.DefaultSearchActiveField = table.Boolean(Settings::DefaultSearchActiveField);
    s.DefaultFilter = table.Text(Settings::DefaultFilter);
    s.FilterCatWidth = table.Integer(Settings::FilterCatWidth);
    s.FilterSelectWidth = table.Integer(Settings::FilterSelectWidth);
    s.ShowHints = table.Boolean(Settings::ShowHints);
    s.MaxEmailCount = table.Integer(Settings::MaxEmailCount);
    s.MailAllRecipientType = table.Integer(Settings::MailAllRecipientType);
    s.SMTPName = table.Text(Settings::SMTPName);
    s.SMTPAddress = table.Text(Settings::SMTPAddress);
    s.SMTPReplyAddr = table.Text(Settings::SMTPReplyAddr);
    s.SMTPServer = table.Text(Settings::SMTPServer);
    s.SMTPPort = table.Integer(Settings::SMTPPort);
    s.SMTPUsername = table.Text(Settings::SMTPUsername);
    // A clear value of an older version reads as the password; one this user's key cannot open
    // reads as empty.
    const RevealedSecret password = SecretStore::ForCurrentUser().Reveal(table.Text(Settings::SMTPPassword));
    s.SMTPPassword = password.value;
    s.SMTPPasswordUnreadable = password.unreadable;
    if (password.unreadable)
        Applog->Add(QStringLiteral("Preferences"),
                    QStringLiteral("Setting \"SMTPPassword\" cannot be decrypted (") + password.problem +
                        QStringLiteral("); it reads as empty until it is entered again."));
    s.SMTPMaxMsgPerMin = table.Integer(Settings::SMTPMaxMsgPerMin);
    s.SMTPDisconnect = table.Boolean(Settings::SMTPDisconnect);
    s.SMSSendDelay = table.Integer(Settings::SMSSendDelay);
    s.FilterFields = table.StoredText(Settings::FilterFields).value_or(FilterFieldsText(quickFilterFields));
    return s;
}

void TPreferenceSettings::Store(TcvRegistry& user, TcvRegistry& machine) const {
    const TSettingsTable table(user, machine, QStringLiteral("Preferences"));
    table.Write(Settings::AutoEdit, AutoEdit);
    table.Write(Settings::AutoCapitalize, AutoCapitalize);
    table.Write(Settings::DefaultSearchActiveField, DefaultSearchActiveField);
    table.Write(Settings::DefaultFilter, DefaultFilter);
    table.Write(Settings::FilterCatWidth, FilterCatWidth);
    table.Write(Settings::FilterSelectWidth, FilterSelectWidth);
    table.Write(Settings::ShowHints, ShowHints);
    table.Write(Settings::MaxEmailCount, MaxEmailCount);
    table.Write(Settings::MailAllRecipientType, MailAllRecipientType);
    table.Write(Settings::SMTPName, SMTPName);
    table.Write(Settings::SMTPAddress, SMTPAddress);
    table.Write(Settings::SMTPReplyAddr, SMTPReplyAddr);
    table.Write(Settings::SMTPServer, SMTPServer);
    table.Write(Settings::SMTPPort, SMTPPort);
    table.Write(Settings::SMTPUsername, SMTPUsername);
    table.Write(Settings::SMTPPassword, SecretStore::ForCurrentUser().Protect(SMTPPassword));
    table.Write(Settings::SMTPMaxMsgPerMin, SMTPMaxMsgPerMin);
    table.Write(Settings::SMTPDisconnect, SMTPDisconnect);
    table.Write(Settings::SMSSendDelay, SMSSendDelay);
    table.Write(Settings::FilterFields, FilterFields);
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
