// Entities with their serial numbers: the game's creation, removal at the end of the frame and a
// spawn the game refuses.
#include <gtest/gtest.h>

#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::v;
using support::World;

TEST_F(World, TheGamesCreationGivesAnObjectAndRemovalChangesTheSerialNumber) {
    const ReGameFuncs_t& funcs = server.regamedll().funcs();
    edict_t* e = nullptr;
    server.in_server([&] { e = funcs.CREATE_NAMED_ENTITY2(server.engine().alloc_string("info_target")); });
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->free);
    EXPECT_NE(e->pvPrivateData, nullptr);
    EXPECT_STREQ(server.engine().string(e->v.classname), "info_target");
    EXPECT_EQ(e->v.pContainingEntity, e);
    // The game's own spawn, reached through its table.
    EXPECT_EQ(server.game().functions().pfnSpawn(e), 0);
    EXPECT_EQ(e->v.solid, SOLID_NOT);
    const int serial = e->serialnumber;
    server.in_server([&] { server.engine().functions().pfnRemoveEntity(e); });
    EXPECT_TRUE(e->free);
    EXPECT_EQ(e->pvPrivateData, nullptr);
    EXPECT_EQ(e->serialnumber, serial + 1);
    // Freed after the map's first seconds, a slot waits half a second before it is used again.
    server.run_frames(150);
    edict_t* first = server.create_entity("info_target");
    const int first_serial = first->serialnumber;
    server.in_server([&] { server.engine().functions().pfnRemoveEntity(first); });
    edict_t* second = server.create_entity("info_target");
    EXPECT_NE(second, first);
    server.run_frames(51);
    edict_t* third = server.create_entity("info_target");
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->serialnumber, first_serial + 1);
    // A class the game does not have: no entity.
    EXPECT_EQ(server.create_entity("no_such_class"), nullptr);
    server.in_server([&] { EXPECT_EQ(funcs.CREATE_NAMED_ENTITY2(0), nullptr); });
}

TEST_F(World, EntitiesMarkedForRemovalGoAtTheEndOfTheFrame) {
    edict_t* e = server.create_entity("info_target");
    ASSERT_NE(e, nullptr);
    const int serial = e->serialnumber;
    e->v.flags |= FL_KILLME;
    EXPECT_FALSE(e->free);
    bool seen_alive_in_frame = false;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false, [&] { seen_alive_in_frame = !e->free; });
    server.run_frames(1);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnStartFrame>(false);
    EXPECT_TRUE(seen_alive_in_frame);
    EXPECT_TRUE(e->free);
    EXPECT_EQ(e->serialnumber, serial + 1);
}

TEST_F(World, ASpawnTheGameRefusesMarksTheEntity) {
    server.game().refused_spawns.insert("info_target");
    edict_t* e = server.create_entity("info_target");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(server.game().functions().pfnSpawn(e), -1);
    EXPECT_NE(e->v.flags & FL_KILLME, 0);
}

}  // namespace
