// Watches on console variables: callbacks that see, and may rewrite, every new value before the
// engine stores it. One handler on ReHLDS's Cvar_DirectSet serves all watches.
#pragma once

#include <cstddef>

#include "hooks/hook_handle.h"
#include "sdk/hlsdk/globals.h"
#include "support/text.h"

// old_value is the variable's current text; what new_value holds after the last callback is stored.
using CvarChangeCallback = void (*)(void* user_data, cvar_t* variable, const char* old_value, std::size_t old_length,
                                    Text& new_value);

[[nodiscard]] HookHandle* hook_cvar_change(cvar_t* variable, CvarChangeCallback callback, void* user_data,
                                           HookState state);
