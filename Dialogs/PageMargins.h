// The label margins dialog: the four margins of the designer's page in centimetres, with one
// decimal, and the conversions between the page's twips and the centimetres shown.
#pragma once

#include "platform/ui/Form.h"

#include <QPointer>

class QDoubleSpinBox;
class TLabel;

/// Centimetres of a length in twips (1440 to the inch).
double TwipsToCentimetres(int twips);
/// Twips of a length in centimetres, rounded to the nearest twip.
int CentimetresToTwips(double centimetres);

class TPageMarginsFrm : public TForm {
    Q_OBJECT
public:
    /// The dialog, centred on `parent`'s window when there is one (the main window), else on
    /// the desktop.
    explicit TPageMarginsFrm(QWidget* parent = nullptr);

    // ---- controls, in tree order ----
    TLabel* LeftLabel;
    QDoubleSpinBox* LeftEdit;
    TLabel* TopLabel;
    QDoubleSpinBox* TopEdit;
    TLabel* BottomLabel;
    QDoubleSpinBox* BottomEdit;
    TLabel* RightLabel;
    QDoubleSpinBox* RightEdit;
    TButton* OkBtn;
    TButton* CancelBtn;
};

/// The dialog while it is shown (null otherwise).
extern QPointer<TPageMarginsFrm> PageMarginsFrm;
