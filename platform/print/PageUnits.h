// Conversions between the label code's millimetres and the integer units of pages and devices.
// Every conversion truncates toward zero; values beyond the integer range (or NaN, from a sheet
// whose measures overflowed) are held at the range's ends instead of wrapping.
#pragma once

#include <climits>
#include <cmath>

/// Trunc(value) as an int: toward zero, NaN gives 0, values beyond the int range its nearest end.
inline int TruncToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

/// -value, held at INT_MAX for INT_MIN (whose negation does not fit).
inline int Negated(int value) { return value == INT_MIN ? INT_MAX : -value; }

/// Millimetres to whole hundredths of a millimetre: Trunc(mm x 100).
inline int MMToHiMetric(double mm) {
    return TruncToInt(mm * 100);
}

/// Millimetres to printer pixels at `pixelsPerInch`: Trunc(mm / 25.4 x pixels per inch).
inline int MMToPixels(double mm, int pixelsPerInch) {
    return TruncToInt(mm / 25.4 * pixelsPerInch);
}
