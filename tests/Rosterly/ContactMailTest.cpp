// E-mail to contacts through the user's mail program: the addresses of one contact and of a
// saved filter, the filter's address query, Mail Current and Mail All in batches on the sample
// database, with a recording stand-in for xdg-email first on PATH.
#include "Rosterly/ContactMail.h"

#include "tests/support/MailProgramRecorder.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "tests/support/SampleMainWindow.h"
#include "tests/support/TestSupport.h"

#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"

#include <QFile>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::MailProgramRecorder;

namespace {

// ---- the addresses ---------------------------------------------------------------------------

TEST(ContactMailAddresses, CurrentSplitsAsCommaTextAtSemicolonsCommasAndBlanks) {
    // Each case pairs a stored E-MAIL text with the To list that CurrentRecipients must return.
    // The text is read as comma text: semicolons, commas and blanks all separate items. A
    // double-quoted item keeps its inner blanks and loses its quotes. Empty items between
    // separators stay, so ";;" gives three empty strings. Items need no "@" here.
    const struct {
        const char* email;
        QStringList to;
    } cases[] = {
        {"ann@example.com", {"ann@example.com"}},
        {"ann@example.com; bob@example.com,carl@example.com",
         {"ann@example.com", "bob@example.com", "carl@example.com"}},
        {"\"Ann Lee <ann@example.com>\";bob@example.com", {"Ann Lee <ann@example.com>", "bob@example.com"}},
        {"ann@example.com ann@example.com", {"ann@example.com", "ann@example.com"}}, // duplicates stay
        {"call after 5pm", {"call", "after", "5pm"}}, // no "@": still the To list
        {";;", {"", "", ""}},
        {"\"unterminated@example.com", {"unterminated@example.co"}},
    };
    // Streaming the input after the check makes a failing case name the text that broke it.
    for (const auto& c : cases)
        EXPECT_EQ(ContactMail::CurrentRecipients(QString::fromUtf8(c.email)), c.to) << c.email;
}

TEST(ContactMailAddresses, AllKeepsPartsWithAnAtSignConditionedAndSplitAgain) {
    EXPECT_EQ(ContactMail::ConditionEmail(" ; a @x.com ;b@y.com ; "), "a@x.com;b@y.com");
    EXPECT_EQ(ContactMail::ConditionEmail(";;a@x.com;;"), ";a@x.com;");
    const struct {
        const char* list;
        QStringList addresses;
    } cases[] = {
        {"", {}},
        {"a@x.com,b@y.com", {"a@x.com", "b@y.com"}},
        {"\"a@x.com; b@y.com\",c@z.com", {"a@x.com", "b@y.com", "c@z.com"}},
        {"a@x.com;b@y.com,note without address,c@z.com", {"a@x.com", "b@y.com", "c@z.com"}},
        {"\"a@x.com;b@y.com\",\"a@x.com\"", {"a@x.com", "b@y.com", "a@x.com"}},
        {"\";a@x.com;\"", {"a@x.com"}},
        {",,,", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactMail::AllRecipients(QString::fromUtf8(c.list)), c.addresses) << c.list;
}

// Batches cuts the list into consecutive groups of the given size and keeps the order, so five
// addresses with size 2 give 2, 2 and 1. A size of 0 is treated as 1, giving five one-address
// batches. An empty list gives no batch at all.
TEST(ContactMailAddresses, BatchesAndRecipientLists) {
    const QStringList five{"a@x", "b@x", "c@x", "d@x", "e@x"};
    EXPECT_EQ(ContactMail::Batches(five, 2),
              (std::vector<QStringList>{{"a@x", "b@x"}, {"c@x", "d@x"}, {"e@x"}}));
    EXPECT_EQ(ContactMail::Batches(five, 5).size(), 1u);
    EXPECT_EQ(ContactMail::Batches(five, 0).size(), 5u) << "a stored 0 still makes progress";
    EXPECT_TRUE(ContactMail::Batches({}, 3).empty());

    // Only the stored values 0 and 1 select To and Cc. Every other value, 3 and -1 included, falls
    // to Bcc.
    for (auto [stored, type] :
         {std::pair{0, ContactMail::rtTo}, std::pair{1, ContactMail::rtCc}, std::pair{2, ContactMail::rtBcc},
          std::pair{3, ContactMail::rtBcc}, std::pair{-1, ContactMail::rtBcc}})
        EXPECT_EQ(ContactMail::RecipientTypeOf(stored), type) << stored;
    // BatchMessage fills only the recipient list of the chosen type. Subject and body stay empty,
    // which leaves them for the user to write in the mail program.
    const auto to = ContactMail::BatchMessage({"a@x"}, ContactMail::rtTo);
    const auto cc = ContactMail::BatchMessage({"a@x"}, ContactMail::rtCc);
    const auto bcc = ContactMail::BatchMessage({"a@x"}, ContactMail::rtBcc);
    EXPECT_EQ(to.to, QStringList{"a@x"});
    EXPECT_TRUE(to.cc.isEmpty() && to.bcc.isEmpty() && to.subject.isEmpty() && to.body.isEmpty());
    EXPECT_EQ(cc.cc, QStringList{"a@x"});
    EXPECT_EQ(bcc.bcc, QStringList{"a@x"});
}

// EmailFilterPart returns the text after the statement's FROM and before its ORDER BY. Keywords
// count only as whole words outside quoted strings, quoted names and block comments, and case does
// not matter. A line comment does not hide them from the cut, which is why "-- ORDER BY" stays in
// the part. The first FROM wins, even one inside a sub-select. A statement with no FROM gives an
// empty part.
TEST(ContactMailAddresses, FilterPartIsCutAtWholeWordsOutsideQuotedText) {
    const struct {
        const char* sql;
        const char* part;
    } cases[] = {
        {"SELECT * FROM Contact ORDER BY Ident", "Contact"},
        {"SELECT *\r\nFROM Contact\r\nWHERE City = 'Perth'\r\norder  by Surname",
         "Contact\r\nWHERE City = 'Perth'"},
        {"select Firstname as \"Mail FROM\" from Contact where Notes = 'ORDER BY FROM' ORDER BY 1",
         "Contact where Notes = 'ORDER BY FROM'"},
        {"SELECT DateFrom, FromWhere FROM Contact WHERE Ordered = 1", "Contact WHERE Ordered = 1"},
        {"SELECT /* FROM x */ Email FROM Contact -- ORDER BY\r\nWHERE 1=1",
         "Contact -- ORDER BY\r\nWHERE 1=1"},
        {"SELECT (SELECT COUNT(*) FROM Contact) AS N, Email FROM Contact",
         "Contact) AS N, Email FROM Contact"}, // the sub-select's FROM: the statement fails
        {"SELECT 1", ""},
    };
    // The SQL text is streamed after the check so a failing case can be found among the others.
    for (const auto& c : cases)
        EXPECT_EQ(TdmCR::EmailFilterPart(QString::fromUtf8(c.sql)), QString::fromUtf8(c.part)) << c.sql;
}

// ---- the main window on the sample database -------------------------------------------------

class ContactMailWindow : public corvane::test::SampleMainWindow {
protected:
    // The recorder goes first on PATH before the window opens, so every mail program call the
    // window makes during the test is recorded. A fatal failure in StartOnSample stops setup
    // early. The dialog record is cleared last, so the dialogs raised while opening the window are
    // not counted by the tests.
    void SetUp() override {
        StartOnSample();
        if (HasFatalFailure())
            return;
        mail.PutFirstOnPath();
        OpenMainWindow();
        dialogs.Clear();
    }
    // Writes to the "Default" section of the current user's settings, where Mail All reads
    // MaxEmailCount and MailAllRecipientType in these tests.
    void setting(const char* ident, int value) {
        dm->cvReg_CU->WriteValue("Default", QString::fromLatin1(ident), value);
    }
    // The combo box is refreshed so that filters saved after the window opened are listed. The
    // change handler is then called directly, as a user's pick would trigger it, so the grid is
    // rebuilt from the chosen filter.
    void choose(const QString& description) {
        form->QueryComboBoxRefresh();
        const int index = int(form->QueryComboBox->Items().indexOf(description));
        ASSERT_GE(index, 0) << description.toStdString();
        form->QueryComboBox->SetItemIndex(index);
        form->QueryComboBoxChange(form->QueryComboBox);
    }
    // Puts the current contact's E-MAIL text (stored as the editor stores it).
    void setEmail(const QString& email) {
        dm->tblContact->Edit();
        dm->tblContact->FieldByName("EMAIL")->SetAsString(email);
        dm->tblContact->Post();
    }
    // The addresses of one recorded call in its recipient list `field` ("to", "cc", "bcc"),
    // decoded; and checks the call is the one mailto argument with nothing else.
    static QStringList recipients(const QStringList& call, const QString& field) {
        // Any argument other than "--utf8" and the one URL, for example a second address, makes
        // the call fail here.
        EXPECT_EQ(call.size(), 2);
        if (call.size() != 2)
            return {};
        EXPECT_EQ(call[0], "--utf8");
        const QString url = call[1];
        EXPECT_TRUE(url.startsWith("mailto:"));
        const qsizetype query = url.indexOf(u'?');
        QString encoded;
        if (field == "to") {
            encoded = url.mid(7, query < 0 ? -1 : query - 7);
        } else {
            // Cc and Bcc are searched only when a "?" exists. If a field appears twice, the last
            // one found wins.
            for (const QString& item : url.mid(query + 1).split(u'&'))
                if (query >= 0 && item.startsWith(field + "="))
                    encoded = item.mid(field.size() + 1);
        }
        QStringList decoded;
        // An empty field yields an empty list rather than one empty string, which the "no other
        // list" checks rely on.
        if (!encoded.isEmpty())
            for (const QString& part : encoded.split(u','))
                decoded << QUrl::fromPercentEncoding(part.toLatin1());
        return decoded;
    }

    // Records each run of the mail program and can make it exit with a chosen code and output.
    MailProgramRecorder mail;
};

// lines is the statement GetEmailList must build. It has the filter part in place of %1, keeps
// only contacts whose SeqNo is in the filter's rows, and skips blank e-mails.
TEST_F(ContactMailWindow, EmailListHoldsTheFilterContactsOnlyByTheGridsFromAndWhere) {
    const QString lines = "SELECT CAST(LIST(Email) AS CLOB) AS EmailList FROM (\r\n"
                          "SELECT Email FROM Contact\r\n"
                          "WHERE (SeqNo IN\r\n(\r\nSELECT SeqNo FROM\r\n%1\r\n)\r\n)\r\n"
                          "AND (COALESCE(Email,'')<>''))\r\nAS FilteredRecs";
    const QStringList all = column("SELECT Email FROM Contact WHERE COALESCE(Email,'') <> '' ORDER BY SeqNo");
    // Over 200 addresses make sure the later batch tests can produce several messages.
    ASSERT_GT(all.size(), 200);
    EXPECT_EQ(dm->GetEmailList().split(u',', Qt::SkipEmptyParts).size(), all.size());
    // With no saved filter chosen, the grid reads the whole Contact table, so the part is just
    // "Contact".
    EXPECT_EQ(dm->qryUtil->SQLText(), lines.arg("Contact"));

    // A saved filter of its own columns and order; the quick filter narrows only the grid.
    choose("Mobile numbers");
    // The quick filter text "zz" narrows only the grid. The address list must still follow the
    // saved filter's own condition.
    form->LMDEdit1->SetText("zz");
    const QStringList mobiles = column("SELECT Email FROM Contact WHERE NOT Mobile IS NULL AND Mobile <> '' "
                                       "AND COALESCE(Email,'') <> ''");
    // Both lists are sorted before they are compared, because the statement has no ORDER BY and
    // LIST gives no guaranteed order.
    QStringList got = dm->GetEmailList().split(u',');
    got.sort();
    QStringList expected = mobiles;
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(
        dm->qryUtil->SQLText().contains("SELECT SeqNo FROM\r\nContact \r\nWHERE NOT Mobile IS NULL") ||
        dm->qryUtil->SQLText().contains("SELECT SeqNo FROM\r\nContact"))
        << dm->qryUtil->SQLText().toStdString();
    // ORDER BY is cut from the part because it would sit inside the IN sub-select.
    EXPECT_FALSE(dm->qryUtil->SQLText().contains("ORDER BY", Qt::CaseInsensitive));
    EXPECT_TRUE(dialogs.Requests().empty());
}

// Neither grid statement gives a part the sub-select can use. The first has no Email column and
// groups by City. In the second, the cut stops at the inner FROM. In each case the user sees the
// failing statement in a text box, then the usual "no addresses" notice. The mail program is never
// run.
TEST_F(ContactMailWindow, AGridQueryTheSubSelectCannotUseShowsTheStatementThenNoAddresses) {
    for (const char* grid : {"SELECT City, COUNT(*) AS N FROM Contact GROUP BY City",
                             "SELECT (SELECT MAX(Ident) FROM Contact) AS M, Email FROM Contact"}) {
        dialogs.Clear();
        dm->qryContact->SetSQLText(QString::fromLatin1(grid));
        form->Mail_All->Execute();
        ASSERT_EQ(dialogs.Requests().size(), 2u) << grid;
        EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::TextBox);
        EXPECT_EQ(dialogs.Requests()[0].caption, "Error [SQL GetEmailList]");
        EXPECT_TRUE(dialogs.Requests()[0].text.startsWith("SELECT CAST(LIST(Email) AS CLOB)"));
        EXPECT_EQ(dialogs.Requests()[1].text, "There are no e-mail addresses for the current records!");
        EXPECT_EQ(dialogs.Requests()[1].caption, "No e-mail address");
        EXPECT_EQ(dialogs.Requests()[1].type, mtInformation);
    }
    EXPECT_FALSE(mail.Called());
}

TEST_F(ContactMailWindow, MailAllOpensOneMessagePerBatchInTheChosenList) {
    choose("Mobile numbers");
    // The expected addresses come from the same reading that Mail All uses, so only the batching
    // and the URLs are under test.
    const QStringList expected = ContactMail::AllRecipients(dm->GetEmailList());
    ASSERT_GT(expected.size(), 100);
    // The stored value 7 is checked as well, to show that any value other than 0 or 1 sends by
    // Bcc.
    for (const auto& [type, field] :
         {std::pair{0, "to"}, std::pair{1, "cc"}, std::pair{2, "bcc"}, std::pair{7, "bcc"}}) {
        mail.Clear();
        dialogs.Clear();
        setting("MaxEmailCount", 40);
        setting("MailAllRecipientType", type);
        form->Mail_All->Execute();
        const QList<QStringList> calls = mail.Calls();
        // This is ceiling division by the batch size. For example, 101 addresses give (101 + 39) /
        // 40 = 3 calls.
        ASSERT_EQ(calls.size(), (expected.size() + 39) / 40) << type;
        QStringList sent;
        for (const QStringList& call : calls) {
            const QStringList batch = recipients(call, field);
            EXPECT_LE(batch.size(), 40);
            EXPECT_FALSE(call[1].contains("subject=") || call[1].contains("body="));
            for (const char* other : {"to", "cc", "bcc"}) {
                if (QLatin1String(other) != QLatin1String(field)) {
                    EXPECT_TRUE(recipients(call, other).isEmpty()) << other;
                }
            }
            sent += batch;
        }
        // Joining the batches back in call order must give the full list, so no address is lost,
        // repeated or reordered across the batches.
        EXPECT_EQ(sent, expected) << type;
        // A question before every message after the first, nothing after the last.
        EXPECT_EQ(dialogs.Requests().size(), std::size_t(calls.size() - 1));
        for (const auto& request : dialogs.Requests())
            EXPECT_EQ(request.type, mtConfirmation);
    }
}

// With batches of 100 and more than 200 addresses, the answer Yes lets the second message go. The
// answer No to the next question stops the run before the third. That leaves two calls and three
// dialogs: two questions and the closing notice.
TEST_F(ContactMailWindow, DecliningTheNextMessageCancelsTheRun) {
    setting("MaxEmailCount", 100);
    dialogs.AnswerMessage(mrYes);
    dialogs.AnswerMessage(mrNo);
    form->Mail_All->Execute();
    EXPECT_EQ(mail.Calls().size(), 2);
    ASSERT_EQ(dialogs.Requests().size(), 3u);
    EXPECT_EQ(dialogs.MessageTexts().last(), "E-mail All has been cancelled!");
    EXPECT_EQ(dialogs.Requests().back().type, mtInformation);
}

// Every other contact's e-mail is cleared, so the list holds just these 2800 addresses. With a
// limit of 3000 they form one batch, which Mail All refuses without running the program. Only the
// cancel notice is shown, and the reason goes to the application log.
TEST_F(ContactMailWindow, MailAllOverTheLimitOrWithAFailingProgramCountsAsNotSent) {
    // One contact holding 2800 addresses: the one message is refused, and the log says why.
    QStringList many;
    for (int i = 0; i < 2800; ++i)
        many << QStringLiteral("p%1@example.com").arg(i);
    sql->SetSQLText("UPDATE Contact SET Email = :e WHERE Ident = 1");
    sql->ParamByName("e").SetAsString(many.join(';'));
    sql->ExecSQL();
    sql->Close();
    sql->SetSQLText("UPDATE Contact SET Email = NULL WHERE Ident <> 1");
    sql->ExecSQL();
    setting("MaxEmailCount", 3000);
    form->Mail_All->Execute();
    EXPECT_FALSE(mail.Called());
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"E-mail All has been cancelled!"});
    EXPECT_TRUE(Applog->Log().last().contains("2730")) << Applog->Log().last().toStdString();

    // Within the limit, a failing mail program is shown with its reason, then the run ends.
    setting("MaxEmailCount", 2000);
    mail.SetExitCode(4);
    dialogs.Clear();
    form->Mail_All->Execute();
    EXPECT_EQ(mail.Calls().size(), 1);
    ASSERT_EQ(dialogs.MessageTexts().size(), 2);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("exit code 4"));
    EXPECT_EQ(dialogs.MessageTexts()[1], "E-mail All has been cancelled!");
}

// Every stored text must reach the mail program as To addresses inside the single mailto argument.
// A leading "--" stays part of the URL. "?", "&", "%" and quotes inside an address are
// percent-encoded, so no cc or bcc field appears. A closing quote in mid-item splits "-x" from
// "@example.com". Non-ASCII characters survive the encoding round trip.
TEST_F(ContactMailWindow, MailCurrentAddressesTheContactAndEveryTextStaysInsideTheMailtoAddress) {
    const struct {
        QString email;
        QStringList to;
    } cases[] = {
        {"ann@example.com", {"ann@example.com"}},
        {"ann@example.com; bob@example.com ,carl@example.com",
         {"ann@example.com", "bob@example.com", "carl@example.com"}},
        {"\"Ann Lee <ann@example.com>\",bob@example.com", {"Ann Lee <ann@example.com>", "bob@example.com"}},
        {"--help@example.com", {"--help@example.com"}},
        {"\"a?cc=spy@evil.com&bcc=x@y.com\"", {"a?cc=spy@evil.com&bcc=x@y.com"}},
        {"\"100% \"\"sure\"\", ok@example.com\"", {"100% \"sure\", ok@example.com"}},
        {"\"-x\"@example.com", {"-x", "@example.com"}},
        {"zoë.müller@exämple.de", {"zoë.müller@exämple.de"}},
    };
    for (const auto& c : cases) {
        mail.Clear();
        setEmail(c.email);
        form->Mail_Current->Execute();
        ASSERT_EQ(mail.Calls().size(), 1) << c.email.toStdString();
        EXPECT_EQ(recipients(mail.Arguments(), "to"), c.to) << c.email.toStdString();
        // A "?" in the URL would start extra fields beyond the To list.
        EXPECT_FALSE(mail.Arguments().value(1).contains(u'?')) << "no URL field beyond the To list";
    }
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(ContactMailWindow, MailCurrentWithoutAUsableAddressOrProgramSaysSo) {
    // An empty E-MAIL gives an information box, and the program is not run.
    setEmail(QString());
    form->Mail_Current->Execute();
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].text, "There is no e-mail address for this record!");
    EXPECT_EQ(dialogs.Requests()[0].caption, "No e-mail address");
    EXPECT_EQ(dialogs.Requests()[0].type, mtInformation);
    EXPECT_FALSE(mail.Called());

    // Texts with nothing to address, or odd ones: a clear message or one mailto argument.
    QString paragraph;
    for (int i = 0; i < 200; ++i)
        paragraph += "Met at the trade fair, wants a quote before June; call back on Monday. ";
    // Each odd text is allowed either of two outcomes: exactly one well-formed call with no "?"
    // and no dialog, or exactly one message containing "no recipient". The 200-sentence paragraph
    // tests a very long text that holds no address.
    for (const QString& odd : {QString(";, ;"), QString("\"unterminated@example.com"),
                               QString("a@b.com\tc@d.com\r\nbcc: e@f.com"), paragraph}) {
        mail.Clear();
        dialogs.Clear();
        setEmail(odd);
        form->Mail_Current->Execute();
        if (mail.Called()) {
            EXPECT_EQ(mail.Calls().size(), 1);
            EXPECT_EQ(mail.Arguments().size(), 2);
            EXPECT_FALSE(mail.Arguments().value(1).contains(u'?')) << odd.left(40).toStdString();
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        } else {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1) << odd.left(40).toStdString();
            EXPECT_TRUE(dialogs.MessageTexts()[0].contains("no recipient"));
        }
    }

    // A mail program that cannot be started, or that fails.
    setEmail("ann@example.com");
    // The opener's own words go whole into the details; the text says what happened.
    const QString said = "xdg-open: no method available for opening 'mailto:ann@example.com'\n"
                         "Try setting a default e-mail program in your desktop's settings.";
    // The program exits with 2 and prints its own output. The message must name what happened and
    // the exit code. The program's output appears only whole, in the dialog's details.
    mail.SetExitCode(2, said);
    dialogs.Clear();
    form->Mail_Current->Execute();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("No mail program answered"))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("exit code 2"));
    EXPECT_FALSE(dialogs.MessageTexts()[0].contains("no method available"));
    EXPECT_EQ(dialogs.Requests().back().details, said);
    // The output text is dropped, and the program path points to a file that does not exist, so
    // the failure is a start failure rather than an exit code.
    mail.SetExitCode(2);
    form->LMDMapiSendMail1.SetProgram(corvane::test::homeDir() + "/no-mail-program");
    dialogs.Clear();
    form->Mail_Current->Execute();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("could not be started"));
}

} // namespace
