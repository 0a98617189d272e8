// The rulers: without a window, the scale's ticks at several zooms, which marker the mouse is
// over and what dropping each marker makes of the paragraph; then the rulers over a real paged
// editor offscreen: dragging the left indent moves the paragraph, a tab stop set with the mouse
// aligns a tabbed word and is dragged away again, and both scales read centimetres on the page
// at every zoom.
#include "platform/richtext/WPRuler.h"

#include "tests/support/TestSupport.h"
#include "platform/richtext/WPPageEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

double cm(double centimetres) {
    return TWPRulerScale::CentimetresToLayout(centimetres);
}

// An A4 page with margins of one inch (2.54 cm): a text area 15.92 cm wide.
const TRichTextPage kA4{11906, 16838, 1440, 1440, 1440, 1440, 720, 720};

TEST(WPRulerScale, TicksReadCentimetresFromTheMarginAtEveryZoom) {
    for (const double zoom : {0.2, 0.5, 1.0, 1.5, 3.0}) {
        SCOPED_TRACE(zoom);
        const TWPRulerScale scale(kA4.width, kA4.marginLeft, kA4.marginRight, 30, zoom);
        EXPECT_NEAR(scale.TextStart(), 30 + 96 * zoom, 1e-9);
        EXPECT_NEAR(scale.PageEnd() - scale.PageStart(), 11906 / 1440.0 * 96 * zoom, 1e-9);
        const std::vector<TWPRulerTick> ticks = scale.Ticks();
        ASSERT_GT(ticks.size(), 5u);
        int labelled = 0;
        for (size_t i = 0; i < ticks.size(); ++i) {
            const TWPRulerTick& t = ticks[i];
            EXPECT_NEAR(t.Pixel, scale.TextStart() + t.Centimetres * scale.PixelsPerCentimetre(), 1e-6);
            EXPECT_GE(t.Pixel, scale.PageStart() - 1e-6);
            EXPECT_LE(t.Pixel, scale.PageEnd() + 1e-6);
            if (i > 0) {
                EXPECT_GE(t.Pixel - ticks[i - 1].Pixel, 4 - 1e-9) << "ticks stay apart";
            }
            if (t.Labelled) {
                ++labelled;
                EXPECT_EQ(t.Level, 2);
                EXPECT_EQ(t.Centimetres, std::round(t.Centimetres)) << "numbers are whole centimetres";
            }
        }
        EXPECT_GE(labelled, 3);
        // The scale covers the page: into the left margin and up to the right edge.
        EXPECT_LT(ticks.front().Centimetres, 0);
        EXPECT_GT(ticks.back().Pixel, scale.PageEnd() - 5 * scale.PixelsPerCentimetre());
    }
    // Full size: quarters, halves and a number at every centimetre.
    const std::vector<TWPRulerTick> ticks = TWPRulerScale(kA4.width, 1440, 1440, 0, 1).Ticks();
    const auto at = [&](double centimetres) {
        return *std::find_if(ticks.begin(), ticks.end(), [&](const TWPRulerTick& t) {
            return std::abs(t.Centimetres - centimetres) < 1e-9;
        });
    };
    EXPECT_EQ(at(0.25).Level, 0);
    EXPECT_EQ(at(0.5).Level, 1);
    EXPECT_TRUE(at(1).Labelled);
    EXPECT_FALSE(at(0).Labelled);
    EXPECT_TRUE(at(-2).Labelled) << "the margin is measured too";
}

class RulerMarkers : public ::testing::Test {
protected:
    // Left indent 1 cm, first line 0.5 cm further in, no right indent, a left tab 2 cm from the
    // left indent.
    RulerMarkers() {
        paragraph.setLeftMargin(cm(1));
        paragraph.setTextIndent(cm(0.5));
        paragraph.setTabPositions({QTextOption::Tab(cm(2), QTextOption::LeftTab)});
    }
    double at(double centimetres) const { return scale.ToPixel(cm(centimetres)); }

    TWPRulerScale scale{kA4.width, kA4.marginLeft, kA4.marginRight, 40, 1.25};
    QTextBlockFormat paragraph;
};

TEST_F(RulerMarkers, HitTestingFindsEachMarkerInItsHalf) {
    const TWPRulerMarkers m(scale, paragraph);
    EXPECT_NEAR(m.FirstIndentPixel(), at(1.5), 1e-9);
    EXPECT_NEAR(m.LeftIndentPixel(), at(1), 1e-9);
    EXPECT_NEAR(m.RightIndentPixel(), scale.TextEnd(), 1e-9);
    EXPECT_NEAR(m.TabPixel(0), at(3), 1e-9) << "tab stops stand from the left indent";
    struct Case {
        double x, y;
        TWPRulerHit want;
    };
    const std::vector<Case> cases{
        {at(1.5), 4, {TWPRulerPart::FirstIndent, -1}},
        {at(1.5) + 4, 8, {TWPRulerPart::FirstIndent, -1}},
        {at(1.5), 20, {}}, // below the first-line marker
        {at(1), 20, {TWPRulerPart::LeftIndent, -1}},
        {at(1), 4, {}},
        {scale.TextEnd() - 3, 18, {TWPRulerPart::RightIndent, -1}},
        {at(3) + 3, 20, {TWPRulerPart::Tab, 0}},
        {at(3) + 8, 20, {}},
        {at(3), 30, {}}, // below the ruler
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.HitTest(QPointF(c.x, c.y)), c.want) << c.x << ", " << c.y;
}

TEST_F(RulerMarkers, DroppedMarkersSnapToQuarterCentimetresAndStayInTheTextArea) {
    const double width = scale.TextLength();
    struct Case {
        const char* what;
        TWPRulerHit marker;
        double pixel;
        bool removed;
        double left, first, right; // the paragraph after the drop, in layout units
        QList<double> tabs;
    };
    const TWPRulerHit first{TWPRulerPart::FirstIndent, -1}, left{TWPRulerPart::LeftIndent, -1},
        right{TWPRulerPart::RightIndent, -1}, tab{TWPRulerPart::Tab, 0};
    const std::vector<Case> cases{
        {"left indent, the first line and the stops go along",
         left,
         at(3.1),
         false,
         cm(3),
         cm(0.5),
         0,
         {cm(2)}},
        {"left indent into the margin", left, at(-1), false, 0, cm(0.5), 0, {cm(2)}},
        {"left indent against the right", left, at(30), false, width - cm(1), cm(0.5), 0, {cm(2)}},
        {"first line, hanging", first, at(0.2), false, cm(1), cm(-0.75), 0, {cm(2)}},
        {"first line into the margin", first, at(-2), false, cm(1), cm(-1), 0, {cm(2)}},
        // The markers snap to the ticks, which count from the left margin.
        {"right indent",
         right,
         scale.TextEnd() - 2 * scale.PixelsPerCentimetre(),
         false,
         cm(1),
         cm(0.5),
         width - TWPRulerScale::Snap(width - cm(2)),
         {cm(2)}},
        {"right indent against the first line", right, at(0), false, cm(1), cm(0.5), width - cm(2), {cm(2)}},
        {"tab stop moved", tab, at(4.6), false, cm(1), cm(0.5), 0, {cm(3.5)}},
        {"tab stop before the indent", tab, at(0), false, cm(1), cm(0.5), 0, {0}},
        {"tab stop dragged off", tab, at(4.6), true, cm(1), cm(0.5), 0, {}},
    };
    const TWPRulerMarkers m(scale, paragraph);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTextBlockFormat f = m.Dropped(c.marker, c.pixel, c.removed);
        EXPECT_NEAR(f.leftMargin(), c.left, 1e-6);
        EXPECT_NEAR(f.textIndent(), c.first, 1e-6);
        EXPECT_NEAR(f.rightMargin(), c.right, 1e-6);
        ASSERT_EQ(f.tabPositions().size(), c.tabs.size());
        for (int i = 0; i < c.tabs.size(); ++i)
            EXPECT_NEAR(f.tabPositions()[i].position, c.tabs[i], 1e-6);
    }
}

TEST_F(RulerMarkers, NewTabStopsKeepTheirKindInOrderAndReplaceOneStandingThere) {
    const TWPRulerMarkers m(scale, paragraph);
    int index = -1;
    const QTextBlockFormat f = m.WithTabAt(at(1.9), QTextOption::RightTab, &index);
    ASSERT_EQ(f.tabPositions().size(), 2);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(f.tabPositions()[0].position, cm(1), 1e-6);
    EXPECT_EQ(f.tabPositions()[0].type, QTextOption::RightTab);
    EXPECT_EQ(f.tabPositions()[1].type, QTextOption::LeftTab);
    const QTextBlockFormat g = m.WithTabAt(at(3), QTextOption::DelimiterTab, &index);
    ASSERT_EQ(g.tabPositions().size(), 1);
    EXPECT_EQ(g.tabPositions()[0].type, QTextOption::DelimiterTab);
    EXPECT_EQ(g.tabPositions()[0].delimiter, QChar('.'));
    // The selector steps through the four kinds.
    QTextOption::TabType kind = QTextOption::LeftTab;
    QList<QTextOption::TabType> seen;
    for (int i = 0; i < 4; ++i)
        seen << (kind = NextTabKind(kind));
    EXPECT_EQ(seen, (QList<QTextOption::TabType>{QTextOption::CenterTab, QTextOption::RightTab,
                                                 QTextOption::DelimiterTab, QTextOption::LeftTab}));
}

// ---- over a real editor ----

class Rulers : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        editor = new TWPPageEditor;
        ruler = new TWPRuler(editor);
        vertical = new TWPVertRuler(editor);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(vertical);
        row->addWidget(editor);
        layout->addWidget(ruler);
        layout->addLayout(row);
        ruler->OnChange = [this](QObject*) { ++changes; };
        editor->Document()->SetPage(kA4);
        host.resize(900, 700);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        editor->setFocus();
        QTest::keyClicks(editor->viewport(), "Harbourside Community Services meets on the first Thursday of "
                                             "every month in the old boat shed beside the slipway.");
        editor->SetTextCursor(QTextCursor(editor->Document()));
    }
    // A viewport point of the editor on the ruler's axis.
    double onRuler(const QPoint& inViewport) const {
        return ruler->mapFromGlobal(editor->viewport()->mapToGlobal(inViewport)).x();
    }
    void drag(double from, double to, int y = 20, int toY = 20) {
        QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(int(std::lround(from)), y));
        QTest::mouseMove(ruler, QPoint(int(std::lround((from + to) / 2)), (y + toY) / 2));
        QTest::mouseMove(ruler, QPoint(int(std::lround(to)), toY));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(int(std::lround(to)), toY));
    }
    QTextLine line(int i) const { return editor->Document()->begin().layout()->lineAt(i); }

    QWidget host;
    TWPPageEditor* editor = nullptr;
    TWPRuler* ruler = nullptr;
    TWPVertRuler* vertical = nullptr;
    int changes = 0;
};

TEST_F(Rulers, DraggingTheLeftIndentMovesTheParagraphInOneUndoStep) {
    ASSERT_GE(editor->Document()->begin().layout()->lineCount(), 2) << "the paragraph wraps";
    const TWPRulerMarkers before = ruler->Markers();
    const double target = ruler->Scale().ToPixel(cm(2));
    drag(before.LeftIndentPixel(), target + 2);
    EXPECT_NEAR(editor->TextCursor().blockFormat().leftMargin(), cm(2), 1e-6);
    EXPECT_NEAR(line(0).x(), cm(2), 0.02) << "the first line moved";
    EXPECT_NEAR(line(1).x(), cm(2), 0.02);
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(ruler->Markers().LeftIndentPixel(), target, 1e-6);
    // The first-line marker alone makes a hanging indent.
    drag(ruler->Markers().FirstIndentPixel(), ruler->Scale().ToPixel(cm(1)), 4, 4);
    EXPECT_NEAR(line(0).x(), cm(1), 0.02);
    EXPECT_NEAR(line(1).x(), cm(2), 0.02);
    editor->Undo();
    editor->Undo();
    EXPECT_NEAR(line(0).x(), 0, 0.02);
    EXPECT_NEAR(line(1).x(), 0, 0.02);
    // A click that does not move the marker changes nothing.
    const int seen = changes;
    const double left = ruler->Markers().LeftIndentPixel();
    drag(left, left);
    EXPECT_EQ(changes, seen);
}

TEST_F(Rulers, ATabStopSetWithTheMouseAlignsATabbedWordAndIsDraggedAway) {
    editor->LoadStored(QString(), kA4);
    QTest::keyClicks(editor->viewport(), "Total");
    QTest::keyClick(editor->viewport(), Qt::Key_Tab);
    QTest::keyClicks(editor->viewport(), "12.50");
    // The selector: left, centre, right.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(TWPRuler::kCornerWidth / 2, 12));
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(TWPRuler::kCornerWidth / 2, 12));
    EXPECT_EQ(ruler->TabKind(), QTextOption::RightTab);
    const double fiveCm = ruler->Scale().ToPixel(cm(5));
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(int(std::lround(fiveCm + 1)), 20));
    ASSERT_EQ(editor->TextCursor().blockFormat().tabPositions().size(), 1);
    EXPECT_EQ(editor->TextCursor().blockFormat().tabPositions()[0].type, QTextOption::RightTab);
    EXPECT_EQ(changes, 1);
    const QTextBlock block = editor->Document()->begin();
    const QTextLine first = block.layout()->lineAt(0);
    EXPECT_NEAR(first.cursorToX(block.length() - 1), cm(5), 0.5) << "the amount ends at the stop";

    // Moved to 7 cm, then dragged off the ruler.
    drag(ruler->Markers().TabPixel(0), ruler->Scale().ToPixel(cm(7)));
    EXPECT_NEAR(block.layout()->lineAt(0).cursorToX(block.length() - 1), cm(7), 0.5);
    drag(ruler->Markers().TabPixel(0), ruler->Markers().TabPixel(0), 20, 80);
    EXPECT_TRUE(editor->TextCursor().blockFormat().tabPositions().isEmpty());
    EXPECT_EQ(changes, 3);
}

TEST_F(Rulers, BothScalesReadCentimetresOnThePageAtEveryZoom) {
    QTextCursor at(editor->Document());
    QTextBlockFormat indented;
    indented.setLeftMargin(cm(2));
    at.mergeBlockFormat(indented);
    editor->SetTextCursor(at);
    for (const TWPZoomMode zoom : {wpzFullSize, wpzWholePage, wpzPageWidth, wpzManyPages}) {
        SCOPED_TRACE(int(zoom));
        editor->SetZoomMode(zoom);
        QCoreApplication::processEvents();
        const std::vector<TWPRulerTick> ticks = ruler->Scale().Ticks();
        const auto two = std::find_if(ticks.begin(), ticks.end(), [](const TWPRulerTick& t) {
            return std::abs(t.Centimetres - 2) < 1e-9;
        });
        ASSERT_NE(two, ticks.end());
        // The caret at the paragraph's start stands 2 cm from the margin.
        EXPECT_NEAR(two->Pixel, onRuler(editor->CaretRect().topLeft()), 1.5);
        const std::vector<TWPRulerScale> pages = vertical->Scales();
        ASSERT_FALSE(pages.empty());
        const double caretTop =
            vertical->mapFromGlobal(editor->viewport()->mapToGlobal(editor->CaretRect().topLeft())).y();
        EXPECT_NEAR(pages.front().TextStart(), caretTop, 1.5) << "the text starts at the top margin";
        EXPECT_NEAR(pages.front().TextEnd() - pages.front().TextStart(),
                    (16838 - 2880) / 1440.0 * 96 * editor->Scale(), 1e-6);
    }
    editor->SetZoomMode(wpzPageWidth);
    QCoreApplication::processEvents();
    const QString artifacts = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(artifacts);
    EXPECT_TRUE(host.grab().save(artifacts + "/rulers.png"));
}

} // namespace
