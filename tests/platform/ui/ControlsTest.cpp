/*
 * Checks when the wrapped controls fire their callbacks. A combo box reports only changes the user
 * makes. An edit, check box and memo also report changes made by code. A combo box's MaxLength
 * caps the text that can be typed.
 */
#include "platform/ui/Controls.h"

#include <QAbstractItemView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ControlsTest, ComboBoxOnChangeFiresOnUserChangesOnly) {
    // Both kinds are tried, since only an editable box has its own line edit that typing goes to.
    for (bool editable : {false, true}) {
        TComboBox box;
        box.setEditable(editable);
        box.SetItems({"Surname", "Company", "City"});
        int changes = 0;
        box.OnChange = [&](QObject*) { ++changes; };
        box.SetItemIndex(1);
        box.SetText("City");
        box.SetItems({"A", "B"});
        // SetItemIndex, SetText and SetItems are three changes made by code, and none of them may
        // count.
        EXPECT_EQ(changes, 0) << "programmatic changes, editable " << editable;

        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        // Down moves the selection one item, which counts as a user change.
        QTest::keyClick(&box, Qt::Key_Down);
        EXPECT_GE(changes, 1) << "the user picked another item, editable " << editable;
        if (editable) {
            const int before = changes;
            QTest::keyClicks(box.lineEdit(), "xy");
            // Typing "xy" adds exactly two changes.
            EXPECT_EQ(changes, before + 2) << "each typed letter is a change";
        }
    }
}

TEST(ControlsTest, EditAndCheckBoxReportProgrammaticChangesToo) {
    TEdit edit;
    int editChanges = 0;
    edit.OnChange = [&](QObject*) { ++editChanges; };
    edit.SetText("abc");
    // The second call leaves the text as it was, so only one change is reported.
    edit.SetText("abc");
    EXPECT_EQ(editChanges, 1);
    TCheckBox check;
    int clicks = 0;
    check.OnClick = [&](QObject*) { ++clicks; };
    check.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    TMemo memo;
    int memoChanges = 0;
    memo.OnChange = [&](QObject*) { ++memoChanges; };
    memo.SetLines({"one", "two"});
    EXPECT_EQ(memoChanges, 1);
    EXPECT_EQ(memo.Lines(), (QStringList{"one", "two"}));
}

TEST(ControlsTest, ComboBoxMaxLengthLimitsTyping) {
    TComboBox box;
    box.setEditable(true);
    box.SetMaxLength(3);
    box.show();
    // Of the six typed letters only the first three are kept.
    QTest::keyClicks(box.lineEdit(), "abcdef");
    EXPECT_EQ(box.Text(), "abc");
}

} // namespace
