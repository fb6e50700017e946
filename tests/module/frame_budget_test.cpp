// The module's share of a server frame through the loaded module, as counts: at 32 players with
// every tool on, frames in steady state make no heap allocation in the module's code; with every
// tool off, the server never enters the module during frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;

constexpr const char* kEveryToolOn =
    "whdh_enable 1\nsstats_enable 1\nsstats_display abcd\nispec_enable 1\nuct_enable 1\nafl_enable 1\n";

constexpr float kFramesPerSecond = 100.0f;

host::ServerOptions esp_options() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    return options;
}

// 32 players: 4 dead admins watching living players with every ESP feature (boxes switched on,
// both teams shown), 2 statistics viewers, an admin hidden among the spectators, 25 living
// players of both teams spread over the map.
struct FullServer {
    explicit FullServer(const std::string& config) : scene(config, esp_options()) {
        host::Server& s = scene.server;
        s.set_frame_rate(kFramesPerSecond);
        for (int i = 0; i < 4; ++i)
            admins[i] = s.connect("admin" + std::to_string(i), {.flags = "d"});
        for (int i = 0; i < 2; ++i)
            viewers[i] = s.connect("viewer" + std::to_string(i), {.flags = "l"});
        hidden = s.connect("hidden", {.flags = "d"});
        for (int i = 0; i < 25; ++i) {
            living[i] = s.connect("player" + std::to_string(i));
            s.join_team(living[i], i % 2 == 0 ? Team::T : Team::CT);
            s.move(living[i], {static_cast<float>(200 * (i % 5)), static_cast<float>(200 * (i / 5)), 0});
        }
        for (int i = 0; i < 2; ++i) {
            s.join_team(viewers[i], i % 2 == 0 ? Team::T : Team::CT);
            s.say(viewers[i], "/sstats");
        }
        s.join_team(hidden, Team::CT);
        s.kill(hidden);
        s.join_team(hidden, Team::Spectator);
        for (int i = 0; i < 4; ++i) {
            s.join_team(admins[i], i % 2 == 0 ? Team::T : Team::CT);
            s.kill(admins[i]);
            s.spectate(admins[i], living[i], OBS_IN_EYE);
            // The reload key opens the ESP menu: boxes on, then the mode twice, to both teams.
            s.press(admins[i], IN_RELOAD);
            s.client_command(admins[i], "menuselect 4");
            s.client_command(admins[i], "menuselect 1");
            s.client_command(admins[i], "menuselect 1");
        }
    }

    host::Server& server() { return scene.server; }

    // Forgets what everyone received, so that what follows is what the next frames sent.
    void clear_received() {
        for (Player p : server().players())
            server().clear_received(p);
    }

    std::size_t beams_to_admins() {
        std::size_t beams = 0;
        for (Player admin : admins)
            beams += server().beams(admin).size();
        return beams;
    }

    std::vector<std::string> statistics_lines(Player viewer) {
        std::vector<std::string> texts;
        for (const host::HudText& line : host::hud_texts(server().received(viewer)))
            texts.push_back(line.text);
        return texts;
    }

    support::ModuleScene scene;
    Player admins[4];
    Player viewers[2];
    Player hidden;
    Player living[25];
};

constexpr int kWarmUpFrames = 300;    // 3 s: past every tool's first update
constexpr int kCountedFrames = 1000;  // 10 s: ten statistics updates, fifty ESP redraws

TEST(FrameBudget, FramesWithEveryToolOnAllocateNothingInTheModule) {
    if (!host::os::allocations_counted()) GTEST_SKIP() << "a sanitizer or memory checker owns malloc here";
    FullServer full(kEveryToolOn);
    full.server().run_frames(kWarmUpFrames);
    full.clear_received();

    const std::size_t calls_before = full.server().calls_into_module();
    host::os::AllocationCount count;
    full.server().run_frames(kCountedFrames);
    const std::size_t allocations = count.module();

    EXPECT_EQ(allocations, 0u);
    // The frames did the tools' work: the module ran, the admins got their drawing, the viewers
    // their lines with every figure, and the hidden admin stayed out of the others' lists.
    EXPECT_GT(full.server().calls_into_module(), calls_before);
    EXPECT_GT(full.beams_to_admins(), 0u);
    for (Player viewer : full.viewers) {
        const std::vector<std::string> lines = full.statistics_lines(viewer);
        EXPECT_GE(lines.size(), 9u);
        for (const std::string& line : lines)
            EXPECT_NE(line.find("Phys. Memory: "), std::string::npos) << line;
    }
    EXPECT_FALSE(full.server().listed(full.living[0], full.hidden).has_value());
}

// The count sees the module's allocations where there are some.
TEST(FrameBudget, TheCountSeesTheModulesOwnAllocations) {
    if (!host::os::allocations_counted()) GTEST_SKIP() << "a sanitizer or memory checker owns malloc here";
    support::ModuleScene scene("sstats_enable 1\n");
    const Player viewer = scene.server.connect("viewer", {.flags = "l"});
    scene.server.run_frames(10);
    host::os::AllocationCount count;
    // The first viewer's list gets its storage.
    scene.server.say(viewer, "/sstats");
    EXPECT_GT(count.module(), 0u);
}

// A change of a watched variable to a short value passes its watches without the heap; the
// watch (free look's access letters) still takes the value.
TEST(FrameBudget, AChangeOfAWatchedVariableAllocatesNothingInTheModule) {
    if (!host::os::allocations_counted()) GTEST_SKIP() << "a sanitizer or memory checker owns malloc here";
    support::ModuleScene scene("afl_enable 1\n");
    const std::string longest(127, 'a');
    for (const std::string& value : {std::string("ab"), std::string("d"), std::string(""), longest}) {
        host::os::AllocationCount count;
        support::set_cvar(scene.server, "afl_access", value);
        EXPECT_EQ(count.module(), 0u) << "\"" << value << "\"";
        EXPECT_EQ(support::cvar_text(scene.server, "afl_access"), value);
    }
}

// The messages the tools watch (the invisible spectator's TeamInfo, the menus' ShowMenu) pass the
// module's capture without the heap, the first of each type too, and reach the client as the game
// wrote them: a team change, a spectator's TeamInfo handled by the tool, the game's menu text.
TEST(FrameBudget, WatchedUserMessagesAllocateNothingInTheModule) {
    if (!host::os::allocations_counted()) GTEST_SKIP() << "a sanitizer or memory checker owns malloc here";
    support::ModuleScene scene("ispec_enable 1\nispec_auto 1\nwhdh_enable 1\n", esp_options());
    host::Server& s = scene.server;
    const Player admin = s.connect("admin", {.flags = "d"});
    const Player ann = s.connect("ann");
    s.run_frames(4);
    const std::string menu = "Menu\n" + std::string(170, 'x');
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* message;
        std::string expected;
    };
    const Step steps[] = {
        {"a team change", [&] { s.join_team(ann, Team::CT); }, "TeamInfo", "CT"},
        {"a spectator", [&] { s.join_team(admin, Team::Spectator); }, "TeamInfo", "SPECTATOR"},
        {"the game's menu, its longest piece",
         [&] { s.in_server([&] { s.game().show_menu(s.player_object(admin), 1023, -1, 0, menu.c_str()); }); },
         "ShowMenu", menu},
    };
    for (const Step& step : steps) {
        for (Player p : s.players())
            s.clear_received(p);
        host::os::AllocationCount count;
        step.act();
        EXPECT_EQ(count.module(), 0u) << step.what;
        const std::vector<host::ReceivedMessage> got = s.received(admin, step.message);
        ASSERT_FALSE(got.empty()) << step.what;
        const host::MessageArg& text = got.back().args.back();
        ASSERT_EQ(text.kind, host::MessageArg::Kind::String) << step.what;
        EXPECT_EQ(text.s, step.expected) << step.what;
    }
}

// The entries of Metamod's tables are frame_entries_test.cpp's; these are the server's calls.
TEST(FrameBudget, WithEveryToolOffTheModuleIsNeverEnteredDuringFrames) {
    FullServer full("");
    // The game's think chains run for every player every frame.
    EXPECT_FALSE(support::module_hooked(full.server(), "CBasePlayer_PreThink"));
    EXPECT_FALSE(support::module_hooked(full.server(), "CBasePlayer_PostThink"));

    full.server().run_frames(kWarmUpFrames);
    const std::size_t before = full.server().calls_into_module();
    full.server().run_frames(kCountedFrames);
    EXPECT_EQ(full.server().calls_into_module() - before, 0u);
}

// The same scene with every tool on enters the module in its frames, so the zero above is the
// tools' being off.
TEST(FrameBudget, WithEveryToolOnTheFramesEnterTheModule) {
    FullServer full(kEveryToolOn);
    const std::size_t before = full.server().calls_into_module();
    full.server().run_frames(10);
    EXPECT_GT(full.server().calls_into_module() - before, 0u);
}

}  // namespace
