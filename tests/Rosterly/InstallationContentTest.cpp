// What a new installation ships: every table of every database row for row as the installations
// made before the content became data held it, and every shipped row usable where it is read:
// each address format on a contact of its country, each label sheet on its page, each help
// link on a document, each hint on a control of a window.
#include "Rosterly/content/InstallationContent.h"

#include "CSV Import/CSVImportForm.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Rosterly/AddrFormatForm.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Rosterly/DefaultsForm.h"
#include "Rosterly/ExportDialog.h"
#include "Rosterly/ExpressionsForm.h"
#include "Rosterly/LabelDefine.h"
#include "Rosterly/LabelLayout.h"
#include "Rosterly/MaintenanceFrm.h"
#include "Rosterly/QueryEditForm.h"
#include "Rosterly/SMSForm.h"
#include "Rosterly/TemplateForm.h"
#include "Rosterly/content/HelpDocuments.h"
#include "Rosterly/cvPrintUtils.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/Installation.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Component.h"
#include "tests/support/RosterlyDataModule.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::dbengine;
using corvane::content::HelpDocuments;

namespace {

// One table's content, reduced to its row count and a flat byte text; the first test hashes Text
// with SHA-256 and requires both the count and the hash to equal a kShipped entry.
struct TableDump {
    int Rows = 0;
    QByteArray Text;
};

// The rows of a file's tables, one text per table: each row in row-id order, each value with
// its storage class, so that a number stored as text or a real stored as an integer differs.
QMap<QString, TableDump> dumpTables(const QString& path) {
    QMap<QString, TableDump> dump;
    // The file is opened read-only, so dumping never changes the installation under test; a failed
    // open is recorded by EXPECT_EQ, and the function still goes on and returns whatever it could
    // read.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK)
        << path.toStdString();
    // Table names are gathered and their statement finalized before any rows are read, so one
    // statement handle is reused for each table in turn. The list includes sqlite_sequence, so the
    // autoincrement counters are compared as well.
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);

    // The schema itself, in name order: the statements that made each table and index.
    TableDump schema;
    // Entries whose names start with the engine's prefix are left out of the schema text. Each of
    // the four columns is followed by the 0x1f separator and each entry by a newline, so the text
    // of one column cannot run into the next.
    sqlite3_prepare_v2(db,
                       "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                       "ORDER BY name",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < 4; ++i) {
            if (const unsigned char* text = sqlite3_column_text(st, i))
                schema.Text += reinterpret_cast<const char*>(text);
            schema.Text += '\x1f';
        }
        schema.Text += '\n';
        ++schema.Rows;
    }
    sqlite3_finalize(st);
    // The schema is stored under "(schema)", the key kShipped uses for it, beside the real tables.
    dump.insert(QStringLiteral("(schema)"), schema);

    for (const QString& table : tables) {
        // The collation stamp names this machine's collation library, and the table passwords
        // are salted: neither is shipped content.
        if (table == QLatin1String("cvx_EngineInfo") || table == QLatin1String("cvx_TablePasswords"))
            continue;
        // The quoted name handles mixed-case names such as CONTACT, and ORDER BY rowid gives the
        // same row order on each run, whatever plan the engine picks.
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sql.constData();
        TableDump rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows.Rows;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL:
                    rows.Text += "N";
                    break;
                case SQLITE_INTEGER:
                    rows.Text += "I" + QByteArray::number(sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    rows.Text += "R" + QByteArray::number(sqlite3_column_double(st, i), 'g', 17);
                    break;
                // Text and blobs share this branch; the byte count is read after
                // sqlite3_column_blob, so it gives the length of the value just fetched.
                default: {
                    const QByteArray bytes(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)),
                                           sqlite3_column_bytes(st, i));
                    rows.Text += (sqlite3_column_type(st, i) == SQLITE_TEXT ? "T" : "B") +
                                 QByteArray::number(bytes.size()) + ":" + bytes;
                }
                }
                rows.Text += '\x1f';
            }
            rows.Text += '\n';
        }
        sqlite3_finalize(st);
        dump.insert(table, rows);
    }
    sqlite3_close_v2(db);
    return dump;
}

// One expected entry: database alias, table name (or "(schema)"), row count and the lowercase hex
// SHA-256 of that table's dump text.
struct ShippedDigest {
    const char* Alias;
    const char* Table;
    int Rows;
    const char* Sha256;
};

// Captured from installations made while the content was still written into the engine.
const ShippedDigest kShipped[] = {
    {"rlContact", "(schema)", 17, "9e5596e6f29c65945981ba606f153deb13ea37cefc5e19763e6b9b0c2edffb40"},
    {"rlContact", "Administration", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"rlContact", "CONTACT", 320, "f24788a922e16afad15a657d2f1de7498893669dd8c150838ceb37420fb3e12c"},
    {"rlContact", "ContactQueries", 6, "f4f93a050a08f31fe3f69b6e65d9cb00ae53f6ef19ef1931a9ca48d6ba0a0beb"},
    {"rlContact", "Expressions", 3, "9d2464fe3e26409d80e9c321738bd7d126e49fcf64adcdaf1af08cbb9fcb5c17"},
    {"rlContact", "KeywordsTemplates", 2, "91e1febc3fdcea74355f1f61e0e12315b8b962a7c6d52d4f0243c4c299a92c42"},
    {"rlContact", "LabelDesign", 2, "fcf368c42211ee24303e917535a0acd6967ca9fbba7be8a3da7fae707c7cadf8"},
    {"rlContact", "QueryCategories", 3, "0f746ad59a2298ba5217120b92f1466a0b4a505d7ac0b69b97d1b2ffa0be44b9"},
    {"rlContact", "sqlite_sequence", 6, "7f64a24e12a2c016b96c09f5ad8cd9e3a995b1a8613ad1950bbaf9f78cc67d88"},
    {"rlPrivate", "(schema)", 17, "9e5596e6f29c65945981ba606f153deb13ea37cefc5e19763e6b9b0c2edffb40"},
    {"rlPrivate", "Administration", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"rlPrivate", "CONTACT", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"rlPrivate", "ContactQueries", 6, "f4f93a050a08f31fe3f69b6e65d9cb00ae53f6ef19ef1931a9ca48d6ba0a0beb"},
    {"rlPrivate", "Expressions", 3, "9d2464fe3e26409d80e9c321738bd7d126e49fcf64adcdaf1af08cbb9fcb5c17"},
    {"rlPrivate", "KeywordsTemplates", 2, "91e1febc3fdcea74355f1f61e0e12315b8b962a7c6d52d4f0243c4c299a92c42"},
    {"rlPrivate", "LabelDesign", 2, "fcf368c42211ee24303e917535a0acd6967ca9fbba7be8a3da7fae707c7cadf8"},
    {"rlPrivate", "QueryCategories", 3, "0f746ad59a2298ba5217120b92f1466a0b4a505d7ac0b69b97d1b2ffa0be44b9"},
    {"rlPrivate", "sqlite_sequence", 5, "06895d03ff45962c5503068c93685713aaa688e3b667b424b336f0dcc755e65b"},
    {"rlSample", "(schema)", 17, "9e5596e6f29c65945981ba606f153deb13ea37cefc5e19763e6b9b0c2edffb40"},
    {"rlSample", "Administration", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"rlSample", "CONTACT", 320, "f24788a922e16afad15a657d2f1de7498893669dd8c150838ceb37420fb3e12c"},
    {"rlSample", "ContactQueries", 6, "f4f93a050a08f31fe3f69b6e65d9cb00ae53f6ef19ef1931a9ca48d6ba0a0beb"},
    {"rlSample", "Expressions", 3, "9d2464fe3e26409d80e9c321738bd7d126e49fcf64adcdaf1af08cbb9fcb5c17"},
    {"rlSample", "KeywordsTemplates", 2, "91e1febc3fdcea74355f1f61e0e12315b8b962a7c6d52d4f0243c4c299a92c42"},
    {"rlSample", "LabelDesign", 2, "fcf368c42211ee24303e917535a0acd6967ca9fbba7be8a3da7fae707c7cadf8"},
    {"rlSample", "QueryCategories", 3, "0f746ad59a2298ba5217120b92f1466a0b4a505d7ac0b69b97d1b2ffa0be44b9"},
    {"rlSample", "sqlite_sequence", 6, "7f64a24e12a2c016b96c09f5ad8cd9e3a995b1a8613ad1950bbaf9f78cc67d88"},
    {"rlCommon", "(schema)", 11, "74db6b00e3d89c8327a294b55432ed3b0e8f458a77108001d14075aad0c6bc14"},
    {"rlCommon", "AddressFormats", 11, "d9417daea8d7b7271de6aeb08b01287cd4f9ba610666fc24765b85634f178c43"},
    {"rlCommon", "FunctionsHelp", 27, "9e20cbfed5771c34acc1b2aa34e872b2c822157e2a205bb3226f9e80ac2e84ae"},
    {"rlCommon", "HelpContext", 295, "e78eaa7033f506a58c1ad37edd9abcbe572d0484bdb2111185edb652c2f1f844"},
    {"rlCommon", "HelpDocs", 11, "424cb0510a58e78df569047a2dc88e636d8cf4cf8442d00dd97055d06cd066f9"},
    {"rlCommon", "HelpHint", 295, "2725cdafb95e70ef42df10ae8345c2431c524d89efc01b464226ebe085fd032d"},
    {"rlCommon", "LabelSheetDefinitions", 11,
     "16f7d6993f9dfe8deb0a21922b802b340039cdcbd89be9a1ba05ff818fa49007"},
    {"rlCommon", "MaintenanceSQL", 6, "1d3216398dfaef20a22d1b987158ed3306b3ca40d8e27a31cf89750fcaed43ad"},
    {"rlCommon", "SMSProfiles", 4, "c7f20e946f9ab785f2770988d6fe0424935fc98e2e9f12e05c928d4e476ddbfe"},
    {"rlCommon", "sqlite_sequence", 2, "baa421bf7308e18cf206bf06db782235b4ab068fa9a8eb79fc89d51ab7a6dc2f"},
};

// A new installation as a desktop's first start makes it (samples in rlContact and rlSample).
class NewInstallation : public ::testing::Test {
protected:
    // Builds a fresh set of databases in a temporary folder from the shipped content. The fixed
    // password only feeds the protected tables, which the dump skips because their rows are
    // salted.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.ProtectedTablePassword = QStringLiteral("shipped-test");
        options.SamplesInContact = true;
        installation_ = std::make_unique<Installation>(dir_.filePath(QStringLiteral("data")));
        installation_->Ensure(options);
    }
    // dir_ is declared before installation_, so installation_ is destroyed first and the folder is
    // removed only after the installation lets go of its files.
    QTemporaryDir dir_;
    std::unique_ptr<Installation> installation_;
};

// Dumps every standard database, hashes each table, and compares the result against kShipped under
// the key "alias.table". The last loop catches the other direction: a table or database listed in
// kShipped that this build no longer makes.
TEST_F(NewInstallation, EveryTableHoldsRowForRowWhatTheEarlierInstallationsShipped) {
    QMap<QString, const ShippedDigest*> expected;
    for (const ShippedDigest& d : kShipped)
        expected.insert(QString::fromLatin1(d.Alias) + QLatin1Char('.') + QString::fromLatin1(d.Table), &d);
    QStringList seen;
    for (const QString& alias : Installation::StandardAliases()) {
        const QMap<QString, TableDump> dump = dumpTables(installation_->FilePath(alias));
        for (auto it = dump.begin(); it != dump.end(); ++it) {
            const QString key = alias + QLatin1Char('.') + it.key();
            seen << key;
            const int rows = it.value().Rows;
            const QByteArray sha =
                QCryptographicHash::hash(it.value().Text, QCryptographicHash::Sha256).toHex();
            // A table that kShipped does not list gives nullptr here, so any new table fails with
            // its line printed.
            const ShippedDigest* want = expected.value(key);
            const bool same = want && want->Rows == rows && sha == want->Sha256;
            if (!same) {
                // Keep what this build made beside the test's folder, for a diff against a dump
                // of an earlier build.
                QFile out(dir_.filePath(key + QStringLiteral(".rows")));
                // The mismatching dump is written as "alias.table.rows" into the test's folder, in
                // the same text format that dumpTables builds.
                if (out.open(QIODevice::WriteOnly))
                    out.write(it.value().Text);
            }
            // The message is printed as a kShipped initializer line, so an intended change to the
            // content can be taken over by pasting the lines a failing run prints.
            EXPECT_TRUE(same) << "    {\"" << alias.toStdString() << "\", \"" << it.key().toStdString()
                              << "\", " << rows << ", \"" << sha.constData() << "\"},";
        }
    }
    // The first loop only sees tables that exist; this one reports each expected key that no dump
    // produced.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << "missing: " << it.key().toStdString();
}

// Each shipped format's AddressFormat is an SQL expression that is spliced verbatim into a SELECT
// on the sample contacts of its country. The statement is prepared read-only, so a format that
// writes fails instead of changing the data. For each contact, the postal text must begin with the
// trimmed address, contain the postcode in any case, and hold no empty line. Each format must
// match at least one contact.
TEST_F(NewInstallation, EveryAddressFormatRunsReadOnlyOnTheContactsOfItsCountry) {
    Connection sample(*installation_, QStringLiteral("rlSample"));
    StatementOptions readOnly;
    readOnly.ReadOnly = true;
    const QList<TAddressFormatRow> formats = corvane::content::InstallationContent::AddressFormats();
    ASSERT_FALSE(formats.isEmpty());
    for (const TAddressFormatRow& format : formats) {
        SCOPED_TRACE(format.Country.toStdString());
        // The format of no country is the one of the contacts that name none.
        const QString country = PostalAddressCountry(format.Country);
        // Single quotes in the country are doubled before the name is spliced in; for example, D'X
        // becomes 'D''X'. The empty case uses COALESCE so that contacts whose Country is null
        // match as well as blank ones.
        const QString which = country.isEmpty()
                                  ? QStringLiteral("COALESCE(TRIM(Country), '') = ''")
                                  : QStringLiteral("UPPER(TRIM(Country)) = '%1'")
                                        .arg(QString(country).replace(u'\'', QStringLiteral("''")));
        auto st =
            sample.Prepare(QStringLiteral("SELECT %1, TRIM(Address), TRIM(Postcode) FROM Contact WHERE %2")
                               .arg(format.AddressFormat, which),
                           readOnly);
        int contacts = 0;
        while (st->Next()) {
            ++contacts;
            const QString postal = st->Value(0).toString();
            // QString::startsWith and contains are true for an empty argument, so a contact with
            // no address or no postcode passes the matching check.
            EXPECT_TRUE(postal.startsWith(st->Value(1).toString())) << postal.toStdString();
            EXPECT_TRUE(postal.contains(st->Value(2).toString(), Qt::CaseInsensitive))
                << postal.toStdString();
            EXPECT_FALSE(postal.contains(QLatin1String("\r\n\r\n"))) << postal.toStdString();
        }
        EXPECT_GT(contacts, 0) << "no sample contact of the country";
    }
}

// Reads the label-sheet rows straight from the shipped file, which must hold exactly one table. It
// loads each row into the sheet model and checks three things: every measure was kept, the labels
// do not overlap, and every label lies inside the page margins.
TEST(ShippedRows, EveryLabelSheetFitsItsPage) {
    const QList<ShippedTable> tables =
        corvane::content::InstallationContent::Tables(QStringLiteral("label-sheets.json"));
    ASSERT_EQ(tables.size(), 1);
    const ShippedTable& sheets = tables.first();
    ASSERT_FALSE(sheets.Rows.isEmpty());
    for (const QVariantList& row : sheets.Rows) {
        // A column name missing from Columns gives index -1, and QList::value then returns an
        // empty QVariant rather than failing.
        const auto field = [&](const QString& name) { return row.value(sheets.Columns.indexOf(name)); };
        SCOPED_TRACE(field(QStringLiteral("Description")).toString().toStdString());
        // The sheet model keeps its old value for a measure its rules refuse, so every value
        // read back is a value it accepted.
        const TLabelSheetValues values = ReadLabelSheetValues(field);
        TcvLabelDefinition sheet;
        sheet.SetAllValues(values);
        // The measures are compared exactly rather than within a tolerance.
        EXPECT_EQ(sheet.PageWidth(), values.PageWidth);
        EXPECT_EQ(sheet.PageHeight(), values.PageHeight);
        EXPECT_EQ(sheet.LeftMargin(), values.LeftMargin);
        EXPECT_EQ(sheet.RightMargin(), values.RightMargin);
        EXPECT_EQ(sheet.TopMargin(), values.TopMargin);
        EXPECT_EQ(sheet.BottomMargin(), values.BottomMargin);
        EXPECT_EQ(sheet.LabelWidth(), values.LabelWidth);
        EXPECT_EQ(sheet.LabelHeight(), values.LabelHeight);
        // The count must be across times down, for example 3 across and 7 down gives 21. Because
        // this is ASSERT, a mismatch ends the whole test, and later sheets are not checked.
        ASSERT_EQ(sheet.Count(), values.LabelsAcross * values.LabelsDown);
        // Labels never overlap, and the last one ends at the far margins.
        if (values.LabelsAcross > 1) {
            // The 1e-9 allowance lets a pitch that equals the label width pass despite rounding in
            // the stored values.
            EXPECT_GE(sheet.ColPitch(), values.LabelWidth - 1e-9);
        }
        if (values.LabelsDown > 1) {
            EXPECT_GE(sheet.RowPitch(), values.LabelHeight - 1e-9);
        }
        // The corner radius may be at most half the shorter side; a label 60 wide and 40 high
        // allows up to 20.
        EXPECT_LE(values.CornerRadius * 2, std::min(values.LabelWidth, values.LabelHeight));
        sheet.SetPrintMode(lpmACROSS);
        // Each label index is placed in turn in across order, and its box must lie within the
        // margins to 1e-6. The streamed n names the failing label.
        for (int n = 0; n < sheet.Count(); ++n) {
            sheet.SetIndex(n);
            EXPECT_GE(sheet.X1(), values.LeftMargin - 1e-6) << n;
            EXPECT_GE(sheet.Y1(), values.TopMargin - 1e-6) << n;
            EXPECT_LE(sheet.X2(), values.PageWidth - values.RightMargin + 1e-6) << n;
            EXPECT_LE(sheet.Y2(), values.PageHeight - values.BottomMargin + 1e-6) << n;
        }
        sheet.SetIndex(sheet.Count() - 1);
        // The last label's far edges must meet the right and bottom margins, with a looser
        // tolerance than the bounds checks above.
        EXPECT_NEAR(sheet.X2(), values.PageWidth - values.RightMargin, 1e-3);
        EXPECT_NEAR(sheet.Y2(), values.PageHeight - values.BottomMargin, 1e-3);
    }
}

// Collects the shipped document IDs and checks every [[target|text]] link in their paragraphs. It
// then checks that every HelpContext row opens a shipped document or 13. Because 13 is accepted
// for contexts without looking it up, it must not also be a real document ID.
TEST(ShippedRows, EveryHelpLinkAndEveryHintLeadsToAShippedDocument) {
    QSet<int> documents;
    for (const corvane::content::HelpDocument& d : HelpDocuments::Shipped())
        documents.insert(d.ID);
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_FALSE(documents.contains(13)) << "13 means no document";
    // Capture 1 is the target (no "|" or "]"), capture 2 the shown text, which the test ignores.
    static const QRegularExpression link(QStringLiteral("\\[\\[([^|\\]]+)\\|([^\\]]+)\\]\\]"));
    int links = 0;
    for (int id : documents) {
        for (const QString& paragraph : HelpDocuments::Paragraphs(id)) {
            for (auto it = link.globalMatch(paragraph); it.hasNext();) {
                ++links;
                const QString target = it.next().captured(1);
                SCOPED_TRACE(QStringLiteral("document %1: %2").arg(id).arg(target).toStdString());
                // The kind is the text before the first colon, upper-cased so case does not
                // matter; a target with no colon becomes its whole text and then passes only if it
                // is HTTP or HTTPS.
                const QString kind = target.section(u':', 0, 0).toUpper();
                if (kind == QLatin1String("JUMPTO")) {
                    // section(u':', 1) keeps everything after the first colon; a JUMPTO target
                    // that is not a number gives toInt() == 0 and then fails unless 0 is a
                    // document.
                    EXPECT_TRUE(documents.contains(target.section(u':', 1).toInt()));
                } else if (kind == QLatin1String("MAILTO")) {
                    EXPECT_TRUE(target.section(u':', 1).contains(u'@'));
                } else {
                    EXPECT_TRUE(kind == QLatin1String("HTTPS") || kind == QLatin1String("HTTP"))
                        << "a link of no kind";
                }
            }
        }
    }
    // Ensures the pattern matched at least once, so the loop above did not pass with nothing to
    // check.
    EXPECT_GT(links, 0);
    // Reads the rows from the shipped content rather than from an installation; HelpID is found by
    // name, while column 0 is read as the context's own number.
    for (const ShippedTable& table : corvane::content::InstallationContent().CommonDatabase().Tables) {
        if (table.Name != QLatin1String("HelpContext"))
            continue;
        const qsizetype help = table.Columns.indexOf(QLatin1String("HelpID"));
        for (const QVariantList& row : table.Rows) {
            const int doc = row[help].toInt();
            EXPECT_TRUE(doc == 13 || documents.contains(doc))
                << "context " << row[0].toInt() << " opens " << doc;
        }
    }
}

// Every window that carries hints, made on this machine's installation, and the help contexts
// of its controls, actions and menu items.
class EveryWindow : public ::testing::Test {
protected:
    // The glyph set and the sample data module are created before any window is built, and the
    // test stops here if the module did not connect.
    void SetUp() override {
        cvGlyfs = new TcvGlyfs;
        dm = corvane::test::StartSampleDataModule();
        ASSERT_TRUE(dm->FConnected);
    }
    // Undoes SetUp in reverse order: dmCR is cleared and the module released before the glyph set
    // is deleted.
    void TearDown() override {
        dmCR = nullptr;
        dm.reset();
        delete cvGlyfs.data();
    }
    // findChildren searches the whole tree of descendants, so nested controls, actions and menu
    // items all count; the set collapses repeated contexts.
    void collect(QObject& window) {
        contexts.insert(HelpContextOf(&window));
        for (QObject* child : window.findChildren<QObject*>())
            contexts.insert(HelpContextOf(child));
    }
    std::unique_ptr<TdmCR> dm;
    QSet<int> contexts;
};

// Each window is built in its own block, so it is destroyed before the next one is made, while the
// data module still exists. Every HelpContext row whose number no window carries is then listed by
// number and column 1.
TEST_F(EveryWindow, EveryShippedHintBelongsToAControl) {
    {
        TContactForm w;
        collect(w);
    }
    {
        TAddrFormatForm w;
        collect(w);
    }
    {
        TQueryEditForm w;
        collect(w);
    }
    {
        TLabelDefineForm w;
        collect(w);
    }
    {
        TLabelLayoutForm w;
        collect(w);
    }
    {
        TMaintenanceForm w(*dm);
        collect(w);
    }
    {
        TTemplateForm w;
        collect(w);
    }
    {
        TDefaultsFrm w(*dm, {}, true);
        collect(w);
    }
    {
        TCSVImportFrm w;
        collect(w);
    }
    {
        TcvLabelPreview w;
        collect(w);
    }
    {
        TExpressionsFrm w;
        collect(w);
    }
    {
        TExportDlg w;
        collect(w);
    }
    {
        TsmsSendForm w;
        collect(w);
    }
    // The label designer's editor menu has a Fields and an Expressions submenu, whose rows are
    // shipped, but the submenus carry no help context (the menu shows no hints at all).
    contexts << 535 << 536;
    QStringList orphans;
    for (const ShippedTable& table : corvane::content::InstallationContent().CommonDatabase().Tables) {
        if (table.Name != QLatin1String("HelpContext"))
            continue;
        for (const QVariantList& row : table.Rows)
            if (!contexts.contains(row[0].toInt()))
                orphans << QStringLiteral("%1 %2").arg(row[0].toInt()).arg(row[1].toString());
    }
    // All orphans are reported in one message, one per line, rather than failing on the first one.
    EXPECT_TRUE(orphans.isEmpty()) << orphans.join(QStringLiteral("\n")).toStdString();
}

} // namespace
