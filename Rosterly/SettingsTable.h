// The settings Rosterly keeps in section "Default" of its settings stores, as one table: each
// key's name, kind, default and range. Every window, the data module and the Preferences dialog
// read them through TSettingsTable, so that two readers of one key always give the same value.
// The names, kinds and stored forms are those users' settings files already hold.
#pragma once

#include <QString>
#include <QVariant>

#include <climits>
#include <optional>
#include <vector>

class TcvRegistry;

/// A range of a whole-number setting and the step of its spin box.
struct TSettingRange {
    int minimum;
    int maximum;
    int step = 1;
    /// The value brought into the range.
    int Clamp(qint64 value) const;
    bool Contains(qint64 value) const { return value >= minimum && value <= maximum; }
};

enum class TSettingType { Boolean, Integer, Text };

/// The store a setting lives in: the user's, or the one the program treats as the machine's.
enum class TSettingStore { User, Machine };

/// What a stored whole number outside its range gives.
enum class TOutOfRange {
    /// The nearest end of the range (the Preferences dialog's spin boxes).
    Nearest,
    /// The default, as when nothing were stored.
    Default
};

/// One row of the table.
struct TSettingKey {
    const char* ident;
    TSettingType type;
    TSettingStore store = TSettingStore::User;
    bool boolDefault = false;
    int integerDefault = 0;
    const char* textDefault = "";
    TSettingRange range{INT_MIN, INT_MAX};
    TOutOfRange outOfRange = TOutOfRange::Default;

    QString Ident() const { return QString::fromLatin1(ident); }
    /// The default as a value of the key's kind.
    QVariant Default() const;
};

constexpr TSettingKey BooleanSetting(const char* ident, bool fallback) {
    return TSettingKey{ident, TSettingType::Boolean, TSettingStore::User, fallback};
}

constexpr TSettingKey IntegerSetting(const char* ident, int fallback, TSettingRange range,
                                     TOutOfRange outOfRange, TSettingStore store = TSettingStore::User) {
    return TSettingKey{ident, TSettingType::Integer, store, false, fallback, "", range, outOfRange};
}

constexpr TSettingKey TextSetting(const char* ident, const char* fallback = "") {
    return TSettingKey{ident, TSettingType::Text, TSettingStore::User, false, 0, fallback};
}

namespace Settings {

// The contact editor and the main window.
inline constexpr TSettingKey AutoEdit = BooleanSetting("AutoEdit", true);
inline constexpr TSettingKey AutoCapitalize = BooleanSetting("AutoCapitalize", true);
inline constexpr TSettingKey DefaultSearchActiveField = BooleanSetting("DefaultSearchActiveField", true);
/// Description of the saved filter run at start; empty for none.
inline constexpr TSettingKey DefaultFilter = TextSetting("DefaultFilter");
inline constexpr TSettingKey FilterCatWidth =
    IntegerSetting("FilterCatWidth", 12, {8, 512}, TOutOfRange::Nearest);
inline constexpr TSettingKey FilterSelectWidth =
    IntegerSetting("FilterSelectWidth", 32, {8, 512}, TOutOfRange::Nearest);
inline constexpr TSettingKey FilterDropdownHeight =
    IntegerSetting("FilterDropdownHeight", 12, {1, 100}, TOutOfRange::Nearest);
inline constexpr TSettingKey ShowHints = BooleanSetting("ShowHints", true);
inline constexpr TSettingKey KeywordsWordWrap = BooleanSetting("KeywordsWordWrap", true);
/// The quick filter's field names, one a line; while nothing is stored, the quick filter's own.
inline constexpr TSettingKey FilterFields = TextSetting("FilterFields");
inline constexpr TSettingKey AutoFilterRegenerate = BooleanSetting("AutoFilterRegenerate", true);
/// The grid's column widths as a delimited list.
inline constexpr TSettingKey ColumnWidths = TextSetting("ColumnWidths");

// Mail and SMS.
/// Recipients per mail (and phone numbers per SMS mail).
inline constexpr TSettingKey MaxEmailCount =
    IntegerSetting("MaxEmailCount", 100, {1, 10000}, TOutOfRange::Nearest);
/// 0 To, 1 Cc, 2 Bcc. A damaged value gives Bcc, so that a damaged file never shows every
/// recipient's address to the others.
inline constexpr TSettingKey MailAllRecipientType =
    IntegerSetting("MailAllRecipientType", 2, {0, 2}, TOutOfRange::Default);
inline constexpr TSettingKey SMTPName = TextSetting("SMTPName", "<Enter your email name>");
inline constexpr TSettingKey SMTPAddress = TextSetting("SMTPAddress", "<Enter your email address>");
inline constexpr TSettingKey SMTPReplyAddr = TextSetting("SMTPReplyAddr", "<Enter your email reply address>");
inline constexpr TSettingKey SMTPServer = TextSetting("SMTPServer", "<Enter your SMTP server>");
inline constexpr TSettingKey SMTPPort = IntegerSetting("SMTPPort", 25, {1, 65535}, TOutOfRange::Nearest);
inline constexpr TSettingKey SMTPUsername = TextSetting("SMTPUsername");
/// Stored protected by the user's secret store; see TdmCR::ReadSMTPPassword.
inline constexpr TSettingKey SMTPPassword = TextSetting("SMTPPassword");
inline constexpr TSettingKey SMTPMaxMsgPerMin =
    IntegerSetting("SMTPMaxMsgPerMin", 15, {0, 100}, TOutOfRange::Nearest);
inline constexpr TSettingKey SMTPDisconnect = BooleanSetting("SMTPDisconnect", false);
/// Milliseconds after each SMS mail.
inline constexpr TSettingKey SMSSendDelay =
    IntegerSetting("SMSSendDelay", 1000, {0, 30000, 100}, TOutOfRange::Nearest, TSettingStore::Machine);
/// The SMS profile the compose window starts on.
inline constexpr TSettingKey DefaultSMSProfile = TextSetting("DefaultSMSProfile");

// The connection. The connector keeps its own value of each while nothing usable is stored;
// the text ones are named after the connector's component.
inline constexpr TSettingKey ConnectionOrder = TextSetting("NexusConMgrConOrder");
inline constexpr TSettingKey RemoteIP = TextSetting("NexusConMgrRemoteIP");
inline constexpr TSettingKey ConnectRemote = BooleanSetting("NexusConMgrConnectRemote", false);
inline constexpr TSettingKey ServerID = TextSetting("NexusConMgrServerID");
inline constexpr TSettingKey Port = IntegerSetting("Port", 16000, {1, 65535}, TOutOfRange::Default);
/// Serves the connector and the utility query; nothing stored means no time-out for the query.
inline constexpr TSettingKey Timeout = IntegerSetting("Timeout", 0, {0, INT_MAX}, TOutOfRange::Default);
inline constexpr TSettingKey CompressType = IntegerSetting("CompressType", 0, {0, 10}, TOutOfRange::Default);
inline constexpr TSettingKey CompressLimit =
    IntegerSetting("CompressLimit", 0, {0, INT_MAX}, TOutOfRange::Default);

/// Every row of the table.
const std::vector<TSettingKey>& All();

} // namespace Settings

/// Reads and writes the table's keys in section "Default" of the two stores. A missing value
/// gives the default. A damaged one (of another kind, text that is no number, a number out of
/// range) gives the default or the nearest value in range, as its row says, and is named in the
/// application log under the reader's category; it is never written over by reading.
class TSettingsTable {
public:
    TSettingsTable(TcvRegistry& user, TcvRegistry& machine, QString logCategory);

    /// The usable stored value; nothing when none is stored or it is damaged.
    std::optional<bool> StoredBoolean(const TSettingKey& key) const;
    std::optional<int> StoredInteger(const TSettingKey& key) const;
    std::optional<QString> StoredText(const TSettingKey& key) const;

    bool Boolean(const TSettingKey& key) const { return StoredBoolean(key).value_or(key.boolDefault); }
    int Integer(const TSettingKey& key) const { return StoredInteger(key).value_or(key.integerDefault); }
    QString Text(const TSettingKey& key) const {
        return StoredText(key).value_or(QString::fromUtf8(key.textDefault));
    }

    /// Stores a value in the key's kind and store, a number brought into the key's range. A
    /// value that cannot be stored raises the store's error.
    void Write(const TSettingKey& key, const QVariant& value) const;

private:
    TcvRegistry& storeOf(const TSettingKey& key) const;
    bool exists(const TSettingKey& key) const;
    void logDamaged(const TSettingKey& key, const QString& reason, const QString& outcome) const;

    TcvRegistry& user_;
    TcvRegistry& machine_;
    QString logCategory_;
};
