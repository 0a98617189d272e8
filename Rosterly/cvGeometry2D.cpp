#include "Rosterly/cvGeometry2D.h"

#include <cmath>
#include <numbers>

T2DPoint::T2DPoint(T2DFloat X, T2DFloat Y) : T2DElement(et2DPoint), FX(X), FY(Y) {}

std::shared_ptr<T2DPoint> T2DPoint::Create(T2DFloat X, T2DFloat Y) {
    return std::make_shared<T2DPoint>(X, Y);
}

T2DFloat T2DPoint::Angle(T2DFloat Xorig, T2DFloat YOrig) const {
    double a = std::atan2(FY - YOrig, FX - Xorig);
    if (a < 0)
        a += 2 * std::numbers::pi;
    // atan2 of a tiny negative y gives -0.0 or a value so close to 0 that adding 2 pi rounds to
    // 2 pi itself; the range is half-open, so that direction is 0.
    if (a >= 2 * std::numbers::pi)
        a = 0;
    return a;
}

void T2DPoint::Rotate(T2DFloat Value, T2DFloat Xorig, T2DFloat YOrig) {
    const double dx = FX - Xorig;
    const double dy = FY - YOrig;
    const double s = std::sin(Value);
    const double c = std::cos(Value);
    FX = Xorig + (dx * c - dy * s);
    FY = YOrig + (dx * s + dy * c);
}

// The start point is made before the end point: the order of function arguments is not fixed,
// so the start point is made by the delegating constructor first.
T2DLine::T2DLine(T2DFloat X1, T2DFloat Y1, T2DFloat X2, T2DFloat Y2)
    : T2DLine(T2DPoint::Create(X1, Y1), X2, Y2) {}

T2DLine::T2DLine(std::shared_ptr<I2DPoint> start, T2DFloat X2, T2DFloat Y2)
    : T2DOpenProfile(et2DLine, std::move(start), T2DPoint::Create(X2, Y2)) {}

std::shared_ptr<T2DLine> T2DLine::Create(T2DFloat X1, T2DFloat Y1, T2DFloat X2, T2DFloat Y2) {
    return std::make_shared<T2DLine>(X1, Y1, X2, Y2);
}
