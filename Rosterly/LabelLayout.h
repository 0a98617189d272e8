// The sheet layout editor: the rows of LabelSheetDefinitions edited beside a drawing of the
// sheet with every label outlined, and a red dimension overlay showing what the focused field
// measures. The overlay is a plain list of drawing steps computed from the row's values.
#pragma once

#include "Rosterly/DrawPanel.h"
#include "Rosterly/MetaPages.h"
#include "REPOSITORY/cvSmartForm.h"
#include "Rosterly/cvPrintUtils.h"

#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QString>

#include <memory>
#include <vector>

class QScrollArea;
class TControlBar;
class TDataSource;
class TField;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;
class TcvDBEdit;
class TcvDBMemo;
class TcvDbActionList;
class TcvCloseFormAction;
class TcvDataSetDelete;
class TcvDuplicateRecordAction;
class TcvHelpAction;
class TDataSetFirst;
class TDataSetPrior;
class TDataSetNext;
class TDataSetLast;
class TDataSetInsert;
class TDataSetPost;
class TDataSetCancel;

/// One step of the dimension overlay, in the page space of 0.01 mm with y downward.
struct TDimOverlayStep {
    enum Kind { Line, Head, Text };
    Kind kind;
    QPoint from;   ///< Line: start; Text: the point the text is centred on
    QPoint to;     ///< Line: end
    QPolygon head; ///< Head: the filled triangle, its tip first
    QString text;  ///< Text: the number
    bool operator==(const TDimOverlayStep&) const = default;
};

/// The overlay for the field whose Tag is `tag` (1 to 11), from the row's values as they stand:
/// arrows cut to whole millimetres with their heads 8 mm long and 3 mm wide, edge lines, or the
/// numbers of the first row or column centred on the labels. Tag 0 and any other give nothing;
/// counts of 0 or less, or beyond the sheet model's bound, give no numbers.
std::vector<TDimOverlayStep> DimOverlaySteps(const TLabelSheetValues& row, int tag);

class TLabelLayoutForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// The editor on the data module's tblLabelSheet when `source` is null, else on `source`.
    explicit TLabelLayoutForm(QWidget* parent = nullptr, TDataSource* source = nullptr);
    ~TLabelLayoutForm() override;

    // ---- controls ----
    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    QScrollArea* ScrollBox1;
    TDrawPanel* DrawPanel1;
    QWidget* FieldsPanel;
    TcvDBEdit* DescriptionEdit;
    TcvDBMemo* MemoEdit;
    TcvDBEdit* PageWidthEdit;
    TcvDBEdit* PageHeightEdit;
    TcvDBEdit* LeftMarginEdit;
    TcvDBEdit* RightMarginEdit;
    TcvDBEdit* TopMarginEdit;
    TcvDBEdit* BottomMarginEdit;
    TcvDBEdit* LabelWidthEdit;
    TcvDBEdit* LabelHeightEdit;
    TcvDBEdit* LabelsAcrossEdit;
    TcvDBEdit* LabelsDownEdit;
    TcvDBEdit* CornerRadiusEdit;
    TStatusBar* StatusBar1;

    // ---- components ----
    TDataSource* DataSource1;
    TMetaPages* MetaPages1;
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
    TFormStorage* FormStorage1;

    // ---- fields ----
    std::unique_ptr<TcvLabelDefinition> FLabelDef;
    int FOutlinePage = -1;
    int FOverlayPage = -1;

    /// The thirteen edits in tab order (Tags 0, 0, then 1 to 11).
    std::vector<QWidget*> Edits() const;
    /// Drawings made since the window was created (for checks that nothing is drawn).
    int DrawCount() const { return FDrawCount; }

    // ---- handlers ----
    void FormCreate(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormDeactivate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void DataSource1DataChange(QObject* Sender, TField* Field);
    void PositionSheet();
    void DrawSheet(QObject* Sender);
    void DrawDimOverlay(QObject* Sender);
    void DrawDimOverlayArrow(double X1, double Y1, double X2, double Y2, bool StartArrow, bool EndArrow);
    void DrawDimOverlayText(const QString& Text, double X1, double Y1);
    void ReturnKeyRedraw(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void DescriptionEditChange(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TcvDBEdit* addEdit(const char* name, const char* caption, const char* field, int tag, int helpContext,
                       int left, int top, int width);
    void recordOverlay(const std::vector<TDimOverlayStep>& steps);
    void drawPages();
    void layOut();
    TLabelSheetValues rowValues() const;

    std::unique_ptr<TRegistryVault> FOwnVault;
    bool FActive = false;
    bool FSaved = false;
    int FDrawCount = 0;
};
