// How many handlers the module holds at each kind of hook point, for the status report.
#pragma once

#include "hooks/hook_handle.h"

enum class HookKind : int { Metamod = 0, ReHlds, ReGameDll, UserMessage, CvarChange, AmxxAuthorization };
inline constexpr int kHookKinds = 6;

// Counts the handle from now until it is deleted.
void CountHook(HookHandle* handle, HookKind kind);

struct HookCount {
    int held = 0;     // live handles
    int enabled = 0;  // of which enabled
};

HookCount CountOf(HookKind kind);
