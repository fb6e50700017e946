// The checks after every step, and the heap's level at every map start.
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "host/engine/messages.h"
#include "soak/soak.h"

namespace soak {

void Soak::check() {
    check_team_info();
    check_chat_reply();
    check_hiding();
    check_registrations();
}

void Soak::check_team_info() {
    const int msg = team_info_;
    for (Player p : server_.players()) {
        if (!human(p)) continue;
        std::vector<std::string> got, want;
        for (const host::ReceivedMessage& m : server_.received(p)) {
            if (m.type != msg) continue;
            got.push_back(m.args.size() == 2 ? std::to_string(m.args[0].i) + " " + m.args[1].s : "<malformed>");
        }
        for (const TeamInfoSent& sent : expected_team_info_[static_cast<std::size_t>(p.index)])
            want.push_back(std::to_string(sent.index) + " " + sent.team);
        if (got != want) {
            std::string detail = "TeamInfo to " + who(p) + ": received";
            for (const auto& line : got)
                detail += " [" + line + "]";
            detail += ", the game sent";
            for (const auto& line : want)
                detail += " [" + line + "]";
            detail += " (the plug-in's TeamInfo block " + std::to_string(block_now_[0]) + ", wanted " +
                      std::to_string(block_wanted_[0]) + ", its hook " + (hook_blocks_ ? "blocks" : "passes") +
                      ", AMX Mod X's setting " + std::to_string(server_.amxx().block_state(team_info_)) + ", ispec " +
                      (tool_on("ispec") ? "on" : "off") + ")";
            fail(detail);
            return;
        }
    }
}

void Soak::check_chat_reply() {
    if (!said_.speaker || !said_.command || !human(said_.speaker)) return;
    int replies = 0;
    ++commands_checked_;
    for (const host::ReceivedMessage& m : server_.received(said_.speaker))
        if (host::decode_chat_text(m)) ++replies;
    if (replies != 1) fail("the chat command's reply came " + std::to_string(replies) + " times");
    for (Player p : server_.players()) {
        if (p == said_.speaker || !human(p)) continue;
        for (const host::ChatLine& line : server_.chat_lines(p))
            if (line.sender == said_.speaker.index && line.text == said_.text + "\n")
                fail("the chat command reached " + who(p));
    }
}

// Whether the viewer's player list has the player: a name in the last full update he received
// for him since the last new map's server info (as Server::player_list reads it), read from
// the new updates only, since a long game gives a client many thousands.
bool Soak::lists(Player viewer, Player player) {
    host::Client* c = server_.engine().client(viewer.index);
    Listing& listing = listings_[static_cast<std::size_t>(viewer.index)];
    const std::vector<host::ClientUpdate>& updates = c->channel.updates;
    if (listing.connection != connection_[static_cast<std::size_t>(viewer.index)] || updates.size() < listing.read) {
        listing = Listing{connection_[static_cast<std::size_t>(viewer.index)]};
    }
    for (; listing.read < updates.size(); ++listing.read) {
        const host::ClientUpdate& update = updates[listing.read];
        if (update.described == 0) {
            listing.named.fill(false);
            continue;
        }
        if (update.described < 0 || update.described >= kSlots) continue;
        const char* name = host::Engine::info_value(update.info.c_str(), "name");
        listing.named[static_cast<std::size_t>(update.described)] = name != nullptr && name[0] != '\0';
    }
    return listing.named[static_cast<std::size_t>(player.index)];
}

// Stays hidden: whoever was hidden from a viewer at the last exact check and still should be
// is missing from that viewer's list. Every few steps (and after every map start) an exact
// check sends everybody's information again and compares every list with the rule.
void Soak::check_hiding() {
    for (auto it = verified_.begin(); it != verified_.end();) {
        const Player viewer{it->viewer}, player{it->player};
        const bool same = it->epoch == ispec_epoch_ &&
                          it->viewer_connection == connection_[static_cast<std::size_t>(viewer.index)] &&
                          it->player_connection == connection_[static_cast<std::size_t>(player.index)] &&
                          human(viewer) && in_game(player) && expect_hidden(viewer, player) == true;
        if (!same) {
            it = verified_.erase(it);
            continue;
        }
        if (lists(viewer, player)) {
            fail(who(player) + " hidden from " + who(viewer) + " at the last check appears in his list");
            return;
        }
        ++it;
    }
    if (step_ % 8 != 0 && action_.rfind("map ", 0) != 0) return;
    ++exact_checks_;
    verified_.clear();
    const std::vector<Player> players = server_.players();
    for (Player p : players)
        if (in_game(p)) server_.update_user_info(p);
    for (Player viewer : players) {
        if (!human(viewer)) continue;
        for (Player p : players) {
            if (!in_game(p)) continue;
            const std::optional<bool> hidden = expect_hidden(viewer, p);
            if (!hidden) continue;
            const bool listed = lists(viewer, p);
            if (listed == *hidden) {
                fail(who(p) + (*hidden ? " should be hidden from " : " should be seen by ") + who(viewer) +
                     " (ispec_access \"" + printable(text("ispec_access")) + "\", hide from admins " +
                     text("ispec_hide_from_admins") + ")");
                return;
            }
            if (*hidden)
                verified_.push_back({viewer.index, p.index, ispec_epoch_,
                                     connection_[static_cast<std::size_t>(viewer.index)],
                                     connection_[static_cast<std::size_t>(p.index)]});
        }
    }
}

void Soak::check_registrations() {
    for (const char* tool : kTools)
        if (tool_on(tool)) return;
    support::Registrations now = support::registrations(server_);
    support::Registrations expected = baseline_;
    expected.blocks = now.blocks;
    for (int i = 0; i < kBlockedTypes; ++i) {
        const int at = block_ids_[i];
        if (now.blocks[static_cast<std::size_t>(at)] != block_now_[i])
            fail(std::string("with every tool off AMX Mod X blocks ") + kBlockable[i] + " with " +
                 std::to_string(now.blocks[static_cast<std::size_t>(at)]) + ", the plug-in set " +
                 std::to_string(block_now_[i]));
    }
    if (now != expected) {
        std::string switches;
        for (const char* tool : kTools) {
            const cvar_t* variable = server_.cvar(std::string(tool) + "_enable");
            switches += std::string(" ") + tool + "_enable \"" + printable(variable->string) + "\" (" +
                        std::to_string(variable->value) + ")";
        }
        fail("with every tool off (" + switches + ") the module is still registered:\n" +
             support::difference(expected, now));
    }
}

std::size_t Soak::record_bytes() {
    std::size_t bytes = support::server_record_bytes(server_);
    for (const host::Client& c : server_.engine().clients()) {
        bytes += support::array_bytes(c.channel.updates);
        for (const host::ClientUpdate& update : c.channel.updates)
            bytes += support::text_bytes(update.info);
        bytes += support::array_bytes(c.received);
        for (const host::ReceivedMessage& m : c.received) {
            bytes += support::text_bytes(m.name) + support::array_bytes(m.args);
            for (const host::MessageArg& arg : m.args)
                bytes += support::text_bytes(arg.s);
        }
        bytes += support::array_bytes(c.packet.entities);
        bytes += support::array_bytes(c.printed) + support::array_bytes(c.commands);
        for (const std::string& line : c.printed)
            bytes += support::text_bytes(line);
        for (const std::string& line : c.commands)
            bytes += support::text_bytes(line);
    }
    for (int i = 1; i < kSlots; ++i) {
        const host::PlayerView& view = server_.game().view(i);
        bytes += support::array_bytes(view.camera_restrictions) + support::array_bytes(view.team_choices);
    }
    bytes += support::array_bytes(server_.amxx().notices());
    for (const std::string& line : server_.amxx().notices())
        bytes += support::text_bytes(line);
    bytes += support::array_bytes(server_.amxx().menu_choices());
    return bytes;
}

// The full updates a client received, down to what his player list is built from (the last
// one for each player since the last new map's server info), so the record stays small.
void Soak::forget_old_updates() {
    for (host::Client& c : server_.engine().clients()) {
        std::vector<host::ClientUpdate>& updates = c.channel.updates;
        std::size_t from = 0;
        for (std::size_t i = 0; i < updates.size(); ++i)
            if (updates[i].described == 0) from = i;
        std::vector<host::ClientUpdate> kept;
        for (std::size_t i = from; i < updates.size(); ++i) {
            bool later = false;
            for (std::size_t j = i + 1; j < updates.size() && !later && updates[i].described != 0; ++j)
                later = updates[j].described == updates[i].described;
            if (!later) kept.push_back(updates[i]);
        }
        updates = kept;
    }
    for (Listing& listing : listings_)
        listing = Listing{-1};
}

// At a map start the module holds what the new map needs and nothing of the old one. The
// players' objects differ with the number of players, so the reading is taken with the same
// players as before: the map's first frame, before anyone acts.
void Soak::check_heap() {
    forget_old_updates();
    if (!support::heap_readable()) return;  // the memory checker running us checks for leaks itself
    const long long level = static_cast<long long>(support::heap_in_use()) - static_cast<long long>(record_bytes());
    const int players = static_cast<int>(server_.players().size());
    auto& reference = heap_reference_[static_cast<std::size_t>(players)];
    // The first maps warm the server's tables up (names, strings, precaches).
    if (maps_ <= kWarmUpMaps || !reference) {
        if (maps_ > kWarmUpMaps) reference = level;
        return;
    }
    const long long excess = level - *reference;
    if (excess > worst_heap_excess_) worst_heap_excess_ = excess;
    if (excess > kHeapSlack)
        fail("at the map start the heap is " + std::to_string(excess) + " bytes above its level with " +
             std::to_string(players) + " players");
}

}  // namespace soak
