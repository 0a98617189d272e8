// The SMS compose window on this machine's own installation with its shipped SMS profiles:
// the profile list and the stored default, Send only for text that is more than blanks, the
// character counter and the colouring by the profile's maximum, a typed message kept after
// Help, and the default profile stored on Cancel.
#include "Rosterly/SMSForm.h"

#include "Library/cvWPToolsSyntax.h"
#include "Rosterly/CRDataModule.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBar.h"

#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ComposeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        dmCR = dm.get();
        dm->OpenAllDatasets();
    }
    void TearDown() override {
        form.reset();
        dm.reset();
    }
    void open() {
        form = std::make_unique<TsmsSendForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Picks a profile as the user does.
    void pick(const QString& name) {
        const int index = int(form->ProfileSelector->Items().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        form->ProfileSelector->SetItemIndex(index);
        form->ProfileSelectorChange(form->ProfileSelector);
    }
    void type(const QString& text) {
        form->MessageMemo->setFocus();
        QTest::keyClicks(form->MessageMemo, text);
    }
    QString counter() const { return form->StatusBar1->Panels()[1]->Text(); }
    QString stored(const QString& ident) {
        return dm->cvReg_CU->ReadValue("Default", ident, QString("<none>")).toString();
    }

    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TsmsSendForm> form;
};

TEST_F(ComposeWindow, ListsTheProfilesInTableOrderWithTheStoredDefaultChosen) {
    dm->cvReg_CU->WriteValue("Default", "DefaultSMSProfile", QString("Unicode SMS"));
    open();
    EXPECT_EQ(form->Caption(), "Corvane SMS");
    EXPECT_EQ(form->ProfileSelector->Items(),
              QStringList({"Long messages", "Office gateway", "Standard SMS", "Unicode SMS"}));
    EXPECT_EQ(form->ProfileSelector->Text(), "Unicode SMS");
    EXPECT_EQ(form->MaxCharacters(), 70) << "the default profile's maximum applies at once";
    EXPECT_EQ(form->SMSSyntax()->SMSSize(), 70);
    EXPECT_EQ(counter(), " Chars: 0/0 [70]");
    EXPECT_EQ(form->MessageMemo->Text(), "");
    EXPECT_EQ(QApplication::focusWidget(), form->MessageMemo);

    pick("Office gateway");
    EXPECT_EQ(form->SMSSyntax()->SMSSize(), 459);
    EXPECT_EQ(counter(), " Chars: 0/0 [459]");
}

TEST_F(ComposeWindow, WithoutAStoredDefaultNoProfileIsChosenAndTheMaximumIsZero) {
    dm->cvReg_CU->WriteValue("Default", "DefaultSMSProfile", QString("A profile since deleted"));
    open();
    EXPECT_EQ(form->ProfileSelector->ItemIndex(), -1);
    EXPECT_EQ(form->MaxCharacters(), 0);
    EXPECT_EQ(counter(), " Chars: 0/0 [0]");
}

TEST_F(ComposeWindow, SendIsEnabledOnlyForTextThatIsMoreThanBlanks) {
    open();
    EXPECT_FALSE(form->SendBtn->isEnabled());
    const struct {
        QString text;
        bool send;
    } cases[] = {{"", false},   {"   ", false}, {"\n\n  \n", false},
                 {"\t", false}, {" a ", true},  {"Hi", true}};
    for (const auto& c : cases) {
        form->MessageMemo->Clear();
        form->MessageMemo->insertPlainText(c.text); // as pasted
        EXPECT_EQ(form->SendBtn->isEnabled(), c.send) << c.text.toStdString();
    }
}

TEST_F(ComposeWindow, CountsTheCaretAndTheCharactersWithALineBreakAsOne) {
    open();
    pick("Standard SMS");
    type("Hello");
    EXPECT_EQ(counter(), " Chars: 5/5 [160]");
    QTest::keyClick(form->MessageMemo, Qt::Key_Return);
    type("you");
    EXPECT_EQ(counter(), " Chars: 9/9 [160]");
    QTest::keyClick(form->MessageMemo, Qt::Key_Home);
    EXPECT_EQ(counter(), " Chars: 6/9 [160]");
    EXPECT_EQ(form->MessageMemo->Text(), "Hello\r\nyou");
}

// The message is typed, not laid out on paper: no page margin pushes it away from the top left,
// and a long line wraps at the editor's width, at the first opening and after a resize.
TEST_F(ComposeWindow, TheMessageStartsAtTheTopLeftAndWrapsAtTheEditorsWidth) {
    open();
    type("Hello Ann, your order 4711 is ready for pick-up at the Long Street office. Open until 5 pm "
         "today and 9-12 on Saturday.");
    for (const QSize size : {QSize(388, 374), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        QApplication::processEvents();
        const QTextDocument* doc = form->MessageMemo->document();
        const QTextFrameFormat frame = doc->rootFrame()->frameFormat();
        EXPECT_EQ(frame.leftMargin(), 0);
        EXPECT_EQ(frame.topMargin(), 0);
        EXPECT_EQ(doc->textWidth(), form->MessageMemo->viewport()->width());
        EXPECT_FALSE(form->MessageMemo->horizontalScrollBar()->isVisible());
        const QRect first = form->MessageMemo->cursorRect(QTextCursor(doc->firstBlock()));
        EXPECT_LT(first.left(), 12);
        EXPECT_LT(first.top(), 12);
    }
}

TEST_F(ComposeWindow, ComingBackFromHelpKeepsTheTypedMessageAndTheProfile) {
    dm->cvReg_CU->WriteValue("Default", "DefaultSMSProfile", QString("Standard SMS"));
    open();
    pick("Long messages");
    type("Meeting moved to 3 pm");
    int shownHelp = 0;
    dm->ShowHelpDocument = [&](int id) {
        shownHelp = id;
        // The help window is modal: the compose window loses and then gets back the focus.
        QWidget help;
        help.show();
        help.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&help));
    };
    form->HelpBtn->click();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(shownHelp, 76);
    EXPECT_EQ(form->MessageMemo->Text(), "Meeting moved to 3 pm");
    EXPECT_EQ(form->ProfileSelector->Text(), "Long messages");
    EXPECT_TRUE(form->SendBtn->isEnabled());
}

TEST_F(ComposeWindow, CancelStoresTheChosenProfileAsTheDefault) {
    open();
    pick("Office gateway");
    type("Not sent");
    form->CancelBtn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored("DefaultSMSProfile"), "Office gateway");
}

TEST_F(ComposeWindow, TheControlsCarryTheirHintsFromTheHelpTables) {
    open();
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->ProfileSelector, form->MessageMemo, form->StatusPanel, form->SendBtn, form->CancelBtn})
        EXPECT_FALSE(TApplication::HintOf(control).isEmpty()) << control->objectName().toStdString();
    EXPECT_TRUE(TApplication::HintOf(form->SendBtn).startsWith("Send|"))
        << TApplication::HintOf(form->SendBtn).toStdString();
}

} // namespace
