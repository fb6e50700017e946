// What each client's packet carries: the game's decision by visibility and effects, the clients
// with a channel, the host flags, the update rates and the entities kept after they left.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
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

// Two rooms that do not see each other; ann is in the first, a marker-like entity in the second.
struct Packets : World {
    Packets() {
        server.load_module();
        first = server.world().add_area(v(-1000, -1000, -1000), v(500, 1000, 1000));
        second = server.world().add_area(v(501, -1000, -1000), v(2000, 1000, 1000));
        bob = server.connect("bob");
        server.join_team(bob, Team::CT);
        server.move(bob, v(1000, 0, 0));
        thing = server.create_entity("info_target");
        thing->v.modelindex = 1;
        const Vector at = v(1200, 0, 0);
        server.engine().functions().pfnSetOrigin(thing, &at.x);
        bot = server.connect("bot", {.bot = true});
    }
    int index(edict_t* e) { return server.engine().index_of(e); }
    int first = 0, second = 0;
    Player bob, bot;
    edict_t* thing = nullptr;
};

struct EffectCase {
    const char* name;
    int effects;
    bool owned_by_ann;
    bool to_ann;
    bool to_bob;
};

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
    if (c.owned_by_ann) thing->v.owner = server.edict(ann);
    server.run_until_packet(ann);
    EXPECT_EQ(server.sent(ann, index(thing)) != nullptr, c.to_ann);
    server.run_until_packet(bob);
    EXPECT_EQ(server.sent(bob, index(thing)) != nullptr, c.to_bob);
    // The game's own bits never reach a client.
    for (Player p : {ann, bob})
        if (const entity_state_t* state = server.sent(p, index(thing))) {
            EXPECT_EQ(state->effects & (EF_FORCEVISIBILITY | EF_OWNER_VISIBILITY | EF_OWNER_NO_VISIBILITY), 0);
        }
}

INSTANTIATE_TEST_SUITE_P(HostWorld, PacketEffects, ::testing::ValuesIn(kEffects));

TEST_F(Packets, EveryClientWithAChannelGetsPacketsThroughMetamod) {
    std::vector<int> player_flags, host_flags;
    std::vector<int> offered;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(
        false, [&](entity_state_t*, int e, edict_t*, edict_t* host, int flags, int player, unsigned char* set) {
            EXPECT_NE(set, nullptr);
            EXPECT_NE(host, server.edict(bot));
            if (host != server.edict(ann)) return 0;
            offered.push_back(e);
            host_flags.push_back(flags);
            if (e <= server.engine().max_clients()) player_flags.push_back(player);
            if (e > server.engine().max_clients()) {
                EXPECT_EQ(player, 0);
            }
            return 0;
        });
    // Entities without a model or not drawn are never offered.
    edict_t* plain = server.create_entity("info_target");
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
    EXPECT_EQ(server.packet(ann).frame, server.frame());
    EXPECT_TRUE(server.packet(bot).entities.empty());
    // Each sees himself; ann does not see bob in the other room until the rooms see each other.
    EXPECT_NE(server.sent(ann, ann.index), nullptr);
    EXPECT_EQ(server.sent(ann, bob.index), nullptr);
    server.world().see(first, second);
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
        std::optional<int> lw;
        int flags;
    };
    for (const LwCase& c : {LwCase{1, 1}, LwCase{0, 0}, LwCase{std::nullopt, 0}}) {
        host::ConnectOptions options;
        options.lw = c.lw;
        const Player dan = server.connect("dan", options);
        std::set<int> flags;
        server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(
            false, [&](entity_state_t*, int, edict_t*, edict_t* host, int host_flags, int, unsigned char*) {
                if (host == server.edict(dan)) flags.insert(host_flags);
                return 0;
            });
        server.run_until_packet(dan);
        server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnAddToFullPack>(false);
        EXPECT_EQ(flags, std::set<int>{c.flags});
        server.disconnect(dan);
    }
}

struct RateCase {
    const char* name;
    std::optional<int> update_rate;  // his cl_updaterate
    const char* server_settings;
    float interval;
};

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
        if (server.packet(dan).frame == server.frame()) frames.push_back(server.frame());
    }
    ASSERT_GE(frames.size(), 2u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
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
    server.run_until_packet(ann);
    ASSERT_NE(server.sent(ann, index(thing)), nullptr);
    // Into a room ann does not see.
    server.world().add_area(v(2001, -1000, -1000), v(4000, 1000, 1000));
    const Vector away = v(3000, 0, 0);
    server.engine().functions().pfnSetOrigin(thing, &away.x);
    const int seen_at = server.frame();
    server.run_until_packet(ann);
    EXPECT_NE(server.sent(ann, index(thing)), nullptr);
    server.run_frames(100 - (server.frame() - seen_at) - 5);
    server.run_until_packet(ann);
    EXPECT_NE(server.sent(ann, index(thing)), nullptr) << server.frame() - seen_at;
    server.run_frames(10);
    server.run_until_packet(ann);
    EXPECT_EQ(server.sent(ann, index(thing)), nullptr) << server.frame() - seen_at;
}

}  // namespace
