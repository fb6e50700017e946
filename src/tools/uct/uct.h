// Unrestricted team change: admins change team freely and may join the spectators from the team menu.
#pragma once

#include "services/tool_setup.h"

extern const ToolControls UctTool;
