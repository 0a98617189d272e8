// The main window's e-mail commands: the addresses of the contacts the grid selects, in batches
// of the stored size, or the current contact's addresses, each opened as a new message in the
// user's mail program, where the user writes and sends it.
#pragma once

#include <functional>

class TdmCR;

namespace corvane::mail {
class MailProgram;
}

class TMailSendController {
public:
    /// `endSendMail` is the window's end-of-send handler, run whenever the mail program has
    /// taken a message of Mail All; it calls MessageTaken.
    TMailSendController(TdmCR& dm, corvane::mail::MailProgram& program, std::function<void()> endSendMail);

    /// Every address of the contacts the grid selects (duplicates kept), in batches of
    /// "MaxEmailCount" in the stored recipient list, one message each. Before each message
    /// after the first the user says whether to go on; a message the program does not take
    /// ends the run, its reason shown.
    void MailAll();
    /// One message to every address of the current contact's E-MAIL text.
    void MailCurrent();
    /// The mail program took the message of Mail All being opened.
    void MessageTaken() { taken_ = true; }

private:
    TdmCR& dm_;
    corvane::mail::MailProgram& program_;
    std::function<void()> endSendMail_;
    bool taken_ = false;
};
