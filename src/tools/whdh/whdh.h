// Admin ESP: boxes, lines and wall markers for dead or spectating admins.
#pragma once

#include "services/tool_setup.h"

extern const ToolControls WhdhTool;

// What the ESP does now: it draws only with both sprites loaded at a map's start.
ToolReadiness WhdhReadiness();

// index is a dead or spectating admin the ESP is sending boxes, lines or markers to.
bool WhdhEspActive(int index);
