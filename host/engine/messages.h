// Decoders of the messages the module sends, as a client received them: a chat line (SayText
// with its colour byte and one text), a centre text (TextMsg to the centre) and a HUD text (the
// TE_TEXTMESSAGE temporary entity with all its parameters, as written on the wire).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/engine/engine.h"
#include "sdk/hlsdk/types.h"

namespace host {

struct ChatText {
    int color_index = 0;  // the byte before the text: a player index or a colour index
    std::string text;
};

struct HudText {
    int dest = 0;
    int channel = 0;
    int x = 0, y = 0;  // fractions of the screen times 8192
    int effect = 0;
    int r1 = 0, g1 = 0, b1 = 0, a1 = 0;
    int r2 = 0, g2 = 0, b2 = 0, a2 = 0;
    int fade_in = 0, fade_out = 0, hold = 0;  // seconds times 256
    std::optional<int> fx_time;               // only with effect 2
    std::string text;
};

// Only a message of exactly one byte and one string is a chat line the module sent.
inline std::optional<ChatText> decode_chat_text(const ReceivedMessage& message) {
    if (message.name != "SayText" || message.args.size() != 2 || message.args[0].kind != MessageArg::Kind::Byte ||
        message.args[1].kind != MessageArg::Kind::String) {
        return std::nullopt;
    }
    return ChatText{message.args[0].i, message.args[1].s};
}

inline std::optional<std::string> decode_center_text(const ReceivedMessage& message) {
    if (message.name != "TextMsg" || message.args.size() != 2 || message.args[0].kind != MessageArg::Kind::Byte ||
        message.args[0].i != HUD_PRINTCENTER || message.args[1].kind != MessageArg::Kind::String) {
        return std::nullopt;
    }
    return message.args[1].s;
}

inline std::optional<HudText> decode_hud_text(const ReceivedMessage& message) {
    using Kind = MessageArg::Kind;
    const std::vector<MessageArg>& a = message.args;
    if (message.type != SVC_TEMPENTITY || a.empty() || a[0].kind != Kind::Byte || a[0].i != TE_TEXTMESSAGE) {
        return std::nullopt;
    }
    // byte channel, short x, short y, byte effect, 8 colour bytes, 3 shorts, [short], string
    const Kind layout[] = {Kind::Byte, Kind::Byte,  Kind::Short, Kind::Short, Kind::Byte, Kind::Byte,
                           Kind::Byte, Kind::Byte,  Kind::Byte,  Kind::Byte,  Kind::Byte, Kind::Byte,
                           Kind::Byte, Kind::Short, Kind::Short, Kind::Short};
    const std::size_t fixed = std::size(layout);
    if (a.size() < fixed + 1) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < fixed; ++i) {
        if (a[i].kind != layout[i]) {
            return std::nullopt;
        }
    }
    HudText hud;
    hud.dest = message.dest;
    hud.channel = a[1].i;
    hud.x = a[2].i;
    hud.y = a[3].i;
    hud.effect = a[4].i;
    hud.r1 = a[5].i, hud.g1 = a[6].i, hud.b1 = a[7].i, hud.a1 = a[8].i;
    hud.r2 = a[9].i, hud.g2 = a[10].i, hud.b2 = a[11].i, hud.a2 = a[12].i;
    // The times are unsigned on the wire.
    hud.fade_in = a[13].i & 0xffff, hud.fade_out = a[14].i & 0xffff, hud.hold = a[15].i & 0xffff;
    std::size_t next = fixed;
    if (hud.effect == 2) {
        if (a[next].kind != Kind::Short) {
            return std::nullopt;
        }
        hud.fx_time = a[next++].i & 0xffff;
    }
    if (next + 1 != a.size() || a[next].kind != Kind::String) {
        return std::nullopt;
    }
    hud.text = a[next].s;
    return hud;
}

// Every HUD text among the messages, in order.
inline std::vector<HudText> hud_texts(const std::vector<ReceivedMessage>& messages) {
    std::vector<HudText> texts;
    for (const ReceivedMessage& message : messages) {
        if (std::optional<HudText> hud = decode_hud_text(message)) {
            texts.push_back(*hud);
        }
    }
    return texts;
}

}  // namespace host
