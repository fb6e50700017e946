// The unrestricted team change on the real platform, on both generations of the game library,
// through scripted clients: a living admin who asks for the team menu gets the one with the
// spectator choice as a text menu even when his client shows graphical menus, and his spectator
// choice moves him at once; a player without access gets the game's own menu and answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "players.h"

namespace {

using hlclient::Client;
using hlclient::Session;
using platform::GameLibrary;

struct Generation {
    const char* name;
    GameLibrary game;
};

const Generation kGenerations[] = {{"ReGameDll530", GameLibrary::ReGameDll530},
                                   {"ReGameDll522", GameLibrary::ReGameDll522}};

void PrintTo(const Generation& generation, std::ostream* out) {
    *out << generation.name;
}

class PlatformTeamChange : public platform::PlayersCase, public testing::WithParamInterface<Generation> {};

// Keys 1, 2, 5 and 0 (the game's in-game team menu) and 6 with them.
constexpr int kTeamKeys = 1 << 0 | 1 << 1 | 1 << 4 | 1 << 9;
constexpr int kTeamKeysWithSpectators = kTeamKeys | 1 << 5;

bool GotMenu(const Session& session, const std::string& text, int keys) {
    return std::any_of(session.menus.begin(), session.menus.end(),
                       [&](const hlclient::Menu& menu) { return menu.text == text && menu.keys == keys; });
}

TEST_P(PlatformTeamChange, ALivingAdminGetsTheMenuWithTheSpectatorsAndGoesThereAtOnce) {
    platform::Server& server = lay_out({.game = GetParam().game});
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("uct_enable", "1"));
    ASSERT_TRUE(make_admin("ann"));
    ASSERT_TRUE(start());

    // Ann and Bob ask for graphical menus, Dan for text menus; Bob and Dan have no access; Cid
    // keeps the other team playing.
    Client& ann = join_team("ann", 1, true, true);
    Client& cid = join_team("cid", 2);
    Client& bob = join_team("bob", 1, false, true);
    Client& dan = join_team("dan", 1);
    ASSERT_TRUE(platform::NewRound(server, {&ann, &bob, &dan, &cid}));
    for (Client* player : {&ann, &bob, &dan})
        player->clear_records();

    for (Client* player : {&ann, &bob, &dan})
        player->command("chooseteam");
    EXPECT_TRUE(ann.wait_until(
        [](const Session& s) { return GotMenu(s, "#IG_Team_Select_Spect", kTeamKeysWithSpectators); }, 10))
        << ann.read(platform::Received);
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return platform::GotVguiMenu(s, platform::kTeamMenu); }, 10))
        << bob.read(platform::Received);
    EXPECT_TRUE(dan.wait_until([](const Session& s) { return GotMenu(s, "#IG_Team_Select", kTeamKeys); }, 10))
        << dan.read(platform::Received);
    EXPECT_TRUE(ann.read([](const Session& s) { return s.vgui_menus.empty(); }));
    EXPECT_TRUE(bob.read([](const Session& s) { return s.menus.empty(); }));

    // Alive, Ann goes to the spectators at once; Dan is refused.
    const int ann_index = platform::IndexOf(ann);
    const int dan_index = platform::IndexOf(dan);
    ann.command("menuselect 6");
    dan.command("menuselect 6");
    EXPECT_TRUE(cid.wait_until([&](const Session& s) { return platform::InTeam(s, ann_index, "SPECTATOR"); }, 10))
        << cid.read(platform::Received);
    EXPECT_TRUE(
        dan.wait_until([](const Session& s) { return platform::GotTextMessage(s, "#Cannot_Be_Spectator"); }, 10))
        << dan.read(platform::Received);
    EXPECT_TRUE(cid.read([&](const Session& s) { return platform::InTeam(s, dan_index, "TERRORIST"); }));
    // Back to a team and the menu again at once, in one packet (so within one frame): the game's
    // record of that change does not refuse her.
    ann.clear_records();
    ann.command("jointeam 1");
    ann.command("joinclass 1");
    ann.command("chooseteam");
    EXPECT_TRUE(ann.wait_until(
        [](const Session& s) { return GotMenu(s, "#IG_Team_Select_Spect", kTeamKeysWithSpectators); }, 10))
        << ann.read(platform::Received);
    EXPECT_FALSE(ann.read([](const Session& s) { return platform::GotTextMessage(s, "#Only_1_Team_Change"); }));
}

INSTANTIATE_TEST_SUITE_P(Generations, PlatformTeamChange, testing::ValuesIn(kGenerations),
                         [](const testing::TestParamInfo<Generation>& param) { return std::string(param.param.name); });

}  // namespace
