// Server statistics: a HUD line with frame rate, CPU share and memory for admins who ask for it.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t SstatsStartup(void* user_data, ModuleChain* chain);
void SstatsShutdown();
// Switched on and started.
bool SstatsRunning();
