/*
 * Shows one label sheet row as data-bound fields beside a scaled drawing of the sheet, and marks
 * in red the dimension that belongs to the field with the focus. When the row changes,
 * PositionSheet sizes the draw panel's page. DrawSheet then fills a TcvLabelDefinition from the
 * row and records the label outlines on the outline page. DrawDimOverlay asks DimOverlaySteps for
 * steps in page millimetres (y downward) and recordOverlay plays them on the overlay page in 0.01
 * mm (y upward). Focus-in on a field and Return in a number field redraw the sheet. The
 * data-change handler is attached only while the window is active, and FSaved makes the window
 * position save once, at close or at destruction.
 */
#include "Rosterly/LabelLayout.h"

#include "Rosterly/CRDataModule.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/FormStorage.h"
#include "platform/print/PageUnits.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>

#include <cmath>

namespace {

// Help context numbers of the window's block.
enum : int {
    hcWindow = 700,
    hcDescription = 701,
    hcMemo = 702,
    hcPageWidth = 703,
    hcPageHeight = 704,
    hcLeftMargin = 705,
    hcRightMargin = 706,
    hcTopMargin = 707,
    hcBottomMargin = 708,
    hcLabelWidth = 709,
    hcLabelHeight = 710,
    hcLabelsAcross = 711,
    hcLabelsDown = 712,
    hcCornerRadius = 713,
    hcDrawing = 714,
    hcClose = 720,
    hcFirst = 721,
    hcPrior = 722,
    hcNext = 723,
    hcLast = 724,
    hcInsert = 725,
    hcDuplicate = 726,
    hcDelete = 727,
    hcCancel = 728,
    hcPost = 729,
    hcHelp = 730,
};

// A coordinate cut to whole millimetres, in 0.01 mm: Trunc(v) x 100 (held within int).
int cutToHiMetric(double mm) {
    // Fractions of a millimetre are dropped toward zero, not rounded: 12.7 gives 1200 and -3.9
    // gives -300, the 0.01 mm units that recordOverlay's MM_HIMETRIC recording expects.
    return TruncToInt(std::trunc(mm) * 100.0);
}

// The head anchored at `tip` for direction `angle` (radians, y downward): the points (800, 150)
// and (800, -150) turned by the angle, each cut, laid beside the tip.
QPolygon headAt(QPoint tip, double angle) {
    // The tip comes first, then two base corners. At angle 0 these are tip + (800, 150) and tip +
    // (800, -150), a triangle 8 mm long and 3 mm wide in 0.01 mm units.
    QPolygon head;
    head << tip;
    for (const double side : {150.0, -150.0}) {
        T2DPoint corner(800, side);
        corner.Rotate(angle, 0, 0);
        // Recorded with y upward as (FX + Trunc(x), FY - Trunc(y)); FY = -tip.y in page space.
        // Summed in double and held within int: a tip at the end of the int range (a huge page
        // width or margin) plus the offset would overflow.
        head << QPoint(TruncToInt(double(tip.x()) + TruncToInt(corner.GetX())),
                       TruncToInt(double(tip.y()) + TruncToInt(corner.GetY())));
    }
    return head;
}

// Adds one Line step between the cut endpoints and then up to two Head steps. Each head is
// anchored at a cut endpoint, so the heads meet the line exactly.
void arrowSteps(std::vector<TDimOverlayStep>& steps, double X1, double Y1, double X2, double Y2,
                bool startArrow, bool endArrow) {
    const QPoint from(cutToHiMetric(X1), cutToHiMetric(Y1));
    const QPoint to(cutToHiMetric(X2), cutToHiMetric(Y2));
    steps.push_back({TDimOverlayStep::Line, from, to, {}, {}});
    // The heads' directions come from the line as given, before the cut.
    const T2DLine line(X1, Y1, X2, Y2);
    if (startArrow)
        steps.push_back({TDimOverlayStep::Head, {}, {}, headAt(from, line.GetEndPoint()->Angle(X1, Y1)), {}});
    if (endArrow)
        steps.push_back({TDimOverlayStep::Head, {}, {}, headAt(to, line.GetStartPoint()->Angle(X2, Y2)), {}});
}

void textStep(std::vector<TDimOverlayStep>& steps, const QString& text, double X, double Y) {
    steps.push_back({TDimOverlayStep::Text, QPoint(cutToHiMetric(X), cutToHiMetric(Y)), {}, {}, text});
}

} // namespace

// `tag` is the focused field's tag from the constructor: 1 page width through 11 corner radius.
// Tag 0 (Description, Memo) and any other value give no steps. Xm and Ym are the centre of the
// top-left label, e.g. L = 10, LW = 60 gives Xm = 40.
std::vector<TDimOverlayStep> DimOverlaySteps(const TLabelSheetValues& row, int tag) {
    const double PW = row.PageWidth, PH = row.PageHeight;
    const double L = row.LeftMargin, R = row.RightMargin, T = row.TopMargin, B = row.BottomMargin;
    const double LW = row.LabelWidth, LH = row.LabelHeight;
    const double Xm = LW / 2 + L;
    const double Ym = LH / 2 + T;
    const int across = row.LabelsAcross, down = row.LabelsDown;
    // The pitch is the label size plus the even gap left between the labels. With PH 297, T = B =
    // 10, three rows of 80 mm: (297 - 20 - 240) / 2 + 80 = 98.5 mm. Fewer than two rows take LH
    // and so never divide by down - 1 = 0.
    const double rowPitch = down < 2 ? LH : (PH - T - B - down * LH) / (down - 1) + LH;
    const double colPitch = across < 2 ? LW : (PW - L - R - across * LW) / (across - 1) + LW;

    std::vector<TDimOverlayStep> steps;
    const auto edge = [&steps](double x1, double y1, double x2, double y2) {
        arrowSteps(steps, x1, y1, x2, y2, false, false);
    };
    switch (tag) {
    case 1:
        // Page width: a double-headed arrow across the whole page at the first label's mid-height,
        // plus both side edges as plain lines.
        arrowSteps(steps, 0, Ym, PW, Ym, true, true);
        edge(0, 0, 0, PH);
        edge(PW, 0, PW, PH);
        break;
    case 2:
        // Page height: the same as tag 1, turned upright, at the first label's centre line.
        arrowSteps(steps, Xm, 0, Xm, PH, true, true);
        edge(0, 0, PW, 0);
        edge(0, PH, PW, PH);
        break;
    case 3:
        // Left margin: an arrow one tenth of the page wide, with its head on the margin line, e.g.
        // 21 mm for a 210 mm page. The page's left edge is drawn for reference.
        arrowSteps(steps, L, Ym, L + PW / 10, Ym, true, false);
        edge(0, 0, 0, PH);
        break;
    case 4:
        // Right margin: the mirror of tag 3, with the head on the right margin and the page's
        // right edge drawn.
        arrowSteps(steps, PW - R - PW / 10, Ym, PW - R, Ym, false, true);
        edge(PW, 0, PW, PH);
        break;
    case 5:
        // Top and bottom margins (tags 5 and 6) work like 3 and 4 on the vertical, using a tenth
        // of the page height.
        arrowSteps(steps, Xm, T, Xm, T + PH / 10, true, false);
        edge(0, 0, PW, 0);
        break;
    case 6:
        arrowSteps(steps, Xm, PH - B - PH / 10, Xm, PH - B, false, true);
        edge(0, PH, PW, PH);
        break;
    case 7:
        // Label width and height (tags 7 and 8) span the top-left label only.
        arrowSteps(steps, L, Ym, L + LW, Ym, true, true);
        break;
    case 8:
        arrowSteps(steps, Xm, T, Xm, T + LH, true, true);
        break;
    // Numbers the columns 1 to `across` at the label centres of the top row, e.g. Xm 40 and pitch
    // 70 put "2" at x = 110. A count of 0 or less draws nothing.
    case 9:
        // A count the sheet model would refuse as too many positions draws nothing either.
        if (across <= TcvLabelDefinition::MaxLabelPositions)
            for (int i = 0; i < across; ++i)
                textStep(steps, QString::number(i + 1), Xm + i * colPitch, Ym);
        break;
    case 10:
        if (down <= TcvLabelDefinition::MaxLabelPositions)
            for (int i = 0; i < down; ++i)
                textStep(steps, QString::number(i + 1), Xm, Ym + i * rowPitch);
        break;
    case 11: {
        const double CR = row.CornerRadius;
        // d = CR(1 - cos 45°) ≈ 0.293 CR is where the corner arc crosses the label's diagonal,
        // e.g. 1.46 mm for CR 5. The arrow then runs inward diagonally, with its head on the arc.
        const double d = CR - CR * std::cos(M_PI / 4);
        arrowSteps(steps, L + d, T + d, L + d + PW / 10, T + d + PW / 10, true, false);
        break;
    }
    default:
        break;
    }
    return steps;
}

// Builds the whole window in code and ends in DoCreate, which runs FormCreate through OnCreate.
// OnCreate must therefore be set first.
TLabelLayoutForm::TLabelLayoutForm(QWidget* parent, TDataSource* source) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("LabelLayoutForm"));
    SetCaption(QStringLiteral("Label Layout Definition"));
    SetHelpContext(hcWindow);
    SetTag(72);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // Shares the given source's data set rather than the source itself, so the OnDataChange set on
    // DataSource1 replaces no handler of the caller's. Without a source and without dmCR,
    // DataSource1 has no data set and rowValues gives defaults.
    if (source)
        DataSource1->SetDataSet(source->DataSet());
    else if (dmCR)
        DataSource1->SetDataSet(dmCR->tblLabelSheet);

    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->setObjectName(QStringLiteral("cvDbActionList1"));
    // Names an action, gives it its caption, hint and help context, and joins it to the list. It
    // returns the pointer with its own type, so each field keeps its exact class.
    const auto action = [this](auto* made, const char* name, const char* caption, const char* hint,
                               int help) {
        made->setObjectName(QString::fromLatin1(name));
        made->SetCaption(QString::fromLatin1(caption));
        made->SetHint(QString::fromLatin1(hint));
        SetHelpContextOf(made, help);
        made->SetActionList(cvDbActionList1);
        return made;
    };
    CloseFormAction1 = action(new TcvCloseFormAction(this), "CloseFormAction1", "CO1_EXIT", "Close", hcClose);
    DataSetFirst1 = action(new TDataSetFirst(this), "DataSetFirst1", "DB1_FIRST", "First", hcFirst);
    DataSetPrior1 = action(new TDataSetPrior(this), "DataSetPrior1", "DB1_PREVIOUS", "Prior", hcPrior);
    DataSetNext1 = action(new TDataSetNext(this), "DataSetNext1", "DB1_NEXT", "Next", hcNext);
    DataSetLast1 = action(new TDataSetLast(this), "DataSetLast1", "DB1_LAST", "Last", hcLast);
    DataSetInsert1 = action(new TDataSetInsert(this), "DataSetInsert1", "DB1_INSERT", "Insert", hcInsert);
    DuplicateRecordAction1 = action(new TcvDuplicateRecordAction(this), "DuplicateRecordAction1",
                                    "COM_COPY_CLIPBOARD", "Duplicate", hcDuplicate);
    DataSetDelete1 = action(new TcvDataSetDelete(this), "DataSetDelete1", "DB1_DELETE", "Delete", hcDelete);
    DataSetDelete1->SetDeleteWarning(QStringLiteral("Delete the current record?"));
    DataSetCancel1 = action(new TDataSetCancel(this), "DataSetCancel1", "DB1_CANCEL", "Cancel", hcCancel);
    DataSetPost1 = action(new TDataSetPost(this), "DataSetPost1", "DB1_POST", "Post", hcPost);
    HelpAction1 = action(new TcvHelpAction(this), "HelpAction1", "CO1_HELP", "Help", hcHelp);
    if (cvGlyfs)
        cvDbActionList1->SetImages(cvGlyfs->cvImageListS());
    cvDbActionList1->SetNavDataSource(DataSource1);
    cvDbActionList1->SetEditDataSource(DataSource1);

    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ToolBar1 = new TToolBar(ControlBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetButtonSize(31, 30);
    if (cvGlyfs) {
        ToolBar1->SetImages(cvGlyfs->cvImageListS());
        ToolBar1->SetHotImages(cvGlyfs->cvImageListH());
        ToolBar1->SetDisabledImages(cvGlyfs->cvImageListD());
    }
    int buttons = 0;
    // A null entry becomes a separator button. All 15 entries, separators included, are numbered
    // ToolButton1 to ToolButton15.
    for (TAction* a : std::initializer_list<TAction*>{CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1,
                                                      DataSetNext1, DataSetLast1, nullptr, DataSetInsert1,
                                                      DuplicateRecordAction1, DataSetDelete1, nullptr,
                                                      DataSetCancel1, DataSetPost1, nullptr, HelpAction1}) {
        auto* b = new TToolButton(ToolBar1);
        b->setObjectName(QStringLiteral("ToolButton%1").arg(++buttons));
        if (a)
            b->SetAction(a);
        else
            b->SetStyle(tbsSeparator);
    }
    ToolBar1->Realign();

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    SetHelpContextOf(ScrollBox1, hcDrawing);
    DrawPanel1 = new TDrawPanel(ScrollBox1);
    DrawPanel1->setObjectName(QStringLiteral("DrawPanel1"));
    SetHelpContextOf(DrawPanel1, hcDrawing);

    FieldsPanel = new QWidget(this);
    FieldsPanel->setObjectName(QStringLiteral("FieldsPanel"));
    // Two columns at x 8 and 141, each field 120 wide and the rows 42 apart. Tags 1 to 11 are the
    // cases of DimOverlaySteps; Description and Memo keep tag 0 and so draw no overlay.
    const int left = 8, right = 141, narrow = 120, step = 42;
    int top = 18;
    DescriptionEdit =
        addEdit("DescriptionEdit", "Description:", "Description", 0, hcDescription, left, top, 253);
    top += step;
    MemoEdit = new TcvDBMemo(FieldsPanel);
    MemoEdit->setObjectName(QStringLiteral("MemoEdit"));
    MemoEdit->EditLabel()->SetCaption(QStringLiteral("Memo:"));
    MemoEdit->SetDataSource(DataSource1);
    MemoEdit->SetDataField(QStringLiteral("Memo"));
    SetTagOf(MemoEdit, 0);
    SetHelpContextOf(MemoEdit, hcMemo);
    TApplication::SetHintOf(MemoEdit, QStringLiteral("Memo"));
    MemoEdit->SetBounds(left, top, 253, 51);
    MemoEdit->installEventFilter(this);
    // The memo is 51 pixels high; 24 more leave room for the next row's caption.
    top += 51 + 24;
    PageWidthEdit = addEdit("PageWidthEdit", "Page Width:", "PageWidth", 1, hcPageWidth, left, top, narrow);
    PageHeightEdit =
        addEdit("PageHeightEdit", "Page Height:", "PageHeight", 2, hcPageHeight, right, top, narrow);
    top += step;
    LeftMarginEdit =
        addEdit("LeftMarginEdit", "Left Margin:", "LeftMargin", 3, hcLeftMargin, left, top, narrow);
    RightMarginEdit =
        addEdit("RightMarginEdit", "Right Margin:", "RightMargin", 4, hcRightMargin, right, top, narrow);
    top += step;
    TopMarginEdit = addEdit("TopMarginEdit", "Top Margin:", "TopMargin", 5, hcTopMargin, left, top, narrow);
    BottomMarginEdit =
        addEdit("BottomMarginEdit", "Bottom Margin:", "BottomMargin", 6, hcBottomMargin, right, top, narrow);
    top += step;
    LabelWidthEdit =
        addEdit("LabelWidthEdit", "Label Width:", "LabelWidth", 7, hcLabelWidth, left, top, narrow);
    LabelHeightEdit =
        addEdit("LabelHeightEdit", "Label Height:", "LabelHeight", 8, hcLabelHeight, right, top, narrow);
    top += step;
    LabelsAcrossEdit =
        addEdit("LabelsAcrossEdit", "Labels Across:", "LabelsAcross", 9, hcLabelsAcross, left, top, narrow);
    LabelsDownEdit =
        addEdit("LabelsDownEdit", "Labels Down:", "LabelsDown", 10, hcLabelsDown, right, top, narrow);
    top += step;
    CornerRadiusEdit =
        addEdit("CornerRadiusEdit", "Corner Radius:", "CornerRadius", 11, hcCornerRadius, left, top, narrow);
    // 141 + 120 + 12 = 273 pixels, which layOut keeps at the window's right. The minimum height
    // leaves 30 pixels below the last row.
    FieldsPanel->setFixedWidth(right + narrow + 12);
    FieldsPanel->setMinimumHeight(top + 30);
    DescriptionEdit->OnChange = [this](QObject* s) { GuardedCall([&] { DescriptionEditChange(s); }, this); };

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(50);
    StatusBar1->SetAutoHint(true);

    MetaPages1 = new TMetaPages(this);
    MetaPages1->SetName(QStringLiteral("MetaPages1"));

    // Uses the data module's shared vault when one is found, else one the window owns in FOwnVault
    // under the given key and section.
    TRegistryVault* vault =
        dmCR ? dmCR->findChild<TRegistryVault*>(QStringLiteral("LMDStorRegVault1")) : nullptr;
    if (!vault) {
        FOwnVault = std::make_unique<TRegistryVault>(QStringLiteral("\\software\\corvane systems\\rosterly"),
                                                     QStringLiteral("Form Positions"));
        vault = FOwnVault.get();
    }
    FormStorage1 = new TFormStorage(vault, this, this);
    FormStorage1->setObjectName(QStringLiteral("FormStorage1"));

    // A starting size and position, centred on the primary screen. FormStorage1->Restore in
    // FormCreate runs later and may replace them.
    resize(600, 510);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    OnCreate = [this](QObject* s) { FormCreate(s); };
    DoCreate();
}

// Saves the position only when closeEvent has not already done so. A failure is logged rather than
// thrown out of the destructor. The event filters are removed so no edit calls back into a window
// being torn down.
TLabelLayoutForm::~TLabelLayoutForm() {
    if (!FSaved) {
        FSaved = true;
        try {
            FormStorage1->Save();
        } catch (const Exception& e) {
            Applog->Add(QStringLiteral("LabelLayoutForm"),
                        QStringLiteral("The window position could not be stored: ") + e.Message());
        }
    }
    FormDeactivate(this);
    FormDestroy(this);
    // The edits let go of the data source before it goes.
    for (QWidget* edit : Edits()) {
        edit->removeEventFilter(this);
        if (auto* e = qobject_cast<TcvDBEdit*>(edit))
            e->SetDataSource(nullptr);
        else if (auto* m = qobject_cast<TcvDBMemo*>(edit))
            m->SetDataSource(nullptr);
    }
}

// The hint is the caption less its last character, e.g. "Page Width:" gives "Page Width". The
// filter sends each edit's focus and key events to eventFilter.
TcvDBEdit* TLabelLayoutForm::addEdit(const char* name, const char* caption, const char* field, int tag,
                                     int helpContext, int left, int top, int width) {
    auto* edit = new TcvDBEdit(FieldsPanel);
    edit->setObjectName(QString::fromLatin1(name));
    const QString text = QString::fromLatin1(caption);
    edit->EditLabel()->SetCaption(text);
    edit->SetDataSource(DataSource1);
    edit->SetDataField(QString::fromLatin1(field));
    SetTagOf(edit, tag);
    SetHelpContextOf(edit, helpContext);
    // The hint is the caption without its colon.
    TApplication::SetHintOf(edit, text.left(text.size() - 1));
    edit->SetBounds(left, top, width, 21);
    edit->installEventFilter(this);
    return edit;
}

// The 13 bound fields. The destructor, FormCreate and DrawDimOverlay all walk this list.
std::vector<QWidget*> TLabelLayoutForm::Edits() const {
    return {DescriptionEdit,  MemoEdit,       PageWidthEdit,    PageHeightEdit, LeftMarginEdit,
            RightMarginEdit,  TopMarginEdit,  BottomMarginEdit, LabelWidthEdit, LabelHeightEdit,
            LabelsAcrossEdit, LabelsDownEdit, CornerRadiusEdit};
}

// Runs once from DoCreate. It sets a 210 x 297 mm page until a row gives its own, and records the
// outline page before the overlay page so drawPages paints the overlay on top. Only then are the
// data module's hooks attached and the stored position restored.
void TLabelLayoutForm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    // The captions fit themselves to their text again in the window's own font.
    for (QWidget* edit : Edits()) {
        TcvBoundLabel* label = nullptr;
        if (auto* e = qobject_cast<TcvDBEdit*>(edit))
            label = e->EditLabel();
        else if (auto* m = qobject_cast<TcvDBMemo*>(edit))
            label = m->EditLabel();
        if (label)
            label->SetCaption(label->text());
    }
    FLabelDef = std::make_unique<TcvLabelDefinition>();
    DrawPanel1->SetPageWidth(210);
    DrawPanel1->SetPageHeight(297);
    DrawPanel1->SetDrawPos(dpCENTRE);
    DrawPanel1->SetDrawSize(dsFITALL);
    DrawPanel1->SetParentMargin(10);
    DrawPanel1->SetBackColour(QColor(255, 251, 240)); // cream
    FOutlinePage = MetaPages1->AddPage(210, 297);
    FOverlayPage = MetaPages1->AddPage(210, 297);
    if (dmCR) {
        dmCR->UpdateFormHints(this);
        StatusBar1->OnHint = [](QObject* sender) {
            if (dmCR)
                dmCR->StatusBar1Hint(sender);
        };
        OnKeyDown = [](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
            if (dmCR)
                dmCR->FormKeyDown(sender, key, shift);
        };
        // Help opens by the window's Tag (72), not by the per-field help context numbers.
        HelpAction1->OnExecute = [this](QObject*) {
            if (dmCR)
                dmCR->CallHelpDoc(Tag());
        };
    }
    try {
        FormStorage1->Restore();
    } catch (const Exception& e) {
        Applog->Add(QStringLiteral("LabelLayoutForm"),
                    QStringLiteral("The stored window position was not used: ") + e.Message());
    }
    layOut();
}

// The bar is at least a button plus 4 pixels high, e.g. 34 for 30-pixel buttons. The status bar
// sits at the bottom, and the middle is split between drawing and fields. At the starting width of
// 600 the drawing gets 600 - 273 = 327 pixels.
void TLabelLayoutForm::layOut() {
    const int barHeight = std::max(ToolBar1->ButtonHeight() + 4, ToolBar1->sizeHint().height());
    ControlBar1->setGeometry(0, 0, width(), barHeight);
    ToolBar1->setGeometry(0, 0, width(), barHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, width(), statusHeight);
    const int middle = height() - barHeight - statusHeight;
    const int fieldsWidth = FieldsPanel->width();
    // The drawing takes what the fields leave, at least 310 pixels.
    const int drawingWidth = std::max(310, width() - fieldsWidth);
    ScrollBox1->setGeometry(0, barHeight, drawingWidth, middle);
    FieldsPanel->setGeometry(width() - fieldsWidth, barHeight, fieldsWidth, middle);
}

// An empty or inactive data set gives default-constructed values instead of reading fields.
TLabelSheetValues TLabelLayoutForm::rowValues() const {
    TDataSet* dataSet = DataSource1->DataSet();
    if (!dataSet || !dataSet->Active())
        return TLabelSheetValues{};
    return ReadLabelSheetValues(*dataSet);
}

// Listens to row changes only while active and redraws at once, so changes made from elsewhere in
// the meantime appear.
void TLabelLayoutForm::FormActivate(QObject*) {
    FActive = true;
    DataSource1->OnDataChange = [this](QObject* s, TField* f) {
        GuardedCall([&] { DataSource1DataChange(s, f); }, this);
    };
    DataSource1DataChange(DataSource1, nullptr);
}

void TLabelLayoutForm::FormDeactivate(QObject*) {
    FActive = false;
    if (DataSource1)
        DataSource1->OnDataChange = nullptr;
}

// Before FormCreate has added the pages (index below 0) only the layout is done. After that, the
// page is refitted and both recordings are repainted.
void TLabelLayoutForm::FormResize(QObject*) {
    layOut();
    if (FOutlinePage < 0)
        return;
    DrawPanel1->RePosition(this);
    drawPages();
}

void TLabelLayoutForm::FormDestroy(QObject*) {
    FLabelDef.reset();
}

void TLabelLayoutForm::DataSource1DataChange(QObject*, TField*) {
    PositionSheet();
    DrawSheet(DataSource1);
}

// A page size that is not finite, not above 0, or 1e6 or more is ignored, and the panel keeps its
// last page. The panel is repositioned only when a size differs.
void TLabelLayoutForm::PositionSheet() {
    const TLabelSheetValues row = rowValues();
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v < 1e6; };
    if (!usable(row.PageWidth) || !usable(row.PageHeight))
        return;
    if (row.PageWidth != DrawPanel1->PageWidth() || row.PageHeight != DrawPanel1->PageHeight()) {
        DrawPanel1->SetPageWidth(row.PageWidth);
        DrawPanel1->SetPageHeight(row.PageHeight);
        DrawPanel1->RePosition(this);
    }
}

// Does nothing without FLabelDef, that is before FormCreate or after FormDestroy. The outlines are
// recorded and painted first, then the overlay is rebuilt and painted over them.
void TLabelLayoutForm::DrawSheet(QObject* Sender) {
    if (!FLabelDef)
        return;
    ++FDrawCount;
    DrawPanel1->Clear();
    FLabelDef->SetAllValues(rowValues());
    MetaPages1->DrawLabelOutlines(FOutlinePage, *FLabelDef, clSkyBlue);
    DrawPanel1->Paint([this](QPainter& canvas, const QRect& clip) {
        MetaPages1->StretchDrawPage(canvas, clip, FOutlinePage);
    });
    DrawDimOverlay(Sender);
    DrawPanel1->Paint([this](QPainter& canvas, const QRect& clip) {
        MetaPages1->StretchDrawPage(canvas, clip, FOverlayPage);
    });
}

// Repaints both recordings as they stand, without recording anything again.
void TLabelLayoutForm::drawPages() {
    DrawPanel1->Paint([this](QPainter& canvas, const QRect& clip) {
        MetaPages1->StretchDrawPage(canvas, clip, FOutlinePage);
        MetaPages1->StretchDrawPage(canvas, clip, FOverlayPage);
    });
}

void TLabelLayoutForm::DrawDimOverlay(QObject*) {
    const TLabelSheetValues row = rowValues();
    // Stops any recording still open before the overlay page is cleared to the row's page size.
    MetaPages1->RecordStop();
    MetaPages1->Clear(FOverlayPage, row.PageWidth, row.PageHeight);
    // The overlay follows the control that has the focus; none (or one outside the window)
    // leaves the page empty.
    int tag = 0;
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* edit : Edits())
        if (edit == focused)
            tag = TagOf(edit);
    recordOverlay(DimOverlaySteps(row, tag));
}

// Records in 0.01 mm units, those of cutToHiMetric, with a 1-unit red pen and 20-point red
// Verdana. Without a canvas nothing is drawn.
void TLabelLayoutForm::recordOverlay(const std::vector<TDimOverlayStep>& steps) {
    MetaPages1->RecordStart(FOverlayPage, MM_HIMETRIC);
    TcvMetafileCanvas* canvas = MetaPages1->MetaCanvas();
    if (!canvas)
        return;
    QPen pen(clRed);
    pen.setWidth(1);
    canvas->SetPen(pen);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(20);
    canvas->SetFont(font);
    canvas->SetFontColor(clRed);
    // The canvas has y upward: page-space y turns its sign.
    for (const TDimOverlayStep& step : steps) {
        switch (step.kind) {
        case TDimOverlayStep::Line:
            canvas->SetBrush(Qt::NoBrush);
            canvas->MoveTo(step.from.x(), Negated(step.from.y()));
            canvas->LineTo(step.to.x(), Negated(step.to.y()));
            break;
        case TDimOverlayStep::Head: {
            canvas->SetBrush(QBrush(clRed, Qt::SolidPattern));
            QPolygon upward;
            for (const QPoint& p : step.head)
                upward << QPoint(p.x(), Negated(p.y()));
            canvas->Polygon(upward);
            break;
        }
        case TDimOverlayStep::Text: {
            // Centred in double and held within int, as the heads are: text at a tip at the end
            // of the int range would overflow.
            const int x = TruncToInt(double(step.from.x()) - canvas->TextWidth(step.text) / 2);
            const int y = TruncToInt(double(Negated(step.from.y())) + canvas->TextHeight(step.text) / 2);
            canvas->TextOut(x, y, step.text);
            break;
        }
        }
    }
    MetaPages1->RecordStop();
}

// Records a single arrow through recordOverlay, on the overlay page's current recording.
void TLabelLayoutForm::DrawDimOverlayArrow(double X1, double Y1, double X2, double Y2, bool StartArrow,
                                           bool EndArrow) {
    std::vector<TDimOverlayStep> steps;
    arrowSteps(steps, X1, Y1, X2, Y2, StartArrow, EndArrow);
    recordOverlay(steps);
}

// Records a single text step the same way, cut to 0.01 mm like the others.
void TLabelLayoutForm::DrawDimOverlayText(const QString& Text, double X1, double Y1) {
    std::vector<TDimOverlayStep> steps;
    textStep(steps, Text, X1, Y1);
    recordOverlay(steps);
}

// Posts a pending edit or insert so the typed value reaches the row, then rebuilds the overlay and
// repaints both pages.
void TLabelLayoutForm::ReturnKeyRedraw(QObject* Sender, int& Key, Qt::KeyboardModifiers) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    TDataSet* dataSet = DataSource1->DataSet();
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        dataSet->Post();
    DrawPanel1->Clear();
    DrawDimOverlay(Sender);
    drawPages();
}

// While editing, a description of only spaces clears the field instead of storing the spaces.
void TLabelLayoutForm::DescriptionEditChange(QObject*) {
    TDataSet* dataSet = DataSource1->DataSet();
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return;
    if (DescriptionEdit->text().trimmed().isEmpty())
        if (TField* field = dataSet->FieldByName(QStringLiteral("Description")))
            field->Clear();
}

// Focus-in on a watched field redraws the sheet, so the overlay follows the focus. Return or Enter
// in the number fields is consumed after ReturnKeyRedraw. In Description and Memo it passes on to
// the base class.
bool TLabelLayoutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        GuardedCall([&] { DrawSheet(watched); }, this);
    } else if (event->type() == QEvent::KeyPress && watched != DescriptionEdit && watched != MemoEdit) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        if (code == Qt::Key_Return || code == Qt::Key_Enter) {
            GuardedCall([&] { ReturnKeyRedraw(watched, code, key->modifiers()); }, this);
            return true;
        }
    }
    return TcvSmartFrm::eventFilter(watched, event);
}

void TLabelLayoutForm::changeEvent(QEvent* event) {
    TcvSmartFrm::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Gaining activation attaches the data handler and redraws; losing it detaches the handler.
    if (isActiveWindow())
        GuardedCall([this] { FormActivate(this); }, this);
    else
        FormDeactivate(this);
}

void TLabelLayoutForm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    GuardedCall([this] { FormResize(this); }, this);
}

// The first show lays out and paints, since no resize may have come before it.
void TLabelLayoutForm::showEvent(QShowEvent* event) {
    TcvSmartFrm::showEvent(event);
    GuardedCall([this] { FormResize(this); }, this);
}

// Saves the position only when the close was accepted, and marks it saved so the destructor does
// not save again.
void TLabelLayoutForm::closeEvent(QCloseEvent* event) {
    TcvSmartFrm::closeEvent(event);
    if (event->isAccepted() && !FSaved) {
        FSaved = true;
        FormStorage1->Save();
    }
}
