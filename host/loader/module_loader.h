// Loads the module the way AMX Mod X and Metamod do it together, and unloads it the same way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/amxx/amxx.h"
#include "host/engine/engine.h"
#include "host/hookchain/registry.h"
#include "host/metamod/metamod.h"
#include "host/platform/os.h"
#include "sdk/amxx/amxx.h"

namespace host {

struct LoaderOptions {
    int amxx_interface_version = AMXX_INTERFACE_VERSION;
    std::string meta_interface_version = META_INTERFACE_VERSION;
    bool getters_after_attach = false;
    TableRequest tables{};
};

struct LoadReport {
    bool opened = false;
    std::string open_error;
    std::vector<std::string> calls;  // entry points in the order they were called
    std::optional<int> amxx_query;
    int amxx_version_out = 0;
    amxx_module_info_s module_info{};
    std::optional<int> amxx_check_game;
    bool meta_plugin = false;  // the library exports Meta_Attach
    std::optional<int> meta_query;
    plugin_info_t* plugin_info = nullptr;
    std::optional<int> meta_attach;
    std::array<TableResult, kTableKinds> tables{};
    std::optional<int> amxx_attach;
    std::vector<std::string> requested;  // AMX Mod X functions, in request order

    // AMX Mod X took the module: AMXX_Attach answered AMXX_OK.
    bool attached() const { return amxx_attach == AMXX_OK; }
};

struct UnloadReport {
    std::vector<std::string> calls;  // "AMXX_Detach", "Meta_Detach", "dlclose", in the order made
    std::optional<int> amxx_detach;
    std::optional<int> meta_detach;
    int close_result = 0;
    // Module functions still registered in a ReHLDS or ReGameDLL registry after Meta_Detach.
    std::vector<std::string> leftover_hooks;
    // Non-null entries of the module's Metamod tables after Meta_Detach ("table: entry #n").
    std::vector<std::string> leftover_table_entries;
};

class ModuleLoader {
public:
    // registries: those of ReHLDS and ReGameDLL, searched for the module's hooks left after it went.
    ModuleLoader(Engine& engine, Metamod& metamod, Amxx& amxx, std::vector<RegistryBase*> registries)
        : engine_(engine), metamod_(metamod), amxx_(amxx), registries_(std::move(registries)) {}

    const LoadReport& load(const std::string& path, const LoaderOptions& options);
    UnloadReport unload();
    bool loaded() const { return library_ != nullptr; }
    const LoadReport& report() const { return report_; }
    MetaPlugin* plugin() const { return plugin_; }
    const std::string& path() const { return path_; }
    bool is_module_address(const void* address) const { return range_.contains(address); }
    // An export of the loaded module, for tests that call an entry point the way a host would.
    void* symbol(const char* name) const { return library_ ? os::find_symbol(library_, name) : nullptr; }

private:
    Engine& engine_;
    Metamod& metamod_;
    Amxx& amxx_;
    std::vector<RegistryBase*> registries_;
    void* library_ = nullptr;
    std::string path_;
    os::AddressRange range_;
    MetaPlugin* plugin_ = nullptr;
    LoadReport report_;
};

}  // namespace host
