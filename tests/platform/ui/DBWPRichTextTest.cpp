#include "platform/ui/DBWPRichText.h"

#include "tests/support/ScratchDatabase.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

// A table of stored documents, one of each kind a field may hold.
struct Documents {
    Documents() {
        TRichTextDocument stored;
        stored.setHtml("<p>First <b>document</b></p>");
        TRichTextPage small;
        small.width = 5670; // 10 x 5 cm
        small.height = 2835;
        small.marginLeft = small.marginTop = small.marginRight = small.marginBottom = 283;
        stored.SetPage(small);
        db.Exec("CREATE TABLE Docs (ID INTEGER PRIMARY KEY, RichEdit CLOB);");
        auto insert =
            db.Query("INSERT INTO Docs (ID, RichEdit) VALUES (1, '" + stored.AsString().replace("'", "''") +
                     "'), (2, NULL), (3, '<!--corvane-richtext 1 page=broken--><p>kept words</p>')");
        insert->ExecSQL();
        table = db.Table("Docs");
        source.SetDataSet(table.get());
        view.SetDataSource(&source);
        view.SetDataField("RichEdit");
        view.resize(300, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    ScratchDatabase db;
    std::unique_ptr<TnxTable> table;
    TDataSource source;
    TDBWPRichText view;
};

} // namespace

TEST(DBWPRichTextTest, ViewFollowsTheCurrentRowsDocument) {
    Documents d;
    EXPECT_TRUE(d.view.Text().isEmpty()) << "closed data set";
    d.table->Open();
    EXPECT_EQ(d.view.Text(), "First document");
    EXPECT_EQ(d.view.Document()->Page().width, 5670) << "the stored page comes with the text";
    d.table->Next();
    EXPECT_TRUE(d.view.Text().isEmpty()) << "a null field shows nothing";
    d.table->Next();
    EXPECT_TRUE(d.view.Text().contains("kept words")) << "a damaged envelope still shows its words";
    d.table->First();
    EXPECT_EQ(d.view.Text(), "First document");
    d.table->Close();
    EXPECT_TRUE(d.view.Text().isEmpty());
    EXPECT_TRUE(d.view.ReadOnly());
}

TEST(DBWPRichTextTest, WholePageZoomFitsThePageIntoTheView) {
    Documents d;
    d.table->Open();
    // The 2:1 page fitted into a square view: a white band as wide as the view, half as high.
    const QImage shot = d.view.grab().toImage();
    auto white = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::white); };
    const int middle = shot.height() / 2;
    EXPECT_TRUE(white(10, middle));
    EXPECT_TRUE(white(shot.width() - 10, middle));
    EXPECT_FALSE(white(shot.width() / 2, 20)) << "above the page";
    EXPECT_FALSE(white(shot.width() / 2, shot.height() - 20)) << "below the page";
}
