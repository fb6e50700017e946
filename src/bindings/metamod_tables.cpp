#include "bindings/metamod_tables.h"

#include <cstring>

#include "bindings/server_state.h"

namespace {

// The module's own tables: zero-filled static storage, so nothing is left to free at unload.
enginefuncs_t OwnEngineTables[2];
DLL_FUNCTIONS OwnGameDllTables[2];
NEW_DLL_FUNCTIONS OwnNewDllTables[2];

}  // namespace

enginefuncs_t* EngineHooks = &OwnEngineTables[0];
enginefuncs_t* EngineHooksPost = &OwnEngineTables[1];
DLL_FUNCTIONS* GameDllHooks = &OwnGameDllTables[0];
DLL_FUNCTIONS* GameDllHooksPost = &OwnGameDllTables[1];
NEW_DLL_FUNCTIONS* GameDllNewHooks = &OwnNewDllTables[0];
NEW_DLL_FUNCTIONS* GameDllNewHooksPost = &OwnNewDllTables[1];

namespace {

template <typename Table>
struct TableSlot {
    Table*& pointer;  // what the hook points write through; null once the table is dropped
    Table* own;       // the module's own table, designated again after a detach
    bool owned;       // still the module's own table, not yet handed over
    int version;
    const char* null_message;
    const char* mismatch_message;
};

TableSlot<enginefuncs_t> EngineSlot{EngineHooks,
                                    &OwnEngineTables[0],
                                    true,
                                    ENGINE_INTERFACE_VERSION,
                                    "Export engine hooks: hooks_table is null.\n",
                                    "Export engine hooks: interface version mismatch; requested = %d; ours = %d.\n"};
TableSlot<enginefuncs_t> EnginePostSlot{
    EngineHooksPost,
    &OwnEngineTables[1],
    true,
    ENGINE_INTERFACE_VERSION,
    "Export engine post hooks: hooks_table is null.\n",
    "Export engine post hooks: interface version mismatch; requested = %d; ours = %d.\n"};
TableSlot<DLL_FUNCTIONS> GameDllSlot{GameDllHooks,
                                     &OwnGameDllTables[0],
                                     true,
                                     INTERFACE_VERSION,
                                     "Export gamedll hooks: hooks_table is null.\n",
                                     "Export gamedll hooks: interface version mismatch; requested = %d; ours = %d.\n"};
TableSlot<DLL_FUNCTIONS> GameDllPostSlot{
    GameDllHooksPost,
    &OwnGameDllTables[1],
    true,
    INTERFACE_VERSION,
    "Export gamedll post hooks: hooks_table is null.\n",
    "Export gamedll post hooks: interface version mismatch; requested = %d; ours = %d.\n"};
TableSlot<NEW_DLL_FUNCTIONS> NewDllSlot{
    GameDllNewHooks,
    &OwnNewDllTables[0],
    true,
    NEW_DLL_FUNCTIONS_VERSION,
    "Export gamedll new hooks: hooks_table is null.\n",
    "Export gamedll new hooks: interface version mismatch; requested = %d; ours = %d.\n"};
TableSlot<NEW_DLL_FUNCTIONS> NewDllPostSlot{
    GameDllNewHooksPost,
    &OwnNewDllTables[1],
    true,
    NEW_DLL_FUNCTIONS_VERSION,
    "Export gamedll new post hooks: hooks_table is null.\n",
    "Export gamedll new post hooks: interface version mismatch; requested = %d; ours = %d.\n"};

template <typename Function>
void ForEachSlot(Function function) {
    function(EngineSlot);
    function(EnginePostSlot);
    function(GameDllSlot);
    function(GameDllPostSlot);
    function(NewDllSlot);
    function(NewDllPostSlot);
}

void LogTableMessage(const char* message, int requested = 0, int ours = 0) {
    if (EngineFunctions.pfnAlertMessage != nullptr) {
        EngineFunctions.pfnAlertMessage(at_logged, message, requested, ours);
    }
}

// A table still our own is dropped for the rest of the load (its storage is static). One already
// handed over is kept: Metamod still calls through it, and detach must clear it.
template <typename Table>
void Refuse(TableSlot<Table>& slot) {
    if (slot.owned) {
        slot.pointer = nullptr;
        slot.owned = false;
    }
}

template <typename Table>
int HandOver(TableSlot<Table>& slot, Table* metamod_table, int* version) {
    if (metamod_table == nullptr) {
        LogTableMessage(slot.null_message);
        Refuse(slot);
        return 0;
    }
    if (version == nullptr || *version != slot.version) {
        LogTableMessage(slot.mismatch_message, version != nullptr ? *version : 0, slot.version);
        if (version != nullptr) {
            *version = slot.version;
        }
        Refuse(slot);
        return 0;
    }
    if (slot.pointer == nullptr) {
        return 0;
    }
    if (slot.pointer != metamod_table) {
        // A repeated request moves the live entries into the new table; Metamod's old one is not ours.
        std::memcpy(metamod_table, slot.pointer, sizeof(Table));
        slot.pointer = metamod_table;
        slot.owned = false;
    }
    return 1;
}

}  // namespace

int GetEntityAPI2(DLL_FUNCTIONS* table, int* version) {
    return HandOver(GameDllSlot, table, version);
}

int GetEntityAPI2_Post(DLL_FUNCTIONS* table, int* version) {
    return HandOver(GameDllPostSlot, table, version);
}

int GetNewDLLFunctions(NEW_DLL_FUNCTIONS* table, int* version) {
    return HandOver(NewDllSlot, table, version);
}

int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS* table, int* version) {
    return HandOver(NewDllPostSlot, table, version);
}

int GetEngineFunctions(enginefuncs_t* table, int* version) {
    return HandOver(EngineSlot, table, version);
}

int GetEngineFunctions_Post(enginefuncs_t* table, int* version) {
    return HandOver(EnginePostSlot, table, version);
}

void ReleaseMetamodTables() {
    ForEachSlot([](auto& slot) { Refuse(slot); });
}

void ClearMetamodTables() {
    ForEachSlot([](auto& slot) {
        if (slot.pointer != nullptr) {
            std::memset(slot.pointer, 0, sizeof(*slot.pointer));
        }
    });
}

void ForgetMetamodTables() {
    ForEachSlot([](auto& slot) {
        std::memset(slot.own, 0, sizeof(*slot.own));
        slot.pointer = slot.own;
        slot.owned = true;
    });
}
