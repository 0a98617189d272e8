#include "Rosterly/SMSSendController.h"

#include "Library/cvDataSetUtils.h"
#include "Library/cvProgressMgr.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/SMSForm.h"
#include "Rosterly/SMSLogFrm.h"
#include "Util Units/cvSMS.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Longest run of digits taken for a phone number: E.164 numbers have at most 15, so anything
// far beyond that is not one, and its address would make the server refuse the whole batch.
constexpr int maxPhoneDigits = 32;

// Why a mobile text cannot be sent to, or nothing when it can.
QString unusablePhoneNumber(const QString& number) {
    if (number.contains(u'\r') || number.contains(u'\n'))
        return QStringLiteral("holds a line break");
    const QString digits = TcvSMS::ParsePhoneNo(number);
    if (digits.isEmpty())
        return QStringLiteral("holds no digit");
    if (digits.size() > maxPhoneDigits)
        return QStringLiteral("holds %1 digits, more than a phone number has").arg(digits.size());
    return {};
}

QString shortened(const QString& text) {
    constexpr int shown = 40;
    return text.size() <= shown ? text : text.left(shown) + QStringLiteral("...");
}

} // namespace

TSMSSendController::TSMSSendController(TdmCR& dm, TcvProgressMgr& progress, QWidget& window,
                                       TNotifyEvent onTerminate, std::function<void()> sendingChanged)
    : dm_(dm), progress_(progress), window_(window), onTerminate_(std::move(onTerminate)),
      sendingChanged_(std::move(sendingChanged)) {}

TSMSSendController::~TSMSSendController() {
    Close();
}

void TSMSSendController::Stop() {
    if (sender_)
        sender_->Terminate();
}

void TSMSSendController::Close() {
    sender_.reset(); // waits for the thread to end
    delete logForm_.data();
}

TSMSLogForm* TSMSSendController::LogForm() const {
    return logForm_.data();
}

TSMSLogForm& TSMSSendController::logForm() {
    if (!logForm_)
        logForm_ = new TSMSLogForm(&window_);
    return *logForm_;
}

void TSMSSendController::ShowLog() {
    logForm().show();
    logForm_->raise();
}

QStringList TSMSSendController::SMSMessageParts(const QString& Msg, int MaxCharacters,
                                                bool SendAsMultipleMessages) {
    QString rest = Msg.trimmed();
    if (!SendAsMultipleMessages || MaxCharacters < 1 || rest.size() <= MaxCharacters)
        return {rest};
    QStringList parts;
    while (!rest.isEmpty()) {
        parts << rest.left(MaxCharacters).trimmed();
        rest = rest.mid(MaxCharacters).trimmed();
    }
    return parts;
}

int TSMSSendController::FillSMSQueue(TcvSMS& SMS, const QStringList& Parts, const QStringList& Numbers,
                                     int BatchSize) {
    BatchSize = std::max(1, BatchSize);
    int items = 0;
    // The batch's numbers one a line, written into one reused text.
    QString batch;
    int inBatch = 0;
    for (const QString& part : Parts)
        for (int i = 0; i < Numbers.size(); ++i) {
            if (inBatch > 0)
                batch.append(u"\r\n");
            batch.append(Numbers[i]);
            ++inBatch;
            if (inBatch == BatchSize || i == Numbers.size() - 1) {
                SMS.Add(batch, part);
                ++items;
                batch.resize(0); // keeps its room for the next batch
                inBatch = 0;
            }
        }
    return items;
}

QStringList TSMSSendController::messageParts(const QString& message) const {
    TDataSet* profile = dm_.tblSMSProfiles;
    const bool multiple = profile->FieldByName(QStringLiteral("SendAsMultipleMessages"))->AsBoolean();
    const int maxCharacters = profile->FieldByName(QStringLiteral("MaxCharacters"))->AsInteger();
    return SMSMessageParts(message, maxCharacters, multiple);
}

void TSMSSendController::Send(bool toAll, const QVariant& gridFilterID) {
    QStringList numbers;
    TsmsSendForm compose(nullptr);
    compose.StatusPanel->clear();

    // The numbers.
    if (toAll) {
        QString description;
        QString conditions;
        if (!dm_.qryContact->IsDefaultSQL() && gridFilterID.isValid() && !gridFilterID.isNull()) {
            // The filter that built the grid, not wherever the filter table stands now: the
            // filter editor and the category box move it.
            TnxQuery filter;
            filter.SetDatabase(dm_.contactDB);
            filter.SetReadOnly(true);
            filter.SetSQLText(
                QStringLiteral("SELECT Description, ConditionsClause FROM ContactQueries WHERE ID = :ID"));
            filter.ParamByName(QStringLiteral("ID")).SetValue(gridFilterID);
            try {
                filter.Open();
                if (filter.Eof()) {
                    MessageDlg(QStringLiteral("The saved filter the grid shows no longer exists: choose a "
                                              "filter again.\r\rNo text message was sent."),
                               mtError, Buttons({mbOK}));
                    return;
                }
                description = filter.FieldByName(QStringLiteral("Description"))->AsString();
                conditions = filter.FieldByName(QStringLiteral("ConditionsClause"))->AsString();
            } catch (const Exception& error) {
                MessageDlg(QStringLiteral("The saved filter could not be read:\r\r") + error.Message() +
                               QStringLiteral("\r\rNo text message was sent."),
                           mtError, Buttons({mbOK}));
                return;
            }
        }
        QString sql;
        if (conditions.trimmed().isEmpty())
            sql = QStringLiteral("SELECT Mobile FROM Contact WHERE NOT Mobile IS NULL");
        TcvnxQuery* util = dm_.qryUtil;
        try {
            if (sql.isEmpty())
                sql = dm_.ParseExpressions(QStringLiteral("SELECT Mobile FROM Contact WHERE\r\n(\r\n") +
                                               conditions + QStringLiteral("\r\n)\r\nAND NOT Mobile IS NULL"),
                                           false);
            // One read-only statement: a stored condition can never change data.
            QueryModes modes(*util, true, false);
            util->Close();
            util->SetSQLText(sql);
            util->Open();
            LoadStringsFromDataSet(numbers, util, QStringLiteral("Mobile"), true);
            util->Close();
        } catch (const Exception& error) {
            util->Close();
            MessageDlg(QStringLiteral("The phone numbers of the filter could not be read:\r\r") +
                           error.Message() + QStringLiteral("\r\rNo text message was sent."),
                       mtError, Buttons({mbOK}));
            return;
        }
        compose.StatusPanel->SetLines(
            {description, QString::number(numbers.size()) + QStringLiteral(" phone numbers")});
    } else {
        TDataSet* contact = dm_.tblContact;
        const QString mobile = contact->FieldByName(QStringLiteral("MOBILE"))->AsString();
        compose.StatusPanel->SetLines({contact->FieldByName(QStringLiteral("FIRSTNAME"))->AsString() +
                                           QLatin1Char(' ') +
                                           contact->FieldByName(QStringLiteral("SURNAME"))->AsString(),
                                       mobile});
        numbers << mobile;
    }

    if (compose.ShowModal() != mrOk)
        return;
    const QString message = compose.MessageMemo->Text();
    const QString profileName =
        compose.ProfileSelector->ItemIndex() >= 0 ? compose.ProfileSelector->Text() : QString();
    if (message.trimmed().isEmpty())
        return;
    QCoreApplication::processEvents();
    sender_.reset(); // waits until the earlier send has ended

    try {
        auto sms = std::make_unique<TcvSMS>();
        sms->OnTerminate = onTerminate_;
        sms->SetDebug(true);
        sms->SetProgMgr(&progress_);
        QPointer<TSMSLogForm> log = &logForm();
        sms->SetLog([log](const QString& line) {
            if (!log)
                return;
            log->AddLine(line);
            // A partial send must never look complete.
            if (line.startsWith(QLatin1String("Not sent>")))
                log->show();
        });
        logForm_->SetSMSThread(sms.get());

        TDataSet* profiles = dm_.tblSMSProfiles;
        if (!profileName.isEmpty())
            profiles->Locate(QStringLiteral("ProfileName"), profileName);

        sms->SetHost(dm_.UserSettings().Text(Settings::SMTPServer));
        sms->SetPort(dm_.UserSettings().Integer(Settings::SMTPPort));
        if (!dm_.Deployment().SMTPTrustedCertificates.isEmpty())
            sms->SetTrustedCertificates(dm_.Deployment().SMTPTrustedCertificates);
        sms->SetEmailUsername(dm_.UserSettings().Text(Settings::SMTPUsername));
        sms->SetEmailPassword(dm_.ReadSMTPPassword());
        sms->SetFromAddress(dm_.UserSettings().Text(Settings::SMTPName) + QLatin1Char('<') +
                            dm_.UserSettings().Text(Settings::SMTPAddress) + QLatin1Char('>'));
        sms->SetDisconnectAftersend(dm_.UserSettings().Boolean(Settings::SMTPDisconnect));
        const QString subject = profiles->FieldByName(QStringLiteral("SubjectLine"))->AsString();
        sms->SetMsgSubject(subject.trimmed().isEmpty() ? dm_.Deployment().SMSDefaultSubject : subject);
        sms->SetMsgToAddressMask(profiles->FieldByName(QStringLiteral("ToRecipient"))->AsString());
        sms->SetSendDelay(dm_.UserSettings().Integer(Settings::SMSSendDelay));
        const int batchSize = dm_.UserSettings().Integer(Settings::MaxEmailCount);

        const QStringList parts = messageParts(message);
        progress_.SetMin(0);
        progress_.SetMax(0);

        // Numbers that no address can be made of are named in the log and left out before the
        // batches are made, so that each batch is full.
        QStringList usable;
        bool leftOut = false;
        for (const QString& number : numbers) {
            const QString why = unusablePhoneNumber(number);
            if (why.isEmpty()) {
                usable << number;
                continue;
            }
            leftOut = true;
            logForm_->AddLine(QStringLiteral("Skipped> \"%1\" %2: not sent").arg(shortened(number), why));
        }
        progress_.SetMax(FillSMSQueue(*sms, parts, usable, batchSize));
        if (leftOut)
            logForm_->show();

        sender_ = std::move(sms);
        progress_.Start(true);
        GSMSSending = true;
        sendingChanged_();
        sender_->Start();
    } catch (const Exception& error) {
        sender_.reset();
        progress_.SetMax(0);
        MessageDlg(QStringLiteral("The text message was not sent:\r\r") + error.Message(), mtError,
                   Buttons({mbOK}));
    }
}

void TSMSSendController::Finished(QObject* Sender) {
    progress_.Stop();
    GSMSSending = false;
    sendingChanged_();
    // A refused login ends the whole send: the user must hear of it, not only the log.
    const auto* sms = qobject_cast<TcvSMS*>(Sender);
    if (sms && !sms->LoginRefusal().isEmpty()) {
        const QString sent =
            sms->SentCount() == 0
                ? QStringLiteral("No text message was sent.")
                : QStringLiteral("Only %1 e-mails were sent; the rest were not.").arg(sms->SentCount());
        MessageDlg(QStringLiteral("The mail server refused the login:\r") + sms->LoginRefusal() +
                       QStringLiteral("\r\r") + sent +
                       QStringLiteral(" Check the user name and password under Tools > Preferences, E-mail; "
                                      "Help > SMS Log lists the numbers not sent."),
                   mtError, Buttons({mbOK}));
    }
}
