/*
 * Exercises TcvExceptionLogger by throwing and catching real C++ exceptions and reading back the
 * INI text it builds. Each test gets a logger through storedLogger, which sets options and then
 * calls Loaded; from then on, exceptions thrown on the test's threads are recorded while tracking
 * is on. GetCurrentLog returns an [ID] section describing program and machine, then one numbered
 * section per session whose keys read "exception index,item index". The file is written when the
 * logger is destroyed, so tests that read the file scope the logger in a block.
 */
#include "Library/cvExceptionLogger.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniText.h"
#include "platform/os/MachineFacts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using corvane::test::readFile;
using corvane::test::writeFile;

// Three functions the exception passes through; kept out of line so each has its own frame.
[[gnu::noinline]] void ThrowingFunctionInner(int depth) {
    // CatchingFunction passes 0 and Outer and Middle each add one, so this call sees 2 and the
    // test holds; the throw sits behind a runtime condition.
    if (depth >= 0)
        throw EConvertError("'abc' is not a valid integer value");
}
[[gnu::noinline]] void ThrowingFunctionMiddle(int depth) {
    ThrowingFunctionInner(depth + 1);
    // An empty volatile asm after the call keeps the call out of tail position, so the compiler
    // cannot turn it into a jump and this frame stays in the dump.
    asm volatile("");
}
[[gnu::noinline]] void ThrowingFunctionOuter(int depth) {
    ThrowingFunctionMiddle(depth + 1);
    asm volatile("");
}
[[gnu::noinline]] void CatchingFunction() {
    try {
        ThrowingFunctionOuter(0);
    } catch (const EConvertError&) {
    }
}

namespace {

// A logger as the data module stores it: ClearLogOnStartup and AutoStartTracking on.
std::unique_ptr<TcvExceptionLogger> storedLogger(bool clear = true) {
    // AutoStartTracking keeps its default, which the first test shows is on; Loaded comes after
    // the setter, so the chosen ClearLogOnStartup applies to this session.
    auto logger = std::make_unique<TcvExceptionLogger>();
    logger->SetClearLogOnStartup(clear);
    logger->Loaded();
    return logger;
}

QStringList keysOf(const QString& text, const QString& section) {
    return IniText::Parse(text).Keys(section);
}

QString valueOf(const QString& text, const QString& section, const QString& key) {
    return IniText::Parse(text).ReadString(section, key);
}

} // namespace

TEST(cvExceptionLoggerTest, FileNameDefaultsAndIdSectionRightAfterLoading) {
    auto logger = storedLogger();
    EXPECT_EQ(logger->FileID(), "Exception Log");
    EXPECT_TRUE(logger->AutoStartTracking());
    EXPECT_EQ(logger->IgnoreUnits(), "");
    // The file name joins the program name, the FileID and the bracketed computer and user names
    // under the personal folder.
    EXPECT_EQ(logger->GetLogFilePath(), PersonalFolder() +
                                            "/test_Library_cvExceptionLoggerTest Exception Log [" +
                                            LocalComputerName() + ", " + LocalUserName() + "].Ini");

    const QString text = logger->GetCurrentLog();
    const QStringList lines = text.split("\r\n");
    // The text ends with a blank line after the last key, so splitting on CRLF yields two empty
    // strings at the end.
    ASSERT_EQ(lines.size(), 9) << text.toStdString(); // header, six keys, an empty line, the end
    EXPECT_EQ(lines[0], "[ID]");
    EXPECT_EQ(lines[1], "Program Name=test_Library_cvExceptionLoggerTest");
    EXPECT_EQ(lines[2], "Program Version=1.0 (Build 0.0)");
    EXPECT_TRUE(lines[3].startsWith("Date/Time Stamp="));
    EXPECT_TRUE(lines[4].startsWith("Windows Version=") && lines[4].size() > 16);
    EXPECT_EQ(lines[5], "Computer Name=" + LocalComputerName());
    EXPECT_EQ(lines[6], "User Name=" + LocalUserName());
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "");
}

TEST(cvExceptionLoggerTest, ThrowThroughThreeFunctionsNamesThemWithFileAndLine) {
    auto logger = storedLogger();
    CatchingFunction();
    const QString text = logger->GetCurrentLog();
    SCOPED_TRACE(text.toStdString());

    // Item 1 holds the class and message, item 2 the throw site and item 3 the dump heading; the
    // address must be sixteen upper-case hex digits, and the line number may be either of two
    // neighbouring values.
    EXPECT_EQ(valueOf(text, "0", "0,1"), "Exception EConvertError: 'abc' is not a valid integer value");
    const QString at = valueOf(text, "0", "0,2");
    EXPECT_TRUE(
        QRegularExpression("^Exception occured at \\$[0-9A-F]{16} \\(Module \"cvExceptionLoggerTest\", "
                           "Procedure \"ThrowingFunctionInner\\(int\\)\", Unit \".*tests/Library/"
                           "cvExceptionLoggerTest.cpp\", Line 2[01]\\)$")
            .match(at)
            .hasMatch())
        << at.toStdString();
    EXPECT_EQ(valueOf(text, "0", "0,3"), "Except frame-dump:");

    // Frames: the thrower, its two callers, and the catching function, where the dump ends.
    const QStringList expected{"ThrowingFunctionInner(int)", "ThrowingFunctionMiddle(int)",
                               "ThrowingFunctionOuter(int)", "CatchingFunction()"};
    // Each frame takes three keys from item 4 on: frame at 4+3n, code or handler address at 5+3n,
    // procedure and unit at 6+3n. CatchingFunction, n = 3, uses 0,13 to 0,15.
    for (int n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        const QString frame = valueOf(text, "0", QString("0,%1").arg(4 + 3 * n));
        const QString where = valueOf(text, "0", QString("0,%1").arg(6 + 3 * n));
        EXPECT_TRUE(where.contains("Procedure \"" + expected[n] + "\"")) << where.toStdString();
        EXPECT_TRUE(where.contains("cvExceptionLoggerTest.cpp\", Line ")) << where.toStdString();
        EXPECT_FALSE(where.endsWith("Line 0")) << where.toStdString();
        EXPECT_TRUE(QRegularExpression("^Frame at \\$[0-9A-F]{16} \\(type: ").match(frame).hasMatch());
        const bool last = n == expected.size() - 1;
        // Only the catching frame is marked as handling the exception; the three frames the
        // exception passed through are not.
        EXPECT_EQ(frame.endsWith("(type: efkOnException, handles exception)"), last) << frame.toStdString();
        EXPECT_EQ(valueOf(text, "0", QString("0,%1").arg(5 + 3 * n))
                      .startsWith(last ? "Handler at $" : "Code at $"),
                  true);
    }
    // Four header items plus three per frame: 4 + 3 × 4 = 16 keys, 0,0 to 0,15.
    EXPECT_EQ(keysOf(text, "0").size(), 4 + 3 * expected.size()) << "nothing after the handling frame";
}

TEST(cvExceptionLoggerTest, HandledInTheRaisingRoutineEndsWithThatFrame) {
    auto logger = storedLogger();
    try {
        throw std::runtime_error("disk full");
    } catch (const std::exception&) {
    }
    const QString text = logger->GetCurrentLog();
    EXPECT_EQ(valueOf(text, "0", "0,1"), "Exception std::runtime_error: disk full");
    // Thrown and caught in the test body, the first frame is already the handler, so the section
    // holds 4 + 3 × 1 = 7 keys.
    EXPECT_TRUE(valueOf(text, "0", "0,4").endsWith("handles exception)")) << text.toStdString();
    EXPECT_EQ(keysOf(text, "0").size(), 7);
}

TEST(cvExceptionLoggerTest, TwoExceptionsInOneRunShareTheSectionWithRunningIndexes) {
    auto logger = storedLogger();
    CatchingFunction();
    try {
        throw 42;
    } catch (int) {
    }
    const QString text = logger->GetCurrentLog();
    EXPECT_EQ(valueOf(text, "0", "0,1"), "Exception EConvertError: 'abc' is not a valid integer value");
    EXPECT_EQ(valueOf(text, "0", "1,1"), "Exception int") << "no message for what is not an exception class";
    EXPECT_TRUE(IniText::Parse(text).HasKey("0", "1,0"));
    // The second exception of the run takes index 1 in the same section rather than opening a new
    // one.
    EXPECT_EQ(IniText::Parse(text).Sections(), (QStringList{"ID", "0"}));
}

TEST(cvExceptionLoggerTest, NothingIsRecordedBeforeTrackingStarts) {
    TcvExceptionLogger logger;
    // With tracking not started automatically, nothing is recorded and not even the ID section is
    // produced, so GetCurrentLog stays empty.
    logger.SetAutoStartTracking(false);
    logger.SetClearLogOnStartup(true);
    logger.Loaded();
    CatchingFunction();
    EXPECT_EQ(logger.GetCurrentLog(), "");
    logger.StartTracking();
    CatchingFunction();
    EXPECT_TRUE(IniText::Parse(logger.GetCurrentLog()).HasKey("0", "0,0"));
    // Only the exception after StartTracking is recorded, at index 0; the earlier one is not kept.
    EXPECT_FALSE(IniText::Parse(logger.GetCurrentLog()).HasKey("0", "1,0"));
}

TEST(cvExceptionLoggerTest, KeptLogGetsTheNextSessionAndTheFileIsWrittenOnDestruction) {
    const QString path = TcvExceptionLogger().GetLogFilePath();
    struct Case {
        QByteArray file;
        QString section;
    };
    // Sections 0 and 1 in the kept file lead to section 2; files with no numbered section, even
    // one holding a non-numeric section, lead to 0.
    const Case cases[] = {
        {"[ID]\r\nProgram Name=x\r\n\r\n[0]\r\n0,0=a\r\n\r\n[1]\r\n0,0=b\r\n\r\n", "2"},
        {"[ID]\r\nProgram Name=x\r\n\r\n", "0"},
        {"[ID]\r\n\r\n[weird]\r\nk=v\r\n", "0"},
        {"", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeFile(path, c.file);
        {
            // With ClearLogOnStartup off the old text is kept; the block ends before reading, so
            // the destructor has written the file.
            auto logger = storedLogger(false);
            CatchingFunction();
        }
        const QString text = QString::fromUtf8(readFile(path));
        EXPECT_TRUE(IniText::Parse(text).HasKey(c.section, "0,1")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\r\n\r\n"));
    }
    // A cleared log starts over at section 0 whatever the file held.
    writeFile(path, cases[0].file);
    {
        auto logger = storedLogger(true);
        CatchingFunction();
    }
    // With clearing on, the file is rewritten from scratch: the old sections 0 and 1 are gone and
    // the new session is 0.
    EXPECT_EQ(IniText::Parse(QString::fromUtf8(readFile(path))).Sections(), (QStringList{"ID", "0"}));
}

TEST(cvExceptionLoggerTest, IgnoreUnitsSuppressesOnlyNamedUnits) {
    struct Case {
        const char* ignore;
        bool recorded;
    };
    // The third case names this file's unit in capitals between other words and suppresses the
    // record; an unrelated name or empty text still records.
    const Case cases[] = {{"", true}, {"SomeOtherUnit", true}, {"xx CVEXCEPTIONLOGGERTEST yy", false}};
    for (const Case& c : cases) {
        auto logger = storedLogger();
        logger->SetIgnoreUnits(c.ignore);
        CatchingFunction();
        EXPECT_EQ(IniText::Parse(logger->GetCurrentLog()).HasKey("0", "0,0"), c.recorded) << c.ignore;
    }
}

TEST(cvExceptionLoggerTest, ExceptionsOfAnotherThreadAreRecordedToo) {
    auto logger = storedLogger();
    // The worker throws twenty times while the main thread throws twenty more and reads the log
    // between throws, so recording and reading overlap.
    std::thread worker([] {
        for (int i = 0; i < 20; ++i)
            CatchingFunction();
    });
    for (int i = 0; i < 20; ++i) {
        CatchingFunction();
        logger->GetCurrentLog();
    }
    worker.join();
    const IniText ini = IniText::Parse(logger->GetCurrentLog());
    // Indexes run across both threads: keys 0,3 through 39,3 exist and there is no index 40, so
    // exactly forty exceptions were numbered.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(ini.HasKey("0", QString("%1,3").arg(i))) << i;
    EXPECT_FALSE(ini.HasKey("0", "40,0"));
}

TEST(cvExceptionLoggerTest, UnwritableFileIsToldToTheUserNotThrown) {
    // A plain file occupies the Documents path, so writing the log on destruction is expected to
    // fail.
    writeFile(QDir::homePath() + "/Documents", "a file where the folder should be");
    DialogRecorder dialogs;
    ::testing::internal::CaptureStderr();
    { auto logger = storedLogger(); }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The failure reaches stderr and exactly one message box, each naming the log, and no
    // exception leaves the destructor.
    EXPECT_NE(err.find("Exception Log"), std::string::npos) << err;
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("Exception Log"))
        << dialogs.MessageTexts()[0].toStdString();
}
