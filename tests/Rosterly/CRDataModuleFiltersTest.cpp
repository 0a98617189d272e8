// Saved filters and field expressions of Rosterly's data module, on this machine's own
// installation with its sample database: the SQL a filter row builds, line by line;
// identifiers expanded in columns, conditions and order and left alone inside longer names;
// texts without identifiers given back unchanged; filters and expressions refused, with the
// marked listing and nothing changed, when their SQL fails, writes or is far too long; and
// tagging that changes exactly the contacts of the grid's filter in one transaction.
#include "Rosterly/CRDataModule.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/SettingsStore.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every line that BuildFilterQuery and the expansion emit ends in this pair. linesOf splits on the
// pair only, so a bare CR or LF left inside a line would stay visible within one element.
const QString CRLF = QStringLiteral("\r\n");

// The shipped expressions, as the expansion renders their text.
const QString fullName =
    QStringLiteral("TRIM(COALESCE(Firstname, '') || ' ' || COALESCE(Surname, ''))") + CRLF;

// Each test gets a new, connected data module whose contact database is pointed at the sample
// data. sql is a second query on that database, used to seed rows and read results without moving
// the module's own data sets.
class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings and a deployment file left by an earlier test would change how the module
        // connects, so both are deleted before the module is built.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        // The second argument is called for each wait between connection attempts. This one
        // returns true at once, so no time is spent waiting.
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // The sample database: the shipped filters and expressions and a few hundred contacts.
        dm->contactDB->Close();
        // From here on, data sets opened through contactDB read the sample database, sql among
        // them; the assertion below confirms it holds contacts.
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
        // The tagging and refusal cases need contacts both inside and outside a filter; a
        // near-empty database would let them pass without proving anything.
        ASSERT_GT(scalar("SELECT COUNT(*) FROM Contact").toInt(), 100);
    }
    void TearDown() override {
        // sql works on dm's contactDB, so it is destroyed first, while that database still exists.
        sql.reset();
        dm.reset();
    }

    void exec(const QString& text) { corvane::test::ExecOn(*sql, text); }
    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    // Collects the first column into a set, so callers can compare tagged contacts by union and
    // difference whatever the row order.
    QSet<qint64> seqNos(const QString& text) {
        // sql is shared by all helpers. It is closed before the new text and again after reading,
        // so the next helper finds it idle.
        sql->Close();
        sql->SetSQLText(text);
        sql->Open();
        QSet<qint64> result;
        for (; !sql->Eof(); sql->Next())
            result.insert(sql->Fields(0)->AsInteger());
        sql->Close();
        return result;
    }
    // Every stored row of the tables a filter could touch, as one text.
    QString snapshot() {
        // Fields are joined with '|' in key order. Two snapshots are equal only when no contact,
        // saved filter or expression row was added, removed or changed.
        QString all;
        for (const char* text :
             {"SELECT * FROM Contact ORDER BY SeqNo", "SELECT * FROM ContactQueries ORDER BY ID",
              "SELECT * FROM Expressions ORDER BY ID"}) {
            sql->Close();
            sql->SetSQLText(QString::fromLatin1(text));
            sql->Open();
            for (; !sql->Eof(); sql->Next())
                for (int f = 0; f < sql->FieldCount(); ++f)
                    all += sql->Fields(f)->AsString() + QLatin1Char('|');
            sql->Close();
        }
        return all;
    }
    void addExpression(const QString& identifier, const QString& displayName, const QString& expression) {
        // Inserts straight through sql rather than tblExprs, so none of the checks run by a post
        // of tblExprs apply. The tests use it to seed expressions, such as the Grow chain, without
        // a dialog.
        sql->Close();
        sql->SetSQLText("INSERT INTO Expressions (Identifier, DisplayName, Expression) VALUES (:I, :D, :E)");
        sql->ParamByName("I").SetAsString(identifier);
        sql->ParamByName("D").SetAsString(displayName);
        sql->ParamByName("E").SetAsString(expression);
        sql->ExecSQL();
    }
    // A new, unstored filter row holding the clauses.
    void newFilter(const QString& columns, const QString& conditions, const QString& order,
                   int orderDir = 1) {
        if (!dm->tblFilterSQL->Active())
            dm->tblFilterSQL->Open();
        // The row is left in insert state. Each caller either posts it, to run the check, or
        // cancels it, so the next Append starts clean.
        dm->tblFilterSQL->Append();
        dm->tblFilterSQL->FieldByName("CatID")->SetAsInteger(1);
        dm->tblFilterSQL->FieldByName("Description")->SetAsString("Test filter");
        dm->tblFilterSQL->FieldByName("ColumnsClause")->SetAsString(columns);
        dm->tblFilterSQL->FieldByName("ConditionsClause")->SetAsString(conditions);
        dm->tblFilterSQL->FieldByName("OrderClause")->SetAsString(order);
        // As the first test's cases show, 2 ends the built order lines with DESC and 1 adds
        // nothing; with no order lines, neither appears.
        dm->tblFilterSQL->FieldByName("OrderDir")->SetAsInteger(orderDir);
    }
    // The grid showing a stored filter, on its third contact.
    void showFilter(int id) {
        dm->tblFilterSQL->Open();
        ASSERT_TRUE(dm->tblFilterSQL->Locate("ID", id));
        // Same default text as the no-filter tagging case sets, so both paths start from SELECT *
        // FROM Contact ORDER BY Ident.
        dm->qryContact->SetDefaultSQL("SELECT * FROM Contact ORDER BY Ident");
        dm->qryContact->SetSQLText(dm->BuildFilterQuery());
        // Refresh reopens the grid on the built text. On failure, the module's numbered error
        // listing is printed with the assertion.
        ASSERT_TRUE(dm->qryContact->Refresh()) << dm->qryContact->ErrorListing().toStdString();
        // Two steps from the first row leave the grid on its third contact, not where a reopen
        // would land, so the tagging test can tell whether the grid kept its place.
        dm->qryContact->Next();
        dm->qryContact->Next();
    }

    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
};

QStringList linesOf(const QString& text) {
    return text.split(CRLF);
}

} // namespace

TEST_F(Filters, FilterRowBuildsItsSqlLineByLine) {
    struct Case {
        const char* name;
        QString columns, conditions, order;
        int orderDir;
        QStringList lines; // the built text, split at CR LF (it ends with one: last is empty)
    };
    // The cases give the builder's rules. SeqNo, is put first unless a column line names SeqNo in
    // any case or holds a star. Blank lines are dropped and kept lines trimmed, so conditions of a
    // blank line, '  Ident > 3 ' and two blank lines give one line, 'Ident > 3', under WHERE. A
    // clause with no lines gets no keyword, and without order lines OrderDir 2 adds no DESC.
    const QList<Case> cases = {
        {"SeqNo put first",
         "Firstname,\r\nSurname",
         "",
         "",
         1,
         {"SELECT", "SeqNo,", "Firstname,", "Surname", "FROM Contact", ""}},
        {"SeqNo named in any case",
         "seqno,\r\nSurname",
         "",
         "",
         1,
         {"SELECT", "seqno,", "Surname", "FROM Contact", ""}},
        {"a star keeps SeqNo out", "COUNT(*)", "", "", 1, {"SELECT", "COUNT(*)", "FROM Contact", ""}},
        {"empty column list", "", "", "", 1, {"SELECT", "SeqNo,", "FROM Contact", ""}},
        {"blank lines dropped, lines trimmed",
         "  Firstname,  \r\n\r\n \t \nSurname\r\n",
         "\r\n  Ident > 3 \r\n\r\n",
         "\r\n",
         2,
         {"SELECT", "SeqNo,", "Firstname,", "Surname", "FROM Contact", "WHERE", "Ident > 3", ""}},
        {"DESC on its own line after the last order line",
         "*",
         "NOT Email IS NULL\r\nAND Ident > 3",
         "Surname,\r\nFirstname",
         2,
         {"SELECT", "*", "FROM Contact", "WHERE", "NOT Email IS NULL", "AND Ident > 3", "ORDER BY",
          "Surname,", "Firstname", "DESC", ""}},
        {"ascending order", "*", "", "Ident", 1, {"SELECT", "*", "FROM Contact", "ORDER BY", "Ident", ""}},
        {"expression in the columns titled by its display name",
         "FullName,\r\nMobile",
         "",
         "",
         1,
         {"SELECT", "SeqNo,", fullName.chopped(2), " AS \"Full Name\",", "Mobile", "FROM Contact", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newFilter(c.columns, c.conditions, c.order, c.orderDir);
        // An expression in the columns is rendered as its text plus CR LF, so its AS title starts
        // the next line. That is why the last case expects fullName without its final two
        // characters, followed by ' AS "Full Name",' as a line of its own.
        const QString text = dm->BuildFilterQuery();
        EXPECT_EQ(linesOf(text), c.lines) << text.toStdString();
        // No line feed may stand alone: the blank-lines case puts a bare LF between column lines,
        // and it must come out only as part of a CR LF.
        EXPECT_EQ(text.count('\n'), text.count(CRLF));
        dm->tblFilterSQL->Cancel();
    }
}

TEST_F(Filters, IdentifiersAreExpandedWhereTheyStandAlone) {
    addExpression("AB", "A or B", "Surname = 'Abel' OR Surname = 'Baker'");
    // The site constant shows how this renders: each // comment is dropped to its line end, while
    // the space before it and the // inside the quoted scheme stay. Every line then ends in CR LF.
    addExpression("Site", "Web site", "'http://' || // the scheme\r\nINTERNET // the web address");
    // CoName names CoRaw, so one expansion brings in the other. CoName becomes 'COALESCE( CoRaw ,
    // '')' plus CR LF, then CoRaw inside it becomes 'Company' plus CR LF, giving the nested breaks
    // the eighth case expects.
    addExpression("CoName", "Firm", "COALESCE( CoRaw , '')");
    addExpression("CoRaw", "Raw firm", "Company");
    const QString site = QStringLiteral("'http://' || \r\nINTERNET \r\n");
    struct Case {
        const char* name;
        QString text;
        bool labelData;
        QString expected;
        bool runs; // the result is SQL the engine opens
    };
    // labelData true titles a column with the quoted display name and makes ORDER BY use that
    // title; false uses the identifier as stored, so FULLNAME becomes FullName. In WHERE, the
    // expression goes in bare, without brackets, plus its CR LF, so the ab case ends in two
    // breaks. The last case lists where a name is left alone: after a dot, inside a longer word,
    // as the first word, and before a semicolon.
    const QList<Case> cases = {
        {"column titled by display name", "SELECT\r\nFullName\r\nFROM Contact\r\n", true,
         "SELECT\r\n" + fullName + " AS \"Full Name\"\r\nFROM Contact\r\n", true},
        {"column titled by identifier as stored", "SELECT\r\nFULLNAME\r\nFROM Contact\r\n", false,
         "SELECT\r\n" + fullName + " AS FullName\r\nFROM Contact\r\n", true},
        {"conditions in any case, no brackets", "SELECT * FROM Contact WHERE Ident > 0 AND ab\r\n", true,
         "SELECT * FROM Contact WHERE Ident > 0 AND Surname = 'Abel' OR Surname = 'Baker'\r\n\r\n", true},
        {"order by display name", "SELECT FullName FROM Contact ORDER BY fullname DESC", true,
         "SELECT " + fullName + " AS \"Full Name\" FROM Contact ORDER BY \"Full Name\" DESC", true},
        {"order by identifier", "SELECT FullName FROM Contact ORDER BY FullName DESC", false,
         "SELECT " + fullName + " AS FullName FROM Contact ORDER BY FullName DESC", true},
        {"after symbols and inside brackets", "SELECT * FROM Contact WHERE (FullName<>'')", true,
         "SELECT * FROM Contact WHERE (" + fullName + "<>'')", true},
        {"comments dropped, 'http://' kept", "SELECT\r\nSite\r\nFROM Contact\r\n", true,
         "SELECT\r\n" + site + " AS \"Web site\"\r\nFROM Contact\r\n", true},
        {"an identifier inside an expression inserted earlier", "SELECT * FROM Contact WHERE CoName <> ''",
         true, "SELECT * FROM Contact WHERE COALESCE( Company\r\n , '')\r\n <> ''", true},
        {"keywords inside names and texts do not cut the text",
         "SELECT Company AS Elsewhere, 'ORDER BY date' AS Note,\r\nFullName\r\nFROM Contact\r\nWHERE "
         "FullName <> ''\r\n"
         "ORDER BY FullName\r\n",
         true,
         "SELECT Company AS Elsewhere, 'ORDER BY date' AS Note,\r\n" + fullName +
             " AS \"Full Name\"\r\nFROM Contact\r\nWHERE " + fullName +
             " <> ''\r\nORDER BY \"Full Name\"\r\n",
         true},
        {"qualified, longer, first or before a semicolon: left alone",
         "FullName C.FULLNAME, FULLNAMEX, XFullName FROM Contact C WHERE Surname = FullName;", true,
         "FullName C.FULLNAME, FULLNAMEX, XFullName FROM Contact C WHERE Surname = FullName;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clause keywords inside a longer name or a quoted text do not start a clause. Elsewhere
        // ends in WHERE and 'ORDER BY date' holds ORDER BY, yet the FullName after the real ORDER
        // BY still becomes the title.
        const QString result = dm->ParseExpressions(c.text, c.labelData);
        EXPECT_EQ(result, c.expected) << result.toStdString();
        // Cases whose result is not meant to be valid SQL skip this. For the others,
        // DialogRecorder catches any message TestQuerySyntax would show, so a failure prints it.
        if (c.runs) {
            DialogRecorder dialogs;
            EXPECT_TRUE(dm->TestQuerySyntax(result)) << dialogs.MessageTexts().join('\n').toStdString();
        }
    }
}

TEST_F(Filters, TextsWithoutIdentifiersComeBackByteForByte) {
    const QStringList texts = {
        "",
        "   ",
        "SELECT\tFirstname ,Surname\nFROM Contact\r\nWHERE (Surname<>'') AND Ident>=2 OR Ident<-1\rORDER BY "
        "Surname DESC",
        "SELECT 'a, b' || \"x\" * 2 / 3 + 4 FROM Contact -- a note\r\n/* c */ WHERE Notes LIKE '%Comma% %-%'",
        "SELECT *,* FROM Contact\r\n\r\n\r\n",
        QString::fromUtf8("SELECT 'Zoë – “quoted”' FROM Contact WHERE Surname = 'Ølsen'\r\n"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Compared as UTF-8 bytes, so a changed line ending, a tab turned into a space or a lost
        // non-ASCII character would show. Both label modes must leave texts that name no
        // expression untouched.
        EXPECT_EQ(dm->ParseExpressions(text, true).toUtf8(), text.toUtf8());
        EXPECT_EQ(dm->ParseExpressions(text, false).toUtf8(), text.toUtf8());
    }
}

TEST_F(Filters, ExpressionRenderedPerClauseAndTheTableStaysOnItsRow) {
    struct Case {
        const char* identifier;
        TsqlClause clause;
        bool useDisplayName;
        QString expected;
    };
    // The identifier is matched after trimming and in any case. A column gets the expression and
    // an AS title; a condition gets the bare expression with its CR LF; an order gets only the
    // title. sqlNONE and an unknown identifier both give an empty text, even for the known
    // CityState.
    const QList<Case> cases = {
        {" FULLNAME ", sqlCOLUMN, true, fullName + " AS \"Full Name\""},
        {"fullname", sqlCOLUMN, false, fullName + " AS FullName"},
        {"FullName", sqlWHERE, true, fullName},
        {"FullName", sqlORDERBY, true, "\"Full Name\""},
        {"FullName", sqlORDERBY, false, "FullName"},
        {"CityState", sqlNONE, true, ""},
        {"NoSuchName", sqlCOLUMN, true, ""},
    };
    // The table is on its second row with an edit in progress: neither moves nor posts.
    dm->tblExprs->Open();
    dm->tblExprs->Next();
    dm->tblExprs->Edit();
    dm->tblExprs->FieldByName("DisplayName")->SetAsString("Town");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(dm->GetExpression(c.identifier, c.clause, c.useDisplayName), c.expected);
    }
    // ParseExpressions looks expressions up too, and it must also leave the table's row, state and
    // pending value as they were.
    dm->ParseExpressions("SELECT CityState FROM Contact", true);
    EXPECT_EQ(dm->tblExprs->State(), dsEdit);
    EXPECT_EQ(dm->tblExprs->RecNo(), 2);
    EXPECT_EQ(dm->tblExprs->FieldByName("DisplayName")->AsString(), "Town");
    // After Cancel, CityState's stored display name is still the shipped one, so nothing along the
    // way posted the pending 'Town'.
    dm->tblExprs->Cancel();
    EXPECT_EQ(scalar("SELECT DisplayName FROM Expressions WHERE Identifier = 'CityState'").toString(),
              "City and State");
}

TEST_F(Filters, FilterIsStoredOnlyWhenItsSqlOpens) {
    DialogRecorder dialogs;
    // A filter naming FullName in all three clauses must pass the check run at Post. It is stored
    // with its order clause as typed, unexpanded.
    newFilter("FullName,\r\nEmail", "Email LIKE '%@%'\r\nAND FullName <> ''", "FullName", 2);
    dm->tblFilterSQL->Post();
    EXPECT_EQ(dm->tblFilterSQL->State(), dsBrowse);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT OrderClause FROM ContactQueries WHERE Description = 'Test filter'").toString(),
              "FullName");

    struct Case {
        const char* name;
        QString columns, conditions, order;
        QString listingLine; // a line the listing must hold
    };
    // Listing lines count the built text: SELECT 1, SeqNo, 2, the column 3, FROM Contact 4, WHERE
    // 5, so the first condition line is 6. <<ERROR>> marks the point of the error.
    const QList<Case> cases = {
        {"empty column list", "", "", "", "2:     SeqNo,"},
        {"second statement in the conditions", "Surname", "False; DELETE FROM Contact", "",
         "6:     False; <<ERROR>>DELETE FROM Contact"},
        {"second statement in the order", "Surname", "", "Surname; UPDATE Contact SET Surname = 'x'",
         "ORDER BY"},
        {"unterminated quote", "Surname", "Surname = 'Abel", "", "6:     Surname = <<ERROR>>'Abel"},
        {"unterminated comment", "Surname", "Ident > 1 /* open", "", "6:     Ident > 1 <<ERROR>>/* open"},
        {"unknown column", "Surname", "Nickname = 'x'", "", "<<ERROR>>Nickname = 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before each case, so a DELETE or UPDATE after the semicolon would show as a
        // difference had it run.
        const QString before = snapshot();
        dialogs.Clear();
        newFilter(c.columns, c.conditions, c.order);
        // A refused filter throws EAbort out of Post and leaves the row in insert state, with
        // exactly one dialog holding the numbered listing.
        EXPECT_THROW(dm->tblFilterSQL->Post(), EAbort);
        EXPECT_EQ(dm->tblFilterSQL->State(), dsInsert);
        const QStringList shown = dialogs.MessageTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("1:     SELECT\r\n")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.listingLine)) << shown[0].toStdString();
        dm->tblFilterSQL->Cancel();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Filters, HugeFilterIsRefusedWithAClearMessage) {
    DialogRecorder dialogs;
    const QString before = snapshot();
    // 2 << 20 is 2,097,152 characters, twice the 1,048,576 the message names, so the condition
    // alone passes the limit.
    newFilter("Surname", "Surname = '" + QString(2 << 20, 'x') + "'", "");
    try {
        dm->tblFilterSQL->Post();
        ADD_FAILURE() << "stored";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("more than the 1048576 allowed")) << e.Message().toStdString();
    }
    EXPECT_EQ(dm->tblFilterSQL->State(), dsInsert);
    dm->tblFilterSQL->Cancel();
    EXPECT_EQ(snapshot(), before);

    // Expressions that each name the next one twice grow past the limit instead of filling memory.
    for (int i = 0; i < 24; ++i)
        addExpression(QString("Grow%1").arg(i), "G", QString("( Grow%1 || Grow%1 )").arg(i + 1));
    EXPECT_THROW(dm->ParseExpressions("SELECT * FROM Contact WHERE Grow0 = ''", true), EDatabaseError);

    // TestQuerySyntax reports an over-long text by returning false and showing one message, not by
    // throwing.
    EXPECT_FALSE(dm->TestQuerySyntax("SELECT * FROM Contact WHERE " + QString(2 << 20, ' ') + "True"));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("more than the 1048576 that can be tested"));
}

TEST_F(Filters, ExpressionIsStoredOnlyWhenItOpensOnItsOwn) {
    DialogRecorder dialogs;
    dm->tblExprs->Open();
    dm->tblExprs->Append();
    dm->tblExprs->FieldByName("Identifier")->SetAsString("WebAddress");
    dm->tblExprs->FieldByName("DisplayName")->SetAsString("Web address");
    dm->tblExprs->FieldByName("Expression")
        ->SetAsString("'http://' || // the scheme\r\nINTERNET // stored as typed");
    // Comments are stored as typed; they are dropped only when the expression is rendered into a
    // query.
    dm->tblExprs->Post();
    EXPECT_EQ(dm->tblExprs->State(), dsBrowse);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT Expression FROM Expressions WHERE Identifier = 'WebAddress'").toString(),
              "'http://' || // the scheme\r\nINTERNET // stored as typed");

    struct Case {
        const char* name;
        QString expression;
        QString listingLine;
    };
    const QList<Case> cases = {
        {"broken operator", "Surname +* 2", "2:     Surname +<<ERROR>>* 2"},
        {"unterminated quote", "'abc", "2:     <<ERROR>>'abc"},
        {"unclosed comment", "Surname /* swallows the rest", "2:     Surname <<ERROR>>/* swallows"},
        {"another identifier is not expanded", "FullName", "<<ERROR>>FullName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = snapshot();
        dialogs.Clear();
        dm->tblExprs->Append();
        dm->tblExprs->FieldByName("Identifier")->SetAsString("Broken");
        dm->tblExprs->FieldByName("DisplayName")->SetAsString("Broken");
        dm->tblExprs->FieldByName("Expression")->SetAsString(c.expression);
        EXPECT_THROW(dm->tblExprs->Post(), EAbort);
        EXPECT_EQ(dm->tblExprs->State(), dsInsert);
        const QStringList shown = dialogs.MessageTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("1:     SELECT \r\n")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.listingLine)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains("5:     WHERE False\r\n")) << shown[0].toStdString();
        dm->tblExprs->Cancel();
        EXPECT_EQ(snapshot(), before);
    }

    // A ";" would end the statement the expression is put into: refused with what an expression
    // is, before any SQL runs. Inside quotes or a comment it is text.
    const QString before = snapshot();
    for (const QString& statement : {QString("UPPER(Surname); DELETE FROM Contact"), QString("1;")}) {
        SCOPED_TRACE(statement.toStdString());
        dialogs.Clear();
        dm->tblExprs->Append();
        dm->tblExprs->FieldByName("Identifier")->SetAsString("Statement");
        dm->tblExprs->FieldByName("DisplayName")->SetAsString("Statement");
        dm->tblExprs->FieldByName("Expression")->SetAsString(statement);
        EXPECT_THROW(dm->tblExprs->Post(), EAbort);
        EXPECT_EQ(dm->tblExprs->State(), dsInsert);
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(
            dialogs.MessageTexts()[0].startsWith("An expression is one value, such as UPPER(Surname), "
                                                 "not a statement"))
            << dialogs.MessageTexts()[0].toStdString();
        dm->tblExprs->Cancel();
    }
    // The DELETE in the first text never ran: contacts, filters and expressions match the snapshot
    // taken before the loop.
    EXPECT_EQ(snapshot(), before);
    dialogs.Clear();
    dm->tblExprs->Append();
    dm->tblExprs->FieldByName("Identifier")->SetAsString("Listed");
    dm->tblExprs->FieldByName("DisplayName")->SetAsString("Listed");
    dm->tblExprs->FieldByName("Expression")->SetAsString("Surname || '; ' || Firstname /* a; b */");
    dm->tblExprs->Post();
    EXPECT_EQ(dm->tblExprs->State(), dsBrowse);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
}

TEST_F(Filters, ExpressionWhoseIdentifierIsAKeywordOrNotPlainIsRefusedBeforeItIsStored) {
    DialogRecorder dialogs;
    dm->tblExprs->Open();
    // Keywords are caught in any case ('select', 'And'). Spaces, hyphens, a leading digit, quotes
    // and non-ASCII letters make an identifier not plain, and an empty one has its own message.
    // Each refusal is one error dialog plus EAbort from Post.
    const struct {
        const char* identifier;
        const char* messagePart;
    } refused[] = {
        {"From", "is an SQL keyword"},
        {"WHERE", "is an SQL keyword"},
        {"select", "is an SQL keyword"},
        {"And", "is an SQL keyword"},
        {"True", "is an SQL keyword"},
        {"Full Name", "not a plain identifier"},
        {"Mobile-Phone", "not a plain identifier"},
        {"2nd", "not a plain identifier"},
        {"\"Quoted\"", "not a plain identifier"},
        {"Größe", "not a plain identifier"},
        {"", "needs an identifier"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.identifier);
        const QString before = snapshot();
        dialogs.Clear();
        dm->tblExprs->Append();
        dm->tblExprs->FieldByName("Identifier")->SetAsString(QString::fromUtf8(c.identifier));
        dm->tblExprs->FieldByName("DisplayName")->SetAsString("Refused");
        dm->tblExprs->FieldByName("Expression")->SetAsString("Surname");
        EXPECT_THROW(dm->tblExprs->Post(), EAbort);
        EXPECT_EQ(dm->tblExprs->State(), dsInsert);
        const QStringList shown = dialogs.MessageTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(c.messagePart)) << shown[0].toStdString();
        EXPECT_EQ(dialogs.Requests()[0].type, mtError);
        dm->tblExprs->Cancel();
        EXPECT_EQ(snapshot(), before);
    }
    // A filter's keywords stay as they are.
    EXPECT_EQ(dm->ParseExpressions("SELECT Surname FROM Contact WHERE Ident > 0", false),
              "SELECT Surname FROM Contact WHERE Ident > 0");

    dialogs.Clear();
    dm->tblExprs->Append();
    // Underscores, including a leading one, and digits after the first character are accepted.
    dm->tblExprs->FieldByName("Identifier")->SetAsString("_Second_Phone2");
    dm->tblExprs->FieldByName("DisplayName")->SetAsString("Second phone");
    dm->tblExprs->FieldByName("Expression")->SetAsString("Alternate_Phone");
    dm->tblExprs->Post();
    EXPECT_EQ(dm->tblExprs->State(), dsBrowse);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
}

TEST_F(Filters, DatabaseErrorOfThePostIsShownOnceAndTheRowStaysInEdit) {
    DialogRecorder dialogs;
    if (!dm->tblFilterSQL->Active())
        dm->tblFilterSQL->Open();
    ASSERT_TRUE(dm->tblFilterSQL->Locate("ID", 1)); // a shipped filter
    dm->tblFilterSQL->Edit();
    dm->tblFilterSQL->FieldByName("Description")->SetAsString("Renamed");
    exec("DELETE FROM ContactQueries WHERE ID = 1"); // gone meanwhile: the engine refuses the post
    // The engine's refusal is shown once, as a custom dialog with text but no <<ERROR>> listing.
    // Post throws EAbort and the row keeps its edit.
    EXPECT_THROW(dm->tblFilterSQL->Post(), EAbort);
    EXPECT_EQ(dm->tblFilterSQL->State(), dsEdit);
    const QStringList shown = dialogs.MessageTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].contains("<<ERROR>>"));
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_EQ(dialogs.Requests()[0].type, mtCustom);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ContactQueries WHERE Description = 'Renamed'").toInt(), 0);
    dm->tblFilterSQL->Cancel();
}

TEST_F(Filters, TaggingChangesExactlyTheContactsOfTheFilter) {
    struct Case {
        const char* name;
        int filterId;       // 0: the unfiltered default SQL
        QString matching;   // the contacts of the filter, selected on their own
        QStringList script; // the tag statement's lines after its first three, before "COMMIT;"
    };
    // The tag statement copies the grid's conditions line for line into one UPDATE inside a
    // transaction, leaving out the select list and ORDER BY. With no filter, only the closing ';'
    // follows SET. In filter 50, FullName arrives expanded, split at its own CR LF.
    const QList<Case> cases = {
        {"e-mail filter",
         5,
         "SELECT SeqNo FROM Contact WHERE Email LIKE '%@%'",
         {"WHERE", "Email LIKE '%@%'", ";"}},
        {"conditions on two lines",
         2,
         "SELECT SeqNo FROM Contact WHERE NOT Mobile IS NULL AND Mobile <> ''",
         {"WHERE", "NOT Mobile IS NULL", "AND Mobile <> ''", ";"}},
        {"an expression in the conditions",
         50,
         "SELECT SeqNo FROM Contact WHERE " + fullName + " LIKE 'A%'",
         {"WHERE", fullName.chopped(2), " LIKE 'A%'", ";"}},
        {"no filter", 0, "SELECT SeqNo FROM Contact", {";"}},
    };
    // Filter 50 is stored directly with FullName in its conditions, so the grid's SQL, and the tag
    // statement built from it, hold the expanded expression.
    exec("INSERT INTO ContactQueries (ID, CatID, Description, ColumnsClause, ConditionsClause, OrderClause, "
         "OrderDir) VALUES (50, 1, 'Names from A', 'FullName', 'FullName LIKE ''A%''', 'Surname', 2)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("UPDATE Contact SET User_Tag = False");
        // A third of the contacts start tagged, inside and outside each filter. Tagging must
        // therefore give before united with matching, and untagging before minus matching.
        exec("UPDATE Contact SET User_Tag = True WHERE Ident % 3 = 0"); // some already tagged
        const QSet<qint64> before = seqNos("SELECT SeqNo FROM Contact WHERE User_Tag");
        const QSet<qint64> matching = seqNos(c.matching);
        const QSet<qint64> all = seqNos("SELECT SeqNo FROM Contact");
        ASSERT_FALSE(matching.isEmpty());
        if (c.filterId) {
            showFilter(c.filterId);
            // A filter showing every contact could not reveal a statement that also tagged others.
            ASSERT_LT(matching.size(), all.size());
        } else {
            dm->qryContact->SetDefaultSQL("SELECT * FROM Contact ORDER BY Ident");
            ASSERT_TRUE(dm->qryContact->OpenDefaultSQL());
            dm->qryContact->Next();
            dm->qryContact->Next();
        }
        // The statement runs on qryUtil; the grid must still stand on this same contact
        // afterwards.
        const qint64 shownContact = dm->qryContact->FieldByName("SEQNO")->AsInteger();

        dm->TagUnTagFilteredData(true);
        // qryUtil keeps the script it ran, so its WHERE lines can be compared with those of the
        // grid's SQL.
        EXPECT_EQ(dm->qryUtil->SQL(),
                  QStringList({"START TRANSACTION;", "UPDATE Contact", "SET User_Tag=True"}) + c.script +
                      QStringList({"COMMIT;"}));
        EXPECT_EQ(seqNos("SELECT SeqNo FROM Contact WHERE User_Tag"), before | matching);
        EXPECT_EQ(dm->qryContact->FieldByName("SEQNO")->AsInteger(), shownContact);

        dm->TagUnTagFilteredData(false);
        EXPECT_EQ(dm->qryUtil->SQL().value(2), "SET User_Tag=False");
        EXPECT_EQ(seqNos("SELECT SeqNo FROM Contact WHERE User_Tag"), before - matching);
        EXPECT_EQ(dm->qryContact->FieldByName("SEQNO")->AsInteger(), shownContact);
        // The utility query is left able to write again.
        EXPECT_FALSE(dm->qryUtil->ReadOnly());
        EXPECT_FALSE(dm->qryUtil->ScriptMode());
    }
}

TEST_F(Filters, TagStatementThatFailsChangesNothingAndIsShown) {
    DialogRecorder dialogs;
    struct Case {
        const char* name;
        QString gridSql;
        const char* message; // part of the error
    };
    const QList<Case> cases = {
        {"error while rows are updated",
         "SELECT * FROM Contact WHERE Ident > 5 AND CAST(Surname AS BOOLEAN) ORDER BY Ident",
         "is not a valid BOOLEAN value"},
        {"a sub-select's ORDER BY cuts the conditions",
         "SELECT * FROM Contact WHERE Ident IN (SELECT Ident FROM Contact ORDER BY Ident LIMIT 3)", "Line 4"},
        {"second statement", "SELECT * FROM Contact WHERE False; DELETE FROM Contact",
         "more than one statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        const QString before = snapshot();
        dm->qryContact->SetSQLText(c.gridSql);
        // Caught as it would escape the action, then handed to HandleException, which must show it
        // exactly once.
        std::exception_ptr error;
        try {
            dm->TagUnTagFilteredData(true);
        } catch (const Exception&) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(dm->qryContact->Active()); // the grid is not refreshed
        // Script mode is switched off again even though the script failed.
        EXPECT_FALSE(dm->qryUtil->ScriptMode());
        // The action's failure reaches the application's exception event, which shows it.
        HandleException(nullptr, error);
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(c.message)) << dialogs.MessageTexts()[0].toStdString();
    }
}

TEST_F(Filters, TestingATextNeverChangesData) {
    DialogRecorder dialogs;
    // Each text would write if it ran. TestQuerySyntax must refuse every one with a numbered
    // listing and change no data.
    const QStringList texts = {
        "UPDATE Contact SET Surname = 'x'",
        "DELETE FROM Contact",
        "START TRANSACTION;\r\nDELETE FROM Contact;\r\nCOMMIT;",
        "INSERT INTO Expressions (Identifier, DisplayName, Expression) VALUES ('a', 'b', 'c')",
        "SELECT * FROM Contact;\r\nDELETE FROM Contact",
    };
    // The utility query was last used to write (as the tag statement uses it).
    dm->qryUtil->SetReadOnly(false);
    dm->qryUtil->SetScriptMode(true);
    const QString before = snapshot();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        dialogs.Clear();
        EXPECT_FALSE(dm->TestQuerySyntax(text));
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("1:     "))
            << dialogs.MessageTexts()[0].toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    // qryUtil's read-only and script settings are put back as they were before the first call, so
    // a later tag statement can still write.
    EXPECT_FALSE(dm->qryUtil->ReadOnly());
    EXPECT_TRUE(dm->qryUtil->ScriptMode());
}
