/*
 * The shared dialog service for the suite. It has a Qt implementation and a recorder for tests,
 * plus the global switch between them. Dialogs() returns the installed service, or else a lazily
 * made QtDialogService. SetDialogs swaps that pointer and hands back the old one. A DialogRecorder
 * installs itself in its constructor and puts the previous service back in its destructor, so
 * recorders must be destroyed in reverse order of creation. The Qt message box cuts long texts
 * with messageBody, adds buttons in TMsgDlgBtn order and maps the clicked one through
 * ModalResultOf. The recorder appends each request to requests_ before taking the next answer of
 * its kind from a queue.
 */
#include "platform/os/DialogService.h"

#include "platform/os/StandardDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace {

// The installed service, not owned; null means the Qt service answers.
DialogService* installed = nullptr;

// Made on first use only, so a program that runs under a recorder never builds it.
QtDialogService& qtService() {
    static QtDialogService service;
    return service;
}

// "Text files|*.txt|All files|*.*" -> "Text files (*.txt);;All files (*.*)"
QString qtFilter(const QString& filter) {
    // Description and pattern come in pairs, and an odd trailing element is dropped. Semicolons
    // between patterns become spaces, as Qt separates patterns with spaces and filters with ";;".
    // Example: "Data|*.a;*.b" gives "Data (*.a *.b)".
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

// If either part is empty the other is used alone, so two empty parts give an empty start path.
QString startPath(const TFileDialogRequest& request) {
    if (request.initialDir.isEmpty())
        return request.fileName;
    if (request.fileName.isEmpty())
        return request.initialDir;
    return request.initialDir + "/" + request.fileName;
}

// The width a dialog needs for the window manager to show its whole title: the title in a bold
// face a little larger than the dialog's (as title bars draw it), and room for the icon and the
// title bar's buttons.
int titleWidth(const QWidget& dialog, const QString& title) {
    // Example: a 10-point face becomes 12-point bold; a pixel-sized 15 px face becomes 18 px.
    QFont font = dialog.font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 6 / 5);
    constexpr int titleBarRoom = 160;
    return QFontMetrics(font).horizontalAdvance(title) + titleBarRoom;
}

// What a message dialog's body shows of a long text: its beginning, cut at a line where it can.
constexpr int kMessageBodyLines = 30;

// The text is first cut to MessageBodyLimit characters, then before its 30th newline. Example: 50
// lines of 10 characters are 550 characters, under the limit. The 30th newline sits at index 329,
// so the body keeps 30 lines and gets "\n..." appended. The marker is added only when something
// was cut.
QString messageBody(const QString& text) {
    QString body = text.left(MessageBodyLimit);
    int lines = 0;
    for (int i = 0; i < body.size(); ++i)
        if (body[i] == u'\n' && ++lines == kMessageBodyLines) {
            body.truncate(i);
            break;
        }
    return body.size() < text.size() ? body + QStringLiteral("\n...") : body;
}

} // namespace

// mbHelp yields mrNone, and so does any value outside the enum, through the final return.
TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone;
    case mbClose:
        return mrClose;
    }
    return mrNone;
}

DialogService& Dialogs() {
    return installed ? *installed : qtService();
}

// Returning the old service lets a caller restore it later, as DialogRecorder's destructor does.
DialogService* SetDialogs(DialogService* service) {
    DialogService* old = installed;
    installed = service;
    return old;
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return Dialogs().MessageDlg(text, type, buttons, helpContext);
}

// mtCustom makes the caption the application name, with a single OK button.
void ShowMessage(const QString& text) {
    Dialogs().MessageDlg(text, mtCustom, Buttons({mbOK}), 0);
}

// The help context is accepted but not used here.
TModalResult QtDialogService::MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                                         TMsgDlgButtons buttons, int) {
    return showMessage(text, QString(), caption, type, buttons);
}

TModalResult QtDialogService::MessageDetails(const QString& text, const QString& details, TMsgDlgType type,
                                             TMsgDlgButtons buttons) {
    return showMessage(text, details, QString(), type, buttons);
}

TModalResult QtDialogService::showMessage(const QString& text, const QString& details, const QString& caption,
                                          TMsgDlgType type, TMsgDlgButtons buttons) {
    // The parent is whatever window is active and may be null, giving an unparented box.
    QMessageBox box(QApplication::activeWindow());
    // Both tables are indexed by TMsgDlgType, so their order must follow that enum.
    static const char* captions[] = {"Warning", "Error", "Information", "Confirm", ""};
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Information, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    if (!caption.isEmpty())
        box.setWindowTitle(caption);
    else
        box.setWindowTitle(type == mtCustom ? QApplication::applicationName() : QString(captions[type]));
    box.setIcon(icons[type]);
    box.setTextFormat(Qt::PlainText);
    // A text too long for the screen shows its beginning; the whole of it scrolls in the details.
    const QString body = messageBody(text);
    box.setText(body);
    // When the body was cut, the scrolling details hold the whole text, followed by the caller's
    // details if there are any.
    if (!details.isEmpty())
        box.setDetailedText(body.size() != text.size() ? text + QStringLiteral("\n\n") + details : details);
    else if (body.size() != text.size())
        box.setDetailedText(text);
    // Indexed by TMsgDlgBtn, so this table must stay in the enum's order; "&" marks the mnemonic
    // letter.
    static const char* labels[] = {"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                                   "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help",  "&Close"};
    QAbstractButton* first = nullptr;
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> made;
    // Every button gets ActionRole, and the result comes from matching clickedButton(), not from
    // exec(). The first button added becomes the default. Cancel is checked after No, so with both
    // present Cancel is the escape button.
    for (int b = mbYes; b <= mbClose; ++b) {
        if (!(buttons & (1u << b)))
            continue;
        auto* button = box.addButton(QString(labels[b]), QMessageBox::ActionRole);
        made.emplace_back(button, TMsgDlgBtn(b));
        if (!first)
            first = button;
        if (b == mbCancel || b == mbNo)
            box.setEscapeButton(button);
    }
    if (first)
        box.setDefaultButton(qobject_cast<QPushButton*>(first));
    // A message box sizes itself to its text; a short text must not cut its title short.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(titleWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    // If no recorded button was clicked, the result is mrCancel.
    for (auto& [button, kind] : made)
        if (box.clickedButton() == button)
            return ModalResultOf(kind);
    return mrCancel;
}

bool QtDialogService::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                 bool password) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    // The prompt's layout sets the dialog's size from its contents: the line edit is made wide
    // enough for the title.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMinimumWidth(titleWidth(dialog, caption) -
                              2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    // On cancel, value is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

void QtDialogService::ShowText(const QString& caption, const QString& text) {
    TextViewDialog dialog(caption, text, QApplication::activeWindow());
    dialog.exec();
}

bool QtDialogService::EditText(const QString& caption, const QString& prompt, QString& text) {
    TextEditDialog dialog(caption, prompt, text, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Text();
    return true;
}

bool QtDialogService::InputDate(const QString& caption, const QString& prompt, QDate& date) {
    DatePromptDialog dialog(caption, prompt, date, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.Date();
    return true;
}

bool QtDialogService::ChooseItem(const QString& caption, const QString& prompt, const QStringList& items,
                                 int& index) {
    // An empty list is refused before any dialog is built.
    if (items.isEmpty())
        return false;
    ListChoiceDialog dialog(caption, prompt, items, index, QApplication::activeWindow());
    // A negative Index after acceptance means nothing was chosen, which counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.Index() < 0)
        return false;
    index = dialog.Index();
    return true;
}

void QtDialogService::AboutBox(const QString& applicationName, int titleSize, const QString& versionText) {
    AboutDialog dialog(applicationName, titleSize, versionText, QApplication::activeWindow());
    dialog.exec();
}

std::optional<QString> QtDialogService::OpenFileName(const TFileDialogRequest& request) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), request.caption,
                                                      startPath(request), qtFilter(request.filter));
    // getOpenFileName returns an empty path when cancelled.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogService::SaveFileName(const TFileDialogRequest& request) {
    // A dialog instance is built here, not the static helper, so the default suffix and the
    // overwrite option can be set.
    QFileDialog dialog(QApplication::activeWindow(), request.caption, startPath(request),
                       qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

TModalResult QtDialogService::ShowModal(QDialog& dialog) {
    // The int from exec() is passed through unchanged as the modal result.
    return dialog.exec();
}

namespace {

DialogRecorder::Request newRequest(DialogRecorder::Kind kind, const QString& text, const QString& caption) {
    DialogRecorder::Request request;
    request.kind = kind;
    request.text = text;
    request.caption = caption;
    return request;
}

} // namespace

// The constructor installs this recorder and keeps the previous service for the destructor to
// restore.
DialogRecorder::DialogRecorder() {
    previous_ = SetDialogs(this);
}

DialogRecorder::~DialogRecorder() {
    SetDialogs(previous_);
}

QStringList DialogRecorder::MessageTexts() const {
    QStringList texts;
    for (const Request& r : requests_)
        if (r.kind == Message)
            texts << r.text;
    return texts;
}

// The request is recorded before it is answered. A scripted result is returned whatever buttons
// were offered. Unscripted, the first set bit in enum order decides: Buttons({mbOK, mbYes}) picks
// mbYes, giving mrYes (6). An empty mask gives mrOk.
TModalResult DialogRecorder::MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                                        TMsgDlgButtons buttons, int) {
    Request request = newRequest(Message, text, caption);
    request.type = type;
    request.buttons = buttons;
    requests_.push_back(request);
    if (!messages_.empty()) {
        const TModalResult result = messages_.front();
        messages_.pop_front();
        return result;
    }
    for (int b = mbYes; b <= mbClose; ++b)
        if (buttons & (1u << b))
            return ModalResultOf(TMsgDlgBtn(b));
    return mrOk;
}

TModalResult DialogRecorder::MessageDetails(const QString& text, const QString& details, TMsgDlgType type,
                                            TMsgDlgButtons buttons) {
    // This relies on MessageBox always pushing a request; the details are attached to that last
    // record.
    const TModalResult result = MessageBox(text, QString(), type, buttons, 0);
    requests_.back().details = details;
    return result;
}

bool DialogRecorder::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                bool password) {
    // The prompt goes into the text field, and the caption into caption.
    Request request = newRequest(Input, prompt, caption);
    request.password = password;
    requests_.push_back(request);
    if (inputs_.empty())
        return false;
    // A scripted nullopt is still taken off the queue and counts as a cancel.
    std::optional<QString> answer = inputs_.front();
    inputs_.pop_front();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

void DialogRecorder::ShowText(const QString& caption, const QString& text) {
    requests_.push_back(newRequest(TextBox, text, caption));
}

bool DialogRecorder::EditText(const QString& caption, const QString& prompt, QString& text) {
    Request request = newRequest(TextEditor, text, caption);
    request.prompt = prompt;
    requests_.push_back(request);
    if (texts_.empty())
        return false;
    std::optional<QString> answer = texts_.front();
    texts_.pop_front();
    if (!answer)
        return false;
    text = *answer;
    return true;
}

bool DialogRecorder::InputDate(const QString& caption, const QString& prompt, QDate& date) {
    Request request = newRequest(DatePrompt, QString(), caption);
    request.prompt = prompt;
    // An invalid date is recorded as today, matching where the real calendar starts.
    request.date = date.isValid() ? date : QDate::currentDate();
    requests_.push_back(request);
    if (dates_.empty())
        return false;
    const std::optional<QDate> answer = dates_.front();
    dates_.pop_front();
    if (!answer || !answer->isValid())
        return false;
    date = *answer;
    return true;
}

bool DialogRecorder::ChooseItem(const QString& caption, const QString& prompt, const QStringList& items,
                                int& index) {
    // As the real service: an empty list is refused before anything is shown.
    if (items.isEmpty())
        return false;
    Request request = newRequest(Choice, QString(), caption);
    request.prompt = prompt;
    request.items = items;
    request.index = index;
    requests_.push_back(request);
    if (choices_.empty())
        return false;
    const std::optional<int> answer = choices_.front();
    choices_.pop_front();
    // An out-of-range answer is also taken off the queue, and it cancels too.
    if (!answer || *answer < 0 || *answer >= items.size())
        return false;
    index = *answer;
    return true;
}

void DialogRecorder::AboutBox(const QString& applicationName, int titleSize, const QString& versionText) {
    // The version text is stored as text, the program name as caption, and the title size in
    // index.
    Request request = newRequest(About, versionText, applicationName);
    request.index = titleSize;
    requests_.push_back(request);
}

std::optional<QString> DialogRecorder::OpenFileName(const TFileDialogRequest& request) {
    Request asked = newRequest(OpenFile, QString(), request.caption);
    asked.file = request;
    requests_.push_back(asked);
    return takeFileAnswer();
}

std::optional<QString> DialogRecorder::SaveFileName(const TFileDialogRequest& request) {
    Request asked = newRequest(SaveFile, QString(), request.caption);
    asked.file = request;
    requests_.push_back(asked);
    return takeFileAnswer();
}

// A leading nullopt is taken off the queue as well, so the next file dialog gets the following
// answer.
std::optional<QString> DialogRecorder::takeFileAnswer() {
    // Built in place: GCC 12 warns of a maybe-uninitialised QString when an optional is copied
    // out of the deque.
    if (files_.empty() || !files_.front()) {
        if (!files_.empty())
            files_.pop_front();
        return std::nullopt;
    }
    QString path = *files_.front();
    files_.pop_front();
    return std::optional<QString>(std::in_place, std::move(path));
}

// The window's class name is recorded as text and its title as caption. Unscripted, the dialog is
// never run and the result is mrCancel. Otherwise the script receives the dialog and its return
// value is the result.
TModalResult DialogRecorder::ShowModal(QDialog& dialog) {
    requests_.push_back(
        newRequest(Modal, QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle()));
    if (modals_.empty())
        return mrCancel;
    auto script = std::move(modals_.front());
    modals_.pop_front();
    return script(dialog);
}
