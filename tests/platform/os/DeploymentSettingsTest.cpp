#include "platform/os/DeploymentSettings.h"
#include "tests/support/TestSupport.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QFileDevice::Permissions permissionsOf(const QString& path) {
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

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

TEST(DeploymentSettingsTest, MachineFileAloneIsUsedAndNoUserFileIsMade) {
    writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nDataFolder=/srv/corvane\n");
    const DeploymentSettings s = DeploymentSettings::Load();
    EXPECT_EQ(s.DataFolder, "/srv/corvane");
    EXPECT_FALSE(QFile::exists(DeploymentSettings::UserFilePath()));
}

TEST(DeploymentSettingsTest, MalformedServerKeyIsAClearErrorNamingTheFile) {
    for (const QByteArray& key : {QByteArray("abc"), QByteArray(64, 'g'), QByteArray(66, '0')}) {
        writeFile(DeploymentSettings::UserFilePath(), "[Deployment]\nServerKey=" + key + "\n");
        try {
            DeploymentSettings::Load();
            ADD_FAILURE() << "accepted key " << key.constData();
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(DeploymentSettings::UserFilePath()))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("ServerKey"));
        }
    }
}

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

TEST(MachineFactsTest, NamesAndFoldersComeFromThisMachineAndUser) {
    EXPECT_FALSE(LocalComputerName().isEmpty());
    EXPECT_FALSE(LocalUserName().isEmpty());
    EXPECT_FALSE(OsVersionText().isEmpty());
    EXPECT_EQ(ProgramBaseName(), "test_platform_os_DeploymentSettingsTest");

    const QString documents = QDir::homePath() + "/Documents";
    ASSERT_FALSE(QFileInfo::exists(documents));
    EXPECT_EQ(PersonalFolder(), documents);
    EXPECT_TRUE(QFileInfo(documents).isDir()) << "the documents folder is created when missing";
    EXPECT_EQ(MachineConfigFolder(), qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR"));
}
