// The module detached and loaded again a hundred times, as an operator's "meta unload" and
// "meta load" do it (AMXX_Detach, Meta_Detach, the library freed; then the whole load again),
// with every tool on and players in the game: nothing of it survives a detach, the server runs
// on without it, and the process's heap does not grow from cycle to cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "registrations.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;

const char* const kEveryToolOn[] = {"afl_enable 1", "ispec_enable 1", "sstats_enable 1", "uct_enable 1",
                                    "whdh_enable 1"};

std::string dist_file(const std::string& name) {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/" + name, text)) << name;
    return text;
}

struct ReloadScene {
    ReloadScene() {
        server.install_language_file("invisible_spectator.txt", dist_file("invisible_spectator.txt"));
        server.install_language_file("whdh.txt", dist_file("whdh.txt"));
        server.write_config("vantorel.cfg", "mp_forcecamera 1\n");
        server.start_map("de_dust2");
        without_module = support::registrations(server);
        load();
        server.change_map("de_aztec");
        ann = server.connect("ann", {.flags = "dl"});
        bob = server.connect("bob");
        cid = server.connect("cid", {.flags = "dl"});
        server.connect("robot", {.bot = true});
        server.join_team(bob, Team::T);
        server.join_team(cid, Team::CT);
        server.join_team(ann, Team::Spectator);
        server.kill(cid);
    }

    void load() {
        const host::LoadReport& report = server.load_module();
        ASSERT_TRUE(report.attached()) << server.module_output();
        for (const char* line : kEveryToolOn)
            server.console(line);
    }

    // What the players do while the module is loaded: each tool gets work.
    void play() {
        server.say(ann, "/sstats");
        server.spectate(cid, bob, OBS_IN_EYE);
        server.press(cid, IN_RELOAD);
        server.client_command(cid, "menuselect 1");
        server.spectate(ann, bob, OBS_ROAMING);
        server.client_command(bob, "chooseteam");
        server.run_frames(30);
    }

    void forget_received() {
        for (Player player : server.players())
            server.clear_received(player);
    }

    host::Server server;
    support::Registrations without_module;
    Player ann, bob, cid;
};

TEST(ReloadCycles, AHundredDetachesLeaveNothingAndTheHeapStaysLevel) {
    ReloadScene s;
    host::Server& server = s.server;
    ASSERT_NE(support::registrations(server), s.without_module);
    std::size_t heap_after_5 = 0;
    std::size_t records_after_5 = 0;
    constexpr int kCycles = 100;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        s.play();
        const host::UnloadReport report = server.unload_module();
        ASSERT_EQ(report.amxx_detach, AMXX_OK);
        ASSERT_EQ(report.meta_detach, 1);
        ASSERT_EQ(report.close_result, 0);
        ASSERT_TRUE(report.leftover_hooks.empty()) << report.leftover_hooks.front();
        ASSERT_TRUE(report.leftover_table_entries.empty()) << report.leftover_table_entries.front();
        const support::Registrations left = support::registrations(server);
        ASSERT_EQ(left, s.without_module) << support::difference(s.without_module, left);
        // The server goes on without the module: frames, a round, chat, a camera question.
        server.run_frames(5);
        server.say(s.bob, "still here");
        ASSERT_EQ(server.chat_lines(s.bob).back().text, "still here\n");
        s.forget_received();
        if (cycle == 5) {
            heap_after_5 = support::heap_in_use();
            records_after_5 = support::server_record_bytes(server);
        }
        if (cycle == kCycles) break;
        s.load();
    }
    const std::size_t heap_after_100 = support::heap_in_use();
    const std::size_t records_grown = support::server_record_bytes(server) - records_after_5;
    ASSERT_FALSE(server.module_loaded());
    server.run_frames(10);
    EXPECT_TRUE(server.map_running());
    std::printf(
        "reload: heap in use after cycle 5: %zu bytes, after cycle %d: %zu bytes (the server's own records grew "
        "by %zu)\n",
        heap_after_5, kCycles, heap_after_100, records_grown);
    // The slack: the allocator's rounding of the server's records, a few bytes each, and nothing
    // the module could hide a leak of one block per cycle in. The sanitizer runtime keeps a
    // 512-byte block of its own per 16 loads of a library (measured: none without it).
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kSlack = 1024 + 40 * (kCycles - 5);
#else
    constexpr std::size_t kSlack = 1024;
#endif
    // Under a memory checker that owns malloc the figures are its own; it checks for leaks itself.
    if (support::heap_readable()) {
        EXPECT_LE(heap_after_100, heap_after_5 + records_grown + kSlack);
    }
}

}  // namespace
