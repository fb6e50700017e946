// Spectators: the eyes they see from and the observer modes with their targets.
#include <gtest/gtest.h>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Team;
using support::v;
using support::World;

// The far room is seen from eye height only: a spectator sees it from the eyes of the player he
// watches, not from the place the game moves him to.
TEST_F(World, ASpectatorSeesFromTheEyesOfThePlayerHeWatches) {
    server.world().add_area(v(-1000, -1000, -1000), v(500, 1000, 1000));
    server.world().add_area(v(501, -1000, 10), v(2000, 1000, 1000));  // at eye height
    server.world().add_area(v(501, -1000, -1000), v(2000, 1000, 9));  // at the feet
    const Player bob = server.connect("bob");
    server.join_team(bob, Team::CT);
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
    EXPECT_EQ(server.sent(carl, index), nullptr);
    server.spectate(carl, bob, OBS_IN_EYE);
    ASSERT_EQ(server.observer_target(carl), bob.index);
    server.run_until_packet(carl);
    EXPECT_NE(server.sent(carl, index), nullptr);
    EXPECT_EQ(server.edict(carl)->v.origin.x, 1000.0f);
}

struct ObserverCase {
    const char* name;
    int mode;
    bool watches;  // the mode has a target
};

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
    server.move(bob, v(-300, 0, 0));
    const Player carl = server.connect("carl");
    server.join_team(carl, Team::Spectator);
    server.spectate(carl, c.watches ? ann : bob, c.mode);
    EXPECT_EQ(server.observer_mode(carl), c.mode);
    EXPECT_EQ(server.observer_target(carl), c.watches ? ann.index : 0);
    server.run_until_packet(carl);
    EXPECT_EQ(server.edict(carl)->v.origin.x, c.watches ? 200.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(HostWorld, ObserverModes, ::testing::ValuesIn(kObserverModes));

}  // namespace
