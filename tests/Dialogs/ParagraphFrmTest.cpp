// The paragraph dialog: a paragraph's settings read from and written to its format, and the
// dialog run over a selection of paragraphs, changing them in one undo step or not at all.
#include "Dialogs/ParagraphFrm.h"

#include "platform/os/DialogService.h"
#include "platform/richtext/RichTextDocument.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

TEST(ParagraphFrm, SettingsSurviveTheFormatAndTheStoredText) {
    std::vector<TParagraphSettings> cases(6);
    cases[0] = {};
    cases[1] = {1.5, 0.5, -0.75, 6, 12, TLineSpacing::OneAndHalf, 0, Qt::AlignHCenter, {}};
    cases[2] = {0, 0, 1, 0, 0, TLineSpacing::Double, 0, Qt::AlignRight, {{2.5, TTabKind::Right}}};
    cases[3] = {0,
                2,
                0,
                0,
                0,
                TLineSpacing::Multiple,
                120,
                Qt::AlignJustify,
                {{1, TTabKind::Left}, {3, TTabKind::Center}, {5.25, TTabKind::Decimal}}};
    cases[4] = {0, 0, 0, 3, 0, TLineSpacing::Exactly, 14, Qt::AlignLeft, {}};
    cases[5] = {0, 0, 0, 0, 0, TLineSpacing::AtLeast, 20, Qt::AlignLeft, {}};
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(TParagraphSettings::Of(cases[i].Format()), cases[i]) << i;
        TRichTextDocument doc;
        doc.setPlainText("one\ttwo");
        QTextCursor c(&doc);
        ApplyParagraphSettings(c, cases[i]);
        TRichTextDocument back;
        back.SetAsString(doc.AsString());
        EXPECT_EQ(TParagraphSettings::Of(back.begin().blockFormat()), cases[i]) << i;
    }
}

TEST(ParagraphFrm, OkChangesTheSelectedParagraphsInOneStepAndCancelNothing) {
    TRichTextDocument doc;
    doc.setPlainText("first\nsecond\nthird");
    QTextCursor c(&doc);
    c.setPosition(2);
    c.setPosition(8, QTextCursor::KeepAnchor); // into "second"
    DialogRecorder dialogs;
    dialogs.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TParagraphFrm&>(d);
        EXPECT_EQ(f.LeftEdit->value(), 0);
        f.LeftEdit->setValue(2);
        f.AlignmentCombo->setCurrentIndex(1);
        f.SpacingCombo->setCurrentIndex(4); // Exactly
        EXPECT_TRUE(f.SpacingValueEdit->isEnabled());
        f.SpacingValueEdit->setValue(18);
        for (double at : {4.0, 1.0, 4.0}) { // the second 4 cm stop replaces the first
            f.TabPositionEdit->setValue(at);
            f.TabKindCombo->setCurrentIndex(at > 2 ? 2 : 0);
            f.SetTabBtn->Click();
        }
        EXPECT_EQ(f.TabList->count(), 2);
        EXPECT_EQ(f.TabList->item(0)->text(), "1.00 cm  Left");
        return mrOk;
    });
    ASSERT_TRUE(ParagraphDialogExecute(c, nullptr));
    const TParagraphSettings wanted{2,
                                    0,
                                    0,
                                    0,
                                    0,
                                    TLineSpacing::Exactly,
                                    18,
                                    Qt::AlignHCenter,
                                    {{1, TTabKind::Left}, {4, TTabKind::Right}}};
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(0).blockFormat()), wanted);
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(1).blockFormat()), wanted);
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(2).blockFormat()), TParagraphSettings{});
    doc.undo();
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(0).blockFormat()), TParagraphSettings{});
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(1).blockFormat()), TParagraphSettings{});

    dialogs.AnswerModal([](QDialog& d) {
        static_cast<TParagraphFrm&>(d).LeftEdit->setValue(5);
        return mrCancel;
    });
    EXPECT_FALSE(ParagraphDialogExecute(c, nullptr));
    EXPECT_EQ(TParagraphSettings::Of(doc.findBlockByNumber(0).blockFormat()), TParagraphSettings{});
    EXPECT_EQ(dialogs.Requests().back().caption, "Paragraph");
}

} // namespace
