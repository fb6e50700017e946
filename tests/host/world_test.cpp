// The substitute server's world: traces through boxes and players, the engine's vector math,
// entities with their serial numbers and the game's creation, removal at the end of the frame,
// what each client's packet carries, players' bodies and keys, the game's damage path and the
// beams clients receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;
using host::Solid;
using host::Team;

constexpr float kEpsilon = 0.03125f;  // the engine stops this far in front of a surface

Vector v(float x, float y, float z) {
    return Vector{x, y, z};
}

// A map with one terrorist standing at (200, 0, 0).
struct World : ::testing::Test {
    // The move comes last, so that ann stands at (200, 0, 0) whatever place joining the team gave
    // him.
    World() {
        server.start_map("de_dust2");
        ann = server.connect("ann");
        server.join_team(ann, Team::T);
        server.move(ann, v(200, 0, 0));
    }
    Server server;
    Player ann;
};

// What a trace is expected to end on. Nothing and World both answer entity 0, so a free line is
// told from a wall by its fraction of 1.
enum class Stop { Nothing, World, Glass, Player };

// One line through a scene of one obstacle and ann behind it, with what stops the line and where.
struct TraceCase {
    const char* name;
    Solid kind;
    Vector start;
    Vector end;
    int flags;
    bool ducking;
    Stop stop;
    float surface;  // where the line meets the surface it stops on: x for a side, z for a top
    // A z other than 0 marks a line that comes from above; the test then measures along z instead
    // of x.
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

// World brings the server with ann, and the parameter interface adds the row, as World is already
// a test fixture.
class Traces : public World, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(Traces, StopWhereTheEngineStops) {
    const TraceCase& c = GetParam();
    // The obstacle at x 100 … 110, the player's box at x 184 … 216 (z -36 … 36).
    server.add_box(c.kind, v(100, -50, -50), v(110, 50, 50));
    // Ducking lowers his origin by 18 and halves his box, which then reaches from z -36 to 0: a
    // line at z 30 passes over it and one at -30 still meets him.
    if (c.ducking) server.duck(ann, true);
    // With the setting at 0 the trace stops at his box instead of his body: a line beside his head
    // that would pass ends at x 184, which is 200 - 16.
    if (c.box_only) server.console("sv_clienttrace 0");
    const TraceResult tr = server.trace_line(c.start, c.end, c.flags);
    // y is left out, since each row's line starts and ends at the same y.
    const float length =
        std::sqrt((c.end.x - c.start.x) * (c.end.x - c.start.x) + (c.end.z - c.start.z) * (c.end.z - c.start.z));
    // A free line, a wall and a crate all answer the world's entity; only glass and players have
    // one of their own.
    edict_t* expected = server.engine().edict(0);
    if (c.stop == Stop::Glass) expected = server.engine().edict(server.world().boxes()[0].entity);
    if (c.stop == Stop::Player) expected = server.edict(ann);
    EXPECT_EQ(tr.pHit, expected);
    EXPECT_EQ(tr.fStartSolid, 0);
    EXPECT_EQ(tr.fAllSolid, 0);
    // Holds for every row, because none of the lines starts inside something solid.
    EXPECT_EQ(tr.fInOpen, 1);
    // A free line must come out exactly: the fraction is 1 and the end is the one asked for, with
    // no distance kept from anything.
    if (c.stop == Stop::Nothing) {
        EXPECT_EQ(tr.flFraction, 1.0f);
        EXPECT_EQ(tr.vecEndPos.x, c.end.x);
        EXPECT_EQ(tr.vecEndPos.z, c.end.z);
        return;
    }
    const bool vertical = c.normal.z != 0.0f;
    // The way from the start to the surface. For Wall it is 100 of 400 units, so the fraction is
    // (100 - 0.03125) / 400 = 0.249921875; for PlayerTop it is 100 - 31 = 69 of 100 units, which
    // gives 0.6896875.
    const float along = vertical ? c.start.z - c.surface : std::fabs(c.surface - c.start.x);
    EXPECT_NEAR(tr.flFraction, (along - kEpsilon) / length, 1e-6f);
    // The line stops on the side it came from: Wall ends at x 99.96875 and WallFromBehind at
    // 110.03125. The tolerance is far below the gap, so a stop on the surface itself would fail.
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
    // In degrees; 0 looks along the line, so it meets his back, and 180 looks back at its start.
    float yaw;
    float y, z;
    int group;      // HITGROUP_*, 0: the line passes
    float surface;  // x where it meets him
};

// Left and right rows mirror each other: at yaw 0 his left is at positive y, so y 10.5 meets the
// left arm, group 4, and -10.5 the right one, group 5. Turned by 90 his left side points at the
// start of the line, so that arm is met at x 188.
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

// No obstacle is added, so only ann can stop the line, and one that misses his body runs to its
// end.
TEST_P(HitBoxes, ALineInsideThePlayersBoxStopsOnlyOnHisBody) {
    const HitBoxCase& c = GetParam();
    server.look(ann, v(0, c.yaw, 0));
    if (c.ducking) server.duck(ann, true);
    const TraceResult tr = server.trace_line(v(0, c.y, c.z), v(400, c.y, c.z));
    // The figure was missed, even where the line runs through his box; the hit group must then be
    // 0 and not one left from a part that was tested.
    if (c.group == 0) {
        EXPECT_EQ(tr.pHit, server.engine().edict(0));
        EXPECT_EQ(tr.flFraction, 1.0f);
        EXPECT_EQ(tr.iHitgroup, 0);
        return;
    }
    EXPECT_EQ(tr.pHit, server.edict(ann));
    // The group is answered twice, in the result and in the globals, and both must agree.
    EXPECT_EQ(tr.iHitgroup, c.group);
    EXPECT_EQ(server.engine().globals().trace_hitgroup, c.group);
    EXPECT_NEAR(tr.vecEndPos.x, c.surface - kEpsilon, 1e-3f);
    // All lines run towards positive x and all turns are quarters, so the surface met faces
    // straight back. The tolerance covers the rounding of the turned boxes.
    EXPECT_NEAR(tr.vecPlaneNormal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(tr.vecPlaneNormal.y, 0.0f, 1e-5f);
    // The plane's distance is its normal times a point on the surface, so -1 * 196 = -196 for the
    // head. Unlike the end point it does not include the small gap.
    EXPECT_NEAR(tr.flPlaneDist, -c.surface, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, HitBoxes, ::testing::ValuesIn(kHitBoxes));

TEST_F(World, ATraceStartingInsideTheBodyIsStartSolidAndBesideItIsNot) {
    // The start is his origin, which lies inside his stomach.
    TraceResult tr = server.trace_line(v(200, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.pHit, server.edict(ann));
    // In his box, beside his head: free.
    tr = server.trace_line(v(200, 13, 25), v(400, 13, 25));
    // The start is free and so is the rest of the line, since nothing of his body lies ahead of
    // it.
    EXPECT_EQ(tr.fStartSolid, 0);
    EXPECT_EQ(tr.flFraction, 1.0f);
    // The same line with his box as the only shape: y 13 and z 25 lie inside it, so the start is
    // now solid.
    server.console("sv_clienttrace 0");
    tr = server.trace_line(v(200, 13, 25), v(400, 13, 25));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.pHit, server.edict(ann));
}

TEST_F(World, TracesLeaveOutTheSkippedEntityTheDeadAndWhatItOwns) {
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
    // Bob stands in the line's way, 200 units before ann.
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
    // Solidity, owner and size are set before pfnSetOrigin, because in the engine that call links
    // the entity into the world with the box it has at that moment.
    crate->v.solid = SOLID_BBOX;
    crate->v.owner = server.edict(bob);
    crate->v.mins = v(-5, -5, -5);
    crate->v.maxs = v(5, 5, 5);
    // pfnSetOrigin takes a pointer to three floats, so the place needs a variable, and the address
    // of x stands for all three.
    const Vector at = v(100, 0, 0);
    server.engine().functions().pfnSetOrigin(crate, &at.x);
    // The crate covers x 95 to 105, between bob and ann. Skipping bob skips it too, and the line
    // goes on to ann.
    tr = server.trace_line(v(0, 0, 0), v(400, 0, 0), dont_ignore_monsters, server.edict(bob));
    EXPECT_EQ(tr.pHit, server.edict(ann));
    // The counter-check: nobody is skipped and the start lies outside bob's box, so the crate does
    // stop the line.
    tr = server.trace_line(v(50, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.pHit, crate);
    // The dead are not solid.
    server.kill(ann);
    // Starts beyond the crate, so that ann is the only one who could stop it.
    tr = server.trace_line(v(150, 0, 0), v(400, 0, 0));
    EXPECT_EQ(tr.pHit, server.engine().edict(0));
    EXPECT_EQ(tr.flFraction, 1.0f);
}

TEST_F(World, ATraceInsideAWallIsAllSolid) {
    server.add_box(Solid::Wall, v(100, -50, -50), v(110, 50, 50));
    // Both ends lie between x 100 and 110, so no part of the line is in the open.
    TraceResult tr = server.trace_line(v(102, 0, 0), v(108, 0, 0));
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.fAllSolid, 1);
    EXPECT_EQ(tr.fInOpen, 0);
    // This one leaves the wall at x 110 and ends at 150, short of ann: the start is solid but not
    // the whole line. The world is named as what it hit.
    tr = server.trace_line(v(105, 0, 0), v(150, 0, 0), ignore_monsters);
    EXPECT_EQ(tr.fStartSolid, 1);
    EXPECT_EQ(tr.fAllSolid, 0);
    EXPECT_EQ(tr.pHit, server.engine().edict(0));
}

// ---- The engine's vector math ----

struct AnglesCase {
    const char* name;
    Vector vector;
    Vector angles;  // pitch positive upwards, 0 … 360
};

// Without a horizontal part the yaw is 0 and the pitch is 90 for a z above 0 and 270 otherwise, so
// the zero vector gets the same angles as Down. Negative angles are brought into the range by a
// full turn: DownEast is -45 and reads 315.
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
    // No row expects -1, so a value the engine leaves unwritten shows up, the roll included.
    float angles[3] = {-1, -1, -1};
    server.engine().functions().pfnVecToAngles(&c.vector.x, angles);
    EXPECT_NEAR(angles[0], c.angles.x, 1e-4f);
    EXPECT_NEAR(angles[1], c.angles.y, 1e-4f);
    EXPECT_EQ(angles[2], 0.0f);
    // With the pitch negated, AngleVectors points back along the vector.
    const float length = std::sqrt(c.vector.x * c.vector.x + c.vector.y * c.vector.y + c.vector.z * c.vector.z);
    // A vector of no length has no direction to compare, and the divisions below would be by zero.
    if (length == 0.0f) return;
    // The two functions count pitch in opposite ways: pfnVecToAngles answers 90 for straight up,
    // while pfnAngleVectors looks up at -90.
    angles[0] = -angles[0];
    float forward[3];
    server.engine().functions().pfnAngleVectors(angles, forward, nullptr, nullptr);
    // The forward vector has length 1, so the input is scaled to match: (3, 0, -3) is compared as
    // about (0.707, 0, -0.707).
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

// At angles of 0 forward is x, right is minus y and up is z. A positive yaw turns to the left, a
// positive pitch looks down, and a positive roll tips the right side downwards.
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
    // Answers through the globals instead of pointers, so both calls are held against the same
    // expected vectors.
    server.engine().functions().pfnMakeVectors(&c.angles.x);
    const globalvars_t& g = server.engine().globals();
    const std::pair<Vector, Vector> rows[] = {{forward, c.forward},     {right, c.right},     {up, c.up},
                                              {g.v_forward, c.forward}, {g.v_right, c.right}, {g.v_up, c.up}};
    for (const auto& [got, want] : rows) {
        // Not exact, because the cosine of 90 degrees in floating point is only close to 0.
        EXPECT_NEAR(got.x, want.x, 1e-6f);
        EXPECT_NEAR(got.y, want.y, 1e-6f);
        EXPECT_NEAR(got.z, want.z, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, AngleVectors, ::testing::ValuesIn(kVectors));

// ---- Precache and strings ----

TEST(HostWorldPrecache, ANewModelOnlyWhileTheMapLoads) {
    Server server;
    std::string failure;
    // A fatal error would end the process. Throwing brings control back to the test, which is what
    // the EXPECT_THROW checks rely on, and the message is kept for a look at its text.
    host::set_fatal_handler([&failure](const std::string& message) {
        failure = message;
        throw std::runtime_error(message);
    });
    // Stays 0 if the hook below does not run, which the check after the map's start would show.
    int during = 0;
    // The hook has to be in place before start_map, since it is during that call that the model is
    // precached.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
        true, [&](edict_t*, int, int) { during = server.engine().functions().pfnPrecacheModel("sprites/whdh.spr"); });
    server.start_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    EXPECT_GT(during, 0);
    server.in_server([&] {
        // The same name answers its index at any time; a new one ends the server.
        EXPECT_EQ(server.engine().functions().pfnPrecacheModel("sprites/whdh.spr"), during);
        // The map has started by now, so a name not yet in the list is refused.
        EXPECT_THROW(server.engine().functions().pfnPrecacheModel("sprites/other.spr"), std::runtime_error);
        EXPECT_NE(failure.find("Precache can only be done in spawn functions"), std::string::npos);
        // An entity takes only a precached model.
        edict_t* e = server.engine().functions().pfnCreateEntity();
        server.engine().functions().pfnSetModel(e, "sprites/whdh.spr");
        // pfnSetModel finds the index by name, so it must be the one that precaching answered.
        EXPECT_EQ(e->v.modelindex, during);
        EXPECT_THROW(server.engine().functions().pfnSetModel(e, "sprites/other.spr"), std::runtime_error);
    });
    // The handler is shared by the whole process and refers to a local of this test, so it must
    // not outlive it.
    host::set_fatal_handler(nullptr);
}

TEST(HostWorldStrings, AllocatedStringsAreOffsetsFromTheStringBase) {
    Server server;
    const enginefuncs_t& f = server.engine().functions();
    const int whdh = f.pfnAllocString("whdh");
    const int target = f.pfnAllocString("info_target");
    EXPECT_NE(whdh, target);
    // Offsets wrap around the address space, as a 32-bit engine's do.
    const auto base = reinterpret_cast<std::uintptr_t>(server.engine().globals().pStringBase);
    // The cast to unsigned keeps a negative offset from being widened with its sign. Where
    // addresses have 32 bits, an offset of -16 becomes 0xFFFFFFF0 and the sum wraps to 16 below
    // the base.
    EXPECT_STREQ(reinterpret_cast<const char*>(base + static_cast<std::uintptr_t>(static_cast<unsigned>(whdh))),
                 "whdh");
    // The engine's own lookup must find the text just as the plain sum does.
    EXPECT_STREQ(f.pfnSzFromIndex(target), "info_target");
}

// ---- Entities ----

TEST_F(World, TheGamesCreationGivesAnObjectAndRemovalChangesTheSerialNumber) {
    const ReGameFuncs_t& funcs = server.regamedll().funcs();
    edict_t* e = nullptr;
    // The game takes the class name as an engine string, so the text is allocated first.
    server.in_server([&] { e = funcs.CREATE_NAMED_ENTITY2(server.engine().alloc_string("info_target")); });
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->free);
    // The private data is the game's object for this entity; a bare edict would have none.
    EXPECT_NE(e->pvPrivateData, nullptr);
    EXPECT_STREQ(server.engine().string(e->v.classname), "info_target");
    EXPECT_EQ(e->v.pContainingEntity, e);
    // The game's own spawn, reached through its table.
    EXPECT_EQ(server.game().functions().pfnSpawn(e), 0);
    EXPECT_EQ(e->v.solid, SOLID_NOT);
    // Kept to show that removal raises the number. Whoever remembers an entity with its serial can
    // tell by it that the slot has changed hands.
    const int serial = e->serialnumber;
    // Removal by this call takes effect at once, unlike the mark that waits for the end of the
    // frame. The slot itself stays readable, so e can still be examined.
    server.in_server([&] { server.engine().functions().pfnRemoveEntity(e); });
    EXPECT_TRUE(e->free);
    EXPECT_EQ(e->pvPrivateData, nullptr);
    EXPECT_EQ(e->serialnumber, serial + 1);
    // Freed after the map's first seconds, a slot waits half a second before it is used again.
    server.run_frames(150);
    edict_t* first = server.create_entity("info_target");
    const int first_serial = first->serialnumber;
    server.in_server([&] { server.engine().functions().pfnRemoveEntity(first); });
    // The slot just freed is still waiting, so the new entity has to get another one.
    edict_t* second = server.create_entity("info_target");
    EXPECT_NE(second, first);
    // 0.51 seconds, just past the wait.
    server.run_frames(51);
    edict_t* third = server.create_entity("info_target");
    EXPECT_EQ(third, first);
    // Only the removal raised the number; giving the slot out again did not.
    EXPECT_EQ(third->serialnumber, first_serial + 1);
    // A class the game does not have: no entity.
    EXPECT_EQ(server.create_entity("no_such_class"), nullptr);
    // Offset 0 names no class, and the game answers null.
    server.in_server([&] { EXPECT_EQ(funcs.CREATE_NAMED_ENTITY2(0), nullptr); });
}

TEST_F(World, EntitiesMarkedForRemovalGoAtTheEndOfTheFrame) {
    edict_t* e = server.create_entity("info_target");
    ASSERT_NE(e, nullptr);
    const int serial = e->serialnumber;
    // The flag is only a mark: the entity stays in use until a frame has run.
    e->v.flags |= FL_KILLME;
    EXPECT_FALSE(e->free);
    // Starts false, so the check below also fails if the hook is not called.
    bool seen_alive_in_frame = false;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false, [&] { seen_alive_in_frame = !e->free; });
    server.run_frames(1);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false);
    EXPECT_TRUE(seen_alive_in_frame);
    EXPECT_TRUE(e->free);
    EXPECT_EQ(e->serialnumber, serial + 1);
}

// The refusal shows in the game's spawn answering -1, not in the creation, which still gives an
// entity. The mark it leaves is the one that frees an entity at the end of the frame.
TEST_F(World, ASpawnTheGameRefusesMarksTheEntity) {
    server.game().refused_spawns.insert("info_target");
    edict_t* e = server.create_entity("info_target");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(server.game().functions().pfnSpawn(e), -1);
    EXPECT_NE(e->v.flags & FL_KILLME, 0);
}

// ---- What each client is sent ----

// Two rooms that do not see each other; ann is in the first, a marker-like entity in the second.
struct Packets : World {
    Packets() {
        server.load_module();
        // The rooms part at x 500: ann at 200 is in the first, bob at 1000 and the thing at 1200
        // are in the second. They stay hidden from each other until a test calls see.
        first = server.world().add_area(v(-1000, -1000, -1000), v(500, 1000, 1000));
        second = server.world().add_area(v(501, -1000, -1000), v(2000, 1000, 1000));
        bob = server.connect("bob");
        server.join_team(bob, Team::CT);
        server.move(bob, v(1000, 0, 0));
        thing = server.create_entity("info_target");
        // Without a model the entity would not be offered to the game for any packet.
        thing->v.modelindex = 1;
        const Vector at = v(1200, 0, 0);
        server.engine().functions().pfnSetOrigin(thing, &at.x);
        // A bot takes a player's slot but has no channel, so others can be sent his entity while
        // he gets no packets.
        bot = server.connect("bot", {.bot = true});
    }
    int index(edict_t* e) { return server.engine().index_of(e); }
    int first = 0, second = 0;
    Player bob, bot;
    edict_t* thing = nullptr;
};

// One set of effects on the thing, and which of the two clients must find it in his packet.
struct EffectCase {
    const char* name;
    int effects;
    bool owned_by_ann;
    bool to_ann;
    bool to_bob;
};

// Only bob shares the room with the thing, so Plain reaches him alone. EF_FORCEVISIBILITY
// overrides the rooms but not EF_NODRAW. The owner rows set it too, so that ownership alone
// decides.
const EffectCase kEffects[] = {
    {"Plain", 0, false, false, true},
    {"ForceVisibility", EF_FORCEVISIBILITY, false, true, true},
    {"NoDraw", EF_NODRAW | EF_FORCEVISIBILITY, false, false, false},
    {"NotToItsOwner", EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY, true, false, true},
    {"OnlyToItsOwner", EF_FORCEVISIBILITY | EF_OWNER_VISIBILITY, true, true, false},
};

class PacketEffects : public Packets, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(PacketEffects, TheGameDecidesByVisibilityAndEffects) {
    const EffectCase& c = GetParam();
    thing->v.effects = c.effects;
    // Set before the packets are built, as the two owner effects compare the receiver with this
    // field.
    if (c.owned_by_ann) thing->v.owner = server.edict(ann);
    server.run_until_packet(ann);
    // A null answer means that the entity was left out of the client's latest packet.
    EXPECT_EQ(server.sent(ann, index(thing)) != nullptr, c.to_ann);
    server.run_until_packet(bob);
    EXPECT_EQ(server.sent(bob, index(thing)) != nullptr, c.to_bob);
    // The game's own bits never reach a client.
    for (Player p : {ann, bob})
        if (const entity_state_t* state = server.sent(p, index(thing))) {
            // These bits only steer the choice of receivers, so they must be gone from the state
            // even when the entity is sent.
            EXPECT_EQ(state->effects & (EF_FORCEVISIBILITY | EF_OWNER_VISIBILITY | EF_OWNER_NO_VISIBILITY), 0);
        }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, PacketEffects, ::testing::ValuesIn(kEffects));

TEST_F(Packets, EveryClientWithAChannelGetsPacketsThroughMetamod) {
    std::vector<int> player_flags, host_flags;
    std::vector<int> offered;
    // Records what the game is offered for ann, before its decision, and checks for every receiver
    // that a visibility set is passed and that the bot is not asked for.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(
        false, [&](entity_state_t*, int e, edict_t*, edict_t* host, int flags, int player, unsigned char* set) {
            EXPECT_NE(set, nullptr);
            EXPECT_NE(host, server.edict(bot));
            if (host != server.edict(ann)) return 0;
            offered.push_back(e);
            host_flags.push_back(flags);
            // Slots from 1 to max_clients belong to players; entities above them must come without
            // the player flag.
            if (e <= server.engine().max_clients()) player_flags.push_back(player);
            if (e > server.engine().max_clients()) {
                EXPECT_EQ(player, 0);
            }
            return 0;
        });
    // Entities without a model or not drawn are never offered.
    edict_t* plain = server.create_entity("info_target");
    // Has a model, so only EF_NODRAW can keep it from being offered; the plain one lacks the model
    // instead.
    edict_t* hidden = server.create_entity("info_target");
    hidden->v.modelindex = 1;
    hidden->v.effects = EF_NODRAW;
    server.run_until_packet(ann);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(false);
    // ann gets packets, the bot none; players' slots carry the player flag; a normal client asks
    // for predicted weapons (cl_lw 1).
    EXPECT_EQ(player_flags, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(host_flags, std::vector<int>(offered.size(), 1));
    EXPECT_NE(std::find(offered.begin(), offered.end(), index(thing)), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), index(plain)), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), index(hidden)), offered.end());
    // run_until_packet stops in the very frame that built the packet.
    EXPECT_EQ(server.packet(ann).frame, server.frame());
    EXPECT_TRUE(server.packet(bot).entities.empty());
    // Each sees himself; ann does not see bob in the other room until the rooms see each other.
    EXPECT_NE(server.sent(ann, ann.index), nullptr);
    EXPECT_EQ(server.sent(ann, bob.index), nullptr);
    server.world().see(first, second);
    // A new packet is needed, because sent looks at the latest one, which was built before the
    // rooms could see each other.
    server.run_until_packet(ann);
    const entity_state_t* state = server.sent(ann, bob.index);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->origin.x, 1000.0f);
    EXPECT_EQ(state->modelindex, server.edict(bob)->v.modelindex);
    EXPECT_EQ(state->health, 100);
}

// The host flags of a client's packets are his cl_lw: 0 when he sends none.
TEST_F(Packets, HostFlagsComeFromTheClientsWeaponPrediction) {
    struct LwCase {
        // No value means that the client does not send cl_lw at all, which is not the same as
        // sending 0.
        std::optional<int> lw;
        int flags;
    };
    for (const LwCase& c : {LwCase{1, 1}, LwCase{0, 0}, LwCase{std::nullopt, 0}}) {
        host::ConnectOptions options;
        options.lw = c.lw;
        const Player dan = server.connect("dan", options);
        // A set folds equal flags together. Comparing it with a single value shows that the flags
        // did not change between entities and also that something was offered.
        std::set<int> flags;
        server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(
            false, [&](entity_state_t*, int, edict_t*, edict_t* host, int host_flags, int, unsigned char*) {
                if (host == server.edict(dan)) flags.insert(host_flags);
                return 0;
            });
        server.run_until_packet(dan);
        server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(false);
        EXPECT_EQ(flags, std::set<int>{c.flags});
        // Each round connects a new dan, so no setting is carried over.
        server.disconnect(dan);
    }
}

struct RateCase {
    const char* name;
    std::optional<int> update_rate;  // his cl_updaterate
    // A console line that changes the limits; empty leaves them at their defaults.
    const char* server_settings;
    // In seconds, one divided by the rate that is left after the limits.
    float interval;
};

// A missing rate counts as 10, and lower ones are raised to it. The default maximum gives 1/30 of
// a second for a rate of 100, a maximum of 50 gives 0.02, and a minimum of 25 raises a rate of 10
// to 0.04.
const RateCase kRates[] = {
    {"NoneIsTheSlowest", std::nullopt, "", 0.1f},
    {"Twenty", 20, "", 0.05f},
    {"ClampedToTheMaximum", 100, "", 1.0f / 30},
    {"UnderTenCountsAsTen", 5, "", 0.1f},
    {"ARaisedMaximum", 100, "sv_maxupdaterate 50", 0.02f},
    {"ARaisedMinimum", std::nullopt, "sv_minupdaterate 20", 0.05f},
    {"TheMinimumOverHisRate", 10, "sv_minupdaterate 25", 0.04f},
};

class PacketRates : public World, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PacketRates, APacketOnlyWhenHisUpdateTimeHasCome) {
    const RateCase& c = GetParam();
    if (c.server_settings[0]) server.console(c.server_settings);
    host::ConnectOptions options;
    options.update_rate = c.update_rate;
    const Player dan = server.connect("dan", options);
    EXPECT_NEAR(server.update_interval(dan), c.interval, 1e-6f);
    // A second at 100 frames a second: the packets' frames lie an interval apart, to the frame.
    std::vector<int> frames;
    for (int i = 0; i < 100; ++i) {
        server.run_frames(1);
        // The packet carries the number of the frame it was built in, so equality means that dan
        // got one in this frame.
        if (server.packet(dan).frame == server.frame()) frames.push_back(server.frame());
    }
    // Two packets make one gap to measure; even the slowest row gets about ten in the second.
    ASSERT_GE(frames.size(), 2u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // A packet can only go out on a frame, so the interval is rounded up to the next one: 1/30
        // of a second becomes 4 frames, 0.04, which is less than one frame too late. The small
        // extra allows for rounding.
        const float gap = static_cast<float>(frames[i] - frames[i - 1]) * 0.01f;
        EXPECT_GE(gap, c.interval - 1e-4f) << i;
        EXPECT_LT(gap, c.interval + 0.01f + 1e-4f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, PacketRates, ::testing::ValuesIn(kRates),
                         [](const auto& row) { return std::string(row.param.name); });

// The game goes on sending an entity for a second after it left his visibility set.
TEST_F(Packets, TheGameKeepsAnEntityForASecondAfterItWasLastVisible) {
    server.world().see(first, second);
    // The game must first have seen the thing as visible, since the second it goes on sending is
    // counted from there.
    server.run_until_packet(ann);
    ASSERT_NE(server.sent(ann, index(thing)), nullptr);
    // Into a room ann does not see.
    server.world().add_area(v(2001, -1000, -1000), v(4000, 1000, 1000));
    // The place lies in the third room, which was added without a call to see, so no other room
    // sees it.
    const Vector away = v(3000, 0, 0);
    server.engine().functions().pfnSetOrigin(thing, &away.x);
    const int seen_at = server.frame();
    server.run_until_packet(ann);
    EXPECT_NE(server.sent(ann, index(thing)), nullptr);
    // Brings the time since the thing was last seen to 95 frames: if the packet above came after 4
    // frames, 100 - 4 - 5 = 91 more are run. The next packet must then fall inside the second.
    server.run_frames(100 - (server.frame() - seen_at) - 5);
    server.run_until_packet(ann);
    EXPECT_NE(server.sent(ann, index(thing)), nullptr) << server.frame() - seen_at;
    // At least 105 frames have passed by now, more than the second, so the next packet must leave
    // the thing out.
    server.run_frames(10);
    server.run_until_packet(ann);
    EXPECT_EQ(server.sent(ann, index(thing)), nullptr) << server.frame() - seen_at;
}

// A frame: the clients' commands (the game's thinks around them), then the game's StartFrame.
TEST_F(World, PlayersCommandsRunBeforeTheFramesPhysics) {
    // One list for all three hooks, so that their order relative to each other is kept.
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false, [&] { order.push_back("StartFrame"); });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(false,
                                                                       [&](edict_t*) { order.push_back("PreThink"); });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPostThink>(
        false, [&](edict_t*) { order.push_back("PostThink"); });
    // Ann is the only player, so one frame gives one think before, one after and one StartFrame.
    server.run_frames(1);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPostThink>(false);
    EXPECT_EQ(order, (std::vector<std::string>{"PreThink", "PostThink", "StartFrame"}));
}

// The far room is seen from eye height only: a spectator sees it from the eyes of the player he
// watches, not from the place the game moves him to.
TEST_F(World, ASpectatorSeesFromTheEyesOfThePlayerHeWatches) {
    server.world().add_area(v(-1000, -1000, -1000), v(500, 1000, 1000));
    server.world().add_area(v(501, -1000, 10), v(2000, 1000, 1000));  // at eye height
    server.world().add_area(v(501, -1000, -1000), v(2000, 1000, 9));  // at the feet
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
    // His origin at z 0 lies in the lower area, while his eyes, 17 units above it, lie in the
    // upper one together with the thing at z 50.
    server.move(bob, v(1000, 0, 0));
    edict_t* thing = server.create_entity("info_target");
    thing->v.modelindex = 1;
    const Vector at = v(1200, 0, 50);
    server.engine().functions().pfnSetOrigin(thing, &at.x);
    const int index = server.engine().index_of(thing);
    const Player carl = server.connect("carl");
    server.join_team(carl, Team::Spectator);
    server.move(carl, v(0, 0, 0));
    server.run_until_packet(carl);
    // From his own place in the near room carl sees neither far area.
    EXPECT_EQ(server.sent(carl, index), nullptr);
    server.spectate(carl, bob, OBS_IN_EYE);
    ASSERT_EQ(server.observer_target(carl), bob.index);
    server.run_until_packet(carl);
    EXPECT_NE(server.sent(carl, index), nullptr);
    // The game has moved carl to bob's origin, which lies in the lower area. Deciding from there
    // would leave the thing out, so the eyes must have been used.
    EXPECT_EQ(server.edict(carl)->v.origin.x, 1000.0f);
}

// ---- Players: keys, damage ----

TEST_F(World, KeysReachTheGamesThinksAsPressedOnce) {
    // One entry for each think of ann, so the three lists can be read side by side, frame by
    // frame.
    std::vector<int> pressed, buttons, old_buttons;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(true, [&](edict_t* e) {
        if (e != server.edict(ann)) return;
        pressed.push_back(sdk::field<CBasePlayer::m_afButtonPressed>(server.player_object(ann)));
        buttons.push_back(e->v.button);
        old_buttons.push_back(e->v.oldbuttons);
    });
    // Holds the key for two frames and lets it go in a third, which gives three thinks.
    server.press(ann, IN_RELOAD, 2);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(true);
    // The game counts a key as pressed only in the frame in which it goes down: it is new in the
    // first, held in the second and gone in the third.
    EXPECT_EQ(pressed, (std::vector<int>{IN_RELOAD, 0, 0}));
    EXPECT_EQ(buttons, (std::vector<int>{IN_RELOAD, IN_RELOAD, 0}));
    // Each entry is the previous frame's buttons, so the key appears one frame late and is still
    // there after it was let go.
    EXPECT_EQ(old_buttons, (std::vector<int>{0, IN_RELOAD, IN_RELOAD}));
}

TEST_F(World, DuckingChangesTheBoxTheEyesAndTheKeys) {
    server.duck(ann, true);
    // A reference to the live fields, so the checks further down read the values after each
    // change.
    const entvars_t& v1 = server.edict(ann)->v;
    EXPECT_NE(v1.flags & FL_DUCKING, 0);
    // The feet stay where they were: standing they are at 0 - 36, ducking at -18 - 18, both -36.
    // The eyes come to -18 + 12 = -6.
    EXPECT_EQ(v1.origin.z, -18.0f);
    EXPECT_EQ(v1.maxs.z, 18.0f);
    EXPECT_EQ(v1.view_ofs.z, 12.0f);
    // The duck key arrives with the player's next command, so a frame has to run before it shows
    // in the buttons.
    server.run_frames(1);
    EXPECT_NE(v1.button & IN_DUCK, 0);
    server.duck(ann, false);
    EXPECT_EQ(v1.origin.z, 0.0f);
    EXPECT_EQ(v1.view_ofs.z, 17.0f);
    server.look(ann, v(30, 90, 0));
    EXPECT_EQ(v1.v_angle.y, 90.0f);
    // The view keeps the full pitch, while the body takes a third of it with the sign turned: 30
    // becomes -10.
    EXPECT_EQ(v1.angles.x, -10.0f);
}

struct DamageCase {
    const char* name;
    // Chooses between a shot and a blast, which differ in the inflictor the game is given.
    bool bullet;
    float damage;
    int bits;
    bool dies;
};

// Ann has 100 health: 30 and 40 leave 70 and 60, while a blast of exactly 100 is already deadly.
const DamageCase kDamage[] = {
    {"Bullet", true, 30, DMG_BULLET | DMG_NEVERGIB, false},
    {"DeadlyBullet", true, 120, DMG_BULLET | DMG_NEVERGIB, true},
    {"Blast", false, 40, DMG_BLAST, false},
    {"DeadlyBlast", false, 100, DMG_BLAST, true},
};

class Damage : public World, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, GoesThroughTheReGameDllChain) {
    const DamageCase& c = GetParam();
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
    struct Seen {
        entvars_t* inflictor;
        entvars_t* attacker;
        float damage;
        int bits;
    };
    std::vector<Seen> seen;
    auto& registry = server.regamedll().player_take_damage();
    // The hook only watches. It must call callNext with the same values, or the damage would not
    // reach the game and ann would keep his health.
    const int slot = registry.add_foreign_hook(
        [&](IReGameHook_CBasePlayer_TakeDamage* chain, CBasePlayer* victim, entvars_t* inflictor, entvars_t* attacker,
            float& damage, int bits) {
            seen.push_back({inflictor, attacker, damage, bits});
            return chain->callNext(victim, inflictor, attacker, damage, bits);
        },
        100);
    // The two calls take their players in opposite order: shoot names the attacker first, blast
    // the victim. Bob is the attacker in both.
    const BOOL taken = c.bullet ? server.shoot(bob, ann, c.damage) : server.blast(ann, bob, c.damage);
    // The hook writes to a local list, so it is removed before the list goes away.
    registry.remove_foreign_hook(slot);
    EXPECT_EQ(taken, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].attacker, &server.edict(bob)->v);
    EXPECT_EQ(seen[0].inflictor == seen[0].attacker, c.bullet);  // a grenade is its own inflictor
    EXPECT_EQ(seen[0].damage, c.damage);
    EXPECT_EQ(seen[0].bits, c.bits);
    EXPECT_EQ(server.alive(ann), !c.dies);
    if (!c.dies) {
        // The whole damage comes off his health, with nothing taken away on the way.
        EXPECT_EQ(server.edict(ann)->v.health, 100 - c.damage);
    }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, Damage, ::testing::ValuesIn(kDamage));

struct ObserverCase {
    const char* name;
    int mode;
    bool watches;  // the mode has a target
};

// Roaming is the one mode without a target; the others take the player they are given.
const ObserverCase kObserverModes[] = {
    {"ChaseLocked", OBS_CHASE_LOCKED, true}, {"ChaseFree", OBS_CHASE_FREE, true},
    {"Roaming", OBS_ROAMING, false},         {"InEye", OBS_IN_EYE, true},
    {"MapFree", OBS_MAP_FREE, true},         {"MapChase", OBS_MAP_CHASE, true},
};

class ObserverModes : public World, public ::testing::WithParamInterface<ObserverCase> {};

// Each mode with its target, and the packet decided from the watched player's place in the modes
// that follow him.
TEST_P(ObserverModes, TakeTheModeAndTheTarget) {
    const ObserverCase& c = GetParam();
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
    // A place unlike ann's and carl's, so that the last check can tell whom carl follows.
    server.move(bob, v(-300, 0, 0));
    const Player carl = server.connect("carl");
    server.join_team(carl, Team::Spectator);
    // For roaming bob is handed over all the same, to show that the mode does not keep him as its
    // target.
    server.spectate(carl, c.watches ? ann : bob, c.mode);
    EXPECT_EQ(server.observer_mode(carl), c.mode);
    EXPECT_EQ(server.observer_target(carl), c.watches ? ann.index : 0);
    server.run_until_packet(carl);
    // A watching carl is moved to ann's x 200. Roaming he stays at 0, and -300 would mean that he
    // followed bob after all.
    EXPECT_EQ(server.edict(carl)->v.origin.x, c.watches ? 200.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, ObserverModes, ::testing::ValuesIn(kObserverModes));

// ---- Temporary entities ----

TEST_F(World, BeamsAreDecodedForTheirReceiver) {
    const Player bob = server.connect("bob");
    server.in_server([&] {
        const enginefuncs_t& f = server.engine().functions();
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMPOINTS);
        // The start point and then the end point, (1, 2, 3) and (4, 5, 6).
        for (float coord : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        // In order: first frame, frame rate, life, width, noise, red, green, blue, brightness and
        // scroll speed. So this beam has life 2, width 150, the colour 255, 0, 255 and brightness
        // 30.
        for (int b : {0, 0, 2, 150, 0, 255, 0, 255, 30, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMENTPOINT);
        // This kind of beam starts at an entity, so one number stands in place of the three start
        // coordinates, and only the end point follows.
        f.pfnWriteShort(bob.index);
        for (float coord : {10.0f, 20.0f, 30.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        for (int b : {0, 0, 10, 46, 0, 150, 0, 0, 255, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
        // A beam short of its end point is no beam.
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMPOINTS);
        for (float coord : {1.0f, 2.0f, 3.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        for (int b : {0, 0, 2, 150, 0, 255, 0, 255, 30, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
    });
    const std::vector<host::Beam> beams = server.beams(ann);
    // Three messages were sent, but the one with too few coordinates is left out instead of being
    // read with shifted values.
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(beams[0].type, TE_BEAMPOINTS);
    EXPECT_EQ(beams[0].start.z, 3.0f);
    EXPECT_EQ(beams[0].end.x, 4.0f);
    EXPECT_EQ(beams[0].life, 2);
    EXPECT_EQ(beams[0].width, 150);
    EXPECT_EQ(beams[0].g, 0);
    EXPECT_EQ(beams[0].b, 255);
    EXPECT_EQ(beams[0].brightness, 30);
    EXPECT_EQ(beams[1].type, TE_BEAMENTPOINT);
    EXPECT_EQ(beams[1].start_entity, bob.index);
    EXPECT_EQ(beams[1].end.z, 30.0f);
    EXPECT_EQ(beams[1].width, 46);
    EXPECT_EQ(beams[1].r, 150);
    EXPECT_EQ(beams[1].brightness, 255);
    // All the messages were for ann alone.
    EXPECT_TRUE(server.beams(bob).empty());
    // The beams are read from the messages received, so forgetting those leaves none.
    server.clear_received(ann);
    EXPECT_TRUE(server.beams(ann).empty());
}

}  // namespace
