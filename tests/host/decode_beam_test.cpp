// The beams clients receive, decoded for their receiver.
#include <gtest/gtest.h>

#include <vector>

#include "host/server.h"
#include "world_fixture.h"

namespace {

using host::Player;
using support::World;

// Three temporary-entity messages go to one player, two whole and one short, and are then read
// back as beams. Fields have no names on the wire, so the order of the writes alone decides what
// each value means. The checks follow that order and also show that another player gets none of
// the beams.
TEST_F(World, BeamsAreDecodedForTheirReceiver) {
    const Player bob = server.connect("bob");
    server.in_server([&] {
        const enginefuncs_t& f = server.engine().functions();
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMPOINTS);
        // The first three coordinates are the start and the last three the end, hence start.z 3
        // and end.x 4.
        for (float coord : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        // After the sprite index come start frame, frame rate, life 2, width 150, noise 0, red
        // 255, green 0, blue 255, brightness 30 and scroll speed.
        for (int b : {0, 0, 2, 150, 0, 255, 0, 255, 30, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMENTPOINT);
        // This type starts at an entity, so one index stands where the other has three start
        // coordinates.
        f.pfnWriteShort(bob.index);
        for (float coord : {10.0f, 20.0f, 30.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        for (int b : {0, 0, 10, 46, 0, 150, 0, 0, 255, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
        // A beam short of its end point is no beam.
        f.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, server.edict(ann));
        f.pfnWriteByte(TE_BEAMPOINTS);
        for (float coord : {1.0f, 2.0f, 3.0f})
            f.pfnWriteCoord(coord);
        f.pfnWriteShort(7);
        for (int b : {0, 0, 2, 150, 0, 255, 0, 255, 30, 0})
            f.pfnWriteByte(b);
        f.pfnMessageEnd();
    });
    const std::vector<host::Beam> beams = server.beams(ann);
    // Three messages were sent, but the short one yields no entry and does not disturb the two
    // before it.
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(beams[0].type, TE_BEAMPOINTS);
    EXPECT_EQ(beams[0].start.z, 3.0f);
    EXPECT_EQ(beams[0].end.x, 4.0f);
    EXPECT_EQ(beams[0].life, 2);
    EXPECT_EQ(beams[0].width, 150);
    EXPECT_EQ(beams[0].g, 0);
    EXPECT_EQ(beams[0].b, 255);
    EXPECT_EQ(beams[0].brightness, 30);
    EXPECT_EQ(beams[1].type, TE_BEAMENTPOINT);
    EXPECT_EQ(beams[1].start_entity, bob.index);
    EXPECT_EQ(beams[1].end.z, 30.0f);
    EXPECT_EQ(beams[1].width, 46);
    EXPECT_EQ(beams[1].r, 150);
    EXPECT_EQ(beams[1].brightness, 255);
    EXPECT_TRUE(server.beams(bob).empty());
    // Beams come from the stored messages, so clearing those empties the list too.
    server.clear_received(ann);
    EXPECT_TRUE(server.beams(ann).empty());
}

}  // namespace
