/*
 * Ties the tool to its console variables and answers questions from outside about its state. A
 * changed variable goes through its handler, which settles the text and then stores the parsed
 * form in the shared values; these outlive the tool, so settings made while it is off still count
 * later. The working parts live in one owner that may be empty, so each use here tests it first.
 */
#include "tools/whdh/whdh.h"

#include <cmath>

#include "services/player_access.h"
#include "services/tool_setup.h"
#include "support/decimal_point.h"
#include "tools/whdh/esp_menu.h"
#include "tools/whdh/esp_renderer.h"
#include "tools/whdh/esp_state.h"

namespace {

cvar_t* whdh_enable = nullptr;
cvar_t* whdh_access = nullptr;
cvar_t* whdh_box_color = nullptr;
cvar_t* whdh_box_color_t = nullptr;
cvar_t* whdh_box_color_ct = nullptr;
cvar_t* whdh_box_color_hit = nullptr;
cvar_t* whdh_line_color_t = nullptr;
cvar_t* whdh_line_color_ct = nullptr;
cvar_t* whdh_line_color_hit = nullptr;

using esp::ColorSlot;

// The parts in the order they are made; they go in the reverse order, the drawing first, which
// takes every marker with it.
class Esp {
public:
    Esp() : menu_(resources_), renderer_(state_, resources_, menu_) {}
    const esp::EspResources& resources() const { return resources_; }
    bool sending_to(int index) const { return renderer_.sending_to(index); }
    void access_changed() { renderer_.check_think(); }

private:
    // Members are built in the order declared here, whatever the initializer list says. The menu
    // takes a reference to the resources and the renderer one to each of the other three, so
    // moving a line could hand out a part not yet built.
    esp::EspState state_;
    esp::EspResources resources_;
    esp::EspMenu menu_;
    esp::EspRenderer renderer_;
};

StaticOwner<Esp> Tool;

// Seconds between two beam updates, kept to one decimal.
bool NormalizeBeamUpdateRate(Text& proposed) {
    double rate = 0;
    if (!LeadingNumberInRange(proposed, 0.1, 1.0, &rate)) {
        return false;
    }
    // Rounds to the nearest tenth: 0.26 gives floor(2.6 + 0.5) = 3, so 0.3. The clamp after it
    // keeps the result within 0.1 to 1.0 whatever the floating-point error.
    double rounded = std::floor(rate * 10.0 + 0.5) / 10.0;
    rounded = rounded < 0.1 ? 0.1 : (rounded > 1.0 ? 1.0 : rounded);
    proposed.format("%.1f", rounded);
    // Formatting follows the process locale, which may write 0,3 instead of 0.3.
    UseDecimalDot(proposed);
    return true;
}

void OnAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    // The new mask is stored before the renderer checks again, so that the check works with the
    // new access.
    AccessHandler(proposed, esp::Values.access);
    if (Tool) {
        Tool->access_changed();
    }
}

void OnBeamUpdateRateChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeBeamUpdateRate);
}

// The handler's arguments do not tell which color changed, so each slot gets its own instance.
// Parsing follows validation, so the stored bytes match the settled text: "105 60 60" for BoxT
// puts red 105, green 60, blue 60 in colors[1].
template <ColorSlot Slot>
void OnColorChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeColor);
    esp::Values.colors[static_cast<int>(Slot)] = ParseColor(proposed.c_str());
}

// Entries without a handler are read straight from the variable when needed; the others need their
// text checked or parsed on change.
constexpr ToolVariable kVariables[] = {
    {"whdh_enable", "0", &whdh_enable},
    {"whdh_access", "d", &whdh_access, &OnAccessChanged},
    {"whdh_spec_only", "0", &esp::Values.spec_only},
    {"whdh_beam_sprite", "sprites/laserbeam.spr", &esp::Values.beam_sprite},
    {"whdh_marker_sprite", "sprites/whdh.spr", &esp::Values.marker_sprite},
    {"whdh_beam_update_rate", "0.2", &esp::Values.beam_update_rate, &OnBeamUpdateRateChanged},
    {"whdh_box_color", "0 255 0", &whdh_box_color, &OnColorChanged<ColorSlot::BoxBlocked>},
    {"whdh_box_color_t", "105 60 60", &whdh_box_color_t, &OnColorChanged<ColorSlot::BoxT>},
    {"whdh_box_color_ct", "60 60 105", &whdh_box_color_ct, &OnColorChanged<ColorSlot::BoxCt>},
    {"whdh_box_color_hit", "0 0 0", &whdh_box_color_hit, &OnColorChanged<ColorSlot::BoxHit>},
    {"whdh_line_color_t", "150 0 0", &whdh_line_color_t, &OnColorChanged<ColorSlot::LineT>},
    {"whdh_line_color_ct", "0 0 150", &whdh_line_color_ct, &OnColorChanged<ColorSlot::LineCt>},
    {"whdh_line_color_hit", "255 0 255", &whdh_line_color_hit, &OnColorChanged<ColorSlot::LineHit>},
};

}  // namespace

const ToolControls WhdhTool = ToolSwitch<Esp, Tool, kVariables>::kControls;

ToolReadiness WhdhReadiness() {
    if (!Tool) {
        return ToolReadiness::Off;
    }
    const esp::EspResources& resources = Tool->resources();
    // Asked before tried_this_map(), which is also true after a successful load and means a
    // refused sprite only when ready() is false.
    if (resources.ready()) {
        return ToolReadiness::ActsNow;
    }
    return resources.tried_this_map() ? ToolReadiness::SpriteMissing : ToolReadiness::FromNextMap;
}

bool WhdhEspActive(int index) {
    return Tool && Tool->sending_to(index);
}
