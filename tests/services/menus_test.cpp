// The key menus through the loaded module, as the admin ESP's menu uses them: the pieces a menu
// goes out in, the answers that reach the tool and those that do not, every way the menu counts
// as closed (another menu, an AMX Mod X menu), when it may not be shown, and closing it for one
// player.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "esp_menu_scene.h"
#include "sdk/regamedll/game_constants.h"

namespace {

using host::Player;
using host::Team;
using support::EspMenuScene;
using support::kEspMenuKeys;

// One-letter texts, so that the title alone sets the menu's length.
std::string language_file(const std::string& title) {
    return "[en]\nMENU_TITLE = " + title +
           "\nTURN_OFF = n\nOPPONENTS = o\nTEAMMATES = t\nOPP_TEAM = b\nMARKER = m\nLINES = l\nBOXES = x\n"
           "ON = +\nOFF = -\nEXIT = e\nNOT_READY = wait\n";
}

// The menu's text in the file above: its mode's letter and whether it shows wall markers.
std::string menu_text(const std::string& title, const std::string& mode = "o", bool marker = true) {
    return title + "\n\n1. " + mode + "\n2. m " + (marker ? "+" : "-") + "\n3. l +\n4. x -\n\n0. e\n";
}

// A title of letters that makes the whole menu this long.
std::string title_for(std::size_t length) {
    const std::size_t rest = menu_text("").size();
    std::string title;
    for (std::size_t i = 0; i + rest < length; ++i)
        title += static_cast<char>('a' + i % 26);
    return title;
}

const std::string kTitle = "Menu";

struct MenuScene : EspMenuScene {
    explicit MenuScene(const std::string& title = kTitle, support::EspMenuSceneOptions options = {})
        : EspMenuScene(with_language_file(std::move(options), title)) {}

    static support::EspMenuSceneOptions with_language_file(support::EspMenuSceneOptions options,
                                                           const std::string& title) {
        options.language_file = language_file(title);
        return options;
    }

    // The reload key: whether the ESP took its menu for open (and closed it), took it for closed
    // (and opened it) or sent nothing.
    std::string reload_answer(Player who) {
        const std::size_t before = menus(who).size();
        press_reload(who);
        const std::vector<host::Server::MenuText> after = menus(who);
        if (after.size() == before) return "nothing";
        return after.back().keys == 0 ? "closes" : "opens";
    }

    // A new round lets the player change his team again (the game allows a dead player one
    // change a round); he stays dead.
    void new_round_dead(Player who) {
        server.new_round();
        if (server.alive(who)) server.kill(who);
    }

    // The menu opened with the reload key.
    void open(Player who) {
        ASSERT_EQ(reload_answer(who), "opens");
        ASSERT_EQ(menus(who).back().keys, kEspMenuKeys);
    }
};

struct PieceCase {
    std::size_t length;
    std::vector<int> more_flags;
};

void PrintTo(const PieceCase& c, std::ostream* out) {
    *out << c.length << " bytes";
}

class MenuPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(MenuPieces, GoOutIn172BytePiecesTheClientJoins) {
    const std::string title = title_for(GetParam().length);
    ASSERT_EQ(menu_text(title).size(), GetParam().length);
    MenuScene scene(title);
    const std::size_t before = scene.server.received(scene.admin, "ShowMenu").size();
    scene.press_reload(scene.admin);
    const std::vector<host::ReceivedMessage> all = scene.server.received(scene.admin, "ShowMenu");
    std::vector<int> flags;
    for (std::size_t i = before; i < all.size(); ++i) {
        flags.push_back(all[i].args[2].i);
        EXPECT_LE(all[i].args[3].s.size(), 172u);
        EXPECT_EQ(all[i].args[0].i, kEspMenuKeys);
    }
    EXPECT_EQ(flags, GetParam().more_flags);
    const std::vector<host::Server::MenuText> seen = scene.menus(scene.admin);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().text, menu_text(title));
    EXPECT_EQ(scene.reload_answer(scene.admin), "closes");
}

const PieceCase kPieces[] = {
    {400, {1, 1, 0}},
    {172, {0}},
    {173, {1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Lengths, MenuPieces, testing::ValuesIn(kPieces));

TEST(Menus, ALongTextIsCutAtItsLimit) {
    const std::string title(495, 'x');
    MenuScene scene(title);
    scene.press_reload(scene.admin);
    ASSERT_EQ(scene.menus(scene.admin).size(), 1u);
    EXPECT_EQ(scene.menus(scene.admin).back().text, menu_text(title).substr(0, 507));
}

// What an answer does: the tool's item (key 1 shows the next mode, key 2 switches the wall
// markers; key 0, item 0, is the exit) or nothing, and whether the menu counts as open afterwards.
struct SelectCase {
    const char* name;
    std::string command;
    std::string shown;  // the menu the tool showed again; empty: none
    bool stays_open;
};

void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(MenuSelect, ReachesTheOwnerOnlyForAnOpenKey) {
    MenuScene scene;
    scene.open(scene.admin);
    const std::size_t before = scene.menus(scene.admin).size();
    scene.server.client_command(scene.admin, GetParam().command);
    const std::vector<host::Server::MenuText> after = scene.menus(scene.admin);
    if (GetParam().shown.empty()) {
        EXPECT_EQ(after.size(), before);
    } else {
        ASSERT_EQ(after.size(), before + 1);
        EXPECT_EQ(after.back().text, GetParam().shown);
    }
    EXPECT_EQ(scene.reload_answer(scene.admin), GetParam().stays_open ? "closes" : "opens");
}

const SelectCase kSelects[] = {
    {"key 1", "menuselect 1", menu_text(kTitle, "t"), true},
    {"key 2", "menuselect 2", menu_text(kTitle, "o", false), true},
    {"key 10 is item 0", "menuselect 10", "", false},
    {"a key outside the mask", "menuselect 5", "", true},
    {"a negative number is key 1", "menuselect -3", menu_text(kTitle, "t"), true},
    {"a number above 10 is key 10", "menuselect 12", "", false},
    {"not a number", "menuselect abc", "", true},
    {"zero", "menuselect 0", "", true},
    {"no argument", "menuselect", "", true},
    {"only blanks", "menuselect \"   \"", "", true},
    {"in capitals", "MENUSELECT 1", "", true},
};

INSTANTIATE_TEST_SUITE_P(Commands, MenuSelect, testing::ValuesIn(kSelects));

TEST(Menus, TheOwnerMayShowItsMenuAgainFromTheAnswer) {
    MenuScene scene;
    scene.open(scene.admin);
    scene.server.client_command(scene.admin, "menuselect 2");
    scene.server.client_command(scene.admin, "menuselect 2");
    const std::vector<host::Server::MenuText> menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[1].text, menu_text(kTitle, "o", false));
    EXPECT_EQ(menus[2].text, menu_text(kTitle, "o", true));
    EXPECT_EQ(menus[2].keys, kEspMenuKeys);
}

// What else closes it: another menu on the screen, an AMX Mod X menu.
struct CoverCase {
    const char* name;
    std::function<void(MenuScene&, Player)> cover;
    bool closed;
};

void PrintTo(const CoverCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuCovered : public testing::TestWithParam<CoverCase> {};

TEST_P(MenuCovered, CountsAsClosed) {
    MenuScene scene;
    scene.new_round_dead(scene.admin);
    scene.open(scene.admin);
    GetParam().cover(scene, scene.admin);
    scene.server.run_frames(1);
    // Counted closed, the reload key opens it again; counted open, it closes it.
    EXPECT_EQ(scene.reload_answer(scene.admin), GetParam().closed ? "opens" : "closes");
}

const CoverCase kCovers[] = {
    {"the game's team menu (VGUI)", [](MenuScene& s, Player p) { s.server.client_command(p, "chooseteam"); }, true},
    {"the game's team menu (text)",
     [](MenuScene& s, Player p) {
         s.server.disconnect(p);
         const Player q = s.server.connect("admin", {.flags = "d", .vgui_menus = false});
         ASSERT_EQ(q, p);
         s.server.join_team(q, Team::CT);
         s.new_round_dead(q);
         s.open(q);
         s.server.client_command(q, "chooseteam");
     },
     true},
    {"an AMX Mod X plug-in's menu",
     [](MenuScene& s, Player p) { s.server.amxx().show_menu(p.index, 3, 1, "plug-in menu"); }, true},
    {"an AMX Mod X plug-in's new-style menu",
     [](MenuScene& s, Player p) { s.server.amxx().show_new_menu(p.index, 0, 1, "plug-in menu"); }, true},
    {"an AMX Mod X plug-in's new-style menu 0 set without a ShowMenu",
     [](MenuScene& s, Player p) { s.server.amxx().player(p.index)->newmenu = 0; }, true},
    {"a menu closed in AMX Mod X with another negative id",
     [](MenuScene& s, Player p) { s.server.amxx().player(p.index)->newmenu = -5; }, false},
    {"a frame without anything else", [](MenuScene&, Player) {}, false},
    {"a message to everybody",
     [](MenuScene& s, Player) {
         s.server.in_server([&] {
             enginefuncs_t& e = s.server.game().eng();
             e.pfnMessageBegin(MSG_ALL, s.server.game().msg_show_menu, nullptr, nullptr);
             e.pfnWriteShort(1);
             e.pfnWriteChar(-1);
             e.pfnWriteByte(0);
             e.pfnWriteString("all");
             e.pfnMessageEnd();
         });
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Covers, MenuCovered, testing::ValuesIn(kCovers));

// Where the ESP asks for no flag, everybody has its menu.
const std::string kEverybody = "whdh_access \"\"\n";

// Bots and HLTV proxies read no menu: one shown to a bot or proxy (the ESP asking for no flag)
// closes at his next think, so that his next reload key opens it again. What goes to a bot, who
// has no network channel, is seen in AMX Mod X's record of the keys last sent to him.
struct ReaderCase {
    const char* name;
    host::ConnectOptions options;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuReaders : public testing::TestWithParam<ReaderCase> {};

TEST_P(MenuReaders, CloseAtTheirNextThink) {
    MenuScene scene(kTitle, {.config = kEverybody});
    const Player who = scene.server.connect("reader", GetParam().options);
    scene.server.join_team(who, Team::CT);
    scene.server.kill(who);
    scene.server.run_frames(1);
    std::vector<int> keys;
    for (int press = 0; press < 2; ++press) {
        scene.press_reload(who);
        keys.push_back(scene.server.amxx().player(who.index)->keys);
    }
    EXPECT_EQ(keys, (std::vector<int>{kEspMenuKeys, kEspMenuKeys}));
}

INSTANTIATE_TEST_SUITE_P(Readers, MenuReaders,
                         testing::Values(ReaderCase{"a bot", {.bot = true}},
                                         ReaderCase{"an HLTV proxy", {.hltv = true}}));

// The joining player's own team and appearance menus win; a joined player's team menu does not.
struct JoiningCase {
    const char* name;
    const char* answer;  // what he answers the team menu with; null: nothing yet
    int menu;
};

void PrintTo(const JoiningCase& c, std::ostream* out) {
    *out << c.name;
}

class JoiningMenus : public testing::TestWithParam<JoiningCase> {};

TEST_P(JoiningMenus, AreNotReplaced) {
    MenuScene scene;
    const Player ann = scene.server.connect("ann", {.flags = "d"});
    scene.server.run_frames(3);
    if (GetParam().answer != nullptr) scene.server.client_command(ann, GetParam().answer);
    ASSERT_EQ(scene.server.open_menu(ann), GetParam().menu);
    ASSERT_FALSE(scene.server.alive(ann));
    const std::size_t before = scene.server.received(ann, "ShowMenu").size();
    scene.press_reload(ann);
    EXPECT_EQ(scene.server.received(ann, "ShowMenu").size(), before);
    EXPECT_EQ(scene.server.open_menu(ann), GetParam().menu);

    scene.server.join_team(ann, Team::CT);
    scene.new_round_dead(ann);
    scene.server.client_command(ann, "chooseteam");
    ASSERT_EQ(scene.server.open_menu(ann), Menu_IGChooseTeam);
    EXPECT_EQ(scene.reload_answer(ann), "opens");
    EXPECT_EQ(scene.server.open_menu(ann), Menu_OFF);
}

INSTANTIATE_TEST_SUITE_P(Joining, JoiningMenus,
                         testing::Values(JoiningCase{"the team menu", nullptr, Menu_ChooseTeam},
                                         JoiningCase{"the appearance menu", "menuselect 2", Menu_ChooseAppearance}));

// Without Metamod's engine table the menu cannot go out, and the game's menu stays as it was.
TEST(Menus, AMenuThatCannotGoOutLeavesTheGamesMenu) {
    MenuScene scene;
    scene.new_round_dead(scene.admin);
    scene.server.client_command(scene.admin, "chooseteam");
    ASSERT_EQ(scene.server.open_menu(scene.admin), Menu_IGChooseTeam);
    mutil_funcs_t* mutil = scene.server.metamod().mutil();
    const auto hook_tables = mutil->pfnGetHookTables;
    mutil->pfnGetHookTables = [](plid_t, enginefuncs_t** engine, DLL_FUNCTIONS**, NEW_DLL_FUNCTIONS**) {
        if (engine) *engine = nullptr;
    };
    EXPECT_EQ(scene.reload_answer(scene.admin), "nothing");
    EXPECT_EQ(scene.server.open_menu(scene.admin), Menu_IGChooseTeam);
    mutil->pfnGetHookTables = hook_tables;
    // Not counted as open either: the next reload opens it.
    EXPECT_EQ(scene.reload_answer(scene.admin), "opens");
}

TEST(Menus, ClosingOnePlayersMenuLeavesTheOthersOpen) {
    MenuScene scene;
    const Player bob = scene.server.connect("bob", {.flags = "d"});
    scene.server.join_team(bob, Team::T);
    scene.server.kill(bob);
    scene.open(scene.admin);
    scene.open(bob);
    const std::size_t bob_before = scene.server.received(bob, "ShowMenu").size();
    EXPECT_EQ(scene.reload_answer(scene.admin), "closes");
    EXPECT_EQ(scene.menus(scene.admin).back().text, " ");
    EXPECT_EQ(scene.server.received(bob, "ShowMenu").size(), bob_before);
    EXPECT_EQ(scene.reload_answer(bob), "closes");
}

}  // namespace
