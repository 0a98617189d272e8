// The script that recomputes the postal addresses: its exact text for a table of address
// formats, and what it does on the engine to the sample contacts (only the matching ones, never
// an address typed by hand, the later format winning for nested country names). The shipped
// row 4 is the same builder's text over the shipped formats.
#include "Rosterly/content/PostalAddressScript.h"

#include "Rosterly/CRDataModule.h"

#include "tests/support/TestSupport.h"

#include "platform/os/SettingsStore.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <memory>

namespace {

// CRLF ends each line of the whole script: the opening line, each statement with the empty line
// after it, and the closing line. Inside one statement the pieces are split by lone "\r" instead,
// as the literal test below pins.
const QString CRLF = QStringLiteral("\r\n");

// Builds the expected text of one UPDATE. The caller passes the pattern already wrapped in '%',
// upper-cased and with quotes doubled. An empty pattern gives LIKE '', which matches only contacts
// whose country, after COALESCE turns null into '' and TRIM removes blanks, is empty.
QString statement(const QString& format, const QString& pattern) {
    return QStringLiteral("UPDATE Contact\rSET Postal_Address = ") + format +
           QStringLiteral("\rWHERE\rCOALESCE(UPPER(TRIM(Country)),'') LIKE '") + pattern +
           QStringLiteral("'\rAND Manual_Postal_Address = False;");
}

} // namespace

// Each case lists address format rows in table order and the statements expected between the
// opening and closing lines. The cases trace the pattern rules: " Côte d'Ivoire " is trimmed,
// upper-cased and has its quote doubled, giving '%CÔTE D''IVOIRE%'. A blank "   " gives the same
// empty pattern as "". "A_B%" gives '%A_B%%', so '_' and '%' keep their LIKE meaning. Nested names
// keep table order rather than being sorted by length.
TEST(PostalAddressScript, TextFollowsTheFormatsInTableOrder) {
    struct Case {
        const char* name;
        QList<TAddressFormatRow> rows;
        QStringList statements; // between the opening and the closing line, each with its empty line
    };
    const QList<Case> cases = {
        {"no formats", {}, {}},
        {"one format",
         {{"Australia", "Address || CHAR(13, 10) || City"}},
         {statement("Address || CHAR(13, 10) || City", "%AUSTRALIA%")}},
        {"empty and blank countries select only contacts without one",
         {{"", "Address"}, {"   ", "City"}},
         {statement("Address", ""), statement("City", "")}},
        {"nested names keep their order",
         {{"Papua New Guinea", "'PNG'"}, {"guinea", "'GN'"}, {"New Guinea", "'NG'"}},
         {statement("'PNG'", "%PAPUA NEW GUINEA%"), statement("'GN'", "%GUINEA%"),
          statement("'NG'", "%NEW GUINEA%")}},
        {"a quote in the country is doubled",
         {{" Côte d'Ivoire ", "Address"}},
         {statement("Address", "%CÔTE D''IVOIRE%")}},
        {"letters beyond ASCII are upper-cased",
         {{"österreich", "Address"}, {"ελλάδα", "City"}},
         {statement("Address", "%ÖSTERREICH%"), statement("City", "%ΕΛΛΆΔΑ%")}},
        {"%% in a format stays, also with an empty country",
         {{"", "'100%%' || Address"}, {"USA", "REPLACE(Address, '%%', '%')"}},
         {statement("'100%%' || Address", ""), statement("REPLACE(Address, '%%', '%')", "%USA%")}},
        {"pattern characters in a country stay pattern characters",
         {{"A_B%", "Address"}},
         {statement("Address", "%A_B%%")}},
    };
    // The expected script is START TRANSACTION; and an empty line, then each statement followed by
    // an empty line, then COMMIT; and a final CRLF. With no formats, only the opening and closing
    // remain.
    for (const Case& c : cases) {
        QString expected = QStringLiteral("START TRANSACTION;") + CRLF + CRLF;
        for (const QString& s : c.statements)
            expected += s + CRLF + CRLF;
        expected += QStringLiteral("COMMIT;") + CRLF;
        EXPECT_EQ(BuildPostalAddressScript(c.rows), expected) << c.name;
    }
}

// Spells one whole script out literally, so the separators are checked without relying on the
// statement helper above.
TEST(PostalAddressScript, PiecesAreSeparatedByLoneCarriageReturnsAndLinesByCrLf) {
    const QString script = BuildPostalAddressScript({{"USA", "City"}});
    EXPECT_EQ(script, QStringLiteral("START TRANSACTION;\r\n\r\n"
                                     "UPDATE Contact\rSET Postal_Address = City\rWHERE\r"
                                     "COALESCE(UPPER(TRIM(Country)),'') LIKE '%USA%'\r"
                                     "AND Manual_Postal_Address = False;\r\n\r\n"
                                     "COMMIT;\r\n"));
}

namespace {

// The sample database through Rosterly's data module.
class PostalAddressOnEngine : public ::testing::Test {
protected:
    // Removing the user hive and the deployment settings file makes each test start from default
    // settings. Closing the contact database before setting the alias points it at the sample
    // data. The query is then bound to that database object.
    void SetUp() override {
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
    }
    // The query is released before the data module, so it never outlives the database it was
    // given.
    void TearDown() override {
        sql.reset();
        dm.reset();
    }
    // Runs the text as a single statement, or as a multi-statement script when script is true.
    // Script mode is switched off again so later queries run as single statements.
    void exec(const QString& text, bool script = false) {
        sql->Close();
        sql->SetScriptMode(script);
        sql->SetSQLText(text);
        sql->ExecSQL();
        sql->SetScriptMode(false);
    }
    // Postal_Address by SeqNo.
    QMap<qint64, QString> addresses() {
        // Keyed by SeqNo, so the before and after snapshots line up contact by contact whatever
        // order the rows come back in.
        QMap<qint64, QString> result;
        sql->Close();
        sql->SetSQLText("SELECT SeqNo, Postal_Address FROM Contact");
        sql->Open();
        for (; !sql->Eof(); sql->Next())
            result.insert(sql->Fields(0)->AsInteger(), sql->Fields(1)->AsString());
        sql->Close();
        return result;
    }
    // Returns the lowest count SeqNos in ascending order; the test maps its cases onto them by
    // index.
    QList<qint64> firstSeqNos(int count) {
        QList<qint64> result;
        sql->Close();
        sql->SetSQLText(QStringLiteral("SELECT SeqNo FROM Contact ORDER BY SeqNo LIMIT %1").arg(count));
        sql->Open();
        for (; !sql->Eof(); sql->Next())
            result << sql->Fields(0)->AsInteger();
        sql->Close();
        return result;
    }

    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
};

} // namespace

TEST_F(PostalAddressOnEngine, UpdatesExactlyTheMatchingContactsNotTypedByHand) {
    // A few sample contacts get the countries under test; all others a country no format names.
    struct Contact {
        QVariant country;
        bool manual;
        QString expected; // empty: keeps its address
    };
    // Expected values traced through the formats below. "  australia " and "Western Australia"
    // both contain AUSTRALIA once trimmed and upper-cased. Null, empty and blank countries match
    // the empty pattern, giving NONE. "AUSTRIA" matches neither %AUSTRALIA% nor %ÖSTERREICH%, so
    // it keeps its address. Rows with manual set to true keep theirs whatever the country.
    const QList<Contact> contacts = {
        {QStringLiteral("AUSTRALIA"), false, "AU"},
        {QStringLiteral("  australia "), false, "AU"},
        {QStringLiteral("Western Australia"), false, "AU"},
        {QStringLiteral("AUSTRALIA"), true, ""},
        {QVariant(), false, "NONE"},
        {QStringLiteral(""), false, "NONE"},
        {QStringLiteral("   "), false, "NONE"},
        {QVariant(), true, ""},
        {QStringLiteral("Guinea"), false, "GN"},
        {QStringLiteral("papua new guinea"), false, "GN"},
        {QStringLiteral("Österreich"), false, "AT"},
        {QStringLiteral("côte d'ivoire"), false, "CI"},
        {QStringLiteral("AUSTRIA"), false, ""},
    };
    // The assertion guarantees the sample has enough contacts for every case, so the indexing
    // below stays in range.
    const QList<qint64> seqNos = firstSeqNos(int(contacts.size()));
    ASSERT_EQ(seqNos.size(), contacts.size());
    // Every contact first gets a country that no format below names, and its manual flag is
    // cleared. After this, only the case contacts can be changed by the script.
    exec("UPDATE Contact SET Country = 'ICELAND', Manual_Postal_Address = False");
    for (int i = 0; i < contacts.size(); ++i) {
        sql->Close();
        sql->SetSQLText("UPDATE Contact SET Country = :C, Manual_Postal_Address = :M WHERE SeqNo = :S");
        // A null QVariant stores a null country, which is the case COALESCE exists for.
        sql->ParamByName("C").SetValue(contacts[i].country);
        sql->ParamByName("M").SetAsBoolean(contacts[i].manual);
        sql->ParamByName("S").SetAsInteger(seqNos[i]);
        sql->ExecSQL();
    }
    const QMap<qint64, QString> before = addresses();

    // "papua new guinea" first matches %PAPUA NEW GUINEA% and becomes PNG. The later %GUINEA%
    // statement then overwrites it with GN, so the later row wins.
    exec(BuildPostalAddressScript({{"Australia", "'AU'"},
                                   {"", "'NONE'"},
                                   {"PAPUA NEW GUINEA", "'PNG'"},
                                   {"guinea", "'GN'"}, // later: wins for Papua New Guinea too
                                   {" österreich", "'AT'"},
                                   {"Côte d'Ivoire", "'CI'"}}),
         true);

    const QMap<qint64, QString> after = addresses();
    // The script may change addresses but must neither add nor remove contacts.
    ASSERT_EQ(after.keys(), before.keys());
    for (int i = 0; i < contacts.size(); ++i) {
        // An empty expected value means the contact must still hold its address from before the
        // script ran.
        const QString expected = contacts[i].expected.isEmpty() ? before[seqNos[i]] : contacts[i].expected;
        EXPECT_EQ(after[seqNos[i]], expected)
            << "contact " << i << " country " << contacts[i].country.toString().toStdString();
    }
    // Counts contacts outside the cases that kept their address. All of them must keep it, so the
    // count equals the total minus the cases.
    int untouched = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!seqNos.contains(it.key()))
            untouched += it.value() == before[it.key()] ? 1 : 0;
    EXPECT_EQ(untouched, after.size() - contacts.size());
}

// Reads the shipped formats in table order, as the script builder takes them. The check for more
// than five rows keeps an empty table from passing trivially. The maintenance row with ID 4 must
// hold exactly the built script.
TEST_F(PostalAddressOnEngine, ShippedRowFourIsTheScriptOfTheShippedFormats) {
    QList<TAddressFormatRow> rows;
    dm->tblAddrFormats->Open();
    for (dm->tblAddrFormats->First(); !dm->tblAddrFormats->Eof(); dm->tblAddrFormats->Next())
        rows.append({dm->tblAddrFormats->FieldByName("Country")->AsString(),
                     dm->tblAddrFormats->FieldByName("AddressFormat")->AsString()});
    ASSERT_GT(rows.size(), 5);
    dm->tblMaintenance->Open();
    ASSERT_TRUE(dm->tblMaintenance->Locate("ID", 4));
    EXPECT_EQ(dm->tblMaintenance->FieldByName("SQL")->AsString(), BuildPostalAddressScript(rows));

    // The shipped script runs, and leaves the sample's computed addresses as they were made.
    const QMap<qint64, QString> before = addresses();
    // The addresses must be unchanged after running the script, so the sample's stored addresses
    // already agree with the shipped formats.
    exec(BuildPostalAddressScript(rows), true);
    EXPECT_EQ(addresses(), before);
}
