// The SMS sender thread against a real SMTP server on 127.0.0.1: queue order, the e-mail's
// headers and bytes, connections, the log, progress, refusals, login, stopping, bad input.
#include "Util Units/cvSMS.h"

#include "Library/cvExceptionLogger.h"
#include "Library/cvProgressMgr.h"
#include "platform/os/Application.h"
#include "tests/support/SmtpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using corvane::test::MailBody;
using corvane::test::MailHeader;
using corvane::test::MailHeaders;
using corvane::test::SmtpTestServer;

namespace {

const QString kMask = QStringLiteral("%s@sms.example");
// No blank before "<"; the headers sent show one inserted, and the envelope sender is the bare
// address.
const QString kFrom = QStringLiteral("Ann Example<ann@example.com>");

/// Processes events until `done` holds or `ms` ran out; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    // The sender's log and termination callbacks are checked on the GUI thread, so events must be
    // processed while waiting; the short sleep keeps the loop from spinning.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asked once more after the loop, so a condition met right at the deadline still counts.
    return done();
}

/// A sender set up for a test server, its log and its termination recorded.
struct Sender {
    explicit Sender(const SmtpTestServer& server) {
        sms = std::make_unique<TcvSMS>();
        sms->SetHost("127.0.0.1");
        sms->SetPort(server.Port());
        sms->SetFromAddress(kFrom);
        sms->SetMsgSubject("Reminder");
        sms->SetMsgToAddressMask(kMask);
        // Debug adds the block of settings lines (host, user name, masked password, from, subject,
        // send delay) after the start line.
        sms->SetDebug(true);
        sms->SetSendDelay(0);
        // The first pause is waited at start even with an empty queue, and the third is the wait
        // before an item is tried again (see the tests below); zero and 100 ms keep the tests
        // quick.
        sms->SetPauses(0, 0, 100);
        sms->SetSmtpTimeouts(5000, 5, 20000);
        sms->SetLog([this](const QString& line) { log << line; });
        // Counts terminations and records whether the callback ran on the GUI thread.
        sms->OnTerminate = [this](QObject*) {
            ++terminations;
            terminatedOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
    bool runToEnd(int ms = 30000) {
        sms->Start();
        // Waits for the termination callback, not just for the mails, so the log is complete when
        // this returns.
        return waitUntil([this] { return terminations > 0; }, ms);
    }
    bool logHas(const QString& start) const {
        for (const QString& l : log)
            if (l.startsWith(start))
                return true;
        return false;
    }
    QString joinedLog() const { return log.join("\n"); }

    std::unique_ptr<TcvSMS> sms;
    QStringList log;
    int terminations = 0;
    bool terminatedOnGuiThread = false;
};

} // namespace

TEST(cvSMS, QueuedMessagesArriveInOrderOverOneConnection) {
    SmtpTestServer server;
    Sender s(server);
    TcvProgressMgr progress;
    progress.SetMin(0);
    progress.SetMax(3);
    s.sms->SetProgMgr(&progress);
    // One item, two lines: one mail with two recipients, each number reduced to its digits, "+61
    // (0)400-111 222" to 610400111222.
    s.sms->Add("+61 (0)400-111 222\r\n0400 333 444", "First message");
    s.sms->Add("0400555666", ".starts with a dot\nand a second line");
    s.sms->Add("0400777888", QString::fromUtf8("Caf\u00e9 for 5 \u20ac, \u4f60?"));
    ASSERT_TRUE(s.runToEnd());

    const auto mails = server.WaitForMessages(3);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].to, QStringList({"610400111222@sms.example", "0400333444@sms.example"}));
    EXPECT_EQ(mails[1].to, QStringList({"0400555666@sms.example"}));
    EXPECT_EQ(mails[2].to, QStringList({"0400777888@sms.example"}));
    for (const auto& m : mails)
        EXPECT_EQ(m.from, "ann@example.com");

    const QByteArray& first = mails[0].bytes;
    EXPECT_EQ(MailHeader(first, "From"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(first, "Sender"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(first, "Reply-To"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(first, "To"), "610400111222@sms.example, 0400333444@sms.example");
    EXPECT_EQ(MailHeader(first, "Subject"), "Reminder");
    // Plain ASCII text goes as 7bit, labelled Windows-1252.
    EXPECT_EQ(MailHeader(first, "Content-Type"), "text/plain; charset=\"Windows-1252\"");
    EXPECT_EQ(MailHeader(first, "Content-Transfer-Encoding"), "7bit");
    EXPECT_FALSE(MailHeader(first, "Date").isEmpty());
    EXPECT_TRUE(MailHeader(first, "Message-ID").endsWith("@example.com>"));
    EXPECT_EQ(MailHeader(first, "MIME-Version"), "1.0");
    EXPECT_EQ(MailBody(first), QByteArray("First message\r\n"));
    // A leading dot arrives intact and each LF becomes CRLF; every body ends with CRLF.
    EXPECT_EQ(MailBody(mails[1].bytes), QByteArray(".starts with a dot\r\nand a second line\r\n"));
    EXPECT_EQ(MailHeader(mails[2].bytes, "Content-Transfer-Encoding"), "quoted-printable");
    // In Windows-1252 é is E9 and € is 80; the Chinese character has no code there and arrives as
    // "?", beside the literal "?".
    EXPECT_EQ(MailBody(mails[2].bytes), QByteArray("Caf=E9 for 5 =80, ??\r\n"));
    // All three mails went over one connection.
    EXPECT_EQ(server.Stats().connections, 1);

    // The log: start, the debug block, one connection, each e-mail with its block, the count.
    ASSERT_GE(s.log.size(), 12);
    EXPECT_TRUE(s.log[0].startsWith("Start> "));
    EXPECT_EQ(s.log.mid(1, 6),
              QStringList({"Host: 127.0.0.1", "Username: ", "Password: <Password not set>", "From: " + kFrom,
                           "Subject: Reminder", "Send delay: 0 milliseconds"}));
    EXPECT_EQ(s.log[7], "Connected: 1\r\n");
    EXPECT_EQ(s.log[8], "Message sent> First message\r\nTo: 2 Recipients\r\n"
                        "610400111222@sms.example\r\n0400333444@sms.example");
    EXPECT_TRUE(s.log[9].startsWith("Message sent> .starts with a dot"));
    EXPECT_TRUE(s.log[10].endsWith("To: 1 Recipients\r\n0400777888@sms.example"));
    EXPECT_TRUE(s.log.last().endsWith("> 3 messages sent."));
    EXPECT_EQ(s.log.size(), 12) << s.joinedLog().toStdString();

    // Progress advances once per item and shows "[N of M]".
    EXPECT_EQ(progress.Value(), 3);
    EXPECT_EQ(progress.Text(), "[3 of 3]");
    EXPECT_EQ(s.terminations, 1);
    EXPECT_TRUE(s.terminatedOnGuiThread);
    // Sent items leave the queue.
    EXPECT_TRUE(s.sms->RecipientList().isEmpty());
}

TEST(cvSMS, DisconnectAfterSendOpensOneConnectionPerMail) {
    SmtpTestServer server;
    Sender s(server);
    // Reconnecting after each mail gives one connection per mail, each logging "Connected: 1".
    s.sms->SetDisconnectAftersend(true);
    s.sms->Add("1", "one");
    s.sms->Add("2", "two");
    ASSERT_TRUE(s.runToEnd());
    EXPECT_EQ(server.WaitForMessages(2).size(), 2u);
    EXPECT_EQ(server.Stats().connections, 2);
    EXPECT_EQ(s.log.count("Connected: 1\r\n"), 2);
}

TEST(cvSMS, EmptyQueueWaitsTheStartPauseMakesNoConnectionAndLogsTheCount) {
    SmtpTestServer server;
    Sender s(server);
    // With an empty queue the start pause is still waited, then only the count is logged: no debug
    // block and no connection.
    s.sms->SetPauses(2000, 1000, 5000); // the real pauses
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(s.runToEnd());
    EXPECT_GE(timer.elapsed(), 2000);
    ASSERT_EQ(s.log.size(), 1);
    EXPECT_TRUE(s.log[0].endsWith("> 0 messages sent.")) << s.log[0].toStdString();
    EXPECT_EQ(server.Stats().connections, 0);
}

TEST(cvSMS, TransientRefusalIsRetriedAfterThePauseAndSentOnce) {
    SmtpTestServer::Options o;
    // 450 is a transient SMTP reply; this recipient's first attempt is refused.
    o.refusals = {"222@sms.example=450:1"};
    SmtpTestServer server(o);
    Sender s(server);
    s.sms->Add("111", "one");
    s.sms->Add("222", "two");
    s.sms->Add("333", "three");
    ASSERT_TRUE(s.runToEnd());
    const auto mails = server.WaitForMessages(3);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[1].to, QStringList({"222@sms.example"}));
    EXPECT_EQ(server.Stats().messages, 3); // none twice
    // A line beginning "2: " marks a second try of an item.
    EXPECT_TRUE(s.logHas("2: ")) << s.joinedLog().toStdString();
    EXPECT_TRUE(s.log.last().endsWith("> 3 messages sent."));
}

TEST(cvSMS, PermanentRefusalDropsOnlyItsItem) {
    SmtpTestServer::Options o;
    // A permanent 550 for 222 drops the whole item, so 223 in the same item is not sent either.
    o.refusals = {"222@sms.example=550"};
    SmtpTestServer server(o);
    Sender s(server);
    TcvProgressMgr progress;
    progress.SetMax(3);
    s.sms->SetProgMgr(&progress);
    s.sms->Add("111", "one");
    s.sms->Add("222\r\n223", "two");
    s.sms->Add("333", "three");
    ASSERT_TRUE(s.runToEnd());
    const auto mails = server.WaitForMessages(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, QStringList({"111@sms.example"}));
    EXPECT_EQ(mails[1].to, QStringList({"333@sms.example"}));
    EXPECT_EQ(server.Stats().messages, 2);
    const QStringList dropped = s.log.filter("Not sent> ");
    ASSERT_EQ(dropped.size(), 1) << s.joinedLog().toStdString();
    EXPECT_TRUE(dropped[0].contains("550"));
    EXPECT_TRUE(dropped[0].endsWith("To: 2 Recipients\r\n222@sms.example\r\n223@sms.example"));
    EXPECT_TRUE(s.log.last().endsWith("> 2 messages sent."));
    // The dropped item still moves progress to 3.
    EXPECT_EQ(progress.Value(), 3);
}

TEST(cvSMS, LoginGoesOverTlsAndThePasswordIsNeverLogged) {
    SmtpTestServer::Options o;
    o.tls = true;
    o.user = "ann";
    o.password = "Tr1cky-Pass";
    SmtpTestServer server(o);
    Sender s(server);
    s.sms->SetEmailUsername("ann");
    s.sms->SetEmailPassword("Tr1cky-Pass");
    // Trusting the server's certificate lets the TLS login succeed.
    s.sms->SetTrustedCertificates(server.CertificateFile());
    s.sms->Add("111", "one");
    ASSERT_TRUE(s.runToEnd());
    EXPECT_EQ(server.WaitForMessages(1).size(), 1u);
    EXPECT_EQ(server.Stats().loginsTls, 1);
    // The debug block shows asterisks in place of the password.
    EXPECT_TRUE(s.log.contains("Password: ********"));
    EXPECT_FALSE(s.joinedLog().contains("Tr1cky-Pass"));
}

TEST(cvSMS, RefusedLoginEndsTheWholeSendAtOnceWithoutTryingItAgain) {
    SmtpTestServer::Options o;
    o.tls = true;
    o.user = "ann";
    o.password = "Tr1cky-Pass";
    SmtpTestServer server(o);
    Sender s(server);
    TcvProgressMgr progress;
    progress.SetMax(3);
    s.sms->SetProgMgr(&progress);
    s.sms->SetEmailUsername("ann");
    s.sms->SetEmailPassword("wrong-Pass");
    s.sms->SetTrustedCertificates(server.CertificateFile());
    // A retry would wait 5000 ms, so finishing under 4000 ms proves none happened.
    s.sms->SetPauses(0, 0, 5000); // a retry would show as a long wait
    s.sms->Add("111", "one");
    s.sms->Add("222\r\n223", "two");
    s.sms->Add("333", "three");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(s.runToEnd());
    EXPECT_LT(clock.elapsed(), 4000) << s.joinedLog().toStdString();
    EXPECT_EQ(server.Stats().connections, 1) << "one login tried, not one per item";
    EXPECT_EQ(server.Stats().messages, 0);
    EXPECT_EQ(s.log.filter("SMTP login refused: ").size(), 1) << s.joinedLog().toStdString();
    EXPECT_FALSE(s.logHas("2: ")) << s.joinedLog().toStdString();
    const QStringList unsent = s.log.filter("Not sent> ");
    // A refused login marks every queued item not sent, with all its recipients listed.
    ASSERT_EQ(unsent.size(), 3) << s.joinedLog().toStdString();
    EXPECT_TRUE(unsent[1].endsWith("To: 2 Recipients\r\n222@sms.example\r\n223@sms.example"));
    EXPECT_FALSE(s.joinedLog().contains("wrong-Pass"));
    EXPECT_TRUE(s.log.last().endsWith("> 0 messages sent."));
}

TEST(cvSMS, ServerWithoutStartTlsGetsNoLoginAndNoMail) {
    // Credentials are set but the server offers no STARTTLS: the sender will not log in without
    // it, so nothing is sent and each item is logged not sent.
    SmtpTestServer server; // offers no STARTTLS
    Sender s(server);
    s.sms->SetEmailUsername("ann");
    s.sms->SetEmailPassword("Tr1cky-Pass");
    s.sms->Add("111", "one");
    s.sms->Add("222", "two");
    ASSERT_TRUE(s.runToEnd());
    EXPECT_EQ(server.Stats().messages, 0);
    EXPECT_EQ(server.Stats().logins, 0);
    EXPECT_EQ(s.log.filter("Not sent> ").size(), 2);
    EXPECT_TRUE(s.joinedLog().contains("STARTTLS"));
    EXPECT_FALSE(s.joinedLog().contains("Tr1cky-Pass"));
    EXPECT_TRUE(s.log.last().endsWith("> 0 messages sent."));
}

TEST(cvSMS, WorkerErrorsReachTheExceptionLogWithoutThePassword) {
    // The log is cleared and loaded first, so it holds only this run's errors, raised on the
    // sender's thread.
    TcvExceptionLogger logger;
    logger.SetClearLogOnStartup(true);
    logger.Loaded();
    SmtpTestServer server; // offers no STARTTLS: the login is refused on our side
    Sender s(server);
    s.sms->SetEmailUsername("ann");
    s.sms->SetEmailPassword("Tr1cky-Pass");
    s.sms->Add("111", "one");
    ASSERT_TRUE(s.runToEnd());
    const QString log = logger.GetCurrentLog();
    EXPECT_TRUE(log.contains("ESmtpError")) << log.toStdString();
    EXPECT_TRUE(log.contains("STARTTLS"));
    EXPECT_FALSE(log.contains("Tr1cky-Pass"));
}

TEST(cvSMS, StopDuringTheSendDelayLetsItRunOutAndSendsNothingMore) {
    SmtpTestServer server;
    Sender s(server);
    // 1500 ms between mails; Terminate comes after the first mail, during that wait.
    s.sms->SetSendDelay(1500);
    s.sms->Add("111", "one");
    s.sms->Add("222", "two");
    s.sms->Add("333", "three");
    s.sms->Start();
    ASSERT_TRUE(waitUntil([&] { return s.logHas("Message sent> "); }));
    QElapsedTimer timer;
    timer.start();
    s.sms->Terminate();
    ASSERT_TRUE(waitUntil([&] { return s.terminations > 0; }));
    EXPECT_GE(timer.elapsed(), 1000); // the delay was not cut short
    EXPECT_EQ(server.Stats().messages, 1);
    EXPECT_TRUE(s.log.last().endsWith("> 1 messages sent."));
    // The two items not yet sent stay in the queue.
    EXPECT_EQ(s.sms->RecipientList().size(), 2); // left unsent, not stored
}

TEST(cvSMS, FreeingARunningSenderWhileItReportsNeverHangs) {
    SmtpTestServer server;
    Sender s(server);
    for (int i = 0; i < 30; ++i)
        s.sms->Add(QString::number(1000 + i), "message");
    s.sms->Start();
    ASSERT_TRUE(waitUntil([&] { return server.Stats().messages >= 2; }));
    // Destroying the sender while it still reports must return; it ran its termination callback
    // once and logged its count, with fewer than all 30 mails sent.
    s.sms.reset(); // asks it to stop and waits; the lines still queued are delivered
    EXPECT_EQ(s.terminations, 1);
    EXPECT_TRUE(s.log.last().contains("messages sent."));
    EXPECT_LT(server.Stats().messages, 30);
}

TEST(cvSMS, ClosingTheProgramEndsALongPausePromptly) {
    // The program's end is for good: it runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SmtpTestServer server;
            Sender s(server);
            s.sms->SetSendDelay(30000);
            s.sms->Add("111", "one");
            s.sms->Add("222", "two");
            s.sms->Start();
            if (!waitUntil([&] { return s.logHas("Message sent> "); }))
                std::_Exit(2);
            QElapsedTimer timer;
            timer.start();
            TcvApplication::Instance()->Terminate();
            const bool ended = s.sms->wait(10000);
            QCoreApplication::sendPostedEvents();
            std::fprintf(stderr, "ended=%d elapsed=%lld sent=%d\n", ended, timer.elapsed(),
                         server.Stats().messages);
            std::_Exit(ended && server.Stats().messages == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ended=1");
}

TEST(cvSMS, BrokenServersAreLoggedAndRetriedUntilStopped) {
    // A server that never answers, drops the connection or sends nonsense: each must lead to a
    // retry line, then end only by Terminate with nothing sent.
    for (const char* mode : {"silent", "drop", "garbage"}) {
        SmtpTestServer::Options o;
        o.mode = mode;
        SmtpTestServer server(o);
        Sender s(server);
        // Shorter timeouts so each broken server is given up on quickly.
        s.sms->SetSmtpTimeouts(2000, 1, 3000);
        s.sms->Add("111", "one");
        s.sms->Start();
        ASSERT_TRUE(waitUntil([&] { return s.logHas("2: "); })) << mode;
        s.sms->Terminate();
        ASSERT_TRUE(waitUntil([&] { return s.terminations > 0; })) << mode;
        EXPECT_TRUE(s.log.last().endsWith("> 0 messages sent.")) << mode;
        EXPECT_EQ(server.Stats().messages, 0) << mode;
    }
}

TEST(cvSMS, TextsAddNoHeaderAndLongMessagesArriveWhole) {
    SmtpTestServer server;
    Sender s(server);
    // Line breaks in From and Subject must not add headers: no Bcc header may appear, and the mail
    // goes only to 111.
    s.sms->SetFromAddress("Ann<ann@example.com>\r\nBcc: spy@example.com");
    s.sms->SetMsgSubject("Hi\r\nBcc: spy@example.com\r\n\r\nbody");
    QString big;
    for (int i = 0; i < 400; ++i)
        big += QStringLiteral("line %1 of a long message\n").arg(i);
    // The 3000-character line forces quoted-printable; removing the soft breaks "=\r\n" restores
    // the text, with LF as CRLF and a closing CRLF.
    big += QString(3000, u'x');
    s.sms->Add("111", big);
    ASSERT_TRUE(s.runToEnd());
    const auto mails = server.WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, QStringList({"111@sms.example"}));
    for (const QString& h : MailHeaders(mails[0].bytes))
        EXPECT_FALSE(h.startsWith("Bcc", Qt::CaseInsensitive)) << h.toStdString();
    QByteArray body = MailBody(mails[0].bytes);
    EXPECT_EQ(MailHeader(mails[0].bytes, "Content-Transfer-Encoding"),
              "quoted-printable"); // a 3000-byte line
    body.replace("=\r\n", "");
    QByteArray expected = big.toLatin1();
    expected.replace("\n", "\r\n");
    EXPECT_EQ(body, expected + "\r\n");
}

// Keeps digits only, in order; input without digits gives an empty string.
TEST(cvSMS, ParsePhoneNoKeepsOnlyDigitsInOrder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"+61 (0)400-111 222", "610400111222"},
                 {"0400 333 444", "0400333444"},
                 {"abc", ""},
                 {"", ""},
                 {"1a2b3", "123"}};
    for (const auto& c : cases)
        EXPECT_EQ(TcvSMS::ParsePhoneNo(c.in), QString(c.out)) << c.in;
}

TEST(cvSMS, AddRefusesBadMasksAndSkipsNumbersWithoutDigits) {
    // Rejected masks: empty, no %s, two %s, another % conversion or a stray %, a blank, a line
    // break, no @ and two @. Add throws for each and queues nothing.
    const char* badMasks[] = {
        "",           "sms.example", "%s%s@sms.example", "%n@sms.example", "%s@sms%d.example",
        "%s @sms.ex", "%s\r\n@x.y",  "%s@a@b",           "%s.example",     "100%@%s.example"};
    for (const char* mask : badMasks) {
        TcvSMS sms;
        sms.SetMsgToAddressMask(mask);
        EXPECT_THROW(sms.Add("0400111222", "text"), ESMSError) << mask;
        EXPECT_TRUE(sms.RecipientList().isEmpty()) << mask;
    }

    TcvSMS sms;
    QStringList log;
    sms.SetLog([&](const QString& line) { log << line; });
    sms.SetMsgToAddressMask(kMask);
    // A number without digits is skipped and logged with "Skipped> ", not queued; within one item
    // only the lines with digits are kept.
    sms.Add("only letters", "not queued");
    sms.Add("letters\r\n0400 111 222", "queued");
    EXPECT_EQ(sms.RecipientList(), QStringList({"0400111222@sms.example"}));
    EXPECT_EQ(sms.MessageList(), QStringList({"queued"}));
    EXPECT_EQ(log.filter("Skipped> ").size(), 3) << log.join("\n").toStdString();

    // Many short lines, ended by lone CRs as well, one of them empty.
    sms.Add("1\r2\r\r3\n4x\r\n", "lines");
    EXPECT_EQ(sms.RecipientList().value(1),
              "1@sms.example\r\n2@sms.example\r\n3@sms.example\r\n4@sms.example");
    // A mask set after items were queued is checked again.
    sms.SetMsgToAddressMask("%s@a@b");
    EXPECT_THROW(sms.Add("0400111222", "text"), ESMSError);
    EXPECT_EQ(sms.RecipientList().size(), 2);

    // Ports outside 1 to 65535 are refused.
    EXPECT_THROW(sms.SetPort(0), ESMSError);
    EXPECT_THROW(sms.SetPort(65536), ESMSError);
    EXPECT_NO_THROW(sms.SetPort(65535));
}

TEST(cvSMS, SetHostTakesHostNamesAndAddressesAndRefusesBlanksAndPlaceholders) {
    const struct {
        QString host;
        bool taken;
    } cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {" mail.office.example ", true},
        {"smtp-2.example.org.", true},
        {"localhost", true},
        {"", false},
        {"   ", false},
        {"<Enter your SMTP server>", false},
        {"mail server.example", false},
        {"mail.example:25", false},
        {"-bad.example", false},
        {QString(300, u'a'), false},
    };
    // Names are taken after trimming blanks, a trailing dot and an IPv6 address too; blanks,
    // placeholders, inner blanks, a port suffix, a leading hyphen and a 300-character name are
    // refused.
    for (const auto& c : cases) {
        TcvSMS sms;
        if (c.taken)
            EXPECT_NO_THROW(sms.SetHost(c.host)) << c.host.toStdString();
        else
            EXPECT_THROW(sms.SetHost(c.host), ESMSError) << c.host.toStdString();
    }
}
