// Metamod as the module sees it: the plug-in list in load order (AMX Mod X's own plug-in, then
// the loaded module, then "another plug-in" whose hooks tests set), each plug-in's six tables,
// the dispatch of every engine and game function through them, the plug-ins' engine table and
// the utility table.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/engine/engine.h"
#include "host/platform/os.h"
#include "host/rehlds/rehlds.h"
#include "sdk/metamod/metamod.h"

namespace host {

enum class TableKind { Engine = 0, EnginePost, GameDll, GameDllPost, NewDll, NewDllPost };
inline constexpr int kTableKinds = 6;
const char* table_kind_name(TableKind kind);
std::size_t table_size(TableKind kind);
int table_version(TableKind kind);
// Published name of a table entry ("pfnSpawn"); null past the end.
const char* table_entry_name(TableKind kind, std::size_t index);
inline constexpr std::array<TableKind, kTableKinds> kAllTableKinds = {TableKind::Engine,  TableKind::EnginePost,
                                                                      TableKind::GameDll, TableKind::GameDllPost,
                                                                      TableKind::NewDll,  TableKind::NewDllPost};

struct TableEntry {
    std::size_t index = 0;
    const char* name = nullptr;  // null past the published names
    void* function = nullptr;
};
// The non-null entries of one table of a kind, in table order; none for a null table.
std::vector<TableEntry> table_entries(TableKind kind, const void* table);

struct MetaPlugin {
    std::string name;
    std::string path;
    os::AddressRange range{};  // where its library lies: Metamod finds a function's plug-in by it
    plugin_info_t* info = nullptr;
    bool attached = false;
    bool owns_tables = false;  // tables calloc'd by Metamod for a loaded plug-in
    // [0] pre, [1] post; null: no table of that kind.
    std::array<enginefuncs_t*, 2> engine{};
    std::array<DLL_FUNCTIONS*, 2> dll{};
    std::array<NEW_DLL_FUNCTIONS*, 2> new_dll{};
    META_FUNCTIONS getters{};

    void* table(TableKind kind) const;
    template <typename Table>
    Table* table_of(int side) const {
        const auto at = static_cast<std::size_t>(side);
        if constexpr (std::is_same_v<Table, enginefuncs_t>)
            return engine[at];
        else if constexpr (std::is_same_v<Table, DLL_FUNCTIONS>)
            return dll[at];
        else
            return new_dll[at];
    }
};

// How the getters are asked for their tables (tests choose failures).
struct TableRequest {
    std::array<int, kTableKinds> version_offset{};  // added to the version passed in
    std::array<bool, kTableKinds> null_table{};
};

struct TableResult {
    bool called = false;
    int result = 0;
    int version_before = 0;
    int version_after = 0;
};

class Metamod {
public:
    // game_module: the game library's file below the mod directory; game_module_path: the whole path.
    Metamod(Engine& engine, Rehlds& rehlds, std::string game_module, std::string game_module_path);
    ~Metamod();
    Metamod(const Metamod&) = delete;
    Metamod& operator=(const Metamod&) = delete;

    meta_globals_t& globals() { return globals_; }
    enginefuncs_t* plugin_engine() { return &plugin_engine_; }
    enginefuncs_t* game_engine() { return &game_engine_; }  // the game's engine table
    DLL_FUNCTIONS* engine_dll() { return &engine_dll_; }    // what the engine calls
    NEW_DLL_FUNCTIONS* engine_new_dll() { return &engine_new_dll_; }
    mutil_funcs_t* mutil() { return &mutil_; }
    gamedll_funcs_t* gamedll_funcs() { return &gamedll_funcs_; }

    void set_game(const DLL_FUNCTIONS& dll, const NEW_DLL_FUNCTIONS& new_dll);

    MetaPlugin& amxx_plugin() { return *plugins_.front(); }
    MetaPlugin& other_plugin() { return *plugins_.back(); }
    const std::vector<std::unique_ptr<MetaPlugin>>& plugins() const { return plugins_; }
    // A loaded plug-in goes after AMX Mod X's and the ones loaded before it.
    MetaPlugin& add_plugin(const std::string& name, const std::string& path, os::AddressRange range = {});
    const std::string& game_module() const { return game_module_; }
    const std::string& game_module_path() const { return game_module_path_; }
    void remove_plugin(MetaPlugin& plugin);
    std::array<TableResult, kTableKinds> request_tables(MetaPlugin& plugin, const TableRequest& request);

    // Recorded as the game registers them (pfnGetUserMsgID searches these first).
    struct UserMsg {
        std::string name;
        int id = 0;
        int size = 0;
    };
    const std::vector<UserMsg>& user_msgs() const { return user_msgs_; }
    void record_user_msg(const char* name, int id, int size);

    // The core of every dispatched call (see the result-code rules of Metamod).
    template <typename Table, typename R, typename Has, typename Call>
    R dispatch(Has has, Call call);

    // Hooks of the other plug-in; Member is a table entry such as &DLL_FUNCTIONS::pfnClientCommand.
    template <auto Member, typename Fn>
    void set_other_hook(bool post, Fn function);
    template <auto Member>
    void clear_other_hook(bool post);

    // For hooks written by tests: the result code of the running hook.
    void set_result(META_RES result) { globals_.mres = result; }

private:
    template <typename Table>
    const Table* real_table() const;
    void build_tables();

    Engine& engine_;
    Rehlds& rehlds_;
    std::string game_module_;
    std::string game_module_path_;
    const enginefuncs_t* engine_real_ = nullptr;
    meta_globals_t globals_{};
    enginefuncs_t plugin_engine_{};
    enginefuncs_t game_engine_{};
    DLL_FUNCTIONS engine_dll_{};
    NEW_DLL_FUNCTIONS engine_new_dll_{};
    DLL_FUNCTIONS game_dll_{};
    NEW_DLL_FUNCTIONS game_new_dll_{};
    DLL_FUNCTIONS game_dll_copy_{};
    NEW_DLL_FUNCTIONS game_new_dll_copy_{};
    gamedll_funcs_t gamedll_funcs_{};
    mutil_funcs_t mutil_{};
    std::vector<std::unique_ptr<MetaPlugin>> plugins_;
    std::vector<UserMsg> user_msgs_;
    // The other plug-in's tables.
    std::array<enginefuncs_t, 2> other_engine_{};
    std::array<DLL_FUNCTIONS, 2> other_dll_{};
    std::array<NEW_DLL_FUNCTIONS, 2> other_new_dll_{};

public:
    // Copies of cvar records registered by plug-ins (Metamod's own memory).
    struct CvarCopy {
        cvar_t record{};
        std::string name;
        std::string initial;
    };
    void register_plugin_cvar(cvar_t* variable);
    const std::deque<CvarCopy>& plugin_cvars() const { return cvar_copies_; }

    // Server commands plug-ins registered through their engine table: the engine runs the
    // plug-in's function (under ReHLDS), and the command goes when its plug-in is unloaded.
    struct PluginCommand {
        std::string name;
        const MetaPlugin* owner = nullptr;  // null: Metamod found no plug-in holding the function
    };
    void register_plugin_command(const char* name, void (*function)());
    const std::vector<PluginCommand>& plugin_commands() const { return commands_; }
    // The user message names plug-ins registered, in Metamod's own memory.
    int register_plugin_user_msg(const char* name, int size);
    // The client variables plug-ins asked a client for, per entity index, in order.
    void record_cvar_query(const edict_t* player, const char* name);
    std::vector<std::string> cvar_queries(int index) const;

private:
    std::deque<CvarCopy> cvar_copies_;
    std::vector<PluginCommand> commands_;
    std::deque<std::string> user_msg_names_;
    std::vector<std::pair<int, std::string>> cvar_queries_;
};

Metamod& metamod();

// ---- templates -------------------------------------------------------------------------------

namespace detail {
template <typename R>
struct ReturnSlot {
    R value{};
    void* address() { return &value; }
};
template <>
struct ReturnSlot<void> {
    void* address() { return nullptr; }
};

template <typename M>
struct MemberOf;
template <typename C, typename F>
struct MemberOf<F C::*> {
    using Table = C;
    using Function = F;
};

template <typename Table, typename F>
struct OtherSlots;
template <typename Table, typename R, typename... A>
struct OtherSlots<Table, R (*)(A...)> {
    template <R (*Table::*M)(A...)>
    struct For {
        static inline std::array<std::function<R(A...)>, 2> hooks{};
        static R pre(A... args) { return hooks[0](args...); }
        static R post(A... args) { return hooks[1](args...); }
    };
};
}  // namespace detail

template <typename Table>
const Table* Metamod::real_table() const {
    if constexpr (std::is_same_v<Table, DLL_FUNCTIONS>)
        return &game_dll_;
    else if constexpr (std::is_same_v<Table, NEW_DLL_FUNCTIONS>)
        return &game_new_dll_;
    else
        return engine_real_;
}

template <typename Table, typename R, typename Has, typename Call>
R Metamod::dispatch(Has has, Call call) {
    const meta_globals_t saved = globals_;
    detail::ReturnSlot<R> original, override_value;
    globals_.mres = MRES_UNSET;
    globals_.prev_mres = MRES_UNSET;
    globals_.status = MRES_UNSET;
    globals_.orig_ret = original.address();
    globals_.override_ret = override_value.address();
    auto phase = [&](int side) {
        for (std::size_t i = 0; i < plugins_.size(); ++i) {
            MetaPlugin& plugin = *plugins_[i];
            if (!plugin.attached) continue;
            const Table* table = plugin.table_of<Table>(side);
            if (!table || !has(*table)) continue;
            globals_.prev_mres = globals_.mres;
            globals_.mres = MRES_IGNORED;
            if constexpr (std::is_void_v<R>) {
                call(*table);
            } else {
                R result = call(*table);
                if (globals_.mres >= MRES_OVERRIDE) override_value.value = result;
            }
            if (globals_.mres > globals_.status) globals_.status = globals_.mres;
        }
    };
    phase(0);
    const Table* real = real_table<Table>();
    if (globals_.status != MRES_SUPERCEDE) {
        if (real && has(*real)) {
            if constexpr (std::is_void_v<R>)
                call(*real);
            else
                original.value = call(*real);
        }
    } else if constexpr (!std::is_void_v<R>) {
        original.value = override_value.value;
    }
    phase(1);
    const bool overridden = globals_.status >= MRES_OVERRIDE;
    globals_ = saved;
    if constexpr (!std::is_void_v<R>) return overridden ? override_value.value : original.value;
}

template <auto Member, typename Fn>
void Metamod::set_other_hook(bool post, Fn function) {
    using Traits = detail::MemberOf<decltype(Member)>;
    using Table = typename Traits::Table;
    using Slot = typename detail::OtherSlots<Table, typename Traits::Function>::template For<Member>;
    int side = post ? 1 : 0;
    Slot::hooks[static_cast<std::size_t>(side)] = std::move(function);
    Table* table = other_plugin().table_of<Table>(side);
    table->*Member = post ? &Slot::post : &Slot::pre;
}

template <auto Member>
void Metamod::clear_other_hook(bool post) {
    using Traits = detail::MemberOf<decltype(Member)>;
    using Table = typename Traits::Table;
    using Slot = typename detail::OtherSlots<Table, typename Traits::Function>::template For<Member>;
    int side = post ? 1 : 0;
    other_plugin().table_of<Table>(side)->*Member = nullptr;
    Slot::hooks[static_cast<std::size_t>(side)] = nullptr;
}

}  // namespace host
