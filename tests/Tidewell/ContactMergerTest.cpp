// The importer's merge against the real engine: a CSV file loaded by the CSV engine into a
// memory table, merged into table Contact of a scratch installation. New contacts, updates,
// the key rule, the notes lines, the importer ini's sections, failing rows and blocks.
#include "Tidewell/ContactMerger.h"

#include "tests/support/RecordEditorProcess.h"
#include "tests/support/ScratchDatabase.h"
#include "tests/support/TestSupport.h"

#include "Library/TextDataIO.h"
#include "platform/db/MemTable.h"
#include "platform/os/DialogService.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// The contact database as another program reaches it: a session of its own on the same engine.
struct OtherProgram {
    explicit OtherProgram(ScratchDatabase& db) {
        Session.SetServerEngine(db.Session().ServerEngine());
        Database.SetSession(&Session);
        Database.SetAliasName("rlContact");
        Database.Open();
    }
    TnxSession Session;
    TnxDatabase Database;
};

class Merge : public ::testing::Test {
protected:
    void SetUp() override {
        db.Exec("DELETE FROM Contact");
        source.SetName("nxMemTable1");
        source.SetDatabase(&db.Database());
        contacts->Open();
    }

    /// Stores contacts: each a list of "FIELD=value" settings.
    void addContacts(const QList<QStringList>& rows) {
        for (const QStringList& settings : rows) {
            contacts->Append();
            for (const QString& setting : settings)
                contacts->FieldByName(setting.section('=', 0, 0))->SetAsString(setting.section('=', 1));
            contacts->Post();
        }
    }

    /// Loads CSV text into the memory table as the importer does and builds the field map.
    void load(const QByteArray& csv) {
        const QString path = homeDir() + "/import.csv";
        writeFile(path, csv);
        TTextDataIO io;
        ASSERT_TRUE(io.ImportUnknownData(nullptr, &source, "F", path));
        merger.BuildFieldMap(&source);
    }

    TImportCounts import() {
        EXPECT_TRUE(merger.ValidateKeys(contacts->FieldNames()))
            << merger.ErrorList().join('\n').toStdString();
        return merger.Import(&source, contacts.get(), util.get());
    }

    /// One text per contact in table order: the named fields' values joined by "|".
    QStringList contactTexts(const QString& fields) {
        auto query = db.Query("SELECT " + fields + " FROM Contact ORDER BY SeqNo");
        query->Open();
        QStringList texts;
        for (int guard = 0; !query->Eof() && guard < 100000; ++guard) {
            QStringList values;
            for (int i = 0; i < query->FieldCount(); ++i)
                values << (query->Fields(i)->IsNull() ? "<null>" : query->Fields(i)->AsString());
            texts << values.join('|');
            query->Next();
        }
        return texts;
    }

    ScratchDatabase db{"rlContact"};
    std::unique_ptr<TnxTable> contacts = db.Table("Contact");
    std::unique_ptr<TnxQuery> util = db.Query("SELECT 1");
    TnxMemTable source;
    TContactMerger merger;
    DialogRecorder dialogs;
};

TEST_F(Merge, NewContactsTakeIdentsInFileOrderTheHeaderLinesNotesLinesAndDefaults) {
    merger.SetSpecification("; contacts met at the boat show\r\n"
                            "[Keys]\r\nEmail = EMAIL\r\n"
                            "[Mappings]\r\nTown=CITY\r\nStand=\r\n"
                            "[Defaults]\r\nCOUNTRY=Australia\r\nSTATE=NSW\r\n"
                            "[Header]\r\nImported from the boat show list\r\nList=2026\r\n");
    load("Email,Firstname,Surname,Town,Interest,Stand\r\n"
         "ann.lee@harbour.example,Ann,Lee,Manly,Sea kayaks,B12\r\n"
         "raj.patel@harbour.example,Raj,Patel,Perth,Moorings,\r\n"
         "tom.ng@harbour.example,Tom,Ng,Darwin,\"Sails, ropes\",C3\r\n");
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Added, 3);
    EXPECT_EQ(counts.Updated, 0);
    EXPECT_EQ(contactTexts("Ident, FIRSTNAME, CITY, COUNTRY, STATE, USER_TAG"),
              QStringList({"1|Ann|Manly|Australia|NSW|True", "2|Raj|Perth|Australia|NSW|True",
                           "3|Tom|Darwin|Australia|NSW|True"}));
    EXPECT_EQ(
        contactTexts("NOTES"),
        QStringList(
            {"Imported from the boat show list\r\nList=2026\r\nInterest=\"Sea kayaks\"\r\nStand=B12\r\n",
             "Imported from the boat show list\r\nList=2026\r\nInterest=Moorings\r\nStand=\r\n",
             "Imported from the boat show list\r\nList=2026\r\nInterest=\"Sails, ropes\"\r\n"
             "Stand=C3\r\n"}));

    // The same file again finds every contact: nothing is added, no notes line repeats.
    const QStringList before = contactTexts("Ident, FIRSTNAME, CITY, NOTES");
    const TImportCounts again = import();
    EXPECT_EQ(again.Updated, 3);
    EXPECT_EQ(again.Added, 0);
    EXPECT_EQ(contactTexts("Ident, FIRSTNAME, CITY, NOTES"), before);
    EXPECT_EQ(TContactMerger::SummaryText(again),
              "Import summary:\r\n\r\n3 existing records updated\r\n"
              "0 new records added\r\n0 records ignored due to missing key data");
}

TEST_F(Merge, KeyValueIsFoundOnlyAsAWholeTokenOfTheContactsField) {
    struct Case {
        const char* name;
        QString key;
        QStringList phones; // the contacts' PHONE values, in table order
        int updated;        // index of the contact updated; -1: a new contact is added
    };
    const QList<Case> cases = {
        {"SevenIsNotSeventeenOrSeventy", "7", {"17", "70", "7"}, 2},
        {"LeadingZerosOfTheKeyAreStripped", "007", {"17", "07"}, 1},
        {"ZerosLeadingTheFieldsTokenBelongToTheBoundary", "7", {"1007", "007"}, 1},
        {"KeyInsideAFormattedPhoneNumber", "9555 1234", {"95551234", "(02) 9555 1234"}, 1},
        {"PartOfATokenIsNoMatch", "555", {"(02) 9555 1234"}, -1},
        {"LastTokenOfTheKeyMustEndToo", "9555 1234", {"(02) 9555 12345", "9555 1234 ext 2"}, 1},
        {"FirstTokenOfTheKeyMustStartToo", "55 1234", {"9555 1234", "(07) 55 1234"}, 1},
        {"ZerosOnlyMatchNothing", "000", {"0", "000"}, -1},
        {"LetterCaseIgnored", "ab-12", {"x", "Office AB-12"}, 1},
        {"FirstInTableOrderWins", "42", {"42 home", "42 work"}, 0},
        {"KeyWithoutLetterOrDigit", "--", {"a--b", "a -- b"}, 1},
        {"QuotesAndPercentSignsAreText", "o'brien%_1", {"obrien 1", "Ref O'BRIEN%_1"}, 1},
    };
    merger.SetSpecification("[Keys]\nPhone=PHONE\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts->Close();
        db.Exec("DELETE FROM Contact");
        contacts->Open();
        QList<QStringList> rows;
        for (const QString& phone : c.phones)
            rows << QStringList{"PHONE=" + phone, "SURNAME=Before"};
        addContacts(rows);
        load(("Phone,Surname\r\n\"" + c.key + "\",After\r\n").toUtf8());
        const TImportCounts counts = import();
        // The key column writes PHONE too, unless its value is a single character.
        const QString written = c.key.size() > 1 ? c.key : QString();
        QStringList expected;
        for (int i = 0; i < c.phones.size(); ++i)
            expected << (i == c.updated ? (written.isEmpty() ? c.phones[i] : written) + "|After"
                                        : c.phones[i] + "|Before");
        if (c.updated < 0)
            expected << (written.isEmpty() ? "<null>" : written) + "|After";
        EXPECT_EQ(contactTexts("PHONE, SURNAME"), expected);
        EXPECT_EQ(counts.Updated + counts.Added, 1);
    }
}

TEST_F(Merge, BlankKeysOneCharacterValuesEmptyNotesValuesAndSortedNotes) {
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n[Options]\nSort Compound Field=1\n"
                            "[Header]\nzeta line\nAlpha=first\n");
    addContacts({{"EMAIL=kim@dune.example", "SURNAME=Kim", "NOTES=Colour=blue\r\nbeta line\r\n"}});
    load("Email,Surname,Colour,Size\r\n"
         "kim@dune.example,K,,XL\r\n"
         "   ,Nobody,red,S\r\n"
         ",Nobody,red,S\r\n"
         "lou@dune.example,Lou,green,M\r\n");
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Updated, 1);
    EXPECT_EQ(counts.Added, 1);
    EXPECT_EQ(counts.Ignored, 2);
    // "K" is one character: the surname stays. An empty value keeps the existing line; lines
    // are sorted without regard to letter case, header lines included.
    EXPECT_EQ(contactTexts("EMAIL, SURNAME, NOTES"),
              QStringList({"kim@dune.example|Kim|beta line\r\nColour=blue\r\nSize=XL\r\n",
                           "lou@dune.example|Lou|Alpha=first\r\nColour=green\r\nSize=M\r\nzeta line\r\n"}));
}

TEST_F(Merge, SeqNoAndInternalTagAreNeverWrittenAndEmptyNotesStayNull) {
    merger.SetSpecification(
        "[Keys]\nEmail=EMAIL\n[Defaults]\nSeqNo=900\nInternal_Tag=5\nCOMPANY=Dune Surf\n");
    load("Email,SeqNo,Internal_Tag,Surname\r\nmo@dune.example,777,9,Mo\r\n");
    import();
    EXPECT_EQ(contactTexts("Internal_Tag, COMPANY, NOTES"), QStringList({"<null>|Dune Surf|<null>"}));
    const QStringList seqNo = contactTexts("SeqNo");
    ASSERT_EQ(seqNo.size(), 1);
    EXPECT_NE(seqNo[0], "777");
    EXPECT_NE(seqNo[0], "900");
}

TEST_F(Merge, RowsWithTheSameKeyUpdateTheContactAddedForTheFirst) {
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    addContacts({{"EMAIL=old@dune.example", "Ident=41"}});
    load("Email,City\r\nnew@dune.example,Broome\r\nNEW@dune.example,Albany\r\nx@dune.example,Exmouth\r\n");
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Added, 2);
    EXPECT_EQ(counts.Updated, 1);
    EXPECT_EQ(contactTexts("Ident, EMAIL, CITY"),
              QStringList(
                  {"41|old@dune.example|<null>", "42|NEW@dune.example|Albany", "43|x@dune.example|Exmouth"}));
}

TEST_F(Merge, AFailingRowIsCancelledAndTheRowsBeforeItStayWritten) {
    struct Case {
        const char* name;
        int failingRow; // data row whose Manual value a boolean refuses
        bool failingRowIsNew;
    };
    // Over a block boundary too: the rows of earlier blocks and of the open block stay.
    for (const Case c : {Case{"UpdatedContact", 2, false}, Case{"NewContact", 3, true},
                         Case{"AfterSeveralBlocks", TContactMerger::BlockRows * 2 + 5, true}}) {
        SCOPED_TRACE(c.name);
        contacts->Close();
        db.Exec("DELETE FROM Contact");
        contacts->Open();
        addContacts({{"EMAIL=row2@dune.example", "SURNAME=Unchanged", "Ident=1"}});
        merger.SetSpecification("[Keys]\nEmail=EMAIL\n[Mappings]\nManual=MANUAL_POSTAL_ADDRESS\n");
        QByteArray csv = "Email,Surname,Manual\r\n";
        const int rows = std::max(c.failingRow + 1, 4);
        for (int row = 1; row <= rows; ++row)
            csv += "row" + QByteArray::number(row) + "@dune.example,Written," +
                   (row == c.failingRow ? "perhaps" : "False") + "\r\n";
        load(csv);
        try {
            import();
            ADD_FAILURE() << "the import did not stop";
        } catch (const EImportStopped& stop) {
            EXPECT_EQ(stop.DataRow(), c.failingRow);
            EXPECT_EQ(stop.Counts().Added + stop.Counts().Updated, c.failingRow - 1);
            EXPECT_TRUE(TContactMerger::StoppedText(stop).startsWith(
                QString("The import stopped at data row %1: ").arg(c.failingRow)));
        }
        EXPECT_EQ(contacts->State(), dsBrowse);
        EXPECT_FALSE(db.Database().InTransaction());
        const QStringList written = contactTexts("EMAIL, SURNAME");
        ASSERT_EQ(written.size(), c.failingRow - (c.failingRowIsNew ? 1 : 0));
        EXPECT_EQ(written[0],
                  c.failingRow == 2 ? "row2@dune.example|Unchanged" : "row2@dune.example|Written");
        EXPECT_FALSE(written.join('\n').contains(QString("row%1@").arg(c.failingRow + 1)));
        if (c.failingRowIsNew) {
            EXPECT_FALSE(written.join('\n').contains(QString("row%1@").arg(c.failingRow)));
        }
    }
}

TEST_F(Merge, AContactLockedByAnotherSessionStopsTheBlockThereAndTheRowsBeforeItStayWritten) {
    // The lock is seen only when the block is written: the block is then written again row by
    // row up to the locked contact.
    for (const int failingRow : {6, TContactMerger::BlockRows + 9}) {
        SCOPED_TRACE(failingRow);
        contacts->Close();
        db.Exec("DELETE FROM Contact");
        contacts->Open();
        addContacts({{"EMAIL=kept@dune.example", "SURNAME=Unchanged"}});
        OtherProgram otherProgram(db);
        TnxTable other;
        other.SetDatabase(&otherProgram.Database);
        other.SetTableName("Contact");
        other.Open();
        other.Edit(); // the user of another program edits the contact

        merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
        QByteArray csv = "Email,Surname\r\n";
        for (int row = 1; row <= failingRow + 5; ++row)
            csv += (row == failingRow ? QByteArray("kept") : "row" + QByteArray::number(row)) +
                   "@dune.example,Written\r\n";
        load(csv);
        try {
            import();
            ADD_FAILURE() << "the import did not stop";
        } catch (const EImportStopped& stop) {
            EXPECT_EQ(stop.DataRow(), failingRow);
            EXPECT_EQ(stop.Counts().Added, failingRow - 1);
            EXPECT_EQ(stop.Counts().Updated, 0);
            EXPECT_TRUE(stop.Reason().contains("locked")) << stop.Reason().toStdString();
        }
        other.Cancel();
        EXPECT_FALSE(db.Database().InTransaction());
        const QStringList written = contactTexts("EMAIL, SURNAME");
        ASSERT_EQ(written.size(), failingRow);
        EXPECT_EQ(written[0], "kept@dune.example|Unchanged");
        EXPECT_EQ(written.last(), QString("row%1@dune.example|Written").arg(failingRow - 1));
        // The contact table shows what was written, ready for another import.
        EXPECT_EQ(contacts->State(), dsBrowse);
        EXPECT_EQ(contacts->RecordCount(), written.size());
    }
}

TEST_F(Merge, AContactRosterlyEditsOnTheSameMachineIsNotWrittenOverAndBothChangesCount) {
    // Rosterly, another process on the same data folder, has the contact in edit with NOTES
    // typed: the merge stops at that contact; once Rosterly saved, the merge goes on over it.
    addContacts({{"EMAIL=ines@dune.example", "SURNAME=Duarte", "NOTES=Visited=March"}});
    const qint64 seqNo = contacts->FieldByName("SeqNo")->AsInteger();
    RecordEditorProcess rosterly(db.Folder(), seqNo, "Visited=March\r\nCall back=Friday");
    ASSERT_TRUE(rosterly.StartEditing()) << rosterly.Output().toStdString();
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    load("Email,Surname\r\nines@dune.example,Duarte-Silva\r\n");
    try {
        import();
        ADD_FAILURE() << "the import did not stop";
    } catch (const EImportStopped& stop) {
        EXPECT_EQ(stop.DataRow(), 1);
        EXPECT_EQ(stop.Reason(), "The record is locked by another session.");
    }
    EXPECT_EQ(contactTexts("SURNAME, NOTES"), QStringList{"Duarte|Visited=March"});

    EXPECT_EQ(rosterly.Post(), "posted");
    contacts->Refresh();
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Updated, 1);
    EXPECT_EQ(contactTexts("SURNAME, NOTES"),
              QStringList{"Duarte-Silva|Visited=March\r\nCall back=Friday\r\n"});
}

TEST_F(Merge, AChangeAnotherSessionCommitsDuringTheImportIsNotWrittenOver) {
    // The contacts are read when the import starts; a block that starts after another session
    // changed one works on the contact as it is then, so the notes keep that session's line.
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    addContacts({{"EMAIL=kim@dune.example", "NOTES=Birthday=May"}});
    QByteArray csv = "Email,Tel\r\n";
    const int firstBlock = TContactMerger::BlockRows;
    for (int row = 1; row <= firstBlock; ++row)
        csv += "row" + QByteArray::number(row) + "@dune.example,\r\n";
    csv += "kim@dune.example,9000 1111\r\n";
    load(csv);

    OtherProgram otherProgram(db);
    TnxQuery other;
    other.SetDatabase(&otherProgram.Database);
    other.SetSQL({"UPDATE Contact SET NOTES = 'Birthday=May' || char(13, 10) || 'Desk=12' "
                  "WHERE EMAIL = 'kim@dune.example'"});
    int calls = 0;
    ASSERT_TRUE(merger.ValidateKeys(contacts->FieldNames()));
    // The first block is written when its last row is added; the other program changes the
    // contact before the next row starts the second block.
    const TImportCounts counts = merger.Import(&source, contacts.get(), util.get(), [&] {
        if (++calls == firstBlock + 1)
            other.ExecSQL();
    });
    EXPECT_EQ(counts.Added, firstBlock);
    EXPECT_EQ(counts.Updated, 1);
    auto kim = db.Query("SELECT NOTES FROM Contact WHERE EMAIL = 'kim@dune.example'");
    kim->Open();
    const QStringList notes = kim->Fields(0)->AsString().split("\r\n");
    EXPECT_TRUE(notes.contains("Desk=12")) << notes.join('|').toStdString();
    EXPECT_TRUE(notes.contains("Birthday=May")) << notes.join('|').toStdString();
    EXPECT_TRUE(notes.contains("Tel=\"9000 1111\"")) << notes.join('|').toStdString();
}

TEST_F(Merge, AChangeAnotherSessionCommitsBeforeTheFirstBlockIsNotWrittenOver) {
    // Between the read of the contacts at the start and the first block another session
    // changes the contact the first row updates: the block reads the contacts again.
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    addContacts({{"EMAIL=kim@dune.example", "NOTES=Birthday=May"}});
    load("Email,Tel\r\nkim@dune.example,9000 1111\r\nlee@dune.example,9000 2222\r\n");
    OtherProgram otherProgram(db);
    TnxQuery other;
    other.SetDatabase(&otherProgram.Database);
    other.SetSQL({"UPDATE Contact SET NOTES = 'Birthday=May' || char(13, 10) || 'Desk=12' "
                  "WHERE EMAIL = 'kim@dune.example'"});
    int calls = 0;
    ASSERT_TRUE(merger.ValidateKeys(contacts->FieldNames()));
    const TImportCounts counts = merger.Import(&source, contacts.get(), util.get(), [&] {
        if (++calls == 1)
            other.ExecSQL();
    });
    EXPECT_EQ(counts.Added, 1);
    EXPECT_EQ(counts.Updated, 1);
    auto kim = db.Query("SELECT NOTES FROM Contact WHERE EMAIL = 'kim@dune.example'");
    kim->Open();
    const QStringList notes = kim->Fields(0)->AsString().split("\r\n");
    EXPECT_TRUE(notes.contains("Desk=12")) << notes.join('|').toStdString();
    EXPECT_TRUE(notes.contains("Tel=\"9000 1111\"")) << notes.join('|').toStdString();
}

TEST_F(Merge, TheFirstContactInTableOrderIsUpdatedAlsoForContactsAddedInTheSameBlock) {
    // The key column Tel names no field (it becomes a notes line), so the phones stay as they
    // are unless the Phone column gives one.
    merger.SetSpecification("[Keys]\nTel=PHONE\n");
    addContacts({{"PHONE=9000 1111 ext 2", "SURNAME=First"}, {"PHONE=9000 1111", "SURNAME=Second"}});
    load("Tel,Phone,Surname,City\r\n"
         "1111,,Ames,Broome\r\n"                // both contacts hold 1111: the first in table order
         "9000 1111,,Bell,Albany\r\n"           // again the first, not the exact one
         "7777 0001,7777 0001,Cole,Exmouth\r\n" // new
         "0001,,Dunn,Dubbo\r\n"                 // the contact added just before
         "ext,,Eyre,Hobart\r\n");               // the first again, by another token of its field
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Updated, 4);
    EXPECT_EQ(counts.Added, 1);
    EXPECT_EQ(
        contactTexts("PHONE, SURNAME, CITY"),
        QStringList({"9000 1111 ext 2|Eyre|Hobart", "9000 1111|Second|<null>", "7777 0001|Dunn|Dubbo"}));
}

TEST_F(Merge, AValueChangedBackWithinOneImportIsWrittenBack) {
    // Only changed fields are written: "changed" is measured against what the import wrote
    // before, not against the table as it was read.
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    addContacts({{"EMAIL=kim@dune.example", "SURNAME=Old", "CITY=Perth"}});
    load("Email,Surname,City\r\n"
         "kim@dune.example,New,Perth\r\n"
         "new@dune.example,Fresh,Broome\r\n"
         "kim@dune.example,Old,Perth\r\n"
         "new@dune.example,Fresh,Albany\r\n"
         "new@dune.example,Fresh,Broome\r\n");
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Updated, 4);
    EXPECT_EQ(counts.Added, 1);
    EXPECT_EQ(contactTexts("EMAIL, SURNAME, CITY"),
              QStringList({"kim@dune.example|Old|Perth", "new@dune.example|Fresh|Broome"}));
}

TEST_F(Merge, NewContactsTakeTheHighestIdentPlusOneAcrossBlocks) {
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    addContacts({{"EMAIL=a@dune.example", "Ident=5"},
                 {"EMAIL=b@dune.example", "Ident=100"},
                 {"EMAIL=c@dune.example", "Ident=7"}});
    // An Ident column raises the highest Ident of an updated contact; the new contacts after it
    // go on from there, over a block boundary too.
    QByteArray csv = "Email,Ident\r\nnew0@dune.example,\r\nc@dune.example,500\r\n";
    const int added = TContactMerger::BlockRows + 3;
    for (int i = 1; i < added; ++i)
        csv += "new" + QByteArray::number(i) + "@dune.example,\r\n";
    load(csv);
    const TImportCounts counts = import();
    EXPECT_EQ(counts.Added, added);
    EXPECT_EQ(counts.Updated, 1);
    const QStringList idents = contactTexts("Ident");
    ASSERT_EQ(idents.size(), 3 + added);
    EXPECT_EQ(idents.mid(0, 4), QStringList({"5", "100", "500", "101"}));
    for (int i = 1; i < added; ++i)
        ASSERT_EQ(idents[3 + i], QString::number(500 + i)) << "new contact " << i;
}

TEST_F(Merge, TheSameFileAgainOverMoreContactsThanOneFetchUpdatesEveryOne) {
    // Every contact is found, the last ones of the table too, and the last row's change is
    // written.
    merger.SetSpecification("[Keys]\nEmail=EMAIL\n");
    const int rows = TnxTable::FetchBlockSize * 3 + 7;
    QByteArray csv = "Email,City\r\n";
    for (int row = 1; row <= rows; ++row)
        csv += "row" + QByteArray::number(row) + "@dune.example,Broome\r\n";
    load(csv);
    EXPECT_EQ(import().Added, rows);
    load(csv.replace(QByteArray::number(rows) + "@dune.example,Broome",
                     QByteArray::number(rows) + "@dune.example,Albany"));
    const TImportCounts again = import();
    EXPECT_EQ(again.Added, 0);
    EXPECT_EQ(again.Updated, rows);
    const QStringList cities = contactTexts("CITY");
    ASSERT_EQ(cities.size(), rows);
    EXPECT_EQ(cities.last(), "Albany");
    EXPECT_EQ(cities.count("Broome"), rows - 1);
}

TEST_F(Merge, InvalidKeysAreReportedLineByLineAndNothingIsWritten) {
    struct Case {
        const char* name;
        QString keys;
        QStringList errors;
    };
    const QList<Case> cases = {
        {"NoKeysSection", "[Mappings]\nA=B\n", {}},
        {"UnknownSourceAndTarget",
         "[Keys]\nPostcode=POST\n",
         {"Postcode=POST", "[Postcode] is not a valid SOURCE field name.",
          "[POST] is not a valid TARGET fieldname."}},
        {"PartOfAFieldNameIsNotAField",
         "[Keys]\nEmail=MAIL\n",
         {"Email=MAIL", "[MAIL] is not a valid TARGET fieldname."}},
        {"LineWithoutEquals",
         "[Keys]\nEmail\n",
         {"Email", "[] is not a valid SOURCE field name.", "[] is not a valid TARGET fieldname."}},
    };
    load("Email,Surname\r\nsam@dune.example,Sam\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        merger.SetSpecification(c.keys);
        EXPECT_FALSE(merger.ValidateKeys(contacts->FieldNames()));
        EXPECT_EQ(merger.ErrorList(), c.errors);
    }
    merger.SetSpecification("[Keys]\nEmail=email\n");
    EXPECT_TRUE(merger.ValidateKeys(contacts->FieldNames()));
    merger.SetSpecification("[Keys]\nEmail=MAIL\n");
    merger.ValidateKeys(contacts->FieldNames());
    EXPECT_EQ(
        merger.KeyErrorMessage("/home/sam/Corvane Importer.Ini", "Specification"),
        "Email=MAIL\r\n[MAIL] is not a valid TARGET fieldname.\r\n\r\rEdit the [Keys] section of the file> "
        "\r/home/sam/Corvane Importer.Ini\r\r***Press the SPECIFICATION button to modify this file***");
    EXPECT_TRUE(contactTexts("EMAIL").isEmpty());
}

TEST(MergeText, QuoteIfNeededAndStripLeadingZeros) {
    EXPECT_EQ(TContactMerger::QuoteIfNeeded(""), "\"\"");
    EXPECT_EQ(TContactMerger::QuoteIfNeeded("New York"), "\"New York\"");
    EXPECT_EQ(TContactMerger::QuoteIfNeeded("a,b"), "\"a,b\"");
    EXPECT_EQ(TContactMerger::QuoteIfNeeded("say \"hi\""), "\"say \"hi\"\"");
    EXPECT_EQ(TContactMerger::QuoteIfNeeded("Perth"), "Perth");
    EXPECT_EQ(TContactMerger::StripLeadingZeros("  007 5 "), "7 5");
    EXPECT_EQ(TContactMerger::StripLeadingZeros("000"), "");
    EXPECT_EQ(TContactMerger::StripLeadingZeros("70"), "70");
}

TEST(MergeSpecification, SectionsNamedTwiceAreJoinedAndLinesKeptInOrder) {
    TContactMerger merger;
    merger.SetSpecification("junk before any section\n[keys]\nEmail = EMAIL\n[Header]\nFirst line\n"
                            "Source = show\n[KEYS]\nPhone=PHONE\n[Header]\nFirst line\n");
    EXPECT_EQ(merger.Keys().Texts(), QStringList({"Email=EMAIL", "Phone=PHONE"}));
    EXPECT_EQ(merger.HeaderLines(), QStringList({"First line", "Source=show", "First line"}));
    EXPECT_FALSE(merger.SortCompoundField());
    merger.SetSpecification("[Options]\nSort Compound Field=yes\n");
    EXPECT_FALSE(merger.SortCompoundField());
    merger.SetSpecification("[options]\nsort compound field = 2\n");
    EXPECT_TRUE(merger.SortCompoundField());
}

TEST(MergeSpecification, FieldMapCapitalisesHeadersAndAppliesMappings) {
    TContactMerger merger;
    merger.SetSpecification("[Mappings]\nTown=CITY\nZip=\n");
    merger.BuildFieldMap(QStringList{"TOWN", "zip", "e=mail", "", "Town"});
    EXPECT_EQ(merger.SourceFields().Texts(), QStringList({"Town=1", "Zip=2", "E=mail=3", "=4", "Town=5"}));
    EXPECT_EQ(merger.ColumnMap().Texts(), QStringList({"CITY=1", "Zip=2", "E=mail=3", "=4", "CITY=5"}));
    EXPECT_EQ(merger.FieldListLines(), QStringList({"Town=", "Zip=", "E=mail=", "=", "Town="}));
}

} // namespace
