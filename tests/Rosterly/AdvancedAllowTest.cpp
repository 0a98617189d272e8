/*
 * Checks how feature visibility is derived from the [Advanced Allow] keys of an in-memory ini and
 * an advanced-mode flag. Each test builds the ini from text lines. It then compares
 * AdvancedUserInterface's per-feature IsVisible and SetupMenuVisible, or AdvancedFeatureAllowed,
 * against the baseline given by a null ini. A key read as nonzero hides its own feature outside
 * advanced mode, and 0 shows it. In every case tested, advanced mode shows every feature.
 */
#include "Rosterly/AdvancedAllow.h"

#include "Library/cvNexusUtils.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using F = TAdvancedFeature;

// Wraps SetStrings so each test can state its ini as a plain list of lines.
TMemIniFile iniOf(const QStringList& lines) {
    TMemIniFile ini;
    ini.SetStrings(lines);
    return ini;
}

// Without any [Advanced Allow] section everyone has every feature except the private database,
// the tag buttons and the business rules; advanced mode has everything.
TEST(AdvancedAllow, DefaultsWhenTheSectionIsMissing) {
    const TMemIniFile none = iniOf({"[Advanced Login]", "Password="});
    // The same expectations must hold for an ini without the section and for no ini at all.
    for (const TMemIniFile* ini : {&none, static_cast<const TMemIniFile*>(nullptr)}) {
        const TAdvancedUserInterface user = AdvancedUserInterface(ini, false);
        for (const TAdvancedFeatureRight& right : AdvancedFeatureRights()) {
            const bool reserved = right.Feature == F::BusinessRules || right.Feature == F::PrivateDatabase ||
                                  right.Feature == F::TagUnTagRecords;
            EXPECT_EQ(user.IsVisible(right.Feature), !reserved) << right.Key.toStdString();
        }
        EXPECT_TRUE(user.SetupMenuVisible);
        EXPECT_FALSE(user.AdvancedLoginChecked);

        const TAdvancedUserInterface advanced = AdvancedUserInterface(ini, true);
        for (const TAdvancedFeatureRight& right : AdvancedFeatureRights())
            EXPECT_TRUE(advanced.IsVisible(right.Feature)) << right.Key.toStdString();
        EXPECT_TRUE(advanced.SetupMenuVisible);
        EXPECT_TRUE(advanced.AdvancedLoginChecked);
    }
}

// Each key on its own, reading true and false, in both modes: only its own feature moves.
TEST(AdvancedAllow, EachKeyGovernsItsOwnFeatureOnly) {
    const TAdvancedUserInterface base = AdvancedUserInterface(nullptr, false);
    for (const TAdvancedFeatureRight& right : AdvancedFeatureRights()) {
        // A feature with no key cannot be named in the ini, so there is nothing to vary for it.
        if (right.Key.isEmpty())
            continue;
        for (const bool value : {true, false}) {
            const TMemIniFile ini = iniOf(
                {"[advanced allow]", right.Key.toUpper() + "=" + (value ? "1" : "0")}); // names in any case
            const TAdvancedUserInterface user = AdvancedUserInterface(&ini, false);
            for (const TAdvancedFeatureRight& other : AdvancedFeatureRights()) {
                // For example, Import=1 makes Import hidden and Import=0 makes it shown, while
                // every other feature keeps the visibility it has with a null ini.
                const bool expected = other.Feature == right.Feature ? !value : base.IsVisible(other.Feature);
                EXPECT_EQ(user.IsVisible(other.Feature), expected)
                    << right.Key.toStdString() << "=" << value << ": " << other.Key.toStdString();
                EXPECT_EQ(AdvancedFeatureAllowed(&ini, false, other.Feature), expected);
                // With the advanced flag set, AdvancedFeatureAllowed reports every feature
                // allowed, even the one this key hides.
                EXPECT_TRUE(AdvancedFeatureAllowed(&ini, true, other.Feature));
            }
            const TAdvancedUserInterface advanced = AdvancedUserInterface(&ini, true);
            EXPECT_TRUE(advanced.IsVisible(right.Feature));
        }
    }
}

TEST(AdvancedAllow, MenuSetupShowsWhileOneOfItsFourEditorsDoes) {
    const QStringList editors{"Filter Editor", "Expressions Editor", "Address Format Editing",
                              "Template Editor"};
    QStringList all{"[Advanced Allow]"};
    for (const QString& key : editors)
        all << key + "=1";
    all << "Import=1";
    // Every editor key and Import are set to 1, so all four editors are hidden and, outside
    // advanced mode, the Setup menu is too.
    const TMemIniFile reserved = iniOf(all);
    EXPECT_FALSE(
        AdvancedUserInterface(&reserved, false).SetupMenuVisible); // business rules alone do not count
    EXPECT_TRUE(AdvancedUserInterface(&reserved, true).SetupMenuVisible);
    EXPECT_FALSE(AdvancedUserInterface(&reserved, false).IsVisible(F::Import));
    EXPECT_TRUE(AdvancedUserInterface(&reserved, true).IsVisible(F::Import));
    for (const QString& open : editors) {
        QStringList lines = all;
        // Only this editor's line turns to 0, so the check proves that any single visible editor
        // is enough to show the menu.
        lines.replaceInStrings(open + "=1", open + "=0");
        const TMemIniFile one = iniOf(lines);
        EXPECT_TRUE(AdvancedUserInterface(&one, false).SetupMenuVisible) << open.toStdString();
    }
}

// Booleans are read as integers: 0 false, any other number true, anything else the default.
TEST(AdvancedAllow, ValuesThatAreNotNumbersGiveTheDefault) {
    struct Case {
        QString value;
        bool importAllowed;  // default false: allowed
        bool privateAllowed; // default true: reserved
    };
    // Traced: "-7" and "0x10" read as nonzero numbers, so both features are hidden; " 0 " reads as
    // 0 despite the spaces, so both are shown. "true", "1.0", the empty value and a number too
    // large for an integer are not read, which leaves Import at its default (shown) and Private
    // Database at its default (hidden).
    const Case cases[] = {
        {"1", false, false},
        {"0", true, true},
        {"-7", false, false},
        {"0x10", false, false},
        {" 0 ", true, true},
        {"true", true, false},
        {"false", true, false},
        {"yes", true, false},
        {"", true, false},
        {"1.0", true, false},
        {"99999999999999999999", true, false},
    };
    for (const Case& c : cases) {
        const TMemIniFile ini =
            iniOf({"[Advanced Allow]", "Import=" + c.value, "Private Database=" + c.value});
        EXPECT_EQ(AdvancedFeatureAllowed(&ini, false, F::Import), c.importAllowed) << c.value.toStdString();
        EXPECT_EQ(AdvancedFeatureAllowed(&ini, false, F::PrivateDatabase), c.privateAllowed)
            << c.value.toStdString();
    }
}

// None of these lines forms a usable [Advanced Allow] entry, so the three features hidden by
// default stay hidden.
TEST(AdvancedAllow, GarbageIniTextOpensNothingReserved) {
    TMemIniFile ini;
    ini.SetStrings(
        {"\x01\x02 [[[", "=", "[Advanced Allow", "Private Database", "]]]=1", "[ ]", "Tag/Un-Tag Records"});
    const TAdvancedUserInterface user = AdvancedUserInterface(&ini, false);
    EXPECT_FALSE(user.IsVisible(F::PrivateDatabase));
    EXPECT_FALSE(user.IsVisible(F::TagUnTagRecords));
    EXPECT_FALSE(user.IsVisible(F::BusinessRules));
}

} // namespace
} // namespace corvane::test
