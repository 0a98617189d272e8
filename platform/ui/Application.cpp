#include "platform/ui/Application.h"

#include "platform/os/Application.h"
#include "platform/os/ExceptionHub.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
const char* const hintProperty = "cvHint";
const char* const hintFollowedProperty = "cvHintFollowed";
} // namespace

TApplication& TApplication::Instance() {
    static TApplication* instance = new TApplication;
    return *instance;
}

TApplication::TApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
        // The component library updates actions when the message queue runs empty.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TApplication::DoIdle);
    }
}

void TApplication::SetHint(const QString& hint) {
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        OnHint(this);
    emit HintChanged(hint_);
}

QString TApplication::HintOf(const QObject* object) {
    return object ? object->property(hintProperty).toString() : QString();
}

void TApplication::SetHintOf(QObject* object, const QString& hint) {
    if (!object)
        return;
    object->setProperty(hintProperty, hint);
    // The application object must exist before the first hint can be shown: it watches the
    // pointer. A menu item's hint becomes the current hint when the item is highlighted.
    TApplication& app = Instance();
    if (auto* item = qobject_cast<QAction*>(object); item && !item->property(hintFollowedProperty).toBool()) {
        item->setProperty(hintFollowedProperty, true);
        connect(item, &QAction::hovered, &app, [&app, item] { app.menuHovered(item); });
    }
    // The tool tip shows the short hint: the text before a "|".
    // Hints are plain text: one that looks like markup is shown as it stands.
    QString shortHint = hint.section(QLatin1Char('|'), 0, 0);
    if (Qt::mightBeRichText(shortHint))
        shortHint = QStringLiteral("<p style='white-space:pre'>") + shortHint.toHtmlEscaped() +
                    QStringLiteral("</p>");
    if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setToolTip(shortHint);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setToolTip(shortHint);
}

bool TApplication::HelpContext(int helpContext) {
    bool callHelp = true;
    if (OnHelp)
        return OnHelp(1 /* HELP_CONTEXT */, helpContext, callHelp);
    return false;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::DoIdle() {
    if (inIdle_)
        return;
    inIdle_ = true;
    // Idle time is announced by the event dispatcher, outside any event delivery: failures of an
    // update are fed to the exception event here, never let into Qt's loop.
    const std::vector<TIdleClient*> clients = idleClients_;
    for (TIdleClient* client : clients)
        if (std::find(idleClients_.begin(), idleClients_.end(), client) != idleClients_.end())
            GuardedCall([client] { client->IdleUpdate(); }, this);
    if (OnIdle)
        GuardedCall([this] { OnIdle(this); }, this);
    inIdle_ = false;
}

void TApplication::AddIdleClient(TIdleClient* client) {
    if (client && std::find(idleClients_.begin(), idleClients_.end(), client) == idleClients_.end())
        idleClients_.push_back(client);
}

void TApplication::RemoveIdleClient(TIdleClient* client) {
    idleClients_.erase(std::remove(idleClients_.begin(), idleClients_.end(), client), idleClients_.end());
}

void TApplication::Terminate() {
    terminated_ = true;
    if (TcvApplication* app = TcvApplication::Instance())
        app->Terminate();
    else
        QCoreApplication::quit();
}

bool TApplication::Terminated() const {
    return terminated_ || ApplicationTerminated();
}

QString TApplication::Title() const {
    return QCoreApplication::applicationName();
}

void TApplication::hovered(QObject* object) {
    // The component library's rule: the hint of the control under the pointer, empty when it
    // has none; the long part after "|" when there is one.
    const QString hint = HintOf(object);
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    SetHint(bar >= 0 ? hint.mid(bar + 1) : hint);
}

void TApplication::menuHovered(QAction* item) {
    hovered(item);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        if (watched->isWidgetType())
            hovered(watched);
        break;
    case QEvent::ToolTip:
        if (!showHint_)
            return true;
        break;
    case QEvent::KeyPress:
        // F1 raises the help event once, for the focused control (a key press travels up the
        // parents, so only the widget with the focus counts).
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 && OnHelp && watched->isWidgetType() &&
            (watched == QApplication::focusWidget() ||
             (!QApplication::focusWidget() && static_cast<QWidget*>(watched)->isWindow()))) {
            HelpContext(HelpContextOf(watched));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
