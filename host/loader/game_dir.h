// The server root a test runs in: a fresh temporary directory that is the working directory
// while the server lives, with the engine module (engine_i486.so, Windows swds.dll), the game
// module (cstrike/dlls/cs.so, Windows cstrike/dlls/mp.dll) and AMX Mod X's directories.
#pragma once

#include <string>

#include "sdk/abi.h"

namespace host {

struct GameDirLayout {
    bool engine_module = true;
    bool game_module = true;
    bool engine_factory = true;  // false: a shim without CreateInterface
    bool game_factory = true;
};

class GameDir {
public:
    explicit GameDir(const GameDirLayout& layout);
    ~GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    const std::string& root() const { return root_; }
    static constexpr const char* kEngineModule = sdk::kWindows ? "swds.dll" : "engine_i486.so";
    // Below the mod directory.
    static constexpr const char* kGameModule = sdk::kWindows ? "dlls/mp.dll" : "dlls/cs.so";
    std::string engine_module() const { return root_ + "/" + kEngineModule; }
    std::string game_module() const { return root_ + "/cstrike/" + kGameModule; }
    std::string modules_dir() const { return root_ + "/cstrike/addons/amxmodx/modules"; }
    std::string configs_dir() const { return root_ + "/cstrike/addons/amxmodx/configs"; }
    std::string lang_dir() const { return root_ + "/cstrike/addons/amxmodx/data/lang"; }
    bool ok() const { return ok_; }
    // The module the first line of configs/modules.ini names (empty when there is none).
    std::string module_from_ini() const;

    static std::string shim_path(bool with_factory);
    // Where the shims are looked for: the build's directory unless a program shipped without
    // its build (the release's configuration check) names its own.
    static void set_shim_dir(const std::string& dir);

    // The least files of each kind the engine loads: a sprite (version 2, one 8x8 frame; another
    // version for a file the engine refuses), a studio model (version 10) and a map (version 30).
    static std::string sprite_file(int version = 2);
    static std::string studio_model_file();
    static std::string map_file();
    // In every root: the game's own models and sprites, and a marker sprite where the module's
    // release installs its own. The map a server starts is installed with it.
    static constexpr const char* kGameFiles[] = {"models/player.mdl", "sprites/laserbeam.spr", "sprites/whdh.spr"};

private:
    std::string root_;
    std::string previous_dir_;
    bool ok_ = false;
};

}  // namespace host
