// Two pictures of what one player sees, as SVG: a top-down map (the x/y plane, y pointing up) and
// the first-person view of his camera, each with the world's boxes, the players, the beams he
// received and the entities he was sent.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct PictureScene {
    struct Box {
        std::string kind;  // wall, crate, glass
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        float z1 = 0, z2 = 0;
    };
    struct Player {
        std::string name;
        std::string team;  // t, ct, spectator, ...
        float x = 0, y = 0;
        bool alive = false;
        bool watched = false;  // the one the viewer's camera follows
        float z = 0;           // the origin, the middle of the standing hull
    };
    struct Beam {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int r = 0, g = 0, b = 0;
        bool box = false;  // part of a box (points), else a line from an entity
        float z1 = 0, z2 = 0;
        float width = 0;  // world units: a strip that faces the eye
    };
    struct Marker {
        std::string label;
        float x = 0, y = 0;
        float z = 0;
        float scale = 0;  // the sprite's pixels to world units
        int frame = -1;   // the whdh sprite's frame (team less one); -1 for another entity
    };
    // The camera: the eye and the view angles (degrees, a positive pitch looks down).
    struct Camera {
        float x = 0, y = 0, z = 0;
        float pitch = 0, yaw = 0;
    };
    std::string title;
    std::vector<Box> boxes;
    std::vector<Player> players;
    std::vector<Beam> beams;
    std::vector<Marker> markers;
    Camera camera;
};

std::string picture_svg(const PictureScene& scene);
// The camera's view with a horizontal field of 90 degrees, as the client draws it by default.
std::string first_person_svg(const PictureScene& scene);

// The width and height in world units of a whdh marker's frame at scale 1 (its sprite's pixels).
inline constexpr float kMarkerFrameWidth = 77, kMarkerFrameHeight = 181;

}  // namespace sim
