// E-mail to contacts through the user's mail program: the addresses of one contact's E-MAIL
// text, the addresses of a filter's e-mail list, and their batches for Mail All. Plain
// computations; the main window shows the messages and opens the mail program.
#pragma once

#include "platform/mail/MailProgram.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ContactMail {

/// The recipient lists Mail All can fill ("MailAllRecipientType").
enum TRecipientType { rtTo = 0, rtCc = 1, rtBcc = 2 };

/// The text with every blank removed, then one ";" at its start and one at its end.
QString ConditionEmail(const QString& Text);

/// The To list of Mail Current: the E-MAIL text with every ";" made a ",", split as comma text
/// (at commas and blanks; a part in double quotes stays whole).
QStringList CurrentRecipients(const QString& Email);

/// The send list of Mail All from a comma-joined e-mail list: every comma-text part holding
/// an "@", conditioned and split again as Mail Current splits; other parts are dropped and
/// duplicates stay, in order.
QStringList AllRecipients(const QString& EmailList);

/// The recipient list a stored "MailAllRecipientType" names; a value outside 0 to 2 means Bcc.
TRecipientType RecipientTypeOf(int Stored);

/// The addresses in order, in batches of at most `MaxCount` (at least one) each.
std::vector<QStringList> Batches(const QStringList& Addresses, int MaxCount);

/// A message with empty subject and text and the batch in the list `Type` names.
corvane::mail::MailProgramMessage BatchMessage(const QStringList& Batch, TRecipientType Type);

} // namespace ContactMail
