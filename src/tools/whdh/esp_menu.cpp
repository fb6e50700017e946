#include "tools/whdh/esp_menu.h"

#include "hooks/server_hooks.h"
#include "services/client_messages.h"
#include "services/localization.h"

namespace esp {

namespace {

using PreThinkChain = ReGameDllCBasePlayer_PreThinkPoint::ChainType;
using ClientConnectedChain = ReHldsClientConnectedPoint::ChainType;

EspMenu* Of(void* user_data) {
    return static_cast<EspMenu*>(user_data);
}

// A client arriving while the tool is on sees his opponents' markers and lines.
void OnClientConnected(void* user_data, ClientConnectedChain* chain, IGameClient* client) {
    call_next(chain, client);
    if (client == nullptr) {
        return;
    }
    const int index = client->GetId() + 1;
    if (index >= 1 && index <= kMaxPlayers) {
        Of(user_data)->settings(index) = {OPPONENTS, 1, 1, 0};
    }
}

void OnPreThink(void* user_data, PreThinkChain* chain, CBasePlayer* player) {
    call_next(chain, player);
    if ((sdk::field<CBasePlayer::m_afButtonPressed>(player) & IN_RELOAD) != 0) {
        Of(user_data)->reload_pressed(EdictOf(player));
    }
}

}  // namespace

EspMenu::EspMenu(EspResources& resources) : language_(CreateLanguageDictionary("whdh.txt")), resources_(resources) {
    hooks_.add(hook_regamedll_CBasePlayer_PreThink(&OnPreThink, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
    hooks_.add(hook_rehlds_ClientConnected(&OnClientConnected, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

const char* EspMenu::text(const char* key, edict_t* player) const {
    return TranslateFor(language_, key, player).c_str();
}

void EspMenu::reload_pressed(edict_t* player) {
    if (player == nullptr || IsAlive(player)) {
        return;
    }
    const int index = IndexOfEdict(player);
    if (index < 1 || index > MaxClients() || !HasEspAccess(index)) {
        return;
    }
    if (!resources_.ready()) {
        SendCenterText(player, text("NOT_READY", player));
    }
}

}  // namespace esp
