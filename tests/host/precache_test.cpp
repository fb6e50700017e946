// Precaching: open while a map loads (a new model only then), names without case, a client put in
// the game may precache, and the faults that end the server.
#include <gtest/gtest.h>

#include <string>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Server;
using support::v;

// Pins down when a resource may be precached and what happens otherwise. The tests precache from a
// hook on the map's activation or on a client being put in the game, keep the index, and then ask
// for the same name again once loading is over. Known names must answer their old index, while new
// ones must end the server. Fatal errors are observed in two ways: through a handler that throws,
// or in a death test where the process really ends.
TEST(HostWorldPrecache, ANewModelOnlyWhileTheMapLoads) {
    Server server;
    std::string failure;
    // Throwing leaves the engine call before it can go on after the fatal error, and the message
    // is kept for the check below.
    host::set_fatal_handler([&failure](const std::string& message) {
        failure = message;
        throw std::runtime_error(message);
    });
    int during = 0;
    // Runs after the game's own activation, which still counts as loading, so a new name is
    // accepted here.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
        true, [&](edict_t*, int, int) { during = server.engine().functions().pfnPrecacheModel("sprites/whdh.spr"); });
    server.start_map("de_dust2");
    // The hook writes to a local through a reference and would run again at another activation.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    EXPECT_GT(during, 0);
    server.in_server([&] {
        // The same name answers its index at any time; a new one ends the server.
        EXPECT_EQ(server.engine().functions().pfnPrecacheModel("sprites/whdh.spr"), during);
        // The same call that worked in the hook now fails, as the map has finished loading.
        EXPECT_THROW(server.engine().functions().pfnPrecacheModel("sprites/other.spr"), std::runtime_error);
        EXPECT_NE(failure.find("Precache can only be done in spawn functions"), std::string::npos);
        // An entity takes only a precached model.
        edict_t* e = server.engine().functions().pfnCreateEntity();
        server.engine().functions().pfnSetModel(e, "sprites/whdh.spr");
        EXPECT_EQ(e->v.modelindex, during);
        // The refused precache above left no entry behind, so this name is still unknown to the
        // engine.
        EXPECT_THROW(server.engine().functions().pfnSetModel(e, "sprites/other.spr"), std::runtime_error);
    });
    // The handler holds a reference to the local string and is not tied to this Server, so it must
    // go before the test returns.
    host::set_fatal_handler(nullptr);
}

TEST(HostScene, PrecachingIsOpenWhileAMapLoads) {
    Server server;
    // Stays below any index if the hook never runs, so the check after loading fails.
    int during_load = -1;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true, [&](edict_t*, int, int) {
        during_load = server.metamod().game_engine()->pfnPrecacheModel("models/player.mdl");
    });
    server.start_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    EXPECT_GT(during_load, 1);  // after the world
    const enginefuncs_t& engine = server.engine().functions();
    // Loading is over, but a known name is only looked up and not added, so this does not end the
    // server.
    EXPECT_EQ(engine.pfnPrecacheModel("models/player.mdl"), during_load);
    EXPECT_EQ(engine.pfnModelIndex("models/player.mdl"), during_load);
    // The map's own file is the first model, entered by the engine itself without any precache by
    // the test.
    EXPECT_EQ(engine.pfnPrecacheModel("maps/de_dust2.bsp"), 1);
}

// Names compare without case; a client put in the game counts as loading.
TEST(HostScene, PrecacheNamesIgnoreCaseAndAClientPutInTheGameMayPrecache) {
    Server server;
    int beam = -1;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true, [&](edict_t*, int, int) {
        beam = server.metamod().game_engine()->pfnPrecacheModel("sprites/laserbeam.spr");
    });
    server.start_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    const enginefuncs_t& engine = server.engine().functions();
    EXPECT_GT(beam, 1);
    // If case mattered, this would be a new name outside loading, and the call would end the
    // server instead of answering the index.
    EXPECT_EQ(engine.pfnPrecacheModel("SPRITES/LaserBeam.spr"), beam);
    EXPECT_EQ(engine.pfnModelIndex("Sprites/laserbeam.SPR"), beam);
    int put_in = -1;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(
        false, [&](edict_t*) { put_in = server.metamod().game_engine()->pfnPrecacheModel("sprites/whdh.spr"); });
    server.connect("ann");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(false);
    // The map was already running when ann connected, yet the new sprite got an index of its own
    // behind the earlier one.
    EXPECT_GT(put_in, beam);
}

using HostSceneDeathTest = ::testing::Test;

// Sounds and generic files follow the same rule as models, each with its own function name in the
// message. The whole Server is built inside the statement, because a death test runs it in a child
// process whose end leaves this one untouched.
TEST_F(HostSceneDeathTest, ANewPrecacheOutsideMapLoadingIsFatal) {
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            server.engine().functions().pfnPrecacheSound("weapons/new.wav");
        },
        "PF_precache_sound_I: 'weapons/new.wav' Precache can only be done in spawn functions");
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            server.engine().functions().pfnPrecacheGeneric("sprites/new.txt");
        },
        "PF_precache_generic_I: 'sprites/new.txt' Precache can only be done in spawn functions");
}

// The engine loads a model or sprite at its precache; one it cannot load ends the server.
struct ModelFault {
    const char* name;
    // Relative to cstrike/, where the file is written before the map starts, since the precache
    // happens during activation.
    const char* path;
    std::string contents;  // empty: no such file
    // A regular expression matched against what the dying process prints, hence the escaped
    // parentheses in the sprite's version message.
    const char* fatal;
};

class HostModelFaultDeathTest : public ::testing::TestWithParam<ModelFault> {};

TEST_P(HostModelFaultDeathTest, EndsTheServer) {
    const ModelFault& c = GetParam();
    EXPECT_DEATH(
        {
            Server server;
            if (!c.contents.empty()) server.write_file(std::string("cstrike/") + c.path, c.contents);
            server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
                true, [&](edict_t*, int, int) { server.metamod().game_engine()->pfnPrecacheModel(c.path); });
            server.start_map("de_dust2");
        },
        c.fatal);
}

INSTANTIATE_TEST_SUITE_P(
    HostScene, HostModelFaultDeathTest,
    ::testing::Values(ModelFault{"MissingSprite", "sprites/none.spr", "", "Mod_NumForName: sprites/none.spr not found"},
                      ModelFault{"MissingModel", "models/none.mdl", "", "Mod_NumForName: models/none.mdl not found"},
                      ModelFault{"SpriteOfAnotherVersion", "sprites/old.spr", host::GameDir::sprite_file(1),
                                 "Mod_LoadSpriteModel: sprites/old.spr has wrong version number \\(1 should be 2\\)"},
                      ModelFault{"TextAsModel", "models/note.mdl", "a note\n",
                                 "Mod_LoadBrushModel: models/note.mdl has wrong version number"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
