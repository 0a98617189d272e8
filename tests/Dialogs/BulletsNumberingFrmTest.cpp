// The bullets and numbering dialog: list kinds and levels given to paragraphs and read back,
// taken away again, stepped with Prior and Next Level, and kept through the stored text.
#include "Dialogs/BulletsNumberingFrm.h"

#include "platform/os/DialogService.h"
#include "platform/richtext/RichTextDocument.h"

#include <QListWidget>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <gtest/gtest.h>

namespace {

QTextCursor selectAll(QTextDocument& doc) {
    QTextCursor c(&doc);
    c.select(QTextCursor::Document);
    return c;
}

// Each list kind after the value 0, up to UpperRoman, is tried at levels 1 and 3 on a
// two-paragraph document, then stored and read back.
TEST(BulletsNumberingFrm, EveryKindAndLevelIsKeptThroughTheStoredText) {
    for (int kind = 1; kind <= int(TListKind::UpperRoman); ++kind)
        for (int level : {1, 3}) {
            TRichTextDocument doc;
            doc.setPlainText("one\ntwo");
            QTextCursor c = selectAll(doc);
            const TListSettings wanted{TListKind(kind), level};
            ApplyListSettings(c, wanted);
            TRichTextDocument back;
            // A fresh document is built from the stored text alone, so the checks below see only
            // what survived that round trip.
            back.SetAsString(doc.AsString());
            for (int block : {0, 1}) {
                QTextCursor at(back.findBlockByNumber(block));
                EXPECT_EQ(TListSettings::Of(at), wanted) << kind << " " << level;
            }
            // Both paragraphs must share one QTextList; two separate lists would each start
            // counting from 1.
            EXPECT_EQ(back.findBlockByNumber(0).textList(), back.findBlockByNumber(1).textList())
                << "one list: numbered on";
        }
}

// The number or letter each paragraph shows, "-" outside a list.
QStringList numbers(QTextDocument& doc) {
    QStringList shown;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        shown << (b.textList() ? b.textList()->itemText(b) : QStringLiteral("-"));
    return shown;
}

TEST(BulletsNumberingFrm, NumberingRunsOnAcrossParagraphsNumberedOneByOneAndThroughALevelStep) {
    TRichTextDocument doc;
    doc.setPlainText("Apples\nPears\nPlums\nFigs\nNotes");
    const auto number = [&](int paragraph, TListSettings list) {
        QTextCursor c(doc.findBlockByNumber(paragraph));
        ApplyListSettings(c, list);
    };
    const auto step = [&](int paragraph, int by) {
        QTextCursor c(doc.findBlockByNumber(paragraph));
        ChangeListLevel(c, by);
    };
    // Paragraphs are numbered one cursor at a time, so joining the list next to them is up to
    // ApplyListSettings, not a single selection.
    number(0, {TListKind::Numbers, 1});
    number(1, {TListKind::Numbers, 1});
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "2.", "-", "-", "-"}));
    number(3, {TListKind::Numbers, 1});
    // Figs is separated from the list by the plain Plums paragraph, so it starts its own list at
    // "1.".
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "2.", "-", "1.", "-"})) << "not next to the list";
    number(2, {TListKind::Numbers, 1});
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "2.", "3.", "4.", "-"})) << "the gap closed";
    // Stepping Pears to level 2 gives it a nested list of its own starting at "1.", and the outer
    // list renumbers Plums and Figs to 2 and 3.
    step(1, 1);
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "1.", "2.", "3.", "-"}));
    step(1, -1);
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "2.", "3.", "4.", "-"})) << "back in its place";
    // Another kind, or a deeper level under a new outer item, starts afresh.
    number(4, {TListKind::UpperLetters, 1});
    EXPECT_EQ(numbers(doc).back(), "A.");
    // Traced: Plums becomes "a." at level 2 under Pears, Figs stays the third outer item "3.", and
    // Notes at level 2 sits under Figs, a new outer item, so it restarts at "a." rather than "b.".
    number(2, {TListKind::LowerLetters, 2});
    number(3, {TListKind::Numbers, 1});
    number(4, {TListKind::LowerLetters, 2});
    EXPECT_EQ(numbers(doc), (QStringList{"1.", "2.", "a.", "3.", "a."}));
}

TEST(BulletsNumberingFrm, NoneAndTheLevelStepsGiveBackWhatWasThere) {
    TRichTextDocument doc;
    doc.setPlainText("one\ntwo");
    QTextCursor c = selectAll(doc);
    // With no list, a level step changes the block indent instead.
    ChangeListLevel(c, 1); // not a list: the paragraphs are indented
    EXPECT_EQ(doc.begin().blockFormat().indent(), 1);
    ChangeListLevel(c, -1);
    ChangeListLevel(c, -1);
    EXPECT_EQ(doc.begin().blockFormat().indent(), 0) << "never below 0";

    ApplyListSettings(c, {TListKind::Numbers, 1});
    ChangeListLevel(c, 1);
    EXPECT_EQ(TListSettings::Of(QTextCursor(doc.begin())), (TListSettings{TListKind::Numbers, 2}));
    // Twelve more steps would pass any small limit, so the level must stop at kMaxListLevel rather
    // than keep growing.
    for (int i = 0; i < 12; ++i)
        ChangeListLevel(c, 1);
    EXPECT_EQ(TListSettings::Of(QTextCursor(doc.begin())).Level, TListSettings::kMaxListLevel);

    // Choosing None removes the list from both paragraphs and leaves no indent behind.
    ApplyListSettings(c, {TListKind::None, 1});
    EXPECT_EQ(doc.begin().textList(), nullptr);
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    EXPECT_EQ(doc.begin().blockFormat().indent(), 0);
    // One undo brings the list back, so removing it must be a single edit block.
    doc.undo();
    EXPECT_NE(doc.begin().textList(), nullptr) << "one undo step";
}

TEST(BulletsNumberingFrm, DialogShowsTheListAtTheCaretAndAppliesOnOk) {
    TRichTextDocument doc;
    doc.setPlainText("one\ntwo");
    QTextCursor c = selectAll(doc);
    ApplyListSettings(c, {TListKind::Square, 2});
    // A cursor with no selection in the last paragraph, so the dialog reads from and applies to
    // that paragraph alone.
    QTextCursor caret(doc.lastBlock());
    DialogRecorder dialogs;
    // The callback stands in for the user: it gets the open dialog, changes its controls and
    // returns the modal result.
    dialogs.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TBulletsNumberingFrm&>(d);
        EXPECT_EQ(f.Settings(), (TListSettings{TListKind::Square, 2}));
        f.KindList->setCurrentRow(int(TListKind::UpperLetters));
        f.LevelEdit->setValue(4);
        return mrOk;
    });
    ASSERT_TRUE(BulletsAndNumberingDialogExecute(caret, nullptr));
    EXPECT_EQ(TListSettings::Of(QTextCursor(doc.lastBlock())), (TListSettings{TListKind::UpperLetters, 4}));
    EXPECT_EQ(TListSettings::Of(QTextCursor(doc.begin())), (TListSettings{TListKind::Square, 2}))
        << "only the caret's paragraph";
    // Row 0 is chosen but the answer is Cancel, so the execute call returns false and the list
    // must stay as it was.
    dialogs.AnswerModal([](QDialog& d) {
        static_cast<TBulletsNumberingFrm&>(d).KindList->setCurrentRow(0);
        return mrCancel;
    });
    EXPECT_FALSE(BulletsAndNumberingDialogExecute(caret, nullptr));
    EXPECT_NE(doc.lastBlock().textList(), nullptr);
}

} // namespace
