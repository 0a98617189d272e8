#include "platform/os/SettingsStore.h"
#include "tests/support/TestSupport.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

QString hivePath() {
    return QDir::homePath() + "/hive/user.settings";
}

} // namespace

TEST(SettingsStoreTest, ValuesKeepTheirKindAndNamesIgnoreCase) {
    SettingsHive hive(hivePath());
    hive.Write("Software\\Corvane Systems\\Rosterly\\Default", "Name", TSettingsValue::String("a\r\nb"));
    hive.Write("software\\corvane systems\\rosterly\\default", "COUNT", TSettingsValue::Integer(-7));
    hive.Write("\\Software\\Corvane Systems\\Rosterly\\\\Form1\\Button1\\", "Left",
               TSettingsValue::Binary(QByteArray("\x00\x01\xff", 3)));

    SettingsHive again(hivePath());
    EXPECT_EQ(again.Read("SOFTWARE\\Corvane Systems\\Rosterly\\Default", "name"),
              TSettingsValue::String("a\r\nb"));
    EXPECT_EQ(again.Read("Software\\Corvane Systems\\Rosterly\\Default", "Count"),
              TSettingsValue::Integer(-7));
    EXPECT_EQ(again.Read("Software\\Corvane Systems\\Rosterly\\Form1\\Button1", "LEFT"),
              TSettingsValue::Binary(QByteArray("\x00\x01\xff", 3)));
    EXPECT_EQ(again.ValueNames("Software\\Corvane Systems\\Rosterly\\Default"),
              (QStringList{"Name", "COUNT"}))
        << "the first spelling is kept";
    EXPECT_TRUE(again.KeyExists("Software\\Corvane Systems\\Rosterly\\Form1")) << "a parent of a stored key";
    EXPECT_FALSE(again.KeyExists("Software\\Corvane Systems\\Rosterly\\Form"));
    EXPECT_EQ(again.SubKeyNames("Software\\Corvane Systems\\Rosterly"), (QStringList{"Default", "Form1"}));
    EXPECT_FALSE(again.Read("Software\\Corvane Systems\\Rosterly\\Default", "Missing"));
    EXPECT_FALSE(again.Read("Software\\Nobody", "Name"));

    EXPECT_EQ(QFile::permissions(hivePath()) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    again.DeleteValue("Software\\Corvane Systems\\Rosterly\\Default", "NAME");
    again.DeleteKey("Software\\Corvane Systems\\Rosterly\\Form1");
    EXPECT_FALSE(hive.Read("Software\\Corvane Systems\\Rosterly\\Default", "Name"));
    EXPECT_FALSE(hive.KeyExists("Software\\Corvane Systems\\Rosterly\\Form1\\Button1"));
    EXPECT_TRUE(hive.Read("Software\\Corvane Systems\\Rosterly\\Default", "Count"));
}

TEST(SettingsStoreTest, TwoStoresOnOneHiveSeeEachOthersWrites) {
    SettingsHive first(hivePath());
    SettingsHive second(hivePath());
    first.Write("K", "A", TSettingsValue::Integer(1));
    EXPECT_EQ(second.Read("K", "A"), TSettingsValue::Integer(1));
    second.Write("K", "B", TSettingsValue::Integer(2));
    first.Write("K", "A", TSettingsValue::Integer(3));
    EXPECT_EQ(second.Read("K", "A"), TSettingsValue::Integer(3));
    EXPECT_EQ(first.Read("K", "B"), TSettingsValue::Integer(2)) << "a write must not lose the other's value";
}

TEST(SettingsStoreTest, UnreadableFileReadsEmptyIsKeptAsCopyAndSurvivesUntilAWrite) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated", "{\"format\": \"corvane-settings\", \"keys\": [{\"path\": \"K\", \"val"},
        {"not json", "\x01\x02garbage"},
        {"another program's file", "{\"hello\": 1}"},
        {"value of no kind",
         "{\"format\":\"corvane-settings\",\"keys\":[{\"path\":\"K\",\"values\":[{\"name\":\"A\","
         "\"type\":\"float\",\"data\":1}]}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(hivePath() + ".unreadable");
        writeFile(hivePath(), c.bytes);
        SettingsHive hive(hivePath());
        EXPECT_FALSE(hive.Read("K", "A"));
        EXPECT_FALSE(hive.KeyExists("K"));
        EXPECT_EQ(readFile(hivePath()), c.bytes) << "reading must not replace the file";
        EXPECT_EQ(readFile(hivePath() + ".unreadable"), c.bytes);

        hive.Write("K", "B", TSettingsValue::String("new"));
        EXPECT_EQ(SettingsHive(hivePath()).Read("K", "B"), TSettingsValue::String("new"));
        EXPECT_EQ(readFile(hivePath() + ".unreadable"), c.bytes) << "the copy outlives the write";
    }
}

TEST(SettingsStoreTest, UnreadableFileIsReportedInOneLine) {
    writeFile(hivePath(), "not a settings file");
    ::testing::internal::CaptureStderr();
    {
        SettingsHive a(hivePath());
        SettingsHive b(hivePath());
        a.Read("K", "A");
        b.Read("K", "A");
        a.Read("K", "B");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(hivePath().toStdString()), std::string::npos) << err;
    EXPECT_NE(err.find("unreadable"), std::string::npos) << err;
}

TEST(SettingsStoreTest, WriteIntoAnUnwritablePlaceIsAnError) {
    writeFile(QDir::homePath() + "/plainfile", "x");
    SettingsHive hive(QDir::homePath() + "/plainfile/sub/user.settings");
    EXPECT_FALSE(hive.Writable());
    EXPECT_THROW(hive.Write("K", "A", TSettingsValue::Integer(1)), ERegistryException);
    EXPECT_FALSE(hive.Read("K", "A"));
}

// Run by the test below in child processes: writes values into the hive named by the
// environment, each write its own locked read-modify-write.
TEST(SettingsStoreTest, ChildWriter) {
    const QString path = qEnvironmentVariable("CORVANE_TEST_HIVE");
    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child of TwoProcessesWritingOneHiveLoseNothing";
    const QString prefix = qEnvironmentVariable("CORVANE_TEST_PREFIX");
    SettingsHive hive(path);
    for (int i = 0; i < 40; ++i)
        hive.Write("Software\\Shared", prefix + QString::number(i), TSettingsValue::Integer(i));
}

TEST(SettingsStoreTest, TwoProcessesWritingOneHiveLoseNothing) {
    const QString path = hivePath();
    QList<QProcess*> children;
    for (const char* prefix : {"first", "second", "third"}) {
        auto* child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_TEST_HIVE", path);
        env.insert("CORVANE_TEST_PREFIX", prefix);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=SettingsStoreTest.ChildWriter"});
        children << child;
    }
    for (QProcess* child : children) {
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0);
        delete child;
    }
    SettingsHive hive(path);
    EXPECT_EQ(hive.ValueNames("Software\\Shared").size(), 120);
    for (const char* prefix : {"first", "second", "third"})
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(hive.Read("Software\\Shared", prefix + QString::number(i)), TSettingsValue::Integer(i));
}
