#include "platform/os/DialogService.h"

#include <QDialog>
#include <gtest/gtest.h>

TEST(DialogRecorder, AnswersMessagesFromItsScriptThenWithTheFirstButton) {
    DialogRecorder recorder;
    recorder.AnswerMessage(mrNo);
    EXPECT_EQ(MessageDlg("Delete?", mtConfirmation, Buttons({mbYes, mbNo})), mrNo);
    EXPECT_EQ(MessageDlg("Again?", mtConfirmation, Buttons({mbOK, mbCancel})), mrOk);
    ShowMessage("Done");
    ASSERT_EQ(recorder.Requests().size(), 3u);
    EXPECT_EQ(recorder.Requests()[0].type, mtConfirmation);
    EXPECT_EQ(recorder.MessageTexts(), QStringList({"Delete?", "Again?", "Done"}));
}

TEST(DialogRecorder, CancelsUnscriptedPromptsAndKeepsTheValue) {
    DialogRecorder recorder;
    QString value = "kept";
    EXPECT_FALSE(Dialogs().InputQuery("Input", "Name", value));
    EXPECT_EQ(value, "kept");
    recorder.AnswerInput(QString("typed"));
    EXPECT_TRUE(Dialogs().InputQuery("Input", "Name", value, true));
    EXPECT_EQ(value, "typed");
    EXPECT_TRUE(recorder.Requests()[1].password);
}

TEST(DialogRecorder, RunsModalWindowsThroughItsScript) {
    DialogRecorder recorder;
    QDialog dialog;
    dialog.setWindowTitle("Editor");
    recorder.AnswerModal([](QDialog& d) { return d.windowTitle() == "Editor" ? mrOk : mrAbort; });
    EXPECT_EQ(Dialogs().ShowModal(dialog), mrOk);
    EXPECT_EQ(Dialogs().ShowModal(dialog), mrCancel);
}

TEST(DialogRecorder, RestoresThePreviousServiceWhenDestroyed) {
    DialogService* before = &Dialogs();
    {
        DialogRecorder recorder;
        EXPECT_EQ(&Dialogs(), &recorder);
    }
    EXPECT_EQ(&Dialogs(), before);
}
