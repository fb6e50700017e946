// The language files a release ships, read by the module's own loader: every language has every
// key the tools translate, and no text can overflow the message it is sent in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_printer.h"
#include "services/language_file.h"

namespace {

using support::PrintTo;

// The byte limits of the messages the texts go out in: a chat line or a centre text carries at
// most 190 bytes of text, and a menu at most 507.
constexpr std::size_t kChatLimit = 190;
constexpr std::size_t kCenterLimit = 190;
constexpr std::size_t kMenuLimit = 507;

const std::vector<std::string> kLanguages = {"en", "de", "ru", "es", "bp", "pl", "fr"};

struct KeyLimit {
    const char* key;
    std::size_t limit;
};

struct ShippedFile {
    const char* name;
    const char* file;
    std::vector<KeyLimit> keys;
};

const Text* Lookup(const LanguageDictionary& dictionary, const std::string& code, const char* key) {
    return dictionary.texts.find(
        EntryNumber(LanguageHash(code.data(), code.size()), LanguageHash(key, std::strlen(key))));
}

std::string Path(const char* file) {
    return std::string(VANTOREL_DIST_DIR) + "/data/lang/" + file;
}

class ShippedLanguageFile : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(ShippedLanguageFile, EveryLanguageHasEveryKeyWithinItsMessage) {
    const ShippedFile& shipped = GetParam();
    testing::internal::CaptureStdout();
    const LanguageDictionary dictionary = LoadLanguageFile(Path(shipped.file).c_str());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "the loader warned about " << shipped.file;
    for (const std::string& code : kLanguages) {
        EXPECT_TRUE(dictionary.has_language(code.data(), code.size())) << shipped.file << " lacks [" << code << "]";
        for (const KeyLimit& key : shipped.keys) {
            const Text* text = Lookup(dictionary, code, key.key);
            ASSERT_NE(text, nullptr) << shipped.file << " [" << code << "] lacks " << key.key;
            EXPECT_FALSE(text->empty()) << shipped.file << " [" << code << "] " << key.key;
            EXPECT_LE(text->size(), key.limit)
                << shipped.file << " [" << code << "] " << key.key << ": " << text->c_str();
        }
    }
}

// The ESP menu holds the title, the current mode's name, the three switches with their state,
// and the exit item; with its numbering and line ends it must fit one menu in every language.
TEST(ShippedLanguageFiles, TheLongestEspMenuFitsOneMenuMessage) {
    const LanguageDictionary dictionary = LoadLanguageFile(Path("whdh.txt").c_str());
    // Key numbers, separators and line ends of the menu's own format.
    constexpr std::size_t kFormatBytes = 26;
    for (const std::string& code : kLanguages) {
        auto size_of = [&](const char* key) {
            const Text* text = Lookup(dictionary, code, key);
            return text != nullptr ? text->size() : kMenuLimit;
        };
        const std::size_t mode =
            std::max({size_of("TURN_OFF"), size_of("OPPONENTS"), size_of("TEAMMATES"), size_of("OPP_TEAM")});
        const std::size_t state = std::max(size_of("ON"), size_of("OFF"));
        const std::size_t menu = size_of("MENU_TITLE") + mode + size_of("MARKER") + size_of("LINES") +
                                 size_of("BOXES") + 3 * state + size_of("EXIT") + kFormatBytes;
        EXPECT_LE(menu, kMenuLimit) << "[" << code << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguageFiles, ShippedLanguageFile,
                         ::testing::Values(ShippedFile{"InvisibleSpectator",
                                                       "invisible_spectator.txt",
                                                       {{"INVIS_ENABLED", kChatLimit},
                                                        {"INVIS_DISABLED", kChatLimit},
                                                        {"NOT_SPECTATOR", kChatLimit},
                                                        {"BE_QUIET", kChatLimit}}},
                                           ShippedFile{"Esp",
                                                       "whdh.txt",
                                                       {{"MENU_TITLE", kMenuLimit},
                                                        {"TURN_OFF", kMenuLimit},
                                                        {"OPPONENTS", kMenuLimit},
                                                        {"TEAMMATES", kMenuLimit},
                                                        {"OPP_TEAM", kMenuLimit},
                                                        {"MARKER", kMenuLimit},
                                                        {"LINES", kMenuLimit},
                                                        {"BOXES", kMenuLimit},
                                                        {"ON", kMenuLimit},
                                                        {"OFF", kMenuLimit},
                                                        {"EXIT", kMenuLimit},
                                                        {"NOT_READY", kCenterLimit}}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
