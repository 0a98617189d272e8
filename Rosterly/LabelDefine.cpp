#include "Rosterly/LabelDefine.h"

#include "Rosterly/CRDataModule.h"
#include "Dialogs/BulletsNumberingFrm.h"
#include "Dialogs/PageMargins.h"
#include "Dialogs/ParagraphFrm.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Rosterly/LabelLayout.h"
#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDataSetUtils.h"
#include "Library/cvDbActionList.h"
#include "Library/cvImageList.h"
#include "Library/cvRegistry.h"
#include "Library/cvStrUtils.h"
#include "Util Units/cvAppLog.h"
#include "Rosterly/cvPrintUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/richtext/RichTextFiles.h"
#include "platform/richtext/WPFormatBinder.h"
#include "platform/richtext/WPPageEditor.h"
#include "platform/richtext/WPRuler.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>

#include <cmath>
#include <functional>

QPointer<TLabelDefineForm> LabelDefineForm;

namespace {

// Help context numbers of the designer's block (500 to 664); the formatting bars and their
// dialogs take theirs from 541 on.
enum : int {
    hcWindow = 500,
    hcDescription = 501,
    hcQuantity = 502,
    hcType = 503,
    hcDirection = 504,
    hcOrientation = 505,
    hcCropMarks = 506,
    hcPromptForBlanks = 507,
    hcSheet = 508,
    hcCategory = 509,
    hcEditor = 510,
    hcClose = 520,
    hcFirst = 521,
    hcPrior = 522,
    hcNext = 523,
    hcLast = 524,
    hcInsert = 525,
    hcDuplicate = 526,
    hcDelete = 527,
    hcCancel = 528,
    hcPost = 529,
    hcHelp = 530,
    hcZoomOff = 531,
    hcZoomHeight = 532,
    hcZoomWidth = 533,
    hcZoomAll = 534,
    hcFields = 535,
    hcExpressions = 536,
    hcPageBreak = 537,
    hcLabelMargins = 538,
};

constexpr int kRowSize = 35;
constexpr int kFieldsPanelHeight = 109;

// Pixels of a length in twips at a resolution: MulDiv(twips, resolution, 1440).
int twipsToPixels(int twips, int resolution) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * resolution / 1440.0));
}

// A margin in twips, through centimetres, in pixels.
int marginPixels(int twips, int resolution) {
    const double centimetres = twips / 1440.0 * 2.54;
    return twipsToPixels(static_cast<int>(std::lround(centimetres / 2.54 * 1440.0)), resolution);
}

} // namespace

int MillimetresToTwips(double millimetres) {
    return static_cast<int>(std::trunc(millimetres / 25.4 * 1440.0));
}

TRichTextPage LabelPageSize(const TRichTextPage& current, double labelWidth, double labelHeight,
                            bool newDesign) {
    TRichTextPage page = current;
    page.width = MillimetresToTwips(labelWidth);
    page.height = MillimetresToTwips(labelHeight);
    if (newDesign)
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = 0;
    return page;
}

TLabelFrame LabelFrameOf(const QRect& pageRect, const TRichTextPage& page, int xRes, int yRes,
                         double cornerRadius) {
    TLabelFrame frame{};
    frame.Label = pageRect;
    if (cornerRadius > 0) {
        // Millimetres to centimetres to twips to pixels, as the printed outline measures it.
        const int twips = static_cast<int>(std::lround(cornerRadius / 10.0 / 2.54 * 1440.0));
        frame.CornerEllipse = 2 * twipsToPixels(twips, xRes);
    }
    frame.TextLeft = pageRect.left() + marginPixels(page.marginLeft, xRes) - 10;
    frame.TextTop = pageRect.top() + marginPixels(page.marginTop, yRes) - 10;
    frame.TextRight = pageRect.left() + (pageRect.width() - marginPixels(page.marginRight, xRes)) + 10;
    frame.TextBottom = pageRect.top() + (pageRect.height() - marginPixels(page.marginBottom, yRes)) + 10;
    return frame;
}

void PaintLabelFrame(QPainter& canvas, const TLabelFrame& frame) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, frame.CornerEllipse > 0);
    canvas.setPen(QPen(Qt::gray, 1, Qt::SolidLine));
    canvas.setBrush(Qt::white);
    const QRectF label = QRectF(frame.Label).adjusted(0.5, 0.5, -0.5, -0.5);
    if (frame.CornerEllipse > 0)
        canvas.drawRoundedRect(label, frame.CornerEllipse / 2.0, frame.CornerEllipse / 2.0);
    else
        canvas.drawRect(label);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DashLine));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRect(QPoint(frame.TextLeft, frame.TextTop), QPoint(frame.TextRight, frame.TextBottom)));
    canvas.restore();
}

// ---- the window ------------------------------------------------------------------------------

TLabelDefineForm::TLabelDefineForm(QWidget* parent) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("LabelDefineForm"));
    SetCaption(QStringLiteral("Label Designer"));
    SetHelpContext(hcWindow);
    SetTag(69);

    dsLabelDesign = new TDataSource(this);
    dsLabelDesign->setObjectName(QStringLiteral("dsLabelDesign"));
    dsQryCat = new TDataSource(this);
    dsQryCat->setObjectName(QStringLiteral("dsQryCat"));
    if (dmCR) {
        dsLabelDesign->SetDataSet(dmCR->tblLabelDesign);
        dsQryCat->SetDataSet(dmCR->tblQueryCat);
    }

    createToolBars();
    createFieldsPanel();
    createEditor();
    createPopupMenu();
    createFormatBars();

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(50);
    StatusBar1->Panels().Add()->SetWidth(711);
    StatusBar1->SetAutoHint(true);

    dsLabelDesign->OnStateChange = [this](QObject* s) { dsLabelDesignStateChange(s); };
    dsLabelDesign->OnUpdateData = [this](QObject* s) { dsLabelDesignUpdateData(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnCloseQuery = [this](QObject* s, bool& canClose) { FormCloseQuery(s, canClose); };

    resize(792, 491);
    const QWidget* centreOn = parent ? parent->window() : nullptr;
    const QRect around =
        centreOn ? centreOn->frameGeometry()
                 : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 792, 491));
    move(around.center() - QPoint(width() / 2, height() / 2));
    OnCreate = [this](QObject* s) { FormCreate(s); };
    DoCreate();
}

TLabelDefineForm::~TLabelDefineForm() {
    FormDestroy(this);
    // The controls let go of the data sources before they go.
    dsLabelDesign->OnDataChange = nullptr;
    dsLabelDesign->OnStateChange = nullptr;
    dsLabelDesign->OnUpdateData = nullptr;
    DescriptionEdit->SetDataSource(nullptr);
    QtySpinEdit->SetDataSource(nullptr);
    DataType->SetDataSource(nullptr);
    PrintDirection->SetDataSource(nullptr);
    PageOrientation->SetDataSource(nullptr);
    PrintCropMarks->SetDataSource(nullptr);
    PromptForBlanks->SetDataSource(nullptr);
    SheetLookupCombo->SetDataSource(nullptr);
    SheetLookupCombo->SetListSource(nullptr);
    CategoryLookupCombo->SetDataSource(nullptr);
    CategoryLookupCombo->SetListSource(nullptr);
    WPRichText1->OnChange = nullptr;
    WPRichText1->OnPaintWatermark = nullptr;
    WPRuler1->OnChange = nullptr;
}

// The one place where the four tool bars are made; the formatting bars fill ldToolbar3 and
// ldToolbar4 and show them.
void TLabelDefineForm::createToolBars() {
    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->setObjectName(QStringLiteral("cvDbActionList1"));
    const auto action = [this](auto* made, const char* name, const char* caption, const char* hint,
                               int help) {
        made->setObjectName(QString::fromLatin1(name));
        made->SetCaption(QString::fromLatin1(caption));
        made->SetHint(QString::fromLatin1(hint));
        SetHelpContextOf(made, help);
        made->SetActionList(cvDbActionList1);
        return made;
    };
    CloseFormAction1 =
        action(new TcvCloseFormAction(this), "CloseFormAction1", "CO1_EXIT", "Close|Close Form", hcClose);
    DataSetFirst1 = action(new TDataSetFirst(this), "DataSetFirst1", "DB1_FIRST", "First record", hcFirst);
    DataSetPrior1 = action(new TDataSetPrior(this), "DataSetPrior1", "DB1_PREVIOUS", "Prior record", hcPrior);
    DataSetNext1 = action(new TDataSetNext(this), "DataSetNext1", "DB1_NEXT", "Next record", hcNext);
    DataSetLast1 = action(new TDataSetLast(this), "DataSetLast1", "DB1_LAST", "Last record", hcLast);
    DataSetInsert1 =
        action(new TDataSetInsert(this), "DataSetInsert1", "DB1_INSERT", "Insert record", hcInsert);
    DuplicateRecordAction1 = action(new TcvDuplicateRecordAction(this), "DuplicateRecordAction1",
                                    "COM_COPY_CLIPBOARD", "Duplicate record", hcDuplicate);
    DataSetDelete1 =
        action(new TcvDataSetDelete(this), "DataSetDelete1", "DB1_DELETE", "Delete record", hcDelete);
    DataSetDelete1->SetDeleteWarning(QStringLiteral("Delete the current record?"));
    DataSetCancel1 =
        action(new TDataSetCancel(this), "DataSetCancel1", "DB1_CANCEL", "Cancel record", hcCancel);
    DataSetCancel1->OnExecute = [this](QObject* s) { DataSetCancel1Execute(s); };
    DataSetPost1 = action(new TDataSetPost(this), "DataSetPost1", "DB1_POST", "Post record", hcPost);
    HelpAction1 = action(new TcvHelpAction(this), "HelpAction1", "CO1_HELP", "Help", hcHelp);
    if (cvGlyfs)
        cvDbActionList1->SetImages(cvGlyfs->cvImageListS());
    cvDbActionList1->SetNavDataSource(dsLabelDesign);
    cvDbActionList1->SetEditDataSource(dsLabelDesign);

    const auto plainAction = [this](const char* name, const char* caption, int help,
                                    void (TLabelDefineForm::*handler)(QObject*)) {
        auto* made = new TAction(this);
        made->setObjectName(QString::fromLatin1(name));
        made->SetCaption(QString::fromLatin1(caption));
        SetHelpContextOf(made, help);
        made->OnExecute = [this, handler](QObject* s) { (this->*handler)(s); };
        return made;
    };
    ZoomOff = plainAction("ZoomOff", "Zoom Off", hcZoomOff, &TLabelDefineForm::ZoomOffExecute);
    ZoomHeight = plainAction("ZoomHeight", "Zoom Height", hcZoomHeight, &TLabelDefineForm::ZoomHeightExecute);
    ZoomWidth = plainAction("ZoomWidth", "Zoom Width", hcZoomWidth, &TLabelDefineForm::ZoomWidthExecute);
    ZoomAll = plainAction("ZoomAll", "Zoom All", hcZoomAll, &TLabelDefineForm::ZoomAllExecute);
    PageOptions =
        plainAction("PageOptions", "Label Margins...", hcLabelMargins, &TLabelDefineForm::PageOptionsExecute);
    PageBreak = plainAction("PageBreak", "Page Break", hcPageBreak, &TLabelDefineForm::PageBreakExecute);

    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->SetRowSize(kRowSize);
    const auto makeBar = [this](const char* name) {
        auto* bar = new TToolBar(ControlBar1);
        bar->setObjectName(QString::fromLatin1(name));
        bar->SetButtonSize(31, 30);
        if (cvGlyfs) {
            bar->SetImages(cvGlyfs->cvImageListS());
            bar->SetHotImages(cvGlyfs->cvImageListH());
            bar->SetDisabledImages(cvGlyfs->cvImageListD());
        }
        return bar;
    };

    ldToolbar1 = makeBar("ldToolbar1");
    int buttons = 0;
    for (TAction* a : std::initializer_list<TAction*>{CloseFormAction1, nullptr, DataSetFirst1, DataSetPrior1,
                                                      DataSetNext1, DataSetLast1, nullptr, DataSetInsert1,
                                                      DuplicateRecordAction1, DataSetDelete1, nullptr,
                                                      DataSetCancel1, DataSetPost1, nullptr, HelpAction1}) {
        auto* b = new TToolButton(ldToolbar1);
        b->setObjectName(QStringLiteral("ToolButton%1").arg(++buttons));
        if (a) {
            b->SetAction(a);
        } else {
            b->SetStyle(tbsSeparator);
            b->SetWidth(8);
        }
    }
    ldToolbar1->Realign();

    ldToolbar2 = makeBar("ldToolbar2");
    zoomGroup_ = new QButtonGroup(this);
    zoomGroup_->setExclusive(true);
    const auto zoomButton = [this](const char* name, const char* picture, TAction* zoom) {
        auto* b = new TToolButton(ldToolbar2);
        b->setObjectName(QString::fromLatin1(name));
        b->SetStyle(tbsCheck);
        if (cvGlyfs)
            b->SetImageIndex(cvGlyfs->cvImageListS()->FindBitmap(QString::fromLatin1(picture)));
        b->SetHint(zoom->Caption());
        SetHelpContextOf(b, HelpContextOf(zoom));
        zoomGroup_->addButton(b);
        b->OnClick = [zoom](QObject*) { zoom->Execute(); };
        return b;
    };
    ZoomOffBtn = zoomButton("ZoomOffBtn", "IMA_ZOOM_DOCUMENT", ZoomOff);
    ZoomHeightBtn = zoomButton("ZoomHeightBtn", "IMA_ZOOM_VERTICAL", ZoomHeight);
    ZoomWidthBtn = zoomButton("ZoomWidthBtn", "IMA_ZOOM_HORIZONTAL", ZoomWidth);
    ZoomAllBtn = zoomButton("ZoomAllBtn", "IMA_ZOOM_EXTENTS", ZoomAll);
    ZoomOffBtn->setChecked(true);
    ldToolbar2->Realign();

    ldToolbar3 = makeBar("ldToolbar3");
    ldToolbar4 = makeBar("ldToolbar4");
    // Empty until the formatting bars are put on them.
    ldToolbar3->hide();
    ldToolbar4->hide();

    ControlBar1->MoveBand(ldToolbar1, 0, 0);
    ControlBar1->MoveBand(ldToolbar2, ldToolbar1->width() + 4, 0);
    ControlBar1->MoveBand(ldToolbar3, 0, 1);
    ControlBar1->MoveBand(ldToolbar4, 0, 1);
}

void TLabelDefineForm::createFieldsPanel() {
    FieldsPanel = new QWidget(this);
    FieldsPanel->setObjectName(QStringLiteral("FieldsPanel"));
    FieldsPanel->setFixedHeight(kFieldsPanelHeight);
    const auto captionAbove = [](QWidget* control, const char* caption) {
        auto* binding = new TcvLabelBinding(control);
        binding->Label()->SetCaption(QString::fromLatin1(caption));
        binding->Place();
        return binding;
    };

    DescriptionEdit = new TcvDBEdit(FieldsPanel);
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    DescriptionEdit->EditLabel()->SetCaption(QStringLiteral("DESCRIPTION"));
    DescriptionEdit->SetDataSource(dsLabelDesign);
    DescriptionEdit->SetDataField(QStringLiteral("Title"));
    SetHelpContextOf(DescriptionEdit, hcDescription);
    TApplication::SetHintOf(DescriptionEdit,
                            QStringLiteral("Label Description or Title|This is the long hint"));
    DescriptionEdit->SetBounds(8, 20, 240, 21);
    DescriptionEdit->installEventFilter(this);
    DescriptionEdit->OnChange = [this](QObject* s) { GuardedCall([&] { DescriptionEditChange(s); }, this); };

    QtySpinEdit = new TDBSpinEdit(FieldsPanel);
    QtySpinEdit->setObjectName(QStringLiteral("QtySpinEdit"));
    // The range first: clamping a value already bound would count as the user's change.
    QtySpinEdit->SetMinValue(1);
    QtySpinEdit->SetMaxValue(10000);
    QtySpinEdit->SetDataSource(dsLabelDesign);
    QtySpinEdit->SetDataField(QStringLiteral("Quantity"));
    SetHelpContextOf(QtySpinEdit, hcQuantity);
    QtySpinEdit->setGeometry(8, 66, 100, 21);
    qtyBinding_ = captionAbove(QtySpinEdit, "QTY");

    const auto radioGroup = [this](const char* name, const char* caption, const QStringList& items,
                                   const QStringList& values, const char* field, int help, int left,
                                   int width) {
        auto* group = new TDBRadioGroup(FieldsPanel);
        group->setObjectName(QString::fromLatin1(name));
        group->SetCaption(QString::fromLatin1(caption));
        group->SetItems(items);
        group->SetValues(values);
        group->SetDataSource(dsLabelDesign);
        group->SetDataField(QString::fromLatin1(field));
        SetHelpContextOf(group, help);
        group->setGeometry(left, 4, width, 100);
        return group;
    };
    DataType = radioGroup("DataType", "TYPE", {"Filtered Records", "Current Record", "Text Only"},
                          {"1", "2", "3"}, "TypeID", hcType, 254, 150);
    PrintDirection = radioGroup("PrintDirection", "DIRECTION", {"Across", "Down"}, {"1", "2"},
                                "PrintDirection", hcDirection, 410, 90);
    PageOrientation = radioGroup("PageOrientation", "ORIENTATION", {"Portrait", "Landscape"}, {"0", "1"},
                                 "PageOrientation", hcOrientation, 506, 112);
    // A click on the group turns the page; moving between designs does not.
    for (int i = 0; i < 2; ++i)
        connect(PageOrientation->Button(i), &QAbstractButton::clicked, this,
                Guarded([this, i](bool) { orientationPicked(i); }, this));

    const auto checkBox = [this](const char* name, const char* caption, const char* field, int help,
                                 int top) {
        auto* box = new TDBCheckBox(FieldsPanel);
        box->setObjectName(QString::fromLatin1(name));
        box->SetCaption(QString::fromLatin1(caption));
        box->SetDataSource(dsLabelDesign);
        box->SetDataField(QString::fromLatin1(field));
        SetHelpContextOf(box, help);
        box->setGeometry(116, top, 132, 19);
        return box;
    };
    PrintCropMarks = checkBox("PrintCropMarks", "Crop Marks", "PrintCropMarks", hcCropMarks, 52);
    PromptForBlanks =
        checkBox("PromptForBlanks", "Prompt For Blanks", "PromptForBlanks", hcPromptForBlanks, 72);
    TApplication::SetHintOf(PromptForBlanks, QStringLiteral("Prompt for empty label count"));

    SheetLookupCombo = new TcvDBLookupComboBox(FieldsPanel);
    SheetLookupCombo->setObjectName(QStringLiteral("SheetLookupCombo"));
    SheetLookupCombo->EditLabel()->SetCaption(QStringLiteral("SHEET"));
    SheetLookupCombo->SetDataSource(dsLabelDesign);
    SheetLookupCombo->SetDataField(QStringLiteral("SheetID"));
    if (dmCR)
        SheetLookupCombo->SetListSource(dmCR->dstLabelSheet);
    SheetLookupCombo->SetKeyField(QStringLiteral("ID"));
    SheetLookupCombo->SetListField(QStringLiteral("Description"));
    SetHelpContextOf(SheetLookupCombo, hcSheet);
    SheetLookupCombo->SetBounds(626, 20, 158, 21);
    // The right click opens the sheet layout editor instead of the list's record editor.
    SheetLookupCombo->OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x,
                                           int y) {
        GuardedCall([&] { SheetLookupComboMouseDown(s, b, k, x, y); }, this);
    };
    connect(SheetLookupCombo, qOverload<int>(&QComboBox::activated), this,
            Guarded([this](int) { ChangePageSize(SheetLookupCombo); }, this));

    CategoryLookupCombo = new TcvDBLookupComboBox(FieldsPanel);
    CategoryLookupCombo->setObjectName(QStringLiteral("CategoryLookupCombo"));
    CategoryLookupCombo->EditLabel()->SetCaption(QStringLiteral("CATEGORY"));
    if (dmCR)
        CategoryLookupCombo->SetDataSource(dmCR->dstLabelDesign);
    CategoryLookupCombo->SetDataField(QStringLiteral("CatID"));
    CategoryLookupCombo->SetListSource(dsQryCat);
    CategoryLookupCombo->SetKeyField(QStringLiteral("ID"));
    CategoryLookupCombo->SetListField(QStringLiteral("Category"));
    SetHelpContextOf(CategoryLookupCombo, hcCategory);
    if (cvGlyfs) {
        CategoryLookupCombo->SetImages(cvGlyfs->cvImageListS());
        CategoryLookupCombo->SetHotImages(cvGlyfs->cvImageListH());
        CategoryLookupCombo->SetDisabledImages(cvGlyfs->cvImageListD());
    }
    CategoryLookupCombo->SetBounds(626, 66, 158, 21);
}

void TLabelDefineForm::createEditor() {
    WPRichText1 = new TWPPageEditor(this);
    WPRichText1->setObjectName(QStringLiteral("WPRichText1"));
    SetHelpContextOf(WPRichText1, hcEditor);
    WPRichText1->OnChange = [this](QObject* s) { GuardedCall([&] { WPRichText1Change(s); }, this); };
    WPRichText1->OnPaintWatermark = [this](QPainter& canvas, const QRect& page, int xRes, int yRes) {
        DBWPRichText1PaintWatermark(canvas, page, xRes, yRes);
    };
    WPRuler1 = new TWPRuler(WPRichText1, this);
    WPRuler1->OnChange = [this](QObject* s) {
        GuardedCall([&] { WPRichText1Change(s); }, this);
        WPRichText1->SetModified(true);
    };
    WPVertRuler1 = new TWPVertRuler(WPRichText1, this);
}

void TLabelDefineForm::createPopupMenu() {
    WPToolsPopup = new QMenu(this);
    WPToolsPopup->setObjectName(QStringLiteral("WPToolsPopup"));
    FieldInsert = WPToolsPopup->addMenu(QStringLiteral("Fields"));
    FieldInsert->setObjectName(QStringLiteral("FieldInsert"));
    ExpressionsInsert = WPToolsPopup->addMenu(QStringLiteral("Expressions"));
    ExpressionsInsert->setObjectName(QStringLiteral("ExpressionsInsert"));
    InsertMenu = WPToolsPopup->addMenu(QStringLiteral("Insert"));
    InsertMenu->setObjectName(QStringLiteral("InsertMenu"));
    InsertGraphic1 = InsertMenu->addAction(QStringLiteral("Graphic..."));
    InsertGraphic1->setObjectName(QStringLiteral("InsertGraphic1"));
    connect(InsertGraphic1, &QAction::triggered, this,
            Guarded([this](bool) { InsertGraphicExecute(InsertGraphic1); }, this));
    PageBreak1 = InsertMenu->addAction(QStringLiteral("Page Break"));
    PageBreak1->setObjectName(QStringLiteral("PageBreak1"));
    connect(PageBreak1, &QAction::triggered, this, Guarded([this](bool) { PageBreak->Execute(); }, this));
    WPToolsPopup->addSeparator();
    const auto editItem = [this](const char* name, const char* caption, QKeySequence keys,
                                 void (TWPPageEditor::*step)()) {
        QAction* item = WPToolsPopup->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut); // the editor's own keys do the work
        // std::invoke, not ->*: GCC warns of an uninitialised temporary at a ->* call when it
        // instruments the code for the sanitizers.
        connect(item, &QAction::triggered, this,
                Guarded([this, step](bool) { std::invoke(step, WPRichText1); }, this));
        return item;
    };
    Undo1 = editItem("Undo1", "Undo", QKeySequence::Undo, &TWPPageEditor::Undo);
    WPToolsPopup->addSeparator();
    Cut1 = editItem("Cut1", "Cut", QKeySequence::Cut, &TWPPageEditor::Cut);
    Copy1 = WPToolsPopup->addAction(QStringLiteral("Copy"));
    Copy1->setObjectName(QStringLiteral("Copy1"));
    Copy1->setShortcut(QKeySequence::Copy);
    Copy1->setShortcutContext(Qt::WidgetShortcut);
    connect(Copy1, &QAction::triggered, this, Guarded([this](bool) { WPRichText1->Copy(); }, this));
    Paste1 = editItem("Paste1", "Paste", QKeySequence::Paste, &TWPPageEditor::Paste);
    Delete1 = editItem("Delete1", "Delete", QKeySequence::Delete, &TWPPageEditor::DeleteSelection);
    WPToolsPopup->addSeparator();
    SelectAll1 = editItem("SelectAll1", "Select All", QKeySequence::SelectAll, &TWPPageEditor::SelectAll);
    WPToolsPopup->addSeparator();
    LabelMargins1 = WPToolsPopup->addAction(QStringLiteral("Label Margins..."));
    LabelMargins1->setObjectName(QStringLiteral("LabelMargins1"));
    connect(LabelMargins1, &QAction::triggered, this,
            Guarded([this](bool) { PageOptions->Execute(); }, this));
    Paragraph1 = WPToolsPopup->addAction(QStringLiteral("Paragraph..."));
    Paragraph1->setObjectName(QStringLiteral("Paragraph1"));
    connect(Paragraph1, &QAction::triggered, this,
            Guarded([this](bool) { ParagraphExecute(Paragraph1); }, this));
    // "&&" shows one ampersand.
    BulletsAndNumbering1 = WPToolsPopup->addAction(QStringLiteral("Bullets && Numbering..."));
    BulletsAndNumbering1->setObjectName(QStringLiteral("BulletsAndNumbering1"));
    connect(BulletsAndNumbering1, &QAction::triggered, this,
            Guarded([this](bool) { BulletsAndNumberingExecute(BulletsAndNumbering1); }, this));
    ImageProperties1 = WPToolsPopup->addMenu(QStringLiteral("Image Properties"));
    ImageProperties1->setObjectName(QStringLiteral("ImageProperties1"));
    int tag = 0;
    for (const char* caption : {"Character", "Paragraph - Auto Left or Right", "Paragraph - Left and Right",
                                "Page - No Wrapping", "Page - Left and Right", "Under Text"}) {
        QAction* item = ImageProperties1->addAction(QString::fromLatin1(caption));
        item->setObjectName(QStringLiteral("ImagePos%1").arg(++tag));
        item->setCheckable(true);
        SetTagOf(item, tag);
        connect(item, &QAction::triggered, this, Guarded([this, item](bool) { ImagePosChange(item); }, this));
        ImagePosItems << item;
    }
    connect(ImageProperties1, &QMenu::aboutToShow, this,
            Guarded([this] { ImageProperties1Click(ImageProperties1); }, this));

    WPRichText1->PopupMenu = WPToolsPopup;
    WPRichText1->OnPopup = [this](QObject* s) { GuardedCall([&] { WPToolsPopupPopup(s); }, this); };
}

TcvBoundLabel* TLabelDefineForm::QtyLabel() const {
    return qtyBinding_ ? qtyBinding_->Label() : nullptr;
}

std::vector<TToolBar*> TLabelDefineForm::ToolBars() const {
    return {ldToolbar1, ldToolbar2, ldToolbar3, ldToolbar4};
}

TcvLabelDefinition* TLabelDefineForm::labelDef() const {
    return dmCR ? dmCR->FLabelDef.get() : nullptr;
}

bool TLabelDefineForm::editing() const {
    const TDataSetState state = dsLabelDesign->State();
    return state == dsEdit || state == dsInsert;
}

TRichTextPage TLabelDefineForm::fallbackPage() const {
    // A template that is not in the stored form shows as plain text on a page of the design's
    // label, as it prints; the sheet list is read without moving it.
    TRichTextPage page{};
    TDataSet* designs = dsLabelDesign->DataSet();
    TDataSet* sheets = dmCR ? dmCR->tblLabelSheet : nullptr;
    if (!designs || !designs->Active() || !sheets || !sheets->Active())
        return page;
    TField* sheetID = designs->FindField(QStringLiteral("SheetID"));
    TField* id = sheets->FindField(QStringLiteral("ID"));
    TField* width = sheets->FindField(QStringLiteral("LabelWidth"));
    TField* height = sheets->FindField(QStringLiteral("LabelHeight"));
    TField* pageWidth = sheets->FindField(QStringLiteral("PageWidth"));
    TField* pageHeight = sheets->FindField(QStringLiteral("PageHeight"));
    if (!sheetID || sheetID->IsNull() || !id || !width || !height || !pageWidth || !pageHeight)
        return page;
    while (!sheets->AllRowsFetched() && sheets->FetchNextBlock()) {
    }
    const qint64 wanted = sheetID->AsInteger();
    for (int row = 0; row < sheets->RowsFetched(); ++row) {
        if (sheets->RowValue(row, id->Index()).toLongLong() != wanted)
            continue;
        double w = sheets->RowValue(row, width->Index()).toDouble();
        double h = sheets->RowValue(row, height->Index()).toDouble();
        const bool sheetLandscape = sheets->RowValue(row, pageWidth->Index()).toDouble() >=
                                    sheets->RowValue(row, pageHeight->Index()).toDouble();
        TField* orientation = designs->FindField(QStringLiteral("PageOrientation"));
        if (orientation && !orientation->IsNull() &&
            (orientation->AsInteger() == poLandscape) != sheetLandscape)
            std::swap(w, h);
        if (w > 0 && h > 0 && w < 1e5 && h < 1e5)
            page = LabelPageSize(page, w, h, true);
        break;
    }
    return page;
}

void TLabelDefineForm::layOut() {
    const int w = width();
    ControlBar1->Realign();
    const int barHeight = std::max(ControlBar1->height(), kRowSize);
    ControlBar1->setGeometry(0, 0, w, barHeight);
    FieldsPanel->setGeometry(0, barHeight, w, kFieldsPanelHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    const int top = barHeight + kFieldsPanelHeight;
    const int rulerHeight = WPRuler1->height();
    const int rulerWidth = WPVertRuler1->width();
    WPRuler1->setGeometry(0, top, w, rulerHeight);
    const int editorHeight = std::max(0, height() - top - rulerHeight - statusHeight);
    WPVertRuler1->setGeometry(0, top + rulerHeight, rulerWidth, editorHeight);
    WPRichText1->setGeometry(rulerWidth, top + rulerHeight, std::max(0, w - rulerWidth), editorHeight);
}

// ---- creation, showing, activation, destruction -----------------------------------------------

void TLabelDefineForm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    // The captions fit themselves to their text again in the window's own font.
    for (TcvBoundLabel* label : {DescriptionEdit->EditLabel(), SheetLookupCombo->EditLabel(),
                                 CategoryLookupCombo->EditLabel(), QtyLabel()})
        if (label)
            label->SetCaption(label->text());
    WPRichText1->SetDeskColor(clSkyBlue);
    WPRichText1->SetPaperColor(clSkyBlue);
    if (dmCR) {
        dmCR->AttachWindowHelp(this, StatusBar1);
        HelpAction1->OnExecute = [this](QObject*) {
            if (dmCR)
                dmCR->CallHelpDoc(Tag());
        };
    }
    layOut();
}

void TLabelDefineForm::FormShow(QObject*) {
    dsLabelDesign->OnDataChange = [this](QObject* s, TField* f) {
        GuardedCall([&] { dsLabelDesignDataChange(s, f); }, this);
    };
    dsLabelDesignDataChange(dsLabelDesign, nullptr);
    DescriptionEdit->setSelection(DescriptionEdit->cursorPosition(), 0);
    DescriptionEdit->deselect();
}

void TLabelDefineForm::FormHide(QObject*) {
    dsLabelDesign->OnDataChange = nullptr;
}

void TLabelDefineForm::FormActivate(QObject*) {
    if (!dmCR)
        return;
    for (TToolBar* bar : ToolBars()) {
        dmCR->cvReg_CU->ReadControlPos(bar);
        ControlBar1->MoveBand(bar, std::max(0, bar->x()),
                              std::max(0, bar->y() / std::max(1, ControlBar1->RowSize())));
    }
    layOut();
}

void TLabelDefineForm::FormDestroy(QObject*) {
    if (destroyed_)
        return;
    destroyed_ = true;
    delete LabelLayoutForm.data();
    if (!dmCR)
        return;
    try {
        for (TToolBar* bar : ToolBars())
            dmCR->cvReg_CU->WriteControlPos(bar);
    } catch (const Exception& error) {
        Applog->Add(QStringLiteral("LabelDefineForm"),
                    QStringLiteral("The places of the tool bars could not be stored: ") + error.Message());
    }
}

void TLabelDefineForm::FormResize(QObject*) {
    layOut();
    if (StatusBar1->Panels().Count() > 1)
        StatusBar1->Panels()[0]->SetWidth(std::max(0, width() - StatusBar1->Panels()[1]->Width()));
}

void TLabelDefineForm::FormCloseQuery(QObject*, bool& CanClose) {
    // The title-bar button stores a pending design as Close does; a post that fails keeps the
    // window open with the data set's message.
    if (!editing())
        return;
    CanClose = GuardedCall([this] { dsLabelDesign->DataSet()->Post(); }, this);
}

// ---- the data source's events -------------------------------------------------------------------

void TLabelDefineForm::loadEditor() {
    TDataSet* designs = dsLabelDesign->DataSet();
    QString stored;
    if (designs && designs->Active() && !designs->IsEmpty())
        if (TField* field = designs->FindField(QStringLiteral("RichEdit")))
            stored = field->AsString();
    if (!WPRichText1->LoadStored(stored, fallbackPage()) && !stored.isEmpty())
        Applog->Add(QStringLiteral("LabelDefineForm"),
                    QStringLiteral("The template of the label design is not in the stored rich-text form; "
                                   "it is shown as plain text."));
}

void TLabelDefineForm::followDesignSheet() {
    TDataSource* list = SheetLookupCombo->ListSource();
    TDataSet* sheets = list ? list->DataSet() : nullptr;
    TDataSet* designs = dsLabelDesign->DataSet();
    if (!sheets || !sheets->Active() || !designs || !designs->Active() || designs->IsEmpty())
        return;
    TField* sheetID = designs->FindField(QStringLiteral("SheetID"));
    TField* id = sheets->FindField(QStringLiteral("ID"));
    if (!sheetID || sheetID->IsNull() || !id)
        return;
    if (!sheets->IsEmpty() && !id->IsNull() && id->AsInteger() == sheetID->AsInteger())
        return;
    sheets->Locate(QStringLiteral("ID"), sheetID->Value());
}

void TLabelDefineForm::dsLabelDesignDataChange(QObject*, TField*) {
    const TDataSetState state = dsLabelDesign->State();
    if (state == dsBrowse) {
        followDesignSheet();
        if (const TcvLabelDefinition* def = labelDef(); def && QtyLabel())
            QtyLabel()->SetCaption(QStringLiteral("QTY [%1]").arg(def->Count()));
        loadEditor();
    } else if (state == dsInsert && !WPRichText1->Modified()) {
        WPRichText1->Clear();
        ChangePageSize(dsLabelDesign, true);
        WPRichText1->EnsureBody();
    }
}

void TLabelDefineForm::dsLabelDesignStateChange(QObject*) {
    if (dsLabelDesign->State() != dsInsert)
        return;
    DescriptionEdit->setFocus();
    DescriptionEdit->setSelection(0, 100);
    // The new row's default title arrives after this step: it is selected when it shows.
    FSelectTitle = true;
    // The duplicate action copies a row with the data-change handler detached: the copied text
    // is the new row's and must be stored with it.
    if (!dsLabelDesign->OnDataChange)
        WPRichText1->SetModified(true);
}

void TLabelDefineForm::dsLabelDesignUpdateData(QObject*) {
    if (!WPRichText1->Modified())
        return;
    if (TField* field = dsLabelDesign->DataSet()->FindField(QStringLiteral("RichEdit")))
        field->SetAsString(WPRichText1->AsString());
}

void TLabelDefineForm::WPRichText1Change(QObject*) {
    TDataSet* designs = dsLabelDesign->DataSet();
    if (!designs || !designs->Active() || editing())
        return;
    // Putting the row into edit must not reload the editor.
    struct Reattach {
        TDataSource* source;
        TDataChangeEvent dataChange;
        TDataSourceNotifyEvent stateChange;
        ~Reattach() {
            source->OnDataChange = dataChange;
            source->OnStateChange = stateChange;
        }
    } reattach{dsLabelDesign, dsLabelDesign->OnDataChange, dsLabelDesign->OnStateChange};
    dsLabelDesign->OnDataChange = nullptr;
    dsLabelDesign->OnStateChange = nullptr;
    if (designs->IsEmpty())
        designs->Append();
    else
        designs->Edit();
    // Typing into a table without designs starts one; the text typed stays and gets the default
    // sheet's label page.
    if (designs->State() == dsInsert)
        ChangePageSize(dsLabelDesign, true);
}

// ---- page size ------------------------------------------------------------------------------------

void TLabelDefineForm::orientationPicked(int index) {
    TDataSet* designs = dsLabelDesign->DataSet();
    if (!designs || !designs->Active())
        return;
    if (!editing())
        WPRichText1Change(PageOrientation);
    if (!editing())
        return;
    TField* orientation = designs->FindField(QStringLiteral("PageOrientation"));
    const QString value = PageOrientation->Values().value(index, QString::number(index));
    if (orientation && (orientation->IsNull() || orientation->AsString() != value))
        orientation->SetAsString(value);
    if (PageOrientation->ItemIndex() != index)
        PageOrientation->Button(index)->setChecked(true);
    ChangePageSize(PageOrientation);
}

void TLabelDefineForm::ChangePageSize(QObject*, bool NewDesign) {
    TDataSource* list = SheetLookupCombo->ListSource();
    TDataSet* sheets = list ? list->DataSet() : nullptr;
    TDataSet* designs = dsLabelDesign->DataSet();
    TcvLabelDefinition* def = labelDef();
    if (!sheets || !sheets->Active() || !designs || !designs->Active() || !def)
        return;
    TField* sheetID = designs->FindField(QStringLiteral("SheetID"));
    if (!sheetID || sheetID->IsNull() || !sheets->Locate(QStringLiteral("ID"), sheetID->Value()))
        return;
    const int chosen = PageOrientation->ItemIndex();
    if (chosen >= 0 && def->PrintOrientation() != static_cast<TPrinterOrientation>(chosen))
        def->TogglePrintOrientation();
    WPRichText1->SetPage(
        LabelPageSize(WPRichText1->Page(), def->LabelWidth(), def->LabelHeight(), NewDesign));
    WPRichText1->ReformatAll();
    WPRichText1->SetModified(true);
    if (QtyLabel())
        QtyLabel()->SetCaption(QStringLiteral("Quantity [%1]").arg(def->Count()));
}

// ---- title rules -----------------------------------------------------------------------------------

void TLabelDefineForm::DescriptionEditKeyPress(QObject*, QChar& Key) {
    if (Key == u'&')
        Key = QChar();
}

void TLabelDefineForm::DescriptionEditChange(QObject*) {
    if (!editing()) {
        FSelectTitle = false;
        return;
    }
    if (FSelectTitle) {
        if (DescriptionEdit->Modified())
            FSelectTitle = false; // the user typed
        else
            DescriptionEdit->setSelection(0, 100);
    }
    if (DescriptionEdit->text().trimmed().isEmpty())
        if (TField* field = dsLabelDesign->DataSet()->FindField(QStringLiteral("Title")))
            field->Clear();
}

bool TLabelDefineForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DescriptionEdit && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1) {
            QChar key = text.at(0);
            DescriptionEditKeyPress(DescriptionEdit, key);
            if (key.isNull())
                return true;
        }
    }
    return TcvSmartFrm::eventFilter(watched, event);
}

// ---- the pop-up menu -------------------------------------------------------------------------------

void TLabelDefineForm::WPToolsPopupPopup(QObject*) {
    const QString type = DataType->Value();
    const bool placeholders = type == QLatin1String("1") || type == QLatin1String("2");
    FieldInsert->setEnabled(placeholders);
    ExpressionsInsert->setEnabled(placeholders);
    FieldInsert->menuAction()->setEnabled(placeholders);
    ExpressionsInsert->menuAction()->setEnabled(placeholders);
    if (placeholders) {
        UpdateFieldsMenu();
        UpdateExpressionsMenu();
    }
    const QTextCursor cursor = WPRichText1->TextCursor();
    const bool writable = !WPRichText1->ReadOnly();
    ImageProperties1->menuAction()->setEnabled(writable && TRichTextDocument::SelectedPicture(cursor) >= 0);
    Undo1->setEnabled(writable && WPRichText1->CanUndo());
    Cut1->setEnabled(writable && cursor.hasSelection());
    Copy1->setEnabled(cursor.hasSelection());
    Paste1->setEnabled(writable);
    Delete1->setEnabled(writable && cursor.hasSelection());
    SelectAll1->setEnabled(!WPRichText1->Document()->isEmpty());
}

void TLabelDefineForm::UpdateFieldsMenu() {
    FieldInsert->clear();
    if (!dmCR)
        return;
    const QString names = GetFieldNames(dmCR->tblContact, true);
    if (names.isEmpty())
        return;
    for (const QString& name : names.split(QLatin1Char('\r'))) {
        if (name.isEmpty() || AsciiUpper(name) == QLatin1String("SEQNO"))
            continue;
        // The caption is taken as it stands: no "&" of it may become an accelerator mark.
        const QString caption = Capitalize(name);
        QAction* item = FieldInsert->addAction(QString(caption).replace(u'&', QStringLiteral("&&")));
        item->setData(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, item](bool) { FieldNameMenuClick(item); }, this));
    }
}

void TLabelDefineForm::UpdateExpressionsMenu() {
    ExpressionsInsert->clear();
    TDataSet* expressions = dmCR ? dmCR->tblExprs : nullptr;
    if (!expressions || !expressions->Active())
        return;
    TField* identifier = expressions->FindField(QStringLiteral("Identifier"));
    if (!identifier)
        return;
    for (expressions->First(); !expressions->Eof(); expressions->Next()) {
        const QString caption = identifier->AsString();
        QAction* item = ExpressionsInsert->addAction(QString(caption).replace(u'&', QStringLiteral("&&")));
        item->setData(caption);
        connect(item, &QAction::triggered, this,
                Guarded([this, item](bool) { FieldNameMenuClick(item); }, this));
    }
}

void TLabelDefineForm::FieldNameMenuClick(QAction* Item) {
    if (!Item)
        return;
    WPRichText1->InsertText(QStringLiteral("[") + Item->data().toString() + QStringLiteral("]"));
    WPRichText1Change(WPRichText1);
    WPRichText1->SetModified(true);
}

// ---- commands ----------------------------------------------------------------------------------------

void TLabelDefineForm::PageBreakExecute(QObject*) {
    WPRichText1->InsertPageBreak();
    WPRichText1Change(WPRichText1);
}

void TLabelDefineForm::PageOptionsExecute(QObject*) {
    const TRichTextPage page = WPRichText1->Page();
    PageMarginsFrm = new TPageMarginsFrm(Application().MainForm() ? Application().MainForm() : this);
    struct Free {
        ~Free() { delete PageMarginsFrm.data(); }
    } free;
    PageMarginsFrm->LeftEdit->setValue(TwipsToCentimetres(page.marginLeft));
    PageMarginsFrm->RightEdit->setValue(TwipsToCentimetres(page.marginRight));
    PageMarginsFrm->TopEdit->setValue(TwipsToCentimetres(page.marginTop));
    PageMarginsFrm->BottomEdit->setValue(TwipsToCentimetres(page.marginBottom));
    if (PageMarginsFrm->ShowModal() != mrOk)
        return;
    TRichTextPage changed = page;
    changed.marginLeft = CentimetresToTwips(PageMarginsFrm->LeftEdit->value());
    changed.marginRight = CentimetresToTwips(PageMarginsFrm->RightEdit->value());
    changed.marginTop = CentimetresToTwips(PageMarginsFrm->TopEdit->value());
    changed.marginBottom = CentimetresToTwips(PageMarginsFrm->BottomEdit->value());
    // Margins that leave no room for a line would leave the text nowhere to go.
    if (changed.marginLeft + changed.marginRight >= changed.width ||
        changed.marginTop + changed.marginBottom >= changed.height) {
        MessageDlg(
            QStringLiteral("These margins leave no room for text on a label of %1 x %2 cm; the margins "
                           "stay as they were.")
                .arg(TwipsToCentimetres(page.width), 0, 'f', 1)
                .arg(TwipsToCentimetres(page.height), 0, 'f', 1),
            mtError, Buttons({mbOK}));
        return;
    }
    WPRichText1->SetPage(changed);
    WPRichText1Change(WPRichText1);
    WPRichText1->SetModified(true);
}

void TLabelDefineForm::DataSetCancel1Execute(QObject*) {
    TDataSet* designs = dsLabelDesign->DataSet();
    if (!designs)
        return;
    designs->Cancel();
    loadEditor();
}

void TLabelDefineForm::SheetLookupComboMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                                 int) {
    if (Button != Qt::RightButton || !dmCR)
        return;
    if (!LabelLayoutForm)
        LabelLayoutForm = new TLabelLayoutForm(nullptr);
    // The editor opens on the design's own sheet; closed other than with Close, it chose none.
    followDesignSheet();
    if (LabelLayoutForm->ShowModal() != mrOk) {
        followDesignSheet();
        return;
    }
    TDataSet* sheets = dmCR->tblLabelSheet;
    TDataSet* designs = dsLabelDesign->DataSet();
    if (!sheets->Active() || sheets->IsEmpty() || !designs || !designs->Active())
        return;
    const QVariant chosen = sheets->FieldByName(QStringLiteral("ID"))->Value();
    TField* sheetID = designs->FieldByName(QStringLiteral("SheetID"));
    if (!sheetID->IsNull() && sheetID->AsInteger() == chosen.toLongLong())
        return;
    if (!editing())
        designs->Edit();
    sheetID->SetValue(chosen);
    ChangePageSize(SheetLookupCombo);
}

// ---- zoom and the label frame --------------------------------------------------------------------------

void TLabelDefineForm::ZoomOffExecute(QObject*) {
    WPRichText1->SetZoomMode(wpzFullSize);
    ZoomOffBtn->setChecked(true);
}

void TLabelDefineForm::ZoomHeightExecute(QObject*) {
    WPRichText1->SetZoomMode(wpzWholePage);
    ZoomHeightBtn->setChecked(true);
}

void TLabelDefineForm::ZoomWidthExecute(QObject*) {
    WPRichText1->SetZoomMode(wpzPageWidth);
    ZoomWidthBtn->setChecked(true);
}

void TLabelDefineForm::ZoomAllExecute(QObject*) {
    WPRichText1->SetZoomMode(wpzManyPages);
    ZoomAllBtn->setChecked(true);
}

void TLabelDefineForm::DBWPRichText1PaintWatermark(QPainter& Canvas, const QRect& PageRect, int XRes,
                                                   int YRes) {
    const TcvLabelDefinition* def = labelDef();
    PaintLabelFrame(Canvas,
                    LabelFrameOf(PageRect, WPRichText1->Page(), XRes, YRes, def ? def->CnrRadius() : 0));
}

// ---- Qt's events ---------------------------------------------------------------------------------------

void TLabelDefineForm::changeEvent(QEvent* event) {
    TcvSmartFrm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        GuardedCall([this] { FormActivate(this); }, this);
}

void TLabelDefineForm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    GuardedCall([this] { FormResize(this); }, this);
}

void TLabelDefineForm::hideEvent(QHideEvent* event) {
    TcvSmartFrm::hideEvent(event);
    FormHide(this);
}

void ShowLabelDesigner(QWidget*) {
    if (!dmCR)
        return;
    dmCR->tblLabelDesign->First();
    // Owned by the application: no parent; freed when it returns.
    LabelDefineForm = new TLabelDefineForm(nullptr);
    struct Free {
        ~Free() { delete LabelDefineForm.data(); }
    } free;
    LabelDefineForm->ShowModal();
}

void TLabelDefineForm::createFormatBars() {
    FormatBinder = new TWPFormatBinder(LinkToPageEditor(WPRichText1), this);
    FormatBinder->OnFormatChange = [this](QObject* s) { GuardedCall([&] { WPRichText1Change(s); }, this); };
    FormatBinder->OnAfterOpen = [this](QObject* s) { GuardedCall([&] { WPAOpen1AfterExecute(s); }, this); };
    WPRichText1->OnChangeCursorPos = [this](QObject*) { FormatBinder->ShowCaretFormat(); };
    const auto tool = [this](TToolBar* bar, TWPCommand command, const char* name, const char* picture,
                             const char* hint) {
        auto* b = new TToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        if (cvGlyfs)
            b->SetImageIndex(cvGlyfs->cvImageListS()->FindBitmap(QString::fromLatin1(picture)));
        b->SetHint(QString::fromLatin1(hint));
        FormatBinder->Bind(command, b);
        if (b->isCheckable())
            b->SetStyle(tbsCheck);
    };
    const auto separator = [](TToolBar* bar) {
        auto* b = new TToolButton(bar);
        b->SetStyle(tbsSeparator);
        b->SetWidth(8);
    };
    tool(ldToolbar3, TWPCommand::Bold, "BoldBtn", "WPR_BOLD_BLUE_A", "Bold");
    tool(ldToolbar3, TWPCommand::Italic, "ItalicBtn", "WPR_ITALIC_BLUE_A", "Italic");
    tool(ldToolbar3, TWPCommand::Underline, "UnderlineBtn", "WPR_UNDERLINE_BLUE", "Underlined");
    QFontComboBox* fonts = TWPFormatBinder::MakeFontBox(ldToolbar3);
    fonts->setObjectName(QStringLiteral("FontCombo"));
    fonts->setFixedWidth(160);
    FormatBinder->Bind(TWPCommand::Font, fonts);
    QComboBox* sizes = TWPFormatBinder::MakeSizeBox(ldToolbar3);
    sizes->setObjectName(QStringLiteral("SizeCombo"));
    sizes->setFixedWidth(56);
    FormatBinder->Bind(TWPCommand::Size, sizes);
    QComboBox* colours = TWPFormatBinder::MakeColourBox(ldToolbar3);
    colours->setObjectName(QStringLiteral("ColourCombo"));
    colours->setFixedWidth(100);
    FormatBinder->Bind(TWPCommand::Colour, colours);

    tool(ldToolbar4, TWPCommand::Open, "OpenBtn", "COM_OPEN_DOCUMENT", "Open");
    tool(ldToolbar4, TWPCommand::Save, "SaveBtn", "COM_SAVE", "Save");
    separator(ldToolbar4);
    tool(ldToolbar4, TWPCommand::Undo, "UndoBtn", "COM_UNDO_SQUARE", "Undo");
    tool(ldToolbar4, TWPCommand::Redo, "RedoBtn", "COM_REDO_SQUARE", "Redo");
    separator(ldToolbar4);
    tool(ldToolbar4, TWPCommand::Cut, "CutBtn", "COM_CUT_CLIPBOARD", "Cut");
    tool(ldToolbar4, TWPCommand::Copy, "CopyBtn", "COM_COPY_CLIPBOARD", "Copy");
    tool(ldToolbar4, TWPCommand::Paste, "PasteBtn", "COM_PASTE_CLIPBOARD", "Paste");
    separator(ldToolbar4);
    tool(ldToolbar4, TWPCommand::AlignLeft, "LeftBtn", "WPR_ALIGN_LEFT", "Left");
    tool(ldToolbar4, TWPCommand::AlignCenter, "CenterBtn", "WPR_ALIGN_CENTRE", "Center");
    tool(ldToolbar4, TWPCommand::AlignRight, "RightBtn", "WPR_ALIGN_RIGHT", "Right");
    tool(ldToolbar4, TWPCommand::AlignJustify, "JustifiedBtn", "WPR_ALIGN_JUSTIFY", "Justified");
    separator(ldToolbar4);
    tool(ldToolbar4, TWPCommand::PriorLevel, "PriorLevelBtn", "WPR_DECREASE_INDENT", "Prior Level");
    tool(ldToolbar4, TWPCommand::NextLevel, "NextLevelBtn", "WPR_INCREASE_INDENT", "Next Level");
    for (TToolBar* bar : {ldToolbar3, ldToolbar4}) {
        bar->Realign();
        bar->show();
    }
    ControlBar1->MoveBand(ldToolbar3, 0, 1);
    ControlBar1->MoveBand(ldToolbar4, ldToolbar3->width() + 4, 1);
}

void TLabelDefineForm::WPAOpen1AfterExecute(QObject*) {
    ChangePageSize(this);
    WPRichText1Change(this);
}

void TLabelDefineForm::InsertGraphicExecute(QObject*) {
    std::optional<QImage> chosen = ChoosePictureFile(QStringLiteral("Insert Graphic"));
    if (!chosen)
        return;
    QImage image = std::move(*chosen);
    // A picture larger than the label's text area is scaled down to fit it.
    const QSizeF body = WPRichText1->Document()->BodyRect().size();
    if (body.width() >= 1 && body.height() >= 1 &&
        (image.width() > body.width() || image.height() > body.height()))
        image = image.scaled(static_cast<int>(body.width()), static_cast<int>(body.height()),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    WPRichText1->InsertPicture(image);
    WPRichText1Change(this);
    WPRichText1->ReformatAll();
}

void TLabelDefineForm::ParagraphExecute(QObject*) {
    QTextCursor cursor = WPRichText1->TextCursor();
    if (!ParagraphDialogExecute(cursor, this))
        return;
    WPRichText1Change(this);
    WPRichText1->SetModified(true);
    WPRichText1->viewport()->update();
}

void TLabelDefineForm::BulletsAndNumberingExecute(QObject*) {
    QTextCursor cursor = WPRichText1->TextCursor();
    if (!BulletsAndNumberingDialogExecute(cursor, this))
        return;
    WPRichText1Change(this);
    WPRichText1->SetModified(true);
    WPRichText1->viewport()->update();
}

void TLabelDefineForm::ImageProperties1Click(QObject*) {
    const int picture = TRichTextDocument::SelectedPicture(WPRichText1->TextCursor());
    const std::optional<TPicturePlacement> placement =
        picture >= 0 ? WPRichText1->Document()->PicturePlacement(picture) : std::nullopt;
    for (QAction* item : ImagePosItems)
        item->setChecked(placement && PlacementItemChecked(*placement, TagOf(item)));
}

void TLabelDefineForm::ImagePosChange(QAction* Item) {
    const int picture = TRichTextDocument::SelectedPicture(WPRichText1->TextCursor());
    const std::optional<TPicturePlacement> placement =
        picture >= 0 ? WPRichText1->Document()->PicturePlacement(picture) : std::nullopt;
    if (!placement)
        return;
    WPRichText1->Document()->SetPicturePlacement(picture, ApplyPlacementItem(*placement, TagOf(Item)));
    WPRichText1->SetSelection(picture, 1);
    WPRichText1Change(this);
    WPRichText1->SetModified(true);
    WPRichText1->viewport()->update();
}
