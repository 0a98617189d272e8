// The data-set behaviours every transport must keep, as parameterised tests. A test program
// includes this header once and instantiates the suite with its engine factories:
//   INSTANTIATE_TEST_SUITE_P(SameMachine, DataSetBehaviour, ::testing::Values(SameMachineEngine()),
//                            EngineFactoryName);
#pragma once

#include "tests/support/DbTestSupport.h"

#include "platform/db/DataSource.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::test {

inline std::string EngineFactoryName(const ::testing::TestParamInfo<EngineFactory>& info) {
    return info.param.Name.toStdString();
}

class DataSetBehaviour : public ::testing::TestWithParam<EngineFactory> {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(GetParam());
        session = world->NewSession();
        db = world->NewDatabase(session);
        world->AddContacts(db, {{"Ann", "Smith", "Acme"},
                                {"bob", "smithers", "Bolt"},
                                {"Cy", "Jones", "Acme"},
                                {"Di", "Zeta", ""},
                                {"Ed", "Adams", "Crane"}});
    }
    void TearDown() override { world.reset(); }

    TnxTable* contacts() {
        TnxTable* t = world->NewTable(db, "CONTACT");
        t->Open();
        return t;
    }
    // The values of one field over every row. The walk is bounded: a data set that never
    // reaches its end fails the test instead of filling the machine's memory.
    static QStringList column(TDataSet* ds, const QString& field) {
        constexpr int MostRows = 10000;
        QStringList values;
        const TBookmark keep = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (values.size() >= MostRows) {
                ADD_FAILURE() << "no end after " << MostRows << " rows of " << field.toStdString();
                break;
            }
            values.append(ds->FieldByName(field)->AsString());
        }
        ds->GotoBookmark(keep);
        return values;
    }

    std::unique_ptr<DbWorld> world;
    TnxSession* session = nullptr;
    TnxDatabase* db = nullptr;
};

TEST_P(DataSetBehaviour, MovingPostsAPendingEditThroughBeforePost) {
    TnxTable* t = contacts();
    int beforePost = 0;
    t->BeforePost = [&](TDataSet*) { ++beforePost; };
    t->Edit();
    t->FieldByName("surname")->SetAsString("Smyth");
    t->Next();
    EXPECT_EQ(beforePost, 1);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(world->Scalar(db, "SELECT SURNAME FROM Contact WHERE Ident = 1").toString(), "Smyth");

    // An edit that changed nothing is cancelled by a move, without BeforePost.
    t->Edit();
    t->Prior();
    EXPECT_EQ(beforePost, 1);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_P(DataSetBehaviour, AnAbortedPostLeavesTheRowInEditAndStoresNothing) {
    TnxTable* t = contacts();
    t->BeforePost = [](TDataSet*) { Abort(); };
    t->Edit();
    t->FieldByName("SURNAME")->SetAsString("Changed");
    EXPECT_THROW(t->Post(), EAbort);
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Changed");
    EXPECT_THROW(t->Next(), EAbort); // the move is aborted with the post
    EXPECT_EQ(t->RecNo(), 1);
    t->Cancel();
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Smith");
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Changed'").toInt(), 0);
}

TEST_P(DataSetBehaviour, ABookmarkSurvivesCloseAndReopen) {
    TnxTable* t = contacts();
    t->SetRecNo(3);
    const TBookmark mark = t->GetBookmark();
    const QString surname = t->FieldByName("SURNAME")->AsString();
    t->Close();
    t->SetIndexName("CONTACT_Surname"); // another order: the bookmark names the row, not the place
    t->Open();
    ASSERT_TRUE(t->BookmarkValid(mark));
    ASSERT_TRUE(t->GotoBookmark(mark));
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), surname);

    // A bookmark whose row is gone is not valid; going to it keeps the position, without raising.
    world->Exec(db, "DELETE FROM Contact WHERE SURNAME = '" + surname + "'");
    t->Refresh();
    t->First();
    EXPECT_FALSE(t->BookmarkValid(mark));
    EXPECT_FALSE(t->GotoBookmark(mark));
    EXPECT_EQ(t->RecNo(), 1);

    // A query's bookmark is its row number.
    TnxQuery* q = world->NewQuery(db, "SELECT SURNAME FROM Contact ORDER BY SURNAME");
    q->Open();
    q->SetRecNo(2);
    const TBookmark row = q->GetBookmark();
    q->Close();
    q->Open();
    ASSERT_TRUE(q->GotoBookmark(row));
    EXPECT_EQ(q->RecNo(), 2);
}

TEST_P(DataSetBehaviour, ARefreshAfterTheCursorWentReadsEveryRowOnceOnTheSameRecord) {
    // More rows than the first blocks read: most are still unread when the cursors go.
    QVector<QStringList> more;
    for (int i = 6; i <= 900; ++i)
        more.append({QStringLiteral("F%1").arg(i), QStringLiteral("S%1").arg(i), QString()});
    world->AddContacts(db, more);
    const QString sorted = QStringLiteral("SELECT Ident, SURNAME FROM Contact ORDER BY Ident");
    TnxTable* t = contacts();
    TnxQuery* q = world->NewQuery(db, sorted);
    q->Open();
    t->SetRecNo(300);
    q->SetRecNo(300);
    const QString ident = t->FieldByName("Ident")->AsString();
    ASSERT_TRUE(t->ReleaseCursor());
    ASSERT_TRUE(q->ReleaseCursor());
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->FieldByName("Ident")->AsString(), ident);
    EXPECT_EQ(q->RecNo(), 300);

    // Meanwhile rows go and come before and after the record, and unread rows change.
    world->Exec(db, "DELETE FROM Contact WHERE Ident BETWEEN 10 AND 29 OR Ident BETWEEN 600 AND 609");
    world->Exec(db, "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME) VALUES (0, 'New', 'First')");
    world->Exec(db, "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME) VALUES (5000, 'New', 'Last')");
    world->Exec(db, "UPDATE Contact SET SURNAME = 'Changed' WHERE Ident > 800");
    t->Refresh();
    q->Refresh();
    EXPECT_EQ(t->FieldByName("Ident")->AsString(), ident); // the table's row by its key
    EXPECT_EQ(q->RecNo(), 300);                            // the query's by its number

    // Every row once, with its values now, as data sets opened afresh read them.
    TnxTable* freshTable = contacts();
    TnxQuery* freshQuery = world->NewQuery(db, sorted);
    freshQuery->Open();
    EXPECT_EQ(column(t, "Ident"), column(freshTable, "Ident"));
    EXPECT_EQ(column(t, "SURNAME"), column(freshTable, "SURNAME"));
    const QStringList idents = column(q, "Ident");
    EXPECT_EQ(idents, column(freshQuery, "Ident"));
    EXPECT_EQ(column(q, "SURNAME"), column(freshQuery, "SURNAME"));
    EXPECT_EQ(idents.size(), 900 - 30 + 2);
    EXPECT_EQ(t->RecordCount(), 900 - 30 + 2);

    // A row being edited keeps its cursor (the edit is posted by the refresh).
    t->Edit();
    EXPECT_FALSE(t->ReleaseCursor());
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
    q->Close();
    EXPECT_FALSE(q->ReleaseCursor());
}

TEST_P(DataSetBehaviour, LocateFindsExactCaseInsensitiveAndPartialValues) {
    TnxTable* t = contacts();
    struct Case {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        const char* found; // the FIRSTNAME found, nullptr when not found
    } cases[] = {
        {"SURNAME", "Jones", 0, "Cy"},
        {"SURNAME", "jones", 0, nullptr},
        {"SURNAME", "jones", loCaseInsensitive, "Cy"},
        {"SURNAME", "Smith", 0, "Ann"},
        {"surname", "smi", loPartialKey, "bob"},
        {"SURNAME", "smi", loPartialKey | loCaseInsensitive, "Ann"},
        {"COMPANY;FIRSTNAME", QVariantList{"Acme", "Cy"}, 0, "Cy"},
        {"COMPANY;FIRSTNAME", QVariantList{"Acme", "Ed"}, 0, nullptr},
        {"Ident", 4, 0, "Di"},
        {"Ident", "5", 0, "Ed"},
        {"COMPANY", QVariant(), 0, "Di"}, // an empty company is stored as NULL
    };
    for (const Case& c : cases) {
        t->SetRecNo(2);
        const bool found = t->Locate(c.fields, c.values, c.options);
        SCOPED_TRACE(std::string(c.fields) + " " + c.values.toString().toStdString());
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(t->FieldByName("FIRSTNAME")->AsString(), c.found ? QString(c.found) : QString("bob"));
    }
    EXPECT_THROW(t->Locate("NoSuchField", "x"), EDatabaseError);
}

// Beyond the rows held, Locate searches in the engine and brings the found row back without
// the rows it passed; those are read when someone looks at them, in their places.
TEST_P(DataSetBehaviour, LocateBeyondTheRowsHeldFindsTheSameRowsAndKeepsEveryRowInPlace) {
    QVector<QStringList> many;
    QStringList firstNames = {"Ann", "bob", "Cy", "Di", "Ed"};
    for (int i = 0; i < 3000; ++i) {
        many.append({QString("First%1").arg(i), QString("Sur%1").arg(i, 5, 10, QChar('0')),
                     i == 2700 ? QString("Ærøskøbing") : QString("Co")});
        firstNames.append(QString("First%1").arg(i));
    }
    world->AddContacts(db, many);
    const qlonglong ident2000 =
        world->Scalar(db, "SELECT Ident FROM Contact WHERE FIRSTNAME = 'First2000'").toLongLong();
    struct Case {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        const char* found; // the FIRSTNAME found, nullptr when not found
    } cases[] = {
        {"SURNAME", "Sur02500", 0, "First2500"},
        {"SURNAME", "sur02500", 0, nullptr},
        {"SURNAME", "sur02500", loCaseInsensitive, "First2500"},
        {"SURNAME", "SUR0250", loPartialKey | loCaseInsensitive, "First2500"},
        {"SURNAME", "Sur0250", loPartialKey, "First2500"},
        {"SURNAME;FIRSTNAME", QVariantList{"Sur02999", "First2999"}, 0, "First2999"},
        {"SURNAME;FIRSTNAME", QVariantList{"Sur02999", "First2998"}, 0, nullptr},
        {"COMPANY", "ærøSKØBING", loCaseInsensitive, "First2700"},
        {"COMPANY", "ærøSKØBING", 0, nullptr},
        {"Ident", ident2000, 0, "First2000"},
        {"Ident", QString::number(ident2000), loPartialKey, "First2000"},
        {"SURNAME", "Nobody", loCaseInsensitive | loPartialKey, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + c.values.toString().toStdString());
        TnxTable* t = contacts();
        t->SetRecNo(2);
        const bool found = t->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.found != nullptr);
        const QString expected = c.found ? QString(c.found) : QString("bob");
        EXPECT_EQ(t->FieldByName("FIRSTNAME")->AsString(), expected);
        EXPECT_EQ(t->RecNo(), int(firstNames.indexOf(expected)) + 1);
        t->Close();
    }

    // The rows passed over: read by a grid, by moving back, and by a walk over every row.
    TnxTable* t = contacts();
    const int first = t->FieldByName("FIRSTNAME")->Index();
    ASSERT_TRUE(t->Locate("SURNAME", "Sur02500"));
    EXPECT_EQ(t->RowText(1505, first), "First1500");
    t->Prior();
    EXPECT_EQ(t->FieldByName("FIRSTNAME")->AsString(), "First2499");
    ASSERT_TRUE(t->Locate("SURNAME", "Sur00100")); // a second Locate, before the first one's row
    EXPECT_EQ(t->RecNo(), 106);
    EXPECT_EQ(column(t, "FIRSTNAME"), firstNames);
    EXPECT_EQ(t->RecordCount(), 3005);

    // An edit after a Locate is stored on the row found, and every row stays once in its place.
    TnxTable* e = contacts();
    ASSERT_TRUE(e->Locate("SURNAME", "Sur02600"));
    e->Edit();
    e->FieldByName("COMPANY")->SetAsString("Edited");
    e->Post();
    EXPECT_EQ(world->Scalar(db, "SELECT FIRSTNAME FROM Contact WHERE COMPANY = 'Edited'").toString(),
              "First2600");
    EXPECT_EQ(e->RecNo(), 2606);
    EXPECT_EQ(column(e, "FIRSTNAME"), firstNames);

    // A query in its own order, found beyond the rows held; the next row follows in that order.
    TnxQuery* q = world->NewQuery(db, "SELECT * FROM Contact ORDER BY SURNAME DESC");
    q->Open();
    ASSERT_TRUE(q->Locate("SURNAME", "Sur00010"));
    EXPECT_EQ(q->RecNo(), 2 + (2999 - 10));
    q->Next();
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Sur00009");
    q->First();
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Zeta");
}

// A query's Locate by its key column (the grid returning to its contact after a new text
// opened) finds a row far down without reading the rows before it, and those rows are read in
// their places when someone looks at them. The row of Ident 300 cannot be read (its strict CAST
// fails), so any search or read that passes through it raises.
TEST_P(DataSetBehaviour, AQueryFindsARowFarDownByItsKeyWithoutReadingTheRowsBefore) {
    world->Exec(db, "DELETE FROM Contact");
    world->Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                    "INSERT INTO Contact (Ident, SURNAME) SELECT i, 'S' || i FROM n");
    world->Exec(db, "UPDATE Contact SET COMPANY = 'junk' WHERE Ident = 300");
    const auto seqNo = [&](int ident) {
        return world->Scalar(db, QString("SELECT SeqNo FROM Contact WHERE Ident = %1").arg(ident));
    };
    struct Case {
        const char* what;
        QString filter;
        int ident;  // the row looked for
        int recNo;  // where it stands
        int before; // the Ident of the row before it
    } cases[] = {
        {"in the query's order", QString(), 500, 500, 499},
        {"through a filter", "Ident > 100", 500, 400, 499},
        {"just past the rows held", QString(), 40, 40, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TnxQuery* q = world->NewQuery(
            db, "SELECT SeqNo, Ident, CAST(COMPANY AS BOOLEAN) AS Flag FROM Contact ORDER BY Ident");
        q->SetReadOnly(true);
        q->SetFilter(c.filter);
        q->SetFiltered(!c.filter.isEmpty());
        q->Open();
        ASSERT_TRUE(q->Locate("SeqNo", seqNo(c.ident)));
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), c.ident);
        EXPECT_EQ(q->RecNo(), c.recNo);
        q->Prior();
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), c.before);
        q->Next();
        q->Next();
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), c.ident + 1);
        // Another row, further on and back up, by the same key.
        ASSERT_TRUE(q->Locate("SeqNo", seqNo(550)));
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), 550);
        ASSERT_TRUE(q->Locate("SeqNo", seqNo(350)));
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), 350);
        q->Last();
        EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), 600);
        EXPECT_EQ(q->RecordCount(), c.filter.isEmpty() ? 600 : 500);
        // The unreadable row raises once it is read, as the statement's own error.
        EXPECT_THROW(q->SetRecNo(c.filter.isEmpty() ? 300 : 200), EnxDatabaseError);
        q->Close();
    }

    // A result that holds each key twice cannot be read by its keys: it is read as the statement
    // gives it, every row in its place.
    TnxQuery* twice = world->NewQuery(db, "SELECT c.SeqNo, c.Ident, d.Ident AS Other FROM Contact c "
                                          "JOIN Contact d ON d.Ident <= 2 ORDER BY c.Ident, d.Ident");
    twice->Open();
    ASSERT_TRUE(twice->Locate("SeqNo", seqNo(250)));
    EXPECT_EQ(twice->RecNo(), 499);
    EXPECT_EQ(twice->FieldByName("Other")->AsInteger(), 1);
    twice->Next();
    EXPECT_EQ(twice->FieldByName("Ident")->AsInteger(), 250);
    EXPECT_EQ(twice->FieldByName("Other")->AsInteger(), 2);
    twice->MoveBy(-3);
    EXPECT_EQ(twice->FieldByName("Ident")->AsInteger(), 249);
    EXPECT_EQ(twice->FieldByName("Other")->AsInteger(), 1);
}

TEST_P(DataSetBehaviour, LinksReadTheNewBofAndEofInsideEveryMoveNotice) {
    TnxTable* t = contacts(); // five rows in key order, on the first
    TDataSource source;
    source.SetDataSet(t);
    TFunctionDataLink link;
    QStringList seen; // "row Bof Eof" as each notice found them
    auto look = [&] {
        seen
            << QStringLiteral("%1 %2 %3").arg(t->RecNo()).arg(t->Bof() ? "B" : "-").arg(t->Eof() ? "E" : "-");
    };
    link.OnDataSetScrolled = [&](int) { look(); };
    link.OnDataSetChanged = look;
    link.SetDataSource(&source);
    QStringList afterScroll;
    t->AfterScroll = [&](TDataSet*) {
        afterScroll
            << QStringLiteral("%1 %2 %3").arg(t->RecNo()).arg(t->Bof() ? "B" : "-").arg(t->Eof() ? "E" : "-");
    };
    struct Case {
        const char* move;
        std::function<void()> run;
        const char* notice; // what the link saw; "" for no notice at all
    } cases[] = {
        {"Next", [&] { t->Next(); }, "2 - -"},
        {"Last", [&] { t->Last(); }, "5 - E"},
        {"Prior", [&] { t->Prior(); }, "4 - -"},
        {"Next onto the last row", [&] { t->Next(); }, "5 - -"},
        {"Next past the last row", [&] { t->Next(); }, "5 - E"},
        {"Next at Eof", [&] { t->Next(); }, ""},
        {"First", [&] { t->First(); }, "1 B -"},
        {"Next from the first", [&] { t->Next(); }, "2 - -"},
        {"Prior onto the first row", [&] { t->Prior(); }, "1 - -"},
        {"Prior before the first row", [&] { t->Prior(); }, "1 B -"},
        {"MoveBy past the end", [&] { t->MoveBy(9); }, "5 - E"},
        {"MoveBy back", [&] { t->MoveBy(-2); }, "3 - -"},
        {"Locate the first row", [&] { t->Locate("FIRSTNAME", "Ann", {}); }, "1 B -"},
        {"Locate", [&] { t->Locate("FIRSTNAME", "Di", {}); }, "4 - -"},
        {"RecNo", [&] { t->SetRecNo(2); }, "2 - -"},
        {"Filter change",
         [&] {
             t->SetFilter("FIRSTNAME = 'Ed'");
             t->SetFiltered(true);
         },
         "1 B -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        seen.clear();
        afterScroll.clear();
        c.run();
        if (*c.notice) {
            ASSERT_FALSE(seen.isEmpty());
            EXPECT_EQ(seen.last().toStdString(), c.notice);
            if (!afterScroll.isEmpty()) {
                EXPECT_EQ(afterScroll.last().toStdString(), c.notice);
            }
        } else {
            EXPECT_TRUE(seen.isEmpty()) << seen.join(" | ").toStdString();
        }
    }
    link.SetDataSource(nullptr);
}

TEST_P(DataSetBehaviour, FiltersRunAsAWhereOverTheRowsKeepingTheirOrder) {
    TnxQuery* q = world->NewQuery(db, "SELECT * FROM Contact\r\nORDER BY SURNAME DESC");
    q->Open();
    const QStringList all = column(q, "SURNAME");
    EXPECT_EQ(all, QStringList({"Zeta", "smithers", "Smith", "Jones", "Adams"}));

    q->SetFilter("SeqNo=-1");
    q->SetFiltered(true);
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);

    q->SetFilter("SURNAME LIKE 'SMI%' IGNORE CASE");
    EXPECT_EQ(column(q, "SURNAME"), QStringList({"smithers", "Smith"}));
    q->SetFilter("SURNAME LIKE 'Smi%'"); // case-sensitive LIKE
    EXPECT_EQ(column(q, "SURNAME"), QStringList({"Smith"}));

    // A filter the engine refuses raises and leaves the data set as it was.
    EXPECT_THROW(q->SetFilter("NoSuchColumn = 1"), EnxDatabaseError);
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->Filter(), "SURNAME LIKE 'Smi%'");
    EXPECT_EQ(q->RecordCount(), 1);

    q->SetFiltered(false);
    EXPECT_EQ(q->RecordCount(), 5);

    // A filtered table stays editable; its record count follows the filter.
    TnxTable* t = contacts();
    t->SetFilter("COMPANY = 'Acme'");
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 2);
    t->Last();
    t->Edit();
    t->FieldByName("COMPANY")->SetAsString("Acme Ltd");
    t->Post();
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE COMPANY = 'Acme Ltd'").toInt(), 1);
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 1);
}

// A query's record count is counted by the engine around its text, once per opening, without
// the rows coming over; whatever the text looks like, it equals the rows the query gives.
TEST_P(DataSetBehaviour, AQueryCountsItsRowsInTheEngineWithoutFetchingThem) {
    QVector<QStringList> more;
    for (int i = 0; i < 95; ++i)
        more.append({QStringLiteral("First%1").arg(i),
                     QStringLiteral("Surname%1").arg(i, 3, 10, QLatin1Char('0')),
                     i % 3 ? QStringLiteral("Acme") : QStringLiteral("Order by; (Ltd)")});
    world->AddContacts(db, more); // 100 contacts with the five of every test

    struct Case {
        const char* sql;
        const char* filter;
        int rows;
    };
    const Case cases[] = {
        {"SELECT * FROM Contact ORDER BY SURNAME", "", 100},
        {"SELECT * FROM Contact\r\nORDER BY SURNAME DESC;\r\n", "", 100},
        {"SELECT * FROM Contact\r\nWHERE COMPANY = 'Acme'\r\nORDER BY SURNAME -- by name", "", 65},
        {"SELECT * FROM Contact ORDER BY SURNAME LIMIT 7", "", 7},
        {"SELECT * FROM Contact ORDER BY SURNAME LIMIT 10 OFFSET 95", "", 5},
        {"SELECT COMPANY FROM Contact WHERE COMPANY = 'Order by; (Ltd)' ORDER BY 1", "", 32},
        {"SELECT * FROM (SELECT * FROM Contact ORDER BY SURNAME LIMIT 40) ORDER BY FIRSTNAME", "", 40},
        {"SELECT COMPANY, COUNT(*) AS N FROM Contact GROUP BY COMPANY ORDER BY N", "", 5},
        {"SELECT * FROM Contact ORDER BY SURNAME", "COMPANY = 'Acme'", 65},
        {"SELECT * FROM Contact WHERE SURNAME LIKE :Like ORDER BY SURNAME", "", 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TnxQuery* q = world->NewQuery(db, QString::fromUtf8(c.sql));
        if (q->FindParam("Like"))
            q->ParamByName("Like").SetAsString("Surname0%");
        q->SetFilter(QString::fromUtf8(c.filter));
        q->SetFiltered(true);
        q->Open();
        if (c.rows > TDataSet::FirstBlockSize) {
            EXPECT_FALSE(q->RecordCountKnown());
        }
        EXPECT_EQ(q->RecordCount(), c.rows);
        EXPECT_TRUE(q->RecordCountKnown());
        EXPECT_LE(q->RowsFetched(), TDataSet::FirstBlockSize) << "the count fetched the rows";
        EXPECT_EQ(column(q, "COMPANY").size(), c.rows);
        // A new opening counts again.
        world->AddContacts(db, {{"Late", "Surname0late", "Acme"}});
        q->Close();
        q->Open();
        EXPECT_EQ(q->RecordCount(), int(column(q, "COMPANY").size()));
        world->Exec(db, "DELETE FROM Contact WHERE FIRSTNAME = 'Late'");
        q->Close();
    }

    // A text that cannot stand inside a FROM still gives its count, from its rows.
    TnxQuery* pragma = world->NewQuery(db, "PRAGMA table_info(Contact)");
    pragma->Open();
    const int fields = int(column(pragma, "name").size());
    pragma->Close();
    pragma->Open();
    EXPECT_GT(fields, 0);
    EXPECT_EQ(pragma->RecordCount(), fields);
}

TEST_P(DataSetBehaviour, TheProtectedTableOpensOnlyWithTheSessionPassword) {
    TnxTable* t = world->NewTable(db, "LabelDesign");
    try {
        t->Open();
        FAIL() << "opened without the password";
    } catch (const EnxDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(world->ProtectedTablePassword()));
    }
    EXPECT_FALSE(t->Active());
    session->AddPassword("not the password");
    EXPECT_THROW(t->Open(), EnxDatabaseError);
    session->AddPassword(world->ProtectedTablePassword());
    t->Open();
    EXPECT_TRUE(t->Active());

    // The table's defaults make a row storable with only SheetID, CatID and Title.
    const int shipped = t->RecordCount();
    t->Append();
    t->FieldByName("SheetID")->SetAsInteger(2);
    t->FieldByName("CatID")->SetAsInteger(1);
    t->FieldByName("Title")->SetAsString("Address labels");
    t->Post();
    EXPECT_GT(t->FieldByName("LabelDesignID")->AsInteger(), 0);
    EXPECT_EQ(t->FieldByName("Quantity")->AsInteger(), 1);
    EXPECT_EQ(t->FieldByName("TypeID")->AsInteger(), 1);
    EXPECT_EQ(t->FieldByName("PrintDirection")->AsInteger(), 2);
    EXPECT_EQ(t->FieldByName("PrintCropMarks")->AsString(), "False");

    // A session opened after the password was given holds it too.
    TnxSession* other = world->NewSession("Other");
    other->AddPassword(world->ProtectedTablePassword());
    TnxTable* t2 = world->NewTable(world->NewDatabase(other), "LabelDesign");
    t2->Open();
    EXPECT_EQ(t2->RecordCount(), shipped + 1);
}

TEST_P(DataSetBehaviour, AMemoryTableIsReachableFromItsOwnSessionOnly) {
    auto* mem = new TnxMemTable(world->Owner());
    mem->SetName("SourceTable");
    mem->SetDatabase(db);
    mem->AddFieldDef("S1", ftInteger);
    mem->AddFieldDef("F0", ftString, 20);
    mem->Open();
    mem->AppendRecords({{0, "zero"}, {1, "one"}, {2, "two"}});
    mem->Append();
    mem->FieldByName("S1")->SetAsInteger(3);
    mem->FieldByName("F0")->SetAsString("a text longer than twenty characters");
    mem->Post();
    EXPECT_EQ(mem->FieldByName("F0")->AsString(), "a text longer than t"); // cut to the field's size

    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM SourceTable").toInt(), 4);
    TnxSession* other = world->NewSession("Other");
    TnxDatabase* otherDb = world->NewDatabase(other);
    EXPECT_THROW(world->Scalar(otherDb, "SELECT COUNT(*) FROM SourceTable"), EnxDatabaseError);

    // Reopening with a changed definition rebuilds the table; freeing it drops it.
    mem->Close();
    mem->AddFieldDef("F1", ftMemo);
    mem->Open();
    EXPECT_EQ(mem->RecordCount(), 0);
    EXPECT_EQ(mem->FieldCount(), 3);
    delete mem;
    EXPECT_THROW(world->Scalar(db, "SELECT COUNT(*) FROM SourceTable"), EnxDatabaseError);
}

TEST_P(DataSetBehaviour, BatchedAppendsGoInWithoutBeingHeldAndStopAtARefusedRow) {
    auto* mem = new TnxMemTable(world->Owner());
    mem->SetName("Batched");
    mem->SetDatabase(db);
    mem->AddFieldDef("S1", ftInteger);
    mem->AddFieldDef("F0", ftString, 5, true);
    mem->Open();
    const int rows = 5 * TDataSet::FetchBlockSize;
    int next = 0;
    mem->AppendRecordsInBatches(
        [&](QVector<QVariant>& row) {
            if (next == rows)
                return false;
            row << next << QString("value%1").arg(next); // cut to the field's size, as AppendRecords does
            ++next;
            return true;
        },
        7);
    EXPECT_LT(mem->RowsFetched(), rows);
    EXPECT_EQ(mem->RecNo(), 1);
    EXPECT_EQ(mem->FieldByName("F0")->AsString(), "value");
    EXPECT_EQ(mem->RecordCount(), rows);
    mem->Last();
    EXPECT_EQ(mem->FieldByName("S1")->AsInteger(), rows - 1);

    // A row the table refuses stops the appends; the batches sent before it are in and shown.
    next = 0;
    EXPECT_THROW(mem->AppendRecordsInBatches(
                     [&](QVector<QVariant>& row) {
                         row << next << (next == 10 ? QVariant() : QVariant("x"));
                         return ++next <= 20;
                     },
                     4),
                 EDatabaseError);
    EXPECT_TRUE(mem->Active());
    EXPECT_EQ(mem->RecordCount(), rows + 8);
}

TEST_P(DataSetBehaviour, BatchedTextRowsGoInAsTextsAndStopAtARefusedRow) {
    auto* mem = new TnxMemTable(world->Owner());
    mem->SetName("BatchedTexts");
    mem->SetDatabase(db);
    mem->AddFieldDef("S1", ftInteger);
    mem->AddFieldDef("F0", ftString, 6);
    mem->AddFieldDef("F1", ftMemo);
    mem->Open();
    const int rows = 5 * TDataSet::FetchBlockSize;
    int next = 0;
    mem->AppendTextRowsInBatches(
        [&](corvane::db::TextRows& batch) {
            if (next == rows)
                return false;
            batch.Append(QByteArray::number(next));
            batch.Append(next % 2 ? QByteArray("Zo\xC3\xAB") : QByteArray());
            batch.Append("line\r\n" + QByteArray::number(next));
            ++next;
            return true;
        },
        64);
    EXPECT_LT(mem->RowsFetched(), rows);
    EXPECT_EQ(mem->RecNo(), 1);
    EXPECT_EQ(mem->RecordCount(), rows);
    EXPECT_TRUE(mem->FieldByName("F0")->IsNull());
    mem->Last();
    EXPECT_EQ(mem->FieldByName("S1")->AsInteger(), rows - 1);
    EXPECT_EQ(mem->FieldByName("F0")->AsString(), QString::fromUtf8("Zo\xC3\xAB"));
    EXPECT_EQ(mem->FieldByName("F1")->AsString(), QStringLiteral("line\r\n%1").arg(rows - 1));

    // A text longer than its field is refused, not cut; the batches sent before it are in.
    next = 0;
    EXPECT_THROW(mem->AppendTextRowsInBatches(
                     [&](corvane::db::TextRows& batch) {
                         batch.Append(QByteArray::number(next));
                         batch.Append(next == 10 ? "seven!!" : "six!!!");
                         batch.Append("");
                         return ++next <= 20;
                     },
                     100),
                 EDatabaseError);
    EXPECT_TRUE(mem->Active());
    EXPECT_GE(mem->RecordCount(), rows);
    EXPECT_LT(mem->RecordCount(), rows + 10);
    delete mem;
}

TEST_P(DataSetBehaviour, RowsWrittenInOneCallAreAllOrNoneAndRespectRecordLocks) {
    using corvane::db::RowWrite;
    TnxTable* t = contacts();
    const int surname = t->FieldByName("SURNAME")->Index();
    const int firstname = t->FieldByName("FIRSTNAME")->Index();
    const auto ann = t->RowKeyOf(0);
    const auto bob = t->RowKeyOf(1);
    ASSERT_NE(ann, 0);

    // Changes and new rows in order; each row's key comes back.
    const auto keys =
        t->WriteRows({RowWrite{ann, {{surname, "Smythe"}}},
                      RowWrite{0, {{firstname, "Flo"}, {surname, "Ng"}}}, RowWrite{0, {{firstname, "Gus"}}}});
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], ann);
    EXPECT_NE(keys[1], 0);
    EXPECT_NE(keys[2], keys[1]);
    t->Refresh();
    EXPECT_EQ(column(t, "SURNAME"), QStringList({"Smythe", "smithers", "Jones", "Zeta", "Adams", "Ng", ""}));

    // A row that fails writes nothing of the call, a missing row as much as a locked one.
    const auto refused = [&](const QVector<RowWrite>& rows, int code) {
        try {
            t->WriteRows(rows);
            ADD_FAILURE() << "the rows were written";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), code) << e.Message().toStdString();
        }
        t->Refresh();
        EXPECT_EQ(column(t, "SURNAME"),
                  QStringList({"Smythe", "smithers", "Jones", "Zeta", "Adams", "Ng", ""}));
    };
    refused({RowWrite{bob, {{surname, "Changed"}}}, RowWrite{0, {{firstname, "Hal"}}},
             RowWrite{987654, {{surname, "Gone"}}}},
            nxErrorCodes::RecordNotFound);
    TnxTable* theirs = world->NewTable(world->NewDatabase(world->NewSession("Other")), "CONTACT");
    theirs->Open();
    theirs->Edit(); // Ann's row
    refused({RowWrite{0, {{firstname, "Hal"}}}, RowWrite{ann, {{surname, "Mine"}}}},
            nxErrorCodes::RecordLocked);
    theirs->Cancel();

    // Inside a transaction the rows before the failing one wait for the caller's rollback.
    db->StartTransaction();
    EXPECT_THROW(t->WriteRows({RowWrite{bob, {{surname, "Changed"}}}, RowWrite{987654, {{surname, "Gone"}}}}),
                 EnxDatabaseError);
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    refused({RowWrite{987654, {}}}, nxErrorCodes::RecordNotFound);
}

TEST_P(DataSetBehaviour, TwoSessionsShareRowsAndRespectEachOthersRecordLocks) {
    TnxTable* mine = contacts();
    TnxSession* other = world->NewSession("Other");
    TnxTable* theirs = world->NewTable(world->NewDatabase(other), "CONTACT");
    theirs->Open();

    mine->Edit();
    mine->FieldByName("SURNAME")->SetAsString("Smithson");
    try {
        theirs->Edit();
        FAIL() << "a locked row went into edit";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::RecordLocked);
    }
    EXPECT_EQ(theirs->State(), dsBrowse);
    mine->Post();

    // Edit reads the row as stored now, so the other session edits the posted text.
    theirs->Edit();
    EXPECT_EQ(theirs->FieldByName("SURNAME")->AsString(), "Smithson");
    theirs->Cancel();

    world->Exec(db, "UPDATE Contact SET COMPANY = 'Moved' WHERE Ident = 3");
    theirs->SetRecNo(3);
    theirs->Refresh();
    EXPECT_EQ(theirs->RecNo(), 3);
    EXPECT_EQ(theirs->FieldByName("COMPANY")->AsString(), "Moved");

    // Closing a session closes its databases and data sets and lets its locks go.
    mine->Edit();
    session->Close();
    EXPECT_FALSE(mine->Active());
    EXPECT_FALSE(db->Active());
    theirs->First();
    theirs->Edit();
    EXPECT_EQ(theirs->State(), dsEdit);
}

// A row in edit or insert when the link goes keeps what was typed: on screen while the session
// is closed, in edit again once the data set opens on a new session, the typed fields over the
// row as it is stored then; Post stores it or says why it cannot.
TEST_P(DataSetBehaviour, AnEditKeptOverALostLinkGoesOnInEditWhenTheDataSetOpensAgain) {
    enum Meanwhile { Nothing, OtherFieldChanged, RowDeleted, RowLockedElsewhere };
    for (const Meanwhile meanwhile : {Nothing, OtherFieldChanged, RowLockedElsewhere, RowDeleted}) {
        SCOPED_TRACE(int(meanwhile));
        world->Exec(db, "UPDATE Contact SET SURNAME = 'Jones', COMPANY = 'Acme' WHERE Ident = 3");
        TnxTable* t = contacts();
        ASSERT_TRUE(t->Locate("Ident", 3));
        t->Edit();
        t->FieldByName("SURNAME")->SetAsString("Jones-Carter");
        ASSERT_TRUE(t->DetachEdit());
        session->Close(); // the link is gone

        EXPECT_TRUE(t->EditDetached());
        EXPECT_EQ(t->State(), dsEdit);
        EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Jones-Carter");
        try {
            t->Post();
            ADD_FAILURE() << "posted without a link";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::LostCommunication);
        }
        EXPECT_EQ(t->State(), dsEdit);

        TnxSession* other = world->NewSession("Other");
        TnxDatabase* otherDb = world->NewDatabase(other);
        TnxTable* theirs = world->NewTable(otherDb, "CONTACT");
        theirs->Open();
        ASSERT_TRUE(theirs->Locate("Ident", 3));
        if (meanwhile == OtherFieldChanged)
            world->Exec(otherDb, "UPDATE Contact SET COMPANY = 'Crane' WHERE Ident = 3");
        else if (meanwhile == RowDeleted)
            theirs->Delete();
        else if (meanwhile == RowLockedElsewhere)
            theirs->Edit();

        t->Open(); // the connection is back
        EXPECT_FALSE(t->EditDetached());
        EXPECT_EQ(t->State(), dsEdit);
        EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Jones-Carter");
        EXPECT_EQ(t->FieldByName("Ident")->AsInteger(), 3);
        EXPECT_EQ(t->FieldByName("COMPANY")->AsString(), meanwhile == OtherFieldChanged ? "Crane" : "Acme");
        if (meanwhile == RowDeleted || meanwhile == RowLockedElsewhere) {
            try {
                t->Post();
                ADD_FAILURE() << "posted over the other session";
            } catch (const EnxDatabaseError& e) {
                if (meanwhile == RowDeleted)
                    EXPECT_EQ(e.ErrorCode(), nxErrorCodes::RecordNotFound) << e.Message().toStdString();
                else
                    EXPECT_EQ(e.Message(), "The record is locked by another session.");
            }
            EXPECT_EQ(t->State(), dsEdit);
            EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Jones-Carter");
            if (meanwhile == RowLockedElsewhere) {
                theirs->Cancel();
                t->Post();
            } else {
                t->Cancel();
            }
        } else {
            t->Post();
        }
        const QVariant stored = world->Scalar(db, "SELECT SURNAME FROM Contact WHERE Ident = 3");
        EXPECT_EQ(stored.toString(), meanwhile == RowDeleted ? QString() : QString("Jones-Carter"));
        other->Close();
        t->Close();
    }

    // A new row keeps its values as well; Cancel while the link is gone ends the edit.
    TnxTable* t = contacts();
    t->Append();
    t->FieldByName("SURNAME")->SetAsString("Nakamura");
    ASSERT_TRUE(t->DetachEdit());
    session->Close();
    EXPECT_EQ(t->State(), dsInsert);
    // The database cannot be reached yet: the edit stays kept for the next attempt.
    db->SetAliasName("rlNowhere");
    EXPECT_THROW(t->Open(), EDatabaseError);
    EXPECT_TRUE(t->EditDetached());
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Nakamura");
    db->SetAliasName("rlContact");
    t->Open();
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Nakamura");
    t->Post();
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Nakamura'").toInt(), 1);

    t->Edit();
    t->FieldByName("SURNAME")->SetAsString("Never stored");
    ASSERT_TRUE(t->DetachEdit());
    session->Close();
    t->Cancel();
    EXPECT_FALSE(t->Active());
    t->Open();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_FALSE(t->DetachEdit()); // nothing in edit
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Never stored'").toInt(), 0);
}

TEST_P(DataSetBehaviour, BadInputGivesAClearErrorAndStoresNothingHalfWritten) {
    TnxTable* t = contacts();
    const int before = t->RecordCount();

    try {
        t->FieldByName("NoSuchField");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.ClassName(), "EDatabaseError");
        EXPECT_TRUE(e.Message().contains("NoSuchField"));
    }
    EXPECT_EQ(t->FindField("NoSuchField"), nullptr);
    EXPECT_THROW(t->Fields(t->FieldCount()), EListError);
    EXPECT_THROW(t->FieldByName("SURNAME")->SetAsString("x"), EDatabaseError); // not in edit

    t->Insert();
    t->FieldByName("SURNAME")->SetAsString("Newman");
    EXPECT_THROW(t->FieldByName("Ident")->SetAsString("twelve"), EConvertError);
    EXPECT_THROW(t->FieldByName("USER_TAG")->SetValue("maybe"), EConvertError);
    EXPECT_THROW(t->FieldByName("SeqNo")->SetAsInteger(5), EDatabaseError); // assigned by the engine
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Newman");
    EXPECT_TRUE(t->FieldByName("Ident")->IsNull());
    t->FieldByName("FIRSTNAME")->SetAsString(QString(60, 'x')); // cut to its 40 characters
    EXPECT_EQ(t->FieldByName("FIRSTNAME")->AsString().size(), 40);
    t->Post();
    EXPECT_EQ(t->RecordCount(), before + 1);

    // A required field left empty: refused before anything is written; the row stays in insert.
    TnxTable* e = world->NewTable(db, "Expressions");
    e->Open();
    const int expressions = e->RecordCount();
    e->Insert();
    e->FieldByName("Identifier")->SetAsString("Full_Name");
    e->FieldByName("DisplayName")->SetAsString(""); // empty text is no value
    e->FieldByName("Expression")->SetAsString("FIRSTNAME || ' ' || SURNAME");
    try {
        e->Post();
        FAIL();
    } catch (const EDatabaseError& err) {
        EXPECT_TRUE(err.Message().contains("DisplayName"));
    }
    EXPECT_EQ(e->State(), dsInsert);
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Expressions").toInt(), expressions);
    e->FieldByName("DisplayName")->SetAsString("Full name");
    e->Post();
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Expressions").toInt(), expressions + 1);
}

TEST_P(DataSetBehaviour, FieldsReadTheirValuesAsTheProgramsExpect) {
    TnxQuery* q = world->NewQuery(db, "SELECT Ident, SURNAME, USER_TAG, Internal_Tag, COMPANY, "
                                      "Ident * 1.5 AS \"Half Again\" FROM Contact WHERE Ident = 4");
    q->Open();
    EXPECT_EQ(q->FieldByName("user_tag")->AsString(), "False");
    EXPECT_FALSE(q->FieldByName("USER_TAG")->AsBoolean());
    EXPECT_EQ(q->FieldByName("Internal_Tag")->AsInteger(), 0); // NULL reads as 0
    EXPECT_TRUE(q->FieldByName("Internal_Tag")->IsNull());
    EXPECT_EQ(q->FieldByName("COMPANY")->AsString(), "");
    EXPECT_EQ(q->FieldByName("Half Again")->AsFloat(), 6.0);
    EXPECT_EQ(q->FieldByName("Half Again")->DataType(), ftFloat);
    EXPECT_EQ(q->FieldByName("Ident")->DataType(), ftInteger);
    EXPECT_EQ(q->FieldByName("SURNAME")->DataType(), ftString);
    EXPECT_EQ(q->FieldByName("SURNAME")->Size(), 40);
    EXPECT_THROW(q->FieldByName("SURNAME")->AsInteger(), EConvertError);
    EXPECT_FALSE(q->CanModify());
    EXPECT_THROW(q->Edit(), EDatabaseError);

    TnxQuery* twice = world->NewQuery(db, "SELECT *, * FROM Contact");
    twice->Open();
    const TnxTable* t = contacts();
    EXPECT_EQ(twice->FieldCount(), 2 * t->FieldCount());
    EXPECT_EQ(twice->FieldByName("SeqNo")->Index(), 0);

    TnxTable* tags = contacts();
    tags->Edit();
    tags->FieldByName("USER_TAG")->SetValue(1);
    tags->Post();
    EXPECT_TRUE(tags->FieldByName("USER_TAG")->AsBoolean());
    EXPECT_EQ(tags->FieldByName("USER_TAG")->AsString(), "True");
}

TEST_P(DataSetBehaviour, RowsComeInBlocksAsTheyAreNeeded) {
    QVector<QStringList> many;
    for (int i = 0; i < 3000; ++i)
        many.append({QString("First%1").arg(i), QString("Sur%1").arg(i, 5, 10, QChar('0')), "Co"});
    world->AddContacts(db, many);
    TnxQuery* q = world->NewQuery(db, "SELECT * FROM Contact ORDER BY Ident");
    q->Open();
    EXPECT_LT(q->RowsFetched(), 1000);
    EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), 1);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3005);
    EXPECT_EQ(q->FieldByName("Ident")->AsInteger(), 3005);
    EXPECT_TRUE(q->Eof());
    q->Prior();
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->RecNo(), 3004);

    // Writing while another data set of the session is still reading leaves both consistent.
    TnxTable* t = contacts();
    EXPECT_LT(t->RowsFetched(), 1000);
    TnxTable* t2 = contacts();
    t2->Edit();
    t2->FieldByName("COMPANY")->SetAsString("Written");
    t2->Post();
    EXPECT_EQ(t->RecordCount(), 3005);
    t->SetRecNo(2000);
    EXPECT_EQ(t->FieldByName("Ident")->AsInteger(), 2000);
}

TEST_P(DataSetBehaviour, EditingInsertingAndDeletingKeepPositionsAndEvents) {
    TnxTable* t = contacts();
    QStringList events;
    t->AfterInsert = [&](TDataSet*) { events << "AfterInsert"; };
    t->AfterPost = [&](TDataSet*) { events << "AfterPost"; };
    t->AfterDelete = [&](TDataSet*) { events << "AfterDelete"; };

    t->SetRecNo(2);
    t->Insert(); // before the current row
    t->FieldByName("SURNAME")->SetAsString("Inserted");
    t->Post();
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Inserted");
    EXPECT_GT(t->FieldByName("SeqNo")->AsInteger(), 5);
    t->Next();
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "smithers");

    t->Delete();
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Jones");
    EXPECT_EQ(t->RecordCount(), 5);
    t->Last();
    t->Delete();
    EXPECT_EQ(t->FieldByName("SURNAME")->AsString(), "Zeta");
    EXPECT_EQ(events, QStringList({"AfterInsert", "AfterPost", "AfterDelete", "AfterDelete"}));

    // Edit on an empty table starts an insert.
    world->Exec(db, "DELETE FROM Contact");
    t->Refresh();
    EXPECT_TRUE(t->IsEmpty());
    t->Edit();
    EXPECT_EQ(t->State(), dsInsert);
    t->FieldByName("SURNAME")->SetAsString("Only");
    t->Post();
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST_P(DataSetBehaviour, QueriesTakeParametersAndRunStatementsAndScripts) {
    TnxQuery* q =
        world->NewQuery(db, "SELECT SURNAME FROM Contact WHERE Ident = :Ident OR Ident = :Ident + 1");
    ASSERT_EQ(q->ParamCount(), 1);
    q->ParamByName("ident").SetAsInteger(2);
    q->Open();
    EXPECT_EQ(column(q, "SURNAME"), QStringList({"smithers", "Jones"}));
    EXPECT_THROW(q->ParamByName("Missing"), EDatabaseError);

    // A single UPDATE runs when the query is opened; the query counts as opened.
    TnxQuery* u = world->NewQuery(db, "UPDATE Contact SET COMPANY = 'Same' WHERE Ident > 3");
    u->Open();
    EXPECT_TRUE(u->Active());
    EXPECT_EQ(u->RowsAffected(), 2);

    // A second statement runs only in script mode; a failing script rolls back what it began.
    TnxQuery* s =
        world->NewQuery(db, "UPDATE Contact SET COMPANY = 'A';\r\nUPDATE Contact SET COMPANY = 'B';");
    EXPECT_THROW(s->ExecSQL(), EnxDatabaseError);
    s->SetScriptMode(true);
    s->ExecSQL();
    EXPECT_EQ(world->Scalar(db, "SELECT MIN(COMPANY) FROM Contact").toString(), "B");
    s->SetSQLText("UPDATE Contact SET COMPANY = 'C';\r\nUPDATE NoSuchTable SET X = 1;");
    EXPECT_THROW(s->ExecSQL(), EnxDatabaseError);
    EXPECT_EQ(world->Scalar(db, "SELECT MIN(COMPANY) FROM Contact").toString(), "B");

    // A read-only query cannot change data.
    TnxQuery* r = world->NewQuery(db, "DELETE FROM Contact");
    r->SetReadOnly(true);
    EXPECT_THROW(r->Open(), EnxDatabaseError);
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact").toInt(), 5);

    // Errors name the place in the text as sent.
    TnxQuery* bad = world->NewQuery(db, "SELECT *\r\nFROM Contact WHERE Nonsense = 1");
    try {
        bad->Open();
        FAIL();
    } catch (const EnxDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Line 2 Pos ")) << e.Message().toStdString();
    }

    // Another alias's tables are reached as "alias.Table".
    TnxDatabase* common = world->NewDatabase(session, "rlCommon");
    world->Exec(common, "INSERT INTO AddressFormats (Country, AddressFormat) VALUES ('Atlantis', 'CITY')");
    EXPECT_EQ(
        world->Scalar(db, "SELECT COUNT(*) FROM rlCommon.AddressFormats WHERE Country = 'Atlantis'").toInt(),
        1);
}

TEST_P(DataSetBehaviour, APreparedStatementRunsAgainWithNewParameters) {
    auto* mem = new TnxMemTable(world->Owner());
    mem->SetName("SourceTable");
    mem->SetDatabase(db);
    mem->AddFieldDef("S1", ftInteger);
    mem->AddFieldDef("F0", ftString, 20);
    mem->SetIndexedFields({"S1", "NoSuchField"});
    mem->Open();
    mem->AppendRecords({{0, "zero"}, {1, "one"}, {2, "two"}});
    EXPECT_EQ(world->Scalar(db, "SELECT F0 FROM SourceTable WHERE S1 = 2").toString(), "two");

    TnxQuery* insert = world->NewQuery(db, "INSERT INTO Contact (Ident, SURNAME)\r\n(SELECT 100 + :SeqNo, F0 "
                                           "FROM SourceTable WHERE S1 = :SeqNo)");
    insert->Prepare();
    ASSERT_TRUE(insert->Prepared());
    for (int row : {0, 2, 7}) {
        insert->ParamByName("SeqNo").SetAsInteger(row);
        insert->ExecSQL();
        EXPECT_EQ(insert->RowsAffected(), row == 7 ? 0 : 1);
    }
    EXPECT_EQ(world->Scalar(db, "SELECT LIST(SURNAME) FROM Contact WHERE Ident >= 100").toString(),
              "zero,two");
    // A row the table refuses fails that run only; the statement runs again after it.
    world->Exec(db, "CREATE UNIQUE INDEX OneIdent ON Contact (Ident)");
    insert->ParamByName("SeqNo").SetAsInteger(0);
    EXPECT_THROW(insert->ExecSQL(), EnxDatabaseError);
    insert->ParamByName("SeqNo").SetAsInteger(1);
    insert->ExecSQL();
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE Ident >= 100").toInt(), 3);

    // A new text ends it; statements that give rows, scripts and second statements are refused.
    insert->SetSQLText("SELECT * FROM Contact");
    EXPECT_FALSE(insert->Prepared());
    EXPECT_THROW(insert->Prepare(), EnxDatabaseError);
    insert->SetSQLText("DELETE FROM Contact; DELETE FROM SourceTable");
    EXPECT_THROW(insert->Prepare(), EnxDatabaseError);
    insert->SetScriptMode(true);
    EXPECT_THROW(insert->Prepare(), EDatabaseError);
    TnxQuery* readOnly = world->NewQuery(db, "DELETE FROM Contact");
    readOnly->SetReadOnly(true);
    EXPECT_THROW(readOnly->Prepare(), EnxDatabaseError);
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact").toInt(), 8);

    // After the database was opened again the query prepares its text anew.
    TnxQuery* update = world->NewQuery(db, "UPDATE Contact SET COMPANY = :C WHERE Ident = 101");
    update->Prepare();
    db->Close();
    db->Open();
    update->ParamByName("C").SetAsString("Again");
    update->ExecSQL();
    EXPECT_EQ(world->Scalar(db, "SELECT COMPANY FROM Contact WHERE Ident = 101").toString(), "Again");
}

TEST_P(DataSetBehaviour, AStatementStopsAtItsTimeOut) {
    TnxQuery* q = world->NewQuery(
        db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
            "SELECT COUNT(*) FROM c");
    q->SetTimeout(100);
    EXPECT_THROW(q->Open(), EnxDatabaseError);
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact").toInt(), 5); // the session goes on
}

TEST_P(DataSetBehaviour, DatabasesRunTransactions) {
    db->StartTransaction();
    EXPECT_TRUE(db->InTransaction());
    EXPECT_THROW(db->StartTransaction(), EnxDatabaseError);
    world->Exec(db, "DELETE FROM Contact WHERE Ident = 1");
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact").toInt(), 5);
    db->StartTransaction();
    world->Exec(db, "DELETE FROM Contact WHERE Ident = 1");
    db->Commit();
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact").toInt(), 4);
    EXPECT_THROW(db->Commit(), EnxDatabaseError);
    EXPECT_THROW(db->SetAliasName("rlSample"), EDatabaseError); // only while closed
    db->Close();
    db->SetAliasName("rlSample");
    world->Exec(db, "DELETE FROM Contact");
    world->Exec(db, "INSERT INTO Contact (Ident, SURNAME) VALUES (1, 'Sample')");
    db->Close();
    db->SetAliasName("rlContact");
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Sample'").toInt(), 0);
}

TEST_P(DataSetBehaviour, TablesFollowANamedIndexAndDatabasesListTheirDataSets) {
    TnxDatabase* common = world->NewDatabase(session, "rlCommon");
    world->Exec(common, "DELETE FROM SMSProfiles");
    for (const char* name : {"Zed", "Alpha", "Mid"})
        world->Exec(common, QString("INSERT INTO SMSProfiles (ProfileName) VALUES ('%1')").arg(name));
    TnxTable* profiles = world->NewTable(common, "SMSProfiles");
    profiles->Open();
    EXPECT_EQ(column(profiles, "ProfileName"), QStringList({"Zed", "Alpha", "Mid"})); // insertion order
    profiles->Locate("ProfileName", "Mid");
    profiles->SetIndexName("ByProfileName");
    EXPECT_EQ(profiles->FieldByName("ProfileName")->AsString(), "Mid"); // the same row, in the new order
    EXPECT_EQ(column(profiles, "ProfileName"), QStringList({"Alpha", "Mid", "Zed"}));
    bool found = false;
    for (const auto& index : profiles->IndexDefs())
        if (index.Name.compare("ByProfileName", Qt::CaseInsensitive) == 0) {
            found = true;
            EXPECT_EQ(index.Fields, QStringList({"ProfileName"}));
        }
    EXPECT_TRUE(found);
    EXPECT_THROW(profiles->SetIndexName("NoSuchIndex"), EnxDatabaseError);
    EXPECT_EQ(profiles->IndexName(), "ByProfileName");
    EXPECT_TRUE(profiles->Active());

    // Queries keep their text as lines, whatever line breaks it came with.
    TnxQuery* q = world->NewQuery(common, "SELECT *\rFROM SMSProfiles\nWHERE 1 = 1\r\n");
    EXPECT_EQ(q->SQL(), QStringList({"SELECT *", "FROM SMSProfiles", "WHERE 1 = 1"}));
    EXPECT_EQ(q->SQLText(), "SELECT *\r\nFROM SMSProfiles\r\nWHERE 1 = 1");

    // A database lists its tables and queries in the order they were attached.
    TnxTable* second = world->NewTable(common, "HelpHint");
    ASSERT_EQ(common->Tables().size(), 2u);
    EXPECT_EQ(common->Tables()[0], profiles);
    EXPECT_EQ(common->Tables()[1], second);
    ASSERT_EQ(common->Queries().size(), 1u);
    EXPECT_EQ(common->Queries()[0], q);
    EXPECT_TRUE(common->TableNames().contains("SMSProfiles", Qt::CaseInsensitive));
    ASSERT_GE(session->Databases().size(), 2u);
    EXPECT_EQ(session->Databases()[0], db);
}

} // namespace corvane::test
