#include "module/startup.h"

#include "bindings/server_apis.h"
#include "bindings/startup_report.h"
#include "hooks/hook_chain.h"
#include "module/status_command.h"
#include "module/tool_table.h"
#include "services/cvars.h"
#include "services/localization.h"
#include "services/player_access.h"
#include "support/static_owner.h"

namespace {

// The seven start-up handles, from the query until the start-up run (or detach) deletes them.
StaticOwner<HookSet> StartupHandles;

// Runs the whole start-up nested inside itself, and removes every start-up handler on the way
// out, whatever the result.
int32_t CoreStartup(void*, ModuleChain* chain) {
    int32_t result = -1;
    if (!BindReHlds()) {
        ReleaseStartupHandlers();
        return result;
    }
    // From here on the command can be removed again, and it tells why a start-up failed.
    RegisterStatusCommand();
    if (BindReGameDll()) {
        InitPlayerAccess();
        result = call_next(chain);
    } else {
        RecordStartupFailure("%s", LastError());
    }
    if (result != 0) {
        RecordStartupFailure("a tool could not start");
    }
    ReleaseStartupHandlers();
    return result;
}

int32_t LanguageStartup(void*, ModuleChain* chain) {
    LanguageCvar = RegisterCvar("vantorel_lang", "server");
    if (LanguageCvar == nullptr) {
        RecordStartupFailure("the console variable \"vantorel_lang\" could not be registered");
        return -1;
    }
    const int32_t result = call_next(chain);
    if (result != 0) {
        return result;
    }
    InstallConfigFileHandler();
    return 0;
}

}  // namespace

void RegisterStartupHandlers() {
    // A repeated query must not queue a second start-up run.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    HookSet& handles = StartupHandles.get_or_create();
    handles.add(hook_module_start(&CoreStartup, nullptr, HC_PRIORITY_UNINTERRUPTABLE, HookState::Enabled));
    handles.add(hook_module_start(&LanguageStartup, nullptr, HC_PRIORITY_HIGH, HookState::Enabled));
    for (const ToolRow& tool : Tools()) {
        handles.add(hook_module_start(tool.controls.startup, nullptr, HC_PRIORITY_DEFAULT, HookState::Enabled));
    }
}

void ReleaseStartupHandlers() {
    StartupHandles.reset();
}

void ShutdownTools() {
    for (const ToolRow& tool : Tools()) {
        tool.controls.shutdown();
    }
}
