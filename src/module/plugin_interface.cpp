/*
 * Gives AMX Mod X plug-ins natives that question the module's tools, and a forward that tells them
 * when a player's hidden state changes. AttachPluginInterface hands the native table to the core
 * and sets the listener. The forward's id comes later, from RegisterPluginForwards, and
 * ReleasePluginForwards drops it; outside that span OnHiddenChanged does nothing. A native checks
 * its argument count first, then its player indexes or its string, and only then asks a tool.
 */
#include "module/plugin_interface.h"

#include <cstring>
#include <iterator>

#include "bindings/amxx_services.h"
#include "bindings/server_apis.h"
#include "bindings/server_state.h"
#include "module/tool_table.h"
#include "sdk/amxx/amxx.h"
#include "services/player_access.h"
#include "services/players.h"
#include "tools/ispec/ispec.h"
#include "tools/whdh/whdh.h"

namespace {

// -1: no forward (the core's first id is 0).
int HiddenChangedForward = -1;

void OnHiddenChanged(int index, bool hidden) {
    if (HiddenChangedForward >= 0 && Amxx.ExecuteForward != nullptr) {
        // ExecuteForward is variadic, so both values are cast to the cell that FP_CELL announced
        // at registration.
        Amxx.ExecuteForward(HiddenChangedForward, static_cast<cell>(index), static_cast<cell>(hidden ? 1 : 0));
    }
}

// The core logs the message with the plug-in's name and stops the plug-in's call.
template <typename... A>
void NativeError(AMX* amx, const char* format, A... args) {
    if (Amxx.LogError != nullptr) {
        Amxx.LogError(amx, AMX_ERR_NATIVE, format, args...);
    }
}

bool HasArguments(AMX* amx, const char* native, const cell* params, int count) {
    // The first cell holds the size of the arguments in bytes: with four-byte cells, 8 means two
    // arguments. A null list counts as none, and surplus arguments are accepted.
    const int given = params != nullptr ? params[0] / static_cast<int>(sizeof(cell)) : 0;
    if (given >= count) {
        return true;
    }
    NativeError(amx, "%s: expects %d argument(s), was given %d", native, count, given);
    return false;
}

// Without ReHLDS the module is inert and every tool off; only the range is checked then.
bool Connected(int index) {
    IRehldsServerStatic* server = ServerApis.rehlds_server_static;
    if (server == nullptr) {
        return true;
    }
    // Player indexes start at 1 and client slots at 0, so player 1 is slot 0.
    IGameClient* client = server->GetClient(index - 1);
    return client != nullptr && client->IsConnected();
}

bool CheckPlayer(AMX* amx, const char* native, const char* role, cell index) {
    const int max_clients = MaxClients();
    // The range comes first, so that Connected asks only for slots 0 to max_clients - 1.
    if (index < 1 || index > max_clients) {
        NativeError(amx, "%s: %s index %d is out of range (1 to %d)", native, role, index, max_clients);
        return false;
    }
    if (!Connected(index)) {
        NativeError(amx, "%s: %s %d is not connected", native, role, index);
        return false;
    }
    return true;
}

// A string argument: its address must lie in the plug-in's data and heap or in its stack, with
// the terminating cell before that region ends (the core's own reading checks neither).
bool IsStringAt(const AMX* amx, cell address) {
    if (amx == nullptr || amx->base == nullptr || address % static_cast<cell>(sizeof(cell)) != 0) {
        return false;
    }
    cell end = 0;
    // Addresses are byte offsets from the start of the data. Data and heap end at hea and the
    // stack in use runs from stk to stp; an address in the gap between them is refused.
    if (address >= 0 && address < amx->hea) {
        end = amx->hea;
    } else if (address >= amx->stk && address < amx->stp) {
        end = amx->stp;
    } else {
        return false;
    }
    const auto* header = reinterpret_cast<const AMX_HEADER*>(amx->base);
    // Without a separate data block, the data section lies inside the loaded image, at the offset
    // its header gives.
    const unsigned char* data = amx->data != nullptr ? amx->data : amx->base + header->dat;
    const auto* text = reinterpret_cast<const cell*>(data + address);
    // Only whole cells before the end are read. With four-byte cells, address 96 and end 104 leave
    // the cells at 96 and 100; if neither is zero, the string is refused.
    for (cell i = 0; i < (end - address) / static_cast<cell>(sizeof(cell)); ++i) {
        if (text[i] == 0) {
            return true;
        }
    }
    return false;
}

// A native of one player index, answered by a tool.
cell AskAboutPlayer(AMX* amx, const cell* params, const char* native, bool (*query)(int index)) {
    // The order matters: params[1] may be read only once the count is known to cover it.
    if (!HasArguments(amx, native, params, 1) || !CheckPlayer(amx, native, "player", params[1])) {
        return 0;
    }
    return query(params[1]) ? 1 : 0;
}

cell vantorel_is_hidden(AMX* amx, cell* params) {
    return AskAboutPlayer(amx, params, "vantorel_is_hidden", &IspecHides);
}

cell vantorel_is_hidden_from(AMX* amx, cell* params) {
    constexpr const char* kName = "vantorel_is_hidden_from";
    // Evaluation stops at the first failed check, so one call raises at most one error.
    if (!HasArguments(amx, kName, params, 2) || !CheckPlayer(amx, kName, "player", params[1]) ||
        !CheckPlayer(amx, kName, "viewer", params[2])) {
        return 0;
    }
    return IspecHidesFrom(params[1], params[2]) ? 1 : 0;
}

cell vantorel_tool_enabled(AMX* amx, cell* params) {
    constexpr const char* kName = "vantorel_tool_enabled";
    // Keeps "no such tool" apart from 0, a known tool that is not running. An unknown name returns
    // it without raising an error.
    constexpr cell kUnknown = -1;
    if (!HasArguments(amx, kName, params, 1)) {
        return kUnknown;
    }
    if (!IsStringAt(amx, params[1]) || Amxx.GetAmxString == nullptr) {
        NativeError(amx, "%s: the tool name (address %d) is not a string in the plug-in's memory", kName, params[1]);
        return kUnknown;
    }
    int length = 0;
    // The text sits in the core's buffer 0, which a later read into that buffer overwrites, so it
    // is compared at once and not kept.
    const char* name = Amxx.GetAmxString(amx, params[1], 0, &length);
    for (const ToolRow& tool : Tools()) {
        if (name != nullptr && std::strcmp(name, tool.name) == 0) {
            return tool.controls.running() ? 1 : 0;
        }
    }
    return kUnknown;
}

cell vantorel_esp_active(AMX* amx, cell* params) {
    return AskAboutPlayer(amx, params, "vantorel_esp_active", &WhdhEspActive);
}

// The core keeps the list itself, so it lives as long as the library.
const AMX_NATIVE_INFO kNatives[] = {
    {"vantorel_is_hidden", &vantorel_is_hidden},
    {"vantorel_is_hidden_from", &vantorel_is_hidden_from},
    {"vantorel_tool_enabled", &vantorel_tool_enabled},
    {"vantorel_esp_active", &vantorel_esp_active},
    {nullptr, nullptr},
};
// Four natives and the null entry at which the core stops reading; a new native changes this count
// too.
static_assert(std::size(kNatives) == 5);

}  // namespace

void AttachPluginInterface() {
    if (Amxx.AddNatives != nullptr) {
        Amxx.AddNatives(kNatives);
    }
    SetIspecHiddenListener(&OnHiddenChanged);
}

void RegisterPluginForwards() {
    // ET_IGNORE disregards what the plug-ins return. The two cells are the player index and the 0
    // or 1 flag, in the order OnHiddenChanged passes them, and FP_DONE ends the variadic list.
    HiddenChangedForward = Amxx.RegisterForward != nullptr
                               ? Amxx.RegisterForward("vantorel_hidden_changed", ET_IGNORE, FP_CELL, FP_CELL, FP_DONE)
                               : -1;
}

void ReleasePluginForwards() {
    // Only forgets the id, since the core frees the forward itself.
    HiddenChangedForward = -1;
}
