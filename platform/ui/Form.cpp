#include "Form.h"

#include "Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

TForm::TForm(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window);
    setSizeGripEnabled(false);
    // Tool tips of the whole window and the key preview are seen before the controls get them.
    qApp->installEventFilter(this);
}

TForm::~TForm() {
    qApp->removeEventFilter(this);
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::SetKeyPreview(bool preview) {
    keyPreview_ = preview;
}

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

void TForm::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

void TForm::done(int result) {
    modalResult_ = result;
    QDialog::done(result);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // The component library ends a window on Escape or Enter only through its Cancel or
    // Default button; QDialog would reject on Escape by itself.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        const bool escape = key == Qt::Key_Escape;
        for (TButton* button : findChildren<TButton*>()) {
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

void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (OnShow)
        OnShow(this);
}

void TForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    if (modal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    QDialog::closeEvent(event);
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !showHint_)
        return true;
    return QDialog::event(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType() && OnKeyDown) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this &&
            (widget == QApplication::focusWidget() || !QApplication::focusWidget())) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            int key = keyEvent->key();
            OnKeyDown(this, key, keyEvent->modifiers());
            if (key == 0)
                return true;
        }
    }
    if (!showHint_ && event->type() == QEvent::ToolTip && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return true;
    return QDialog::eventFilter(watched, event);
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
