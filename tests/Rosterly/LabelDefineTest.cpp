// The label designer: without a window, the page sizes from the sheet, the margins dialog's
// conversions and the label frame; then the window offscreen on the engine's shipped sheets and
// designs: Print > Setup, new designs, storing and cancelling the editor's text, the title
// rules, the placeholder menus, page sizes from orientation and sheet, the sheet layout editor,
// duplicates, tool-bar places, the margins dialog, closing, and templates that do not load;
// then formats, pictures, rulers, files and drops, each printed to PDF and read back where it
// matters: faces, sizes, colour and underline, alignment, indents, tab stops and lists by their
// places, and pictures by their pixels against the designer's own.
#include "Rosterly/LabelDefine.h"

#include "Dialogs/BulletsNumberingFrm.h"
#include "Dialogs/PageMargins.h"
#include "Dialogs/ParagraphFrm.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDataSetUtils.h"
#include "Library/cvDbActionList.h"
#include "Library/cvStrUtils.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Rosterly/LabelLayout.h"
#include "Rosterly/ProgSplash.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/db/DataSource.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/print/PdfPrinter.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/richtext/WPPageEditor.h"
#include "platform/richtext/WPRuler.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/ToolBar.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>

using corvane::test::PdfWord;

namespace {

// ---- without a window ----

TEST(LabelPageSize, TwipsFromMillimetresAreCutAndTurnedPagesSwapTheirSides) {
    struct Case {
        double width, height;
        int twipsWide, twipsHigh;
    };
    for (const Case& c : std::initializer_list<Case>{{63.5, 38.1, 3600, 2160},
                                                     {99.1, 67.7, 5618, 3838},
                                                     {45.7, 25.4, 2590, 1440},
                                                     {0.01, 0.02, 0, 1}}) {
        SCOPED_TRACE(c.width);
        const TRichTextPage page = LabelPageSize(TRichTextPage{}, c.width, c.height, true);
        EXPECT_EQ(page.width, c.twipsWide);
        EXPECT_EQ(page.height, c.twipsHigh);
    }
    // One 190 x 277 mm label on A4, turned: 15703 by 10771 twips.
    TcvLabelDefinition def;
    def.SetAllValues(TLabelSheetValues{});
    def.TogglePrintOrientation();
    const TRichTextPage turned = LabelPageSize(TRichTextPage{}, def.LabelWidth(), def.LabelHeight(), false);
    EXPECT_EQ(turned.width, 15703);
    EXPECT_EQ(turned.height, 10771);

    // A new design has no margins; any other change keeps the user's.
    const TRichTextPage own{1, 1, 227, 170, 113, 57, 720, 720};
    const TRichTextPage kept = LabelPageSize(own, 63.5, 38.1, false);
    EXPECT_EQ(std::tie(kept.marginLeft, kept.marginTop, kept.marginRight, kept.marginBottom),
              std::make_tuple(227, 170, 113, 57));
    const TRichTextPage fresh = LabelPageSize(own, 63.5, 38.1, true);
    EXPECT_EQ(std::tie(fresh.marginLeft, fresh.marginTop, fresh.marginRight, fresh.marginBottom),
              std::make_tuple(0, 0, 0, 0));
}

TEST(PageMargins, CentimetresAndTwipsConvertBothWays) {
    struct Case {
        double cm;
        int twips;
    };
    for (const Case& c :
         std::initializer_list<Case>{{0, 0}, {0.1, 57}, {0.4, 227}, {1, 567}, {2.54, 1440}, {100, 56693}}) {
        SCOPED_TRACE(c.cm);
        EXPECT_EQ(CentimetresToTwips(c.cm), c.twips);
        EXPECT_NEAR(TwipsToCentimetres(c.twips), c.cm, 0.001);
    }
}

TEST(LabelFrame, RectanglesAndCornerFollowPageMarginsResolutionAndRadius) {
    // A 63.5 x 38.1 mm label shown at 96 pixels per inch: 240 x 144 pixels.
    const QRect page(10, 20, 240, 144);
    const TRichTextPage margins{3600, 2160, 227, 170, 170, 113, 0, 0};
    const TLabelFrame square = LabelFrameOf(page, margins, 96, 96, 0);
    EXPECT_EQ(square.Label, page);
    EXPECT_EQ(square.CornerEllipse, 0);
    // 227 twips are 15 pixels, 170 are 11, 113 are 8: the frame lies 10 pixels outside them.
    EXPECT_EQ(square.TextLeft, 10 + 15 - 10);
    EXPECT_EQ(square.TextTop, 20 + 11 - 10);
    EXPECT_EQ(square.TextRight, 10 + (240 - 11) + 10);
    EXPECT_EQ(square.TextBottom, 20 + (144 - 8) + 10);
    // A 5 mm corner is 19 pixels at 96 per inch and 38 at 192: its ellipse twice that.
    EXPECT_EQ(LabelFrameOf(page, margins, 96, 96, 5).CornerEllipse, 38);
    EXPECT_EQ(LabelFrameOf(page, margins, 192, 192, 5).CornerEllipse, 76);

    // Painted: white inside, a grey edge, square corners stay square.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(166, 202, 240));
    QPainter canvas(&image);
    PaintLabelFrame(canvas, square);
    canvas.end();
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(9, 19), QColor(166, 202, 240));
}

// ---- the window on the engine ----

class Designer : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        TProgramSplash::DisplayTime = 10;
        previousPrinter = SetActivePrinterMetrics(&printer);
        if (!cvGlyfs)
            cvGlyfs = new TcvGlyfs;
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        dmCR = dm.get();
        dm->FAdvancedLogin = true;
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        dm->OpenAllDatasets();
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
        dialogs.Clear();
    }
    void TearDown() override {
        designer.reset();
        main.reset();
        sql.reset();
        dm.reset();
        SetActivePrinterMetrics(previousPrinter);
    }

    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    void exec(const QString& text) {
        sql->Close();
        sql->SetSQLText(text);
        sql->ExecSQL();
        dm->tblLabelDesign->Refresh();
    }
    TDataSet* designs() const { return dm->tblLabelDesign; }
    QString field(const char* name) const { return designs()->FieldByName(name)->AsString(); }

    TLabelDefineForm& open() {
        designs()->First();
        designer = std::make_unique<TLabelDefineForm>();
        designer->show();
        QApplication::setActiveWindow(designer.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
        return *designer;
    }
    // Types at the end of the editor's text.
    void typeAtEnd(const QString& text) {
        QTextCursor end = designer->WPRichText1->TextCursor();
        end.movePosition(QTextCursor::End);
        designer->WPRichText1->SetTextCursor(end);
        QTest::keyClicks(designer->WPRichText1->viewport(), text);
    }
    QString editorText() const { return designer->WPRichText1->Document()->toPlainText(); }
    TRichTextPage page() const { return designer->WPRichText1->Page(); }

    void openMain() {
        main = std::make_unique<TContactForm>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    // The words of design `id` printed from its Print menu item and saved as a PDF (empty when no
    // preview was shown).
    std::vector<PdfWord> print(int id) {
        std::vector<PdfWord> words;
        dialogs.AnswerModal([&](QDialog& dialog) {
            auto* preview = qobject_cast<TcvLabelPreview*>(&dialog);
            EXPECT_NE(preview, nullptr);
            if (!preview || preview->DataPageCount() == 0)
                return mrCancel;
            const QString pdf = dir.filePath(QStringLiteral("designed.pdf"));
            QFile::remove(pdf);
            TWPPDFPrinter writer;
            writer.SetFileName(pdf);
            ExportLabelPagesToPdf(*preview->MPages, preview->FFirstPage, preview->FLastPage,
                                  preview->FCropLines, writer);
            words = corvane::test::PdfWords(pdf);
            return mrCancel;
        });
        main->LoadLabelMenus(main->PrintMenu);
        TMenuItem* found = nullptr;
        for (int i = 1; i < main->PrintMenu->Count(); ++i)
            for (int j = 0; j < main->PrintMenu->Items(i)->Count(); ++j)
                if (main->PrintMenu->Items(i)->Items(j)->Tag() == id)
                    found = main->PrintMenu->Items(i)->Items(j);
        EXPECT_NE(found, nullptr) << "the Print menu lists design " << id;
        if (found)
            found->Click();
        return words;
    }

    FixedPrinterMetrics printer{TPrinterCaps{600, 600, 100, 100, 4960, 7015, 4760, 6815}};
    PrinterMetrics* previousPrinter = nullptr;
    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    std::unique_ptr<TContactForm> main;
    std::unique_ptr<TLabelDefineForm> designer;
};

TEST_F(Designer, SetupOpensTheDesignerOnTheFirstDesignAndFreesItOnReturn) {
    main = std::make_unique<TContactForm>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    designs()->Last();
    bool seen = false;
    dialogs.AnswerModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TLabelDefineForm*>(&dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrCancel;
        seen = true;
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(form, LabelDefineForm.data());
        EXPECT_EQ(form->Caption(), "Label Designer");
        EXPECT_EQ(form->DescriptionEdit->text(), "Address labels 63.5 x 38.1 mm");
        EXPECT_TRUE(form->WPRichText1->Document()->toPlainText().contains("[FullName]"));
        EXPECT_EQ(form->WPRichText1->Page(), (TRichTextPage{3600, 2160, 227, 170, 170, 113, 720, 720}));
        EXPECT_FALSE(form->WPRichText1->Modified());
        EXPECT_EQ(form->DescriptionEdit->selectedText(), "");
        EXPECT_EQ(form->StatusBar1->Panels().Count(), 2);
        return mrCancel;
    });
    main->LabelsEdit->Execute();
    EXPECT_TRUE(seen);
    EXPECT_EQ(LabelDefineForm.data(), nullptr);
    EXPECT_EQ(designs()->State(), dsBrowse);
}

TEST_F(Designer, ANewDesignStartsEmptyOnTheDefaultSheetWithoutMarginsAndIsStored) {
    open();
    designs()->Next(); // the return-address design has text and margins of its own
    ASSERT_FALSE(editorText().isEmpty());
    designer->DataSetInsert1->Execute();
    ASSERT_EQ(designs()->State(), dsInsert);
    EXPECT_EQ(editorText(), "");
    EXPECT_EQ(page().width, 3600); // sheet 1: 63.5 x 38.1 mm
    EXPECT_EQ(page().height, 2160);
    EXPECT_EQ(std::make_tuple(page().marginLeft, page().marginTop, page().marginRight, page().marginBottom),
              std::make_tuple(0, 0, 0, 0));
    EXPECT_TRUE(designer->DescriptionEdit->hasFocus());
    EXPECT_EQ(designer->DescriptionEdit->selectedText(), "Enter label description here...");
    EXPECT_TRUE(designer->QtyLabel()->text().startsWith("Quantity [21]"));

    QTest::keyClicks(designer->DescriptionEdit, "Club newsletter");
    typeAtEnd("[FullName]");
    designer->DataSetPost1->Execute();
    EXPECT_EQ(designs()->State(), dsBrowse);
    const QString stored =
        scalar("SELECT RichEdit FROM LabelDesign WHERE Title = 'Club newsletter'").toString();
    EXPECT_TRUE(stored.startsWith("<!--corvane-richtext"));
    EXPECT_TRUE(stored.contains("page=3600x2160 margins=0,0,0,0")) << stored.left(80).toStdString();
    EXPECT_TRUE(stored.contains("[FullName]"));
    EXPECT_EQ(scalar("SELECT TypeID FROM LabelDesign WHERE Title = 'Club newsletter'").toInt(), 1);
}

TEST_F(Designer, TypingEditsTheRowMovingAwayStoresItAndCancelReloads) {
    open();
    const QString before = editorText();
    typeAtEnd(" extra");
    EXPECT_EQ(designs()->State(), dsEdit);
    EXPECT_EQ(editorText(), before + " extra") << "the editor was not reloaded";
    EXPECT_EQ(designer->WPRichText1->CPPosition(), (before + " extra").size());

    designer->DataSetNext1->Execute();
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_TRUE(
        scalar("SELECT RichEdit FROM LabelDesign WHERE LabelDesignID = 1").toString().contains(" extra"));
    designer->DataSetPrior1->Execute();
    EXPECT_EQ(editorText(), before + " extra");
    EXPECT_FALSE(designer->WPRichText1->Modified());

    // An edit without a change is cancelled, not posted.
    int posts = 0;
    const auto afterPost = designs()->AfterPost;
    designs()->AfterPost = [&](TDataSet* d) {
        ++posts;
        if (afterPost)
            afterPost(d);
    };
    designs()->Edit();
    designer->DataSetNext1->Execute();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(designs()->State(), dsBrowse);
    designs()->AfterPost = afterPost;

    // Cancel throws the typing away and shows the stored text.
    designer->DataSetPrior1->Execute();
    typeAtEnd("zzz");
    ASSERT_TRUE(editorText().endsWith("zzz"));
    designer->DataSetCancel1->Execute();
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_EQ(editorText(), before + " extra");
}

TEST_F(Designer, TitleRulesRefuseAnEmptyTitleAndATypedAmpersand) {
    open();
    // An empty title fails with the required-field message; the window stays open.
    designer->DescriptionEdit->selectAll();
    QTest::keyClick(designer->DescriptionEdit, Qt::Key_Backspace);
    ASSERT_EQ(designs()->State(), dsEdit);
    EXPECT_TRUE(designs()->FieldByName("Title")->IsNull());
    designer->close();
    EXPECT_TRUE(designer->isVisible());
    ASSERT_FALSE(dialogs.Requests().empty());
    EXPECT_TRUE(dialogs.Requests().back().text.contains("Title"))
        << dialogs.Requests().back().text.toStdString();
    EXPECT_EQ(designs()->State(), dsEdit);

    // A typed "&" is dropped; a pasted one is allowed; a long title is cut at the field's size.
    QTest::keyClicks(designer->DescriptionEdit, "Smith & Sons");
    EXPECT_EQ(designer->DescriptionEdit->text(), "Smith  Sons");
    designer->DescriptionEdit->SetText("Smith & Sons, printers and stationers of the harbour");
    EXPECT_EQ(designer->DescriptionEdit->text().size(), 48);
    designer->close();
    EXPECT_FALSE(designer->isVisible());
    EXPECT_EQ(scalar("SELECT Title FROM LabelDesign WHERE LabelDesignID = 1").toString(),
              QString("Smith & Sons, printers and stationers of the harbour").left(48));
}

TEST_F(Designer, PlaceholderMenusListFieldsAndExpressionsAndInsertAtTheCaret) {
    open();
    designer->WPToolsPopupPopup(designer->WPRichText1);
    QStringList captions;
    QAction* postal = nullptr;
    for (QAction* item : designer->FieldInsert->actions()) {
        captions << item->data().toString();
        if (item->data().toString() == Capitalize("POSTAL_ADDRESS"))
            postal = item;
    }
    QStringList expected;
    for (const QString& name : GetFieldNames(dm->tblContact, true).split('\r'))
        if (AsciiUpper(name) != "SEQNO")
            expected << Capitalize(name);
    EXPECT_EQ(captions, expected);
    EXPECT_FALSE(captions.contains("Seqno", Qt::CaseInsensitive));
    ASSERT_NE(postal, nullptr);
    EXPECT_TRUE(designer->FieldInsert->isEnabled());

    QStringList identifiers;
    for (dm->tblExprs->First(); !dm->tblExprs->Eof(); dm->tblExprs->Next())
        identifiers << dm->tblExprs->FieldByName("Identifier")->AsString();
    designer->WPToolsPopupPopup(designer->WPRichText1);
    QStringList shown;
    for (QAction* item : designer->ExpressionsInsert->actions())
        shown << item->data().toString();
    EXPECT_EQ(shown, identifiers);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(dm->tblExprs->Eof()) << "the expressions' cursor is left after the last row";

    // The placeholder goes in at the caret and puts the row into edit.
    designer->WPRichText1->SetSelection(0, 0);
    postal = designer->FieldInsert->actions().at(int(expected.indexOf(Capitalize("POSTAL_ADDRESS"))));
    postal->trigger();
    EXPECT_TRUE(editorText().startsWith("[" + Capitalize("POSTAL_ADDRESS") + "]"));
    EXPECT_EQ(designs()->State(), dsEdit);
    EXPECT_TRUE(designer->WPRichText1->Modified());

    // Text Only has no placeholders.
    designer->DataType->SetItemIndex(2);
    designer->WPToolsPopupPopup(designer->WPRichText1);
    EXPECT_FALSE(designer->FieldInsert->isEnabled());
    EXPECT_FALSE(designer->ExpressionsInsert->isEnabled());
}

TEST_F(Designer, OrientationAndSheetChangesResizeThePageAndKeepTheMargins) {
    open();
    const TRichTextPage start = page();
    ASSERT_EQ(start, (TRichTextPage{3600, 2160, 227, 170, 170, 113, 720, 720}));
    EXPECT_TRUE(designer->QtyLabel()->text().startsWith("QTY ["));

    designer->PageOrientation->Button(1)->click(); // Landscape
    EXPECT_EQ(page().width, 2160);
    EXPECT_EQ(page().height, 3600);
    EXPECT_EQ(std::make_tuple(page().marginLeft, page().marginTop), std::make_tuple(227, 170));
    EXPECT_EQ(designer->QtyLabel()->text(), "Quantity [21]");
    designer->PageOrientation->Button(0)->click();
    EXPECT_EQ(page().width, 3600);

    // Sheet 4: 99.1 x 67.7 mm, eight on a sheet.
    const int index = int(designer->SheetLookupCombo->Items().indexOf("A4 8 labels 99.1 x 67.7 mm"));
    ASSERT_GE(index, 0);
    designer->SheetLookupCombo->setCurrentIndex(index);
    emit designer->SheetLookupCombo->activated(index);
    EXPECT_EQ(designs()->FieldByName("SheetID")->AsInteger(), 4);
    EXPECT_EQ(page().width, 5618);
    EXPECT_EQ(page().height, 3838);
    EXPECT_EQ(std::make_tuple(page().marginLeft, page().marginRight), std::make_tuple(227, 170));
    EXPECT_EQ(designer->QtyLabel()->text(), "Quantity [8]");
    designer->DataSetPost1->Execute();
    EXPECT_TRUE(scalar("SELECT RichEdit FROM LabelDesign WHERE LabelDesignID = 1")
                    .toString()
                    .contains("page=5618x3838 margins=227,170,170,113"));

    // A sheet that cannot be located leaves the page as it is.
    exec("UPDATE LabelDesign SET SheetID = 999 WHERE LabelDesignID = 1");
    designs()->First();
    const TRichTextPage kept = page();
    designer->PageOrientation->Button(1)->click();
    EXPECT_EQ(page(), kept);
}

TEST_F(Designer, ARightClickOnTheSheetBoxOpensTheLayoutEditorAndTakesItsSheet) {
    open();
    int shown = 0;
    TLabelLayoutForm* first = nullptr;
    const auto chooseSheet = [&](int id) {
        dialogs.AnswerModal([&, id](QDialog& dialog) {
            auto* layout = qobject_cast<TLabelLayoutForm*>(&dialog);
            EXPECT_NE(layout, nullptr);
            if (!layout)
                return mrCancel;
            ++shown;
            if (!first)
                first = layout;
            EXPECT_EQ(layout, first) << "the same window each time";
            EXPECT_TRUE(dm->tblLabelSheet->Locate("ID", id));
            return mrOk;
        });
    };
    chooseSheet(2);
    QTest::mouseClick(designer->SheetLookupCombo, Qt::RightButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(designs()->State(), dsEdit);
    EXPECT_EQ(designs()->FieldByName("SheetID")->AsInteger(), 2);
    EXPECT_EQ(page().width, 5618); // 99.1 mm
    EXPECT_EQ(page().marginLeft, 227);
    designer->DataSetPost1->Execute();

    // The same sheet again changes nothing.
    chooseSheet(2);
    QTest::mouseClick(designer->SheetLookupCombo, Qt::RightButton);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(designs()->State(), dsBrowse);
    // The left button only opens the list.
    QTest::mouseClick(designer->SheetLookupCombo, Qt::LeftButton);
    EXPECT_EQ(shown, 2);
    designer->SheetLookupCombo->hidePopup();
}

TEST_F(Designer, TheDesignsOwnSheetGivesTheQuantityAndTheSheetEditorsRow) {
    // Another window (a print run, say) left the eight-label sheet current.
    designs()->First();
    const qint64 sheet = designs()->FieldByName("SheetID")->AsInteger();
    ASSERT_NE(sheet, 4);
    ASSERT_TRUE(dm->tblLabelSheet->Locate("ID", sheet));
    const qint64 labels = dm->tblLabelSheet->FieldByName("LabelsAcross")->AsInteger() *
                          dm->tblLabelSheet->FieldByName("LabelsDown")->AsInteger();
    ASSERT_TRUE(dm->tblLabelSheet->Locate("ID", 4));
    open();
    EXPECT_EQ(designer->QtyLabel()->text(), QStringLiteral("QTY [%1]").arg(labels));

    // The sheet editor opens on the design's sheet; Close with it changes nothing.
    int shown = 0;
    dialogs.AnswerModal([&](QDialog&) {
        ++shown;
        EXPECT_EQ(dm->tblLabelSheet->FieldByName("ID")->AsInteger(), sheet);
        return mrOk;
    });
    QTest::mouseClick(designer->SheetLookupCombo, Qt::RightButton);
    // Another sheet looked at, then the title-bar button: the design keeps its own.
    dialogs.AnswerModal([&](QDialog&) {
        ++shown;
        EXPECT_TRUE(dm->tblLabelSheet->Locate("ID", 4));
        return mrCancel;
    });
    QTest::mouseClick(designer->SheetLookupCombo, Qt::RightButton);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_EQ(designs()->FieldByName("SheetID")->AsInteger(), sheet);
    EXPECT_EQ(dm->tblLabelSheet->FieldByName("ID")->AsInteger(), sheet);
    EXPECT_EQ(designer->QtyLabel()->text(), QStringLiteral("QTY [%1]").arg(labels));
}

TEST_F(Designer, EnterStillStartsAParagraphAfterTheSheetEditorWasOpened) {
    open();
    dialogs.AnswerModal([](QDialog&) { return mrOk; });
    QTest::mouseClick(designer->SheetLookupCombo, Qt::RightButton);
    ASSERT_FALSE(designer->LabelLayoutForm.isNull()) << "the editor stays until the designer goes";
    const QString before = editorText();
    designer->WPRichText1->setFocus();
    typeAtEnd(QString());
    QTest::keyClick(designer->WPRichText1->viewport(), Qt::Key_Return);
    QTest::keyClicks(designer->WPRichText1->viewport(), "B");
    EXPECT_EQ(editorText(), before + "\nB");
}

TEST_F(Designer, ChoosingAnOrientationEditsTheDesignAndPostStoresWhatIsShown) {
    open();
    ASSERT_EQ(designs()->State(), dsBrowse);
    ASSERT_EQ(designer->PageOrientation->ItemIndex(), 0);
    const TRichTextPage start = page();
    designer->PageOrientation->Button(1)->click(); // Landscape
    EXPECT_EQ(designs()->State(), dsEdit);
    EXPECT_EQ(designer->PageOrientation->ItemIndex(), 1);
    EXPECT_EQ(std::make_pair(page().width, page().height), std::make_pair(start.height, start.width));
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    designer->grab().save(artifacts + "/designer-landscape.png");
    designer->DataSetPost1->Execute();
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_EQ(designer->PageOrientation->ItemIndex(), 1);
    EXPECT_EQ(scalar("SELECT PageOrientation FROM LabelDesign WHERE LabelDesignID = 1").toInt(), 1);
    EXPECT_TRUE(scalar("SELECT RichEdit FROM LabelDesign WHERE LabelDesignID = 1")
                    .toString()
                    .contains(QStringLiteral("page=%1x%2").arg(start.height).arg(start.width)));
}

TEST_F(Designer, AFontNameTypedIntoTheFontBoxSetsTheFontAndLeavesTheText) {
    open();
    auto* fonts = designer->findChild<QFontComboBox*>("FontCombo");
    ASSERT_NE(fonts, nullptr);
    const QString before = editorText();
    ASSERT_FALSE(before.trimmed().isEmpty());
    QTextCursor all = designer->WPRichText1->TextCursor();
    all.select(QTextCursor::Document);
    designer->WPRichText1->SetTextCursor(all);
    fonts->setFocus();
    fonts->lineEdit()->selectAll();
    QTest::keyClicks(fonts->lineEdit(), "DejaVu Serif");
    QTest::keyClick(fonts->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editorText(), before);
    const QTextBlock first = designer->WPRichText1->Document()->firstBlock();
    ASSERT_TRUE(first.begin() != first.end());
    EXPECT_EQ(first.begin().fragment().charFormat().fontFamilies().toStringList().value(0), "DejaVu Serif");
    EXPECT_EQ(designs()->State(), dsEdit) << "a format change edits the design";
}

TEST_F(Designer, ADuplicatedDesignKeepsItsText) {
    open();
    const QString text = editorText();
    dialogs.AnswerMessage(mrYes);
    designer->DuplicateRecordAction1->Execute();
    ASSERT_EQ(designs()->State(), dsInsert);
    EXPECT_EQ(editorText(), text);
    designer->DescriptionEdit->SetText("Address labels, second copy");
    designer->DataSetPost1->Execute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LabelDesign").toInt(), 3);
    EXPECT_TRUE(scalar("SELECT RichEdit FROM LabelDesign WHERE Title = 'Address labels, second copy'")
                    .toString()
                    .contains("[FullName]"));
}

TEST_F(Designer, TheZoomGroupAndTheHintsComeFromTheDesignersBlock) {
    open();
    EXPECT_EQ(designer->WPRichText1->ZoomMode(), wpzFullSize);
    EXPECT_TRUE(designer->ZoomOffBtn->isChecked());
    struct Case {
        TToolButton* button;
        TWPZoomMode mode;
    };
    for (const Case& c :
         {Case{designer->ZoomHeightBtn, wpzWholePage}, Case{designer->ZoomWidthBtn, wpzPageWidth},
          Case{designer->ZoomAllBtn, wpzManyPages}, Case{designer->ZoomOffBtn, wpzFullSize}}) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(designer->WPRichText1->ZoomMode(), c.mode);
        EXPECT_TRUE(c.button->isChecked());
    }
    // Whole page at this window's size makes the 63.5 mm label larger than life.
    designer->ZoomHeight->Execute();
    EXPECT_GT(designer->WPRichText1->Scale(), 1.0);

    // The record buttons, the title and the editor have the shipped hints of the designer's block.
    const auto hintOf = [&](const char* name) {
        QWidget* w = designer->findChild<QWidget*>(name);
        return w ? TApplication::HintOf(w) : QString("(missing)");
    };
    EXPECT_TRUE(hintOf("ToolButton3").startsWith("First record|")) << hintOf("ToolButton3").toStdString();
    EXPECT_TRUE(hintOf("DescriptionEdit").startsWith("Label Description or Title|"));
    EXPECT_TRUE(hintOf("WPRichText1").startsWith("Label text|"));
    EXPECT_TRUE(hintOf("SheetLookupCombo").contains("right-click"));
}

TEST_F(Designer, ToolBarPlacesSurviveADialogAndARestart) {
    open();
    designer->FormActivate(designer.get());
    designer->ControlBar1->MoveBand(designer->ldToolbar2, 0, 1);
    const QPoint moved = designer->ldToolbar2->pos();
    designer.reset(); // written when the window goes

    open();
    designer->FormActivate(designer.get());
    EXPECT_EQ(designer->ldToolbar2->pos(), moved);
    // Moved again, then back from a dialog: the stored place comes back.
    designer->ControlBar1->MoveBand(designer->ldToolbar2, 400, 0);
    EXPECT_NE(designer->ldToolbar2->pos(), moved);
    dialogs.AnswerModal([](QDialog&) { return mrCancel; });
    designer->PageOptions->Execute();
    designer->FormActivate(designer.get());
    EXPECT_EQ(designer->ldToolbar2->pos(), moved);
}

TEST_F(Designer, TheMarginsDialogSetsTheMarginsOnOkOnly) {
    open();
    const auto answer = [&](double left, double top, double bottom, double right, TModalResult result) {
        dialogs.AnswerModal([=](QDialog& dialog) {
            auto* margins = qobject_cast<TPageMarginsFrm*>(&dialog);
            EXPECT_NE(margins, nullptr);
            if (!margins)
                return mrCancel;
            EXPECT_EQ(margins->Caption(), "Label Margins [cm]");
            EXPECT_EQ(margins->size(), QSize(215, 161));
            margins->LeftEdit->setValue(left);
            margins->TopEdit->setValue(top);
            margins->BottomEdit->setValue(bottom);
            margins->RightEdit->setValue(right);
            return result;
        });
    };
    bool filled = false;
    dialogs.AnswerModal([&](QDialog& dialog) {
        auto* margins = qobject_cast<TPageMarginsFrm*>(&dialog);
        filled = margins && margins->LeftEdit->value() == 0.4 && margins->TopEdit->value() == 0.3 &&
                 margins->RightEdit->value() == 0.3 && margins->BottomEdit->value() == 0.2;
        return mrCancel;
    });
    designer->PageOptions->Execute();
    EXPECT_TRUE(filled) << "the dialog shows the page's margins in centimetres";
    EXPECT_EQ(PageMarginsFrm.data(), nullptr);

    answer(1, 1, 1, 1, mrCancel);
    designer->PageOptions->Execute();
    EXPECT_EQ(page().marginLeft, 227);
    EXPECT_EQ(designs()->State(), dsBrowse);

    answer(0.5, 0.3, 0.1, 0.2, mrOk);
    designer->PageOptions->Execute();
    EXPECT_EQ(std::make_tuple(page().marginLeft, page().marginTop, page().marginBottom, page().marginRight),
              std::make_tuple(283, 170, 57, 113));
    EXPECT_EQ(designs()->State(), dsEdit);
    EXPECT_TRUE(designer->WPRichText1->Modified());

    // Margins that leave no room for text are refused with a message.
    dialogs.Clear();
    answer(3.5, 0, 0, 3.5, mrOk);
    designer->PageOptions->Execute();
    EXPECT_EQ(page().marginLeft, 283);
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_TRUE(dialogs.Requests()[1].text.contains("no room for text"));
}

TEST_F(Designer, TheTitleBarButtonStoresThePendingDesignWithTheEditorsText) {
    open();
    typeAtEnd(" by the title bar");
    designer->close();
    EXPECT_FALSE(designer->isVisible());
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_TRUE(scalar("SELECT RichEdit FROM LabelDesign WHERE LabelDesignID = 1")
                    .toString()
                    .contains(" by the title bar"));
}

TEST_F(Designer, TypingWithoutAnyDesignStartsOneThatKeepsTheText) {
    exec("DELETE FROM LabelDesign");
    open();
    EXPECT_EQ(designs()->State(), dsBrowse);
    EXPECT_EQ(editorText(), "");
    typeAtEnd("Hello");
    ASSERT_EQ(designs()->State(), dsInsert);
    EXPECT_EQ(editorText(), "Hello") << "the new row did not clear what was typed";
    EXPECT_EQ(page(), (TRichTextPage{3600, 2160, 0, 0, 0, 0, 720, 720})) << "the default sheet's label";
    designer->DescriptionEdit->SetText("Greeting");
    designer->DataSetPost1->Execute();
    EXPECT_TRUE(
        scalar("SELECT RichEdit FROM LabelDesign WHERE Title = 'Greeting'").toString().contains("Hello"));
}

TEST_F(Designer, AStoredTemplateThatDoesNotLoadIsShownAsPlainTextAndNotStoredBack) {
    const QString broken = "<!--corvane-richtext 1 page=oops-->[FullName] at home";
    exec("UPDATE LabelDesign SET RichEdit = '" + broken + "' WHERE LabelDesignID = 1");
    open();
    EXPECT_TRUE(editorText().contains("[FullName] at home"));
    EXPECT_EQ(page().width, 3600) << "on the label's page";
    designer->DataSetNext1->Execute();
    designer->DataSetPrior1->Execute();
    EXPECT_EQ(scalar("SELECT RichEdit FROM LabelDesign WHERE LabelDesignID = 1").toString(), broken);
}

// Where each laid-out line of the editor's page `page` starts, in millimetres from the page's
// top-left corner, with the line's first word.
struct DesignedLine {
    QString word;
    QPointF at;
};
std::vector<DesignedLine> designedLines(TWPPageEditor& editor, int page) {
    std::vector<DesignedLine> lines;
    TRichTextDocument* doc = editor.Document();
    const double pageHeight = doc->pageSize().height();
    const auto mm = [](double units) { return units / TRichTextDocument::kLayoutDpi * 25.4; };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF box = doc->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = box.top() + line.y();
            if (int(top / pageHeight) != page)
                continue;
            const QString text = b.text().mid(line.textStart(), line.textLength()).trimmed();
            if (text.isEmpty())
                continue;
            lines.push_back(
                {text.section(' ', 0, 0), QPointF(mm(box.left() + line.x()), mm(top - page * pageHeight))});
        }
    }
    return lines;
}

TEST_F(Designer, WhatIsDesignedIsWhatPrints) {
    open();
    designer->DataSetInsert1->Execute();
    designer->DescriptionEdit->SetText("Meeting notice");
    designer->DataType->SetItemIndex(2);       // Text Only
    designer->PrintDirection->SetItemIndex(0); // Across
    const int sheet2 = int(designer->SheetLookupCombo->Items().indexOf("A4 14 labels 99.1 x 38.1 mm"));
    ASSERT_GE(sheet2, 0);
    designer->SheetLookupCombo->setCurrentIndex(sheet2);
    emit designer->SheetLookupCombo->activated(sheet2);
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* margins = qobject_cast<TPageMarginsFrm*>(&dialog);
        margins->LeftEdit->setValue(0.5);
        margins->TopEdit->setValue(0.3);
        margins->RightEdit->setValue(0.4);
        margins->BottomEdit->setValue(0.2);
        return mrOk;
    });
    designer->PageOptions->Execute();
    QTest::keyClicks(designer->WPRichText1->viewport(),
                     "Harbourside Community Services holds its annual general meeting in the old "
                     "boat shed on Thursday evening");
    QTest::keyClick(designer->WPRichText1->viewport(), Qt::Key_Return);
    QTest::keyClicks(designer->WPRichText1->viewport(), "Supper provided");
    designer->PageBreak->Execute();
    QTest::keyClicks(designer->WPRichText1->viewport(), "Overleaf: the agenda");
    ASSERT_EQ(designer->WPRichText1->PageCount(), 2);
    const std::vector<DesignedLine> front = designedLines(*designer->WPRichText1, 0);
    const std::vector<DesignedLine> back = designedLines(*designer->WPRichText1, 1);
    ASSERT_GE(front.size(), 3u) << "the first paragraph wraps";
    ASSERT_EQ(back.size(), 1u);
    designer->DataSetPost1->Execute();
    const int id = scalar("SELECT LabelDesignID FROM LabelDesign WHERE Title = 'Meeting notice'").toInt();
    designer.reset();

    openMain();
    const std::vector<PdfWord> words = print(id);
    ASSERT_FALSE(words.empty());
    // The two pages of the template are the first two labels of sheet 2, across.
    const auto expectAt = [&](const std::vector<DesignedLine>& lines, QPointF label) {
        for (const DesignedLine& line : lines) {
            const QPointF want = label + line.at;
            const auto found = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
                return w.text == line.word && std::abs(w.x - want.x()) < 1.0 &&
                       std::abs(w.y - want.y()) < 1.5;
            });
            EXPECT_NE(found, words.end())
                << line.word.toStdString() << " at " << want.x() << ", " << want.y();
        }
    };
    expectAt(front, QPointF(4.65, 15.15));
    expectAt(back, QPointF(4.65 + 101.6, 15.15));
    const auto overleaf =
        std::count_if(words.begin(), words.end(), [](const PdfWord& w) { return w.text == "Overleaf:"; });
    EXPECT_EQ(overleaf, 1) << "one copy, two pages";
}

TEST_F(Designer, ANewUserDesignsAddressLabelsAndPrintsThem) {
    openMain();
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    const QString shot = artifacts + "/label-designer.png";
    QFile::remove(shot);
    dialogs.AnswerModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TLabelDefineForm*>(&dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrCancel;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        form->DataSetInsert1->Execute();
        QTest::keyClicks(form->DescriptionEdit, "Members address labels");
        form->DataType->SetItemIndex(0);        // Filtered Records
        form->PrintDirection->SetItemIndex(0);  // Across
        form->PageOrientation->SetItemIndex(0); // Portrait
        // The address block from the Fields menu: the name, then the postal address.
        const auto insertField = [&](const QString& name) {
            form->WPToolsPopupPopup(form->WPRichText1);
            for (QAction* item : form->FieldInsert->actions())
                if (item->data().toString() == Capitalize(name))
                    item->trigger();
        };
        insertField("FIRSTNAME");
        QTest::keyClick(form->WPRichText1->viewport(), Qt::Key_Space);
        insertField("SURNAME");
        QTest::keyClick(form->WPRichText1->viewport(), Qt::Key_Return);
        insertField("POSTAL_ADDRESS");
        const int sheet = int(form->SheetLookupCombo->Items().indexOf("A4 14 labels 99.1 x 38.1 mm"));
        form->SheetLookupCombo->setCurrentIndex(sheet);
        emit form->SheetLookupCombo->activated(sheet);
        form->ZoomHeight->Execute();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->grab().save(shot));
        form->CloseFormAction1->Execute();
        return form->ModalResult();
    });
    main->LabelsEdit->Execute();
    EXPECT_TRUE(QFile::exists(shot));
    const int id =
        scalar("SELECT LabelDesignID FROM LabelDesign WHERE Title = 'Members address labels'").toInt();
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar(QString("SELECT SheetID FROM LabelDesign WHERE LabelDesignID = %1").arg(id)).toInt(), 2);

    const QString surname =
        scalar("SELECT Surname FROM Contact WHERE Surname > '' ORDER BY Surname").toString();
    const std::vector<PdfWord> words = print(id);
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                            [](const PdfWord& w) { return w.text.startsWith("["); }) == false)
        << "every placeholder was filled";
    EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                            [&](const PdfWord& w) { return w.text == surname.section(' ', -1); }))
        << surname.toStdString() << " among " << words.size() << " words, first "
        << words.front().text.toStdString();
}

// ---- pictures and paragraph formats ----

TEST_F(Designer, GraphicInsertsAPictureWhosePlacementIsStoredAndShownChecked) {
    open();
    designer->DataSetInsert1->Execute();
    designer->DescriptionEdit->SetText("Logo label");
    typeAtEnd("Harbourside ");
    QImage logo(80, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    const QString file = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(file));
    const QString bad = dir.filePath("broken.png");
    corvane::test::writeFile(bad, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'));

    // A damaged picture is refused with a message and the text stays as it was.
    const QString before = designer->WPRichText1->AsString();
    dialogs.AnswerFile(bad);
    designer->InsertGraphic1->trigger();
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().back().contains("broken.png"));
    EXPECT_EQ(designer->WPRichText1->AsString(), before);

    dialogs.AnswerFile(file);
    designer->InsertGraphic1->trigger();
    const int picture = int(editorText().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(picture, 0) << "the picture is in the text";
    EXPECT_TRUE(designer->WPRichText1->AsString().contains("data:image/png;base64,")) << "embedded";

    designer->WPToolsPopupPopup(designer->WPToolsPopup);
    EXPECT_FALSE(designer->ImageProperties1->menuAction()->isEnabled()) << "no picture selected";
    designer->WPRichText1->SetSelection(picture, 1);
    designer->WPToolsPopupPopup(designer->WPToolsPopup);
    EXPECT_TRUE(designer->ImageProperties1->menuAction()->isEnabled());
    designer->ImagePosItems[3]->trigger(); // "Page - No Wrapping"
    designer->ImagePosItems[5]->trigger(); // "Under Text"
    designer->DataSetPost1->Execute();
    designer.reset();

    open();
    ASSERT_TRUE(designs()->Locate("Title", "Logo label"));
    const int again = int(editorText().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(again, 0);
    designer->WPRichText1->SetSelection(again, 1);
    designer->ImageProperties1Click(designer->ImageProperties1);
    std::vector<bool> checked;
    for (QAction* item : designer->ImagePosItems)
        checked.push_back(item->isChecked());
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, true, false, true}));
}

TEST_F(Designer, ParagraphAndBulletsDialogsFormatTheCaretsParagraphAndEditTheRow) {
    open();
    typeAtEnd("x");
    designer->DataSetCancel1->Execute();
    ASSERT_EQ(designs()->State(), dsBrowse);
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* paragraph = qobject_cast<TParagraphFrm*>(&dialog);
        EXPECT_NE(paragraph, nullptr);
        if (paragraph)
            paragraph->LeftEdit->setValue(1.25);
        return mrOk;
    });
    designer->Paragraph1->trigger();
    EXPECT_EQ(designs()->State(), dsEdit) << "the editing step ran";
    EXPECT_NEAR(designer->WPRichText1->TextCursor().blockFormat().leftMargin(), 1.25 / 2.54 * 96, 0.01);
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* bullets = qobject_cast<TBulletsNumberingFrm*>(&dialog);
        EXPECT_NE(bullets, nullptr);
        if (bullets)
            bullets->KindList->setCurrentRow(int(TListKind::Numbers));
        return mrOk;
    });
    designer->BulletsAndNumbering1->trigger();
    EXPECT_EQ(designer->BulletsAndNumbering1->text(), "Bullets && Numbering...");
    EXPECT_EQ(TListSettings::Of(designer->WPRichText1->TextCursor()).Kind, TListKind::Numbers);
}

// Where the pixels matching `is` lie in `image`, converted to millimetres by `toMm`; an empty
// rectangle when there are none.
QRectF colourBox(const QImage& image, const std::function<bool(QRgb)>& is,
                 const std::function<QPointF(QPointF)>& toMm) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (is(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return QRectF(toMm(QPointF(left, top)), toMm(QPointF(right + 1, bottom + 1)));
}
// Dark pixels (text) inside `box` (pixels of `image`).
int darkPixelsIn(const QImage& image, const QRect& box) {
    int dark = 0;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
        }
    return dark;
}

// Page 1 of the PDF the last print wrote, at 200 pixels to the inch.
QImage printedPage(const QTemporaryDir& dir) {
    const QString raster = dir.filePath("printed");
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "200", "-f", "1", "-l", "1", "-singlefile", "-png",
                                dir.filePath("designed.pdf"), raster});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000));
    return QImage(raster + ".png");
}
// A PDF word's box in pixels of a page rastered at 200 to the inch.
QRect pixelsOf(const PdfWord& word) {
    return QRectF(QPointF(word.x, word.y) * 200 / 25.4, QPointF(word.right, word.bottom) * 200 / 25.4)
        .toAlignedRect();
}

TEST_F(Designer, FormatBarsFormatTheSelectionOpenAndSaveFilesAndPrintAsShown) {
    open();
    EXPECT_TRUE(designer->ldToolbar3->isVisibleTo(designer.get()));
    auto* sizes = designer->ldToolbar3->findChild<QComboBox*>("SizeCombo");
    auto* colours = designer->ldToolbar3->findChild<QComboBox*>("ColourCombo");
    auto* fonts = designer->ldToolbar3->findChild<QFontComboBox*>("FontCombo");
    ASSERT_TRUE(sizes && colours && fonts);
    EXPECT_EQ(sizes->itemText(0), "6");
    EXPECT_EQ(sizes->itemText(sizes->count() - 1), "72");
    EXPECT_EQ(colours->count(), 16);
    EXPECT_GE(fonts->findText("DejaVu Sans"), 0);
    const QStringList bar4{"OpenBtn",      "SaveBtn",       "UndoBtn",     "RedoBtn",   "CutBtn",
                           "CopyBtn",      "PasteBtn",      "LeftBtn",     "CenterBtn", "RightBtn",
                           "JustifiedBtn", "PriorLevelBtn", "NextLevelBtn"};
    for (const QString& name : bar4)
        EXPECT_NE(designer->ldToolbar4->findChild<TToolButton*>(name), nullptr) << name.toStdString();

    designer->DataSetInsert1->Execute();
    designer->DescriptionEdit->SetText("Formatted");
    designer->DataType->SetItemIndex(2); // Text Only
    typeAtEnd("Plain Heavy Slanted");
    designer->WPRichText1->SetSelection(6, 5);
    designer->ldToolbar3->findChild<TToolButton*>("BoldBtn")->click();
    designer->WPRichText1->SetSelection(12, 7);
    designer->ldToolbar3->findChild<TToolButton*>("ItalicBtn")->click();
    designer->ldToolbar4->findChild<TToolButton*>("CenterBtn")->click();
    designer->WPRichText1->SetSelection(0, 5);
    designer->ldToolbar3->findChild<TToolButton*>("UnderlineBtn")->click();
    designer->WPRichText1->SetSelection(6, 5);
    emit sizes->textActivated("18");
    designer->WPRichText1->SetSelection(12, 7);
    emit colours->activated(colours->findText("Red"));
    QTextCursor at = designer->WPRichText1->TextCursor();
    at.setPosition(8);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(at.blockFormat().alignment() & Qt::AlignHCenter);
    designer->WPRichText1->SetSelection(7, 0);
    EXPECT_TRUE(designer->ldToolbar3->findChild<TToolButton*>("BoldBtn")->isChecked())
        << "the caret's format";

    // Save, then Open into the design: the same text and formats, on the sheet's page.
    const QString saved = dir.filePath("formatted.htm");
    dialogs.AnswerFile(saved);
    designer->ldToolbar4->findChild<TToolButton*>("SaveBtn")->click();
    ASSERT_TRUE(QFile::exists(saved));
    const QString before = designer->WPRichText1->AsString();
    const QString notText = dir.filePath("picture.htm");
    QImage(4, 4, QImage::Format_RGB32).save(notText, "PNG");
    dialogs.AnswerFile(notText);
    designer->ldToolbar4->findChild<TToolButton*>("OpenBtn")->click();
    EXPECT_TRUE(dialogs.MessageTexts().back().contains("neither a template nor a text file"));
    EXPECT_EQ(designer->WPRichText1->AsString(), before);
    dialogs.AnswerFile(saved);
    designer->ldToolbar4->findChild<TToolButton*>("OpenBtn")->click();
    EXPECT_EQ(designer->WPRichText1->AsString(), before);
    designer->DataSetPost1->Execute();
    const int id = scalar("SELECT LabelDesignID FROM LabelDesign WHERE Title = 'Formatted'").toInt();
    designer.reset();

    openMain();
    const std::vector<PdfWord> words = print(id);
    ASSERT_FALSE(words.empty());
    const auto word = [&](const char* text) {
        const auto w =
            std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
        EXPECT_NE(w, words.end()) << text;
        return w == words.end() ? PdfWord{} : *w;
    };
    const PdfWord plain = word("Plain"), heavy = word("Heavy"), slanted = word("Slanted");
    EXPECT_NEAR((heavy.bottom - heavy.y) / (plain.bottom - plain.y), 18.0 / 10, 0.15)
        << "18 points beside 10";
    const QImage page = printedPage(dir);
    ASSERT_FALSE(page.isNull());
    const auto count = [&](const QRect& box, const std::function<bool(QColor)>& is) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += is(page.pixelColor(x, y));
        return n;
    };
    EXPECT_GT(
        count(pixelsOf(slanted), [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }),
        20)
        << "printed red";
    EXPECT_EQ(
        count(pixelsOf(plain), [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }), 0);
    // The underline: a row in the lower half of the word's box dark all across it.
    const QRect box = pixelsOf(plain);
    int longest = 0;
    for (int y = box.center().y(); y <= box.bottom() + 2; ++y)
        longest = std::max(longest, count(QRect(box.left(), y, box.width(), 1),
                                          [](QColor c) { return c.lightness() < 128; }));
    EXPECT_GT(longest, box.width() * 8 / 10) << "underlined";
    QProcess fonts2;
    fonts2.start("pdffonts", {dir.filePath("designed.pdf")});
    ASSERT_TRUE(fonts2.waitForFinished(30000));
    const QString faces = QString::fromUtf8(fonts2.readAllStandardOutput());
    EXPECT_TRUE(faces.contains("DejaVuSans-Bold")) << faces.toStdString();
    EXPECT_TRUE(faces.contains("DejaVuSans-Oblique")) << faces.toStdString();
}

TEST_F(Designer, TheRulersShowTheLabelsMarginsAndAnIndentDraggedOnThemIsStored) {
    open();
    designer->ZoomHeight->Execute();
    QCoreApplication::processEvents();
    // The first design: a 63.5 x 38.1 mm label with margins of 227, 170, 170 and 113 twips.
    const double scale = designer->WPRichText1->Scale();
    const auto pixels = [&](int twips) { return twips / 1440.0 * 96 * scale; };
    const TWPRulerScale across = designer->WPRuler1->Scale();
    EXPECT_NEAR(across.PageEnd() - across.PageStart(), pixels(3600), 1e-6);
    EXPECT_NEAR(across.TextStart() - across.PageStart(), pixels(227), 1e-6);
    EXPECT_NEAR(across.PageEnd() - across.TextEnd(), pixels(170), 1e-6);
    const std::vector<TWPRulerScale> down = designer->WPVertRuler1->Scales();
    ASSERT_FALSE(down.empty());
    EXPECT_NEAR(down.front().TextStart() - down.front().PageStart(), pixels(170), 1e-6);
    EXPECT_NEAR(down.front().PageEnd() - down.front().TextEnd(), pixels(113), 1e-6);

    const double from = designer->WPRuler1->Markers().LeftIndentPixel();
    const int to = int(std::lround(across.ToPixel(TWPRulerScale::CentimetresToLayout(1))));
    QTest::mousePress(designer->WPRuler1, Qt::LeftButton, {}, QPoint(int(std::lround(from)), 20));
    QTest::mouseMove(designer->WPRuler1, QPoint(to, 20));
    QTest::mouseRelease(designer->WPRuler1, Qt::LeftButton, {}, QPoint(to, 20));
    EXPECT_EQ(designs()->State(), dsEdit) << "the editing step ran";
    EXPECT_TRUE(designer->WPRichText1->Modified());
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    EXPECT_TRUE(designer->grab().save(artifacts + "/label-designer-rulers.png"));
    designer->DataSetPost1->Execute();
    const int id = designs()->FieldByName("LabelDesignID")->AsInteger();
    designer.reset();

    open();
    ASSERT_TRUE(designs()->Locate("LabelDesignID", id));
    EXPECT_NEAR(designer->WPRichText1->Document()->begin().blockFormat().leftMargin(),
                TWPRulerScale::CentimetresToLayout(1), 1e-3);
}

// Paragraph formats print where the page puts them: each expected place is worked out from the
// label's margins in twips, the indents and the tab stops, not from the editor's layout.
TEST_F(Designer, AlignmentIndentsTabStopsAndListsPrintWhereThePageSaysTheyStand) {
    open();
    designer->DataSetInsert1->Execute();
    designer->DescriptionEdit->SetText("Paragraph formats");
    designer->DataType->SetItemIndex(2); // Text Only
    const int single = int(designer->SheetLookupCombo->Items().indexOf("A4 single label 200 x 287 mm"));
    ASSERT_GE(single, 0);
    designer->SheetLookupCombo->setCurrentIndex(single);
    emit designer->SheetLookupCombo->activated(single);
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* margins = qobject_cast<TPageMarginsFrm*>(&dialog);
        for (QDoubleSpinBox* edit :
             {margins->LeftEdit, margins->TopEdit, margins->RightEdit, margins->BottomEdit})
            edit->setValue(1.0);
        return mrOk;
    });
    designer->PageOptions->Execute();
    ASSERT_EQ(page().width, 11338);
    ASSERT_EQ(page().marginLeft, 567);

    QTextCursor c = designer->WPRichText1->TextCursor();
    bool firstParagraph = true;
    const auto paragraph = [&](const QString& text, TParagraphSettings settings, TListSettings list = {}) {
        if (!firstParagraph)
            c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        firstParagraph = false;
        c.insertText(text);
        ApplyParagraphSettings(c, settings);
        if (list.Kind != TListKind::None)
            ApplyListSettings(c, list);
    };
    const auto aligned = [](Qt::Alignment a) {
        TParagraphSettings s;
        s.Alignment = a;
        return s;
    };
    const QString sentence =
        "Harbourside Community Services holds its annual general meeting in the old boat "
        "shed by the slipway on the first Thursday of March, with supper afterwards";
    paragraph("Leftmost", aligned(Qt::AlignLeft));
    paragraph("Centred", aligned(Qt::AlignHCenter));
    paragraph("Rightmost", aligned(Qt::AlignRight));
    paragraph(sentence, aligned(Qt::AlignJustify));
    TParagraphSettings indented;
    indented.LeftCm = 1.5;
    indented.RightCm = 2.0;
    paragraph("Indented " + sentence, indented);
    TParagraphSettings firstLine;
    firstLine.FirstLineCm = 1.0;
    paragraph("Opening " + sentence, firstLine);
    TParagraphSettings tabs;
    tabs.Tabs = {{4.0, TTabKind::Left}, {7.0, TTabKind::Right}, {10.0, TTabKind::Center}};
    paragraph("Name\tHarbour\t12.50\tmiddle", tabs);
    paragraph("Apples", {}, {TListKind::Numbers, 1});
    paragraph("Pears", {}, {TListKind::Numbers, 1});
    paragraph("Seeded", {}, {TListKind::LowerLetters, 2});
    designer->DataSetPost1->Execute();
    ASSERT_EQ(designs()->State(), dsBrowse);
    const int id = scalar("SELECT LabelDesignID FROM LabelDesign WHERE Title = 'Paragraph formats'").toInt();
    designer.reset();

    openMain();
    const std::vector<PdfWord> words = print(id);
    ASSERT_FALSE(words.empty());
    // The label stands 5 mm from the sheet's corner; its text area is 567 twips in on each side.
    const auto mm = [](double twips) { return twips / 1440 * 25.4; };
    const double left = 5 + mm(567), right = 5 + mm(11338 - 567);
    const double indentStep = 40 / 96.0 * 25.4; // a list level
    const auto word = [&](const QString& text, int nth = 0) -> PdfWord {
        for (const PdfWord& w : words)
            if (w.text == text && nth-- == 0)
                return w;
        ADD_FAILURE() << text.toStdString() << " is not printed";
        return {};
    };
    constexpr double kTolerance = 0.5; // mm
    EXPECT_NEAR(word("Leftmost").x, left, kTolerance);
    const PdfWord centred = word("Centred");
    EXPECT_NEAR((centred.x + centred.right) / 2, (left + right) / 2, kTolerance);
    EXPECT_NEAR(word("Rightmost").right, right, kTolerance);
    // Justified: the first line runs from margin to margin.
    const PdfWord opening = word("Harbourside");
    EXPECT_NEAR(opening.x, left, kTolerance);
    const PdfWord lineEnd =
        *std::max_element(words.begin(), words.end(), [&](const PdfWord& a, const PdfWord& b) {
            const auto onLine = [&](const PdfWord& w) { return std::abs(w.y - opening.y) < 0.5; };
            return (onLine(a) ? a.right : -1) < (onLine(b) ? b.right : -1);
        });
    EXPECT_NEAR(lineEnd.right, right, kTolerance) << lineEnd.text.toStdString();
    // Indents: left and right, and a first line further in than the next.
    const PdfWord in = word("Indented");
    EXPECT_NEAR(in.x, left + 15, kTolerance);
    for (const PdfWord& w : words)
        if (w.y > in.y - 0.5 && w.y < word("Opening").y - 0.5) {
            EXPECT_LE(w.right, right - 20 + kTolerance) << w.text.toStdString() << " keeps the right indent";
        }
    const PdfWord firstWord = word("Opening");
    EXPECT_NEAR(firstWord.x, left + 10, kTolerance);
    const auto secondLine = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
        return w.y > firstWord.y + 1 && w.y < firstWord.y + 8 && std::abs(w.x - left) < 2;
    });
    EXPECT_NE(secondLine, words.end()) << "the next line starts at the margin";
    // Tab stops: left at 4 cm, right at 7 cm, centred at 10 cm.
    EXPECT_NEAR(word("Name").x, left, kTolerance);
    EXPECT_NEAR(word("Harbour").x, left + 40, kTolerance);
    EXPECT_NEAR(word("12.50").right, left + 70, kTolerance);
    const PdfWord middle = word("middle");
    EXPECT_NEAR((middle.x + middle.right) / 2, left + 100, kTolerance);
    // Lists: the numbers stand before their items, one level in; the second level further in.
    const PdfWord apples = word("Apples"), pears = word("Pears"), seeded = word("Seeded");
    EXPECT_NEAR(apples.x, left + indentStep, kTolerance);
    EXPECT_NEAR(pears.x, left + indentStep, kTolerance);
    EXPECT_NEAR(seeded.x, left + 2 * indentStep, kTolerance);
    const PdfWord one = word("1."), two = word("2."), a = word("a.");
    EXPECT_NEAR(one.y, apples.y, 0.5);
    EXPECT_NEAR(two.y, pears.y, 0.5);
    EXPECT_NEAR(a.y, seeded.y, 0.5);
    for (const auto& [number, item] : {std::pair{one, apples}, std::pair{two, pears}, std::pair{a, seeded}}) {
        EXPECT_LT(number.right, item.x) << number.text.toStdString();
        EXPECT_GT(number.x, item.x - indentStep) << number.text.toStdString();
    }
}

TEST_F(Designer, PicturesPrintAtThePlaceAndSizeTheDesignerShowsThem) {
    open();
    designer->DataSetInsert1->Execute(); // sheet 1: 63.5 x 38.1 mm labels, the first at 7.2, 15.15 mm
    designer->DescriptionEdit->SetText("Pictures");
    designer->DataType->SetItemIndex(2); // Text Only
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* margins = qobject_cast<TPageMarginsFrm*>(&dialog);
        margins->LeftEdit->setValue(0.4);
        margins->TopEdit->setValue(0.3);
        return mrOk;
    });
    designer->PageOptions->Execute();
    QImage red(96, 48, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QImage blue(120, 40, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    const QString redFile = dir.filePath("red.png"), blueFile = dir.filePath("blue.png");
    ASSERT_TRUE(red.save(redFile));
    ASSERT_TRUE(blue.save(blueFile));
    typeAtEnd("Logo ");
    dialogs.AnswerFile(redFile);
    designer->InsertGraphic1->trigger();
    QTest::keyClick(designer->WPRichText1->viewport(), Qt::Key_Return);
    dialogs.AnswerFile(blueFile);
    designer->InsertGraphic1->trigger();
    // The blue one lies under the text that follows it.
    const int under = int(editorText().lastIndexOf(QChar::ObjectReplacementCharacter));
    designer->WPRichText1->SetSelection(under, 1);
    designer->WPToolsPopupPopup(designer->WPToolsPopup);
    designer->ImagePosItems[5]->trigger(); // "Under Text"
    typeAtEnd("Harbourside Community Services");
    designer->ZoomHeight->Execute();
    designer->WPRichText1->clearFocus(); // no caret in the picture
    QCoreApplication::processEvents();

    TWPPageEditor& editor = *designer->WPRichText1;
    const QImage shown = editor.viewport()->grab().toImage();
    const QRectF page = editor.PageRect(0);
    const double scale = editor.Scale();
    const auto screenMm = [&](QPointF px) { return (px - page.topLeft()) / scale / 96 * 25.4; };
    const auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
    const auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
    const QRectF redShown = colourBox(shown, isRed, screenMm);
    const QRectF blueShown = colourBox(shown, isBlue, screenMm);
    ASSERT_FALSE(redShown.isEmpty());
    ASSERT_FALSE(blueShown.isEmpty());
    EXPECT_NEAR(redShown.width(), 25.4, 0.3) << "96 pixels at 96 to the inch";
    const QRect blueOnScreen =
        QRectF(page.topLeft() + blueShown.topLeft() * scale * 96 / 25.4, blueShown.size() * scale * 96 / 25.4)
            .toAlignedRect();
    EXPECT_GT(darkPixelsIn(shown, blueOnScreen), 20) << "the text shows over the picture";
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    shown.save(artifacts + "/designer-pictures.png");
    designer->DataSetPost1->Execute();
    ASSERT_EQ(designs()->State(), dsBrowse);
    const int id = scalar("SELECT LabelDesignID FROM LabelDesign WHERE Title = 'Pictures'").toInt();
    designer.reset();

    openMain();
    ASSERT_FALSE(print(id).empty());
    const QImage printed = printedPage(dir);
    ASSERT_FALSE(printed.isNull());
    printed.save(artifacts + "/printed-pictures.png");
    const auto printedMm = [](QPointF px) { return px * 25.4 / 200 - QPointF(7.2, 15.15); };
    const QRectF redPrinted = colourBox(printed, isRed, printedMm);
    const QRectF bluePrinted = colourBox(printed, isBlue, printedMm);
    for (const auto& [name, designed, onPaper] :
         {std::tuple{"red, in the line", redShown, redPrinted},
          std::tuple{"blue, under the text", blueShown, bluePrinted}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(onPaper.isEmpty());
        EXPECT_NEAR(onPaper.left(), designed.left(), 0.4);
        EXPECT_NEAR(onPaper.top(), designed.top(), 0.4);
        EXPECT_NEAR(onPaper.width(), designed.width(), 0.4);
        EXPECT_NEAR(onPaper.height(), designed.height(), 0.4);
    }
    const QRect blueOnPaper =
        QRectF((bluePrinted.topLeft() + QPointF(7.2, 15.15)) * 200 / 25.4, bluePrinted.size() * 200 / 25.4)
            .toAlignedRect();
    EXPECT_GT(darkPixelsIn(printed, blueOnPaper), 20) << "printed over the picture too";
}

TEST_F(Designer, DroppedFilesInsertAPictureOrLoadADocumentWithNothingItNames) {
    open();
    ASSERT_EQ(designs()->State(), dsBrowse);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString picture = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(picture));
    const auto dropOnEditor = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = designer->WPRichText1->PageRect(0).center().toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(designer->WPRichText1->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(designer->WPRichText1->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    };
    dropOnEditor(picture);
    EXPECT_TRUE(editorText().contains(QChar::ObjectReplacementCharacter)) << "the picture is in the text";
    EXPECT_TRUE(designer->WPRichText1->AsString().contains("data:image/png;base64,"));
    EXPECT_EQ(designs()->State(), dsEdit) << "the editing step ran";

    const QString letter = dir.filePath("letter.htm");
    corvane::test::writeFile(letter, QStringLiteral("<p>Dear member<img src=\"file://%1\"><img "
                                                    "src=\"http://127.0.0.1:9/logo.png\"></p>")
                                         .arg(picture)
                                         .toUtf8());
    dropOnEditor(letter);
    EXPECT_EQ(editorText(), "Dear member");
    EXPECT_FALSE(designer->WPRichText1->AsString().contains("logo.png"));
}

} // namespace
