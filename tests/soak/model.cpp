// What the model knows and learns: the module's settings read back from the server, and the
// game's messages as a plug-in after the module sees them.
#include <string>

#include "host/engine/messages.h"
#include "soak/soak.h"

namespace soak {

// A switch is on while its text (trimmed as it is stored) is not empty and does not begin with 0.
bool Soak::tool_on(const char* tool) const {
    const std::string value = text((std::string(tool) + "_enable").c_str());
    return !value.empty() && value[0] != '0';
}

bool Soak::set(const char* name) const {
    const cvar_t* variable = server_.cvar(name);
    return variable != nullptr && variable->value != 0.0f;
}

// The module's reading of its access letters: each byte picks a flag (a = bit 0).
unsigned Soak::access_mask(const std::string& letters) {
    unsigned mask = 0;
    for (char c : letters)
        mask |= 1u << ((static_cast<unsigned char>(c) - static_cast<unsigned>('a')) & 31u);
    return mask;
}

bool Soak::ispec_access(Player player) {
    const unsigned mask = access_mask(text("ispec_access"));
    return (mask & ~static_cast<unsigned>(server_.flags(player))) == 0;
}

bool Soak::spectating(Player player) const {
    const Team team = server_.team(player);
    return team == Team::Unassigned || team == Team::Spectator;
}

bool Soak::human(Player player) {
    const host::Client* c = server_.engine().client(player.index);
    return c != nullptr && c->connected && !c->fake;
}

bool Soak::hide_worthy(Player player) {
    return tool_on("ispec") && in_game(player) && ispec_access(player) && spectating(player);
}

bool Soak::allowed(Player viewer, Player player) {
    return viewer == player || (!set("ispec_hide_from_admins") && ispec_access(viewer));
}

// Hidden from this viewer, as far as the model can tell; none when it cannot.
std::optional<bool> Soak::expect_hidden(Player viewer, Player player) {
    if (!hide_worthy(player) || allowed(viewer, player)) return false;
    const Wish wish = wishes_[static_cast<std::size_t>(player.index)];
    if (wish == Wish::Unknown) return std::nullopt;
    return wish == Wish::Hide;
}

void Soak::OnConnected(IVoidHookChain<IGameClient*>* chain, IGameClient* client) {
    chain->callNext(client);
    if (g_soak != nullptr && client != nullptr) g_soak->on_first_connection(client->GetId() + 1);
}

void Soak::on_first_connection(int index) {
    wishes_[static_cast<std::size_t>(index)] = set("ispec_auto") ? Wish::Hide : Wish::Show;
    ++connection_[static_cast<std::size_t>(index)];
}

// The game registers its messages at the first map, before the plug-ins start.
void Soak::plugin_init(host::Amxx& amxx) {
    team_info_ = server_.engine().user_message("TeamInfo")->id;
    for (int i = 0; i < kBlockedTypes; ++i)
        block_ids_[i] = server_.engine().user_message(kBlockable[i])->id;
    for (int i = 0; i < kBlockedTypes; ++i) {
        block_now_[i] = block_wanted_[i];
        if (block_wanted_[i] != BLOCK_NOT) amxx.set_msg_block(block_ids_[i], block_wanted_[i]);
    }
    amxx.register_message(team_info_, [this](host::ReceivedMessage&) { return hook_blocks_; });
}

// The game's own messages as the plug-in after the module sees them: a message begun while
// another is open is the module's re-send of that one.
void Soak::observe_game_messages() {
    host::Metamod& mm = server_.metamod();
    mm.set_other_hook<&enginefuncs_t::pfnMessageBegin>(false, [this](int dest, int type, const float*, edict_t* e) {
        if (depth_++ != 0) return;
        // AMX Mod X's block of one message.
        blocked_ = false;
        for (int i = 0; i < kBlockedTypes; ++i) {
            if (type != block_ids_[i] || block_now_[i] == BLOCK_NOT) continue;
            blocked_ = true;
            if (block_now_[i] == BLOCK_ONCE) block_now_[i] = BLOCK_NOT;
        }
        capturing_ = type == team_info_;
        sent_ = {};
        dest_ = dest;
        receiver_ = e != nullptr ? server_.engine().index_of(e) : 0;
    });
    mm.set_other_hook<&enginefuncs_t::pfnWriteByte>(false, [this](int value) {
        if (depth_ == 1 && capturing_) sent_.index = value;
    });
    mm.set_other_hook<&enginefuncs_t::pfnWriteString>(false, [this](const char* value) {
        if (depth_ == 1 && capturing_) sent_.team = value != nullptr ? value : "";
    });
    mm.set_other_hook<&enginefuncs_t::pfnMessageEnd>(true, [this]() {
        if (depth_ == 1 && capturing_) game_team_info();
        if (depth_ > 0) --depth_;
    });
}

void Soak::game_team_info() {
    capturing_ = false;
    if (tool_on("ispec") && set("ispec_auto") && sent_.index >= 1 && sent_.index <= kSlots - 1) {
        const char first = sent_.team.empty() ? '\0' : sent_.team[0];
        wishes_[static_cast<std::size_t>(sent_.index)] = first == 'S' || first == 'U' ? Wish::Hide : Wish::Show;
    }
    if (blocked_ || hook_blocks_) return;
    for (Player p : server_.players()) {
        if (!human(p)) continue;
        // The engine loses what is sent to a client not yet in the game.
        const host::Client* client = server_.engine().client(p.index);
        if (!client->active && !client->spawned) continue;
        if ((dest_ == MSG_ONE || dest_ == MSG_ONE_UNRELIABLE) && p.index != receiver_) continue;
        expected_team_info_[static_cast<std::size_t>(p.index)].push_back(sent_);
    }
}

}  // namespace soak
