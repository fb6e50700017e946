// The engine's world: solid boxes the map is made of, the traces through it and the entities in
// it, the visibility areas behind the visibility sets, and the engine's vector math.
#pragma once

#include <array>
#include <vector>

#include "sdk/hlsdk/engine.h"

namespace host {

class Engine;

// Walls and crates are the world's own brushes (a trace that stops on them hits the world,
// entity 0); a glass pane is a transparent brush entity of its own (func_breakable), which a
// trace with the ignore-glass bit passes through.
enum class Solid { Wall, Crate, Glass };

struct WorldBox {
    Solid kind = Solid::Wall;
    Vector mins{};
    Vector maxs{};
    int entity = 0;  // the glass pane's entity on the running map, 0 for the world's brushes
};

// Visibility: the map is cut into areas (axis-aligned regions, numbered from 1; area 0 is every
// place outside them). An area sees itself and the areas declared visible from it; a point's
// visibility set is its area's, an entity is in every area its box touches.
inline constexpr int kMaxAreas = 256;
using VisibilitySet = std::array<unsigned char, kMaxAreas / 8>;

class World {
public:
    int add_box(Solid kind, Vector mins, Vector maxs);  // its number in boxes()
    const std::vector<WorldBox>& boxes() const { return boxes_; }
    std::vector<WorldBox>& boxes() { return boxes_; }
    void clear_boxes() { boxes_.clear(); }

    int add_area(Vector mins, Vector maxs);  // its number, 1 and up
    void see(int area, int other);           // both ways
    int area_of(const Vector& point) const;
    VisibilitySet visibility_from(const Vector& point) const;
    bool touches(const VisibilitySet& set, const Vector& mins, const Vector& maxs) const;

private:
    std::vector<WorldBox> boxes_;
    struct Area {
        Vector mins, maxs;
        VisibilitySet sees;
    };
    std::vector<Area> areas_;
};

// pfnTraceLine as the engine traces a point: the world's brushes, then every solid entity as the
// box of its size; a line entering a player's box meets his hit boxes instead, unless
// sv_clienttrace is 0 (their pose changes when he ducks). flags: ignore_monsters (1)
// leaves out all but brush entities, FMOVE_IGNORE_GLASS (0x100) leaves out transparent ones; the
// entity to skip, what it owns and its owner are left out.
void trace_line(Engine& engine, const float* start, const float* end, int flags, edict_t* skip, TraceResult* result);

// The engine's mathlib: angles are pitch, yaw, roll in degrees; a positive pitch looks down for
// AngleVectors while VecToAngles answers a positive pitch for a vector that points up.
void angle_vectors(const float* angles, float* forward, float* right, float* up);
void vector_angles(const float* vector, float* angles);

}  // namespace host
