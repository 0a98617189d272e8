/*
 * Tests TRegistryIniFile, which shows registry-style keys as ini sections and values, kept in
 * settings hive files with one per root. Values are typed: reading one as the wrong kind throws
 * ERegistryException, although integers may still come from numeric strings. For
 * HKEY_LOCAL_MACHINE, writes go to a per-user overlay that is read together with the machine hive,
 * unless CORVANE_WRITE_MACHINE_SETTINGS asks for the machine file. An unreadable hive is copied
 * aside, reported once and never written over.
 */
#include "platform/os/RegistryIniFile.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

TEST(RegistryIniFileTest, WrongKindRaisesButIntegersAreReadFromNumericStrings) {
    TRegistryIniFile reg("Software\\Corvane Systems\\Rosterly");
    reg.WriteString("S", "Text", "12");
    reg.WriteString("S", "Word", "abc");
    reg.WriteInteger("S", "Number", 5);
    reg.WriteBinaryData("S", "Bytes", QByteArray(8, '\0'));

    // "12" stored as a string converts to a number, while "abc" does not, so it gives the
    // fallback, just as a missing value does.
    EXPECT_EQ(reg.ReadInteger("S", "Text", -1), 12);
    EXPECT_EQ(reg.ReadInteger("S", "Word", -1), -1);
    EXPECT_EQ(reg.ReadInteger("S", "Missing", -1), -1);
    EXPECT_EQ(reg.ReadString("S", "Missing", "dflt"), "dflt");
    EXPECT_EQ(reg.GetDataType("S", "Number"), rdInteger);
    EXPECT_EQ(reg.GetDataType("S", "Missing"), rdUnknown);

    try {
        reg.ReadString("S", "Number", "");
        ADD_FAILURE() << "a number read as a string";
    } catch (const ERegistryException& e) {
        // The message names the value that was read as the wrong kind.
        EXPECT_EQ(e.Message(), "Invalid data type for 'Number'");
    }
    EXPECT_THROW(reg.ReadBinaryData("S", "Text"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("S", "Bytes", 0), ERegistryException);
    EXPECT_EQ(reg.ReadSections(), QStringList{"S"});
    // Value names come back in the order they were written.
    EXPECT_EQ(reg.ReadSection("S"), (QStringList{"Text", "Word", "Number", "Bytes"}));
}

TEST(RegistryIniFileTest, MachineKeyWritesGoToTheUsersOverlayWhenTheMachineFileCannotBeWritten) {
    // The machine folder sits below a plain file, so it can never be made, not even by root.
    corvane::test::writeFile(QDir::homePath() + "/blocked", "x");
    // The machine folder is pointed below a plain file, so creating it fails.
    qputenv("CORVANE_MACHINE_CONFIG_DIR", QFile::encodeName(QDir::homePath() + "/blocked/etc"));
    TRegistryIniFile reg("Software\\Corvane Systems\\Corvane Importer", HKEY_LOCAL_MACHINE);
    reg.WriteString("Paths", "Last", "/data/in.csv");
    // The write still succeeds and reads back from the overlay, and no machine hive file is made.
    EXPECT_EQ(reg.ReadString("Paths", "Last", ""), "/data/in.csv");
    EXPECT_TRUE(QFile::exists(MachineOverlayPath()));
    EXPECT_FALSE(QFile::exists(HivePath(HKEY_LOCAL_MACHINE)));
}

TEST(RegistryIniFileTest, MachineKeyWritesGoToTheUsersOverlayUnlessTheAdministratorAsks) {
    const QString key = "Software\\Corvane Systems\\Corvane Importer";
    // The machine folder can be written here, as by root: still nothing goes below it.
    TRegistryIniFile reg(key, HKEY_LOCAL_MACHINE);
    reg.WriteString("Paths", "Last", "/data/in.csv");
    EXPECT_EQ(reg.ReadString("Paths", "Last", ""), "/data/in.csv");
    EXPECT_FALSE(QFile::exists(HivePath(HKEY_LOCAL_MACHINE)));
    // Without CORVANE_WRITE_MACHINE_SETTINGS, not even the registry folder is created under the
    // machine folder.
    EXPECT_FALSE(QDir(MachineConfigFolder() + "/registry").exists());
    EXPECT_TRUE(QFile::exists(MachineOverlayPath()));
}

TEST(RegistryIniFileTest, MachineFileValueIsReadAndAnAskedForWriteReplacesAnOverlayValue) {
    const QString key = "Software\\Corvane Systems\\Corvane Importer";
    // With this variable set, writes for the machine root go to the machine hive itself.
    qputenv("CORVANE_WRITE_MACHINE_SETTINGS", "1");
    {
        // The two hives are released at the end of the block, before reg reads the files.
        SettingsHive overlay(MachineOverlayPath());
        overlay.Write(key + "\\Paths", "Last", TSettingsValue::String("old from overlay"));
        SettingsHive machine(HivePath(HKEY_LOCAL_MACHINE));
        machine.Write(key + "\\Paths", "Other", TSettingsValue::String("machine"));
    }
    TRegistryIniFile reg(key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.ReadString("Paths", "Other", ""), "machine");
    // Reads combine both files: Other comes from the machine hive and Last from the overlay.
    EXPECT_EQ(reg.ReadString("Paths", "Last", ""), "old from overlay");
    reg.WriteString("Paths", "Last", "new");
    // Reading "new" although the overlay still held the old value shows that the asked-for write
    // replaced it.
    EXPECT_EQ(reg.ReadString("Paths", "Last", ""), "new");
    EXPECT_EQ(SettingsHive(HivePath(HKEY_LOCAL_MACHINE)).Read(key + "\\Paths", "Last"),
              TSettingsValue::String("new"));
    qunsetenv("CORVANE_WRITE_MACHINE_SETTINGS");
}

TEST(RegistryIniFileTest, UserAndMachineRootsAreApart) {
    TRegistryIniFile user("Software\\Corvane Systems\\X", HKEY_CURRENT_USER);
    TRegistryIniFile machine("Software\\Corvane Systems\\X", HKEY_LOCAL_MACHINE);
    user.WriteInteger("S", "V", 1);
    // Each root has its own hive, so a value written for the user is absent for the machine.
    EXPECT_FALSE(machine.ValueExists("S", "V"));
    EXPECT_TRUE(HivePath(HKEY_CURRENT_USER).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(HivePath(HKEY_LOCAL_MACHINE).startsWith(qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR")));
}

TEST(RegistryIniFileTest, AStoreOnACutShortFileNeverWritesOverIt) {
    // Opening the store is what every program start does; nothing the program writes in that
    // run replaces the damaged file (a copy of which is kept beside it), yet the run sees it.
    const QByteArray cutShort = "{\"format\": \"corvane-settings\", \"keys\": [{\"path\": \"Software\\\\Corv";
    const QString path = HivePath(HKEY_CURRENT_USER);
    QDir().mkpath(QFileInfo(path).absolutePath());
    corvane::test::writeFile(path, cutShort);
    DialogRecorder dialogs;
    {
        TRegistryIniFile reg("Software\\Corvane Systems\\Rosterly");
        // The unreadable file gives the fallback, and deleting a value or erasing a section that
        // cannot be found must not throw.
        EXPECT_EQ(reg.ReadString("Default", "FilterFields", "fallback"), "fallback");
        reg.DeleteKey("Default", "FilterFields");
        reg.EraseSection("Default");
    }
    TRegistryIniFile again("Software\\Corvane Systems\\Rosterly");
    // A third store still reads the written value, but the file on disk keeps its cut-short bytes.
    again.WriteString("Default", "FilterFields", "Surname");
    EXPECT_EQ(
        TRegistryIniFile("Software\\Corvane Systems\\Rosterly").ReadString("Default", "FilterFields", ""),
        "Surname");
    EXPECT_EQ(corvane::test::readFile(path), cutShort);
    // There is exactly one copy named user.settings.unreadable-* beside the file, holding the same
    // bytes, although three stores opened the file.
    const QStringList copies = QFileInfo(path).absoluteDir().entryList({"user.settings.unreadable-*"});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(corvane::test::readFile(QFileInfo(path).absoluteDir().filePath(copies[0])), cutShort);
    // The warning arrives later, so the test waits up to 5 s, and there is exactly one dialog
    // across all three stores.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }, 5000));
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    // Removes the damaged file so that later tests start with no user hive.
    QFile::remove(path);
}
