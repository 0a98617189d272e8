// The dialog service: the recorder's scripts, and the real dialogs driven as a user would.
#include "platform/os/DialogService.h"

#include "platform/os/StandardDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

TEST(DialogRecorder, AnswersMessagesFromItsScriptThenWithTheFirstButton) {
    // The recorder answers from its script first (mrNo once). An unscripted message then gets its
    // first button, so mbOK gives mrOk. ShowMessage is recorded too, making three requests in
    // order.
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
    // An unscripted prompt counts as cancelled and leaves value unchanged.
    EXPECT_FALSE(Dialogs().InputQuery("Input", "Name", value));
    EXPECT_EQ(value, "kept");
    recorder.AnswerInput(QString("typed"));
    // A scripted answer replaces value. The final true marks a password prompt, and the recorder
    // keeps that flag.
    EXPECT_TRUE(Dialogs().InputQuery("Input", "Name", value, true));
    EXPECT_EQ(value, "typed");
    EXPECT_TRUE(recorder.Requests()[1].password);
}

TEST(DialogRecorder, RunsModalWindowsThroughItsScript) {
    DialogRecorder recorder;
    QDialog dialog;
    dialog.setWindowTitle("Editor");
    // The modal script is a function of the dialog and is used once. The second ShowModal, with no
    // script left, must return mrCancel.
    recorder.AnswerModal([](QDialog& d) { return d.windowTitle() == "Editor" ? mrOk : mrAbort; });
    EXPECT_EQ(Dialogs().ShowModal(dialog), mrOk);
    EXPECT_EQ(Dialogs().ShowModal(dialog), mrCancel);
}

TEST(DialogRecorder, RestoresThePreviousServiceWhenDestroyed) {
    // A recorder puts itself in as Dialogs() while it lives and restores the previous service when
    // destroyed, so recorders can nest and none outlives its test.
    DialogService* before = &Dialogs();
    {
        DialogRecorder recorder;
        EXPECT_EQ(&Dialogs(), &recorder);
    }
    EXPECT_EQ(&Dialogs(), before);
}

// ---- the standard dialogs, recorded ---------------------------------------------------------

TEST(DialogRecorder, KeepsTheCaptionOfACaptionedMessage) {
    // MessageBox keeps its caption. MessageDlg records an empty caption, leaving the title to be
    // taken from the message's kind.
    DialogRecorder recorder;
    recorder.AnswerMessage(mrNo);
    EXPECT_EQ(
        Dialogs().MessageBox("Run the query?", "Run this query?", mtConfirmation, Buttons({mbYes, mbNo})),
        mrNo);
    MessageDlg("Plain", mtWarning, Buttons({mbOK}));
    ASSERT_EQ(recorder.Requests().size(), 2u);
    EXPECT_EQ(recorder.Requests()[0].caption, "Run this query?");
    EXPECT_EQ(recorder.Requests()[0].type, mtConfirmation);
    EXPECT_TRUE(recorder.Requests()[1].caption.isEmpty()) << "captioned by its kind";
    EXPECT_EQ(recorder.MessageTexts(), QStringList({"Run the query?", "Plain"}));
}

TEST(DialogRecorder, AnswersEditorsDatePromptsAndChoicesOrCancelsThem) {
    DialogRecorder recorder;
    QString text = "first";
    // Unscripted editors, date prompts (including an answer of nullopt) and out-of-range choices
    // all return false and keep the caller's value.
    EXPECT_FALSE(Dialogs().EditText("Fields", "One a line", text)) << "unscripted: cancelled";
    EXPECT_EQ(text, "first");
    recorder.AnswerText(QString("a\nb"));
    EXPECT_TRUE(Dialogs().EditText("Fields", "One a line", text));
    EXPECT_EQ(text, "a\nb");

    QDate date(2024, 2, 29);
    recorder.AnswerDate(std::nullopt);
    EXPECT_FALSE(Dialogs().InputDate("Date", "Note date", date));
    EXPECT_EQ(date, QDate(2024, 2, 29));
    recorder.AnswerDate(QDate(2025, 1, 31));
    EXPECT_TRUE(Dialogs().InputDate("Date", "Note date", date));
    EXPECT_EQ(date, QDate(2025, 1, 31));

    const QStringList items{"Clients", "Suppliers", "Staff"};
    int index = 0;
    recorder.AnswerChoice(2);
    EXPECT_TRUE(Dialogs().ChooseItem("Category", "Pick one", items, index));
    EXPECT_EQ(index, 2);
    // Index 3 lies past the end of a three-item list, so the choice is refused and index keeps 2.
    recorder.AnswerChoice(3); // outside the list
    EXPECT_FALSE(Dialogs().ChooseItem("Category", "Pick one", items, index));
    EXPECT_EQ(index, 2);
    const std::size_t asked = recorder.Requests().size();
    EXPECT_FALSE(Dialogs().ChooseItem("Category", "Pick one", {}, index)) << "an empty list is refused";
    EXPECT_EQ(recorder.Requests().size(), asked) << "and nothing is shown";

    Dialogs().ShowText("Import log", "line 1\nline 2");
    Dialogs().AboutBox("Rosterly", 16, "1.0 (Build 3.7)");
    // The requests so far are: 0 and 1, the two EditText calls; 2 and 3, the InputDate calls; 4
    // and 5, the ChooseItem calls. That makes six, which is asked; the empty-list call added none.
    const auto& requests = recorder.Requests();
    ASSERT_EQ(requests.size(), asked + 2);
    EXPECT_EQ(requests[0].kind, DialogRecorder::TextEditor);
    EXPECT_EQ(requests[0].prompt, "One a line");
    // A request stores the starting text, so the scripted editor shows "first", not its answer.
    EXPECT_EQ(requests[1].text, "first") << "the editor's starting text";
    EXPECT_EQ(requests[2].kind, DialogRecorder::DatePrompt);
    EXPECT_EQ(requests[2].date, QDate(2024, 2, 29));
    EXPECT_EQ(requests[4].kind, DialogRecorder::Choice);
    EXPECT_EQ(requests[4].items, items);
    EXPECT_EQ(requests[4].index, 0);
    EXPECT_EQ(requests[asked].kind, DialogRecorder::TextBox);
    EXPECT_EQ(requests[asked].caption, "Import log");
    EXPECT_EQ(requests[asked + 1].kind, DialogRecorder::About);
    EXPECT_EQ(requests[asked + 1].caption, "Rosterly");
    EXPECT_EQ(requests[asked + 1].text, "1.0 (Build 3.7)");
    // AboutBox's number argument is recorded in the index field.
    EXPECT_EQ(requests[asked + 1].index, 16);
}

// ---- the real dialogs, driven as a user would -----------------------------------------------

namespace {

// Runs `act` on the modal window the next call opens, once it shows.
void whenModalOpens(std::function<void(QWidget*)> act) {
    // The call under test blocks in its own modal event loop, and the timer fires inside that
    // loop. It checks every 20 ms, so whenModalOpens must be called before that call. Once it acts
    // it stops and deletes itself, so act runs once.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // A modal widget can be active before it is shown; waiting for isVisible lets act work on
        // a dialog that is fully set up.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

QPushButton* button(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    // This lookup depends on the service's dialogs naming their button box "ButtonBox".
    return dialog->findChild<QDialogButtonBox*>("ButtonBox")->button(which);
}

} // namespace

TEST(QtDialogService, ACaptionedMessageShowsItsCaptionAndAHugeTextScrollsInTheDetails) {
    QtDialogService service;
    // 100000 lines of 11 characters each make 1,100,000 characters.
    const QString huge = QString("0123456789\n").repeated(100000); // about a megabyte
    QString title, body, details;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        title = box->windowTitle();
        body = box->text();
        details = box->detailedText();
        box->buttons().first()->click();
    });
    EXPECT_EQ(service.MessageBox(huge, "Error [SQL GetEmailList]", mtError, Buttons({mbOK}), 0), mrOk);
    EXPECT_EQ(title, "Error [SQL GetEmailList]");
    // The visible text is cut to about MessageBodyLimit characters, while detailedText must hold
    // the whole text.
    EXPECT_LE(body.size(), MessageBodyLimit + 4);
    EXPECT_TRUE(body.startsWith("0123456789\n0123456789"));
    EXPECT_EQ(details, huge) << "nothing of the text is lost";

    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        title = box->windowTitle();
        body = box->text();
        details = box->detailedText();
        box->buttons().first()->click();
    });
    // With an empty caption the title is taken from the kind ("Warning"), and an empty text gives
    // no details.
    service.MessageBox("", "", mtWarning, Buttons({mbOK}), 0);
    EXPECT_EQ(title, "Warning");
    EXPECT_TRUE(body.isEmpty());
    EXPECT_TRUE(details.isEmpty());
}

TEST(QtDialogService, AShortMessageOrPromptIsWideEnoughForItsWholeTitle) {
    QtDialogService service;
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The 60 pixels allow for the title bar's icon and buttons. The test expects both a short
    // message and a password prompt to be widened to fit their titles.
    const auto titleFits = [&](QWidget* w) {
        // The title bar shows the title beside its icon and buttons: the dialog must be wider
        // than the title's text alone.
        return w->width() > QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + 60;
    };
    bool fits = false;
    int width = 0;
    whenModalOpens([&](QWidget* w) {
        fits = titleFits(w);
        width = w->width();
        qobject_cast<QMessageBox*>(w)->buttons().first()->click();
    });
    service.MessageBox("SELECT 1", "Rosterly", mtCustom, Buttons({mbOK}), 0); // the grid's SQL
    EXPECT_TRUE(fits) << width;

    fits = false;
    QString typed;
    whenModalOpens([&](QWidget* w) {
        fits = titleFits(w);
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        // The final true in the InputQuery call below is expected to give the line edit Password
        // echo.
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText("s3cret");
        qobject_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(service.InputQuery("Change Login Password", "Enter Login Password", typed, true));
    EXPECT_EQ(typed, "s3cret");
    EXPECT_TRUE(fits);
}

TEST(QtDialogService, DetailsOfAMessageShowInItsDetailsNotItsText) {
    QtDialogService service;
    QString body, details;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        body = box->text();
        details = box->detailedText();
        box->buttons().first()->click();
    });
    // The second text must go into the message box's details, not its main text. The recorder
    // keeps it in the details field.
    service.MessageDetails("No mail program answered.", "xdg-open: no method available", mtError,
                           Buttons({mbOK}));
    EXPECT_EQ(body, "No mail program answered.");
    EXPECT_EQ(details, "xdg-open: no method available");

    DialogRecorder recorder;
    Dialogs().MessageDetails("Text", "Said", mtError, Buttons({mbOK}));
    ASSERT_EQ(recorder.Requests().size(), 1u);
    EXPECT_EQ(recorder.Requests()[0].text, "Text");
    EXPECT_EQ(recorder.Requests()[0].details, "Said");
}

TEST(QtDialogService, TheTextBoxIsReadOnlyAndCopiesTheWholeText) {
    QtDialogService service;
    // 20000 lines make the copied text large. Typing into the read-only view must not change it,
    // so Copy must put exactly log on the clipboard.
    const QString log = QString("Record %1 imported\n").repeated(20000) + "Done.";
    bool readOnly = false;
    whenModalOpens([&](QWidget* w) {
        auto* dialog = qobject_cast<TextViewDialog*>(w);
        ASSERT_TRUE(dialog);
        readOnly = dialog->TextView->isReadOnly();
        QTest::keyClicks(dialog->TextView, "typed");
        dialog->CopyButton->click();
        dialog->OkButton->click();
    });
    service.ShowText("Import log", log);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(QApplication::clipboard()->text(), log);
}

TEST(QtDialogService, TheTextEditorReturnsTheEditedTextOrKeepsItWhenCancelled) {
    QtDialogService service;
    QString text = "Name\nPhone";
    whenModalOpens([](QWidget* w) {
        auto* dialog = qobject_cast<TextEditDialog*>(w);
        ASSERT_TRUE(dialog);
        dialog->Editor->moveCursor(QTextCursor::End);
        // Return in the editor must add a line and not press the default OK button. That gives
        // "Name\nPhone\nEmail".
        QTest::keyClick(dialog->Editor, Qt::Key_Return); // a new line, not OK
        QTest::keyClicks(dialog->Editor, "Email");
        button(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(service.EditText("Field list", "One field a line", text));
    EXPECT_EQ(text, "Name\nPhone\nEmail");

    whenModalOpens([](QWidget* w) {
        auto* dialog = qobject_cast<TextEditDialog*>(w);
        dialog->Editor->setPlainText("thrown away");
        button(dialog, QDialogButtonBox::Cancel)->click();
    });
    // Cancel returns false and leaves text as it was, dropping what was typed.
    EXPECT_FALSE(service.EditText("Field list", "", text));
    EXPECT_EQ(text, "Name\nPhone\nEmail");
}

TEST(QtDialogService, TheDatePromptStartsOnTodayForAnInvalidDateAndReturnsThePick) {
    QtDialogService service;
    // A default-constructed QDate is invalid, so the calendar is expected to open on today.
    QDate date;
    QDate shown;
    whenModalOpens([&](QWidget* w) {
        auto* dialog = qobject_cast<DatePromptDialog*>(w);
        ASSERT_TRUE(dialog);
        shown = dialog->Calendar->selectedDate();
        dialog->Calendar->setSelectedDate(QDate(2026, 3, 14));
        button(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(service.InputDate("Notes template", "Date of the note", date));
    EXPECT_EQ(shown, QDate::currentDate());
    EXPECT_EQ(date, QDate(2026, 3, 14));
}

TEST(QtDialogService, AChoiceNeedsAnItemBeforeOkAndAnEmptyListIsRefused) {
    QtDialogService service;
    int index = -1;
    bool okAtFirst = true;
    whenModalOpens([&](QWidget* w) {
        auto* dialog = qobject_cast<ListChoiceDialog*>(w);
        ASSERT_TRUE(dialog);
        // OK starts disabled and is enabled once a row is chosen; row 1 is returned.
        okAtFirst = button(dialog, QDialogButtonBox::Ok)->isEnabled();
        dialog->List->setCurrentRow(1);
        button(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(service.ChooseItem("Category", "Category of the filter", {"Clients", "Suppliers"}, index));
    EXPECT_FALSE(okAtFirst) << "nothing chosen yet";
    EXPECT_EQ(index, 1);

    // An empty list returns false without showing a dialog, so no modal widget is left, and index
    // keeps 1.
    EXPECT_FALSE(service.ChooseItem("Category", "", {}, index)) << "nothing is shown for an empty list";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(index, 1);
}

TEST(QtDialogService, TheAboutBoxShowsTheProgramNameLargeAndItsVersion) {
    QtDialogService service;
    int pointSize = 0;
    QString version;
    whenModalOpens([&](QWidget* w) {
        auto* dialog = qobject_cast<AboutDialog*>(w);
        ASSERT_TRUE(dialog);
        pointSize = dialog->TitleLabel->font().pointSize();
        version = dialog->VersionLabel->text();
        dialog->OkButton->click();
    });
    service.AboutBox("Rosterly", 16, "2.3 (Build 0.41)");
    // The number argument becomes the title's point size, and the version label adds "Version "
    // before the given text.
    EXPECT_EQ(pointSize, 16);
    EXPECT_EQ(version, "Version 2.3 (Build 0.41)");
}
