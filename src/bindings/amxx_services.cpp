/*
 * Collects the addresses of AMX Mod X core functions by name and puts the ones the module uses
 * into the global Amxx. A constant table pairs each name with a slot of Amxx or with null, and
 * RequestAmxxFunctions walks it with the request function it is given. It has to succeed before
 * anything calls through Amxx.
 */
#include "bindings/amxx_services.h"

#include <iterator>

// Zero-initialised, so the slots are null until the request fills them.
AmxxServiceSlots Amxx{};

namespace {

// Every function is requested, in this order, and the attach fails at the first one missing; the
// module keeps the addresses of the few it calls.
struct AmxxRequest {
    const char* name;
    void** slot;  // null for a function the module never calls
};

// A row with this value is still requested, so the function's absence still fails the attach.
constexpr void** kNeverCalled = nullptr;

// The casts let one loop fill slots of different function types. They also switch off type
// checking: a name paired with the wrong slot would compile and fail at the call.
const AmxxRequest kAmxxRequestTable[] = {
    {"amx_Allot", kNeverCalled},
    {"amx_Exec", kNeverCalled},
    {"amx_Execv", kNeverCalled},
    {"amx_FindNative", kNeverCalled},
    {"amx_FindPublic", kNeverCalled},
    {"amx_Push", kNeverCalled},
    {"AddLibraries", kNeverCalled},
    {"AddNatives", reinterpret_cast<void**>(&Amxx.AddNatives)},
    {"AddNewNatives", kNeverCalled},
    {"AmxReregister", kNeverCalled},
    {"BuildPathname", reinterpret_cast<void**>(&Amxx.BuildPathname)},
    {"BuildPathnameR", kNeverCalled},
    {"CopyAmxMemory", kNeverCalled},
    {"ExecuteForward", reinterpret_cast<void**>(&Amxx.ExecuteForward)},
    {"FindAmxScriptByAmx", kNeverCalled},
    {"FindAmxScriptByName", kNeverCalled},
    {"FindLibrary", kNeverCalled},
    {"Format", kNeverCalled},
    {"FormatAmxString", kNeverCalled},
    {"GetAmxScript", kNeverCalled},
    {"GetAmxScriptName", kNeverCalled},
    {"GetAmxString", reinterpret_cast<void**>(&Amxx.GetAmxString)},
    {"GetAmxStringLen", kNeverCalled},
    {"GetLocalInfo", reinterpret_cast<void**>(&Amxx.GetLocalInfo)},
    {"GetModname", kNeverCalled},
    {"GetPlayerArmor", kNeverCalled},
    {"GetPlayerCurweapon", kNeverCalled},
    {"GetPlayerDeaths", kNeverCalled},
    {"GetPlayerEdict", kNeverCalled},
    {"GetPlayerFlags", kNeverCalled},
    {"GetPlayerFrags", kNeverCalled},
    {"GetPlayerHealth", kNeverCalled},
    {"GetPlayerIP", kNeverCalled},
    {"GetPlayerKeys", kNeverCalled},
    {"GetPlayerMenu", kNeverCalled},
    {"GetPlayerName", kNeverCalled},
    {"GetPlayerPlayTime", kNeverCalled},
    {"GetPlayerTeam", kNeverCalled},
    {"GetPlayerTeamID", kNeverCalled},
    {"GetPlayerTime", kNeverCalled},
    {"IsPlayerAlive", kNeverCalled},
    {"IsPlayerAuthorized", kNeverCalled},
    {"IsPlayerBot", kNeverCalled},
    {"IsPlayerConnecting", kNeverCalled},
    {"IsPlayerHLTV", kNeverCalled},
    {"IsPlayerInGame", kNeverCalled},
    {"IsPlayerValid", kNeverCalled},
    {"LoadAmxScript", kNeverCalled},
    {"Log", kNeverCalled},
    {"LogError", reinterpret_cast<void**>(&Amxx.LogError)},
    {"MergeDefinitionFile", kNeverCalled},
    {"MessageBlock", reinterpret_cast<void**>(&Amxx.MessageBlock)},
    {"OverrideNatives", kNeverCalled},
    {"PlayerPropAddr", reinterpret_cast<void**>(&Amxx.PlayerPropAddr)},
    {"PrepareCellArray", kNeverCalled},
    {"PrepareCellArrayA", kNeverCalled},
    {"PrepareCharArray", kNeverCalled},
    {"PrepareCharArrayA", kNeverCalled},
    {"PrintSrvConsole", kNeverCalled},
    {"RaiseAmxError", kNeverCalled},
    {"RegAuthFunc", reinterpret_cast<void**>(&Amxx.RegAuthFunc)},
    {"RegisterForward", reinterpret_cast<void**>(&Amxx.RegisterForward)},
    {"RegisterFunction", kNeverCalled},
    {"RegisterFunctionEx", kNeverCalled},
    {"RegisterSPForward", kNeverCalled},
    {"RegisterSPForwardByName", kNeverCalled},
    {"RemoveLibraries", kNeverCalled},
    {"SetAmxString", kNeverCalled},
    {"SetPlayerTeamInfo", kNeverCalled},
    {"UnloadAmxScript", kNeverCalled},
    {"UnregAuthFunc", reinterpret_cast<void**>(&Amxx.UnregAuthFunc)},
    {"UnregisterSPForward", kNeverCalled},
};
// Stops the build when a row is lost or added without changing the count.
static_assert(std::size(kAmxxRequestTable) == 72);

}  // namespace

bool RequestAmxxFunctions(PFN_REQ_FNPTR request) {
    for (const AmxxRequest& entry : kAmxxRequestTable) {
        void* address = request(entry.name);
        // The address is stored before it is tested, so the slot of a missing function becomes
        // null even if it held an address before.
        if (entry.slot != nullptr) {
            *entry.slot = address;
        }
        if (address == nullptr) {
            // Amxx may be partly filled here. If BuildPathname is missing, AddNatives is set,
            // BuildPathname is null and GetAmxString keeps its former value.
            return false;
        }
    }
    return true;
}
