// The module's entries in Metamod's tables: an entry is set exactly while a handler of its side
// is enabled, so Metamod calls into the module only for what it listens to; its dispatchers
// leave the result codes to the plug-ins that set them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

using support::PrintTo;

using host::TableKind;
using support::has_entry;
using support::module_entries;
using support::ModuleScene;

// Looks only at the post table, where the module's own spawn handler sits. A set entry therefore
// means the module is still waiting for a spawn to succeed. The tests also call this from inside
// other plug-ins' hooks, to sample the state in the middle of a call.
bool spawn_tracking_armed(const host::Server& server) {
    return has_entry(server, TableKind::GameDllPost, "pfnSpawn");
}

TEST(MetamodHookPoints, PlayerTrackingHooksAreInPlaceAfterStartUp) {
    // No map has been started, so whatever the tables hold here was put there by start-up alone.
    ModuleScene scene({.start_map = false});
    const host::Server& server = scene.server;
    // These three are listened to after the game has acted, so they belong in the post table only.
    // Checking the pre table as well catches an entry set on the wrong side. pfnClientConnect
    // below is the mirror case, pre only.
    for (const char* entry : {"pfnSpawn", "pfnServerActivate", "pfnServerDeactivate"}) {
        EXPECT_TRUE(has_entry(server, TableKind::GameDllPost, entry)) << entry;
        EXPECT_FALSE(has_entry(server, TableKind::GameDll, entry)) << entry;
    }
    EXPECT_TRUE(has_entry(server, TableKind::GameDll, "pfnClientConnect"));
    EXPECT_FALSE(has_entry(server, TableKind::GameDllPost, "pfnClientConnect"));
    // Every entry set is one of the module's own functions.
    for (int k = 0; k < host::kTableKinds; ++k) {
        const auto kind = static_cast<TableKind>(k);
        auto* entries = static_cast<void* const*>(server.module_table(kind));
        // Has to be fatal, because the loop below reads through this pointer.
        ASSERT_NE(entries, nullptr) << host::table_kind_name(kind);
        // A function table is a struct of nothing but function pointers, so it can be walked as an
        // array. Its length is the size in bytes divided by the size of one pointer.
        for (std::size_t i = 0; i < host::table_size(kind) / sizeof(void*); ++i) {
            if (entries[i] != nullptr) {
                EXPECT_TRUE(server.is_module_function(entries[i])) << host::table_kind_name(kind) << " #" << i;
            }
        }
    }
}

TEST(MetamodHookPoints, SpawnTrackingLeavesAfterTheFirstSpawnOfAMapAndReturnsAtDeactivation) {
    ModuleScene scene({.start_map = false});
    host::Server& server = scene.server;
    std::vector<bool> armed_at_spawn;
    std::vector<bool> armed_after_deactivation;
    // This is a pre hook, so it samples before the module's post handler has seen the same spawn.
    // The spawn that ends the tracking is still recorded as armed and the ones after it are not:
    // three spawns would give true, false, false.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false, [&](edict_t*) {
        armed_at_spawn.push_back(spawn_tracking_armed(server));
        return 0;
    });
    // The other plug-in comes after the module, so its post hook sees what the module's did.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(
        true, [&] { armed_after_deactivation.push_back(spawn_tracking_armed(server)); });

    server.start_map("de_dust2");
    // With a single spawn the count of one below would hold even if the tracking stayed on, so a
    // second spawn is needed to show that it left.
    ASSERT_GE(armed_at_spawn.size(), 2u);
    EXPECT_TRUE(armed_at_spawn.front());
    // Together with the check on the front element, this pins the one armed sample to the first
    // spawn.
    EXPECT_EQ(std::count(armed_at_spawn.begin(), armed_at_spawn.end(), true), 1);
    EXPECT_FALSE(spawn_tracking_armed(server));

    // Emptied so that the next map is judged from its own first spawn. The deactivation list is
    // left alone: its single expected element also shows that starting the first map deactivated
    // nothing.
    armed_at_spawn.clear();
    server.change_map("de_aztec");
    EXPECT_EQ(armed_after_deactivation, (std::vector<bool>{true}));
    // Calling front() on an empty vector is undefined, so an empty list has to stop the test here.
    ASSERT_FALSE(armed_at_spawn.empty());
    EXPECT_TRUE(armed_at_spawn.front());
    EXPECT_EQ(std::count(armed_at_spawn.begin(), armed_at_spawn.end(), true), 1);
    EXPECT_FALSE(spawn_tracking_armed(server));
    // The other sides and points did not move with it.
    EXPECT_FALSE(has_entry(server, TableKind::GameDll, "pfnSpawn"));
    EXPECT_TRUE(has_entry(server, TableKind::GameDllPost, "pfnServerDeactivate"));
    EXPECT_TRUE(has_entry(server, TableKind::GameDll, "pfnClientConnect"));

    // The hooks hold references to the two vectors, which are declared after the scene and so are
    // destroyed before it. Removing the hooks first keeps the server's teardown from calling into
    // dead locals.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(true);
}

// What another plug-in does with pfnSpawn decides what the module reads as the spawn's result.
struct SpawnCase {
    const char* name;
    // In Metamod, ignored and handled keep the game's return value, override runs the game's
    // function but replaces its value, and supercede skips the game's function altogether.
    META_RES result_code;    // the other plug-in's, in its pre hook
    // 0 stands for a successful spawn and -1 for a failed one. It counts only with override or
    // supercede.
    int result;              // what its pre hook returns
    bool give_private_data;  // it builds the entity itself (a superseded spawn does not)
    bool mark_for_removal;
    bool still_armed;  // tracking waits for a successful spawn
};

class SpawnResult : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnResult, OnlyASuccessfulSpawnOfAUsableEntityEndsTheTracking) {
    const SpawnCase& c = GetParam();
    ModuleScene scene({.start_map = false});
    host::Server& server = scene.server;
    // The hook treats each spawn of the map alike, so tracking that is still armed after the map
    // start means that no spawn at all was accepted, not just that the first one was refused.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false, [&](edict_t* entity) {
        // Allocates only where nothing is attached yet, so an entity that already has its private
        // data keeps it.
        if (c.give_private_data && entity->pvPrivateData == nullptr) {
            server.engine().alloc_private_data(entity, 16);
        }
        if (c.mark_for_removal) {
            entity->v.flags |= FL_KILLME;
        }
        server.metamod().set_result(c.result_code);
        return c.result;
    });
    server.start_map("de_dust2");
    EXPECT_EQ(spawn_tracking_armed(server), c.still_armed);
    // Removed before the map change, so that the next map's spawns give the game's own results
    // again.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false);
    // Tracking left over from the first map meets a deactivation while it is still on. It must
    // come through that working, and end at the next map's first good spawn.
    if (c.still_armed) {
        server.change_map("de_aztec");
        EXPECT_FALSE(spawn_tracking_armed(server));
    }
}

// Rows are best read in pairs. Ignored and handled return -1 yet end the tracking, so the module
// must read the game's result and not the hook's. The two override rows differ only in -1 against
// 0. The last two rows report success, but the entity has no private data or carries FL_KILLME, so
// tracking stays. Names may hold only letters, digits and underscores, as they become part of the
// test names.
INSTANTIATE_TEST_SUITE_P(MetamodHookPoints, SpawnResult,
                         ::testing::Values(SpawnCase{.name = "Ignored",
                                                     .result_code = MRES_IGNORED,
                                                     .result = -1,
                                                     .give_private_data = false,
                                                     .mark_for_removal = false,
                                                     .still_armed = false},
                                           SpawnCase{.name = "HandledKeepsTheGamesResult",
                                                     .result_code = MRES_HANDLED,
                                                     .result = -1,
                                                     .give_private_data = false,
                                                     .mark_for_removal = false,
                                                     .still_armed = false},
                                           SpawnCase{.name = "OverrideWithFailure",
                                                     .result_code = MRES_OVERRIDE,
                                                     .result = -1,
                                                     .give_private_data = false,
                                                     .mark_for_removal = false,
                                                     .still_armed = true},
                                           SpawnCase{.name = "OverrideWithSuccess",
                                                     .result_code = MRES_OVERRIDE,
                                                     .result = 0,
                                                     .give_private_data = false,
                                                     .mark_for_removal = false,
                                                     .still_armed = false},
                                           SpawnCase{.name = "SupersedeWithFailure",
                                                     .result_code = MRES_SUPERCEDE,
                                                     .result = -1,
                                                     .give_private_data = true,
                                                     .mark_for_removal = false,
                                                     .still_armed = true},
                                           SpawnCase{.name = "SupersedeWithSuccess",
                                                     .result_code = MRES_SUPERCEDE,
                                                     .result = 0,
                                                     .give_private_data = true,
                                                     .mark_for_removal = false,
                                                     .still_armed = false},
                                           SpawnCase{.name = "SupersededEntityNeverBuilt",
                                                     .result_code = MRES_SUPERCEDE,
                                                     .result = 0,
                                                     .give_private_data = false,
                                                     .mark_for_removal = false,
                                                     .still_armed = true},
                                           SpawnCase{.name = "EntityMarkedForRemoval",
                                                     .result_code = MRES_IGNORED,
                                                     .result = 0,
                                                     .give_private_data = false,
                                                     .mark_for_removal = true,
                                                     .still_armed = true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MetamodHookPoints, DispatchersLeaveTheResultToOthers) {
    // This scene has already started its map, so that activation came before the hooks below and
    // is not among the recorded codes.
    ModuleScene scene;
    host::Server& server = scene.server;
    std::vector<META_RES> seen;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        false, [&](edict_t*, const char*, const char*, char*) -> qboolean {
            // prev_mres is the code left by the plug-in called just before this one. The other
            // plug-in comes after the module, so this reads what the module's dispatcher left.
            seen.push_back(server.metamod().globals().prev_mres);
            return 0;
        });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
        true, [&](edict_t*, int, int) { seen.push_back(server.metamod().globals().prev_mres); });
    const host::Player ann = server.connect("ann");
    // The module's pre hook returns 0 from an empty chain end; the game's answer must stand.
    EXPECT_TRUE(server.engine().client(ann.index)->connected);
    // Adds two codes to the one from the connect: the new map's activation, then ann connecting
    // again.
    server.change_map("de_aztec");
    EXPECT_TRUE(server.engine().client(ann.index)->connected);
    // Without the exact count, the loop below would pass on an empty list.
    ASSERT_EQ(seen.size(), 3u);  // connect, activate, reconnect
    for (META_RES code : seen) {
        EXPECT_EQ(code, MRES_IGNORED);
    }
    // As in the spawn test, the recording vector goes before the scene does, so the hooks that
    // write to it are taken out first.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
}

TEST(MetamodHookPoints, EngineTablesHoldNothingTheModuleDoesNotListenTo) {
    // Both tools are switched on, so the missing entries are not simply the result of an idle
    // module.
    ModuleScene scene("afl_enable 1\nuct_enable 1\n");
    // Neither tool listens to engine functions; the message layer is not in use.
    for (const char* entry : {"pfnMessageBegin", "pfnWriteByte", "pfnWriteString", "pfnMessageEnd"}) {
        EXPECT_FALSE(has_entry(scene.server, TableKind::Engine, entry)) << entry;
        EXPECT_FALSE(has_entry(scene.server, TableKind::EnginePost, entry)) << entry;
    }
    // Stricter than the checks by name above: not a single entry may be set in either of these two
    // tables.
    EXPECT_TRUE(module_entries(scene.server, TableKind::NewDll).empty());
    EXPECT_TRUE(module_entries(scene.server, TableKind::NewDllPost).empty());
}

}  // namespace
