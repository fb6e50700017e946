// Messages to players: coloured chat lines (SayText), centre texts (TextMsg) and HUD texts
// (the TE_TEXTMESSAGE temporary entity), each cut to its message's byte limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/hlsdk/entity.h"
#include "support/format.h"
#include "support/utf8.h"

// The layout of the HLSDK's hudtextparms_t.
struct HudTextParams {
    float x, y;
    int32_t effect;
    uint8_t r1, g1, b1, a1;
    uint8_t r2, g2, b2, a2;
    float fade_in_time, fade_out_time, hold_time, fx_time;
    int32_t channel;
};
static_assert(sizeof(HudTextParams) == 40);

// Bytes of text a message carries, not counting the terminating zero.
inline constexpr std::size_t kChatTextLimit = 190;
inline constexpr std::size_t kCenterTextLimit = 190;
inline constexpr std::size_t kHudTextLimit = 489;
inline constexpr std::size_t kMenuTextLimit = 507;

enum class UserMessage { SayText, TextMsg, ShowMenu };

// The message's number, asked of Metamod until it knows one; 0 while the game has none.
int MessageId(UserMessage message);

// A receiver of null sends to everybody. Colour index 0 means the player index.
void SendChatText(edict_t* receiver, int player_index, const char* text, int color_index);
void SendCenterText(edict_t* receiver, const char* text);
void SendHudText(edict_t* receiver, const HudTextParams& params, const char* text);
