// The statistics line on the real platform: an admin who says the command receives the HUD line
// at its rate, a player without access none, and saying it again stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/client.h"
#include "platform_server.h"

namespace {

std::size_t HudTexts(hlclient::Client& client) {
    return client.read([](const hlclient::Session& s) { return s.hud_texts.size(); });
}

class PlatformStatistics : public platform::Case<> {};

TEST_F(PlatformStatistics, TheLineReachesTheAdminWhoAskedAtItsRateAndStops) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("sstats_enable", "1"));
    ASSERT_TRUE(server.set_cvar_line("sstats_update_rate", "0.5"));
    ASSERT_TRUE(
        server.append_line("addons/amxmodx/configs/users.ini", "\"ann\" \"secret\" \"abcdefghijklmnopqrstu\" \"a\""));
    ASSERT_TRUE(server.start());
    hlclient::ClientOptions options{.name = "ann"};
    options.info["_pw"] = "secret";
    hlclient::Client ann(server.port(), options);
    ASSERT_TRUE(ann.connect()) << ann.log();
    hlclient::Client bob(server.port(), {.name = "bob"});
    ASSERT_TRUE(bob.connect()) << bob.log();
    bob.command("say /sstats");
    ann.command("say /sstats");
    ASSERT_TRUE(ann.wait_until([](const hlclient::Session& s) { return !s.hud_texts.empty(); }, 10)) << ann.log();

    // Two a second for three seconds, give or take one at each end.
    const std::size_t first = HudTexts(ann);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::size_t lines = HudTexts(ann) - first;
    EXPECT_GE(lines, 5U);
    EXPECT_LE(lines, 7U);
    EXPECT_EQ(HudTexts(bob), 0U);

    ann.command("say /sstats");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::size_t stopped = HudTexts(ann);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(HudTexts(ann), stopped);
    EXPECT_EQ(server.quit(), 0);
}

}  // namespace
