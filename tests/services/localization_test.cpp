// Translations as a tool gets them: its dictionary loaded from AMX Mod X's data directory, the
// language that vantorel_lang chooses (the server's amx_language, the player's "lang", a code),
// and every fall-back to "en" and to ML_NOTFOUND.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "service_scene.h"
#include "services/localization.h"
#include "support.h"

namespace {

using support::ServiceScene;

const char* const kFile =
    "[en]\n"
    "HELLO = Hello\n"
    "ONLY_EN = english only\n"
    "[de]\n"
    "HELLO = Hallo\n"
    "[ru]\n"
    "HELLO = Privet\n";

struct Translations : ServiceScene {
    Translations() { server.install_language_file("test.txt", kFile); }

    LanguageDictionary load(const char* file_name = "test.txt") {
        LanguageDictionary dictionary;
        run([&] { dictionary = CreateLanguageDictionary(file_name); });
        return dictionary;
    }

    std::string translate(const LanguageDictionary& dictionary, const std::string& selector, const std::string& key,
                          std::optional<host::Player> player) {
        std::string text;
        run([&] {
            edict_t* entity = player ? server.edict(*player) : nullptr;
            const Text& found = Translate(dictionary, selector.c_str(), key.c_str(), key.size(), entity);
            text.assign(found.c_str(), found.size());
        });
        return text;
    }
};

struct TranslateCase {
    const char* name;
    std::string selector;
    std::string server_language;
    std::optional<std::string> player_language;  // none: no receiving player
    std::string key;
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
    std::optional<host::Player> player;
    if (c.player_language) {
        player = scene.server.connect("ann", {.lang = *c.player_language});
    }
    const LanguageDictionary dictionary = scene.load();
    EXPECT_EQ(scene.translate(dictionary, c.selector, c.key, player), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, TranslateCases,
    testing::Values(TranslateCase{"ServerLanguage", "server", "de", std::nullopt, "HELLO", "Hallo"},
                    TranslateCase{"ServerInCapitals", "SERVER", "ru", std::nullopt, "HELLO", "Privet"},
                    TranslateCase{"EmptyServerLanguageIsEnglish", "server", "", std::nullopt, "HELLO", "Hello"},
                    TranslateCase{"ServerLanguageWithoutSection", "server", "fr", std::nullopt, "HELLO", "Hello"},
                    TranslateCase{"PlayerLanguage", "player", "de", std::string("ru"), "HELLO", "Privet"},
                    TranslateCase{"PlayerInCapitals", "Player", "en", std::string("de"), "HELLO", "Hallo"},
                    TranslateCase{"PlayerWithoutLanguageTakesTheServers", "player", "de", std::string(""), "HELLO",
                                  "Hallo"},
                    // A player language without a section falls back to "en", not to the server language.
                    TranslateCase{"PlayerLanguageWithoutSection", "player", "de", std::string("pl"), "HELLO", "Hello"},
                    TranslateCase{"PlayerSelectorWithoutAPlayer", "player", "de", std::nullopt, "HELLO", "Hello"},
                    TranslateCase{"FixedCode", "ru", "de", std::string("de"), "HELLO", "Privet"},
                    TranslateCase{"CodesAreCaseSensitive", "DE", "ru", std::nullopt, "HELLO", "Hello"},
                    TranslateCase{"CodeOfThreeLetters", "deu", "ru", std::nullopt, "HELLO", "Hello"},
                    TranslateCase{"NoFallBackPerKey", "de", "en", std::nullopt, "ONLY_EN", "ML_NOTFOUND"},
                    TranslateCase{"UnknownKey", "server", "en", std::nullopt, "GOODBYE", "ML_NOTFOUND"},
                    TranslateCase{"KeysAreCaseSensitive", "server", "en", std::nullopt, "hello", "ML_NOTFOUND"},
                    TranslateCase{"EmptyKey", "server", "en", std::nullopt, "", "ML_NOTFOUND"}),
    [](const testing::TestParamInfo<TranslateCase>& case_info) { return std::string(case_info.param.name); });

TEST(Localization, TheFileComesFromAmxModXsDataDirectory) {
    Translations scene;
    scene.server.amxx().set_local_info("amxx_datadir", "addons/amxmodx/mydata");
    scene.server.write_file("cstrike/addons/amxmodx/mydata/lang/test.txt", "[en]\nHELLO = from mydata\n");
    const LanguageDictionary dictionary = scene.load();
    EXPECT_EQ(std::string(dictionary.path.c_str()),
              scene.server.amxx().build_pathname("addons/amxmodx/mydata/lang/test.txt"));
    EXPECT_EQ(scene.translate(dictionary, "en", "HELLO", std::nullopt), "from mydata");
}

TEST(Localization, WithoutADataDirectoryTheDefaultOneIsUsed) {
    Translations scene;
    scene.server.amxx().unset_local_info("amxx_datadir");
    const LanguageDictionary dictionary = scene.load();
    EXPECT_EQ(std::string(dictionary.path.c_str()),
              scene.server.amxx().build_pathname("addons/amxmodx/data/lang/test.txt"));
    EXPECT_EQ(scene.translate(dictionary, "de", "HELLO", std::nullopt), "Hallo");
}

TEST(Localization, AMissingFileWarnsOnceAndEveryTextIsNotFound) {
    Translations scene;
    const LanguageDictionary dictionary = scene.load("missing.txt");
    EXPECT_EQ(scene.server.module_output(),
              "\n[VANTOREL] WARNING! Failed to parse localization file. Filepath: \"" +
                  scene.server.amxx().build_pathname("addons/amxmodx/data/lang/missing.txt") + "\"\n\n");
    EXPECT_EQ(scene.translate(dictionary, "server", "HELLO", std::nullopt), "ML_NOTFOUND");
    EXPECT_EQ(scene.translate(dictionary, "en", "HELLO", std::nullopt), "ML_NOTFOUND");
}

TEST(Localization, TheSelectorIsVantorelLangsCurrentText) {
    Translations scene;
    cvar_t variable{const_cast<char*>("vantorel_lang"), const_cast<char*>("server"), 0, 0, nullptr};
    LanguageCvar = &variable;
    support::set_cvar(scene.server, "amx_language", "ru");
    const host::Player ann = scene.server.connect("ann", {.lang = "de"});
    const LanguageDictionary dictionary = scene.load();
    auto translated = [&] {
        std::string text;
        scene.run([&] { text = TranslateFor(dictionary, "HELLO", scene.server.edict(ann)).c_str(); });
        return text;
    };
    EXPECT_EQ(translated(), "Privet");
    variable.string = const_cast<char*>("player");
    EXPECT_EQ(translated(), "Hallo");
}

}  // namespace
