/*
 * Fetches the AMX Mod X core's functions by name and stores their addresses where the module can
 * call them. RequestAmxxFunctions walks a fixed table that pairs each name with a slot: a field of
 * Amxx for the functions in use, an element of g_unused for the rest. One name without an address
 * ends the walk and fails the whole request, so the fields of Amxx can be relied on only after it
 * returned true.
 */
#include "server/amxx_services.h"

#include <cstddef>

// Starts with null fields; RequestAmxxFunctions fills them through the table's slot pointers.
AmxxServiceSlots Amxx{};

namespace {

// Functions the module never calls; the attach still requires all of them.
void* g_unused[72];

struct AmxxRequest {
    const char* name;
    // Function pointer fields are written through void**, which needs function and data pointers
    // of the same size, as on the 32-bit targets.
    void** slot;
};

// The index into g_unused is the row's own position, so a row with an Amxx field leaves its
// element idle: BuildPathname is row 10, and g_unused[10] is not referred to. Inserting a row in
// the middle shifts the numbering of those after it.
const AmxxRequest kAmxxRequestTable[] = {
    {"amx_Allot", &g_unused[0]},
    {"amx_Exec", &g_unused[1]},
    {"amx_Execv", &g_unused[2]},
    {"amx_FindNative", &g_unused[3]},
    {"amx_FindPublic", &g_unused[4]},
    {"amx_Push", &g_unused[5]},
    {"AddLibraries", &g_unused[6]},
    {"AddNatives", &g_unused[7]},
    {"AddNewNatives", &g_unused[8]},
    {"AmxReregister", &g_unused[9]},
    {"BuildPathname", reinterpret_cast<void**>(&Amxx.BuildPathname)},
    {"BuildPathnameR", &g_unused[11]},
    {"CopyAmxMemory", &g_unused[12]},
    {"ExecuteForward", &g_unused[13]},
    {"FindAmxScriptByAmx", &g_unused[14]},
    {"FindAmxScriptByName", &g_unused[15]},
    {"FindLibrary", &g_unused[16]},
    {"Format", &g_unused[17]},
    {"FormatAmxString", &g_unused[18]},
    {"GetAmxScript", &g_unused[19]},
    {"GetAmxScriptName", &g_unused[20]},
    {"GetAmxString", &g_unused[21]},
    {"GetAmxStringLen", &g_unused[22]},
    {"GetLocalInfo", reinterpret_cast<void**>(&Amxx.GetLocalInfo)},
    {"GetModname", &g_unused[24]},
    {"GetPlayerArmor", &g_unused[25]},
    {"GetPlayerCurweapon", &g_unused[26]},
    {"GetPlayerDeaths", &g_unused[27]},
    {"GetPlayerEdict", &g_unused[28]},
    {"GetPlayerFlags", &g_unused[29]},
    {"GetPlayerFrags", &g_unused[30]},
    {"GetPlayerHealth", &g_unused[31]},
    {"GetPlayerIP", &g_unused[32]},
    {"GetPlayerKeys", &g_unused[33]},
    {"GetPlayerMenu", &g_unused[34]},
    {"GetPlayerName", &g_unused[35]},
    {"GetPlayerPlayTime", &g_unused[36]},
    {"GetPlayerTeam", &g_unused[37]},
    {"GetPlayerTeamID", &g_unused[38]},
    {"GetPlayerTime", &g_unused[39]},
    {"IsPlayerAlive", &g_unused[40]},
    {"IsPlayerAuthorized", &g_unused[41]},
    {"IsPlayerBot", &g_unused[42]},
    {"IsPlayerConnecting", &g_unused[43]},
    {"IsPlayerHLTV", &g_unused[44]},
    {"IsPlayerInGame", &g_unused[45]},
    {"IsPlayerValid", &g_unused[46]},
    {"LoadAmxScript", &g_unused[47]},
    {"Log", &g_unused[48]},
    {"LogError", &g_unused[49]},
    {"MergeDefinitionFile", &g_unused[50]},
    {"MessageBlock", reinterpret_cast<void**>(&Amxx.MessageBlock)},
    {"OverrideNatives", &g_unused[52]},
    {"PlayerPropAddr", reinterpret_cast<void**>(&Amxx.PlayerPropAddr)},
    {"PrepareCellArray", &g_unused[54]},
    {"PrepareCellArrayA", &g_unused[55]},
    {"PrepareCharArray", &g_unused[56]},
    {"PrepareCharArrayA", &g_unused[57]},
    {"PrintSrvConsole", &g_unused[58]},
    {"RaiseAmxError", &g_unused[59]},
    {"RegAuthFunc", reinterpret_cast<void**>(&Amxx.RegAuthFunc)},
    {"RegisterForward", &g_unused[61]},
    {"RegisterFunction", &g_unused[62]},
    {"RegisterFunctionEx", &g_unused[63]},
    {"RegisterSPForward", &g_unused[64]},
    {"RegisterSPForwardByName", &g_unused[65]},
    {"RemoveLibraries", &g_unused[66]},
    {"SetAmxString", &g_unused[67]},
    {"SetPlayerTeamInfo", &g_unused[68]},
    {"UnloadAmxScript", &g_unused[69]},
    {"UnregAuthFunc", reinterpret_cast<void**>(&Amxx.UnregAuthFunc)},
    {"UnregisterSPForward", &g_unused[71]},
};
// Ties the row count to the size of g_unused, whose last index is 71; a row added or dropped alone
// stops the build.
static_assert(sizeof(kAmxxRequestTable) / sizeof(kAmxxRequestTable[0]) == 72);

}  // namespace

bool RequestAmxxFunctions(PFN_REQ_FNPTR request) {
    for (const AmxxRequest& entry : kAmxxRequestTable) {
        void* address = request(entry.name);
        *entry.slot = address;
        // The address is stored before this test. If row 10 yields null, rows 0 to 9 are filled,
        // Amxx.BuildPathname is null and the later slots keep their former values.
        if (address == nullptr) {
            return false;
        }
    }
    return true;
}
