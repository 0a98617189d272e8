// The hints and help of Rosterly's windows, read from the help tables: each control's and menu
// item's hint built from its help context's row, the status bar's hint text, the help assistant
// on Ctrl+Shift+F12 and the help document of the current hint's context on F1.
#pragma once

#include <QString>
#include <Qt>

#include <functional>

class QObject;
class QWidget;
class TDataSet;
class TForm;
class TStatusBar;

class THelpHintService {
public:
    /// `contexts` is the help context table, `hints` the hint table; `callHelpDoc` shows a help
    /// document (the data module's CallHelpDoc).
    THelpHintService(TDataSet& contexts, TDataSet& hints, std::function<void(int HelpID)> callHelpDoc);

    /// Rebuilds the hint of every control and menu item the window owns from the help tables.
    void UpdateFormHints(QWidget* Form);
    /// The hint text of a control with help context `Context`: "Short|N=Long", plus
    /// " [F1 for Help]" when the context names a document.
    QString ControlHint(int Context);
    /// The hint text of a menu item with help context `Context`; empty without a context row.
    QString MenuItemHint(int Context);
    /// A status bar's hint handler: shows the current hint's text after the "=" in panel 0.
    static void StatusBarHint(QObject* Sender);
    /// The windows' key handler: Ctrl+Shift+F12 opens the help assistant on the current hint's
    /// context.
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    /// What every Rosterly window has from the help tables: the hints of its controls, the
    /// status bar's hint handler (when it has a bar) and the help assistant's key.
    void AttachWindowHelp(TForm* Form, TStatusBar* StatusBar);
    /// The program's help handler (F1): opens the document of the current hint's context.
    bool AppEventsHelp(int Command, int Data, bool& CallHelp);

private:
    QString longHintOf(int Context, QString* shortHint, int* helpId, bool* found);

    TDataSet& contexts_;
    TDataSet& hints_;
    std::function<void(int HelpID)> callHelpDoc_;
};
