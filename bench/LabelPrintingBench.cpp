// What a user waits for when printing labels of a filter: the label query over the filter's
// contacts, each contact's label made from the template parsed once, placed on A4 sheets of 14
// labels and saved as a PDF. Runs over 500 and 5,000 contacts on Rosterly's data module over this
// machine's own installation; the cost per contact must stay flat.
//
// Beside them the batch program of the glabels package (glabels-3-batch, a benchmark peer that
// scripts/setup installs) makes the same 5,000 labels: the same contacts in the same order as
// CSV, merged into a label file this program writes for the same sheet (page, label size,
// margins, pitches, rows and columns) with the same lines and font. Our run must be faster. Both
// PDFs are read back: the page count, and the first and the last label's text at their places.
// Without glabels-3-batch the comparison is skipped with a message.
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
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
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

// A three-line address label of 99.1 x 38.1 mm: name in bold, street, city and postcode, in
// DejaVu Sans 10 pt inside margins of 4 mm (left), 3 mm (top and right) and 2 mm (bottom).
constexpr int kMarginLeftTw = 227, kMarginTopTw = 170, kMarginRightTw = 170, kMarginBottomTw = 113;
const QString kTemplate =
    QStringLiteral("<!--corvane-richtext 1 page=5618x2160 margins=%1,%2,%3,%4-->\n"
                   "<html><head><style>p { margin-top:0px; margin-bottom:0px; }</style></head>"
                   "<body style=\"font-family:'DejaVu Sans'; font-size:10pt;\">"
                   "<p><span style=\"font-weight:700;\">[FIRSTNAME] [SURNAME]</span></p>"
                   "<p>[COMPANY]</p><p>[ADDRESS]</p><p>[CITY] [POSTCODE]</p></body></html>")
        .arg(kMarginLeftTw)
        .arg(kMarginTopTw)
        .arg(kMarginRightTw)
        .arg(kMarginBottomTw);

double twipsToMM(int twips) {
    return twips * 25.4 / 1440;
}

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

    /// The sheet of the design, as the preview's sheet model reads it from the sheet row.
    void readSheet(TcvLabelDefinition& sheet) const {
        sheet.SetAllValues(ReadLabelSheetValues(*dm->tblLabelSheet));
    }

    QString pdfPath() const { return out.filePath(QStringLiteral("labels.pdf")); }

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
        writer.SetFileName(pdfPath());
        ExportLabelPagesToPdf(*preview.MPages, preview.FFirstPage, preview.FLastPage, preview.FCropLines,
                              writer);
        return preview.DataPageCount();
    }
};

// ---- reading a label PDF back ----------------------------------------------------------------

/// The merged fields of one contact, as its label shows them.
struct LabelContact {
    QString Firstname, Surname, Company, Address, City, Postcode;

    QStringList Lines() const { return {Firstname + ' ' + Surname, Company, Address, City + ' ' + Postcode}; }
};

/// Runs a poppler tool on its arguments and gives its output ("" when it fails).
QString popplerOutput(const QString& tool, const QStringList& arguments) {
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(popplerOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

/// The text inside the rectangle of the label at `position` (from 0, across first) on `page`,
/// with runs of white space made one space.
QString labelText(const QString& pdf, int page, const TcvLabelDefinition& sheet, int position) {
    constexpr double pointsPerMM = 72 / 25.4;
    const int column = position % sheet.LabelsAcross();
    const int row = position / sheet.LabelsAcross();
    const double x = (sheet.LeftMargin() + column * sheet.ColPitch()) * pointsPerMM;
    const double y = (sheet.TopMargin() + row * sheet.RowPitch()) * pointsPerMM;
    const auto n = [](double v) { return QString::number(qRound(v)); };
    return popplerOutput(QStringLiteral("pdftotext"),
                         {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                          QString::number(page), QStringLiteral("-x"), n(x), QStringLiteral("-y"), n(y),
                          QStringLiteral("-W"), n(sheet.LabelWidth() * pointsPerMM), QStringLiteral("-H"),
                          n(sheet.LabelHeight() * pointsPerMM), pdf, QStringLiteral("-")})
        .simplified();
}

/// What is wrong with a PDF of `contacts` labels in order, one per position, from the first
/// position of the first sheet: a page count other than one per sheet, or a first or last label
/// without its contact's lines. "" when all is well.
QString checkLabelPdf(const QString& pdf, const TcvLabelDefinition& sheet,
                      const std::vector<LabelContact>& contacts) {
    const int perSheet = sheet.LabelsAcross() * sheet.LabelsDown();
    const int sheets = (int(contacts.size()) + perSheet - 1) / perSheet;
    const int pages = pdfPageCount(pdf);
    if (pages != sheets)
        return QStringLiteral("%1 pages where %2 sheets were expected").arg(pages).arg(sheets);
    const int last = int(contacts.size()) - 1;
    for (int i : {0, last}) {
        const QString text = labelText(pdf, i / perSheet + 1, sheet, i % perSheet);
        for (const QString& line : contacts[std::size_t(i)].Lines())
            if (!text.contains(line))
                return QStringLiteral("label %1 lacks \"%2\"; it reads \"%3\"").arg(i + 1).arg(line, text);
    }
    return {};
}

/// The contacts of the run's label query, in its order (the filter's: by surname).
std::vector<LabelContact> contactsInOrder(TnxDatabase* database) {
    TnxQuery q;
    q.SetDatabase(database);
    q.SetSQLText(QStringLiteral("SELECT Firstname, Surname, Company, Address, City, Postcode FROM Contact "
                                "ORDER BY Surname"));
    q.Open();
    std::vector<LabelContact> contacts;
    for (q.First(); !q.Eof(); q.Next()) {
        const auto v = [&](const char* name) { return q.FieldByName(QLatin1String(name))->AsString(); };
        contacts.push_back(
            {v("Firstname"), v("Surname"), v("Company"), v("Address"), v("City"), v("Postcode")});
    }
    return contacts;
}

// ---- the same labels made by glabels-3-batch -------------------------------------------------

QString glabelsBatch() {
    return QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
}

QByteArray csvField(const QString& value) {
    QByteArray bytes = value.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    return '"' + bytes.replace("\"", "\"\"") + '"';
}

/// The contacts as CSV with a header line of the field names the label file merges.
void writeContactsCsv(const QString& path, const std::vector<LabelContact>& contacts) {
    QByteArray csv = "FIRSTNAME,SURNAME,COMPANY,ADDRESS,CITY,POSTCODE\n";
    for (const LabelContact& c : contacts) {
        for (const QString* field : {&c.Firstname, &c.Surname, &c.Company, &c.Address, &c.City})
            csv += csvField(*field) + ',';
        csv += csvField(c.Postcode) + '\n';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

/// A glabels label file for the sheet and the template above: the name line in bold, then
/// company, address, and city with postcode, merged from the CSV at `csvPath`, at the places our
/// run prints them. glabels insets a text object's text by 3 pt across (not down), so each object
/// starts 3 pt left of the template's margin. Our layout sets DejaVu Sans 10 pt lines 12 pt apart
/// (16 layout pixels); glabels spaces them by the font's height, 11.64 pt, unless told otherwise.
void writeGlabelsFile(const QString& path, const TcvLabelDefinition& sheet, const QString& csvPath) {
    const auto mm = [](double v) { return QString::number(v, 'f', 3) + QStringLiteral("mm"); };
    constexpr double inset = 3 * 25.4 / 72;       // 3 pt
    constexpr double lineHeight = 12 * 25.4 / 72; // 12 pt
    constexpr double lineSpacing = 12 / 11.64;
    const double x = twipsToMM(kMarginLeftTw) - inset;
    const double y = twipsToMM(kMarginTopTw);
    const double w = sheet.LabelWidth() - twipsToMM(kMarginLeftTw) - twipsToMM(kMarginRightTw) + 2 * inset;
    const auto span = [&](const QString& weight, const QString& content) {
        return QStringLiteral("<Span color=\"0x000000ff\" font_family=\"DejaVu Sans\" font_size=\"10\" "
                              "font_weight=\"%1\" font_italic=\"false\" line_spacing=\"%2\">%3</Span>")
            .arg(weight, QString::number(lineSpacing, 'f', 4), content);
    };
    const QString object = QStringLiteral(
        "    <Object-text x=\"%1\" y=\"%2\" w=\"%3\" h=\"%4\" a0=\"1\" a1=\"0\" a2=\"0\" a3=\"1\" a4=\"0\" "
        "a5=\"0\" justify=\"Left\" valign=\"Top\" auto_shrink=\"false\">\n      %5\n    </Object-text>\n");
    QString xml;
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Glabels-document xmlns=\"http://glabels.org/xmlns/3.0/\">\n");
    xml += QStringLiteral(
               "  <Template brand=\"Corvane\" part=\"Bench14\" size=\"Other\" width=\"%1\" height=\"%2\" "
               "description=\"Label printing benchmark sheet\">\n"
               "    <Meta category=\"label\"/>\n"
               "    <Label-rectangle id=\"0\" width=\"%3\" height=\"%4\" round=\"%5\" x_waste=\"0mm\" "
               "y_waste=\"0mm\">\n"
               "      <Markup-margin size=\"0mm\"/>\n"
               "      <Layout nx=\"%6\" ny=\"%7\" x0=\"%8\" y0=\"%9\" dx=\"%10\" dy=\"%11\"/>\n"
               "    </Label-rectangle>\n"
               "  </Template>\n")
               .arg(mm(sheet.PageWidth()), mm(sheet.PageHeight()), mm(sheet.LabelWidth()),
                    mm(sheet.LabelHeight()), mm(sheet.CnrRadius()))
               .arg(sheet.LabelsAcross())
               .arg(sheet.LabelsDown())
               .arg(mm(sheet.LeftMargin()), mm(sheet.TopMargin()),
                    mm(sheet.LabelsAcross() > 1 ? sheet.ColPitch() : sheet.LabelWidth()),
                    mm(sheet.LabelsDown() > 1 ? sheet.RowPitch() : sheet.LabelHeight()));
    xml += QStringLiteral("  <Objects id=\"0\" rotate=\"false\">\n");
    xml += object.arg(mm(x), mm(y), mm(w), mm(lineHeight),
                      span(QStringLiteral("Bold"),
                           QStringLiteral("<Field name=\"FIRSTNAME\"/> <Field name=\"SURNAME\"/>")));
    xml += object.arg(mm(x), mm(y + lineHeight), mm(w), mm(3 * lineHeight),
                      span(QStringLiteral("Regular"),
                           QStringLiteral("<Field name=\"COMPANY\"/><NL/><Field name=\"ADDRESS\"/><NL/>"
                                          "<Field name=\"CITY\"/> <Field name=\"POSTCODE\"/>")));
    xml += QStringLiteral("  </Objects>\n");
    xml +=
        QStringLiteral("  <Merge type=\"Text/Comma/Line1Keys\" src=\"%1\"/>\n").arg(csvPath.toHtmlEscaped());
    xml += QStringLiteral("</Glabels-document>\n");
    QFile f(path);
    const QByteArray bytes = xml.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// ---- the benchmarks ----------------------------------------------------------------------------

void Labels_FilteredToPdf(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    LabelWorld world(contacts);
    int sheets = 0;
    for (auto _ : state)
        sheets = world.run();
    if (sheets != (contacts + 13) / 14)
        state.SkipWithError("the run made the wrong number of sheets");
    TcvLabelDefinition sheet;
    world.readSheet(sheet);
    const QString wrong = checkLabelPdf(world.pdfPath(), sheet, contactsInOrder(world.dm->contactDB));
    if (!wrong.isEmpty())
        state.SkipWithError(("our PDF: " + wrong).toStdString().c_str());
    state.counters["sheets"] = sheets;
    state.counters["contacts/s"] =
        benchmark::Counter(double(contacts), benchmark::Counter::kIsIterationInvariantRate);
}

// glabels-3-batch loads its whole template catalogue before it starts (about 3 s here); that is
// part of its run as a user waits for it, so it is timed.
constexpr int kGlabelsTimeoutMs = 240'000;

void Labels_GlabelsBatch(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    LabelWorld world(contacts);
    TcvLabelDefinition sheet;
    world.readSheet(sheet);
    const std::vector<LabelContact> rows = contactsInOrder(world.dm->contactDB);
    const QString csv = world.out.filePath(QStringLiteral("contacts.csv"));
    const QString design = world.out.filePath(QStringLiteral("labels.glabels"));
    const QString pdf = world.out.filePath(QStringLiteral("glabels.pdf"));
    writeContactsCsv(csv, rows);
    writeGlabelsFile(design, sheet, csv);
    // Headless: the batch program draws with cairo and needs no display; the private home of
    // this program keeps the template it registers away from the real one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    for (auto _ : state) {
        QFile::remove(pdf);
        QProcess batch;
        batch.setProcessEnvironment(env);
        batch.setWorkingDirectory(world.out.path());
        batch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        batch.setStandardOutputFile(QProcess::nullDevice());
        batch.start(glabelsBatch(), {QStringLiteral("-o"), pdf, design});
        if (!batch.waitForFinished(kGlabelsTimeoutMs)) {
            batch.kill();
            batch.waitForFinished(10'000);
            state.SkipWithError("glabels-3-batch did not finish in time");
            return;
        }
        if (batch.exitStatus() != QProcess::NormalExit || batch.exitCode() != 0 || !QFile::exists(pdf)) {
            state.SkipWithError("glabels-3-batch failed");
            return;
        }
    }
    const QString wrong = checkLabelPdf(pdf, sheet, rows);
    if (!wrong.isEmpty())
        state.SkipWithError(("the glabels PDF: " + wrong).toStdString().c_str());
    state.counters["sheets"] = pdfPageCount(pdf);
    state.counters["contacts/s"] =
        benchmark::Counter(double(contacts), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(Labels_FilteredToPdf)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A private home: the data module makes its settings and installation there.
    static QTemporaryDir home(QDir::tempPath() + "/corvane-labelprintingbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (glabelsBatch().isEmpty())
        std::printf("glabels-3-batch is not installed (Debian package glabels, a benchmark peer of "
                    "scripts/setup): the comparison with it is skipped.\n");
    else if (bench::SmokeRun())
        std::printf("A smoke run: the comparison with glabels-3-batch (5,000 labels) is left out.\n");
    else
        benchmark::RegisterBenchmark("Labels_GlabelsBatch", Labels_GlabelsBatch)
            ->Arg(5000)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // 5,000 contacts cost at most 1.2 times ten times what 500 cost: the same per contact. The
    // whole 5,000-contact run to PDF takes less time than glabels-3-batch making the same labels.
    bench::RunWithRatios(argc, argv,
                         {{"5,000 contacts over 10 x 500", "Labels_FilteredToPdf/5000",
                           "Labels_FilteredToPdf/500", 12.0, false},
                          {"5,000 contacts to PDF, of glabels-3-batch", "Labels_FilteredToPdf/5000",
                           "Labels_GlabelsBatch/5000", 1.0, false}});
    return 0;
}
