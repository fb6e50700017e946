/*
 * Computes sizes, colours and positions for beams, boxes and markers from distances and trace
 * results that the caller supplies. A marker takes several steps: OutlineCorners sets four points
 * around the owner, NearestCorner picks the smallest trace fraction, and PlaceOnPlane brings the
 * hits onto one plane and derives origin and scale.
 */
#include "tools/whdh/esp_geometry.h"

namespace esp {

namespace {

constexpr float kFarDistance = 2040.0f;

// Limits only the top; each caller sets its own lower bound.
int AtMost255(float value) {
    const int rounded = static_cast<int>(std::round(value));
    return rounded > 255 ? 255 : rounded;
}

// Each component divided: a multiplied reciprocal rounds differently in single precision.
Vector Divided(const Vector& v, float length) {
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

int BeamLife(float update_rate) {
    // Cut, not rounded: 0.25 gives 2.
    return static_cast<int>(update_rate * 10.0f);
}

int BoxWidth(float fraction) {
    // A fraction of 0.5 gives 75; 0.05 gives 8 and is raised to 12.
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
    // Falls from 255 at 1200 units to 30 at 2040; 1620 gives 142.5, rounded to 143.
    const int brightness = AtMost255(((distance - 1200.0f) * -225.0f) / 840.0f + 255.0f);
    return brightness < 31 ? 30 : brightness;
}

int LineWidth(float distance) {
    if (distance >= kFarDistance) {
        return 1;
    }
    // Falls from 90 at 30 units to 1 at 2040; 1035 gives 46.
    const int width = AtMost255(((distance - 30.0f) * -89.0f) / 2010.0f + 90.0f);
    return width <= 0 ? 1 : width;
}

bool BoxTop(const Vector& watcher, const Vector& target, const Vector& target_view_offset, const Vector& trace_end,
            bool ducking, Vector* top) {
    const Vector towards = target - watcher;
    const float length = Length(towards);
    // Written as a negation so that NaN fails too; top is then left untouched.
    if (!(length > 0.0f)) {
        return false;
    }
    const Vector direction = Divided(towards, length);
    // The box stops 12 units short of the trace's end: 500 becomes 488.
    const float view_length = Length(trace_end - watcher);
    *top = watcher + target_view_offset + direction * (view_length - 12.0f);
    if (ducking) {
        top->z += 7.0f;
    }
    return true;
}

BoxColor ChooseBoxColor(const HitTest& hit, bool blocked_by_world, float view_length, float distance) {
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

Vector MarkerDirection(const Vector& viewpoint, const Vector& owner) {
    const Vector towards = owner - viewpoint;
    const float length = Length(towards);
    if (!(length > 1e-6f)) {
        // Both points coincide, so there is no direction to divide out.
        return {0.0f, 0.0f, 1.0f};
    }
    return Divided(towards, length);
}

void OutlineCorners(const Vector& owner, const Vector& right, const Vector& up, Vector corners[4]) {
    const Vector across = right * 13.0f;
    const Vector above = up * 25.0f;
    const Vector below = up * 36.0f;
    // PlaceOnPlane relies on this order: 0 and 3 are diagonal, 0 and 1 form the upper edge.
    corners[0] = owner - across + above;
    corners[1] = owner + across + above;
    corners[2] = owner - across - below;
    corners[3] = owner + across - below;
}

int NearestCorner(const float fractions[4]) {
    int nearest = 0;
    for (int k = 1; k < 4; ++k) {
        // On a tie the lower index stays.
        if (fractions[k] < fractions[nearest]) {
            nearest = k;
        }
    }
    return nearest;
}

MarkerPose PlaceOnPlane(const Vector& eye, const Vector& right, const Vector& up, Vector hits[4], int nearest) {
    Vector normal = Cross(up, right);
    const float normal_length = Length(normal);
    if (normal_length > 0.0f) {
        normal = Divided(normal, normal_length);
    }
    // Puts the plane through the nearest hit, whose own side value is then 0.
    const float offset = -Dot(normal, hits[nearest]);
    const float eye_side = Dot(normal, eye) + offset;
    for (int k = 0; k < 4; ++k) {
        if (k == nearest) {
            continue;
        }
        const Vector back = eye - hits[k];
        const float den = Dot(normal, back);
        // The line to the eye runs nearly along the plane, and the division below would throw the
        // point far away.
        if (!(std::fabs(den) > 0.01f)) {
            continue;
        }
        const float hit_side = Dot(normal, hits[k]) + offset;
        const bool opposite = (eye_side < 0.0f && hit_side > 0.0f) || (eye_side > 0.0f && hit_side < 0.0f);
        if (std::fabs(hit_side) >= std::fabs(eye_side) || opposite) {
            // Slides the hit along its line to the eye until its side value is 0.
            hits[k] = hits[k] - back * (hit_side / den);
        }
    }
    MarkerPose pose;
    pose.origin = (hits[0] + hits[3]) * 0.5f;
    // An upper edge of 26 units gives 0.338.
    float scale = 0.013f * Length(hits[0] - hits[1]);
    scale = scale < 0.005f ? 0.005f : scale;
    pose.scale = scale > 1.0f ? 1.0f : scale;
    return pose;
}

}  // namespace esp
