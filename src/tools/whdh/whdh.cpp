#include "tools/whdh/whdh.h"

#include <cmath>
#include <iterator>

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

// Parsed values, right before any change is seen.
AccessMask EspAccessMask = 1u << 3;

enum EspColor { BoxBlocked, BoxT, BoxCt, BoxHit, LineT, LineCt, LineHit, kColorCount };

ColorBytes EspColors[kColorCount] = {
    {0, 255, 0}, {105, 60, 60}, {60, 60, 105}, {0, 0, 0}, {150, 0, 0}, {0, 0, 150}, {255, 0, 255},
};

class EspRenderer {};

FeatureSlot<EspRenderer> Feature;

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
    ToolSwitchHandler(proposed, Feature);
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

bool value_handlers_installed = false;

const ToolVariable kVariables[] = {
    {"whdh_enable", "0", &whdh_enable},
    {"whdh_access", "d", &whdh_access},
    {"whdh_spec_only", "0", &whdh_spec_only},
    {"whdh_beam_sprite", "sprites/laserbeam.spr", &whdh_beam_sprite},
    {"whdh_marker_sprite", "sprites/whdh.spr", &whdh_marker_sprite},
    {"whdh_beam_update_rate", "0.2", &whdh_beam_update_rate},
    {"whdh_box_color", "0 255 0", &whdh_box_color},
    {"whdh_box_color_t", "105 60 60", &whdh_box_color_t},
    {"whdh_box_color_ct", "60 60 105", &whdh_box_color_ct},
    {"whdh_box_color_hit", "0 0 0", &whdh_box_color_hit},
    {"whdh_line_color_t", "150 0 0", &whdh_line_color_t},
    {"whdh_line_color_ct", "0 0 150", &whdh_line_color_ct},
    {"whdh_line_color_hit", "255 0 255", &whdh_line_color_hit},
};

const ToolValueHandler kValueHandlers[] = {
    {&whdh_access, &OnAccessChanged},
    {&whdh_beam_update_rate, &OnBeamUpdateRateChanged},
    {&whdh_box_color, &OnColorChanged<BoxBlocked>},
    {&whdh_box_color_t, &OnColorChanged<BoxT>},
    {&whdh_box_color_ct, &OnColorChanged<BoxCt>},
    {&whdh_box_color_hit, &OnColorChanged<BoxHit>},
    {&whdh_line_color_t, &OnColorChanged<LineT>},
    {&whdh_line_color_ct, &OnColorChanged<LineCt>},
    {&whdh_line_color_hit, &OnColorChanged<LineHit>},
};

}  // namespace

int32_t WhdhStartup(void*, ModuleChain* chain) {
    static const ToolStartupPlan plan{
        kVariables,   std::size(kVariables), kValueHandlers, std::size(kValueHandlers), &value_handlers_installed,
        &whdh_enable, &OnWhdhEnableChanged};
    return RunToolStartup(chain, plan);
}

void WhdhShutdown() {
    Feature.reset();
}
