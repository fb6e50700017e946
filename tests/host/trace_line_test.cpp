// pfnTraceLine in the substitute world: traces through boxes and players' hit boxes, the skipped
// entity, and where a trace starts.
#include <gtest/gtest.h>

#include <cmath>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Solid;
using host::Team;
using support::v;
using support::World;

constexpr float kEpsilon = 0.03125f;  // the engine stops this far in front of a surface

enum class Stop { Nothing, World, Glass, Player };

struct TraceCase {
    const char* name;
    Solid kind;
    Vector start;
    Vector end;
    int flags;
    bool ducking;
    Stop stop;
    float surface;  // where the line meets the surface it stops on: x for a side, z for a top
    Vector normal;
    bool box_only = false;  // sv_clienttrace 0
};

// ann faces along x: a line along x from the start meets his back. Standing, his stomach and
// head reach 4 units behind his origin and his head's top is 31 over it; ducking, his thighs
// reach 6 units behind it, 4 to either side of the middle.
const TraceCase kTraces[] = {
    {"OpenLine", Solid::Wall, v(0, 0, 300), v(400, 0, 300), dont_ignore_monsters, false, Stop::Nothing, 0, {}},
    {"Wall", Solid::Wall, v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, false, Stop::World, 100, v(-1, 0, 0)},
    {"WallFromBehind", Solid::Wall, v(150, 0, 0), v(0, 0, 0), ignore_monsters, false, Stop::World, 110, v(1, 0, 0)},
    {"CrateIsTheWorld", Solid::Crate, v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, false, Stop::World, 100,
     v(-1, 0, 0)},
    {"Glass", Solid::Glass, v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, false, Stop::Glass, 100, v(-1, 0, 0)},
    {"GlassIgnored", Solid::Glass, v(0, 0, 0), v(400, 0, 0), FMOVE_IGNORE_GLASS, false, Stop::Player, 196, v(-1, 0, 0)},
    {"GlassStopsMonsterlessTraces", Solid::Glass, v(0, 0, 0), v(400, 0, 0), ignore_monsters, false, Stop::Glass, 100,
     v(-1, 0, 0)},
    {"PlayerBehindGlass", Solid::Glass, v(0, 0, 30), v(400, 0, 30), FMOVE_IGNORE_GLASS | missile, false, Stop::Player,
     196, v(-1, 0, 0)},
    {"MonstersIgnored",
     Solid::Glass,
     v(0, 0, 0),
     v(400, 0, 0),
     FMOVE_IGNORE_GLASS | ignore_monsters,
     false,
     Stop::Nothing,
     0,
     {}},
    // Ducking, the box is 36 units high with its feet where they were: a line at head height passes.
    {"HeadHeightStanding", Solid::Glass, v(0, 0, 30), v(400, 0, 30), FMOVE_IGNORE_GLASS, false, Stop::Player, 196,
     v(-1, 0, 0)},
    {"HeadHeightDucking", Solid::Glass, v(0, 0, 30), v(400, 0, 30), FMOVE_IGNORE_GLASS, true, Stop::Nothing, 0, {}},
    {"KneeHeightDucking", Solid::Glass, v(0, 4, -30), v(400, 4, -30), FMOVE_IGNORE_GLASS, true, Stop::Player, 194,
     v(-1, 0, 0)},
    {"PlayerTop", Solid::Glass, v(200, 0, 100), v(200, 0, 0), FMOVE_IGNORE_GLASS, false, Stop::Player, 31, v(0, 0, 1)},
    // Inside his box but beside his head: only the box stops it.
    {"BesideTheHead", Solid::Glass, v(0, 12, 25), v(400, 12, 25), FMOVE_IGNORE_GLASS, false, Stop::Nothing, 0, {}},
    {"BesideTheHeadInTheBox", Solid::Glass, v(0, 12, 25), v(400, 12, 25), FMOVE_IGNORE_GLASS, false, Stop::Player, 184,
     v(-1, 0, 0), true},
    {"PlayerTopOfTheBox", Solid::Glass, v(200, 0, 100), v(200, 0, 0), FMOVE_IGNORE_GLASS, false, Stop::Player, 36,
     v(0, 0, 1), true},
};

class Traces : public World, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(Traces, StopWhereTheEngineStops) {
    const TraceCase& c = GetParam();
    // The obstacle at x 100 … 110, the player's box at x 184 … 216 (z -36 … 36).
    server.add_box(c.kind, v(100, -50, -50), v(110, 50, 50));
    if (c.ducking) server.duck(ann, true);
    if (c.box_only) server.console("sv_clienttrace 0");
    const TraceResult tr = server.trace_line(c.start, c.end, c.flags);
    const float length =
        std::sqrt((c.end.x - c.start.x) * (c.end.x - c.start.x) + (c.end.z - c.start.z) * (c.end.z - c.start.z));
    edict_t* expected = server.engine().edict(0);
    if (c.stop == Stop::Glass) expected = server.engine().edict(server.world().boxes()[0].entity);
    if (c.stop == Stop::Player) expected = server.edict(ann);
    EXPECT_EQ(tr.pHit, expected);
    EXPECT_EQ(tr.fStartSolid, 0);
    EXPECT_EQ(tr.fAllSolid, 0);
    EXPECT_EQ(tr.fInOpen, 1);
    if (c.stop == Stop::Nothing) {
        EXPECT_EQ(tr.flFraction, 1.0f);
        EXPECT_EQ(tr.vecEndPos.x, c.end.x);
        EXPECT_EQ(tr.vecEndPos.z, c.end.z);
        return;
    }
    const bool vertical = c.normal.z != 0.0f;
    const float along = vertical ? c.start.z - c.surface : std::fabs(c.surface - c.start.x);
    EXPECT_NEAR(tr.flFraction, (along - kEpsilon) / length, 1e-6f);
    EXPECT_NEAR(vertical ? tr.vecEndPos.z : tr.vecEndPos.x,
                vertical ? c.surface + kEpsilon : c.surface + (c.start.x < c.surface ? -kEpsilon : kEpsilon), 1e-3f);
    EXPECT_NEAR(tr.vecPlaneNormal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(tr.vecPlaneNormal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(tr.vecPlaneNormal.z, c.normal.z, 1e-6f);
    // The globals carry the last trace too.
    EXPECT_EQ(server.engine().globals().trace_fraction, tr.flFraction);
    EXPECT_EQ(server.engine().globals().trace_ent, tr.pHit);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, Traces, ::testing::ValuesIn(kTraces));

// Lines along x through ann (at x 200, facing along x unless turned) at one height and one side
// (y, positive to his left): what of his figure each meets first.
struct HitBoxCase {
    const char* name;
    bool ducking;
    float yaw;
    float y, z;
    int group;      // HITGROUP_*, 0: the line passes
    float surface;  // x where it meets him
};

const HitBoxCase kHitBoxes[] = {
    {"Head", false, 0, 0, 25, 1, 196},
    {"Chest", false, 0, 0, 12, 2, 195},
    {"Stomach", false, 0, 0, 0, 3, 196},
    {"LeftArm", false, 0, 10.5f, 10, 4, 197},
    {"RightArm", false, 0, -10.5f, 10, 5, 197},
    {"LeftLeg", false, 0, 4, -20, 6, 196},
    {"RightLeg", false, 0, -4, -20, 7, 196},
    {"BetweenTheLegs", false, 0, 0, -20, 0, 0},
    {"BesideTheHeadAtTheOutlineCorner", false, 0, 13, 25, 0, 0},
    {"BesideTheFeet", false, 0, 13, -35, 0, 0},
    {"OverTheShoulder", false, 0, 11, 20, 0, 0},
    // Turned a quarter to his left, his left arm comes first.
    {"TurnedLeftArmFirst", false, 90, 0, 10, 4, 188},
    {"TurnedFacingTheLine", false, 180, 0, 25, 1, 196},
    {"DuckingHead", true, 0, 0, -6, 1, 199},
    {"DuckingOverTheHead", true, 0, 0, 0, 0, 0},
    {"DuckingThighs", true, 0, 4, -32, 6, 194},
};

class HitBoxes : public World, public ::testing::WithParamInterface<HitBoxCase> {};

TEST_P(HitBoxes, ALineInsideThePlayersBoxStopsOnlyOnHisBody) {
    const HitBoxCase& c = GetParam();
    server.look(ann, v(0, c.yaw, 0));
    if (c.ducking) server.duck(ann, true);
    const TraceResult tr = server.trace_line(v(0, c.y, c.z), v(400, c.y, c.z));
    if (c.group == 0) {
        EXPECT_EQ(tr.pHit, server.engine().edict(0));
        EXPECT_EQ(tr.flFraction, 1.0f);
        EXPECT_EQ(tr.iHitgroup, 0);
        return;
    }
    EXPECT_EQ(tr.pHit, server.edict(ann));
    EXPECT_EQ(tr.iHitgroup, c.group);
    EXPECT_EQ(server.engine().globals().trace_hitgroup, c.group);
    EXPECT_NEAR(tr.vecEndPos.x, c.surface - kEpsilon, 1e-3f);
    EXPECT_NEAR(tr.vecPlaneNormal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(tr.vecPlaneNormal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(tr.flPlaneDist, -c.surface, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, HitBoxes, ::testing::ValuesIn(kHitBoxes));

TEST_F(World, ATraceStartingInsideTheBodyIsStartSolidAndBesideItIsNot) {
    TraceResult tr = server.trace_line(v(200, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.pHit, server.edict(ann));
    // In his box, beside his head: free.
    tr = server.trace_line(v(200, 13, 25), v(400, 13, 25));
    EXPECT_EQ(tr.fStartSolid, 0);
    EXPECT_EQ(tr.flFraction, 1.0f);
    server.console("sv_clienttrace 0");
    tr = server.trace_line(v(200, 13, 25), v(400, 13, 25));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.pHit, server.edict(ann));
}

TEST_F(World, TracesLeaveOutTheSkippedEntityTheDeadAndWhatItOwns) {
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
    server.move(bob, v(0, 0, 0));
    // From inside bob's box: skipping him, the line reaches ann.
    TraceResult tr = server.trace_line(v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, server.edict(bob));
    EXPECT_EQ(tr.pHit, server.edict(ann));
    EXPECT_EQ(tr.fStartSolid, 0);
    // Not skipping him, the trace starts in his box and says so.
    tr = server.trace_line(v(0, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.pHit, server.edict(bob));
    // An entity bob owns is left out with him.
    edict_t* crate = server.create_entity("func_wall");
    ASSERT_NE(crate, nullptr);
    crate->v.solid = SOLID_BBOX;
    crate->v.owner = server.edict(bob);
    crate->v.mins = v(-5, -5, -5);
    crate->v.maxs = v(5, 5, 5);
    const Vector at = v(100, 0, 0);
    server.engine().functions().pfnSetOrigin(crate, &at.x);
    tr = server.trace_line(v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, server.edict(bob));
    EXPECT_EQ(tr.pHit, server.edict(ann));
    tr = server.trace_line(v(50, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.pHit, crate);
    // The dead are not solid.
    server.kill(ann);
    tr = server.trace_line(v(150, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.pHit, server.engine().edict(0));
    EXPECT_EQ(tr.flFraction, 1.0f);
}

TEST_F(World, ATraceInsideAWallIsAllSolid) {
    server.add_box(Solid::Wall, v(100, -50, -50), v(110, 50, 50));
    TraceResult tr = server.trace_line(v(102, 0, 0), v(108, 0, 0));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.fAllSolid, 1);
    EXPECT_EQ(tr.fInOpen, 0);
    tr = server.trace_line(v(105, 0, 0), v(150, 0, 0), ignore_monsters);
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.fAllSolid, 0);
    EXPECT_EQ(tr.pHit, server.engine().edict(0));
}

}  // namespace
