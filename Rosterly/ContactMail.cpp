#include "Rosterly/ContactMail.h"

#include "Library/CommaText.h"

#include <algorithm>

namespace ContactMail {

QString ConditionEmail(const QString& Text) {
    QString result = Text;
    result.remove(QLatin1Char(' '));
    if (result.startsWith(QLatin1Char(';')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char(';')))
        result.chop(1);
    return result;
}

QStringList CurrentRecipients(const QString& Email) {
    QString text = Email;
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    return SplitCommaText(text);
}

QStringList AllRecipients(const QString& EmailList) {
    QStringList addresses;
    for (const QString& part : SplitCommaText(EmailList))
        if (part.contains(QLatin1Char('@')))
            addresses += CurrentRecipients(ConditionEmail(part));
    return addresses;
}

TRecipientType RecipientTypeOf(int Stored) {
    switch (Stored) {
    case rtTo:
        return rtTo;
    case rtCc:
        return rtCc;
    default:
        return rtBcc;
    }
}

std::vector<QStringList> Batches(const QStringList& Addresses, int MaxCount) {
    const qsizetype size = std::max(1, MaxCount);
    std::vector<QStringList> batches;
    batches.reserve(std::size_t((Addresses.size() + size - 1) / size));
    for (qsizetype i = 0; i < Addresses.size(); i += size)
        batches.push_back(Addresses.mid(i, size));
    return batches;
}

corvane::mail::MailProgramMessage BatchMessage(const QStringList& Batch, TRecipientType Type) {
    corvane::mail::MailProgramMessage message;
    switch (Type) {
    case rtTo:
        message.to = Batch;
        break;
    case rtCc:
        message.cc = Batch;
        break;
    case rtBcc:
        message.bcc = Batch;
        break;
    }
    return message;
}

} // namespace ContactMail
