// What a user waits for on every F1: the help window opening on a document, up to its first
// painted page, over a table of 5 help documents and one of 500, each about 50 KB. The window
// walks the table for its categories without loading or laying out the documents, so the large
// table should cost at most about twice the small one.
#include "bench/BenchSupport.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/HelpForm.h"

#include "platform/db/Query.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A help document of about 50 KB: the default page with many paragraphs of text.
QString bigDocument(int id) {
    QString html = QStringLiteral("<p>Help document %1</p>").arg(id);
    const QString paragraph = QStringLiteral(
        "<p>This paragraph describes one step of a task in the office program, with enough words to "
        "fill a line or two of the page, as a real help document does.</p>");
    while (html.size() < 50000 - paragraph.size())
        html += paragraph;
    return QStringLiteral(
               "<!--corvane-richtext 1 page=11906x16838 margins=1417,1417,850,850-->\n<html><body>") +
           html + QStringLiteral("</body></html>");
}

struct HelpWorld {
    std::unique_ptr<TdmCR> dm;
    int rows = -1;
    HelpWorld() {
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        if (!dm->FConnected)
            std::abort();
        dmCR = dm.get();
    }
    void fill(int count) {
        if (rows == count)
            return;
        dm->tblHelpDocs->Close();
        TnxQuery q;
        q.SetDatabase(dm->commonDB);
        q.SetSQLText("DELETE FROM HelpDocs");
        q.ExecSQL();
        q.SetSQLText("INSERT INTO HelpDocs (ID, ShortTitle, LongTitle, Category, RichEdit, FileSize) "
                     "VALUES (:id, :t, :t, :c, :r, :s)");
        for (int id = 1; id <= count; ++id) {
            const QString text = bigDocument(id);
            q.ParamByName("id").SetValue(id);
            q.ParamByName("t").SetValue(QStringLiteral("Document %1").arg(id));
            q.ParamByName("c").SetValue(id % 3 ? QStringLiteral("Getting Started")
                                               : QStringLiteral("Labels"));
            q.ParamByName("r").SetValue(text);
            q.ParamByName("s").SetValue(int(text.size()));
            q.ExecSQL();
        }
        dm->tblHelpDocs->Open();
        rows = count;
    }
};

std::unique_ptr<HelpWorld> theWorld;
HelpWorld& world() {
    if (!theWorld)
        theWorld = std::make_unique<HelpWorld>();
    return *theWorld;
}

// Opens the window on a document in the middle of the table and paints its first page.
void HelpForm_OpenToFirstPage(benchmark::State& state) {
    HelpWorld& w = world();
    w.fill(int(state.range(0)));
    const int target = std::max(1, int(state.range(0)) / 2);
    QImage page(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        THelpFrm form;
        form.LocateHelpDoc(target);
        form.resize(800, 600);
        QPainter painter(&page);
        form.WPRichText->viewport()->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(page.bits());
    }
}

} // namespace

BENCHMARK(HelpForm_OpenToFirstPage)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    bench::RunBenchmarks(argc, argv);
    theWorld.reset();
    return 0;
}
