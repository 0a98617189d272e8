// The label designer: the rows of LabelDesign edited as a label template on a page the size of
// one label of the chosen sheet, beside the design's other fields. The page sizes, the label
// frame drawn under each page and the title rules are plain functions tested without a window.
#pragma once

#include "REPOSITORY/cvSmartForm.h"
#include "platform/richtext/RichTextDocument.h"

#include <QPointer>
#include <QRect>

class QAction;
class QButtonGroup;
class QMenu;
class QPainter;
class TAction;
class TControlBar;
class TDataSetCancel;
class TDataSetFirst;
class TDataSetInsert;
class TDataSetLast;
class TDataSetNext;
class TDataSetPost;
class TDataSetPrior;
class TDataSource;
class TDBCheckBox;
class TDBRadioGroup;
class TDBSpinEdit;
class TField;
class TLabelLayoutForm;
class TStatusBar;
class TToolBar;
class TToolButton;
class TWPPageEditor;
class TWPRuler;
class TWPVertRuler;
class TcvBoundLabel;
class TcvCloseFormAction;
class TcvDBEdit;
class TcvDBLookupComboBox;
class TcvDataSetDelete;
class TcvDbActionList;
class TcvDuplicateRecordAction;
class TcvHelpAction;
class TcvLabelBinding;
class TcvLabelDefinition;

/// Twips of a length in millimetres, cut to a whole twip: Trunc(mm / 25.4 x 1440).
int MillimetresToTwips(double millimetres);

/// The editor's page for a label of `labelWidth` x `labelHeight` mm: that size in twips; the
/// margins all 0 for a new design, else those of `current`.
TRichTextPage LabelPageSize(const TRichTextPage& current, double labelWidth, double labelHeight,
                            bool newDesign);

/// The label frame drawn under a page of the editor: the label itself (rounded when its corner
/// radius is above 0, the ellipse of each corner twice the radius wide and high) and the dashed
/// frame 10 pixels outside the margins.
struct TLabelFrame {
    QRect Label;       ///< the page's rectangle
    int CornerEllipse; ///< width and height of a corner's ellipse in pixels, 0 for square corners
    int TextLeft, TextTop, TextRight, TextBottom; ///< the dashed frame's edges
    bool operator==(const TLabelFrame&) const = default;
};
/// The frame of a page shown in `pageRect` (device pixels) at `xRes` x `yRes` pixels per inch,
/// for the page's margins and a corner radius in millimetres.
TLabelFrame LabelFrameOf(const QRect& pageRect, const TRichTextPage& page, int xRes, int yRes,
                         double cornerRadius);
/// Paints a label frame: white with a grey outline, then the dashed silver text frame.
void PaintLabelFrame(QPainter& canvas, const TLabelFrame& frame);

class TWPFormatBinder;

class TLabelDefineForm : public TcvSmartFrm {
    Q_OBJECT
public:
    explicit TLabelDefineForm(QWidget* parent = nullptr);
    ~TLabelDefineForm() override;

    // ---- controls, in tree order ----
    TControlBar* ControlBar1;
    TToolBar* ldToolbar1; ///< the record actions
    TToolBar* ldToolbar2; ///< the zoom group
    TToolBar* ldToolbar3; ///< character formats (filled by the formatting bars)
    TToolBar* ldToolbar4; ///< files, editing and paragraphs (filled by the formatting bars)
    TToolButton* ZoomOffBtn;
    TToolButton* ZoomHeightBtn;
    TToolButton* ZoomWidthBtn;
    TToolButton* ZoomAllBtn;
    QWidget* FieldsPanel;
    TcvDBEdit* DescriptionEdit;
    TDBSpinEdit* QtySpinEdit;
    TDBRadioGroup* DataType;
    TDBRadioGroup* PrintDirection;
    TDBRadioGroup* PageOrientation;
    TDBCheckBox* PrintCropMarks;
    TDBCheckBox* PromptForBlanks;
    TcvDBLookupComboBox* SheetLookupCombo;
    TcvDBLookupComboBox* CategoryLookupCombo;
    TWPPageEditor* WPRichText1;
    /// The rulers above and to the left of the editor.
    TWPRuler* WPRuler1;
    TWPVertRuler* WPVertRuler1;
    TStatusBar* StatusBar1;

    // ---- the editor's pop-up menu ----
    QMenu* WPToolsPopup;
    QMenu* FieldInsert;
    QMenu* ExpressionsInsert;
    QMenu* InsertMenu;
    QAction* PageBreak1;
    QAction* Undo1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Delete1;
    QAction* SelectAll1;
    QAction* LabelMargins1;
    QAction* InsertGraphic1;
    /// The formatting bars' commands on the editor (their controls sit on ldToolbar3 and 4).
    TWPFormatBinder* FormatBinder = nullptr;
    QAction* Paragraph1;
    QAction* BulletsAndNumbering1;
    QMenu* ImageProperties1;
    /// The six placement items of "Image Properties", by Tag 1 to 6.
    QList<QAction*> ImagePosItems;

    // ---- components ----
    TDataSource* dsLabelDesign;
    TDataSource* dsQryCat;
    TcvDbActionList* cvDbActionList1;
    TcvCloseFormAction* CloseFormAction1;
    TDataSetFirst* DataSetFirst1;
    TDataSetPrior* DataSetPrior1;
    TDataSetNext* DataSetNext1;
    TDataSetLast* DataSetLast1;
    TDataSetInsert* DataSetInsert1;
    TcvDuplicateRecordAction* DuplicateRecordAction1;
    TcvDataSetDelete* DataSetDelete1;
    TDataSetCancel* DataSetCancel1;
    TDataSetPost* DataSetPost1;
    TcvHelpAction* HelpAction1;
    TAction* ZoomOff;
    TAction* ZoomHeight;
    TAction* ZoomWidth;
    TAction* ZoomAll;
    TAction* PageOptions;
    TAction* PageBreak;

    /// The sheet layout window, made at the first right click on the sheet box.
    QPointer<TLabelLayoutForm> LabelLayoutForm;

    /// The caption of the QTY control.
    TcvBoundLabel* QtyLabel() const;
    /// The four tool bars, ldToolbar1 to ldToolbar4.
    std::vector<TToolBar*> ToolBars() const;

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormHide(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void ChangePageSize(QObject* Sender, bool NewDesign = false);
    void dsLabelDesignDataChange(QObject* Sender, TField* Field);
    void dsLabelDesignStateChange(QObject* Sender);
    void dsLabelDesignUpdateData(QObject* Sender);
    void WPRichText1Change(QObject* Sender);
    /// Drops the key (sets it to 0) when it is "&".
    void DescriptionEditKeyPress(QObject* Sender, QChar& Key);
    void DescriptionEditChange(QObject* Sender);
    void UpdateFieldsMenu();
    void UpdateExpressionsMenu();
    void FieldNameMenuClick(QAction* Item);
    void SheetLookupComboMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                   int X, int Y);
    void DataSetCancel1Execute(QObject* Sender);
    void PageOptionsExecute(QObject* Sender);
    void PageBreakExecute(QObject* Sender);
    void WPToolsPopupPopup(QObject* Sender);
    void DBWPRichText1PaintWatermark(QPainter& Canvas, const QRect& PageRect, int XRes, int YRes);
    void InsertGraphicExecute(QObject* Sender);
    /// After the editor's Open has loaded a file: the page from the sheet, margins kept.
    void WPAOpen1AfterExecute(QObject* Sender);
    void ParagraphExecute(QObject* Sender);
    void BulletsAndNumberingExecute(QObject* Sender);
    /// Sets the placement items' check marks from the selected picture.
    void ImageProperties1Click(QObject* Sender);
    /// Gives the selected picture the placement of the item (by its Tag).
    void ImagePosChange(QAction* Item);
    void ZoomOffExecute(QObject* Sender);
    void ZoomHeightExecute(QObject* Sender);
    void ZoomWidthExecute(QObject* Sender);
    void ZoomAllExecute(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createToolBars();
    void createFieldsPanel();
    void createEditor();
    void createPopupMenu();
    void createFormatBars();
    void layOut();
    void loadEditor();
    TcvLabelDefinition* labelDef() const;
    TRichTextPage fallbackPage() const;
    bool editing() const;
    /// Makes the design's own sheet the current row of the sheet list, which the data module's
    /// label definition follows: the quantity caption, the label frame and the sheet layout
    /// editor then describe the design's sheet, not the one some other window left current.
    void followDesignSheet();
    /// A click on the orientation group: the design goes into edit as typing puts it, takes
    /// the orientation chosen, and the page turns.
    void orientationPicked(int index);

    TcvLabelBinding* qtyBinding_ = nullptr;
    QButtonGroup* zoomGroup_ = nullptr;
    bool destroyed_ = false;
    bool FSelectTitle = false; ///< a new row's default title is to be selected when it shows
};

/// The designer while Print > Setup shows it (null otherwise).
extern QPointer<TLabelDefineForm> LabelDefineForm;

/// Print > Setup: moves LabelDesign to its first row and shows the designer modally; the
/// designer is freed when it closes.
void ShowLabelDesigner(QWidget* parent = nullptr);
