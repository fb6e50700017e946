#include "tools/ispec/ispec.h"

#include "services/tool_setup.h"

namespace {

cvar_t* ispec_enable = nullptr;
cvar_t* ispec_access = nullptr;
cvar_t* ispec_command = nullptr;
cvar_t* ispec_auto = nullptr;
cvar_t* ispec_lock_say = nullptr;
cvar_t* ispec_hide_from_admins = nullptr;

class InvisibleSpectator {};

StaticOwner<InvisibleSpectator> Tool;

void OnIspecEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, Tool);
}

constexpr ToolVariable kVariables[] = {
    {"ispec_enable", "0", &ispec_enable},     {"ispec_access", "d", &ispec_access},
    {"ispec_command", "/is", &ispec_command}, {"ispec_auto", "1", &ispec_auto},
    {"ispec_lock_say", "1", &ispec_lock_say}, {"ispec_hide_from_admins", "1", &ispec_hide_from_admins},
};

constexpr ToolStartupPlan kStartupPlan{
    .variables = kVariables,
    .enable_variable = &ispec_enable,
    .enable_handler = &OnIspecEnableChanged,
};

}  // namespace

int32_t IspecStartup(void*, ModuleChain* chain) {
    return RunToolStartup(chain, kStartupPlan);
}

void IspecShutdown() {
    Tool.reset();
}
