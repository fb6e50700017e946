// What the fuzz targets that drive the loaded module share: one substitute server per process
// (made at the first input, kept for the process's life: the module's coverage counters must stay
// mapped), and a comparable form of what a client received.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/server.h"

namespace fuzz {

// The process keeps its servers (and the module) to its end; their server roots go at exit.
inline void RemoveRootAtExit(const host::Server& server) {
    static std::vector<std::string> roots;
    if (roots.empty()) {
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& root : roots)
                std::filesystem::remove_all(root, ignored);
        });
    }
    roots.push_back(server.root());
}

// One received message as text, floats by their bits (a NaN equals itself).
inline std::string Describe(const host::ReceivedMessage& m) {
    std::string out = m.name + " " + std::to_string(m.dest);
    if (m.has_origin) {
        for (float v : m.origin) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            out += " o" + std::to_string(bits);
        }
    }
    for (const host::MessageArg& arg : m.args) {
        out += " " + std::to_string(static_cast<int>(arg.kind)) + ":";
        if (arg.kind == host::MessageArg::Kind::String) {
            out += "\"" + arg.s + "\"";
        } else if (arg.kind == host::MessageArg::Kind::Angle || arg.kind == host::MessageArg::Kind::Coord) {
            uint32_t bits = 0;
            std::memcpy(&bits, &arg.f, sizeof bits);
            out += std::to_string(bits);
        } else {
            out += std::to_string(arg.i);
        }
    }
    return out;
}

inline std::vector<std::string> Received(host::Server& server, host::Player player) {
    std::vector<std::string> lines;
    for (const host::ReceivedMessage& m : server.received(player))
        lines.push_back(Describe(m));
    server.clear_received(player);
    return lines;
}

// A C string of at most max bytes from the input (no zero byte: the game writes C strings).
inline std::string Word(FuzzedDataProvider& input, std::size_t max) {
    std::string text = input.ConsumeRandomLengthString(max);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A client's full updates reduced to what his player list reads (after the last new map's server
// info, the last update of each player), so that a long run does not grow without bound.
inline void CompactUpdates(host::Server& server, host::Player player) {
    host::Client* client = server.engine().client(player.index);
    if (client == nullptr) return;
    std::vector<host::ClientUpdate>& updates = client->channel.updates;
    std::vector<host::ClientUpdate> kept;
    std::size_t start = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (updates[i].described == 0) start = i;
    }
    if (start < updates.size() && updates[start].described == 0) kept.push_back(updates[start]);
    for (std::size_t i = start; i < updates.size(); ++i) {
        if (updates[i].described == 0) continue;
        bool later = false;
        for (std::size_t j = i + 1; j < updates.size(); ++j)
            later = later || updates[j].described == updates[i].described;
        if (!later) kept.push_back(updates[i]);
    }
    updates = std::move(kept);
}

// Forgets what the server recorded for the input just played: the host keeps every log and
// console line and everything each client received, and millions of inputs must not add up.
inline void Forget(host::Server& server) {
    const_cast<std::vector<host::LogLine>&>(server.log()).clear();
    const_cast<std::vector<std::string>&>(server.console_output()).clear();
    for (host::Client& client : server.engine().clients()) {
        client.received.clear();
        client.printed.clear();
        client.commands.clear();
    }
    for (host::Player player : server.players())
        CompactUpdates(server, player);
}

}  // namespace fuzz
