// The Preferences dialog on this machine's own installation, opened from Rosterly's main window
// (offscreen): the defaults and what closing stores, what closing applies to the main window,
// the Default Filter list, the advanced rights, the SMS profiles page, the Server Info logs
// and mailing them to support, with a recording mail program first on PATH.
#include "Rosterly/DefaultsForm.h"

#include "Library/cvAdminPassword.h"
#include "tests/support/MailProgramRecorder.h"
#include "Rosterly/AdvancedAllow.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "tests/support/SampleMainWindow.h"
#include "tests/support/TestSupport.h"

#include "Util Units/cvAppLog.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString defaultSection = QStringLiteral("Default");

// Fixture for the Preferences dialog. Each test drives the dialog through openPreferences, then
// checks what closing stored or applied. stored and store work on the per-user Default section.
// storedAdminIni reads the administration ini as saved in its table.
class Preferences : public corvane::test::SampleMainWindow {
protected:
    void SetUp() override {
        SampleMainWindow::SetUp();
        // Empties the recorded answers, requests and messages, so a test's MessageTexts and
        // Requests checks see only its own dialogs.
        dialogs.Clear();
    }

    // Opens Preferences from the main window; `body` works the shown dialog, then it is closed
    // with "Close".
    void openPreferences(const std::function<void(TDefaultsFrm&)>& body) {
        // The answer runs in place of the modal loop. It shows the dialog so visibility and focus
        // behave as on screen, runs body, hides it and returns mrOk, the result Close gives
        // (checked at 201). Capturing body by reference holds because Execute runs the answer
        // before this function returns.
        dialogs.AnswerModal([&body](QDialog& dialog) {
            auto& preferences = dynamic_cast<TDefaultsFrm&>(dialog);
            preferences.show();
            body(preferences);
            preferences.hide();
            return mrOk;
        });
        // Goes through the main window's Preferences action, so the dialog's closing handlers run
        // as from the menu. Whatever closing stores or applies has happened when this returns.
        form->Preferences->Execute();
    }
    // fallback comes back only when ident is absent. Tests pass 0 for integers, and at 258 a
    // non-empty string to tell a value stored empty from no value at all.
    QVariant stored(const QString& ident, const QVariant& fallback = QString()) {
        return dm->cvReg_CU->ReadValue(defaultSection, ident, fallback);
    }
    void store(const QString& ident, const QVariant& value) {
        dm->cvReg_CU->WriteValue(defaultSection, ident, value);
    }
    // Reads the column named by the deployment straight from the Administration table, so
    // comparisons see what was saved rather than the in-memory FAdminIni.
    QString storedAdminIni() {
        return scalar("SELECT \"" + dm->Deployment().AdminIniFieldName + "\" FROM Administration").toString();
    }
};

TEST_F(Preferences, FirstOpeningShowsTheDefaultsAndClosingStoresThemForTheNextOpening) {
    // First opening with nothing stored: every default, the tab order and the spin box ranges are
    // checked. A few values are then changed; closing must store them, and the second opening at
    // 141 must show them again.
    openPreferences([](TDefaultsFrm& d) {
        EXPECT_EQ(d.windowTitle(), "Preferences");
        QStringList tabs;
        for (int i = 0; i < d.PageControl1->count(); ++i)
            tabs << d.PageControl1->tabText(i);
        EXPECT_EQ(tabs, QStringList({"General", "Help", "E-mail", "SMS", "Advanced", "Server Info"}));
        EXPECT_EQ(d.PageControl1->currentWidget(), d.tsGeneral);
        EXPECT_TRUE(d.AutoCapitalizeCheck->Checked());
        EXPECT_EQ(d.FilterCatWidthEdit->value(), 12);
        EXPECT_EQ(d.FilterSelectWidthEdit->value(), 32);
        EXPECT_EQ(d.DefaultFilterCombo->ItemIndex(), -1);
        EXPECT_TRUE(d.AutoEditCheck->Checked());
        EXPECT_TRUE(d.DefaultSearchActiveFieldCheck->Checked());
        EXPECT_TRUE(d.ShowHintsCheck->Checked());
        // The third recipient-type button is the default. The choice is stored as the checked
        // button's index: checking index 1 at 126 gives 1 at 137.
        EXPECT_TRUE(d.MailAllRecipientButtons[2]->isChecked());
        EXPECT_EQ(d.SMTPNameEdit->Text(), "<Enter your email name>");
        EXPECT_EQ(d.SMTPAddressEdit->Text(), "<Enter your email address>");
        EXPECT_EQ(d.SMTPReplyAddrEdit->Text(), "<Enter your email reply address>");
        EXPECT_EQ(d.SMTPServerEdit->Text(), "<Enter your SMTP server>");
        EXPECT_EQ(d.SMTPPortEdit->value(), 25);
        EXPECT_EQ(d.SMTPUsernameEdit->Text(), "");
        EXPECT_EQ(d.SMTPPasswordEdit->Text(), "");
        EXPECT_EQ(d.SMTPPasswordEdit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.MaxEmailCountEdit->value(), 100);
        EXPECT_EQ(d.SMTPMaxMsgPerMinEdit->value(), 15);
        EXPECT_FALSE(d.SMTPDisconnectCheck->Checked());
        EXPECT_EQ(d.SMSSendDelayEdit->value(), 1000);

        // Ranges and steps of the spin boxes.
        struct Range {
            QAbstractSpinBox* box;
            double minimum, maximum, step;
        };
        // QAbstractSpinBox has no common minimum or maximum accessors, so this tries QSpinBox
        // first and otherwise treats the box as a QDoubleSpinBox. Every box in expected must be
        // one of these two types.
        const auto range = [](QAbstractSpinBox* box) -> Range {
            if (auto* spin = qobject_cast<QSpinBox*>(box))
                return {box, double(spin->minimum()), double(spin->maximum()), double(spin->singleStep())};
            auto* real = qobject_cast<QDoubleSpinBox*>(box);
            return {box, real->minimum(), real->maximum(), real->singleStep()};
        };
        // Minimum, maximum and step for each box. Exact double comparison is fine because every
        // value is a whole number.
        const Range expected[] = {{d.FilterCatWidthEdit, 8, 512, 1},   {d.FilterSelectWidthEdit, 8, 512, 1},
                                  {d.SMTPPortEdit, 1, 65535, 1},       {d.MaxEmailCountEdit, 1, 10000, 1},
                                  {d.SMTPMaxMsgPerMinEdit, 0, 100, 1}, {d.SMSSendDelayEdit, 0, 30000, 100}};
        for (const Range& e : expected) {
            const Range r = range(e.box);
            EXPECT_EQ(r.minimum, e.minimum) << e.box->objectName().toStdString();
            EXPECT_EQ(r.maximum, e.maximum) << e.box->objectName().toStdString();
            EXPECT_EQ(r.step, e.step) << e.box->objectName().toStdString();
        }

        // A fractional width checks that only the integer part is stored: 12.9 gives 12 at 133.
        d.FilterCatWidthEdit->setValue(12.9);
        d.SMTPServerEdit->SetText("mail.example.org");
        d.SMTPPortEdit->setValue(587);
        d.MailAllRecipientButtons[1]->setChecked(true);
        d.SMSSendDelayEdit->setValue(2500);
        d.SMTPDisconnectCheck->SetChecked(true);
        // The typed password must be stored in a form that differs from the text (131) but be
        // shown as typed when the dialog opens again (148).
        d.SMTPPasswordEdit->SetText("Relay Secret 9");
    });
    EXPECT_NE(stored("SMTPPassword").toString(), "Relay Secret 9") << "stored protected";
    EXPECT_FALSE(stored("SMTPPassword").toString().isEmpty());
    EXPECT_EQ(stored("FilterCatWidth", 0).toInt(), 12) << "the integer part";
    EXPECT_EQ(stored("SMTPServer").toString(), "mail.example.org");
    EXPECT_EQ(stored("SMTPName").toString(), "<Enter your email name>") << "placeholders are stored";
    EXPECT_EQ(stored("SMTPPort", 0).toInt(), 587);
    EXPECT_EQ(stored("MailAllRecipientType", 0).toInt(), 1);
    // The SMS send delay is read from cvReg_LM, not from the cvReg_CU store that stored() uses.
    EXPECT_EQ(dm->cvReg_LM->ReadValue(defaultSection, "SMSSendDelay", 0).toInt(), 2500);
    // FilterFields is written at closing even though its memo was never edited here.
    EXPECT_FALSE(stored("FilterFields").toString().isEmpty());

    openPreferences([](TDefaultsFrm& d) {
        EXPECT_EQ(d.FilterCatWidthEdit->value(), 12);
        EXPECT_EQ(d.SMTPServerEdit->Text(), "mail.example.org");
        EXPECT_EQ(d.SMTPPortEdit->value(), 587);
        EXPECT_TRUE(d.MailAllRecipientButtons[1]->isChecked());
        EXPECT_EQ(d.SMSSendDelayEdit->value(), 2500);
        EXPECT_TRUE(d.SMTPDisconnectCheck->Checked());
        EXPECT_EQ(d.SMTPPasswordEdit->Text(), "Relay Secret 9") << "shown decrypted";
    });
}

TEST_F(Preferences, ClosingAppliesToTheMainWindowAtOnce) {
    // After closing, the widths, hints, auto-edit, capitalizing and filter-field choices take
    // effect on the main window and data module at once, without reopening anything.
    openPreferences([](TDefaultsFrm& d) {
        d.FilterCatWidthEdit->setValue(20.9);
        d.FilterSelectWidthEdit->setValue(40);
        d.ShowHintsCheck->SetChecked(false);
        d.AutoEditCheck->SetChecked(false);
        d.AutoCapitalizeCheck->SetChecked(false);
        // Blank lines are dropped when the memo becomes the field list: three lines with blanks
        // give just CITY and SURNAME at 168.
        d.FilterFieldsMemo->SetText("CITY\nSURNAME\n\n");
    });
    EXPECT_EQ(form->QueryFilterComboBox->MaxLength(), 20);
    EXPECT_EQ(form->QueryComboBox->MaxLength(), 40);
    EXPECT_FALSE(GShowHint);
    EXPECT_FALSE(form->ShowHint());
    EXPECT_FALSE(dm->dstContact->AutoEdit());
    // With auto-capitalize off, both edits have no validator. Turning it on again at 182 installs
    // one that lowercases what is typed (190).
    EXPECT_EQ(form->EmailEdit->validator(), nullptr);
    EXPECT_EQ(form->InternetEdit->validator(), nullptr);
    EXPECT_EQ(form->cvaneDataSetFilter1->FilterFields(), QStringList({"CITY", "SURNAME"}));

    // The quick filter now searches the cities.
    const QString city = scalar("SELECT City FROM Contact WHERE City IS NOT NULL ORDER BY Ident").toString();
    // The first non-null city by Ident, so the search term is one the data holds.
    ASSERT_FALSE(city.isEmpty());
    const int inCity = scalar("SELECT COUNT(*) FROM Contact WHERE City = '" + city + "'").toInt();
    form->LMDEdit1->SetText(city);
    EXPECT_TRUE(dm->qryContact->Filtered());
    // Only a lower bound: every record with exactly this city must be among the filtered ones.
    EXPECT_GE(dm->qryContact->RecordCount(), inCity);
    // Empties the quick filter again, so the steps that follow see the contacts unfiltered.
    form->LMDEdit1->SetText(QString());

    openPreferences([](TDefaultsFrm& d) {
        d.ShowHintsCheck->SetChecked(true);
        d.AutoEditCheck->SetChecked(true);
        d.AutoCapitalizeCheck->SetChecked(true);
    });
    EXPECT_TRUE(GShowHint);
    EXPECT_TRUE(dm->dstContact->AutoEdit());
    ASSERT_NE(form->EmailEdit->validator(), nullptr);
    QString typed = QStringLiteral("Jo.Bloggs@Example.COM");
    int caret = 0;
    // validate edits typed in place, which is how the lowercase result is observed.
    form->EmailEdit->validator()->validate(typed, caret);
    EXPECT_EQ(typed, "jo.bloggs@example.com");
}

TEST_F(Preferences, EscapeClosesTheDialogAsCloseDoesAndAWiderFilterBoxStaysInTheWindow) {
    TModalResult result = mrNone;
    // Escape pressed inside the multi-line memo must still close the dialog like Close does and
    // store what it held. The main window's bar must then lay out within the window's width.
    openPreferences([&](TDefaultsFrm& d) {
        d.FilterSelectWidthEdit->setValue(60);
        d.FilterFieldsMemo->setFocus();
        QTest::keyClick(d.FilterFieldsMemo, Qt::Key_Escape);
        result = d.ModalResult();
    });
    EXPECT_EQ(result, mrOk) << "Escape is the dialog's Close";
    EXPECT_EQ(stored("FilterSelectWidth", 0).toInt(), 60) << "and what it held is stored";
    // Lets the queued relayout run before any geometry is measured.
    QCoreApplication::processEvents();
    // The filter box has grown with its text length; its bar wraps rather than run past the
    // window's right edge.
    QWidget* filterBar = form->QueryComboBox->parentWidget();
    // Climbs from the combo box to its ancestor that is a direct child of ControlBar1. filterBar
    // ends up null if the combo is not inside ControlBar1, which 209 catches.
    while (filterBar && filterBar->parentWidget() != form->ControlBar1)
        filterBar = filterBar->parentWidget();
    ASSERT_NE(filterBar, nullptr);
    // The +1 allows for QRect::right() being one less than x plus width.
    EXPECT_LE(filterBar->geometry().right(), form->ControlBar1->contentsRect().right() + 1)
        << "bar " << filterBar->width() << " wide at " << filterBar->x() << " in "
        << form->ControlBar1->width();
    EXPECT_LE(form->ControlBar1->geometry().right(), form->width());
}

TEST_F(Preferences, OpeningAndClosingWithNothingStoredKeepsTheQuickFiltersFields) {
    // Opening and closing with no FilterFields value stored must keep the quick filter's current
    // fields, and store that same list.
    const QStringList before = form->cvaneDataSetFilter1->FilterFields();
    ASSERT_FALSE(before.isEmpty());
    openPreferences([&before](TDefaultsFrm& d) {
        // Both sides go through FilterFieldList, so field lists are compared, not raw memo text.
        EXPECT_EQ(TPreferenceSettings::FilterFieldList(d.FilterFieldsMemo->Text()), before);
    });
    EXPECT_EQ(form->cvaneDataSetFilter1->FilterFields(), before);
    EXPECT_EQ(TPreferenceSettings::FilterFieldList(stored("FilterFields").toString()), before);
}

TEST_F(Preferences, DefaultFilterListsEveryFilterWhateverCategoryTheMainWindowShows) {
    // The main window shows the first category only.
    form->QueryFilterComboBoxDropDown(form->QueryFilterComboBox);
    ASSERT_FALSE(form->QueryFilterComboBox->Items().isEmpty());
    form->QueryFilterComboBox->SetItemIndex(0);
    form->QueryFilterComboBoxChange(form->QueryFilterComboBox);
    const QString firstCategory = form->QueryFilterComboBox->Text();
    // Picks a filter whose CatID is null or differs from the first category's smallest ID, so the
    // main window's current choice does not show it.
    const QString elsewhere =
        scalar("SELECT Description FROM ContactQueries WHERE CatID IS NULL OR CatID <> (SELECT MIN(ID) FROM "
               "QueryCategories WHERE Category = '" +
               firstCategory + "') ORDER BY ID")
            .toString();
    ASSERT_FALSE(elsewhere.isEmpty()) << "the sample has filters of more than one category";
    const int filters = scalar("SELECT COUNT(*) FROM ContactQueries").toInt();
    // The filter table's filter flag and current row, remembered to prove the dialog neither
    // refilters nor moves it.
    const bool filtered = dm->tblFilterSQL->Filtered();
    const int place = dm->tblFilterSQL->FieldByName("ID")->AsInteger();

    // Stored in upper case, so selecting it must ignore case. Closing then stores the spelling as
    // listed (251).
    store("DefaultFilter", elsewhere.toUpper());
    openPreferences([&](TDefaultsFrm& d) {
        const QStringList items = d.DefaultFilterCombo->Items();
        // One entry per ContactQueries row, plus one for the empty first entry, which stands for
        // no default.
        EXPECT_EQ(items.size(), filters + 1);
        EXPECT_EQ(items.first(), "") << "an empty first entry";
        EXPECT_EQ(d.DefaultFilterCombo->Text(), elsewhere) << "selected without regard to case";
        EXPECT_EQ(d.DefaultFilterCombo->maxVisibleItems(), 24);
    });
    EXPECT_EQ(stored("DefaultFilter").toString(), elsewhere) << "another category's default is kept";
    EXPECT_EQ(dm->tblFilterSQL->Filtered(), filtered);
    EXPECT_EQ(dm->tblFilterSQL->FieldByName("ID")->AsInteger(), place)
        << "the main window's table did not move";

    // With an unknown name nothing is selected, and closing stores an empty value. The "x"
    // fallback shows the ident is present but empty.
    store("DefaultFilter", QStringLiteral("No filter is called this"));
    openPreferences([](TDefaultsFrm& d) { EXPECT_EQ(d.DefaultFilterCombo->ItemIndex(), -1); });
    EXPECT_EQ(stored("DefaultFilter", QStringLiteral("x")).toString(), "");

    // A description with markup is listed as plain text.
    exec("INSERT INTO ContactQueries (Description, ColumnsClause, ConditionsClause) VALUES ('<b>Bold</b> "
         "&amp; co', '*', '')");
    openPreferences([](TDefaultsFrm& d) {
        EXPECT_TRUE(d.DefaultFilterCombo->Items().contains("<b>Bold</b> &amp; co"));
        d.DefaultFilterCombo->SetItemIndex(
            int(d.DefaultFilterCombo->Items().indexOf("<b>Bold</b> &amp; co")));
    });
    EXPECT_EQ(stored("DefaultFilter").toString(), "<b>Bold</b> &amp; co");
}

TEST_F(Preferences, OutsideAdvancedModeTheAdvancedTabIsHiddenAndTheIniLeftAlone) {
    // Without advanced login the Advanced tab is hidden. Unchecking its boxes in code must change
    // neither the saved ini nor the one in memory.
    ASSERT_FALSE(dm->FAdvancedLogin);
    const QString before = storedAdminIni();
    const QStringList inMemory = dm->FAdminIni->GetStrings();
    openPreferences([](TDefaultsFrm& d) {
        EXPECT_FALSE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.tsAdvanced)));
        for (TCheckBox* check : d.AdvancedOnlyChecks)
            check->SetChecked(false);
    });
    EXPECT_EQ(storedAdminIni(), before);
    EXPECT_EQ(dm->FAdminIni->GetStrings(), inMemory);
}

TEST_F(Preferences, InAdvancedModeTheChecksAreStoredToTheDatabaseAndGovernTheRights) {
    dm->FAdvancedLogin = true;
    // With the section erased, each check shows its read default, which 292 expects to be true.
    dm->FAdminIni->EraseSection("Advanced Allow");
    openPreferences([](TDefaultsFrm& d) {
        EXPECT_TRUE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.tsAdvanced)));
        QStringList captions;
        for (TCheckBox* check : d.AdvancedOnlyChecks) {
            captions << check->Caption();
            EXPECT_TRUE(check->Checked()) << "read with default true";
        }
        EXPECT_EQ(captions, QStringList({"Filter Editor", "Expressions Editor", "Template Editor", "Import",
                                         "Export", "Maintenance", "Print Setup", "Address Format Editing",
                                         "Private Database", "Tag/Un-Tag Records"}));
        // Indices follow the caption order checked at 294.
        d.AdvancedOnlyChecks[3]->SetChecked(false); // Import
        d.AdvancedOnlyChecks[4]->SetChecked(false); // Export
    });
    // Read back from the database, not from memory.
    TNetworkIni stored(dm->tblAdministration, dm->Deployment().AdminIniFieldName);
    ASSERT_TRUE(stored.LoadIniData());
    EXPECT_FALSE(stored.ReadBool("Advanced Allow", "Import", true));
    EXPECT_FALSE(stored.ReadBool("Advanced Allow", "Export", true));
    EXPECT_TRUE(stored.ReadBool("Advanced Allow", "Maintenance", false));
    EXPECT_TRUE(stored.ReadBool("Advanced Allow", "Tag/Un-Tag Records", false));

    dm->FAdvancedLogin = false;
    // With advanced login off, both results equal the default passed, not the stored value: Import
    // was stored false yet reads true, and Maintenance was stored true yet reads false.
    EXPECT_TRUE(AdvancedFeatureAllowed(*dm, "Import", true));
    EXPECT_FALSE(AdvancedFeatureAllowed(*dm, "Maintenance", false));
}

TEST_F(Preferences, ChangeLoginPasswordStoresTheHashOfTwoEqualEntriesAtClosing) {
    dm->FAdvancedLogin = true;
    // Loads the saved ini anew on each call, so every check sees what is in the table.
    const auto storedPassword = [this] {
        TNetworkIni stored(dm->tblAdministration, dm->Deployment().AdminIniFieldName);
        EXPECT_TRUE(stored.LoadIniData());
        return AdminPassword::Stored(stored);
    };
    const QString before = storedPassword();

    // answers are queued in order for the input prompts; nullopt stands for a cancelled prompt.
    // message is the single message expected, if any.
    struct Case {
        std::vector<std::optional<QString>> answers;
        const char* message; // nullptr: no message
    };
    // Entries that differ only in case give the not-modified message. Cancelling the first or the
    // second prompt stores nothing and shows nothing.
    const Case unchanged[] = {
        {{QStringLiteral("Secret Word"), QStringLiteral("secret word")}, "The password was NOT modified!"},
        {{std::nullopt}, nullptr},
        {{QStringLiteral("Secret Word"), std::nullopt}, nullptr},
    };
    for (const Case& c : unchanged) {
        // Cleared on each round, so no answer or message carries over into the next case.
        dialogs.Clear();
        for (const std::optional<QString>& answer : c.answers)
            dialogs.AnswerInput(answer);
        openPreferences([](TDefaultsFrm& d) { d.ChangeLoginPassword->click(); });
        EXPECT_EQ(storedPassword(), before);
        const QStringList messages = dialogs.MessageTexts();
        if (c.message)
            EXPECT_EQ(messages, QStringList({c.message}));
        else
            EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }

    dialogs.Clear();
    dialogs.AnswerInput(QStringLiteral("  Secret Word "));
    dialogs.AnswerInput(QStringLiteral("  Secret Word "));
    openPreferences([](TDefaultsFrm& d) { d.ChangeLoginPassword->click(); });
    // Both input requests are password prompts with the same caption. The first asks to enter and
    // the second to re-enter, counted in the order they were made.
    int prompts = 0;
    for (const DialogRecorder::Request& r : dialogs.Requests())
        if (r.kind == DialogRecorder::Input) {
            EXPECT_TRUE(r.password);
            EXPECT_EQ(r.caption, "Change Login Password");
            EXPECT_EQ(r.text, ++prompts == 1 ? "Enter Login Password" : "Re-Enter Login Password");
        }
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Password successfully modified!"}));
    const QString hash = storedPassword();
    EXPECT_FALSE(hash.contains("secret word", Qt::CaseInsensitive)) << "never the typed text";
    // The hash verifies the same words with other case and surrounding spaces, but not a prefix.
    EXPECT_TRUE(AdminPassword::Verify(hash, QStringLiteral(" secret word  ")));
    EXPECT_FALSE(AdminPassword::Verify(hash, QStringLiteral("secret")));
}

TEST_F(Preferences, WhatCouldNotBeStoredIsShownAndDoesNotLookStored) {
    // The settings store cannot be written: a folder stands where its file goes.
    const QString hive = HivePath(HKEY_CURRENT_USER);
    ASSERT_TRUE(QFile::remove(hive));
    ASSERT_TRUE(QDir().mkpath(hive));
    EXPECT_FALSE(GuardedCall(
        [this] { openPreferences([](TDefaultsFrm& d) { d.FilterSelectWidthEdit->setValue(44); }); }));
    // The folder is removed before the assertions, so a failing one cannot leave the store
    // unusable for later tests.
    ASSERT_TRUE(QDir(hive).removeRecursively());
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().last().contains("could not all be stored"))
        << dialogs.MessageTexts().last().toStdString();
    // The width reached the main window even though storing failed.
    EXPECT_EQ(form->QueryComboBox->MaxLength(), 44) << "applied before storing";

    // The administration ini cannot be saved: the rights in memory go back to the stored ones.
    dialogs.Clear();
    dm->FAdvancedLogin = true;
    const QString before = storedAdminIni();
    // A read-only Administration table makes saving the ini fail. It is made writable again at
    // 387, before any assertion can stop the test.
    dm->tblAdministration->SetReadOnly(true);
    EXPECT_FALSE(GuardedCall([this] {
        openPreferences([](TDefaultsFrm& d) {
            for (TCheckBox* check : d.AdvancedOnlyChecks)
                check->SetChecked(false);
        });
    }));
    dm->tblAdministration->SetReadOnly(false);
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().last().contains("they are not stored"))
        << dialogs.MessageTexts().last().toStdString();
    EXPECT_EQ(storedAdminIni(), before);
    EXPECT_TRUE(dm->FAdminIni->ReadBool("Advanced Allow", "Import", true))
        << "no unsaved right stays in memory";
}

TEST_F(Preferences, ServerInfoShowsTheThreeLogsAsPlainTextWithTheNewestLines) {
    // \x01 and \x07 are control characters; in the memo each must appear as U+FFFD (412).
    Applog->Add("Test", "first line <b>bold</b> &amp;\x01 bell\x07");
    openPreferences([](TDefaultsFrm& d) {
        // Expected layout: an empty first line, then three headers in order, each followed by its
        // log's lines.
        const QStringList lines = d.Connections->Lines();
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], "");
        // indexOf gives -1 for a missing header, which the checks that nexus is 1 and the later
        // ones come after it catch.
        const int nexus = int(lines.indexOf("----Nexus Connection Log--------------------------"));
        const int application = int(lines.indexOf("----Application Log-------------------------------"));
        const int exception = int(lines.indexOf("----Exception-------------------------------------"));
        EXPECT_EQ(nexus, 1);
        EXPECT_GT(application, nexus + 1) << "the connector's lines follow its header";
        EXPECT_GT(exception, application + 1);
        // Each header is padded with dashes to 50 characters.
        for (int at : {nexus, application, exception})
            EXPECT_EQ(lines[at].size(), 50);
        EXPECT_TRUE(d.Connections->isReadOnly());
        const QString text = d.Connections->Text();
        EXPECT_TRUE(text.contains(QStringLiteral("first line <b>bold</b> &amp;\uFFFD bell\uFFFD")))
            << "markup as typed, control characters replaced";
    });
    Applog->Add("Test", "a newer line");
    // The logs are read again at each opening, so a line added since the last one shows up.
    openPreferences([](TDefaultsFrm& d) { EXPECT_TRUE(d.Connections->Text().contains("a newer line")); });
}

TEST_F(Preferences, EmailLogWritesTheFileAndHandsItToTheMailProgram) {
    corvane::test::MailProgramRecorder mail;
    // Puts the recording mail program ahead of any other on PATH, so the dialog launches it and
    // its arguments can be read.
    mail.PutFirstOnPath();
    const QString path = TDefaultsFrm::ConnectionInfoFilePath();
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier report that is much longer than nothing at all\r\n");
    }
    QString memo;
    openPreferences([&memo](TDefaultsFrm& d) {
        // The memo text is taken before btn1 writes the file, so the file can be compared with it.
        memo = d.Connections->Text();
        d.btn1->click();
    });
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("\n").toStdString();
    EXPECT_EQ(QFileInfo(path).fileName(),
              "Rosterly Connection Info [" + LocalComputerName() + "-" + LocalUserName() + "].Txt");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(PersonalFolder()).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the memo as UTF-8, with each \n written as \r\n.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString(memo).replace("\n", "\r\n"))
        << "replacing the earlier one";

    ASSERT_TRUE(mail.Called());
    const QStringList args = mail.Arguments();
    EXPECT_TRUE(args.contains("--attach"));
    EXPECT_EQ(args[args.indexOf("--attach") + 1], path);
    // The mailto URL is the last argument and is percent-encoded. Decoding it allows plain-text
    // matches.
    const QString url = QUrl::fromPercentEncoding(args.last().toUtf8());
    EXPECT_TRUE(url.startsWith("mailto:" + dm->Deployment().SupportEmailAddress)) << url.toStdString();
    EXPECT_TRUE(url.contains("subject=" + QFileInfo(path).fileName())) << url.toStdString();
    EXPECT_TRUE(
        url.contains("This attachment contains Corvane Connection and Diagnostic information.\r\n\r\n"))
        << url.toStdString();
}

TEST_F(Preferences, TheMailedLogsCarryNoSecret) {
    corvane::test::MailProgramRecorder mail;
    mail.PutFirstOnPath();
    const DeploymentSettings& deployment = dm->Deployment();
    // These assertions make sure the list of secrets has something to look for.
    ASSERT_FALSE(deployment.ServerPasswords.isEmpty());
    ASSERT_FALSE(deployment.ServerKey.isEmpty());
    const QString loginPassword = QStringLiteral("Harbour-Lights-42");
    const QString smtpPassword = QStringLiteral("Gateway-Pass-77");
    QStringList secrets = deployment.ServerPasswords;
    secrets << deployment.ProtectedTablePassword << QString::fromLatin1(deployment.ServerKey.toHex())
            << QString::fromLatin1(deployment.ServerKey.toHex().toUpper()) << smtpPassword << loginPassword;

    // The session changes the login password in advanced mode and meets errors that name secrets.
    dm->FAdvancedLogin = true;
    // Two equal answers, one for each password prompt.
    dialogs.AnswerInput(loginPassword);
    dialogs.AnswerInput(loginPassword);
    openPreferences([&smtpPassword](TDefaultsFrm& d) {
        d.ChangeLoginPassword->click();
        d.SMTPPasswordEdit->SetText(smtpPassword);
    });
    // Stored secrets that reach a log by mistake are blotted out (a typed password never reaches one).
    for (const QString& secret : secrets.mid(0, secrets.size() - 1)) {
        Applog->Add("Test", "a line that names " + secret + " by mistake");
        // Caught at once. Its message names the secret and must not reach the saved report or the
        // mail arguments either.
        try {
            throw EInOutError("a failure that names " + secret);
        } catch (const EInOutError&) {
        }
    }

    dialogs.Clear();
    openPreferences([](TDefaultsFrm& d) { d.btn1->click(); });
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("\n").toStdString();
    QFile file(TDefaultsFrm::ConnectionInfoFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    // The secret in the log line is replaced by eight asterisks.
    EXPECT_TRUE(saved.contains("a line that names ******** by mistake"));
    ASSERT_TRUE(mail.Called());
    const QString arguments = mail.Arguments().join("\n");
    const QString decoded = QUrl::fromPercentEncoding(arguments.toUtf8());
    for (const QString& secret : std::as_const(secrets)) {
        // An empty secret is skipped, since every text contains the empty string.
        if (secret.isEmpty())
            continue;
        EXPECT_FALSE(saved.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
        EXPECT_FALSE(decoded.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    }
}

TEST_F(Preferences, EmailLogNamesTheFileWhenItCannotBeWrittenOrMailed) {
    // The mail program cannot be started: the message says where the file is.
    const QByteArray path = qgetenv("PATH");
    const QString empty = QDir::home().filePath("no-programs");
    QDir().mkpath(empty);
    qputenv("PATH", empty.toUtf8());
    openPreferences([](TDefaultsFrm& d) { d.btn1->click(); });
    qputenv("PATH", path);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("could not be mailed"));
    // The message gives the file's path with native separators, so the user can find the file by
    // hand.
    EXPECT_TRUE(
        dialogs.MessageTexts()[0].contains(QDir::toNativeSeparators(TDefaultsFrm::ConnectionInfoFilePath())));
    // The file is kept even though mailing it failed.
    EXPECT_TRUE(QFile::exists(TDefaultsFrm::ConnectionInfoFilePath()));

    // The documents folder cannot be written.
    dialogs.Clear();
    corvane::test::MailProgramRecorder mail;
    mail.PutFirstOnPath();
    // The earlier report is removed, so a file left from the previous step cannot be mailed.
    QFile::remove(TDefaultsFrm::ConnectionInfoFilePath());
    // A file where the documents folder should be (permissions do not stop every user).
    const QString documents = PersonalFolder();
    // An empty file is put where the documents folder was, so creating the report inside it fails
    // whatever the user's rights.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    {
        QFile blocker(documents);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    openPreferences([](TDefaultsFrm& d) { d.btn1->click(); });
    QFile::remove(documents);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("could not be saved"));
    EXPECT_TRUE(
        dialogs.MessageTexts()[0].contains(QDir::toNativeSeparators(TDefaultsFrm::ConnectionInfoFilePath())));
    EXPECT_FALSE(mail.Called()) << "nothing is mailed without its file";
}

TEST_F(Preferences, SMSPageEditsTheProfilesWithItsToolBar) {
    TnxTable* profiles = dm->tblSMSProfiles;
    const int before = profiles->RecordCount();
    openPreferences([&](TDefaultsFrm& d) {
        d.PageControl1->setCurrentWidget(d.tsSMS);
        EXPECT_EQ(d.RequiredFieldsLabel->Caption(), "* Required fields");
        EXPECT_EQ(d.ProfileNameEdit->EditLabel()->Caption(), "* Profile Name");
        EXPECT_EQ(d.ToRecipientEdit->EditLabel()->Caption(), "* To Address (use %s for phone number)");
        EXPECT_TRUE(d.MaxCharactersEdit->ReadOnly());
        EXPECT_EQ(d.MaxCharactersEdit->MaxValue(), 1000);
        EXPECT_EQ(d.ProfileNameEdit->maxLength(), 60) << "the field's size";

        // Insert puts the table in dsInsert. Typing with keyClicks goes through the edits the way
        // a user would, and Post saves the record.
        d.SMSActions.Insert->Execute();
        EXPECT_EQ(profiles->State(), dsInsert);
        QTest::keyClicks(d.ProfileNameEdit, "Office gateway");
        QTest::keyClicks(d.ToRecipientEdit, "%s@sms.example.net");
        d.SMSActions.Post->Execute();
        EXPECT_EQ(profiles->State(), dsBrowse);
        EXPECT_EQ(profiles->RecordCount(), before + 1);
        // After posting, the ID label shows the ID of the current record.
        EXPECT_EQ(d.SMSProfileID->Caption(), profiles->FieldByName("ID")->AsString());

        // Duplicate starts an insert, and Cancel discards it, so the count stays one above before.
        d.SMSActions.Duplicate->Execute();
        EXPECT_EQ(profiles->State(), dsInsert);
        d.SMSActions.Cancel->Execute();
        EXPECT_EQ(profiles->RecordCount(), before + 1);

        d.SMSActions.First->Execute();
        // First and Last move to the table's ends, where Bof and then Eof hold.
        EXPECT_TRUE(profiles->Bof());
        d.SMSActions.Last->Execute();
        EXPECT_TRUE(profiles->Eof());

        profiles->Locate("ProfileName", "Office gateway");
        // The queued mrNo answers the delete confirmation.
        dialogs.AnswerMessage(mrNo);
        d.SMSActions.Delete->Execute();
        EXPECT_EQ(profiles->RecordCount(), before + 1) << "refused at the confirmation";
        // A delay changed on the SMS page is stored at closing as well (577).
        d.SMSSendDelayEdit->setValue(3000);
    });
    // The posted profile reached the database exactly once. The cancelled duplicate and the
    // refused delete left no trace.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rlCommon.SMSProfiles WHERE ProfileName = 'Office gateway' AND "
                     "ToRecipient = '%s@sms.example.net'")
                  .toInt(),
              1);
    EXPECT_EQ(dm->cvReg_LM->ReadValue(defaultSection, "SMSSendDelay", 0).toInt(), 3000);
}

} // namespace
