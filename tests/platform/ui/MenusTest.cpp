/*
 * Tests menu items against the QAction and QMenu objects that show them. A linked TAction supplies
 * an item's caption, shortcut, hint, help context and enabled state, and runs when the item is
 * triggered. Sub-items keep their insertion order and are freed by Delete, Clear or their parent,
 * and a "-" caption shows as a separator. The check mark is left to the click handler. A Print
 * menu whose OnClick rebuilds it each time it opens is checked, as is the current hint for a
 * highlighted item and a shortcut that works from the window.
 */
#include "platform/ui/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The captions of the Qt actions a menu shows, in order (what the user sees).
QStringList shownCaptions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << action->text();
    return captions;
}

// Reads the items' own captions; comparing them with shownCaptions shows where a separator's "-"
// turns into empty text.
QStringList itemCaptions(const TMenuItem& parent) {
    QStringList captions;
    for (int i = 0; i < parent.Count(); ++i)
        captions << parent.Items(i)->Caption();
    return captions;
}

// The item is created as a child of parent and added to it, so parent frees it later.
TMenuItem* addItem(TMenuItem& parent, const QString& caption) {
    auto* item = new TMenuItem(&parent);
    item->SetCaption(caption);
    parent.Add(item);
    return item;
}

TEST(MenusTest, ItemShowsItsActionAndRunsIt) {
    TActionList list;
    TAction next(&list);
    next.SetActionList(&list);
    next.SetCaption("&Next");
    next.SetShortCut(QKeySequence("Ctrl+N"));
    // The hint has a short part and a long part separated by '|': the tool tip shows "Next", while
    // HintOf returns the whole text.
    next.SetHint("Next|Move to the next contact");
    next.SetHelpContext(118);
    int runs = 0;
    next.OnExecute = [&](QObject*) { ++runs; };

    TMenuItem item;
    item.SetAction(&next);
    QAction* shown = item.MenuAction();
    EXPECT_EQ(shown->text(), "&Next");
    EXPECT_EQ(shown->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(shown->toolTip(), "Next");
    EXPECT_EQ(TApplication::HintOf(&item), "Next|Move to the next contact");
    EXPECT_EQ(item.HelpContext(), 118);

    next.SetEnabled(false);
    next.SetCaption("Ne&xt");
    EXPECT_FALSE(shown->isEnabled()) << "the item follows later changes of its action";
    EXPECT_EQ(shown->text(), "Ne&xt");
    // Re-enabled so the trigger below reaches OnExecute.
    next.SetEnabled(true);

    shown->trigger();
    EXPECT_EQ(runs, 1);
    int ownClicks = 0;
    item.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &item);
        ++ownClicks;
    };
    // With its own OnClick set, Click runs only that handler, so the action's run count stays at
    // 1.
    item.Click();
    EXPECT_EQ(ownClicks, 1) << "an item's own click handler goes before its action";
    EXPECT_EQ(runs, 1);

    item.SetAction(nullptr);
    next.SetCaption("Changed");
    EXPECT_EQ(shown->text(), "Ne&xt") << "an unlinked item keeps the caption it showed";
}

TEST(MenusTest, SubItemsShowInTheirOrderAndAreFreedWithTheirMenu) {
    TMenuItem file;
    file.SetCaption("&File");
    TMenuItem* open = addItem(file, "&Open");
    TMenuItem* exit = addItem(file, "E&xit..");
    auto* separator = new TMenuItem(&file);
    separator->SetCaption("-");
    // Order after the two Adds is Open, Exit; inserting here gives Open, -, Exit, and the insert
    // below at 0 gives New, Open, -, Exit.
    file.Insert(1, separator);
    auto* first = new TMenuItem(&file);
    first->SetCaption("New");
    file.Insert(0, first);

    ASSERT_NE(file.SubMenu(), nullptr);
    EXPECT_EQ(itemCaptions(file), (QStringList{"New", "&Open", "-", "E&xit.."}));
    EXPECT_EQ(shownCaptions(file.SubMenu()), (QStringList{"New", "&Open", "", "E&xit.."}))
        << "a separator shows no text: styles draw a separator's text as a titled section";
    EXPECT_TRUE(separator->MenuAction()->isSeparator());
    EXPECT_EQ(exit->MenuIndex(), 3);
    EXPECT_EQ(exit->Parent(), &file);
    // The lookup ignores '&' marks and case, so "exit.." matches "E&xit..".
    EXPECT_EQ(file.Find("exit.."), exit) << "found without its access marks and case";
    EXPECT_EQ(file.Find("Close"), nullptr);
    // With four items, valid indexes are 0 to 3.
    EXPECT_THROW(file.Items(4), EListError);
    EXPECT_THROW(open->Add(&file), EMenuError) << "a menu cannot hold its own parent";

    // Changing the caption away from "-" turns the separator into a plain action; it is set back
    // afterwards for the steps below.
    separator->SetCaption("&Close");
    EXPECT_FALSE(separator->MenuAction()->isSeparator());
    EXPECT_EQ(separator->MenuAction()->text(), "&Close");
    separator->SetCaption("-");

    // Remove only detaches the item, leaving it unfreed; it is deleted at the end of the test.
    file.Remove(open);
    EXPECT_EQ(open->Parent(), nullptr);
    EXPECT_EQ(shownCaptions(file.SubMenu()), (QStringList{"New", "", "E&xit.."}));
    QPointer<TMenuItem> deleted = first;
    // Delete frees the item as well as removing it.
    file.Delete(0);
    EXPECT_TRUE(deleted.isNull());
    QPointer<TMenuItem> last = exit;
    // Deleting an item directly also removes it from its parent's list.
    delete separator;
    EXPECT_EQ(itemCaptions(file), (QStringList{"E&xit.."})) << "a freed item leaves its menu";
    file.Clear();
    EXPECT_TRUE(last.isNull());
    EXPECT_TRUE(file.SubMenu()->actions().isEmpty());

    // A parent frees the sub-items it still holds.
    QPointer<TMenuItem> child;
    {
        // Stack parent: at the end of the block it frees the child, and through the child the
        // grandchild.
        TMenuItem parent;
        child = addItem(parent, "Child");
        addItem(*child, "Grandchild");
    }
    EXPECT_TRUE(child.isNull());
    delete open;
}

TEST(MenusTest, CheckMarkIsLeftToTheHandler) {
    TMenuItem item;
    item.SetCaption("Private Database");
    item.OnClick = [&](QObject*) {};
    // Triggered with a handler that does nothing, so any change to the check mark would have come
    // from Qt.
    item.MenuAction()->trigger();
    EXPECT_FALSE(item.Checked());
    EXPECT_FALSE(item.MenuAction()->isChecked()) << "Qt must not toggle the mark by itself";
    item.OnClick = [&](QObject*) { item.SetChecked(!item.Checked()); };
    item.MenuAction()->trigger();
    EXPECT_TRUE(item.MenuAction()->isChecked());
}

// A main window whose Print menu lists one item per design, rebuilt each time it opens.
struct PrintWindow : TMainForm {
    TMainMenu* MainMenu1 = new TMainMenu(this);
    TMenuItem* PrintMenu = new TMenuItem(this);
    TMenuItem* Setup = new TMenuItem(this);
    QStringList designs{"Address labels"};
    QStringList printed;
    int builds = 0;

    PrintWindow() {
        resize(400, 300);
        PrintMenu->SetName("PrintMenu");
        PrintMenu->SetCaption("&Print");
        Setup->SetCaption("Setup");
        MainMenu1->Items()->Add(PrintMenu);
        PrintMenu->Add(Setup);
        // The rebuild is tied to the menu item's click, which the menu test shows fires when the
        // submenu opens.
        PrintMenu->OnClick = [this](QObject*) { LoadLabelMenus(); };
        SetMenu(MainMenu1);
    }

    void LoadLabelMenus() {
        ++builds;
        // Keeps Setup at index 0 and frees the items from the previous build, so no item appears
        // twice.
        while (PrintMenu->Count() > 1)
            PrintMenu->Delete(1);
        for (const QString& design : designs) {
            auto* item = new TMenuItem(this);
            item->SetCaption(design);
            // Captures the item so the handler records the caption of the design that was chosen.
            item->OnClick = [this, item](QObject*) { printed << item->Caption(); };
            PrintMenu->Add(item);
        }
    }
};

TEST(MenusTest, MenuIsRebuiltEachTimeItOpens) {
    PrintWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.menuBar()->actions().size(), 1);
    EXPECT_EQ(window.menuBar()->actions().front(), window.PrintMenu->MenuAction());

    QMenu* menu = window.PrintMenu->SubMenu();
    // Opening the submenu fires PrintMenu's OnClick, which accounts for the build count.
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(window.builds, 1);
    EXPECT_EQ(shownCaptions(menu), (QStringList{"Setup", "Address labels"}));
    menu->hide();

    window.designs = QStringList{"Address labels", "Name badges"};
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(window.builds, 2);
    EXPECT_EQ(shownCaptions(menu), (QStringList{"Setup", "Address labels", "Name badges"}))
        << "the items of the last opening are replaced, never added twice";
    // Index 2 is "Name badges": Setup, then the two designs.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(window.printed, (QStringList{"Name badges"}));
    EXPECT_EQ(window.builds, 2) << "choosing an item does not rebuild its menu";
    menu->hide();
}

TEST(MenusTest, HighlightedItemGivesTheCurrentHintAndItsShortcutRunsIt) {
    TMainForm window;
    TMainMenu menu(&window);
    TMenuItem edit(&window);
    edit.SetCaption("&Edit");
    menu.Items()->Add(&edit);
    TMenuItem next(&window);
    next.SetCaption("&Next");
    next.SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The text after '|' is the long hint, which becomes the application hint.
    next.SetHint("Next|108=Move to the next contact");
    int clicks = 0;
    next.OnClick = [&](QObject*) { ++clicks; };
    edit.Add(&next);
    window.SetMenu(&menu);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Hovering the QAction highlights the item, which sets the application hint.
    next.MenuAction()->hover();
    EXPECT_EQ(Application().Hint(), "108=Move to the next contact");

    // Sent to the window rather than the menu, so the shortcut works without the menu being open.
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    next.SetEnabled(false);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1) << "a disabled item's key does nothing";
    // Detached before the stack objects are destroyed, because a parent frees the sub-items it
    // still holds.
    edit.Remove(&next);
    menu.Items()->Remove(&edit);
}

} // namespace
