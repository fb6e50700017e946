// Hooks on whole user messages by name. While a handler of a message type is enabled, the game's
// messages of that type are withheld from the engine, reported complete to the handlers at their
// end and then written to the engine as the game wrote them; the plug-ins of Metamod, AMX Mod X
// among them, saw them pass once already. A message that someone before the module takes (AMX Mod
// X for its plug-ins' blocks and message hooks, or another plug-in) goes its way untouched and is
// reported after its end, so that nothing a handler sends goes out inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hooks/hook_chain.h"
#include "sdk/hlsdk/entity.h"

// One written argument; the tag tells which field holds it. A text lives as long as the call.
struct MessageValue {
    enum class Tag : int32_t { Int = 0, Float = 1, String = 2 };
    Tag tag = Tag::Int;
    int32_t i = 0;
    float f = 0.0f;
    const char* s = "";
};

// The message's values as the layer captured them, read-only.
class MessageArgs {
public:
    MessageArgs(const MessageValue* values, std::size_t count) : values_(values), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const MessageValue& operator[](std::size_t index) const { return values_[index]; }
    const MessageValue* begin() const { return values_; }
    const MessageValue* end() const { return values_ + count_; }

private:
    const MessageValue* values_;
    std::size_t count_;
};

// origin is null when the message had none; values and origin are valid during the call only.
using MessageHandler = void (*)(void* user_data, int destination, int type, const float* origin, edict_t* entity,
                                MessageArgs* values);

// A handle waits, inert, until the game registers the name; the handlers of one type run lowest
// priority first.
[[nodiscard]] HookHandle* hook_user_message(const char* name, MessageHandler handler, void* user_data, int32_t priority,
                                            HookState state);
