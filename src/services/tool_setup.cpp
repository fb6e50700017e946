#include "services/tool_setup.h"

#include "services/player_access.h"

int32_t RunToolStartup(ModuleChain* chain, const ToolStartupSpec& spec) {
    bool complete = true;
    for (std::size_t i = 0; i < spec.variable_count; ++i) {
        const ToolVariable& variable = spec.variables[i];
        *variable.slot = RegisterCvar(variable.name, variable.default_value);
        complete = complete && *variable.slot != nullptr;
    }
    if (!complete) {
        return -1;
    }
    if (!*spec.value_handlers_installed) {
        for (std::size_t i = 0; i < spec.value_handler_count; ++i) {
            hook_cvar_change(*spec.value_handlers[i].variable, spec.value_handlers[i].callback, nullptr, true);
        }
        *spec.value_handlers_installed = true;
    }
    const int32_t result = call_next(chain);
    if (result != 0) {
        return result;
    }
    hook_cvar_change(*spec.enable_variable, spec.enable_handler, nullptr, true);
    return 0;
}

void AccessHandler(Text& proposed, uint32_t& mask) {
    TrimWhitespace(proposed);
    mask = ParseAccessLetters(proposed.c_str());
}
