/*
 * Tests for the admin password helpers. They cover how typed text is normalised and how it is
 * hashed into "$argon2id$" strings with a fresh salt. They cover how Verify and NeedsUpgrade treat
 * hashes, clear values from older versions and broken hashes, and how the hash survives ini text.
 * The fixture tests run two TNetworkIni readers on one Administration table, so UpgradeClearValue
 * is checked against a change saved by another client in between.
 */
#include "Library/cvAdminPassword.h"

#include "tests/support/DbTestSupport.h"
#include "Library/cvNexusUtils.h"
#include "platform/os/DeploymentSettings.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(AdminPassword, NormalisesBlanksAndOnlyTheLettersAToZ) {
    struct Case {
        QString typed;
        QString normal;
    };
    // Trimming removes only codes 32 and below at each end, and upper-casing touches only a to z.
    // So "MiXeD-09_z" becomes "MIXED-09_Z", with digits and punctuation kept. Non-ASCII characters
    // are neither trimmed nor upper-cased, and a blank-only or empty input gives "".
    const Case cases[] = {
        {"  secret  ", "SECRET"},
        {QString("\t\r\n\x01pass word\x1f "), "PASS WORD"}, // codes 32 and below at both ends only
        {QString::fromUtf8("\xc2\xa0"
                           "abc"
                           "\xc2\xa0"),
         QString::fromUtf8("\xc2\xa0"
                           "ABC"
                           "\xc2\xa0")},
        {QString::fromUtf8("stra\xc3\x9f"
                           "e \xc3\xa9t\xc3\xa9"),
         QString::fromUtf8("STRA\xc3\x9f"
                           "E \xc3\xa9T\xc3\xa9")},
        {"MiXeD-09_z", "MIXED-09_Z"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdminPassword::Normalise(c.typed), c.normal) << c.typed.toStdString();
}

TEST(AdminPassword, AHashMatchesTheNormalisedPasswordOnly) {
    // The password is hashed with blanks around it, so Hash must normalise before hashing.
    // Otherwise the trimmed typed forms below could not match.
    const QString stored = AdminPassword::Hash(QString::fromUtf8(" Kl\xc3\xa9"
                                                                 "ber "));
    // A freshly made hash counts as hashed and needs no upgrade, so callers upgrade only older
    // clear values.
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
    EXPECT_TRUE(AdminPassword::IsHashed(stored));
    EXPECT_FALSE(AdminPassword::NeedsUpgrade(stored));
    struct Case {
        QString typed;
        bool matches;
    };
    // Typed text matches only after the same normalisation: blanks trimmed and a to z upper-cased.
    // Upper-casing the accented letter makes a different password. The empty and 100000-character
    // inputs must simply fail, not throw.
    const Case cases[] = {
        {QString::fromUtf8("Kl\xc3\xa9"
                           "ber"),
         true},
        {QString::fromUtf8("\tKL\xc3\xa9"
                           "BER  "),
         true},
        {QString::fromUtf8("KL\xc3\x89"
                           "BER"),
         false}, // an accented letter keeps its case
        {"Kleber", false},
        {"", false},
        {QString(100000, QLatin1Char('x')), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdminPassword::Verify(stored, c.typed), c.matches) << c.typed.left(20).toStdString();
}

// Two hashes of one password must differ, because each call draws its own salt.
TEST(AdminPassword, EverySettingDrawsAFreshSaltAndNeverHoldsThePassword) {
    const QString password = "Harbour7";
    const QString first = AdminPassword::Hash(password);
    const QString second = AdminPassword::Hash(password);
    EXPECT_NE(first, second);
    // The password must appear in neither hash, with any case and also not in Base64 form, yet
    // each hash still verifies.
    for (const QString& stored : {first, second}) {
        EXPECT_FALSE(stored.contains(password, Qt::CaseInsensitive));
        EXPECT_FALSE(stored.toLatin1().toBase64().contains(password.toUpper().toLatin1().toBase64()));
        EXPECT_TRUE(AdminPassword::Verify(stored, password));
    }
    // A password that normalises to empty gives an empty stored value rather than a hash of "".
    EXPECT_TRUE(AdminPassword::Hash("  \t ").isEmpty()); // no password at all

    // A long password is hashed and matched like any other.
    const QString longPassword(100000, QLatin1Char('p'));
    // The typed text is upper-cased on purpose: both sides normalise to the same 100000 "P"
    // characters.
    EXPECT_TRUE(AdminPassword::Verify(AdminPassword::Hash(longPassword), longPassword.toUpper()));
}

TEST(AdminPassword, ClearValuesOfOlderVersionsAndBrokenHashes) {
    struct Case {
        QString stored;
        QString typed;
        bool matches;
        bool needsUpgrade;
    };
    // A stored value without the hash prefix is compared as clear text after normalising both
    // sides, so " LETMEIN " matches "letmein". Upper-casing covers a to z only, so the non-ASCII
    // pair differs in case and does not match. Such clear values always need an upgrade, while
    // empty or blank stored values never match and never need one.
    const Case cases[] = {
        {"letmein", " LETMEIN ", true, true},
        {" letmein ", "letmein", true, true},
        {"letmein", "letmein!", false, true},
        {QString::fromUtf8("m\xc3\xbc"
                           "nze"),
         QString::fromUtf8("M\xc3\x9c"
                           "NZE"),
         false, true},
        {"", "", false, false},
        {"   ", "anything", false, false},
        // Looks like a hash but does not parse: it never matches and is no clear password.
        {"$argon2id$v=19$m=65536,t=2,p=1$notbase64$", "$argon2id$v=19$m=65536,t=2,p=1$notbase64$", false,
         false},
        {"$argon2id$garbage", "$ARGON2ID$GARBAGE", false, false},
        {"$argon2id$" + QString(300, QLatin1Char('A')), "a", false, false},
    };
    // Malformed "$argon2id$" values match nothing, not even their own text typed back, and are not
    // treated as clear passwords needing upgrade.
    for (const Case& c : cases) {
        EXPECT_EQ(AdminPassword::Verify(c.stored, c.typed), c.matches) << c.stored.left(40).toStdString();
        EXPECT_EQ(AdminPassword::NeedsUpgrade(c.stored), c.needsUpgrade) << c.stored.left(40).toStdString();
    }
}

TEST(AdminPassword, TheStoredHashSurvivesTheIniTextWhole) {
    TMemIniFile ini;
    AdminPassword::Set(ini, "Lighthouse");
    const QString stored = AdminPassword::Stored(ini);
    // The hash holds "=" signs. The round trip through GetStrings and SetStrings checks that the
    // value after the first "=" comes back whole.
    EXPECT_TRUE(stored.contains('=')); // "$argon2id$v=19$m=...": the reader splits at the first "=" only
    TMemIniFile reread;
    reread.SetStrings(ini.GetStrings());
    EXPECT_EQ(AdminPassword::Stored(reread), stored);
    EXPECT_TRUE(AdminPassword::Verify(AdminPassword::Stored(reread), "lighthouse"));
}

// The fixture runs two independent readers, ini and other, over one Administration table to act as
// two clients. store() writes the starting text through a third reader, and stored() reads the raw
// column text straight from the table.
class AdminPasswordUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        db = world->NewDatabase(world->NewSession());
        field = DeploymentSettings::Load().AdminIniFieldName;
        ini = std::make_unique<TNetworkIni>(world->NewTable(db, "Administration"), field);
        other = std::make_unique<TNetworkIni>(world->NewTable(db, "Administration"), field);
    }
    void store(const QStringList& lines) {
        TNetworkIni seed(world->NewTable(db, "Administration"), field);
        seed.SetStrings(lines);
        ASSERT_TRUE(seed.SaveIniData());
    }
    QString stored() { return world->Scalar(db, "SELECT \"" + field + "\" FROM Administration").toString(); }

    std::unique_ptr<DbWorld> world;
    TnxDatabase* db = nullptr;
    QString field;
    std::unique_ptr<TNetworkIni> ini;
    std::unique_ptr<TNetworkIni> other;
};

// UpgradeClearValue writes only the new hash into the text saved in the table, merged with what
// other clients have since saved. It does not save this reader's whole memory, so Import=0 from
// the other client survives and the unsaved Export is not written. The in-memory value is replaced
// by the same hash and the reader stays Modified.
TEST_F(AdminPasswordUpgradeTest, AMatchedClearValueIsReplacedByItsHashAndNothingElseChanges) {
    store({"[Advanced Login]", "Password=letmein", "[Advanced Allow]", "Import=1"});
    ASSERT_TRUE(ini->LoadIniData());
    ini->WriteString("Advanced Allow", "Export", "1"); // an unsaved change of this program

    // Another client changes a right after this program loaded the ini.
    ASSERT_TRUE(other->LoadIniData());
    other->WriteString("Advanced Allow", "Import", "0");
    ASSERT_TRUE(other->SaveIniData());

    // A wrong password changes nothing and returns false. " LetMeIn" then matches because of
    // normalisation.
    EXPECT_FALSE(AdminPassword::UpgradeClearValue(*ini, "wrong"));
    ASSERT_TRUE(AdminPassword::UpgradeClearValue(*ini, " LetMeIn"));
    const QString text = stored();
    EXPECT_FALSE(text.contains("letmein", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("Import=0")) << text.toStdString(); // the other client's change is kept
    EXPECT_FALSE(text.contains("Export")) << text.toStdString();  // and this program's unsaved one not forced
    ASSERT_TRUE(other->LoadIniData());
    EXPECT_TRUE(AdminPassword::Verify(AdminPassword::Stored(*other), "letmein"));
    EXPECT_EQ(AdminPassword::Stored(*ini), AdminPassword::Stored(*other));
    EXPECT_TRUE(ini->Modified()); // still holds its own unsaved change

    // Once hashed there is nothing more to upgrade.
    EXPECT_FALSE(AdminPassword::UpgradeClearValue(*ini, "letmein"));
}

// When the saved password is no longer the clear value this reader loaded, UpgradeClearValue
// returns false and leaves the table text byte for byte. Its memory keeps the old clear value
// until the next load.
TEST_F(AdminPasswordUpgradeTest, APasswordChangedElsewhereIsNotOverwritten) {
    store({"[Advanced Login]", "Password=letmein"});
    ASSERT_TRUE(ini->LoadIniData());
    ASSERT_TRUE(other->LoadIniData());
    AdminPassword::Set(*other, "newer");
    ASSERT_TRUE(other->SaveIniData());
    const QString before = stored();

    EXPECT_FALSE(AdminPassword::UpgradeClearValue(*ini, "letmein"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(AdminPassword::Stored(*ini), "letmein"); // memory is left for the next load
}

} // namespace
} // namespace corvane::test
