// The bytes of the module's text messages, written through the engine functions given: a text cut
// to its message's limit, and the HUD text (the TE_TEXTMESSAGE temporary entity) whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/entity.h"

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

// Bytes of text a HUD text carries, not counting the terminating zero.
inline constexpr std::size_t kHudTextLimit = 489;

// A null text is written empty; only an over-long one is copied to be cut.
void WriteTextCut(const enginefuncs_t& engine, const char* text, std::size_t limit);

// The whole message to one receiver; the engine functions are all there.
void WriteHudText(const enginefuncs_t& engine, edict_t* receiver, const HudTextParams& params, const char* text);
