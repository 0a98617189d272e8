// The window a label run ends in: the run's sheets recorded as data pages, paged through at one
// of four zooms over the outlines, the printer's printable area and the crop marks, printed at
// their true place on the paper, or saved as a PDF file with one page per sheet. Printing and
// export are plain functions over the pages, so they run without the window too.
#pragma once

#include "REPOSITORY/cvSmartForm.h"
#include "Rosterly/DrawPanel.h"
#include "Rosterly/MetaPages.h"
#include "Rosterly/cvPrintUtils.h"
#include "platform/db/DataSource.h"
#include "platform/os/DialogService.h"
#include "platform/print/PdfPrinter.h"

#include <QPointer>

#include <memory>
#include <vector>

class QButtonGroup;
class QPrinter;
class QScrollArea;
class TcvRegistry;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;
class TToolButton;

/// Which sheets the user chose to print.
enum TLabelPrintRange { lprAllPages, lprSelection, lprPageNums };

/// The page IDs to print, in ascending order: all data pages, the current page alone, or the
/// sheets numbered From .. To (from 1) of the data pages FirstPage .. LastPage. Numbers outside
/// the data pages are left out; no data page gives no IDs.
std::vector<int> LabelPrintPageIDs(int FirstPage, int LastPage, int CurrentPage, TLabelPrintRange range,
                                   int From, int To);

/// Prints the pages (each data page, with the crop-mark page over it when CropLines names
/// one) on `printer`, one paper page each, stretched over the whole physical sheet of paper so
/// that page millimetres are distances from the paper's edges. A PDF-format printer gets pages
/// of each sheet's own size. Raises EPrinter when the job or a page cannot be started; nothing
/// is printed for an empty list.
void PrintLabelPages(TMetaPages& pages, const std::vector<int>& pageIDs, int CropLines, QPrinter& printer);

/// Writes the data pages FirstPage .. LastPage as a PDF file, one page of each sheet's size at
/// 2540 units per inch: the crop marks first, then the labels. The file appears only when it
/// was written whole; raises EPrinter or EInOutError otherwise. Raises EPrinter when there is
/// no data page.
void ExportLabelPagesToPdf(TMetaPages& pages, int FirstPage, int LastPage, int CropLines,
                           TWPPDFPrinter& writer);

/// The message of a run without labels (Print and PDF write nothing then).
QString NoLabelsMessage();

class TcvLabelPreview : public TcvSmartFrm {
    Q_OBJECT
public:
    /// The window with its tool bar, page view and status bar, an empty page set and a new
    /// sheet model; its position and zoom come back from the settings store.
    explicit TcvLabelPreview(QWidget* parent = nullptr);
    ~TcvLabelPreview() override;

    // ---- controls, in tree order ----
    TToolBar* ToolBar1;
    TToolButton* ExitBtn;
    TToolButton* FirstPageBtn;
    TToolButton* PriorPageBtn;
    TToolButton* NextPageBtn;
    TToolButton* LastPageBtn;
    TToolButton* ViewFullSizeBtn;
    TToolButton* ViewFitPageBtn;
    TToolButton* ViewFitWidthBtn;
    TToolButton* ViewFitHeightBtn;
    TToolButton* PrintBtn;
    TToolButton* PrintSetupBtn;
    TToolButton* tbnPDF;
    QScrollArea* ScrollBox1;
    TDrawPanel* DPage1;
    TStatusBar* StatusBar1;

    // ---- components ----
    TMetaPages* MPages;
    /// On the data module's memory table LabelData, when there is a data module.
    TDataSource* dsLabelData;
    /// Window position, size and state.
    TFormStorage* FormStorage1;
    /// The down state of the four zoom buttons.
    TFormStorage* PropStorage1;
    /// The save dialog's settings (default extension "pdf").
    TFileDialogRequest PTSaveDlg;
    /// The PDF writer (its file name and document information).
    TWPPDFPrinter WPPDFPrinter;

    // ---- fields ----
    /// The sheet of this run (lent to the skip-positions dialog).
    std::unique_ptr<TcvLabelDefinition> LabelDef;
    int FLabelOutLine = -1; ///< outlines of all positions (silver)
    int FPrintMargins = -1; ///< the printer's printable area (red)
    int FCropLines = -1;    ///< crop marks (black), -1 when the design has none
    int FFirstPage = 0;     ///< first data page
    int FLastPage = -1;     ///< last data page; below FFirstPage while there is none
    int FCurrentPage = 0;   ///< data page shown

    // ---- what the label driver calls ----
    /// Records the outline page and the printer-margins page for LabelDef.
    void SetupLabelOutline();
    /// Records the crop-mark page for LabelDef.
    void SetupCropLines();
    /// Adds one data page of LabelDef's page size and returns its ID; the first one added
    /// sets FFirstPage, every one FLastPage. The driver records the sheet into it.
    int AddDataPage();
    /// Number of data pages (0 for a run without labels).
    int DataPageCount() const;

    /// Shows data page `id` and sets the paging buttons and the page status.
    void SetCurrentPage(int id);
    /// Draws the current data page, the outlines, the printable area and the crop marks.
    void DrawCurrentPage();

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void ExitBtnClick(QObject* Sender);
    void FirstPageBtnClick(QObject* Sender);
    void PriorPageBtnClick(QObject* Sender);
    void NextPageBtnClick(QObject* Sender);
    void LastPageBtnClick(QObject* Sender);
    void ZoomBtnClick(QObject* Sender);
    void ViewFitPageBtnClick(QObject* Sender);
    void ViewFitWidthBtnClick(QObject* Sender);
    void ViewFitHeightBtnClick(QObject* Sender);
    void PrintBtnClick(QObject* Sender);
    void PrintSetupBtnClick(QObject* Sender);
    void tbnPDFClick(QObject* Sender);

    /// The per-user settings store holding "PDFPath" (the data module's when there is one).
    TcvRegistry& UserSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TToolButton* addButton(const char* name, int imageIndex, int helpContext, const QString& hint);
    void addSeparator(const char* name);
    void restoreSettings();
    void saveSettings();
    void redrawPrintMargins();
    bool refuseEmptyRun();

    QButtonGroup* FZoomGroup = nullptr;
    std::unique_ptr<TRegistryVault> FOwnVault;
    QPointer<TRegistryVault> FVault;
    std::unique_ptr<TcvRegistry> FOwnSettings;
    bool FSettingsSaved = false;
};

/// The preview of the run being printed.
extern QPointer<TcvLabelPreview> cvLabelPreview;
