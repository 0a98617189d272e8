#include "Rosterly/MailSendController.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMail.h"
#include "platform/mail/MailProgram.h"
#include "platform/os/DialogService.h"

TMailSendController::TMailSendController(TdmCR& dm, corvane::mail::MailProgram& program,
                                         std::function<void()> endSendMail)
    : dm_(dm), program_(program), endSendMail_(std::move(endSendMail)) {}

void TMailSendController::MailAll() {
    // The most addresses per message, and whether they go in To, Cc or Bcc, as stored.
    const int maxCount = dm_.UserSettings().Integer(Settings::MaxEmailCount);
    const ContactMail::TRecipientType type =
        ContactMail::RecipientTypeOf(dm_.UserSettings().Integer(Settings::MailAllRecipientType));
    // Every address of the contacts the grid selects, duplicates kept.
    const QStringList addresses = ContactMail::AllRecipients(dm_.GetEmailList());
    if (addresses.isEmpty()) {
        Dialogs().MessageBox(QStringLiteral("There are no e-mail addresses for the current records!"),
                             QStringLiteral("No e-mail address"), mtInformation, Buttons({mbOK}));
        return;
    }
    // The addresses go in batches of that size, one message each. The mail program never tells
    // whether a message went, so before each further message the user says whether to go on.
    const std::vector<QStringList> batches = ContactMail::Batches(addresses, maxCount);
    const int count = int(batches.size());
    for (int i = 0; i < count; ++i) {
        taken_ = false;
        const bool next =
            i == 0 ||
            Dialogs().MessageBox(QStringLiteral("Message %1 of %2 has been opened in your mail program.\r\n"
                                                "Open message %3 of %2 now?")
                                     .arg(i)
                                     .arg(count)
                                     .arg(i + 1),
                                 QStringLiteral("Mail All"), mtConfirmation, Buttons({mbYes, mbNo})) == mrYes;
        if (next && program_.Send(ContactMail::BatchMessage(batches[std::size_t(i)], type)))
            endSendMail_();
        if (!taken_) {
            using corvane::mail::MailFailure;
            const MailFailure failure = program_.LastFailure();
            if (next && (failure == MailFailure::NotStarted || failure == MailFailure::Failed))
                Dialogs().MessageDetails(program_.LastError(), program_.LastOutput(), mtError,
                                         Buttons({mbOK}));
            MessageDlg(QStringLiteral("E-mail All has been cancelled!"), mtInformation, Buttons({mbOK}));
            return;
        }
    }
}

void TMailSendController::MailCurrent() {
    // The current contact's E-MAIL text; without one there is nothing to open.
    const QString email = dm_.tblContact->Active()
                              ? dm_.tblContact->FieldByName(QStringLiteral("EMAIL"))->AsString()
                              : QString();
    if (email.isEmpty()) {
        Dialogs().MessageBox(QStringLiteral("There is no e-mail address for this record!"),
                             QStringLiteral("No e-mail address"), mtInformation, Buttons({mbOK}));
        return;
    }
    // Every address in that text goes in To; the user writes and sends the message in the mail
    // program.
    corvane::mail::MailProgramMessage message;
    message.to = ContactMail::CurrentRecipients(email);
    if (!program_.Send(message))
        Dialogs().MessageDetails(QStringLiteral("The message could not be opened in your mail program.\r\n") +
                                     program_.LastError(),
                                 program_.LastOutput(), mtError, Buttons({mbOK}));
}
