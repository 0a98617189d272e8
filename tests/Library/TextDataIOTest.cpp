// The CSV engine: records from files, values from records, memory tables from files, data sets
// written out as comma text and read back.
#include "Library/TextDataIO.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "Library/cvProgressMgr.h"
#include "platform/os/DialogService.h"
#include "platform/ui/StatusBar.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace corvane::test;

namespace {

/// The values of one record as the engine stores them, split in the given mode.
QStringList valuesOf(const QString& record, const TDelimitedTextRules& rules) {
    QStringList raw;
    SplitDelimitedText(record, rules, raw);
    QStringList values;
    for (const QString& value : raw)
        values.append(CsvText::ValueToData(value));
    return values;
}

struct RecordCase {
    const char* name;
    QString record;
    QStringList values;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class CommaModeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CommaModeRecord, SplitsIntoValues) {
    EXPECT_EQ(valuesOf(GetParam().record, CsvText::CommaRules()), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CommaModeRecord,
    ::testing::Values(RecordCase{"BlankInsideUnquotedValueSurvives", "a b,c", {"a b", "c"}},
                      RecordCase{"OuterBlanksTrimmed", "  a  ,  b  ", {"a", "b"}},
                      RecordCase{"TwoCommasGiveEmptyValue", "a,,b", {"a", "", "b"}},
                      RecordCase{"CommaAtEndGivesFinalEmptyValue", "a,", {"a", ""}},
                      RecordCase{"CommaAtStartGivesFirstEmptyValue", ",a", {"", "a"}},
                      RecordCase{"TextBehindClosingQuoteIsOwnValue", "\"ab\"cd", {"ab", "cd"}},
                      RecordCase{"TwoQuotesAloneAreOneEmptyValue", "\"\"", {""}},
                      RecordCase{"FourQuotesAloneAreOneQuote", "\"\"\"\"", {"\""}},
                      RecordCase{"QuotedValueKeepsCommasAndBlanks", "\"x, y\",z", {"x, y", "z"}},
                      RecordCase{"TabEndsUnquotedValue", "a\tb,c", {"a", "b", "c"}},
                      RecordCase{"BlankBeforeQuoteKeepsQuotesInValue", "a, \"b\"", {"a", "\"b\""}},
                      RecordCase{"UnclosedQuoteLosesLastCharacter", "a\"b,\"cd", {"a\"b", "c"}},
                      RecordCase{"LiteralTagsReadAsBlankAndLineBreak", "x<SPACE>y,p<CR>q", {"x y", "p\r\nq"}},
                      RecordCase{
                          "JoinedLinesBecomeCrLf", "\"one<CR>two<CR>three\",4", {"one\r\ntwo\r\nthree", "4"}},
                      RecordCase{"LineOfBlanksIsOneEmptyValue", "   ", {""}},
                      RecordCase{"EmptyRecordNoValues", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class TabModeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TabModeRecord, SplitsIntoValues) {
    EXPECT_EQ(valuesOf(GetParam().record, CsvText::TabRules()), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Records, TabModeRecord,
    ::testing::Values(RecordCase{"SplitsOnlyAtTabs", "a, b\tc d", {"a, b", "c d"}},
                      RecordCase{"TabAtEndGivesFinalEmptyValue", "a\t", {"a", ""}},
                      RecordCase{"TabAtStartGivesFirstEmptyValue", "\ta", {"", "a"}},
                      RecordCase{"QuotedValueHoldsTab", "\"x\ty\"\tz", {"x\ty", "z"}},
                      RecordCase{"TextBehindClosingQuoteIsOwnValue", "\"ab\"cd\te", {"ab", "cd", "e"}},
                      RecordCase{"OuterBlanksTrimmed", " a \t b ", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvValue, SizingCountsBlankTagsAsOneAndLineBreakTagsAsFour) {
    EXPECT_EQ(CsvText::SizingLength(u" ab "), 4);
    EXPECT_EQ(CsvText::SizingLength(u"a<SPACE>b"), 3);
    EXPECT_EQ(CsvText::SizingLength(u"a<CR>b"), 6);
    EXPECT_TRUE(CsvText::HoldsLineBreak(u"a<CR>b"));
    EXPECT_FALSE(CsvText::HoldsLineBreak(u"a<cr>b"));
}

// ---- records from files -------------------------------------------------------------------------

TEST(CsvFile, QuotedValueOverThreeLinesIsOneRecord) {
    TCsvFile records;
    records.LoadBytes("id,memo\r\n1,\"first\r\nsecond\r\nthird\"\r\n2,x\r\n");
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1], "1,\"first<CR>second<CR>third\"");
    EXPECT_EQ(records.RecordLine(1), 2);
    EXPECT_EQ(records.RecordLine(2), 5);
}

TEST(CsvFile, EveryLineEndGivesTheSameRecords) {
    const QStringList expected{"a,b", "", "\"c<CR>d\",e"};
    for (const QByteArray& bytes :
         {QByteArray("a,b\r\n\r\n\"c\r\nd\",e\r\n"), QByteArray("a,b\n\n\"c\nd\",e\n"),
          QByteArray("a,b\r\r\"c\rd\",e\r"), QByteArray("a,b\n\r\n\"c\rd\",e")}) {
        TCsvFile records;
        records.LoadBytes(bytes);
        EXPECT_EQ(static_cast<QStringList>(records), expected) << bytes.toStdString();
    }
}

TEST(CsvFile, TextIsReadAsUtf8OrWindows1252) {
    const QString expected = QString::fromUtf8("Zoë,€5,“quoted”");
    struct Encoding {
        const char* name;
        QByteArray bytes;
    };
    for (const Encoding& encoding : {Encoding{"utf8", expected.toUtf8() + "\r\n"},
                                     Encoding{"utf8 with mark", "\xEF\xBB\xBF" + expected.toUtf8()},
                                     Encoding{"windows-1252", QByteArray("Zo\xEB,\x80"
                                                                         "5,\x93quoted\x94\r\n")}}) {
        TCsvFile records;
        records.LoadBytes(encoding.bytes);
        ASSERT_EQ(records.size(), 1) << encoding.name;
        EXPECT_EQ(records[0], expected) << encoding.name;
    }
}

TEST(CsvFile, OnlyTheMarksThatBeginAUtf8TextAreDropped) {
    TCsvFile records;
    records.LoadBytes("\xEF\xBB\xBF\xEF\xBB\xBF"
                      "a\r\n\xEF\xBB\xBF"
                      "b\r\n");
    EXPECT_EQ(static_cast<QStringList>(records), (QStringList{"a", QChar(0xFEFF) + QString("b")}));
}

// Records are read through a window of the file: wherever a line end, a CR LF or a record of
// several lines falls against the window's edges, the records and their lines are the same.
TEST(CsvFile, ALargeFileGivesTheRecordsOfItsText) {
    QByteArray bytes;
    QStringList expected;
    QList<int> lines;
    int line = 1;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 100; ++i) {
        const QByteArray value = QByteArray::number(i) + QByteArray(i % 251, 'x');
        if (i % 37 == 0) {
            bytes += "\"" + value + "\r\n" + value + "\"\r\n";
            expected << "\"" + QString::fromLatin1(value) + "<CR>" + QString::fromLatin1(value) + "\"";
            lines << line;
            line += 2;
        } else {
            bytes += value + (i % 5 == 0 ? "\r" : i % 7 == 0 ? "\n" : "\r\n");
            expected << QString::fromLatin1(value);
            lines << line++;
        }
    }
    const QString path = homeDir() + "/large.csv";
    writeFile(path, bytes);
    TCsvFile records;
    records.LoadFile(path);
    ASSERT_EQ(records.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(records[i], expected[i]) << "record " << i;
        ASSERT_EQ(records.RecordLine(i), lines[i]) << "record " << i;
    }
}

TEST(CsvFile, TrailingNulsEndTheText) {
    TCsvFile records;
    records.LoadBytes(QByteArray("a,b\r\nc\r\n") + QByteArray(16, '\0'));
    EXPECT_EQ(static_cast<QStringList>(records), (QStringList{"a,b", "c"}));
}

struct BadFileCase {
    const char* name;
    QByteArray bytes;
    const char* messagePart;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvFileRefuses : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CsvFileRefuses, WithAClearErrorAndNoRecords) {
    TCsvFile records;
    records.LoadBytes("old,records\r\n");
    try {
        records.LoadBytes(GetParam().bytes);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(GetParam().messagePart)))
            << error.Message().toStdString();
    }
    EXPECT_TRUE(records.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvFileRefuses,
    ::testing::Values(BadFileCase{"EmptyFile", "", "no lines"},
                      BadFileCase{"OnlyNuls", QByteArray(5, '\0'), "no lines"},
                      BadFileCase{"OneLineUnbalanced", "a,\"b\r\n", "Record 1, which begins on line 1"},
                      BadFileCase{"LastRecordUnbalanced", "a,b\r\nc,d\r\ne,\"f\r\ng\r\n",
                                  "Record 3, which begins on line 3"},
                      BadFileCase{"NulInsideText", QByteArray("a,b\r\nc\0d\r\ne\r\n", 13),
                                  "NUL character in line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFile, MarkedFileWithAWindows1252RowReadsItsFirstValueWithoutTheMark) {
    // Begun in UTF-8 with the mark, a row appended later in Windows-1252: the whole file is
    // read as Windows-1252, but from after the mark.
    const QString path = homeDir() + "/appended.csv";
    writeFile(path, "\xEF\xBB\xBFname,city\r\nM\xFCller,K\xF6ln\r\n");
    TCsvFile records;
    records.LoadFile(path);
    EXPECT_EQ(static_cast<QStringList>(records),
              (QStringList{"name,city", QString::fromUtf8("Müller,Köln")}));
}

TEST(CsvFile, MissingFileGivesNoRecords) {
    TCsvFile records;
    records.LoadBytes("a\r\n");
    records.LoadFile(homeDir() + "/no such file.csv");
    EXPECT_TRUE(records.isEmpty());
}

TEST(CsvFile, BadInputEndsPromptly) {
    // Thousands of quotes, columns and one very long line: records or a clear error, never a hang.
    TCsvFile records;
    records.LoadBytes(QByteArray(20000, '"') + "\r\n" + QByteArray(200000, ',') + "\r\n" +
                      QByteArray(30'000'000, 'x'));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(valuesOf(records[1], CsvText::CommaRules()).size(), 200001);
    EXPECT_THROW(records.LoadBytes("\"" + QByteArray(1'000'000, '\n')), ECsvFileError);
}

// ---- memory tables from files -------------------------------------------------------------------

/// A memory table on a real session of the engine, files written into the test's home, and the
/// dialog service answering every message.
class CsvEngine : public ::testing::Test {
protected:
    CsvEngine() {
        database = world.NewDatabase(world.NewSession(), QStringLiteral("rlCommon"));
        database->Open();
        table = makeTable(QStringLiteral("SourceTable"));
    }

    TnxMemTable* makeTable(const QString& name) {
        auto* t = new TnxMemTable(world.Owner());
        t->SetDatabase(database);
        t->SetTableName(name);
        return t;
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = homeDir() + u'/' + name;
        writeFile(path, bytes);
        return path;
    }

    bool import(const QByteArray& bytes, TTextDataIO* io = nullptr) {
        TTextDataIO own;
        return (io ? io : &own)
            ->ImportUnknownData(nullptr, table, QStringLiteral("F"), file("in.csv", bytes));
    }

    /// Every row of a data set from the first, each value as text (the data layer keeps an
    /// empty text as NULL, so both read as empty).
    static QList<QStringList> rowsOf(TDataSet* dataSet) {
        QList<QStringList> rows;
        dataSet->First();
        while (!dataSet->Eof()) {
            QStringList row;
            for (int i = 0; i < dataSet->FieldCount(); ++i)
                row.append(dataSet->Fields(i)->IsNull() ? QStringLiteral("")
                                                        : dataSet->Fields(i)->AsString());
            rows.append(row);
            dataSet->Next();
        }
        return rows;
    }

    DbWorld world{SameMachineEngine()};
    TnxDatabase* database = nullptr;
    TnxMemTable* table = nullptr;
    DialogRecorder dialogs;
};

struct ImportCase {
    const char* name;
    QByteArray bytes;
    QList<QStringList> rows; // S1 first
    bool tabDelimited = false;
};

void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportUnknownDataRows : public CsvEngine, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportUnknownDataRows, GiveTheRows) {
    TTextDataIO io;
    ASSERT_TRUE(import(GetParam().bytes, &io)) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(rowsOf(table), GetParam().rows);
    EXPECT_EQ(io.TabDelimited(), GetParam().tabDelimited);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, ImportUnknownDataRows,
                         ::testing::Values(ImportCase{"MemoOverThreeLines",
                                                      "1,\"first\r\nsecond\r\nthird\",x\r\n2,plain,y\r\n",
                                                      {{"0", "1", "first\r\nsecond\r\nthird", "x"},
                                                       {"1", "2", "plain", "y"}}},
                                           ImportCase{"EmptyLineNoRowBlankLineEmptyFirstValue",
                                                      "a,b\r\n\r\n   \r\nc\r\n",
                                                      {{"0", "a", "b"}, {"1", "", ""}, {"2", "c", ""}}},
                                           ImportCase{"HeaderIsJustTheFirstRow",
                                                      "NAME,CITY\r\nAnn,Oslo\r\n",
                                                      {{"0", "NAME", "CITY"}, {"1", "Ann", "Oslo"}}},
                                           ImportCase{"TabInsideQuotesOfFirstRecordChoosesTabMode",
                                                      "\"x\ty\"\tb,c\r\nd e\tf,g\r\n",
                                                      {{"0", "x\ty", "b,c"}, {"1", "d e", "f,g"}},
                                                      true},
                                           ImportCase{"TabOnlyInLaterRecordsStaysCommaMode",
                                                      "a,b\r\nc\td,e\r\n",
                                                      {{"0", "a", "b", ""}, {"1", "c", "d", "e"}}},
                                           ImportCase{"LiteralTagsAndBlanks",
                                                      " Mary Ann ,<SPACE>x<SPACE>,l1<CR>l2\r\n",
                                                      {{"0", "Mary Ann", "x", "l1\r\nl2"}}},
                                           ImportCase{"OnlyEmptyLinesGiveNoRows", "\r\n\r\n", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CsvEngine, ColumnsAreSizedAndTypedFromTheirValues) {
    ASSERT_TRUE(import("abcde, a b ,,\"m\r\nn\"\r\nx,\"a<SPACE>b\",,y\r\n"));
    ASSERT_EQ(table->FieldCount(), 5);
    const struct {
        const char* name;
        TFieldType type;
        int size;
    } expected[] = {{"S1", ftInteger, 0},
                    {"F0", ftString, 7},
                    {"F1", ftString, 7},
                    {"F2", ftString, 2},
                    {"F3", ftMemo, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table->Fields(i)->FieldName(), expected[i].name);
        EXPECT_EQ(table->Fields(i)->DataType(), expected[i].type);
        if (expected[i].type == ftString) {
            EXPECT_EQ(table->Fields(i)->Size(), expected[i].size);
        }
    }
}

TEST_F(CsvEngine, ColumnSizesCountCharactersInEitherEncoding) {
    // "Zoë" and a face beyond the first plane: 3 and 2 characters of a string (not 4 bytes each);
    // the same name in Windows-1252 is 3 characters of one byte.
    const QByteArray faces = QString::fromUcs4(U"\U0001F600").repeated(3).toUtf8();
    for (const auto& [bytes, sizes] :
         {std::pair{QByteArray("Zo\xC3\xAB,") + faces + "\r\n", QList<int>{5, 8}},
          std::pair{QByteArray("Zo\xEB,\x80\x80\r\n"), QList<int>{5, 4}}}) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(import(bytes));
        EXPECT_EQ((QList<int>{table->Fields(1)->Size(), table->Fields(2)->Size()}), sizes);
        table->First();
        EXPECT_EQ(table->Fields(1)->AsString(), QString::fromUtf8("Zo\xC3\xAB"));
    }
}

TEST_F(CsvEngine, ShortRecordLeavesLaterFieldsNull) {
    ASSERT_TRUE(import("a\r\nb,c,d\r\n"));
    table->First();
    EXPECT_EQ(table->FieldByName("F0")->AsString(), "a");
    EXPECT_TRUE(table->FieldByName("F1")->IsNull());
    EXPECT_TRUE(table->FieldByName("F2")->IsNull());
}

TEST_F(CsvEngine, EveryLineEndAndEncodingGivesTheSameRows) {
    const QList<QStringList> expected{{"0", "Zoë", "5 €", "“quoted”"}, {"1", "two\r\nlines", "", "end"}};
    const QByteArray utf8 = QString::fromUtf8("Zoë,5 €,“quoted”\r\n\"two\r\nlines\",,end\r\n").toUtf8();
    QByteArray lf = utf8, cr = utf8;
    lf.replace("\r\n", "\n");
    cr.replace("\r\n", "\r");
    const QByteArray cp1252("Zo\xEB,5 \x80,\x93quoted\x94\r\n\"two\r\nlines\",,end\r\n");
    for (const QByteArray& bytes : {utf8, lf, cr, "\xEF\xBB\xBF" + utf8, cp1252}) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(import(bytes));
        EXPECT_EQ(rowsOf(table), expected);
    }
}

TEST_F(CsvEngine, SameObjectRebuildsTableMapAndModePerFile) {
    TTextDataIO io;
    ASSERT_TRUE(import("a\tb\tc\r\n", &io));
    EXPECT_TRUE(io.TabDelimited());
    ASSERT_TRUE(import("x,y\r\n", &io));
    EXPECT_FALSE(io.TabDelimited());
    EXPECT_EQ(io.ImportMap(), (QStringList{"F0=0", "F1=1"}));
    EXPECT_EQ(rowsOf(table), (QList<QStringList>{{"0", "x", "y"}}));
}

TEST_F(CsvEngine, ForcedCommaModeIgnoresTabsOfTheFirstRecord) {
    TTextDataIO io;
    io.SetForceCommaMode(true);
    ASSERT_TRUE(import("a\tb,c\r\n", &io));
    EXPECT_FALSE(io.TabDelimited());
    EXPECT_EQ(rowsOf(table), (QList<QStringList>{{"0", "a", "b", "c"}}));
}

struct FailingCase {
    const char* name;
    QByteArray bytes;
    const char* cause;
};

void PrintTo(const FailingCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportUnknownDataFails : public CsvEngine, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(ImportUnknownDataFails, TellsTheCallerAndLeavesNoRows) {
    ASSERT_TRUE(import("earlier,rows\r\nstay,no\r\n"));
    ASSERT_EQ(table->RecordCount(), 2);
    EXPECT_FALSE(import(GetParam().bytes));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].type, mtError);
    const QString text = dialogs.Requests()[0].text;
    EXPECT_TRUE(text.startsWith("Data import failure!\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().cause))) << text.toStdString();
    EXPECT_EQ(table->RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportUnknownDataFails,
    ::testing::Values(FailingCase{"EmptyFile", "", "no lines"},
                      FailingCase{"OneLineUnbalanced", "a,\"b,c\r\n", "Record 1, which begins on line 1"},
                      FailingCase{"LastRecordUnbalancedAfterGoodOnes", "a,b\r\nc,d\r\n\"e,f\r\ng,h\r\n",
                                  "Record 3, which begins on line 3"},
                      FailingCase{"NulInsideText", QByteArray("a,b\r\nc\0d\r\n", 10),
                                  "NUL character in line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CsvEngine, BadInputGivesTheRowsOrAClearFailureNeverHalfALoad) {
    QByteArray binary;
    for (int i = 0; i < 200000; ++i)
        binary.append(char(1 + (i * 7919 + i / 13) % 255));
    QByteArray wide;
    for (int i = 0; i < 5000; ++i)
        wide += "v" + QByteArray::number(i) + ",";
    wide += "\r\nshort\r\n";
    const QByteArray longLine = QByteArray(20'000'000, 'x') + "\r\n";
    for (const QByteArray& bytes : {binary, wide, longLine}) {
        ASSERT_TRUE(import("earlier,rows\r\n"));
        dialogs.Clear();
        if (import(bytes)) {
            EXPECT_TRUE(dialogs.Requests().empty());
            EXPECT_GT(table->RecordCount(), 0);
        } else {
            ASSERT_EQ(dialogs.Requests().size(), 1u);
            EXPECT_TRUE(dialogs.Requests()[0].text.startsWith("Data import failure!\n"));
            EXPECT_GT(dialogs.Requests()[0].text.size(), QString("Data import failure!\n").size());
            EXPECT_EQ(table->RecordCount(), 0);
        }
    }
    // The long line is one value of one row.
    ASSERT_TRUE(import(longLine));
    table->First();
    EXPECT_EQ(table->FieldByName("F0")->AsString().size(), 20'000'000);
}

TEST_F(CsvEngine, FailureOnATableNeverLoadedShowsTheCauseAlone) {
    TTextDataIO io;
    EXPECT_FALSE(io.ImportUnknownData(nullptr, makeTable("Fresh"), "F", file("empty.csv", "")));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Data import failure!\nThe file holds no lines."});
}

TEST_F(CsvEngine, MissingFileChangesNothingAndSaysNothing) {
    ASSERT_TRUE(import("a,b\r\n"));
    TTextDataIO io;
    EXPECT_FALSE(io.ImportUnknownData(nullptr, table, "F", homeDir() + "/absent.csv"));
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_EQ(rowsOf(table), (QList<QStringList>{{"0", "a", "b"}}));
}

TEST_F(CsvEngine, ProgressBarGetsTheTextAndRange) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new TStatusBar(&window);
    layout->addWidget(bar);
    bar->Panels().Add()->SetWidth(300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TcvProgressMgr progress;
    progress.SetStatusBar(bar);
    TTextDataIO io;
    ASSERT_TRUE(io.ImportUnknownData(&progress, table, "F", file("p.csv", "a\r\nb\r\nc\r\nd\r\n")));
    EXPECT_FALSE(progress.Running());
    const QStringList& log = progress.InternalLog();
    EXPECT_TRUE(log.contains("Min: 0"));
    EXPECT_TRUE(log.contains("Max: 3"));
    EXPECT_TRUE(log.contains("Text: Loading CSV data file..."));
    EXPECT_TRUE(log.contains("Value: 3")); // at the stop, on the last record
    TScreen::SetCursor(crDefault);
}

// ---- writing data sets --------------------------------------------------------------------------

/// A memory table of contacts with a string, a memo, an integer and a boolean field.
class CsvExport : public CsvEngine {
protected:
    CsvExport() {
        contacts = makeTable("Contacts");
        contacts->AddFieldDef("Name", ftString, 40);
        contacts->AddFieldDef("Notes", ftMemo);
        contacts->AddFieldDef("Ident", ftInteger);
        contacts->AddFieldDef("Active", ftBoolean);
        contacts->Open();
        contacts->AppendRecords({{"Smith, John", "line one\r\nline two\r\nline three", 1, true},
                                 {"O\"Brien", "", 2, false},
                                 {"plain", "say \"hi\"", 3, QVariant()},
                                 {"tab\there", "x", 4, true}});
    }
    QString exportAll(bool names, const QString& path) {
        TTextDataIO io;
        io.LoadMapFromDataSet(io.ExportMap(), contacts);
        io.ExportData(contacts, path, names);
        return path;
    }
    TnxMemTable* contacts = nullptr;
};

TEST_F(CsvExport, QuotesHeaderAndLineEnds) {
    const QString path = exportAll(true, homeDir() + "/out.csv");
    EXPECT_EQ(readFile(path), QByteArray("NAME,NOTES,\"IDENT\",ACTIVE\r\n"
                                         "\"Smith, John\",\"line one\r\nline two\r\nline three\",1,True\r\n"
                                         "\"O\"\"Brien\",,2,False\r\n"
                                         "plain,\"say \"\"hi\"\"\",3,\r\n"
                                         "\"tab\there\",x,4,True\r\n"));
}

TEST_F(CsvExport, HeaderQuotesOnlyTheFirstIdentEvenInsideALongerName) {
    TTextDataIO io;
    io.ExportMap() = QStringList{"Resident=0", "Ident=1", "Name=3"};
    io.ExportData(contacts, homeDir() + "/h.csv", true);
    // The field "Resident" does not exist: its values are left empty and its error kept once.
    EXPECT_TRUE(
        readFile(homeDir() + "/h.csv").startsWith("RES\"IDENT\",IDENT,,NAME\r\n,1,,\"Smith, John\"\r\n"));
    EXPECT_EQ(io.ErrorStrings().size(), 1);
}

TEST_F(CsvExport, LoneEmptyValueIsTwoQuotesAndEmptyDataSetOnlyHeader) {
    TTextDataIO io;
    io.ExportMap() = QStringList{"Notes=0"};
    contacts->SetFilter("Ident = 2");
    contacts->SetFiltered(true);
    io.ExportData(contacts, homeDir() + "/one.csv", false);
    EXPECT_EQ(readFile(homeDir() + "/one.csv"), QByteArray("\"\"\r\n"));
    contacts->SetFilter("Ident = 99");
    io.ExportData(contacts, homeDir() + "/none.csv", true);
    EXPECT_EQ(readFile(homeDir() + "/none.csv"), QByteArray("NOTES\r\n"));
    io.ExportData(contacts, homeDir() + "/empty.csv", false);
    EXPECT_EQ(readFile(homeDir() + "/empty.csv"), QByteArray());
}

TEST_F(CsvExport, ExportedRowsReadBackWithTheSameValues) {
    const QString path = exportAll(true, homeDir() + "/round.csv");
    ASSERT_TRUE(import(readFile(path)));
    QList<QStringList> back = rowsOf(table);
    ASSERT_EQ(back.size(), 5);
    back.removeFirst(); // the header row
    for (QStringList& row : back)
        row.removeFirst(); // S1
    QList<QStringList> original = rowsOf(contacts);
    EXPECT_EQ(back, original);
}

TEST_F(CsvExport, FilteredRowsOnlyAndCurrentRowKept) {
    contacts->SetFilter("Ident >= 2");
    contacts->SetFiltered(true);
    contacts->First();
    contacts->Next();
    const QString before = contacts->FieldByName("Name")->AsString();
    TTextDataIO io;
    io.ExportMap() = QStringList{"Ident=0"};
    io.ExportData(contacts, homeDir() + "/f.csv", false);
    EXPECT_EQ(readFile(homeDir() + "/f.csv"), QByteArray("2\r\n3\r\n4\r\n"));
    EXPECT_EQ(contacts->FieldByName("Name")->AsString(), before);
    EXPECT_FALSE(contacts->ControlsDisabled());
}

TEST_F(CsvExport, UnwritablePlaceRaisesAfterRestoringTheDataSet) {
    writeFile(homeDir() + "/a file", "x");
    for (const QString& path :
         {QString(), homeDir() + "/a file/out.csv", homeDir() + "/no/such/folder/out.csv"}) {
        SCOPED_TRACE(path.toStdString());
        contacts->First();
        contacts->Next();
        EXPECT_THROW(exportAll(false, path), EInOutError);
        EXPECT_EQ(contacts->FieldByName("Ident")->AsInteger(), 2);
        EXPECT_FALSE(contacts->ControlsDisabled());
    }
}

TEST_F(CsvExport, FailedWriteLeavesTheEarlierFileAsItWas) {
    const QString path = homeDir() + "/kept.csv";
    writeFile(path, "earlier contents\r\n");
    // A file size limit makes the write itself fail, whatever rights the test runs with.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(exportAll(true, path), EInOutError);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(readFile(path), QByteArray("earlier contents\r\n"));
    EXPECT_EQ(QDir(homeDir()).entryList({"kept.csv*"}, QDir::Files | QDir::Hidden), QStringList{"kept.csv"});
}

// ---- maps, update and merge ---------------------------------------------------------------------

TEST_F(CsvExport, NumbersAndDatesAreWrittenShortestInTheUsersRegionalFormat) {
    TnxMemTable* facts = makeTable("Facts");
    facts->AddFieldDef("Amount", ftFloat);
    facts->AddFieldDef("Born", ftDateTime);
    facts->AddFieldDef("Count", ftInteger);
    facts->Open();
    facts->AppendRecords({{0.3, QDateTime(QDate(2024, 2, 29), QTime(18, 30, 15)), 1234567},
                          {1234567.25, QDateTime(QDate(1950, 12, 31), QTime(0, 0)), -5},
                          {1.0 / 3.0, QVariant(), 0},
                          {1e20, QVariant(), QVariant()}});
    const struct {
        QLocale locale;
        QByteArray expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "0.3,\"2/29/2024 6:30:15 PM\",1234567\r\n"
                                                           "1234567.25,12/31/1950,-5\r\n"
                                                           "0.3333333333333333,,0\r\n"
                                                           "1E+20,,\r\n"},
        {QLocale(QLocale::German, QLocale::Germany), "\"0,3\",\"29.02.2024 18:30:15\",1234567\r\n"
                                                     "\"1234567,25\",31.12.1950,-5\r\n"
                                                     "\"0,3333333333333333\",,0\r\n"
                                                     "1E+20,,\r\n"},
    };
    const QLocale before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        TTextDataIO io;
        io.ExportMap() = QStringList{"Amount=0", "Born=1", "Count=2"};
        const QString path = homeDir() + "/facts-" + c.locale.name() + ".csv";
        io.ExportData(facts, path, false);
        EXPECT_EQ(QString::fromUtf8(readFile(path)), QString::fromUtf8(c.expected));
        EXPECT_TRUE(io.ErrorStrings().isEmpty());
    }
    QLocale::setDefault(before);
}

class CsvUpdate : public CsvExport {
protected:
    TTextDataIO io;
    void importAs(TImportType type, const QByteArray& bytes) {
        io.ImportData(nullptr, contacts, type, file("upd.csv", bytes));
    }
};

TEST_F(CsvUpdate, UpdateChangesMatchingRowsAndSkipsOthers) {
    io.ImportMap() = QStringList{"Name=0", "Notes=1"};
    io.SetLocateField("Name");
    contacts->Last();
    // Keys are compared as the field would store them: blanks inside kept, outer ones trimmed.
    importAs(itDataUpdate, "\"smith, john\",changed\r\n\"  PLAIN \",also\r\nnobody,skipped\r\n");
    EXPECT_EQ(rowsOf(contacts), (QList<QStringList>{{"smith, john", "changed", "1", "True"},
                                                    {"O\"Brien", "", "2", "False"},
                                                    {"PLAIN", "also", "3", ""},
                                                    {"tab\there", "x", "4", "True"}}));
    EXPECT_EQ(io.ImportType(), itDataUpdate);
}

TEST_F(CsvUpdate, MergeAppendsUnmatchedRowsWithoutSequence) {
    io.ImportMap() = QStringList{"Ident=0", "Name=1", "Notes=2"};
    io.SetLocateField("Name");
    contacts->First();
    importAs(itDataMerge, "2,\"o\"\"brien\",merged\r\n9,New One,fresh\r\n");
    const QList<QStringList> rows = rowsOf(contacts);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1], (QStringList{"o\"brien", "merged", "2", "False"}));
    EXPECT_EQ(rows[4], (QStringList{"New One", "fresh", "9", ""}));
    // The field "S1" is not touched and the data set has none: no error for it.
    EXPECT_TRUE(io.ErrorStrings().isEmpty()) << io.ErrorStrings().join('|').toStdString();
}

TEST_F(CsvUpdate, WithoutLocateFieldNothingIsImported) {
    io.ImportMap() = QStringList{"Name=0"};
    for (TImportType type : {itDataUpdate, itDataMerge})
        importAs(type, "plain\r\nnew\r\n");
    EXPECT_EQ(contacts->RecordCount(), 4);
    EXPECT_EQ(io.ErrorStrings(), QStringList{"LocateField not specified."});
}

TEST_F(CsvUpdate, FieldErrorsAreKeptOnceEachAndTheRunGoesOn) {
    io.ImportMap() = QStringList{"Name=0", "Ident=1", "Missing=2", "Active=5"};
    importAs(itAppend, "a,notanumber,x\r\nb,7,y\r\nc,also bad\r\n");
    const QList<QStringList> rows = rowsOf(contacts);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[4], (QStringList{"a", "", "", ""}));
    EXPECT_EQ(rows[5], (QStringList{"b", "", "7", ""}));
    // Each message once: the bad integer texts, the unknown fields (also "S1", which this data set
    // lacks), the missing positions.
    const QStringList& errors = io.ErrorStrings();
    EXPECT_EQ(errors.filter("Missing", Qt::CaseInsensitive).size(), 1) << errors.join('|').toStdString();
    EXPECT_EQ(errors.filter("'S1'").size(), 1);
    EXPECT_EQ(errors.filter("(5)").size(), 1);
    EXPECT_EQ(errors.filter("(2)").size(), 1);
    EXPECT_EQ(errors.filter("notanumber").size(), 1);
    EXPECT_EQ(errors.size(), QSet<QString>(errors.begin(), errors.end()).size());
}

TEST_F(CsvUpdate, MapFromFileHeaderNamesTheFieldsAndIsNotData) {
    const QString path = file("mapped.csv", "  Ident , Name,,Notes \r\n5,Five,,n5\r\n");
    QStringList mapStrings{"stale"};
    io.LoadMapFromFile(mapStrings, path);
    EXPECT_TRUE(mapStrings.isEmpty());
    EXPECT_TRUE(io.MapFromFile());
    EXPECT_EQ(io.ImportMap(), (QStringList{"Ident=0", "Name=1", "Notes=3"}));
    io.ImportData(nullptr, contacts, itAppend, path);
    const QList<QStringList> rows = rowsOf(contacts);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4], (QStringList{"Five", "n5", "5", ""}));

    TTextDataIO fresh;
    fresh.LoadMapFromFile(mapStrings, homeDir() + "/absent.csv");
    EXPECT_TRUE(fresh.ImportMap().isEmpty());
    EXPECT_FALSE(fresh.MapFromFile());
}

} // namespace
