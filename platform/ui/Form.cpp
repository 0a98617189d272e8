#include "platform/ui/Form.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>

#include <utility>

// Sees the application's key and tool-tip events before their widgets do and hands a window
// only those of the widgets inside it, so that no window's key preview or hint switch acts on
// another window's controls.
class TWindowEventGate : public QObject {
public:
    TWindowEventGate(QWidget* window, std::function<bool(QWidget*, QEvent*)> handler)
        : window_(window), handler_(std::move(handler)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ToolTip:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        return widget->window() == window_ && handler_(widget, event);
    }

private:
    QWidget* window_;
    std::function<bool(QWidget*, QEvent*)> handler_;
};

template <class QtWindow> TCustomForm<QtWindow>::TCustomForm(QWidget* parent) : QtWindow(parent) {
    this->setWindowFlags(Qt::Window);
    // Tool tips of the whole window and the key preview are seen before the controls get them.
    windowEvents_ = std::make_unique<TWindowEventGate>(
        this, [this](QWidget* widget, QEvent* event) { return windowEvent(widget, event); });
}

template <class QtWindow> TCustomForm<QtWindow>::~TCustomForm() {
    // No OnDestroy here: the derived window is already gone, and its handler would reach into it.
}

template <class QtWindow> void TCustomForm<QtWindow>::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

template <class QtWindow> void TCustomForm<QtWindow>::keyPressEvent(QKeyEvent* event) {
    // The component library ends a window on Escape or Enter only through its Cancel or
    // Default button; QDialog would reject on Escape by itself.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        const bool escape = key == Qt::Key_Escape;
        for (TButton* button : this->template findChildren<TButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->window() != this)
                continue;
            if ((escape && button->Cancel()) || (!escape && button->Default())) {
                button->Click();
                event->accept();
                return;
            }
        }
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
}

template <class QtWindow> void TCustomForm<QtWindow>::showEvent(QShowEvent* event) {
    QtWindow::showEvent(event);
    if (OnShow)
        OnShow(this);
}

template <class QtWindow> void TCustomForm<QtWindow>::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = DefaultCloseAction();
    if (OnClose)
        OnClose(this, action);
    switch (action) {
    case caNone:
        event->ignore();
        return;
    case caMinimize:
        event->ignore();
        this->showMinimized();
        return;
    case caHide:
    case caFree:
        break;
    }
    Closing(action);
    QtWindow::closeEvent(event);
    if (action == caFree && event->isAccepted())
        this->deleteLater();
}

template <class QtWindow> bool TCustomForm<QtWindow>::event(QEvent* event) {
    // A deferred deletion is the last moment the whole window exists; the handler is taken so
    // that it runs once.
    if (event->type() == QEvent::DeferredDelete && OnDestroy)
        std::exchange(OnDestroy, nullptr)(this);
    if (event->type() == QEvent::ToolTip && !showHint_)
        return true;
    return QtWindow::event(event);
}

template <class QtWindow> bool TCustomForm<QtWindow>::windowEvent(QWidget* widget, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        return !showHint_;
    case QEvent::ShortcutOverride: // comes before every key press
    case QEvent::KeyRelease:
        previewedKey_ = nullptr;
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // The preview sees a key press once, at the widget it was sent to. Qt offers a key that a
    // widget leaves alone to its parent, then to that one's parent, as the same event; and a
    // window made while the application's filters run (a handler that opens a modal window)
    // has Qt offer the event to the filters after it once more. Focus cannot tell these apart:
    // a modal window that closes leaves no widget with it.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key == previewedKey_ && previewedAt_ &&
        (widget == previewedAt_ || widget == previewedAt_->parentWidget())) {
        previewedAt_ = widget;
        return false;
    }
    previewedKey_ = key;
    previewedAt_ = widget;
    if (!keyPreview_ || !OnKeyDown)
        return false;
    int code = key->key();
    OnKeyDown(this, code, key->modifiers());
    return code == 0;
}

template class TCustomForm<QDialog>;
template class TCustomForm<QMainWindow>;

TForm::TForm(QWidget* parent) : TCustomForm<QDialog>(parent) {
    setSizeGripEnabled(false);
}

TForm::~TForm() = default;

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && modal_)
        QDialog::done(result);
}

TModalResult TForm::ShowModal() {
    modalResult_ = mrNone;
    modal_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{modal_};
    const TModalResult result = Dialogs().ShowModal(*this);
    return result != mrNone ? result : modalResult_;
}

void TForm::Close() {
    if (modal_)
        SetModalResult(mrCancel);
    else
        close();
}

void TForm::Closing(TCloseAction) {
    if (modal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
}

void TForm::done(int result) {
    // QDialog's close path rejects with 0; a modal window closed by its close box keeps the
    // mrCancel its closing gave it.
    if (result != mrNone || modalResult_ == mrNone)
        modalResult_ = result;
    QDialog::done(modalResult_);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Qt makes every push button of a dialog a default button of its own; Enter must act only
    // through the button marked Default.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &TButton::clicked);
}

void TButton::Click() {
    click();
}

void TButton::clicked() {
    if (OnClick)
        OnClick(this);
    if (modalResult_ != mrNone)
        if (auto* form = qobject_cast<TForm*>(window()))
            form->SetModalResult(modalResult_);
}
