/*
 * Tests SettingsHive, a store of keys holding named, typed values kept in one hive file under the
 * home folder. Key and value names match without regard to case, and stores opened on one file see
 * each other's writes. Each write is a locked read-modify-write, so values written by other stores
 * or other processes are kept. A file that cannot be parsed is never written over: it is copied
 * once per distinct content to a timestamped "unreadable" file beside it and reported once, while
 * the run's writes stay in memory. Failed writes throw ERegistryException with the cause in its
 * message.
 */
#include "platform/os/SettingsStore.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QLockFile>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

// All tests in this file share this one path.
QString hivePath() {
    return QDir::homePath() + "/hive/user.settings";
}

} // namespace

TEST(SettingsStoreTest, ValuesKeepTheirKindAndNamesIgnoreCase) {
    SettingsHive hive(hivePath());
    // The CR LF inside the string checks that line breaks are stored and read back as they are.
    hive.Write("Software\\Corvane Systems\\Rosterly\\Default", "Name", TSettingsValue::String("a\r\nb"));
    hive.Write("software\\corvane systems\\rosterly\\default", "COUNT", TSettingsValue::Integer(-7));
    // A leading, a doubled and a trailing backslash must all be dropped, so this value lands under
    // Form1\Button1.
    hive.Write("\\Software\\Corvane Systems\\Rosterly\\\\Form1\\Button1\\", "Left",
               TSettingsValue::Binary(QByteArray("\x00\x01\xff", 3)));

    // A second store on the same path reads the file afresh, so these checks see what was saved
    // and not what the first store holds in memory.
    SettingsHive again(hivePath());
    EXPECT_EQ(again.Read("SOFTWARE\\Corvane Systems\\Rosterly\\Default", "name"),
              TSettingsValue::String("a\r\nb"));
    EXPECT_EQ(again.Read("Software\\Corvane Systems\\Rosterly\\Default", "Count"),
              TSettingsValue::Integer(-7));
    EXPECT_EQ(again.Read("Software\\Corvane Systems\\Rosterly\\Form1\\Button1", "LEFT"),
              TSettingsValue::Binary(QByteArray("\x00\x01\xff", 3)));
    // Names come back in the order they were first written, spelled as first written: "COUNT"
    // stays upper case although it is read as "Count".
    EXPECT_EQ(again.ValueNames("Software\\Corvane Systems\\Rosterly\\Default"),
              (QStringList{"Name", "COUNT"}))
        << "the first spelling is kept";
    // Form1 holds no values of its own; it counts as a key only because Button1 lies below it, and
    // "Form", a mere prefix of its name, does not.
    EXPECT_TRUE(again.KeyExists("Software\\Corvane Systems\\Rosterly\\Form1")) << "a parent of a stored key";
    EXPECT_FALSE(again.KeyExists("Software\\Corvane Systems\\Rosterly\\Form"));
    EXPECT_EQ(again.SubKeyNames("Software\\Corvane Systems\\Rosterly"), (QStringList{"Default", "Form1"}));
    EXPECT_FALSE(again.Read("Software\\Corvane Systems\\Rosterly\\Default", "Missing"));
    EXPECT_FALSE(again.Read("Software\\Nobody", "Name"));

    EXPECT_EQ(QFile::permissions(hivePath()) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The deletes go through the second store with other casing, and the checks read through the
    // first, so the changes must reach it; deleting Form1 takes Button1 with it while Count in
    // Default survives.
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
    // The first store writes after the second added B; if it wrote out a stale copy of its own, B
    // would be lost.
    first.Write("K", "A", TSettingsValue::Integer(3));
    EXPECT_EQ(second.Read("K", "A"), TSettingsValue::Integer(3));
    EXPECT_EQ(first.Read("K", "B"), TSettingsValue::Integer(2)) << "a write must not lose the other's value";
}

// The copies of a damaged hive file kept beside it.
static QStringList damagedCopies() {
    QDir folder = QFileInfo(hivePath()).absoluteDir();
    QStringList copies;
    // Sorted by name, so the timestamped copies come back in a stable order.
    for (const QString& name : folder.entryList({"user.settings.unreadable*"}, QDir::Files, QDir::Name))
        copies << folder.filePath(name);
    return copies;
}

static void removeDamagedCopies() {
    // Called before each damage case so the copy counts checked below start from zero.
    for (const QString& copy : damagedCopies())
        QFile::remove(copy);
}

TEST(SettingsStoreTest, UnreadableFileIsNeverWrittenOverAndValuesOfTheRunStayInMemory) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Four kinds of damage: a stray byte before an otherwise whole document, cut-off text, a
    // document without the format marker, and a value of an unknown type.
    const Case cases[] = {
        {"one bad byte at the start",
         "\x01{\"format\": \"corvane-settings\", \"keys\": [{\"path\": \"K\", \"values\": [{\"name\": \"A\", "
         "\"type\": \"string\", \"data\": \"kept\"}]}]}"},
        {"truncated", "{\"format\": \"corvane-settings\", \"keys\": [{\"path\": \"K\", \"val"},
        {"another program's file", "{\"hello\": 1}"},
        {"value of no kind",
         "{\"format\":\"corvane-settings\",\"keys\":[{\"path\":\"K\",\"values\":[{\"name\":\"A\","
         "\"type\":\"float\",\"data\":1}]}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeDamagedCopies();
        writeFile(hivePath(), c.bytes);
        SettingsHive hive(hivePath());
        // Even in the first case, where A is intact after the stray byte, nothing is read: a
        // damaged file is not partly used.
        EXPECT_FALSE(hive.Read("K", "A"));
        EXPECT_FALSE(hive.KeyExists("K"));

        // What the run writes is seen by every store of the process on the file, not written.
        hive.Write("K", "B", TSettingsValue::String("new"));
        // Writes, a new key and a delete must all stay in memory and be shared with other stores
        // of this process.
        hive.CreateKey("Other");
        hive.DeleteValue("K", "B");
        hive.Write("K", "C", TSettingsValue::Integer(5));
        SettingsHive second(hivePath());
        EXPECT_FALSE(second.Read("K", "B"));
        EXPECT_EQ(second.Read("K", "C"), TSettingsValue::Integer(5));
        EXPECT_TRUE(second.KeyExists("Other"));
        // The repeated writes never touch the file.
        EXPECT_EQ(readFile(hivePath()), c.bytes) << "the damaged file is left as it is";
        // No lock file is left behind after these writes.
        EXPECT_FALSE(QFile::exists(hivePath() + ".lock"));

        const QStringList copies = damagedCopies();
        // One copy, although the file was opened by two stores and written to several times.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(copies[0]), c.bytes);
    }
}

TEST(SettingsStoreTest, EveryDamagedContentKeepsACopyOfItsOwn) {
    removeDamagedCopies();
    writeFile(hivePath(), "first damage");
    SettingsHive(hivePath()).Read("K", "A");
    // The same bytes found again make no second copy.
    writeFile(hivePath(), "first damage"); // the same damage found again (the next start)
    SettingsHive(hivePath()).Read("K", "A");
    ASSERT_EQ(damagedCopies().size(), 1);

    // Repaired, written to, then damaged anew: a second copy beside the first.
    QFile::remove(hivePath());
    SettingsHive repaired(hivePath());
    repaired.Write("K", "A", TSettingsValue::Integer(1));
    EXPECT_EQ(SettingsHive(hivePath()).Read("K", "A"), TSettingsValue::Integer(1)) << "written again";
    writeFile(hivePath(), "second damage");
    // The existing store notices the file changed under it and drops back to defaults, so a read
    // checks the file again.
    EXPECT_FALSE(repaired.Read("K", "A")) << "the new damage starts the run on defaults again";
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 2);
    QStringList contents;
    for (const QString& copy : copies)
        contents << QString::fromLatin1(readFile(copy));
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"first damage", "second damage"}));
    // Each copy's name carries ".unreadable-" followed by eight digits, a dash and six digits.
    for (const QString& copy : copies)
        EXPECT_TRUE(QFileInfo(copy).fileName().contains(QRegularExpression("\\.unreadable-\\d{8}-\\d{6}")))
            << copy.toStdString();
}

TEST(SettingsStoreTest, UnreadableFileIsToldToTheUserOnceNamingTheFileAndTheCopy) {
    removeDamagedCopies();
    writeFile(hivePath(), "\x01 damaged settings");
    // The dialog requests made while the recorder lives are collected here, and stderr is captured
    // to keep the one-line report out of the output.
    DialogRecorder dialogs;
    ::testing::internal::CaptureStderr();
    {
        SettingsHive a(hivePath());
        SettingsHive b(hivePath());
        a.Read("K", "A");
        b.Read("K", "A");
        a.Write("K", "B", TSettingsValue::Integer(1));
    }
    ::testing::internal::GetCapturedStderr();
    // Nothing yet right after the block: the warning is posted to the event loop and not shown
    // inside a read or write.
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << "shown from the event loop, not inside a read";
    // Runs the event loop for up to 5 seconds until the warning arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }, 5000));
    // Only one warning, although two stores read the file and one wrote to it.
    ASSERT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join("\n").toStdString();
    const QString text = dialogs.MessageTexts()[0];
    ASSERT_EQ(damagedCopies().size(), 1);
    EXPECT_TRUE(text.contains(hivePath())) << text.toStdString();
    EXPECT_TRUE(text.contains(damagedCopies()[0])) << text.toStdString();
    EXPECT_TRUE(text.contains("default settings")) << text.toStdString();
    EXPECT_EQ(dialogs.Requests()[0].type, mtWarning);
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
    // One newline in all: two stores and three reads give one report line for the process.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(hivePath().toStdString()), std::string::npos) << err;
    EXPECT_NE(err.find("unreadable"), std::string::npos) << err;
}

TEST(SettingsStoreTest, WriteIntoAnUnwritablePlaceIsAnError) {
    writeFile(QDir::homePath() + "/plainfile", "x");
    // The parent path is a plain file, so no folder can be made for the hive.
    SettingsHive hive(QDir::homePath() + "/plainfile/sub/user.settings");
    EXPECT_FALSE(hive.Writable());
    EXPECT_THROW(hive.Write("K", "A", TSettingsValue::Integer(1)), ERegistryException);
    // A failed write leaves nothing in memory either, unlike the writes into a damaged hive.
    EXPECT_FALSE(hive.Read("K", "A"));
}

TEST(SettingsStoreTest, ALockHeldByAnotherProgramIsToldApartFromALockFileThatCannotBeMade) {
    SettingsHive hive(hivePath());
    hive.Write("K", "A", TSettingsValue::Integer(1));
    // Shortens the wait for a held lock so the failing writes below give up quickly.
    hive.SetLockWait(200);
    {
        // The lock is taken on the same ".lock" file the hive uses, by this very process, so the
        // holder named in the message is this process's id.
        QLockFile other(hivePath() + ".lock");
        ASSERT_TRUE(other.tryLock(0));
        try {
            hive.Write("K", "A", TSettingsValue::Integer(2));
            ADD_FAILURE() << "written under another's lock";
        } catch (const ERegistryException& e) {
            EXPECT_TRUE(e.Message().contains("is locked by another program")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::number(QCoreApplication::applicationPid())))
                << "the holder is named: " << e.Message().toStdString();
        }
    }
    // The refused write left the stored value at 1.
    EXPECT_EQ(SettingsHive(hivePath()).Read("K", "A"), TSettingsValue::Integer(1));

    // A folder on a read-only and on a full file system: a mount namespace of this process
    // holds them, so nothing outside it changes.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    struct Case {
        const char* what;
        const char* options;
        bool fill;
        const char* reason;
    };
    // A read-only tmpfs, and a 64k tmpfs that is filled before the write.
    const Case cases[] = {
        {"read-only", "size=64k,ro", false, "Read-only file system"},
        {"full", "size=64k", true, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QDir::homePath() + "/mounted-" + c.what;
        ASSERT_TRUE(QDir().mkpath(folder));
        // The read-only case is mounted with MS_RDONLY as well as its "ro" option.
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", c.fill ? 0 : MS_RDONLY,
                          c.options),
                  0)
            << std::strerror(errno);
        if (c.fill) {
            QFile filler(folder + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4096-byte blocks until a write or flush fails or 64 blocks are done; 64 ×
            // 4096 is 256 KiB, four times the 64k size, so the file system ends up full.
            for (int i = 0; i < 64 && filler.write(block) == block.size() && filler.flush(); ++i) {
            }
        }
        // The lock file cannot be created in this folder; the message must give the system's
        // reason and must not read as a lock held by another program.
        SettingsHive full(folder + "/user.settings");
        full.SetLockWait(200);
        try {
            full.Write("K", "A", TSettingsValue::Integer(1));
            ADD_FAILURE() << "written";
        } catch (const ERegistryException& e) {
            EXPECT_TRUE(e.Message().contains("lock file")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("cannot be created")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.reason)) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("locked by another")) << e.Message().toStdString();
        }
        ::umount(QFile::encodeName(folder).constData());
    }
}

// Run by the test below in child processes: writes values into the hive named by the
// environment, each write its own locked read-modify-write.
TEST(SettingsStoreTest, ChildWriter) {
    // Set only by the parent test, so a plain run of the suite skips this test.
    const QString path = qEnvironmentVariable("CORVANE_TEST_HIVE");
    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child of TwoProcessesWritingOneHiveLoseNothing";
    const QString prefix = qEnvironmentVariable("CORVANE_TEST_PREFIX");
    SettingsHive hive(path);
    // Each of the 40 writes is its own locked read-modify-write, so the writes of other processes
    // interleave with them.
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
        // Children's stderr passes straight through to this test's output.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each child is this same test binary, filtered to ChildWriter.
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
    // Three children of 40 writes each give 120 names; any write lost to another process's
    // read-modify-write would show here.
    EXPECT_EQ(hive.ValueNames("Software\\Shared").size(), 120);
    for (const char* prefix : {"first", "second", "third"})
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(hive.Read("Software\\Shared", prefix + QString::number(i)), TSettingsValue::Integer(i));
}
