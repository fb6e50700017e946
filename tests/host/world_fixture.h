// The substitute world the host's world tests share: a map with one terrorist standing at
// (200, 0, 0), and a short way to write a vector.
#pragma once

#include <gtest/gtest.h>

#include "host/server.h"

namespace support {

inline Vector v(float x, float y, float z) {
    return Vector{x, y, z};
}

// A map with one terrorist standing at (200, 0, 0).
struct World : ::testing::Test {
    World() {
        server.start_map("de_dust2");
        ann = server.connect("ann");
        server.join_team(ann, host::Team::T);
        server.move(ann, v(200, 0, 0));
    }
    host::Server server;
    host::Player ann;
};

}  // namespace support
