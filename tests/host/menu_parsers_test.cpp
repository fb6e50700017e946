// AMX Mod X's menu parsers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;
using host::Team;

// of a registered title found in the text (0 for none), minus the VGUI menu's type; a key of
// those is the core's only for a plug-in's menu.
struct MenuParseCase {
    const char* name;
    // Puts the menu on the player's screen; runs after he has joined and after "Vote" is
    // registered.
    std::function<void(Server&, Player)> show;
    // keys is a bit mask with bit 0 for key 1, so 3 allows keys 1 and 2. newmenu is -1 for none,
    // because 0 is already a valid new-style menu.
    int menu, keys, newmenu;
    bool key_taken;
};

class HostAmxxMenus : public ::testing::TestWithParam<MenuParseCase> {};

TEST_P(HostAmxxMenus, FollowWhatIsSent) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::CT);
    // The first title registered gets id 1, which the "Vote" case expects back as its menu.
    server.amxx().register_menu_id("Vote");
    GetParam().show(server, ann);
    const host::AmxxPlayer& p = *server.amxx().player(ann.index);
    EXPECT_EQ(p.menu, GetParam().menu);
    EXPECT_EQ(p.keys, GetParam().keys);
    EXPECT_EQ(p.newmenu, GetParam().newmenu);
    // Growth is compared instead of a total, so choices recorded earlier can't pass for this one.
    const std::size_t before = server.amxx().menu_choices().size();
    // Key 1 is in the mask of every case, so whether it is taken depends on whose menu is open and
    // not on a key that was never offered.
    server.client_command(ann, "menuselect 1");
    EXPECT_EQ(server.amxx().menu_choices().size() > before, GetParam().key_taken);
}

// Sends a ShowMenu message through the game's own engine table, the way the game would, so that
// the parser sees it. The writes must keep the order of the message's fields: keys, display time
// (-1 keeps it open), a flag for further parts (0, this is the whole text) and the text.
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
                                        // The later ShowMenu must wipe the new-style menu: newmenu
                                        // goes from 0 back to -1, and since "Other" is not
                                        // registered, menu is 0 and key 1 is no longer the core's.
                                        s.amxx().show_new_menu(p.index, 0, 1, "plug-in menu");
                                        send_show_menu(s, p, 1, "Other");
                                    },
                                    0, 1, -1, false},
                      MenuParseCase{"APluginsNewStyleMenu",
                                    [](Server& s, Player p) { s.amxx().show_new_menu(p.index, 0, 1, "m"); }, 1, 1, 0,
                                    true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
