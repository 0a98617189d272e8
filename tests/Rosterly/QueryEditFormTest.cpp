// The Filter Editor on this machine's own installation with its sample database: the pop-up
// menu's Fields and Expressions, inserting into the memo the menu was opened on, storing a
// filter through the SQL test, the title-bar close that posts first, and the window kept
// between uses with its place remembered.
#include "Rosterly/QueryEditForm.h"

#include "Rosterly/CRDataModule.h"

#include "tests/support/RosterlyDataModule.h"
#include "tests/support/TestSupport.h"

#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList captionsOf(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

QAction* itemOf(const QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    ADD_FAILURE() << "no menu item " << caption.toStdString();
    return nullptr;
}

class FilterEditor : public ::testing::Test {
protected:
    void SetUp() override {
        dm = corvane::test::StartSampleDataModule();
        ASSERT_TRUE(dm->FConnected);
        for (TnxTable* table : {dm->tblContact, dm->tblFilterSQL, dm->tblQueryCat, dm->tblExprs})
            table->Open();
        ASSERT_GT(dm->tblFilterSQL->RecordCount(), 1);
        owner = std::make_unique<QWidget>();
    }
    void TearDown() override {
        owner.reset(); // the editor goes with its owner
        dm.reset();
    }
    // Runs the editor as Filter Edit does, with `script` acting inside it while it shows.
    TModalResult edit(const QString& filter, std::function<void(TQueryEditForm&)> script) {
        dialogs.AnswerModal([script](QDialog& d) {
            auto& form = static_cast<TQueryEditForm&>(d);
            form.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            script(form);
            const TModalResult result = form.ModalResult();
            form.hide();
            return result;
        });
        return ShowQueryEditor(owner.get(), filter);
    }
    QString firstFilter() { return dm->tblFilterSQL->FieldByName("Description")->AsString(); }

    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<QWidget> owner;
};

} // namespace

TEST_F(FilterEditor, FieldsListTextFieldsCapitalisedWithAStarOnlyOnColumns) {
    const QStringList identifiers = [&] {
        QStringList ids;
        for (dm->tblExprs->First(); !dm->tblExprs->Eof(); dm->tblExprs->Next())
            ids << dm->tblExprs->FieldByName("Identifier")->AsString();
        dm->tblExprs->First();
        return ids;
    }();
    ASSERT_FALSE(identifiers.isEmpty());
    edit(firstFilter(), [&](TQueryEditForm& f) {
        struct Case {
            TcvDBMemo* memo;
            bool star;
        } cases[] = {{f.ColumnsMemo, true}, {f.ConditionsMemo, false}, {f.OrderMemo, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.memo->objectName().toStdString());
            f.RunPopupMenu(c.memo, [&](QMenu& menu) {
                EXPECT_EQ(captionsOf(&menu), QStringList({"Fields", "Expressions", "-", "&Undo", "-", "Cu&t",
                                                          "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
                const QStringList fields = captionsOf(f.FieldsMenu);
                EXPECT_EQ(fields.first() == "*", c.star);
                EXPECT_TRUE(fields.contains("Firstname"));
                EXPECT_TRUE(fields.contains("Postal_Address"));
                EXPECT_TRUE(fields.contains("User_Tag"));
                EXPECT_FALSE(fields.contains("Seqno", Qt::CaseInsensitive));
                EXPECT_FALSE(fields.contains("Internal_Tag", Qt::CaseInsensitive));
                EXPECT_EQ(captionsOf(f.ExpressionsMenu), identifiers) << "in the table's order";
            });
        }
    });
}

TEST_F(FilterEditor, AChosenItemReplacesTheSelectionOrGoesInAtTheCaretAndStartsAnEdit) {
    edit(firstFilter(), [&](TQueryEditForm& f) {
        f.ConditionsMemo->setFocus();
        f.ConditionsMemo->setPlainText("");
        dm->tblFilterSQL->Cancel();
        ASSERT_EQ(dm->tblFilterSQL->State(), dsBrowse);
        f.OrderMemo->setFocus(); // the menu acts on the memo it opened on, not the focused one
        f.RunPopupMenu(f.ConditionsMemo, [&](QMenu&) { itemOf(f.FieldsMenu, "Surname")->trigger(); });
        EXPECT_EQ(dm->tblFilterSQL->State(), dsEdit);
        const QString before = f.ConditionsMemo->toPlainText();
        EXPECT_TRUE(before.contains("Surname"));

        f.ConditionsMemo->setPlainText("Surname = 'x'");
        QTextCursor cursor = f.ConditionsMemo->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        f.ConditionsMemo->setTextCursor(cursor);
        f.RunPopupMenu(f.ConditionsMemo, [&](QMenu&) { itemOf(f.FieldsMenu, "Company")->trigger(); });
        EXPECT_EQ(f.ConditionsMemo->toPlainText(), "Company = 'x'");
        dm->tblFilterSQL->Cancel();
    });
}

TEST_F(FilterEditor, StoresAFilterThatPassesItsTestAndKeepsARefusedOneInEdit) {
    const QString name = firstFilter();
    edit(name, [&](TQueryEditForm& f) {
        f.QueryDescriptionEdit->setFocus();
        dm->tblFilterSQL->Insert();
        f.QueryDescriptionEdit->SetText("Acme staff");
        f.ColumnsMemo->SetText("Firstname, Surname");
        f.ConditionsMemo->SetText("Company = 'Acme'");
        f.OrderMemo->SetText("Surname");
        f.OrderDirGroup->SetItemIndex(1);
        f.DataSetPost1->Execute();
        EXPECT_EQ(dm->tblFilterSQL->State(), dsBrowse);

        struct Case {
            const char* what;
            QString conditions;
        } bad[] = {
            {"a second statement", "1=1; DELETE FROM Contact"},
            {"an unterminated quote", "Surname = 'Smith"},
            {"an unterminated comment", "Surname = 'Smith' /* left open"},
            {"a clause of a megabyte", QString("Surname = 'x' OR\n").repeated(65536) + "1=1"},
            {"a NUL character", QString("Surname = 'a") + QChar(0) + "'"},
        };
        for (const Case& c : bad) {
            SCOPED_TRACE(c.what);
            dialogs.Clear();
            f.ConditionsMemo->SetText(c.conditions);
            ASSERT_EQ(dm->tblFilterSQL->State(), dsEdit);
            f.close(); // the title-bar button
            EXPECT_TRUE(f.isVisible()) << "the window stays open";
            EXPECT_EQ(dm->tblFilterSQL->State(), dsEdit) << "the row stays in edit";
            EXPECT_FALSE(dialogs.MessageTexts().isEmpty()) << "the listing is shown";
        }
        f.DataSetCancel1->Execute();
        EXPECT_EQ(f.ConditionsMemo->toPlainText(), "Company = 'Acme'") << "Cancel reverts";
        f.ConditionsMemo->SetText("Company = 'Bolt'");
        f.close();
        EXPECT_EQ(f.ModalResult(), mrOk) << "a good edit is posted and the window ends";
    });
    ASSERT_TRUE(dm->tblFilterSQL->Locate("Description", "Acme staff", {}));
    EXPECT_EQ(dm->tblFilterSQL->FieldByName("ConditionsClause")->AsString(), "Company = 'Bolt'");
    EXPECT_EQ(dm->tblFilterSQL->FieldByName("OrderDir")->AsInteger(), 2);
    EXPECT_TRUE(dm->tblContact->Active());
}

TEST_F(FilterEditor, OpensOnTheNamedFilterIsKeptBetweenUsesAndRemembersItsPlace) {
    dm->tblFilterSQL->Last();
    const QString last = firstFilter();
    dm->tblFilterSQL->First();
    QPointer<TQueryEditForm> first;
    edit(last, [&](TQueryEditForm& f) {
        first = &f;
        EXPECT_EQ(f.QueryDescriptionEdit->text(), last);
        EXPECT_EQ(f.OrderDirGroup->Items(), QStringList({"Ascending", "Desending"}));
        f.setGeometry(40, 50, 640, 580);
    });
    dm->tblFilterSQL->First();
    edit(dm->tblFilterSQL->FieldByName("Description")->AsString(), [&](TQueryEditForm& f) {
        EXPECT_EQ(&f, first.data()) << "the same window";
        EXPECT_EQ(dm->tblFilterSQL->RecNo(), 1);
    });
    delete QueryEditForm.data();
    edit(last,
         [&](TQueryEditForm& f) { EXPECT_EQ(f.size(), QSize(640, 580)) << "a new window in the old place"; });
}

TEST_F(FilterEditor, HelpShowsTheRecordActionsOwnMessage) {
    QList<int> opened;
    dm->ShowHelpDocument = [&](int id) { opened << id; };
    edit(firstFilter(), [&](TQueryEditForm& form) {
        dialogs.Clear();
        form.HelpAction1->Execute();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Help is not implemented for this form?"}));
        form.close();
    });
    EXPECT_TRUE(opened.isEmpty()) << "no document opens";
}
