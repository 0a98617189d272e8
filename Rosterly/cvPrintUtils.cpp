/*
 * Turns a sheet row into the label model and derives the layout from it. ReadLabelSheetValues maps
 * an unreadable measure to NaN and an unreadable count to 0. SetAllValues feeds the values through
 * the setters, whose range checks drop those, and holds recalculation off until the end.
 * ReCalculate derives pitches, count and orientation from the stored measures. SetIndex places one
 * position's rectangle from them, and GenerateCropLineList walks every position through SetIndex
 * to build the marks.
 */
#include "Rosterly/cvPrintUtils.h"

#include "platform/db/DataSet.h"

#include <cmath>
#include <limits>

namespace {

// NaN and infinities fail isfinite, so a setter given NaN from measureOf keeps its value.
bool nonNegative(double value) {
    return std::isfinite(value) && value >= 0;
}
bool positive(double value) {
    return std::isfinite(value) && value > 0;
}

// An invalid variant, or text that does not read as a number, gives NaN rather than 0, since 0 is
// a legal margin and would overwrite the model.
double measureOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : std::numeric_limits<double>::quiet_NaN();
}

int countOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return 0;
    bool ok = false;
    // Read as a double first: a count stored as 1e12 or NaN must not wrap into a valid number.
    const double number = value.toDouble(&ok);
    // For example, 1e12 and 0.5 give 0, while 2.7 passes and the cast below truncates it to 2.
    if (!ok || !std::isfinite(number) || number < 1 || number > TcvLabelDefinition::MaxLabelPositions)
        return 0;
    return static_cast<int>(number);
}

} // namespace

TLabelSheetValues ReadLabelSheetValues(const std::function<QVariant(const QString& fieldName)>& fieldByName) {
    TLabelSheetValues values;
    values.PageWidth = measureOf(fieldByName(QStringLiteral("PageWidth")));
    values.PageHeight = measureOf(fieldByName(QStringLiteral("PageHeight")));
    // A margin derived from the pitches and rounded can arrive a hair below zero; it is zero,
    // not a value the model refuses (which would keep the previous sheet's margin).
    const auto marginOf = [&](const char* name) {
        const double margin = measureOf(fieldByName(QLatin1String(name)));
        // For example, -0.004 becomes 0, while -0.02 stays negative and SetLeftMargin refuses it.
        return margin < 0 && margin > -0.01 ? 0.0 : margin;
    };
    values.LeftMargin = marginOf("LeftMargin");
    values.RightMargin = marginOf("RightMargin");
    values.TopMargin = marginOf("TopMargin");
    values.BottomMargin = marginOf("BottomMargin");
    values.LabelWidth = measureOf(fieldByName(QStringLiteral("LabelWidth")));
    values.LabelHeight = measureOf(fieldByName(QStringLiteral("LabelHeight")));
    values.LabelsAcross = countOf(fieldByName(QStringLiteral("LabelsAcross")));
    values.LabelsDown = countOf(fieldByName(QStringLiteral("LabelsDown")));
    values.CornerRadius = measureOf(fieldByName(QStringLiteral("CornerRadius")));
    return values;
}

TLabelSheetValues ReadLabelSheetValues(const TDataSet& row) {
    return ReadLabelSheetValues([&row](const QString& fieldName) {
        const TField* field = row.FindField(fieldName);
        return field && !field->IsNull() ? field->Value() : QVariant();
    });
}

// ReCalculate here gives one position, both pitches 0 and portrait, as 210 is less than 297.
TcvLabelDefinition::TcvLabelDefinition() {
    FCropLineLength = 3.0;
    FCropLineGap = 1.5;
    FLeftMargin = FRightMargin = FTopMargin = FBottomMargin = 10;
    FPageWidth = 210;
    FPageHeight = 297;
    FLabelWidth = 190;
    FLabelHeight = 277;
    FCnrRadius = 0;
    FLabelsAcross = 1;
    FLabelsDown = 1;
    FPrintMode = lpmDOWN;
    FPrintOrientation = poPortrait;
    FAutoReCalc = true;
    ReCalculate();
}

void TcvLabelDefinition::SetLeftMargin(double value) {
    if (nonNegative(value))
        FLeftMargin = value;
    ReCalculate();
}

void TcvLabelDefinition::SetRightMargin(double value) {
    if (nonNegative(value))
        FRightMargin = value;
    ReCalculate();
}

void TcvLabelDefinition::SetTopMargin(double value) {
    if (nonNegative(value))
        FTopMargin = value;
    ReCalculate();
}

void TcvLabelDefinition::SetBottomMargin(double value) {
    if (nonNegative(value))
        FBottomMargin = value;
    ReCalculate();
}

void TcvLabelDefinition::SetPageWidth(double value) {
    if (positive(value))
        FPageWidth = value;
    ReCalculate();
}

void TcvLabelDefinition::SetPageHeight(double value) {
    if (positive(value))
        FPageHeight = value;
    ReCalculate();
}

void TcvLabelDefinition::SetLabelWidth(double value) {
    if (positive(value))
        FLabelWidth = value;
    ReCalculate();
}

void TcvLabelDefinition::SetLabelHeight(double value) {
    if (positive(value))
        FLabelHeight = value;
    ReCalculate();
}

void TcvLabelDefinition::SetCnrRadius(double value) {
    if (nonNegative(value))
        FCnrRadius = value;
    ReCalculate();
}

// The product is formed in long long so that two counts near the bound cannot overflow int. While
// SetAllValues defers the pair check, only each count's own range is tested.
bool TcvLabelDefinition::acceptsCount(int value, int otherCount) const {
    if (value <= 0 || value > MaxLabelPositions)
        return false;
    return FPairCheckDeferred || static_cast<long long>(value) * otherCount <= MaxLabelPositions;
}

void TcvLabelDefinition::SetLabelsAcross(int value) {
    if (acceptsCount(value, FLabelsDown))
        FLabelsAcross = value;
    ReCalculate();
}

void TcvLabelDefinition::SetLabelsDown(int value) {
    if (acceptsCount(value, FLabelsAcross))
        FLabelsDown = value;
    ReCalculate();
}

void TcvLabelDefinition::SetAllValues(const TLabelSheetValues& values) {
    // While this is false, each setter's own ReCalculate returns at once.
    FAutoReCalc = false;
    SetLeftMargin(values.LeftMargin);
    SetRightMargin(values.RightMargin);
    SetTopMargin(values.TopMargin);
    SetBottomMargin(values.BottomMargin);
    SetPageWidth(values.PageWidth);
    SetPageHeight(values.PageHeight);
    SetLabelWidth(values.LabelWidth);
    SetLabelHeight(values.LabelHeight);
    SetCnrRadius(values.CornerRadius);
    // The two counts are checked against the bound as a pair: checked one at a time, a row of
    // 10000 x 1 following one of 1 x 10000 would refuse its first count and keep a wrong sheet.
    const int oldAcross = FLabelsAcross;
    const int oldDown = FLabelsDown;
    FPairCheckDeferred = true;
    SetLabelsAcross(values.LabelsAcross);
    SetLabelsDown(values.LabelsDown);
    FPairCheckDeferred = false;
    // For example, 200 across and 100 down each pass the deferred check but give 20000 positions,
    // so both old counts come back.
    if (static_cast<long long>(FLabelsAcross) * FLabelsDown > MaxLabelPositions) {
        FLabelsAcross = oldAcross;
        FLabelsDown = oldDown;
    }
    FAutoReCalc = true;
    ReCalculate();
}

void TcvLabelDefinition::ReCalculate() {
    if (!FAutoReCalc)
        return;
    // A pitch is the label size plus the spare space shared among the gaps: 3 rows of 80 on a 297
    // page with margins of 10 and 10 give 80 + (297 - 20 - 240) / 2 = 98.5. With one row there is
    // no gap to divide by.
    if (FLabelsDown < 2)
        FRowPitch = 0;
    else
        FRowPitch = FLabelHeight + (FPageHeight - FTopMargin - FBottomMargin - FLabelsDown * FLabelHeight) /
                                       (FLabelsDown - 1);
    if (FLabelsAcross < 2)
        FColPitch = 0;
    else
        FColPitch = FLabelWidth + (FPageWidth - FLeftMargin - FRightMargin - FLabelsAcross * FLabelWidth) /
                                      (FLabelsAcross - 1);
    FCount = FLabelsAcross * FLabelsDown;
    // A square page counts as landscape.
    FPrintOrientation = FPageWidth >= FPageHeight ? poLandscape : poPortrait;
}

void TcvLabelDefinition::SetIndex(int n) {
    if (n < 0 || n > FCount - 1)
        return;
    FIndex = n;
    int column = 0;
    int row = 0;
    // With 3 across and 4 down, n = 5 is column 2, row 1 under lpmACROSS, and column 1, row 1
    // under lpmDOWN.
    switch (FPrintMode) {
    case lpmACROSS:
        column = n % FLabelsAcross;
        row = n / FLabelsAcross;
        break;
    case lpmDOWN:
        column = n / FLabelsDown;
        row = n % FLabelsDown;
        break;
    case lpmNONE:
        break;
    }
    // Positions are measured from the corner inside the left and top margins, one pitch per column
    // or row.
    FX1 = column * FColPitch + FLeftMargin;
    FX2 = FX1 + FLabelWidth;
    FY1 = row * FRowPitch + FTopMargin;
    FY2 = FY1 + FLabelHeight;
}

void TcvLabelDefinition::TogglePrintOrientation() {
    // The old values are copied into a scratch sheet first, because each assignment below
    // overwrites a field that a later one reads.
    TcvLabelDefinition old;
    old.Assign(*this);
    FAutoReCalc = false;
    // The margins move round with the page, while widths, heights and counts swap between the
    // axes.
    FLeftMargin = old.FTopMargin;
    FRightMargin = old.FBottomMargin;
    FTopMargin = old.FRightMargin;
    FBottomMargin = old.FLeftMargin;
    FPageWidth = old.FPageHeight;
    FPageHeight = old.FPageWidth;
    FLabelWidth = old.FLabelHeight;
    FLabelHeight = old.FLabelWidth;
    FLabelsAcross = old.FLabelsDown;
    FLabelsDown = old.FLabelsAcross;
    FAutoReCalc = true;
    ReCalculate();
}

void TcvLabelDefinition::Assign(const TcvLabelDefinition& source) {
    // AutoReCalc is left on afterwards whatever it was before, and the derived values are rebuilt
    // from the copied fields rather than copied.
    FAutoReCalc = false;
    FLeftMargin = source.FLeftMargin;
    FRightMargin = source.FRightMargin;
    FTopMargin = source.FTopMargin;
    FBottomMargin = source.FBottomMargin;
    FPageWidth = source.FPageWidth;
    FPageHeight = source.FPageHeight;
    FLabelWidth = source.FLabelWidth;
    FLabelHeight = source.FLabelHeight;
    FCnrRadius = source.FCnrRadius;
    FLabelsAcross = source.FLabelsAcross;
    FLabelsDown = source.FLabelsDown;
    FPrintMode = source.FPrintMode;
    FAutoReCalc = true;
    ReCalculate();
}

int TcvLabelDefinition::GenerateCropLineList() {
    FLineList.clear();
    // There are eight marks per position, so the vector never grows inside the loop.
    FLineList.reserve(static_cast<size_t>(FCount) * 8);
    const double G = FCropLineGap;
    const double L = FCropLineLength;
    for (int n = 0; n < FCount; ++n) {
        SetIndex(n);
        // Each corner gets a horizontal and a vertical mark that start G outside it and run L
        // further out. With the defaults and a corner at (10, 10), the first runs from (8.5, 10)
        // to (5.5, 10).
        FLineList.push_back(T2DLine::Create(FX1 - G, FY1, FX1 - G - L, FY1));
        FLineList.push_back(T2DLine::Create(FX1, FY1 - G, FX1, FY1 - G - L));
        FLineList.push_back(T2DLine::Create(FX2 + G, FY1, FX2 + G + L, FY1));
        FLineList.push_back(T2DLine::Create(FX2, FY1 - G, FX2, FY1 - G - L));
        FLineList.push_back(T2DLine::Create(FX1 - G, FY2, FX1 - G - L, FY2));
        FLineList.push_back(T2DLine::Create(FX1, FY2 + G, FX1, FY2 + G + L));
        FLineList.push_back(T2DLine::Create(FX2 + G, FY2, FX2 + G + L, FY2));
        FLineList.push_back(T2DLine::Create(FX2, FY2 + G, FX2, FY2 + G + L));
    }
    return 0;
}
