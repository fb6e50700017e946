// Chat lines reach everyone the game sends them to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;
using host::Team;

// One row of the table: who speaks and by which command, who should get the line and under which
// format name. The readers are compared in order, so they must stand in connection order: ann,
// bob, carl, dave, eve.
struct ChatCase {
    const char* name;
    const char* speaker;
    bool team_only;
    std::vector<std::string> readers;
    const char* format;
};

class HostChat : public ::testing::TestWithParam<ChatCase> {};

// Builds the same scene on a fresh server for each row, two living CTs, one living and one dead
// terrorist and a spectator, so the rows differ just in the speaker and the command.
TEST_P(HostChat, TheGameSendsTheLineToWhoMayReadIt) {
    const ChatCase& c = GetParam();
    Server server;
    server.start_map("de_dust2");
    std::vector<std::pair<std::string, Player>> people;
    for (const char* name : {"ann", "bob", "carl", "dave", "eve"})
        people.emplace_back(name, server.connect(name));
    server.join_team(people[0].second, Team::CT);
    server.join_team(people[1].second, Team::CT);
    server.join_team(people[2].second, Team::T);
    server.join_team(people[3].second, Team::T);
    // dave joins first and dies afterwards; this keeps him in the terrorists' team and makes him
    // the dead speaker and reader of the rows.
    server.kill(people[3].second);
    server.join_team(people[4].second, Team::Spectator);
    Player speaker;
    for (const auto& [name, player] : people)
        if (name == c.speaker) speaker = player;
    // The semicolon and the inner quotes show whether the text arrives whole: a cut at the
    // semicolon or a lost quote would fail the comparisons below.
    server.say(speaker, "hello; \"world\"", c.team_only);
    std::vector<std::string> readers;
    for (const auto& [name, player] : people) {
        const std::vector<host::ChatLine> lines = server.chat_lines(player);
        // A client without chat lines is not a reader. This holds because the joins and the kill
        // above leave no chat line behind.
        if (lines.empty()) continue;
        readers.push_back(name);
        EXPECT_EQ(lines.back().sender, speaker.index) << name;
        // The middle string is empty, and the text ends in a newline that the speaker did not
        // send.
        EXPECT_EQ(lines.back().strings, (std::vector<std::string>{c.format, "", "hello; \"world\"\n"})) << name;
        EXPECT_EQ(lines.back().text, "hello; \"world\"\n") << name;
    }
    EXPECT_EQ(readers, c.readers);
    ASSERT_FALSE(server.log().empty());
    // The space and quote after the command's name tell the two commands apart: a search for say
    // does not match inside say_team.
    EXPECT_NE(server.log().back().text.find(std::string(c.team_only ? "say_team" : "say") + " \"hello; \"world\"\""),
              std::string::npos)
        << server.log().back().text;
}

INSTANTIATE_TEST_SUITE_P(HostScene, HostChat,
                         ::testing::Values(ChatCase{.name = "LivingToAll",
                                                    .speaker = "ann",
                                                    .team_only = false,
                                                    .readers = {"ann", "bob", "carl", "dave", "eve"},
                                                    .format = "#Cstrike_Chat_All"},
                                           ChatCase{.name = "LivingToTeam",
                                                    .speaker = "ann",
                                                    .team_only = true,
                                                    .readers = {"ann", "bob"},
                                                    .format = "#Cstrike_Chat_CT"},
                                           ChatCase{.name = "DeadToAllReachesOnlyTheDead",
                                                    .speaker = "dave",
                                                    .team_only = false,
                                                    .readers = {"dave", "eve"},
                                                    .format = "#Cstrike_Chat_AllDead"},
                                           ChatCase{.name = "DeadToTeam",
                                                    .speaker = "dave",
                                                    .team_only = true,
                                                    .readers = {"dave"},
                                                    .format = "#Cstrike_Chat_T_Dead"},
                                           ChatCase{.name = "SpectatorToAll",
                                                    .speaker = "eve",
                                                    .team_only = false,
                                                    .readers = {"dave", "eve"},
                                                    .format = "#Cstrike_Chat_AllSpec"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
