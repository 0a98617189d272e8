#include "Rosterly/LabelRunController.h"

#include "Library/cvProgressMgr.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/LabelPrinting.h"
#include "Rosterly/PreLabelPrintFrm.h"
#include "Util Units/cvAppLog.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/os/DialogService.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StatusBar.h"

#include <algorithm>
#include <cmath>

namespace {

const QString labelsCategory = QStringLiteral("Labels");

// Millimetres to twips.
int twipsOf(double millimetres) {
    return std::max(1, int(std::lround(millimetres / 25.4 * 1440)));
}

} // namespace

TLabelRunController::TLabelRunController(TdmCR& dm, TRichTextDocument& labelTemplate,
                                         TcvProgressMgr& progress, TStatusBar& statusBar)
    : dm_(dm), labelTemplate_(labelTemplate), progress_(progress), statusBar_(statusBar) {}

void TLabelRunController::Print(const TMenuItem* item, const QString& filterName, const QVariant& filterID) {
    // The preview (and the skip dialog) go whatever happens.
    cvLabelPreview = new TcvLabelPreview();
    struct FreeRun {
        ~FreeRun() {
            delete PreLabelPrntFrm.data();
            delete cvLabelPreview.data();
            cvLabelPreview = nullptr;
        }
    } freeRun;
    TcvLabelPreview* preview = cvLabelPreview;
    TnxTable* designs = dm_.tblLabelDesign;
    // The design the menu item names, or else the current design.
    if (item) {
        if (!designs->Locate(QStringLiteral("LabelDesignID"), item->Tag())) {
            MessageDlg(QStringLiteral("The label design [%1] no longer exists.").arg(item->Caption()),
                       mtWarning, Buttons({mbOK}));
            return;
        }
    }
    if (!designs->Active() || designs->IsEmpty())
        return;
    const QString title = designs->FieldByName(QStringLiteral("Title"))->AsString();
    // A sheet that is not there stops the run: any other row would print on the wrong stock.
    TnxTable* sheets = dm_.tblLabelSheet;
    if (!sheets->Locate(QStringLiteral("ID"), designs->FieldByName(QStringLiteral("SheetID"))->Value())) {
        MessageDlg(QStringLiteral("The label design [%1] uses a label sheet that does not exist. Choose its "
                                  "sheet in Print|Setup.")
                       .arg(title),
                   mtWarning, Buttons({mbOK}));
        return;
    }
    TcvLabelDefinition& labelDef = *preview->LabelDef;
    labelDef.SetAllValues(ReadLabelSheetValues(*sheets));
    // The sheet turned to the design's orientation.
    if (designs->FieldByName(QStringLiteral("PageOrientation"))->AsInteger() != labelDef.PrintOrientation())
        labelDef.TogglePrintOrientation();
    // The preview's page is the sheet's page.
    preview->DPage1->SetPageWidth(std::trunc(labelDef.PageWidth()));
    preview->DPage1->SetPageHeight(std::trunc(labelDef.PageHeight()));
    // The order in which the labels fill the sheet.
    labelDef.SetPrintMode(TlblPrintMode(designs->FieldByName(QStringLiteral("PrintDirection"))->AsInteger()));
    // The outline of the labels, and crop marks where the design asks for them.
    preview->SetupLabelOutline();
    if (designs->FieldByName(QStringLiteral("PrintCropMarks"))->AsBoolean())
        preview->SetupCropLines();
    // When the design prompts for blanks, the user says how many labels of a used sheet to skip.
    blankLabels_ = 0;
    if (designs->FieldByName(QStringLiteral("PromptForBlanks"))->AsBoolean()) {
        PreLabelPrntFrm = new TPreLabelPrntFrm();
        PreLabelPrntFrm->SetLabelDef(&labelDef);
        if (PreLabelPrntFrm->ShowModal() == mrOk)
            blankLabels_ = std::max(0, PreLabelPrntFrm->SkipCount());
        delete PreLabelPrntFrm.data();
    }
    // The labels are filled and placed; the preview shows them when there is data or the
    // design is text only.
    GenerateLabelData(filterName, filterID);
    statusBar_.Panels()[0]->SetText(QString());
    if (dm_.qryLabelData->Active() ||
        designs->FieldByName(QStringLiteral("TypeID"))->AsInteger() == ltTextOnly)
        preview->ShowModal();
}

void TLabelRunController::GenerateLabelData(const QString& filterName, const QVariant& filterID) {
    TcvLabelPreview* preview = cvLabelPreview;
    TnxTable* designs = dm_.tblLabelDesign;
    const QString title = designs->FieldByName(QStringLiteral("Title"))->AsString();
    const int typeID = int(designs->FieldByName(QStringLiteral("TypeID"))->AsInteger());
    TcvLabelDefinition& labelDef = *preview->LabelDef;
    // A run never shows the previous run's data.
    dm_.qryLabelData->Close();
    // A template that is not in the stored form prints as plain text on a page of the label.
    const QString stored = designs->FieldByName(QStringLiteral("RichEdit"))->AsString();
    TRichTextPage labelPage{twipsOf(labelDef.LabelWidth()), twipsOf(labelDef.LabelHeight()), 0, 0, 0, 0};
    if (!labelTemplate_.SetAsStringOrPlainText(stored, labelPage) && !stored.isEmpty())
        Applog->Add(labelsCategory, QStringLiteral("The template of label design [%1] is not in the stored "
                                                   "rich-text form; it prints as plain text.")
                                        .arg(title));
    labelTemplate_.Relayout();
    const int quantity = std::max(1, int(designs->FieldByName(QStringLiteral("Quantity"))->AsInteger()));
    const int templatePages = labelTemplate_.PageCount();
    // Progress counts one step per page placed: copies times template pages (times rows below).
    progress_.SetMin(0);
    progress_.SetMax(quantity * templatePages);
    progress_.SetText(QStringLiteral("Generating label data..."));
    progress_.Start(true);
    struct Stop {
        TcvProgressMgr* progress;
        ~Stop() { progress->Stop(); }
    } stop{&progress_};
    // The run's labels start on a new page after whatever the preview already holds.
    const int firstPage = preview->MPages->PageCount();
    preview->FFirstPage = firstPage;
    preview->FLastPage = firstPage - 1;
    // The data rows: the filter's contacts or the current one; a text-only design has none.
    TDataSet* data = nullptr;
    if (typeID == ltFilteredRecords || typeID == ltCurrentRecord) {
        if (typeID == ltCurrentRecord && (!dm_.tblContact->Active() || dm_.tblContact->IsEmpty())) {
            MessageDlg(
                QStringLiteral("There is no current contact to print the label design [%1] for.").arg(title),
                mtWarning, Buttons({mbOK}));
            return;
        }
        dm_.GenerateLabelQueryData(filterName, typeID == ltFilteredRecords, filterID);
        if (!dm_.qryLabelData->Active()) {
            const QString crlf = QStringLiteral("\r\n");
            MessageDlg(QStringLiteral("There are no fields or expressions specified for label definition [") +
                           title + QStringLiteral("]. Data cannot be generated!") + crlf +
                           QStringLiteral("Open Print|Setup and either:") + crlf + crlf +
                           QStringLiteral("Add fields/expressions to the label text") + crlf +
                           QStringLiteral("or") + crlf +
                           QStringLiteral("Change the Data Type to 'Text Only'"),
                       mtWarning, Buttons({mbOK}));
            return;
        }
        if (typeID == ltFilteredRecords)
            progress_.SetMax(progress_.Max() * dm_.qryLabelData->RecordCount());
        data = dm_.qryLabelData;
    } else if (typeID != ltTextOnly) {
        return; // other types make no label
    }
    // Each row (or each copy of a text-only design) fills the template, and its pages go onto
    // the sheet's positions after the skipped ones.
    TLabelPlacer placer(*preview->MPages, labelDef, firstPage, blankLabels_);
    TRichTextDocument work;
    PlaceLabels(labelTemplate_, work, data, quantity, placer, [this] { progress_.IncrementValue(); });
    placer.Finish();
    preview->FLastPage = placer.LastPage();
}
