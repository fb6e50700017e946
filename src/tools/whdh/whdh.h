// Admin ESP: boxes, lines and wall markers for dead or spectating admins.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"

int32_t WhdhStartup(void* user_data, ModuleChain* chain);
void WhdhShutdown();

// What the ESP does now, for the status command: it draws only with both sprites loaded at a
// map's start.
enum class WhdhReadiness { Off, Drawing, FromNextMap, NoSprite };
WhdhReadiness WhdhReadinessNow();

// Switched on and started.
bool WhdhRunning();
// index is a dead or spectating admin the ESP is sending boxes, lines or markers to.
bool WhdhEspActive(int index);
