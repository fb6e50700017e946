// The key menus: the pieces a menu goes out in, the answers that reach the owner and those that
// do not, every way the menu counts as closed (another menu, an AMX Mod X menu, a bot), when it
// may not be shown, and closing it for one player or all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bindings/amxx_services.h"
#include "menu_scene.h"
#include "sdk/regamedll/game_constants.h"

namespace {

using host::Player;
using host::Team;
using support::MenuScene;

constexpr uint32_t kEspKeys = 527;  // keys 1, 2, 3, 4 and 0

// A player in the game, in a team.
Player joined(MenuScene& scene, const std::string& name, host::ConnectOptions options = {}) {
    Player p = scene.server.connect(name, options);
    scene.server.join_team(p, Team::CT);
    return p;
}

struct PieceCase {
    std::size_t length;
    std::vector<int> more_flags;
};

void PrintTo(const PieceCase& c, std::ostream* out) {
    *out << c.length << " bytes";
}

class MenuPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(MenuPieces, GoOutIn172BytePiecesTheClientJoins) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    std::string text;
    for (std::size_t i = 0; i < GetParam().length; ++i)
        text += static_cast<char>('a' + i % 26);
    const std::size_t before = scene.server.received(ann, "ShowMenu").size();
    ASSERT_TRUE(scene.show(ann, kEspKeys, text));
    const std::vector<host::ReceivedMessage> all = scene.server.received(ann, "ShowMenu");
    std::vector<int> flags;
    for (std::size_t i = before; i < all.size(); ++i) {
        flags.push_back(all[i].args[2].i);
        EXPECT_LE(all[i].args[3].s.size(), 172u);
        EXPECT_EQ(all[i].args[0].i, static_cast<int>(kEspKeys));
    }
    EXPECT_EQ(flags, GetParam().more_flags);
    const std::vector<host::Server::MenuText> seen = scene.server.menu_texts(ann);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().text, text);
    EXPECT_EQ(scene.open_keys(ann), kEspKeys);
}

const PieceCase kPieces[] = {
    {400, {1, 1, 0}},
    {172, {0}},
    {173, {1, 0}},
    {0, {0}},
};

INSTANTIATE_TEST_SUITE_P(Lengths, MenuPieces, testing::ValuesIn(kPieces));

TEST(Menus, ALongTextIsCutAtItsLimit) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    ASSERT_TRUE(scene.show(ann, kEspKeys, std::string(600, 'x')));
    EXPECT_EQ(scene.server.menu_texts(ann).back().text.size(), 507u);
}

struct SelectCase {
    const char* name;
    uint32_t keys;
    std::string command;
    int item;  // -1: the owner is not called
    bool stays_open;
};

void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(MenuSelect, ReachesTheOwnerOnlyForAnOpenKey) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    ASSERT_TRUE(scene.show(ann, GetParam().keys, "menu"));
    scene.server.client_command(ann, GetParam().command);
    if (GetParam().item < 0) {
        EXPECT_TRUE(scene.choices.empty());
    } else {
        EXPECT_EQ(scene.choices, (std::vector<MenuScene::Choice>{{ann.index, GetParam().item}}));
    }
    EXPECT_EQ(scene.open_keys(ann) != 0, GetParam().stays_open);
}

const SelectCase kSelects[] = {
    {"key 1", kEspKeys, "menuselect 1", 1, false},
    {"key 10 is item 0", kEspKeys, "menuselect 10", 0, false},
    {"a key outside the mask", kEspKeys, "menuselect 5", -1, true},
    {"a negative number is key 1", kEspKeys, "menuselect -3", 1, false},
    {"a number above 10 is key 10", kEspKeys, "menuselect 12", 0, false},
    {"key 10 outside the mask", 1, "menuselect 12", -1, true},
    {"not a number", kEspKeys, "menuselect abc", -1, true},
    {"zero", kEspKeys, "menuselect 0", -1, true},
    {"no argument", kEspKeys, "menuselect", -1, true},
    {"only blanks", kEspKeys, "menuselect \"   \"", -1, true},
    {"in capitals", kEspKeys, "MENUSELECT 1", -1, true},
};

INSTANTIATE_TEST_SUITE_P(Commands, MenuSelect, testing::ValuesIn(kSelects));

TEST(Menus, TheOwnerMayShowItsMenuAgainFromTheAnswer) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    scene.on_item = [&](edict_t* player, int) { ShowPlayerMenu(*scene.menu, player, kEspKeys, "again", 5, -1); };
    ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
    scene.server.client_command(ann, "menuselect 2");
    EXPECT_EQ(scene.open_keys(ann), kEspKeys);
    EXPECT_EQ(scene.server.menu_texts(ann).back().text, "again");
}

TEST(Menus, WithoutAnItemFunctionTheFirstAnswerClosesIt) {
    MenuScene scene(false);
    const Player ann = joined(scene, "ann");
    ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
    scene.server.client_command(ann, "menuselect 9");
    EXPECT_EQ(scene.open_keys(ann), 0u);
}

// What else closes it: another menu on the screen, an AMX Mod X menu, being a bot.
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
    const Player ann = joined(scene, "ann");
    ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
    GetParam().cover(scene, ann);
    scene.server.run_frames(1);
    EXPECT_EQ(scene.open_keys(ann) == 0, GetParam().closed);
    if (GetParam().closed) {
        scene.server.client_command(ann, "menuselect 1");
        EXPECT_TRUE(scene.choices.empty());
    }
}

const CoverCase kCovers[] = {
    {"the game's team menu (VGUI)", [](MenuScene& s, Player p) { s.server.client_command(p, "chooseteam"); }, true},
    {"the game's team menu (text)",
     [](MenuScene& s, Player p) {
         s.server.disconnect(p);
         Player q = s.server.connect("ann", {.vgui_menus = false});
         ASSERT_EQ(q, p);
         s.server.join_team(q, Team::CT);
         ASSERT_TRUE(s.show(q, kEspKeys, "menu"));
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
         s.run([&] {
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

// Bots and HLTV proxies read no menu: one open in their slot closes at their next think, also
// when a proxy connects into the slot of a player who left with the menu open.
struct ReaderCase {
    const char* name;
    host::ConnectOptions options;
    bool after_a_player = false;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuReaders : public testing::TestWithParam<ReaderCase> {};

TEST_P(MenuReaders, CloseAtTheirNextThink) {
    MenuScene scene;
    Player who;
    if (GetParam().after_a_player) {
        const Player ann = joined(scene, "ann");
        ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
        scene.server.disconnect(ann);
        who = scene.server.connect("proxy", GetParam().options);
        ASSERT_EQ(who, ann);
        ASSERT_EQ(scene.open_keys(who), kEspKeys);
    } else {
        who = joined(scene, "reader", GetParam().options);
        ASSERT_TRUE(scene.show(who, kEspKeys, "menu"));
    }
    scene.server.run_frames(1);
    EXPECT_EQ(scene.open_keys(who), 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, MenuReaders,
                         testing::Values(ReaderCase{"a bot", {.bot = true}},
                                         ReaderCase{"an HLTV proxy", {.hltv = true}},
                                         ReaderCase{"an HLTV proxy in a player's slot", {.hltv = true}, true}));

// AMX Mod X answers no address for the player's menu properties: he has no AMX Mod X menu.
TEST(Menus, NoAmxxPropertiesMeanNoAmxxMenu) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    scene.run([&] {
        Amxx.PlayerPropAddr = [](int, int) -> void* { return nullptr; };
        scene.menu->fetch_amxx_states();
    });
    ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
    scene.server.run_frames(2);
    EXPECT_EQ(scene.open_keys(ann), kEspKeys);
}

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
    const Player ann = scene.server.connect("ann");
    scene.server.run_frames(3);
    if (GetParam().answer != nullptr) scene.server.client_command(ann, GetParam().answer);
    ASSERT_EQ(scene.server.open_menu(ann), GetParam().menu);
    const std::size_t before = scene.server.received(ann, "ShowMenu").size();
    EXPECT_FALSE(scene.show(ann, kEspKeys, "menu"));
    EXPECT_EQ(scene.server.received(ann, "ShowMenu").size(), before);
    EXPECT_EQ(scene.server.open_menu(ann), GetParam().menu);

    scene.server.join_team(ann, Team::CT);
    scene.server.client_command(ann, "chooseteam");
    ASSERT_EQ(scene.server.open_menu(ann), Menu_IGChooseTeam);
    EXPECT_TRUE(scene.show(ann, kEspKeys, "menu"));
    EXPECT_EQ(scene.server.open_menu(ann), Menu_OFF);
}

INSTANTIATE_TEST_SUITE_P(Joining, JoiningMenus,
                         testing::Values(JoiningCase{"the team menu", nullptr, Menu_ChooseTeam},
                                         JoiningCase{"the appearance menu", "menuselect 2", Menu_ChooseAppearance}));

// Without Metamod's engine table the menu cannot go out, and the game's menu stays as it was.
TEST(Menus, AMenuThatCannotGoOutLeavesTheGamesMenu) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    scene.server.client_command(ann, "chooseteam");
    ASSERT_EQ(scene.server.open_menu(ann), Menu_IGChooseTeam);
    scene.server.metamod().mutil()->pfnGetHookTables = [](plid_t, enginefuncs_t** engine, DLL_FUNCTIONS**,
                                                          NEW_DLL_FUNCTIONS**) {
        if (engine) *engine = nullptr;
    };
    EXPECT_FALSE(scene.show(ann, kEspKeys, "menu"));
    EXPECT_EQ(scene.server.open_menu(ann), Menu_IGChooseTeam);
    EXPECT_EQ(scene.open_keys(ann), 0u);
}

TEST(Menus, ClosingForAllSkipsThoseWithoutTheMenu) {
    MenuScene scene;
    const Player ann = joined(scene, "ann");
    const Player bob = joined(scene, "bob");
    const Player cid = joined(scene, "cid");
    ASSERT_TRUE(scene.show(ann, kEspKeys, "menu"));
    ASSERT_TRUE(scene.show(cid, kEspKeys, "menu"));
    const std::size_t bob_before = scene.server.received(bob, "ShowMenu").size();
    scene.run([&] { ClosePlayerMenu(*scene.menu, nullptr); });
    for (Player p : {ann, cid}) {
        EXPECT_EQ(scene.open_keys(p), 0u);
        EXPECT_EQ(scene.server.menu_texts(p).back().text, " ");
        EXPECT_EQ(scene.server.menu_texts(p).back().keys, 0);
    }
    EXPECT_EQ(scene.server.received(bob, "ShowMenu").size(), bob_before);
    // Closing one player's menu that is not open sends nothing.
    scene.run([&] { ClosePlayerMenu(*scene.menu, scene.server.edict(bob)); });
    EXPECT_EQ(scene.server.received(bob, "ShowMenu").size(), bob_before);
}

}  // namespace
