// AMX Mod X's events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;

// AMX Mod X's event parser runs on Metamod's post hooks: a message that passes Metamod fires the
// event once, whoever hooked or superseded it; one written straight to the engine fires none.
struct EventCase {
    const char* name;
    // Runs after the event is registered and just before the message is sent; gets the id of
    // TeamInfo to block or hook it.
    std::function<void(Server&, int team_info)> setup;
    // Picks the function table the message is written to: the game's, which Metamod intercepts, or
    // the engine's own.
    bool through_metamod;
    // Whether the client gets the message. This is separate from the event, which fires for a
    // blocked message too.
    bool delivered;
};

class HostAmxxEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(HostAmxxEvents, FireForWhatPassesMetamod) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    const int team_info = server.engine().user_message("TeamInfo")->id;
    std::vector<std::string> events;
    server.amxx().register_event(team_info, [&](const host::ReceivedMessage& m, int player) {
        // Player and text are both recorded, so an event with the wrong receiver or argument fails
        // as well as a missing or doubled one.
        events.push_back(m.name + " " + std::to_string(player) + " " + m.args[1].s);
    });
    GetParam().setup(server, team_info);
    // Taken after the setup, so that TeamInfo messages from ann's connecting don't count as this
    // one.
    const std::size_t before = server.received(ann, "TeamInfo").size();
    server.in_server([&] {
        const enginefuncs_t& e = GetParam().through_metamod ? server.game().eng() : server.engine().functions();
        e.pfnMessageBegin(MSG_ONE, team_info, nullptr, server.edict(ann));
        e.pfnWriteByte(ann.index);
        e.pfnWriteString("CT");
        e.pfnMessageEnd();
    });
    // Cleared for every case, though just one sets them. That case's hooks hold a reference to the
    // server and would go on superseding each later message.
    server.metamod().clear_other_hook<&enginefuncs_t::pfnMessageBegin>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnWriteByte>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnWriteString>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnMessageEnd>(false);
    EXPECT_EQ(server.received(ann, "TeamInfo").size() > before, GetParam().delivered);
    // ann is the first client and so has index 1, which gives "TeamInfo 1 CT".
    const std::vector<std::string> once{"TeamInfo 1 CT"};
    // Compares the whole list, so a second firing for the same message fails too.
    EXPECT_EQ(events, GetParam().through_metamod ? once : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    HostScene, HostAmxxEvents,
    ::testing::Values(
        EventCase{"Plain", [](Server&, int) {}, true, true},
        EventCase{"Blocked", [](Server& s, int id) { s.amxx().set_msg_block(id, BLOCK_SET); }, true, false},
        EventCase{"HookedAndBlocked",
                  [](Server& s, int id) { s.amxx().register_message(id, [](host::ReceivedMessage&) { return true; }); },
                  true, false},
        EventCase{"SupersededByAnotherPlugin",
                  [](Server& s, int) {
                      // Copied into each hook below, because the hooks are called long after this
                      // setup has returned; only the server is held by reference.
                      auto supersede = [&s] { s.metamod().set_result(MRES_SUPERCEDE); };
                      // A message is a series of separate engine calls, each with its own Metamod
                      // result. All four used here are superseded, otherwise the engine would get
                      // writes or an end for a message that was never begun.
                      s.metamod().set_other_hook<&enginefuncs_t::pfnMessageBegin>(
                          false, [supersede](int, int, const float*, edict_t*) { supersede(); });
                      s.metamod().set_other_hook<&enginefuncs_t::pfnWriteByte>(false,
                                                                               [supersede](int) { supersede(); });
                      s.metamod().set_other_hook<&enginefuncs_t::pfnWriteString>(
                          false, [supersede](const char*) { supersede(); });
                      s.metamod().set_other_hook<&enginefuncs_t::pfnMessageEnd>(false, [supersede] { supersede(); });
                  },
                  true, false},
        EventCase{"StraightToTheEngine", [](Server&, int) {}, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
