/*
 * Unit tests for the smart form's formatting pass. A sample form builds tool bars, panels, combo
 * boxes, a status bar and a control bar, then calls DoCreate, and each test checks the sizes,
 * positions and settings the form gave its controls. Some tests change controls afterwards and
 * call FormatFormControls again, or send a font-change event, to check that formatting can run
 * again. The global hint switch is shared static state, so the test that sets it turns it off
 * again before it ends.
 */
#include "REPOSITORY/cvSmartForm.h"

#include "Library/cvWinUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// A window built on the smart form, with the controls of the formatting rules.
class SampleForm : public TcvSmartFrm {
public:
    // DoCreate is called last, after every control exists, and the tests read the sizes it sets
    // straight after construction.
    explicit SampleForm(bool withControlBar = true) {
        resize(600, 300);
        ToolBar1 = new TToolBar(this);
        ToolBar1->setObjectName("ToolBar1");
        // Two buttons of width 31 plus the separator below; the separator adds 8 to the width
        // expected of ToolBar1.
        for (int i = 0; i < 2; ++i) {
            auto* button = new TToolButton(ToolBar1);
            button->SetWidth(31);
        }
        auto* separator = new TToolButton(ToolBar1);
        separator->SetStyle(tbsSeparator);
        ToolBar2 = new TToolBar(this);
        ToolBar2->move(0, 40);
        Panel1 = new TPanel(ToolBar2);
        Panel1->setFixedHeight(30);
        LMDComboBox1 = new TLMDComboBox(Panel1);
        LMDComboBox1->setFixedSize(80, 21);
        Panel2 = new TPanel(ToolBar2);
        Panel2->setFixedHeight(30);
        FontCombo = new TLMDRichFontComboBox(Panel2);
        FontCombo->setFixedSize(90, 21);
        Panel3 = new TPanel(ToolBar2);
        Panel3->setFixedHeight(30);
        TallEdit = new TLMDEdit(Panel3);
        // At 32 pixels the edit is taller than its 30-pixel panel, so its centred top would be
        // negative and is held at 0.
        TallEdit->setFixedSize(50, 32);
        FormPanel = new TPanel(this);
        FormPanel->setGeometry(10, 100, 200, 40);
        PanelCombo = new TComboBox(FormPanel);
        PanelCombo->setEditable(true);
        // Maximum length 10 gives this combo a width taken from the form's font, as comboWidth
        // computes.
        PanelCombo->SetMaxLength(10);
        PanelCombo->move(5, 7);
        PlainCombo = new TComboBox(this);
        PlainCombo->setFixedWidth(77);
        StatusBar1 = new TStatusBar(this);
        if (withControlBar)
            ControlBar1 = new TControlBar(this);
        DoCreate();
    }
    TToolBar* ToolBar1;
    TToolBar* ToolBar2;
    TPanel* Panel1;
    TPanel* Panel2;
    TPanel* Panel3;
    TPanel* FormPanel;
    TLMDComboBox* LMDComboBox1;
    TLMDRichFontComboBox* FontCombo;
    TLMDEdit* TallEdit;
    TComboBox* PanelCombo;
    TComboBox* PlainCombo;
    TStatusBar* StatusBar1;
    TControlBar* ControlBar1 = nullptr;
};

// A combo box of a class derived from the platform's: no size rule.
class DerivedCombo : public TComboBox {
public:
    using TComboBox::TComboBox;
};

// Expected combo width: the advance of maxLength + 2 'x' characters in the form's font plus the
// style's scroll bar extent, so 12 characters for maxLength 10.
int comboWidth(const QWidget& form, int maxLength) {
    return QFontMetrics(form.font()).horizontalAdvance(QString(maxLength + 2, 'x')) +
           form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

TEST(cvSmartFormTest, CreationGivesMenuFontHintSwitchAndKeyPreview) {
    // Each form reads the static switch when it is created: off gives a form without hints, on
    // gives one with hints.
    TcvSmartFrm::SetGlobalShowHint(false);
    SampleForm before;
    EXPECT_FALSE(before.ShowHint()) << "no hints before the main window set the switch";
    TcvSmartFrm::SetGlobalShowHint(true);
    SampleForm after;
    EXPECT_TRUE(after.ShowHint());
    EXPECT_TRUE(TcvSmartFrm::GetGlobalShowHint());
    // Reset so that later tests start with the switch off.
    TcvSmartFrm::SetGlobalShowHint(false);

    QFont menu;
    GetSystemMenuFont(menu);
    EXPECT_EQ(after.font().family(), menu.family());
    EXPECT_FALSE(after.font().bold());
    EXPECT_FALSE(after.font().italic());
    EXPECT_TRUE(after.KeyPreview());
    EXPECT_EQ(after.TextBorder(), 3);
    EXPECT_FALSE(after.ComboFlat());
    EXPECT_EQ(after.Caption(), "Corvane Smart Form");
    EXPECT_EQ(after.StatusBar1->font(), after.font());
}

TEST(cvSmartFormTest, ToolBarWidthIsIndentPlusControlsPlusBorders) {
    SampleForm form;
    // 31 + 31 for the buttons, 8 for the separator and 6 for the borders, with no indent.
    EXPECT_EQ(form.ToolBar1->Width(), 31 + 31 + 8 + 6);
    // Panels get their width in the same pass: 80+6, 90+6, 50+6.
    EXPECT_EQ(form.ToolBar2->Width(), 86 + 96 + 56 + 6);
    form.ToolBar1->SetIndent(5);
    // Hiding the separator leaves its 8 in the sum, and the new indent of 5 is added in front.
    form.ToolBar1->Controls().last()->hide();
    form.FormatFormControls();
    EXPECT_EQ(form.ToolBar1->Width(), 5 + 31 + 31 + 8 + 6) << "hidden controls count too";
}

TEST(cvSmartFormTest, ComboWidthFollowsMaximumLength) {
    SampleForm form;
    // PlainCombo keeps maximum length 0, so its fixed width of 77 is left as it is.
    EXPECT_EQ(form.PlainCombo->width(), 77) << "maximum length 0 keeps the width";
    EXPECT_EQ(form.PanelCombo->width(), comboWidth(form, 10));
    // On a panel directly on the form: the width, but its place and its panel stay.
    EXPECT_EQ(form.PanelCombo->pos(), QPoint(5, 7));
    // A panel placed directly on the form keeps its width and its parent background, unlike the
    // panels on ToolBar2.
    EXPECT_EQ(form.FormPanel->width(), 200);
    EXPECT_TRUE(form.FormPanel->ParentBackground());
}

TEST(cvSmartFormTest, ControlsOnToolBarPanelsAreCentred) {
    SampleForm form;
    // Expected top is (panel height − control height) div 2: 30 − 21 gives 4, the rich font combo
    // sits one pixel higher at 3, and the 32-pixel edit is held at 0.
    const struct {
        QWidget* control;
        TPanel* panel;
        int top;
    } cases[] = {
        {form.LMDComboBox1, form.Panel1, 4}, // (30 - 21) div 2
        {form.FontCombo, form.Panel2, 3},    // one pixel higher
        {form.TallEdit, form.Panel3, 0},     // not lower than its panel
    };
    for (const auto& c : cases) {
        // Each control sits 6 pixels from its panel's left edge, and the panel is widened to the
        // control's width + 6 with parent background off.
        EXPECT_EQ(c.control->pos(), QPoint(6, c.top)) << c.control->metaObject()->className();
        EXPECT_EQ(c.panel->width(), c.control->width() + 6);
        EXPECT_FALSE(c.panel->ParentBackground());
    }
}

TEST(cvSmartFormTest, DerivedClassesGetNoSizeRule) {
    SampleForm form;
    auto* panel = new TPanel(form.ToolBar2);
    panel->setFixedHeight(30);
    auto* derived = new DerivedCombo(panel);
    derived->setEditable(true);
    derived->SetMaxLength(10);
    derived->setFixedSize(60, 21);
    derived->move(1, 1);
    form.FormatFormControls();
    EXPECT_EQ(derived->width(), 60);
    EXPECT_EQ(derived->pos(), QPoint(1, 1));
    // ComponentOrd matches only exact class names, so a subclass gets no kind and its control
    // keeps its size and place.
    EXPECT_EQ(TcvSmartFrm::ComponentOrd("DerivedCombo"), std::nullopt);
    EXPECT_EQ(TcvSmartFrm::ComponentOrd("TComboBox"), ctTComboBox);
    EXPECT_EQ(TcvSmartFrm::ComponentOrd("TLMDEdit"), ctTLMDEdit);
}

TEST(cvSmartFormTest, StatusBarGetsTextHeightPlusBordersAndAutoHint) {
    SampleForm form;
    // Height of one line of text, measured on "[]", plus 6 for the borders.
    const int textHeight = QFontMetrics(form.font()).size(Qt::TextSingleLine, "[]").height();
    EXPECT_EQ(form.StatusBar1->Height(), textHeight + 6);
    EXPECT_TRUE(form.StatusBar1->AutoHint());
    // With AutoHint on, the application's hint shows as the status bar's simple text; the hint is
    // cleared again afterwards.
    Application().SetHint("Hint for the status bar");
    EXPECT_EQ(form.StatusBar1->SimpleText(), "Hint for the status bar");
    Application().SetHint(QString());
}

TEST(cvSmartFormTest, ControlBarsGetMovePointerRowSizeAndResizeHandler) {
    SampleForm form;
    EXPECT_EQ(form.ControlBar1->Cursor(), crSizeAll);
    EXPECT_EQ(form.ControlBar1->RowSize(), 34);
    ASSERT_TRUE(form.ControlBar1->OnCanResize);
    // Moving a band reformats the bar's contents through the handler.
    auto* bar = new TToolBar(form.ControlBar1);
    auto* button = new TToolButton(bar);
    button->SetWidth(40);
    // Moving the band runs the OnCanResize handler, which formats the tool bar: one 40-pixel
    // button plus 6 for the borders.
    form.ControlBar1->MoveBand(bar, 0, 1);
    EXPECT_EQ(bar->Width(), 40 + 6);

    // The handler is attached only during creation, so a later FormatFormControls leaves this bar
    // without one.
    auto* late = new TControlBar(&form);
    form.FormatFormControls();
    EXPECT_FALSE(late->OnCanResize) << "a control bar added after creation has no handler";
}

TEST(cvSmartFormTest, DisplaySettingsChangeFormatsAgain) {
    SampleForm form;
    auto* button = new TToolButton(form.ToolBar1);
    button->SetWidth(31);
    QEvent change(QEvent::ApplicationFontChange);
    QApplication::sendEvent(&form, &change);
    // The font change formats the form again: three buttons of 31, the separator's 8 and 6 for the
    // borders give 107.
    EXPECT_EQ(form.ToolBar1->Width(), 31 * 3 + 8 + 6);
}

} // namespace
