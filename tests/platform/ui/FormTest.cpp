#include "platform/ui/Form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A dialog with OK (Default) and Cancel (Cancel) buttons and an edit to type into.
struct OkCancelForm : TForm {
    OkCancelForm() {
        resize(200, 100);
        Edit1 = new QLineEdit(this);
        Edit1->setGeometry(5, 5, 100, 22);
        OKBtn = new TButton(this);
        OKBtn->setGeometry(5, 40, 60, 25);
        OKBtn->SetModalResult(mrOk);
        OKBtn->SetDefault(true);
        CancelBtn = new TButton(this);
        CancelBtn->setGeometry(70, 40, 60, 25);
        CancelBtn->SetModalResult(mrCancel);
        CancelBtn->SetCancel(true);
    }
    QLineEdit* Edit1;
    TButton* OKBtn;
    TButton* CancelBtn;
};

// Runs the form modally under the recorder, pressing a key in its edit.
TModalResult pressInModalForm(OkCancelForm& form, Qt::Key key) {
    DialogRecorder dialogs;
    dialogs.AnswerModal([&](QDialog&) {
        form.show();
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, key);
        const TModalResult result = form.ModalResult();
        form.hide();
        return result;
    });
    return form.ShowModal();
}

TEST(FormTest, EscapeAndEnterActOnlyThroughCancelAndDefaultButtons) {
    const struct {
        bool withDefault;
        bool withCancel;
        Qt::Key key;
        TModalResult expected;
    } cases[] = {
        {true, true, Qt::Key_Return, mrOk},     {true, true, Qt::Key_Enter, mrOk},
        {true, true, Qt::Key_Escape, mrCancel}, {false, true, Qt::Key_Return, mrNone},
        {true, false, Qt::Key_Escape, mrNone},
    };
    for (const auto& c : cases) {
        OkCancelForm form;
        form.OKBtn->SetDefault(c.withDefault);
        form.CancelBtn->SetCancel(c.withCancel);
        int okClicks = 0;
        form.OKBtn->OnClick = [&](QObject*) { ++okClicks; };
        EXPECT_EQ(pressInModalForm(form, c.key), c.expected) << c.key << " default " << c.withDefault;
        EXPECT_EQ(okClicks, c.expected == mrOk ? 1 : 0);
    }
}

TEST(FormTest, ButtonWithModalResultEndsTheModalWindowAndHandlersRunFirst) {
    OkCancelForm form;
    QStringList order;
    form.CancelBtn->OnClick = [&](QObject* sender) {
        order << "click";
        EXPECT_EQ(sender, form.CancelBtn);
    };
    DialogRecorder dialogs;
    dialogs.AnswerModal([&](QDialog&) {
        EXPECT_TRUE(form.IsModal());
        form.CancelBtn->Click();
        order << "after";
        return form.ModalResult();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(order, (QStringList{"click", "after"}));
    EXPECT_FALSE(form.IsModal());
    EXPECT_FALSE(form.OKBtn->autoDefault()) << "Qt's own default-button rule is off";
}

TEST(FormTest, KeyPreviewSeesKeysBeforeTheFocusedControlAndCanSwallowThem) {
    OkCancelForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.Edit1->setFocus();
    QStringList seen;
    form.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        seen << QKeySequence(key).toString();
        if (key == Qt::Key_X)
            key = 0;
    };
    QTest::keyClicks(form.Edit1, "ax");
    EXPECT_TRUE(seen.isEmpty()) << "without KeyPreview the form sees nothing";
    form.SetKeyPreview(true);
    QTest::keyClicks(form.Edit1, "bx");
    EXPECT_EQ(seen, (QStringList{"B", "X"}));
    EXPECT_EQ(form.Edit1->text(), "axb") << "the swallowed key never reached the edit";
}

// A window that counts the key presses its own event filter is given.
struct CountingForm : OkCancelForm {
    int filtered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++filtered;
        return OkCancelForm::eventFilter(watched, event);
    }
};

TEST(FormTest, KeyPreviewSeesEachKeyOnceAndOnlyTheKeysOfItsOwnWindow) {
    // A key the edit leaves alone goes on to its parent as the same event; a handler that runs a
    // modal window leaves no widget with the focus when it returns.
    OkCancelForm form;
    CountingForm other;
    form.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.Edit1->setFocus();
    form.SetKeyPreview(true);
    other.SetKeyPreview(true);
    int otherSaw = 0;
    other.OnKeyDown = [&](QObject*, int&, Qt::KeyboardModifiers) { ++otherSaw; };
    DialogRecorder dialogs;
    int opened = 0;
    form.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_F12)
            return;
        ++opened;
        OkCancelForm assistant;
        dialogs.AnswerModal([&](QDialog&) {
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            return mrCancel;
        });
        assistant.ShowModal();
    };
    QTest::keyClick(form.Edit1, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(opened, 1) << "one key press, one window";
    QTest::keyClicks(form.Edit1, "ab");
    EXPECT_EQ(form.Edit1->text(), "ab");
    EXPECT_EQ(otherSaw, 0);
    EXPECT_EQ(other.filtered, 0) << "a window's own event filter sees no other window's keys";
}

TEST(FormTest, ModalWindowClosedByItsCloseBoxEndsWithCancel) {
    OkCancelForm form;
    QStringList handlers;
    form.OnCloseQuery = [&](QObject*, bool&) { handlers << "query"; };
    form.OnClose = [&](QObject*, TCloseAction& action) {
        handlers << "close";
        EXPECT_EQ(action, caHide);
    };
    DialogRecorder dialogs;
    dialogs.AnswerModal([&](QDialog&) {
        form.show();
        form.close();
        EXPECT_FALSE(form.isVisible());
        return form.ModalResult();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(handlers, (QStringList{"query", "close"}));
}

TEST(FormTest, TagHelpContextCaptionAndClientSize) {
    TForm form;
    form.SetTag(13);
    form.SetHelpContext(2105);
    form.SetCaption("Contacts");
    form.SetClientWidth(320);
    form.SetClientHeight(200);
    EXPECT_EQ(form.Tag(), 13);
    EXPECT_EQ(form.property("Tag").toInt(), 13) << "published for generic readers";
    EXPECT_EQ(form.HelpContext(), 2105);
    EXPECT_EQ(form.windowTitle(), "Contacts");
    EXPECT_EQ(form.size(), QSize(320, 200));
}

// A window whose destroy handler belongs to its derived part, as every window's own teardown does.
struct TeardownForm : TForm {
    explicit TeardownForm(QStringList& log) : log_(log) {
        OnDestroy = [this](QObject*) { log_ << "destroy handler"; };
    }
    ~TeardownForm() override { log_ << "derived destructor"; }
    QStringList& log_;
};

TEST(FormTest, DestroyHandlerRunsOnlyWhileTheWholeWindowExists) {
    const struct {
        const char* how;
        std::function<void(TeardownForm*)> destroy;
        QStringList expected;
    } cases[] = {
        {"deleteLater",
         [](TeardownForm* form) {
             form->deleteLater();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         {"destroy handler", "derived destructor"}},
        {"closed with caFree",
         [](TeardownForm* form) {
             form->OnClose = [](QObject*, TCloseAction& action) { action = caFree; };
             form->show();
             form->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         {"destroy handler", "derived destructor"}},
        // By the base destructor the derived window is gone: its handler must not run then.
        {"deleted directly", [](TeardownForm* form) { delete form; }, {"derived destructor"}},
    };
    for (const auto& c : cases) {
        QStringList log;
        auto* form = new TeardownForm(log);
        QPointer<TeardownForm> alive = form;
        c.destroy(form);
        EXPECT_TRUE(alive.isNull()) << c.how;
        EXPECT_EQ(log.join(" / ").toStdString(), c.expected.join(" / ").toStdString()) << c.how;
    }
}

} // namespace
