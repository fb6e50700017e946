// Admin ESP: boxes, lines and wall markers for dead or spectating admins.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t WhdhStartup(void* user_data, ModuleChain* chain);
void WhdhShutdown();
