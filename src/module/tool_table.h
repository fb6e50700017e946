// The module's tools, in one table that start-up, detach, the status command and the natives read.
#pragma once

#include <span>

#include "services/tool_setup.h"

struct ToolRow {
    // As the natives and the status command name it.
    const char* name;
    // Of its console variables: <prefix>_enable, <prefix>_access, ...
    const char* prefix;
    const ToolControls& controls;
    // Null for a tool that acts as soon as it is switched on.
    ToolReadiness (*readiness)() = nullptr;
};

// In the order the tools start and stop.
std::span<const ToolRow> Tools();
