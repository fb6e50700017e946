// Joining a team: the client's commands through Metamod, the proxies' spectate, the joining
// states, and the team changes the game counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"
#include "two_clients.h"

namespace {

using host::Player;
using host::Server;
using host::Team;
using support::TwoClients;

// The commands the game received from one player, as another plug-in's pre hook sees them.
struct CommandWatch {
    explicit CommandWatch(Server& server) : server_(server) {
        server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientCommand>(false, [this](edict_t*) {
            std::string line = server_.engine().argv(0);
            for (int i = 1; i < server_.engine().argc(); ++i)
                line += std::string(" ") + server_.engine().argv(i);
            seen.push_back(line);
            if (stop) server_.metamod().set_result(MRES_SUPERCEDE);
        });
    }
    ~CommandWatch() { server_.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientCommand>(false); }
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;

    std::vector<std::string> seen;
    bool stop = false;

private:
    Server& server_;
};

TEST(HostScene, JoiningATeamIsTheClientsCommandsThroughMetamod) {
    Server server;
    server.start_map("de_dust2");
    CommandWatch watch(server);
    const Player ann = server.connect("ann");
    const Player bob = server.connect("bob", {.vgui_menus = false});
    server.join_team(ann, Team::CT);
    server.join_team(bob, Team::Spectator);
    server.spectate(bob, ann, OBS_IN_EYE);
    // bob answers his text menu by its key.
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"jointeam 2", "joinclass 5", "menuselect 6", "specmode 4"}));
    EXPECT_EQ(server.team(ann), Team::CT);
    EXPECT_TRUE(server.alive(ann));
    EXPECT_EQ(server.observer_target(bob), ann.index);
    // A plug-in that stops the commands keeps the player out of the game.
    watch.stop = true;
    const Player carl = server.connect("carl");
    server.join_team(carl, Team::T);
    EXPECT_EQ(server.team(carl), Team::Unassigned);
    EXPECT_FALSE(server.alive(carl));
}

TEST(HostScene, OnlyAnHltvProxyJoinsTheSpectatorsBySpectate) {
    Server server;
    server.start_map("de_dust2");
    const Player tv = server.connect("tv", {.hltv = true});
    const Player ann = server.connect("ann");
    server.client_command(tv, "spectate");
    server.client_command(ann, "spectate");
    EXPECT_EQ(server.team(tv), Team::Spectator);
    EXPECT_EQ(server.observer_mode(tv), OBS_ROAMING);
    EXPECT_EQ(server.joining_state(tv), JOINED);
    EXPECT_EQ(server.team(ann), Team::Unassigned);
    EXPECT_EQ(server.observer_mode(ann), OBS_NONE);
}

// Each step of a joining player: the game's joining state, the menu it has open, the menu the
// client was last shown and whether he lives.
struct JoinStep {
    const char* action;  // "frame" or a client command
    int state;
    int menu;
    int shown_type;  // VGUI menu type of the last menu received, 0 for none
    bool alive;
};

TEST(HostScene, AJoiningPlayerGoesThroughTheGamesJoiningStates) {
    using namespace host::cs;
    const JoinStep steps[] = {
        {.action = "connect", .state = SHOWLTEXT, .menu = Menu_OFF, .shown_type = 0, .alive = false},
        {.action = "frame", .state = SHOWTEAMSELECT, .menu = Menu_OFF, .shown_type = 0, .alive = false},
        {.action = "frame",
         .state = PICKINGTEAM,
         .menu = Menu_ChooseTeam,
         .shown_type = VGUI_Menu_Team,
         .alive = false},
        {.action = "joinclass 5",
         .state = PICKINGTEAM,
         .menu = Menu_ChooseTeam,
         .shown_type = VGUI_Menu_Team,
         .alive = false},  // no such menu open
        {.action = "jointeam 2",
         .state = PICKINGTEAM,
         .menu = Menu_ChooseAppearance,
         .shown_type = VGUI_Menu_Class_CT,
         .alive = false},
        {.action = "jointeam 1",
         .state = PICKINGTEAM,
         .menu = Menu_ChooseAppearance,
         .shown_type = VGUI_Menu_Class_CT,
         .alive = false},  // appearance first
        {.action = "joinclass 9",
         .state = PICKINGTEAM,
         .menu = Menu_ChooseAppearance,
         .shown_type = VGUI_Menu_Class_CT,
         .alive = false},
        {.action = "joinclass 3",
         .state = GETINTOGAME,
         .menu = Menu_OFF,
         .shown_type = VGUI_Menu_Class_CT,
         .alive = false},
        {.action = "frame", .state = JOINED, .menu = Menu_OFF, .shown_type = VGUI_Menu_Class_CT, .alive = true},
    };
    Server server;
    server.start_map("de_dust2");
    Player ann;
    for (const JoinStep& step : steps) {
        const std::string action = step.action;
        if (action == "connect")
            ann = server.connect("ann");
        else if (action == "frame")
            server.run_frames(1);
        else
            server.client_command(ann, action);
        EXPECT_EQ(server.joining_state(ann), step.state) << action;
        EXPECT_EQ(server.open_menu(ann), step.menu) << action;
        const std::vector<host::MenuShown> menus = server.menus(ann);
        EXPECT_EQ(menus.empty() ? 0 : menus.back().type, step.shown_type) << action;
        EXPECT_EQ(server.alive(ann), step.alive) << action;
    }
    EXPECT_EQ(server.team(ann), Team::CT);
    std::vector<std::string> console_texts;
    for (const host::ReceivedMessage& m : server.received(ann, "TextMsg"))
        if (m.args[0].i == HUD_PRINTCONSOLE) console_texts.push_back(m.args[1].s);
    EXPECT_EQ(console_texts, (std::vector<std::string>{"#Command_Not_Available", "#Command_Not_Available"}));
}

// The centre texts a client received.
std::vector<std::string> centre_texts(Server& server, Player who) {
    std::vector<std::string> texts;
    for (const host::ReceivedMessage& m : server.received(who, "TextMsg"))
        if (m.args.size() >= 2 && m.args[0].i == HUD_PRINTCENTER) texts.push_back(m.args[1].s);
    return texts;
}

// Every switch counts as the round's change, also from the unassigned and the spectators; a
// second one is refused only to those who are not alive.
TEST_F(TwoClients, TeamChangesAsTheGameCountsThem) {
    server.join_team(ann, Team::T);
    server.join_team(bob, Team::Spectator);
    EXPECT_TRUE(server.team_changed(ann));
    EXPECT_TRUE(server.team_changed(bob));
    ASSERT_TRUE(server.alive(ann));
    // Alive, ann may change again (and dies for it); then she may not.
    const std::size_t menus_before = server.menus(ann).size();
    server.client_command(ann, "chooseteam");
    EXPECT_EQ(server.menus(ann).size(), menus_before + 1);
    EXPECT_EQ(server.choose_team(ann, MENU_SLOT_TEAM_CT), 1);
    EXPECT_EQ(server.team(ann), Team::CT);
    EXPECT_FALSE(server.alive(ann));
    server.client_command(ann, "joinclass 5");
    server.client_command(ann, "chooseteam");
    EXPECT_EQ(server.menus(ann).size(), menus_before + 2);  // only the appearance menu came since
    ASSERT_FALSE(centre_texts(server, ann).empty());
    EXPECT_EQ(centre_texts(server, ann).back(), "#Only_1_Team_Change");
    EXPECT_EQ(server.choose_team(ann, MENU_SLOT_TEAM_TERRORIST), 0);
    EXPECT_EQ(server.team(ann), Team::CT);
    // The spectator, not alive, waits for the next round too.
    EXPECT_EQ(server.choose_team(bob, MENU_SLOT_TEAM_TERRORIST), 0);
    server.new_round();
    EXPECT_FALSE(server.team_changed(bob));
    EXPECT_EQ(server.choose_team(bob, MENU_SLOT_TEAM_TERRORIST), 1);
}

}  // namespace
