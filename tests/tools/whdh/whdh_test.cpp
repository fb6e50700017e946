// The admin ESP through the loaded module: its readiness across map changes (the sprites
// precached at the first spawn of a map, through the engine's own strings, never once the map is
// loaded), the hooks it keeps switched off while not ready, and switching it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace {

using host::Engine;
using host::TableKind;
using support::ModuleScene;
using support::SceneOptions;

constexpr const char* kBeamSprite = "sprites/laserbeam.spr";
constexpr const char* kMarkerSprite = "sprites/whdh.spr";

// Map entities built before the game spawns them, as the engine does.
host::ServerOptions esp_options() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    return options;
}

// The module loaded on such a server.
struct EspScene : ModuleScene {
    explicit EspScene(const std::string& config = {}, host::ServerOptions options = esp_options())
        : ModuleScene(config, std::move(options)) {}
};

bool precached(host::Server& server, const std::string& name) {
    return server.engine().precached_index(Engine::Precache::Model, name.c_str()) >= 0;
}

// The drawing and marker hooks, present exactly while the ESP is ready.
bool drawing(host::Server& server) {
    return support::has_entry(server, TableKind::GameDll, "pfnSetupVisibility") &&
           support::module_hooked(server, "CBasePlayer_Spawn") &&
           support::module_hooked(server, "CBasePlayer_Killed") && support::module_hooked(server, "SV_DropClient");
}

bool any_drawing_hook(host::Server& server) {
    return support::has_entry(server, TableKind::GameDll, "pfnAddToFullPack") ||
           support::has_entry(server, TableKind::GameDll, "pfnSetupVisibility") ||
           support::module_hooked(server, "CBasePlayer_Spawn") ||
           support::module_hooked(server, "CBasePlayer_Killed") || support::module_hooked(server, "SV_DropClient");
}

TEST(WhdhReadiness, SwitchedOnByTheConfigurationItIsReadyFromTheFirstMap) {
    EspScene scene("whdh_enable 1\n");
    EXPECT_TRUE(drawing(scene.server));
    EXPECT_TRUE(precached(scene.server, kBeamSprite));
    EXPECT_TRUE(precached(scene.server, kMarkerSprite));
}

TEST(WhdhReadiness, SpritePathsReachThePrecacheAsEngineStrings) {
    EspScene scene("whdh_enable 1\n");
    // The original engine keeps the pointer: the module's own copy would die with the tool.
    EXPECT_TRUE(scene.server.engine().precached_from_engine_string(Engine::Precache::Model, kBeamSprite));
    EXPECT_TRUE(scene.server.engine().precached_from_engine_string(Engine::Precache::Model, kMarkerSprite));
}

TEST(WhdhReadiness, SwitchedOnDuringAMapItWaitsForTheNextOne) {
    EspScene scene;
    support::set_cvar(scene.server, "whdh_enable", "1");
    EXPECT_FALSE(any_drawing_hook(scene.server));
    EXPECT_FALSE(precached(scene.server, kMarkerSprite));
    // The hit recorder works from the start.
    EXPECT_TRUE(support::module_hooked(scene.server, "CBasePlayer_TakeDamage"));
    scene.server.change_map("de_inferno");
    EXPECT_TRUE(drawing(scene.server));
    EXPECT_TRUE(precached(scene.server, kMarkerSprite));
    // And again at every later map.
    scene.server.change_map("de_nuke");
    EXPECT_TRUE(drawing(scene.server));
    EXPECT_TRUE(precached(scene.server, kBeamSprite));
}

TEST(WhdhReadiness, ANewSpriteTakesEffectAtTheNextMap) {
    EspScene scene("whdh_enable 1\n");
    scene.server.write_file("cstrike/sprites/other.spr", host::GameDir::sprite_file());
    support::set_cvar(scene.server, "whdh_marker_sprite", "sprites/other.spr");
    EXPECT_FALSE(precached(scene.server, "sprites/other.spr"));
    EXPECT_TRUE(drawing(scene.server));
    scene.server.write_config("vantorel.cfg", "whdh_enable 1\nwhdh_marker_sprite sprites/other.spr\n");
    scene.server.change_map("de_inferno");
    EXPECT_TRUE(precached(scene.server, "sprites/other.spr"));
    EXPECT_FALSE(precached(scene.server, kMarkerSprite));
    EXPECT_TRUE(drawing(scene.server));
}

TEST(WhdhReadiness, ASpawnAfterActivationLeavesTheMapNotReady) {
    // A map without entities besides its world: the first spawn after the rules comes once the
    // map is loaded, when precaching a new name would end the server.
    host::ServerOptions options = esp_options();
    options.map_entities.clear();
    EspScene scene("whdh_enable 1\n", std::move(options));
    host::Server& server = scene.server;
    server.in_server([&] {
        edict_t* entity = server.engine().create_entity();
        entity->v.classname = server.engine().alloc_string("info_target");
        server.game().construct_entity(entity);
        server.metamod().engine_dll()->pfnSpawn(entity);
    });
    EXPECT_FALSE(precached(server, kMarkerSprite));
    EXPECT_FALSE(any_drawing_hook(server));
}

// A sprite path the engine could not load would end the server at its precache: the ESP checks
// the file through the engine's file system first, says which variable names what, and waits for
// a map with both sprites.
struct SpriteFault {
    const char* name;
    std::string variable;
    std::string path;
    std::optional<std::string> contents;  // none: no such file
};

void PrintTo(const SpriteFault& c, std::ostream* out) {
    *out << c.name;
}

class SpriteFaults : public testing::TestWithParam<SpriteFault> {};

TEST_P(SpriteFaults, TheMapRunsWithoutTheEspAndTheLogNamesTheVariable) {
    const SpriteFault& c = GetParam();
    const std::string setting = c.variable + " \"" + c.path + "\"\n";
    host::ServerOptions options = esp_options();
    ModuleScene scene(SceneOptions{.config = "whdh_enable 1\n" + setting, .server = options, .start_map = false});
    if (c.contents) scene.server.write_file("cstrike/" + c.path, *c.contents);
    scene.server.start_map("de_dust2");
    EXPECT_TRUE(scene.server.map_running());
    EXPECT_FALSE(any_drawing_hook(scene.server));
    EXPECT_FALSE(precached(scene.server, c.path));
    const std::string said = c.variable + " \"" + c.path + "\" is missing or not a sprite file";
    int logged = 0;
    for (const std::string& line : support::log_texts(scene.server))
        logged += line.rfind(said, 0) == 0 ? 1 : 0;
    EXPECT_EQ(logged, 1);
    EXPECT_NE(scene.server.module_output().find(said), std::string::npos);
    scene.server.console("vantorel");
    EXPECT_TRUE(
        std::any_of(scene.server.console_output().begin(), scene.server.console_output().end(),
                    [](const std::string& line) { return line.find("a sprite was not loaded") != std::string::npos; }));
    // Mended by the next map's configuration.
    scene.server.write_config("vantorel.cfg", "whdh_enable 1\nwhdh_beam_sprite " + std::string(kBeamSprite) +
                                                  "\nwhdh_marker_sprite " + kMarkerSprite + "\n");
    scene.server.change_map("de_inferno");
    EXPECT_TRUE(drawing(scene.server));
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, SpriteFaults,
    testing::Values(SpriteFault{"a missing marker sprite", "whdh_marker_sprite", "sprites/none.spr", std::nullopt},
                    SpriteFault{"a missing beam sprite", "whdh_beam_sprite", "sprites/none.spr", std::nullopt},
                    SpriteFault{"a text file", "whdh_marker_sprite", "sprites/readme.spr", "no sprite\n"},
                    SpriteFault{"an empty file", "whdh_beam_sprite", "sprites/empty.spr", ""},
                    SpriteFault{"a sprite of the first version", "whdh_marker_sprite", "sprites/old.spr",
                                host::GameDir::sprite_file(1)},
                    SpriteFault{"a studio model", "whdh_beam_sprite", "models/other.mdl",
                                host::GameDir::studio_model_file()},
                    SpriteFault{"a directory", "whdh_marker_sprite", "sprites", std::nullopt}));

TEST(WhdhSwitch, SwitchingOffRemovesEveryHook) {
    EspScene scene("whdh_enable 1\n");
    const std::vector<std::string> before = support::all_module_hooks(scene.server);
    support::set_cvar(scene.server, "whdh_enable", "0");
    EXPECT_FALSE(any_drawing_hook(scene.server));
    for (const char* registry : {"CBasePlayer_TakeDamage", "CBasePlayer_PreThink", "ClientConnected"}) {
        EXPECT_FALSE(support::module_hooked(scene.server, registry)) << registry;
    }
    EXPECT_FALSE(before.empty());
    // On again in the middle of a map: not ready until the next one.
    support::set_cvar(scene.server, "whdh_enable", "1");
    EXPECT_FALSE(any_drawing_hook(scene.server));
    scene.server.change_map("de_inferno");
    EXPECT_TRUE(drawing(scene.server));
}

}  // namespace
