// The game's damage path through the ReGameDLL chain.
#include <gtest/gtest.h>

#include <vector>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Team;
using support::v;
using support::World;

// The bullet flag picks the call that deals the damage, and bits is the exact mask the hook must
// see.
struct DamageCase {
    const char* name;
    bool bullet;
    float damage;
    int bits;
    bool dies;
};

// The ann of these cases has 100 health: 30 leaves 70 and 40 leaves 60, while a blast of exactly
// 100 already kills.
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
    // The lambda records the arguments before callNext, because damage is a reference that later
    // links could change. It holds seen by reference, so the hook must not outlive this test body.
    const int slot = registry.add_foreign_hook(
        [&](IReGameHook_CBasePlayer_TakeDamage* chain, CBasePlayer* victim, entvars_t* inflictor, entvars_t* attacker,
            float& damage, int bits) {
            seen.push_back({inflictor, attacker, damage, bits});
            return chain->callNext(victim, inflictor, attacker, damage, bits);
        },
        100);
    // The argument orders differ: shoot takes the attacker first, blast the victim.
    const BOOL taken = c.bullet ? server.shoot(bob, ann, c.damage) : server.blast(ann, bob, c.damage);
    // Unhooking comes before the checks, since a failed ASSERT_EQ returns at once and would skip
    // it.
    registry.remove_foreign_hook(slot);
    EXPECT_EQ(taken, 1);
    // Exactly one pass per hit; this also guards the seen[0] reads below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].attacker, &server.edict(bob)->v);
    EXPECT_EQ(seen[0].inflictor == seen[0].attacker, c.bullet);  // a grenade is its own inflictor
    EXPECT_EQ(seen[0].damage, c.damage);
    EXPECT_EQ(seen[0].bits, c.bits);
    EXPECT_EQ(server.alive(ann), !c.dies);
    if (!c.dies) {
        EXPECT_EQ(server.edict(ann)->v.health, 100 - c.damage);
    }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, Damage, ::testing::ValuesIn(kDamage));

}  // namespace
