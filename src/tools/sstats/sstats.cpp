#include "tools/sstats/sstats.h"

#include <cstdio>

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

// Parsed values, computed by their change handlers from the defaults at start-up on.
AccessMask SstatsAccessMask = 0;
uint32_t DisplayFlags = 0;
float HudX = 0;
float HudY = 0;
ColorBytes HudColor{};

class StatisticsHud {};

StaticOwner<StatisticsHud> Tool;

// Seconds between two updates; the text is kept as given.
bool NormalizeUpdateRate(Text& proposed) {
    return LeadingNumberInRange(proposed, 0.1, 10.0, nullptr);
}

void OnSstatsEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, Tool);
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

constexpr ToolVariable kVariables[] = {
    {"sstats_enable", "0", &sstats_enable},
    {"sstats_access", "l", &sstats_access, &OnAccessChanged},
    {"sstats_command", "/sstats", &sstats_command},
    {"sstats_display", "ab", &sstats_display, &OnDisplayChanged},
    {"sstats_update_rate", "1.0", &sstats_update_rate, &OnUpdateRateChanged},
    {"sstats_hud_pos", "0.011 0.91", &sstats_hud_pos, &OnHudPositionChanged},
    {"sstats_hud_color", "48 213 200", &sstats_hud_color, &OnHudColorChanged},
};

constexpr ToolStartupPlan kStartupPlan{
    .variables = kVariables,
    .enable_variable = &sstats_enable,
    .enable_handler = &OnSstatsEnableChanged,
};

}  // namespace

int32_t SstatsStartup(void*, ModuleChain* chain) {
    return RunToolStartup(chain, kStartupPlan);
}

void SstatsShutdown() {
    Tool.reset();
}
