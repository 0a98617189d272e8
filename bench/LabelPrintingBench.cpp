// What a user waits for when printing labels of a filter: the label query over the filter's
// contacts, each contact's label made from the template parsed once, placed on A4 sheets of 14
// labels and saved as a PDF. Runs over 500 and 5,000 contacts on Rosterly's data module over this
// machine's own installation; the cost per contact must stay flat.
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/LabelPrinting.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/print/PageUnits.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/richtext/RichTextDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kDpi = 600;

TPrinterCaps a4Printer() {
    TPrinterCaps caps;
    caps.LogPixelsX = caps.LogPixelsY = kDpi;
    caps.PhysicalWidth = MMToPixels(210, kDpi);
    caps.PhysicalHeight = MMToPixels(297, kDpi);
    caps.PhysicalOffsetX = caps.PhysicalOffsetY = MMToPixels(4, kDpi);
    caps.HorzRes = caps.PhysicalWidth - 2 * caps.PhysicalOffsetX;
    caps.VertRes = caps.PhysicalHeight - 2 * caps.PhysicalOffsetY;
    return caps;
}

// A three-line address label of 99.1 x 38.1 mm: name in bold, street, city and postcode.
const QString kTemplate =
    QStringLiteral("<!--corvane-richtext 1 page=5618x2160 margins=227,170,170,113-->\n"
                   "<html><head><style>p { margin-top:0px; margin-bottom:0px; }</style></head>"
                   "<body style=\"font-family:'DejaVu Sans'; font-size:10pt;\">"
                   "<p><span style=\"font-weight:700;\">[FIRSTNAME] [SURNAME]</span></p>"
                   "<p>[COMPANY]</p><p>[ADDRESS]</p><p>[CITY] [POSTCODE]</p></body></html>");

// The data module on the private database with `rows` contacts, the grid on a saved filter of
// all of them in surname order, and the current design on the 14-label sheet.
struct LabelWorld {
    FixedPrinterMetrics printer{a4Printer()};
    std::unique_ptr<TdmCR> dm;
    QTemporaryDir out;

    explicit LabelWorld(int rows) {
        SetActivePrinterMetrics(&printer);
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlPrivate"));
        TnxQuery make;
        make.SetDatabase(dm->contactDB);
        make.SetScriptMode(true);
        make.SetSQLText(
            QStringLiteral(
                "DELETE FROM Contact;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Contact (Ident, Firstname, Surname, Company, Address, City, Postcode) "
                "SELECT i, 'First' || (i % 97), 'Surname' || i, 'Company ' || (i % 131), "
                "i || ' Long Street', 'City' || (i % 211), '' || (2000 + i % 800) FROM n;")
                .arg(rows));
        make.ExecSQL();
        dm->tblContact->Open();
        for (TnxTable* t : {dm->tblFilterSQL, dm->tblLabelSheet, dm->tblLabelDesign, dm->tblExprs})
            t->Open();
        dm->tblFilterSQL->Append();
        dm->tblFilterSQL->FieldByName(QStringLiteral("Description"))->SetAsString(QStringLiteral("All"));
        dm->tblFilterSQL->FieldByName(QStringLiteral("ColumnsClause"))->SetAsString(QStringLiteral("*"));
        dm->tblFilterSQL->FieldByName(QStringLiteral("OrderClause"))->SetAsString(QStringLiteral("Surname"));
        dm->tblFilterSQL->Post();
        dm->qryContact->SetSQLText(dm->BuildFilterQuery());
        dm->qryContact->Refresh();
        TnxTable* design = dm->tblLabelDesign;
        design->Append();
        design->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("Benchmark labels"));
        design->FieldByName(QStringLiteral("SheetID"))->SetAsInteger(2); // A4 14 labels 99.1 x 38.1 mm
        design->FieldByName(QStringLiteral("RichEdit"))->SetAsString(kTemplate);
        design->Post();
        dm->tblLabelSheet->Locate(QStringLiteral("ID"), 2);
    }

    // One run: the query, the labels and the PDF. Returns the number of sheets.
    int run() {
        TcvLabelPreview preview;
        preview.LabelDef->SetAllValues(ReadLabelSheetValues(*dm->tblLabelSheet));
        preview.LabelDef->SetPrintMode(lpmACROSS);
        preview.SetupLabelOutline();
        TRichTextDocument templateDocument;
        templateDocument.SetAsString(kTemplate);
        templateDocument.Relayout();
        dm->GenerateLabelQueryData(QStringLiteral("All"), true);
        const int first = preview.MPages->PageCount();
        TLabelPlacer placer(*preview.MPages, *preview.LabelDef, first, 0);
        TRichTextDocument work;
        PlaceLabels(templateDocument, work, dm->qryLabelData, 1, placer, {});
        placer.Finish();
        preview.FFirstPage = first;
        preview.FLastPage = placer.LastPage();
        TWPPDFPrinter writer;
        writer.SetFileName(out.filePath(QStringLiteral("labels.pdf")));
        ExportLabelPagesToPdf(*preview.MPages, preview.FFirstPage, preview.FLastPage, preview.FCropLines,
                              writer);
        return preview.DataPageCount();
    }
};

void Labels_FilteredToPdf(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    LabelWorld world(contacts);
    int sheets = 0;
    for (auto _ : state)
        sheets = world.run();
    if (sheets != (contacts + 13) / 14)
        state.SkipWithError("the run made the wrong number of sheets");
    state.counters["sheets"] = sheets;
    state.counters["contacts/s"] =
        benchmark::Counter(double(contacts), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(Labels_FilteredToPdf)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-labelprintingbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    // 5,000 contacts cost at most 1.2 times ten times what 500 cost: the same per contact.
    bench::RunWithRatios(argc, argv,
                         {{"5,000 contacts over 10 x 500", "Labels_FilteredToPdf/5000",
                           "Labels_FilteredToPdf/500", 12.0, false}});
    return 0;
}
