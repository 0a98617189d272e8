/*
 * Exercises TMainForm through ContactsWindow, a window holding a menu, one control bar with a tool
 * bar in it, a line edit in the client area and a one-panel status bar. Each test builds its own
 * window and waits for it to be exposed or active before it measures geometry or sends events,
 * because layout, focus and tool tips only settle on a shown window. The tests check how the
 * window's parts stack, the order of the close events and what each close action does, and that
 * closing the main form ends the event loop. They also check geometry kept by TFormStorage in a
 * TRegistryVault, fitting an oversized window onto its screen, and the tag, help, key-preview and
 * hint switches.
 */
#include "platform/ui/MainForm.h"

#include "platform/os/FormStorage.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A main window laid out as the programs' main windows are.
struct ContactsWindow : TMainForm {
    // Default member initialisers run in declaration order before the constructor body, so
    // ControlBar1 already exists when NavToolbar is created inside it.
    TMainMenu* MainMenu1 = new TMainMenu(this);
    TMenuItem* File1 = new TMenuItem(this);
    TControlBar* ControlBar1 = new TControlBar(this);
    TToolBar* NavToolbar = new TToolBar(ControlBar1);
    // Created in the constructor, because it must be placed inside ClientArea().
    QLineEdit* Edit1;
    TStatusBar* StatusBar1 = new TStatusBar(this);

    ContactsWindow() {
        // TFormStorage stores the window's geometry under this name: the storage test reads "Form
        // Positions\ContactForm".
        setObjectName("ContactForm");
        // The lookup at the end of the first test uses "navtoolbar", so it finds this name
        // regardless of case.
        NavToolbar->setObjectName("NavToolbar");
        SetCaption("Contacts");
        File1->SetCaption("&File");
        MainMenu1->Items()->Add(File1);
        SetMenu(MainMenu1);
        ControlBar1->setMinimumHeight(30);
        AddControlBar(ControlBar1);
        Edit1 = new QLineEdit(ClientArea());
        auto* layout = new QVBoxLayout(ClientArea());
        layout->addWidget(Edit1);
        StatusBar1->Panels().Add()->SetWidth(100);
        SetStatusBar(StatusBar1);
        resize(500, 400);
    }
};

// Every position is mapped into the window's own coordinates, so widgets nested at different
// depths can be compared.
TEST(MainFormTest, MenuBarControlBarsClientAndStatusBarStackTopToBottom) {
    ContactsWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto top = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
    const auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
    EXPECT_EQ(window.menuBar()->actions().size(), 1);
    EXPECT_LE(bottom(window.menuBar()), top(window.ControlBar1));
    EXPECT_LE(bottom(window.ControlBar1), top(window.ClientArea()));
    EXPECT_LE(bottom(window.ClientArea()), top(window.StatusBar1));
    // The status bar must end exactly at the window's bottom edge and span its full width.
    EXPECT_EQ(bottom(window.StatusBar1), window.height());
    EXPECT_EQ(window.StatusBar1->width(), window.width());
    // Only bars added through AddControlBar are listed.
    EXPECT_EQ(window.ControlBars(), (QList<QWidget*>{window.ControlBar1}));
    EXPECT_EQ(FindComponent(&window, "navtoolbar"), window.NavToolbar)
        << "controls placed in the bars and the client area stay the window's components";

    // Setting no menu must clear the menu bar's actions rather than leave the old File item
    // showing.
    window.SetMenu(nullptr);
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
}

// Each row gives the answer OnCloseQuery returns, the action OnClose picks, and the expected
// visibility, freeing and handler trace. For example, a refused query stops after "query", and the
// window stays shown.
TEST(MainFormTest, CloseQueryThenCloseActionDecideWhatClosingDoes) {
    const struct {
        bool canClose;
        TCloseAction action;
        bool visibleAfter;
        bool freed;
        const char* handlers;
    } cases[] = {
        {false, caHide, true, false, "query"},
        {true, caNone, true, false, "query close"},
        {true, caHide, false, false, "query close"},
        {true, caMinimize, true, false, "query close"},
        {true, caFree, false, true, "query close destroy"},
    };
    for (const auto& c : cases) {
        // Each case gets a new heap window because caFree deletes it; alive becomes null once that
        // happens.
        auto* window = new ContactsWindow;
        QPointer<ContactsWindow> alive = window;
        QStringList handlers;
        TCloseAction startAction = caNone;
        window->OnCloseQuery = [&](QObject* sender, bool& canClose) {
            EXPECT_EQ(sender, window);
            handlers << "query";
            canClose = c.canClose;
        };
        window->OnClose = [&](QObject*, TCloseAction& action) {
            handlers << "close";
            startAction = action;
            action = c.action;
        };
        window->OnDestroy = [&](QObject*) { handlers << "destroy"; };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->Close();
        // Runs pending deferred deletions now, so a window freed by caFree is already gone when
        // alive is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alive.isNull(), c.freed) << c.action;
        if (alive) {
            EXPECT_EQ(window->isVisible(), c.visibleAfter) << c.action;
            EXPECT_EQ(window->isMinimized(), c.action == caMinimize);
        }
        EXPECT_EQ(handlers.join(' '), c.handlers) << c.action;
        if (c.canClose) {
            // When the query refuses, OnClose never runs and startAction stays caNone, so the
            // check applies only to cases that reach OnClose.
            EXPECT_EQ(startAction, caHide) << "a window starts closing with caHide";
        }
        if (alive) {
            // Cleared before the test deletes the survivors itself, so this cleanup delete is not
            // recorded as a destroy.
            window->OnDestroy = nullptr;
            delete window;
        }
    }
}

TEST(MainFormTest, ClosingTheProgramsMainWindowEndsTheMessageLoop) {
    ContactsWindow window;
    Application().SetMainForm(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Queued with a zero delay so Close runs inside exec below, after the loop has started.
    QTimer::singleShot(0, &window, [&] { window.Close(); });
    // A watchdog, so a window that fails to end the loop fails the test instead of hanging it.
    bool timedOut = false;
    QTimer::singleShot(10000, qApp, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    // exec returns 0 only when closing the main form ended the loop; the watchdog would return 1.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

TEST(MainFormTest, FormStorageKeepsPositionSizeAndState) {
    TRegistryVault vault("Software\\Corvane Systems\\Rosterly", "Form Positions");
    QRect placed;
    {
        ContactsWindow window;
        window.resize(420, 310);
        // Attaching the storage when nothing is stored centres the window on its screen's
        // available area.
        auto* storage = new TFormStorage(&vault, &window, &window);
        window.SetFormStorage(storage);
        const QRect screen = window.screen()->availableGeometry();
        EXPECT_EQ(window.geometry().center(), screen.center())
            << "with nothing stored the window is centred on its screen";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Set after show, then stored by Close, which is checked through the Width value 450.
        window.setGeometry(40, 60, 450, 330);
        placed = window.geometry();
        window.Close();
        EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\ContactForm", "Width", 0), 450)
            << "stored when it closes";
        // Shown and moved again; leaving the block destroys the window, and that stores
        // 50,70,460,340.
        window.show();
        window.setGeometry(50, 70, 460, 340);
    }
    ContactsWindow again;
    // The stored geometry is applied as soon as the storage is attached, before the window is
    // shown.
    again.SetFormStorage(new TFormStorage(&vault, &again, &again));
    EXPECT_EQ(again.geometry(), QRect(50, 70, 460, 340)) << "stored again when it goes";
    // The geometry stored when the window was destroyed replaces the one stored at Close.
    EXPECT_NE(again.geometry(), placed);
}

TEST(MainFormTest, AWindowLargerThanItsScreenIsFittedIntoItWhetherStoredOrNot) {
    TRegistryVault vault("Software\\Corvane Systems\\Rosterly", "Form Positions");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // For example, on a 1920x1040 area this is 2180x1160, larger in both directions.
    const QSize tooLarge = screen.size() + QSize(260, 120);
    {
        ContactsWindow window;
        window.resize(tooLarge);
        window.SetFormStorage(new TFormStorage(&vault, &window, &window));
        EXPECT_TRUE(screen.contains(window.geometry()))
            << "nothing stored: centred, and no larger than the screen";
        // With nothing stored, the window is shrunk to exactly the available size.
        EXPECT_EQ(window.size(), screen.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Stored as a larger screen left it: partly beyond its right and bottom edges.
        window.setGeometry(screen.right() - 100, screen.bottom() - 50, 500, 400);
    }
    ContactsWindow again;
    again.SetFormStorage(new TFormStorage(&vault, &again, &again));
    // The window is moved back fully onto the screen, and its 500x400 size, which fits, is left
    // unchanged.
    EXPECT_TRUE(screen.contains(again.geometry())) << "stored: moved back onto the screen";
    EXPECT_EQ(again.size(), QSize(500, 400)) << "a size that fits is kept";
}

TEST(MainFormTest, SharesTheFormSemanticsOfEveryWindow) {
    ContactsWindow window;
    window.SetTag(18);
    window.SetHelpContext(100);
    // Tag and HelpContext can also be read as Qt properties.
    EXPECT_EQ(window.property("Tag").toInt(), 18);
    EXPECT_EQ(window.property("HelpContext").toInt(), 100);
    EXPECT_EQ(window.Caption(), "Contacts");
    int created = 0;
    window.OnCreate = [&](QObject*) { ++created; };
    // DoCreate fires OnCreate exactly once.
    window.DoCreate();
    EXPECT_EQ(created, 1);

    window.show();
    window.activateWindow();
    // Key events need an active window with Edit1 focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Edit1->setFocus();
    QStringList seen;
    // With key preview on, the window's OnKeyDown sees keys typed into the child editor.
    window.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        seen << QKeySequence(key).toString();
        if (key == Qt::Key_F12)
            key = 0;
    };
    window.SetKeyPreview(true);
    QTest::keyClicks(window.Edit1, "ab");
    QTest::keyClick(window.Edit1, Qt::Key_F12);
    // Letter key codes are the upper-case ones, so typing "ab" is seen as "A" and "B".
    EXPECT_EQ(seen, (QStringList{"A", "B", "F12"}));

    // With the hint switch off no tool tip shows in the window.
    window.Edit1->setToolTip("Surname");
    // Hides any tip, waits until none is showing, then sends Edit1 a tool-tip help event and
    // returns the text that appeared.
    const auto tipShown = [&] {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 5000));
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), window.Edit1->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(window.Edit1, &tip);
        return QToolTip::text();
    };
    EXPECT_EQ(tipShown(), "Surname");
    window.SetShowHint(false);
    EXPECT_EQ(tipShown(), "");
    // Hidden so no tip is left over for later tests.
    QToolTip::hideText();
}

} // namespace
