// The module on the real platform from the console: the records Metamod-r and AMX Mod X keep of
// it, its status command, every tool switched on and off at map starts, map changes with bots, and
// its Metamod side unloaded, on both generations of the game library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform_server.h"

namespace {

using platform::GameLibrary;

constexpr const char* kTools[] = {"afl", "ispec", "sstats", "uct", "whdh"};

struct Generation {
    const char* name;
    GameLibrary game;
    const char* regamedll_line;
};

const Generation kGenerations[] = {
    {"ReGameDll530", GameLibrary::ReGameDll530,
     "  ReGameDLL  API 5.30, entity interface CSENTITY_API_INTERFACE_VERSION003"},
    {"ReGameDll522", GameLibrary::ReGameDll522,
     "  ReGameDLL  API 5.22, entity interface CSENTITY_API_INTERFACE_VERSION002"},
};

void PrintTo(const Generation& generation, std::ostream* out) {
    *out << generation.name;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The status command's line that begins with a label ("  Tools      "), without it.
std::string status_field(const std::string& status, const std::string& label) {
    for (const std::string& line : lines_of(status))
        if (line.rfind(label, 0) == 0) return line.substr(label.size());
    return "<no line \"" + label + "\">";
}

// The enabled counts of the Hooks line, added up: how many of the module's handlers are live.
int enabled_hooks(const std::string& status) {
    const std::string hooks = status_field(status, "  Hooks      ");
    static const std::regex enabled("\\((\\d+) enabled\\)");
    int sum = 0;
    for (std::sregex_iterator it(hooks.begin(), hooks.end(), enabled), end; it != end; ++it)
        sum += std::stoi((*it)[1].str());
    return sum;
}

// The tools the Tools line names as on, in its order; every tool is named once, on or off.
std::vector<std::string> tools_on(const std::string& status) {
    const std::string tools = status_field(status, "  Tools      ");
    static const std::regex entry("(\\w+) (on|off) \"");
    std::vector<std::string> named;
    std::vector<std::string> on;
    for (std::sregex_iterator it(tools.begin(), tools.end(), entry), end; it != end; ++it) {
        named.push_back((*it)[1].str());
        if ((*it)[2].str() == "on") on.push_back((*it)[1].str());
    }
    EXPECT_EQ(named, std::vector<std::string>(std::begin(kTools), std::end(kTools))) << tools;
    return on;
}

// Bots by name in the output of "status".
int bots_in(const std::string& status) {
    int bots = 0;
    for (const std::string& line : lines_of(status))
        if (line.find(" BOT ") != std::string::npos) ++bots;
    return bots;
}

class PlatformStartup : public platform::Case<testing::TestWithParam<Generation>> {};

TEST_P(PlatformStartup, LoadsInBothHostsBindsTheServerAndSwitchesEveryToolOn) {
    platform::Server server({.game = GetParam().game});
    ASSERT_TRUE(server.ready());
    for (const char* tool : kTools)
        ASSERT_TRUE(server.set_cvar_line(std::string(tool) + "_enable", "1"));
    ASSERT_TRUE(server.start());

    EXPECT_TRUE(std::regex_search(
        server.run("meta list"),
        std::regex("\\] Vantorel +RUN +- +vantorel_amxx_i386\\.so +v" VANTOREL_VERSION " +pl1 +ANY +ANY")));
    EXPECT_TRUE(
        std::regex_search(server.run("amxx modules"), std::regex("\\] Vantorel +" VANTOREL_VERSION " +\\S+ +running")));
    const std::string status = server.run("vantorel");
    EXPECT_EQ(status.rfind("Vantorel " VANTOREL_VERSION ", built ", 0), 0U) << status;
    EXPECT_EQ(status_field(status, "  ReHLDS     "), "API 3.14");
    EXPECT_EQ(status_field(status, "  ReGameDLL  "), std::string(GetParam().regamedll_line).substr(13));
    EXPECT_EQ(tools_on(status), std::vector<std::string>(std::begin(kTools), std::end(kTools)));
    EXPECT_EQ(status_field(status, "  Start-up   "), "succeeded");
    for (const char* bad : {"ERROR", "WARNING", "invalid value", "FATAL"})
        EXPECT_EQ(server.log().find(std::string("[Vantorel] ") + bad), std::string::npos) << bad;
    EXPECT_EQ(server.quit(), 0);
}

TEST_P(PlatformStartup, KeepsRunningThroughMapChangesWithBots) {
    platform::Server server({.game = GetParam().game});
    ASSERT_TRUE(server.ready());
    for (const char* tool : kTools)
        ASSERT_TRUE(server.set_cvar_line(std::string(tool) + "_enable", "1"));
    ASSERT_TRUE(server.start());
    server.command("bot_quota 4");

    // Bots are dropped at each map change and come back by the quota.
    const auto expect_bots_back = [&server](const char* map) {
        int bots = 0;
        for (int tries = 0; tries < 60 && bots < 4; ++tries) {
            bots = bots_in(server.run("status"));
            if (bots < 4) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        EXPECT_EQ(bots, 4) << map;
        EXPECT_EQ(status_field(server.run("vantorel"), "  Start-up   "), "succeeded") << map;
    };
    expect_bots_back("vbox");
    for (const char* map : {"vwall", "vbox", "vwall"}) {
        ASSERT_TRUE(server.change_map(map)) << map;
        expect_bots_back(map);
    }
    EXPECT_EQ(server.quit(), 0);
}

TEST_P(PlatformStartup, UnloadedByMetamodItsHandlersAreGoneAndTheServerGoesOnAndLoadsAgain) {
    platform::Server server({.game = GetParam().game});
    ASSERT_TRUE(server.ready());
    for (const char* tool : kTools)
        ASSERT_TRUE(server.set_cvar_line(std::string(tool) + "_enable", "1"));
    ASSERT_TRUE(server.start());
    server.command("bot_quota 2");

    EXPECT_NE(server.run("meta unload vantorel").find("Unloaded plugin 'Vantorel'"), std::string::npos);
    EXPECT_EQ(server.run("meta list").find("Vantorel"), std::string::npos);
    // Bots spawning, taking damage and changing teams run through the hooks the tools held.
    ASSERT_TRUE(server.change_map("vwall"));
    ASSERT_TRUE(server.change_map("vbox"));
    EXPECT_TRUE(server.running());

    // Loaded again by Metamod alone: AMX Mod X kept the library, so Metamod re-enters the same image
    // and asks for the tables it freed at the unload.
    server.run("meta load addons/amxmodx/modules/vantorel_amxx_i386.so");
    EXPECT_TRUE(std::regex_search(server.run("meta list"), std::regex("\\] Vantorel +RUN ")));
    ASSERT_TRUE(server.change_map("vwall"));
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.quit(), 0);
}

std::string GenerationName(const testing::TestParamInfo<Generation>& generation) {
    return generation.param.name;
}

INSTANTIATE_TEST_SUITE_P(Generations, PlatformStartup, testing::ValuesIn(kGenerations), GenerationName);

class PlatformTools : public platform::Case<testing::TestWithParam<const char*>> {};

// Each tool alone, switched on in vantorel.cfg and then off again, each time at the next map: the
// status line names it, and its handlers go live and away with it.
// One server per tool, so that no case holds a server through ten map changes.
TEST_P(PlatformTools, EachToolSwitchesOnAndOffWithItsHandlersAtTheNextMap) {
    const std::string tool = GetParam();
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.start());
    const std::string idle = server.run("vantorel");
    ASSERT_EQ(tools_on(idle), std::vector<std::string>{});
    const int idle_hooks = enabled_hooks(idle);

    ASSERT_TRUE(server.set_cvar_line(tool + "_enable", "1"));
    ASSERT_TRUE(server.change_map("vwall"));
    const std::string on = server.run("vantorel");
    EXPECT_EQ(tools_on(on), std::vector<std::string>{tool});
    EXPECT_GT(enabled_hooks(on), idle_hooks) << on;

    ASSERT_TRUE(server.set_cvar_line(tool + "_enable", "0"));
    ASSERT_TRUE(server.change_map("vbox"));
    const std::string off = server.run("vantorel");
    EXPECT_EQ(tools_on(off), std::vector<std::string>{});
    EXPECT_EQ(enabled_hooks(off), idle_hooks) << off;
    EXPECT_EQ(server.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, PlatformTools, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<const char*>& tool) { return std::string(tool.param); });

}  // namespace
