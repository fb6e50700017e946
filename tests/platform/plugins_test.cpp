// Pawn plug-ins of the tests' own beside the module on the real platform, compiled by the
// package's compiler into the server root.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "client/client.h"
#include "platform_server.h"

namespace {

class PlatformPlugins : public platform::Case<> {};

// The module hooks TeamInfo for the invisible spectator; AMX Mod X's event parser still raises
// one event per message the game sends, as bots join their teams.
TEST_F(PlatformPlugins, EveryTeamInfoMessageIsOneEventWithTheInvisibleSpectatorOn) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("ispec_enable", "1"));
    ASSERT_TRUE(server.add_plugin("plugins/count_teaminfo.sma")) << server.log();
    ASSERT_TRUE(server.start());
    server.command("bot_quota 4");

    static const std::regex counts("count_teaminfo messages (\\d+) events (\\d+)");
    int messages = 0;
    int events = 0;
    for (int tries = 0; tries < 40 && messages < 4; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string report = server.run("count_teaminfo");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(report, found, counts)) << report;
        messages = std::stoi(found[1].str());
        events = std::stoi(found[2].str());
    }
    EXPECT_GE(messages, 4);
    EXPECT_EQ(events, messages);
    EXPECT_EQ(server.quit(), 0);
}

// A plug-in that sets TeamInfo's block state mid-map while the invisible spectator holds the
// message; then an admin moves to the spectators, which sends it.
TEST_F(PlatformPlugins, ABlockSetMidMapLeavesTheServerRunningWhenAnAdminSpectates) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("ispec_enable", "1"));
    ASSERT_TRUE(
        server.append_line("addons/amxmodx/configs/users.ini", "\"ann\" \"secret\" \"abcdefghijklmnopqrstu\" \"a\""));
    ASSERT_TRUE(server.add_plugin("plugins/block_teaminfo.sma")) << server.log();
    ASSERT_TRUE(server.start());
    hlclient::ClientOptions options{.name = "ann"};
    options.info["_pw"] = "secret";
    hlclient::Client ann(server.port(), options);
    ASSERT_TRUE(ann.connect()) << ann.log();
    EXPECT_NE(server.run("block_teaminfo").find("block_teaminfo was"), std::string::npos);
    ann.command("jointeam 6");
    const int index = ann.read([](const hlclient::Session& s) { return s.slot() + 1; });
    EXPECT_TRUE(ann.wait_until(
        [index](const hlclient::Session& s) { return s.teams.count(index) && s.teams.at(index) == "SPECTATOR"; }, 10))
        << ann.log();
    EXPECT_TRUE(server.running());
    EXPECT_NE(server.run("vantorel").find("Start-up"), std::string::npos);
    EXPECT_EQ(server.quit(), 0);
}

}  // namespace
