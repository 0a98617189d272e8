// The component library's application object on top of the running QApplication: the current
// hint and its change event, the help event, idle updates of actions, and a message-processing
// call that holds back user input while a long loop runs on the GUI thread.
#pragma once

#include "platform/ui/Component.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;

/// Something updated on every idle moment (action lists register themselves).
class TIdleClient {
public:
    virtual ~TIdleClient() = default;
    /// Called when the program is idle.
    virtual void IdleUpdate() = 0;
};

class TApplication : public QObject {
    Q_OBJECT
public:
    /// The application object of this process (made on first use; needs a QApplication).
    static TApplication& Instance();

    /// The current hint: the hint of the control under the mouse pointer or of the last
    /// highlighted menu item.
    QString Hint() const { return hint_; }
    /// Sets the current hint; on a change runs OnHint and tells the hint followers.
    void SetHint(const QString& hint);
    /// The hint of a control or menu item, kept in our own table (never the Qt tool tip, which
    /// tool buttons overwrite from their actions).
    static QString HintOf(const QObject* object);
    /// Sets the hint of a control or menu item (the tool tip follows it).
    static void SetHintOf(QObject* object, const QString& hint);

    /// Program-wide switch of tool tips.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }

    /// Runs the help event for a help context; returns its answer (false with no handler).
    bool HelpContext(int helpContext);

    /// Handles pending events but holds back user input (keys, mouse), so that a long loop on
    /// the GUI thread repaints and stays responsive without reentering the user's commands.
    void ProcessMessages();
    /// Runs an idle update now (actions refresh their enabled state).
    void DoIdle();
    /// Registers or removes an idle client (not owned).
    void AddIdleClient(TIdleClient* client);
    void RemoveIdleClient(TIdleClient* client);

    /// True once the program was told to end (here or through the suite's QApplication).
    bool Terminated() const;
    void Terminate();

    /// The program's title.
    QString Title() const;

    /// The program's main window: closing it ends the program (null until one is set).
    QWidget* MainForm() const { return mainForm_.data(); }
    void SetMainForm(QWidget* form) { mainForm_ = form; }

    TNotifyEvent OnHint;
    /// The help event: (command, data, call help) -> handled.
    std::function<bool(int Command, int Data, bool& CallHelp)> OnHelp;
    TNotifyEvent OnIdle;

signals:
    /// The current hint changed (status bars with AutoHint follow it).
    void HintChanged(const QString& hint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TApplication();
    void hovered(QObject* object);
    void menuHovered(QAction* item);

    QString hint_;
    bool showHint_ = true;
    bool terminated_ = false;
    bool inIdle_ = false;
    std::vector<TIdleClient*> idleClients_;
    QPointer<QWidget> mainForm_;
};

/// The application object (the component library's global Application).
inline TApplication& Application() {
    return TApplication::Instance();
}
