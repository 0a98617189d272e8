#include "Rosterly/PreLabelPrintFrm.h"

#include "platform/os/ExceptionHub.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

QPointer<TPreLabelPrntFrm> PreLabelPrntFrm;

TPreLabelPrntFrm::TPreLabelPrntFrm(QWidget* parent) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("PreLabelPrntFrm"));
    SetCaption(QStringLiteral("Print"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    auto* skip = new QVBoxLayout;
    LMDLabeledExtSpinEdit1Label = new TLabel(Panel1);
    LMDLabeledExtSpinEdit1Label->setObjectName(QStringLiteral("LMDLabeledExtSpinEdit1Label"));
    LMDLabeledExtSpinEdit1Label->SetCaption(QStringLiteral("Skip Count:"));
    LMDLabeledExtSpinEdit1 = new QSpinBox(Panel1);
    LMDLabeledExtSpinEdit1->setObjectName(QStringLiteral("LMDLabeledExtSpinEdit1"));
    LMDLabeledExtSpinEdit1->setRange(0, 0);
    LMDLabeledExtSpinEdit1->setValue(0);
    LMDLabeledExtSpinEdit1->setMinimumWidth(80);
    LMDLabeledExtSpinEdit1Label->SetFocusControl(LMDLabeledExtSpinEdit1);
    skip->addWidget(LMDLabeledExtSpinEdit1Label);
    skip->addWidget(LMDLabeledExtSpinEdit1);
    skip->addStretch(1);
    top->addLayout(skip);
    top->addSpacing(16);
    LMDRadioGroup1 = new QGroupBox(QStringLiteral("Direction:"), Panel1);
    LMDRadioGroup1->setObjectName(QStringLiteral("LMDRadioGroup1"));
    auto* columns = new QGridLayout(LMDRadioGroup1);
    AcrossRadio = new QRadioButton(QStringLiteral("Across"), LMDRadioGroup1);
    AcrossRadio->setObjectName(QStringLiteral("AcrossRadio"));
    DownRadio = new QRadioButton(QStringLiteral("Down"), LMDRadioGroup1);
    DownRadio->setObjectName(QStringLiteral("DownRadio"));
    columns->addWidget(AcrossRadio, 0, 0);
    columns->addWidget(DownRadio, 0, 1);
    FDirection = new QButtonGroup(this);
    FDirection->addButton(AcrossRadio, 0);
    FDirection->addButton(DownRadio, 1);
    top->addWidget(LMDRadioGroup1, 1);
    layout->addWidget(Panel1);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    DrawPanel1 = new TDrawPanel(ScrollBox1);
    DrawPanel1->setObjectName(QStringLiteral("DrawPanel1"));
    DrawPanel1->SetBackColour(QToolTip::palette().color(QPalette::ToolTipBase));
    layout->addWidget(ScrollBox1, 1);

    Panel2 = new TPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addStretch(1);
    OkBtn = new TButton(Panel2);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->SetCaption(QStringLiteral("Ok"));
    OkBtn->SetModalResult(mrOk);
    bottom->addWidget(OkBtn);
    layout->addWidget(Panel2);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetSimplePanel(true);
    layout->addWidget(StatusBar1);

    MetaPages1 = new TMetaPages(this);
    MetaPages1->SetName(QStringLiteral("MetaPages1"));

    connect(LMDLabeledExtSpinEdit1, &QSpinBox::valueChanged, this,
            Guarded([this](int) { LMDExtSpinEdit1Change(LMDLabeledExtSpinEdit1); }, this));
    connect(FDirection, &QButtonGroup::idClicked, this,
            Guarded([this](int) { LMDRadioGroup1Change(LMDRadioGroup1); }, this));
    OnShow = [this](QObject* s) { FormShow(s); };

    // A single border: the dialog keeps its size.
    setFixedSize(511, 417);
    const QWidget* centreOn = parent ? parent->window() : nullptr;
    const QRect around =
        centreOn ? centreOn->frameGeometry()
                 : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 511, 417));
    move(around.center() - QPoint(width() / 2, height() / 2));
    DoCreate();
}

int TPreLabelPrntFrm::SkipCount() const {
    return LMDLabeledExtSpinEdit1->value();
}

void TPreLabelPrntFrm::FormShow(QObject*) {
    if (!FLabelDef)
        return;
    FShowing = true;
    DrawPanel1->SetPageWidth(FLabelDef->PageWidth());
    DrawPanel1->SetPageHeight(FLabelDef->PageHeight());
    DrawPanel1->SetDrawPos(dpCENTRE);
    DrawPanel1->SetDrawSize(dsFITALL);
    DrawPanel1->SetParentMargin(10);
    DrawPanel1->RePosition(this);
    LMDLabeledExtSpinEdit1->setMaximum(std::max(0, FLabelDef->Count() - 1));
    const int direction = int(FLabelDef->PrintMode()) - 1;
    if (QAbstractButton* item = FDirection->button(direction))
        item->setChecked(true);
    if (FLabelOutline < 0) {
        FLabelOutline = MetaPages1->AddPage(FLabelDef->PageWidth(), FLabelDef->PageHeight());
        FMarkOverlay = MetaPages1->AddPage(FLabelDef->PageWidth(), FLabelDef->PageHeight());
    }
    MetaPages1->DrawLabelOutlines(FLabelOutline, *FLabelDef, clSkyBlue);
    FShowing = false;
    drawSkipPicture();
}

void TPreLabelPrntFrm::FormResize(QObject*) {
    if (!FLabelDef || FLabelOutline < 0)
        return;
    DrawPanel1->RePosition(this);
    stretchPages();
}

void TPreLabelPrntFrm::LMDExtSpinEdit1Change(QObject*) {
    drawSkipPicture();
}

void TPreLabelPrntFrm::LMDRadioGroup1Change(QObject*) {
    if (!FLabelDef)
        return;
    const int item = FDirection->checkedId();
    if (item >= 0)
        FLabelDef->SetPrintMode(TlblPrintMode(item + 1));
    drawSkipPicture();
}

void TPreLabelPrntFrm::drawSkipPicture() {
    if (!FLabelDef || FShowing || FLabelOutline < 0)
        return;
    DrawPanel1->Clear();
    MetaPages1->FillLabelOutlines(FMarkOverlay, *FLabelDef, 0, SkipCount(), clSilver);
    stretchPages();
}

void TPreLabelPrntFrm::stretchPages() {
    DrawPanel1->Paint([this](QPainter& canvas, const QRect& clipRect) {
        MetaPages1->StretchDrawPage(canvas, clipRect, FMarkOverlay);
        MetaPages1->StretchDrawPage(canvas, clipRect, FLabelOutline);
    });
}

void TPreLabelPrntFrm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    GuardedCall([this] { FormResize(this); }, this);
}
