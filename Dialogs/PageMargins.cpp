#include "Dialogs/PageMargins.h"

#include "platform/ui/Controls.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QPointer<TPageMarginsFrm> PageMarginsFrm;

double TwipsToCentimetres(int twips) {
    return twips / 1440.0 * 2.54;
}

int CentimetresToTwips(double centimetres) {
    return static_cast<int>(std::lround(centimetres / 2.54 * 1440.0));
}

namespace {

QDoubleSpinBox* marginEdit(QWidget* parent, const char* name, int left, int top) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDecimals(1);
    edit->setRange(0, 100);
    edit->setSingleStep(0.1);
    edit->setGeometry(left, top, 81, 21);
    return edit;
}

TLabel* caption(QWidget* parent, const char* name, const char* text, QWidget* control) {
    auto* label = new TLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->SetCaption(QString::fromLatin1(text));
    label->SetFocusControl(control);
    label->setGeometry(control->x(), control->y() - 17, control->width(), 15);
    return label;
}

} // namespace

TPageMarginsFrm::TPageMarginsFrm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("PageMarginsFrm"));
    SetCaption(QStringLiteral("Label Margins [cm]"));
    // Each edit is made before its caption so that the caption can name it as its control.
    LeftEdit = marginEdit(this, "LeftEdit", 16, 28);
    LeftLabel = caption(this, "LeftLabel", "Left", LeftEdit);
    TopEdit = marginEdit(this, "TopEdit", 118, 28);
    TopLabel = caption(this, "TopLabel", "Top", TopEdit);
    BottomEdit = marginEdit(this, "BottomEdit", 16, 78);
    BottomLabel = caption(this, "BottomLabel", "Bottom", BottomEdit);
    RightEdit = marginEdit(this, "RightEdit", 118, 78);
    RightLabel = caption(this, "RightLabel", "Right", RightEdit);
    setTabOrder(LeftEdit, TopEdit);
    setTabOrder(TopEdit, BottomEdit);
    setTabOrder(BottomEdit, RightEdit);

    OkBtn = new TButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->SetCaption(QStringLiteral("Ok"));
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    OkBtn->setGeometry(16, 122, 81, 27);
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCaption(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->setGeometry(118, 122, 81, 27);

    // A dialog border: the window keeps its size.
    setFixedSize(215, 161);
    const QWidget* centreOn = parent ? parent->window() : nullptr;
    const QRect around =
        centreOn ? centreOn->frameGeometry()
                 : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 215, 161));
    move(around.center() - QPoint(width() / 2, height() / 2));
    DoCreate();
}
