/*
 * Turns distances and trace results into beam sizes, brightness and colours, in functions that
 * keep no state. The renderer asks BoxTop for a starting point first and draws no box when it
 * fails; widths and brightness go out as single message bytes, hence the cap at 255.
 */
#include "tools/whdh/esp_geometry.h"

namespace esp {

namespace {

constexpr float kFarDistance = 2040.0f;

int AtMost255(float value) {
    const int rounded = static_cast<int>(std::round(value));
    return rounded > 255 ? 255 : rounded;
}

}  // namespace

int BeamLife(float update_rate) {
    return static_cast<int>(update_rate * 10.0f);
}

int BoxWidth(float fraction) {
    const int width = AtMost255((fraction * 50.0f) * 3.0f);
    return width < 13 ? 12 : width;
}

float BoxHeight(float fraction) {
    const float height = fraction * 50.0f;
    return height > 4.0f ? height : 4.0f;
}

int BoxBrightness(float distance) {
    if (distance >= kFarDistance) {
        return 30;
    }
    // Falls evenly from 255 at 1200 units to 30 at 2040, so it meets the far value without a jump;
    // 1620 units gives 142.5, rounded to 143.
    const int brightness = AtMost255(((distance - 1200.0f) * -225.0f) / 840.0f + 255.0f);
    return brightness < 31 ? 30 : brightness;
}

int LineWidth(float distance) {
    if (distance >= kFarDistance) {
        return 1;
    }
    // Runs from 90 at 30 units down to 1 at 2040; 1035 units gives 45.5, rounded to 46.
    const int width = AtMost255(((distance - 30.0f) * -89.0f) / 2010.0f + 90.0f);
    return width <= 0 ? 1 : width;
}

bool BoxTop(const Vector& watcher, const Vector& target, const Vector& target_view_offset, const Vector& trace_end,
            bool ducking, Vector* top) {
    const Vector towards = target - watcher;
    const float length = Length(towards);
    if (!(length > 0.0f)) {
        return false;
    }
    const Vector direction = Divided(towards, length);
    const float view_length = Length(trace_end - watcher);
    *top = watcher + target_view_offset + direction * (view_length - 12.0f);
    if (ducking) {
        top->z += 7.0f;
    }
    return true;
}

BoxColor ChooseBoxColor(const HitTest& hit, bool blocked_by_world, float view_length, float distance) {
    // A hit less than a second old wins over a blocked view, but an all-zero hit colour switches
    // this case off.
    if (hit.now - hit.last_hit < 1.0f && hit.hit_color_set) {
        return BoxColor::Hit;
    }
    // 2^-23: the two lengths are the same unless they differ in more than their last bit.
    if (blocked_by_world && std::fabs(view_length - distance) >= 1.1920929e-7f) {
        return BoxColor::Blocked;
    }
    return BoxColor::Team;
}

LineColor ChooseLineColor(const HitTest& hit) {
    return hit.now - hit.last_hit < 1.0f && hit.hit_color_set ? LineColor::Hit : LineColor::Team;
}

}  // namespace esp
