// The geometry of one sheet of labels in millimetres (origin at the page's top-left corner, y
// downward): label pitches, count and orientation derived from the sheet's measures, the
// rectangle of any position under a print direction, the quarter turn and the crop-mark lines.
#pragma once

#include "Rosterly/cvGeometry2D.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;

/// Numbering of label positions on a sheet (the stored print direction of a design).
enum TlblPrintMode { lpmNONE = 0, lpmACROSS = 1, lpmDOWN = 2 };

/// Orientation of a sheet, as a design stores it.
enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

/// The eleven sheet values of one row of LabelSheetDefinitions, named as its columns.
struct TLabelSheetValues {
    double PageWidth = 210;
    double PageHeight = 297;
    double LeftMargin = 10;
    double RightMargin = 10;
    double TopMargin = 10;
    double BottomMargin = 10;
    double LabelWidth = 190;
    double LabelHeight = 277;
    int LabelsAcross = 1;
    int LabelsDown = 1;
    double CornerRadius = 0;
};

/// Reads the sheet values of a row through `fieldByName` (the value of the named field).
/// A null or unreadable measure gives NaN and a null or unreadable count gives 0, values the
/// sheet model refuses, so such a field keeps the model's old value.
TLabelSheetValues ReadLabelSheetValues(const std::function<QVariant(const QString& fieldName)>& fieldByName);

/// Reads the sheet values of the current row of a data set on LabelSheetDefinitions, by field
/// name; a missing or null field gives a value the sheet model refuses.
TLabelSheetValues ReadLabelSheetValues(const TDataSet& row);

/// The sheet model.
class TcvLabelDefinition {
public:
    /// The most label positions a sheet may have; counts whose product exceeds it are refused.
    static constexpr int MaxLabelPositions = 10000;

    /// A sheet with every default: one 190 x 277 label on a 210 x 297 page with 10 mm margins.
    TcvLabelDefinition();
    TcvLabelDefinition(const TcvLabelDefinition&) = delete;
    TcvLabelDefinition& operator=(const TcvLabelDefinition&) = delete;

    double LeftMargin() const { return FLeftMargin; }
    double RightMargin() const { return FRightMargin; }
    double TopMargin() const { return FTopMargin; }
    double BottomMargin() const { return FBottomMargin; }
    double PageWidth() const { return FPageWidth; }
    double PageHeight() const { return FPageHeight; }
    double LabelWidth() const { return FLabelWidth; }
    double LabelHeight() const { return FLabelHeight; }
    double CnrRadius() const { return FCnrRadius; }
    int LabelsAcross() const { return FLabelsAcross; }
    int LabelsDown() const { return FLabelsDown; }

    /// Setters: each stores a finite value its rule allows (margins and radius >= 0, sizes > 0,
    /// counts > 0 and at most MaxLabelPositions positions in all), keeps the old value silently
    /// otherwise, then runs ReCalculate.
    void SetLeftMargin(double value);
    void SetRightMargin(double value);
    void SetTopMargin(double value);
    void SetBottomMargin(double value);
    void SetPageWidth(double value);
    void SetPageHeight(double value);
    void SetLabelWidth(double value);
    void SetLabelHeight(double value);
    void SetCnrRadius(double value);
    void SetLabelsAcross(int value);
    void SetLabelsDown(int value);

    /// Loads a row's values through the setters with one recomputation at the end; leaves
    /// AutoReCalc on. Counts whose product exceeds MaxLabelPositions are refused as a pair.
    void SetAllValues(const TLabelSheetValues& values);

    /// Distance from one label's top to the next one's top (0 with one row).
    double RowPitch() const { return FRowPitch; }
    /// Distance from one label's left to the next one's left (0 with one column).
    double ColPitch() const { return FColPitch; }
    /// Labels on one sheet.
    int Count() const { return FCount; }
    /// Landscape when the page is at least as wide as it is high.
    TPrinterOrientation PrintOrientation() const { return FPrintOrientation; }
    /// Derives pitches, count and orientation; does nothing while AutoReCalc is off.
    void ReCalculate();

    /// While false, the setters store without recomputing.
    bool AutoReCalc() const { return FAutoReCalc; }
    void SetAutoReCalc(bool value) { FAutoReCalc = value; }

    /// Numbering of positions for SetIndex.
    TlblPrintMode PrintMode() const { return FPrintMode; }
    void SetPrintMode(TlblPrintMode value) { FPrintMode = value; }

    /// The last position accepted by SetIndex.
    int Index() const { return FIndex; }
    /// Sets Index and the label rectangle for position n (from 0); outside 0 .. Count - 1
    /// nothing changes. With lpmNONE every position lies at column 0, row 0.
    void SetIndex(int n);
    /// Rectangle of the label at Index: left, top, right, bottom.
    double X1() const { return FX1; }
    double Y1() const { return FY1; }
    double X2() const { return FX2; }
    double Y2() const { return FY2; }

    /// Turns the sheet a quarter turn counter-clockwise (the old top edge becomes the left).
    /// PrintMode, CnrRadius and the crop values stay.
    void TogglePrintOrientation();
    /// Copies the margins, sizes, radius, counts and PrintMode of `source` (not the crop
    /// values, Index, the rectangle or the line list).
    void Assign(const TcvLabelDefinition& source);

    /// Length of each crop mark and gap between a label corner and its marks.
    double CropLineLength() const { return FCropLineLength; }
    double CropLineGap() const { return FCropLineGap; }
    /// The crop-mark lines (each a T2DLine), eight per position in position order.
    const std::vector<std::shared_ptr<I2DElement>>& LineList() const { return FLineList; }
    /// Rebuilds LineList for every position; leaves Index at the last position. Returns 0.
    int GenerateCropLineList();

private:
    bool acceptsCount(int value, int otherCount) const;

    double FLeftMargin = 0, FRightMargin = 0, FTopMargin = 0, FBottomMargin = 0;
    double FPageWidth = 0, FPageHeight = 0, FLabelWidth = 0, FLabelHeight = 0, FCnrRadius = 0;
    double FRowPitch = 0, FColPitch = 0;
    int FLabelsAcross = 1, FLabelsDown = 1, FCount = 1, FIndex = 0;
    bool FAutoReCalc = true;
    bool FPairCheckDeferred = false;
    TlblPrintMode FPrintMode = lpmDOWN;
    TPrinterOrientation FPrintOrientation = poPortrait;
    double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    std::vector<std::shared_ptr<I2DElement>> FLineList;
    double FCropLineLength = 0, FCropLineGap = 0;
};
