// Admin free look: admins may move the spectator camera freely while the server forces a camera.
#pragma once

#include "services/tool_setup.h"

extern const ToolControls AflTool;
