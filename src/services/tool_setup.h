// The shape every tool's start-up handler and on/off switch share.
#pragma once

#include <cstdint>
#include <span>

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

struct ToolStartupPlan {
    std::span<const ToolVariable> variables;
    // The switch is installed only after every later start-up handler succeeded.
    cvar_t** enable_variable;
    CvarChangeCallback enable_handler;
};

int32_t RunToolStartup(ModuleChain* chain, const ToolStartupPlan& plan);

// The tool's object exists exactly while its switch is on; Meta_Detach switches tools off.
template <typename Tool>
void ToolSwitchHandler(Text& proposed, StaticOwner<Tool>& tool) {
    TrimWhitespace(proposed);
    if (IsSwitchedOn(proposed.c_str())) {
        tool.emplace();
    } else {
        tool.reset();
    }
}

// Trims the proposed access letters and keeps their mask.
void AccessHandler(Text& proposed, uint32_t& mask);
