#include "tools/whdh/whdh.h"

#include <cmath>

#include "services/player_access.h"
#include "services/tool_setup.h"

namespace {

cvar_t* whdh_enable = nullptr;
cvar_t* whdh_access = nullptr;
cvar_t* whdh_spec_only = nullptr;
cvar_t* whdh_beam_sprite = nullptr;
cvar_t* whdh_marker_sprite = nullptr;
cvar_t* whdh_beam_update_rate = nullptr;
cvar_t* whdh_box_color = nullptr;
cvar_t* whdh_box_color_t = nullptr;
cvar_t* whdh_box_color_ct = nullptr;
cvar_t* whdh_box_color_hit = nullptr;
cvar_t* whdh_line_color_t = nullptr;
cvar_t* whdh_line_color_ct = nullptr;
cvar_t* whdh_line_color_hit = nullptr;

enum EspColor { BoxBlocked, BoxT, BoxCt, BoxHit, LineT, LineCt, LineHit };
constexpr int kEspColorCount = LineHit + 1;

// Parsed values, computed by their change handlers from the defaults at start-up on.
AccessMask EspAccessMask = 0;
ColorBytes EspColors[kEspColorCount] = {};

class EspRenderer {};

StaticOwner<EspRenderer> Tool;

// Seconds between two beam updates, kept to one decimal.
bool NormalizeBeamUpdateRate(Text& proposed) {
    double rate = 0;
    if (!LeadingNumberInRange(proposed, 0.1, 1.0, &rate)) {
        return false;
    }
    double rounded = std::floor(rate * 10.0 + 0.5) / 10.0;
    rounded = rounded < 0.1 ? 0.1 : (rounded > 1.0 ? 1.0 : rounded);
    proposed.format("%.1f", rounded);
    return true;
}

void OnWhdhEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, Tool);
}

void OnAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AccessHandler(proposed, EspAccessMask);
}

void OnBeamUpdateRateChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeBeamUpdateRate);
}

template <EspColor Color>
void OnColorChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeColor);
    EspColors[Color] = ParseColor(proposed.c_str());
}

constexpr ToolVariable kVariables[] = {
    {"whdh_enable", "0", &whdh_enable},
    {"whdh_access", "d", &whdh_access, &OnAccessChanged},
    {"whdh_spec_only", "0", &whdh_spec_only},
    {"whdh_beam_sprite", "sprites/laserbeam.spr", &whdh_beam_sprite},
    {"whdh_marker_sprite", "sprites/whdh.spr", &whdh_marker_sprite},
    {"whdh_beam_update_rate", "0.2", &whdh_beam_update_rate, &OnBeamUpdateRateChanged},
    {"whdh_box_color", "0 255 0", &whdh_box_color, &OnColorChanged<BoxBlocked>},
    {"whdh_box_color_t", "105 60 60", &whdh_box_color_t, &OnColorChanged<BoxT>},
    {"whdh_box_color_ct", "60 60 105", &whdh_box_color_ct, &OnColorChanged<BoxCt>},
    {"whdh_box_color_hit", "0 0 0", &whdh_box_color_hit, &OnColorChanged<BoxHit>},
    {"whdh_line_color_t", "150 0 0", &whdh_line_color_t, &OnColorChanged<LineT>},
    {"whdh_line_color_ct", "0 0 150", &whdh_line_color_ct, &OnColorChanged<LineCt>},
    {"whdh_line_color_hit", "255 0 255", &whdh_line_color_hit, &OnColorChanged<LineHit>},
};

constexpr ToolStartupPlan kStartupPlan{
    .variables = kVariables,
    .enable_variable = &whdh_enable,
    .enable_handler = &OnWhdhEnableChanged,
};

}  // namespace

int32_t WhdhStartup(void*, ModuleChain* chain) {
    return RunToolStartup(chain, kStartupPlan);
}

void WhdhShutdown() {
    Tool.reset();
}
