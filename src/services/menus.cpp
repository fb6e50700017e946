#include "services/menus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bindings/amxx_services.h"
#include "bindings/server_state.h"
#include "hooks/metamod_hooks.h"
#include "hooks/user_message_hooks.h"
#include "sdk/amxx/amxx.h"
#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/game_constants.h"
#include "services/client_commands.h"
#include "services/client_messages.h"
#include "services/players.h"
#include "support/utf8.h"
#include "support/whitespace.h"

namespace {

// Text bytes in one ShowMenu message, without the terminating zero.
constexpr std::size_t kMenuPiece = 172;

enginefuncs_t* MenuEngineTable = nullptr;

// A player entity the menus may use: valid and within the server's slots.
int PlayerIndex(const edict_t* entity) {
    if (!IsValidEdict(entity)) {
        return 0;
    }
    const int index = IndexOfEdict(entity);
    return IsPlayerIndex(index) ? index : 0;
}

enginefuncs_t* EngineTable() {
    // Asked again on each call until Metamod supplies a table, then kept.
    if (MenuEngineTable == nullptr && MetaUtil != nullptr && MetaUtil->pfnGetHookTables != nullptr) {
        MetaUtil->pfnGetHookTables(PluginId, &MenuEngineTable, nullptr, nullptr);
    }
    return MenuEngineTable;
}

bool CanSendMenus() {
    return MessageId(UserMessage::ShowMenu) != 0 && EngineTable() != nullptr;
}

// Whether this menu is the one AMX Mod X's properties show open for the player now: a menu of its
// plug-ins (which is shown straight to the engine, unseen here) is none of it, and AMX Mod X, which
// sees the key first, takes a key of its plug-ins' menus for itself.
bool OpenInAmxx(const PlayerMenu& menu, int index) {
    const int32_t* amxx_menu = menu.amxx_menu_state[index];
    const int32_t* amxx_newmenu = menu.amxx_newmenu_state[index];
    const int32_t* amxx_keys = menu.amxx_keys_state[index];
    if ((amxx_menu != nullptr && *amxx_menu != 0) || (amxx_newmenu != nullptr && *amxx_newmenu >= 0) ||
        (amxx_keys != nullptr && static_cast<uint32_t>(*amxx_keys) != menu.key_mask[index])) {
        return false;
    }
    return MetaGlobals == nullptr || MetaGlobals->status != MRES_SUPERCEDE;
}

using ClientCommandChain = DllClientCommandPoint::ChainType;
using PreThinkChain = DllPlayerPreThinkPoint::ChainType;
using ActivateChain = DllServerActivatePoint::ChainType;

void OnMenuSelect(void* self, ClientCommandChain* chain, edict_t* entity) {
    call_next(chain, entity);
    auto& menu = *static_cast<PlayerMenu*>(self);
    const int index = PlayerIndex(entity);
    if (index == 0 || menu.key_mask[index] == 0) {
        return;
    }
    const char* argument = CommandArgument(1);
    if (std::strcmp(CommandArgument(0), "menuselect") != 0) {
        return;
    }
    if (IsBlank(argument, argument + std::strlen(argument))) {
        return;
    }
    if (!OpenInAmxx(menu, index)) {
        menu.set_keys(index, 0);
        return;
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(argument, &end, 10);
    if (errno != 0 || end == argument || number == 0) {
        return;
    }
    const int key = number < 1 ? 1 : number > 10 ? 10 : static_cast<int>(number);
    if ((menu.key_mask[index] & (1u << (key - 1))) == 0) {
        return;
    }
    menu.set_keys(index, 0);
    menu.function(menu.user_data, entity, key == 10 ? 0 : key);
}

// Any menu shown to the player covers this one; messages to everybody carry no player.
void OnMenuReplaced(void* self, int, int, const float*, edict_t* entity, MessageArgs*) {
    auto& menu = *static_cast<PlayerMenu*>(self);
    if (const int index = PlayerIndex(entity)) {
        menu.set_keys(index, 0);
    }
}

void OnPreThink(void* self, PreThinkChain* chain, edict_t* entity) {
    call_next(chain, entity);
    auto& menu = *static_cast<PlayerMenu*>(self);
    // Enabled only while some player has the menu open; the open key mask is looked at before the
    // entity is checked.
    const int index = IndexOfEdict(entity);
    if (index < 1 || index > kMaxPlayers || menu.key_mask[index] == 0 || PlayerIndex(entity) == 0) {
        return;
    }
    const int32_t* amxx_menu = menu.amxx_menu_state[index];
    const int32_t* amxx_newmenu = menu.amxx_newmenu_state[index];
    // Any negative new-style menu is none.
    if ((entity->v.flags & (FL_FAKECLIENT | FL_PROXY)) != 0 || (amxx_menu != nullptr && *amxx_menu != 0) ||
        (amxx_newmenu != nullptr && *amxx_newmenu >= 0)) {
        menu.set_keys(index, 0);
    }
}

// AMX Mod X's player records may move with the map.
void OnServerActivatePost(void* self, ActivateChain* chain, edict_t* edicts, int count, int max_clients) {
    // Fetched before the chain continues, so later handlers find current addresses.
    static_cast<PlayerMenu*>(self)->fetch_amxx_states();
    call_next(chain, edicts, count, max_clients);
}

}  // namespace

PlayerMenu::PlayerMenu(MenuItemFunction item_function, void* item_user_data)
    : function(item_function), user_data(item_user_data) {
    // Each menu asks Metamod afresh instead of trusting what an earlier one was told.
    MenuEngineTable = nullptr;
    EnsureEdictTracking();
    fetch_amxx_states();
    constexpr int32_t kPriority = HC_PRIORITY_UNINTERRUPTABLE;
    hooks.add(hook_user_message("ShowMenu", &OnMenuReplaced, this, kPriority, HookState::Enabled));
    hooks.add(hook_user_message("VGUIMenu", &OnMenuReplaced, this, kPriority, HookState::Enabled));
    hooks.add(hook_dll_ClientCommand(&OnMenuSelect, this, MetaPhase::Pre, kPriority, HookState::Enabled));
    think_hooks.add(hook_dll_PlayerPreThink(&OnPreThink, this, MetaPhase::Pre, kPriority, HookState::Disabled));
    hooks.add(hook_dll_ServerActivate(&OnServerActivatePost, this, MetaPhase::Post, kPriority, HookState::Enabled));
}

void PlayerMenu::set_keys(int index, uint32_t keys) {
    if (index < 1 || index > kMaxPlayers || key_mask[index] == keys) {
        return;
    }
    key_mask[index] = keys;
    if (keys != 0) {
        think_hooks.enable();
        return;
    }
    for (int i = 1; i <= kMaxPlayers; ++i) {
        if (key_mask[i] != 0) {
            return;
        }
    }
    think_hooks.disable();
}

void PlayerMenu::fetch_amxx_states() {
    for (int i = 0; i <= kMaxPlayers; ++i) {
        amxx_menu_state[i] = nullptr;
        amxx_newmenu_state[i] = nullptr;
        amxx_keys_state[i] = nullptr;
    }
    if (Amxx.PlayerPropAddr == nullptr) {
        return;
    }
    for (int i = 1; i <= MaxClients(); ++i) {
        amxx_menu_state[i] = static_cast<int32_t*>(Amxx.PlayerPropAddr(i, Player_Menu));
        amxx_newmenu_state[i] = static_cast<int32_t*>(Amxx.PlayerPropAddr(i, Player_Newmenu));
        amxx_keys_state[i] = static_cast<int32_t*>(Amxx.PlayerPropAddr(i, Player_Keys));
    }
}

bool SendMenuText(edict_t* player, uint32_t keys, int display_time, const char* text, std::size_t length) {
    if (!CanSendMenus()) {
        return false;
    }
    enginefuncs_t& table = *EngineTable();
    const int id = MessageId(UserMessage::ShowMenu);
    if (text == nullptr) {
        length = 0;
    }
    std::size_t offset = 0;
    // The body runs at least once, so an empty text still sends one message, with an empty string.
    do {
        const std::size_t piece = length - offset < kMenuPiece ? length - offset : kMenuPiece;
        char bytes[kMenuPiece + 1];
        if (piece != 0) {
            std::memcpy(bytes, text + offset, piece);
        }
        bytes[piece] = '\0';
        offset += piece;
        table.pfnMessageBegin(MSG_ONE, id, nullptr, player);
        table.pfnWriteShort(static_cast<int>(keys));
        table.pfnWriteChar(display_time);
        // 1 announces another piece, 0 the last. 400 bytes go out as 172, 172 and 56, with the
        // flags 1, 1 and 0; the client joins them.
        table.pfnWriteByte(offset < length ? 1 : 0);
        table.pfnWriteString(bytes);
        table.pfnMessageEnd();
    } while (offset < length);
    return true;
}

bool ShowPlayerMenu(PlayerMenu& menu, edict_t* player, uint32_t keys, const char* text, std::size_t length,
                    int display_time) {
    const int index = PlayerIndex(player);
    if (index == 0) {
        return false;
    }
    CBasePlayer* object = PlayerOf(player);
    if (sdk::field<CBaseEntity::has_disconnected>(object)) {
        return false;
    }
    int& game_menu = sdk::field<CBasePlayer::m_iMenu>(object);
    if (sdk::field<CBasePlayer::m_iJoiningState>(object) != JOINED &&
        (game_menu == Menu_ChooseTeam || game_menu == Menu_ChooseAppearance)) {
        return false;
    }
    // A menu that cannot go out must not close the game's.
    if (!CanSendMenus()) {
        return false;
    }
    game_menu = Menu_OFF;
    const Text cut = TruncateUtf8(text != nullptr ? text : "", text != nullptr ? length : 0, kMenuTextLimit);
    if (!SendMenuText(player, keys, display_time, cut.c_str(), cut.size())) {
        return false;
    }
    // Only now: the message has reached our own replacement handler on its way.
    menu.set_keys(index, keys);
    return true;
}

void ClosePlayerMenu(PlayerMenu& menu, edict_t* player) {
    if (menu.keys_open(PlayerIndex(player)) != 0) {
        ShowPlayerMenu(menu, player, 0, " ", 1, kMenuNoTimeout);
    }
}
