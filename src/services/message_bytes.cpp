/*
 * Writes texts and HUD text messages through an engine function table passed in by the caller.
 * WriteHudText converts positions and times to 16-bit fixed point and leaves the text to
 * WriteTextCut, which keeps it within the byte limit.
 */
#include "services/message_bytes.h"

#include <cmath>
#include <cstring>

#include "support/utf8.h"

namespace {

// value x scale, truncated toward zero and held within low..high (a NaN gives 0).
int FixedPoint(float value, double scale, int low, int high) {
    const double scaled = std::trunc(static_cast<double>(value) * scale);
    // Tested before the limits, because a NaN fails both comparisons and would reach the cast. The
    // limits in turn come before the cast, as converting a double outside int's range is
    // undefined.
    if (std::isnan(scaled)) {
        return 0;
    }
    if (scaled < low) {
        return low;
    }
    if (scaled > high) {
        return high;
    }
    return static_cast<int>(scaled);
}

// 0.35 becomes 2867 and -1 becomes -8192; 4.0 would be 32768 and is held at 32767.
int HudPosition(float fraction) {
    return FixedPoint(fraction, 8192.0, -32768, 32767);
}

// 1.5 seconds become 384; a negative time becomes 0, and anything from 256 seconds up is held at
// 65535.
int HudSeconds(float seconds) {
    return FixedPoint(seconds, 256.0, 0, 65535);
}

// The effect that writes its own time.
constexpr int32_t kHudEffectScanOut = 2;

}  // namespace

void WriteTextCut(const enginefuncs_t& engine, const char* text, std::size_t limit) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    if (length <= limit) {
        engine.pfnWriteString(text);
        return;
    }
    const Text cut = TruncateUtf8(text, length, limit);
    engine.pfnWriteString(cut.c_str());
}

void WriteHudText(const enginefuncs_t& engine, edict_t* receiver, const HudTextParams& params, const char* text) {
    // The fields carry no names, so their order and widths up to pfnMessageEnd are the format
    // itself.
    engine.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, receiver);
    engine.pfnWriteByte(TE_TEXTMESSAGE);
    engine.pfnWriteByte(params.channel);
    engine.pfnWriteShort(HudPosition(params.x));
    engine.pfnWriteShort(HudPosition(params.y));
    engine.pfnWriteByte(params.effect);
    engine.pfnWriteByte(params.r1);
    engine.pfnWriteByte(params.g1);
    engine.pfnWriteByte(params.b1);
    engine.pfnWriteByte(params.a1);
    engine.pfnWriteByte(params.r2);
    engine.pfnWriteByte(params.g2);
    engine.pfnWriteByte(params.b2);
    engine.pfnWriteByte(params.a2);
    engine.pfnWriteShort(HudSeconds(params.fade_in_time));
    engine.pfnWriteShort(HudSeconds(params.fade_out_time));
    engine.pfnWriteShort(HudSeconds(params.hold_time));
    // Written for this effect only; with any other, the two extra bytes would be read as the start
    // of the text.
    if (params.effect == kHudEffectScanOut) {
        engine.pfnWriteShort(HudSeconds(params.fx_time));
    }
    WriteTextCut(engine, text, kHudTextLimit);
    engine.pfnMessageEnd();
}
