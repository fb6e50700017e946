// Hooks on whole user messages by name. While a handler of a message type is enabled, the game's
// messages of that type are withheld from the engine, reported complete to the handlers at their
// end and then written to the engine as the game wrote them; the plug-ins of Metamod, AMX Mod X
// among them, saw them pass once already. A message that someone before the module takes (AMX Mod
// X for its plug-ins' blocks and message hooks, or another plug-in) goes its way untouched and is
// reported after its end, so that nothing a handler sends goes out inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "hooks/hook_chain.h"
#include "sdk/hlsdk/entity.h"
#include "support/text.h"

// One written argument; the tag tells which field holds it.
struct MessageValue {
    enum class Tag : int32_t { Int = 0, Float = 1, String = 2 };
    Tag tag = Tag::Int;
    int32_t i = 0;
    float f = 0.0f;
    Text s;
};

using MessageArgs = std::vector<MessageValue>;

// The values are a copy made for the call; origin is null when the message had none.
using MessageHandler = void (*)(void* user_data, int destination, int type, const float* origin, edict_t* entity,
                                MessageArgs* values);

// A handle waits, inert, until the game registers the name; the handlers of one type run lowest
// priority first.
[[nodiscard]] HookHandle* hook_user_message(const char* name, MessageHandler handler, void* user_data, int32_t priority,
                                            HookState state);
