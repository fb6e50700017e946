// A map with ann and bob connected, neither in a team yet: the host's scene tests of their teams
// and their information share it.
#pragma once

#include <gtest/gtest.h>

#include "host/server.h"

namespace support {

// A map with ann and bob connected, neither in a team yet.
struct TwoClients : ::testing::Test {
    TwoClients() {
        server.start_map("de_dust2");
        ann = server.connect("ann");
        bob = server.connect("bob");
    }
    host::Server server;
    host::Player ann, bob;
};

}  // namespace support
