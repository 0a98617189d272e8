// The form base of the component library: caption, client size, Tag, HelpContext, ShowHint,
// KeyPreview and the closing path shared by every window, with Escape and Enter acting only
// through a Cancel or Default button; TForm puts it on QDialog with a modal result. Buttons
// carry a modal result.
#pragma once

#include "platform/ui/Component.h"
#include "platform/os/DialogService.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

class QKeyEvent;
class TWindowEventGate;

/// A key event handler: (sender, key, modifiers); setting key to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
/// A close handler: may refuse the close by setting CanClose to false.
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;

/// What happens to a window that closes: nothing (the close is refused), hidden, freed, or
/// minimised instead.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
/// The close handler that runs once a close was agreed: may change the close action.
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;

/// What every window of the component library has, on top of a Qt window class (QDialog for
/// TForm, QMainWindow for TMainForm): caption, client size, Tag, HelpContext, the hint switch,
/// key preview, Escape and Enter acting through the Cancel and Default buttons, and the closing
/// path: OnCloseQuery may refuse, OnClose picks the close action, OnDestroy runs when it goes.
template <class QtWindow> class TCustomForm : public QtWindow {
public:
    explicit TCustomForm(QWidget* parent = nullptr);
    ~TCustomForm() override;

    QString Caption() const { return this->windowTitle(); }
    void SetCaption(const QString& caption) { this->setWindowTitle(caption); }
    int ClientWidth() const { return this->width(); }
    int ClientHeight() const { return this->height(); }
    void SetClientWidth(int w) { this->resize(w, this->height()); }
    void SetClientHeight(int h) { this->resize(this->width(), h); }
    int Tag() const { return TagOf(this); }
    void SetTag(int tag) { SetTagOf(this, tag); }
    int HelpContext() const { return HelpContextOf(this); }
    void SetHelpContext(int helpContext) { SetHelpContextOf(this, helpContext); }

    /// The window's hint switch: off suppresses tool tips inside it (the current hint still works).
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }

    /// With KeyPreview on, OnKeyDown sees every key pressed in the window before the focused control.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview) { keyPreview_ = preview; }

    /// The window's creation step, run once by the derived window's constructor when it has
    /// made its controls (the component library's OnCreate).
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    /// Runs once when the window's deferred deletion comes (a close with caFree, deleteLater),
    /// while the whole window still exists. A window deleted directly is taken apart from its
    /// derived part down, so the base cannot run the handler then: such a window's own
    /// destructor does its teardown.
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

protected:
    /// The close action a window starts with before OnClose sees it.
    virtual TCloseAction DefaultCloseAction() const { return caHide; }
    /// Runs once a close was agreed with `action` hiding or freeing the window, before it hides.
    virtual void Closing(TCloseAction action) { (void)action; }

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class TWindowEventGate;
    /// A key or tool-tip event of a widget inside this window, before the widget sees it; true
    /// swallows it.
    bool windowEvent(QWidget* widget, QEvent* event);

    bool showHint_ = true;
    bool keyPreview_ = false;
    std::unique_ptr<TWindowEventGate> windowEvents_;
    // The key press last previewed and the widget that last had it offered.
    const QKeyEvent* previewedKey_ = nullptr;
    QPointer<QWidget> previewedAt_;
};

extern template class TCustomForm<QDialog>;

/// The form of dialogs and plain windows, on QDialog, with a modal result.
class TForm : public TCustomForm<QDialog> {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    /// The modal result; setting a non-zero one while the window runs modally ends it.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    /// True while the window runs modally (ShowModal).
    bool IsModal() const { return modal_; }

    /// Runs the window modally through the dialog service and returns its modal result.
    TModalResult ShowModal();
    /// Ends the window: a modal one with mrCancel, any other is closed.
    void Close();

protected:
    void Closing(TCloseAction action) override;
    void done(int result) override;

private:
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
