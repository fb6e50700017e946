// Server statistics: a HUD line with frame rate, CPU share and memory for admins who ask for it.
#pragma once

#include "services/tool_setup.h"

extern const ToolControls SstatsTool;
