#include "services/client_messages.h"

#include <cmath>
#include <cstring>

#include "bindings/server_state.h"

namespace {

// Slot per message; learned on first use and kept for the life of the library.
int MessageIdCache[3] = {0, 0, 0};
const char* const kMessageNames[3] = {"SayText", "TextMsg", "ShowMenu"};

constexpr int kCenterDestination = 4;

// Only an over-long text is copied to be cut.
void WriteLimitedString(const char* text, std::size_t limit) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    if (length <= limit) {
        EngineFunctions.pfnWriteString(text);
        return;
    }
    const Text cut = TruncateUtf8(text, length, limit);
    EngineFunctions.pfnWriteString(cut.c_str());
}

bool CanWrite() {
    return EngineFunctions.pfnMessageBegin != nullptr && EngineFunctions.pfnMessageEnd != nullptr &&
           EngineFunctions.pfnWriteByte != nullptr && EngineFunctions.pfnWriteShort != nullptr &&
           EngineFunctions.pfnWriteString != nullptr;
}

void SendUserMessageText(UserMessage message, edict_t* receiver, int first_byte, const char* text, std::size_t limit) {
    const int id = MessageId(message);
    if (id == 0 || !CanWrite()) {
        return;
    }
    EngineFunctions.pfnMessageBegin(receiver != nullptr ? MSG_ONE : MSG_ALL, id, nullptr, receiver);
    EngineFunctions.pfnWriteByte(first_byte);
    WriteLimitedString(text, limit);
    EngineFunctions.pfnMessageEnd();
}

// value x scale, truncated toward zero and held within low..high (a NaN gives 0).
int FixedPoint(float value, double scale, int low, int high) {
    const double scaled = std::trunc(static_cast<double>(value) * scale);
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

int HudPosition(float fraction) {
    return FixedPoint(fraction, 8192.0, -32768, 32767);
}

int HudSeconds(float seconds) {
    return FixedPoint(seconds, 256.0, 0, 65535);
}

}  // namespace

int MessageId(UserMessage message) {
    const auto slot = static_cast<std::size_t>(message);
    if (MessageIdCache[slot] == 0 && MetaUtil != nullptr && MetaUtil->pfnGetUserMsgID != nullptr) {
        MessageIdCache[slot] = MetaUtil->pfnGetUserMsgID(PluginId, kMessageNames[slot], nullptr);
    }
    return MessageIdCache[slot];
}

void SendChatText(edict_t* receiver, int player_index, const char* text, int color_index) {
    SendUserMessageText(UserMessage::SayText, receiver, color_index != 0 ? color_index : player_index, text,
                        kChatTextLimit);
}

void SendCenterText(edict_t* receiver, const char* text) {
    SendUserMessageText(UserMessage::TextMsg, receiver, kCenterDestination, text, kCenterTextLimit);
}

void SendHudText(edict_t* receiver, const HudTextParams& params, const char* text) {
    if (!CanWrite()) {
        return;
    }
    if (receiver != nullptr) {
        EngineFunctions.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, receiver);
    } else {
        EngineFunctions.pfnMessageBegin(MSG_BROADCAST, SVC_TEMPENTITY, nullptr, nullptr);
    }
    EngineFunctions.pfnWriteByte(TE_TEXTMESSAGE);
    EngineFunctions.pfnWriteByte(params.channel);
    EngineFunctions.pfnWriteShort(HudPosition(params.x));
    EngineFunctions.pfnWriteShort(HudPosition(params.y));
    EngineFunctions.pfnWriteByte(params.effect);
    EngineFunctions.pfnWriteByte(params.r1);
    EngineFunctions.pfnWriteByte(params.g1);
    EngineFunctions.pfnWriteByte(params.b1);
    EngineFunctions.pfnWriteByte(params.a1);
    EngineFunctions.pfnWriteByte(params.r2);
    EngineFunctions.pfnWriteByte(params.g2);
    EngineFunctions.pfnWriteByte(params.b2);
    EngineFunctions.pfnWriteByte(params.a2);
    EngineFunctions.pfnWriteShort(HudSeconds(params.fade_in_time));
    EngineFunctions.pfnWriteShort(HudSeconds(params.fade_out_time));
    EngineFunctions.pfnWriteShort(HudSeconds(params.hold_time));
    if (params.effect == 2) {
        EngineFunctions.pfnWriteShort(HudSeconds(params.fx_time));
    }
    WriteLimitedString(text, kHudTextLimit);
    EngineFunctions.pfnMessageEnd();
}
