#include "services/tool_setup.h"

#include "services/player_access.h"

int32_t RunToolStartup(ModuleChain* chain, const ToolStartupPlan& plan) {
    bool complete = true;
    for (std::size_t i = 0; i < plan.variable_count; ++i) {
        const ToolVariable& variable = plan.variables[i];
        *variable.slot = RegisterCvar(variable.name, variable.default_value);
        complete = complete && *variable.slot != nullptr;
    }
    if (!complete) {
        return -1;
    }
    if (!*plan.value_handlers_installed) {
        for (std::size_t i = 0; i < plan.value_handler_count; ++i) {
            hook_cvar_change(*plan.value_handlers[i].variable, plan.value_handlers[i].callback, nullptr, true);
        }
        *plan.value_handlers_installed = true;
    }
    const int32_t result = call_next(chain);
    if (result != 0) {
        return result;
    }
    hook_cvar_change(*plan.enable_variable, plan.enable_handler, nullptr, true);
    return 0;
}

void AccessHandler(Text& proposed, uint32_t& mask) {
    TrimWhitespace(proposed);
    mask = ParseAccessLetters(proposed.c_str());
}
