// The Preferences settings as a value, on a real settings store in the test's own
// configuration folder: the defaults, the order and form of writing, values of the wrong kind
// or out of range, and the quick filter's field list.
#include "Rosterly/PreferenceSettings.h"

#include "Library/cvRegistry.h"
#include "platform/os/SecretStore.h"
#include "platform/os/SettingsStore.h"
#include "tests/support/RosterlySettingsStores.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using PreferenceSettingsTest = corvane::test::RosterlySettingsStores;

// Nothing is stored, so each field takes its default. The field list passed to Load is used as the
// filter fields, since no FilterFields value exists.
TEST_F(PreferenceSettingsTest, NothingStoredGivesTheDefaultsAndTheQuickFiltersFields) {
    const TPreferenceSettings s =
        TPreferenceSettings::Load(user, machine, {QStringLiteral("FIRSTNAME"), QStringLiteral("SURNAME")});
    EXPECT_TRUE(s.AutoEdit);
    EXPECT_TRUE(s.AutoCapitalize);
    EXPECT_TRUE(s.DefaultSearchActiveField);
    EXPECT_EQ(s.DefaultFilter, "");
    EXPECT_EQ(s.FilterCatWidth, 12);
    EXPECT_EQ(s.FilterSelectWidth, 32);
    EXPECT_TRUE(s.ShowHints);
    EXPECT_EQ(s.MaxEmailCount, 100);
    EXPECT_EQ(s.MailAllRecipientType, 2);
    EXPECT_EQ(s.SMTPName, "<Enter your email name>");
    EXPECT_EQ(s.SMTPAddress, "<Enter your email address>");
    EXPECT_EQ(s.SMTPReplyAddr, "<Enter your email reply address>");
    EXPECT_EQ(s.SMTPServer, "<Enter your SMTP server>");
    EXPECT_EQ(s.SMTPPort, 25);
    EXPECT_EQ(s.SMTPUsername, "");
    EXPECT_EQ(s.SMTPPassword, "");
    EXPECT_EQ(s.SMTPMaxMsgPerMin, 15);
    EXPECT_FALSE(s.SMTPDisconnect);
    EXPECT_EQ(s.SMSSendDelay, 1000);
    EXPECT_EQ(TPreferenceSettings::FilterFieldList(s.FilterFields), QStringList({"FIRSTNAME", "SURNAME"}));
}

TEST_F(PreferenceSettingsTest, StoresEveryValueInTheDialogsOrderAndReadsThemBack) {
    TPreferenceSettings s;
    s.AutoEdit = false;
    s.DefaultFilter = QStringLiteral("Suppliers in Perth");
    s.FilterCatWidth = 20;
    s.MailAllRecipientType = 0;
    s.SMTPServer = QStringLiteral("mail.example.org");
    s.SMTPPort = 587;
    s.SMTPDisconnect = true;
    s.SMSSendDelay = 2500;
    // The field list is held as one text with a name on each line.
    s.FilterFields = QStringLiteral("SURNAME\r\nCITY");
    s.Store(user, machine);

    // Every field is written, including those left at their defaults, and in this fixed order.
    EXPECT_EQ(file().ReadSection(QStringLiteral("Default")),
              QStringList({"AutoEdit",      "AutoCapitalize",   "DefaultSearchActiveField",
                           "DefaultFilter", "FilterCatWidth",   "FilterSelectWidth",
                           "ShowHints",     "MaxEmailCount",    "MailAllRecipientType",
                           "SMTPName",      "SMTPAddress",      "SMTPReplyAddr",
                           "SMTPServer",    "SMTPPort",         "SMTPUsername",
                           "SMTPPassword",  "SMTPMaxMsgPerMin", "SMTPDisconnect",
                           "SMSSendDelay",  "FilterFields"}));
    // The port is written as an integer value, not as text.
    EXPECT_EQ(file().GetDataType(QStringLiteral("Default"), QStringLiteral("SMTPPort")), rdInteger);
    EXPECT_EQ(file().ReadString(QStringLiteral("Default"), QStringLiteral("SMTPName"), QString()),
              "<Enter your email name>")
        << "placeholders are stored as values";

    // Load is given a different fallback list here, so the result shows whether the stored list or
    // the fallback is used.
    const TPreferenceSettings back = TPreferenceSettings::Load(user, machine, {QStringLiteral("COMPANY")});
    EXPECT_FALSE(back.AutoEdit);
    EXPECT_EQ(back.DefaultFilter, "Suppliers in Perth");
    EXPECT_EQ(back.FilterCatWidth, 20);
    EXPECT_EQ(back.MailAllRecipientType, 0);
    EXPECT_EQ(back.SMTPServer, "mail.example.org");
    EXPECT_EQ(back.SMTPPort, 587);
    EXPECT_TRUE(back.SMTPDisconnect);
    EXPECT_EQ(back.SMSSendDelay, 2500);
    EXPECT_EQ(TPreferenceSettings::FilterFieldList(back.FilterFields), QStringList({"SURNAME", "CITY"}))
        << "a stored field list wins over the quick filter's own";
}

// The cases show the ranges Load keeps. FilterCatWidth is held to at most 512 and
// FilterSelectWidth to at least 8. SMTPPort runs from 1 to 65535, MaxEmailCount from 1 to 10000
// and SMSSendDelay from 0 to 30000. Text that reads as a number, such as "587", is used.
// Unreadable text, binary data and a MailAllRecipientType of 7 give the default instead of a
// clamped value.
TEST_F(PreferenceSettingsTest, BadStoredValuesGiveTheNearestSoundValueOrTheDefault) {
    struct Case {
        const char* ident;
        TSettingsValue stored;
        // A pointer to member lets one loop check a different int field in each case.
        int TPreferenceSettings::*field;
        int expected;
    };
    const Case cases[] = {
        {"FilterCatWidth", TSettingsValue::Integer(4000), &TPreferenceSettings::FilterCatWidth, 512},
        {"FilterSelectWidth", TSettingsValue::Integer(-3), &TPreferenceSettings::FilterSelectWidth, 8},
        {"FilterSelectWidth", TSettingsValue::String("wide"), &TPreferenceSettings::FilterSelectWidth, 32},
        {"SMTPPort", TSettingsValue::Integer(0), &TPreferenceSettings::SMTPPort, 1},
        {"SMTPPort", TSettingsValue::Integer(70000), &TPreferenceSettings::SMTPPort, 65535},
        {"SMTPPort", TSettingsValue::String("587"), &TPreferenceSettings::SMTPPort, 587},
        {"SMTPPort", TSettingsValue::Binary("\x01\x02"), &TPreferenceSettings::SMTPPort, 25},
        {"MailAllRecipientType", TSettingsValue::Integer(7), &TPreferenceSettings::MailAllRecipientType, 2},
        {"MaxEmailCount", TSettingsValue::Integer(0), &TPreferenceSettings::MaxEmailCount, 1},
        {"MaxEmailCount", TSettingsValue::Integer(20000), &TPreferenceSettings::MaxEmailCount, 10000},
        {"SMSSendDelay", TSettingsValue::Integer(-500), &TPreferenceSettings::SMSSendDelay, 0},
        {"SMSSendDelay", TSettingsValue::Integer(99999), &TPreferenceSettings::SMSSendDelay, 30000},
    };
    for (const Case& c : cases) {
        // Each case writes a raw value of the given kind under the user key, replacing any value
        // an earlier case stored for the same name.
        SettingsHive hive(HivePath(HKEY_CURRENT_USER));
        hive.Write(QStringLiteral("Software\\Corvane Systems\\Rosterly\\Default"),
                   QString::fromLatin1(c.ident), c.stored);
        const TPreferenceSettings s = TPreferenceSettings::Load(user, machine, {});
        EXPECT_EQ(s.*c.field, c.expected) << c.ident;
        // What is stored again is the sound value.
        s.Store(user, machine);
        EXPECT_EQ(file().ReadInteger(QStringLiteral("Default"), QString::fromLatin1(c.ident), -1), c.expected)
            << c.ident;
    }

    // Values of the wrong kind for boolean and text fields give the defaults: true for both flags
    // and the placeholder for the server.
    SettingsHive hive(HivePath(HKEY_CURRENT_USER));
    const QString key = QStringLiteral("Software\\Corvane Systems\\Rosterly\\Default");
    hive.Write(key, QStringLiteral("AutoEdit"), TSettingsValue::String("perhaps"));
    hive.Write(key, QStringLiteral("ShowHints"), TSettingsValue::Binary("\x00"));
    hive.Write(key, QStringLiteral("SMTPServer"), TSettingsValue::Integer(12));
    const TPreferenceSettings s = TPreferenceSettings::Load(user, machine, {});
    EXPECT_TRUE(s.AutoEdit);
    EXPECT_TRUE(s.ShowHints);
    EXPECT_EQ(s.SMTPServer, "<Enter your SMTP server>");
}

// The cases show the parsing rules. Names are split on CRLF, LF or commas and trimmed, and blank
// entries are dropped. Repeats that differ only in case are dropped, keeping the first spelling.
// FilterFieldsText joins names back with CRLF.
TEST(PreferenceFilterFields, ReadsOneNameALineWithoutBlanksOrRepeats) {
    struct Case {
        QString text;
        QStringList fields;
    };
    const Case cases[] = {
        {"", {}},
        {"FIRSTNAME\r\nSURNAME\nCOMPANY", {"FIRSTNAME", "SURNAME", "COMPANY"}},
        {"  SURNAME  \r\n\r\n\r\nCITY\r\n", {"SURNAME", "CITY"}},
        {"FIRSTNAME,SURNAME", {"FIRSTNAME", "SURNAME"}},
        {"Surname\r\nSURNAME\r\nsurname", {"Surname"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPreferenceSettings::FilterFieldList(c.text), c.fields) << c.text.toStdString();
    EXPECT_EQ(TPreferenceSettings::FilterFieldsText({"A", "B"}), "A\r\nB");

    // A huge text of repeated names gives a short list, so the quick filter stays small.
    QStringList many;
    // The text holds 100000 names but only two distinct ones.
    for (int i = 0; i < 50000; ++i)
        many << QStringLiteral("SURNAME") << QStringLiteral("CITY");
    EXPECT_EQ(TPreferenceSettings::FilterFieldList(many.join("\r\n")), QStringList({"SURNAME", "CITY"}));
}

TEST_F(PreferenceSettingsTest, TheSMTPPasswordIsStoredProtectedForThisUserAlone) {
    const QString key = QStringLiteral("Software\\Corvane Systems\\Rosterly\\Default");
    // Reads the stored form directly. The "?" default tells a missing value apart from an empty
    // one.
    const auto raw = [&] {
        return file().ReadString(QStringLiteral("Default"), QStringLiteral("SMTPPassword"), "?");
    };

    TPreferenceSettings s;
    s.SMTPPassword = QStringLiteral("Gateway Pass 77");
    s.Store(user, machine);
    // The stored form must not contain the password in clear, must be recognised as protected, and
    // must load back to the original text.
    const QString protectedForm = raw();
    EXPECT_FALSE(protectedForm.contains("Gateway", Qt::CaseInsensitive));
    EXPECT_TRUE(SecretStore::IsProtected(protectedForm));
    EXPECT_EQ(TPreferenceSettings::Load(user, machine, {}).SMTPPassword, "Gateway Pass 77");

    // A clear value of an older version reads as the password and is stored protected.
    SettingsHive(HivePath(HKEY_CURRENT_USER)).Write(key, "SMTPPassword", TSettingsValue::String("old clear"));
    const TPreferenceSettings clear = TPreferenceSettings::Load(user, machine, {});
    EXPECT_EQ(clear.SMTPPassword, "old clear");
    clear.Store(user, machine);
    EXPECT_TRUE(SecretStore::IsProtected(raw()));
    EXPECT_EQ(TPreferenceSettings::Load(user, machine, {}).SMTPPassword, "old clear");

    // An empty password is stored empty.
    s.SMTPPassword.clear();
    s.Store(user, machine);
    EXPECT_EQ(raw(), "");

    // A damaged value reads as empty, says so, and shows nothing of itself.
    SettingsHive(HivePath(HKEY_CURRENT_USER))
        .Write(key, "SMTPPassword", TSettingsValue::String(SecretStore::Tag() + "not-a-box"));
    const TPreferenceSettings damaged = TPreferenceSettings::Load(user, machine, {});
    EXPECT_EQ(damaged.SMTPPassword, "");
    EXPECT_TRUE(damaged.SMTPPasswordUnreadable);

    // Another user (another home and configuration folder) cannot read it.
    SettingsHive(HivePath(HKEY_CURRENT_USER))
        .Write(key, "SMTPPassword", TSettingsValue::String(protectedForm));
    // Pointing HOME and XDG_CONFIG_HOME at another folder makes a new TcvRegistry act as a
    // different user, whose store cannot open this user's protected value.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    const QString other = QString::fromLocal8Bit(home) + "/other-user";
    qputenv("HOME", other.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (other + "/config").toLocal8Bit());
    {
        TcvRegistry otherUser;
        otherUser.SetProductName(QStringLiteral("Rosterly"));
        ASSERT_TRUE(otherUser.Connect(HKEY_CURRENT_USER));
        otherUser.WriteValue(QStringLiteral("Default"), QStringLiteral("SMTPPassword"), protectedForm);
        const TPreferenceSettings elsewhere = TPreferenceSettings::Load(otherUser, otherUser, {});
        EXPECT_EQ(elsewhere.SMTPPassword, "");
        EXPECT_TRUE(elsewhere.SMTPPasswordUnreadable);
    }
    // After the environment is restored, the original user reads the password again.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(TPreferenceSettings::Load(user, machine, {}).SMTPPassword, "Gateway Pass 77");
}

} // namespace
