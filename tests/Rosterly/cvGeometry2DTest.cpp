/*
 * Checks the 2D geometry types: a point's Angle about a given origin, Rotate turning a point in
 * place counter-clockwise about a centre, and lines built by T2DLine::Create that own their start
 * and end points and hand out shared pointers to them. Points and lines are also reached through
 * the generic I2DElement, which AsLine narrows to a line or to nullptr. Ownership is checked with
 * weak pointers: a line lives as long as any shared reference to it, and its points as long as the
 * line.
 */
#include "Rosterly/cvGeometry2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct AngleCase {
    const char* name;
    double x, y, xOrig, yOrig;
    double expected;
};

TEST(cvGeometry2D, AngleAlwaysLiesInHalfOpenRangeFromZeroToTwoPi) {
    // A y of negative zero still gives pi. An angle a hair below zero plus 2*pi rounds to exactly
    // 2*pi in double arithmetic, which lies outside the range, so that last case must give 0.
    const AngleCase cases[] = {
        {"right of origin", 1, 0, 0, 0, 0},
        {"above origin", 0, 1, 0, 0, pi / 2},
        {"left of origin", -1, 0, 0, 0, pi},
        {"left of origin with negative zero y", -1, -0.0, 0, 0, pi},
        {"below origin", 0, -1, 0, 0, 3 * pi / 2},
        {"at its own origin", 4, -2, 4, -2, 0},
        {"below and right, away from the axes", 6, -4, 5, -3, 7 * pi / 4},
        {"a hair below the positive x axis", 1, -1e-300, 0, 0, 0},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double angle = T2DPoint(c.x, c.y).Angle(c.xOrig, c.yOrig);
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 2 * pi);
        EXPECT_NEAR(angle, c.expected, 1e-12);
    }
}

TEST(cvGeometry2D, RotateTurnsCounterClockwiseAboutTheOriginWithoutSnapping) {
    T2DPoint point(1, 0);
    point.Rotate(pi / 2, 0, 0);
    // cos(pi/2) is not exactly 0: the result keeps its tiny error instead of being rounded.
    EXPECT_NE(point.GetX(), 0.0);
    EXPECT_NEAR(point.GetX(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(point.GetY(), 1.0);

    T2DPoint still(3.25, -7.5);
    still.Rotate(0, 10, 10);
    EXPECT_EQ(still.GetX(), 3.25);
    EXPECT_EQ(still.GetY(), -7.5);

    T2DPoint away(3, 2);
    // The offset (2, 1) from the centre turns to (-2, -1), giving (-1, 0).
    away.Rotate(pi, 1, 1);
    EXPECT_NEAR(away.GetX(), -1, 1e-12);
    EXPECT_NEAR(away.GetY(), 0, 1e-12);

    // Both new coordinates come from the old offsets, not from a half-updated point.
    T2DPoint diagonal(2, 1);
    // The offset (1, 0) turned by pi/4 is (sqrt(0.5), sqrt(0.5)). An x computed first and then
    // reused for y would give a different y.
    diagonal.Rotate(pi / 4, 1, 1);
    EXPECT_NEAR(diagonal.GetX(), 1 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(diagonal.GetY(), 1 + std::sqrt(0.5), 1e-12);
}

TEST(cvGeometry2D, LineHandsOutItsOwnPointsSoRotatingTheEndMovesTheLine) {
    const auto line = T2DLine::Create(0, 0, 2, 0);
    EXPECT_EQ(line->ElemType(), et2DLine);
    EXPECT_EQ(line->GetStartPoint()->GetX(), 0.0);
    // Each call hands out the same point, not a copy.
    EXPECT_EQ(line->GetEndPoint(), line->GetEndPoint());

    line->GetEndPoint()->Rotate(pi / 2, 0, 0);
    EXPECT_NEAR(line->GetEndPoint()->GetX(), 0, 1e-12);
    EXPECT_NEAR(line->GetEndPoint()->GetY(), 2, 1e-12);
    EXPECT_EQ(line->GetStartPoint()->GetY(), 0.0);
}

TEST(cvGeometry2D, GenericReferencesConvertToLinesOnlyForLines) {
    const std::shared_ptr<I2DElement> line = T2DLine::Create(1, 2, 3, 4);
    const std::shared_ptr<I2DElement> point = T2DPoint::Create(1, 2);
    ASSERT_NE(AsLine(line), nullptr);
    EXPECT_EQ(AsLine(line)->GetEndPoint()->GetY(), 4.0);
    EXPECT_EQ(AsLine(point), nullptr);
    EXPECT_EQ(point->ElemType(), et2DPoint);
}

TEST(cvGeometry2D, ClearingAListOfLinesFreesEveryLineAndPoint) {
    std::vector<std::shared_ptr<I2DElement>> list;
    std::vector<std::weak_ptr<I2DElement>> lines;
    std::vector<std::weak_ptr<I2DPoint>> points;
    for (int i = 0; i < 8; ++i) {
        auto line = T2DLine::Create(i, 0, i, 1);
        lines.push_back(line);
        points.push_back(line->GetStartPoint());
        points.push_back(line->GetEndPoint());
        list.push_back(line);
    }
    ASSERT_EQ(points.size(), 16u);

    // A caller's own reference keeps that line, and through it its points, alive.
    std::shared_ptr<I2DLine> kept = AsLine(list[3]);
    list.clear();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].expired(), i != 3) << "line " << i;
    EXPECT_FALSE(points[6].expired());
    EXPECT_FALSE(points[7].expired());

    kept.reset();
    for (const auto& line : lines)
        EXPECT_TRUE(line.expired());
    for (const auto& point : points)
        EXPECT_TRUE(point.expired());
}

} // namespace
