// The form base of the component library on QDialog: caption, client size, Tag, HelpContext,
// ShowHint, KeyPreview and a modal result, with Escape and Enter acting only through a Cancel
// or Default button. Buttons carry a modal result.
#pragma once

#include "Component.h"
#include "platform/os/DialogService.h"

#include <QDialog>
#include <QPushButton>

#include <functional>

/// A key event handler: (sender, key, modifiers); setting key to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
/// A close handler: may refuse the close by setting CanClose to false.
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;

class TForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int w) { resize(w, height()); }
    void SetClientHeight(int h) { resize(width(), h); }
    int Tag() const { return TagOf(this); }
    void SetTag(int tag) { SetTagOf(this, tag); }
    int HelpContext() const { return HelpContextOf(this); }
    void SetHelpContext(int helpContext) { SetHelpContextOf(this, helpContext); }

    /// The window's hint switch: off suppresses tool tips inside it (the current hint still works).
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }

    /// With KeyPreview on, OnKeyDown sees every key pressed in the window before the focused control.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview);

    /// The modal result; setting a non-zero one while the window runs modally ends it.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    /// True while the window runs modally (ShowModal).
    bool IsModal() const { return modal_; }

    /// Runs the window modally through the dialog service and returns its modal result.
    TModalResult ShowModal();
    /// Ends the window: a modal one with mrCancel, any other is closed.
    void Close();

    /// The window's creation step, run once by the derived window's constructor when it has
    /// made its controls (the component library's OnCreate).
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;
    TCloseQueryEvent OnCloseQuery;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    bool showHint_ = true;
    bool keyPreview_ = false;
    bool modal_ = false;
    TModalResult modalResult_ = mrNone;
};

/// A push button with a modal result, Default (Enter) and Cancel (Escape).
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    bool Default() const { return isDefault(); }
    void SetDefault(bool isDefault) { setDefault(isDefault); }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool cancel) { cancel_ = cancel; }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    /// Clicks the button as the user would (runs OnClick, then ends the form with the result).
    void Click();

    TNotifyEvent OnClick;

private:
    void clicked();
    TModalResult modalResult_ = mrNone;
    bool cancel_ = false;
};
