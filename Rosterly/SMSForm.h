// The SMS compose window: the user picks an SMS profile and writes the text message; the
// editor colours the text in blocks of the profile's longest message and the status bar counts
// the characters. "Send" (modal result OK) hands the text back to the main window, which sends
// it; the profile chosen is remembered as the default for the next message.
#pragma once

#include "REPOSITORY/cvSmartForm.h"
#include "platform/richtext/WPRichText.h"
#include "platform/ui/Controls.h"

#include <memory>

class TFormStorage;
class TRegistryVault;
class TSMSSyntax;
class TStatusBar;

class TsmsSendForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's SMS profiles (dmCR must exist) and puts back its
    /// stored position and size.
    explicit TsmsSendForm(QWidget* owner = nullptr);
    ~TsmsSendForm() override;

    TLabel* ProfileLabel;
    TComboBox* ProfileSelector;
    TLabel* MessageLabel;
    TWPRichText* MessageMemo;
    TMemo* StatusPanel;
    TButton* SendBtn;
    TButton* CancelBtn;
    TButton* HelpBtn;
    TStatusBar* StatusBar1;

    /// The longest message of the chosen profile; 0 until one is chosen.
    int MaxCharacters() const { return FMaxCharacters; }
    /// The colouring of the editor.
    TSMSSyntax* SMSSyntax() const { return FSMSSyntax.get(); }

    void FormCreate(QObject* Sender);
    /// The first activation fills the profile list, selects the stored default profile and
    /// empties the editor; later ones (back from Help) keep what was typed.
    void FormActivate(QObject* Sender);
    void ProfileSelectorChange(QObject* Sender);
    void MessageMemoChange(QObject* Sender);
    void MessageMemoChangeCursorPos(QObject* Sender);
    void FormResize(QObject* Sender);
    void HelpBtnClick(QObject* Sender);
    void CancelBtnClick(QObject* Sender);
    /// Stores the selected profile as "DefaultSMSProfile".
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormDestroy(QObject* Sender);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();
    void updateCounter();

    int FMaxCharacters = 0;
    bool FActivated = false;
    std::unique_ptr<TSMSSyntax> FSMSSyntax;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};
