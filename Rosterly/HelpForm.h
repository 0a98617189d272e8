// The help documents window: the help documents of the common database listed by category,
// each shown as laid-out pages; links jump to another document, open a web page or start an
// e-mail, and Back and Forward walk the documents seen. With the per-user setting
// "HelpDocEditing" the same window edits, adds and deletes the documents. Any document can be
// previewed, printed and saved as PDF.
#pragma once

#include "Library/cvDbActionList.h"

#include "REPOSITORY/cvSmartForm.h"
#include "platform/print/PdfPrinter.h"
#include "platform/richtext/WPPageView.h"

#include <QPointer>
#include <QStringList>

class QButtonGroup;
class QPrinter;
class QSplitter;
class TControlBar;
class TFormStorage;
class TDBComboBox;
class TDBEdit;
class TLabel;
class TLMDExplorerBar;
class TPanel;
class TStatusBar;
class TToolBar;
class TToolButton;
class TWPRichText;

/// The kinds of link target, in this order.
enum THyperlinkType { NONE, JUMPTO, HTTP, MAILTO };

/// The kind of a link target: the text before its first ":", upper-cased, as a kind name;
/// NONE for any other text (and for a target without ":"). `Argument` gets the text after the
/// first ":" (empty without one).
THyperlinkType HyperlinkTypeOf(const QString& Target, QString& Argument);

/// The default page of new help documents: Times New Roman 11 point as the standard font, the
/// paragraph styles of help documents, a header placeholder "<Heading>", the footer "Page N of
/// M" and a body placeholder "<Body>" in style "Body1", on A4 with the help pages' margins.
QString DefaultHelpPage();

/// The modal document editor: a rich-text editor with a formatting tool bar on a copy of a
/// document. OK keeps the edited text in Text(); Cancel leaves nothing changed.
class THelpDocEditor : public TForm {
    Q_OBJECT
public:
    explicit THelpDocEditor(QWidget* parent = nullptr);
    /// The document edited, in its stored form.
    QString Text() const;
    void SetText(const QString& stored);

    TWPRichText* Editor;
    QWidget* ToolPanel;
};

/// The print preview of a help document: its pages at 100 per cent, with Close, Print, Print
/// Setup and Save as PDF.
class THelpPrintPreview : public TForm {
    Q_OBJECT
public:
    explicit THelpPrintPreview(const QString& stored, const QString& title, QWidget* parent = nullptr);

    TToolBar* ToolBar1;
    TToolButton* CloseBtn;
    TToolButton* PrintBtn;
    TToolButton* PrintSetupBtn;
    TToolButton* SaveBtn;
    TWPPageView* Preview;

    void PrintBtnClick(QObject* Sender);
    void PrintSetupBtnClick(QObject* Sender);
    void SaveBtnClick(QObject* Sender);

private:
    QString title_;
};

/// Prints a stored document on `printer`, one paper page per page, with headers and footers:
/// the pages fromPage to toPage (counted from 1; 0 for both prints every page, a toPage past the
/// end prints to the end). A printer without a printer behind it (Qt's PDF printer) needs a file
/// name. Raises EPrinter when the range holds no page of the document or the job cannot be
/// written.
void PrintHelpDocument(const QString& stored, QPrinter& printer, int fromPage = 0, int toPage = 0);
/// Writes a stored document as a PDF file of its own page size. Raises EPrinter or EInOutError
/// when the file cannot be written.
void ExportHelpDocumentToPdf(const QString& stored, TWPPDFPrinter& writer);

class THelpFrm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window on the data module's tblHelpDocs.
    explicit THelpFrm(QWidget* owner = nullptr);
    ~THelpFrm() override;

    // ---- controls ----
    TControlBar* ControlBar1;
    TToolBar* tbrUser;
    TToolButton* CloseBtn;
    TToolButton* BackBtn;
    TToolButton* ForwardBtn;
    TToolButton* PrintBtn;
    TToolButton* ZoomFullSizeBtn;
    TToolButton* ZoomWholePageBtn;
    TToolButton* ZoomPageWidthBtn;
    TToolButton* ZoomManyPagesBtn;
    TToolBar* tbrNav;
    TToolButton* UpdateStylesBtn;
    TLMDExplorerBar* LMDExplorerBar1;
    QSplitter* Splitter1;
    TDBEdit* edtID;
    TPanel* pnl1;
    TDBEdit* edtKeywords;
    TDBComboBox* cbxCategory;
    TDBEdit* edtShortTitle;
    TDBEdit* edtLongTitle;
    TDBEdit* edtIndex;
    TWPPageView* WPRichText;
    TStatusBar* StatusBar1;

    // ---- components ----
    TDataSource* dsHelpDocs;
    TcvDbActionList* ActionList1;
    TcvCloseFormAction* CloseFormAction1;
    TAction* BackAction;
    TAction* ForwardAction;
    TAction* PrintAction;
    TcvDbActionList* NavActionList;
    TcvRecordActions RecordActions;
    TAction* UpdateStylesAction;

    // ---- fields ----
    QStringList NavHistory;
    int NavIndex = 0;
    bool NavAction = false;
    bool HelpDocEditing = false;
    QString FDefaultRTF;
    /// The category names (the sections of the explorer bar).
    QStringList HelpCategories;
    /// The document editor (editing mode only).
    THelpDocEditor* DocEditor = nullptr;
    /// Keeps the window's position and size in "Form Positions" (made at creation).
    TFormStorage* FormStorage1 = nullptr;

    /// Moves HelpDocs to document HelpID (nothing happens when there is none), with the
    /// hourglass pointer meanwhile.
    void LocateHelpDoc(int HelpID);

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void ExplorerItemClick(QObject* Sender);
    void BackActionExecute(QObject* Sender);
    void ForwardActionExecute(QObject* Sender);
    void UpdateNavButtons();
    void PrintActionExecute(QObject* Sender);
    void ZoomClick(QObject* Sender);
    void UpdateStylesExecute(QObject* Sender);
    void dsHelpDocsDataChange(QObject* Sender, TField* Field);
    void dsHelpDocsStateChange(QObject* Sender);
    void dsHelpDocsUpdateData(QObject* Sender);
    void WPRichTextChange(QObject* Sender);
    void WPRichTextDblClick(QObject* Sender);
    void WPRichTextHyperlinkClick(QObject* Sender, const QString& Target);
    void cbxCategoryMouseDown(QObject* Sender, Qt::MouseButton Button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    void buildExplorerBar();
    void putInEdit();
    TToolButton* addButton(TToolBar* bar, const char* name, int image, const QString& hint);

    QButtonGroup* zoomGroup_;
    bool destroyed_ = false;
    bool loading_ = false;
};

/// The window CallHelpDoc shows while it is open (null otherwise).
extern QPointer<THelpFrm> HelpFrm;

/// Opens the help window modally on document HelpID and frees it when it closes.
void ShowHelpForm(int HelpID);
