// One service through which every message box, prompt, file dialog and modal window of the
// suite is shown, so tests can answer them from a script (see DialogRecorder).
#pragma once

#include <QDate>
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
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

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
    QString fileName;   ///< proposed file name (may hold a folder)
    QString filter;     ///< the component library's form: "Text files|*.txt|All files|*.*"
    QString defaultExt; ///< without the dot
    bool overwritePrompt = false;
    bool mustExist = false;
};

/// The service. Every call happens on the GUI thread.
class DialogService {
public:
    virtual ~DialogService() = default;

    /// A message dialog with a caption of its own (an empty caption gives the kind's caption);
    /// returns the modal result of the button chosen (mrCancel when closed).
    virtual TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                                    TMsgDlgButtons buttons, int helpContext = 0) = 0;
    /// A message dialog captioned after its kind.
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            int helpContext = 0) {
        return MessageBox(text, QString(), type, buttons, helpContext);
    }
    /// A message dialog captioned after its kind whose details (a program's output) show in
    /// its scrolling details area, not in its text. Empty details: a plain MessageDlg. The
    /// default puts the details after the text.
    virtual TModalResult MessageDetails(const QString& text, const QString& details, TMsgDlgType type,
                                        TMsgDlgButtons buttons) {
        return MessageBox(details.isEmpty() ? text : text + QStringLiteral("\r\r") + details, QString(), type,
                          buttons);
    }
    /// A one-line input prompt; false when cancelled (value unchanged then).
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password = false) = 0;
    /// A long text in a scrolling, read-only box with a Copy button (logs, error listings).
    virtual void ShowText(const QString& caption, const QString& text) = 0;
    /// A multi-line text editor; false when cancelled (text unchanged then), else text holds
    /// what the user left in it.
    virtual bool EditText(const QString& caption, const QString& prompt, QString& text) = 0;
    /// A date prompt with a calendar; false when cancelled (date unchanged then). An invalid
    /// date starts the calendar on today.
    virtual bool InputDate(const QString& caption, const QString& prompt, QDate& date) = 0;
    /// A choice of one item from a list; index is the item shown chosen at first (-1 for none)
    /// and, on true, the item chosen. An empty list is refused at once (false, nothing shown).
    virtual bool ChooseItem(const QString& caption, const QString& prompt, const QStringList& items,
                            int& index) = 0;
    /// The About box: the program's name in a title font of titleSize points and its version text.
    virtual void AboutBox(const QString& applicationName, int titleSize, const QString& versionText) = 0;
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

/// Longest text a message dialog shows in its body; a longer one shows its beginning there and
/// the whole text in the dialog's scrolling details.
constexpr int MessageBodyLimit = 2000;

/// The real dialogs, on Qt Widgets (the windows are in StandardDialogs.h).
class QtDialogService : public DialogService {
public:
    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                            TMsgDlgButtons buttons, int helpContext) override;
    TModalResult MessageDetails(const QString& text, const QString& details, TMsgDlgType type,
                                TMsgDlgButtons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    void ShowText(const QString& caption, const QString& text) override;
    bool EditText(const QString& caption, const QString& prompt, QString& text) override;
    bool InputDate(const QString& caption, const QString& prompt, QDate& date) override;
    bool ChooseItem(const QString& caption, const QString& prompt, const QStringList& items,
                    int& index) override;
    void AboutBox(const QString& applicationName, int titleSize, const QString& versionText) override;
    std::optional<QString> OpenFileName(const TFileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const TFileDialogRequest& request) override;
    TModalResult ShowModal(QDialog& dialog) override;

private:
    TModalResult showMessage(const QString& text, const QString& details, const QString& caption,
                             TMsgDlgType type, TMsgDlgButtons buttons);
};

/// A service for tests: records every request and answers from a script. While it is alive
/// it is the installed service. An unscripted message dialog answers with its first button
/// (in TMsgDlgBtn order); an unscripted prompt, text editor, date prompt, choice or file dialog
/// is cancelled; an unscripted modal window is closed with mrCancel. Text boxes and the About
/// box need no answer.
class DialogRecorder : public DialogService {
public:
    enum Kind { Message, Input, OpenFile, SaveFile, Modal, TextBox, TextEditor, DatePrompt, Choice, About };
    struct Request {
        Kind kind = Message;
        QString text;    ///< message text, prompt, shown or edited text, version text,
                         ///< or the window's class name
        QString caption; ///< the caption asked for (empty for a message captioned by
                         ///< its kind), the About box's program name, or window title
        TMsgDlgType type = mtCustom;
        TMsgDlgButtons buttons = 0;
        TFileDialogRequest file; ///< for file dialogs
        bool password = false;
        QString prompt;    ///< the text editor's, date prompt's or choice's prompt
        QStringList items; ///< a choice's items
        QDate date;        ///< the date a date prompt started on
        int index = -1;    ///< the item a choice started on; the About box's title size
        QString details;   ///< a message dialog's details (MessageDetails)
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
    /// The text a text editor ends with (nothing: cancelled).
    void AnswerText(std::optional<QString> text) { texts_.push_back(std::move(text)); }
    /// The date a date prompt ends with (nothing: cancelled).
    void AnswerDate(std::optional<QDate> date) { dates_.push_back(date); }
    /// The index a choice ends with (nothing, or an index outside the list: cancelled).
    void AnswerChoice(std::optional<int> index) { choices_.push_back(index); }

    const std::vector<Request>& Requests() const { return requests_; }
    /// The texts of the message dialogs shown so far.
    QStringList MessageTexts() const;
    void Clear() { requests_.clear(); }

    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                            TMsgDlgButtons buttons, int helpContext) override;
    TModalResult MessageDetails(const QString& text, const QString& details, TMsgDlgType type,
                                TMsgDlgButtons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    void ShowText(const QString& caption, const QString& text) override;
    bool EditText(const QString& caption, const QString& prompt, QString& text) override;
    bool InputDate(const QString& caption, const QString& prompt, QDate& date) override;
    bool ChooseItem(const QString& caption, const QString& prompt, const QStringList& items,
                    int& index) override;
    void AboutBox(const QString& applicationName, int titleSize, const QString& versionText) override;
    std::optional<QString> OpenFileName(const TFileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const TFileDialogRequest& request) override;
    TModalResult ShowModal(QDialog& dialog) override;

private:
    std::optional<QString> takeFileAnswer();
    std::vector<Request> requests_;
    std::deque<TModalResult> messages_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<std::optional<QString>> texts_;
    std::deque<std::optional<QDate>> dates_;
    std::deque<std::optional<int>> choices_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::function<TModalResult(QDialog&)>> modals_;
    DialogService* previous_ = nullptr;
};
