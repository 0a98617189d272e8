#include "DialogService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

DialogService* installed = nullptr;

QtDialogService& qtService() {
    static QtDialogService service;
    return service;
}

// "Text files|*.txt|All files|*.*" -> "Text files (*.txt);;All files (*.*)"
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

QString startPath(const TFileDialogRequest& request) {
    if (request.initialDir.isEmpty())
        return request.fileName;
    if (request.fileName.isEmpty())
        return request.initialDir;
    return request.initialDir + "/" + request.fileName;
}

} // namespace

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    case mbClose: return mrClose;
    }
    return mrNone;
}

DialogService& Dialogs() { return installed ? *installed : qtService(); }

DialogService* SetDialogs(DialogService* service) {
    DialogService* old = installed;
    installed = service;
    return old;
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return Dialogs().MessageDlg(text, type, buttons, helpContext);
}

void ShowMessage(const QString& text) { Dialogs().MessageDlg(text, mtCustom, Buttons({mbOK}), 0); }

TModalResult QtDialogService::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    QMessageBox box(QApplication::activeWindow());
    static const char* captions[] = {"Warning", "Error", "Information", "Confirm", ""};
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                              QMessageBox::Question, QMessageBox::NoIcon};
    box.setWindowTitle(type == mtCustom ? QApplication::applicationName() : QString(captions[type]));
    box.setIcon(icons[type]);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    static const char* labels[] = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore",
                                   "&All", "N&o to All", "Yes to &All", "&Help", "&Close"};
    QAbstractButton* first = nullptr;
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> made;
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
    box.exec();
    for (auto& [button, kind] : made)
        if (box.clickedButton() == button)
            return ModalResultOf(kind);
    return mrCancel;
}

bool QtDialogService::InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) {
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                                 password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = answer;
    return ok;
}

std::optional<QString> QtDialogService::OpenFileName(const TFileDialogRequest& request) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), request.caption,
                                                      startPath(request), qtFilter(request.filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogService::SaveFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.caption, startPath(request), qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

TModalResult QtDialogService::ShowModal(QDialog& dialog) { return dialog.exec(); }

DialogRecorder::DialogRecorder() { previous_ = SetDialogs(this); }

DialogRecorder::~DialogRecorder() { SetDialogs(previous_); }

QStringList DialogRecorder::MessageTexts() const {
    QStringList texts;
    for (const Request& r : requests_)
        if (r.kind == Message)
            texts << r.text;
    return texts;
}

TModalResult DialogRecorder::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    requests_.push_back({Message, text, QString(), type, buttons, {}, false});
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

bool DialogRecorder::InputQuery(const QString& caption, const QString& prompt, QString& value, bool password) {
    requests_.push_back({Input, prompt, caption, mtCustom, 0, {}, password});
    if (inputs_.empty())
        return false;
    std::optional<QString> answer = inputs_.front();
    inputs_.pop_front();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

std::optional<QString> DialogRecorder::OpenFileName(const TFileDialogRequest& request) {
    requests_.push_back({OpenFile, QString(), request.caption, mtCustom, 0, request, false});
    return takeFileAnswer();
}

std::optional<QString> DialogRecorder::SaveFileName(const TFileDialogRequest& request) {
    requests_.push_back({SaveFile, QString(), request.caption, mtCustom, 0, request, false});
    return takeFileAnswer();
}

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

TModalResult DialogRecorder::ShowModal(QDialog& dialog) {
    requests_.push_back({Modal, QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle(),
                         mtCustom, 0, {}, false});
    if (modals_.empty())
        return mrCancel;
    auto script = std::move(modals_.front());
    modals_.pop_front();
    return script(dialog);
}
