#include "module/metamod_tables.h"

#include <cstring>

#include "module/module_state.h"

namespace {

// Allocated at load; a dropped table stays dropped for the rest of the load.
template <typename Table>
struct TableSlot {
    Table* table;
    bool owned;  // the module's own allocation, not yet handed over
};

// The module's own tables: zero-filled static storage, so nothing is left to free at unload.
enginefuncs_t g_own_engine[2];
DLL_FUNCTIONS g_own_dll[2];
NEW_DLL_FUNCTIONS g_own_new[2];

TableSlot<enginefuncs_t> g_engine{&g_own_engine[0], true};
TableSlot<enginefuncs_t> g_engine_post{&g_own_engine[1], true};
TableSlot<DLL_FUNCTIONS> g_dll{&g_own_dll[0], true};
TableSlot<DLL_FUNCTIONS> g_dll_post{&g_own_dll[1], true};
TableSlot<NEW_DLL_FUNCTIONS> g_new{&g_own_new[0], true};
TableSlot<NEW_DLL_FUNCTIONS> g_new_post{&g_own_new[1], true};

// Releasing an own table ends its use; the storage is static.
template <typename Table>
void Drop(TableSlot<Table>& slot, Table*& pointer) {
    slot.table = nullptr;
    slot.owned = false;
    pointer = nullptr;
}

void LogTableMessage(const char* message, int requested = 0, int ours = 0) {
    if (EngineFunctions.pfnAlertMessage != nullptr) {
        EngineFunctions.pfnAlertMessage(at_logged, message, requested, ours);
    }
}

// A refused first request drops the table; a refused repeat keeps the one Metamod already
// holds, because Metamod still calls through it and detach must clear it.
template <typename Table>
void Refuse(TableSlot<Table>& slot, Table*& pointer) {
    if (slot.owned) {
        Drop(slot, pointer);
    }
}

template <typename Table>
int HandOver(TableSlot<Table>& slot, Table*& pointer, Table* metamod_table, int* version, int our_version,
             const char* null_message, const char* mismatch_message) {
    if (metamod_table == nullptr) {
        LogTableMessage(null_message);
        Refuse(slot, pointer);
        return 0;
    }
    if (version == nullptr || *version != our_version) {
        LogTableMessage(mismatch_message, version != nullptr ? *version : 0, our_version);
        if (version != nullptr) {
            *version = our_version;
        }
        Refuse(slot, pointer);
        return 0;
    }
    if (slot.table == nullptr) {
        return 0;
    }
    if (slot.table == metamod_table) {
        return 1;
    }
    // A repeated request moves the live entries into the new table; Metamod's old one is not ours.
    std::memcpy(metamod_table, slot.table, sizeof(Table));
    slot.table = metamod_table;
    slot.owned = false;
    pointer = metamod_table;
    return 1;
}

}  // namespace

enginefuncs_t* EngineHooks = g_engine.table;
enginefuncs_t* EngineHooksPost = g_engine_post.table;
DLL_FUNCTIONS* GameDllHooks = g_dll.table;
DLL_FUNCTIONS* GameDllHooksPost = g_dll_post.table;
NEW_DLL_FUNCTIONS* GameDllNewHooks = g_new.table;
NEW_DLL_FUNCTIONS* GameDllNewHooksPost = g_new_post.table;

int GetEntityAPI2(DLL_FUNCTIONS* table, int* version) {
    return HandOver(g_dll, GameDllHooks, table, version, INTERFACE_VERSION,
                    "Export gamedll hooks: hooks_table is null.\n",
                    "Export gamedll hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

int GetEntityAPI2_Post(DLL_FUNCTIONS* table, int* version) {
    return HandOver(g_dll_post, GameDllHooksPost, table, version, INTERFACE_VERSION,
                    "Export gamedll post hooks: hooks_table is null.\n",
                    "Export gamedll post hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

int GetNewDLLFunctions(NEW_DLL_FUNCTIONS* table, int* version) {
    return HandOver(g_new, GameDllNewHooks, table, version, NEW_DLL_FUNCTIONS_VERSION,
                    "Export gamedll new hooks: hooks_table is null.\n",
                    "Export gamedll new hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS* table, int* version) {
    return HandOver(g_new_post, GameDllNewHooksPost, table, version, NEW_DLL_FUNCTIONS_VERSION,
                    "Export gamedll new post hooks: hooks_table is null.\n",
                    "Export gamedll new post hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

int GetEngineFunctions(enginefuncs_t* table, int* version) {
    return HandOver(g_engine, EngineHooks, table, version, ENGINE_INTERFACE_VERSION,
                    "Export engine hooks: hooks_table is null.\n",
                    "Export engine hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

int GetEngineFunctions_Post(enginefuncs_t* table, int* version) {
    return HandOver(g_engine_post, EngineHooksPost, table, version, ENGINE_INTERFACE_VERSION,
                    "Export engine post hooks: hooks_table is null.\n",
                    "Export engine post hooks: interface version mismatch; requested = %d; ours = %d.\n");
}

void ReleaseMetamodTables() {
    // Only the tables still owned are freed; one already handed over belongs to Metamod.
    auto release = [](auto& slot, auto*& pointer) {
        if (slot.owned) {
            Drop(slot, pointer);
        }
    };
    release(g_engine, EngineHooks);
    release(g_engine_post, EngineHooksPost);
    release(g_dll, GameDllHooks);
    release(g_dll_post, GameDllHooksPost);
    release(g_new, GameDllNewHooks);
    release(g_new_post, GameDllNewHooksPost);
}

void ClearMetamodTables() {
    auto clear = [](auto* table) {
        if (table != nullptr) {
            std::memset(table, 0, sizeof(*table));
        }
    };
    clear(EngineHooks);
    clear(EngineHooksPost);
    clear(GameDllHooks);
    clear(GameDllHooksPost);
    clear(GameDllNewHooks);
    clear(GameDllNewHooksPost);
}
