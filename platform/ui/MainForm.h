// The main-window form: the form semantics every window has (caption, Tag, HelpContext, the
// hint switch, key preview, the OnCloseQuery/OnClose/OnDestroy closing path) on QMainWindow,
// laid out as the component library's main windows are: the menu bar of a main menu, the
// control bars across the top, the client area, and the status bar along the bottom. Its
// position, size and state are kept by a form storage.
#pragma once

#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StatusBar.h"
#include "platform/os/FormStorage.h"

#include <QMainWindow>
#include <QPointer>

class QVBoxLayout;

extern template class TCustomForm<QMainWindow>;

class TMainForm : public TCustomForm<QMainWindow> {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

public:
    explicit TMainForm(QWidget* parent = nullptr);
    /// Stores the window's position once more when a form storage keeps it.
    ~TMainForm() override;

    /// The main menu shown in the window's menu bar (not owned; usually a component of the
    /// window); null shows an empty bar.
    TMainMenu* Menu() const { return menu_.data(); }
    void SetMenu(TMainMenu* menu);

    /// Puts a control bar (or any bar) under the menu bar, below the ones added before; the
    /// window becomes its parent.
    void AddControlBar(QWidget* bar);
    /// The bars added, top to bottom.
    QList<QWidget*> ControlBars() const;

    /// The status bar along the bottom edge (the window becomes its parent); null removes it.
    TStatusBar* StatusBar() const { return statusBar_.data(); }
    void SetStatusBar(TStatusBar* bar);

    /// The client area between the bars, which the derived window fills with its controls.
    QWidget* ClientArea() const { return client_; }

    /// The storage that keeps the window's position, size and state (not owned; usually a
    /// child of the window). Setting it puts back what was stored, or centres the window on its
    /// screen when nothing was; the window is stored again each time it closes and when it goes.
    TFormStorage* FormStorage() const { return storage_.data(); }
    void SetFormStorage(TFormStorage* storage);

    /// Closes the window through its closing path (OnCloseQuery, OnClose).
    void Close() { close(); }

protected:
    /// Stores the window's position and, for the program's main window, ends the program.
    void Closing(TCloseAction action) override;

private:
    QPointer<TMainMenu> menu_;
    QWidget* top_;
    QVBoxLayout* topLayout_;
    QWidget* client_;
    QVBoxLayout* frameLayout_;
    QPointer<TStatusBar> statusBar_;
    QPointer<TFormStorage> storage_;
};
