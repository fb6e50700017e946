#include "tools/sstats/sstats.h"

#include <cstdio>
#include <iterator>

#include "services/player_access.h"
#include "services/tool_setup.h"

namespace {

cvar_t* sstats_enable = nullptr;
cvar_t* sstats_access = nullptr;
cvar_t* sstats_command = nullptr;
cvar_t* sstats_display = nullptr;
cvar_t* sstats_update_rate = nullptr;
cvar_t* sstats_hud_pos = nullptr;
cvar_t* sstats_hud_color = nullptr;

// Parsed values, right before any change is seen.
AccessMask SstatsAccessMask = ParseAccessLetters("l");
uint32_t DisplayFlags = 3;
float HudX = 0.011f;
float HudY = 0.91f;
ColorBytes HudColor{48, 213, 200};

class StatisticsHud {};

FeatureSlot<StatisticsHud> Feature;

// Seconds between two updates; the text is kept as given.
bool NormalizeUpdateRate(Text& proposed) {
    return LeadingNumberInRange(proposed, 0.1, 10.0, nullptr);
}

void OnSstatsEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, Feature);
}

void OnAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AccessHandler(proposed, SstatsAccessMask);
}

void OnDisplayChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeLetters);
    DisplayFlags = ParseAccessLetters(proposed.c_str());
}

void OnUpdateRateChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeUpdateRate);
}

void OnHudPositionChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    if (ValidateOrKeep(variable, current, proposed, &NormalizeHudPosition)) {
        std::sscanf(proposed.c_str(), "%f %f", &HudX, &HudY);
    }
}

void OnHudColorChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeColor);
    HudColor = ParseColor(proposed.c_str());
}

bool value_handlers_installed = false;

const ToolVariable kVariables[] = {
    {"sstats_enable", "0", &sstats_enable},
    {"sstats_access", "l", &sstats_access},
    {"sstats_command", "/sstats", &sstats_command},
    {"sstats_display", "ab", &sstats_display},
    {"sstats_update_rate", "1.0", &sstats_update_rate},
    {"sstats_hud_pos", "0.011 0.91", &sstats_hud_pos},
    {"sstats_hud_color", "48 213 200", &sstats_hud_color},
};

const ToolValueHandler kValueHandlers[] = {
    {&sstats_access, &OnAccessChanged},          {&sstats_display, &OnDisplayChanged},
    {&sstats_update_rate, &OnUpdateRateChanged}, {&sstats_hud_pos, &OnHudPositionChanged},
    {&sstats_hud_color, &OnHudColorChanged},
};

}  // namespace

int32_t SstatsStartup(void*, ModuleChain* chain) {
    static const ToolStartupPlan plan{
        kVariables,     std::size(kVariables), kValueHandlers, std::size(kValueHandlers), &value_handlers_installed,
        &sstats_enable, &OnSstatsEnableChanged};
    return RunToolStartup(chain, plan);
}

void SstatsShutdown() {
    Feature.reset();
}
