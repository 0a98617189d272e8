// The user's own mail program: a new message with its recipients, subject, text and attachments
// opened in the user's mail window through xdg-email, started with an argument list (never a
// shell) and a percent-encoded mailto address, so no text can become a command or an option.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace corvane::mail {

/// A message for the user's mail program; the user reviews and sends it there.
struct MailProgramMessage {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QStringList attachments; ///< files to attach
};

/// Why a message did not reach the mail program.
enum class MailFailure {
    None,              ///< the last Send succeeded
    NoRecipient,       ///< the message names nobody
    TooManyRecipients, ///< more than MailProgram::kMaxRecipients recipients
    NotStarted,        ///< the program could not be started
    Failed,            ///< the program ended with an error, crashed or did not end in time
};

class MailProgram {
public:
    /// The most recipients (To, Cc and Bcc together) one message may have: the mail program
    /// refuses more, without showing anything.
    static constexpr int kMaxRecipients = 2730;

    /// The mailto address of a message: "mailto:" + the To addresses joined by commas, then
    /// cc, bcc, subject and body as query items; everything outside the unreserved characters
    /// (and "@" in addresses) percent-encoded, line breaks as %0D%0A.
    static QString MailtoUrl(const MailProgramMessage& message);
    /// The argument list for xdg-email: "--utf8", "--attach" and a file for each attachment, and
    /// the mailto address last.
    static QStringList Arguments(const MailProgramMessage& message);

    /// The program started (xdg-email unless changed).
    QString Program() const { return program_; }
    void SetProgram(const QString& program) { program_ = program; }

    /// Opens the message in the user's mail program. True when the mail program took it over;
    /// false, showing nothing, for more than kMaxRecipients recipients, for no recipient, or
    /// when the program could not be started or reported a failure.
    bool Send(const MailProgramMessage& message) const;
    /// Why the last Send returned false (empty after a success).
    QString LastError() const { return lastError_; }
    /// The kind of the last failure (None after a success).
    MailFailure LastFailure() const { return lastFailure_; }
    /// What the mail program wrote (errors first) when the last Send failed; empty otherwise.
    QString LastOutput() const { return lastOutput_; }

    /// Told the reason whenever a message is refused for its number of recipients (the
    /// programs write it to their application log).
    std::function<void(const QString& reason)> OnRefused;

private:
    bool fail(MailFailure failure, const QString& reason) const;

    QString program_ = QStringLiteral("xdg-email");
    mutable QString lastError_;
    mutable QString lastOutput_;
    mutable MailFailure lastFailure_ = MailFailure::None;
};

} // namespace corvane::mail
