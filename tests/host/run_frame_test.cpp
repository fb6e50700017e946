// A frame: the clients' commands before the frame's physics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::World;

// A frame: the clients' commands (the game's thinks around them), then the game's StartFrame.
TEST_F(World, PlayersCommandsRunBeforeTheFramesPhysics) {
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false, [&] { order.push_back("StartFrame"); });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(false,
                                                                       [&](edict_t*) { order.push_back("PreThink"); });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPostThink>(
        false, [&](edict_t*) { order.push_back("PostThink"); });
    server.run_frames(1);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPostThink>(false);
    EXPECT_EQ(order, (std::vector<std::string>{"PreThink", "PostThink", "StartFrame"}));
}

}  // namespace
