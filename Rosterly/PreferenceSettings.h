// The per-user settings that the Preferences dialog edits, as one plain value: read from the
// settings store with their defaults (a value of the wrong kind or out of range gives the
// nearest sound value or the default), and written back in the dialog's order, numbers as
// whole numbers and texts as they stand.
#pragma once

#include <QString>
#include <QStringList>

class TcvRegistry;

/// A range of a whole-number setting and the step of its spin box.
struct TSettingRange {
    int minimum;
    int maximum;
    int step = 1;
    /// The value brought into the range.
    int Clamp(qint64 value) const;
};

struct TPreferenceSettings {
    // The ranges of the dialog's spin boxes.
    static constexpr TSettingRange FilterWidthRange{8, 512};
    static constexpr TSettingRange MaxEmailCountRange{1, 10000};
    /// Recipients per mail (and phone numbers per SMS mail) while nothing is stored: Mail All,
    /// the SMS sender and this dialog all start from the same number.
    static constexpr int DefaultMaxEmailCount = 100;
    static constexpr TSettingRange RecipientTypeRange{0, 2};
    /// Any TCP port: the SMS sender connects to the port stored here.
    static constexpr TSettingRange SMTPPortRange{1, 65535};
    static constexpr TSettingRange SMTPMaxMsgPerMinRange{0, 100};
    static constexpr TSettingRange SMSSendDelayRange{0, 30000, 100};

    bool AutoEdit = true;
    bool AutoCapitalize = true;
    bool DefaultSearchActiveField = true;
    /// Description of the saved filter run at start; empty for none.
    QString DefaultFilter;
    int FilterCatWidth = 12;
    int FilterSelectWidth = 32;
    bool ShowHints = true;
    int MaxEmailCount = DefaultMaxEmailCount;
    /// 0 To, 1 Cc, 2 Bcc.
    int MailAllRecipientType = 2;
    QString SMTPName = QStringLiteral("<Enter your email name>");
    QString SMTPAddress = QStringLiteral("<Enter your email address>");
    QString SMTPReplyAddr = QStringLiteral("<Enter your email reply address>");
    QString SMTPServer = QStringLiteral("<Enter your SMTP server>");
    int SMTPPort = 25;
    QString SMTPUsername;
    /// In clear while in memory; stored protected.
    QString SMTPPassword;
    int SMTPMaxMsgPerMin = 15;
    bool SMTPDisconnect = false;
    /// Milliseconds after each SMS mail.
    int SMSSendDelay = 1000;
    /// The quick filter's field names, one a line.
    QString FilterFields;
    /// True when the stored SMTP password could not be decrypted (it reads as empty).
    bool SMTPPasswordUnreadable = false;

    /// Reads every value from section "Default" of `user` ("SMSSendDelay" from `machine`).
    /// `quickFilterFields` is the quick filter's current field list, the default of
    /// "FilterFields", so that opening and closing the dialog never changes what it searches.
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
