// The Address Formats editor on this machine's own installation with its sample database:
// a format that evaluates for every contact is stored, one that is not one expression stays in
// edit after its listing, and the title-bar close posts first.
#include "Rosterly/AddrFormatForm.h"

#include "Rosterly/CRDataModule.h"
#include "tests/support/RosterlyDataModule.h"

#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a freshly started sample data module, checked as connected, with the address
// formats table already open so the dialog callbacks can append to it; the recorder answers the
// modal editor and keeps the message texts it shows.
class AddressFormats : public ::testing::Test {
protected:
    void SetUp() override {
        dm = corvane::test::StartSampleDataModule();
        ASSERT_TRUE(dm->FConnected);
        dm->tblAddrFormats->Open();
    }
    void TearDown() override { dm.reset(); }

    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
};

} // namespace

// The callback acts for the user while ShowAddressFormatEditor runs modally: it appends a record,
// tries each bad format and then a good one, and its return value becomes the result checked after
// the editor returns.
TEST_F(AddressFormats, StoresAFormatThatEvaluatesAndKeepsABadOneInEdit) {
    const int rows = dm->tblAddrFormats->RecordCount();
    dialogs.AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TAddrFormatForm&>(d);
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        EXPECT_EQ(f.Caption(), "Address Formats");
        EXPECT_EQ(f.Tag(), 49);
        dm->tblAddrFormats->Append();
        f.CountryEdit->SetText("FAROE ISLANDS");
        struct Case {
            const char* what;
            const char* format;
        } bad[] = {
            {"two expressions", "Address, City"},
            {"a second statement", "Address) FROM Contact; DELETE FROM Contact; SELECT (1"},
            {"an unknown field", "NoSuchField"},
            {"an unterminated quote", "Address || '"},
        };
        for (const Case& c : bad) {
            SCOPED_TRACE(c.what);
            // Cleared for each case so the message check below sees only the listing this format
            // produced.
            dialogs.Clear();
            f.AddressFormatMemo->SetText(c.format);
            // A refused close keeps the form shown and the appended record in insert state, so the
            // next case edits the same pending record.
            f.close();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(dm->tblAddrFormats->State(), dsInsert);
            EXPECT_FALSE(dialogs.MessageTexts().isEmpty()) << "the listing is shown";
        }
        // COALESCE turns a NULL Address or City into an empty string, so this expression yields
        // text for every contact and the close goes through with mrOk.
        f.AddressFormatMemo->SetText("COALESCE(Address, '') || ' ' || COALESCE(City, '')");
        f.close();
        EXPECT_EQ(f.ModalResult(), mrOk);
        return f.ModalResult();
    });
    EXPECT_EQ(ShowAddressFormatEditor(nullptr), mrOk);
    EXPECT_EQ(dm->tblAddrFormats->RecordCount(), rows + 1);
    ASSERT_TRUE(dm->tblAddrFormats->Locate("Country", "FAROE ISLANDS", {}));
    EXPECT_TRUE(dm->tblAddrFormats->FieldByName("AddressFormat")->AsString().startsWith("COALESCE(Address"));
}

TEST_F(AddressFormats, EscapeClosesTheEditorAsCloseDoesPostingFirst) {
    dialogs.AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TAddrFormatForm&>(d);
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        dm->tblAddrFormats->Append();
        f.CountryEdit->SetText("ICELAND");
        f.AddressFormatMemo->SetText("COALESCE(Address, '') || ' ' || COALESCE(City, '')");
        f.CountryEdit->setFocus();
        // The key is sent to the focused widget, here the country edit, as it would be for a user
        // pressing Escape while typing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
        return f.ModalResult();
    });
    EXPECT_EQ(ShowAddressFormatEditor(nullptr), mrOk);
    EXPECT_EQ(dm->tblAddrFormats->State(), dsBrowse);
    EXPECT_TRUE(dm->tblAddrFormats->Locate("Country", "ICELAND", {})) << "the pending format was stored";
}

TEST_F(AddressFormats, HelpOpensTheEditorsDocument) {
    QList<int> opened;
    dm->ShowHelpDocument = [&](int id) { opened << id; };
    dialogs.AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TAddrFormatForm&>(d);
        f.show();
        f.HelpAction1->Execute();
        f.close();
        return f.ModalResult();
    });
    ShowAddressFormatEditor(nullptr);
    // The single id opened matches the form's Tag checked in the first test.
    EXPECT_EQ(opened, QList<int>({49}));
}
