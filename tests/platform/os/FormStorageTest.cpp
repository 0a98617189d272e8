/*
 * Tests TFormStorage, which saves a window's geometry, its window state and chosen child
 * properties into a TRegistryVault and restores them into a new window. Values land in a section
 * made from the vault's section and the form's object name. Chosen properties are named
 * "ObjectName.Property" and are found through the object names of the form's children. FitInto is
 * checked on its own as a function that moves a rectangle into a screen's area and cuts it to that
 * size.
 */
#include "platform/os/FormStorage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Both children are parented to form, so the form deletes them; their object names are the keys in
// the stored property paths.
struct Window {
    QWidget form;
    QCheckBox* check = new QCheckBox(&form);
    QLineEdit* folder = new QLineEdit(&form);
    Window() {
        form.setObjectName("TCSVImportFrm");
        check->setObjectName("FirstLineFieldNamesCheck");
        folder->setObjectName("edtFolder");
    }
};

} // namespace

TEST(FormStorageTest, GeometryStateAndChosenPropertiesComeBack) {
    TRegistryVault vault("\\software\\corvane systems\\rosterly", "Form Positions");
    {
        Window w;
        w.form.setGeometry(40, 50, 300, 200);
        w.check->setChecked(true);
        w.folder->setText("/home/me/in");
        TFormStorage storage(&vault, &w.form);
        // "Missing.Thing" names no child, and the test expects Save and the later Restore to carry
        // on regardless.
        storage.SetStoredProperties({"FirstLineFieldNamesCheck.Checked", "edtFolder.text", "Missing.Thing"});
        storage.Save();
    }
    // The section is "Form Positions\\TCSVImportFrm", and State 0 marks a normal window.
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "Width", 0), 300);
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "State", -1), 0);

    Window w;
    // A new window with its default geometry, so everything checked below can only have come from
    // the vault.
    TFormStorage storage(&vault, &w.form);
    storage.SetStoredProperties({"FirstLineFieldNamesCheck.Checked", "edtFolder.text", "Missing.Thing"});
    ASSERT_TRUE(storage.Restore());
    EXPECT_EQ(w.form.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(w.check->isChecked());
    EXPECT_EQ(w.folder->text(), "/home/me/in");
}

TEST(FormStorageTest, FitIntoMovesAWindowOntoTheScreenAndCutsItToTheScreensSize) {
    // The main window's 1060 x 720 on a 1024 x 768 screen, and on 1280 x 1024 at a scale of 1.5
    // (853 x 683 in the logical pixels windows are placed in).
    const QRect small(0, 0, 1024, 768);
    const QRect scaled(0, 0, 853, 683);
    // The area starts at y 28, so a window stored at y 0 must move down below the panel.
    const QRect withPanel(0, 28, 1024, 740); // a panel along the top
    const struct {
        QRect window;
        QRect available;
        QRect fitted;
    } cases[] = {
        {{-18, 24, 1060, 720}, small, {0, 24, 1024, 720}},
        {{-103, -18, 1060, 720}, scaled, {0, 0, 853, 683}},
        {{100, 50, 600, 400}, small, {100, 50, 600, 400}},    // fits: untouched
        {{900, 700, 600, 400}, small, {424, 368, 600, 400}},  // stored beyond the corner
        {{-500, -300, 300, 200}, small, {0, 0, 300, 200}},    // stored beyond the top left
        {{100, 0, 600, 400}, withPanel, {100, 28, 600, 400}}, // not under the panel
        {{100, 100, 600, 900}, withPanel, {100, 28, 600, 740}},
        {{10, 10, 300, 200}, QRect(), {10, 10, 300, 200}}, // no screen known: untouched
    };
    // For example, 900,700 600x400 on 1024x768 has a right edge of 1500, so x becomes
    // 1024-600=424, and a bottom edge of 1100, so y becomes 768-400=368; a 900-high window under
    // the panel is cut to 740 and moved to y 28.
    for (const auto& c : cases)
        EXPECT_EQ(TFormStorage::FitInto(c.window, c.available), c.fitted)
            << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x" << c.window.height();
}

TEST(FormStorageTest, NothingStoredLeavesTheWindowAlone) {
    TRegistryVault vault("Software\\Corvane Systems\\Rosterly", "Form Positions");
    Window w;
    w.form.setGeometry(1, 2, 30, 40);
    TFormStorage storage(&vault, &w.form);
    // When nothing is stored, Restore reports false and leaves the geometry as it was.
    EXPECT_FALSE(storage.Restore());
    EXPECT_EQ(w.form.geometry(), QRect(1, 2, 30, 40));
}

TEST(FormStorageTest, MaximisedWindowKeepsItsNormalSize) {
    TRegistryVault vault("Software\\Corvane Systems\\Rosterly", "Form Positions");
    {
        Window w;
        w.form.setGeometry(10, 20, 320, 240);
        w.form.show();
        w.form.showMaximized();
        TFormStorage(&vault, &w.form).Save();
    }
    // State 2 marks the window as maximised, while Width keeps the normal size of 320 rather than
    // the maximised size.
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "State", -1), 2);
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "Width", 0), 320);
    Window w;
    ASSERT_TRUE(TFormStorage(&vault, &w.form).Restore());
    // Restore puts the maximised state back on top of the restored normal geometry.
    EXPECT_TRUE(w.form.windowState() & Qt::WindowMaximized);
}
