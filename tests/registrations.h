// Everything the module has registered with its hosts at one moment, read from the hosts' side:
// its functions in the ReHLDS and ReGameDLL hook chains (the console-variable chain among them),
// the non-null entries of its Metamod tables (its user-message hooks among them), its
// authorisation callbacks in AMX Mod X, the console commands the engine knows and AMX Mod X's
// message block settings. Two readings compare equal when nothing was left behind.
#pragma once

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace support {

struct Registrations {
    std::vector<std::string> hooks;
    std::vector<std::string> entries;
    std::vector<std::string> commands;
    int auth_functions = 0;
    std::vector<int> blocks;  // AMX Mod X's setting of every message type
    bool operator==(const Registrations&) const = default;
};

inline Registrations registrations(host::Server& server) {
    Registrations now;
    now.hooks = all_module_hooks(server);
    std::sort(now.hooks.begin(), now.hooks.end());
    now.entries = all_module_entries(server);
    now.commands = server.engine().command_names();
    for (AUTHORIZEFUNC callback : server.amxx().auth_functions()) {
        now.auth_functions += is_module_auth_function(server, callback) ? 1 : 0;
    }
    for (int type = 0; type < 256; ++type) {
        now.blocks.push_back(server.amxx().block_state(type));
    }
    return now;
}

// What differs, line by line, for a failure message.
inline std::string difference(const Registrations& expected, const Registrations& actual) {
    std::string text;
    auto lists = [&text](const char* what, const std::vector<std::string>& want, const std::vector<std::string>& have) {
        for (const std::string& line : have)
            if (std::find(want.begin(), want.end(), line) == want.end())
                text += std::string("  left ") + what + ": " + line + "\n";
        for (const std::string& line : want)
            if (std::find(have.begin(), have.end(), line) == have.end())
                text += std::string("  missing ") + what + ": " + line + "\n";
    };
    lists("hook", expected.hooks, actual.hooks);
    lists("table entry", expected.entries, actual.entries);
    lists("console command", expected.commands, actual.commands);
    if (expected.hooks.size() != actual.hooks.size()) text += "  hook count differs\n";
    if (expected.auth_functions != actual.auth_functions)
        text += "  authorisation callbacks: " + std::to_string(actual.auth_functions) + " instead of " +
                std::to_string(expected.auth_functions) + "\n";
    for (std::size_t type = 0; type < expected.blocks.size() && type < actual.blocks.size(); ++type)
        if (expected.blocks[type] != actual.blocks[type])
            text += "  block setting of message " + std::to_string(type) + ": " + std::to_string(actual.blocks[type]) +
                    " instead of " + std::to_string(expected.blocks[type]) + "\n";
    return text;
}

}  // namespace support
