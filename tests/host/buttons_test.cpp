// Players' keys as the game's thinks see them, and ducking.
#include <gtest/gtest.h>

#include <vector>

#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::v;
using support::World;

// Holding a key for two frames gives three pre-thinks: two with the key down and one after its
// release. The vectors line up by think, so one column shows the change: (pressed, button,
// oldbuttons) goes from (reload, reload, 0) to (0, reload, reload) to (0, 0, reload). The old
// buttons trail by one think, and only a key that was up before counts as pressed.
TEST_F(World, KeysReachTheGamesThinksAsPressedOnce) {
    std::vector<int> pressed, buttons, old_buttons;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(true, [&](edict_t* e) {
        if (e != server.edict(ann)) return;
        pressed.push_back(sdk::field<CBasePlayer::m_afButtonPressed>(server.player_object(ann)));
        buttons.push_back(e->v.button);
        old_buttons.push_back(e->v.oldbuttons);
    });
    server.press(ann, IN_RELOAD, 2);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnPlayerPreThink>(true);
    EXPECT_EQ(pressed, (std::vector<int>{IN_RELOAD, 0, 0}));
    EXPECT_EQ(buttons, (std::vector<int>{IN_RELOAD, IN_RELOAD, 0}));
    EXPECT_EQ(old_buttons, (std::vector<int>{0, IN_RELOAD, IN_RELOAD}));
}

TEST_F(World, DuckingChangesTheBoxTheEyesAndTheKeys) {
    server.duck(ann, true);
    const entvars_t& v1 = server.edict(ann)->v;
    EXPECT_NE(v1.flags & FL_DUCKING, 0);
    // Ducking keeps the feet in place: the standing box reaches 36 below the origin and the ducked
    // one 18, so 0 - 36 equals -18 - 18.
    EXPECT_EQ(v1.origin.z, -18.0f);
    EXPECT_EQ(v1.maxs.z, 18.0f);
    EXPECT_EQ(v1.view_ofs.z, 12.0f);
    server.run_frames(1);
    EXPECT_NE(v1.button & IN_DUCK, 0);
    server.duck(ann, false);
    EXPECT_EQ(v1.origin.z, 0.0f);
    EXPECT_EQ(v1.view_ofs.z, 17.0f);
    server.look(ann, v(30, 90, 0));
    EXPECT_EQ(v1.v_angle.y, 90.0f);
    // The body takes a third of the view's pitch with its sign turned: 30 gives -10.
    EXPECT_EQ(v1.angles.x, -10.0f);
}

}  // namespace
