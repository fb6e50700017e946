#include "tools/whdh/esp_menu.h"

#include "hooks/server_hooks.h"

namespace esp {

namespace {

using ClientConnectedChain = ReHldsClientConnectedPoint::ChainType;

// A client arriving while the tool is on sees his opponents' markers and lines.
void OnClientConnected(void* user_data, ClientConnectedChain* chain, IGameClient* client) {
    call_next(chain, client);
    if (client == nullptr) {
        return;
    }
    const int index = client->GetId() + 1;
    if (index >= 1 && index <= kMaxPlayers) {
        static_cast<EspMenu*>(user_data)->settings(index) = {OPPONENTS, 1, 1, 0};
    }
}

}  // namespace

EspMenu::EspMenu(EspResources& resources) : resources_(resources) {
    hooks_.add(hook_rehlds_ClientConnected(&OnClientConnected, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

}  // namespace esp
