// The help assistant opened from the main window by Ctrl+Shift+F12 over a control: one window
// per key press, gone for good when it is closed, whichever way it closes and wherever the
// pointer has gone meanwhile.
#include "Rosterly/HelpAssistForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "tests/support/SampleMainWindow.h"

#include "platform/os/DialogService.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class HelpAssistant : public corvane::test::SampleMainWindow {
protected:
    void SetUp() override {
        SampleMainWindow::SetUp();
        if (HasFatalFailure())
            return;
        QApplication::setActiveWindow(form.get());
        dialogs.Clear();
    }
};

TEST_F(HelpAssistant, OneKeyPressOpensItOnceAndItStaysClosedHoweverItCloses) {
    // Closed by Escape, by OK and by Cancel, the last two after the pointer left the control
    // (no hint is current then).
    struct Case {
        const char* name;
        bool pointerLeaves;
        std::function<void(THelpAssistFrm&)> close;
    };
    const QList<Case> cases = {
        {"Escape", false, [](THelpAssistFrm& w) { QTest::keyClick(w.CommentEdit, Qt::Key_Escape); }},
        {"OK", true, [](THelpAssistFrm& w) { w.OKBtn->Click(); }},
        {"Cancel", true, [](THelpAssistFrm& w) { w.CancelBtn->Click(); }},
    };
    TcvDBEdit* surname = form->SurnameEdit;
    surname->setFocus();
    for (const Case& c : cases) {
        dialogs.Clear();
        int opened = 0;
        const auto answer = [&](QDialog& dialog) {
            auto* assistant = qobject_cast<THelpAssistFrm*>(&dialog);
            EXPECT_NE(assistant, nullptr) << c.name;
            if (!assistant)
                return mrCancel;
            ++opened;
            assistant->show();
            assistant->CommentEdit->setFocus();
            if (c.pointerLeaves)
                Application().SetHint(QString());
            c.close(*assistant);
            const TModalResult result = assistant->ModalResult();
            assistant->hide();
            // The assistant leaves no control with the focus behind it.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            return result;
        };
        // A second answer stands ready for a window that must not come.
        dialogs.AnswerModal(answer);
        dialogs.AnswerModal(answer);
        // The current hint of a control under the pointer: its long part, after the bar.
        Application().SetHint(TApplication::HintOf(surname).section(QLatin1Char('|'), 1));
        ASSERT_TRUE(Application().Hint().contains(QLatin1Char('='))) << Application().Hint().toStdString();
        QTest::keyClick(surname, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty())
            << c.name << ": " << dialogs.MessageTexts().join("\n").toStdString();
        EXPECT_TRUE(HelpAssistFrm.isNull());
        surname->setFocus();
    }
}

} // namespace
