// A top-down picture (the x/y plane, y pointing up) of what one player sees, as SVG: the world's
// boxes, the players, the beams he received and the entities he was sent.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct PictureScene {
    struct Box {
        std::string kind;  // wall, crate, glass
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    struct Player {
        std::string name;
        std::string team;  // t, ct, spectator, ...
        float x = 0, y = 0;
        bool alive = false;
        bool watched = false;  // the one the viewer's camera follows
    };
    struct Beam {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int r = 0, g = 0, b = 0;
        bool box = false;  // part of a box (points), else a line from an entity
    };
    struct Marker {
        std::string label;
        float x = 0, y = 0;
    };
    std::string title;
    std::vector<Box> boxes;
    std::vector<Player> players;
    std::vector<Beam> beams;
    std::vector<Marker> markers;
};

std::string picture_svg(const PictureScene& scene);

}  // namespace sim
