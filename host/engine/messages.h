// Decoders of the messages the module sends, as a client received them: a chat line (SayText
// with its colour byte and one text), a centre text (TextMsg to the centre), a HUD text (the
// TE_TEXTMESSAGE temporary entity with all its parameters, as written on the wire) and the beams
// (TE_BEAMPOINTS, TE_BEAMENTPOINT).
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

// A beam temporary entity.
struct Beam {
    int dest = 0;
    int type = 0;
    int start_entity = 0;  // TE_BEAMENTPOINT: the entity the beam starts from
    Vector start{};        // TE_BEAMPOINTS: the start point
    Vector end{};
    int sprite = 0, start_frame = 0, frame_rate = 0;
    int life = 0;   // tenths of a second
    int width = 0;  // tenths of a unit
    int noise = 0, r = 0, g = 0, b = 0, brightness = 0, scroll = 0;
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

// byte type, the start (3 coordinates, or a short entity), 3 end coordinates, short sprite, 10 bytes
inline std::optional<Beam> decode_beam(const ReceivedMessage& message) {
    using Kind = MessageArg::Kind;
    const std::vector<MessageArg>& a = message.args;
    if (message.type != SVC_TEMPENTITY || a.empty() || a[0].kind != Kind::Byte ||
        (a[0].i != TE_BEAMPOINTS && a[0].i != TE_BEAMENTPOINT)) {
        return std::nullopt;
    }
    // Points: 3 coordinates for TE_BEAMPOINTS, an entity for TE_BEAMENTPOINT; then the end point.
    const bool points = a[0].i == TE_BEAMPOINTS;
    const std::size_t start = points ? 3 : 1;
    if (a.size() != 1 + start + 3 + 1 + 10) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < a.size(); ++i) {
        Kind wanted = Kind::Byte;
        if (i <= start) {
            wanted = points ? Kind::Coord : Kind::Short;
        } else if (i <= start + 3) {
            wanted = Kind::Coord;
        } else if (i == start + 4) {
            wanted = Kind::Short;
        }
        if (a[i].kind != wanted) {
            return std::nullopt;
        }
    }
    Beam beam;
    beam.dest = message.dest;
    beam.type = a[0].i;
    std::size_t i = 1;
    if (beam.type == TE_BEAMPOINTS) {
        beam.start = Vector{a[1].f, a[2].f, a[3].f};
        i = 4;
    } else {
        beam.start_entity = a[1].i;
        i = 2;
    }
    beam.end = Vector{a[i].f, a[i + 1].f, a[i + 2].f};
    i += 3;
    beam.sprite = a[i++].i;
    for (int* field : {&beam.start_frame, &beam.frame_rate, &beam.life, &beam.width, &beam.noise, &beam.r, &beam.g,
                       &beam.b, &beam.brightness, &beam.scroll}) {
        *field = a[i++].i;
    }
    return beam;
}

// Every beam among the messages, in order.
inline std::vector<Beam> beams(const std::vector<ReceivedMessage>& messages) {
    std::vector<Beam> list;
    for (const ReceivedMessage& message : messages) {
        if (std::optional<Beam> beam = decode_beam(message)) {
            list.push_back(*beam);
        }
    }
    return list;
}

}  // namespace host
