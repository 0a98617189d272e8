#include "Rosterly/HelpForm.h"

#include "Rosterly/CRDataModule.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvRegistry.h"
#include "Rosterly/content/HelpDocuments.h"
#include "Util Units/cvAppLog.h"
#include "platform/mail/MailProgram.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FormStorage.h"
#include "platform/print/PrinterMetrics.h"
#include "platform/richtext/WPRichText.h"
#include "platform/richtext/WPToolBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/ExplorerBar.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

QPointer<THelpFrm> HelpFrm;

namespace {

const QString kSection = QStringLiteral("HelpFrm");
constexpr int kDefaultExpBarWidth = 200;
constexpr int kCategoryLength = 60; // the width of HelpDocs.Category

// The help pages: A4 with the help documents' margins and header and footer distances.
TRichTextPage helpPage() {
    TRichTextPage page;
    page.width = 11906;
    page.height = 16838;
    page.marginLeft = 1417;
    page.marginRight = 850;
    page.marginTop = 1417;
    page.marginBottom = 850;
    page.headerDistance = 850;
    page.footerDistance = 567;
    return page;
}

TParagraphStyle style(const char* name, const char* basedOn = "Body1") {
    TParagraphStyle s;
    s.Name = QString::fromLatin1(name);
    s.BasedOn = QString::fromLatin1(basedOn);
    return s;
}

QList<TParagraphStyle> helpStyles() {
    const QColor navy(0x00, 0x00, 0x80);
    const QColor grey(0x80, 0x80, 0x80);
    TParagraphStyle body = style("Body1", "");
    body.FontFamily = QStringLiteral("Arial");
    body.PointSize = 10;
    TParagraphStyle header = style("Header1");
    header.PointSize = 12;
    header.Bold = true;
    header.Color = navy;
    TParagraphStyle footer = style("Footer1");
    footer.Color = grey;
    TParagraphStyle warning = style("Warning");
    warning.Color = Qt::red;
    warning.Italic = true;
    TParagraphStyle denote = style("ImageDenote1");
    denote.PointSize = 8;
    denote.Color = grey;
    TParagraphStyle important = style("Important Info");
    important.Bold = true;
    TParagraphStyle sub = style("Sub Heading");
    sub.Underline = true;
    TParagraphStyle code = style("Code");
    code.FontFamily = QStringLiteral("Courier New");
    return {body, header, footer, warning, denote, important, sub, code};
}

// Stops the hourglass pointer whatever happens.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// A stored text as a document for printing; unreadable texts print as their words.
void loadForPrint(TRichTextDocument& doc, const QString& stored) {
    try {
        doc.SetAsString(stored);
    } catch (const ERichTextError&) {
        doc.SetPage(TRichTextPage());
        doc.setPlainText(stored);
    }
}

} // namespace

THyperlinkType HyperlinkTypeOf(const QString& Target, QString& Argument) {
    const qsizetype colon = Target.indexOf(u':');
    Argument = colon < 0 ? QString() : Target.mid(colon + 1);
    if (colon < 0)
        return NONE;
    const QString kind = Target.left(colon).trimmed().toUpper();
    if (kind == QLatin1String("JUMPTO"))
        return JUMPTO;
    // Secure web addresses are web links too.
    if (kind == QLatin1String("HTTP") || kind == QLatin1String("HTTPS"))
        return HTTP;
    if (kind == QLatin1String("MAILTO"))
        return MAILTO;
    return NONE;
}

QString DefaultHelpPage() {
    TRichTextDocument doc;
    QFont standard(QStringLiteral("Times New Roman"));
    standard.setPointSize(11);
    doc.setDefaultFont(standard);
    doc.SetStyleSheet(helpStyles());
    doc.SetPage(helpPage());

    QTextCursor header(doc.Header());
    QTextCharFormat headerFormat;
    headerFormat.setFontFamilies({QStringLiteral("Arial")});
    headerFormat.setFontPointSize(12);
    headerFormat.setFontWeight(QFont::Bold);
    headerFormat.setForeground(QColor(0x00, 0x00, 0x80));
    header.setCharFormat(headerFormat);
    header.insertText(QStringLiteral("<Heading>"), headerFormat);
    doc.ApplyParagraphStyle(header, QStringLiteral("Header1"));

    QTextCursor footer(doc.Footer());
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    footer.setBlockFormat(right);
    QTextCharFormat footerFormat;
    footerFormat.setFontFamilies({QStringLiteral("Arial")});
    footerFormat.setFontPointSize(11);
    footerFormat.setForeground(QColor(0x80, 0x80, 0x80));
    footer.setCharFormat(footerFormat);
    footer.insertText(QStringLiteral("Page "), footerFormat);
    TRichTextDocument::InsertPageField(footer, TPageField::PageNumber);
    footer.insertText(QStringLiteral(" of "), footerFormat);
    TRichTextDocument::InsertPageField(footer, TPageField::PageCount);
    doc.ApplyParagraphStyle(footer, QStringLiteral("Footer1"));

    QTextCursor body(&doc);
    body.insertText(QStringLiteral("<Body>"), doc.StyleCharFormat(QStringLiteral("Body1")));
    body.select(QTextCursor::Document);
    doc.ApplyParagraphStyle(body, QStringLiteral("Body1"));
    return doc.AsString();
}

// ---- printing ------------------------------------------------------------------------------

void PrintHelpDocument(const QString& stored, QPrinter& printer, int fromPage, int toPage) {
    TRichTextDocument doc;
    loadForPrint(doc, stored);
    const int pages = doc.PageCount();
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min(toPage, pages) : pages;
    if (first > last)
        throw EPrinter(QStringLiteral("The document has %1 pages, so pages %2 to %3 cannot be printed.")
                           .arg(pages)
                           .arg(fromPage)
                           .arg(toPage));
    const TRichTextPage page = doc.Page();
    printer.setFullPage(true);
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QPageSize size(QSizeF(page.width / 1440.0, page.height / 1440.0), QPageSize::Inch, QString(),
                             QPageSize::ExactMatch);
        printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
        if (printer.outputFileName().isEmpty())
            throw EPrinter(QStringLiteral("There is no printer and no file to print to."));
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter(
            QStringLiteral("The print job could not be started on \"%1\".")
                .arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName()));
    const QRectF whole = printer.paperRect(QPrinter::DevicePixel);
    for (int i = first - 1; i < last; ++i) {
        if (i > first - 1 && !printer.newPage()) {
            printer.abort();
            painter.end();
            throw EPrinter(QStringLiteral("Page %1 of the print job could not be begun.").arg(i + 1));
        }
        doc.PaintPage(painter, i, QRectF(0, 0, whole.width(), whole.height()));
    }
    if (!painter.end())
        throw EPrinter(QStringLiteral("The print job could not be finished."));
}

void ExportHelpDocumentToPdf(const QString& stored, TWPPDFPrinter& writer) {
    TRichTextDocument doc;
    loadForPrint(doc, stored);
    const TRichTextPage page = doc.Page();
    // Pages in 0.01 mm: 1440 twips are 2540 of them.
    const int w = qRound(page.width * 2540.0 / 1440.0);
    const int h = qRound(page.height * 2540.0 / 1440.0);
    writer.BeginDoc();
    try {
        for (int i = 0, n = doc.PageCount(); i < n; ++i) {
            writer.StartPage(w, h, 2540);
            doc.PaintPage(writer.Canvas(), i, QRectF(0, 0, w, h));
            writer.EndPage();
        }
        writer.EndDoc();
    } catch (...) {
        writer.Abort();
        throw;
    }
}

// ---- the document editor ------------------------------------------------------------------

THelpDocEditor::THelpDocEditor(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("HelpDocEditor"));
    SetCaption(QStringLiteral("Help Document Editor"));
    resize(860, 640);
    auto* layout = new QVBoxLayout(this);
    Editor = new TWPRichText(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    auto* tools = new TWPToolBar(Editor, this);
    ToolPanel = tools;
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    layout->addWidget(ToolPanel);
    layout->addWidget(Editor, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new TButton(this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->SetCaption(QStringLiteral("OK"));
    ok->SetModalResult(mrOk);
    ok->SetDefault(false);
    auto* cancel = new TButton(this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->SetCaption(QStringLiteral("Cancel"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QString THelpDocEditor::Text() const {
    return Editor->AsString();
}

void THelpDocEditor::SetText(const QString& stored) {
    try {
        Editor->SetAsString(stored);
    } catch (const ERichTextError&) {
        Editor->Document()->SetPage(TRichTextPage());
        Editor->SetText(stored);
    }
    static_cast<TWPToolBar*>(ToolPanel)->UpdateStyles();
}

// ---- the print preview --------------------------------------------------------------------

THelpPrintPreview::THelpPrintPreview(const QString& stored, const QString& title, QWidget* parent)
    : TForm(parent), title_(title) {
    setObjectName(QStringLiteral("HelpPrintPreview"));
    SetCaption(QStringLiteral("Print Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetButtonSize(31, 30);
    ToolBar1->SetIndent(8);
    if (cvGlyfs) {
        ToolBar1->SetImages(cvGlyfs->cvImageListS());
        ToolBar1->SetHotImages(cvGlyfs->cvImageListH());
        ToolBar1->SetDisabledImages(cvGlyfs->cvImageListD());
    }
    const auto add = [this](const char* name, int image, const QString& hint) {
        auto* b = new TToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->SetImageIndex(image);
        b->setToolTip(hint);
        return b;
    };
    CloseBtn = add("CloseBtn", 14, QStringLiteral("Close"));
    PrintBtn = add("PrintBtn", 46, QStringLiteral("Print"));
    PrintSetupBtn = add("PrintSetupBtn", 21, QStringLiteral("Print setup"));
    SaveBtn = add("SaveBtn", 147, QStringLiteral("Save as PDF"));
    ToolBar1->Realign();
    layout->addWidget(ToolBar1);
    Preview = new TWPPageView(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->SetAsString(stored);
    Preview->SetZoomMode(wpzFullSize);
    Preview->SetDeskColor(palette().color(QPalette::Dark));
    layout->addWidget(Preview, 1);
    CloseBtn->OnClick = [this](QObject*) { SetModalResult(mrOk); };
    PrintBtn->OnClick = [this](QObject* s) { GuardedCall([&] { PrintBtnClick(s); }, this); };
    PrintSetupBtn->OnClick = [this](QObject* s) { GuardedCall([&] { PrintSetupBtnClick(s); }, this); };
    SaveBtn->OnClick = [this](QObject* s) { GuardedCall([&] { SaveBtnClick(s); }, this); };
    setWindowState(windowState() | Qt::WindowMaximized);
}

void THelpPrintPreview::PrintBtnClick(QObject*) {
    QPrinter& printer = CurrentPrinter();
    const int count = Preview->PageCount();
    // The print dialog: the printer and, for a document of several pages, a range of pages.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, count > 1);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (count > 1) {
            dialog.setMinMax(1, count);
            dialog.setFromTo(1, count);
        }
        if (Dialogs().ShowModal(dialog) != mrOk)
            return;
    }
    const bool range = count > 1 && printer.printRange() == QPrinter::PageRange;
    const int fromPage = range ? printer.fromPage() : 0;
    const int toPage = range ? printer.toPage() : 0;
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        // No printer is installed: the job goes to a PDF file the user names.
        TFileDialogRequest request;
        request.caption = QStringLiteral("Print to File");
        request.filter = QStringLiteral("PDF files (*.pdf)|*.PDF");
        request.defaultExt = QStringLiteral("pdf");
        request.overwritePrompt = true;
        const std::optional<QString> chosen = Dialogs().SaveFileName(request);
        if (!chosen || chosen->isEmpty())
            return;
        QString name = *chosen;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        printer.setOutputFileName(name);
        struct Forget {
            QPrinter& printer;
            ~Forget() { printer.setOutputFileName(QString()); }
        } forget{printer};
        PrintHelpDocument(Preview->AsString(), printer, fromPage, toPage);
        return;
    }
    PrintHelpDocument(Preview->AsString(), printer, fromPage, toPage);
}

void THelpPrintPreview::PrintSetupBtnClick(QObject*) {
    QPageSetupDialog dialog(&CurrentPrinter(), this);
    Dialogs().ShowModal(dialog);
}

void THelpPrintPreview::SaveBtnClick(QObject*) {
    TFileDialogRequest request;
    request.caption = QStringLiteral("Save as PDF");
    request.filter = QStringLiteral("PDF files (*.pdf)|*.PDF");
    request.defaultExt = QStringLiteral("pdf");
    request.overwritePrompt = true;
    const std::optional<QString> chosen = Dialogs().SaveFileName(request);
    if (!chosen || chosen->isEmpty())
        return;
    QString name = *chosen;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    TWPPDFPrinter writer;
    writer.SetFileName(name);
    writer.Info().Title = title_;
    writer.Info().Creator = QStringLiteral("Rosterly");
    ExportHelpDocumentToPdf(Preview->AsString(), writer);
}

// ---- the help window ----------------------------------------------------------------------

THelpFrm::THelpFrm(QWidget* owner) : TcvSmartFrm(owner) {
    setObjectName(QStringLiteral("HelpFrm"));
    SetCaption(QStringLiteral("Rosterly Help"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(784, 482);

    dsHelpDocs = new TDataSource(this);
    dsHelpDocs->setObjectName(QStringLiteral("dsHelpDocs"));
    dsHelpDocs->SetDataSet(dmCR->tblHelpDocs);

    ActionList1 = new TcvDbActionList(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const auto makeAction = [](TAction* action, TcvDbActionList* list, const char* name, const char* caption,
                               const char* hint) {
        action->setObjectName(QString::fromLatin1(name));
        action->SetCaption(QString::fromLatin1(caption));
        action->SetHint(QString::fromLatin1(hint));
        action->SetActionList(list);
        return action;
    };
    CloseFormAction1 = static_cast<TcvCloseFormAction*>(
        makeAction(new TcvCloseFormAction(this), ActionList1, "CloseFormAction1", "CO1_EXIT", "Close"));
    BackAction = makeAction(new TAction(this), ActionList1, "BackAction", "CO1_ARROW_GREEN_LEFT", "Back");
    ForwardAction =
        makeAction(new TAction(this), ActionList1, "ForwardAction", "CO1_ARROW_GREEN_RIGHT", "Forward");
    PrintAction = makeAction(new TAction(this), ActionList1, "PrintAction", "COM_PRINT", "Print");
    BackAction->OnExecute = [this](QObject* s) { BackActionExecute(s); };
    ForwardAction->OnExecute = [this](QObject* s) { ForwardActionExecute(s); };
    PrintAction->OnExecute = [this](QObject* s) { PrintActionExecute(s); };
    ActionList1->SetEditDataSource(dsHelpDocs);

    NavActionList = new TcvDbActionList(this);
    NavActionList->setObjectName(QStringLiteral("NavActionList"));
    RecordActions = MakeRecordActions(this, NavActionList, 2);
    NavActionList->SetNavDataSource(dsHelpDocs);
    NavActionList->SetEditDataSource(dsHelpDocs);
    UpdateStylesAction =
        makeAction(new TAction(this), NavActionList, "UpdateStylesAction", "WPR_STYLE_FORMATTING_A",
                   "Update page styles|Give the document the "
                   "default page's styles and page settings");
    UpdateStylesAction->OnExecute = [this](QObject* s) { UpdateStylesExecute(s); };
    if (cvGlyfs) {
        ActionList1->SetImages(cvGlyfs->cvImageListS());
        NavActionList->SetImages(cvGlyfs->cvImageListS());
    }

    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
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
    tbrUser = makeBar("tbrUser");
    const auto actionButton = [](TToolBar* bar, const char* name, TAction* action) {
        auto* b = new TToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->SetAction(action);
        return b;
    };
    const auto separator = [](TToolBar* bar, const char* name) {
        auto* b = new TToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->SetStyle(tbsSeparator);
        b->SetWidth(8);
    };
    CloseBtn = actionButton(tbrUser, "CloseBtn", CloseFormAction1);
    separator(tbrUser, "ToolButton1");
    BackBtn = actionButton(tbrUser, "BackBtn", BackAction);
    ForwardBtn = actionButton(tbrUser, "ForwardBtn", ForwardAction);
    separator(tbrUser, "ToolButton2");
    PrintBtn = actionButton(tbrUser, "PrintBtn", PrintAction);
    separator(tbrUser, "ToolButton3");
    const int zoomPicture = cvGlyfs ? cvGlyfs->cvImageListS()->FindBitmap(QStringLiteral("IMA_ZOOM")) : -1;
    const auto zoomButton = [&](const char* name, const char* picture, const QString& hint) {
        auto* b = addButton(
            tbrUser, name,
            cvGlyfs ? cvGlyfs->cvImageListS()->FindBitmap(QString::fromLatin1(picture)) : zoomPicture, hint);
        b->SetStyle(tbsCheck);
        return b;
    };
    ZoomFullSizeBtn = zoomButton("ZoomFullSizeBtn", "IMA_ZOOM_DOCUMENT", QStringLiteral("Full size"));
    ZoomWholePageBtn = zoomButton("ZoomWholePageBtn", "IMA_ZOOM_VERTICAL", QStringLiteral("Whole page"));
    ZoomPageWidthBtn = zoomButton("ZoomPageWidthBtn", "IMA_ZOOM_HORIZONTAL", QStringLiteral("Page width"));
    ZoomManyPagesBtn =
        zoomButton("ZoomManyPagesBtn", "IMA_ZOOM_EXTENTS", QStringLiteral("As many pages as fit in a row"));
    zoomGroup_ = new QButtonGroup(this);
    zoomGroup_->setExclusive(true);
    for (TToolButton* b : {ZoomFullSizeBtn, ZoomWholePageBtn, ZoomPageWidthBtn, ZoomManyPagesBtn}) {
        zoomGroup_->addButton(b);
        b->OnClick = [this](QObject* s) { ZoomClick(s); };
    }
    ZoomFullSizeBtn->setChecked(true);
    tbrUser->Realign();

    tbrNav = makeBar("tbrNav");
    int n = 0;
    for (TAction* action : std::initializer_list<TAction*>{
             RecordActions.First, RecordActions.Prior, RecordActions.Next, RecordActions.Last, nullptr,
             RecordActions.Insert, RecordActions.Delete, RecordActions.Cancel, RecordActions.Post, nullptr}) {
        const QByteArray name = QStringLiteral("NavButton%1").arg(++n).toLatin1();
        if (action)
            actionButton(tbrNav, name.constData(), action);
        else
            separator(tbrNav, name.constData());
    }
    UpdateStylesBtn = actionButton(tbrNav, "UpdateStylesBtn", UpdateStylesAction);
    tbrNav->Realign();
    ControlBar1->MoveBand(tbrUser, 0, 0);
    ControlBar1->MoveBand(tbrNav, tbrUser->width() + 4, 0);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(6);
    Splitter1->setChildrenCollapsible(false);
    LMDExplorerBar1 = new TLMDExplorerBar(Splitter1);
    LMDExplorerBar1->setObjectName(QStringLiteral("LMDExplorerBar1"));
    auto* client = new QWidget(Splitter1);
    client->setObjectName(QStringLiteral("ClientPanel"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(2);
    edtID = new TDBEdit(client);
    edtID->setObjectName(QStringLiteral("edtID"));
    edtID->SetDataSource(dsHelpDocs);
    edtID->SetDataField(QStringLiteral("ID"));
    edtID->SetReadOnly(true);
    edtID->setMaximumWidth(80);
    clientLayout->addWidget(edtID);

    pnl1 = new TPanel(client);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    auto* grid = new QGridLayout(pnl1);
    grid->setContentsMargins(4, 4, 4, 4);
    const auto field = [&](const char* name, const char* label, const char* fieldName, int row, int column) {
        auto* caption = new TLabel(pnl1);
        caption->setText(QString::fromLatin1(label));
        auto* edit = new TDBEdit(pnl1);
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetDataSource(dsHelpDocs);
        edit->SetDataField(QString::fromLatin1(fieldName));
        caption->setBuddy(edit);
        grid->addWidget(caption, row, column);
        grid->addWidget(edit, row, column + 1);
        return edit;
    };
    edtKeywords = field("edtKeywords", "Keywords:", "Keywords", 0, 0);
    auto* categoryLabel = new TLabel(pnl1);
    categoryLabel->setText(QStringLiteral("Category:  "));
    cbxCategory = new TDBComboBox(pnl1);
    cbxCategory->setObjectName(QStringLiteral("cbxCategory"));
    cbxCategory->SetDataSource(dsHelpDocs);
    cbxCategory->SetDataField(QStringLiteral("Category"));
    cbxCategory->OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        cbxCategoryMouseDown(s, b);
    };
    categoryLabel->setBuddy(cbxCategory);
    grid->addWidget(categoryLabel, 0, 2);
    grid->addWidget(cbxCategory, 0, 3);
    edtShortTitle = field("edtShortTitle", "Short Title:", "ShortTitle", 1, 0);
    edtLongTitle = field("edtLongTitle", "Long Title:", "LongTitle", 1, 2);
    edtIndex = field("edtIndex", "Index:", "Index", 2, 0);
    clientLayout->addWidget(pnl1);

    WPRichText = new TWPPageView(client);
    WPRichText->setObjectName(QStringLiteral("WPRichText"));
    WPRichText->Document()->SetPage(helpPage());
    WPRichText->OnHyperlinkClick = [this](QObject* s, const QString& target) {
        GuardedCall([&] { WPRichTextHyperlinkClick(s, target); }, this);
    };
    clientLayout->addWidget(WPRichText, 1);
    Splitter1->addWidget(LMDExplorerBar1);
    Splitter1->addWidget(client);
    Splitter1->setStretchFactor(1, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(584);
    StatusBar1->Panels().Add()->SetWidth(200);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    layOut();
    DoCreate();
}

THelpFrm::~THelpFrm() {
    FormDestroy(this);
    dsHelpDocs->OnDataChange = nullptr;
    dsHelpDocs->OnStateChange = nullptr;
    dsHelpDocs->OnUpdateData = nullptr;
    for (TDBEdit* edit : {edtID, edtKeywords, edtShortTitle, edtLongTitle, edtIndex})
        edit->SetDataSource(nullptr);
    cbxCategory->SetDataSource(nullptr);
}

TToolButton* THelpFrm::addButton(TToolBar* bar, const char* name, int image, const QString& hint) {
    auto* b = new TToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->SetImageIndex(image);
    TApplication::SetHintOf(b, hint);
    return b;
}

void THelpFrm::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    // The window's position and size are kept with the other windows'.
    if (dmCR && dmCR->LMDStorRegVault1) {
        FormStorage1 = new TFormStorage(dmCR->LMDStorRegVault1, this, this);
        FormStorage1->setObjectName(QStringLiteral("FormStorage1"));
        FormStorage1->Restore();
    }
    if (dmCR) {
        dmCR->UpdateFormHints(this);
        StatusBar1->SetAutoHint(true);
        StatusBar1->OnHint = [](QObject* s) { dmCR->StatusBar1Hint(s); };
        SetKeyPreview(true);
        OnKeyDown = [](QObject* s, int& key, Qt::KeyboardModifiers shift) {
            dmCR->FormKeyDown(s, key, shift);
        };
    }
    // The back-and-forward history starts empty.
    NavHistory.clear();
    NavIndex = 0;
    NavAction = false;
    // The document's desk and the splitter take the colour of the tool bars behind them.
    const QColor desk = ControlBar1->palette().color(QPalette::Window);
    WPRichText->SetDeskColor(desk);
    QPalette splitterColours = Splitter1->palette();
    splitterColours.setColor(QPalette::Window, desk);
    Splitter1->setPalette(splitterColours);
    // The editing tool bar and panel show only when help documents are being edited.
    HelpDocEditing = dmCR->cvReg_CU->ReadValue(kSection, QStringLiteral("HelpDocEditing"), false).toBool();
    tbrNav->setVisible(HelpDocEditing);
    pnl1->setVisible(HelpDocEditing);
    // Editing starts on an empty page; double-clicks and changes go to the editor.
    if (HelpDocEditing) {
        DocEditor = new THelpDocEditor(nullptr);
        FDefaultRTF = DefaultHelpPage();
        WPRichText->Clear();
        WPRichText->OnDblClick = [this](QObject* s) { GuardedCall([&] { WPRichTextDblClick(s); }, this); };
        WPRichText->OnChange = [this](QObject* s) { WPRichTextChange(s); };
    } else {
        // Reading mode shows the default page until a document is found.
        WPRichText->SetAsString(DefaultHelpPage());
    }
    // The tool bars and the width of the explorer bar as the user left them.
    for (TToolBar* bar : {tbrUser, tbrNav}) {
        dmCR->cvReg_CU->ReadControlPos(bar);
        ControlBar1->MoveBand(bar, std::max(0, bar->x()),
                              std::max(0, bar->y() / std::max(1, ControlBar1->RowSize())));
    }
    const int barWidth =
        dmCR->cvReg_CU->ReadValue(kSection, QStringLiteral("ExpBarWidth"), kDefaultExpBarWidth).toInt();
    Splitter1->setSizes({std::max(20, barWidth), std::max(100, width() - barWidth)});
    // The categories of the explorer bar, as stored.
    // Nothing stored: a section for every category the shipped documents are filed under.
    HelpCategories = corvane::content::HelpDocuments::Categories();
    dmCR->cvReg_LM->ReadStrings(kSection, QStringLiteral("HelpCategories"), HelpCategories);
    cbxCategory->SetItems(HelpCategories);
    // One section per category, holding its documents' short titles.
    buildExplorerBar();
    // A document shows as its row becomes current; an editor also follows the row's state and
    // writes the page back into it.
    dsHelpDocs->OnDataChange = [this](QObject* s, TField* f) { dsHelpDocsDataChange(s, f); };
    if (HelpDocEditing) {
        dsHelpDocs->OnStateChange = [this](QObject* s) { dsHelpDocsStateChange(s); };
        dsHelpDocs->OnUpdateData = [this](QObject* s) { dsHelpDocsUpdateData(s); };
    }
    UpdateNavButtons();
}

void THelpFrm::buildExplorerBar() {
    TDataSet* docs = dmCR->tblHelpDocs;
    TField* id = docs->FieldByName(QStringLiteral("ID"));
    TField* category = docs->FieldByName(QStringLiteral("Category"));
    TField* shortTitle = docs->FieldByName(QStringLiteral("ShortTitle"));
    docs->DisableControls();
    struct Enable {
        TDataSet* docs;
        ~Enable() { docs->EnableControls(); }
    } enable{docs};
    for (const QString& name : HelpCategories) {
        TLMDExplorerBarSection* section = LMDExplorerBar1->AddSection(name);
        for (docs->First(); !docs->Eof(); docs->Next()) {
            if (category->IsNull() || category->AsString() != name)
                continue;
            TLMDExplorerBarItem* item = section->AddItem(shortTitle->AsString(), int(id->AsInteger()));
            item->OnClick = [this](QObject* s) { ExplorerItemClick(s); };
        }
    }
    // The walk ends on the last row, as the window leaves the table before a document is asked for.
    docs->Last();
    LMDExplorerBar1->CollapseAll();
}

void THelpFrm::LocateHelpDoc(int HelpID) {
    Hourglass wait;
    dmCR->tblHelpDocs->Locate(QStringLiteral("ID"), HelpID);
}

void THelpFrm::ExplorerItemClick(QObject* Sender) {
    if (auto* item = qobject_cast<TLMDExplorerBarItem*>(Sender))
        LocateHelpDoc(item->Tag());
}

void THelpFrm::dsHelpDocsDataChange(QObject*, TField*) {
    TDataSet* docs = dmCR->tblHelpDocs;
    const bool browsing = docs->State() == dsBrowse;
    // The current row's document is shown, without its loading counting as a change.
    if (browsing && !docs->IsEmpty()) {
        loading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{loading_};
        TField* text = docs->FieldByName(QStringLiteral("RichEdit"));
        WPRichText->SetAsString(text->IsNull() ? QString() : text->AsString());
    }
    // An editor sees the document's ID and stored size.
    if (HelpDocEditing)
        StatusBar1->Panels()[1]->SetText(
            QStringLiteral(" ID: ") + docs->FieldByName(QStringLiteral("ID"))->AsString() +
            QStringLiteral(" [") + docs->FieldByName(QStringLiteral("FileSize"))->AsString() +
            QStringLiteral("]"));
    // A document reached other than by Back or Forward joins the history after the position shown.
    if (!NavAction && browsing && !docs->IsEmpty()) {
        const QString shown = docs->FieldByName(QStringLiteral("ID"))->AsString();
        if (NavHistory.isEmpty()) {
            NavHistory.append(shown);
            NavIndex = 0;
        } else if (shown == NavHistory.value(NavIndex)) {
            // The document of the position shown again (a refresh, a post): nothing changes.
        } else if (shown != NavHistory.last()) {
            NavHistory.insert(NavIndex + 1, shown);
            ++NavIndex;
        } else {
            // The last entry shown again: the position moves onto it.
            NavIndex = int(NavHistory.size()) - 1;
        }
    }
    // A Back or Forward step is over once its document shows.
    NavAction = false;
    // No documents at all: an empty page and no history.
    if (browsing && docs->IsEmpty()) {
        WPRichText->Clear();
        NavHistory.clear();
        NavIndex = 0;
    }
    UpdateNavButtons();
}

void THelpFrm::UpdateNavButtons() {
    BackAction->SetEnabled(NavIndex > 0 && !HelpDocEditing);
    ForwardAction->SetEnabled(NavIndex < NavHistory.size() - 1 && !HelpDocEditing);
}

void THelpFrm::BackActionExecute(QObject*) {
    if (NavIndex <= 0 || HelpDocEditing)
        return;
    --NavIndex;
    NavAction = true;
    LocateHelpDoc(NavHistory.at(NavIndex).toInt());
    UpdateNavButtons();
}

void THelpFrm::ForwardActionExecute(QObject*) {
    if (NavIndex >= NavHistory.size() - 1 || HelpDocEditing)
        return;
    ++NavIndex;
    NavAction = true;
    LocateHelpDoc(NavHistory.at(NavIndex).toInt());
    UpdateNavButtons();
}

void THelpFrm::WPRichTextHyperlinkClick(QObject*, const QString& Target) {
    QString argument;
    switch (HyperlinkTypeOf(Target, argument)) {
    case JUMPTO: {
        bool number = false;
        const int id = argument.trimmed().toInt(&number);
        bool moved = false;
        if (number) {
            Hourglass wait;
            moved = dmCR->tblHelpDocs->Locate(QStringLiteral("ID"), id);
        }
        if (!moved)
            Dialogs().MessageDlg(QStringLiteral("Bad Jump ID> ") + Target +
                                     QStringLiteral("\r\nCorrect Format> JumpTo:100"),
                                 mtError, Buttons({mbOK}));
        break;
    }
    case HTTP: {
        // Only web addresses with a host open, and only through the desktop's opener.
        const QUrl url(Target.trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty()) {
            Dialogs().MessageDlg(QStringLiteral("\"%1\" is not a web address.").arg(Target), mtError,
                                 Buttons({mbOK}));
            return;
        }
        QDesktopServices::openUrl(url);
        break;
    }
    case MAILTO: {
        corvane::mail::MailProgramMessage message;
        const QString address = argument.trimmed();
        if (address.isEmpty())
            return;
        message.to = QStringList{address};
        corvane::mail::MailProgram program;
        if (!program.Send(message))
            Dialogs().MessageDetails(QStringLiteral("The mail program could not start a mail to \"%1\". %2")
                                         .arg(address, program.LastError()),
                                     program.LastOutput(), mtError, Buttons({mbOK}));
        break;
    }
    case NONE:
        break;
    }
}

void THelpFrm::ZoomClick(QObject* Sender) {
    if (Sender == ZoomWholePageBtn)
        WPRichText->SetZoomMode(wpzWholePage);
    else if (Sender == ZoomPageWidthBtn)
        WPRichText->SetZoomMode(wpzPageWidth);
    else if (Sender == ZoomManyPagesBtn)
        WPRichText->SetZoomMode(wpzManyPages);
    else
        WPRichText->SetZoomMode(wpzFullSize);
}

void THelpFrm::PrintActionExecute(QObject*) {
    const QString title = dmCR->tblHelpDocs->FieldByName(QStringLiteral("LongTitle"))->AsString();
    THelpPrintPreview preview(WPRichText->AsString(), title, this);
    preview.ShowModal();
}

void THelpFrm::putInEdit() {
    if (!HelpDocEditing || loading_)
        return;
    TDataSet* docs = dmCR->tblHelpDocs;
    if (docs->State() == dsBrowse)
        docs->Edit();
}

void THelpFrm::WPRichTextChange(QObject*) {
    putInEdit();
}

void THelpFrm::WPRichTextDblClick(QObject*) {
    if (!DocEditor)
        return;
    DocEditor->SetText(WPRichText->AsString());
    if (DocEditor->ShowModal() != mrOk)
        return;
    const QString edited = DocEditor->Text();
    {
        loading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{loading_};
        WPRichText->SetAsString(edited);
    }
    putInEdit();
}

void THelpFrm::UpdateStylesExecute(QObject*) {
    if (!DocEditor)
        return;
    DocEditor->SetText(FDefaultRTF);
    TRichTextDocument* standard = DocEditor->Editor->Document();
    TRichTextDocument* doc = WPRichText->Document();
    doc->setDefaultFont(standard->defaultFont());
    doc->SetStyleSheet(standard->StyleSheet());
    doc->ClearCharacterFormatting();
    doc->SetPage(standard->Page());
    WPRichText->ReformatAll();
    putInEdit();
}

void THelpFrm::dsHelpDocsStateChange(QObject*) {
    if (!HelpDocEditing)
        return;
    if (dmCR->tblHelpDocs->State() == dsInsert) {
        loading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{loading_};
        WPRichText->SetAsString(FDefaultRTF);
    }
}

void THelpFrm::dsHelpDocsUpdateData(QObject*) {
    TDataSet* docs = dmCR->tblHelpDocs;
    const QString stored = WPRichText->AsString();
    docs->FieldByName(QStringLiteral("RichEdit"))->SetAsString(stored);
    docs->FieldByName(QStringLiteral("FileSize"))->SetAsInteger(stored.size());
}

void THelpFrm::cbxCategoryMouseDown(QObject*, Qt::MouseButton Button) {
    if (Button != Qt::RightButton)
        return;
    QString text = HelpCategories.join(QStringLiteral("\n"));
    if (!Dialogs().EditText(QStringLiteral("Help Categories"), QStringLiteral("One category name per line:"),
                            text))
        return;
    QStringList names;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed().left(kCategoryLength);
        if (!line.isEmpty() && !names.contains(line))
            names << line;
    }
    HelpCategories = names;
    cbxCategory->SetItems(HelpCategories);
}

void THelpFrm::FormResize(QObject*) {
    StatusBar1->Panels()[0]->SetWidth(std::max(0, StatusBar1->width() - StatusBar1->Panels()[1]->Width()));
}

void THelpFrm::FormDestroy(QObject*) {
    if (destroyed_ || !dmCR)
        return;
    destroyed_ = true;
    try {
        if (FormStorage1)
            FormStorage1->Save();
        for (TToolBar* bar : {tbrUser, tbrNav})
            dmCR->cvReg_CU->WriteControlPos(bar);
        dmCR->cvReg_CU->WriteValue(kSection, QStringLiteral("ExpBarWidth"), Splitter1->sizes().value(0));
        dmCR->cvReg_CU->WriteStrings(kSection, QStringLiteral("HelpCategories"), HelpCategories);
        if (HelpDocEditing)
            dmCR->cvReg_LM->WriteStrings(kSection, QStringLiteral("HelpCategories"), HelpCategories);
    } catch (const Exception& error) {
        Applog->Add(kSection,
                    QStringLiteral("The help window's settings could not be saved: ") + error.Message());
    }
    delete DocEditor;
    DocEditor = nullptr;
}

void THelpFrm::layOut() {
    const int w = width();
    ControlBar1->Realign();
    const int barHeight = std::max(ControlBar1->height(), tbrUser->ButtonHeight() + 4);
    ControlBar1->setGeometry(0, 0, w, barHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    Splitter1->setGeometry(0, barHeight, w, std::max(0, height() - barHeight - statusHeight));
}

void THelpFrm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    layOut();
    FormResize(this);
}

void THelpFrm::closeEvent(QCloseEvent* event) {
    TcvSmartFrm::closeEvent(event);
}

void ShowHelpForm(int HelpID) {
    if (!dmCR)
        return;
    std::unique_ptr<THelpFrm> form = std::make_unique<THelpFrm>();
    HelpFrm = form.get();
    struct Clear {
        ~Clear() { HelpFrm = nullptr; }
    } clear;
    form->LocateHelpDoc(HelpID);
    form->ShowModal();
}
