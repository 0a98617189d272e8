/*
 * Builds tool tips and status-bar text for a form's controls and menu items from two datasets. The
 * contexts dataset maps a help context ID to a HelpID and a HintID, and the hints dataset holds
 * the ShortHint and LongHint for each HintID. AttachWindowHelp fills in every hint and hooks up
 * the status bar and the key handler. Ctrl+Shift+F12 reads the context from the application hint,
 * makes sure a context row exists, opens the assistant and then refreshes the hints. AppEventsHelp
 * also parses the application hint and opens the linked document. All lookups move the shared
 * contexts_ cursor through Locate.
 */
#include "Rosterly/HelpHintService.h"

#include "Rosterly/HelpAssistForm.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSet.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/EditActions.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <memory>

namespace {

// ControlHint compares the document text with this. A helpId of 0 or 13 both give "13", so neither
// gets the F1 suffix.
const QString noDocument = QStringLiteral("13");
// Used as the long hint when there is no context row or no hint row. StatusBarHint then shows the
// whole hint unchanged.
const QString longHintPlaceholder = QStringLiteral("<LongHint>");
// The kinds that hold other controls and get no hint of their own.
const QString containerKinds =
    QStringLiteral("TScrollBox;TToolBar;TControlBar;TPanel;TTabSheet;TTabControl;TPageControl;TStatusBar");

// The context number in front of the first "=" of a hint; raises EConvertError without one.
int contextOfHint(const QString& hint) {
    // With "42 =Saves" the text before "=" trims to "42". Without "=", left(-1) returns the whole
    // hint, so the error message quotes all of it.
    const qsizetype equals = hint.indexOf(QLatin1Char('='));
    bool ok = false;
    const int context = equals >= 0 ? hint.left(equals).trimmed().toInt(&ok) : 0;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(hint.left(equals)));
    return context;
}

// The action linked to a control or menu item, whose help context then counts.
TAction* linkedAction(QObject* component) {
    // Only tool buttons and menu items can carry an action, so every other component keeps its own
    // help context.
    if (auto* button = qobject_cast<TToolButton*>(component))
        return button->Action();
    if (auto* item = qobject_cast<TMenuItem*>(component))
        return item->Action();
    return nullptr;
}

} // namespace

THelpHintService::THelpHintService(TDataSet& contexts, TDataSet& hints,
                                   std::function<void(int HelpID)> callHelpDoc)
    : contexts_(contexts), hints_(hints), callHelpDoc_(std::move(callHelpDoc)) {}

// All outputs are reset first. found becomes true once the context row exists, even if HintID is
// null or matches no hint row; the placeholder stays in that case.
QString THelpHintService::longHintOf(int Context, QString* shortHint, int* helpId, bool* found) {
    *shortHint = QString();
    *helpId = 0;
    *found = false;
    QString longHint = longHintPlaceholder;
    if (!contexts_.Locate(QStringLiteral("ID"), Context))
        return longHint;
    *found = true;
    *helpId = int(contexts_.FieldByName(QStringLiteral("HelpID"))->AsInteger());
    const QVariant hintId = contexts_.FieldByName(QStringLiteral("HintID"))->Value();
    if (!hintId.isNull() && hints_.Locate(QStringLiteral("ID"), hintId)) {
        longHint = hints_.FieldByName(QStringLiteral("LongHint"))->AsString();
        *shortHint = hints_.FieldByName(QStringLiteral("ShortHint"))->AsString();
    }
    return longHint;
}

QString THelpHintService::ControlHint(int Context) {
    QString shortHint;
    int helpId = 0;
    bool found = false;
    const QString longHint = longHintOf(Context, &shortHint, &helpId, &found);
    const QString document = helpId > 0 ? QString::number(helpId) : noDocument;
    // Context 42, short "Save", long "Writes file" and helpId 7 give "Save|42=Writes file [F1 for
    // Help]".
    QString hint = shortHint + QLatin1Char('|') + QString::number(Context) + QLatin1Char('=') + longHint;
    if (document != noDocument)
        hint += QStringLiteral(" [F1 for Help]");
    return hint;
}

QString THelpHintService::MenuItemHint(int Context) {
    QString shortHint;
    int helpId = 0;
    bool found = false;
    const QString longHint = longHintOf(Context, &shortHint, &helpId, &found);
    // Unlike ControlHint, an unknown context gives an empty hint rather than one holding the
    // placeholder.
    if (!found)
        return QString();
    return shortHint + QLatin1Char('|') + QString::number(Context) + QLatin1Char('=') + longHint;
}

void THelpHintService::UpdateFormHints(QWidget* Form) {
    if (!Form)
        return;
    QString current;
    try {
        for (QObject* component : Form->findChildren<QObject*>()) {
            // Only components owned directly by the form are handled, and windows among them are
            // skipped.
            if (OwnerOf(component) != Form)
                continue;
            current = component->objectName();
            if (auto* item = qobject_cast<TMenuItem*>(component)) {
                // The hint is cleared before the lookup, so a lookup that throws leaves no stale
                // hint.
                item->SetHint(QString());
                int context = item->HelpContext();
                if (TAction* action = linkedAction(item))
                    context = action->HelpContext();
                item->SetHint(MenuItemHint(context));
            } else if (component->isWidgetType()) {
                auto* control = static_cast<QWidget*>(component);
                if (control->isWindow())
                    continue;
                TApplication::SetHintOf(control, QString());
                int context = HelpContextOf(control);
                if (TAction* action = linkedAction(control))
                    context = action->HelpContext();
                // A container kind, or a context of 0 or less, keeps the cleared empty hint.
                if (context > 0 && !containerKinds.split(QLatin1Char(';')).contains(ExactClassName(control)))
                    TApplication::SetHintOf(control, ControlHint(context));
            }
        }
    } catch (...) {
        // The first exception ends the loop for the remaining components, and the log names the
        // component being handled.
        Applog->Add(QStringLiteral("UpdateFormHints"),
                    ExceptionMessage(std::current_exception()) + " [Component: " + current + "]");
    }
}

void THelpHintService::StatusBarHint(QObject* Sender) {
    auto* bar = qobject_cast<TStatusBar*>(Sender);
    if (!bar || bar->Panels().Count() == 0)
        return;
    const QString hint = Application().Hint();
    const qsizetype equals = hint.indexOf(QLatin1Char('='));
    // Without "=" the panel is cleared. A real long hint shows at most 100 characters after "="; a
    // placeholder hint is shown whole.
    if (equals < 0)
        bar->Panels()[0]->SetText(QString());
    else if (!hint.contains(longHintPlaceholder))
        bar->Panels()[0]->SetText(hint.mid(equals + 1, 100));
    else
        bar->Panels()[0]->SetText(hint);
}

void THelpHintService::FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    // Extra modifiers such as Alt do not block the shortcut.
    if (Key != Qt::Key_F12 || !(Shift & Qt::ControlModifier) || !(Shift & Qt::ShiftModifier))
        return;
    // An invalid number reaches the program's error handling; nothing is added then.
    const int context = contextOfHint(Application().Hint());
    // A missing context gets an ID-only row, so the assistant has a row to edit.
    if (!contexts_.Locate(QStringLiteral("ID"), context)) {
        contexts_.Insert();
        contexts_.FieldByName(QStringLiteral("ID"))->SetAsInteger(context);
        contexts_.Post();
    }
    std::unique_ptr<THelpAssistFrm> assistant = std::make_unique<THelpAssistFrm>();
    HelpAssistFrm = assistant.get();
    // Clear is declared after assistant, so it is destroyed first. The global is reset before the
    // dialog is freed, even when ShowModal throws.
    struct Clear {
        ~Clear() { HelpAssistFrm = nullptr; }
    } clear;
    assistant->ShowModal();
    // Hints are rebuilt after the assistant closes so that its edits show.
    if (auto* window = qobject_cast<QWidget*>(Sender))
        UpdateFormHints(window);
}

void THelpHintService::AttachWindowHelp(TForm* Form, TStatusBar* StatusBar) {
    UpdateFormHints(Form);
    if (StatusBar)
        StatusBar->OnHint = [](QObject* sender) { StatusBarHint(sender); };
    // The lambda keeps this, so the service must outlive the form.
    Form->OnKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        FormKeyDown(sender, key, shift);
    };
}

// This always returns true with CallHelp false. Any parse or lookup failure simply opens nothing,
// and a helpId of 13 or of 0 or less is never passed on.
bool THelpHintService::AppEventsHelp(int, int, bool& CallHelp) {
    CallHelp = false;
    int helpId = 0;
    try {
        const int context = contextOfHint(Application().Hint());
        if (contexts_.Locate(QStringLiteral("ID"), context))
            helpId = int(contexts_.FieldByName(QStringLiteral("HelpID"))->AsInteger());
    } catch (...) {
        return true; // no number, no row or a database error: nothing opens
    }
    if (helpId > 0 && helpId != 13)
        callHelpDoc_(helpId);
    return true;
}
