// One service through which every message box, prompt, file dialog and modal window of the
// suite is shown, so tests can answer them from a script (see DialogRecorder).
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

/// The kind of a message dialog, which sets its caption and icon.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// One button of a message dialog.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

/// A set of buttons, as a bit mask of (1 << TMsgDlgBtn).
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons Buttons(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons mask = 0;
    for (TMsgDlgBtn b : buttons)
        mask |= 1u << b;
    return mask;
}

/// The result of a modal window or message dialog.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

/// The modal result a button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);

/// What a file dialog asks for.
struct TFileDialogRequest {
    QString caption;
    QString initialDir;
    QString fileName;      ///< proposed file name (may hold a folder)
    QString filter;        ///< the component library's form: "Text files|*.txt|All files|*.*"
    QString defaultExt;    ///< without the dot
    bool overwritePrompt = false;
    bool mustExist = false;
};

/// The service. Every call happens on the GUI thread.
class DialogService {
public:
    virtual ~DialogService() = default;

    /// A message dialog; returns the modal result of the button chosen (mrCancel when closed).
    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0) = 0;
    /// A one-line input prompt; false when cancelled (value unchanged then).
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password = false) = 0;
    /// A file-open dialog; nothing when cancelled.
    virtual std::optional<QString> OpenFileName(const TFileDialogRequest& request) = 0;
    /// A file-save dialog; nothing when cancelled.
    virtual std::optional<QString> SaveFileName(const TFileDialogRequest& request) = 0;
    /// Runs a window modally and returns its modal result.
    virtual TModalResult ShowModal(QDialog& dialog) = 0;
};

/// The service in use (the Qt one unless a test installed another).
DialogService& Dialogs();

/// Installs a service (not owned; nullptr restores the Qt one). Returns the one it replaced.
DialogService* SetDialogs(DialogService* service);

/// Shortcuts the programs use.
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
void ShowMessage(const QString& text);

/// The real dialogs, on Qt Widgets.
class QtDialogService : public DialogService {
public:
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    std::optional<QString> OpenFileName(const TFileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const TFileDialogRequest& request) override;
    TModalResult ShowModal(QDialog& dialog) override;
};

/// A service for tests: records every request and answers from a script. While it is alive
/// it is the installed service. An unscripted message dialog answers with its first button
/// (in TMsgDlgBtn order), an unscripted prompt or file dialog is cancelled, an unscripted
/// modal window is closed with mrCancel.
class DialogRecorder : public DialogService {
public:
    enum Kind { Message, Input, OpenFile, SaveFile, Modal };
    struct Request {
        Kind kind;
        QString text;            ///< message text, prompt, or the window's class name
        QString caption;         ///< input caption, file dialog caption, or window title
        TMsgDlgType type = mtCustom;
        TMsgDlgButtons buttons = 0;
        TFileDialogRequest file; ///< for file dialogs
        bool password = false;
    };

    DialogRecorder();
    ~DialogRecorder() override;
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    /// Scripted answers, taken in order by requests of their kind.
    void AnswerMessage(TModalResult result) { messages_.push_back(result); }
    void AnswerInput(std::optional<QString> value) { inputs_.push_back(std::move(value)); }
    void AnswerFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
    void AnswerModal(std::function<TModalResult(QDialog&)> script) { modals_.push_back(std::move(script)); }

    const std::vector<Request>& Requests() const { return requests_; }
    /// The texts of the message dialogs shown so far.
    QStringList MessageTexts() const;
    void Clear() { requests_.clear(); }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    std::optional<QString> OpenFileName(const TFileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const TFileDialogRequest& request) override;
    TModalResult ShowModal(QDialog& dialog) override;

private:
    std::optional<QString> takeFileAnswer();
    std::vector<Request> requests_;
    std::deque<TModalResult> messages_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::function<TModalResult(QDialog&)>> modals_;
    DialogService* previous_ = nullptr;
};
