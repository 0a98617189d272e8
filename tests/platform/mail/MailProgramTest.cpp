// The user's mail program through xdg-email: percent-encoded mailto addresses, an argument list
// no text can turn into an option, the recipient limit. A small stand-in program records the
// arguments it gets (a real xdg-email here would try to open a desktop mail client).
#include "platform/mail/MailProgram.h"

#include "tests/support/MailProgramRecorder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using corvane::mail::MailProgram;
using corvane::mail::MailProgramMessage;
using corvane::test::homeDir;
using corvane::test::MailProgramRecorder;

// Each case pairs a message with the mailto URL it must give. Several To addresses are joined by
// commas, and Cc and Bcc become query fields. "&", "?", "%" and spaces are percent-encoded, and
// the body's "\n" becomes %0D%0A. The last case expects CR and LF to be dropped from an address
// and a subject rather than encoded, so "\r\nbcc=" turns into plain text and cannot start a
// header.
TEST(MailProgram, MailtoAddressesAreFullyPercentEncoded) {
    struct Case {
        MailProgramMessage message;
        QString url;
    } cases[] = {
        {{{"ann@example.com"}, {}, {}, "", "", {}}, "mailto:ann@example.com"},
        {{{"a@x.com", "b@y.com"}, {"c@z.com"}, {"d@w.com"}, "", "", {}},
         "mailto:a@x.com,b@y.com?cc=c@z.com&bcc=d@w.com"},
        {{{"odd&name?@x.com"}, {}, {}, "Hi & bye? 100%", "line 1\nline 2", {}},
         "mailto:odd%26name%3F@x.com?subject=Hi%20%26%20bye%3F%20100%25&body=line%201%0D%0Aline%202"},
        {{{"a@x.com\r\nbcc=spy@x.com"}, {}, {}, "S\r\nBcc: spy", "", {}},
         "mailto:a@x.combcc%3Dspy@x.com?subject=SBcc%3A%20spy"},
    };
    // Both sides go through toStdString so that gtest prints readable text when a URL differs.
    for (const Case& c : cases)
        EXPECT_EQ(MailProgram::MailtoUrl(c.message).toStdString(), c.url.toStdString());
}

// Each text here starts with "--". The test expects "--utf8" first, each attachment as the value
// right after its own "--attach", and every recipient and the subject inside the one mailto URL at
// the end, so none of them can be read as an option.
TEST(MailProgram, ArgumentsKeepEveryTextOutOfTheOptions) {
    MailProgramMessage m;
    m.to = {"--help@x.com"};
    m.attachments = {"/tmp/log file.txt", "--subject"};
    m.subject = "--bcc x";
    const QStringList args = MailProgram::Arguments(m);
    EXPECT_EQ(args, QStringList({"--utf8", "--attach", "/tmp/log file.txt", "--attach", "--subject",
                                 "mailto:--help@x.com?subject=--bcc%20x"}));

    // The recorder program stores the argument list it was started with, so this checks that Send
    // passes on exactly the list Arguments built.
    MailProgramRecorder recorder;
    MailProgram program;
    program.SetProgram(recorder.Program());
    ASSERT_TRUE(program.Send(m)) << program.LastError().toStdString();
    EXPECT_EQ(recorder.Arguments(), args);
}

// 2000 Bcc and 730 Cc addresses make 2730 recipients, which must be accepted. One more To address
// makes 2731, which must be refused before the program starts, with the limit named in the error.
TEST(MailProgram, RecipientLimitAndFailuresShowNothingAndReturnFalse) {
    MailProgramRecorder recorder;
    MailProgram program;
    program.SetProgram(recorder.Program());
    MailProgramMessage m;
    for (int i = 0; i < 2000; ++i)
        m.bcc << QStringLiteral("b%1@example.com").arg(i);
    for (int i = 0; i < 730; ++i)
        m.cc << QStringLiteral("c%1@example.com").arg(i);
    EXPECT_TRUE(program.Send(m)) << program.LastError().toStdString(); // exactly 2730

    recorder.Clear();
    m.to << "one-too-many@example.com";
    EXPECT_FALSE(program.Send(m));
    EXPECT_TRUE(program.LastError().contains("2730"));
    EXPECT_FALSE(recorder.Called()); // the program was not started

    // An empty message, an exit code of 3 (named in the error text) and a program path that does
    // not exist must each make Send return false.
    EXPECT_FALSE(program.Send(MailProgramMessage{}));
    recorder.SetExitCode(3);
    EXPECT_FALSE(program.Send({{"a@example.com"}, {}, {}, "", "", {}}));
    EXPECT_TRUE(program.LastError().contains("3"));
    program.SetProgram(homeDir() + "/no-such-program");
    EXPECT_FALSE(program.Send({{"a@example.com"}, {}, {}, "", "", {}}));
}
