#include "module/startup.h"

#include <vector>

#include "hooks/hook_chain.h"
#include "server/server_apis.h"
#include "services/cvars.h"
#include "services/player_access.h"
#include "tools/afl/afl.h"
#include "tools/ispec/ispec.h"
#include "tools/sstats/sstats.h"
#include "tools/uct/uct.h"
#include "tools/whdh/whdh.h"

namespace {

std::vector<HookHandle*>* StartupHandles = nullptr;

cvar_t* vantorel_lang = nullptr;

// Runs the whole start-up nested inside itself, and removes every start-up handler on the way
// out, whatever the result.
int32_t CoreStartup(void*, ModuleChain* chain) {
    int32_t result = -1;
    if (BindReHlds() && BindReGameDll()) {
        InitPlayerAccess();
        result = call_next(chain);
    }
    ReleaseStartupHandlers();
    return result;
}

int32_t LanguageStartup(void*, ModuleChain* chain) {
    vantorel_lang = RegisterCvar("vantorel_lang", "server");
    if (vantorel_lang == nullptr) {
        return -1;
    }
    const int32_t result = call_next(chain);
    if (result != 0) {
        return result;
    }
    InstallConfigFileHandler();
    return 0;
}

struct StartupHandler {
    ModuleHandler handler;
    int32_t priority;
};

const StartupHandler kStartupHandlers[] = {
    {&CoreStartup, 255},   {&LanguageStartup, 192}, {&AflStartup, 128},  {&IspecStartup, 128},
    {&SstatsStartup, 128}, {&UctStartup, 128},      {&WhdhStartup, 128},
};

}  // namespace

void RegisterStartupHandlers() {
    // A repeated query must not queue a second start-up run.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    StartupHandles = new std::vector<HookHandle*>();
    for (const StartupHandler& entry : kStartupHandlers) {
        StartupHandles->push_back(hook_module_start(entry.handler, nullptr, entry.priority, true));
    }
}

void ReleaseStartupHandlers() {
    if (StartupHandles == nullptr) {
        return;
    }
    std::vector<HookHandle*>* handles = StartupHandles;
    StartupHandles = nullptr;
    for (HookHandle* handle : *handles) {
        delete handle;
    }
    delete handles;
}

void ShutdownTools() {
    AflShutdown();
    IspecShutdown();
    SstatsShutdown();
    UctShutdown();
    WhdhShutdown();
}
