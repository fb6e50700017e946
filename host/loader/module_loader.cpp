/*
 * Opens one module library, calls its AMX Mod X and Metamod entry points in a fixed order, and
 * later detaches and closes it. Each step is written into report_ as it happens, so an early
 * return leaves a report showing how far the load came. A non-null library_ means loaded, even
 * when the module refused to go on, so unload() has to run before another load. plugin_ is set
 * only for a library that exports Meta_Attach; the Metamod object owns what it points to, and
 * unload() reads its tables before remove_plugin frees them.
 */
#include "host/loader/module_loader.h"

#include <cstring>

#include "host/engine/engine.h"
#include "host/platform/abi_check.h"
#include "host/platform/module_activity.h"

namespace host {

namespace {
// Metamod's acceptance of a plug-in's interface version text "major:minor".
bool meta_version_accepted(const char* plugin_version, const std::string& ours) {
    if (!plugin_version) return false;
    if (ours == plugin_version) return true;
    // The major numbers must match and the plug-in's minor may not be newer. With ours at "5:13",
    // "5:12" passes, while "5:14" and "4:13" are refused, as is text without two numbers.
    int plugin_major = 0, plugin_minor = 0, our_major = 0, our_minor = 0;
    if (std::sscanf(plugin_version, "%d:%d", &plugin_major, &plugin_minor) != 2) return false;
    if (std::sscanf(ours.c_str(), "%d:%d", &our_major, &our_minor) != 2) return false;
    return plugin_major == our_major && plugin_minor <= our_minor;
}
}  // namespace

const LoadReport& ModuleLoader::load(const std::string& path, const LoaderOptions& options) {
    report_ = LoadReport{};
    if (library_) {
        report_.open_error = "module already loaded";
        return report_;
    }
    path_ = os::real_path(path);
    library_ = os::open_library(path_, &report_.open_error);
    if (!library_) return report_;
    report_.opened = true;
    range_ = os::library_range(library_);
    os::watch_module(library_, range_);
    amxx_.set_module(library_);

    auto symbol = [this](const char* name) { return os::find_symbol(library_, name); };
    auto query = reinterpret_cast<AMXX_QUERY_FN>(symbol("AMXX_Query"));
    auto check_game = reinterpret_cast<AMXX_CHECKGAME_FN>(symbol("AMXX_CheckGame"));
    auto attach = reinterpret_cast<AMXX_ATTACH_FN>(symbol("AMXX_Attach"));
    auto meta_init = reinterpret_cast<META_INIT_FN>(symbol("Meta_Init"));
    auto give_fnptrs = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(symbol("GiveFnptrsToDll"));
    auto meta_query = reinterpret_cast<META_QUERY_FN>(symbol("Meta_Query"));
    auto meta_attach = reinterpret_cast<META_ATTACH_FN>(symbol("Meta_Attach"));
    report_.meta_plugin = meta_attach != nullptr;

    // From here on an early return keeps the library open, so the caller still has to unload it.
    if (!query) return report_;
    report_.calls.push_back("AMXX_Query");
    // The module gets the address of a local copy, so it can write its own version back without
    // touching the options.
    int version = options.amxx_interface_version;
    report_.amxx_query = abi::call_cdecl("AMXX_Query", query, &version, &report_.module_info);
    report_.amxx_version_out = version;
    if (*report_.amxx_query != AMXX_OK || !attach) return report_;
    if (check_game) {
        report_.calls.push_back("AMXX_CheckGame");
        report_.amxx_check_game = abi::call_cdecl("AMXX_CheckGame", check_game, "cstrike");
        if (*report_.amxx_check_game != AMXX_GAME_OK) return report_;
    }

    // Runs once per load, before or after AMXX_Attach as the options say, and does nothing unless
    // Meta_Attach succeeded.
    auto request_tables = [&] {
        if (!plugin_ || !plugin_->attached) return;
        report_.calls.push_back("table getters");
        report_.tables = metamod_.request_tables(*plugin_, options.tables);
    };
    if (report_.meta_plugin) {
        plugin_ = &metamod_.add_plugin("Vantorel", path_, range_);
        if (meta_init) {
            report_.calls.push_back("Meta_Init");
            abi::call_cdecl("Meta_Init", meta_init);
        }
        if (give_fnptrs) {
            report_.calls.push_back("GiveFnptrsToDll");
            abi::call_stdcall("GiveFnptrsToDll", give_fnptrs, metamod_.plugin_engine(), &engine_.globals());
        }
        if (meta_query) {
            report_.calls.push_back("Meta_Query");
            // Meta_Query takes a writable string, so it gets a terminated copy rather than the
            // const option text.
            std::vector<char> text(options.meta_interface_version.begin(), options.meta_interface_version.end());
            text.push_back('\0');
            report_.meta_query =
                abi::call_cdecl("Meta_Query", meta_query, text.data(), &report_.plugin_info, metamod_.mutil());
            // MutilGetPluginPath finds a plug-in by this pointer, so the lookup cannot match while
            // Meta_Query is still running.
            plugin_->info = report_.plugin_info;
        }
        // A missing Meta_Query counts as a refusal through value_or(0). A refused plug-in skips
        // Meta_Attach but still goes on to AMXX_Attach.
        bool accepted = report_.meta_query.value_or(0) && report_.plugin_info &&
                        meta_version_accepted(report_.plugin_info->ifvers, options.meta_interface_version);
        if (accepted) {
            report_.calls.push_back("Meta_Attach");
            report_.meta_attach = abi::call_cdecl("Meta_Attach", meta_attach, PT_ANYTIME, &plugin_->getters,
                                                  &metamod_.globals(), metamod_.gamedll_funcs());
            plugin_->attached = *report_.meta_attach != 0;
        }
        if (!options.getters_after_attach) request_tables();
    }

    report_.calls.push_back("AMXX_Attach");
    // Cleared first so that the report lists only the functions requested during this attach.
    amxx_.clear_requested();
    amxx_.scripts().set_attaching(true);
    report_.amxx_attach = abi::call_cdecl("AMXX_Attach", attach, amxx_.request_function());
    amxx_.scripts().set_attaching(false);
    report_.requested = amxx_.requested();
    if (options.getters_after_attach) request_tables();
    return report_;
}

// AMXX_Detach is called whenever it is exported, Meta_Detach only if Meta_Attach succeeded. The
// leftovers are gathered after both, when the module has had its chance to clean up.
UnloadReport ModuleLoader::unload() {
    UnloadReport result;
    if (!library_) return result;
    if (auto detach = reinterpret_cast<AMXX_DETACH_FN>(os::find_symbol(library_, "AMXX_Detach"))) {
        result.calls.push_back("AMXX_Detach");
        result.amxx_detach = abi::call_cdecl("AMXX_Detach", detach);
    }
    if (plugin_) {
        auto meta_detach = reinterpret_cast<META_DETACH_FN>(os::find_symbol(library_, "Meta_Detach"));
        if (meta_detach && plugin_->attached) {
            result.calls.push_back("Meta_Detach");
            result.meta_detach = abi::call_cdecl("Meta_Detach", meta_detach, PT_ANYTIME, PNL_PLUGIN);
        }
        // Must come before remove_plugin, which frees these tables. A leftover reads like "engine
        // post: entry #3".
        for (TableKind kind : kAllTableKinds)
            for (const TableEntry& entry : table_entries(kind, plugin_->table(kind)))
                result.leftover_table_entries.push_back(std::string(table_kind_name(kind)) + ": entry #" +
                                                        std::to_string(entry.index));
        plugin_->attached = false;
        metamod_.remove_plugin(*plugin_);
        plugin_ = nullptr;
    }
    // A hook is the module's when its function address lies in range_. The registry's name is
    // added per hook, so two left in one registry list it twice.
    for (RegistryBase* registry : registries_)
        for (const auto& entry : registry->entries())
            if (range_.contains(entry.function)) result.leftover_hooks.push_back(registry->name());
    // The core's natives table holds the module's functions.
    amxx_.scripts().forget_natives();
    result.calls.push_back("dlclose");
    os::forget_module(library_);
    result.close_result = os::close_library(library_);
    library_ = nullptr;
    amxx_.set_module(nullptr);
    return result;
}

}  // namespace host
