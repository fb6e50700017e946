// vantorel-sim --check-config: an operator's vantorel.cfg, language files and marker sprite,
// run through the real module on the substitute server and reported as the operator reads it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/server.h"

namespace sim {

struct ConfigFinding {
    enum class Kind {
        ModuleFailed,   // the module did not start with this configuration
        ConfigMissing,  // no vantorel.cfg where the module executes it
        Rejected,       // the module refused a value and kept the previous one
        Unknown,        // a line the server does not know
        Changed,        // a value that differs from its default (not a problem)
        LanguageFile,   // a language file the module cannot load, or one that misses keys
        ModuleMessage,  // a warning or error the module printed
        Sprite,         // a sprite of whdh is missing or not a sprite
        Switch,         // a switch that is not a number
        Access,         // access letters holding more than flag letters
        CommentCut,     // a comment line the server cuts at a semicolon
        Clamped,        // a value the module holds to its range (not a problem)
        LanguageText,   // a text too long for its message, or bytes the file may not hold
        NotGameDir,     // the directory is not a game directory
    };
    Kind kind;
    bool problem;  // would not work on the real server
    std::string text;
};

struct ConfigCheck {
    std::string game_dir;
    std::vector<ConfigFinding> findings;
    int problems() const;
    bool has(ConfigFinding::Kind kind) const;
};

// game_dir is the game directory (cstrike) holding addons/amxmodx/... and sprites/.
ConfigCheck check_config(const std::string& game_dir, host::ServerOptions options);
void print_config_check(const ConfigCheck& check, std::ostream& out);

}  // namespace sim
