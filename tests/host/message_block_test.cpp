// AMX Mod X's message blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;

// Sets a block state on the chat message through the function the module asks AMX Mod X for, then
// says three lines and compares which of them reach the client. An event registered on the same
// message counts all three, blocked or not. A map change must then put the state back to
// unblocked, which is read back and proved with a fourth line.
struct BlockCase {
    const char* name;
    int state;
    // BLOCK_ONCE swallows the first line and then falls back to not blocking: false, true, true.
    std::vector<bool> delivered;  // of three chat lines
};

class HostMessageBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HostMessageBlock, BlocksAsTheStateSaysUntilTheMapChanges) {
    const BlockCase& c = GetParam();
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    auto block = reinterpret_cast<PFN_MESSAGE_BLOCK>(server.amxx().request("MessageBlock"));
    const int say_text = server.engine().user_message("SayText")->id;
    // Goes in as the new state and comes back as the old one, so the state set has to be read
    // again with MSGBLOCK_GET.
    int value = c.state;
    block(MSGBLOCK_SET, say_text, &value);
    EXPECT_EQ(value, BLOCK_NOT);  // the previous state
    block(MSGBLOCK_GET, say_text, &value);
    EXPECT_EQ(value, c.state);
    // The event parser sees blocked messages too.
    int events = 0;
    server.amxx().register_event(say_text, [&](const host::ReceivedMessage&, int) { ++events; });
    std::vector<bool> delivered;
    for (int i = 0; i < 3; ++i) {
        // The list of lines keeps growing, so delivery shows as growth over this one call.
        const std::size_t before = server.chat_lines(ann).size();
        server.say(ann, "line");
        delivered.push_back(server.chat_lines(ann).size() > before);
    }
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(events, 3);
    server.change_map("de_aztec");
    block(MSGBLOCK_GET, say_text, &value);
    EXPECT_EQ(value, BLOCK_NOT);
    server.say(ann, "line");
    // Lines from before the map change still count: BLOCK_ONCE let two through, and the fourth
    // makes three.
    EXPECT_EQ(server.chat_lines(ann).size(),
              1u + static_cast<std::size_t>(std::count(c.delivered.begin(), c.delivered.end(), true)));
}

INSTANTIATE_TEST_SUITE_P(HostScene, HostMessageBlock,
                         ::testing::Values(BlockCase{"NotBlocked", BLOCK_NOT, {true, true, true}},
                                           BlockCase{"Once", BLOCK_ONCE, {false, true, true}},
                                           BlockCase{"Set", BLOCK_SET, {false, false, false}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
