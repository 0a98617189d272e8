/*
 * Builds the label preview window: a toolbar, a sky-blue scroll area holding a white draw panel,
 * and a three-panel status bar. The rendered sheets live in a TMetaPages: data pages between
 * FFirstPage and FLastPage, plus three overlay pages (label outlines, print margins and crop
 * lines) that are drawn over whichever data page is shown. Printing goes from PrintBtnClick
 * through LabelPrintPageIDs to PrintLabelPages, which writes a file job to a scratch file before
 * moving it into place. PDF export goes from tbnPDFClick to ExportLabelPagesToPdf. The window
 * position and the checked zoom button are restored in FormCreate and saved once, on an accepted
 * close or in the destructor.
 */
#include "packages/cvprint/cvLabelForm.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvRegistry.h"
#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/FormStorage.h"
#include "platform/print/PageUnits.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/ui/Application.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>

// A QPointer becomes null by itself once the window it points to is deleted.
QPointer<TcvLabelPreview> cvLabelPreview;

namespace {

// Category under which this window's messages go to the application log.
const QString kCategory = QStringLiteral("cvLabelPreview");
// Name of the user setting that keeps the folder of the last PDF export.
const QString kPDFPath = QStringLiteral("PDFPath");
// The checked state of each zoom button, as stored by PropStorage1 and filtered by
// restoreSettings.
const QStringList kZoomProperties = {
    QStringLiteral("ViewFullSizeBtn.Checked"), QStringLiteral("ViewFitPageBtn.Checked"),
    QStringLiteral("ViewFitWidthBtn.Checked"), QStringLiteral("ViewFitHeightBtn.Checked")};

// Help context numbers of the window's block (the window itself has 1100).
enum : int {
    hcWindow = 1100,
    hcToolBar = 1101,
    hcExit = 1102,
    hcFirstPage = 1103,
    hcPriorPage = 1104,
    hcNextPage = 1105,
    hcLastPage = 1106,
    hcViewFullSize = 1107,
    hcViewFitPage = 1108,
    hcViewFitWidth = 1109,
    hcViewFitHeight = 1110,
    hcPrint = 1111,
    hcPrintSetup = 1112,
    hcPDF = 1113,
    hcScrollBox = 1114,
    hcPage = 1115,
    hcStatusBar = 1116,
};

// A page layout of exactly `page`'s size with zero margins.
QPageLayout sheetLayout(const TcvMetafile& page) {
    // The metafile sizes are divided by 100 and passed as millimetres, so they are taken to be
    // hundredths of a millimetre: for example, 21000 by 29700 gives a 210 by 297 mm sheet.
    // ExactMatch stops Qt from replacing the size with a nearby standard paper size.
    const QSizeF size(page.MMWidth() / 100.0, page.MMHeight() / 100.0);
    return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Moves a finished file over the chosen one, so that the chosen name never holds half a file.
void replaceFile(const QString& finished, const QString& target) {
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    if (QFile::exists(target) && !QFile::remove(target))
        throw EInOutError(QStringLiteral("Cannot replace file \"%1\".").arg(target));
    if (!QFile::rename(finished, target))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\".").arg(target));
}

} // namespace

// Turns the print dialog's choice into data page IDs, clamped to FirstPage..LastPage. From and To
// are 1-based positions among the data pages. For example, with FirstPage 5 and LastPage 9, From 2
// and To 10 give 6..14, which is clamped to 6, 7, 8, 9. If From > To, or the current page lies
// outside the range, the result is empty.
std::vector<int> LabelPrintPageIDs(int FirstPage, int LastPage, int CurrentPage, TLabelPrintRange range,
                                   int From, int To) {
    std::vector<int> ids;
    if (LastPage < FirstPage)
        return ids;
    int first = FirstPage;
    int last = LastPage;
    switch (range) {
    case lprAllPages:
        break;
    case lprSelection:
        first = last = CurrentPage;
        break;
    case lprPageNums:
        first = FirstPage + From - 1;
        last = FirstPage + To - 1;
        break;
    }
    first = std::max(first, FirstPage);
    last = std::min(last, LastPage);
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Prints the given pages, one sheet each, skipping IDs that have no page. With nothing left to
// print it returns before any job is started.
void PrintLabelPages(TMetaPages& pages, const std::vector<int>& pageIDs, int CropLines, QPrinter& printer) {
    std::vector<TcvMetafile*> sheets;
    for (int id : pageIDs)
        if (TcvMetafile* page = pages.GetMetaPage(id))
            sheets.push_back(page);
    if (sheets.empty())
        return;
    // Taken before the output file name is switched to the scratch file.
    const bool toPdf = printer.outputFormat() == QPrinter::PdfFormat;
    // A print to file goes to a scratch file beside the chosen one, which it replaces once the
    // whole job is written.
    const QString target = printer.outputFileName();
    std::unique_ptr<QTemporaryFile> scratch;
    if (!target.isEmpty()) {
        // The template puts the scratch file in the target's folder, so the final rename stays on
        // the same file system.
        scratch = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
        if (!scratch->open())
            throw EPrinter(QStringLiteral("The print job could not be started: cannot write \"%1\". %2")
                               .arg(target, scratch->errorString()));
        // Opening creates the file under a unique name; it is closed again so the printer can
        // write to that name itself.
        scratch->close();
        printer.setOutputFileName(scratch->fileName());
    }
    // Puts back the name the caller set on every way out, including exceptions, so the printer
    // never keeps pointing at the scratch file.
    struct RestoreTarget {
        QPrinter& printer;
        QString name;
        ~RestoreTarget() { printer.setOutputFileName(name); }
    } restore{printer, target};

    // Full page places the painter's origin at the paper's corner rather than at the printable
    // area.
    printer.setFullPage(true);
    // For PDF, each sheet gets a layout of its own size. The first must be set before
    // painter.begin, and later ones before newPage.
    if (toPdf)
        printer.setPageLayout(sheetLayout(*sheets.front()));
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter(QStringLiteral("The print job could not be started on \"%1\".")
                           .arg(printer.printerName().isEmpty() ? target : printer.printerName()));
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (i > 0) {
            if (toPdf)
                printer.setPageLayout(sheetLayout(*sheets[i]));
            // When a new page fails, the job is aborted and the painter is ended before throwing,
            // so no half-open job is left behind.
            if (!printer.newPage()) {
                printer.abort();
                painter.end();
                throw EPrinter(QStringLiteral("Sheet %1 of the print job could not be begun.").arg(i + 1));
            }
        }
        // The painter's origin is the paper's corner (full page): the page covers the sheet.
        const TPrinterCaps caps = CurrentPrinterMetrics::CapsOf(printer);
        const QRect whole(0, 0, caps.PhysicalWidth, caps.PhysicalHeight);
        // The data page is drawn first and the crop lines over it, both stretched to the sheet's
        // physical size, which is read for each sheet because PDF sheets can differ in size.
        pages.StretchDrawPage(painter, whole, sheets[i]->ID());
        pages.StretchDrawPage(painter, whole, CropLines);
    }
    if (!painter.end())
        throw EPrinter(QStringLiteral("The print job could not be finished."));
    if (scratch) {
        // The printer writes its file itself and does not say when a write failed (a full
        // disk): a whole PDF ends with its end-of-file marker.
        QFile written(scratch->fileName());
        // The file must be over 16 bytes and its last 16 bytes must hold the marker; any failure
        // to open or seek counts as not whole.
        const bool whole = written.open(QIODevice::ReadOnly) && written.size() > 16 &&
                           written.seek(written.size() - 16) && written.read(16).contains("%%EOF");
        written.close();
        if (!whole)
            throw EInOutError(QStringLiteral("Cannot write file \"%1\".").arg(target));
        // Turning off auto-remove and then destroying the temporary-file object leaves the written
        // file on disk under its scratch name for replaceFile.
        scratch->setAutoRemove(false);
        const QString finished = scratch->fileName();
        scratch.reset();
        try {
            replaceFile(finished, target);
        } catch (...) {
            // If the move fails, the scratch file is deleted so it does not remain beside the
            // target.
            QFile::remove(finished);
            throw;
        }
    }
}

// Writes each data page from FirstPage to LastPage as its own PDF page of that page's size,
// skipping missing IDs. An empty range throws before the document is begun. On any exception the
// writer's document is aborted and the exception passes on.
void ExportLabelPagesToPdf(TMetaPages& pages, int FirstPage, int LastPage, int CropLines,
                           TWPPDFPrinter& writer) {
    if (LastPage < FirstPage)
        throw EPrinter(NoLabelsMessage());
    writer.BeginDoc();
    try {
        for (int id = FirstPage; id <= LastPage; ++id) {
            TcvMetafile* page = pages.GetMetaPage(id);
            if (!page)
                continue;
            const int w = page->MMWidth();
            const int h = page->MMHeight();
            writer.StartPage(w, h, 2540);
            const QRect whole(0, 0, w, h);
            // Crop marks first: the labels, white being transparent, leave them showing.
            pages.StretchDrawPage(writer.Canvas(), whole, CropLines);
            pages.StretchDrawPage(writer.Canvas(), whole, id);
            writer.EndPage();
        }
        writer.EndDoc();
    } catch (...) {
        writer.Abort();
        throw;
    }
}

QString NoLabelsMessage() {
    return QStringLiteral("There are no labels: the label query returned no records.");
}

// Builds the widgets top to bottom in the vertical layout, and the order of the addButton and
// addSeparator calls is the toolbar's order. The scroll area takes all spare height (stretch 1).
TcvLabelPreview::TcvLabelPreview(QWidget* parent) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("cvLabelPreview"));
    SetCaption(QStringLiteral("Corvane Label Printer"));
    SetHelpContext(hcWindow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    SetHelpContextOf(ToolBar1, hcToolBar);
    ToolBar1->SetButtonSize(31, 30);
    if (cvGlyfs) {
        ToolBar1->SetImages(cvGlyfs->cvImageListS());
        ToolBar1->SetHotImages(cvGlyfs->cvImageListH());
        ToolBar1->SetDisabledImages(cvGlyfs->cvImageListD());
    }
    ExitBtn = addButton("ExitBtn", 14, hcExit, QStringLiteral("Exit..."));
    addSeparator("ToolButton1");
    FirstPageBtn = addButton("FirstPageBtn", 62, hcFirstPage, QStringLiteral("First page..."));
    PriorPageBtn = addButton("PriorPageBtn", 67, hcPriorPage, QStringLiteral("Previous page..."));
    NextPageBtn = addButton("NextPageBtn", 65, hcNextPage, QStringLiteral("Next page..."));
    LastPageBtn = addButton("LastPageBtn", 64, hcLastPage, QStringLiteral("Last page..."));
    addSeparator("ToolButton2");
    ViewFullSizeBtn = addButton("ViewFullSizeBtn", 86, hcViewFullSize, QStringLiteral("View full size..."));
    ViewFitPageBtn = addButton("ViewFitPageBtn", 87, hcViewFitPage, QStringLiteral("View fit page..."));
    ViewFitWidthBtn = addButton("ViewFitWidthBtn", 88, hcViewFitWidth, QStringLiteral("View fit width..."));
    ViewFitHeightBtn =
        addButton("ViewFitHeightBtn", 89, hcViewFitHeight, QStringLiteral("View fit height..."));
    addSeparator("ToolButton3");
    PrintBtn = addButton("PrintBtn", 46, hcPrint, QStringLiteral("Print document..."));
    PrintSetupBtn = addButton("PrintSetupBtn", 21, hcPrintSetup, QStringLiteral("Printer setup..."));
    addSeparator("ToolButton4");
    tbnPDF = addButton("tbnPDF", 147, hcPDF, QString());
    layout->addWidget(ToolBar1);

    // An exclusive group: checking one zoom button unchecks the others, so at most one is checked
    // when FormActivate looks at them.
    FZoomGroup = new QButtonGroup(this);
    FZoomGroup->setExclusive(true);
    for (TToolButton* zoom : {ViewFullSizeBtn, ViewFitPageBtn, ViewFitWidthBtn, ViewFitHeightBtn}) {
        zoom->SetStyle(tbsCheck);
        FZoomGroup->addButton(zoom);
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    SetHelpContextOf(ScrollBox1, hcScrollBox);
    ScrollBox1->setBackgroundRole(QPalette::Window);
    QPalette sky = ScrollBox1->palette();
    sky.setColor(QPalette::Window, clSkyBlue);
    ScrollBox1->setPalette(sky);
    ScrollBox1->setAutoFillBackground(true);
    DPage1 = new TDrawPanel(ScrollBox1);
    DPage1->setObjectName(QStringLiteral("DPage1"));
    SetHelpContextOf(DPage1, hcPage);
    DPage1->SetBackColour(clWhite);
    layout->addWidget(ScrollBox1, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    SetHelpContextOf(StatusBar1, hcStatusBar);
    // Panel 0 holds hints and takes the remaining width in FormResize; panel 1 shows the page
    // number and panel 2 the view, each 120 wide.
    for (int i = 0; i < 3; ++i)
        StatusBar1->Panels().Add();
    StatusBar1->Panels()[1]->SetWidth(120);
    StatusBar1->Panels()[2]->SetWidth(120);
    StatusBar1->SetAutoHint(true);
    layout->addWidget(StatusBar1);

    MPages = new TMetaPages(this);
    MPages->SetName(QStringLiteral("MPages"));
    dsLabelData = new TDataSource(this);
    dsLabelData->SetName(QStringLiteral("dsLabelData"));
    if (dmCR)
        dsLabelData->SetDataSet(dmCR->LabelData);

    // The data module's form-position store when it has one, else one on the same key.
    TRegistryVault* vault =
        dmCR ? dmCR->findChild<TRegistryVault*>(QStringLiteral("LMDStorRegVault1")) : nullptr;
    // Without the data module's vault, the window owns one on the same registry key. FVault points
    // at whichever vault is used, for restoreSettings.
    if (!vault) {
        FOwnVault = std::make_unique<TRegistryVault>(QStringLiteral("\\software\\corvane systems\\rosterly"),
                                                     QStringLiteral("Form Positions"));
        vault = FOwnVault.get();
    }
    FVault = vault;
    // Both storages share the vault: FormStorage1 keeps the window geometry, and PropStorage1
    // keeps only the four zoom states.
    FormStorage1 = new TFormStorage(vault, this, this);
    FormStorage1->setObjectName(QStringLiteral("FormStorage1"));
    PropStorage1 = new TFormStorage(vault, this, this);
    PropStorage1->setObjectName(QStringLiteral("PropStorage1"));
    PropStorage1->SetStoredProperties(kZoomProperties);

    PTSaveDlg.defaultExt = QStringLiteral("pdf");
    PTSaveDlg.filter = QStringLiteral("PDF files (*.pdf)|*.PDF");
    PTSaveDlg.overwritePrompt = true;
    WPPDFPrinter.Info().Creator = QStringLiteral("Rosterly");

    ExitBtn->OnClick = [this](QObject* s) { GuardedCall([&] { ExitBtnClick(s); }, this); };
    FirstPageBtn->OnClick = [this](QObject* s) { GuardedCall([&] { FirstPageBtnClick(s); }, this); };
    PriorPageBtn->OnClick = [this](QObject* s) { GuardedCall([&] { PriorPageBtnClick(s); }, this); };
    NextPageBtn->OnClick = [this](QObject* s) { GuardedCall([&] { NextPageBtnClick(s); }, this); };
    LastPageBtn->OnClick = [this](QObject* s) { GuardedCall([&] { LastPageBtnClick(s); }, this); };
    ViewFullSizeBtn->OnClick = [this](QObject* s) { GuardedCall([&] { ZoomBtnClick(s); }, this); };
    ViewFitPageBtn->OnClick = [this](QObject* s) { GuardedCall([&] { ViewFitPageBtnClick(s); }, this); };
    ViewFitWidthBtn->OnClick = [this](QObject* s) { GuardedCall([&] { ViewFitWidthBtnClick(s); }, this); };
    ViewFitHeightBtn->OnClick = [this](QObject* s) { GuardedCall([&] { ViewFitHeightBtnClick(s); }, this); };
    PrintBtn->OnClick = [this](QObject* s) { GuardedCall([&] { PrintBtnClick(s); }, this); };
    PrintSetupBtn->OnClick = [this](QObject* s) { GuardedCall([&] { PrintSetupBtnClick(s); }, this); };
    tbnPDF->OnClick = [this](QObject* s) { GuardedCall([&] { tbnPDFClick(s); }, this); };
    OnShow = [this](QObject* s) { FormShow(s); };

    // The default size is centred on the primary screen's available area; a stored position
    // applied later in FormCreate can replace it.
    resize(583, 402);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
    // FormCreate is hooked up just before DoCreate, after every widget it uses (DPage1, MPages and
    // the two storages) has been built.
    OnCreate = [this](QObject* s) { FormCreate(s); };
    DoCreate();
}

TcvLabelPreview::~TcvLabelPreview() {
    // saveSettings does nothing when closeEvent has already saved.
    saveSettings();
    FormDestroy(this);
}

TToolButton* TcvLabelPreview::addButton(const char* name, int imageIndex, int helpContext,
                                        const QString& hint) {
    auto* button = new TToolButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(name));
    button->SetImageIndex(imageIndex);
    SetHelpContextOf(button, helpContext);
    if (!hint.isEmpty())
        TApplication::SetHintOf(button, hint);
    return button;
}

void TcvLabelPreview::addSeparator(const char* name) {
    auto* separator = new TToolButton(ToolBar1);
    separator->setObjectName(QString::fromLatin1(name));
    separator->SetStyle(tbsSeparator);
    separator->SetWidth(8);
}

void TcvLabelPreview::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    // Until data pages exist the panel shows a 210 by 297 page fitted whole and centred.
    DPage1->SetPageWidth(210);
    DPage1->SetPageHeight(297);
    DPage1->SetDrawPos(dpCENTRE);
    DPage1->SetDrawSize(dsFITALL);
    DPage1->SetParentMargin(10);
    DPage1->Clear();
    LabelDef = std::make_unique<TcvLabelDefinition>();
    // -1 marks each overlay page as not yet added; SetupLabelOutline and SetupCropLines fill them
    // in.
    FLabelOutLine = -1;
    FPrintMargins = -1;
    FCropLines = -1;
    restoreSettings();
    if (dmCR)
        dmCR->UpdateFormHints(this);
}

// Restore failures are logged and never thrown, so a damaged stored value cannot stop the window
// from opening.
void TcvLabelPreview::restoreSettings() {
    try {
        FormStorage1->Restore();
    } catch (const Exception& e) {
        Applog->Add(kCategory, QStringLiteral("The stored window position was not used: ") + e.Message());
    }
    // The zoom buttons are stored as numbers; a value of another kind is left out.
    QStringList zoom;
    if (FVault) {
        // Each zoom value is checked for its stored kind in the window's own subsection of the
        // vault's active section. Values of integer or unknown kind are restored; any other kind
        // is logged and skipped.
        const QString zoomSection = FVault->ActiveSection() + u'\\' + objectName();
        for (const QString& property : kZoomProperties) {
            const TRegDataType kind = FVault->Store().GetDataType(zoomSection, property);
            if (kind == rdInteger || kind == rdUnknown)
                zoom << property;
            else
                Applog->Add(
                    kCategory,
                    QStringLiteral("The stored zoom \"%1\" is not a number; not used.").arg(property));
        }
    }
    PropStorage1->SetStoredProperties(zoom);
    try {
        PropStorage1->Restore();
    } catch (const Exception& e) {
        Applog->Add(kCategory, QStringLiteral("The stored zoom was not used: ") + e.Message());
    }
    // The full list is put back after the restore, so the next save writes all four zoom states.
    PropStorage1->SetStoredProperties(kZoomProperties);
}

void TcvLabelPreview::saveSettings() {
    if (FSettingsSaved)
        return;
    // The flag is set before saving, so a save that throws is not tried again from the destructor.
    FSettingsSaved = true;
    try {
        FormStorage1->Save();
        PropStorage1->Save();
    } catch (const Exception& e) {
        Applog->Add(kCategory, QStringLiteral("The window position could not be stored: ") + e.Message());
    }
}

void TcvLabelPreview::FormShow(QObject*) {
    // Each time the window is shown, the view opens on the first data page.
    SetCurrentPage(FFirstPage);
}

void TcvLabelPreview::FormActivate(QObject*) {
    // Reapplies the stored or chosen zoom whenever the window becomes active; with no zoom button
    // checked, the view is left as it is.
    if (ViewFullSizeBtn->isChecked())
        ZoomBtnClick(ViewFullSizeBtn);
    else if (ViewFitPageBtn->isChecked())
        ViewFitPageBtnClick(ViewFitPageBtn);
    else if (ViewFitWidthBtn->isChecked())
        ViewFitWidthBtnClick(ViewFitWidthBtn);
    else if (ViewFitHeightBtn->isChecked())
        ViewFitHeightBtnClick(ViewFitHeightBtn);
}

void TcvLabelPreview::FormResize(QObject*) {
    // At full size (dsSCALE) the page keeps its scale and position; every fitted view is
    // recomputed for the new size.
    if (DPage1->DrawSize() != dsSCALE) {
        DPage1->RePosition(this);
        DrawCurrentPage();
    }
    // The 240 is the two fixed 120-wide panels. For example, a 583-wide bar gives panel 0 a width
    // of 343, and never less than 0.
    StatusBar1->Panels()[0]->SetWidth(std::max(0, StatusBar1->width() - 240));
    StatusBar1->Panels()[1]->SetWidth(120);
}

void TcvLabelPreview::FormDestroy(QObject*) {
    LabelDef.reset();
}

void TcvLabelPreview::showEvent(QShowEvent* event) {
    TcvSmartFrm::showEvent(event);
    FormResize(this);
}

void TcvLabelPreview::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    FormResize(this);
}

void TcvLabelPreview::changeEvent(QEvent* event) {
    TcvSmartFrm::changeEvent(event);
    // Reacts only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        GuardedCall([this] { FormActivate(this); }, this);
}

void TcvLabelPreview::closeEvent(QCloseEvent* event) {
    TcvSmartFrm::closeEvent(event);
    // A close that was refused leaves the settings unsaved.
    if (event->isAccepted())
        saveSettings();
}

void TcvLabelPreview::SetupLabelOutline() {
    // Adds two overlay pages the size of the label page: outlines drawn in silver, and a page
    // recorded in HIMETRIC with a red pen for the printer's margins.
    FLabelOutLine = MPages->AddPage(LabelDef->PageWidth(), LabelDef->PageHeight());
    MPages->DrawLabelOutlines(FLabelOutLine, *LabelDef, clSilver);
    FPrintMargins = MPages->AddPage(LabelDef->PageWidth(), LabelDef->PageHeight());
    MPages->RecordStart(FPrintMargins, MM_HIMETRIC);
    QPen pen = MPages->MetaCanvas()->Pen();
    pen.setColor(clRed);
    MPages->MetaCanvas()->SetPen(pen);
    MPages->DrawPrintMargins(FPrintMargins);
}

// Records the crop lines as a black overlay page. Points are multiplied by 100 and truncated, and
// Y is negated to follow HIMETRIC's upward y axis: for example, (12.5, 30) becomes (1250, -3000).
// Elements that are not lines are skipped.
void TcvLabelPreview::SetupCropLines() {
    FCropLines = MPages->AddPage(LabelDef->PageWidth(), LabelDef->PageHeight());
    LabelDef->GenerateCropLineList();
    MPages->RecordStart(FCropLines, MM_HIMETRIC);
    TcvMetafileCanvas* canvas = MPages->MetaCanvas();
    QPen pen = canvas->Pen();
    pen.setColor(clBlack);
    canvas->SetPen(pen);
    for (const auto& element : LabelDef->LineList()) {
        const auto line = AsLine(element);
        if (!line)
            continue;
        const auto start = line->GetStartPoint();
        const auto end = line->GetEndPoint();
        canvas->MoveTo(TruncToInt(start->GetX() * 100), Negated(TruncToInt(start->GetY() * 100)));
        canvas->LineTo(TruncToInt(end->GetX() * 100), Negated(TruncToInt(end->GetY() * 100)));
    }
    MPages->RecordStop();
}

int TcvLabelPreview::AddDataPage() {
    const int id = MPages->AddPage(LabelDef->PageWidth(), LabelDef->PageHeight());
    // The first data page sets FFirstPage, and every page moves FLastPage. DataPageCount counts
    // every ID in between, so data page IDs are taken to be consecutive.
    if (DataPageCount() == 0)
        FFirstPage = id;
    FLastPage = id;
    return id;
}

int TcvLabelPreview::DataPageCount() const {
    // For example, first 4 and last 6 give 3 pages; last below first gives 0.
    return FLastPage < FFirstPage ? 0 : FLastPage - FFirstPage + 1;
}

void TcvLabelPreview::SetCurrentPage(int id) {
    FCurrentPage = id;
    const bool pages = DataPageCount() > 0;
    // First and Prior are enabled only after the first page; Next and Last only before the last.
    // With no data pages all four are disabled.
    FirstPageBtn->SetEnabled(pages && FFirstPage < id);
    PriorPageBtn->SetEnabled(pages && FFirstPage < id);
    LastPageBtn->SetEnabled(pages && FCurrentPage < FLastPage);
    NextPageBtn->SetEnabled(pages && FCurrentPage < FLastPage);
    // The position is 1-based among data pages: first 4, current 5 and last 6 show " Page: 2 of
    // 3". With no pages it shows " Page: 0 of 0".
    const int number = pages ? FCurrentPage - FFirstPage + 1 : 0;
    StatusBar1->Panels()[1]->SetText(QStringLiteral(" Page: ") + QString::number(number) +
                                     QStringLiteral(" of ") + QString::number(DataPageCount()));
    DPage1->Clear();
    DrawCurrentPage();
}

void TcvLabelPreview::DrawCurrentPage() {
    // The overlays are painted after the data page, in the order outline, margins, crop lines, so
    // they lie on top of it. The data page is left out when there is none.
    DPage1->Paint([this](QPainter& canvas, const QRect& clipRect) {
        if (DataPageCount() > 0)
            MPages->StretchDrawPage(canvas, clipRect, FCurrentPage);
        MPages->StretchDrawPage(canvas, clipRect, FLabelOutLine);
        MPages->StretchDrawPage(canvas, clipRect, FPrintMargins);
        MPages->StretchDrawPage(canvas, clipRect, FCropLines);
    });
}

void TcvLabelPreview::ExitBtnClick(QObject*) {
    Close();
}

void TcvLabelPreview::FirstPageBtnClick(QObject*) {
    SetCurrentPage(FFirstPage);
}

void TcvLabelPreview::PriorPageBtnClick(QObject*) {
    // Bounded so the buttons cannot move past either end.
    if (FCurrentPage > FFirstPage)
        SetCurrentPage(FCurrentPage - 1);
}

void TcvLabelPreview::NextPageBtnClick(QObject*) {
    if (FCurrentPage < FLastPage)
        SetCurrentPage(FCurrentPage + 1);
}

void TcvLabelPreview::LastPageBtnClick(QObject*) {
    if (DataPageCount() > 0)
        SetCurrentPage(FLastPage);
}

void TcvLabelPreview::ZoomBtnClick(QObject*) {
    // Full size uses dsSCALE, which FormResize leaves untouched when the window is resized.
    DPage1->SetDrawSize(dsSCALE);
    DPage1->SetDrawPos(dpCENTRE);
    StatusBar1->Panels()[2]->SetText(QStringLiteral(" View: Full Size"));
    DPage1->RePosition(this);
    DrawCurrentPage();
}

void TcvLabelPreview::ViewFitPageBtnClick(QObject*) {
    DPage1->SetDrawSize(dsFITALL);
    DPage1->SetDrawPos(dpCENTRE);
    StatusBar1->Panels()[2]->SetText(QStringLiteral(" View: Fit page"));
    DPage1->RePosition(this);
    DrawCurrentPage();
}

void TcvLabelPreview::ViewFitWidthBtnClick(QObject*) {
    DPage1->SetDrawSize(dsFITWIDTH);
    DPage1->SetDrawPos(dpCENTRE);
    StatusBar1->Panels()[2]->SetText(QStringLiteral(" View: Fit width"));
    DPage1->RePosition(this);
    DrawCurrentPage();
}

void TcvLabelPreview::ViewFitHeightBtnClick(QObject*) {
    DPage1->SetDrawSize(dsFITHEIGHT);
    DPage1->SetDrawPos(dpCENTRE);
    StatusBar1->Panels()[2]->SetText(QStringLiteral(" View: Fit height"));
    DPage1->RePosition(this);
    DrawCurrentPage();
}

// Returns true, after telling the user, when there is nothing to print or export.
bool TcvLabelPreview::refuseEmptyRun() {
    if (DataPageCount() > 0)
        return false;
    MessageDlg(NoLabelsMessage(), mtInformation, Buttons({mbOK}));
    return true;
}

void TcvLabelPreview::PrintBtnClick(QObject*) {
    if (refuseEmptyRun())
        return;
    QPrinter& printer = CurrentPrinter();
    const int count = DataPageCount();
    const bool several = FFirstPage < FLastPage;
    // Resets the previous job's range so the dialog opens on all pages each time.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    {
        QPrintDialog dialog(&printer, this);
        // Range and selection are offered only with more than one page. The 1..count bounds make
        // fromPage and toPage 1-based positions that LabelPrintPageIDs maps onto page IDs: for
        // example, with FFirstPage 4, pages 2 to 3 print IDs 5 and 6.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, several);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, several);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (several) {
            dialog.setMinMax(1, count);
            dialog.setFromTo(1, count);
        }
        if (Dialogs().ShowModal(dialog) != mrOk)
            return;
    }
    TLabelPrintRange range = lprAllPages;
    if (several) {
        switch (printer.printRange()) {
        case QPrinter::Selection:
        // A current-page choice is printed like a selection: the page now shown.
        case QPrinter::CurrentPage:
            range = lprSelection;
            break;
        case QPrinter::PageRange:
            range = lprPageNums;
            break;
        case QPrinter::AllPages:
            break;
        }
    }
    const std::vector<int> ids =
        LabelPrintPageIDs(FFirstPage, FLastPage, FCurrentPage, range, printer.fromPage(), printer.toPage());
    // PDF output with no file name means no real printer is in use, so the user is asked for a
    // file.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        // No printer is installed: the job goes to a PDF file the user names.
        TFileDialogRequest request = PTSaveDlg;
        request.caption = QStringLiteral("Print to File");
        const std::optional<QString> chosen = Dialogs().SaveFileName(request);
        if (!chosen)
            return;
        QString name = *chosen;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        printer.setOutputFileName(name);
        // Clears the chosen name after the job, even when it throws, so the next print asks for a
        // file again.
        struct Forget {
            QPrinter& printer;
            ~Forget() { printer.setOutputFileName(QString()); }
        } forget{printer};
        PrintLabelPages(*MPages, ids, FCropLines, printer);
        return;
    }
    PrintLabelPages(*MPages, ids, FCropLines, printer);
}

void TcvLabelPreview::PrintSetupBtnClick(QObject*) {
    QPageSetupDialog dialog(&CurrentPrinter(), this);
    if (Dialogs().ShowModal(dialog) != mrOk)
        return;
    // The margins overlay depends on the printer's settings, so it is redrawn after a confirmed
    // setup.
    redrawPrintMargins();
}

void TcvLabelPreview::redrawPrintMargins() {
    TcvMetafile* page = MPages->GetMetaPage(FPrintMargins);
    if (!page)
        return;
    // Any open recording is stopped first. The margins page is then cleared to its own size
    // (hundredths of a millimetre divided by 100) and recorded again.
    MPages->RecordStop();
    MPages->Clear(FPrintMargins, page->MMWidth() / 100.0, page->MMHeight() / 100.0);
    MPages->RecordStart(FPrintMargins, MM_HIMETRIC);
    TcvMetafileCanvas* canvas = MPages->MetaCanvas();
    // The frame is an outline whatever the recordings before it left behind.
    QPen pen(clRed);
    pen.setWidth(1);
    canvas->SetPen(pen);
    canvas->SetBrush(Qt::NoBrush);
    MPages->DrawPrintMargins(FPrintMargins);
    DPage1->Clear();
    DrawCurrentPage();
}

TcvRegistry& TcvLabelPreview::UserSettings() {
    // The data module's registry is used only when it has an ini file. Otherwise one registry for
    // the current user is made on first use and kept for later calls.
    if (dmCR && dmCR->cvReg_CU && dmCR->cvReg_CU->RegIniFile())
        return *dmCR->cvReg_CU;
    if (!FOwnSettings) {
        FOwnSettings = std::make_unique<TcvRegistry>();
        FOwnSettings->SetProductName(QStringLiteral("Rosterly"));
        FOwnSettings->SetDefaultSection(QStringLiteral("Default"));
        FOwnSettings->Connect(HKEY_CURRENT_USER);
    }
    return *FOwnSettings;
}

void TcvLabelPreview::tbnPDFClick(QObject*) {
    if (refuseEmptyRun())
        return;
    TcvRegistry& settings = UserSettings();
    QString folder;
    // A setting that cannot be read is logged and treated as no folder, so the export still goes
    // ahead.
    try {
        folder = settings.ReadValue(QString(), kPDFPath, QVariant(QString())).toString();
    } catch (const Exception& e) {
        Applog->Add(kCategory, QStringLiteral("\"PDFPath\" was not used: ") + e.Message());
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        Applog->Add(kCategory, QStringLiteral("\"PDFPath\" names a folder that does not exist: ") + folder);
        folder.clear();
    }
    TFileDialogRequest request = PTSaveDlg;
    request.initialDir = folder;
    const std::optional<QString> chosen = Dialogs().SaveFileName(request);
    // A cancelled or empty choice ends the export before anything is written.
    if (!chosen || chosen->isEmpty())
        return;
    QString fileName = *chosen;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    WPPDFPrinter.SetFileName(fileName);

    TWPPDFProperties properties(this);
    properties.SetInfo(WPPDFPrinter.Info());
    // Cancelling the document properties dialog leaves the writer's info unchanged and writes no
    // file.
    if (Dialogs().ShowModal(properties) != mrOk)
        return;
    WPPDFPrinter.Info() = properties.Info(WPPDFPrinter.Info());

    ExportLabelPagesToPdf(*MPages, FFirstPage, FLastPage, FCropLines, WPPDFPrinter);
    // Kept once the file is written, so that a failed export does not move the next dialog.
    settings.WriteValue(QString(), kPDFPath,
                        QDir::toNativeSeparators(QFileInfo(fileName).absolutePath()) + QDir::separator());
}
