// The skip-positions dialog shown before a label run when the design asks for it: how many
// positions at the start of the first sheet stay empty, and the print direction for this run,
// beside a picture of the sheet with the skipped positions filled.
#pragma once

#include "Rosterly/DrawPanel.h"
#include "Rosterly/MetaPages.h"
#include "REPOSITORY/cvSmartForm.h"
#include "Rosterly/cvPrintUtils.h"

#include <QPointer>

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TButton;
class TLabel;
class TPanel;
class TStatusBar;

class TPreLabelPrntFrm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// The dialog, centred on `parent` (the main window) when there is one, else on the desktop.
    explicit TPreLabelPrntFrm(QWidget* parent = nullptr);

    // ---- controls, in tree order ----
    TPanel* Panel1;
    TLabel* LMDLabeledExtSpinEdit1Label;
    QSpinBox* LMDLabeledExtSpinEdit1;
    QGroupBox* LMDRadioGroup1;
    QRadioButton* AcrossRadio;
    QRadioButton* DownRadio;
    QScrollArea* ScrollBox1;
    TDrawPanel* DrawPanel1;
    TPanel* Panel2;
    TButton* OkBtn;
    TStatusBar* StatusBar1;

    // ---- components ----
    TMetaPages* MetaPages1;

    // ---- fields ----
    /// The preview's sheet model, lent by the driver (not owned); the direction is written here.
    TcvLabelDefinition* FLabelDef = nullptr;
    int FLabelOutline = -1; ///< outlines of all positions
    int FMarkOverlay = -1;  ///< the skipped positions, filled

    /// Lends the sheet model before the dialog is shown.
    void SetLabelDef(TcvLabelDefinition* labelDef) { FLabelDef = labelDef; }
    /// The chosen skip count, a whole number.
    int SkipCount() const;

    // ---- handlers ----
    void FormShow(QObject* Sender);
    void FormResize(QObject* Sender);
    void LMDExtSpinEdit1Change(QObject* Sender);
    void LMDRadioGroup1Change(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawSkipPicture();
    void stretchPages();

    QButtonGroup* FDirection = nullptr;
    bool FShowing = false;
};

/// The skip-positions dialog of the run being printed.
extern QPointer<TPreLabelPrntFrm> PreLabelPrntFrm;
