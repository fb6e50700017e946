// The admin ESP's wall markers through the loaded module: one per living player of a team, made
// by the game's own functions and tagged, gone at death, disconnection, respawn and when the tool
// is switched off; and what the module decides when the engine offers a marker to a client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support.h"

namespace {

using host::Player;
using host::Team;

constexpr int kMarkerTag = 0x57484448;

struct MarkerScene {
    explicit MarkerScene(const std::string& config = "whdh_enable 1\n") : server(options()) {
        server.write_config("vantorel.cfg", config);
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "d"});
        terrorist = server.connect("terrorist");
        counter = server.connect("counter");
        server.join_team(admin, Team::CT);
        server.join_team(terrorist, Team::T);
        server.join_team(counter, Team::CT);
    }

    static host::ServerOptions options() {
        host::ServerOptions options;
        options.objects_before_spawn = true;
        return options;
    }

    // Live markers (not marked for removal), by owner index.
    std::vector<edict_t*> markers_of(Player owner) {
        std::vector<edict_t*> found;
        host::Engine& engine = server.engine();
        for (int i = engine.max_clients() + 1; i < engine.edict_count(); ++i) {
            edict_t* e = engine.edict(i);
            if (e->free || e->v.classname == 0 || std::strcmp(engine.string(e->v.classname), "whdh") != 0) continue;
            if ((e->v.flags & FL_KILLME) != 0) continue;
            if (e->v.owner == server.edict(owner)) found.push_back(e);
        }
        return found;
    }

    // The engine offering the entity to the host's client, through Metamod.
    int offer(edict_t* entity, Player to) {
        int result = -1;
        server.in_server([&] {
            entity_state_t state{};
            unsigned char visibility[1024];
            std::memset(visibility, 0xff, sizeof visibility);
            result = server.metamod().engine_dll()->pfnAddToFullPack(&state, server.engine().index_of(entity), entity,
                                                                     server.edict(to), 0, 0, visibility);
        });
        return result;
    }

    host::Server server;
    Player admin, terrorist, counter;
};

TEST(WhdhMarkers, EveryLivingPlayerOfATeamCarriesOneTaggedAndHiddenFromHimself) {
    MarkerScene scene;
    for (Player owner : {scene.admin, scene.terrorist, scene.counter}) {
        const std::vector<edict_t*> markers = scene.markers_of(owner);
        ASSERT_EQ(markers.size(), 1u) << owner.index;
        const edict_t* marker = markers[0];
        EXPECT_EQ(marker->v.impulse, kMarkerTag);
        EXPECT_EQ(marker->v.solid, SOLID_NOT);
        EXPECT_STREQ(scene.server.engine().string(marker->v.model), "sprites/whdh.spr");
        EXPECT_EQ(marker->v.modelindex,
                  scene.server.engine().precached_index(host::Engine::Precache::Model, "sprites/whdh.spr"));
        EXPECT_EQ(marker->v.effects & (EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY),
                  EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY);
        const int team = static_cast<int>(scene.server.team(owner));
        EXPECT_EQ(marker->v.team, team);
        EXPECT_FLOAT_EQ(marker->v.frame, static_cast<float>(team - 1));
        EXPECT_NE(marker->pvPrivateData, nullptr);
    }
}

TEST(WhdhMarkers, GoAtDeathAtDisconnectionAndAreReplacedAtRespawn) {
    MarkerScene scene;
    edict_t* first = scene.markers_of(scene.terrorist).at(0);
    scene.server.kill(scene.terrorist);
    EXPECT_TRUE(scene.markers_of(scene.terrorist).empty());
    EXPECT_NE(first->v.flags & FL_KILLME, 0);
    EXPECT_NE(first->v.effects & EF_NODRAW, 0);
    scene.server.spawn(scene.terrorist);
    ASSERT_EQ(scene.markers_of(scene.terrorist).size(), 1u);
    // A respawn of the living replaces his marker.
    edict_t* second = scene.markers_of(scene.terrorist)[0];
    scene.server.spawn(scene.terrorist);
    ASSERT_EQ(scene.markers_of(scene.terrorist).size(), 1u);
    EXPECT_NE(second->v.flags & FL_KILLME, 0);
    edict_t* counters = scene.markers_of(scene.counter).at(0);
    scene.server.disconnect(scene.counter);
    EXPECT_NE(counters->v.flags & FL_KILLME, 0);
}

TEST(WhdhMarkers, SwitchingTheToolOffRemovesEveryMarker) {
    MarkerScene scene;
    std::vector<edict_t*> all;
    for (Player owner : {scene.admin, scene.terrorist, scene.counter})
        for (edict_t* marker : scene.markers_of(owner))
            all.push_back(marker);
    ASSERT_EQ(all.size(), 3u);
    support::set_cvar(scene.server, "whdh_enable", "0");
    for (edict_t* marker : all) {
        EXPECT_NE(marker->v.flags & FL_KILLME, 0);
        EXPECT_NE(marker->v.effects & EF_NODRAW, 0);
    }
}

TEST(WhdhMarkers, NoneIsMadeWhileTheToolIsNotReady) {
    MarkerScene scene("");
    support::set_cvar(scene.server, "whdh_enable", "1");
    scene.server.kill(scene.terrorist);
    scene.server.spawn(scene.terrorist);
    EXPECT_TRUE(scene.markers_of(scene.terrorist).empty());
}

TEST(WhdhMarkers, AreNeverSentToTheLivingToTheirOwnerOrToPlayersWithoutAccess) {
    // The game itself would send each of them (it sends every entity that is drawn): a 0 means
    // the module decided and the game's function was not called.
    MarkerScene scene;
    edict_t* marker = scene.markers_of(scene.terrorist).at(0);
    EXPECT_EQ(scene.offer(marker, scene.admin), 0);      // alive
    EXPECT_EQ(scene.offer(marker, scene.terrorist), 0);  // its owner
    scene.server.kill(scene.counter);
    EXPECT_EQ(scene.offer(marker, scene.counter), 0);  // no access
    // An entity that is no marker goes to the game as it is.
    EXPECT_EQ(scene.offer(scene.server.edict(scene.counter), scene.admin), 1);
}

TEST(WhdhMarkers, AVisibleOwnerIsNotMarked) {
    // Nothing stands between the dead admin and the terrorist: every corner of his outline is in
    // sight, so the marker is not sent.
    MarkerScene scene;
    scene.server.kill(scene.admin);
    edict_t* marker = scene.markers_of(scene.terrorist).at(0);
    EXPECT_EQ(scene.offer(marker, scene.admin), 0);
}

}  // namespace
