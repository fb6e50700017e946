/*
 * Runs a tool's start-up in a fixed order: register the variables, install and prime their change
 * handlers, let the rest of the start-up chain run, then hook the switch. A non-zero result stops
 * the tool's start-up at that step.
 */
#include "services/tool_setup.h"

#include <cstring>

#include "bindings/startup_report.h"
#include "services/player_access.h"

int32_t RunToolStartup(ModuleChain* chain, std::span<const ToolVariable> variables, CvarChangeCallback switch_handler) {
    bool complete = true;
    // Goes on after a failure, so that the report names every variable that failed.
    for (const ToolVariable& variable : variables) {
        *variable.slot = RegisterCvar(variable.name, variable.default_value);
        if (*variable.slot == nullptr) {
            RecordStartupFailure("the console variable \"%s\" could not be registered", variable.name);
            complete = false;
        }
    }
    if (!complete) {
        return -1;
    }
    // The start-up chain runs once per load, so these are installed once, unclaimed: Meta_Detach
    // deletes them with the unowned list.
    for (const ToolVariable& variable : variables) {
        if (variable.on_change == nullptr) {
            continue;
        }
        static_cast<void>(hook_cvar_change(*variable.slot, variable.on_change, nullptr, HookState::Enabled));
        // The handler gets a scratch copy of the default; what it writes there is discarded, and
        // only its cached value remains.
        Text value(variable.default_value);
        variable.on_change(nullptr, *variable.slot, variable.default_value, std::strlen(variable.default_value), value);
    }
    const int32_t result = call_next(chain);
    if (result != 0) {
        return result;
    }
    static_cast<void>(hook_cvar_change(*variables[0].slot, switch_handler, nullptr, HookState::Enabled));
    return 0;
}

// Trimming matters because any byte sets a bit: "ac" gives 5, while a trailing space would add bit
// 31.
void AccessHandler(Text& proposed, uint32_t& mask) {
    TrimWhitespace(proposed);
    mask = ParseLetterFlags(proposed.c_str());
}
