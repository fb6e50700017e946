// The ESP's numbers: beam sizes, colours and the wall marker's plane, all in single precision
// (the build keeps no x87 intermediates, so 0.7 s of beam life is 7 tenths, not 6).
#pragma once

#include <cmath>

#include "sdk/hlsdk/types.h"

namespace esp {

inline Vector operator+(const Vector& a, const Vector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector operator-(const Vector& a, const Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector operator*(const Vector& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(const Vector& a) {
    return std::sqrt(Dot(a, a));
}
inline Vector Cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Each component divided: a multiplied reciprocal rounds differently in single precision.
inline Vector Divided(const Vector& v, float length) {
    return {v.x / length, v.y / length, v.z / length};
}

// Tenths of a second a beam lives: the update rate, so that each beam lasts until it is renewed.
int BeamLife(float update_rate);

// Box width in tenths of a unit and height in units, from the fraction of the watched player's
// line of sight that is free.
int BoxWidth(float fraction);
float BoxHeight(float fraction);
int BoxBrightness(float distance);
int LineWidth(float distance);

// The box's top point: 12 units in front of the first surface on the line of sight (trace_end),
// at the target's eye height. False when the two origins coincide: there is no direction then.
bool BoxTop(const Vector& watcher, const Vector& target, const Vector& target_view_offset, const Vector& trace_end,
            bool ducking, Vector* top);

enum class BoxColor { Hit, Blocked, Team };
enum class LineColor { Hit, Team };

struct HitTest {
    float now;
    float last_hit;
    bool hit_color_set;  // the hit colour is not all zero
};

// blocked_by_world: the box trace stopped on no player. view_length: h, the distance to the trace's end.
BoxColor ChooseBoxColor(const HitTest& hit, bool blocked_by_world, float view_length, float distance);
LineColor ChooseLineColor(const HitTest& hit);

// The marker's facing direction from the viewpoint to its owner; straight up when they coincide.
// The placement's functions are inline: each packet of a dead admin places every marker.
inline Vector MarkerDirection(const Vector& viewpoint, const Vector& owner) {
    const Vector towards = owner - viewpoint;
    const float length = Length(towards);
    if (!(length > 1e-6f)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return Divided(towards, length);
}

// The owner's outline as seen along the direction whose right and up vectors are given.
struct Outline {
    Outline(const Vector& right, const Vector& up) : across(right * 13.0f), above(up * 25.0f), below(up * 36.0f) {}
    // Corner k: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    Vector corner(const Vector& owner, int k) const {
        const Vector side = (k & 1) == 0 ? owner - across : owner + across;
        return k < 2 ? side + above : side - below;
    }
    Vector across, above, below;
};

inline void OutlineCorners(const Vector& owner, const Vector& right, const Vector& up, Vector corners[4]) {
    const Outline outline(right, up);
    for (int k = 0; k < 4; ++k) {
        corners[k] = outline.corner(owner, k);
    }
}

// The corner whose trace stopped first (the lower index on a tie), by each corner's fraction.
template <typename Fraction>
inline int NearestOf(Fraction fraction) {
    int nearest = 0;
    for (int k = 1; k < 4; ++k) {
        if (fraction(k) < fraction(nearest)) {
            nearest = k;
        }
    }
    return nearest;
}

inline int NearestCorner(const float fractions[4]) {
    return NearestOf([fractions](int k) { return fractions[k]; });
}

struct MarkerPose {
    Vector origin;
    float scale;
};

// Lays the traced corner points on the plane through the nearest one, facing the viewer, and
// gives the sprite's centre and scale. The hits are changed in place.
[[gnu::always_inline]] inline MarkerPose PlaceOnPlane(const Vector& eye, const Vector& right, const Vector& up,
                                                      Vector hits[4], int nearest) {
    Vector normal = Cross(up, right);
    const float normal_length = Length(normal);
    if (normal_length > 0.0f) {
        normal = Divided(normal, normal_length);
    }
    const float offset = -Dot(normal, hits[nearest]);
    const float eye_side = Dot(normal, eye) + offset;
    for (int k = 0; k < 4; ++k) {
        if (k == nearest) {
            continue;
        }
        const Vector back = eye - hits[k];
        const float den = Dot(normal, back);
        if (!(std::fabs(den) > 0.01f)) {
            continue;
        }
        const float hit_side = Dot(normal, hits[k]) + offset;
        const bool opposite = (eye_side < 0.0f && hit_side > 0.0f) || (eye_side > 0.0f && hit_side < 0.0f);
        if (std::fabs(hit_side) >= std::fabs(eye_side) || opposite) {
            hits[k] = hits[k] - back * (hit_side / den);
        }
    }
    MarkerPose pose;
    pose.origin = (hits[0] + hits[3]) * 0.5f;
    float scale = 0.013f * Length(hits[0] - hits[1]);
    scale = scale < 0.005f ? 0.005f : scale;
    pose.scale = scale > 1.0f ? 1.0f : scale;
    return pose;
}

}  // namespace esp
