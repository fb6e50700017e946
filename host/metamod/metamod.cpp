/*
 * Stands in for Metamod between the engine, the game and the plug-ins. Calls made through
 * game_engine_, engine_dll_ and engine_new_dll_ go through Dispatcher to the hook tables of the
 * plug-ins, while plugin_engine_ leads to the real engine except for a few entries that keep
 * records or copies. The free functions placed in these C tables have no object argument, so they
 * reach the state through metamod(), which must name the current instance when they run. A plug-in
 * is added, its tables are requested, and its removal frees them along with its commands.
 */
#include "host/metamod/metamod.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/current.h"
#include "host/engine/engine.h"
#include "host/format.h"
#include "host/platform/abi_check.h"
#include "host/table_entries.h"

namespace host {

// The names stand in the order of the TableKind values, which index the array without a bounds
// check. A new kind needs its name at the matching place.
const char* table_kind_name(TableKind kind) {
    static const char* const names[] = {"engine",       "engine post", "gamedll",
                                        "gamedll post", "gamedll new", "gamedll new post"};
    return names[static_cast<int>(kind)];
}

// The size is in bytes. A post table has the same layout as its plain counterpart, and the default
// case serves both new-DLL kinds.
std::size_t table_size(TableKind kind) {
    switch (kind) {
    case TableKind::Engine:
    case TableKind::EnginePost:
        return sizeof(enginefuncs_t);
    case TableKind::GameDll:
    case TableKind::GameDllPost:
        return sizeof(DLL_FUNCTIONS);
    default:
        return sizeof(NEW_DLL_FUNCTIONS);
    }
}

// The version offered to a plug-in's getter for this kind; request_tables adds the test's offset
// to it.
int table_version(TableKind kind) {
    switch (kind) {
    case TableKind::Engine:
    case TableKind::EnginePost:
        return ENGINE_INTERFACE_VERSION;
    case TableKind::GameDll:
    case TableKind::GameDllPost:
        return INTERFACE_VERSION;
    default:
        return NEW_DLL_FUNCTIONS_VERSION;
    }
}

// Names a slot by its position, so the entry lists must follow the field order of the structures.
// An index past the end of a list gives null.
const char* table_entry_name(TableKind kind, std::size_t index) {
#define HOST_ENTRY_NAME(name) #name,
    // Both list arguments get the same macro here, so the entries build_tables treats differently
    // are named as well.
    static const char* const engine_names[] = {HOST_ENGINE_ENTRIES(HOST_ENTRY_NAME, HOST_ENTRY_NAME)};
    static const char* const dll_names[] = {HOST_DLL_ENTRIES(HOST_ENTRY_NAME, HOST_ENTRY_NAME)};
    static const char* const new_dll_names[] = {HOST_NEW_DLL_ENTRIES(HOST_ENTRY_NAME, HOST_ENTRY_NAME)};
#undef HOST_ENTRY_NAME
    switch (kind) {
    case TableKind::Engine:
    case TableKind::EnginePost:
        return index < std::size(engine_names) ? engine_names[index] : nullptr;
    case TableKind::GameDll:
    case TableKind::GameDllPost:
        return index < std::size(dll_names) ? dll_names[index] : nullptr;
    default:
        return index < std::size(new_dll_names) ? new_dll_names[index] : nullptr;
    }
}

// Reads the table as a plain array of pointers and returns the filled slots with their index and
// name. That relies on the structures holding nothing but function pointers, and on unset entries
// being null, which calloc gives in request_tables. A null table yields an empty list.
std::vector<TableEntry> table_entries(TableKind kind, const void* table) {
    std::vector<TableEntry> entries;
    if (!table) return entries;
    auto* slots = static_cast<void* const*>(table);
    for (std::size_t i = 0; i < table_size(kind) / sizeof(void*); ++i)
        if (slots[i]) entries.push_back({i, table_entry_name(kind, i), slots[i]});
    return entries;
}

// Index 0 of each pair is the plain table and index 1 the post table. The result is null for a
// kind the plug-in supplied no table for.
void* MetaPlugin::table(TableKind kind) const {
    switch (kind) {
    case TableKind::Engine:
        return engine[0];
    case TableKind::EnginePost:
        return engine[1];
    case TableKind::GameDll:
        return dll[0];
    case TableKind::GameDllPost:
        return dll[1];
    case TableKind::NewDll:
        return new_dll[0];
    case TableKind::NewDllPost:
        return new_dll[1];
    }
    return nullptr;
}

namespace {

// Only the specialization for plain function pointers is defined, so a table member of another
// type, such as a variadic one, fails to compile instead of being dispatched wrongly.
template <typename Table, typename F>
struct Dispatcher;
template <typename Table, typename R, typename... A>
struct Dispatcher<Table, R (*)(A...)> {
    template <R (*Table::*M)(A...)>
    static R call(A... args) {
        // Each table member M gives its own static function with that entry's exact signature,
        // which can sit in a C table. The first lambda tells dispatch whether a table hooks the
        // entry, the second calls it. The arguments are passed on as the named parameters, so the
        // second lambda can run for several tables with the same values.
        return metamod().dispatch<Table, R>(
            [](const Table& t) { return t.*M != nullptr; },
            [&](const Table& t) { return abi::call_cdecl<R, A...>("a table entry", t.*M, args...); });
    }
};

// The printf-style engine entries reach plug-ins already formatted, as Metamod passes them.
template <auto Member, typename... Lead>
void DispatchFormatted(const std::string& text, Lead... lead) {
    // The finished text travels as the argument of "%s", so a percent sign in it is not read as a
    // format again: "100%d" arrives as those five characters.
    metamod().dispatch<enginefuncs_t, void>([](const enginefuncs_t& t) { return t.*Member != nullptr; },
                                            [&](const enginefuncs_t& t) {
                                                // The variadic entry is called directly instead of
                                                // through abi::call_cdecl, so the call is noted by
                                                // hand first.
                                                os::note_call(reinterpret_cast<const void*>(t.*Member));
                                                (t.*Member)(lead..., "%s", text.c_str());
                                            });
}

// The variable arguments can be expanded here only once and not handed to several plug-ins, so the
// text is formatted before dispatch. The two functions below do the same.
void GameAlertMessage(ALERT_TYPE level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    DispatchFormatted<&enginefuncs_t::pfnAlertMessage>(text, level);
}
void GameEngineFprintf(void* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    DispatchFormatted<&enginefuncs_t::pfnEngineFprintf>(text, file);
}
void GameClientCommand(edict_t* e, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    DispatchFormatted<&enginefuncs_t::pfnClientCommand>(text, e);
}
// Goes through the hooks like other entries, then records the id that came back, which is what
// lets MutilGetUserMsgID and MutilGetUserMsgName find the game's messages.
int GameRegUserMsg(const char* name, int size) {
    int id = Dispatcher<enginefuncs_t, decltype(enginefuncs_t::pfnRegUserMsg)>::call<&enginefuncs_t::pfnRegUserMsg>(
        name, size);
    metamod().record_user_msg(name, id, size);
    return id;
}

void PluginCvarRegister(cvar_t* variable) {
    metamod().register_plugin_cvar(variable);
}
void PluginAddServerCommand(const char* name, void (*function)()) {
    metamod().register_plugin_command(name, function);
}
int PluginRegUserMsg(const char* name, int size) {
    return metamod().register_plugin_user_msg(name, size);
}
// The query is recorded even when the engine has no such entry to forward it to.
void PluginQueryClientCvarValue(const edict_t* player, const char* name) {
    metamod().record_cvar_query(player, name);
    if (engine().functions().pfnQueryClientCvarValue) engine().functions().pfnQueryClientCvarValue(player, name);
}

// ---- utility table ----
void LogTo(int level, plid_t plugin, const char* format, va_list args) {
    std::string tag = plugin && plugin->logtag ? plugin->logtag : "?";
    engine().alert(level, "[" + tag + "] " + vformat(format, args) + "\n");
}
// Unlike the log functions below, this prints the text as formatted, with neither tag nor newline.
void MutilLogConsole(plid_t plugin, const char* format, ...) {
    va_list args;
    va_start(args, format);
    engine().print_console(vformat(format, args));
    va_end(args);
    (void)plugin;
}
void MutilLogMessage(plid_t plugin, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTo(at_logged, plugin, format, args);
    va_end(args);
}
void MutilLogError(plid_t plugin, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTo(at_error, plugin, format, args);
    va_end(args);
}
void MutilLogDeveloper(plid_t plugin, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTo(at_aiconsole, plugin, format, args);
    va_end(args);
}
// The centre-say entries accept their arguments and show nothing; they keep the utility table free
// of null slots.
void MutilCenterSay(plid_t, const char*, ...) {}
void MutilCenterSayParms(plid_t, hudtextparms_t, const char*, ...) {}
void MutilCenterSayVarargs(plid_t, hudtextparms_t, const char*, va_list) {}
qboolean MutilCallGameEntity(plid_t, const char*, entvars_t*) {
    return 0;
}

// The position in this array is the message number, so entries cannot be reordered or dropped:
// "svc_temp_entity" stands at index 23.
const char* const kSvcNames[] = {"svc_bad",
                                 "svc_nop",
                                 "svc_disconnect",
                                 "svc_event",
                                 "svc_version",
                                 "svc_setview",
                                 "svc_sound",
                                 "svc_time",
                                 "svc_print",
                                 "svc_stufftext",
                                 "svc_setangle",
                                 "svc_serverinfo",
                                 "svc_lightstyle",
                                 "svc_updateuserinfo",
                                 "svc_deltadescription",
                                 "svc_clientdata",
                                 "svc_stopsound",
                                 "svc_pings",
                                 "svc_particle",
                                 "svc_damage",
                                 "svc_spawnstatic",
                                 "svc_event_reliable",
                                 "svc_spawnbaseline",
                                 "svc_temp_entity",
                                 "svc_setpause",
                                 "svc_signonnum",
                                 "svc_centerprint",
                                 "svc_killedmonster",
                                 "svc_foundsecret",
                                 "svc_spawnstaticsound",
                                 "svc_intermission",
                                 "svc_finale",
                                 "svc_cdtrack",
                                 "svc_restore",
                                 "svc_cutscene",
                                 "svc_weaponanim",
                                 "svc_decalname",
                                 "svc_roomtype",
                                 "svc_addangle",
                                 "svc_newusermsg",
                                 "svc_packetentities",
                                 "svc_deltapacketentities",
                                 "svc_choke",
                                 "svc_resourcelist",
                                 "svc_newmovevars",
                                 "svc_resourcerequest",
                                 "svc_customization",
                                 "svc_crosshairangle",
                                 "svc_soundfade",
                                 "svc_filetxferfailed",
                                 "svc_hltv",
                                 "svc_director",
                                 "svc_voiceinit",
                                 "svc_voicedata",
                                 "svc_sendextrainfo",
                                 "svc_timescale",
                                 "svc_resourcelocation",
                                 "svc_sendcvarvalue",
                                 "svc_sendcvarvalue2"};

// Registered messages are searched before the engine's built-in ones, so a registered name wins. A
// built-in message reports size -1, and an unknown name gives 0 with size left unwritten.
// "svc_bad" also gives 0, but sets size.
int MutilGetUserMsgID(plid_t, const char* name, int* size) {
    if (!name) return 0;
    for (const auto& message : metamod().user_msgs()) {
        if (message.name != name) continue;
        if (size) *size = message.size;
        return message.id;
    }
    for (int i = 0; i < static_cast<int>(std::size(kSvcNames)); ++i) {
        if (std::strcmp(kSvcNames[i], name) != 0) continue;
        if (size) *size = -1;
        return i;
    }
    return 0;
}
// The reverse lookup, in the same order of search. For a registered message the returned text
// belongs to the record in user_msgs_, and an unknown id gives null.
const char* MutilGetUserMsgName(plid_t, int id, int* size) {
    for (const auto& message : metamod().user_msgs()) {
        if (message.id != id) continue;
        if (size) *size = message.size;
        return message.name.c_str();
    }
    if (id >= 0 && id < static_cast<int>(std::size(kSvcNames))) {
        if (size) *size = -1;
        return kSvcNames[id];
    }
    return nullptr;
}
// Plug-ins are told apart by the address of their info structure, not by its content.
const char* MutilGetPluginPath(plid_t plugin) {
    for (const auto& p : metamod().plugins())
        if (p->info == plugin) return p->path.c_str();
    return nullptr;
}
const char* MutilGetGameInfo(plid_t, ginfo_t type) {
    // One buffer serves all calls, so a returned pointer shows the text of the latest successful
    // request; a caller that needs two values must copy the first. An unknown type returns null
    // and leaves the buffer alone.
    static std::string text;
    switch (type) {
    case GINFO_NAME:
        text = "cstrike";
        break;
    case GINFO_DESC:
        text = "Counter-Strike";
        break;
    case GINFO_GAMEDIR:
        text = "cstrike";
        break;
    case GINFO_DLL_FULLPATH:
    case GINFO_REALDLL_FULLPATH:
        text = metamod().game_module_path();
        break;
    case GINFO_DLL_FILENAME:
        text = metamod().game_module();
        break;
    default:
        return nullptr;
    }
    return text.c_str();
}
// Loading and unloading from within a plug-in is not carried out: these three only return a
// non-zero code, and the handle output is not written.
int MutilLoadPlugin(plid_t, const char*, PLUG_LOADTIME, void**) {
    return 1;
}
int MutilUnloadPlugin(plid_t, const char*, PLUG_LOADTIME, PL_UNLOAD_REASON) {
    return 1;
}
int MutilUnloadPluginByHandle(plid_t, void*, PLUG_LOADTIME, PL_UNLOAD_REASON) {
    return 1;
}
const char* MutilIsQueryingClientCvar(plid_t, const edict_t*) {
    return nullptr;
}
int MutilMakeRequestId(plid_t) {
    // The counter is shared by all plug-ins and lasts for the process, so ids start at 1 and go on
    // rising when a new Metamod object is made.
    static int next = 0;
    return ++next;
}
// Hands out the dispatching tables, so a call a plug-in makes through them runs the hooks, unlike
// a call through plugin_engine_. Each output may be null.
void MutilGetHookTables(plid_t, enginefuncs_t** engine_table, DLL_FUNCTIONS** dll, NEW_DLL_FUNCTIONS** new_dll) {
    if (engine_table) *engine_table = metamod().game_engine();
    if (dll) *dll = metamod().engine_dll();
    if (new_dll) *new_dll = metamod().engine_new_dll();
}

plugin_info_t kAmxxInfo{
    META_INTERFACE_VERSION, "AMX Mod X", "1.9.0", "", "AMX Mod X Dev Team", "", "AMXX", PT_STARTUP, PT_NEVER};
plugin_info_t kOtherInfo{META_INTERFACE_VERSION, "Other plug-in", "1.0", "", "", "", "OTHER", PT_ANYTIME, PT_ANYTIME};

}  // namespace

// Both references are kept, so the engine and ReHLDS objects must outlive this one. Two built-in
// plug-ins are set up, AMX Mod X first and the other one last, and add_plugin and the destructor
// count on those places.
Metamod::Metamod(Engine& engine, Rehlds& rehlds, std::string game_module, std::string game_module_path)
    : engine_(engine),
      rehlds_(rehlds),
      game_module_(std::move(game_module)),
      game_module_path_(std::move(game_module_path)) {
    // Must be set before build_tables, which copies the real table through this pointer.
    engine_real_ = &engine_.functions();
    build_tables();
    auto amxx = std::make_unique<MetaPlugin>();
    amxx->name = "AMX Mod X";
    amxx->info = &kAmxxInfo;
    amxx->attached = true;
    plugins_.push_back(std::move(amxx));
    auto other = std::make_unique<MetaPlugin>();
    other->name = "Other plug-in";
    other->info = &kOtherInfo;
    other->attached = true;
    // These tables are members of this object. owns_tables is not set here, so remove_plugin will
    // not pass them to free().
    other->engine = {&other_engine_[0], &other_engine_[1]};
    other->dll = {&other_dll_[0], &other_dll_[1]};
    other->new_dll = {&other_new_dll_[0], &other_new_dll_[1]};
    plugins_.push_back(std::move(other));
}

Metamod::~Metamod() {
    // Added plug-ins sit between the two built-in ones, so index 1 is an added one while more than
    // two remain. With A and B added, A goes first, then B moves to index 1 and goes next.
    while (plugins_.size() > 2)
        remove_plugin(*plugins_[1]);
}

void Metamod::build_tables() {
    // Starts as a copy of the real table, so entries not replaced below go straight to the engine
    // without running hooks. It is taken once; a later change to the real table does not show in
    // it.
    plugin_engine_ = *engine_real_;
    plugin_engine_.pfnCVarRegister = PluginCvarRegister;
    plugin_engine_.pfnCvar_RegisterVariable = PluginCvarRegister;
    plugin_engine_.pfnAddServerCommand = PluginAddServerCommand;
    plugin_engine_.pfnRegUserMsg = PluginRegUserMsg;
    // Replaced only when the real entry exists, so a plug-in testing for null still sees that the
    // engine lacks it.
    if (engine_real_->pfnQueryClientCvarValue) plugin_engine_.pfnQueryClientCvarValue = PluginQueryClientCvarValue;

#define HOST_ENGINE_DISPATCH(name) \
    game_engine_.name = &Dispatcher<enginefuncs_t, decltype(enginefuncs_t::name)>::call<&enginefuncs_t::name>;
// Entries in the second part of the list are left out of the template dispatch. The printf-style
// ones get hand-written functions below, because Dispatcher cannot forward variable arguments.
#define HOST_ENGINE_NONE(name)
    HOST_ENGINE_ENTRIES(HOST_ENGINE_DISPATCH, HOST_ENGINE_NONE)
#undef HOST_ENGINE_DISPATCH
#undef HOST_ENGINE_NONE
    game_engine_.pfnAlertMessage = GameAlertMessage;
    game_engine_.pfnEngineFprintf = GameEngineFprintf;
    game_engine_.pfnClientCommand = GameClientCommand;
    // Assigned after the list, so the recording version stays in place whatever the list put
    // there.
    game_engine_.pfnRegUserMsg = GameRegUserMsg;

#define HOST_DLL_DISPATCH(name) \
    engine_dll_.name = &Dispatcher<DLL_FUNCTIONS, decltype(DLL_FUNCTIONS::name)>::call<&DLL_FUNCTIONS::name>;
    HOST_DLL_ENTRIES(HOST_DLL_DISPATCH, HOST_DLL_DISPATCH)
#undef HOST_DLL_DISPATCH
#define HOST_NEW_DLL_DISPATCH(name) \
    engine_new_dll_.name =          \
        &Dispatcher<NEW_DLL_FUNCTIONS, decltype(NEW_DLL_FUNCTIONS::name)>::call<&NEW_DLL_FUNCTIONS::name>;
    HOST_NEW_DLL_ENTRIES(HOST_NEW_DLL_DISPATCH, HOST_NEW_DLL_DISPATCH)
#undef HOST_NEW_DLL_DISPATCH

    mutil_.pfnLogConsole = MutilLogConsole;
    mutil_.pfnLogMessage = MutilLogMessage;
    mutil_.pfnLogError = MutilLogError;
    mutil_.pfnLogDeveloper = MutilLogDeveloper;
    mutil_.pfnCenterSay = MutilCenterSay;
    mutil_.pfnCenterSayParms = MutilCenterSayParms;
    mutil_.pfnCenterSayVarargs = MutilCenterSayVarargs;
    mutil_.pfnCallGameEntity = MutilCallGameEntity;
    mutil_.pfnGetUserMsgID = MutilGetUserMsgID;
    mutil_.pfnGetUserMsgName = MutilGetUserMsgName;
    mutil_.pfnGetPluginPath = MutilGetPluginPath;
    mutil_.pfnGetGameInfo = MutilGetGameInfo;
    mutil_.pfnLoadPlugin = MutilLoadPlugin;
    mutil_.pfnUnloadPlugin = MutilUnloadPlugin;
    mutil_.pfnUnloadPluginByHandle = MutilUnloadPluginByHandle;
    mutil_.pfnIsQueryingClientCvar = MutilIsQueryingClientCvar;
    mutil_.pfnMakeRequestId = MutilMakeRequestId;
    mutil_.pfnGetHookTables = MutilGetHookTables;
}

// gamedll_funcs_ points at the copies inside this object, and the loader passes it to Meta_Attach,
// so the game's tables must be set before a plug-in is attached.
void Metamod::set_game(const DLL_FUNCTIONS& dll, const NEW_DLL_FUNCTIONS& new_dll) {
    game_dll_ = dll;
    game_new_dll_ = new_dll;
    // Each plug-in gets a copy of the game's tables: calling through it bypasses other plug-ins.
    game_dll_copy_ = dll;
    game_new_dll_copy_ = new_dll;
    gamedll_funcs_ = {&game_dll_copy_, &game_new_dll_copy_};
}

MetaPlugin& Metamod::add_plugin(const std::string& name, const std::string& path, os::AddressRange range) {
    auto plugin = std::make_unique<MetaPlugin>();
    plugin->name = name;
    plugin->path = path;
    plugin->range = range;
    plugin->owns_tables = true;
    MetaPlugin& added = *plugin;
    // Inserted before the last element, so the other plug-in stays last: the order becomes AMX Mod
    // X, the new one, the other. The returned reference survives later insertions because the
    // vector holds pointers to heap objects.
    plugins_.insert(plugins_.end() - 1, std::move(plugin));
    return added;
}

// Destroys the object the reference names, so the caller must drop its own pointers afterwards, as
// ModuleLoader::unload does.
void Metamod::remove_plugin(MetaPlugin& plugin) {
    // Its commands go with it (under ReHLDS through Cmd_RemoveCmd).
    for (auto it = commands_.begin(); it != commands_.end();) {
        if (it->owner != &plugin) {
            ++it;
            continue;
        }
        // The command is removed by name before erase destroys the string holding that name.
        rehlds_.funcs().Cmd_RemoveCmd(it->name.c_str());
        it = commands_.erase(it);
    }
    for (auto it = plugins_.begin(); it != plugins_.end(); ++it) {
        if (it->get() != &plugin) continue;
        // Tables from request_tables come from calloc, hence free() here. Slots without a table
        // are null, which free() accepts.
        if (plugin.owns_tables) {
            for (auto* t : plugin.engine)
                std::free(t);
            for (auto* t : plugin.dll)
                std::free(t);
            for (auto* t : plugin.new_dll)
                std::free(t);
        }
        plugins_.erase(it);
        return;
    }
}

std::array<TableResult, kTableKinds> Metamod::request_tables(MetaPlugin& plugin, const TableRequest& request) {
    // Results start out empty, so a kind whose getter is missing keeps called as false.
    std::array<TableResult, kTableKinds> results{};
    auto ask = [&](auto getter, TableKind kind, auto& slot) {
        TableResult& result = results[static_cast<std::size_t>(kind)];
        if (!getter) return;
        const auto k = static_cast<std::size_t>(kind);
        using TablePtr = std::remove_reference_t<decltype(slot)>;
        // A test can ask for a null table to see how the getter copes; otherwise the table is
        // zeroed, so entries the plug-in does not fill read as not hooked.
        TablePtr table = request.null_table[k] ? nullptr : static_cast<TablePtr>(std::calloc(1, table_size(kind)));
        // The getter gets the address of this local and may change it, so the value is kept from
        // before and after. An offset of 1 offers a version one above the expected one.
        int version = table_version(kind) + request.version_offset[k];
        result.called = true;
        result.version_before = version;
        result.result = abi::call_cdecl("a table getter", getter, table, &version);
        result.version_after = version;
        // The table is kept only if the getter agreed and there was one to fill. Otherwise the
        // slot is null, so a refused table is never dispatched to.
        if (result.result && table) {
            slot = table;
        } else {
            std::free(table);
            slot = nullptr;
        }
    };
    const META_FUNCTIONS& g = plugin.getters;
    // The old entity-API forms are only tried when no "2" form was supplied.
    ask(g.pfnGetEntityAPI2, TableKind::GameDll, plugin.dll[0]);
    ask(g.pfnGetEntityAPI2_Post, TableKind::GameDllPost, plugin.dll[1]);
    ask(g.pfnGetNewDLLFunctions, TableKind::NewDll, plugin.new_dll[0]);
    ask(g.pfnGetNewDLLFunctions_Post, TableKind::NewDllPost, plugin.new_dll[1]);
    ask(g.pfnGetEngineFunctions, TableKind::Engine, plugin.engine[0]);
    ask(g.pfnGetEngineFunctions_Post, TableKind::EnginePost, plugin.engine[1]);
    if (!g.pfnGetEntityAPI2 && !g.pfnGetEntityAPI2_Post) {
        // The old getters take the version by value, so both recorded versions are the same. The
        // request's null tables and version offsets do not apply to this form.
        auto old_form = [&](GETENTITYAPI_FN getter, TableKind kind, DLL_FUNCTIONS*& slot) {
            if (!getter) return;
            TableResult& result = results[static_cast<std::size_t>(kind)];
            auto* table = static_cast<DLL_FUNCTIONS*>(std::calloc(1, sizeof(DLL_FUNCTIONS)));
            result.called = true;
            result.version_before = result.version_after = INTERFACE_VERSION;
            result.result = abi::call_cdecl("an entity-API getter", getter, table, INTERFACE_VERSION);
            if (result.result)
                slot = table;
            else
                std::free(table);
        };
        old_form(g.pfnGetEntityAPI, TableKind::GameDll, plugin.dll[0]);
        old_form(g.pfnGetEntityAPI_Post, TableKind::GameDllPost, plugin.dll[1]);
    }
    return results;
}

void Metamod::record_user_msg(const char* name, int id, int size) {
    // An id of 0 is not recorded, and the first record of a name stays when it is registered
    // again.
    if (!name || id == 0) return;
    for (const auto& message : user_msgs_)
        if (message.name == name) return;
    user_msgs_.push_back({name, id, size});
}

void Metamod::register_plugin_cvar(cvar_t* variable) {
    if (!variable || !variable->name) return;
    // A plug-in loaded again finds its variable still here, and the first copy stays registered
    // with the engine. The comparison is case-sensitive, unlike the one for commands.
    for (const auto& copy : cvar_copies_)
        if (copy.name == variable->name) return;
    // The engine is given a record owned by this object instead of the plug-in's cvar_t, whose
    // memory goes when the module is unloaded. The element is placed first and its pointers taken
    // afterwards, since a short string keeps its text inside itself and moving it would leave them
    // stale. The container must therefore keep its elements in place as it grows.
    cvar_copies_.emplace_back();
    CvarCopy& copy = cvar_copies_.back();
    copy.name = variable->name;
    copy.initial = variable->string ? variable->string : "";
    copy.record.name = copy.name.c_str();
    copy.record.string = copy.initial.data();
    copy.record.flags = variable->flags;
    copy.record.value = variable->value;
    engine_.register_cvar(&copy.record);
}

namespace {
bool same_name(const std::string& a, const char* b) {
    // Equal lengths are settled first, so the loop cannot read past the end of b. The casts keep
    // characters above 127 from reaching tolower as negative values.
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// A reloaded plug-in's command of a name still held is left as it is.
void Metamod::register_plugin_command(const char* name, void (*function)()) {
    if (!name || !function) return;
    for (const PluginCommand& command : commands_)
        if (same_name(command.name, name)) return;
    // The owner is the added plug-in whose library range holds the handler's address. When no
    // range matches it stays null, and remove_plugin then leaves the command registered.
    const MetaPlugin* owner = nullptr;
    for (const auto& plugin : plugins_)
        if (plugin->owns_tables && plugin->range.contains(reinterpret_cast<const void*>(function)))
            owner = plugin.get();
    commands_.push_back({name, owner});
    engine_real_->pfnAddServerCommand(name, function);
}

int Metamod::register_plugin_user_msg(const char* name, int size) {
    if (!name) return engine_real_->pfnRegUserMsg(name, size);
    // The name is copied so that the pointer given to the engine does not lead into the plug-in's
    // memory, which is gone after unloading. Here too the stored strings must not move. The call
    // goes to the real engine table and adds nothing to user_msgs_.
    user_msg_names_.emplace_back(name);
    return engine_real_->pfnRegUserMsg(user_msg_names_.back().c_str(), size);
}

void Metamod::record_cvar_query(const edict_t* player, const char* name) {
    // The player is stored as an entity index, so cvar_queries can be asked by number later. A
    // null name is kept as empty text.
    cvar_queries_.emplace_back(engine_.index_of(player), name ? name : "");
}

// Returns the names asked of one player in the order of the queries, repeats included.
std::vector<std::string> Metamod::cvar_queries(int index) const {
    std::vector<std::string> names;
    for (const auto& [who, name] : cvar_queries_)
        if (who == index) names.push_back(name);
    return names;
}

Metamod& metamod() {
    return Current<Metamod>::get();
}

}  // namespace host
