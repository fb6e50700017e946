// The admin ESP's menu through the loaded module, with the shipped language file: the reload key
// of a dead admin opens and closes it, its keys change what he sees, and before the map's
// sprites are ready he is told so in the centre of his screen instead.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "esp_menu_scene.h"
#include "sdk/regamedll/game_classes.h"

namespace {

using host::Player;
using host::Team;

using MenuScene = support::EspMenuScene;

std::string shipped_language_file() {
    return support::shipped_esp_language_file();
}

std::string shipped(const std::string& key) {
    return support::shipped_esp_text(key);
}

// Builds the exact text the menu must have. `mode` is a language key such as "OPPONENTS", not its
// text. The wording comes from the shipped file, so a changed translation does not break the
// tests, while the numbering, blank lines and line ends are fixed here.
std::string menu_of(const std::string& mode, bool marker, bool lines, bool boxes) {
    auto state = [](bool on) { return shipped(on ? "ON" : "OFF"); };
    return shipped("MENU_TITLE") + "\n\n1. " + shipped(mode) + "\n2. " + shipped("MARKER") + " " + state(marker) +
           "\n3. " + shipped("LINES") + " " + state(lines) + "\n4. " + shipped("BOXES") + " " + state(boxes) +
           "\n\n0. " + shipped("EXIT") + "\n";
}

TEST(WhdhMenu, AFreshConnectionSeesOpponentsWithMarkersAndLines) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    // The scene's list keeps growing during a test, so the tests count its entries: the first is
    // the opening, and each later one is a redraw or a close.
    const auto menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].text, menu_of("OPPONENTS", true, true, false));
    // 527 is 512 + 8 + 4 + 2 + 1: one bit each for keys 1 to 4, and bit 9 for key 0.
    EXPECT_EQ(menus[0].keys, 527);
    EXPECT_EQ(menus[0].time, -1);
}

TEST(WhdhMenu, ReloadTwiceOpensThenCloses) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    scene.press_reload(scene.admin);
    const auto menus = scene.menus(scene.admin);
    // Closing by reload is a message too: a menu that accepts no keys and holds a single space
    // takes the place of the open one. That is why the third press below makes three entries, not
    // two.
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].keys, 0);
    EXPECT_EQ(menus[1].text, " ");
    // Closed: the next press opens it again.
    scene.press_reload(scene.admin);
    ASSERT_EQ(scene.menus(scene.admin).size(), 3u);
    EXPECT_EQ(scene.menus(scene.admin)[2].keys, 527);
}

TEST(WhdhMenu, TheFirstKeyCyclesThroughTheModes) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    // The order after the starting mode OPPONENTS; the fourth press wraps round to it.
    const std::vector<std::string> modes = {"TEAMMATES", "OPP_TEAM", "TURN_OFF", "OPPONENTS"};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        scene.server.client_command(scene.admin, "menuselect 1");
        const auto menus = scene.menus(scene.admin);
        // The opening plus one redraw per press: after the first press (i = 0) there are two.
        ASSERT_EQ(menus.size(), i + 2);
        EXPECT_EQ(menus.back().text, menu_of(modes[i], true, true, false)) << modes[i];
    }
}

TEST(WhdhMenu, TheSwitchKeysToggleAndExitLeavesItClosed) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    scene.server.client_command(scene.admin, "menuselect 2");
    scene.server.client_command(scene.admin, "menuselect 3");
    scene.server.client_command(scene.admin, "menuselect 4");
    auto menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 4u);
    // From the defaults on, on, off, each key flips its own switch and leaves the other two as
    // they were, so the states build up from one redraw to the next.
    EXPECT_EQ(menus[1].text, menu_of("OPPONENTS", false, true, false));
    EXPECT_EQ(menus[2].text, menu_of("OPPONENTS", false, false, false));
    EXPECT_EQ(menus[3].text, menu_of("OPPONENTS", false, false, true));
    // Slot 10 is the key labelled 0. Unlike a close by reload, the exit sends no blank menu, so
    // the count stays at four.
    scene.server.client_command(scene.admin, "menuselect 10");
    EXPECT_EQ(scene.menus(scene.admin).size(), 4u);
    // Closed by the exit key: reload opens it with the choices kept.
    scene.press_reload(scene.admin);
    menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 5u);
    EXPECT_EQ(menus[4].text, menu_of("OPPONENTS", false, false, true));
}

TEST(WhdhMenu, LivingPlayersAndPlayersWithoutAccessGetNothing) {
    MenuScene scene;
    scene.press_reload(scene.player);
    EXPECT_TRUE(scene.menus(scene.player).empty());
    scene.server.spawn(scene.admin);
    // Makes a failed spawn show up as such and not as a fault of the menu.
    ASSERT_TRUE(scene.server.alive(scene.admin));
    scene.press_reload(scene.admin);
    EXPECT_TRUE(scene.menus(scene.admin).empty());
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
}

TEST(WhdhMenu, AKeyPressedAfterARespawnChangesNothing) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    scene.server.spawn(scene.admin);
    scene.server.client_command(scene.admin, "menuselect 2");
    EXPECT_EQ(scene.menus(scene.admin).size(), 1u);
    scene.server.kill(scene.admin);
    scene.press_reload(scene.admin);
    const auto menus = scene.menus(scene.admin);
    // One press was enough to open the menu, so it no longer counted as open after the respawn;
    // otherwise this entry would be the blank one. The marker still being on shows that key 2 did
    // not reach the switch.
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].text, menu_of("OPPONENTS", true, true, false));
}

// A plug-in's menu shown over the open ESP menu in the same frame takes the key alone: the ESP
// menu changes nothing, shows nothing and counts as closed (the next reload opens it).
struct PluginMenuCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    bool new_style;
    int keys;
    bool handler_continues = false;  // the plug-in's handler lets the key go on
};

// GoogleTest finds this by argument type and prints the name when a row fails, instead of the
// struct's bytes.
void PrintTo(const PluginMenuCase& c, std::ostream* out) {
    *out << c.name;
}

class PluginMenuOver : public testing::TestWithParam<PluginMenuCase> {};

TEST_P(PluginMenuOver, TakesTheKeyAlone) {
    MenuScene scene;
    scene.server.amxx().menu_handlers_continue = GetParam().handler_continues;
    scene.press_reload(scene.admin);
    ASSERT_EQ(scene.menus(scene.admin).size(), 1u);
    if (GetParam().new_style)
        scene.server.amxx().show_new_menu(scene.admin.index, 0, GetParam().keys, "Vote\n1. yes\n2. no");
    else
        scene.server.amxx().show_menu(scene.admin.index, 7, GetParam().keys, "Vote\n1. yes\n2. no");
    // Counted after the plug-in's menu is up, so the checks below hold whether or not that menu
    // adds entries of its own.
    const std::size_t shown = scene.menus(scene.admin).size();
    scene.server.client_command(scene.admin, "menuselect 1");
    ASSERT_EQ(scene.server.amxx().menu_choices().size(), 1u);
    EXPECT_EQ(scene.menus(scene.admin).size(), shown);
    scene.press_reload(scene.admin);
    const auto menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), shown + 1);
    // Key 1 would have moved the mode on to TEAMMATES, and a menu still counted as open would have
    // answered the reload with a blank.
    EXPECT_EQ(menus.back().text, menu_of("OPPONENTS", true, true, false));
}

// The row with 527 has the same key mask as the ESP menu, so the mask alone cannot tell whose menu
// is on screen.
INSTANTIATE_TEST_SUITE_P(Menus, PluginMenuOver,
                         testing::Values(PluginMenuCase{"OldStyle", false, MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_0},
                                         PluginMenuCase{"OldStyleWithTheEspMenusKeys", false, 527},
                                         PluginMenuCase{"NewStyle", true, MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_0},
                                         PluginMenuCase{"WhoseHandlerLetsTheKeyGoOn", false,
                                                        MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// AMX Mod X tells nobody when a plug-in takes the flags: the key itself is where the menu looks.
TEST(WhdhMenu, AKeyFromAnAdminWhoLostHisFlagsClosesTheMenuAndChangesNothing) {
    MenuScene scene;
    scene.press_reload(scene.admin);
    scene.server.amxx().player(scene.admin.index)->flags[0] = 0;
    scene.server.client_command(scene.admin, "menuselect 2");
    EXPECT_EQ(scene.menus(scene.admin).size(), 1u);
    // A second press, because the first one already closed the menu: neither may bring a redraw.
    scene.server.client_command(scene.admin, "menuselect 2");
    EXPECT_EQ(scene.menus(scene.admin).size(), 1u);
    scene.server.amxx().player(scene.admin.index)->flags[0] = host::access_bits("d");
    scene.press_reload(scene.admin);
    const auto menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 2u);
    // With the flag back, a single reload opens the menu; a menu still open would have been closed
    // with keys 0.
    EXPECT_EQ(menus[1].keys, 527);
    EXPECT_EQ(menus[1].text, menu_of("OPPONENTS", true, true, false));
}

TEST(WhdhMenu, BeforeTheSpritesAreReadyTheAdminIsToldInTheCentre) {
    MenuScene scene(true);
    scene.press_reload(scene.admin);
    EXPECT_TRUE(scene.menus(scene.admin).empty());
    EXPECT_EQ(scene.centre_texts(scene.admin), std::vector<std::string>{shipped("NOT_READY")});
    scene.press_reload(scene.player);
    EXPECT_TRUE(scene.centre_texts(scene.player).empty());
}

TEST(WhdhMenu, TheNotReadyNoticeIsCutWithoutSplittingACharacter) {
    // 120 two-byte characters: 240 bytes, fewer than 191 characters.
    std::string notice;
    // A cut at 191 bytes would leave half of the 96th character, so 95 whole ones remain: 190
    // bytes. A limit counted in characters would let all 120 through.
    for (int i = 0; i < 120; ++i)
        notice += "\xC3\xA9";
    MenuScene scene(true, "[en]\nNOT_READY = " + notice + "\n");
    scene.press_reload(scene.admin);
    const std::vector<std::string> texts = scene.centre_texts(scene.admin);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], notice.substr(0, 190));
}

TEST(WhdhMenu, ALanguageFileWithoutOnShowsTheNotFoundText) {
    std::string file = shipped_language_file();
    // The leading newline ties the match to the start of a line, so a longer key that ends in ON
    // is not hit.
    const std::size_t at = file.find("\nON = ");
    ASSERT_NE(at, std::string::npos);
    // Keeps the newline before the entry and removes the one after it, so the neighbouring lines
    // stay intact.
    file.erase(at + 1, file.find('\n', at + 1) - at);
    MenuScene scene(false, file);
    scene.press_reload(scene.admin);
    const auto menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 1u);
    // The marker is on by default and needs the missing word; the boxes are off and still find
    // theirs. `menu_of` cannot be used here, as it reads the complete shipped file.
    EXPECT_NE(menus[0].text.find(shipped("MARKER") + " ML_NOTFOUND\n"), std::string::npos);
    EXPECT_NE(menus[0].text.find(shipped("BOXES") + " " + shipped("OFF") + "\n"), std::string::npos);
}

TEST(WhdhMenu, LivingPlayersAndPlayersWithoutAccessAreToldNothing) {
    // With the sprites not ready, the notice is held back by the same two conditions as the menu:
    // access and being dead.
    MenuScene scene(true);
    scene.press_reload(scene.player);
    EXPECT_TRUE(scene.centre_texts(scene.player).empty());
    scene.server.spawn(scene.admin);
    ASSERT_TRUE(scene.server.alive(scene.admin));
    scene.press_reload(scene.admin);
    EXPECT_TRUE(scene.centre_texts(scene.admin).empty());
}

}  // namespace
