// The help documents window on this machine's installation (the shipped documents) and on a
// small table of documents of the test's own: the explorer bar by category, the history walked
// by the explorer bar, Back and Forward, links clicked where they are drawn, the pages with
// their headers and footers at each zoom, the settings it keeps, and in editing mode the edit
// panel, the default page, editing through the document editor, the page-style update, the
// category list, and printing to PDF read back with poppler.
#include "Rosterly/HelpForm.h"

#include "Rosterly/CRDataModule.h"

#include "CSV Import/CSVImportForm.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Rosterly/AddrFormatForm.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Rosterly/ExpressionsForm.h"
#include "Rosterly/LabelLayout.h"
#include "Rosterly/MaintenanceFrm.h"
#include "Rosterly/QueryEditForm.h"
#include "Rosterly/TemplateForm.h"

#include "tests/support/PdfReadBack.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include "Library/cvRegistry.h"
#include "Rosterly/content/HelpDocuments.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/richtext/WPRichText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/ExplorerBar.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using corvane::content::HelpDocuments;

namespace {

// Receives the web addresses the window hands to the desktop's opener.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The addresses in the order they were received.
    QList<QUrl> urls;
public slots:
    // setUrlHandler names this slot as "open", so QDesktopServices calls it with the address
    // instead of the desktop's opener.
    void open(const QUrl& url) { urls << url; }
};

// A document with a link of each kind, every target on a line of its own.
QString linkDocument(const QString& title, const QStringList& targets) {
    // Builds HTML with the escaped title in the first paragraph, then one paragraph per target,
    // each holding a single anchor whose text is "link". The HTML is then turned into the stored
    // string form through TRichTextDocument. Escaping keeps a target's "&" and quotes inside the
    // href attribute. An empty list gives a title-only document.
    TRichTextDocument doc;
    QString html = QStringLiteral("<p>%1</p>").arg(title.toHtmlEscaped());
    for (const QString& t : targets)
        html += QStringLiteral("<p>Go <a href=\"%1\">link</a> now</p>").arg(t.toHtmlEscaped());
    doc.setHtml(html);
    return doc.AsString();
}

// SetUp deletes the current-user hive and the user deployment settings file, so no stored settings
// from earlier runs are read. It then builds the glyph set and the data module, points dmCR at the
// module, opens the help documents and prepares a query on the common database. TearDown undoes
// this in reverse, destroying the form before the module it uses.
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Because these files are removed before the module is created, reads fall back to their
        // defaults, such as the first splitter pane of 200 checked later.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        cvGlyfs = new TcvGlyfs;
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // TearDown sets dmCR back to nullptr before the module is destroyed, so it never points at
        // a freed module.
        dmCR = dm.get();
        dm->tblHelpDocs->Open();
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->commonDB);
    }
    void TearDown() override {
        form.reset();
        sql.reset();
        dmCR = nullptr;
        dm.reset();
        delete cvGlyfs.data();
    }
    // Closes the previous statement before running the new one; the same query object serves every
    // delete and insert.
    void exec(const QString& text) {
        sql->Close();
        sql->SetSQLText(text);
        sql->ExecSQL();
    }
    // Replaces the shipped documents by `docs` (ID, short title, category, stored text).
    struct Doc {
        // category and text are QVariant so that a document can be stored with a NULL category or
        // a NULL text.
        int id;
        QString title;
        QVariant category;
        QVariant text;
    };
    // The table is closed while the rows change, then reopened so it sees only the new rows. Each
    // insert stores the title as both the short and the long title and sets FileSize to 0. Both :t
    // placeholders are filled by the single "t" parameter.
    void useDocuments(const QList<Doc>& docs) {
        dm->tblHelpDocs->Close();
        exec("DELETE FROM HelpDocs");
        for (const Doc& d : docs) {
            sql->Close();
            sql->SetSQLText("INSERT INTO HelpDocs (ID, ShortTitle, LongTitle, Category, RichEdit, FileSize) "
                            "VALUES (:id, :t, :t, :c, :r, 0)");
            sql->ParamByName("id").SetValue(d.id);
            sql->ParamByName("t").SetValue(d.title);
            sql->ParamByName("c").SetValue(d.category);
            sql->ParamByName("r").SetValue(d.text);
            sql->ExecSQL();
        }
        dm->tblHelpDocs->Open();
    }
    // The editing flag is written to the current-user registry before the form is built, so the
    // new form starts in that mode. The form then locates the document, shows it and must be
    // exposed; a failure here ends the test.
    void open(int id, bool editing = false) {
        dm->cvReg_CU->WriteValue("HelpFrm", "HelpDocEditing", editing);
        form = std::make_unique<THelpFrm>();
        form->LocateHelpDoc(id);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // The old form is destroyed before the new one is built. The settings test depends on the new
    // form reading what the old one left behind.
    void reopen(int id, bool editing = false) {
        form.reset();
        open(id, editing);
    }
    void openLongDocument(const QString& title, int lines);
    // The ID of the help table's current row, which is the document the form has located.
    int shown() const { return int(dm->tblHelpDocs->FieldByName("ID")->AsInteger()); }
    // Searches every section for the item whose Tag equals the document ID. It expands that
    // section, because sections start collapsed and the item must be visible to be clicked, and
    // returns nullptr if no item matches.
    TLMDExplorerBarItem* item(int id) const {
        for (TLMDExplorerBarSection* s : form->LMDExplorerBar1->Sections())
            for (TLMDExplorerBarItem* i : s->Items())
                if (i->Tag() == id) {
                    s->SetExpanded(true);
                    return i;
                }
        return nullptr;
    }
    void clickItem(int id) {
        TLMDExplorerBarItem* i = item(id);
        ASSERT_NE(i, nullptr) << id;
        QTest::mouseClick(i, Qt::LeftButton);
    }
    // Clicks the view where the first link of the document is drawn.
    void clickLink(int nth = 0) {
        // Walks the document's fragments in order and counts only anchors with a non-empty href;
        // nth starts at 0. It clicks at the position one past the start of that fragment so the
        // point lies inside the link. For example, nth 2 is the third target of a linkDocument.
        TRichTextDocument* doc = form->WPRichText->Document();
        int seen = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor() &&
                    !it.fragment().charFormat().anchorHref().isEmpty() && seen++ == nth) {
                    const QPoint at = form->WPRichText->PointOfPosition(it.fragment().position() + 1);
                    QTest::mouseClick(form->WPRichText->viewport(), Qt::LeftButton, {}, at);
                    return;
                }
        // FAIL returns from this void helper when the document has fewer links than nth + 1.
        FAIL() << "no link " << nth;
    }
    QString viewText() const { return form->WPRichText->Document()->toPlainText(); }

    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    std::unique_ptr<THelpFrm> form;
};

TEST_F(HelpWindow, CallHelpDocOpensTheRequestedShippedDocument) {
    DialogRecorder dialogs;
    QString caption;
    QString text;
    // CallHelpDoc shows the window modally. This answer reads the title and the displayed text
    // while the window still exists; afterwards HelpFrm must be null again. "aintenance" matches
    // the word whether or not its first letter is a capital.
    dialogs.AnswerModal([&](QDialog& window) {
        caption = window.windowTitle();
        text = HelpFrm ? HelpFrm->WPRichText->Document()->toPlainText() : QString();
        return mrOk;
    });
    dm->CallHelpDoc(51);
    EXPECT_EQ(caption, "Rosterly Help");
    EXPECT_EQ(shown(), 51);
    EXPECT_TRUE(text.contains("aintenance")) << text.toStdString();
    EXPECT_TRUE(HelpFrm.isNull());

    // The shipped document as the user sees it: its page whole, with its header and footer.
    open(18);
    EXPECT_TRUE(form->WPRichText->Document()->HasHeader());
    EXPECT_TRUE(form->WPRichText->Document()->HasFooter());
    // The window is resized and then zoomed to the whole page, and the grab is saved as an
    // artefact; only the saving is checked.
    form->resize(1000, 800);
    QTest::mouseClick(form->ZoomWholePageBtn, Qt::LeftButton);
    EXPECT_FALSE(corvane::test::SaveTestArtefact(form->grab().toImage(), "shipped-document").isEmpty());
}

TEST_F(HelpWindow, ExplorerBarListsDocumentsByExactCategoryAllCollapsed) {
    // Categories match exactly. "getting started" in lower case does not join the "Getting
    // Started" section, and the row with a NULL category joins no section, so that section holds
    // only documents 5 and 7.
    useDocuments({{5, "Five", "Getting Started", linkDocument("five", {})},
                  {7, "Seven", "Getting Started", linkDocument("seven", {})},
                  {8, "Eight", "getting started", linkDocument("eight", {})},
                  {9, "Nine", "Labels", linkDocument("nine", {})},
                  {10, "Ten", QVariant(), linkDocument("ten", {})}});
    open(5);
    QStringList captions;
    for (TLMDExplorerBarSection* s : form->LMDExplorerBar1->Sections())
        captions << s->Caption();
    // With no stored category list, the sections are the shipped categories, whatever categories
    // the stored documents use.
    EXPECT_EQ(captions, HelpDocuments::Categories()) << "nothing stored: the shipped categories";
    ASSERT_FALSE(captions.isEmpty());
    TLMDExplorerBarSection* start = form->LMDExplorerBar1->Sections()[0];
    EXPECT_EQ(start->Caption(), "Getting Started");
    ASSERT_EQ(start->Items().size(), 2u);
    EXPECT_EQ(start->Items()[0]->Caption(), "Five");
    EXPECT_EQ(start->Items()[1]->Tag(), 7);
    EXPECT_FALSE(start->Expanded());
    // Building the explorer bar adds nothing to the history, which holds only the opened document.
    EXPECT_EQ(form->NavHistory, QStringList{"5"}); // the walk added nothing

    // A stored category list gives its sections, in its order.
    form.reset();
    dm->cvReg_LM->WriteStrings("HelpFrm", "HelpCategories", {"Labels", "Getting Started", "Nothing here"});
    open(9);
    ASSERT_EQ(form->LMDExplorerBar1->Sections().size(), 3u);
    EXPECT_EQ(form->LMDExplorerBar1->Sections()[0]->Items().size(), 1u);
    EXPECT_EQ(form->LMDExplorerBar1->Sections()[1]->Items().size(), 2u);
    EXPECT_TRUE(form->LMDExplorerBar1->Sections()[2]->Items().empty());
    for (TLMDExplorerBarSection* s : form->LMDExplorerBar1->Sections())
        EXPECT_FALSE(s->Expanded());
}

TEST_F(HelpWindow, EveryShippedDocumentCanBeFoundInTheExplorerBar) {
    open(1);
    QList<int> listed;
    for (TLMDExplorerBarSection* s : form->LMDExplorerBar1->Sections())
        for (TLMDExplorerBarItem* i : s->Items())
            listed << i->Tag();
    // After sorting, the two lists are equal only if each shipped ID is listed exactly once and no
    // other ID appears.
    std::sort(listed.begin(), listed.end());
    QList<int> shipped;
    for (const auto& d : HelpDocuments::Shipped())
        shipped << d.ID;
    std::sort(shipped.begin(), shipped.end());
    EXPECT_EQ(listed, shipped);
    EXPECT_EQ(HelpDocuments::Categories().first(), "Getting Started");

    // The main window's document tells what Un-Tag All does: the filter's tags, not all.
    const QString mainWindow = HelpDocuments::Paragraphs(18).join("\n");
    EXPECT_TRUE(mainWindow.contains("Un-Tag All clears the tags of the filter's contacts"))
        << mainWindow.toStdString();
}

TEST_F(HelpWindow, ExplorerClicksBuildTheHistoryAndBackAndForwardWalkIt) {
    QList<Doc> docs;
    for (int id : {5, 7, 9, 12})
        docs.push_back(
            {id, QString::number(id), "Getting Started", linkDocument(QString("document %1").arg(id), {})});
    useDocuments(docs);
    open(5);
    EXPECT_FALSE(form->BackAction->Enabled());
    EXPECT_FALSE(form->ForwardAction->Enabled());
    clickItem(7);
    clickItem(9);
    // Clicking the document already shown adds no second entry.
    clickItem(9); // the same document twice adds one entry
    EXPECT_EQ(form->NavHistory, QStringList({"5", "7", "9"}));
    EXPECT_EQ(form->NavIndex, 2);
    EXPECT_TRUE(form->BackAction->Enabled());
    EXPECT_FALSE(form->ForwardAction->Enabled());
    // Two Back clicks move NavIndex from 2 to 0 and show document 5. Back is then disabled at the
    // start of the history, while Forward is enabled.
    QTest::mouseClick(form->BackBtn, Qt::LeftButton);
    QTest::mouseClick(form->BackBtn, Qt::LeftButton);
    EXPECT_EQ(shown(), 5);
    EXPECT_EQ(form->NavIndex, 0);
    EXPECT_TRUE(viewText().contains("document 5"));
    EXPECT_FALSE(form->BackAction->Enabled());
    EXPECT_TRUE(form->ForwardAction->Enabled());
    // A click made at index 0 inserts the new document right after the current entry and keeps the
    // later entries, giving 5, 12, 7, 9 with NavIndex 1. Forward then reaches 7 at index 2.
    clickItem(12);
    EXPECT_EQ(form->NavHistory, QStringList({"5", "12", "7", "9"}));
    EXPECT_EQ(form->NavIndex, 1);
    QTest::mouseClick(form->ForwardBtn, Qt::LeftButton);
    EXPECT_EQ(shown(), 7);
    EXPECT_EQ(form->NavIndex, 2);
    EXPECT_TRUE(viewText().contains("document 7"));

    // Back to a document that is gone: the view stays and the next document is not recorded.
    exec("DELETE FROM HelpDocs WHERE ID = 12");
    // Refresh makes the open table see the deleted row. Back towards 12 then fails, and the
    // history keeps its entry for 12.
    dm->tblHelpDocs->Refresh();
    QTest::mouseClick(form->BackBtn, Qt::LeftButton);
    EXPECT_EQ(shown(), 7);
    clickItem(9);
    EXPECT_EQ(form->NavHistory, QStringList({"5", "12", "7", "9"}));
}

TEST_F(HelpWindow, LinksClickedInTheViewDoWhatTheirKindSays) {
    const QString recorder = corvane::test::homeDir() + "/bin";
    QDir().mkpath(recorder);
    const QString log = corvane::test::homeDir() + "/mail-args.txt";
    {
        QFile script(recorder + "/xdg-email");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                         .arg(log)
                         .toUtf8());
        script.close();
        // The shell can only run the script once the owner has execute permission.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (recorder + ":" + qgetenv("PATH")).toUtf8());
    UrlCatcher catcher;
    // The web handlers are redirected to the catcher, so http and https links are recorded instead
    // of being opened.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");

    // In order, the links are: 0 jumpto:3, 1 JUMPTO:x, 2 an http address, 3 an HTTPS address, 4
    // mailto with a query, 5 nolink, 6 ftp:somewhere, 7 http:no-host, and 8 JumpTo:404.
    useDocuments(
        {{1, "Links", "Getting Started",
          linkDocument("links", {"jumpto:3", "JUMPTO:x", "http://127.0.0.1/help", "HTTPS://127.0.0.1/s",
                                 "mailto:ann@example.com?cc=eve@example.com&body=hi", "nolink",
                                 "ftp:somewhere", "http:no-host", "JumpTo:404"})},
         {3, "Three", "Getting Started", linkDocument("document three", {})}});
    DialogRecorder dialogs;
    open(1);
    // The lower-case jump prefix still jumps to document 3, and Back returns to document 1.
    clickLink(0);
    EXPECT_EQ(shown(), 3);
    EXPECT_TRUE(viewText().contains("document three"));
    QTest::mouseClick(form->BackBtn, Qt::LeftButton);
    ASSERT_EQ(shown(), 1);

    // A target that is not a number and an ID with no row both give the "Bad Jump ID" box with the
    // sample format. A target without a colon and the ftp link give no box at all, and http
    // without a host is reported as not a web address. In every case the view stays on document 1.
    const struct {
        int link;
        const char* error; // the error box's text, or nothing
    } cases[] = {
        {1, "Bad Jump ID> JUMPTO:x\r\nCorrect Format> JumpTo:100"},
        {5, nullptr},
        {6, nullptr},
        {7, "\"http:no-host\" is not a web address."},
        {8, "Bad Jump ID> JumpTo:404\r\nCorrect Format> JumpTo:100"},
    };
    for (const auto& c : cases) {
        const size_t before = dialogs.Requests().size();
        clickLink(c.link);
        EXPECT_EQ(shown(), 1) << c.link;
        if (c.error) {
            ASSERT_EQ(dialogs.Requests().size(), before + 1) << c.link;
            EXPECT_EQ(dialogs.Requests().back().text, c.error);
        } else {
            EXPECT_EQ(dialogs.Requests().size(), before) << c.link;
        }
    }
    // Only these two links reached the web handlers. The upper-case HTTPS scheme still went to the
    // https handler, and the scheme comes back from QUrl in lower case.
    clickLink(2);
    clickLink(3);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl("http://127.0.0.1/help"));
    EXPECT_EQ(catcher.urls[1].host(), "127.0.0.1");
    EXPECT_EQ(catcher.urls[1].scheme(), "https");

    // The mail link is handed to xdg-email. Its last argument must carry the "?" percent-encoded
    // as %3F and contain no raw "?" or "&", so the cc and body parts never become separate fields.
    clickLink(4);
    QFile args(log);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // One recipient: the crafted query is part of the (encoded) address, not headers of its own.
    EXPECT_TRUE(lines.last().startsWith("mailto:ann@example.com%3F")) << lines.last().toStdString();
    EXPECT_FALSE(lines.last().contains('?'));
    EXPECT_FALSE(lines.last().contains('&'));
    // The handlers are removed so later tests open web addresses normally.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

TEST_F(HelpWindow, LongDocumentsShowPagesWithFilledFootersAtEveryZoom) {
    TRichTextDocument doc;
    // The default page followed by 120 appended paragraphs has to spread over at least three
    // pages.
    doc.SetAsString(DefaultHelpPage());
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < 120; ++i)
        c.insertText(QStringLiteral("\nParagraph %1 of a long help text.").arg(i));
    useDocuments({{1, "Long", "Getting Started", doc.AsString()}});
    open(1);
    form->resize(1400, 700);
    TWPPageView* view = form->WPRichText;
    const int pages = view->PageCount();
    EXPECT_GE(pages, 3);
    // The footer of the last page reads its number and the count.
    const auto filled = TRichTextDocument::FilledPart(*view->Document()->Footer(), pages, pages);
    EXPECT_EQ(filled->toPlainText(), QString("Page %1 of %1").arg(pages));
    EXPECT_EQ(view->Document()->Header()->toPlainText(), "<Heading>");

    // Each zoom button is checked against the page geometry. Full size means a scale of 1. Whole
    // page must fit the viewport in both directions. Page width must fill the viewport width less
    // 24 within 1, so a 1000-pixel viewport gives about 976. Many pages must show more than one
    // column, with the first two pages level within 0.5.
    const struct {
        TToolButton* button;
        TWPZoomMode mode;
    } zooms[] = {{form->ZoomWholePageBtn, wpzWholePage},
                 {form->ZoomPageWidthBtn, wpzPageWidth},
                 {form->ZoomManyPagesBtn, wpzManyPages},
                 {form->ZoomFullSizeBtn, wpzFullSize}};
    const QSizeF page = view->Document()->pageSize();
    for (const auto& z : zooms) {
        QTest::mouseClick(z.button, Qt::LeftButton);
        EXPECT_EQ(view->ZoomMode(), z.mode);
        const QSize area = view->viewport()->size();
        switch (z.mode) {
        case wpzFullSize:
            EXPECT_DOUBLE_EQ(view->Scale(), 1.0);
            break;
        case wpzWholePage:
            EXPECT_LE(page.height() * view->Scale(), area.height());
            EXPECT_LE(page.width() * view->Scale(), area.width());
            break;
        case wpzPageWidth:
            EXPECT_NEAR(page.width() * view->Scale(), area.width() - 24, 1);
            break;
        case wpzManyPages:
            EXPECT_GT(view->Columns(), 1);
            EXPECT_NEAR(view->PageRect(1).top(), view->PageRect(0).top(), 0.5);
            break;
        }
    }
    EXPECT_FALSE(corvane::test::SaveTestArtefact(form->grab().toImage(), "long-document").isEmpty());
}

TEST_F(HelpWindow, SettingsComeBackAtTheNextOpening) {
    open(1);
    // 200 is the width of the first pane when no settings are stored.
    EXPECT_EQ(form->Splitter1->sizes().value(0), 200);
    form->Splitter1->setSizes({260, 500});
    form->ControlBar1->MoveBand(form->tbrUser, 40, 1);
    const QPoint bar = form->tbrUser->pos();
    const QRect placed(30, 40, 700, 520);
    form->setGeometry(placed);
    reopen(1);
    // After reopening, the current-user registry holds the pane width under ExpBarWidth, and the
    // splitter, the toolbar band and the window geometry all come back. The width is also kept
    // under "Form Positions\\HelpFrm" in the storage vault.
    EXPECT_EQ(dm->cvReg_CU->ReadValue("HelpFrm", "ExpBarWidth", 0).toInt(), 260);
    EXPECT_EQ(form->Splitter1->sizes().value(0), 260);
    EXPECT_EQ(form->tbrUser->pos(), bar);
    // The window itself comes back where it was, kept with the other windows' positions.
    EXPECT_EQ(dm->LMDStorRegVault1->Store().ReadInteger("Form Positions\\HelpFrm", "Width", 0), 700);
    EXPECT_EQ(form->size(), placed.size());
    EXPECT_EQ(form->geometry().topLeft(), placed.topLeft());
}

TEST_F(HelpWindow, BadStoredTextsShowAsTextOrAnEmptyPage) {
    // This file's words must never show in any document, even though document 6 refers to the file
    // as an image and as a link.
    const QString file = corvane::test::homeDir() + "/secret.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret words");
    }
    // 200000 repetitions of a five-character word make a text of one million characters.
    const QString huge = QString("word ").repeated(200000);
    const QString envelope = linkDocument("cut", {});
    // The stored texts are: empty, NULL, plain words, a cut-off stored document, the huge text,
    // HTML with a script and remote and file references, and a cut-off default page. Each must be
    // found, shown and repainted.
    useDocuments(
        {{1, "Empty", "Getting Started", QString()},
         {2, "Null", "Getting Started", QVariant()},
         {3, "Plain", "Getting Started", "just some plain words"},
         {4, "Cut", "Getting Started", envelope.left(30)},
         {5, "Huge", "Getting Started", huge},
         {6, "Script", "Getting Started",
          QString("<html><body><script>alert(1)</script><p>after</p><img src=\"http://127.0.0.1:9/x.png\">"
                  "<img src=\"file://%1\"><a href=\"file://%1\">file link</a>"
                  "<a href=\"nocolon\">bare</a></body></html>")
              .arg(file)},
         {7, "Cut v2", "Getting Started", DefaultHelpPage().left(200)}});
    open(1);
    for (int id = 1; id <= 7; ++id) {
        form->LocateHelpDoc(id);
        EXPECT_EQ(shown(), id);
        form->WPRichText->repaint();
        EXPECT_FALSE(viewText().contains("secret words")) << id;
    }
    // Plain words are shown unchanged, and the paragraph after the script in document 6 is shown.
    form->LocateHelpDoc(3);
    EXPECT_EQ(viewText(), "just some plain words");
    form->LocateHelpDoc(6);
    EXPECT_TRUE(viewText().contains("after"));
    DialogRecorder dialogs;
    // The file link and the link without a colon open no box and leave document 6 shown.
    clickLink(0); // file: links do nothing
    clickLink(1); // no colon
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_EQ(shown(), 6);
}

TEST_F(HelpWindow, EveryWindowsHelpDocumentIsShipped) {
    // The contact database is reopened under the sample alias before any window is built.
    dm->contactDB->Close();
    dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
    std::vector<std::pair<const char*, int>> tags;
    {
        // Each window is built in its own block, so it is destroyed before the next one is
        // created; its Tag is the help document it opens.
        TContactForm main;
        tags.push_back({"main window", main.Tag()});
    }
    {
        TAddrFormatForm w;
        tags.push_back({"address formats", w.Tag()});
    }
    {
        TExpressionsFrm w;
        tags.push_back({"expressions", w.Tag()});
    }
    {
        TMaintenanceForm w(*dm);
        tags.push_back({"maintenance", w.Tag()});
    }
    {
        TLabelLayoutForm w;
        tags.push_back({"label layout", w.Tag()});
    }
    {
        TCSVImportFrm w;
        tags.push_back({"CSV import", w.Tag()});
    }
    // These IDs belong to windows that are not built here.
    tags.push_back({"Linkprobe", 2}); // its window shows document 2
    for (int id : {52, 69, 76})       // the template editor, the label designer, the SMS dialog
        tags.push_back({"window", id});
    // Each ID must be positive, must not be 13, must have a row in the help table and must have
    // non-empty shipped HTML.
    for (const auto& [window, id] : tags) {
        EXPECT_GT(id, 0) << window;
        EXPECT_NE(id, 13) << window;
        EXPECT_TRUE(dm->tblHelpDocs->Locate("ID", id)) << window << " opens document " << id;
        EXPECT_FALSE(HelpDocuments::Html(id).isEmpty()) << window;
    }
}

TEST_F(HelpWindow, EditorsAndTheMaintenanceWindowShowTheHintsOfTheHelpTables) {
    dm->contactDB->Close();
    dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
    dm->tblHelpContext->Open(); // as the main window leaves them
    dm->tblHelpHint->Open();
    // Every tool button and every control given a context shows a hint of the help tables: a
    // short text for the tool tip, the context number and a long text for the status bar.
    const QRegularExpression built("^[^|]+\\|(\\d+)=[^<]+$");
    // Counts the tool buttons whose action exists and is visible, requires each hint to match, and
    // expects at least six such buttons. The listed controls are then checked the same way.
    const auto check = [&](QWidget& window, const char* name, std::initializer_list<QWidget*> controls) {
        SCOPED_TRACE(name);
        int buttons = 0;
        for (TToolButton* button : window.findChildren<TToolButton*>()) {
            if (!button->Action() || !button->Action()->Visible())
                continue;
            ++buttons;
            const QString hint = TApplication::HintOf(button);
            EXPECT_TRUE(built.match(hint).hasMatch())
                << button->Action()->objectName().toStdString() << ": " << hint.toStdString();
        }
        EXPECT_GE(buttons, 6);
        for (QWidget* control : controls) {
            const QString hint = TApplication::HintOf(control);
            EXPECT_TRUE(built.match(hint).hasMatch())
                << control->objectName().toStdString() << ": " << hint.toStdString();
        }
    };
    {
        TQueryEditForm w;
        check(w, "filter editor",
              {w.QueryDescriptionEdit, w.QueryCategory, w.OrderDirGroup, w.ColumnsMemo, w.ConditionsMemo,
               w.OrderMemo});
    }
    {
        TExpressionsFrm w;
        check(w, "expressions", {w.ExpressionsGrid, w.ExpressionMemo});
    }
    {
        TAddrFormatForm w;
        check(w, "address formats", {w.CountryEdit, w.AddressFormatMemo});
    }
    {
        TTemplateForm w;
        check(w, "templates", {w.DisplayNameEdit, w.PromptCheck, w.KeywordsEditMemo});
    }
    {
        TMaintenanceForm w(*dm);
        check(w, "maintenance", {w.TitleEdit, w.DescriptionMemo});
    }
}

// ---- editing mode --------------------------------------------------------------------------

TEST_F(HelpWindow, EditingModeShowsTheEditToolsAndKeepsBackAndForwardOff) {
    // Without editing, the navigation toolbar and pnl1 are hidden, and reopening in editing mode
    // shows both. In editing mode, explorer clicks leave Back and Forward disabled. The second
    // status panel then names document 1.
    open(1);
    EXPECT_FALSE(form->tbrNav->isVisible());
    EXPECT_FALSE(form->pnl1->isVisible());
    reopen(1, true);
    EXPECT_TRUE(form->tbrNav->isVisible());
    EXPECT_TRUE(form->pnl1->isVisible());
    clickItem(18);
    clickItem(1);
    EXPECT_FALSE(form->BackAction->Enabled());
    EXPECT_FALSE(form->ForwardAction->Enabled());
    EXPECT_TRUE(form->StatusBar1->Panels()[1]->Text().startsWith(" ID: 1 ["));
}

TEST_F(HelpWindow, InsertShowsTheDefaultPage) {
    open(1, true);
    // Insert puts the table in dsInsert and shows the default page. It has a body placeholder in
    // the Body1 style, the heading placeholder as the header and a footer that reads "Page 1 of 1"
    // on a one-page document. Cancel ends the insert.
    form->RecordActions.Insert->Execute();
    ASSERT_EQ(dm->tblHelpDocs->State(), dsInsert);
    TRichTextDocument* doc = form->WPRichText->Document();
    EXPECT_EQ(doc->toPlainText(), "<Body>");
    EXPECT_EQ(TRichTextDocument::ParagraphStyleOf(doc->begin()), "Body1");
    EXPECT_EQ(doc->Header()->toPlainText(), "<Heading>");
    EXPECT_EQ(TRichTextDocument::FilledPart(*doc->Footer(), 1, 1)->toPlainText(), "Page 1 of 1");
    EXPECT_EQ(doc->defaultFont().family(), "Times New Roman");
    EXPECT_EQ(doc->Page().marginLeft, 1417);
    EXPECT_EQ(doc->Page().footerDistance, 567);
    form->RecordActions.Cancel->Execute();
}

TEST_F(HelpWindow, EditorChangesArePostedAndReadBackTheSame) {
    open(18, true);
    const QString before = dm->tblHelpDocs->FieldByName("RichEdit")->AsString();
    // Cancel in the editor changes nothing.
    DialogRecorder dialogs;
    // A double-click on the view opens the document editor modally. A cancelled editor leaves the
    // table in dsBrowse.
    dialogs.AnswerModal([](QDialog&) { return mrCancel; });
    QTest::mouseDClick(form->WPRichText->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(dm->tblHelpDocs->State(), dsBrowse);

    // This editor appends a bold closing line and returns OK, so the table enters dsEdit and Post
    // stores the text. FileSize must then equal the length of the stored string.
    dialogs.AnswerModal([](QDialog& window) {
        auto& editor = static_cast<THelpDocEditor&>(window);
        QTextCursor c(editor.Editor->Document());
        c.movePosition(QTextCursor::End);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText("\nA new closing line.", bold);
        return mrOk;
    });
    QTest::mouseDClick(form->WPRichText->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_EQ(dm->tblHelpDocs->State(), dsEdit);
    form->RecordActions.Post->Execute();
    const QString stored = dm->tblHelpDocs->FieldByName("RichEdit")->AsString();
    EXPECT_NE(stored, before);
    EXPECT_EQ(dm->tblHelpDocs->FieldByName("FileSize")->AsInteger(), stored.size());

    // The posted string is parsed on its own and compared with the reopened view. The plain text,
    // the bold last line, the page, the style sheet and the re-written string must all match, so
    // storing and reading back changes nothing.
    TRichTextDocument posted;
    posted.SetAsString(stored);
    reopen(18, true);
    TRichTextDocument* shownDoc = form->WPRichText->Document();
    EXPECT_EQ(shownDoc->toPlainText(), posted.toPlainText());
    EXPECT_TRUE(shownDoc->toPlainText().endsWith("A new closing line."));
    EXPECT_EQ(shownDoc->lastBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(shownDoc->Page(), posted.Page());
    EXPECT_EQ(shownDoc->StyleSheet(), posted.StyleSheet());
    EXPECT_EQ(shownDoc->AsString(), stored);

    // Cancel after a change reverts the row; Delete asks first and a No keeps the row.
    dialogs.AnswerModal([](QDialog& window) {
        static_cast<THelpDocEditor&>(window).Editor->setPlainText("thrown away");
        return mrOk;
    });
    // The editor replaces the text, then Cancel brings back both the stored field and the shown
    // text.
    QTest::mouseDClick(form->WPRichText->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    form->RecordActions.Cancel->Execute();
    EXPECT_EQ(dm->tblHelpDocs->FieldByName("RichEdit")->AsString(), stored);
    EXPECT_EQ(viewText(), posted.toPlainText());
    // A No answer is queued before Delete. The last request must be the confirmation, and document
    // 18 stays current.
    dialogs.AnswerMessage(mrNo);
    const size_t asked = dialogs.Requests().size();
    form->RecordActions.Delete->Execute();
    ASSERT_GT(dialogs.Requests().size(), asked);
    EXPECT_EQ(dialogs.Requests().back().text, "Delete the current record?");
    EXPECT_EQ(shown(), 18);
}

TEST_F(HelpWindow, PageStyleUpdateKeepsTextAndParagraphsAndDropsDirectFormats) {
    // The document has a centred paragraph in green 20-point type, a bold word, a jump link, a
    // page of its own and a red header. The update must keep the text, the alignment and the link.
    // It must take the default page's page and style sheet and drop the colour, the size, the bold
    // and the red.
    TRichTextDocument doc;
    doc.setHtml("<p align=\"center\"><span style=\"color:#00ff00; font-size:20pt\">Centred green</span></p>"
                "<p>plain <b>bold</b> <a href=\"JUMPTO:1\">link</a></p>");
    // These page values differ from the default page's, so the equal pages after the update show
    // that the page was replaced.
    doc.SetPage({12240, 15840, 720, 720, 720, 720, 400, 400});
    QTextCursor h(doc.Header());
    QTextCharFormat red;
    red.setForeground(Qt::red);
    h.insertText("Old header", red);
    useDocuments({{1, "Old", "Getting Started", doc.AsString()}});
    open(1, true);
    QTest::mouseClick(form->UpdateStylesBtn, Qt::LeftButton);
    // The update leaves the row in dsEdit, and Cancel at the end discards it.
    EXPECT_EQ(dm->tblHelpDocs->State(), dsEdit);
    TRichTextDocument* updated = form->WPRichText->Document();
    EXPECT_EQ(updated->toPlainText(), "Centred green\nplain bold link");
    EXPECT_EQ(updated->begin().blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    TRichTextDocument standard;
    standard.SetAsString(DefaultHelpPage());
    EXPECT_EQ(updated->Page(), standard.Page());
    EXPECT_EQ(updated->StyleSheet(), standard.StyleSheet());
    const QTextCharFormat first = updated->begin().begin().fragment().charFormat();
    EXPECT_NE(first.foreground().color(), QColor(Qt::green));
    EXPECT_NE(first.fontPointSize(), 20);
    QTextCursor bold(updated);
    bold.setPosition(updated->toPlainText().indexOf("bold") + 1);
    EXPECT_NE(bold.charFormat().fontWeight(), QFont::Bold);
    QTextCursor link(updated);
    link.setPosition(updated->toPlainText().indexOf("link") + 1);
    EXPECT_EQ(link.charFormat().anchorHref(), "JUMPTO:1");
    EXPECT_NE(updated->Header()->begin().begin().fragment().charFormat().foreground().color(),
              QColor(Qt::red));
    form->RecordActions.Cancel->Execute();
}

TEST_F(HelpWindow, EditedCategoryListIsCleanedSavedAndShownNextTime) {
    open(1, true);
    DialogRecorder dialogs;
    // The typed list has a blank line, a name with spaces around it, a duplicate and a
    // 300-character line. It is stored as three entries: the name is trimmed, the duplicate is
    // dropped and the long line is cut to 60 characters.
    dialogs.AnswerText(QString("Getting Started\n\n  Labels  \nLabels\n") + QString(300, 'x'));
    QTest::mouseClick(form->cbxCategory, Qt::RightButton);
    EXPECT_EQ(form->HelpCategories, QStringList({"Getting Started", "Labels", QString(60, 'x')}));
    EXPECT_EQ(form->cbxCategory->Items(), form->HelpCategories);
    // The explorer bar keeps its shipped sections until the form is opened again, even when the
    // reopening is not in editing mode.
    EXPECT_EQ(form->LMDExplorerBar1->Sections().size(), std::size_t(HelpDocuments::Categories().size()))
        << "the new sections show from the next opening";
    reopen(1);
    ASSERT_EQ(form->LMDExplorerBar1->Sections().size(), 3u);
    EXPECT_EQ(form->LMDExplorerBar1->Sections()[1]->Caption(), "Labels");
}

// ---- printing ------------------------------------------------------------------------------

// The default page with `title` and `lines` numbered lines as its body, stored as document 1 and
// shown, with no printer installed.
void HelpWindow::openLongDocument(const QString& title, int lines) {
    // Selecting the whole body and inserting the title replaces the default page's body text while
    // its header and footer stay. The final assertion requires the current printer to write PDF,
    // which is the state with no printer installed.
    TRichTextDocument doc;
    doc.SetAsString(DefaultHelpPage());
    QTextCursor c(&doc);
    c.select(QTextCursor::Document);
    c.insertText(title);
    for (int i = 0; i < lines; ++i)
        c.insertText(QStringLiteral("\nline %1").arg(i));
    useDocuments({{1, "Print", "Getting Started", doc.AsString()}});
    open(1);
    ASSERT_EQ(CurrentPrinter().outputFormat(), QPrinter::PdfFormat);
}

TEST_F(HelpWindow, PrintingWithoutAPrinterWritesTheDocumentAsPdf) {
    openLongDocument("Printed help words", 80);
    const QString pdf = corvane::test::homeDir() + "/help.pdf";
    DialogRecorder dialogs;
    // The preview must open maximised at full size. The print dialog's OK and the file name are
    // queued before Print is clicked, so printing writes the chosen PDF. Saving into a folder that
    // does not exist must then show an error box.
    dialogs.AnswerModal([&](QDialog& window) {
        auto& preview = static_cast<THelpPrintPreview&>(window);
        EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(preview.Preview->ZoomMode(), wpzFullSize);
        EXPECT_EQ(preview.SaveBtn->ImageIndex(), 147);
        dialogs.AnswerModal([](QDialog&) { return mrOk; }); // the print dialog: every page
        dialogs.AnswerFile(pdf);
        QTest::mouseClick(preview.PrintBtn, Qt::LeftButton);
        // A folder that does not exist: an error box, no file.
        dialogs.AnswerFile(corvane::test::homeDir() + "/missing/folder/x.pdf");
        QTest::mouseClick(preview.SaveBtn, Qt::LeftButton);
        return mrOk;
    });
    QTest::mouseClick(form->PrintBtn, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(pdf));
    bool errorShown = false;
    for (const auto& r : dialogs.Requests())
        errorShown = errorShown || (r.kind == DialogRecorder::Message && r.type == mtError);
    EXPECT_TRUE(errorShown);

    QProcess text;
    // pdftotext writes the text, laid out, to standard output, and each tool is given 30 seconds.
    // With 80 lines, the title and the footers "Page 1 of 2" and "Page 2 of 2" must appear.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains("Printed help words"));
    EXPECT_TRUE(words.contains("Page 1 of 2"));
    EXPECT_TRUE(words.contains("Page 2 of 2"));
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    // The width may carry decimals and the height may be either value. The document must have
    // exactly two pages.
    EXPECT_TRUE(facts.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12]")))
        << facts.toStdString();
    EXPECT_TRUE(facts.contains(QRegularExpression("Pages:\\s+2\\n"))) << facts.toStdString();
}

// The print dialog offers a range of pages for a document of several pages; a range prints
// only those pages, each with its own footer, and a cancelled dialog prints nothing.
TEST_F(HelpWindow, PrintingARangeOfPagesPrintsOnlyThosePages) {
    // 200 lines must give at least four pages. Every case runs inside one preview session, with
    // its own print-dialog answer and file name queued before Print is clicked.
    openLongDocument("Ranged help words", 200);
    QTemporaryDir dir;
    struct Case {
        const char* what;
        int from, to; // 0, 0: every page
        bool cancelled;
        QList<int> printed;
    };
    int pages = 0;
    DialogRecorder dialogs;
    dialogs.AnswerModal([&](QDialog& window) -> TModalResult {
        auto& preview = static_cast<THelpPrintPreview&>(window);
        pages = preview.Preview->PageCount();
        EXPECT_GE(pages, 4);
        // A range past the end is cut at the last page. With 5 pages, for example, 4 to 10 prints
        // pages 4 and 5.
        const Case cases[] = {
            {"pages 2 to 3", 2, 3, false, {2, 3}},
            {"the last page alone", pages, pages, false, {pages}},
            {"past the end prints to the end", pages - 1, pages + 5, false, {pages - 1, pages}},
            {"every page", 0, 0, false,
             [&] {
                 QList<int> all;
                 for (int p = 1; p <= pages; ++p)
                     all << p;
                 return all;
             }()},
            {"cancelled", 2, 3, true, {}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            const QString pdf = dir.filePath(QString::fromLatin1(k.what) + ".pdf");
            int minimum = 0, maximum = 0;
            bool rangeOffered = false;
            // Records whether a page range is offered, along with the dialog's minimum and
            // maximum. It sets the range only when from is above 0 and returns Cancel for the
            // cancelled case.
            dialogs.AnswerModal([&](QDialog& d) -> TModalResult {
                auto& print = dynamic_cast<QPrintDialog&>(d);
                rangeOffered = print.testOption(QAbstractPrintDialog::PrintPageRange);
                minimum = print.minPage();
                maximum = print.maxPage();
                if (k.from > 0) {
                    print.setPrintRange(QAbstractPrintDialog::PageRange);
                    print.setFromTo(k.from, k.to);
                }
                return k.cancelled ? mrCancel : mrOk;
            });
            // No file name is queued for the cancelled case, so its PDF must not exist.
            if (!k.cancelled)
                dialogs.AnswerFile(pdf);
            QTest::mouseClick(preview.PrintBtn, Qt::LeftButton);
            EXPECT_TRUE(rangeOffered);
            EXPECT_EQ(minimum, 1);
            EXPECT_EQ(maximum, pages);
            if (k.cancelled) {
                EXPECT_FALSE(QFile::exists(pdf));
                continue;
            }
            if (!QFile::exists(pdf)) {
                ADD_FAILURE() << "no PDF";
                continue;
            }
            EXPECT_EQ(corvane::test::PdfPageSizes(pdf).size(), k.printed.size());
            // The footers read "Page n of m": collect n, page by page.
            QList<int> footers;
            const std::vector<corvane::test::PdfWord> words = corvane::test::PdfWords(pdf);
            // A footer is four words in a row: "Page", n, "of", and the whole document's page
            // count. A ranged job keeps its original numbering, so pages 2 to 3 of 5 read "Page 2
            // of 5" and "Page 3 of 5".
            for (std::size_t i = 0; i + 3 < words.size(); ++i)
                if (words[i].text == "Page" && words[i + 2].text == "of" &&
                    words[i + 3].text == QString::number(pages))
                    footers << words[i + 1].text.toInt();
            EXPECT_EQ(footers, k.printed);
        }
        return mrOk;
    });
    QTest::mouseClick(form->PrintBtn, Qt::LeftButton);
    EXPECT_GE(pages, 4);
    // After every job, the printer's output file name must be empty again.
    EXPECT_TRUE(CurrentPrinter().outputFileName().isEmpty()) << "the file was named for each job only";
}

} // namespace

#include "HelpFormTest.moc"
