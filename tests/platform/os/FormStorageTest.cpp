#include "platform/os/FormStorage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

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
        storage.SetStoredProperties({"FirstLineFieldNamesCheck.Checked", "edtFolder.text", "Missing.Thing"});
        storage.Save();
    }
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "Width", 0), 300);
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "State", -1), 0);

    Window w;
    TFormStorage storage(&vault, &w.form);
    storage.SetStoredProperties({"FirstLineFieldNamesCheck.Checked", "edtFolder.text", "Missing.Thing"});
    ASSERT_TRUE(storage.Restore());
    EXPECT_EQ(w.form.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(w.check->isChecked());
    EXPECT_EQ(w.folder->text(), "/home/me/in");
}

TEST(FormStorageTest, NothingStoredLeavesTheWindowAlone) {
    TRegistryVault vault("Software\\Corvane Systems\\Rosterly", "Form Positions");
    Window w;
    w.form.setGeometry(1, 2, 30, 40);
    TFormStorage storage(&vault, &w.form);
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
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "State", -1), 2);
    EXPECT_EQ(vault.Store().ReadInteger("Form Positions\\TCSVImportFrm", "Width", 0), 320);
    Window w;
    ASSERT_TRUE(TFormStorage(&vault, &w.form).Restore());
    EXPECT_TRUE(w.form.windowState() & Qt::WindowMaximized);
}
