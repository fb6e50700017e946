// Admin free look: admins may move the spectator camera freely while the server forces a camera.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t AflStartup(void* user_data, ModuleChain* chain);
void AflShutdown();
// Switched on and started.
bool AflRunning();
