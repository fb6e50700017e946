/*
 * Binds the engine library and the game library to ServerApis, which the rest of the module reads.
 * Both binders take the same path: open the library, find its CreateInterface factory, request the
 * API object, then check the major version before the minor. The API object is stored before the
 * version checks and the function and hook chain pointers after them, so a refused library leaves
 * the first set without the others. Each failure is reported where it is found and ends the binder
 * with false.
 */
#include "module/server_apis.h"

#include "module/amxx_services.h"
#include "module/module_state.h"
#include "platform/library_loader.h"
#include "services/log.h"
#include "services/text.h"

ServerApiRecord ServerApis;

namespace {

// The major version must match exactly, while the minor is a lower bound: against 3.11, a ReHLDS
// 3.12 passes, but 3.10 and 4.0 are refused.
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
    LogVersionError(advice.c_str(), "%s API major version mismatch; expected %d, real %d.", library, expected,
                    real);
}

// Called only for a minor version that is too low, since a higher one is accepted; the advice
// therefore names the library in every case.
void ReportMinorMismatch(const char* library, int expected, int real) {
    Text advice;
    advice.format("Please update the %s up to a minor version API >= %d.\n", library, expected);
    LogVersionError(advice.c_str(), "%s API minor version mismatch; expected %d, real %d.", library, expected,
                    real);
}

// The cast checks nothing about the symbol's real type, and a missing export gives null, so both
// binders test the result before calling it.
CreateInterfaceFn FindFactory(void* library) {
    return reinterpret_cast<CreateInterfaceFn>(platform::FindSymbol(library, "CreateInterface"));
}

}  // namespace

// On Linux the bare engine name is resolved against the working directory, so this finds the
// engine only when the server runs from the directory that holds it.
bool BindReHlds() {
    void* library = platform::OpenLibrary(platform::EngineModuleName());
    if (library == nullptr) {
        LogError("Failed to locate engine module.\n");
        return false;
    }
    CreateInterfaceFn factory = FindFactory(library);
    if (factory == nullptr) {
        LogError("Failed to locate interface factory in engine module.\n");
        return false;
    }
    // Starts as a failure, so a factory that leaves the code unwritten is not mistaken for a
    // success; the pointer is tested as well.
    int code = IFACE_FAILED;
    auto* api = static_cast<IRehldsApi*>(factory(VREHLDS_HLDS_API_VERSION, &code));
    if (code != IFACE_OK || api == nullptr) {
        LogError("Failed to retrieve \"%s\" interface from engine module; return code %d.\n",
                 VREHLDS_HLDS_API_VERSION, code);
        return false;
    }
    // A version refused below returns with this pointer set but rehlds_funcs not filled in, which
    // is why RegisterStatusCommand tests rehlds_funcs instead.
    ServerApis.rehlds = api;
    const int major = api->GetMajorVersion();
    const int minor = api->GetMinorVersion();
    if (major != kReHldsMajor) {
        ReportMajorMismatch("ReHLDS", kReHldsMajor, major);
        return false;
    }
    if (minor < kReHldsMinor) {
        ReportMinorMismatch("ReHLDS", kReHldsMinor, minor);
        return false;
    }
    ServerApis.rehlds_funcs = api->GetFuncs();
    ServerApis.rehlds_hookchains = api->GetHookchains();
    ServerApis.rehlds_server_static = api->GetServerStatic();
    return true;
}

bool BindReGameDll() {
    // Without BuildPathname the path stays null; the Linux OpenLibrary answers that with null, so
    // it ends as a game module that could not be located.
    const char* path = Amxx.BuildPathname != nullptr ? Amxx.BuildPathname("%s", platform::GameModulePath()) : nullptr;
    void* library = platform::OpenLibrary(path);
    if (library == nullptr) {
        LogError("Failed to locate game module.\n");
        return false;
    }
    CreateInterfaceFn factory = FindFactory(library);
    if (factory == nullptr) {
        LogError("Failed to locate interface factory in game module.\n");
        return false;
    }
    int code = IFACE_FAILED;
    auto* api = static_cast<IReGameApi*>(factory(VRE_GAMEDLL_API_VERSION, &code));
    if (code != IFACE_OK || api == nullptr) {
        LogError("Failed to retrieve \"%s\" interface from game module; return code %d.\n", VRE_GAMEDLL_API_VERSION,
                 code);
        return false;
    }
    // Stored ahead of the version checks, so the status command can still print the version of a
    // game library that was refused.
    ServerApis.regamedll = api;
    const int major = api->GetMajorVersion();
    const int minor = api->GetMinorVersion();
    if (major != kReGameMajor) {
        ReportMajorMismatch("ReGameDll", kReGameMajor, major);
        return false;
    }
    if (minor < kReGameMinor) {
        ReportMinorMismatch("ReGameDll", kReGameMinor, minor);
        return false;
    }
    // Games from API 5.22 on offer only the 003 entity interface, whose CCSPlayer is laid out
    // differently; accept it and remember which one we have.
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
    // These come last, after the version, entity and game rules checks; the status command reads a
    // null regamedll_hookchains as a sign that csentity_version was not settled.
    ServerApis.regamedll_funcs = api->GetFuncs();
    ServerApis.regamedll_hookchains = api->GetHookchains();
    return true;
}
