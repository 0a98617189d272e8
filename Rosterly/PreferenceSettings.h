// The per-user settings that the Preferences dialog edits, as one plain value: read through the
// settings table with its defaults (a value of the wrong kind or out of range gives the
// nearest sound value or the default), and written back in the dialog's order, numbers as
// whole numbers and texts as they stand.
#pragma once

#include "Rosterly/SettingsTable.h"

#include <QString>
#include <QStringList>

class TcvRegistry;

struct TPreferenceSettings {
    // The ranges of the dialog's spin boxes, those of the settings table.
    static constexpr TSettingRange FilterWidthRange = Settings::FilterCatWidth.range;
    static constexpr TSettingRange MaxEmailCountRange = Settings::MaxEmailCount.range;
    /// Recipients per mail (and phone numbers per SMS mail) while nothing is stored: Mail All,
    /// the SMS sender and this dialog all start from the same number.
    static constexpr int DefaultMaxEmailCount = Settings::MaxEmailCount.integerDefault;
    static constexpr TSettingRange RecipientTypeRange = Settings::MailAllRecipientType.range;
    /// Any TCP port: the SMS sender connects to the port stored here.
    static constexpr TSettingRange SMTPPortRange = Settings::SMTPPort.range;
    static constexpr TSettingRange SMTPMaxMsgPerMinRange = Settings::SMTPMaxMsgPerMin.range;
    static constexpr TSettingRange SMSSendDelayRange = Settings::SMSSendDelay.range;

    bool AutoEdit = Settings::AutoEdit.boolDefault;
    bool AutoCapitalize = Settings::AutoCapitalize.boolDefault;
    bool DefaultSearchActiveField = Settings::DefaultSearchActiveField.boolDefault;
    /// Description of the saved filter run at start; empty for none.
    QString DefaultFilter;
    int FilterCatWidth = Settings::FilterCatWidth.integerDefault;
    int FilterSelectWidth = Settings::FilterSelectWidth.integerDefault;
    bool ShowHints = Settings::ShowHints.boolDefault;
    int MaxEmailCount = DefaultMaxEmailCount;
    /// 0 To, 1 Cc, 2 Bcc.
    int MailAllRecipientType = Settings::MailAllRecipientType.integerDefault;
    QString SMTPName = QString::fromUtf8(Settings::SMTPName.textDefault);
    QString SMTPAddress = QString::fromUtf8(Settings::SMTPAddress.textDefault);
    QString SMTPReplyAddr = QString::fromUtf8(Settings::SMTPReplyAddr.textDefault);
    QString SMTPServer = QString::fromUtf8(Settings::SMTPServer.textDefault);
    int SMTPPort = Settings::SMTPPort.integerDefault;
    QString SMTPUsername;
    /// In clear while in memory; stored protected.
    QString SMTPPassword;
    int SMTPMaxMsgPerMin = Settings::SMTPMaxMsgPerMin.integerDefault;
    bool SMTPDisconnect = Settings::SMTPDisconnect.boolDefault;
    /// Milliseconds after each SMS mail.
    int SMSSendDelay = Settings::SMSSendDelay.integerDefault;
    /// The quick filter's field names, one a line.
    QString FilterFields;
    /// True when the stored SMTP password could not be decrypted (it reads as empty).
    bool SMTPPasswordUnreadable = false;

    /// Reads every value from section "Default" of `user` ("SMSSendDelay" from `machine`)
    /// through the settings table. `quickFilterFields` is the quick filter's current field
    /// list, the default of "FilterFields", so that opening and closing the dialog never
    /// changes what it searches.
    static TPreferenceSettings Load(TcvRegistry& user, TcvRegistry& machine,
                                    const QStringList& quickFilterFields);
    /// Writes every value in the dialog's order, the password in its protected form. A value
    /// that cannot be stored raises the store's error; the values before it stay written.
    void Store(TcvRegistry& user, TcvRegistry& machine) const;

    /// The field names of a "Filter Fields" text: its lines (commas also separate, as the
    /// main window has always read the value), trimmed, empty ones left out.
    static QStringList FilterFieldList(const QString& text);
    /// The text of a field list, one name a line.
    static QString FilterFieldsText(const QStringList& fields);
};
