// The shape every tool's start-up handler and on/off switch share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "hooks/cvar_hooks.h"
#include "hooks/hook_chain.h"
#include "sdk/hlsdk/globals.h"
#include "services/cvars.h"
#include "support/static_owner.h"
#include "support/whitespace.h"

// One console variable of a tool. A variable with a change handler has a value cached by it: the
// handler is installed right after the variables were obtained and computes the cached value from
// the default first, so that the value follows the variable from its reset on.
struct ToolVariable {
    const char* name;
    const char* default_value;
    cvar_t** slot;
    CvarChangeCallback on_change = nullptr;
};

// A tool's variables begin with its switch, "<prefix>_enable".
constexpr bool IsSwitchVariable(const ToolVariable& variable) {
    constexpr std::string_view kSuffix = "_enable";
    const std::string_view name = variable.name;
    return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

// Registers the variables with their defaults and installs their change handlers; the switch's
// handler only after every later start-up handler succeeded.
int32_t RunToolStartup(ModuleChain* chain, std::span<const ToolVariable> variables, CvarChangeCallback switch_handler);

// What a switched-on tool does now, for the status command.
enum class ToolReadiness { Off, ActsNow, FromNextMap, SpriteMissing };

// What the module's table of tools starts, stops and asks after; each tool defines one.
struct ToolControls {
    ModuleHandler startup;
    void (*shutdown)();
    // Switched on and started.
    bool (*running)();
};

// The tail every tool ends with, written once: the tool's object exists exactly while its switch
// is on, from its start-up on; Meta_Detach switches tools off.
template <typename Object, StaticOwner<Object>& Owner, const auto& Variables>
struct ToolSwitch {
    static_assert(IsSwitchVariable(Variables[0]), "a tool's first variable is its switch");

    static void on_switch(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
        TrimWhitespace(proposed);
        if (IsSwitchedOn(proposed.c_str())) {
            Owner.get_or_create();
        } else {
            Owner.reset();
        }
    }
    static int32_t startup(void*, ModuleChain* chain) { return RunToolStartup(chain, Variables, &on_switch); }
    static void shutdown() { Owner.reset(); }
    static bool running() { return static_cast<bool>(Owner); }

    static constexpr ToolControls kControls{&startup, &shutdown, &running};
};

// Trims the proposed access letters and keeps their mask.
void AccessHandler(Text& proposed, uint32_t& mask);
