// Text messages from Rosterly's main window, on this machine's own installation with the sample
// contacts and the shipped SMS profiles, sent to a real SMTP server on 127.0.0.1: the numbers
// of the saved filter the grid shows or of the current contact, the order of the e-mails, the
// progress bar and the buttons while sending, the log window with Stop, failures that send
// nothing, numbers that cannot be sent to, the protected SMTP password over TLS, and closing
// the program while a send is under way.
#include "Rosterly/ContactMainForm_Arra.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ProgSplash.h"
#include "Rosterly/SMSForm.h"
#include "Rosterly/SMSLogFrm.h"
#include "Rosterly/SMSSendController.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Util Units/cvAppLog.h"
#include "Util Units/cvSMS.h"
#include "platform/os/DialogService.h"
#include "platform/os/SecretStore.h"
#include "platform/os/SettingsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::MailBody;
using corvane::test::MailHeader;
using corvane::test::SmtpTestServer;

namespace {

// SMSMessageParts trims the text and cuts it only when multiple messages are asked and the maximum
// is positive and smaller than the text. For example, 300 characters at a maximum of 160 give 160
// and 140. Blanks and line breaks at a cut are dropped, and CR LF counts as two characters.
TEST(SMSMessageParts, CutsByTheProfilesMaximumOnlyWhenMultipleMessagesAreAsked) {
    const QString a300(300, u'a');
    const struct {
        QString text;
        int max;
        bool multiple;
        QStringList parts;
    } cases[] = {
        {a300, 160, true, {QString(160, u'a'), QString(140, u'a')}},
        {a300, 160, false, {a300}},
        {a300, 300, true, {a300}},
        {a300, 0, true, {a300}},
        {a300, -5, true, {a300}},
        {"  hello  ", 160, true, {"hello"}},
        {"aaaa bbbb cc", 5, true, {"aaaa", "bbbb", "cc"}}, // blanks at a cut are dropped
        {"abc\r\ndef", 4, true, {"abc", "def"}},           // a line break counts as two
        {"abcd\r\nef", 5, true, {"abcd", "ef"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSMSSendController::SMSMessageParts(c.text, c.max, c.multiple), c.parts)
            << c.text.left(20).toStdString() << " / " << c.max << " / " << c.multiple;
}

// The number of "Batch Co" contacts start inserts, with Idents 9001 to 9025.
constexpr int batchContacts = 25;

// The index is zero-padded to two digits, so 7 gives "0400000007" and every number has ten digits.
QString batchNumber(int i) {
    return QStringLiteral("04000000%1").arg(i, 2, 10, QLatin1Char('0'));
}

// What the compose window is given and what it showed.
struct Compose {
    // profile and text are what the scripted user picks and pastes. send chooses between the Send
    // and Cancel buttons.
    Compose(QString profile_, QString text_, bool send_ = true)
        : profile(std::move(profile_)), text(std::move(text_)), send(send_) {}
    QString profile;
    QString text;
    bool send = true;
    // The script sets shown when the compose window actually appeared, and status holds its status
    // panel text at that moment.
    bool shown = false;
    QString status;
};

class SMS : public ::testing::Test {
protected:
    // The user settings files are deleted so each test starts with nothing stored. The global
    // GSMSSending flag is cleared in case an earlier test left a send running. The splash time is
    // shortened to speed up the tests.
    void SetUp() override {
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        GSMSSending = false;
        TProgramSplash::DisplayTime = 10;
        cvGlyfs = new TcvGlyfs;
    }
    // Objects are released in reverse of start's order: the window goes before the query and data
    // module, and the SMTP server goes after them. The glyphs go last.
    void TearDown() override {
        form.reset();
        sql.reset();
        dm.reset();
        server.reset();
        delete cvGlyfs.data();
    }
    // Starts the SMTP server, the data module on the sample contacts (with 25 contacts of "Batch
    // Co") and the main window, with the settings a filled-in Preferences dialog leaves.
    void start(const SmtpTestServer::Options& options = {}) {
        // The server starts first because its port is written into the settings below.
        server = std::make_unique<SmtpTestServer>(options);
        DeploymentSettings::Load();
        // With TLS on, the server's own certificate file is stored as trusted, so the login can go
        // through.
        if (options.tls)
            DeploymentSettings::WriteUserValue("SMTPTrustedCertificates", server->CertificateFile());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // dmCR is set to the new data module before the window is created, so the window can find
        // it.
        dmCR = dm.get();
        // The connection is reopened on the sample alias, so the inserts below and every test work
        // on the sample contacts.
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
        for (int i = 1; i <= batchContacts; ++i)
            exec(QStringLiteral("INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COMPANY, MOBILE) VALUES "
                                "(%1, 'Batch', 'Member %2', 'Batch Co', '%3')")
                     .arg(9000 + i)
                     .arg(i)
                     .arg(batchNumber(i)));
        // These values are what a filled-in Preferences dialog would leave. MaxEmailCount 10 cuts
        // the 25 batch numbers into three e-mails, and a send delay of 0 sends them without
        // waiting.
        setting("SMTPServer", "127.0.0.1");
        setting("SMTPPort", int(server->Port()));
        setting("SMTPName", "Ann Sender");
        setting("SMTPAddress", "ann@office.example");
        setting("MaxEmailCount", 10);
        dm->cvReg_LM->WriteValue("Default", "SMSSendDelay", 0);
        form = std::make_unique<TContactForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The filter is saved after the window exists, so choose has to refresh the combo box to
        // find it.
        addFilter("Batch contacts", "FIRSTNAME, SURNAME, MOBILE", "COMPANY = 'Batch Co'");
    }
    void setting(const QString& ident, const QVariant& value) {
        dm->cvReg_CU->WriteValue("Default", ident, value);
    }
    void exec(const QString& text) { corvane::test::ExecOn(*sql, text); }
    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    // Appends a saved filter row holding a description, a column list and a condition, as the
    // filter editor would store them.
    void addFilter(const QString& description, const QString& columns, const QString& conditions) {
        TnxTable* filters = dm->tblFilterSQL;
        filters->Append();
        filters->FieldByName("Description")->SetAsString(description);
        filters->FieldByName("ColumnsClause")->SetAsString(columns);
        filters->FieldByName("ConditionsClause")->SetAsString(conditions);
        filters->Post();
    }
    void choose(const QString& description) {
        form->QueryComboBoxRefresh();
        const int index = int(form->QueryComboBox->Items().indexOf(description));
        ASSERT_GE(index, 0) << description.toStdString();
        form->QueryComboBox->SetItemIndex(index);
        form->QueryComboBoxChange(form->QueryComboBox);
    }
    // Scripts the compose window of the next send.
    void answer(Compose& c) {
        // The next modal dialog is handed to this script instead of a user. It captures c by
        // reference, so c must outlive the send that opens the window. The returned modal result
        // is the one the clicked button set.
        dialogs.AnswerModal([&c](QDialog& dialog) {
            auto& compose = dynamic_cast<TsmsSendForm&>(dialog);
            compose.show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&compose));
            c.shown = true;
            c.status = compose.StatusPanel->Text();
            if (!c.profile.isEmpty()) {
                const int index = int(compose.ProfileSelector->Items().indexOf(c.profile));
                EXPECT_GE(index, 0) << c.profile.toStdString();
                compose.ProfileSelector->SetItemIndex(index);
                compose.ProfileSelectorChange(compose.ProfileSelector);
            }
            // insertPlainText enters the message as a paste would, without typing it key by key.
            compose.MessageMemo->insertPlainText(c.text); // as pasted
            (c.send ? compose.SendBtn : compose.CancelBtn)->click();
            return compose.ModalResult();
        });
    }
    Compose smsAll(const QString& profile, const QString& text, bool send = true) {
        Compose c{profile, text, send};
        answer(c);
        form->SMS_All->Execute();
        return c;
    }
    // Polls the global flag every 20 ms while processing events, so the send can progress. Returns
    // false if the send has not ended by the deadline.
    bool waitUntilSent(int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (GSMSSending && !deadline.hasExpired())
            QTest::qWait(20);
        return !GSMSSending;
    }
    // Gives an empty text while no log window has been made.
    QString logText() const {
        return form->SMSSending().LogForm() ? form->SMSSending().LogForm()->SMSlogMemo->toPlainText()
                                            : QString();
    }
    // The addresses the shipped profile's mask makes from batch numbers first to last, in the
    // order the batches must hold them.
    QStringList addresses(int first, int last) const {
        QStringList list;
        for (int i = first; i <= last; ++i)
            list << batchNumber(i) + "@sms.example.net";
        return list;
    }

    DialogRecorder dialogs;
    std::unique_ptr<SmtpTestServer> server;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    std::unique_ptr<TContactForm> form;
};

TEST_F(SMS, SMSAllSendsEveryBatchOfThe1stPartThenOfThe2ndWithTheProgressBarAndButtons) {
    start();
    choose("Batch contacts");
    // The sentence is 28 characters, so six copies are cut to 160. That cut ends with a blank,
    // which trimming removes, so part one is exactly one full SMS and the rest becomes part two.
    const QString part1 = QString("Our office moves on Monday. ").repeated(6).left(160);
    const QString text = part1 + "The new address is 12 Harbour Street, Level 3.";
    // The "Long messages" profile must split the text in two. With three batches of 10, 10 and 5
    // numbers, that makes 3 × 2 = 6 e-mails, which matches the progress bar maximum.
    const Compose c = smsAll("Long messages", text);
    ASSERT_TRUE(c.shown);
    EXPECT_EQ(c.status, "Batch contacts\n25 phone numbers");
    ASSERT_NE(form->SMSSending().Sender(), nullptr) << dialogs.MessageTexts().join("|").toStdString();
    EXPECT_TRUE(GSMSSending);
    EXPECT_FALSE(form->SMS_All->Enabled());
    EXPECT_FALSE(form->SendSingleSMSBtn->isEnabled());
    EXPECT_EQ(form->ProgMgr->Max(), 6);
    // Before the wait, the test checks the state during the send: the flag is set, both send
    // buttons are disabled, and the log window exists but stays hidden.
    EXPECT_FALSE(form->SMSSending().LogForm()->isVisible()) << "the log window opens only through SMS Log...";

    ASSERT_TRUE(waitUntilSent());
    const auto mails = server->Messages();
    ASSERT_EQ(mails.size(), 6u);
    const QList<QStringList> batches{addresses(1, 10), addresses(11, 20), addresses(21, 25)};
    for (int i = 0; i < 6; ++i) {
        // i % 3 picks the batch, because all batches of part one go out before any batch of part
        // two.
        EXPECT_EQ(mails[i].to, batches[i % 3]) << "mail " << i;
        EXPECT_EQ(MailHeader(mails[i].bytes, "Subject"), "Message");
        EXPECT_TRUE(MailHeader(mails[i].bytes, "From").startsWith("Ann Sender"));
        EXPECT_TRUE(MailHeader(mails[i].bytes, "From").endsWith("<ann@office.example>"));
        EXPECT_EQ(mails[i].from, "ann@office.example");
        EXPECT_EQ(QString::fromUtf8(MailBody(mails[i].bytes)).trimmed(),
                  i < 3 ? part1.trimmed() : QString("The new address is 12 Harbour Street, Level 3."))
            << "mail " << i;
    }
    EXPECT_EQ(form->ProgMgr->Value(), 6);
    EXPECT_FALSE(GSMSSending);
    EXPECT_TRUE(form->SMS_All->Enabled());
    EXPECT_TRUE(logText().contains("6 messages sent.")) << logText().toStdString();
}

// Deleting the stored value makes the batch size fall to the default of 100, so all 25 numbers
// share one e-mail.
TEST_F(SMS, WithNothingStoredABatchHoldsAsManyNumbersAsMailAllAndPreferencesSay) {
    start();
    dm->cvReg_CU->RegIniFile()->DeleteKey("Default", "MaxEmailCount");
    choose("Batch contacts");
    const Compose c = smsAll("Standard SMS", "One batch");
    ASSERT_TRUE(c.shown);
    ASSERT_TRUE(waitUntilSent());
    // 100 by default, as Mail All and the Preferences dialog take it: all 25 in one e-mail.
    const auto mails = server->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, addresses(1, 25));
}

// The server rejects the wrong password. The send ends with no message, and an error box names the
// server's 535 reply without showing the password. The log still reports 0 messages sent.
TEST_F(SMS, ARefusedLoginEndsTheSendAndTellsTheUserInAMessageBox) {
    SmtpTestServer::Options options;
    options.tls = true;
    options.user = "ann";
    options.password = "the-right-one";
    start(options);
    setting("SMTPUsername", "ann");
    dm->WriteSMTPPassword("a-wrong-one");
    choose("Batch contacts");
    smsAll("Standard SMS", "Refused");
    ASSERT_TRUE(waitUntilSent());
    EXPECT_TRUE(server->Messages().empty());
    const QStringList shown = dialogs.MessageTexts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith("The mail server refused the login:")) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("535")) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("No text message was sent.")) << shown.last().toStdString();
    EXPECT_FALSE(shown.last().contains("a-wrong-one"));
    EXPECT_EQ(dialogs.Requests().back().type, mtError);
    EXPECT_TRUE(logText().contains("0 messages sent.")) << logText().toStdString();
}

TEST_F(SMS, TheNumbersAreThoseOfTheFilterThatBuiltTheGridMadeDistinctAsText) {
    start();
    // Opens the compose window, presses Cancel and returns its status. The status shows the
    // filter's name and the count of numbers it would send to.
    const auto count = [this] {
        Compose c = smsAll("", "", false);
        EXPECT_TRUE(c.shown);
        return c.status;
    };
    // With no saved filter, every non-null mobile counts once per distinct text.
    const int everyMobile =
        scalar("SELECT COUNT(DISTINCT MOBILE) FROM Contact WHERE NOT MOBILE IS NULL").toInt();
    EXPECT_EQ(count(), QStringLiteral("\n%1 phone numbers").arg(everyMobile))
        << "no saved filter: every mobile";

    choose("Batch contacts");
    EXPECT_EQ(count(), "Batch contacts\n25 phone numbers");
    form->LMDEdit1->SetText("Member 1");
    EXPECT_EQ(count(), "Batch contacts\n25 phone numbers") << "the quick filter does not narrow them";
    form->LMDEdit1->SetText("");
    // Moving the filter table to its first row must not change the count. The numbers come from
    // the filter that built the grid, not from the table's current row.
    ASSERT_TRUE(dm->tblFilterSQL->Locate("Description", QString("Batch contacts")));
    dm->tblFilterSQL->First();
    ASSERT_NE(dm->tblFilterSQL->FieldByName("Description")->AsString(), "Batch contacts");
    EXPECT_EQ(count(), "Batch contacts\n25 phone numbers") << "moving the filter table changes nothing";

    // An exact repeat of batch number 1 is not counted again. The same number written with blanks
    // is counted separately, so the total goes from 25 to 26.
    exec(QStringLiteral("INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COMPANY, MOBILE) VALUES "
                        "(9101, 'Same', 'Text', 'Batch Co', '%1'), (9102, 'Other', 'Spelling', 'Batch Co', "
                        "'0400 000 001')")
             .arg(batchNumber(1)));
    EXPECT_EQ(count(), "Batch contacts\n26 phone numbers") << "the same text once, another spelling again";
    EXPECT_EQ(form->SMSSending().Sender(), nullptr) << "Cancel makes no sender";
    // After a Cancel, the stored profile reads back as an empty text instead of the default passed
    // in. No SMTP connection was made.
    EXPECT_EQ(dm->cvReg_CU->ReadValue("Default", "DefaultSMSProfile", QString("<none>")).toString(), "");
    EXPECT_EQ(server->Stats().connections, 0);
}

TEST_F(SMS, ASingleSMSGoesToTheCurrentContactsMobile) {
    start();
    choose("Batch contacts");
    ASSERT_TRUE(dm->qryContact->Locate("SURNAME", QString("Member 7")));
    ASSERT_TRUE(form->SendSingleSMSBtn->isEnabled());
    Compose c{"Standard SMS", "Your order is ready for pick-up."};
    answer(c);
    form->SendSingleSMSBtn->click();
    // A single send shows the contact's name and mobile instead of a filter.
    EXPECT_EQ(c.status, "Batch Member 7\n" + batchNumber(7));
    ASSERT_TRUE(waitUntilSent());
    const auto mails = server->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, QStringList{batchNumber(7) + "@sms.example.net"});
    // A blank subject line in the profile gives the default subject. After the send, the chosen
    // profile is stored as the default.
    EXPECT_EQ(MailHeader(mails[0].bytes, "Subject"), "Corvane SMS") << "a blank subject line: the default";
    EXPECT_TRUE(form->SendSingleSMSBtn->isEnabled());
    EXPECT_EQ(dm->cvReg_CU->ReadValue("Default", "DefaultSMSProfile", QString()).toString(), "Standard SMS");
}

TEST_F(SMS, OddProfileValuesStillSendOneSensibleMessage) {
    start();
    // This profile has a blank subject, a negative maximum and multiple messages turned on. The
    // result must still be one uncut message with the default subject.
    exec("INSERT INTO SMSProfiles (ID, ProfileName, ToRecipient, SubjectLine, MaxCharacters, MessageCost, "
         "SendAsMultipleMessages) VALUES (50, 'Odd', '%s@odd.example', '   ', -5, 0, TRUE)");
    dm->tblSMSProfiles->Refresh();
    ASSERT_TRUE(dm->qryContact->Locate("SURNAME", QString("Member 2")));
    Compose c{"Odd", QString("A long text that no negative maximum may cut. ").repeated(5)};
    answer(c);
    form->SendSingleSMSBtn->click();
    ASSERT_TRUE(waitUntilSent());
    const auto mails = server->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, QStringList{batchNumber(2) + "@odd.example"});
    EXPECT_EQ(MailHeader(mails[0].bytes, "Subject"), "Corvane SMS");
    EXPECT_EQ(QString::fromUtf8(MailBody(mails[0].bytes)).trimmed(), c.text.trimmed());
}

TEST_F(SMS, AFailingSetUpOrRecipientQueryShowsItsCauseAndSendsNothing) {
    start();
    // Profile 51's mask has no "%s", and profile 52's has a second "%" field. Both must be refused
    // before anything is sent.
    exec("INSERT INTO SMSProfiles (ID, ProfileName, ToRecipient, SubjectLine, MaxCharacters, MessageCost, "
         "SendAsMultipleMessages) VALUES (51, 'No placeholder', 'sms.example.net', '', 160, 0, FALSE), "
         "(52, 'Two placeholders', '%s@%d.example', '', 160, 0, FALSE)");
    dm->tblSMSProfiles->Refresh();
    choose("Batch contacts");
    const int contacts = scalar("SELECT COUNT(*) FROM Contact").toInt();
    const struct {
        const char* what;
        QString server;
        QString profile;
        // For the server and mask cases, the compose window opens and the failure comes at send
        // time. For the two condition cases, the recipient query fails before the window opens.
        // Every case must show one message, leave no sender and keep the buttons enabled.
        QString conditions; // stored in the filter after the grid was built from it
        bool composeShown;
        QString cause;
    } cases[] = {
        {"placeholder server", "<Enter your SMTP server>", "Standard SMS", "", true, "is not a host name"},
        {"blank server", "  ", "Standard SMS", "", true, "No SMTP server is set"},
        {"mask without %s", "127.0.0.1", "No placeholder", "", true, "must hold exactly one \"%s\""},
        {"mask with another %", "127.0.0.1", "Two placeholders", "", true, "must hold exactly one \"%s\""},
        {"failing condition", "127.0.0.1", "Standard SMS", "NoSuchColumn = 1", false, "NoSuchColumn"},
        {"second statement", "127.0.0.1", "Standard SMS", "1 = 1;\r\nDELETE FROM Contact WHERE 1 = 1", false,
         "could not be read"},
    };
    for (const auto& c : cases) {
        setting("SMTPServer", c.server);
        // The stored condition is changed after the grid was built, so the recipient query reads
        // the new text. Quotes are doubled to make it a valid SQL literal.
        exec(QStringLiteral(
                 "UPDATE ContactQueries SET ConditionsClause = '%1' WHERE Description = 'Batch contacts'")
                 .arg(c.conditions.isEmpty() ? QString("COMPANY = ''Batch Co''")
                                             : QString(c.conditions).replace("'", "''")));
        dialogs.Clear();
        Compose compose{c.profile, "Hello"};
        if (c.composeShown)
            answer(compose);
        form->SMS_All->Execute();
        EXPECT_EQ(compose.shown, c.composeShown) << c.what;
        const QStringList messages = dialogs.MessageTexts();
        ASSERT_EQ(messages.size(), 1) << c.what;
        EXPECT_TRUE(messages[0].contains(c.cause)) << c.what << ": " << messages[0].toStdString();
        EXPECT_EQ(form->SMSSending().Sender(), nullptr) << c.what;
        EXPECT_FALSE(GSMSSending) << c.what;
        EXPECT_TRUE(form->SMS_All->Enabled()) << c.what;
    }
    // An unchanged row count shows the DELETE after the semicolon never ran.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), contacts);
    // The short wait gives any late connection attempt time to reach the server's count.
    QTest::qWait(100);
    EXPECT_EQ(server->Stats().connections, 0);
}

TEST_F(SMS, NumbersNoAddressCanBeMadeOfAreNamedInTheLogWhichOpens) {
    start();
    const QString huge(3000, u'7');
    // Four mobiles: letters only, one with a CR LF, 3000 digits, and one usable number. Only the
    // last gets an e-mail. The log window opens by itself and names each skipped number, with the
    // 3000-digit text shortened.
    exec(QStringLiteral("INSERT INTO Contact (Ident, SURNAME, COMPANY, MOBILE) VALUES "
                        "(9201, 'Letters', 'Odd Co', 'call the office'), (9202, 'Break', 'Odd Co', '0400' || "
                        "char(13) || char(10) || '111'), (9203, 'Huge', 'Odd Co', '%1'), "
                        "(9204, 'Good', 'Odd Co', '0400 000 099')")
             .arg(huge));
    addFilter("Odd numbers", "SURNAME, MOBILE", "COMPANY = 'Odd Co'");
    choose("Odd numbers");
    const Compose c = smsAll("Standard SMS", "Reminder: meeting at 10.");
    EXPECT_EQ(c.status, "Odd numbers\n4 phone numbers");
    ASSERT_TRUE(waitUntilSent());
    const auto mails = server->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, QStringList{"0400000099@sms.example.net"});
    ASSERT_TRUE(form->SMSSending().LogForm());
    EXPECT_TRUE(form->SMSSending().LogForm()->isVisible());
    const QString log = logText();
    EXPECT_TRUE(log.contains("Skipped> \"call the office\" holds no digit")) << log.toStdString();
    EXPECT_TRUE(log.contains("holds a line break")) << log.toStdString();
    EXPECT_TRUE(log.contains("holds 3000 digits")) << log.toStdString();
    EXPECT_FALSE(log.contains(huge)) << "a long text is shortened in the log";
}

TEST_F(SMS, TheLogWindowStopsTheSendAfterTheCurrentEmailAndCopiesAndClears) {
    start();
    // 0 counts as 1, so each of the five numbers gets its own e-mail. The 1.5 s delay between them
    // leaves time to press Stop.
    setting("MaxEmailCount", 0); // counts as 1
    dm->cvReg_LM->WriteValue("Default", "SMSSendDelay", 1500);
    addFilter("Five", "SURNAME, MOBILE", "COMPANY = 'Batch Co' AND Ident <= 9005");
    choose("Five");
    smsAll("Standard SMS", "Stop me");
    ASSERT_EQ(form->ProgMgr->Max(), 5);
    server->WaitForMessages(1);
    form->SMSLog1->Click();
    ASSERT_TRUE(form->SMSSending().LogForm()->isVisible());
    // Yes confirms the Stop question. The send ends after the e-mail in progress, so between 1 and
    // 4 of the 5 go out, and the log gives the count actually sent.
    dialogs.AnswerMessage(mrYes);
    form->SMSSending().LogForm()->StopBtn->click();
    EXPECT_EQ(dialogs.MessageTexts().last(), "Stop the current SMS send process?");
    ASSERT_TRUE(waitUntilSent());
    const int sent = int(server->Messages().size());
    EXPECT_GE(sent, 1);
    EXPECT_LT(sent, 5);
    EXPECT_TRUE(logText().contains(QStringLiteral("> %1 messages sent.").arg(sent)))
        << logText().toStdString();
    EXPECT_TRUE(form->SMS_All->Enabled());

    // Copy puts the whole log text on the clipboard, and Clear empties it. Once nothing is being
    // sent, Stop asks nothing.
    form->SMSSending().LogForm()->CopyBtn->click();
    EXPECT_EQ(QApplication::clipboard()->text(), logText());
    form->SMSSending().LogForm()->ClearBtn->click();
    EXPECT_EQ(logText(), "");
    dialogs.Clear();
    form->SMSSending().LogForm()->StopBtn->click();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << "nothing to stop: no question";
}

TEST_F(SMS, TheProtectedPasswordLogsInOverTlsAndAClearOneIsStoredProtected) {
    SmtpTestServer::Options options;
    options.tls = true;
    options.user = "ann";
    options.password = "Tr0ub4dor&3";
    start(options);
    setting("SMTPUsername", "ann");
    const auto storedPassword = [this] {
        return dm->cvReg_CU->ReadValue("Default", "SMTPPassword", QString()).toString();
    };
    // The password is stored first in protected form, then as clear text. Either way the TLS login
    // must succeed, and after the send the stored value must be protected with no clear text in
    // it. That means a clear value gets rewritten protected.
    for (const bool clear : {false, true}) {
        if (clear)
            setting("SMTPPassword", options.password); // as an older version stored it
        else
            dm->WriteSMTPPassword(options.password);
        ASSERT_TRUE(dm->qryContact->Locate("SURNAME", QString("Member 3")));
        Compose c{"Standard SMS", clear ? "From a clear password" : "From a protected password"};
        answer(c);
        form->SendSingleSMSBtn->click();
        ASSERT_TRUE(waitUntilSent());
        EXPECT_TRUE(SecretStore::IsProtected(storedPassword())) << clear;
        EXPECT_FALSE(storedPassword().contains(options.password)) << clear;
    }
    EXPECT_EQ(server->Stats().loginsTls, 2);
    EXPECT_EQ(server->Messages().size(), 2u);
    EXPECT_FALSE(logText().contains(options.password));
    EXPECT_FALSE(Applog->Log().join("\n").contains(options.password));

    // A value this account's key cannot open reads as empty, with one line naming no secret.
    setting("SMTPPassword", SecretStore::Tag() + "bm50ZA87edNrLUMhDJdsOVNvk6BzbGKnXq25fSL6rNS6");
    const int lines = int(Applog->Log().size());
    EXPECT_EQ(dm->ReadSMTPPassword(), "");
    ASSERT_EQ(Applog->Log().size(), lines + 1);
    EXPECT_TRUE(Applog->Log().last().contains("cannot be decrypted")) << Applog->Log().last().toStdString();
    EXPECT_FALSE(Applog->Log().last().contains("bm90IG91cnM"));
}

TEST_F(SMS, ClosingWhileSendingAsksAndOkStopsTheSenderWithoutHanging) {
    start();
    // One number per e-mail, with a 1 s delay, keeps the send running while the window is closed.
    setting("MaxEmailCount", 1);
    dm->cvReg_LM->WriteValue("Default", "SMSSendDelay", 1000);
    choose("Batch contacts");
    smsAll("Standard SMS", "Closing soon");
    ASSERT_TRUE(GSMSSending);
    // Cancel on the close question keeps both the window and the send going.
    dialogs.AnswerMessage(mrCancel);
    form->close();
    EXPECT_TRUE(dialogs.MessageTexts().last().contains("Text messages (SMS) are currently being sent."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(GSMSSending);
    EXPECT_FALSE(form->SMSSending().Sender()->Terminated());

    // Ok closes the window and asks the sender to stop. Destroying the window must then finish
    // within 15 s, clear the flag, and leave fewer than all 25 numbers sent.
    dialogs.AnswerMessage(mrOk);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->SMSSending().Sender()->Terminated());
    QElapsedTimer timer;
    timer.start();
    form.reset();
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_FALSE(GSMSSending);
    EXPECT_LT(server->Messages().size(), std::size_t(batchContacts));
}

} // namespace
