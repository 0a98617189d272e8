/*
 * Tests exception dispatch. HandleException runs a captured exception_ptr through a stack of
 * installed handlers, newest first, and each handler may call passOn to reach the one below it.
 * The chain ends in a base handler that turns the exception into an error dialog. DialogRecorder
 * captures those dialog requests so each test can count and read them. Every token from
 * InstallExceptionHandler is handed back to RemoveExceptionHandler so that later tests start with
 * only the base handler. Guarded wraps callables so that their throws reach the hub, and an
 * exception from a worker thread is handled on the GUI thread.
 */
#include "platform/os/ExceptionHub.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws whatever make returns and captures it as a real catch site would; for example, thrown([]
// { return 42; }) gives a pointer holding an int, not a std::exception.
std::exception_ptr thrown(auto make) {
    try {
        throw make();
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

TEST(ExceptionHubTest, BaseHandlerShowsErrorsAndStaysSilentForAbort) {
    DialogRecorder dialogs;
    HandleException(nullptr, thrown([] { return EConvertError("'x' is not a valid integer value"); }));
    HandleException(nullptr, thrown([] { return EAbort(); }));
    HandleException(nullptr, thrown([] { return std::runtime_error("disk full"); }));
    // An int is no std::exception, so the base handler shows the fixed text "Unknown exception."
    // for it.
    HandleException(nullptr, thrown([] { return 42; }));
    // There are four calls but only three dialogs, because EAbort is handled silently.
    ASSERT_EQ(dialogs.Requests().size(), 3u);
    EXPECT_EQ(dialogs.MessageTexts(),
              (QStringList{"'x' is not a valid integer value", "disk full", "Unknown exception."}));
    for (const auto& request : dialogs.Requests()) {
        EXPECT_EQ(request.type, mtError);
        EXPECT_EQ(request.buttons, Buttons({mbOK}));
    }
}

TEST(ExceptionHubTest, NewestHandlerFirstPassOnReachesTheOneBelowAndRemovalRestores) {
    DialogRecorder dialogs;
    QStringList seen;
    const auto lower = InstallExceptionHandler(
        [&](QObject*, const std::exception_ptr& e, auto&) { seen << "lower:" + ExceptionMessage(e); });
    // Upper stops the chain only for EnxDatabaseError; an EListError goes on to lower, which gives
    // the two entries checked below.
    const auto upper = InstallExceptionHandler([&](QObject*, const std::exception_ptr& e, auto& passOn) {
        seen << "upper:" + ExceptionMessage(e);
        if (ExceptionClassName(e) != "EnxDatabaseError")
            passOn();
    });
    EXPECT_TRUE(IsCurrentExceptionHandler(upper));
    HandleException(nullptr, thrown([] { return EListError("List index out of bounds (3)"); }));
    EXPECT_EQ(seen,
              (QStringList{"upper:List index out of bounds (3)", "lower:List index out of bounds (3)"}));

    // Handing back the lower one out of order leaves the upper in charge, passing on to the base.
    seen.clear();
    RemoveExceptionHandler(lower);
    // With lower gone, upper's passOn now reaches the base handler, which is why a dialog reading
    // "gone" appears.
    EXPECT_TRUE(IsCurrentExceptionHandler(upper));
    HandleException(nullptr, thrown([] { return EListError("gone"); }));
    EXPECT_EQ(seen, QStringList{"upper:gone"});
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"gone"});

    RemoveExceptionHandler(upper);
    RemoveExceptionHandler(upper); // twice is harmless
    EXPECT_FALSE(IsCurrentExceptionHandler(upper));
    HandleException(nullptr, thrown([] { return EListError("base"); }));
    // The seen list is unchanged because only the base handler ran, and it adds the "base" dialog.
    EXPECT_EQ(seen, QStringList{"upper:gone"});
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"gone", "base"}));
}

TEST(ExceptionHubTest, HandlerThatRemovesItselfAndPassesOnStillReachesTheOneBelow) {
    DialogRecorder dialogs;
    QStringList seen;
    const auto lower =
        InstallExceptionHandler([&](QObject*, const std::exception_ptr&, auto&) { seen << "lower"; });
    // Self starts at 0 so the lambda can capture it by reference; it reads self only when it is
    // called, and by then self holds the real token.
    TExceptionHandlerToken self = 0;
    self = InstallExceptionHandler([&](QObject*, const std::exception_ptr&, auto& passOn) {
        // A handler that removes itself during dispatch must not cut the chain, because its passOn
        // still reaches lower.
        RemoveExceptionHandler(self);
        passOn();
    });
    HandleException(nullptr, thrown([] { return Exception("x"); }));
    EXPECT_EQ(seen, QStringList{"lower"});
    RemoveExceptionHandler(lower);
}

TEST(ExceptionHubTest, FailingHandlerHasItsOwnFailureShown) {
    DialogRecorder dialogs;
    const auto token = InstallExceptionHandler(
        [](QObject*, const std::exception_ptr&, auto&) { throw EInOutError("handler broke"); });
    HandleException(nullptr, thrown([] { return Exception("first"); }));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"handler broke"});
    RemoveExceptionHandler(token);
}

TEST(ExceptionHubTest, GuardedSlotsTimersAndThreadsFeedTheEventOnTheGuiThread) {
    DialogRecorder dialogs;
    QObject owner;
    QObject* seenSender = nullptr;
    QThread* seenThread = nullptr;
    const auto token =
        InstallExceptionHandler([&](QObject* sender, const std::exception_ptr& e, auto& passOn) {
            seenSender = sender;
            seenThread = QThread::currentThread();
            passOn();
            (void)e;
        });

    // Because owner is given, the throw from the call is reported with owner as the sender.
    auto slot = Guarded([](int value) { throw EConvertError(QString("bad %1").arg(value)); }, &owner);
    slot(7);
    EXPECT_EQ(seenSender, &owner);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"bad 7"});

    bool timerRan = false;
    // A zero-delay single shot runs only under the event loop, so the loop below pumps events, up
    // to 100 times at 10 ms each, until the flag is set.
    QTimer::singleShot(0, &owner, Guarded([&] {
                           timerRan = true;
                           throw Exception("from a timer");
                       }));
    for (int i = 0; i < 100 && !timerRan; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dialogs.MessageTexts().value(1), "from a timer");

    // The exception is thrown on the worker thread, so after it ends events are pumped until a
    // third dialog arrives.
    std::unique_ptr<QThread> worker(QThread::create(Guarded([] { throw Exception("from a thread"); })));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    for (int i = 0; i < 100 && dialogs.MessageTexts().size() < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dialogs.MessageTexts().value(2), "from a thread");
    // The handler ran on the application's main thread, even for the exception from the worker
    // thread.
    EXPECT_EQ(seenThread, QCoreApplication::instance()->thread());
    RemoveExceptionHandler(token);
}

TEST(ExceptionHubTest, ClassNamesOfOurOwnAndStandardExceptions) {
    // Own types report their plain name, standard ones their std:: qualified name, and non-class
    // values their type name.
    EXPECT_EQ(ExceptionClassName(thrown([] { return EConvertError("x"); })), "EConvertError");
    EXPECT_EQ(ExceptionClassName(thrown([] { return std::out_of_range("x"); })), "std::out_of_range");
    EXPECT_EQ(ExceptionClassName(thrown([] { return 1; })), "int");
}
