#include "bindings/server_apis.h"

#include "bindings/amxx_services.h"
#include "bindings/log.h"
#include "bindings/server_state.h"
#include "platform/library_loader.h"
#include "support/text.h"

ServerApiRecord ServerApis;

namespace {

constexpr int kReHldsMajor = 3;
constexpr int kReHldsMinor = 11;
constexpr int kReGameMajor = 5;
constexpr int kReGameMinor = 21;

// A library too old for us is the server's to update; one newer than us is ours.
void ReportMajorMismatch(const char* library, int expected, int real) {
    Text advice;
    if (real < expected) {
        advice.format("Please update the %s up to a major version API >= %d.\n", library, expected);
    } else {
        advice.format("Please update the %s up to a major version API >= %d.\n", kModuleName, expected);
    }
    LogVersionError(advice.c_str(), "%s API major version mismatch; expected %d, real %d.", library, expected, real);
}

void ReportMinorMismatch(const char* library, int expected, int real) {
    Text advice;
    advice.format("Please update the %s up to a minor version API >= %d.\n", library, expected);
    LogVersionError(advice.c_str(), "%s API minor version mismatch; expected %d, real %d.", library, expected, real);
}

// Opens a server module and asks its factory for one interface; null after reporting why not.
// module_kind names the module in the messages ("engine", "game").
void* RetrieveInterface(const char* path, const char* module_kind, const char* interface_name) {
    void* library = platform::OpenLibrary(path);
    if (library == nullptr) {
        LogError("Failed to locate %s module.\n", module_kind);
        return nullptr;
    }
    auto factory = reinterpret_cast<CreateInterfaceFn>(platform::FindSymbol(library, "CreateInterface"));
    if (factory == nullptr) {
        LogError("Failed to locate interface factory in %s module.\n", module_kind);
        return nullptr;
    }
    int code = IFACE_FAILED;
    void* api = factory(interface_name, &code);
    if (code != IFACE_OK || api == nullptr) {
        LogError("Failed to retrieve \"%s\" interface from %s module; return code %d.\n", interface_name, module_kind,
                 code);
        return nullptr;
    }
    return api;
}

bool CheckVersion(const char* library, int major, int minor, int required_major, int required_minor) {
    if (major != required_major) {
        ReportMajorMismatch(library, required_major, major);
        return false;
    }
    if (minor < required_minor) {
        ReportMinorMismatch(library, required_minor, minor);
        return false;
    }
    return true;
}

}  // namespace

bool BindReHlds() {
    auto* api =
        static_cast<IRehldsApi*>(RetrieveInterface(platform::EngineModuleName(), "engine", VREHLDS_HLDS_API_VERSION));
    if (api == nullptr) {
        return false;
    }
    ServerApis.rehlds = api;
    const int major = api->GetMajorVersion();
    const int minor = api->GetMinorVersion();
    if (!CheckVersion("ReHLDS", major, minor, kReHldsMajor, kReHldsMinor)) {
        return false;
    }
    ServerApis.rehlds_funcs = api->GetFuncs();
    ServerApis.rehlds_hookchains = api->GetHookchains();
    ServerApis.rehlds_server_static = api->GetServerStatic();
    return true;
}

bool BindReGameDll() {
    const char* path = Amxx.BuildPathname != nullptr ? Amxx.BuildPathname("%s", platform::GameModulePath()) : nullptr;
    if (path == nullptr) {
        LogError("Failed to locate game module.\n");
        return false;
    }
    auto* api = static_cast<IReGameApi*>(RetrieveInterface(path, "game", VRE_GAMEDLL_API_VERSION));
    if (api == nullptr) {
        return false;
    }
    ServerApis.regamedll = api;
    const int major = api->GetMajorVersion();
    const int minor = api->GetMinorVersion();
    if (!CheckVersion("ReGameDll", major, minor, kReGameMajor, kReGameMinor)) {
        return false;
    }
    // Later builds of 5.22 and every build from 5.23 on offer only the 003 entity interface, whose
    // CCSPlayer is laid out differently; the minor version does not tell which one a 5.22 has, so
    // accept either and remember which one we have.
    if (api->BGetICSEntity(CSENTITY_API_INTERFACE_VERSION002)) {
        ServerApis.csentity_version = sdk::CsEntityVersion::V002;
    } else if (api->BGetICSEntity(CSENTITY_API_INTERFACE_VERSION003)) {
        ServerApis.csentity_version = sdk::CsEntityVersion::V003;
    } else {
        LogError("Interface CCSEntity API version '%s' not found.\n", CSENTITY_API_INTERFACE_VERSION002);
        return false;
    }
    if (!api->BGetIGameRules(GAMERULES_API_INTERFACE_VERSION)) {
        LogError("Interface CGameRules API version '%s' not found.\n", GAMERULES_API_INTERFACE_VERSION);
        return false;
    }
    ServerApis.regamedll_funcs = api->GetFuncs();
    ServerApis.regamedll_hookchains = api->GetHookchains();
    return true;
}
