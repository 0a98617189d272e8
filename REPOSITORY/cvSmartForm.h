// The common ancestor of Rosterly's windows: the system's menu font, hints switched on or off
// program-wide, and the size rules for status bars, tool bars, combo boxes and control bars,
// applied when the window is created and again when the system's display settings change.
#pragma once

#include "platform/ui/Form.h"
#include "platform/ui/MainForm.h"

#include <optional>

/// The control kinds that get a size rule; each is "ct" + the exact class name of the kind.
enum TCompType {
    ctNone,
    ctTStatusBar,
    ctTToolBar,
    ctTComboBox,
    ctTControlBar,
    ctTcvDBComboBox,
    ctTLMDComboBox,
    ctTLMDRichFontComboBox,
    ctTWPComboBox,
    ctTLMDEdit
};

/// Program-wide hint setting every smart window applies to itself when it is created
/// (false when the program starts).
extern bool GShowHint;

/// The smart form's behaviour on a form base: TForm for dialogs and plain windows, TMainForm
/// for the main window.
template <class FormBase> class TcvSmartFrmOf : public FormBase {
public:
    /// The base window: caption "Corvane Smart Form", button-face colour, its creation handler
    /// bound to FormCreate. A derived window calls DoCreate() once its controls exist; a derived
    /// window with a creation handler of its own calls FormCreate first in it.
    explicit TcvSmartFrmOf(QWidget* parent = nullptr);

    /// Pixels added above and below a status bar's text and on both sides of a tool bar's contents.
    int TextBorder() const { return textBorder_; }
    void SetTextBorder(int border) { textBorder_ = border; }
    /// Flat look given to the extended combo boxes.
    bool ComboFlat() const { return comboFlat_; }
    void SetComboFlat(bool flat) { comboFlat_ = flat; }

    /// The creation step: borders, hint switch, menu font, formatting, control-bar handlers,
    /// key preview.
    void FormCreate(QObject* Sender);

    static void SetGlobalShowHint(bool Show) { GShowHint = Show; }
    static bool GetGlobalShowHint() { return GShowHint; }

    /// Applies the size rules to the whole window.
    void FormatFormControls();
    /// Applies the size rules to `container` and every windowed control inside it, children first.
    void FormatControls(QWidget* container);
    /// A control bar's can-resize handler: formats the bar again and always allows the resize.
    void ControlBarCanResize(QObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
    /// Gives every control bar the window owns the can-resize handler.
    void ConnectEventHandlers();
    /// The kind whose name is "ct" + className; nothing for a class without a rule.
    static std::optional<TCompType> ComponentOrd(const QString& className);
    /// Gives the window the system's menu font (a plain font of its height and face).
    void SetFormFont();
    /// The system's display settings changed: menu font and formatting again.
    void MyOnWinIniChange();

protected:
    bool event(QEvent* event) override;

private:
    void toolBarPanelRule(QWidget* control, bool oneHigher);
    int comboWidth(int maxLength) const;

    int textBorder_ = 3;
    bool comboFlat_ = false;
    bool reformatting_ = false;
};

extern template class TcvSmartFrmOf<TForm>;
extern template class TcvSmartFrmOf<TMainForm>;

/// The smart form of dialogs and plain windows.
class TcvSmartFrm : public TcvSmartFrmOf<TForm> {
    Q_OBJECT
    Q_PROPERTY(int TextBorder READ TextBorder WRITE SetTextBorder)
    Q_PROPERTY(bool ComboFlat READ ComboFlat WRITE SetComboFlat)

public:
    explicit TcvSmartFrm(QWidget* parent = nullptr) : TcvSmartFrmOf<TForm>(parent) {}
};

/// The smart form of a main window (menu bar, control bars, client area, status bar).
class TcvSmartMainFrm : public TcvSmartFrmOf<TMainForm> {
    Q_OBJECT
    Q_PROPERTY(int TextBorder READ TextBorder WRITE SetTextBorder)
    Q_PROPERTY(bool ComboFlat READ ComboFlat WRITE SetComboFlat)

public:
    explicit TcvSmartMainFrm(QWidget* parent = nullptr) : TcvSmartFrmOf<TMainForm>(parent) {}
};
