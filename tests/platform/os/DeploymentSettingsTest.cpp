/*
 * Tests DeploymentSettings, which reads two INI files: the machine-wide file (the office's) and
 * the per-user file; each test starts with neither present. Load merges them key by key; section
 * and key names are matched without regard to case. Values a person adds under [Deployment] in the
 * per-user file rank above the office's file. The values a first start generated rank below it. On
 * a fresh machine Load makes the owner-only per-user file with random secrets, plus a data folder.
 * A malformed ServerKey or Port is refused with an error naming the file that holds it. Read only
 * reads, and WriteUserValue adds one value to the per-user file. MachineFacts' names and folders
 * are checked at the end.
 */
#include "platform/os/DeploymentSettings.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

// Read and write for the owner alone: what the per-user file must carry, since it holds secrets.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Qt also reports ReadUser, WriteUser and ExeUser, which describe the current user and here repeat
// the owner bits. Masking them leaves only the owner, group and other bits to compare.
QFileDevice::Permissions permissionsOf(const QString& path) {
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// 64 hex digits, which QByteArray::fromHex turns into a 32-byte key; used as the office's
// ServerKey.
const QByteArray officeKeyHex = QByteArray(64, 'b');

} // namespace

// A fresh Load must give two different 24-character server passwords and a 32-byte key. It must
// also make a data folder under XDG_DATA_HOME that only the owner may enter.
TEST(DeploymentSettingsTest, FreshMachineGetsOwnerOnlyUserFileWithRandomSecretsAndDataFolder) {
    ASSERT_FALSE(QFile::exists(DeploymentSettings::MachineFilePath()));
    ASSERT_FALSE(QFile::exists(DeploymentSettings::UserFilePath()));

    const DeploymentSettings first = DeploymentSettings::Load();
    ASSERT_TRUE(QFile::exists(DeploymentSettings::UserFilePath()));
    EXPECT_EQ(permissionsOf(DeploymentSettings::UserFilePath()), ownerOnly);
    ASSERT_EQ(first.ServerPasswords.size(), 2);
    EXPECT_EQ(first.ServerPasswords[0].size(), 24);
    EXPECT_NE(first.ServerPasswords[0], first.ServerPasswords[1]);
    EXPECT_EQ(first.ServerKey.size(), 32);
    EXPECT_FALSE(first.ProtectedTablePassword.isEmpty());
    EXPECT_TRUE(first.DataFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")))
        << first.DataFolder.toStdString();
    EXPECT_TRUE(QFileInfo(first.DataFolder).isDir());
    EXPECT_EQ(permissionsOf(first.DataFolder), ownerOnly | QFileDevice::ExeOwner);
    EXPECT_FALSE(first.AdminIniFieldName.isEmpty());
    EXPECT_FALSE(first.SMSDefaultSubject.isEmpty());
    EXPECT_TRUE(first.DiscoveryAddresses.isEmpty());

    // A second program reads the same file instead of making new secrets.
    const DeploymentSettings second = DeploymentSettings::Load();
    EXPECT_EQ(second.ServerPasswords, first.ServerPasswords);
    EXPECT_EQ(second.ServerKey, first.ServerKey);
    EXPECT_EQ(second.DataFolder, first.DataFolder);
}

// The office's file uses CRLF, a ';' comment line and spaces around '='. Its 64 'a' digits decode
// to 32 bytes of 0xaa. The per-user file writes its section and key in lower case and still wins.
// Its ServerPassword1 alone gives a one-item password list, so the office's ServerPassword2 is not
// added. DiscoveryAddresses is split at commas and trimmed.
TEST(DeploymentSettingsTest, UserFileOverridesMachineFileKeyByKey) {
    writeFile(
        DeploymentSettings::MachineFilePath(),
        "; the office's file\r\n[Deployment]\r\nServerPassword1 = office1\r\nServerPassword2=office2\r\n"
        "ProtectedTablePassword=labels\r\nRemoteAddress=server.office.lan\r\n"
        "ServerKey=" +
            QByteArray(64, 'a') + "\r\nDiscoveryAddresses=10.0.0.255, 127.0.0.1\r\n");
    writeFile(DeploymentSettings::UserFilePath(),
              "[deployment]\nremoteaddress=192.168.7.2\nServerPassword1=mine\n");

    const DeploymentSettings s = DeploymentSettings::Load();
    EXPECT_EQ(s.RemoteAddress, "192.168.7.2");
    EXPECT_EQ(s.ServerPasswords, QStringList{"mine"});
    EXPECT_EQ(s.ProtectedTablePassword, "labels");
    EXPECT_EQ(s.ServerKey, QByteArray(32, char(0xaa)));
    EXPECT_EQ(s.DiscoveryAddresses, (QStringList{"10.0.0.255", "127.0.0.1"}));
    EXPECT_TRUE(s.DataFolder.isEmpty()) << "an office desktop names no data folder";
}

// The office's file alone is enough: Load reads its DataFolder and makes no per-user file.
TEST(DeploymentSettingsTest, MachineFileAloneIsUsedAndNoUserFileIsMade) {
    writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nDataFolder=/srv/corvane\n");
    const DeploymentSettings s = DeploymentSettings::Load();
    EXPECT_EQ(s.DataFolder, "/srv/corvane");
    EXPECT_FALSE(QFile::exists(DeploymentSettings::UserFilePath()));
}

// The keys tried are three digits, 64 non-hex characters, and 66 digits (33 bytes, one too many).
// Each must throw an error that names the per-user file and the ServerKey key.
TEST(DeploymentSettingsTest, MalformedServerKeyIsAClearErrorNamingTheFile) {
    for (const QByteArray& key : {QByteArray("abc"), QByteArray(64, 'g'), QByteArray(66, '0')}) {
        writeFile(DeploymentSettings::UserFilePath(), "[Deployment]\nServerKey=" + key + "\n");
        try {
            DeploymentSettings::Load();
            ADD_FAILURE() << "accepted key " << key.constData();
        } catch (const EDeploymentSettingsError& e) {
            EXPECT_TRUE(e.Message().contains(DeploymentSettings::UserFilePath()))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("ServerKey"));
        }
    }
}

// Each write keeps earlier values and owner-only permissions. The 64 '1' digits decode to 32 bytes
// of 0x11, and the office's RemoteAddress still shows through.
TEST(DeploymentSettingsTest, WriteUserValueKeepsOtherValuesAndOwnerOnly) {
    writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nRemoteAddress=office\n");
    DeploymentSettings::WriteUserValue("ServerKey", QString(64, '1'));
    DeploymentSettings::WriteUserValue("SupportEmailAddress", "help@office.example");
    EXPECT_EQ(permissionsOf(DeploymentSettings::UserFilePath()), ownerOnly);
    const DeploymentSettings s = DeploymentSettings::Load();
    EXPECT_EQ(s.ServerKey, QByteArray(32, char(0x11)));
    EXPECT_EQ(s.SupportEmailAddress, "help@office.example");
    EXPECT_EQ(s.RemoteAddress, "office");
}

TEST(DeploymentSettingsTest, WhatAFirstStartMadeGivesWayToTheOfficesFileAndAPersonsChoiceWins) {
    // A desktop used on its own: its first start made the per-user file and its data folder.
    const DeploymentSettings own = DeploymentSettings::Load();
    ASSERT_FALSE(own.DataFolder.isEmpty());
    const QString userText = QString::fromUtf8(readFile(DeploymentSettings::UserFilePath()));
    EXPECT_TRUE(userText.contains("[Generated]")) << userText.toStdString();
    EXPECT_FALSE(userText.contains("\n[Deployment]")) << userText.toStdString();

    struct Case {
        const char* what;
        QByteArray office; // the office's file
        QByteArray mine;   // added under [Deployment] of the per-user file
        bool ownFolder;    // the first start's data folder still in use
        QByteArray key;    // the server key in force: "own" or the hex digits
        QString remote;
    };
    // An office file that names a server gives its key and address, and the first start's private
    // data folder is then dropped.
    const QByteArray office = "[Deployment]\nServerKey=" + officeKeyHex + "\nRemoteAddress=10.0.0.5\n";
    const Case cases[] = {
        {"no office file: the first start's values", "", "", true, "own", "127.0.0.1"},
        {"the office names a server: its key, and no private folder", office, "", false, officeKeyHex,
         "10.0.0.5"},
        {"the office names only discovery addresses: still no private folder",
         "[Deployment]\nDiscoveryAddresses=10.0.0.255\n", "", false, "own", "127.0.0.1"},
        {"the office names an empty data folder", "[Deployment]\nDataFolder=\n", "", false, "own",
         "127.0.0.1"},
        {"the office names its mail only: the desktop keeps its own installation",
         "[Deployment]\nSupportEmailAddress=help@office.example\n", "", true, "own", "127.0.0.1"},
        {"a person's own choice in the per-user file beats the office", office,
         "RemoteAddress=192.168.7.2\nDataFolder=/srv/mine\n", false, officeKeyHex, "192.168.7.2"},
    };
    // The per-user file exactly as the first start wrote it. It is rewritten before each case,
    // with that case's own lines added, so the cases cannot affect one another.
    const QByteArray generated = readFile(DeploymentSettings::UserFilePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(DeploymentSettings::MachineFilePath());
        if (!c.office.isEmpty())
            writeFile(DeploymentSettings::MachineFilePath(), c.office);
        writeFile(DeploymentSettings::UserFilePath(),
                  generated + (c.mine.isEmpty() ? QByteArray() : "[Deployment]\n" + c.mine));
        const DeploymentSettings s = DeploymentSettings::Load();
        // Expected folder: "/srv/mine" when the person names one. Otherwise it is the first
        // start's folder only in the cases marked ownFolder: no office file, or one naming only a
        // support mail address. In every other case it is empty.
        const QString folder = QByteArray(c.mine).contains("DataFolder") ? QStringLiteral("/srv/mine")
                               : c.ownFolder                             ? own.DataFolder
                                                                         : QString();
        EXPECT_EQ(s.DataFolder, folder);
        EXPECT_EQ(s.ServerKey, c.key == "own" ? own.ServerKey : QByteArray::fromHex(c.key));
        EXPECT_EQ(s.RemoteAddress, c.remote);
        // No office text here gives ProtectedTablePassword, so the generated one must stay in
        // force in every case.
        EXPECT_EQ(s.ProtectedTablePassword, own.ProtectedTablePassword) << "the office gives none";
        EXPECT_EQ(readFile(DeploymentSettings::UserFilePath()),
                  generated + (c.mine.isEmpty() ? QByteArray() : "[Deployment]\n" + c.mine))
            << "reading never rewrites the per-user file";
    }
}

TEST(DeploymentSettingsTest, ThePortFollowsTheOrderOfTheFilesAndABadOneIsRefusedByName) {
    // A desktop used on its own first: a first start writes no port of its own.
    DeploymentSettings::Load();
    // The generated file must hold no Port, so the port is decided only by the files written
    // below. It defaults to 16000.
    const QByteArray generated = readFile(DeploymentSettings::UserFilePath());
    EXPECT_FALSE(generated.contains("Port")) << generated.constData();
    struct Case {
        const char* what;
        QByteArray office; // under [Deployment] of the office's file; empty: no such file
        QByteArray mine;   // under [Deployment] of the per-user file
        int port;          // 0: refused, naming the file of `refusedIn`
        const char* refusedIn;
    };
    // " Port = 17002" shows that spaces around '=' are ignored. "Port=" shows that an empty value
    // falls back to 16000 rather than being refused.
    const Case cases[] = {
        {"neither names one", "", "", 16000, ""},
        {"the office's port, which names no server: the own folder stays", "Port=17001\n", "", 17001, ""},
        {"a person's own port beats the office's", "Port=17001\n", "Port = 17002\n", 17002, ""},
        {"an empty value is the default", "Port=17001\n", "Port=\n", 16000, ""},
        {"not a number", "Port=sixteen\n", "", 0, "office"},
        {"out of range", "Port=65536\n", "", 0, "office"},
        {"zero", "", "Port=0\n", 0, "mine"},
        {"a negative one in the per-user file", "Port=17001\n", "Port=-5\n", 0, "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(DeploymentSettings::MachineFilePath());
        if (!c.office.isEmpty())
            writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\n" + c.office);
        writeFile(DeploymentSettings::UserFilePath(),
                  generated + (c.mine.isEmpty() ? QByteArray() : "[Deployment]\n" + c.mine));
        if (c.port != 0) {
            const DeploymentSettings s = DeploymentSettings::Load();
            EXPECT_EQ(s.Port, c.port);
            // A port on its own names no server, so the first start's data folder must stay in
            // use.
            EXPECT_FALSE(s.DataFolder.isEmpty());
            continue;
        }
        // The error must name the file holding the bad value: the office's file for "office", the
        // per-user file for "mine".
        const QString file = QByteArray(c.refusedIn) == "office" ? DeploymentSettings::MachineFilePath()
                                                                 : DeploymentSettings::UserFilePath();
        try {
            DeploymentSettings::Load();
            ADD_FAILURE() << "a bad port was accepted";
        } catch (const EDeploymentSettingsError& e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("Port")) << e.Message().toStdString();
        }
    }
}

TEST(DeploymentSettingsTest, AFileAnEarlierFirstStartMadeIsReadAsGenerated) {
    // Before [Generated] existed, a first start wrote its values under [Deployment].
    writeFile(
        DeploymentSettings::UserFilePath(),
        "; Deployment settings of this installation, made on first use. Owner-only: it holds secrets.\r\n"
        "[Deployment]\r\nServerKey=" +
            QByteArray(64, '1') + "\r\nDataFolder=/home/old/Data\r\nProtectedTablePassword=own\r\n");
    writeFile(DeploymentSettings::MachineFilePath(),
              "[Deployment]\nServerKey=" + officeKeyHex + "\nProtectedTablePassword=office\n");
    // The first pass sees the default support address. The second sees the one just written, and
    // checks that adding a person's value does not turn the old values into chosen ones.
    for (int pass = 0; pass < 2; ++pass) {
        const DeploymentSettings s = DeploymentSettings::Load();
        EXPECT_EQ(s.ServerKey, QByteArray::fromHex(officeKeyHex));
        EXPECT_EQ(s.ProtectedTablePassword, "office");
        EXPECT_TRUE(s.DataFolder.isEmpty());
        EXPECT_EQ(s.SupportEmailAddress, pass == 0 ? "support@corvane-systems.example" : "me@desk.example");
        // A value a person sets later keeps the generated ones generated.
        DeploymentSettings::WriteUserValue("SupportEmailAddress", "me@desk.example");
    }
}

TEST(DeploymentSettingsTest, LostUserFileOverADataFolderWithDatabasesIsRefusedAndNothingIsWritten) {
    const DeploymentSettings first = DeploymentSettings::Load();
    // A database made with the lost file's passwords now lies in the data folder. Making new
    // secrets would leave it unreadable, so Load must refuse, twice in a row. The error must name
    // the per-user file and the folder and say "Restore".
    writeFile(first.DataFolder + "/rlContact.db", "made with the lost file's passwords");
    QFile::remove(DeploymentSettings::UserFilePath());
    const QStringList before = corvane::test::TreeOf(QDir::homePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DeploymentSettings::Load();
            ADD_FAILURE() << "new secrets were made over a folder that holds databases";
        } catch (const EDeploymentSettingsError& e) {
            EXPECT_TRUE(e.Message().contains(DeploymentSettings::UserFilePath()))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(first.DataFolder)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("Restore")) << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(DeploymentSettings::UserFilePath()));
    QStringList after = corvane::test::TreeOf(QDir::homePath());
    // The one entry allowed to appear is the lock file beside the per-user file; the rest of the
    // home tree must not change.
    after.removeAll("/config/corvane/deployment.ini.lock 0");
    EXPECT_EQ(after, before);

    // The office's file alone is enough: a desktop on the server needs no per-user file.
    writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nServerKey=" + officeKeyHex + "\n");
    EXPECT_EQ(DeploymentSettings::Load().ServerKey, QByteArray::fromHex(officeKeyHex));
    EXPECT_FALSE(QFile::exists(DeploymentSettings::UserFilePath()));
}

TEST(DeploymentSettingsTest, ReadMakesNoFileOrFolder) {
    const QStringList before = corvane::test::TreeOf(QDir::homePath());
    const DeploymentSettings s = DeploymentSettings::Read();
    EXPECT_TRUE(s.ServerKey.isEmpty());
    EXPECT_TRUE(s.DataFolder.isEmpty());
    EXPECT_EQ(s.RemoteAddress, "127.0.0.1");
    EXPECT_EQ(corvane::test::TreeOf(QDir::homePath()), before);
}

TEST(MachineFactsTest, NamesAndFoldersComeFromThisMachineAndUser) {
    EXPECT_FALSE(LocalComputerName().isEmpty());
    EXPECT_FALSE(LocalUserName().isEmpty());
    EXPECT_FALSE(OsVersionText().isEmpty());
    // ProgramBaseName is expected to be this test program's own executable name.
    EXPECT_EQ(ProgramBaseName(), "test_platform_os_DeploymentSettingsTest");

    const QString documents = QDir::homePath() + "/Documents";
    ASSERT_FALSE(QFileInfo::exists(documents));
    // PersonalFolder is ~/Documents. Calling it makes the folder if missing, which the ASSERT
    // above shows it was.
    EXPECT_EQ(PersonalFolder(), documents);
    EXPECT_TRUE(QFileInfo(documents).isDir()) << "the documents folder is created when missing";
    // The machine config folder comes from the CORVANE_MACHINE_CONFIG_DIR environment variable.
    EXPECT_EQ(MachineConfigFolder(), qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR"));
}
