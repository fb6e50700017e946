// Invisible spectator: spectating admins disappear from the other players' lists.
#pragma once

#include "services/tool_setup.h"

extern const ToolControls IspecTool;

// What the player lists show now: index hidden from those who may not see him, and from viewer
// in particular. False while the tool is off.
bool IspecHides(int index);
bool IspecHidesFrom(int index, int viewer);

// Called after a notice told a player he is hidden or shown, when that changed what he was told
// before; the tool may be off by the time it returns.
using HiddenChangedListener = void (*)(int index, bool hidden);
void SetIspecHiddenListener(HiddenChangedListener listener);
