// The substitute server's scene takes the real server's paths: players' steps are client
// commands the engine hands to the game through Metamod, chat lines reach everyone the game sends
// them to, the command buffer cuts text as the engine does, map changes reconnect clients, and
// precaching and user-message sizes follow the engine's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
using host::Team;

// The commands the game received from one player, as another plug-in's pre hook sees them.
struct CommandWatch {
    // The hook captures this, so the watch has to stay at one address and be destroyed before the
    // server. The test declares it after the server, which gives that order.
    explicit CommandWatch(Server& server) : server_(server) {
        // A pre hook sees the command before the game does. The line is rebuilt from the engine's
        // parsed arguments with one space between them, so the typed quoting and spacing are lost:
        // the arguments jointeam and 2 become "jointeam 2".
        server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientCommand>(false, [this](edict_t*) {
            std::string line = server_.engine().argv(0);
            for (int i = 1; i < server_.engine().argc(); ++i)
                line += std::string(" ") + server_.engine().argv(i);
            seen.push_back(line);
            // The command is recorded before stop is looked at, so stopped commands appear in seen
            // too. MRES_SUPERCEDE makes Metamod skip the game's own function.
            if (stop) server_.metamod().set_result(MRES_SUPERCEDE);
        });
    }
    // The clearing call names the function and the phase, not the hook, so a test should not put
    // its own pfnClientCommand pre hook beside this watch.
    ~CommandWatch() { server_.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientCommand>(false); }
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;

    std::vector<std::string> seen;
    // Read at each command, so a test can switch it in the middle of a scene.
    bool stop = false;

private:
    Server& server_;
};

// Looks at the commands behind the server's helpers and not just at their results: join_team and
// spectate have to go through pfnClientCommand, where other plug-ins can see and stop them.
TEST(HostScene, JoiningATeamIsTheClientsCommandsThroughMetamod) {
    Server server;
    server.start_map("de_dust2");
    CommandWatch watch(server);
    const Player ann = server.connect("ann");
    const Player bob = server.connect("bob", {.vgui_menus = false});
    // ann has the default menus, so one join_team call becomes two commands, jointeam 2 for the
    // team and joinclass 5 for the appearance. A spectator needs no appearance, so bob's call
    // yields one.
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

// Both clients send the same command, and the .hltv option is the one difference between them. The
// proxy goes straight to JOINED without the menu steps of a player; for ann the command changes
// neither team nor observer mode.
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

// "kill" is the engine's command for the game's ClientKill; a round restart is the operator's
// sv_restart, which the game carries out a second later.
TEST(HostScene, SuicideAndRoundRestartTakeTheGamesEntries) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::T);
    int kills = 0;
    // The count shows that kill enters the game through pfnClientKill exactly once, rather than
    // marking the player dead directly.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientKill>(false, [&](edict_t*) { ++kills; });
    server.kill(ann);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientKill>(false);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(server.alive(ann));
    // The time is taken before new_round, which has to run the server until the restart is over:
    // the clock must have gone forward by at least one second and the cvar must be back at 0 when
    // it returns.
    const float before = server.engine().globals().time;
    server.new_round();
    EXPECT_TRUE(server.alive(ann));
    EXPECT_GE(server.engine().globals().time, before + 1.0f);
    EXPECT_EQ(server.cvar("sv_restart")->value, 0.0f);
    const std::vector<host::ReceivedMessage> texts = server.received(ann, "TextMsg");
    ASSERT_FALSE(texts.empty());
    // args[0] of a TextMsg is the print destination; the text's name follows at args[1].
    EXPECT_EQ(texts.back().args[1].s, "#Game_will_restart_in");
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
    // The rows form one sequence on one server: each starts from what the row before left, so a
    // row cannot be moved or dropped alone. Three steps change nothing: joinclass 5 while the team
    // menu is open, jointeam 1 while the appearance menu is, and joinclass 9 at the right menu.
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
        // A std::string, so that the comparisons below compare text and not pointers.
        const std::string action = step.action;
        // This row has to come first: until it has run, ann is a default Player and the other
        // steps have nobody to act for.
        if (action == "connect")
            ann = server.connect("ann");
        else if (action == "frame")
            server.run_frames(1);
        else
            server.client_command(ann, action);
        EXPECT_EQ(server.joining_state(ann), step.state) << action;
        EXPECT_EQ(server.open_menu(ann), step.menu) << action;
        const std::vector<host::MenuShown> menus = server.menus(ann);
        // shown_type is what was sent last, not what is open: after joinclass 3 the open menu is
        // Menu_OFF, yet the last menu shown is still the CT class menu. Before the first menu the
        // list is empty and counts as 0.
        EXPECT_EQ(menus.empty() ? 0 : menus.back().type, step.shown_type) << action;
        // joinclass 3 just moves the state to GETINTOGAME; the spawn comes with the next frame, so
        // alive turns true one row later.
        EXPECT_EQ(server.alive(ann), step.alive) << action;
    }
    EXPECT_EQ(server.team(ann), Team::CT);
    std::vector<std::string> console_texts;
    for (const host::ReceivedMessage& m : server.received(ann, "TextMsg"))
        if (m.args[0].i == HUD_PRINTCONSOLE) console_texts.push_back(m.args[1].s);
    // Three steps were refused, but two console texts are expected, so at least one refusal has to
    // pass without a text.
    EXPECT_EQ(console_texts, (std::vector<std::string>{"#Command_Not_Available", "#Command_Not_Available"}));
}

// ---- chat ----

// The centre texts a client received.
std::vector<std::string> centre_texts(Server& server, Player who) {
    std::vector<std::string> texts;
    // args[0] holds the print destination and args[1] the text. Messages with fewer than two
    // arguments are skipped before either is read.
    for (const host::ReceivedMessage& m : server.received(who, "TextMsg"))
        if (m.args.size() >= 2 && m.args[0].i == HUD_PRINTCENTER) texts.push_back(m.args[1].s);
    return texts;
}

// A map with ann and bob connected, neither in a team yet.
struct TwoClients : ::testing::Test {
    // ann connects first and bob second, which gives them the indices 1 and 2. Tests below rely on
    // it where they spell out strings such as "1>2:anna"; a third client gets index 3.
    TwoClients() {
        server.start_map("de_dust2");
        ann = server.connect("ann");
        bob = server.connect("bob");
    }
    Server server;
    Player ann, bob;
};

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
    // choose_team returns 1 when the game accepts the slot and 0 when it refuses. ann's join has
    // already counted as a change, and she gets another one because she is still alive.
    EXPECT_EQ(server.choose_team(ann, MENU_SLOT_TEAM_CT), 1);
    EXPECT_EQ(server.team(ann), Team::CT);
    EXPECT_FALSE(server.alive(ann));
    // The change opened the appearance menu. It is answered here so that the chooseteam after it
    // is judged by the change rule and not by a menu still waiting.
    server.client_command(ann, "joinclass 5");
    // This chooseteam is refused: of the two menus since menus_before, one came from the first
    // chooseteam and one from the accepted change, so this call adds none.
    server.client_command(ann, "chooseteam");
    EXPECT_EQ(server.menus(ann).size(), menus_before + 2);  // only the appearance menu came since
    ASSERT_FALSE(centre_texts(server, ann).empty());
    EXPECT_EQ(centre_texts(server, ann).back(), "#Only_1_Team_Change");
    EXPECT_EQ(server.choose_team(ann, MENU_SLOT_TEAM_TERRORIST), 0);
    EXPECT_EQ(server.team(ann), Team::CT);
    // The spectator, not alive, waits for the next round too.
    EXPECT_EQ(server.choose_team(bob, MENU_SLOT_TEAM_TERRORIST), 0);
    // The new round clears the flag, and the same choice that returned 0 for bob now returns 1.
    server.new_round();
    EXPECT_FALSE(server.team_changed(bob));
    EXPECT_EQ(server.choose_team(bob, MENU_SLOT_TEAM_TERRORIST), 1);
}

// The game's flag that forces the text team menu holds until the player answers a menu.
TEST(HostScene, AForcedTextMenuStaysForcedUntilTheAnswer) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::T);
    CBasePlayer* player = server.player_object(ann);
    // A reference into the game's own player object, not a copy. The expectations below therefore
    // read what the game wrote in between, and the reference holds for as long as that object
    // lives.
    bool& force = sdk::field<CCSPlayer::m_bForceShowMenu>(server.game().cs_player(player), server.game().layout());
    force = true;
    server.client_command(ann, "chooseteam");
    ASSERT_FALSE(server.menus(ann).empty());
    // The flag changes the menu's style, but sending the menu does not use it up; it is still set
    // after the first chooseteam.
    EXPECT_TRUE(server.menus(ann).back().old_style);
    EXPECT_TRUE(force);
    // This answer clears the flag, and the following chooseteam brings the VGUI menu again, which
    // ann's client uses by default.
    server.client_command(ann, "menuselect 10");
    EXPECT_FALSE(force);
    server.client_command(ann, "chooseteam");
    EXPECT_FALSE(server.menus(ann).back().old_style);
}

// What passes the engine's full-update chain: "described>receiver:name".
struct UpdateWatch {
    // Installs itself in the chain and keeps the slot for the removal. What went through before
    // the watch was built is not in seen, so the place of its declaration decides what a test
    // counts.
    explicit UpdateWatch(Server& watched) : server(watched) {
        slot = server.rehlds().write_full_client_update().add_foreign_hook(
            [this](auto* chain, IGameClient* client, char* info, size_t size, sizebuf_t* buffer,
                   IGameClient* receiver) {
                // GetId starts at 0 and the players' entity indices at 1, hence the + 1.
                // "3>1:carl" thus means that client 3's information, with the name carl, goes to
                // client 1.
                seen.push_back(std::to_string(client->GetId() + 1) + ">" + std::to_string(receiver->GetId() + 1) + ":" +
                               host::Engine::info_value(info, "name"));
                // The entry is recorded before the call goes on. Without callNext the rest of the
                // chain would not run and the update would not be written.
                chain->callNext(client, info, size, buffer, receiver);
            },
            HC_PRIORITY_DEFAULT);
    }
    // The hook holds this, so it has to leave the chain before the watch is gone; the server,
    // declared earlier in the tests, still exists then.
    ~UpdateWatch() { server.rehlds().write_full_client_update().remove_foreign_hook(slot); }
    Server& server;
    int slot = -1;
    std::vector<std::string> seen;
};

// A newcomer gets everyone's information at his connection and again once in the game, where
// everyone gets his; a dropped client's empty information goes through the same chain.
TEST(HostScene, ClientInformationAtConnectionInTheGameAndAtTheDrop) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.connect("bot", {.bot = true});
    // The watch starts after ann and the bot are in, so seen holds what carl's connection causes.
    UpdateWatch watch(server);
    const Player carl = server.connect("carl");
    // The indices are ann 1, bot 2, carl 3. At the connection carl gets ann and the bot, then ann
    // and carl get carl; on entering the game carl gets the three of them again, and ann and he
    // get him once more. No entry has 2 as the receiver: the bot is described but is sent nothing.
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1>3:ann", "2>3:bot", "3>1:carl", "3>3:carl", "1>3:ann", "2>3:bot",
                                                    "3>3:carl", "3>1:carl", "3>3:carl"}));
    watch.seen.clear();
    server.disconnect(carl);
    // The name after the colon is empty. ann is the sole receiver: carl is leaving, and the bot
    // gets no updates.
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"3>1:"}));
    EXPECT_FALSE(server.listed(ann, carl).has_value());
}

// A drop tells the game (through Metamod) while the client is still connected, and only then do
// the others get his emptied information; the bots a level change drops go the same way.
TEST_F(TwoClients, ADropTellsTheGameBeforeTheOthersLoseHim) {
    const Player bot = server.connect("bot", {.bot = true});
    // The watch counts from here, so the number in each told entry is how many updates the drops
    // had sent by then.
    UpdateWatch watch(server);
    std::vector<std::string> told;
    // Runs inside the drop and notes the state at that moment; a look after disconnect has
    // returned could not show the order.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientDisconnect>(false, [&](edict_t* e) {
        const int index = server.engine().index_of(e);
        told.push_back(std::to_string(index) + (server.engine().client(index)->connected ? " connected" : " gone") +
                       ", updates sent " + std::to_string(watch.seen.size()));
    });
    server.disconnect(bob);
    // A change to the same map is still a level change and drops the bot. By then bob's drop has
    // sent one update, to ann, so the count is 0 at bob's notice and 1 at the bot's.
    server.change_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientDisconnect>(false);
    EXPECT_EQ(told, (std::vector<std::string>{"2 connected, updates sent 0", "3 connected, updates sent 1"}));
    EXPECT_FALSE(server.listed(ann, bob).has_value());
    EXPECT_FALSE(server.listed(ann, bot).has_value());
}

// SV_UpdateUserInfo reads the information through the game (and the plug-ins) before it writes it.
TEST_F(TwoClients, UpdatingInformationTellsTheGameFirst) {
    // ann joins so that she is alive; for a dead player the game would put the new name off, as
    // the next test shows.
    server.join_team(ann, Team::T);
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientUserInfoChanged>(false, [&](edict_t*, char* info) {
        order.push_back(std::string("game:") + host::Engine::info_value(info, "name"));
    });
    UpdateWatch watch(server);
    // info_set changes the buffer and tells nobody. update_user_info then passes it through the
    // game and sends it out.
    host::Engine::info_set(server.engine().info_buffer(server.edict(ann)), "name", "anna");
    server.update_user_info(ann);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientUserInfoChanged>(false);
    EXPECT_EQ(order, std::vector<std::string>{"game:anna"});
    // One entry for each client in the game, the renamed player included.
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1>1:anna", "1>2:anna"}));
    EXPECT_EQ(server.listed(bob, ann)->name, "anna");
    ASSERT_FALSE(server.chat_lines(bob).empty());
    // The strings are the format name, the old name and the new one, in that order.
    EXPECT_EQ(server.chat_lines(bob).back().strings, (std::vector<std::string>{"#Cstrike_Name_Change", "ann", "anna"}));
}

// A player who is not alive keeps his name until his next spawn; only he is told.
TEST_F(TwoClients, TheDeadRenameAtTheirNextSpawn) {
    server.join_team(ann, Team::T);
    server.join_team(bob, Team::CT);
    server.kill(ann);
    // Taken after the joins and the kill, so that a line about the new name would show as a higher
    // count.
    const std::size_t bob_lines = server.chat_lines(bob).size();
    server.set_info(ann, "name", "anna");
    ASSERT_TRUE(server.listed(bob, ann).has_value());
    EXPECT_EQ(server.listed(bob, ann)->name, "ann");
    EXPECT_EQ(server.chat_lines(bob).size(), bob_lines);
    std::vector<std::string> told;
    for (const host::ReceivedMessage& m : server.received(ann, "TextMsg"))
        if (m.args.size() >= 2) told.push_back(m.args[1].s);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "#Name_change_at_respawn");
    // netname is an engine string offset, so it goes through engine().string before the
    // comparison. It still holds the old name, though the client's information already asks for
    // the new one.
    EXPECT_STREQ(server.engine().string(server.edict(ann)->v.netname), "ann");
    // The spawn applies the waiting name everywhere at once: in netname, in the entry bob sees and
    // in a chat line to him.
    server.spawn(ann);
    EXPECT_STREQ(server.engine().string(server.edict(ann)->v.netname), "anna");
    EXPECT_EQ(server.listed(bob, ann)->name, "anna");
    ASSERT_GT(server.chat_lines(bob).size(), bob_lines);
    EXPECT_EQ(server.chat_lines(bob).back().strings, (std::vector<std::string>{"#Cstrike_Name_Change", "ann", "anna"}));
}

// A row holds the speaker, the command (say or say_team), the names that should get the line and
// its format name. Readers are listed in connection order because the test compares the vectors
// element by element.
struct ChatCase {
    const char* name;
    const char* speaker;
    bool team_only;
    std::vector<std::string> readers;
    const char* format;
};

class HostChat : public ::testing::TestWithParam<ChatCase> {};

// The cast is the same for each row: ann and bob are living CTs, carl a living terrorist, dave a
// dead one and eve a spectator. Each row gets a new server, so the chat lines of one row do not
// reach the next.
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
    server.kill(people[3].second);
    server.join_team(people[4].second, Team::Spectator);
    // Looked up by name. A row with a name outside the list would leave this as the default
    // Player, so new rows have to use one of the five names.
    Player speaker;
    for (const auto& [name, player] : people)
        if (name == c.speaker) speaker = player;
    // The command buffer cuts at a semicolon outside quotes, so this text shows whether say brings
    // a semicolon and inner quotes through whole.
    server.say(speaker, "hello; \"world\"", c.team_only);
    std::vector<std::string> readers;
    for (const auto& [name, player] : people) {
        const std::vector<host::ChatLine> lines = server.chat_lines(player);
        // Joining and dying send no chat line, so whoever has one here got it from the say above.
        if (lines.empty()) continue;
        readers.push_back(name);
        EXPECT_EQ(lines.back().sender, speaker.index) << name;
        EXPECT_EQ(lines.back().strings, (std::vector<std::string>{c.format, "", "hello; \"world\"\n"})) << name;
        EXPECT_EQ(lines.back().text, "hello; \"world\"\n") << name;
    }
    EXPECT_EQ(readers, c.readers);
    ASSERT_FALSE(server.log().empty());
    // The log keeps the text in quotes after the command's name, without escaping the inner
    // quotes. As a space and a quote must follow the name, say does not match inside say_team.
    EXPECT_NE(server.log().back().text.find(std::string(c.team_only ? "say_team" : "say") + " \"hello; \"world\"\""),
              std::string::npos)
        << server.log().back().text;
}

// The rows for the dead and the spectator differ in reach: dave's line to all gets to dave and
// eve, his team line to dave alone, as carl is alive. eve's line reaches the same two as dave's
// line to all, under another format.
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

// ---- the command buffer ----

struct CutCase {
    // A row holds the text given to the command buffer and the console lines it should leave, one
    // for each echo that was recognised.
    const char* name;
    const char* text;
    std::vector<std::string> echoed;
};

class HostCommandBuffer : public ::testing::TestWithParam<CutCase> {};

TEST_P(HostCommandBuffer, CutsAtLineEndsAndAtSemicolonsOutsideQuotes) {
    const CutCase& c = GetParam();
    // The same text goes in by the console and by an exec'd file, with a new server each time so
    // that the output starts empty. Both ways must cut alike.
    for (const bool from_file : {false, true}) {
        Server server;
        if (from_file) {
            // The file lies under cstrike/, but exec names it relative to that directory.
            server.write_file("cstrike/cut.cfg", c.text);
            server.console("exec cut.cfg");
        } else {
            server.console(c.text);
        }
        EXPECT_EQ(server.console_output(), c.echoed) << (from_file ? "exec'd" : "console");
    }
}

// Some rows traced: the carriage return before a line end is not part of "b", and the blank line
// yields nothing. An open quote ends with its line, so the semicolon on the next line cuts again.
// A semicolon cuts even behind the slashes, so the comment hides b but not the echo of c.
INSTANTIATE_TEST_SUITE_P(HostScene, HostCommandBuffer,
                         ::testing::Values(CutCase{"Semicolons", "echo a;echo b ; echo c", {"a", "b", "c"}},
                                           CutCase{"LineEnds", "echo a\necho b\r\n\necho c", {"a", "b", "c"}},
                                           CutCase{"QuotedSemicolon", "echo \"a;b\";echo c", {"a;b", "c"}},
                                           CutCase{"QuoteEndsAtTheLine", "echo \"a\necho b;echo c", {"a", "b", "c"}},
                                           CutCase{"CommentEndsAtTheSemicolon", "echo a // b; echo c", {"a", "c"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- connections and map changes ----

TEST(HostScene, MapChangeDropsBotsAndReconnectsClientsWithoutANewConnection) {
    Server server;
    server.start_map("de_dust2");
    // Three lists for three levels of a connection: the engine's client_connected chain, the
    // game's ClientConnect and its ClientPutInServer. The test compares how often each is reached.
    std::vector<int> connected, game_connects, put_in;
    server.rehlds().client_connected().add_foreign_hook(
        [&](IVoidHookChain<IGameClient*>* chain, IGameClient* client) {
            connected.push_back(client->GetId() + 1);
            // Passes the client on, so the hook observes the connection without ending the chain.
            chain->callNext(client);
        },
        100);
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        false, [&](edict_t* e, const char*, const char*, char*) -> qboolean {
            game_connects.push_back(server.engine().index_of(e));
            return 1;
        });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(
        false, [&](edict_t* e) { put_in.push_back(server.engine().index_of(e)); });
    const Player ann = server.connect("ann");
    const Player robot = server.connect("robot", {.bot = true});
    // ann goes through ClientConnect and ClientPutInServer again but not through client_connected;
    // the robot is dropped and appears once in each list.
    server.change_map("de_aztec");
    EXPECT_EQ(connected, (std::vector<int>{ann.index, robot.index}));
    EXPECT_EQ(game_connects, (std::vector<int>{ann.index, robot.index, ann.index}));
    EXPECT_EQ(put_in, (std::vector<int>{ann.index, robot.index, ann.index}));
    EXPECT_EQ(server.players(), std::vector<Player>{ann});
    const std::vector<std::string>& console = server.console_output();
    // The console keeps this two-line text as a single entry, so find has to compare it whole.
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "Dropped robot from server\nReason:  Dropping fakeclient on level change"),
              console.end());
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(false);
}

// ---- precaching ----

TEST(HostScene, PrecachingIsOpenWhileAMapLoads) {
    Server server;
    // Stays -1 if the hook does not run; the check for more than 1 would then fail.
    int during_load = -1;
    // A post hook on ServerActivate, so the precache happens while start_map is still at work. It
    // asks through the engine table that Metamod gives the game.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true, [&](edict_t*, int, int) {
        during_load = server.metamod().game_engine()->pfnPrecacheModel("models/player.mdl");
    });
    server.start_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    EXPECT_GT(during_load, 1);  // after the world
    const enginefuncs_t& engine = server.engine().functions();
    // A name that is already in the table returns its index again after loading; it is a new name
    // that is refused then, as the death tests below show.
    EXPECT_EQ(engine.pfnPrecacheModel("models/player.mdl"), during_load);
    EXPECT_EQ(engine.pfnModelIndex("models/player.mdl"), during_load);
    // The map itself has index 1, which is why the first check asks for more than 1.
    EXPECT_EQ(engine.pfnPrecacheModel("maps/de_dust2.bsp"), 1);
}

// Names compare without case; a client put in the game counts as loading.
TEST(HostScene, PrecacheNamesIgnoreCaseAndAClientPutInTheGameMayPrecache) {
    Server server;
    int beam = -1;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true, [&](edict_t*, int, int) {
        beam = server.metamod().game_engine()->pfnPrecacheModel("sprites/laserbeam.spr");
    });
    server.start_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(true);
    const enginefuncs_t& engine = server.engine().functions();
    EXPECT_GT(beam, 1);
    // The map is loaded by now, so this call succeeds because the spelling finds the entry made
    // before: a case-sensitive search would take it for a new name, and that is fatal here.
    EXPECT_EQ(engine.pfnPrecacheModel("SPRITES/LaserBeam.spr"), beam);
    EXPECT_EQ(engine.pfnModelIndex("Sprites/laserbeam.SPR"), beam);
    int put_in = -1;
    // start_map has returned when ann enters, yet the new sprite is accepted and gets an index
    // above beam's.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(
        false, [&](edict_t*) { put_in = server.metamod().game_engine()->pfnPrecacheModel("sprites/whdh.spr"); });
    server.connect("ann");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(false);
    EXPECT_GT(put_in, beam);
}

using HostSceneDeathTest = ::testing::Test;

// EXPECT_DEATH runs its block in a child process, so the server is built inside it and the parent
// survives the fatal error. The expected text is a pattern matched against what the child writes
// to stderr.
TEST_F(HostSceneDeathTest, ANewPrecacheOutsideMapLoadingIsFatal) {
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            server.engine().functions().pfnPrecacheSound("weapons/new.wav");
        },
        "PF_precache_sound_I: 'weapons/new.wav' Precache can only be done in spawn functions");
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            server.engine().functions().pfnPrecacheGeneric("sprites/new.txt");
        },
        "PF_precache_generic_I: 'sprites/new.txt' Precache can only be done in spawn functions");
}

// The engine loads a model or sprite at its precache; one it cannot load ends the server.
struct ModelFault {
    // A row holds the path to precache, the contents to put there first and the fatal message.
    // That message is a pattern, which is why the parentheses in it are escaped.
    const char* name;
    const char* path;
    std::string contents;  // empty: no such file
    const char* fatal;
};

class HostModelFaultDeathTest : public ::testing::TestWithParam<ModelFault> {};

TEST_P(HostModelFaultDeathTest, EndsTheServer) {
    const ModelFault& c = GetParam();
    // The precache runs from inside the map's activation, where new names are allowed. What ends
    // the server is thus the file and not the moment of the call. The hook needs no clearing, as
    // the process ends with it.
    EXPECT_DEATH(
        {
            Server server;
            if (!c.contents.empty()) server.write_file(std::string("cstrike/") + c.path, c.contents);
            server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
                true, [&](edict_t*, int, int) { server.metamod().game_engine()->pfnPrecacheModel(c.path); });
            server.start_map("de_dust2");
        },
        c.fatal);
}

// The first two rows leave contents empty and so write no file. sprite_file(1) makes a sprite of
// version 1 where the loader wants 2. For the text file the expected message comes from the brush
// model loader, although its name ends in .mdl.
INSTANTIATE_TEST_SUITE_P(
    HostScene, HostModelFaultDeathTest,
    ::testing::Values(ModelFault{"MissingSprite", "sprites/none.spr", "", "Mod_NumForName: sprites/none.spr not found"},
                      ModelFault{"MissingModel", "models/none.mdl", "", "Mod_NumForName: models/none.mdl not found"},
                      ModelFault{"SpriteOfAnotherVersion", "sprites/old.spr", host::GameDir::sprite_file(1),
                                 "Mod_LoadSpriteModel: sprites/old.spr has wrong version number \\(1 should be 2\\)"},
                      ModelFault{"TextAsModel", "models/note.mdl", "a note\n",
                                 "Mod_LoadBrushModel: models/note.mdl has wrong version number"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- user message sizes ----

// Sends one user message with the given bytes (as WriteByte calls) and strings to everyone.
void send(Server& server, const char* name, int bytes, const std::string& text = {}) {
    // This is the engine's own table, not the game's, so the calls do not pass Metamod.
    const enginefuncs_t& e = server.engine().functions();
    // The name must belong to a registered message, since the result is dereferenced at once.
    e.pfnMessageBegin(MSG_ALL, server.engine().user_message(name)->id, nullptr, nullptr);
    for (int i = 0; i < bytes; ++i)
        e.pfnWriteByte(7);
    // An empty text writes no string at all, not even a terminating zero; the size of the message
    // is then exactly bytes.
    if (!text.empty()) e.pfnWriteString(text.c_str());
    e.pfnMessageEnd();
}

TEST(HostScene, AVariableMessageOfTheLimitGoesOut) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    // 1 byte, 190 characters and the terminating zero make 192 bytes, which is the limit itself.
    send(server, "SayText", 1, std::string(190, 'x'));
    EXPECT_EQ(server.chat_lines(ann).size(), 1u);
    // ScoreAttrib has a fixed size of 2 bytes, and two are written.
    send(server, "ScoreAttrib", 2);
    EXPECT_EQ(server.received(ann, "ScoreAttrib").size(), 1u);
}

TEST_F(HostSceneDeathTest, OversizedUserMessagesAreFatal) {
    // One character more than in the test above: 1 + 191 + 1 = 193 bytes.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "SayText", 1, std::string(191, 'x'));
        },
        "Refusing to send user message SayText of 193 bytes to client, user message size limit is 192 bytes");
    // A message of fixed size has to match it exactly; one byte too many is enough to end the
    // server.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "ScoreAttrib", 3);
        },
        "User Msg 'ScoreAttrib': 3 bytes written, expected 2");
    // Nor is a short one padded.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "ScoreAttrib", 1);
        },
        "User Msg 'ScoreAttrib': 1 bytes written, expected 2");
}

// A row for pfnMessageBegin: the destination, whether an entity is passed, whether the type is 0
// in place of a real one, and the fatal message as a pattern.
struct BadBegin {
    const char* name;
    int dest;
    bool target;
    bool type_zero;
    const char* fatal;
};

class HostSceneBadBegin : public ::testing::TestWithParam<BadBegin> {};

TEST_P(HostSceneBadBegin, EndsTheServer) {
    const BadBegin& c = GetParam();
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            const Player ann = server.connect("ann");
            const int type = c.type_zero ? 0 : server.engine().user_message("TeamInfo")->id;
            server.engine().functions().pfnMessageBegin(c.dest, type, nullptr, c.target ? server.edict(ann) : nullptr);
        },
        c.fatal);
}

// Destinations for one player need an entity, and those for everybody must not have one. The last
// row is right in that respect, so the type 0 is its single mistake.
INSTANTIATE_TEST_SUITE_P(HostScene, HostSceneBadBegin,
                         ::testing::Values(BadBegin{"OneWithoutTarget", MSG_ONE, false, false,
                                                    "PF_MessageBegin_I: with no target entity"},
                                           BadBegin{"UnreliableOneWithoutTarget", MSG_ONE_UNRELIABLE, false, false,
                                                    "PF_MessageBegin_I: with no target entity"},
                                           BadBegin{"AllWithTarget", MSG_ALL, true, false,
                                                    "Cannot use broadcast message with a target entity"},
                                           BadBegin{"BroadcastWithTarget", MSG_BROADCAST, true, false,
                                                    "Cannot use broadcast message with a target entity"},
                                           BadBegin{"TypeZero", MSG_ALL, false, true, "bogus message type \\( 0 \\)"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HostScene, AnUnknownUserMessageIsDroppedWithADeveloperLine) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    // ann already got messages when she entered the game, so the test compares with this count
    // instead of with zero.
    const std::size_t before = server.received(ann).size();
    const enginefuncs_t& e = server.engine().functions();
    // 250 belongs to no registered message. Beginning it and writing to it pass; the message is
    // dropped at its end, as the expected console line from PF_MessageEnd_I shows.
    e.pfnMessageBegin(MSG_ALL, 250, nullptr, nullptr);
    e.pfnWriteByte(1);
    e.pfnMessageEnd();
    EXPECT_EQ(server.received(ann).size(), before);
    EXPECT_EQ(server.console_output().back(), "PF_MessageEnd_I: Unknown User Msg 250");
    // The engine's own messages go out by number.
    e.pfnMessageBegin(MSG_ALL, SVC_TEMPENTITY, nullptr, nullptr);
    // A single byte is not a whole beam, yet the message goes out: the engine does not hold its
    // own message to a size here.
    e.pfnWriteByte(TE_BEAMPOINTS);
    e.pfnMessageEnd();
    EXPECT_EQ(server.received(ann).size(), before + 1);
}

struct CoordCase {
    float written, read;
};

// The value is multiplied by 8, cut towards zero to an integer, stored in 16 signed bits and
// divided by 8 again by the reader. The range is therefore -4096 to 4095.875 in steps of 0.125,
// and integers outside the short wrap around.
TEST(HostScene, ACoordTravelsAsAShortOfEighths) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    // Traced: -3.3 * 8 = -26.4 becomes -26 and reads as -3.25. 4096 * 8 = 32768 does not fit and
    // wraps to -32768, which reads as -4096. -4100 * 8 = -32800 wraps by 65536 to 32736, which
    // reads as 4092.
    const CoordCase cases[] = {{100.0f, 100.0f},
                               {1.0f / 16, 0.0f},
                               {-3.3f, -3.25f},
                               {4095.9f, 4095.875f},
                               {4096.0f, -4096.0f},
                               {-4100.0f, 4092.0f},
                               // Beyond the integers, as x86 converts: the lowest one, whose short is 0.
                               {1e30f, 0.0f},
                               {-INFINITY, 0.0f},
                               {NAN, 0.0f}};
    const enginefuncs_t& e = server.engine().functions();
    for (const CoordCase& c : cases) {
        // Cleared for each case, so the one message found below is the one just sent.
        server.clear_received(ann);
        e.pfnMessageBegin(MSG_ALL, SVC_TEMPENTITY, nullptr, nullptr);
        e.pfnWriteCoord(c.written);
        e.pfnMessageEnd();
        const std::vector<host::ReceivedMessage> got = server.received(ann);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].args.size(), 1u);
        // Exact comparison works for these floats, because eighths in this range have exact binary
        // forms. NAN stands on the written side alone, so it is not compared.
        EXPECT_EQ(got[0].args[0].f, c.read) << c.written;
    }
}

// Between his connection and his entering the game a client has no place for messages: the engine
// loses what is sent to him then, to him alone or to all.
TEST(HostScene, MessagesToAClientNotYetInTheGameAreLost) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    const enginefuncs_t& e = server.engine().functions();
    constexpr int kMark = 0x40;  // flags no game message carries
    int sent_at_connect = 0;
    // The post hook of ClientConnect falls between bob's connection and his entering the game: his
    // entity exists and can be addressed, but he cannot receive yet.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        true, [&](edict_t* entity, const char*, const char*, char*) {
            // MSG_ONE needs the entity and MSG_ALL must have none, otherwise the begin would be
            // fatal.
            for (int dest : {MSG_ONE, MSG_ALL}) {
                e.pfnMessageBegin(dest, server.engine().user_message("ScoreAttrib")->id, nullptr,
                                  dest == MSG_ONE ? entity : nullptr);
                e.pfnWriteByte(server.engine().index_of(entity));
                e.pfnWriteByte(kMark);
                e.pfnMessageEnd();
                ++sent_at_connect;
            }
            return 1;
        });
    const Player bob = server.connect("bob");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(true);
    // Shows that the hook ran and got through both messages; without this, a count of 0 for bob
    // would say nothing.
    EXPECT_EQ(sent_at_connect, 2);
    // Counts just the test's own messages: the game sends ScoreAttrib too, but without the mark in
    // its second byte.
    auto marked = [&](Player viewer) {
        int count = 0;
        for (const host::ReceivedMessage& m : server.received(viewer, "ScoreAttrib"))
            count += m.args[1].i == kMark ? 1 : 0;
        return count;
    };
    // ann, in the game, got the broadcast; bob got neither, though the game's own messages at his
    // entry reached him.
    EXPECT_EQ(marked(ann), 1);
    EXPECT_EQ(marked(bob), 0);
    EXPECT_FALSE(server.received(bob, "TeamInfo").empty());
}

TEST_F(HostSceneDeathTest, AMessageBegunInsideAnOpenOneIsFatal) {
    // The TeamInfo message is left without its pfnMessageEnd, so the second begin finds it open.
    // The engine builds one message at a time.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            const enginefuncs_t& e = server.engine().functions();
            e.pfnMessageBegin(MSG_ALL, server.engine().user_message("TeamInfo")->id, nullptr, nullptr);
            e.pfnWriteByte(1);
            e.pfnMessageBegin(MSG_ALL, 76, nullptr, nullptr);
        },
        "PF_MessageBegin_I: New message started when msg '76' has not been sent yet");
}

// ---- AMX Mod X ----

TEST(HostScene, AmxxTellsTheModuleAroundLoadingAndUnloadingItsPlugins) {
    Server server;
    // The module is loaded before the map starts, since the first notice is expected during the
    // map's loading. If attaching fails, the module's own output is printed with the failure.
    ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    // Another plug-in's hooks run after the core's: they see what the core did.
    std::vector<std::vector<std::string>> seen;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false, [&](edict_t* e) {
        // Entity 0 is the world, which spawns once for each map, so each load gives one snapshot
        // and the spawns of other entities are ignored.
        if (server.engine().index_of(e) == 0) seen.push_back(server.amxx().notices());
        return 0;
    });
    // The second place for a snapshot is the end of a map, before the game itself hears of the
    // deactivation.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(
        false, [&] { seen.push_back(server.amxx().notices()); });
    // A plug-in starts once the map is activated; at the end the modules hear of the unloading
    // while its message hooks and blocks still stand.
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
        false, [&](edict_t*, int, int) { order.push_back("activation"); });
    // The callback runs again for the second map, as the expected order shows, so the block is set
    // anew there.
    server.amxx().add_plugin([&](host::Amxx& amxx) {
        order.push_back("plugin_init");
        amxx.set_msg_block(server.engine().user_message("SayText")->id, BLOCK_SET);
    });
    std::vector<int> blocks_at_unloaded;
    // The block's state is read inside the notice, because a map change takes the block away and a
    // look afterwards would come too late.
    server.amxx().on_notice([&](const std::string& notice) {
        if (notice == "AMXX_PluginsUnloaded")
            blocks_at_unloaded.push_back(server.amxx().block_state(server.engine().user_message("SayText")->id));
    });
    server.start_map("de_dust2");
    server.change_map("de_aztec");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(false);
    // The callback refers to locals of this test, so it is taken out before they go.
    server.amxx().on_notice(nullptr);
    const std::vector<std::string> loaded{"AMXX_PluginsLoaded"};
    const std::vector<std::string> unloaded{"AMXX_PluginsLoaded", "AMXX_PluginsUnloading", "AMXX_PluginsUnloaded"};
    std::vector<std::string> reloaded = unloaded;
    reloaded.push_back("AMXX_PluginsLoaded");
    // Traced: at the first world's spawn the plug-ins are loaded already; at the deactivation
    // nothing has been added; by the second world's spawn unloading, unloaded and another loaded
    // have followed. The list grows over the map change and is not reset.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{loaded, loaded, reloaded}));
    EXPECT_EQ(server.amxx().notices(), reloaded);
    EXPECT_EQ(order, (std::vector<std::string>{"activation", "plugin_init", "activation", "plugin_init"}));
    EXPECT_EQ(blocks_at_unloaded, std::vector<int>{BLOCK_SET});
}

// What AMX Mod X's authorisation callbacks saw: who, under which id, whether he was in the game
// already and the flags his record held then.
struct Authorisation {
    int index;
    std::string id;
    bool in_game;
    int flags;
    // Lets EXPECT_EQ compare whole vectors of these records.
    bool operator==(const Authorisation&) const = default;
};
// The callback is a plain function, which cannot capture anything, so the test's vector reaches it
// through this pointer. The pointer must be set while the function is registered, as the callback
// uses it unchecked.
std::vector<Authorisation>* g_authorisations = nullptr;

void RecordAuthorisation(int index, const char* id) {
    // Reads the core's record at the time of the callback; later changes to it, such as the admin
    // flags, do not show in the entry.
    const host::AmxxPlayer* record = host::amxx().player(index);
    g_authorisations->push_back({index, id, record->ingame, record->flags[0]});
}

TEST(HostScene, AmxxAuthorisesAKnownIdAtConnectAndAPendingOneWhenItArrives) {
    Server server;
    server.start_map("de_dust2");
    std::vector<Authorisation> seen;
    g_authorisations = &seen;
    server.amxx().add_auth_function(&RecordAuthorisation);
    // The id is known at the connection, so the callback comes before ann is in the game.
    const Player ann = server.connect("ann", {.flags = "d", .auth = "STEAM_0:0:1"});
    // The modules are told first; the admin plug-in gives the flags after them.
    EXPECT_EQ(seen, (std::vector<Authorisation>{{ann.index, "STEAM_0:0:1", false, 0}}));
    EXPECT_EQ(server.flags(ann), host::access_bits("d"));

    seen.clear();
    // With .authorize = false the id stays pending: no callback and no flags until authorize is
    // called. By then bob is in the game, so his entry has in_game true.
    const Player bob = server.connect("bob", {.flags = "d", .auth = "STEAM_0:0:2", .authorize = false});
    EXPECT_EQ(std::string(server.engine().functions().pfnGetPlayerAuthId(server.edict(bob))), "STEAM_ID_PENDING");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(server.flags(bob), 0);
    server.authorize(bob, "STEAM_0:0:2");
    EXPECT_EQ(seen, (std::vector<Authorisation>{{bob.index, "STEAM_0:0:2", true, 0}}));
    EXPECT_EQ(server.flags(bob), host::access_bits("d"));

    // At a map change the known id is authorised again at the reconnect, before the game has him.
    seen.clear();
    // Both ids are known by now, so bob is handled like ann. Their flags read 0 in the callback
    // although both had d on the last map.
    server.change_map("de_aztec");
    EXPECT_EQ(seen,
              (std::vector<Authorisation>{{ann.index, "STEAM_0:0:1", false, 0}, {bob.index, "STEAM_0:0:2", false, 0}}));
    // Removed before the pointer is cleared: a callback after that would write through null.
    server.amxx().remove_auth_function(&RecordAuthorisation);
    g_authorisations = nullptr;
}

struct BlockCase {
    // A row holds the block state to set and, for three chat lines sent one after the other,
    // whether ann gets them.
    const char* name;
    int state;
    std::vector<bool> delivered;  // of three chat lines
};

class HostMessageBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HostMessageBlock, BlocksAsTheStateSaysUntilTheMapChanges) {
    const BlockCase& c = GetParam();
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    // The module function is asked for by name and cast to its type here, so the cast has to match
    // the function's real signature.
    auto block = reinterpret_cast<PFN_MESSAGE_BLOCK>(server.amxx().request("MessageBlock"));
    const int say_text = server.engine().user_message("SayText")->id;
    // value works in both directions: block reads the new state from it and writes the previous
    // one back, so it no longer holds the requested state after the call.
    int value = c.state;
    block(MSGBLOCK_SET, say_text, &value);
    EXPECT_EQ(value, BLOCK_NOT);  // the previous state
    block(MSGBLOCK_GET, say_text, &value);
    EXPECT_EQ(value, c.state);
    // The event parser sees blocked messages too.
    int events = 0;
    server.amxx().register_event(say_text, [&](const host::ReceivedMessage&, int) { ++events; });
    std::vector<bool> delivered;
    // The count is taken around each say, so the vector shows which of the lines arrived and not
    // just how many. BLOCK_ONCE gives false, true, true: the first message uses it up.
    for (int i = 0; i < 3; ++i) {
        const std::size_t before = server.chat_lines(ann).size();
        server.say(ann, "line");
        delivered.push_back(server.chat_lines(ann).size() > before);
    }
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(events, 3);
    // The block is gone on the new map, although nobody set the state back.
    server.change_map("de_aztec");
    block(MSGBLOCK_GET, say_text, &value);
    EXPECT_EQ(value, BLOCK_NOT);
    server.say(ann, "line");
    // The received lines survive the map change, so earlier deliveries count too: for Once, 2 of
    // the three arrived, and the new one makes 3.
    EXPECT_EQ(server.chat_lines(ann).size(),
              1u + static_cast<std::size_t>(std::count(c.delivered.begin(), c.delivered.end(), true)));
}

INSTANTIATE_TEST_SUITE_P(HostScene, HostMessageBlock,
                         ::testing::Values(BlockCase{"NotBlocked", BLOCK_NOT, {true, true, true}},
                                           BlockCase{"Once", BLOCK_ONCE, {false, true, true}},
                                           BlockCase{"Set", BLOCK_SET, {false, false, false}}),
                         [](const auto& row) { return std::string(row.param.name); });

// AMX Mod X's event parser runs on Metamod's post hooks: a message that passes Metamod fires the
// event once, whoever hooked or superseded it; one written straight to the engine fires none.
struct EventCase {
    // A row's setup puts the hooks or the block in place, through_metamod chooses the engine table
    // that sends the message, and delivered says whether ann should receive it.
    const char* name;
    std::function<void(Server&, int team_info)> setup;
    bool through_metamod;
    bool delivered;
};

class HostAmxxEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(HostAmxxEvents, FireForWhatPassesMetamod) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    const int team_info = server.engine().user_message("TeamInfo")->id;
    std::vector<std::string> events;
    // Registered after ann has entered, so the messages of her entry do not appear in events.
    server.amxx().register_event(team_info, [&](const host::ReceivedMessage& m, int player) {
        events.push_back(m.name + " " + std::to_string(player) + " " + m.args[1].s);
    });
    GetParam().setup(server, team_info);
    const std::size_t before = server.received(ann, "TeamInfo").size();
    server.in_server([&] {
        // The game's table leads through Metamod, the engine's own leads past it. The four calls
        // below are the same either way.
        const enginefuncs_t& e = GetParam().through_metamod ? server.game().eng() : server.engine().functions();
        e.pfnMessageBegin(MSG_ONE, team_info, nullptr, server.edict(ann));
        e.pfnWriteByte(ann.index);
        e.pfnWriteString("CT");
        e.pfnMessageEnd();
    });
    // The hooks come from SupersededByAnotherPlugin, but they are cleared for each row, so
    // clearing one that was not set must be allowed.
    server.metamod().clear_other_hook<&enginefuncs_t::pfnMessageBegin>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnWriteByte>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnWriteString>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnMessageEnd>(false);
    EXPECT_EQ(server.received(ann, "TeamInfo").size() > before, GetParam().delivered);
    // The 1 is ann's index, passed to the event as the player because the message went to her
    // alone; CT is args[1], after the index byte.
    const std::vector<std::string> once{"TeamInfo 1 CT"};
    EXPECT_EQ(events, GetParam().through_metamod ? once : std::vector<std::string>{});
}

// Delivery and event are independent: three rows stop the message but still expect one event, and
// the last row delivers it with no event.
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
                      // In Metamod a result holds for a single call, so each of the four functions
                      // needs its own hook. Superseding the begin alone would let the writes reach
                      // the engine with no message open.
                      auto supersede = [&s] { s.metamod().set_result(MRES_SUPERCEDE); };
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

// Its ShowMenu and VGUIMenu parsers set the player's menu and keys from what is sent to him: the id
// of a registered title found in the text (0 for none), minus the VGUI menu's type; a key of
// those is the core's only for a plug-in's menu.
struct MenuParseCase {
    // In a row, show sends the menu; menu, keys and newmenu are what the core's record should hold
    // afterwards; key_taken says whether pressing key 1 should count as a choice in a plug-in's
    // menu.
    const char* name;
    std::function<void(Server&, Player)> show;
    int menu, keys, newmenu;
    bool key_taken;
};

class HostAmxxMenus : public ::testing::TestWithParam<MenuParseCase> {};

TEST_P(HostAmxxMenus, FollowWhatIsSent) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::CT);
    // The title gets id 1, the value expected as menu in the row whose text contains it.
    server.amxx().register_menu_id("Vote");
    GetParam().show(server, ann);
    // A reference to the live record. The three checks come before the menuselect, as the answer
    // may change the record.
    const host::AmxxPlayer& p = *server.amxx().player(ann.index);
    EXPECT_EQ(p.menu, GetParam().menu);
    EXPECT_EQ(p.keys, GetParam().keys);
    EXPECT_EQ(p.newmenu, GetParam().newmenu);
    const std::size_t before = server.amxx().menu_choices().size();
    server.client_command(ann, "menuselect 1");
    EXPECT_EQ(server.amxx().menu_choices().size() > before, GetParam().key_taken);
}

// Sends a ShowMenu through the game's table, so the message passes Metamod and the parser sees it.
// The keys are a bit mask with bit 0 for key 1: 3 allows the keys 1 and 2.
void send_show_menu(Server& server, Player player, int keys, const char* text) {
    server.in_server([&] {
        enginefuncs_t& e = server.game().eng();
        e.pfnMessageBegin(MSG_ONE, server.game().msg_show_menu, nullptr, server.edict(player));
        e.pfnWriteShort(keys);
        e.pfnWriteChar(-1);
        e.pfnWriteByte(0);
        e.pfnWriteString(text);
        e.pfnMessageEnd();
    });
}

// A title that is not registered gives menu 0, and then key 1 is not the core's, though the mask
// allows it. The game's team menu gives its VGUI type negated, which cannot be mistaken for the id
// of a registered title. newmenu is -1 except in the last row, where a new style menu stays open.
INSTANTIATE_TEST_SUITE_P(
    HostScene, HostAmxxMenus,
    ::testing::Values(MenuParseCase{"ShowMenuWithARegisteredTitle",
                                    [](Server& s, Player p) { send_show_menu(s, p, 3, "Vote\n1. a"); }, 1, 3, -1, true},
                      MenuParseCase{"ShowMenuWithoutOne",
                                    [](Server& s, Player p) { send_show_menu(s, p, 3, "Other\n1. a"); }, 0, 3, -1,
                                    false},
                      MenuParseCase{"TheGamesTeamMenu", [](Server& s, Player p) { s.client_command(p, "chooseteam"); },
                                    -VGUI_Menu_Team, 531, -1, false},
                      MenuParseCase{"APluginsNewStyleMenuCoveredByShowMenu",
                                    [](Server& s, Player p) {
                                        // The plug-in's menu is open first and the ShowMenu then
                                        // covers it: newmenu falls back to -1, and key 1 no longer
                                        // belongs to the plug-in. Without the second message the
                                        // outcome is that of the next row.
                                        s.amxx().show_new_menu(p.index, 0, 1, "plug-in menu");
                                        send_show_menu(s, p, 1, "Other");
                                    },
                                    0, 1, -1, false},
                      MenuParseCase{"APluginsNewStyleMenu",
                                    [](Server& s, Player p) { s.amxx().show_new_menu(p.index, 0, 1, "m"); }, 1, 1, 0,
                                    true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
