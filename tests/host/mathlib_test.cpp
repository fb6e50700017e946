// The engine's vector math: VecToAngles and AngleVectors (also as MakeVectors' globals).
#include <gtest/gtest.h>

#include <cmath>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Server;
using support::v;

// Checks the engine's conversions between vectors and angles against tables of worked cases. The
// first suite turns a vector into angles and then feeds those angles to AngleVectors, which must
// give back the normalised input. The second goes from angles to the three axes and wants the same
// answer from the call with out parameters and from the one that fills the globals. Each case
// builds its own Server and starts no map, so nothing carries over between rows.
struct AnglesCase {
    const char* name;
    Vector vector;
    Vector angles;  // pitch positive upwards, 0 … 360
};

// Yaw runs anticlockwise from +x without a sign: (-1, -1, 0) lies at -135 degrees, so 225 is
// expected. Straight down is 270 rather than -90, and the zero vector, which has no direction,
// answers as straight down does.
const AnglesCase kAngles[] = {
    {"East", v(1, 0, 0), v(0, 0, 0)},          {"North", v(0, 5, 0), v(0, 90, 0)},
    {"SouthWest", v(-1, -1, 0), v(0, 225, 0)}, {"Up", v(0, 0, 2), v(90, 0, 0)},
    {"Down", v(0, 0, -1), v(270, 0, 0)},       {"UpEast", v(1, 0, 1), v(45, 0, 0)},
    {"DownEast", v(3, 0, -3), v(315, 0, 0)},   {"UpWest", v(-1, 0, 1), v(45, 180, 0)},
    {"Zero", v(0, 0, 0), v(270, 0, 0)},
};

class VecToAngles : public ::testing::TestWithParam<AnglesCase> {};

TEST_P(VecToAngles, AnswerYawAndAnUpwardPitch) {
    Server server;
    const AnglesCase& c = GetParam();
    // No expected angle is negative, so a component the call leaves unwritten fails.
    float angles[3] = {-1, -1, -1};
    server.engine().functions().pfnVecToAngles(&c.vector.x, angles);
    EXPECT_NEAR(angles[0], c.angles.x, 1e-4f);
    EXPECT_NEAR(angles[1], c.angles.y, 1e-4f);
    EXPECT_EQ(angles[2], 0.0f);
    // With the pitch negated, AngleVectors points back along the vector.
    const float length = std::sqrt(c.vector.x * c.vector.x + c.vector.y * c.vector.y + c.vector.z * c.vector.z);
    // A zero vector has no unit vector to compare with; the division below would give NaN.
    if (length == 0.0f) return;
    // The two functions count pitch in opposite senses: UpEast answers 45, and it takes -45 to
    // make forward.z positive.
    angles[0] = -angles[0];
    float forward[3];
    server.engine().functions().pfnAngleVectors(angles, forward, nullptr, nullptr);
    EXPECT_NEAR(forward[0], c.vector.x / length, 1e-6f);
    EXPECT_NEAR(forward[1], c.vector.y / length, 1e-6f);
    EXPECT_NEAR(forward[2], c.vector.z / length, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, VecToAngles, ::testing::ValuesIn(kAngles));

struct VectorsCase {
    const char* name;
    Vector angles;
    Vector forward, right, up;
};

// y points left, so right is (0, -1, 0) when looking along +x. A roll of 90 turns right to
// straight down and up to where right was.
const VectorsCase kVectors[] = {
    {"Ahead", v(0, 0, 0), v(1, 0, 0), v(0, -1, 0), v(0, 0, 1)},
    {"Left", v(0, 90, 0), v(0, 1, 0), v(1, 0, 0), v(0, 0, 1)},
    {"LookingDown", v(90, 0, 0), v(0, 0, -1), v(0, -1, 0), v(1, 0, 0)},
    {"LookingUp", v(-90, 0, 0), v(0, 0, 1), v(0, -1, 0), v(-1, 0, 0)},
    {"RolledRight", v(0, 0, 90), v(1, 0, 0), v(0, 0, -1), v(0, -1, 0)},
};

class AngleVectors : public ::testing::TestWithParam<VectorsCase> {};

TEST_P(AngleVectors, ForwardRightAndUpAlsoAsTheGlobalsOfMakeVectors) {
    Server server;
    const VectorsCase& c = GetParam();
    Vector forward{}, right{}, up{};
    server.engine().functions().pfnAngleVectors(&c.angles.x, &forward.x, &right.x, &up.x);
    server.engine().functions().pfnMakeVectors(&c.angles.x);
    const globalvars_t& g = server.engine().globals();
    const std::pair<Vector, Vector> rows[] = {{forward, c.forward},     {right, c.right},     {up, c.up},
                                              {g.v_forward, c.forward}, {g.v_right, c.right}, {g.v_up, c.up}};
    for (const auto& [got, want] : rows) {
        EXPECT_NEAR(got.x, want.x, 1e-6f);
        EXPECT_NEAR(got.y, want.y, 1e-6f);
        EXPECT_NEAR(got.z, want.z, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, AngleVectors, ::testing::ValuesIn(kVectors));

}  // namespace
