/*
 * Drives the in-process engine directly through session, database and cursor ids. The tests cover
 * how reading cursors see writes, Locate compared with the data set's own row matcher, record
 * locks held between two sessions, checks on written values, the kinds stored values keep, and how
 * many rows the engine reads ahead, also through a database server reached over TCP. The fixture
 * opens two sessions on one database, named in different case, and fills Contact with 500 rows:
 * Ident 1 to 500, with SURNAME "S" followed by the Ident. The tests' counts and positions are
 * worked from those rows.
 */
#include "platform/db/LocalEngine.h"

#include "platform/db/DataSet.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RemoteEngine.h"
#include "platform/db/RowCodec.h"
#include "platform/db/RowMatcher.h"
#include "platform/dbserver/DatabaseServer.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <sodium.h>

namespace corvane::db {
namespace {

class LocalEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own engine over the test home's engine folder, with the shipped
        // content.
        engine = std::make_shared<LocalEngine>(corvane::test::homeDir() + "/engine",
                                               corvane::test::WithShippedContent());
        a = engine->OpenSession();
        b = engine->OpenSession();
        // The two names differ only in case, yet both sessions reach the same data: session b
        // later counts a change made through session a.
        dbA = engine->OpenDatabase(a, "rlcontact");
        dbB = engine->OpenDatabase(b, "rlContact");
        QueryRequest fill;
        // The recursive CTE yields 1 to 500, so Contact gets exactly 500 rows; counts such as 490,
        // 450 and 439 below follow from that.
        fill.Sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                   "INSERT INTO Contact (Ident, SURNAME) SELECT i, 'S' || i FROM n";
        engine->OpenQuery(a, dbA, fill);
    }
    // A fresh cursor over the whole of Contact in key order, with no index name and no filter.
    CursorInfo contacts(SessionId s, DatabaseId d) {
        TableRequest t;
        t.TableName = "CONTACT";
        return engine->OpenTable(s, d, t);
    }
    // Gives the position of a field, found by name ignoring case, or -1. Row values and
    // field-value lists are indexed by this position.
    int field(const CursorInfo& c, const QString& name) {
        for (int i = 0; i < c.Fields.size(); ++i)
            if (c.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    std::shared_ptr<LocalEngine> engine;
    SessionId a = 0, b = 0;
    DatabaseId dbA = 0, dbB = 0;
};

TEST_F(LocalEngineTest, AWriteWhileACursorIsReadingCommitsAtOnce) {
    const CursorInfo reading = contacts(a, dbA);
    // Reads only 10 of the 500 rows, so the cursor is still part-way through when the write comes.
    const RowBlock first = engine->Fetch(a, reading.Id, 0, 10);
    ASSERT_EQ(first.Rows.size(), 10);
    EXPECT_FALSE(first.Eof);

    const CursorInfo writing = contacts(a, dbA);
    const int surname = field(writing, "SURNAME");
    engine->UpdateRow(a, writing.Id, first.Keys[0], {{surname, QString("Changed")}});

    // The other session sees the change at once: the reading cursor held no snapshot back.
    QueryRequest check;
    check.Sql = "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'Changed'";
    const CursorInfo counted = engine->OpenQuery(b, dbB, check);
    // COUNT(*) arrives as column 0 of the single row fetched.
    EXPECT_EQ(RowCodec::Value(engine->Fetch(b, counted.Id, 0, 1).Rows[0], 0).toInt(), 1);

    // The reading cursor goes on where it was, and can be read again from an earlier row.
    const RowBlock rest = engine->Fetch(a, reading.Id, 10, 1000);
    // 490 = 500 - 10: the update changed a value, not the number of rows.
    EXPECT_EQ(rest.Rows.size(), 490);
    EXPECT_TRUE(rest.Eof);
    const RowBlock again = engine->Fetch(a, reading.Id, 5, 2);
    ASSERT_EQ(again.Rows.size(), 2);
    // Fetch takes a start row and a count, so row 5 can be read again after the cursor reached the
    // end.
    EXPECT_EQ(again.Keys[0], first.Keys[5]);
}

// A write in the session of cursors still reading: a table cursor in key order goes on after
// its last row with the rows as they are now, each once; a table cursor in another order and a
// query go on with the rows as they were.
TEST_F(LocalEngineTest, CursorsReadingWhenTheirSessionWritesGoOnWithEveryRowOnce) {
    TableRequest byKey;
    byKey.TableName = "CONTACT";
    // Three table shapes: key order, key order filtered to Ident > 10 (490 rows), and the Surname
    // index's order.
    TableRequest byKeyFiltered = byKey;
    byKeyFiltered.Filter = "Ident > 10";
    TableRequest bySurname = byKey;
    bySurname.IndexName = "CONTACT_Surname";
    QueryRequest sorted;
    sorted.Sql = "SELECT Ident, SURNAME FROM Contact ORDER BY Ident";
    // Asks for 2000 rows, more than the table will hold, so one fetch reads a cursor to its end.
    const auto all = [&](const CursorInfo& c) { return engine->Fetch(a, c.Id, 0, 2000); };
    const auto run = [&](const QString& sql) {
        QueryRequest write;
        write.Sql = sql;
        engine->OpenQuery(a, dbA, write);
    };
    // Field positions come from throwaway cursors; they are the same for every cursor on the
    // table.
    const int ident = field(contacts(a, dbA), "Ident");
    const int surname = field(contacts(a, dbA), "SURNAME");

    struct Reading {
        TableRequest request;
        CursorInfo cursor;
        RowBlock first;
        RowBlock before; // every row as it was
    };
    std::vector<Reading> readings;
    for (const TableRequest& request : {byKey, byKeyFiltered, bySurname}) {
        // before is read in full through a second cursor with the same request, before any write.
        // The kept cursor reads only its first 50 rows.
        Reading r{request, engine->OpenTable(a, dbA, request), {}, all(engine->OpenTable(a, dbA, request))};
        r.first = engine->Fetch(a, r.cursor.Id, 0, 50);
        readings.push_back(r);
    }
    // Stands at row 50 in key order, for the Locate at the end.
    const CursorInfo locating = engine->OpenTable(a, dbA, byKey);
    engine->Fetch(a, locating.Id, 0, 50);
    const CursorInfo query = engine->OpenQuery(a, dbA, sorted);
    const RowBlock queryFirst = engine->Fetch(a, query.Id, 0, 50);

    // Rows go before and after the positions, rows not read yet change, a row comes.
    run("DELETE FROM Contact WHERE Ident BETWEEN 20 AND 29 OR Ident BETWEEN 300 AND 309");
    // Changes rows that none of the key-order cursors has read yet (Ident 401 to 500); the insert
    // adds a row past every key read.
    run("UPDATE Contact SET SURNAME = 'Now' WHERE Ident > 400");
    run("INSERT INTO Contact (Ident, SURNAME) VALUES (600, 'New')");

    for (const Reading& r : readings) {
        // Key order is the request with no index name; only those cursors go on with the rows as
        // they are now.
        const bool keyOrder = r.request.IndexName.isEmpty();
        SCOPED_TRACE((r.request.IndexName + " / " + r.request.Filter).toStdString());
        const RowBlock rest = engine->Fetch(a, r.cursor.Id, 50, 2000);
        EXPECT_TRUE(rest.Eof);
        const RowBlock now = all(engine->OpenTable(a, dbA, r.request));
        QVector<RowKey> expectedKeys;
        QVector<QByteArray> expectedRows;
        if (keyOrder) {
            // The rows after the last one read, as they stand now.
            for (int i = 0; i < now.Keys.size(); ++i) {
                // The expected rest is the rows of the current read whose key is greater than the
                // last key already read. Rows deleted among those already read do not shift it.
                if (now.Keys[i] > r.first.Keys.last()) {
                    expectedKeys << now.Keys[i];
                    expectedRows << now.Rows[i];
                }
            }
        } else {
            // Other orders go on with the old rows from position 50, including the deleted rows
            // and the old surnames.
            expectedKeys = r.before.Keys.mid(50);
            expectedRows = r.before.Rows.mid(50);
        }
        EXPECT_EQ(rest.Keys, expectedKeys);
        EXPECT_EQ(rest.Rows, expectedRows);
        // Back to the start: the rows as they stand now.
        const RowBlock again = engine->Fetch(a, r.cursor.Id, 0, 2000);
        EXPECT_EQ(again.Keys, now.Keys);
        EXPECT_EQ(again.Rows, now.Rows);
    }
    // 450 = 500 - 50. The query still shows the deleted rows and not row 600.
    EXPECT_EQ(engine->Fetch(a, query.Id, 50, 2000).Rows.size(), 450); // the rows as they were
    EXPECT_EQ(queryFirst.Rows.size(), 50);

    // Locate goes on from its position too, over the rows as they stand now.
    LocateRequest at450;
    at450.Keys = {{ident, false, 450}};
    at450.FromRow = 50;
    at450.BlockRows = 2;
    const LocateAnswer found = engine->Locate(a, locating.Id, at450);
    // Traced: rows 0 to 49 stay as read (Ident 1 to 50). From row 50, Ident 51 comes next, so
    // Ident 450 would be at row 50 + 399 = 449, less 10 for the deleted 300 to 309, giving 439.
    EXPECT_EQ(found.Row, 450 - 1 - 10); // rows 300 to 309 are gone
    ASSERT_FALSE(found.Block.Rows.isEmpty());
    EXPECT_EQ(RowCodec::Value(found.Block.Rows[0], ident).toInt(), 450);
    // The row comes back with its new surname, which shows Locate reads the rows as they are now.
    EXPECT_EQ(RowCodec::Value(found.Block.Rows[0], surname).toString(), "Now");
}

// The engine's Locate finds the row that the data set's own matcher finds over every packed
// row, in the cursor's order and filter, and the cursor goes on from there and back again.
TEST_F(LocalEngineTest, LocateFindsTheRowTheMatcherFindsOverEveryRowInEveryOrder) {
    // Puts texts that differ only in case or spelling on a few Idents, plus a NULL and an empty
    // text. Every other row gets "Co" followed by Ident % 97, so the same text repeats across
    // rows.
    QueryRequest texts;
    texts.Sql = QString::fromUtf8(
        "UPDATE Contact SET COMPANY = CASE Ident WHEN 300 THEN 'Straße' WHEN 310 THEN 'STRASSE' "
        "WHEN 320 THEN 'Ærø' WHEN 330 THEN 'ærØ' WHEN 340 THEN '\u212Aelvin' WHEN 350 THEN 'kelvin' "
        "WHEN 360 THEN NULL WHEN 370 THEN '' ELSE 'Co' || (Ident % 97) END");
    engine->OpenQuery(a, dbA, texts);
    const CursorInfo shape = contacts(a, dbA);
    const int company = field(shape, "COMPANY");
    const int surname = field(shape, "SURNAME");
    const int ident = field(shape, "Ident");
    // This cursor only supplies the field positions and is closed at once.
    engine->CloseCursor(a, shape.Id);

    struct Case {
        QVector<LocateKey> keys;
        bool caseless;
        bool partial;
    };
    // Each case sets the keys, the case rule and partial matching. No expected row is written
    // down: it comes from the matcher below.
    const Case cases[] = {
        {{{company, true, QString::fromUtf8("straße")}}, true, false},
        {{{company, true, QString("strasse")}}, true, false},
        {{{company, true, QString::fromUtf8("ÆRØ")}}, true, false},
        {{{company, true, QString::fromUtf8("ÆRØ")}}, false, false},
        {{{company, true, QString("KELVIN")}}, true, false},
        {{{company, true, QString("co4")}}, true, true},
        {{{company, true, QString("Co49")}}, false, false},
        {{{company, true, QString("co49")}}, false, false},
        {{{company, true, QString("Co9")}}, true, false},
        {{{company, true, QString()}}, true, false},
        {{{company, true, QString("")}}, false, true},
        {{{surname, true, QString("s49")}}, true, true},
        {{{ident, false, 250}}, false, false},
        {{{ident, true, QString("25")}}, false, true},
        {{{surname, true, QString("S77")}, {ident, false, 77}}, false, false},
        {{{surname, true, QString("S77")}, {ident, false, 78}}, false, false},
    };
    // Three orders times two filters make six cursor shapes. Each is first read whole (500 rows,
    // within 1000, as Eof confirms) to serve as the reference.
    for (const QString& index : {QString(), QString("CONTACT_Company"), QString("CONTACT_Surname")}) {
        for (const QString& filter : {QString(), QString("Ident > 100")}) {
            TableRequest request;
            request.TableName = "CONTACT";
            request.IndexName = index;
            request.Filter = filter;
            const CursorInfo whole = engine->OpenTable(a, dbA, request);
            const RowBlock all = engine->Fetch(a, whole.Id, 0, 1000);
            ASSERT_TRUE(all.Eof);
            engine->CloseCursor(a, whole.Id);
            for (const Case& c : cases) {
                // Starting rows: 0, one inside the first block, and 250, past half the table.
                for (const std::int64_t from : {0, 7, 250}) {
                    SCOPED_TRACE(QString("%1 / %2 / %3 / %4 from %5")
                                     .arg(index, filter, c.keys[0].Value.toString())
                                     .arg(c.caseless)
                                     .arg(from)
                                     .toStdString());
                    LocateRequest locate;
                    locate.Keys = c.keys;
                    locate.CaseInsensitive = c.caseless;
                    locate.Partial = c.partial;
                    locate.FromRow = from;
                    locate.BlockRows = 3;
                    // The data set's own matcher, built from the same request, is run over every
                    // packed row from `from` on. The first match, or -1 if none, is what the
                    // engine must answer.
                    const RowMatcher matcher(locate);
                    std::int64_t expected = -1;
                    for (std::int64_t i = from; i < all.Rows.size() && expected < 0; ++i)
                        if (matcher.Matches(all.Rows[i]))
                            expected = i;

                    const CursorInfo cursor = engine->OpenTable(a, dbA, request);
                    // Fetches `from` rows first, so the engine's cursor stands where a client
                    // holding those rows would. When `from` is 0, nothing is fetched.
                    engine->Fetch(a, cursor.Id, 0, int(from)); // the rows a client holds
                    const LocateAnswer answer = engine->Locate(a, cursor.Id, locate);
                    ASSERT_EQ(answer.Row, expected);
                    if (expected >= 0) {
                        ASSERT_FALSE(answer.Block.Rows.isEmpty());
                        EXPECT_EQ(answer.Block.Keys[0], all.Keys[expected]);
                        EXPECT_EQ(answer.Block.Rows[0], all.Rows[expected]);
                        // next is the first row after the returned block. The rows from there must
                        // match the reference, and Eof must be set exactly when the reference ends
                        // there.
                        const std::int64_t next = expected + answer.Block.Rows.size();
                        const RowBlock after = engine->Fetch(a, cursor.Id, next, 2);
                        for (int i = 0; i < after.Keys.size(); ++i)
                            EXPECT_EQ(after.Keys[i], all.Keys[next + i]);
                        EXPECT_EQ(after.Eof, next + after.Keys.size() >= all.Keys.size());
                    }
                    // Back before the row found, or the rows passed when none was found.
                    const RowBlock earlier = engine->Fetch(a, cursor.Id, from, 1);
                    ASSERT_EQ(earlier.Keys.size(), 1);
                    EXPECT_EQ(earlier.Keys[0], all.Keys[from]);
                    engine->CloseCursor(a, cursor.Id);
                }
            }
        }
    }
}

// A query's Locate on a whole-number key the result does not hold (the grid looking for its
// contact after a new text opened) is answered by a keyed look-up, without stepping through the
// rows: the last row's value cannot be read (a strict CAST fails there), so a search that steps
// to it raises, and one that does not stays clear of it.
TEST_F(LocalEngineTest, ALocateOfAKeyTheQueryLacksStepsThroughNoneOfItsRows) {
    // Ident 500 is the last row in Ident order. Its COMPANY now fails the grid's CAST, so any
    // search that steps that far raises.
    QueryRequest junk;
    junk.Sql = "UPDATE Contact SET COMPANY = 'junk' WHERE Ident = 500";
    engine->OpenQuery(a, dbA, junk);
    QueryRequest all;
    // This query leaves out the failing column, so all 500 rows can be read to learn each Ident's
    // SeqNo.
    all.Sql = "SELECT SeqNo, Ident FROM Contact ORDER BY Ident";
    const CursorInfo plain = engine->OpenQuery(a, dbA, all);
    const RowBlock rows = engine->Fetch(a, plain.Id, 0, 1000);
    ASSERT_EQ(rows.Rows.size(), 500);
    engine->CloseCursor(a, plain.Id);
    // With the Idents running 1 to 500 in order, Ident n sits in row n - 1.
    const auto seqNoOfIdent = [&](int ident) { return RowCodec::Value(rows.Rows[ident - 1], 0); };
    // A value 1000 above the last row's SeqNo, taken as held by no row.
    const qlonglong absent = RowCodec::Value(rows.Rows.last(), 0).toLongLong() + 1000;

    struct Case {
        const char* what;
        QString filter;
        LocateKey key;
        std::int64_t expected; // -2: the search reaches the unreadable row
    };
    // Field 0 of the grid is SeqNo. Ident 40 is row 39. With Ident > 100 the rows start at Ident
    // 101, so Ident 150 is row 49. Ident 50 is filtered out, so its SeqNo finds nothing.
    const Case cases[] = {
        {"a key no row holds", QString(), {0, false, absent}, -1},
        {"a key the filter leaves out", "Ident > 100", {0, false, seqNoOfIdent(50)}, -1},
        {"a key that is there", QString(), {0, false, seqNoOfIdent(40)}, 39},
        {"a key that is there, filtered", "Ident > 100", {0, false, seqNoOfIdent(150)}, 49},
        {"a text key is compared row by row", QString(), {1, true, QString("x")}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryRequest grid;
        grid.Sql = "SELECT SeqNo, Ident, CAST(COMPANY AS BOOLEAN) AS Flag FROM Contact ORDER BY Ident";
        grid.ReadOnly = true;
        grid.Filter = c.filter;
        const CursorInfo cursor = engine->OpenQuery(a, dbA, grid);
        // Three rows are read, so Locate starts from row 3 as a grid would.
        const RowBlock first = engine->Fetch(a, cursor.Id, 0, 3);
        LocateRequest locate;
        locate.Keys = {c.key};
        locate.FromRow = 3;
        locate.BlockRows = 2;
        if (c.expected == -2) {
            // A text key on field 1 is compared row by row, reaches Ident 500, and raises from the
            // failing CAST.
            EXPECT_ANY_THROW(engine->Locate(a, cursor.Id, locate));
        } else {
            const LocateAnswer answer = engine->Locate(a, cursor.Id, locate);
            EXPECT_EQ(answer.Row, c.expected);
            if (c.expected >= 0) {
                ASSERT_FALSE(answer.Block.Rows.isEmpty());
                EXPECT_EQ(RowCodec::Value(answer.Block.Rows[0], 0), c.key.Value);
            } else {
                // The cursor goes on from where it stood.
                const RowBlock next = engine->Fetch(a, cursor.Id, 3, 2);
                ASSERT_EQ(next.Rows.size(), 2);
                EXPECT_EQ(RowCodec::Value(next.Rows[0], 1).toInt(),
                          RowCodec::Value(first.Rows[2], 1).toInt() + 1);
            }
        }
        engine->CloseCursor(a, cursor.Id);
    }
}

TEST_F(LocalEngineTest, RecordLocksBelongToOneSessionUntilReleased) {
    const CursorInfo mine = contacts(a, dbA);
    const CursorInfo theirs = contacts(b, dbB);
    const RowKey key = engine->Fetch(a, mine.Id, 0, 1).Keys[0];
    const int surname = field(mine, "SURNAME");
    engine->LockRow(a, mine.Id, key);
    engine->LockRow(a, mine.Id, key); // again is fine
    // Each of session b's three writes to the row session a has locked must fail with
    // RecordLocked.
    for (auto attempt : {0, 1, 2}) {
        try {
            if (attempt == 0)
                engine->LockRow(b, theirs.Id, key);
            else if (attempt == 1)
                engine->UpdateRow(b, theirs.Id, key, {{surname, QString("x")}});
            else
                engine->DeleteRow(b, theirs.Id, key);
            FAIL() << "attempt " << attempt;
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::RecordLocked);
        }
    }
    engine->CloseCursor(a, mine.Id); // releases the locks taken through it
    engine->LockRow(b, theirs.Id, key);
    // Once the first holder's cursor is closed, session b can lock the row and release it.
    engine->UnlockRow(b, theirs.Id, key);

    const CursorInfo again = contacts(a, dbA);
    engine->LockRow(a, again.Id, key);
    engine->CloseSession(a); // a closed session holds nothing
    engine->DeleteRow(b, theirs.Id, key);
    // ReadRow of a deleted row answers with key 0 instead of raising.
    EXPECT_EQ(engine->ReadRow(b, theirs.Id, key).Key, 0);
    try {
        engine->LockRow(b, theirs.Id, key);
        FAIL();
    } catch (const EnxDatabaseError& e) {
        // A deleted row gives RecordNotFound, not RecordLocked.
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::RecordNotFound);
    }
}

TEST_F(LocalEngineTest, WritesBackCheckValuesAndRefuseReadOnlyCursors) {
    const CursorInfo c = contacts(a, dbA);
    const int surname = field(c, "SURNAME");
    const int seqNo = field(c, "SeqNo");
    // SeqNo is read-only and SURNAME holds 40 characters, which the three bad inserts below rely
    // on.
    EXPECT_TRUE(c.Fields[seqNo].ReadOnly);
    EXPECT_EQ(c.Fields[surname].Size, 40);
    struct Bad {
        QVector<FieldValue> values;
        int code;
    } bad[] = {
        {{{surname, QString(41, 'x')}}, nxErrorCodes::ConstraintViolation},
        {{{seqNo, qlonglong(99)}}, nxErrorCodes::ReadOnly},
        {{{99, QString("x")}}, nxErrorCodes::InvalidRequest},
    };
    for (const Bad& b : bad) {
        try {
            engine->InsertRow(a, c.Id, b.values);
            FAIL();
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), b.code) << e.Message().toStdString();
        }
    }
    // A batch is stored whole or not at all.
    EXPECT_THROW(engine->InsertRows(a, c.Id, {{{surname, QString("ok")}}, {{surname, QString(50, 'y')}}}),
                 EnxDatabaseError);
    // A count of zero shows the valid first row of the refused batch was not kept.
    QueryRequest count;
    count.Sql = "SELECT COUNT(*) FROM Contact WHERE SURNAME = 'ok'";
    EXPECT_EQ(RowCodec::Value(engine->Fetch(a, engine->OpenQuery(a, dbA, count).Id, 0, 1).Rows[0], 0).toInt(),
              0);
    // A batch of two valid rows gives back one stored row for each.
    EXPECT_EQ(engine->InsertRows(a, c.Id, {{{surname, QString("ok")}}, {{surname, QString("ok")}}}).size(),
              2);

    QueryRequest q;
    q.Sql = "SELECT * FROM Contact";
    const CursorInfo query = engine->OpenQuery(a, dbA, q);
    EXPECT_FALSE(query.Editable);
    EXPECT_THROW(engine->InsertRow(a, query.Id, {{surname, QString("x")}}), EnxDatabaseError);
    TableRequest ro;
    ro.TableName = "CONTACT";
    ro.ReadOnly = true;
    EXPECT_THROW(engine->DeleteRow(a, engine->OpenTable(a, dbA, ro).Id, 1), EnxDatabaseError);
    EXPECT_THROW(engine->Fetch(b, c.Id, 0, 1), EnxDatabaseError); // another session's cursor
    EXPECT_THROW(engine->OpenDatabase(a, "rlNowhere"), EnxDatabaseError);
}

TEST_F(LocalEngineTest, RowsComeBackWithTheKindsTheyWereStoredWith) {
    // One field of each kind, so every kind goes through the row codec.
    MemTableDef def{"Kinds",
                    {{"S", FieldKind::String, 10},
                     {"I", FieldKind::Integer},
                     {"B", FieldKind::Boolean},
                     {"F", FieldKind::Float},
                     {"M", FieldKind::Memo},
                     {"X", FieldKind::Blob},
                     {"D", FieldKind::DateTime},
                     {"N", FieldKind::SmallInt}}};
    engine->CreateMemTable(a, dbA, def);
    TableRequest t;
    t.TableName = "Kinds";
    const CursorInfo c = engine->OpenTable(a, dbA, t);
    const QDateTime when(QDate(2026, 12, 15), QTime(18, 54, 8, 250), Qt::UTC);
    const QVector<QVariant> values = {
        QString::fromUtf8("Zo\xc3\xab"), qlonglong(-5), true,        2.0, QString("line 1\r\nline 2"),
        QByteArray("\x00\xff", 2),       when,          qlonglong(7)};
    QVector<FieldValue> row;
    for (int i = 0; i < values.size(); ++i)
        row.append({i, values[i]});
    const StoredRow stored = engine->InsertRow(a, c.Id, row);
    engine->InsertRow(a, c.Id, {}); // every field NULL
    const RowBlock block = engine->Fetch(a, c.Id, 0, 10);
    ASSERT_EQ(block.Rows.size(), 2);
    // Fetch returns the same packed bytes that InsertRow gave back.
    EXPECT_EQ(block.Rows[0], stored.Row);
    const QVector<QVariant> back = RowCodec::Decode(block.Rows[0]);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(back[i], values[i]) << def.Fields[i].Name.toStdString();
    // The row inserted with no values decodes to NULL in every field.
    for (const QVariant& v : RowCodec::Decode(block.Rows[1]))
        EXPECT_TRUE(v.isNull());
}

// The start of a main window: a table, the grid's query and its first block, then the other
// tables and queries of the data module, a look at a table and a write. The engine never holds
// more of the grid's rows than one block, whether the session is in this process or a server's
// client over TCP, and the grid's rows go on as they were when it opened.
TEST_F(LocalEngineTest, OpeningMoreCursorsAfterAGridQueryReadsNoneOfItsRowsAhead) {
    // Adds Ident 501 to 5000, making 5000 rows, so the grid's query spans many fetch blocks.
    QueryRequest more;
    more.Sql = "WITH RECURSIVE n(i) AS (SELECT 501 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO Contact (Ident, SURNAME) SELECT i, 'S' || i FROM n";
    engine->OpenQuery(a, dbA, more);

    // A random 32-byte key is shared by the server and the client.
    QByteArray key(32, '\0');
    randombytes_buf(key.data(), std::size_t(key.size()));
    dbserver::ServerOptions options;
    options.Name = "ReadAheadTest";
    // Port 0 lets the server pick a free port, which server.Port() then reports.
    options.Port = 0;
    options.Listen = "127.0.0.1";
    options.LocalSocket = false;
    // The server's engine factory returns this fixture's engine, so engine->BufferedRows() also
    // counts the rows of sessions served over TCP.
    dbserver::DatabaseServer server(options, key,
                                    [this] { return std::static_pointer_cast<Engine>(engine); });
    server.Log = [](const QString&) {};
    server.Start();

    struct Transport {
        const char* name;
        std::shared_ptr<Engine> client;
    };
    const std::vector<Transport> transports = {
        {"same machine", engine},
        {"network", RemoteEngine::Connect("127.0.0.1", server.Port(), false, key, 0, 4096, 3000)}};
    // The same block size the data set fetches with, so each Fetch here matches one client block.
    const int block = ::TDataSet::FetchBlockSize;
    for (const Transport& t : transports) {
        SCOPED_TRACE(t.name);
        Engine& e = *t.client;
        const SessionId session = e.OpenSession();
        const DatabaseId db = e.OpenDatabase(session, "rlContact");
        const DatabaseId common = e.OpenDatabase(session, "rlCommon");
        TableRequest contact;
        contact.TableName = "Contact";
        const CursorInfo table = e.OpenTable(session, db, contact);
        e.Fetch(session, table.Id, 0, block);
        QueryRequest grid;
        grid.Sql = "SELECT Ident, SURNAME FROM Contact ORDER BY SURNAME DESC";
        grid.ReadOnly = true;
        const CursorInfo query = e.OpenQuery(session, db, grid);
        const RowBlock first = e.Fetch(session, query.Id, 0, block);
        ASSERT_EQ(first.Rows.size(), block);
        // Session b reads the grid's first two blocks before any write. This is the reference the
        // grid must keep.
        const RowBlock before = engine->Fetch(b, engine->OpenQuery(b, dbB, grid).Id, 0, 2 * block);

        TableRequest bySurname = contact;
        bySurname.IndexName = "CONTACT_Surname";
        QueryRequest count;
        count.Sql = "SELECT COUNT(*) FROM Contact";
        for (const auto& [database, name] :
             {std::pair{db, "ContactQueries"}, {db, "Expressions"}, {common, "HelpHint"}}) {
            TableRequest other;
            other.TableName = name;
            e.Fetch(session, e.OpenTable(session, database, other).Id, 0, block);
            // After each other table is opened and one block read, the engine holds at most one
            // block, so it has read none of the grid's rows ahead.
            EXPECT_LE(engine->BufferedRows(), block) << name;
        }
        e.Fetch(session, e.OpenTable(session, db, bySurname).Id, 0, block);
        e.Fetch(session, e.OpenQuery(session, db, count).Id, 0, block);
        e.DescribeTable(session, db, "Contact");
        EXPECT_LE(engine->BufferedRows(), 3 * block); // the grid and two other cursors part-read

        // A write of the session: the grid keeps the rows it showed, read as it is fetched.
        QueryRequest change;
        change.Sql = "UPDATE Contact SET SURNAME = 'Changed' WHERE Ident = :Ident";
        // Changes the first row the grid showed. That row is on its first, already fetched block.
        change.Params = {{"Ident", RowCodec::Value(first.Rows[0], 0)}};
        EXPECT_EQ(e.OpenQuery(session, db, change).RowsAffected, 1);
        EXPECT_LE(engine->BufferedRows(), 3 * block);
        // The grid's second block is still the rows as they were when it opened.
        EXPECT_EQ(e.Fetch(session, query.Id, block, block).Rows, before.Rows.mid(block));
        const RowBlock now = engine->Fetch(b, engine->OpenQuery(b, dbB, grid).Id, 0, 2 * block);
        // Makes sure the write really changed the grid's rows, so the checks before and after have
        // something to tell apart.
        ASSERT_NE(now.Rows, before.Rows);
        EXPECT_EQ(e.Fetch(session, query.Id, 0, 2 * block).Rows, now.Rows); // read again: as now
        e.CloseSession(session);
    }
    // The server is stopped before the engine it serves goes with the fixture.
    server.Stop();
}

} // namespace
} // namespace corvane::db
