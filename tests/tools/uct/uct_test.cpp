// Unrestricted team change through the loaded module: the team menu an admin is shown (and where
// the module tells the game to show it old-style, on both CCSEntity interface generations), the
// spectator choice of a living admin, team changes within one round, the cached access mask, the
// switch, and unloading with the tools on.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "support.h"

namespace {

using support::PrintTo;

using host::MenuShown;
using host::Player;
using host::Team;
using support::ModuleScene;

// The two masks differ only in MENU_KEY_6, the spectator slot. A test comparing keys is therefore
// asking whether the menu offered spectating.
constexpr int kGameKeys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_0;
constexpr int kSpectatorKeys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_6 | MENU_KEY_0;

// Sets only the ReGameDLL minor version and leaves every other option at its default. Suites run
// at 21 and 28 use it to cover both entity interface generations.
host::ServerOptions game_version(int regamedll_minor) {
    host::ServerOptions options;
    options.regamedll_minor = regamedll_minor;
    return options;
}

// An admin (flag d) and a player without it, each alive in a team.
struct Teams {
    // The flags "abc" stop just short of "d", so the player shows that holding some flags is not
    // enough. The tests rely on the starting sides set here: admin alive on CT, player alive on T.
    // `options` is taken by value so that it can be moved into the scene.
    explicit Teams(const std::string& config = "uct_enable 1\n", host::ServerOptions options = {},
                   host::ConnectOptions admin_options = {.flags = "d"},
                   host::ConnectOptions player_options = {.flags = "abc"})
        : scene(config, std::move(options)) {
        admin = server().connect("admin", admin_options);
        player = server().connect("player", player_options);
        server().join_team(admin, Team::CT);
        server().join_team(player, Team::T);
    }

    host::Server& server() { return scene.server; }

    // Asks for the team menu as a client would and returns what was shown, or nullopt when the
    // request produced no menu. Tests read nullopt as a refusal by the game.
    std::optional<MenuShown> team_menu(Player who) {
        // The menu list keeps earlier menus, so the count has to be taken before the command.
        // Without it a refused request would return the previous menu from `back()` as if it were
        // new.
        const std::size_t before = server().menus(who).size();
        server().client_command(who, "chooseteam");
        const std::vector<MenuShown> menus = server().menus(who);
        if (menus.size() == before) return std::nullopt;
        return menus.back();
    }

    // A TextMsg carries its destination in the first argument and the text in the second. Only
    // messages for the centre of the screen are kept, which is where the game's refusals such as
    // "#Only_1_Team_Change" arrive. The size check comes first so that a shorter message is never
    // indexed.
    std::vector<std::string> centre_texts(Player who) {
        std::vector<std::string> texts;
        for (const host::ReceivedMessage& m : server().received(who, "TextMsg"))
            if (m.args.size() >= 2 && m.args[0].i == HUD_PRINTCENTER) texts.push_back(m.args[1].s);
        return texts;
    }

    // Victims of the deaths everyone was told about.
    std::vector<int> deaths() {
        // Reads the admin's copy of each DeathMsg, whose second argument is the victim's index.
        // The list also contains deaths caused by a test's own setup, so callers compare counts or
        // look at the last entry.
        std::vector<int> victims;
        for (const host::ReceivedMessage& m : server().received(admin, "DeathMsg"))
            if (m.args.size() >= 2) victims.push_back(m.args[1].i);
        return victims;
    }

    ModuleScene scene;
    Player admin, player;
};

// ---- the team menu ----

struct MenuCase {
    const char* name;
    bool admin;
    bool vgui_menus;
    bool alive;
    // Initialised in the order old_style, type, keys, name. An old-style row has type 0 and a menu
    // name, while a VGUI row has a menu type and an empty name.
    MenuShown expected;
};

// The second tuple element is the ReGameDLL minor version, so each row runs against both games.
class TeamMenu : public ::testing::TestWithParam<std::tuple<MenuCase, int>> {};

TEST_P(TeamMenu, AdminsGetTheSpectatorMenuOldStyleOthersTheGamesMenu) {
    const auto& [c, regamedll_minor] = GetParam();
    // Both clients get the same options, but only `scene.admin` is examined. In the non-admin rows
    // that client simply has no flags.
    host::ConnectOptions options{.flags = c.admin ? "d" : "", .vgui_menus = c.vgui_menus};
    Teams scene("uct_enable 1\n", game_version(regamedll_minor), options, options);
    if (!c.alive) {
        // Joining was this round's team change: a new round, then a death.
        scene.server().new_round();
        // The kill has to follow the new round. A dead player who has already used his change is
        // refused the menu, and `team_menu` would then return nullopt.
        scene.server().kill(scene.admin);
        scene.server().run_frames(1);
    }
    const std::optional<MenuShown> menu = scene.team_menu(scene.admin);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->old_style, c.expected.old_style);
    EXPECT_EQ(menu->type, c.expected.type);
    EXPECT_EQ(menu->keys, c.expected.keys);
    EXPECT_EQ(menu->name, c.expected.name);
    // The forced old-style menu is a one-off: the game clears its flag when he answers it.
    if (c.admin) {
        // Slot 10 is the menu's 0 key. It answers the menu without choosing a team, so the admin's
        // state is unchanged for the second request.
        scene.server().client_command(scene.admin, "menuselect 10");
        // With the tool off, the next menu is entirely the game's, so an old-style flag left over
        // from the first one would show up here.
        support::set_cvar(scene.server(), "uct_enable", "0");
        const std::optional<MenuShown> after = scene.team_menu(scene.admin);
        ASSERT_TRUE(after.has_value());
        // For a client with VGUI menus this expects false, so a flag that was still set would fail
        // the check. For a client without them the menu is old-style either way.
        EXPECT_EQ(after->old_style, !c.vgui_menus);
    }
}

// Six rows times two game versions gives twelve tests. The admin rows all expect the same menu,
// whether he is alive or dead and with or without VGUI. The last row shows that the game itself
// offers slot 6 to a dead player.
INSTANTIATE_TEST_SUITE_P(
    Uct, TeamMenu,
    ::testing::Combine(::testing::Values(MenuCase{.name = "LivingAdmin",
                                                  .admin = true,
                                                  .vgui_menus = true,
                                                  .alive = true,
                                                  .expected = {true, 0, kSpectatorKeys, "#IG_Team_Select_Spect"}},
                                         MenuCase{.name = "DeadAdmin",
                                                  .admin = true,
                                                  .vgui_menus = true,
                                                  .alive = false,
                                                  .expected = {true, 0, kSpectatorKeys, "#IG_Team_Select_Spect"}},
                                         MenuCase{.name = "AdminWithoutVgui",
                                                  .admin = true,
                                                  .vgui_menus = false,
                                                  .alive = true,
                                                  .expected = {true, 0, kSpectatorKeys, "#IG_Team_Select_Spect"}},
                                         MenuCase{.name = "LivingPlayer",
                                                  .admin = false,
                                                  .vgui_menus = true,
                                                  .alive = true,
                                                  .expected = {false, VGUI_Menu_Team, kGameKeys, ""}},
                                         MenuCase{.name = "LivingPlayerWithoutVgui",
                                                  .admin = false,
                                                  .vgui_menus = false,
                                                  .alive = true,
                                                  .expected = {true, 0, kGameKeys, "#IG_Team_Select"}},
                                         MenuCase{.name = "DeadPlayerWithoutVgui",
                                                  .admin = false,
                                                  .vgui_menus = false,
                                                  .alive = false,
                                                  .expected = {true, 0, kSpectatorKeys, "#IG_Team_Select_Spect"}}),
                       ::testing::Values(21, 28)),
    [](const auto& row) {
        // Combines both parameters, as in "LivingAdmin_ReGameDll5_21". gtest requires the names
        // within a suite to be unique, so the row name alone would clash between versions.
        return std::string(std::get<0>(row.param).name) + "_ReGameDll5_" + std::to_string(std::get<1>(row.param));
    });

struct LayoutCase {
    const char* name;
    host::ServerOptions options;
    std::size_t offset;  // CCSPlayer::m_bForceShowMenu of the interface the game offers
    std::size_t other;   // the other generation's offset
};

class ForceShowMenuLayout : public ::testing::TestWithParam<LayoutCase> {};

// Checks where the module writes the flag, not just the resulting menu. Each row names the offset
// that must be set and the one that must stay zero, so a write through the wrong interface
// generation fails on both.
TEST_P(ForceShowMenuLayout, IsWrittenAtTheOffsetOfTheBoundInterface) {
    const LayoutCase& c = GetParam();
    Teams scene("uct_enable 1\n", c.options);
    host::Server& server = scene.server();
    struct Seen {
        bool at_offset, at_other;
    };
    std::vector<Seen> seen;
    // Another plug-in's hook below the module's sees what the module handed to the game.
    const int slot = server.regamedll().show_vgui_menu().add_foreign_hook(
        [&](IHookChain<void, CBasePlayer*, int, int, char*>* chain, CBasePlayer* p, int type, int keys, char* name) {
            // Views the player's CCSEntity object as raw bytes, so the check does not depend on
            // the class declarations the module itself uses.
            auto* extension = reinterpret_cast<const std::byte*>(server.game().cs_player(p));
            // Both bytes are read before the call goes on, which captures the state the module
            // handed over and not what the game made of it.
            seen.push_back({extension[c.offset] != std::byte{0}, extension[c.other] != std::byte{0}});
            // Passes the call on unchanged so that the game still shows the menu.
            chain->callNext(p, type, keys, name);
        },
        64);
    // The order matters: the admin's call becomes `seen[0]` and the player's `seen[1]`.
    scene.team_menu(scene.admin);
    scene.team_menu(scene.player);
    // The hook captures `seen` by reference, and `seen` is destroyed before the scene. It is
    // removed ahead of the assertions because a failing ASSERT returns from the test at once.
    server.regamedll().show_vgui_menu().remove_foreign_hook(slot);
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].at_offset);
    EXPECT_FALSE(seen[0].at_other);
    // For a player without access, neither offset may be touched.
    EXPECT_FALSE(seen[1].at_offset);
    EXPECT_FALSE(seen[1].at_other);
}

// Sets version and interface independently, because the version does not settle which interface is
// offered: the rows include a 22 build with V003 and a 28 build with V002.
host::ServerOptions offering(int regamedll_minor, host::EntityInterface entity_interface) {
    host::ServerOptions options = game_version(regamedll_minor);
    options.entity_interface = entity_interface;
    return options;
}

// `offset` and `other` swap places between the two generations. The two rows for version 22 expect
// different offsets, so a module that chose the layout by version number would fail one of them.
INSTANTIATE_TEST_SUITE_P(Uct, ForceShowMenuLayout,
                         ::testing::Values(LayoutCase{"ReGameDll5_21Offers002", game_version(21), 40, 20520},
                                           LayoutCase{"ReGameDll5_22ReleaseOffers002", game_version(22), 40, 20520},
                                           LayoutCase{"ReGameDll5_22LaterBuildOffers003",
                                                      offering(22, host::EntityInterface::V003), 20520, 40},
                                           LayoutCase{"ReGameDll5_28Offers003", game_version(28), 20520, 40},
                                           LayoutCase{"LaterGameStillOffering002",
                                                      offering(28, host::EntityInterface::V002), 40, 20520}),
                         [](const auto& row) { return std::string(row.param.name); });

// The module's ShowVGUIMenu handler sees every menu, so this confirms that it changes nothing but
// the team menu, even for an admin while the tool is on.
TEST(Uct, OtherMenusPassUnchanged) {
    for (const bool vgui_menus : {true, false}) {
        Teams scene("uct_enable 1\n", {}, {.flags = "d", .vgui_menus = vgui_menus});
        host::Server& server = scene.server();
        // After a team choice the game shows the appearance menu of that team.
        ASSERT_EQ(server.choose_team(scene.admin, MENU_SLOT_TEAM_TERRORIST), 1);
        const std::vector<MenuShown> menus = server.menus(scene.admin);
        ASSERT_FALSE(menus.empty());
        // The style must follow the client's own setting. With VGUI the menu is not old-style, has
        // type VGUI_Menu_Class_T and no name. Without it, the menu is old-style with type 0 and
        // the name "#Terrorist_Select".
        EXPECT_EQ(menus.back().old_style, !vgui_menus);
        EXPECT_EQ(menus.back().keys, host::cs::kAppearanceKeys);
        EXPECT_EQ(menus.back().type, vgui_menus ? VGUI_Menu_Class_T : 0);
        EXPECT_EQ(menus.back().name, vgui_menus ? "" : "#Terrorist_Select");
    }
}

// ---- the team menu's choice ----

struct ChoiceCase {
    const char* name;
    bool admin;
    bool alive;
    int slot;
    Team team_after;
    // What HandleMenu_ChooseTeam returns: 1 when the choice was accepted, 0 when it was refused.
    int result;
    bool game_asked;  // the choice went on to the hooks below the module's and the game
    // Whether the choice itself kills the chooser. A dead chooser's earlier death does not count.
    bool killed;
};

class TeamChoice : public ::testing::TestWithParam<std::tuple<ChoiceCase, int>> {};

// Watches both game functions from hooks placed below the module's. A choice the module settles
// itself never reaches the first hook, and one it leaves alone reaches it exactly once.
TEST_P(TeamChoice, LivingAdminsJoinTheSpectatorsEverythingElseIsTheGames) {
    const auto& [c, regamedll_minor] = GetParam();
    Teams scene("uct_enable 1\n", game_version(regamedll_minor));
    host::Server& server = scene.server();
    const Player chooser = c.admin ? scene.admin : scene.player;
    // Done before the deaths are counted and before the hooks are added, so this setup kill
    // appears in neither record.
    if (!c.alive) server.kill(chooser);
    const std::size_t deaths_before = scene.deaths().size();
    int game_asked = 0;
    const int slot = server.regamedll().handle_menu_choose_team().add_foreign_hook(
        [&](IHookChain<BOOL, CBasePlayer*, int>* chain, CBasePlayer* p, int s) {
            // Runs at level 64, below the module's 128, so it is reached only if the module's
            // handler passed the choice on.
            ++game_asked;
            return chain->callNext(p, s);
        },
        64);
    std::vector<int> gibs;
    // Records the gib argument of each death during the choice, which DeathMsg does not carry.
    const int killed_slot = server.regamedll().player_killed().add_foreign_hook(
        [&](IHookChainClass<void, CBasePlayer, entvars_t*, int>* chain, CBasePlayer* p, entvars_t* attacker, int gib) {
            gibs.push_back(gib);
            chain->callNext(p, attacker, gib);
        },
        64);
    EXPECT_EQ(server.choose_team(chooser, c.slot), c.result);
    // Both hooks refer to locals of this test, so they are removed as soon as the choice is made
    // and before any ASSERT can return early.
    server.regamedll().handle_menu_choose_team().remove_foreign_hook(slot);
    server.regamedll().player_killed().remove_foreign_hook(killed_slot);
    EXPECT_EQ(server.team(chooser), c.team_after);
    EXPECT_EQ(game_asked, c.game_asked ? 1 : 0);
    const std::vector<int> deaths = scene.deaths();
    if (c.killed) {
        ASSERT_EQ(deaths.size(), deaths_before + 1);
        EXPECT_EQ(deaths.back(), chooser.index);
        // Comparing the whole vector checks two things at once: there was exactly one death, and
        // it was GIB_NEVER.
        EXPECT_EQ(gibs, std::vector<int>{GIB_NEVER});
        EXPECT_FALSE(server.alive(chooser));
    } else {
        EXPECT_EQ(deaths.size(), deaths_before);
    }
}

// Seven rows times two versions. Only the living admin's spectator choice is kept from the game.
// The dead admin gets the same result but through the game, and the living player's identical
// choice is refused. The auto-team row expects T for an admin who starts on CT, so it counts as a
// real change with a death.
INSTANTIATE_TEST_SUITE_P(Uct, TeamChoice,
                         ::testing::Combine(::testing::Values(ChoiceCase{.name = "LivingAdminSpectates",
                                                                         .admin = true,
                                                                         .alive = true,
                                                                         .slot = MENU_SLOT_TEAM_SPECT,
                                                                         .team_after = Team::Spectator,
                                                                         .result = 1,
                                                                         .game_asked = false,
                                                                         .killed = true},
                                                              ChoiceCase{.name = "DeadAdminSpectatesThroughTheGame",
                                                                         .admin = true,
                                                                         .alive = false,
                                                                         .slot = MENU_SLOT_TEAM_SPECT,
                                                                         .team_after = Team::Spectator,
                                                                         .result = 1,
                                                                         .game_asked = true,
                                                                         .killed = false},
                                                              ChoiceCase{.name = "LivingAdminChangesTeamThroughTheGame",
                                                                         .admin = true,
                                                                         .alive = true,
                                                                         .slot = MENU_SLOT_TEAM_TERRORIST,
                                                                         .team_after = Team::T,
                                                                         .result = 1,
                                                                         .game_asked = true,
                                                                         .killed = true},
                                                              ChoiceCase{.name = "LivingAdminAutoTeamThroughTheGame",
                                                                         .admin = true,
                                                                         .alive = true,
                                                                         .slot = MENU_SLOT_TEAM_RANDOM,
                                                                         .team_after = Team::T,
                                                                         .result = 1,
                                                                         .game_asked = true,
                                                                         .killed = true},
                                                              ChoiceCase{.name = "LivingAdminOtherSlotThroughTheGame",
                                                                         .admin = true,
                                                                         .alive = true,
                                                                         .slot = MENU_SLOT_TEAM_VIP,
                                                                         .team_after = Team::CT,
                                                                         .result = 0,
                                                                         .game_asked = true,
                                                                         .killed = false},
                                                              ChoiceCase{.name = "LivingPlayerIsRefusedTheSpectators",
                                                                         .admin = false,
                                                                         .alive = true,
                                                                         .slot = MENU_SLOT_TEAM_SPECT,
                                                                         .team_after = Team::T,
                                                                         .result = 0,
                                                                         .game_asked = true,
                                                                         .killed = false},
                                                              ChoiceCase{.name = "DeadPlayerSpectates",
                                                                         .admin = false,
                                                                         .alive = false,
                                                                         .slot = MENU_SLOT_TEAM_SPECT,
                                                                         .team_after = Team::Spectator,
                                                                         .result = 1,
                                                                         .game_asked = true,
                                                                         .killed = false}),
                                            ::testing::Values(21, 28)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_ReGameDll5_" +
                                    std::to_string(std::get<1>(row.param));
                         });

TEST(Uct, LivingAdminLeavesForTheSpectatorsFromTheMenu) {
    Teams scene;
    ASSERT_EQ(scene.team_menu(scene.admin)->name, "#IG_Team_Select_Spect");
    // Answers through the client's command, so the shown menu and its answer are tested together.
    // TeamChoice calls the choice function directly.
    scene.server().client_command(scene.admin, "menuselect 6");
    EXPECT_EQ(scene.server().team(scene.admin), Team::Spectator);
    EXPECT_FALSE(scene.server().alive(scene.admin));
    // Exactly one death, his own: the move to the spectators kills him once.
    EXPECT_EQ(scene.deaths(), std::vector<int>{scene.admin.index});
    // A non-admin is told no by the game and stays.
    scene.server().client_command(scene.player, "chooseteam");
    scene.server().client_command(scene.player, "menuselect 6");
    EXPECT_EQ(scene.server().team(scene.player), Team::T);
    EXPECT_EQ(scene.centre_texts(scene.player), std::vector<std::string>{"#Cannot_Be_Spectator"});
}

TEST(Uct, WithoutGameRulesTheLivingAdminsChoiceGoesToTheGame) {
    Teams scene;
    // Makes the game's rules installation return null. It takes effect at the map change on the
    // next line, when the rules are installed again.
    scene.server().regamedll().install_game_rules().set_original([] { return static_cast<CGameRules*>(nullptr); });
    scene.server().change_map("de_aztec");
    ASSERT_EQ(scene.server().game().rules(), nullptr);
    // He has to be alive in a team again after the map change, since a living admin's spectator
    // choice is the one the module would otherwise settle itself.
    scene.server().join_team(scene.admin, Team::CT);
    // With game rules present the same choice returns 1. Here it must reach the game, which
    // refuses a living player, so the admin stays alive on CT and gets the game's own message.
    EXPECT_EQ(scene.server().choose_team(scene.admin, MENU_SLOT_TEAM_SPECT), 0);
    EXPECT_EQ(scene.server().team(scene.admin), Team::CT);
    EXPECT_TRUE(scene.server().alive(scene.admin));
    EXPECT_EQ(scene.centre_texts(scene.admin), std::vector<std::string>{"#Cannot_Be_Spectator"});
}

// ---- team changes within a round ----

class TeamChanges : public ::testing::TestWithParam<int> {};

TEST_P(TeamChanges, AdminsChangeTwiceInARoundOthersOnce) {
    Teams scene("uct_enable 1\n", game_version(GetParam()));
    host::Server& server = scene.server();
    // The team menu's choice, then the appearance the game asks for after a team.
    auto change = [&](Player who, int slot) {
        // A complete change takes three commands: open the team menu, pick the team, then answer
        // the appearance menu that follows.
        server.client_command(who, "chooseteam");
        server.client_command(who, "menuselect " + std::to_string(slot));
        server.client_command(who, "menuselect 5");
    };
    // The two move in opposite directions, admin from CT to T and player from T to CT. At the end
    // both are on CT, the admin because his second change worked and the player because his was
    // refused.
    change(scene.admin, 1);
    change(scene.player, 2);
    ASSERT_EQ(server.team(scene.admin), Team::T);
    ASSERT_EQ(server.team(scene.player), Team::CT);
    server.run_frames(1);
    // The game's record of a change is cleared for the admin and left alone for the player. That
    // difference is what the second round of changes depends on.
    EXPECT_FALSE(server.team_changed(scene.admin));
    EXPECT_TRUE(server.team_changed(scene.player));
    change(scene.admin, 2);
    change(scene.player, 1);
    EXPECT_EQ(server.team(scene.admin), Team::CT);
    EXPECT_EQ(server.team(scene.player), Team::CT);
    // A single message, so only the second attempt was refused.
    EXPECT_EQ(scene.centre_texts(scene.player), std::vector<std::string>{"#Only_1_Team_Change"});
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
    // A new round lets everyone change again.
    server.new_round();
    change(scene.player, 1);
    EXPECT_EQ(server.team(scene.player), Team::T);
}

// Both changes within one frame, with no think between them: the game's record of the first is
// gone by the time the second asks.
TEST_P(TeamChanges, AdminsChangeAgainWithinTheSameFrame) {
    Teams scene("uct_enable 1\n", game_version(GetParam()));
    host::Server& server = scene.server();
    for (const int slot : {1, 2}) {
        server.client_command(scene.admin, "chooseteam");
        server.client_command(scene.admin, "menuselect " + std::to_string(slot));
        server.client_command(scene.admin, "menuselect 5");
    }
    // Had the second change been refused, he would have been left on T.
    EXPECT_EQ(server.team(scene.admin), Team::CT);
    EXPECT_FALSE(server.team_changed(scene.admin));
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
}

// This also covers the TEST_P defined below it, because gtest expands the whole suite at start-up,
// whatever the order in the source.
INSTANTIATE_TEST_SUITE_P(Uct, TeamChanges, ::testing::Values(21, 28),
                         [](const auto& row) { return "ReGameDll5_" + std::to_string(row.param); });

// Within one frame (no think between): the admin changes team, which kills him, and asks for the
// team menu again; a flag another plug-in set (or set before he was an admin) is no refusal either.
TEST_P(TeamChanges, AdminDeadAfterAChangeGetsTheMenuInTheSameFrame) {
    Teams scene("uct_enable 1\n", game_version(GetParam()));
    host::Server& server = scene.server();
    server.client_command(scene.admin, "chooseteam");
    server.client_command(scene.admin, "menuselect 1");
    server.client_command(scene.admin, "menuselect 5");
    ASSERT_EQ(server.team(scene.admin), Team::T);
    // The change killed him, and this is the case that matters: a dead player with his change
    // recorded is refused the menu, as the end of this test shows for the player.
    ASSERT_FALSE(server.alive(scene.admin));
    EXPECT_FALSE(server.team_changed(scene.admin));
    const std::optional<MenuShown> menu = scene.team_menu(scene.admin);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->name, "#IG_Team_Select_Spect");
    server.client_command(scene.admin, "menuselect 2");
    server.client_command(scene.admin, "menuselect 5");
    EXPECT_EQ(server.team(scene.admin), Team::CT);
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
    for (const char* asked : {"chooseteam", "jointeam"}) {
        // Writes the game's flag directly, standing in for another plug-in. It is set again on
        // each pass because handling the previous request may have cleared it.
        sdk::field<CBasePlayer::m_bTeamChanged>(server.player_object(scene.admin)) = true;
        // The two passes test the two entry points, asking for the menu and making a choice
        // without it. The first leaves him on CT, so the choice of T in the second is a real
        // change.
        if (std::string(asked) == "chooseteam") {
            EXPECT_TRUE(scene.team_menu(scene.admin).has_value());
        } else {
            EXPECT_EQ(server.choose_team(scene.admin, MENU_SLOT_TEAM_TERRORIST), 1);
            EXPECT_EQ(server.team(scene.admin), Team::T);
        }
    }
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
    // The player's flag is the game's.
    server.client_command(scene.player, "chooseteam");
    server.client_command(scene.player, "menuselect 2");
    server.client_command(scene.player, "menuselect 5");
    EXPECT_TRUE(server.team_changed(scene.player));
    // nullopt means no menu was shown: the same request the admin made above is refused for a
    // player without access.
    EXPECT_FALSE(scene.team_menu(scene.player).has_value());
    EXPECT_EQ(scene.centre_texts(scene.player), std::vector<std::string>{"#Only_1_Team_Change"});
}

TEST(Uct, WhileOffEveryoneHasOneChangeARound) {
    Teams scene("uct_enable 0\n");
    host::Server& server = scene.server();
    // The first pass moves the admin from CT to T. The second is refused, so he ends on T, where
    // with the tool on he would be back on CT.
    for (const int slot : {1, 2}) {
        server.client_command(scene.admin, "chooseteam");
        server.client_command(scene.admin, "menuselect " + std::to_string(slot));
        server.client_command(scene.admin, "menuselect 5");
        server.run_frames(1);
    }
    EXPECT_EQ(server.team(scene.admin), Team::T);
    EXPECT_TRUE(server.team_changed(scene.admin));
}

// ---- access ----

// The rule itself is the shared access-rule table's, which runs through uct too; here: the cached
// mask is that of the trimmed text.
struct AccessCase {
    const char* name;
    const char* access;  // uct_access set while the tool is off; null: never changed
    // The text the variable must hold afterwards. The module writes the trimmed form back, so " ab
    // " reads as "ab".
    const char* stored;
    host::ConnectOptions chooser;
    bool admitted;
};

class TeamChangeAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(TeamChangeAccess, MaskIsKeptFromTheAccessVariablesChanges) {
    const AccessCase& c = GetParam();
    // The tool starts off, so the access text changes before any handler is installed. The mask
    // must still be right once the tool is switched on.
    Teams scene("", {}, c.chooser);
    if (c.access != nullptr) support::set_cvar(scene.server(), "uct_access", c.access);
    EXPECT_EQ(support::cvar_text(scene.server(), "uct_access"), c.stored);
    support::set_cvar(scene.server(), "uct_enable", "1");
    // The living chooser's spectator choice is taken by the module only when he is admitted.
    EXPECT_EQ(scene.server().choose_team(scene.admin, MENU_SLOT_TEAM_SPECT), c.admitted ? 1 : 0);
    // A chooser who is not admitted is refused by the game and stays on CT, where the scene put
    // him.
    EXPECT_EQ(scene.server().team(scene.admin), c.admitted ? Team::Spectator : Team::CT);
}

// All three rows store "ab" and differ only in the chooser's flags. Both letters are required, so
// "a" alone is refused, and "d" is refused because the new text replaces the default instead of
// adding to it.
INSTANTIATE_TEST_SUITE_P(Uct, TeamChangeAccess,
                         ::testing::Values(AccessCase{.name = "TrimmedLettersBothHeld",
                                                      .access = " ab ",
                                                      .stored = "ab",
                                                      .chooser = {.flags = "ab"},
                                                      .admitted = true},
                                           AccessCase{.name = "TrimmedLettersOneHeld",
                                                      .access = " ab ",
                                                      .stored = "ab",
                                                      .chooser = {.flags = "a"},
                                                      .admitted = false},
                                           AccessCase{.name = "TrimmedLettersReplaceTheDefault",
                                                      .access = " ab ",
                                                      .stored = "ab",
                                                      .chooser = {.flags = "d"},
                                                      .admitted = false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Uct, MaskFollowsChangesWhileTheToolIsOn) {
    Teams scene;
    // The admin holds only "d", so requiring "z" must shut him out at once, without switching the
    // tool off and on.
    support::set_cvar(scene.server(), "uct_access", "z");
    EXPECT_FALSE(support::offered_spectator_menu(scene.server(), scene.admin));
    // Surrounding tabs and newlines are trimmed like spaces. The stored text keeps its capital
    // letter, yet "D" admits the holder of flag "d".
    support::set_cvar(scene.server(), "uct_access", "\tD\n");
    EXPECT_EQ(support::cvar_text(scene.server(), "uct_access"), "D");
    EXPECT_TRUE(support::offered_spectator_menu(scene.server(), scene.admin));
    EXPECT_FALSE(support::offered_spectator_menu(scene.server(), scene.player));
}

// ---- the switch ----

// Its spellings are the shared switch table's.

const char* const kUctHooks[] = {"ShowVGUIMenu", "HandleMenu_ChooseTeam"};

TEST(Uct, SwitchingOnTwiceInstallsTheHandlersOnceAndOffWhenOffDoesNothing) {
    Teams scene("");
    // The hooks present while the tool is off are the baseline. Both the redundant switch-off and
    // the final one must leave exactly this list.
    const std::vector<std::string> off = support::all_module_hooks(scene.server());
    support::set_cvar(scene.server(), "uct_enable", "0");
    EXPECT_EQ(support::all_module_hooks(scene.server()), off);
    support::set_cvar(scene.server(), "uct_enable", "1");
    const std::vector<host::HookEntryInfo> first = scene.server().module_hooks("ShowVGUIMenu");
    // A different text with the same meaning, so the variable changes while the tool is already
    // on. A second installation would give levels {128, 128} where {128} is expected.
    support::set_cvar(scene.server(), "uct_enable", " 1 ");
    for (const char* hook : kUctHooks)
        EXPECT_EQ(support::module_levels(scene.server(), hook), std::vector<int>{128}) << hook;
    // Nothing of it runs per frame: no think.
    EXPECT_FALSE(support::module_hooked(scene.server(), "CBasePlayer_PostThink"));
    EXPECT_FALSE(support::has_entry(scene.server(), host::TableKind::GameDllPost, "pfnPlayerPostThink"));
    // The same function as after the first switch-on, so the handler was kept and not replaced by
    // another.
    EXPECT_EQ(scene.server().module_hooks("ShowVGUIMenu")[0].function, first[0].function);
    EXPECT_TRUE(support::offered_spectator_menu(scene.server(), scene.admin));
    support::set_cvar(scene.server(), "uct_enable", "0");
    EXPECT_EQ(support::all_module_hooks(scene.server()), off);
}

// ---- unloading ----

class UnloadWithBothTools : public ::testing::TestWithParam<int> {};

TEST_P(UnloadWithBothTools, LeavesNothingOfTheModuleRegistered) {
    // Turns on both tools, so the unload has the handlers of each to take down.
    Teams scene("afl_enable 1\nuct_enable 1\nmp_forcecamera 1\n", game_version(GetParam()));
    host::Server& server = scene.server();
    // This check and the one for roaming prove that both tools were working beforehand. Otherwise
    // an empty report could just mean that nothing had been installed.
    ASSERT_TRUE(support::offered_spectator_menu(server, scene.admin));
    server.kill(scene.player);
    ASSERT_TRUE(support::roams_freely(server, scene.admin));
    server.run_frames(2);
    const host::UnloadReport report = server.unload_module();
    EXPECT_EQ(report.meta_detach, 1);
    // gtest evaluates the streamed part only when the check fails, so `front()` is never called on
    // an empty list.
    EXPECT_TRUE(report.leftover_hooks.empty()) << report.leftover_hooks.front();
    EXPECT_TRUE(report.leftover_table_entries.empty()) << report.leftover_table_entries.front();
    // AMX Mod X keeps its own list of authorisation callbacks, so it is checked separately. An
    // entry left there would point into code that is no longer loaded.
    for (AUTHORIZEFUNC callback : server.amxx().auth_functions()) {
        EXPECT_FALSE(support::is_module_auth_function(server, callback));
    }
    // The game goes on with its own rules.
    server.run_frames(2);
    // The living admin is back to the plain mask without slot 6, and the choice below is refused
    // with 0, just as for a player without access.
    EXPECT_EQ(scene.team_menu(scene.admin)->keys, kGameKeys);
    EXPECT_EQ(server.choose_team(scene.admin, MENU_SLOT_TEAM_SPECT), 0);
    server.kill(scene.admin);
    EXPECT_FALSE(support::roams_freely(server, scene.admin));
}

INSTANTIATE_TEST_SUITE_P(Uct, UnloadWithBothTools, ::testing::Values(21, 28),
                         [](const auto& row) { return "ReGameDll5_" + std::to_string(row.param); });

}  // namespace
