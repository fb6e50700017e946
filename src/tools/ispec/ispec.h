// Invisible spectator: spectating admins disappear from the other players' lists.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t IspecStartup(void* user_data, ModuleChain* chain);
void IspecShutdown();
