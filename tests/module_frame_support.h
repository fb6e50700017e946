// What the module frame promises its hosts, written down once for the frame's tests: the 72
// AMX Mod X functions in the order they are requested, the module's 31 console variables with
// their defaults, and the module's exports called the way the hosts call them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/server.h"

namespace frame {

// The names AMX Mod X offers, in the order the module requests them.
inline const std::array<const char*, 72>& kRequestOrder = host::kAmxxFunctionNames;

// The requests up to and including the named one.
inline std::vector<std::string> requests_through(const std::string& last) {
    std::vector<std::string> names;
    for (const char* name : kRequestOrder) {
        names.emplace_back(name);
        if (last == name) {
            break;
        }
    }
    return names;
}

inline std::vector<std::string> all_requests() {
    return {kRequestOrder.begin(), kRequestOrder.end()};
}

inline const std::vector<std::pair<std::string, std::string>>& module_cvars() {
    static const std::vector<std::pair<std::string, std::string>> kCvars = {
        {"vantorel_lang", "server"},
        {"afl_enable", "0"},
        {"afl_access", "d"},
        {"ispec_enable", "0"},
        {"ispec_access", "d"},
        {"ispec_command", "/is"},
        {"ispec_auto", "1"},
        {"ispec_lock_say", "1"},
        {"ispec_hide_from_admins", "1"},
        {"sstats_enable", "0"},
        {"sstats_access", "l"},
        {"sstats_command", "/sstats"},
        {"sstats_display", "ab"},
        {"sstats_update_rate", "1.0"},
        {"sstats_hud_pos", "0.011 0.91"},
        {"sstats_hud_color", "48 213 200"},
        {"uct_enable", "0"},
        {"uct_access", "d"},
        {"whdh_enable", "0"},
        {"whdh_access", "d"},
        {"whdh_spec_only", "0"},
        {"whdh_beam_sprite", "sprites/laserbeam.spr"},
        {"whdh_marker_sprite", "sprites/whdh.spr"},
        {"whdh_beam_update_rate", "0.2"},
        {"whdh_box_color", "0 255 0"},
        {"whdh_box_color_t", "105 60 60"},
        {"whdh_box_color_ct", "60 60 105"},
        {"whdh_box_color_hit", "0 0 0"},
        {"whdh_line_color_t", "150 0 0"},
        {"whdh_line_color_ct", "0 0 150"},
        {"whdh_line_color_hit", "255 0 255"},
    };
    return kCvars;
}

// Module variables the engine knows, and copies Metamod made of records the module registered.
inline std::vector<std::string> module_cvars_present(host::Server& server) {
    std::vector<std::string> present;
    for (const auto& [name, value] : module_cvars()) {
        if (server.cvar(name) != nullptr) {
            present.push_back(name);
        }
    }
    for (const auto& copy : server.metamod().plugin_cvars()) {
        present.push_back("metamod copy: " + copy.name);
    }
    return present;
}

// Module variables whose value is not their default, as "name = value".
inline std::vector<std::string> cvars_off_default(host::Server& server) {
    std::vector<std::string> off;
    for (const auto& [name, value] : module_cvars()) {
        const cvar_t* variable = server.cvar(name);
        const std::string text = variable != nullptr && variable->string != nullptr ? variable->string : "<missing>";
        if (text != value) {
            off.push_back(name + " = " + text);
        }
    }
    return off;
}

// The module's plug-in record in Metamod's list.
inline host::MetaPlugin* module_plugin(host::Server& server) {
    for (const auto& plugin : server.metamod().plugins()) {
        if (plugin->name == "Vantorel") {
            return plugin.get();
        }
    }
    return nullptr;
}

// Calls an export inside the server, as a host would; the result of a void export is 0.
template <typename Fn, typename... Args>
auto call_export(host::Server& server, const char* name, Args... args) {
    Fn function = server.module_export<Fn>(name);
    using Result = decltype(function(args...));
    if (function == nullptr) {
        ADD_FAILURE() << "the module does not export " << name;
        if constexpr (std::is_void_v<Result>) {
            return 0;
        } else {
            return Result{};
        }
    }
    if constexpr (std::is_void_v<Result>) {
        server.in_server([&] { function(args...); });
        return 0;
    } else {
        Result result{};
        server.in_server([&] { result = function(args...); });
        return result;
    }
}

inline int meta_detach(host::Server& server) {
    return call_export<META_DETACH_FN>(server, "Meta_Detach", PT_ANYTIME, PNL_PLUGIN);
}

}  // namespace frame
