// Unrestricted team change: admins change team freely and may join the spectators from the team menu.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t UctStartup(void* user_data, ModuleChain* chain);
void UctShutdown();
// Switched on and started.
bool UctRunning();
