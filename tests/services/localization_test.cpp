// Translations through the loaded module, as the admin ESP's menu and notice show them: the
// tool's dictionary loaded from AMX Mod X's data directory, the language that vantorel_lang
// chooses (the server's amx_language, the player's "lang", a code), and every fall-back to "en"
// and to ML_NOTFOUND.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "esp_menu_scene.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::EspMenuScene;

// The menu's title, its mode line (OPPONENTS) and its exit line (EXIT); only English has the
// exit, and only a key in small letters stands for the mode.
const char* const kFile =
    "[en]\n"
    "MENU_TITLE = Hello\n"
    "opponents = lower case\n"
    "EXIT = english only\n"
    "[de]\n"
    "MENU_TITLE = Hallo\n"
    "[ru]\n"
    "MENU_TITLE = Privet\n";

struct Translations : EspMenuScene {
    explicit Translations(const std::string& file = kFile)
        : EspMenuScene(support::EspMenuSceneOptions{.language_file = file}) {}

    // A dead admin in a team whose client sends this "lang".
    Player admin_speaking(const std::string& lang) {
        const Player p = server.connect("ann", {.flags = "d", .lang = lang});
        server.join_team(p, Team::CT);
        server.kill(p);
        return p;
    }

    // The menu's lines the player is shown when he opens it: "title", "1." (the mode) or "0."
    // (the exit), without their numbers.
    std::string shown(Player who, const std::string& line) {
        press_reload(who);
        const std::vector<host::Server::MenuText> all = menus(who);
        EXPECT_FALSE(all.empty());
        if (all.empty()) return "<no menu>";
        const std::string& text = all.back().text;
        press_reload(who);  // closed again, for the next look
        if (line == "title") return text.substr(0, text.find('\n'));
        const std::size_t at = text.find("\n" + line + " ");
        if (at == std::string::npos) return "<no line " + line + ">";
        const std::size_t begin = at + line.size() + 2;
        return text.substr(begin, text.find('\n', begin) - begin);
    }
};

struct TranslateCase {
    const char* name;
    std::string selector;
    std::string server_language;
    std::string player_language;
    std::string line;
    std::string text;
};

void PrintTo(const TranslateCase& c, std::ostream* out) {
    *out << c.name;
}

class TranslateCases : public testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateCases, ChoosesTheLanguageAndFallsBack) {
    const TranslateCase& c = GetParam();
    Translations scene;
    support::set_cvar(scene.server, "amx_language", c.server_language);
    support::set_cvar(scene.server, "vantorel_lang", c.selector);
    const Player ann = scene.admin_speaking(c.player_language);
    EXPECT_EQ(scene.shown(ann, c.line), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, TranslateCases,
    testing::Values(TranslateCase{"ServerLanguage", "server", "de", "", "title", "Hallo"},
                    TranslateCase{"ServerInCapitals", "SERVER", "ru", "", "title", "Privet"},
                    TranslateCase{"EmptyServerLanguageIsEnglish", "server", "", "", "title", "Hello"},
                    TranslateCase{"ServerLanguageWithoutSection", "server", "fr", "de", "title", "Hello"},
                    TranslateCase{"PlayerLanguage", "player", "de", "ru", "title", "Privet"},
                    TranslateCase{"PlayerInCapitals", "Player", "en", "de", "title", "Hallo"},
                    TranslateCase{"PlayerWithoutLanguageTakesTheServers", "player", "de", "", "title", "Hallo"},
                    // A player language without a section falls back to "en", not to the server language.
                    TranslateCase{"PlayerLanguageWithoutSection", "player", "de", "pl", "title", "Hello"},
                    TranslateCase{"FixedCode", "ru", "de", "de", "title", "Privet"},
                    TranslateCase{"CodesAreCaseSensitive", "DE", "ru", "", "title", "Hello"},
                    TranslateCase{"CodeOfThreeLetters", "deu", "ru", "", "title", "Hello"},
                    TranslateCase{"NoFallBackPerKey", "de", "en", "", "0.", "ML_NOTFOUND"},
                    TranslateCase{"EnglishHasTheKey", "en", "de", "", "0.", "english only"},
                    TranslateCase{"KeysAreCaseSensitive", "server", "en", "", "1.", "ML_NOTFOUND"}),
    [](const testing::TestParamInfo<TranslateCase>& case_info) { return std::string(case_info.param.name); });

// The dictionary is read when the tool is switched on; during a map the ESP then tells a dead
// admin in the centre of his screen that it is not ready, in his language.
struct NoticeScene : EspMenuScene {
    NoticeScene() : EspMenuScene(support::EspMenuSceneOptions{.language_file = std::nullopt}) {}

    std::string notice_after_switching_on() {
        support::set_cvar(server, "whdh_enable", "0");
        support::set_cvar(server, "whdh_enable", "1");
        press_reload(admin);
        const std::vector<std::string> texts = centre_texts(admin);
        return texts.empty() ? "<none>" : texts.back();
    }
};

TEST(Localization, TheFileComesFromAmxModXsDataDirectory) {
    NoticeScene scene;
    scene.server.amxx().set_local_info("amxx_datadir", "addons/amxmodx/mydata");
    scene.server.write_file("cstrike/addons/amxmodx/mydata/lang/whdh.txt", "[en]\nNOT_READY = from mydata\n");
    scene.server.write_file("cstrike/addons/amxmodx/data/lang/whdh.txt", "[en]\nNOT_READY = from data\n");
    EXPECT_EQ(scene.notice_after_switching_on(), "from mydata");
}

TEST(Localization, WithoutADataDirectoryTheDefaultOneIsUsed) {
    NoticeScene scene;
    scene.server.amxx().unset_local_info("amxx_datadir");
    scene.server.write_file("cstrike/addons/amxmodx/data/lang/whdh.txt", "[de]\nNOT_READY = Bald\n");
    support::set_cvar(scene.server, "vantorel_lang", "de");
    EXPECT_EQ(scene.notice_after_switching_on(), "Bald");
}

TEST(Localization, AMissingFileWarnsOnceAndEveryTextIsNotFound) {
    EspMenuScene scene(support::EspMenuSceneOptions{.language_file = std::nullopt});
    const std::string warning = "\n[VANTOREL] WARNING! Failed to parse localization file. Filepath: \"" +
                                scene.server.amxx().build_pathname("addons/amxmodx/data/lang/whdh.txt") + "\"\n\n";
    scene.press_reload(scene.admin);
    scene.server.change_map("de_aztec");
    const std::string& output = scene.server.module_output();
    const std::size_t first = output.find(warning);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;
    const std::vector<host::Server::MenuText> menus = scene.menus(scene.admin);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].text,
              "ML_NOTFOUND\n\n1. ML_NOTFOUND\n2. ML_NOTFOUND ML_NOTFOUND\n3. ML_NOTFOUND ML_NOTFOUND\n"
              "4. ML_NOTFOUND ML_NOTFOUND\n\n0. ML_NOTFOUND\n");
}

TEST(Localization, TheSelectorIsVantorelLangsCurrentText) {
    Translations scene;
    support::set_cvar(scene.server, "amx_language", "ru");
    const Player ann = scene.admin_speaking("de");
    EXPECT_EQ(scene.shown(ann, "title"), "Privet");
    support::set_cvar(scene.server, "vantorel_lang", "player");
    EXPECT_EQ(scene.shown(ann, "title"), "Hallo");
}

}  // namespace
