// Label runs: without a window, the Print menu's tree, the names a template uses, the lines of
// the label query and where label pages land on the recorded sheets; then whole runs from the
// main window's Print menu on the sample database, their sheets read back from the saved PDF.
#include "Rosterly/LabelPrinting.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Rosterly/PreLabelPrintFrm.h"
#include "Util Units/cvAppLog.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/print/PrinterMetrics.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/SampleMainWindow.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

// ---- the Print menu ----------------------------------------------------------------------

struct MenuCase {
    // Label printed with a failing comparison, so the failing case can be told apart.
    const char* name;
    std::vector<TLabelMenuDesign> designs;
    std::vector<TLabelMenuCategory> categories;
    // "Caption: id id ..." per submenu
    std::vector<std::string> expected;
};

// Flattens a menu tree to one string per submenu so a whole tree compares as a single vector. A
// group with no designs would give just "Caption:", though the cases below expect none.
std::vector<std::string> describe(const std::vector<TLabelMenuGroup>& groups) {
    std::vector<std::string> lines;
    for (const TLabelMenuGroup& g : groups) {
        std::string line = g.Caption.toStdString() + ":";
        for (const TLabelMenuDesign& d : g.Designs)
            line += " " + std::to_string(d.LabelDesignID);
        lines.push_back(line);
    }
    return lines;
}

// The cases cover sorting without regard to case ("general" before "Mailing"), designs dropped for
// a missing category (9), a null category (11) or a category with no name (4), empty categories,
// and two spellings of one name. In the third case, design 10 is met first and belongs to category
// 6 "MAILING". That spelling names the submenu, and only category 6's designs 10 and 12 are
// listed, so design 11 of "Mailing" appears nowhere.
TEST(LabelPrinting, MenuTreeGroupsDesignsUnderTheirCategories) {
    const std::vector<TLabelMenuCategory> cats{{1, "Mailing"}, {2, "general"}, {3, "Empty"}, {4, QVariant()}};
    const std::vector<MenuCase> cases{
        {"sorted without regard to case, designs in table order",
         {{10, "B", 1}, {11, "A", 2}, {12, "C", 1}},
         cats,
         {"general: 11", "Mailing: 10 12"}},
        {"designs of no category or a missing one are nowhere; empty categories get no submenu",
         {{10, "A", 9}, {11, "B", QVariant()}, {12, "C", 4}, {13, "D", 2}},
         cats,
         {"general: 13"}},
        {"names that differ in case give one submenu of the first spelling met, holding the designs "
         "of the first row of exactly that name",
         {{10, "A", 6}, {11, "B", 5}, {12, "C", 6}},
         {{5, "Mailing"}, {6, "MAILING"}},
         {"MAILING: 10 12"}},
        {"two designs with one title are both listed",
         {{10, "Same", 1}, {11, "Same", 1}},
         cats,
         {"Mailing: 10 11"}},
        {"no designs", {}, cats, {}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(describe(BuildLabelMenuTree(c.designs, c.categories)), c.expected) << c.name;
}

// Qt reads a single '&' in a menu text as the mnemonic marker, so each ampersand is doubled to
// show as typed; "&&x" becomes four ampersands and x.
TEST(LabelPrinting, MenuCaptionsShowAnAmpersandAsTyped) {
    EXPECT_EQ(LabelMenuCaption("Smith & Sons"), "Smith && Sons");
    EXPECT_EQ(LabelMenuCaption("&&x"), "&&&&x");
    EXPECT_EQ(LabelMenuCaption("Plain"), "Plain");
}

// ---- template names ----------------------------------------------------------------------

TEST(LabelPrinting, TemplateNamesAreFieldsInTableOrderThenIdentifiersEachOnce) {
    // Table columns in table order. The result lists matched fields in this order, not in the
    // order the template names them.
    const QStringList fields{"SeqNo", "FIRSTNAME", "SURNAME", "COMPANY", "POSTAL_ADDRESS"};
    // Expression names, matched without regard to case and returned upper-cased after all fields.
    const QStringList identifiers{"FullName", "Surname", "CityState"};
    struct Case {
        const char* stored;
        QStringList expected;
    } cases[] = {
        {"<p>[surname] [Firstname] [FULLNAME]</p>", {"FIRSTNAME", "SURNAME", "FULLNAME"}},
        {"<p>[POSTAL_ADDRESS][postal_address] [CityState]</p>", {"POSTAL_ADDRESS", "CITYSTATE"}},
        {"<p>[SUR<b>NAME</b>] [Nothing] SURNAME</p>", {}},
        {"", {}},
    };
    // Case 1: "[surname]" comes before "[Firstname]" in the text, yet FIRSTNAME is returned first,
    // in the fields' spelling. Case 2: two spellings of POSTAL_ADDRESS give it once. Case 3:
    // markup inside the brackets, an unknown name, and a bare name without brackets each give
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(LabelTemplateNames(c.stored, fields, identifiers), c.expected) << c.stored;
}

// ---- the label query ---------------------------------------------------------------------

TEST(LabelPrinting, QueryLinesForEveryFilterAndDataCombination) {
    // Table columns. A plain name in a filter's order clause is added to the SELECT list only when
    // it is one of these and is not already required.
    const QStringList fields{"SeqNo", "Ident", "FIRSTNAME", "SURNAME", "COMPANY"};
    const QStringList identifiers{"FullName"};
    // The names the template uses. They always open the column list, in this order.
    const QStringList required{"FIRSTNAME", "SURNAME", "FULLNAME"};
    struct Case {
        const char* name;
        TLabelQueryFilter filter;
        bool allData;
        QStringList expected;
    } cases[] = {
        {"default grid, all contacts",
         {false, "ignored", "ignored", 2},
         true,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME", "FROM Contact", "ORDER BY Ident"}},
        {"default grid, current contact",
         {false, "", "", 1},
         false,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME", "FROM Contact", "WHERE SeqNo=42", "ORDER BY Ident"}},
        {"filter with conditions and order",
         {true, "COMPANY <> ''", "Company, Surname", 1},
         true,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME,COMPANY", "FROM Contact", "WHERE", "COMPANY <> ''",
          "ORDER BY", "Company,Surname"}},
        {"descending order",
         {true, "  ", "Ident", 2},
         true,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME,IDENT", "FROM Contact", "ORDER BY", "Ident", "DESC"}},
        {"conditions without order",
         {true, "Surname LIKE 'A%'", "", 2},
         true,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME", "FROM Contact", "WHERE", "Surname LIKE 'A%'"}},
        {"only plain names of fields or expressions join the columns",
         {true, "", "UPPER(Surname) \"Full Name\" fullname 2", 1},
         true,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME", "FROM Contact", "ORDER BY",
          "UPPER(Surname),\"Full Name\",fullname,2"}},
        {"filter, current contact: neither its conditions nor its order",
         {true, "COMPANY <> ''", "Surname", 2},
         false,
         {"SELECT", "FIRSTNAME,SURNAME,FULLNAME", "FROM Contact", "WHERE SeqNo=42"}},
    };
    // 42 is the current contact's key and appears only as "WHERE SeqNo=42" when allData is false.
    // The filter's first member false is the default grid: its clauses are ignored, and all data
    // is ordered by Ident alone. A blank conditions clause ("  ") writes no WHERE. Direction 2
    // adds DESC; direction 1 adds nothing. Order items are split on spaces or commas and rejoined
    // with commas: "Company, Surname" gives "Company,Surname". Only the plain names COMPANY and
    // IDENT widen the column list.
    for (const Case& c : cases)
        EXPECT_EQ(LabelQueryLines(required, c.filter, c.allData, 42, fields, identifiers), c.expected)
            << c.name;
}

// ---- placing -----------------------------------------------------------------------------

// A sheet of 14 labels, 2 across and 7 down, 99.1 x 38.1 mm.
TLabelSheetValues fourteenLabels() {
    // The widths leave 210 - 2 x 4.65 - 2 x 99.1 = 2.5 mm between the two columns, so the across
    // pitch is 101.6 mm. The height is filled exactly: 2 x 15.15 + 7 x 38.1 = 297.
    TLabelSheetValues v;
    v.PageWidth = 210;
    v.PageHeight = 297;
    v.LeftMargin = 4.65;
    v.RightMargin = 4.65;
    v.TopMargin = 15.15;
    v.BottomMargin = 15.15;
    v.LabelWidth = 99.1;
    v.LabelHeight = 38.1;
    v.LabelsAcross = 2;
    v.LabelsDown = 7;
    return v;
}

// Each test swaps in a fixed 600 dpi printer and records, per placed label, the page being
// recorded and the corner in printer pixels.
class Placing : public ::testing::Test {
protected:
    void SetUp() override {
        // The old metrics are kept so TearDown can restore them for other tests.
        previous = SetActivePrinterMetrics(&printer);
        sheet.SetAllValues(fourteenLabels());
        sheet.SetPrintMode(lpmACROSS);
        // Page 0 exists before any placer runs, so the first sheet is page 1. PageCount counts it
        // too: one sheet gives 2.
        outline = pages.AddPage(210, 297);
    }
    void TearDown() override { SetActivePrinterMetrics(previous); }

    struct Placed {
        int page;
        QPoint topLeft;
        int dpi;
        int tag;
    };
    // Places one label that records where it went.
    void place(TLabelPlacer& placer, int tag) {
        // CurrentPage is read while the label is drawn, so it is the sheet the label actually
        // lands on.
        placer.Place([&](QPainter&, const QPoint& topLeft, int dpiX, int) {
            placed.push_back({pages.CurrentPage(), topLeft, dpiX, tag});
        });
    }
    // The label position (0 .. 13) of a top-left corner at 600 dpi.
    int positionOf(const QPoint& p) const {
        // A separate definition is used so that SetIndex here never moves the sheet the placer
        // works with.
        TcvLabelDefinition probe;
        probe.SetAllValues(fourteenLabels());
        probe.SetPrintMode(lpmACROSS);
        for (int n = 0; n < probe.Count(); ++n) {
            probe.SetIndex(n);
            // Millimetres to inches, then to 600 dpi pixels, truncated. Position 3 is (4.65 +
            // 101.6, 15.15 + 38.1) mm, which gives (2509, 1257). The match is exact, so any other
            // rounding in the placer returns -1.
            if (p ==
                QPoint(int(std::trunc(probe.X1() / 25.4 * 600)), int(std::trunc(probe.Y1() / 25.4 * 600))))
                return n;
        }
        return -1;
    }

    // The first two values are the 600 dpi the placed labels report; 4960 x 7015 is 210 x 297 mm
    // at that resolution.
    FixedPrinterMetrics printer{TPrinterCaps{600, 600, 100, 100, 4960, 7015, 4760, 6815}};
    PrinterMetrics* previous = nullptr;
    TMetaPages pages;
    TcvLabelDefinition sheet;
    int outline = -1;
    std::vector<Placed> placed;
};

// In across mode, positions are numbered by row and then by column. The placer receives 3 as the
// count of positions to skip, and every copy takes a new position.
TEST_F(Placing, BlankPositionsAndCopiesFillTheSheetInOrder) {
    // Three skipped, two contacts of two copies each: positions 3, 4 and 5, 6.
    TLabelPlacer placer(pages, sheet, 1, 3);
    for (int contact : {1, 2})
        for (int copy = 0; copy < 2; ++copy)
            place(placer, contact);
    placer.Finish();
    ASSERT_EQ(placed.size(), 4u);
    const int expected[] = {3, 4, 5, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(positionOf(placed[i].topLeft), expected[i]) << i;
        EXPECT_EQ(placed[i].page, 1);
        EXPECT_EQ(placed[i].dpi, 600);
    }
    EXPECT_EQ(placed[0].topLeft, QPoint(int(std::trunc((4.65 + 101.6) / 25.4 * 600)),
                                        int(std::trunc((15.15 + 38.1) / 25.4 * 600))))
        << "position 3 is the second label of the second row";
    EXPECT_EQ(placer.LastPage(), 1);
    EXPECT_EQ(pages.PageCount(), 2);
    // Finish must close the recording of the last sheet, not only stop placing.
    EXPECT_EQ(pages.MetaCanvas(), nullptr) << "the last sheet's recording is ended";
}

// Fourteen labels fill page 1. The fifteenth starts page 2 at position 0, and PageCount is 3
// because page 0 is included.
TEST_F(Placing, AFullSheetStartsTheNextPage) {
    TLabelPlacer placer(pages, sheet, 1, 0);
    for (int i = 0; i < 15; ++i)
        place(placer, i);
    placer.Finish();
    ASSERT_EQ(placed.size(), 15u);
    EXPECT_EQ(placed[13].page, 1);
    EXPECT_EQ(positionOf(placed[13].topLeft), 13);
    EXPECT_EQ(placed[14].page, 2);
    EXPECT_EQ(positionOf(placed[14].topLeft), 0);
    EXPECT_EQ(placer.LastPage(), 2);
    EXPECT_EQ(placer.Placed(), 15);
    EXPECT_EQ(pages.PageCount(), 3);
}

// Skipping 14 positions uses up a whole sheet. Page 1 is still recorded but holds nothing, and the
// first label lands at position 0 of page 2.
TEST_F(Placing, SkippingAWholeSheetLeavesItEmpty) {
    TLabelPlacer placer(pages, sheet, 1, 14);
    place(placer, 0);
    placer.Finish();
    EXPECT_EQ(placed[0].page, 2);
    EXPECT_EQ(positionOf(placed[0].topLeft), 0);
    EXPECT_EQ(placer.LastPage(), 2);
    EXPECT_TRUE(pages.GetMetaPage(1)->Empty());
}

// Skipped positions alone start no sheet: LastPage stays below 1 and only page 0 exists.
TEST_F(Placing, NothingPlacedAddsNoPage) {
    TLabelPlacer placer(pages, sheet, 1, 5);
    placer.Finish();
    EXPECT_LT(placer.LastPage(), 1);
    EXPECT_EQ(pages.PageCount(), 1);
}

} // namespace

// ---- whole runs from the Print menu --------------------------------------------------------

namespace {

using corvane::test::PdfWord;

// A template in the stored form on a label of `w` x `h` mm, text 2 mm in from the corner.
QString storedTemplate(double w, double h, const QString& body) {
    // 1440 twips per inch. A 99.1 x 38.1 mm label becomes 5618 x 2160, and the 113-twip margins
    // are the 2 mm text inset.
    const auto twips = [](double mm) { return int(std::lround(mm / 25.4 * 1440)); };
    return QStringLiteral("<!--corvane-richtext 1 page=%1x%2 margins=113,113,0,0-->\n"
                          "<html><head><style>p { margin-top:0px; margin-bottom:0px; }</style></head>"
                          "<body style=\"font-family:'DejaVu Sans'; font-size:10pt;\">%3</body></html>")
        .arg(twips(w))
        .arg(twips(h))
        .arg(body);
}

// Default column values for a LabelDesign row, written by addDesign; tests change only what they
// check.
struct Design {
    QString title = QStringLiteral("Test labels");
    int sheetID = 2; // A4 14 labels 99.1 x 38.1 mm, 2 across, 7 down
    int typeID = ltFilteredRecords;
    QString body = QStringLiteral("<p>[IDENT]</p>");
    int quantity = 1;
    int orientation = 0;
    int direction = lpmACROSS;
    bool prompt = false;
    int catID = 2;
};

// The top-left corners of the 14 positions of sheet 2, numbered across.
QPointF fourteenPosition(int n) {
    // Millimetres, as the PDF read-back reports them. Position 3 gives (106.25, 53.25).
    return QPointF(4.65 + (n % 2) * 101.6, 15.15 + (n / 2) * 38.1);
}

class LabelRun : public corvane::test::SampleMainWindow {
protected:
    void SetUp() override {
        // The metrics are swapped before the base SetUp so the main window is built against them.
        // TearDown undoes the two steps in reverse order.
        previousPrinter = SetActivePrinterMetrics(&printer);
        SampleMainWindow::SetUp();
        // Drops any answers or messages left from starting the window, so each test sees only its
        // own.
        dialogs.Clear();
    }
    void TearDown() override {
        SampleMainWindow::TearDown();
        SetActivePrinterMetrics(previousPrinter);
    }

    // Appends and posts one design row and returns its ID. This relies on the new row having the
    // highest LabelDesignID.
    int addDesign(const Design& d) {
        TnxTable* t = dm->tblLabelDesign;
        t->Append();
        t->FieldByName("Title")->SetAsString(d.title);
        t->FieldByName("SheetID")->SetAsInteger(d.sheetID);
        t->FieldByName("TypeID")->SetAsInteger(d.typeID);
        t->FieldByName("Quantity")->SetAsInteger(d.quantity);
        t->FieldByName("PageOrientation")->SetAsInteger(d.orientation);
        t->FieldByName("PrintDirection")->SetAsInteger(d.direction);
        t->FieldByName("PromptForBlanks")->SetAsBoolean(d.prompt);
        t->FieldByName("CatID")->SetAsInteger(d.catID);
        // The label of the sheet, turned with the design.
        const bool turned = d.orientation == 1;
        // A body already in stored form (starting "<!--") is kept as given. Otherwise it is
        // wrapped in a template sized to the label, with the sides swapped to 38.1 x 99.1 for
        // orientation 1.
        t->FieldByName("RichEdit")
            ->SetAsString(d.body.startsWith("<!--")
                              ? d.body
                              : storedTemplate(turned ? 38.1 : 99.1, turned ? 99.1 : 38.1, d.body));
        t->Post();
        return scalar("SELECT MAX(LabelDesignID) FROM LabelDesign").toInt();
    }

    // Shows the grid of a new saved filter.
    void showFilter(const QString& conditions, const QString& order, int direction = 1) {
        TnxTable* filters = dm->tblFilterSQL;
        filters->Append();
        filters->FieldByName("Description")->SetAsString("Label test filter");
        filters->FieldByName("ColumnsClause")->SetAsString("*");
        filters->FieldByName("ConditionsClause")->SetAsString(conditions);
        filters->FieldByName("OrderClause")->SetAsString(order);
        filters->FieldByName("OrderDir")->SetAsInteger(direction);
        filters->Post();
        form->QueryComboBoxRefresh();
        const int index = int(form->QueryComboBox->Items().indexOf("Label test filter"));
        ASSERT_GE(index, 0);
        form->QueryComboBox->SetItemIndex(index);
        form->QueryComboBoxChange(form->QueryComboBox);
        ASSERT_FALSE(dm->qryContact->IsDefaultSQL());
    }

    // The Print menu's item of design `id`, the menu rebuilt as when it opens.
    TMenuItem* itemOf(int id) {
        // The menu is rebuilt first, so a design added since the last opening is found. The loop
        // starts at index 1 because item 0 is Setup. Items are matched by Tag, which holds the
        // design's ID, so two designs with one title are still told apart.
        form->LoadLabelMenus(form->PrintMenu);
        for (int i = 1; i < form->PrintMenu->Count(); ++i) {
            TMenuItem* sub = form->PrintMenu->Items(i);
            for (int j = 0; j < sub->Count(); ++j)
                if (sub->Items(j)->Tag() == id)
                    return sub->Items(j);
        }
        ADD_FAILURE() << "no item for design " << id;
        return nullptr;
    }

    // Filled only by the preview's answer. shown stays false when no preview opened.
    struct Result {
        bool shown = false;
        int dataPages = 0;
        QString pdf; ///< the saved run, while the test lasts
        QStringList sizes;
        std::vector<PdfWord> words;
    };
    // Prints design `id` from its menu item; the preview, when shown, is saved as a PDF and read.
    // (An answer left unused by a run that showed nothing serves the next preview alike.)
    Result print(int id) {
        last = Result();
        dialogs.AnswerModal([this](QDialog& dialog) {
            auto* preview = qobject_cast<TcvLabelPreview*>(&dialog);
            EXPECT_NE(preview, nullptr);
            if (!preview)
                return mrCancel;
            last.shown = true;
            last.dataPages = preview->DataPageCount();
            if (last.dataPages > 0) {
                const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
                // A PDF from an earlier run in this test is removed so it can never be read in
                // place of this one.
                QFile::remove(pdf);
                TWPPDFPrinter writer;
                writer.SetFileName(pdf);
                ExportLabelPagesToPdf(*preview->MPages, preview->FFirstPage, preview->FLastPage,
                                      preview->FCropLines, writer);
                last.pdf = pdf;
                last.sizes = corvane::test::PdfPageSizes(pdf);
                last.words = corvane::test::PdfWords(pdf);
                // In sheet order: by page, then row, then column.
                std::stable_sort(last.words.begin(), last.words.end(),
                                 [](const PdfWord& a, const PdfWord& b) {
                                     if (a.page != b.page)
                                         return a.page < b.page;
                                     // Words within 1 mm of each other vertically count as one
                                     // line and are ordered by x.
                                     if (std::abs(a.y - b.y) > 1)
                                         return a.y < b.y;
                                     return a.x < b.x;
                                 });
            }
            return mrCancel;
        });
        TMenuItem* item = itemOf(id);
        if (item)
            item->Click();
        // After Click returns, the run must have freed its preview and stopped its progress,
        // whatever the outcome.
        EXPECT_EQ(cvLabelPreview.data(), nullptr) << "the preview goes with the run";
        EXPECT_FALSE(form->ProgMgr->Running());
        return last;
    }

    // The label position on sheet 2 (0 .. 13) whose text corner is at the word, -1 for none.
    static int positionOf(const PdfWord& w) {
        for (int n = 0; n < 14; ++n) {
            const QPointF at = fourteenPosition(n) + QPointF(2, 2);
            if (std::abs(w.x - at.x()) < 1.0 && std::abs(w.y - at.y()) < 1.5)
                return n;
        }
        return -1;
    }

    // The same fixed 600 dpi printer as in Placing.
    FixedPrinterMetrics printer{TPrinterCaps{600, 600, 100, 100, 4960, 7015, 4760, 6815}};
    PrinterMetrics* previousPrinter = nullptr;
    QTemporaryDir dir;
    Result last;
};

// The menu is filled only when it is about to show, so the signal is emitted as an opening would.
TEST_F(LabelRun, TheShippedDesignsAreListedUnderMailingAndTheMenuFollowsTheTable) {
    TMenuItem* print = form->PrintMenu;
    ASSERT_NE(print->SubMenu(), nullptr);
    emit print->SubMenu()->aboutToShow(); // the menu opens
    ASSERT_EQ(print->Count(), 2);
    EXPECT_EQ(print->Items(0)->Caption(), "Setup");
    EXPECT_EQ(print->Items(0)->Action(), form->LabelsEdit);
    TMenuItem* mailing = print->Items(1);
    EXPECT_EQ(mailing->Caption(), "Mailing");
    ASSERT_EQ(mailing->Count(), 2);
    EXPECT_EQ(mailing->Items(0)->Caption(), "Address labels 63.5 x 38.1 mm");
    EXPECT_EQ(mailing->Items(1)->Caption(), "Return address labels 45.7 x 25.4 mm");

    // Category 1 is "General", which sorts before "Mailing" without regard to case. The ampersand
    // in the title is doubled both in the item caption and in its action text.
    Design general;
    general.title = "Smith & Sons";
    general.catID = 1;
    addDesign(general);
    emit print->SubMenu()->aboutToShow();
    ASSERT_EQ(print->Count(), 3) << "rebuilt at each opening";
    EXPECT_EQ(print->Items(1)->Caption(), "General");
    ASSERT_EQ(print->Items(1)->Count(), 1);
    EXPECT_EQ(print->Items(1)->Items(0)->Caption(), "Smith && Sons");
    EXPECT_EQ(print->Items(1)->Items(0)->MenuAction()->text(), "Smith && Sons");
}

// The expected order is computed with the filter's own clauses. With 14 positions per sheet,
// labels 15 and 16 go to page 2 at positions 0 and 1. 595 x 842 points is A4 portrait.
TEST_F(LabelRun, FilteredContactsGetOneLabelEachInTheFiltersOrderAtTheSheetsPositions) {
    showFilter("Ident <= 16", "Surname, Firstname");
    const QStringList idents =
        column("SELECT Ident FROM Contact WHERE Ident <= 16 ORDER BY Surname, Firstname");
    ASSERT_EQ(idents.size(), 16);
    Design d;
    d.body = "<p>[Ident] [surname]</p>";
    const Result r = print(addDesign(d));
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.dataPages, 2) << "16 labels on sheets of 14";
    EXPECT_EQ(r.sizes, QStringList({"595 x 842", "595 x 842"}));
    // Only the whole-number words are kept, because the body prints the Ident before the surname.
    std::vector<PdfWord> first; // the numbers: each label's first word
    for (const PdfWord& w : r.words)
        if (QRegularExpression("^\\d+$").match(w.text).hasMatch())
            first.push_back(w);
    ASSERT_EQ(first.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i].text, idents[i]) << i;
        EXPECT_EQ(first[i].page, 1 + i / 14) << i;
        EXPECT_EQ(positionOf(first[i]), i % 14) << i;
    }
}

// The template has two pages (A and B), the quantity is 2, and 3 positions are skipped. One copy
// fills two consecutive positions, both copies of a contact come before the next contact, and
// everything is shifted by the 3 skipped positions.
TEST_F(LabelRun, SkippedPositionsCopiesAndPagesOfOneContactStayTogether) {
    showFilter("Ident <= 2", "Ident");
    Design d;
    d.body = "<p>A[IDENT]</p><p style=\"page-break-before:always\">B[IDENT]</p>";
    d.quantity = 2;
    d.prompt = true;
    const int id = addDesign(d);
    dialogs.AnswerModal([](QDialog& dialog) {
        auto* skip = qobject_cast<TPreLabelPrntFrm*>(&dialog);
        EXPECT_NE(skip, nullptr);
        if (skip) {
            skip->show(); // as the real modal run shows it
            skip->LMDLabeledExtSpinEdit1->setValue(3);
        }
        // OK makes the run use the spin box's value.
        return mrOk;
    });
    const Result r = print(id);
    ASSERT_TRUE(r.shown);
    QStringList order;
    for (const PdfWord& w : r.words)
        order << QStringLiteral("%1@%2").arg(w.text).arg(positionOf(w));
    EXPECT_EQ(order, QStringList({"A1@3", "B1@4", "A1@5", "B1@6", "A2@7", "B2@8", "A2@9", "B2@10"}));

    // Closed without OK: nothing is skipped, though the run before skipped three.
    dialogs.AnswerModal([](QDialog& dialog) {
        if (auto* skip = qobject_cast<TPreLabelPrntFrm*>(&dialog)) {
            skip->show();
            skip->LMDLabeledExtSpinEdit1->setValue(5);
        }
        return mrCancel;
    });
    // No A1@5 here: with Cancel, the first label goes to position 0.
    const Result again = print(id);
    ASSERT_FALSE(again.words.empty());
    EXPECT_EQ(again.words.front().text, "A1");
    EXPECT_EQ(positionOf(again.words.front()), 0);
}

// Text-only designs open no label query, and names in brackets are printed as typed. That is why
// [SURNAME] is filtered out of the expected order below. Three copies of the two template pages
// fill positions 0 to 5.
TEST_F(LabelRun, TextOnlyRepeatsTheTemplatesPagesWithoutAQuery) {
    Design d;
    d.typeID = ltTextOnly;
    d.quantity = 3;
    d.body = "<p>Alpha [SURNAME]</p><p style=\"page-break-before:always\">Beta</p>";
    const Result r = print(addDesign(d));
    ASSERT_TRUE(r.shown);
    EXPECT_FALSE(dm->qryLabelData->Active());
    QStringList order;
    for (const PdfWord& w : r.words)
        if (w.text != "[SURNAME]")
            order << QStringLiteral("%1@%2").arg(w.text).arg(positionOf(w));
    EXPECT_EQ(order, QStringList({"Alpha@0", "Beta@1", "Alpha@2", "Beta@3", "Alpha@4", "Beta@5"}));
}

// A value too long for one label runs on over the next ones; each label's text in the PDF is
// what it shows: every line once, on its own label, in order.
TEST_F(LabelRun, AValueOverSeveralLabelsHasEachLineOnceInTheTextOfItsLabel) {
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
    // Twenty lines, L01 to L20, stored as one multi-line value of a single contact.
    exec(QStringLiteral("UPDATE Contact SET NOTES = '%1' WHERE Ident = 1").arg(lines.join(u'\n')));
    showFilter("Ident = 1", "Ident");
    Design d;
    d.body = "<p>[NOTES]</p>";
    const Result r = print(addDesign(d));
    ASSERT_TRUE(r.shown);
    // The PDF is also kept beside the build for looking at by eye; the checks below do not use the
    // copy.
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    QFile::remove(artifacts + "/memo-over-labels.pdf");
    QFile::copy(r.pdf, artifacts + "/memo-over-labels.pdf");
    // The label (0 .. 13) whose 99.1 x 38.1 mm the word lies within, -1 for none.
    const auto labelOf = [](const PdfWord& w) {
        for (int n = 0; n < 14; ++n) {
            const QPointF at = fourteenPosition(n);
            if (w.x >= at.x() && w.right <= at.x() + 99.1 && w.y >= at.y() && w.bottom <= at.y() + 38.1)
                return n;
        }
        return -1;
    };
    std::vector<PdfWord> words = r.words;
    // Words are ordered by label first and then top to bottom, so the texts read as the value's
    // lines. The labels list holds each label once, in the order it is met.
    std::stable_sort(words.begin(), words.end(), [&](const PdfWord& a, const PdfWord& b) {
        return labelOf(a) != labelOf(b) ? labelOf(a) < labelOf(b) : a.y < b.y;
    });
    QStringList texts;
    QList<int> labels;
    for (const PdfWord& w : words) {
        texts << w.text;
        if (labels.isEmpty() || labels.back() != labelOf(w))
            labels << labelOf(w);
    }
    EXPECT_EQ(texts, lines);
    // Eight lines of 10 points fit under the label's 2 mm margin: three labels, in order.
    EXPECT_EQ(labels, QList<int>({0, 1, 2}));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(positionOf(words.front()), 0);
}

// Orientation 1 swaps the stored template's sides and the PDF page becomes 842 x 595 points, A4
// landscape.
TEST_F(LabelRun, ALandscapeDesignPrintsOnTheTurnedSheet) {
    showFilter("Ident = 1", "Ident");
    Design d;
    d.orientation = 1;
    const Result r = print(addDesign(d));
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.sizes, QStringList({"842 x 595"}));
    ASSERT_EQ(r.words.size(), 1u);
    EXPECT_EQ(r.words[0].text, "1");
}

// Each case must show exactly one message, answered with OK, and no preview. A filter of "1 = 0"
// empties the grid, leaving no current contact. Sheet 999 is absent.
TEST_F(LabelRun, RunsThatCannotMakeLabelsSaySoAndShowNothing) {
    struct Case {
        const char* name;
        Design design;
        const char* conditions; // the grid's filter, nullptr for the default grid
        const char* message;    // a part of the message shown
    };
    Design noNames;
    noNames.title = "No names";
    noNames.body = "<p>Only [text] here</p>";
    Design noSheet;
    noSheet.title = "No sheet";
    noSheet.sheetID = 999;
    Design current;
    current.title = "Current";
    current.typeID = ltCurrentRecord;
    const Case cases[] = {
        {"a template that names nothing", noNames, nullptr,
         "There are no fields or expressions specified for label definition [No names]. Data cannot be "
         "generated!\r\nOpen Print|Setup and either:\r\n\r\nAdd fields/expressions to the label "
         "text\r\nor\r\n"
         "Change the Data Type to 'Text Only'"},
        {"a sheet that does not exist", noSheet, nullptr, "uses a label sheet that does not exist"},
        {"no current contact", current, "1 = 0", "There is no current contact"},
    };
    // A run that worked leaves its query open; the next run never shows that data.
    Design good;
    good.title = "Good";
    // The first run succeeds so the label query is left active, which proves the failing runs
    // below do not reuse its data.
    ASSERT_TRUE(print(addDesign(good)).shown);
    ASSERT_TRUE(dm->qryLabelData->Active());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.conditions)
            showFilter(c.conditions, "Ident");
        const int id = addDesign(c.design);
        // The answer is set fresh for each case, and messages are cleared on both sides, so
        // MessageTexts holds only this case's message.
        dialogs.Clear();
        dialogs.AnswerMessage(mrOk);
        const Result r = print(id);
        EXPECT_FALSE(r.shown);
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QString::fromUtf8(c.message)))
            << dialogs.MessageTexts()[0].toStdString();
        dialogs.Clear();
    }
}

// An empty result still shows the preview, with no data pages, so no PDF is written.
TEST_F(LabelRun, AFilterWithoutContactsShowsAnEmptyPreview) {
    showFilter("Ident < 0", "Ident");
    const Result r = print(addDesign(Design{}));
    EXPECT_TRUE(r.shown);
    EXPECT_EQ(r.dataPages, 0);
}

// Both designs share the title "Same". Items are looked up by Tag, so each print must render its
// own body.
TEST_F(LabelRun, DesignsOfOneTitleEachPrintThemselves) {
    showFilter("Ident = 1", "Ident");
    Design one;
    one.title = "Same";
    one.body = "<p>ONE[IDENT]</p>";
    Design two = one;
    two.body = "<p>TWO[IDENT]</p>";
    const int first = addDesign(one);
    const int second = addDesign(two);
    for (auto [id, text] : {std::pair{first, "ONE1"}, std::pair{second, "TWO1"}}) {
        const Result r = print(id);
        ASSERT_EQ(r.words.size(), 1u);
        EXPECT_EQ(r.words[0].text, text);
    }
}

// A current-record design prints only the grid's current row. Last() moves the grid to its last
// row in Surname order, and the expected name is built from the same row with SQL.
TEST_F(LabelRun, TheCurrentContactAndExpressionsTitledByIdentifier) {
    showFilter("Ident <= 3", "Surname");
    Design d;
    d.typeID = ltCurrentRecord;
    d.body = "<p>[FullName]|[Ident]</p>";
    const int id = addDesign(d);
    dm->qryContact->Last();
    const QString ident = dm->qryContact->FieldByName("Ident")->AsString();
    const QString name =
        scalar("SELECT TRIM(COALESCE(Firstname, '') || ' ' || COALESCE(Surname, '')) FROM Contact "
               "WHERE Ident = " +
               ident)
            .toString();
    const Result r = print(id);
    ASSERT_TRUE(r.shown);
    QStringList texts;
    for (const PdfWord& w : r.words)
        texts << w.text;
    EXPECT_EQ(texts.join(' '), name + "|" + ident);
    ASSERT_TRUE(dm->qryLabelData->Active());
    QStringList columns;
    for (int i = 0; i < dm->qryLabelData->FieldCount(); ++i)
        columns << dm->qryLabelData->Fields(i)->FieldName().toUpper();
    // Fields come before expressions (IDENT before FULLNAME), the same order as the template's
    // names.
    EXPECT_EQ(columns, QStringList({"IDENT", "FULLNAME"}));
    EXPECT_EQ(dm->qryLabelData->RecordCount(), 1);
}

// The saved filter is broken three ways: an unknown column, a second statement, and brackets that
// escape the clause. Each click must throw, free the preview and progress, and leave the Contact
// count unchanged.
TEST_F(LabelRun, AFilterWhoseClausesFailChangesNothingAndFreesTheRun) {
    showFilter("Ident <= 3", "Ident");
    const QVariant before = scalar("SELECT COUNT(*) FROM Contact");
    const int filterID = scalar("SELECT MAX(ID) FROM ContactQueries").toInt();
    const int id = addDesign(Design{});
    for (const char* conditions : {"Nope = 1", "1 = 1; DELETE FROM Contact", "1 = 1) OR (1 = 1"}) {
        SCOPED_TRACE(conditions);
        // Quotes are doubled so the clause is stored as a single SQL string literal.
        exec(QStringLiteral("UPDATE ContactQueries SET ConditionsClause = '%1' WHERE ID = %2")
                 .arg(QString::fromUtf8(conditions).replace("'", "''"))
                 .arg(filterID));
        // The filter table is refreshed so the run reads the edited clause, not the one it had
        // cached.
        dm->tblFilterSQL->Refresh();
        TMenuItem* item = itemOf(id);
        ASSERT_NE(item, nullptr);
        EXPECT_THROW(item->Click(), Exception);
        EXPECT_EQ(cvLabelPreview.data(), nullptr);
        EXPECT_FALSE(form->ProgMgr->Running());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact"), before);
    }
}

// Design 1 is the first shipped design ("Address labels"). Only the last word of each surname is
// searched, on the first row about 3 mm below the top margin.
TEST_F(LabelRun, TheShippedAddressLabelsHoldTheSampleContactsAtTheSheetsPositions) {
    showFilter("Ident <= 3", "Ident");
    const QStringList surnames = column("SELECT Surname FROM Contact WHERE Ident <= 3 ORDER BY Ident");
    const Result r = print(1);
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.sizes, QStringList({"595 x 842"}));
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    QFile::remove(artifacts + "/address-labels.pdf");
    QFile::copy(r.pdf, artifacts + "/address-labels.pdf");
    // Sheet 1: 3 across, 7 down, 63.5 x 38.1 mm from (7.2, 15.15), pitch 66 mm; text 4 mm in.
    for (int n = 0; n < 3; ++n) {
        const QString surname = surnames[n].split(' ').last();
        const auto found = std::find_if(r.words.begin(), r.words.end(), [&](const PdfWord& w) {
            return w.text == surname && std::abs(w.y - (15.15 + 3)) < 2;
        });
        ASSERT_NE(found, r.words.end()) << surname.toStdString();
        // The left edge of label n plus the 4 mm inset, less 0.1 mm for rounding.
        EXPECT_GE(found->x, 7.2 + n * 66.0 + 3.9);
        EXPECT_LT(found->x, 7.2 + n * 66.0 + 63.5);
    }
}

} // namespace
