// The module's plug-in interface on the real platform: the shipped include compiled by the
// package's Pawn compiler into a probe plug-in, which AMX Mod X loads with the module; from the
// console the probe reports what the natives answer, when the forward fires while a scripted client
// hides and shows himself, and what AMX Mod X's error log says for bad indexes.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "client/client.h"
#include "platform_server.h"

namespace {

class PlatformPlugin : public platform::Case<> {};

TEST_F(PlatformPlugin, TheShippedIncludeCompilesWithThePackagesCompiler) {
    platform::Server server;
    ASSERT_TRUE(server.ready()) << server.log();
    EXPECT_TRUE(server.add_plugin("plugins/vantorel_probe.sma")) << server.log();
    // No warning either: a plug-in author's build would show it.
    EXPECT_EQ(server.log().find("warning"), std::string::npos) << server.log();
}

std::string probe(platform::Server& server) {
    return server.run("vt_probe");
}

// Tester, an admin by name in users.ini, goes to the spectators (hidden on the way), then shows,
// hides and shows himself with the chat command; a bot is a viewer without access.
TEST_F(PlatformPlugin, NativesAndForwardFollowAClientWhoHidesAndShowsHimself) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("ispec_enable", "1"));
    ASSERT_TRUE(server.set_cvar_line("whdh_enable", "1"));
    ASSERT_TRUE(server.append_line("addons/amxmodx/configs/users.ini", "\"Tester\" \"\" \"d\" \"e\""));
    ASSERT_TRUE(server.add_plugin("plugins/vantorel_probe.sma")) << server.log();
    ASSERT_TRUE(server.start());
    // The bot first: both are found before the client leaves the team choice.
    server.command("bot_add_t");
    hlclient::Client client(server.port(), {.name = "Tester"});
    ASSERT_TRUE(client.connect()) << client.log();
    client.command("jointeam 6");

    // Nothing read before the first call, so that no reading moves past it: it names his index.
    std::string first;
    ASSERT_TRUE(server.wait_for("vt forward \\d+ 1", 40, &first)) << client.log();
    const std::string id = first.substr(std::string("vt forward ").size(), first.size() - 13);
    std::smatch found;
    const std::string status = server.run("status");
    static const std::regex bot_line("#\\s*(\\d+)\\s+\"\\w+\"\\s+\\d+\\s+BOT");
    ASSERT_TRUE(std::regex_search(status, found, bot_line)) << status;
    const std::string bot = found[1].str();

    // Each change as the forward tells it, and what the natives answer right after.
    const struct {
        const char* hidden;
        const char* from_bot;
    } steps[] = {{"1", "1"}, {"0", "0"}, {"1", "1"}, {"0", "0"}};
    for (const auto& step : steps) {
        if (&step != &steps[0]) {
            client.command("say /is");
            ASSERT_TRUE(server.wait_for("vt forward " + id + " " + step.hidden, 20)) << client.log();
        }
        const std::string answer = probe(server);
        EXPECT_NE(answer.find("vt player " + id + " hidden " + step.hidden + " esp 0"), std::string::npos) << answer;
        EXPECT_NE(answer.find("vt from " + id + " " + bot + " " + step.from_bot), std::string::npos) << answer;
        EXPECT_NE(answer.find("vt from " + id + " " + id + " 0"), std::string::npos) << answer;
        EXPECT_NE(answer.find("vt player " + bot + " hidden 0 esp 0"), std::string::npos) << answer;
    }
    // Four changes, four calls: none for a state that did not change.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string log = server.log();
    int calls = 0;
    for (std::size_t at = log.find("vt forward "); at != std::string::npos; at = log.find("vt forward ", at + 1))
        ++calls;
    EXPECT_EQ(calls, 4) << log;
    EXPECT_EQ(server.quit(), 0);
}

struct BadIndex {
    const char* name;
    const char* command;
    const char* message;
    const char* native;
};

// The server has 8 slots and one bot in the first.
const BadIndex kBadIndexes[] = {
    {"HiddenZero", "vt_bad 1 0", "vantorel_is_hidden: player index 0 is out of range \\(1 to 8\\)",
     "vantorel_is_hidden"},
    {"HiddenFreeSlot", "vt_bad 1 5", "vantorel_is_hidden: player 5 is not connected", "vantorel_is_hidden"},
    {"FromViewerPastTheSlots", "vt_bad 2 9", "vantorel_is_hidden_from: viewer index 9 is out of range \\(1 to 8\\)",
     "vantorel_is_hidden_from"},
    {"EspNegative", "vt_bad 3 -1", "vantorel_esp_active: player index -1 is out of range \\(1 to 8\\)",
     "vantorel_esp_active"},
};

TEST_F(PlatformPlugin, ABadIndexIsANativeErrorInAmxModXsLog) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("ispec_enable", "1"));
    ASSERT_TRUE(server.add_plugin("plugins/vantorel_probe.sma")) << server.log();
    ASSERT_TRUE(server.start());
    server.command("bot_add_ct");
    for (int tries = 0; tries < 80 && probe(server).find("vt player 1 ") == std::string::npos; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const BadIndex& bad : kBadIndexes) {
        server.skip_output();
        server.command(bad.command);
        EXPECT_TRUE(server.wait_for(bad.message, 10)) << bad.name;
        EXPECT_TRUE(server.wait_for(
            "Run time error 10 \\(plugin \"vantorel_probe\\.amxx\"\\) \\(native \"" + std::string(bad.native) + "\"\\)",
            10))
            << bad.name;
    }
    // Every call ended at the native's error.
    EXPECT_EQ(server.log().find("vt bad answered"), std::string::npos) << server.log();
    EXPECT_EQ(server.quit(), 0);
}

}  // namespace
