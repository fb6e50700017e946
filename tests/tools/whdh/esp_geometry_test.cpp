// The ESP's numbers, computed directly: beam life from the update rate as the console variable
// holds it, box and line sizes and brightness at the edges of their ranges, the colour choice,
// the box that has no direction, and the marker laid on the wall plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "case_printer.h"
#include "tools/whdh/esp_geometry.h"

namespace {

using namespace esp;
using support::PrintTo;

// The console variable's value: the engine reads the text with atof and keeps a float.
float CvarValue(const char* text) {
    // The narrowing is the point: 0.7 as a float is about 0.69999999, just under the decimal, so a
    // product that is cut to a whole number can lose a tenth.
    return static_cast<float>(std::atof(text));
}

TEST(EspBeamLife, EveryUpdateRateGivesItsTenths) {
    // Single precision: 0.7 gives 7 (x87's extra precision would give 6, and each beam would die
    // a tenth before it is renewed).
    for (int tenths = 1; tenths <= 10; ++tenths) {
        char text[32];
        // Ten gives "1.0" and seven gives "0.7", so the value goes through the same text
        // conversion as a setting typed by hand.
        std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
        EXPECT_EQ(BeamLife(CvarValue(text)), tenths) << text;
    }
}

// One input and its whole-number result, shared by the four size and brightness suites below.
struct SizeCase {
    float input;
    int expected;
};

class EspBoxWidth : public ::testing::TestWithParam<SizeCase> {};
TEST_P(EspBoxWidth, FollowsTheFreeFraction) {
    EXPECT_EQ(BoxWidth(GetParam().input), GetParam().expected);
}
// The rows fit 150 times the fraction, rounded and held between 12 and 255: 0.09 gives 13.5, so
// 14; 0.05 gives 7.5, raised to 12; 2.0 gives 300, cut to 255.
INSTANTIATE_TEST_SUITE_P(Edges, EspBoxWidth,
                         ::testing::Values(SizeCase{1.0f, 150}, SizeCase{0.05f, 12}, SizeCase{0.09f, 14},
                                           SizeCase{0.0f, 12}, SizeCase{2.0f, 255}));

class EspBoxHeight : public ::testing::TestWithParam<SizeCase> {};
TEST_P(EspBoxHeight, IsAtLeastFourUnits) {
    // The height is a float, but whole numbers this small are exact in one, so plain equality
    // holds.
    EXPECT_EQ(BoxHeight(GetParam().input), static_cast<float>(GetParam().expected));
}
// The rows fit 50 times the fraction with a floor of 4: 0.05 would give 2.5 and is raised.
INSTANTIATE_TEST_SUITE_P(Edges, EspBoxHeight,
                         ::testing::Values(SizeCase{0.05f, 4}, SizeCase{1.0f, 50}, SizeCase{0.0f, 4},
                                           SizeCase{0.5f, 25}));

class EspBoxBrightness : public ::testing::TestWithParam<SizeCase> {};
TEST_P(EspBoxBrightness, FadesWithDistance) {
    EXPECT_EQ(BoxBrightness(GetParam().input), GetParam().expected);
}
// Full brightness lasts to 1200 units, then falls in a straight line to 30 at 2040 and stays
// there. Halfway, at 1620, the value is 142.5, which must round up to 143.
INSTANTIATE_TEST_SUITE_P(Edges, EspBoxBrightness,
                         ::testing::Values(SizeCase{0.0f, 255}, SizeCase{1200.0f, 255}, SizeCase{1620.0f, 143},
                                           SizeCase{2039.0f, 30}, SizeCase{2040.0f, 30}, SizeCase{5000.0f, 30}));

class EspLineWidth : public ::testing::TestWithParam<SizeCase> {};
TEST_P(EspLineWidth, NarrowsWithDistance) {
    EXPECT_EQ(LineWidth(GetParam().input), GetParam().expected);
}
// The rows fit a straight line through 90 at 30 units and 1 at 2040. It is not capped at 90:
// distance 0 gives about 91.3, so 91. Halfway, at 1035, 45.5 rounds up to 46.
INSTANTIATE_TEST_SUITE_P(Edges, EspLineWidth,
                         ::testing::Values(SizeCase{0.0f, 91}, SizeCase{30.0f, 90}, SizeCase{1035.0f, 46},
                                           SizeCase{2039.0f, 1}, SizeCase{2040.0f, 1}));

TEST(EspBoxTop, StandsTwelveUnitsBeforeTheFirstSurfaceAtEyeHeight) {
    const Vector watcher{0, 0, 0};
    const Vector target{400, 0, 0};
    const Vector eyes{0, 0, 17};
    const Vector wall{100, 0, 0};
    Vector top{};
    // The surface is hit at x = 100, so the box stands at 100 - 12 = 88, on the watcher's side.
    // The hit has z = 0; the 17 comes from the eye offset.
    ASSERT_TRUE(BoxTop(watcher, target, eyes, wall, false, &top));
    EXPECT_FLOAT_EQ(top.x, 88.0f);
    EXPECT_FLOAT_EQ(top.y, 0.0f);
    EXPECT_FLOAT_EQ(top.z, 17.0f);
    // With the flag set, the same input must come out 7 units higher, at 24.
    ASSERT_TRUE(BoxTop(watcher, target, eyes, wall, true, &top));
    EXPECT_FLOAT_EQ(top.z, 24.0f);
}

// With both origins equal the direction between them has no length, and dividing by it would give
// NaN. The function has to report this through its result, so callers must check that before using
// the point.
TEST(EspBoxTop, TwoPlayersAtOneOriginGiveNoBox) {
    const Vector same{128, -64, 32};
    // Recognisable values, so that a write to the output would show.
    Vector top{1, 2, 3};
    EXPECT_FALSE(BoxTop(same, same, {0, 0, 17}, same, false, &top));
    // Nothing was written, so nothing undefined reaches a message.
    EXPECT_FLOAT_EQ(top.x, 1.0f);
    EXPECT_FALSE(std::isnan(top.y));
}

struct ColorCase {
    const char* name;
    float now, last_hit;
    bool hit_color_set;
    bool blocked_by_world;
    // A blocked view counts only while view_length is shorter than distance: 100 of 400 is
    // blocked, 400 of 400 is in sight.
    float view_length, distance;
    BoxColor box;
    LineColor line;
};

class EspColors : public ::testing::TestWithParam<ColorCase> {};
// A hit half a second old still colours box and line; at exactly one second it no longer does. The
// line is chosen from the hit alone, so a wall changes the box and leaves the line in the team's
// colour.
TEST_P(EspColors, HitFirstThenBlockedThenTeam) {
    const ColorCase& c = GetParam();
    const HitTest hit{c.now, c.last_hit, c.hit_color_set};
    EXPECT_EQ(ChooseBoxColor(hit, c.blocked_by_world, c.view_length, c.distance), c.box);
    EXPECT_EQ(ChooseLineColor(hit), c.line);
}
INSTANTIATE_TEST_SUITE_P(
    Choices, EspColors,
    ::testing::Values(ColorCase{"HitRecently", 10.0f, 9.5f, true, true, 100, 400, BoxColor::Hit, LineColor::Hit},
                      ColorCase{"HitASecondAgo", 10.0f, 9.0f, true, true, 100, 400, BoxColor::Blocked, LineColor::Team},
                      ColorCase{"HitColourOff", 10.0f, 9.5f, false, true, 100, 400, BoxColor::Blocked, LineColor::Team},
                      ColorCase{"BehindAWall", 10.0f, 0.0f, true, true, 100, 400, BoxColor::Blocked, LineColor::Team},
                      ColorCase{"InSight", 10.0f, 0.0f, true, true, 400, 400, BoxColor::Team, LineColor::Team},
                      ColorCase{"StoppedOnAPlayer", 10.0f, 0.0f, true, false, 100, 400, BoxColor::Team,
                                LineColor::Team}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EspMarker, DirectionWithoutLengthPointsUp) {
    const Vector at{5, 5, 5};
    // Equal points must yield a usable unit vector instead of a division by zero.
    const Vector up = MarkerDirection(at, at);
    EXPECT_FLOAT_EQ(up.x, 0.0f);
    EXPECT_FLOAT_EQ(up.y, 0.0f);
    EXPECT_FLOAT_EQ(up.z, 1.0f);
    // The direction runs from the first point to the second, and the length of 300 is divided out.
    const Vector along = MarkerDirection({0, 0, 0}, {0, 300, 0});
    EXPECT_FLOAT_EQ(along.y, 1.0f);
}

TEST(EspMarker, NearestCornerTakesTheLowerIndexOnATie) {
    // Corners 1 and 2 share the smallest value, so a later equal value must not replace an earlier
    // one.
    const float tie[4] = {0.5f, 0.25f, 0.25f, 0.75f};
    EXPECT_EQ(NearestCorner(tie), 1);
    // The smallest value sits in the last place, which a scan ending too early would miss.
    const float last[4] = {0.5f, 0.5f, 0.5f, 0.1f};
    EXPECT_EQ(NearestCorner(last), 3);
}

// The engine's vectors for a viewer looking along +x.
const Vector kRight{0, -1, 0};
const Vector kUp{0, 0, 1};

// Where the ray from the eye through a point crosses the plane x = wall.
Vector OnWall(const Vector& eye, const Vector& point, float wall) {
    // The fraction of the way from eye to point: a wall at 100 and a point at 200 give 0.5. The
    // point's x must differ from the eye's, or this divides by zero.
    const float t = (wall - eye.x) / (point.x - eye.x);
    return eye + (point - eye) * t;
}

TEST(EspMarker, OutlineOnAFlatWallKeepsItsCornersAndScalesWithTheView) {
    const Vector eye{0, 0, 0};
    const Vector owner{200, 0, 0};
    Vector corners[4];
    OutlineCorners(owner, kRight, kUp, corners);
    // Looking along +x, right is -y, so corner 0 is the upper left and corner 3 the lower right.
    // The outline reaches 25 units above the origin and 36 below, which puts its middle 5.5 below.
    EXPECT_FLOAT_EQ(corners[0].y, 13.0f);
    EXPECT_FLOAT_EQ(corners[0].z, 25.0f);
    EXPECT_FLOAT_EQ(corners[3].y, -13.0f);
    EXPECT_FLOAT_EQ(corners[3].z, -36.0f);
    Vector hits[4];
    for (int k = 0; k < 4; ++k) {
        hits[k] = OnWall(eye, corners[k], 100);
    }
    const MarkerPose pose = PlaceOnPlane(eye, kRight, kUp, hits, 0);
    // Opposite corners are enough to find the middle: at x = 100 they are (6.5, 12.5) and (-6.5,
    // -18) in y and z, so the centre is (100, 0, -2.75).
    const Vector centre = (OnWall(eye, corners[0], 100) + OnWall(eye, corners[3], 100)) * 0.5f;
    EXPECT_FLOAT_EQ(pose.origin.x, centre.x);
    EXPECT_FLOAT_EQ(pose.origin.y, centre.y);
    EXPECT_FLOAT_EQ(pose.origin.z, centre.z);
    // The outline is 26 units wide; seen on a wall halfway, 13.
    EXPECT_NEAR(pose.scale, 0.013f * 13.0f, 1e-6f);
}

TEST(EspMarker, CornersBeyondTheNearestPlaneComeForwardOntoIt) {
    const Vector eye{0, 0, 0};
    Vector corners[4];
    OutlineCorners({200, 0, 0}, kRight, kUp, corners);
    Vector hits[4];
    hits[0] = OnWall(eye, corners[0], 100);
    hits[1] = OnWall(eye, corners[1], 150);  // a deeper part of the wall
    hits[2] = OnWall(eye, corners[2], 120);
    hits[3] = OnWall(eye, corners[3], 100);
    // The call rewrites hits in place, and that is what is checked here; the returned pose is not
    // needed.
    PlaceOnPlane(eye, kRight, kUp, hits, 0);
    for (int k : {1, 2}) {
        // A corner slides along its own ray towards the eye, not straight along x, so the outline
        // keeps its shape as seen from there. The hit at 150 shrinks to two thirds, the one at 120
        // to five sixths.
        const Vector expected = OnWall(eye, corners[k], 100);
        EXPECT_NEAR(hits[k].x, expected.x, 1e-3f) << k;
        EXPECT_NEAR(hits[k].y, expected.y, 1e-3f) << k;
        EXPECT_NEAR(hits[k].z, expected.z, 1e-3f) << k;
    }
}

TEST(EspMarker, ScaleStaysBetweenItsLimits) {
    const Vector eye{0, 0, 0};
    Vector corners[4];
    OutlineCorners({4000, 0, 0}, kRight, kUp, corners);
    Vector far_hits[4];
    for (int k = 0; k < 4; ++k) {
        far_hits[k] = OnWall(eye, corners[k], 4);
    }
    // The outline is only 26 * 4 / 4000 = 0.026 units wide on this wall; 0.013 times that is far
    // below the floor of 0.005.
    EXPECT_FLOAT_EQ(PlaceOnPlane(eye, kRight, kUp, far_hits, 0).scale, 0.005f);
    Vector near_hits[4];
    // These hits are 400 units apart sideways, which would give 0.013 * 400 = 5.2, so the limit of
    // 1 applies.
    const Vector wide[4] = {{10, 200, 100}, {10, -200, 100}, {10, 200, -100}, {10, -200, -100}};
    for (int k = 0; k < 4; ++k) {
        // Placing may move the hits, so it works on a copy of the constant corners.
        near_hits[k] = wide[k];
    }
    EXPECT_FLOAT_EQ(PlaceOnPlane(eye, kRight, kUp, near_hits, 0).scale, 1.0f);
}

}  // namespace
