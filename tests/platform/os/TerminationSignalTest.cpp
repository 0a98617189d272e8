// SIGTERM closes the modal windows and then the registered window through their close paths,
// inside this very process; a window that refuses goes to the fallback and is closed anyway.
#include "platform/os/TerminationSignal.h"

#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A window that counts its close requests and refuses them while told to.
class CloseCounter : public QWidget {
public:
    int closeRequests = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

// A modal window that, while it holds an edit that cannot be posted, answers every close with
// a message box of its own and stays (as an editor whose record fails its test does).
class StubbornDialog : public QDialog {
public:
    bool pendingEdit = true;
    int boxes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!pendingEdit) {
            QDialog::closeEvent(event);
            return;
        }
        ++boxes;
        QMessageBox box(QMessageBox::Warning, "Filter", "The filter cannot be posted.", QMessageBox::NoButton,
                        this);
        box.addButton("Show SQL", QMessageBox::ActionRole);
        box.addButton("OK", QMessageBox::ActionRole);
        box.exec();
        event->ignore();
    }
};

} // namespace

TEST(TerminationSignal, AWindowThatRefusesGoesToTheFallbackAndThenCloses) {
    CloseCounter window;
    window.show();
    CloseWindowOnTermination(&window);
    int fallbacks = 0;
    SetTerminationFallback([&] {
        ++fallbacks;
        window.refuse = false;
    });

    window.refuse = true;
    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(window.closeRequests, 2) << "asked, refused, asked again after the fallback";
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(TerminationRequested());
    SetTerminationFallback(nullptr);
    CloseWindowOnTermination(nullptr);
}

TEST(TerminationSignal, ModalWindowsAndTheirMessageBoxesCloseInnermostFirstThenTheMainWindow) {
    CloseCounter main;
    main.show();
    CloseWindowOnTermination(&main);
    StubbornDialog dialog;
    int fallbacks = 0;
    SetTerminationFallback([&] {
        ++fallbacks;
        dialog.pendingEdit = false; // the edit is dropped
    });
    QTimer::singleShot(100, [] { ::raise(SIGTERM); });
    QTimer::singleShot(20000, &dialog, [&] { dialog.done(-1); }); // the test's own bound

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(dialog.boxes, 1) << "the box is closed once and does not come back";
    EXPECT_EQ(fallbacks, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 5000));
    EXPECT_EQ(main.closeRequests, 1);

    // A box shown after the signal (a closing step's message) closes at once.
    QMessageBox late(QMessageBox::Information, "Late", "Shown while ending.", QMessageBox::Ok);
    clock.restart();
    late.exec();
    EXPECT_LT(clock.elapsed(), 5000);
    SetTerminationFallback(nullptr);
    CloseWindowOnTermination(nullptr);
}

TEST(TerminationSignal, SighupOfTheSessionsEndActsAsSigterm) {
    CloseCounter window;
    window.show();
    CloseWindowOnTermination(&window);
    ::raise(SIGHUP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_TRUE(TerminationRequested());
    CloseWindowOnTermination(nullptr);
}

TEST(TerminationSignal, AWindowGoneBeforeTheSignalLeavesTheProcessAlive) {
    auto window = std::make_unique<CloseCounter>();
    CloseWindowOnTermination(window.get());
    window.reset();
    // With no window left the signal quits the event loop; no loop runs here, so nothing ends.
    ::raise(SIGTERM);
    QTest::qWait(100);
    SUCCEED();
}
