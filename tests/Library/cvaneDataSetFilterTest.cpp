/*
 * Tests for TcvaneDataSetFilter, which filters the data set behind a data source each time the
 * bound edit's text changes. It builds a mask naming only the listed fields that exist as quoted
 * identifiers, with a <SearchText> placeholder for each. It then matches the typed words
 * case-insensitively with _ and % wildcards, and keeps quotes, backslashes and injected SQL inside
 * the literal. Blank text switches the filter off. The action's Execute clears the edit, and
 * Update enables the action only while there is text to clear.
 */
#include "Library/cvaneDataSetFilter.h"

#include "tests/support/ScratchDatabase.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

// Rows carry a quote, a percent sign, an underscore, a backslash, non-ASCII letters and NULLs, and
// one column name contains a blank, so each matching rule has a row to hit.
const char* const peopleSql = R"SQL(
CREATE TABLE People (SeqNo INTEGER PRIMARY KEY AUTOINCREMENT, Surname VARCHAR(40), Firstname VARCHAR(40),
                     Company VARCHAR(80), "Home Town" VARCHAR(40));
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('Smith', 'John', 'Route 50 Diner', 'Perth');
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('O''Neil', 'Mary', 'O''Neil & Sons', 'Sydney');
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('Jones', 'Rosa', '50% Off', 'Alice Springs');
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('Brown', 'Ann', 'under_score', NULL);
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('Müller', 'Jürgen', 'Back\slash Ltd', 'München');
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('Smithers', 'John Paul', NULL, 'Perth');
INSERT INTO People (Surname, Firstname, Company, "Home Town") VALUES ('White', 'Jo', 'John Smith Pty', NULL);
)SQL";

// The grid query of a window with the quick-filter edit bound to the action.
struct FilterWindow {
    ScratchDatabase db;
    std::unique_ptr<TnxQuery> grid;
    TDataSource source;
    TLMDEdit edit;
    TcvaneDataSetFilter filter;

    // The query is opened and wired to the source before the filter fields are set. The list
    // includes a field that does not exist.
    FilterWindow() {
        db.Exec(peopleSql);
        grid = db.Query("SELECT * FROM People ORDER BY SeqNo");
        grid->Open();
        source.SetDataSet(grid.get());
        filter.SetDataSource(&source);
        filter.SetFilterCtrl(&edit);
        filter.SetFilterFields({"Surname", "Firstname", "NoSuchField", "Company", "Home Town"});
    }

    // The surnames the grid shows now, in order.
    QStringList shown() {
        QStringList names;
        // Walks from First, so each call sees the whole filtered set; it leaves the cursor at Eof.
        grid->First();
        while (!grid->Eof()) {
            names << grid->FieldByName("Surname")->AsString();
            grid->Next();
        }
        return names;
    }
};

// All rows in SeqNo order, as shown when no filter is active.
const QStringList everyone = {"Smith", "O'Neil", "Jones", "Brown", "Müller", "Smithers", "White"};

// A row matches when the whole text, or else every word, appears in some field. For example, "john
// smith" finds White through the company "John Smith Pty", and finds Smith and Smithers through
// separate fields.
TEST(cvaneDataSetFilterTest, TypedTextNarrowsTheGridAsTheSystemMatchesWords) {
    FilterWindow w;
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"smith", {"Smith", "Smithers", "White"}},
        {"john smith", {"Smith", "Smithers", "White"}}, // whole text, or each word somewhere
        {"\"john smith\"", {"White"}},                  // a quoted phrase is one word
        {"alice springs", {"Jones"}},                   // a field name with a blank is searched
        {"perth,", {"Smith", "Smithers"}},              // the empty word matches any value
        {"jo,pty", {"White"}},                          // commas separate words too
        {"O'Neil", {"O'Neil"}},                         // the quote stays inside the literal
        {"'", {"O'Neil"}},                              //
        {"j_hn", {"Smith", "Smithers", "White"}},       // the underscore stands for one letter
        {"sm%s", {"Smithers"}},                         // the percent for any run of letters
        {"50%", {"Smith", "Jones"}},                    //
        {"UNDER_", {"Brown"}},                          // wildcards ignore case too
        {"back\\slash", {"Müller"}},                    // a backslash matches only itself
        {"\\_", {"Müller"}},                            // and escapes nothing
        {"müller", {"Müller"}},                         // non-ASCII letters ignore case
        {"MÜNCHEN", {"Müller"}},                        //
        {"x') OR 1=1 OR ('", {}},                       // cannot leave the literal
        {"\" OR \"", {}},                               //
        {"nobody", {}},                                 //
    };
    // Setting the text alone triggers the filter; no other call is needed.
    for (const auto& c : cases) {
        w.edit.SetText(QString::fromUtf8(c.text));
        EXPECT_TRUE(w.grid->Filtered()) << c.text;
        EXPECT_EQ(w.shown(), c.expected) << c.text << "\nfilter: " << w.grid->Filter().toStdString();
    }
}

TEST(cvaneDataSetFilterTest, EmptyOrBlankTextSwitchesTheFilterOff) {
    FilterWindow w;
    // For each blank text the filter is first turned on, so switching it off is really observed.
    for (const char* text : {"", "   "}) {
        w.edit.SetText("smith");
        ASSERT_TRUE(w.grid->Filtered());
        w.edit.SetText(text);
        EXPECT_FALSE(w.grid->Filtered()) << '"' << text << '"';
        EXPECT_EQ(w.shown(), everyone);
    }
}

TEST(cvaneDataSetFilterTest, EachKeystrokeFiltersAndTheClearButtonShowsAllAgain) {
    FilterWindow w;
    // Each key click refilters. "o" matches every row except the one whose fields have no o at
    // all.
    QTest::keyClicks(&w.edit, "o");
    EXPECT_EQ(w.shown(), (QStringList{"Smith", "O'Neil", "Jones", "Brown", "Smithers", "White"}));
    QTest::keyClicks(&w.edit, "'n");
    EXPECT_EQ(w.shown(), QStringList{"O'Neil"});
    // Update enables the action because the edit holds text. Execute then empties the edit, which
    // also turns the filter off.
    w.filter.Update();
    EXPECT_TRUE(w.filter.Enabled());
    w.filter.Execute();
    EXPECT_EQ(w.edit.Text(), "");
    EXPECT_FALSE(w.grid->Filtered());
    EXPECT_EQ(w.shown(), everyone);
    w.filter.Update();
    EXPECT_FALSE(w.filter.Enabled()) << "nothing to clear";
}

// Destroying the action must detach it from the edit, so later text changes do not reach it.
TEST(cvaneDataSetFilterTest, EditOutlivingTheActionIsSafe) {
    TLMDEdit edit;
    {
        TcvaneDataSetFilter filter;
        filter.SetFilterCtrl(&edit);
    }
    edit.SetText("typed after the action was freed");
    EXPECT_EQ(edit.Text(), "typed after the action was freed");
}

TEST(cvaneDataSetFilterTest, MaskNamesOnlyExistingFieldsAsQuotedIdentifiers) {
    FilterWindow w;
    // The mask is built from the four listed fields that exist, so there are four placeholders and
    // no mention of the missing field.
    w.filter.BuildFilterMask();
    const QString mask = w.filter.FilterMask();
    EXPECT_TRUE(mask.startsWith("((")) << mask.toStdString();
    EXPECT_TRUE(mask.contains("\"Home Town\"")) << mask.toStdString();
    EXPECT_TRUE(mask.contains("\"Surname\"")) << mask.toStdString();
    EXPECT_FALSE(mask.contains("NoSuchField"));
    EXPECT_EQ(mask.count("<SearchText>"), 4);

    // No listed field in the data set: the filter stays as it was.
    w.edit.SetText("smith");
    const QString before = w.grid->Filter();
    // With none of the listed fields present, a new text leaves the earlier filter text and its
    // rows as they were.
    w.filter.SetFilterFields({"Nothing", "Else"});
    w.edit.SetText("jones");
    EXPECT_EQ(w.grid->Filter(), before);
    EXPECT_EQ(w.shown(), (QStringList{"Smith", "Smithers", "White"}));
}

} // namespace
