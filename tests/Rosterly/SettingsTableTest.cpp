// The settings table over every key, on a real settings store in the test's own configuration
// folder: the default with nothing stored, a stored value read back by the table and by the
// Preferences dialog's settings, and damaged values (another kind, text that is no number, a
// number out of range) giving the same sound value to both readers, named in the log and left
// as stored.
#include "Rosterly/SettingsTable.h"

#include "Library/cvRegistry.h"
#include "Rosterly/PreferenceSettings.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/SecretStore.h"
#include "platform/os/SettingsStore.h"
#include "tests/support/RosterlySettingsStores.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The section of the user hive that holds the table's values: store() writes there directly, and
// the damage test reads it back raw to prove that reading left the stored value alone.
const QString defaultKey = QStringLiteral("Software\\Corvane Systems\\Rosterly\\Default");

// How the Preferences dialog's settings show a key; keys the dialog does not edit are absent.
const std::map<QString, std::function<QVariant(const TPreferenceSettings&)>>& preferenceFields() {
    using P = TPreferenceSettings;
    // Built once on the first call and keyed by each key's Ident(). Every entry wraps one
    // TPreferenceSettings field in a QVariant, so it compares directly with read() and with
    // key.Default().
    static const std::map<QString, std::function<QVariant(const P&)>> fields{
        {"AutoEdit", [](const P& s) { return QVariant(s.AutoEdit); }},
        {"AutoCapitalize", [](const P& s) { return QVariant(s.AutoCapitalize); }},
        {"DefaultSearchActiveField", [](const P& s) { return QVariant(s.DefaultSearchActiveField); }},
        {"DefaultFilter", [](const P& s) { return QVariant(s.DefaultFilter); }},
        {"FilterCatWidth", [](const P& s) { return QVariant(s.FilterCatWidth); }},
        {"FilterSelectWidth", [](const P& s) { return QVariant(s.FilterSelectWidth); }},
        {"ShowHints", [](const P& s) { return QVariant(s.ShowHints); }},
        {"MaxEmailCount", [](const P& s) { return QVariant(s.MaxEmailCount); }},
        {"MailAllRecipientType", [](const P& s) { return QVariant(s.MailAllRecipientType); }},
        {"SMTPName", [](const P& s) { return QVariant(s.SMTPName); }},
        {"SMTPAddress", [](const P& s) { return QVariant(s.SMTPAddress); }},
        {"SMTPReplyAddr", [](const P& s) { return QVariant(s.SMTPReplyAddr); }},
        {"SMTPServer", [](const P& s) { return QVariant(s.SMTPServer); }},
        {"SMTPPort", [](const P& s) { return QVariant(s.SMTPPort); }},
        {"SMTPUsername", [](const P& s) { return QVariant(s.SMTPUsername); }},
        {"SMTPMaxMsgPerMin", [](const P& s) { return QVariant(s.SMTPMaxMsgPerMin); }},
        {"SMTPDisconnect", [](const P& s) { return QVariant(s.SMTPDisconnect); }},
        {"SMSSendDelay", [](const P& s) { return QVariant(s.SMSSendDelay); }},
        {"FilterFields", [](const P& s) { return QVariant(s.FilterFields); }},
    };
    return fields;
}

// A sound value of the key other than its default.
QVariant otherValue(const TSettingKey& key) {
    // Booleans flip their default. Integers take the range maximum, or the minimum when the
    // default already sits at the maximum: for a range of 1 to 100 with default 100 this gives 1.
    // Text is a two-line string naming the key, so its CR LF must also survive the round trip. A
    // key whose range is a single value gets its default back, and the test's ASSERT_NE then
    // stops.
    switch (key.type) {
    case TSettingType::Boolean:
        return !key.boolDefault;
    case TSettingType::Integer:
        return key.integerDefault == key.range.maximum ? key.range.minimum : key.range.maximum;
    case TSettingType::Text:
        break;
    }
    return QStringLiteral("stored %1\r\nsecond line").arg(key.Ident());
}

class SettingsTableTest : public corvane::test::RosterlySettingsStores {
protected:
    // Calls the table's typed reader for the key's type and wraps the result, so one EXPECT_EQ
    // against a QVariant serves all three kinds.
    QVariant read(const TSettingKey& key) const {
        switch (key.type) {
        case TSettingType::Boolean:
            return table.Boolean(key);
        case TSettingType::Integer:
            return table.Integer(key);
        case TSettingType::Text:
            break;
        }
        return table.Text(key);
    }

    // What the Preferences dialog would show for the key; invalid for keys it does not edit.
    QVariant preference(const TSettingKey& key) {
        const auto field = preferenceFields().find(key.Ident());
        if (field == preferenceFields().end())
            return {};
        // Loads a fresh TPreferenceSettings on every call, so it reflects what is in the store at
        // that moment rather than an earlier load.
        return field->second(TPreferenceSettings::Load(user, machine, {}));
    }

    // Writes through SettingsHive rather than table.Write. This plants values the table would
    // never write itself, such as binary data, a word where a number belongs or a number past its
    // range.
    void store(const TSettingKey& key, const TSettingsValue& value) {
        SettingsHive(HivePath(HKEY_CURRENT_USER)).Write(defaultKey, key.Ident(), value);
    }

    // Only the log lines appended after a size taken from Applog->Log().size(), so the messages of
    // one read can be counted on their own.
    QStringList logSince(qsizetype from) const { return Applog->Log().mid(from); }

    // The third argument is the category that the damage test looks for in every log line the
    // table writes.
    TSettingsTable table{user, machine, QStringLiteral("SettingsTest")};
};

TEST_F(SettingsTableTest, EveryKeyGivesItsDefaultWithNothingStoredAndReadsBackWhatIsStored) {
    ASSERT_FALSE(Settings::All().empty());
    for (const TSettingKey& key : Settings::All()) {
        SCOPED_TRACE(key.ident);
        // Deleting the user hive file each round keeps an earlier key's written value out of this
        // key's default check.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        EXPECT_EQ(read(key), key.Default());
        if (const QVariant shown = preference(key); shown.isValid()) {
            EXPECT_EQ(shown, key.Default()) << "Preferences shows the table's default";
        }

        const QVariant value = otherValue(key);
        // Guards the round trip: if the new value equalled the default, reading it back would pass
        // even if the write were lost.
        ASSERT_NE(value, key.Default());
        table.Write(key, value);
        EXPECT_EQ(read(key), value);
        if (const QVariant shown = preference(key); shown.isValid()) {
            EXPECT_EQ(shown, value) << "Preferences reads what the table reads";
        }
    }
}

TEST_F(SettingsTableTest, TheSMTPPasswordIsReadProtectedByPreferences) {
    TPreferenceSettings s;
    s.SMTPPassword = QStringLiteral("Gateway Pass 77");
    s.Store(user, machine);
    // TPreferenceSettings::Store writes the password in protected form. The table reads that form
    // back as plain text, and only SecretStore's Reveal turns it back into what was set.
    EXPECT_NE(table.Text(Settings::SMTPPassword), "Gateway Pass 77") << "never stored in the clear";
    EXPECT_EQ(SecretStore::ForCurrentUser().Reveal(table.Text(Settings::SMTPPassword)).value,
              "Gateway Pass 77");
}

TEST_F(SettingsTableTest, DamagedValuesGiveOneSoundValueToEveryReaderAreLoggedAndStayStored) {
    struct Damage {
        const char* what;
        TSettingsValue stored;
    };
    for (const TSettingKey& key : Settings::All()) {
        SCOPED_TRACE(key.ident);
        std::vector<std::pair<Damage, QVariant>> cases; // what is stored, what it reads as
        switch (key.type) {
        case TSettingType::Boolean:
            // Binary data and a word that is no recognised boolean both read as the key's default.
            cases = {{{"binary", TSettingsValue::Binary("\x01")}, key.boolDefault},
                     {{"a word", TSettingsValue::String("perhaps")}, key.boolDefault}};
            break;
        case TSettingType::Integer: {
            // Keys marked Nearest clamp an out-of-range number into the range, so with a range of
            // 1 to 100 a stored 101 reads as 100. Other keys read their integer default instead.
            const auto outside = [&](qint64 value) {
                return key.outOfRange == TOutOfRange::Nearest ? QVariant(key.range.Clamp(value))
                                                              : QVariant(key.integerDefault);
            };
            cases = {{{"binary", TSettingsValue::Binary("\x01\x02")}, key.integerDefault},
                     {{"a word", TSettingsValue::String("wide")}, key.integerDefault}};
            // The above and below cases exist only where range.maximum + 1 and range.minimum - 1
            // still fit in an int. The expected value widens to qint64 before adding, so outside()
            // sees the true number.
            if (key.range.maximum < INT_MAX)
                cases.push_back({{"above the range", TSettingsValue::Integer(key.range.maximum + 1)},
                                 outside(qint64(key.range.maximum) + 1)});
            if (key.range.minimum > INT_MIN)
                cases.push_back({{"below the range", TSettingsValue::Integer(key.range.minimum - 1)},
                                 outside(qint64(key.range.minimum) - 1)});
            break;
        }
        case TSettingType::Text:
            // A stored integer where text is expected reads as the text default.
            cases = {{{"a number", TSettingsValue::Integer(12)}, key.Default()}};
            break;
        }
        for (const auto& [damage, expected] : cases) {
            SCOPED_TRACE(damage.what);
            QFile::remove(HivePath(HKEY_CURRENT_USER));
            store(key, damage.stored);
            // Taking the log size before the read lets the check below demand exactly one message
            // from that single read, neither silence nor a repeat.
            const qsizetype from = Applog->Log().size();
            EXPECT_EQ(read(key), expected);
            const QStringList logged = logSince(from);
            ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
            // A log line is a CSV row: the category, then the text with its quotes doubled.
            EXPECT_TRUE(logged[0].contains(",SettingsTest,\"Setting \"\"" + key.Ident() + "\"\" "))
                << logged[0].toStdString();
            if (const QVariant shown = preference(key); shown.isValid()) {
                EXPECT_EQ(shown, expected) << "Preferences agrees";
            }
            EXPECT_EQ(SettingsHive(HivePath(HKEY_CURRENT_USER)).Read(defaultKey, key.Ident()), damage.stored)
                << "reading never writes over the damaged value";
        }
    }
}

TEST_F(SettingsTableTest, WholeNumbersStoredAsTextAreReadAndWrittenNumbersAreBroughtIntoRange) {
    // Spaces around the digits are allowed: the text reads as the whole number.
    store(Settings::SMTPPort, TSettingsValue::String(" 587 "));
    EXPECT_EQ(table.Integer(Settings::SMTPPort), 587);
    // Booleans stored as integers are understood too: 0 reads as false.
    store(Settings::ShowHints, TSettingsValue::Integer(0));
    EXPECT_FALSE(table.Boolean(Settings::ShowHints));

    // A write past the range is stored with the integer data type, not as text, and reads back
    // brought into range: 20000 reads as 10000.
    table.Write(Settings::MaxEmailCount, 20000);
    EXPECT_EQ(user.RegIniFile()->GetDataType("Default", "MaxEmailCount"), rdInteger);
    EXPECT_EQ(table.Integer(Settings::MaxEmailCount), 10000);
    table.Write(Settings::AutoEdit, false);
    EXPECT_EQ(user.RegIniFile()->ReadString("Default", "AutoEdit", ""), "0")
        << "Booleans as the texts 1 and 0";
}

} // namespace
