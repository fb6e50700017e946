#include "tools/ispec/ispec.h"

#include <cstring>

#include "bindings/server_apis.h"
#include "bindings/server_state.h"
#include "hooks/metamod_hooks.h"
#include "hooks/server_hooks.h"
#include "hooks/user_message_hooks.h"
#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/game_constants.h"
#include "services/client_commands.h"
#include "services/client_messages.h"
#include "services/localization.h"
#include "services/player_access.h"
#include "services/players.h"
#include "services/tool_setup.h"
#include "support/whitespace.h"

namespace {

cvar_t* ispec_enable = nullptr;
cvar_t* ispec_access = nullptr;
cvar_t* ispec_command = nullptr;
cvar_t* ispec_auto = nullptr;
cvar_t* ispec_lock_say = nullptr;
cvar_t* ispec_hide_from_admins = nullptr;

bool IsSet(const cvar_t* variable) {
    return variable != nullptr && variable->value != 0.0f;
}

// The letters of ispec_access as parsed at its every change (the text is stored as given).
AccessMask IspecAccessMask = 0;

void OnIspecAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    IspecAccessMask = ParseLetterFlags(proposed.c_str());
}

AccessMask IspecAccess() {
    return IspecAccessMask;
}

// The client of player i, or null outside the server's slots (GetClient ends the server there).
IGameClient* ClientOf(int index) {
    if (!IsPlayerIndex(index) || ServerApis.rehlds_server_static == nullptr) {
        return nullptr;
    }
    return ServerApis.rehlds_server_static->GetClient(index - 1);
}

// Connected, with a valid entity.
edict_t* PlayingEntity(IGameClient* client) {
    if (client == nullptr || !client->IsConnected()) {
        return nullptr;
    }
    edict_t* entity = client->GetEdict();
    return IsValidEdict(entity) ? entity : nullptr;
}

// Whether the game's chat sends a line for this argument text (all of it, as the game reads it):
// it trims the blanks, takes off a leading quote with the last byte, and drops control bytes and
// blanks. A byte it might still drop counts as text, so doubt locks.
bool GameSendsLine(const char* arguments) {
    if (arguments == nullptr) {
        return false;
    }
    const char* begin = arguments;
    const char* end = begin + std::strlen(arguments);
    TrimWhitespace(begin, end);
    if (begin < end && *begin == '"') {
        ++begin;
        if (begin < end) {
            --end;
        }
    }
    for (const char* c = begin; c < end; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x20 && !IsWhitespace(*c)) {
            return true;
        }
    }
    return false;
}

// Told of every change the notices announce; kept for the life of the library.
HiddenChangedListener HiddenListener = nullptr;

using ConnectedChain = ReHldsClientConnectedPoint::ChainType;
using FullUpdateChain = ReHldsSV_WriteFullClientUpdatePoint::ChainType;
using ClientCommandChain = DllClientCommandPoint::ChainType;
using StartFrameChain = DllStartFramePoint::ChainType;

// In the game: the engine delivers what is sent to him (not while he is still being put in it).
bool InTheGame(IGameClient* client) {
    return client != nullptr && client->IsConnected() && (client->IsActive() || client->IsSpawned());
}

class InvisibleSpectator {
public:
    InvisibleSpectator() : dictionary_(CreateLanguageDictionary("invisible_spectator.txt")) {
        const bool wanted = IsSet(ispec_auto);
        for (int i = 0; i <= kMaxPlayers; ++i) {
            hidden_[i] = false;
            announced_[i] = false;
            wants_hidden_[i] = wanted;
            pending_[i] = nullptr;
        }
        constexpr int32_t kPriority = HC_PRIORITY_DEFAULT;
        hooks_.add(hook_rehlds_ClientConnected(&OnConnected, this, kPriority, HookState::Enabled));
        hooks_.add(hook_user_message("TeamInfo", &OnTeamInfo, this, kPriority, HookState::Enabled));
        hooks_.add(hook_dll_ClientCommand(&OnClientCommand, this, MetaPhase::Pre, kPriority, HookState::Enabled));
        hooks_.add(hook_rehlds_SV_WriteFullClientUpdate(&OnFullUpdate, this, kPriority, HookState::Enabled));
        hooks_.add(hook_player_authorized(&OnAuthorized, this, kPriority, HookState::Enabled));
        // Only while a notice waits for its receiver to be in the game.
        waiting_hooks_.add(hook_dll_StartFrame(&OnStartFrame, this, MetaPhase::Pre, kPriority, HookState::Disabled));
    }
    InvisibleSpectator(const InvisibleSpectator&) = delete;
    InvisibleSpectator& operator=(const InvisibleSpectator&) = delete;

    bool hides(int index) const { return index >= 1 && index <= kMaxPlayers && hidden_[index]; }

    bool hides_from(int index, int viewer) const {
        return hides(index) && !SeesHidden(ClientOf(index), ClientOf(viewer));
    }

private:
    // The wish is looked at before access and entity, so players without it cost nothing more.
    // Losing access or joining a team makes this false while the wish stays on.
    bool should_hide(int index) const {
        if (index < 1 || index > kMaxPlayers || !wants_hidden_[index] || !HasAccess(index, IspecAccess())) {
            return false;
        }
        edict_t* entity = PlayingEntity(ClientOf(index));
        return entity != nullptr && Spectating(entity);
    }

    // A receiver given, connected and with access. His entity is not asked for: a client
    // reconnecting at a map change is written everybody's information before he is in the game.
    static bool AdminReceiver(IGameClient* receiver) {
        return receiver != nullptr && receiver->IsConnected() && HasAccess(IndexOfClient(receiver), IspecAccess());
    }

    // The rule applied to every receiver of a hidden player's information.
    static bool SeesHidden(const IGameClient* client, IGameClient* receiver) {
        return receiver == client || (receiver != nullptr && !IsSet(ispec_hide_from_admins) && AdminReceiver(receiver));
    }

    void notify(edict_t* receiver, int index, const char* key) {
        const int to = IndexOfEdict(receiver);
        // A notice to a client still being put in the game would be lost: it waits for him.
        if (IsPlayerIndex(to) && !InTheGame(ClientOf(to))) {
            pending_[to] = key;
            pending_about_[to] = index;
            waiting_hooks_.enable();
            return;
        }
        SendChatText(receiver, index, TranslateFor(dictionary_, key, receiver).c_str());
    }

    static void OnStartFrame(void* self, StartFrameChain* chain) {
        call_next(chain);
        static_cast<InvisibleSpectator*>(self)->send_pending();
    }

    void send_pending() {
        bool waiting = false;
        for (int i = 1; i <= MaxClients(); ++i) {
            if (pending_[i] == nullptr) {
                continue;
            }
            IGameClient* client = ClientOf(i);
            edict_t* entity = PlayingEntity(client);
            if (entity == nullptr) {
                pending_[i] = nullptr;
            } else if (InTheGame(client)) {
                const char* key = pending_[i];
                pending_[i] = nullptr;
                SendChatText(entity, pending_about_[i], TranslateFor(dictionary_, key, entity).c_str());
            } else {
                waiting = true;
            }
        }
        if (!waiting) {
            waiting_hooks_.disable();
        }
    }

    void refresh_visibility(int index, edict_t* receiver) {
        IGameClient* client = ClientOf(index);
        edict_t* entity = PlayingEntity(client);
        if (entity == nullptr) {
            return;
        }
        edict_t* notice_to = receiver != nullptr ? receiver : entity;
        if (!IsValidEdict(notice_to) || ServerApis.rehlds_funcs == nullptr) {
            return;
        }
        // Writes his information at once, which decides hidden_ on the way.
        ServerApis.rehlds_funcs->SV_UpdateUserInfo(client);
        const bool hidden = hidden_[index];
        notify(notice_to, index, hidden ? "INVIS_ENABLED" : "INVIS_DISABLED");
        if (hidden != announced_[index]) {
            announced_[index] = hidden;
            // Last: the listener runs plug-ins, which may switch the tool off.
            if (HiddenListener != nullptr) {
                HiddenListener(index, hidden);
            }
        }
    }

    static void OnFullUpdate(void* self, FullUpdateChain* chain, IGameClient* client, char* info, size_t size,
                             sizebuf_t* message, IGameClient* receiver) {
        auto* tool = static_cast<InvisibleSpectator*>(self);
        const int index = IndexOfClient(client);
        if (index != 0) {
            // Whoever is not in the game yet goes out as he is, so the next update decides afresh.
            const bool hide = PlayingEntity(client) != nullptr && tool->should_hide(index);
            tool->hidden_[index] = hide;
            if (hide && !SeesHidden(client, receiver)) {
                // A later hook may write into what it is given.
                tool->empty_info_[0] = '\0';
                call_next(chain, client, tool->empty_info_, sizeof tool->empty_info_, message, receiver);
                return;
            }
        }
        call_next(chain, client, info, size, message, receiver);
    }

    static void OnTeamInfo(void* self, int, int, const float*, edict_t*, MessageArgs* values) {
        auto* tool = static_cast<InvisibleSpectator*>(self);
        if (values == nullptr || values->size() != 2 || (*values)[0].tag != MessageValue::Tag::Int ||
            (*values)[1].tag != MessageValue::Tag::String) {
            return;
        }
        const int index = (*values)[0].i;
        if (!IsPlayerIndex(index)) {
            return;
        }
        if (IsSet(ispec_auto)) {
            const char first = (*values)[1].s[0];
            tool->wants_hidden_[index] = first == 'S' || first == 'U';
        }
        if (tool->hidden_[index] != tool->should_hide(index)) {
            tool->refresh_visibility(index, nullptr);
        }
    }

    static void OnClientCommand(void* self, ClientCommandChain* chain, edict_t* entity) {
        // The other hooks run first, so BlockCommand compares against the result they have left.
        call_next(chain, entity);
        static_cast<InvisibleSpectator*>(self)->command(entity);
    }

    void command(edict_t* entity) {
        if (!IsValidEdict(entity)) {
            return;
        }
        const int index = IndexOfEdict(entity);
        if (!IsChatLine() || !IsPlayerIndex(index)) {
            return;
        }
        const bool access = HasAccess(index, IspecAccess());
        if (access && IsChatCommand(ispec_command != nullptr ? ispec_command->string : nullptr)) {
            RaiseMetaResult(MRES_SUPERCEDE);
            if (Spectating(entity)) {
                wants_hidden_[index] = !wants_hidden_[index];
                refresh_visibility(index, entity);
            } else {
                notify(entity, index, "NOT_SPECTATOR");
            }
            return;
        }
        // The lock goes by what the game would send: a blank first argument may hide the text.
        if (hidden_[index] && IsSet(ispec_lock_say) && GameSendsLine(CommandArguments())) {
            RaiseMetaResult(MRES_SUPERCEDE);
            notify(entity, index, "BE_QUIET");
        }
        // Flags change without notice: whoever lost them is shown again here.
        if (hidden_[index] && !access) {
            refresh_visibility(index, entity);
        }
    }

    static void OnConnected(void* self, ConnectedChain* chain, IGameClient* client) {
        call_next(chain, client);
        auto* tool = static_cast<InvisibleSpectator*>(self);
        const int index = IndexOfClient(client);
        if (index != 0) {
            tool->hidden_[index] = false;
            tool->announced_[index] = false;
            tool->wants_hidden_[index] = IsSet(ispec_auto);
            tool->pending_[index] = nullptr;
        }
    }

    static void OnAuthorized(void* self, AuthorizedChain* chain, int index) {
        call_next(chain, index);
        auto* tool = static_cast<InvisibleSpectator*>(self);
        if (!IsPlayerIndex(index)) {
            return;
        }
        // Authorised among the spectators: the automatic rule as if he had just joined them.
        edict_t* entity = PlayingEntity(ClientOf(index));
        if (entity != nullptr && IsSet(ispec_auto) && Spectating(entity)) {
            tool->wants_hidden_[index] = true;
            if (tool->hidden_[index] != tool->should_hide(index)) {
                tool->refresh_visibility(index, nullptr);
            }
        }
        // Authorised after his connection wrote the others to him: he may see the hidden ones now.
        if (IsSet(ispec_hide_from_admins) || !HasAccess(index, IspecAccess()) || ServerApis.rehlds_funcs == nullptr) {
            return;
        }
        for (int other = 1; other <= MaxClients(); ++other) {
            IGameClient* client = ClientOf(other);
            if (other != index && tool->hidden_[other] && PlayingEntity(client) != nullptr) {
                ServerApis.rehlds_funcs->SV_UpdateUserInfo(client);
            }
        }
    }

    LanguageDictionary dictionary_;
    HookSet hooks_;
    bool hidden_[kMaxPlayers + 1];
    bool announced_[kMaxPlayers + 1];  // what the last notice that changed it said
    bool wants_hidden_[kMaxPlayers + 1];
    const char* pending_[kMaxPlayers + 1];  // the notice key waiting for its receiver, or none
    int pending_about_[kMaxPlayers + 1] = {};
    HookSet waiting_hooks_;
    char empty_info_[1] = {'\0'};
};

StaticOwner<InvisibleSpectator> Tool;

// With these defaults the tool is off; once on, it hides spectators with access by itself, locks
// their chat and hides them from other admins too.
constexpr ToolVariable kVariables[] = {
    {"ispec_enable", "0", &ispec_enable},     {"ispec_access", "d", &ispec_access, &OnIspecAccessChanged},
    {"ispec_command", "/is", &ispec_command}, {"ispec_auto", "1", &ispec_auto},
    {"ispec_lock_say", "1", &ispec_lock_say}, {"ispec_hide_from_admins", "1", &ispec_hide_from_admins},
};

}  // namespace

const ToolControls IspecTool = ToolSwitch<InvisibleSpectator, Tool, kVariables>::kControls;

bool IspecHides(int index) {
    return Tool && Tool->hides(index);
}

bool IspecHidesFrom(int index, int viewer) {
    return Tool && Tool->hides_from(index, viewer);
}

void SetIspecHiddenListener(HiddenChangedListener listener) {
    HiddenListener = listener;
}
