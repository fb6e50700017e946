/*
 * Keeps each player's ESP choices and lets an admin who is not alive change them in a key menu. A
 * reload press arriving through think() opens or closes the menu; a chosen key comes back through
 * the menu's callback, changes one entry of settings_ and shows the menu again. The renderer reads
 * the same entries by player index when it draws.
 */
#include "tools/whdh/esp_menu.h"

#include <cstring>

#include "hooks/server_hooks.h"
#include "services/client_messages.h"
#include "services/localization.h"

namespace esp {

namespace {

// Keys 1, 2, 3, 4 and 0.
constexpr uint32_t kMenuKeys = 527;

using PreThinkChain = ReGameDllCBasePlayer_PreThinkPoint::ChainType;
using ClientConnectedChain = ReHldsClientConnectedPoint::ChainType;

EspMenu* Of(void* user_data) {
    return static_cast<EspMenu*>(user_data);
}

// A client arriving while the tool is on sees his opponents' markers and lines.
void OnClientConnected(void* user_data, ClientConnectedChain* chain, IGameClient* client) {
    call_next(chain, client);
    const int index = IndexOfClient(client);
    if (index != 0) {
        // The whole entry is replaced, so nothing chosen by an earlier player in this slot carries
        // over.
        Of(user_data)->settings(index) = {OPPONENTS, 1, 1, 0};
    }
}

void OnPreThink(void* user_data, PreThinkChain* chain, CBasePlayer* player) {
    call_next(chain, player);
    Of(user_data)->think(player);
}

void OnMenuItem(void* user_data, edict_t* player, int item) {
    Of(user_data)->item_chosen(player, item);
}

// Null for a value outside the four modes; show() then leaves the text of its first item empty.
const char* ModeKey(int32_t mode) {
    switch (mode) {
    case TURN_OFF:
        return "TURN_OFF";
    case OPPONENTS:
        return "OPPONENTS";
    case TEAMMATES:
        return "TEAMMATES";
    case OPP_TEAM:
        return "OPP_TEAM";
    default:
        return nullptr;
    }
}

}  // namespace

EspMenu::EspMenu(EspResources& resources)
    : language_(CreateLanguageDictionary("whdh.txt")), resources_(resources), menu_(&OnMenuItem, this) {
    think_hooks_.add(hook_regamedll_CBasePlayer_PreThink(&OnPreThink, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
    connect_hooks_.add(hook_rehlds_ClientConnected(&OnClientConnected, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

// Only one route to think() may be live: with this hook and the renderer's both on, one reload
// press would be handled twice and could open and close the menu at once.
void EspMenu::think_in_own_hook(bool own) {
    think_hooks_.set_enabled(own);
}

const char* EspMenu::text(const char* key, edict_t* player) const {
    return TranslateFor(language_, key, player).c_str();
}

void EspMenu::reload_pressed(edict_t* player) {
    if (player == nullptr || IsAlive(player)) {
        return;
    }
    const int index = IndexOfEdict(player);
    // Access is tested before readiness, so a player without it gets no answer at all, not even
    // the not-ready text.
    if (index < 1 || index > MaxClients() || !HasEspAccess(index)) {
        return;
    }
    if (!resources_.ready()) {
        SendCenterText(player, text("NOT_READY", player));
        return;
    }
    if (menu_.keys_open(index) != 0) {
        ClosePlayerMenu(menu_, player);
    } else {
        show(player);
    }
}

void EspMenu::show(edict_t* player) {
    // The index is not checked here: both callers have tested its range already.
    const EspSettings& chosen = settings_[IndexOfEdict(player)];
    const char* on = text("ON", player);
    const char* off = text("OFF", player);
    Text marker;
    marker.format("%s %s", text("MARKER", player), chosen.marker != 0 ? on : off);
    Text lines;
    lines.format("%s %s", text("LINES", player), chosen.lines != 0 ? on : off);
    Text boxes;
    boxes.format("%s %s", text("BOXES", player), chosen.boxes != 0 ? on : off);
    const char* mode_key = ModeKey(chosen.mode);
    Text menu;
    menu.format("%s\n\n1. %s\n2. %s\n3. %s\n4. %s\n\n0. %s\n", text("MENU_TITLE", player),
                mode_key != nullptr ? text(mode_key, player) : "", marker.c_str(), lines.c_str(), boxes.c_str(),
                text("EXIT", player));
    ShowPlayerMenu(menu_, player, kMenuKeys, menu.c_str(), menu.size(), kMenuNoTimeout);
}

void EspMenu::item_chosen(edict_t* player, int item) {
    // The menu is gone from a living player's screen and stays gone.
    if (player == nullptr || IsAlive(player)) {
        return;
    }
    // Flags change without notice: the key of one who lost them is the menu's end.
    const int index = IndexOfEdict(player);
    if (index < 1 || index > kMaxPlayers || !HasEspAccess(index)) {
        return;
    }
    EspSettings& chosen = settings_[index];
    switch (item) {
    case 1:
        // A negative mode goes to OPPONENTS, one up to TEAMMATES moves to the next value and a
        // higher one wraps to TURN_OFF, so the cycle depends on the numeric order of the modes.
        chosen.mode = chosen.mode < 0 ? OPPONENTS : (chosen.mode <= TEAMMATES ? chosen.mode + 1 : TURN_OFF);
        break;
    case 2:
        chosen.marker = chosen.marker != 0 ? 0 : 1;
        break;
    case 3:
        chosen.lines = chosen.lines != 0 ? 0 : 1;
        break;
    case 4:
        chosen.boxes = chosen.boxes != 0 ? 0 : 1;
        break;
    // Exit lands here and returns before show(), so the menu is not sent again.
    default:
        return;
    }
    show(player);
}

}  // namespace esp
