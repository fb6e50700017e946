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
Vector MarkerDirection(const Vector& viewpoint, const Vector& owner);

// The owner's outline as seen along the direction whose right and up vectors are given.
void OutlineCorners(const Vector& owner, const Vector& right, const Vector& up, Vector corners[4]);

// The corner whose trace stopped first (the lower index on a tie).
int NearestCorner(const float fractions[4]);

struct MarkerPose {
    Vector origin;
    float scale;
};

// Lays the traced corner points on the plane through the nearest one, facing the viewer, and
// gives the sprite's centre and scale. The hits are changed in place.
MarkerPose PlaceOnPlane(const Vector& eye, const Vector& right, const Vector& up, Vector hits[4], int nearest);

}  // namespace esp
