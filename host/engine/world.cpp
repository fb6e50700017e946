#include "host/engine/world.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#include "host/engine/engine.h"

namespace host {

namespace {

// The engine puts the stop point this far in front of the surface it hit.
constexpr float kDistEpsilon = 0.03125f;

float axis(const Vector& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The defaults describe a miss: fraction 1 and no flag set. clip_to_box sets either hit or
// start_solid, not both; trace_line merges the flags of several boxes into one Hit.
struct Hit {
    bool start_solid = false;
    bool all_solid = false;
    bool hit = false;
    float fraction = 1.0f;
    Vector normal{};
    float plane_dist = 0.0f;
};

// One box as the engine's box hull: six planes, distances positive outside, a point on a plane
// counts as outside. The hit is the crossing into the box, the last of its planes entered.
Hit clip_to_box(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs) {
    Hit hit;
    float enter = -1.0f, leave = 2.0f;
    float enter_t1 = 0.0f, enter_t2 = 0.0f;
    bool entering = false, leaving = false;
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            const float sign = side == 0 ? 1.0f : -1.0f;
            // The lower side is turned into a plane facing the negative axis, so one formula
            // serves both sides. With mins.x = 5 the normal is -1 and dist is -5; a point at x = 3
            // gives -3 + 5 = 2, outside.
            const float dist = side == 0 ? axis(maxs, i) : -axis(mins, i);
            const float t1 = sign * axis(start, i) - dist;
            const float t2 = sign * axis(end, i) - dist;
            // An early return may leave the normal of a plane entered before, but hit stays false
            // and fraction 1, so trace_line does not take it.
            if (t1 >= 0.0f && t2 >= 0.0f) return hit;  // wholly outside this plane
            if (t1 < 0.0f && t2 < 0.0f) continue;
            // t1 and t2 lie on different sides here, one negative and the other not, so the
            // divisor cannot be zero.
            const float f = t1 / (t1 - t2);
            if (t1 >= 0.0f) {
                if (!entering || f > enter) {
                    enter = f;
                    enter_t1 = t1;
                    enter_t2 = t2;
                    hit.normal = Vector{i == 0 ? sign : 0.0f, i == 1 ? sign : 0.0f, i == 2 ? sign : 0.0f};
                    hit.plane_dist = dist;
                }
                entering = true;
            } else {
                leaving = true;
                if (f < leave) leave = f;
            }
        }
    }
    if (!entering) {
        // The start is inside: the engine notes it and traces on; it never left when nothing leaves.
        hit.start_solid = true;
        hit.all_solid = !leaving;
        hit.normal = Vector{};
        hit.plane_dist = 0.0f;
        return hit;
    }
    // The line left one pair of sides before it had entered the last one, so it was never inside
    // all of them at once.
    if (leaving && leave < enter) return hit;  // passes by a corner
    // Stops short by kDistEpsilon measured along the normal. For a face at x = 10 and a line from
    // x = 20 to x = 5, t1 is 10 and t2 is -5, the fraction is 9.96875 / 15 and the stop is at x =
    // 10.03125.
    float fraction = (enter_t1 - kDistEpsilon) / (enter_t1 - enter_t2);
    // A start closer to the face than kDistEpsilon gives a negative value; clamping keeps the stop
    // point from landing behind the start.
    if (fraction < 0.0f) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    hit.hit = true;
    hit.fraction = fraction;
    return hit;
}

// The null checks matter: without them a null skip entity would count as the owner of each entity
// that has no owner.
bool owns(const edict_t* owner, const edict_t* entity) {
    return owner && entity && entity->v.owner == owner;
}

// A player's hit boxes, in his own frame (x forward, y to his left, z up, from his origin).
// The model files are not here: this is a plausible human figure inside the 32 x 32 x 72 box
// (ducking 32 x 32 x 36, origin 18 lower): an 8-unit head at the top, shoulders 18 wide, arms
// close beside the torso, two legs.
struct HitBox {
    int group;  // HITGROUP_*
    Vector mins, maxs;
};

constexpr int kHead = 1, kChest = 2, kStomach = 3, kLeftArm = 4, kRightArm = 5, kLeftLeg = 6, kRightLeg = 7;

constexpr HitBox kStanding[] = {
    {kHead, {-4, -4, 18}, {4, 4, 31}},       {kChest, {-5, -9, 6}, {5, 9, 18}},
    {kStomach, {-4, -7, -6}, {4, 7, 6}},     {kLeftArm, {-3, 9, -8}, {3, 12, 17}},
    {kRightArm, {-3, -12, -8}, {3, -9, 17}}, {kLeftLeg, {-4, 1, -36}, {4, 7, -6}},
    {kRightLeg, {-4, -7, -36}, {4, -1, -6}},
};

// Crouched: the head and torso lower and leaning forward, the thighs forward.
constexpr HitBox kDucking[] = {
    {kHead, {-1, -4, 5}, {7, 4, 17}},         {kChest, {-4, -9, -5}, {6, 9, 7}},
    {kStomach, {-5, -7, -11}, {4, 7, -5}},    {kLeftArm, {-1, 9, -12}, {9, 12, 5}},
    {kRightArm, {-1, -12, -12}, {9, -9, 5}},  {kLeftLeg, {-6, 1, -18}, {10, 7, -9}},
    {kRightLeg, {-6, -7, -18}, {10, -1, -9}},
};

// Into and out of the player's frame: about his origin, turned by his yaw.
Vector to_local(const Vector& p, const Vector& origin, float cos_yaw, float sin_yaw) {
    const Vector d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
    return Vector{d.x * cos_yaw + d.y * sin_yaw, -d.x * sin_yaw + d.y * cos_yaw, d.z};
}

Vector to_world_direction(const Vector& d, float cos_yaw, float sin_yaw) {
    return Vector{d.x * cos_yaw - d.y * sin_yaw, d.x * sin_yaw + d.y * cos_yaw, d.z};
}

// SV_HullForStudioModel with the player's pose: the nearest hit box the line enters, or none.
Hit clip_to_hit_boxes(const Vector& start, const Vector& end, const edict_t* player, int* group) {
    const bool ducking = (player->v.flags & FL_DUCKING) != 0;
    const float yaw = static_cast<float>(player->v.angles.y * (std::numbers::pi / 180));
    const float c = std::cos(yaw), s = std::sin(yaw);
    const Vector local_start = to_local(start, player->v.origin, c, s);
    const Vector local_end = to_local(end, player->v.origin, c, s);
    Hit nearest;
    *group = 0;
    const HitBox* boxes = ducking ? kDucking : kStanding;
    const std::size_t count = ducking ? std::size(kDucking) : std::size(kStanding);
    for (std::size_t i = 0; i < count; ++i) {
        const Hit hit = clip_to_box(local_start, local_end, boxes[i].mins, boxes[i].maxs);
        if (hit.start_solid) {
            nearest.start_solid = true;
            nearest.all_solid = nearest.all_solid || hit.all_solid;
            if (!nearest.hit) *group = boxes[i].group;
            continue;
        }
        if (hit.hit && hit.fraction < nearest.fraction) {
            const bool start_solid = nearest.start_solid, all_solid = nearest.all_solid;
            nearest = hit;
            nearest.start_solid = start_solid;
            nearest.all_solid = all_solid;
            *group = boxes[i].group;
        }
    }
    if (nearest.hit) {
        nearest.normal = to_world_direction(nearest.normal, c, s);
        const Vector& o = player->v.origin;
        nearest.plane_dist += o.x * nearest.normal.x + o.y * nearest.normal.y + o.z * nearest.normal.z;
    }
    return nearest;
}

}  // namespace

// The number is an index from 0 and is stale after clear_boxes().
int World::add_box(Solid kind, Vector mins, Vector maxs) {
    boxes_.push_back({kind, mins, maxs, 0});
    return static_cast<int>(boxes_.size()) - 1;
}

int World::add_area(Vector mins, Vector maxs) {
    // Numbers stop at 255, the last bit a VisibilitySet holds. 0 means the area was not added, and
    // is also the number of the outside.
    if (areas_.size() + 1 >= kMaxAreas) return 0;
    Area area{mins, maxs, {}};
    const int number = static_cast<int>(areas_.size()) + 1;
    // Number n is bit n % 8 of byte n / 8, so area 10 is bit 2 of byte 1. This first bit makes the
    // area see itself.
    area.sees[static_cast<std::size_t>(number / 8)] |= static_cast<unsigned char>(1 << (number % 8));
    areas_.push_back(area);
    return number;
}

void World::see(int area, int other) {
    auto mark = [this](int from, int to) {
        // The outside has no stored set, so marking from 0 is dropped; visibility_from rebuilds
        // that direction from bit 0 of each area. Add both areas before linking them, or only one
        // direction is recorded.
        if (from < 1 || from > static_cast<int>(areas_.size()) || to < 0 || to >= kMaxAreas) return;
        areas_[static_cast<std::size_t>(from) - 1].sees[static_cast<std::size_t>(to / 8)] |=
            static_cast<unsigned char>(1 << (to % 8));
    };
    mark(area, other);
    mark(other, area);
}

int World::area_of(const Vector& p) const {
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        const Area& a = areas_[i];
        // Bounds are inclusive, so a point on a shared face belongs to whichever area was added
        // first.
        if (p.x >= a.mins.x && p.x <= a.maxs.x && p.y >= a.mins.y && p.y <= a.maxs.y && p.z >= a.mins.z &&
            p.z <= a.maxs.z)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

VisibilitySet World::visibility_from(const Vector& point) const {
    const int area = area_of(point);
    if (area > 0) return areas_[static_cast<std::size_t>(area) - 1].sees;
    VisibilitySet outside{};
    outside[0] = 1;  // the place outside every area sees itself only
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (areas_[i].sees[0] & 1)
            outside[static_cast<std::size_t>(number / 8)] |= static_cast<unsigned char>(1 << (number % 8));
    }
    return outside;
}

bool World::touches(const VisibilitySet& set, const Vector& mins, const Vector& maxs) const {
    bool inside_any = false;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        const Area& a = areas_[i];
        if (maxs.x < a.mins.x || mins.x > a.maxs.x || maxs.y < a.mins.y || mins.y > a.maxs.y || maxs.z < a.mins.z ||
            mins.z > a.maxs.z)
            continue;
        // Needed for the outside test at the end: a box that fits wholly in one area has no part
        // outside.
        const bool whole = mins.x >= a.mins.x && maxs.x <= a.maxs.x && mins.y >= a.mins.y && maxs.y <= a.maxs.y &&
                           mins.z >= a.mins.z && maxs.z <= a.maxs.z;
        inside_any = inside_any || whole;
        const int number = static_cast<int>(i) + 1;
        if (set[static_cast<std::size_t>(number / 8)] & (1 << (number % 8))) return true;
    }
    // A box that no single area contains counts as partly outside, even when it only straddles two
    // adjoining areas.
    return !inside_any && (set[0] & 1) != 0;
}

void trace_line(Engine& engine, const float* start_in, const float* end_in, int flags, edict_t* skip,
                TraceResult* result) {
    if (!result) return;
    std::memset(result, 0, sizeof *result);
    if (!start_in || !end_in) return;
    const Vector start{start_in[0], start_in[1], start_in[2]};
    const Vector end{end_in[0], end_in[1], end_in[2]};
    const bool no_monsters = (flags & 0xff) == ignore_monsters;
    const bool no_glass = (flags & FMOVE_IGNORE_GLASS) != 0;

    // The world's brushes make one hull: its nearest crossing.
    Hit trace;
    edict_t* hit_entity = nullptr;
    for (const WorldBox& box : engine.world().boxes()) {
        if (box.kind == Solid::Glass) continue;
        const Hit hit = clip_to_box(start, end, box.mins, box.maxs);
        trace.start_solid = trace.start_solid || hit.start_solid;
        trace.all_solid = trace.all_solid || hit.all_solid;
        if (hit.hit && hit.fraction < trace.fraction) {
            const bool start_solid = trace.start_solid, all_solid = trace.all_solid;
            trace = hit;
            trace.start_solid = start_solid;
            trace.all_solid = all_solid;
        }
    }
    if (trace.hit || trace.start_solid) hit_entity = engine.edict(0);

    // Then the entities, as SV_ClipToLinks takes them: one that starts in solid or is nearer wins.
    // A player is clipped by his box, and a line that enters it by his hit boxes.
    const cvar_t* client_trace = engine.find_cvar("sv_clienttrace");
    const bool hit_boxes = !client_trace || client_trace->value != 0.0f;
    int hit_group = 0;
    for (int i = 1; i < engine.edict_count() && !trace.all_solid; ++i) {
        edict_t* e = engine.edict(i);
        if (e->free || e == skip) continue;
        const int solid = e->v.solid;
        if (solid != SOLID_BBOX && solid != SOLID_SLIDEBOX && solid != SOLID_BSP) continue;
        if (no_monsters && solid != SOLID_BSP) continue;
        if (no_glass && e->v.rendermode != kRenderNormal) continue;
        if (owns(skip, e) || (skip && skip->v.owner == e)) continue;
        const Vector& o = e->v.origin;
        const Vector mins{o.x + e->v.mins.x, o.y + e->v.mins.y, o.z + e->v.mins.z};
        const Vector maxs{o.x + e->v.maxs.x, o.y + e->v.maxs.y, o.z + e->v.maxs.z};
        Hit hit = clip_to_box(start, end, mins, maxs);
        int group = 0;
        if (hit_boxes && i <= engine.max_clients() && (hit.hit || hit.start_solid))
            hit = clip_to_hit_boxes(start, end, e, &group);
        if (hit.all_solid || hit.start_solid || (hit.hit && hit.fraction < trace.fraction)) {
            const bool start_solid = trace.start_solid;
            trace = hit;
            trace.start_solid = trace.start_solid || start_solid;
            hit_entity = e;
            hit_group = group;
        }
    }

    result->fAllSolid = trace.all_solid ? 1 : 0;
    result->fStartSolid = trace.start_solid ? 1 : 0;
    result->fInOpen = trace.all_solid ? 0 : 1;
    result->fInWater = 0;
    result->flFraction = trace.fraction;
    const float f = trace.fraction;
    result->vecEndPos = trace.hit ? Vector{start.x + f * (end.x - start.x), start.y + f * (end.y - start.y),
                                           start.z + f * (end.z - start.z)}
                                  : end;
    result->flPlaneDist = trace.plane_dist;
    result->vecPlaneNormal = trace.normal;
    // The engine names the world when nothing was hit.
    result->pHit = hit_entity ? hit_entity : engine.edict(0);
    result->iHitgroup = hit_group;

    globalvars_t& g = engine.globals();
    g.trace_allsolid = static_cast<float>(result->fAllSolid);
    g.trace_startsolid = static_cast<float>(result->fStartSolid);
    g.trace_fraction = result->flFraction;
    g.trace_endpos = result->vecEndPos;
    g.trace_plane_normal = result->vecPlaneNormal;
    g.trace_plane_dist = result->flPlaneDist;
    g.trace_ent = result->pHit;
    g.trace_inopen = static_cast<float>(result->fInOpen);
    g.trace_inwater = 0.0f;
    g.trace_hitgroup = hit_group;
    g.trace_flags = 0;
}

// mathlib's AngleVectors: each angle in single precision, its sine and cosine from the C library.
void angle_vectors(const float* angles, float* forward, float* right, float* up) {
    // Each output may be null and is then skipped. Angles 0, 90, 0 give about (0, 1, 0) forward,
    // (1, 0, 0) right and (0, 0, 1) up.
    if (!angles) return;
    float angle = static_cast<float>(angles[1] * (std::numbers::pi * 2 / 360));
    const float sy = static_cast<float>(std::sin(double{angle})), cy = static_cast<float>(std::cos(double{angle}));
    angle = static_cast<float>(angles[0] * (std::numbers::pi * 2 / 360));
    const float sp = static_cast<float>(std::sin(double{angle})), cp = static_cast<float>(std::cos(double{angle}));
    angle = static_cast<float>(angles[2] * (std::numbers::pi * 2 / 360));
    const float sr = static_cast<float>(std::sin(double{angle})), cr = static_cast<float>(std::cos(double{angle}));
    if (forward) {
        forward[0] = cp * cy;
        forward[1] = cp * sy;
        forward[2] = -sp;
    }
    if (right) {
        right[0] = -1 * sr * sp * cy + -1 * cr * -sy;
        right[1] = -1 * sr * sp * sy + -1 * cr * cy;
        right[2] = -1 * sr * cp;
    }
    if (up) {
        up[0] = cr * sp * cy + -sr * -sy;
        up[1] = cr * sp * sy + -sr * cy;
        up[2] = cr * cp;
    }
}

// mathlib's VectorAngles: yaw and pitch in 0 … 360, the pitch positive upwards, no roll.
void vector_angles(const float* forward, float* angles) {
    if (!forward || !angles) return;
    float yaw, pitch;
    // A vertical vector has no yaw, so 0 is used. The zero vector also lands here and gets pitch
    // 270, because its z is not above 0.
    if (forward[1] == 0 && forward[0] == 0) {
        yaw = 0;
        pitch = forward[2] > 0 ? 90.0f : 270.0f;
    } else {
        yaw = static_cast<float>(std::atan2(double{forward[1]}, double{forward[0]}) * 180 / std::numbers::pi);
        // atan2 answers between -180 and 180; (0, -1, 0) gives -90, which becomes 270. Pitch is
        // wrapped the same way below.
        if (yaw < 0) yaw += 360;
        const float tmp = static_cast<float>(std::sqrt(double{forward[0] * forward[0] + forward[1] * forward[1]}));
        pitch = static_cast<float>(std::atan2(double{forward[2]}, double{tmp}) * 180 / std::numbers::pi);
        if (pitch < 0) pitch += 360;
    }
    angles[0] = pitch;
    angles[1] = yaw;
    angles[2] = 0;
}

}  // namespace host
