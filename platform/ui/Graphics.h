// Colours, cursors and the screen cursor as the component library names them, on Qt's types.
#pragma once

#include <QColor>

/// A colour of the component library; its named colours are the library's RGB values.
using TColor = QColor;

inline const TColor clBlack{0, 0, 0};
inline const TColor clWhite{255, 255, 255};
inline const TColor clSilver{192, 192, 192};
inline const TColor clGray{128, 128, 128};
inline const TColor clFuchsia{255, 0, 255};
inline const TColor clSkyBlue{166, 202, 240};
inline const TColor clBlue{0, 0, 255};
inline const TColor clRed{255, 0, 0};
inline const TColor clGreen{0, 128, 0};
inline const TColor clYellow{255, 255, 0};
inline const TColor clNavy{0, 0, 128};
inline const TColor clMaroon{128, 0, 0};
inline const TColor clBtnFace{240, 240, 240};

/// A mouse pointer by the component library's numbers.
enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

/// The Qt pointer shape that stands for a component-library cursor.
Qt::CursorShape CursorShapeOf(TCursor cursor);

/// The screen's cursor: one value for the whole program, shown over every window.
/// crDefault lets each control show its own pointer again.
class TScreen {
public:
    /// The screen cursor last set (crDefault at start).
    static TCursor Cursor();
    /// Sets the screen cursor; crDefault removes the override.
    static void SetCursor(TCursor cursor);
};
