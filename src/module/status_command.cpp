/*
 * Adds one server console command that prints the module's build, the bound server interfaces, the
 * tools, the hook counts and the start-up result. StatusCommand drives the printing, and
 * PrintTools and PrintHooks each build one comma-separated line. The recorded start-up failure is
 * read once per run and decides both whether tools can show as on and what the last line says.
 * Registration and removal share one flag, so removal acts only after a registration that went
 * through.
 */
#include "module/status_command.h"

#include "bindings/server_apis.h"
#include "bindings/server_state.h"
#include "bindings/startup_report.h"
#include "hooks/hook_counts.h"
#include "module/tool_table.h"
#include "sdk/abi.h"
#include "services/cvars.h"
#include "support/text.h"

namespace {

// The engine keeps the name's pointer, not a copy.
constexpr const char* kCommandName = "vantorel";
constexpr const char* kSystem = sdk::kWindows ? "Windows i686" : "Linux i386";

// True only between a completed registration and its removal, so it also tells that Cmd_RemoveCmd
// was there when the command was added.
bool Registered = false;

struct KindName {
    HookKind kind;
    const char* name;
};

constexpr KindName kKinds[] = {
    {HookKind::Metamod, "Metamod"},
    {HookKind::ReHlds, "ReHLDS"},
    {HookKind::ReGameDll, "ReGameDLL"},
    {HookKind::UserMessage, "user messages"},
    {HookKind::CvarChange, "console variables"},
    {HookKind::AmxxAuthorization, "authorisations"},
};

// Relies on StatusCommand having tested pfnServerPrint; a new caller needs the same test first.
void Print(const Text& line) {
    EngineFunctions.pfnServerPrint(line.c_str());
}

// The tool's variable <prefix>_<suffix>.
const char* CvarText(const ToolRow& tool, const char* suffix) {
    // Null means either that the engine function is missing or that the variable does not exist.
    // Prefix "afl" with suffix "enable" looks up "afl_enable".
    if (EngineFunctions.pfnCVarGetPointer == nullptr) {
        return nullptr;
    }
    Text name;
    name.format("%s_%s", tool.prefix, suffix);
    const cvar_t* variable = EngineFunctions.pfnCVarGetPointer(name.c_str());
    return variable != nullptr && variable->string != nullptr ? variable->string : nullptr;
}

const char* Readiness(const ToolRow& tool) {
    if (tool.readiness == nullptr) {
        return " (acts now)";
    }
    switch (tool.readiness()) {
    case ToolReadiness::ActsNow:
        return " (acts now)";
    case ToolReadiness::SpriteMissing:
        return " (does nothing: a sprite was not loaded, see the server log)";
    case ToolReadiness::FromNextMap:
    case ToolReadiness::Off:
        break;
    }
    // PrintTools asks only about tools that are switched on, so a tool answering Off here gets the
    // same words as FromNextMap.
    return " (from the next map)";
}

void PrintTools(bool started) {
    Text line("  Tools      ");
    bool first = true;
    for (const ToolRow& tool : Tools()) {
        const char* enable = CvarText(tool, "enable");
        const char* access = CvarText(tool, "access");
        // A tool's switch works only once the start-up finished; it stores its value trimmed.
        const bool on = started && IsSwitchedOn(enable);
        Text item;
        // A first tool that is on with access "b" gives: afl on "b" (acts now). A second one that
        // is off and has no access variable adds: , ispec off "?".
        item.format("%s%s %s \"%s\"%s", first ? "" : ", ", tool.name, on ? "on" : "off",
                    access != nullptr ? access : "?", on ? Readiness(tool) : "");
        line.append(item.c_str());
        first = false;
    }
    line.append("\n");
    Print(line);
}

void PrintHooks() {
    Text line("  Hooks      ");
    bool first = true;
    for (const KindName& kind : kKinds) {
        const HookCount count = CountOf(kind.kind);
        Text item;
        // With 3 hooks held and 2 of them enabled, the first entry reads "Metamod 3 (2 enabled)".
        item.format("%s%s %d (%d enabled)", first ? "" : ", ", kind.name, count.held, count.enabled);
        line.append(item.c_str());
        first = false;
    }
    line.append("\n");
    Print(line);
}

void StatusCommand() {
    if (EngineFunctions.pfnServerPrint == nullptr) {
        return;
    }
    Text line;
    line.format("%s %s, built %s for %s\n", kModuleName, kModuleVersion, PluginInfo.date, kSystem);
    Print(line);
    if (ServerApis.rehlds != nullptr) {
        line.format("  ReHLDS     API %d.%d\n", ServerApis.rehlds->GetMajorVersion(),
                    ServerApis.rehlds->GetMinorVersion());
        Print(line);
    }
    if (ServerApis.regamedll != nullptr) {
        line.format("  ReGameDLL  API %d.%d", ServerApis.regamedll->GetMajorVersion(),
                    ServerApis.regamedll->GetMinorVersion());
        // The entity interface is named only when the hook chains are bound; any version other
        // than V002 prints as 003.
        if (ServerApis.regamedll_hookchains != nullptr) {
            line.append(", entity interface ");
            line.append(ServerApis.csentity_version == sdk::CsEntityVersion::V002 ? CSENTITY_API_INTERFACE_VERSION002
                                                                                  : CSENTITY_API_INTERFACE_VERSION003);
        }
        line.append("\n");
    } else {
        line.assign("  ReGameDLL  not bound\n");
    }
    Print(line);
    const char* failure = StartupFailure();
    // A recorded failure makes each tool show as off, whatever its variable says.
    PrintTools(failure == nullptr);
    PrintHooks();
    if (failure != nullptr) {
        line.format("  Start-up   failed: %s\n", failure);
    } else {
        line.assign("  Start-up   succeeded\n");
    }
    Print(line);
}

}  // namespace

void RegisterStatusCommand() {
    // A command that could not be taken away later is never added, and a repeated call does not
    // add it twice.
    if (Registered || EngineFunctions.pfnAddServerCommand == nullptr || ServerApis.rehlds_funcs == nullptr ||
        ServerApis.rehlds_funcs->Cmd_RemoveCmd == nullptr) {
        return;
    }
    EngineFunctions.pfnAddServerCommand(kCommandName, &StatusCommand);
    Registered = true;
}

void RemoveStatusCommand() {
    if (!Registered) {
        return;
    }
    // rehlds_funcs was tested at registration and not again here, so this must run while ReHLDS is
    // still bound.
    ServerApis.rehlds_funcs->Cmd_RemoveCmd(kCommandName);
    Registered = false;
}
