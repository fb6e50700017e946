/*
 * Chooses a language for a player and fetches the text of a key from a loaded dictionary.
 * TranslateFor reads the setting at every call, resolves "player" and "server" to a code, and
 * hashes code and key the way the loader did. Missing settings fall back step by step: player,
 * then server, then "en".
 */
#include "services/localization.h"

#include <strings.h>
#include <cstring>

#include "bindings/amxx_services.h"
#include "bindings/server_state.h"
#include "support/format.h"

cvar_t* LanguageCvar = nullptr;

namespace {

// Folds null and empty into one case, so the callers need a single test before falling back.
const char* NonEmpty(const char* text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

const char* ServerLanguage() {
    if (EngineFunctions.pfnCVarGetString != nullptr) {
        if (const char* language = NonEmpty(EngineFunctions.pfnCVarGetString("amx_language"))) {
            return language;
        }
    }
    return "en";
}

// A player without a "lang" entry in his info buffer gets the server's language.
const char* PlayerLanguage(edict_t* player) {
    if (EngineFunctions.pfnGetInfoKeyBuffer != nullptr && EngineFunctions.pfnInfoKeyValue != nullptr) {
        if (char* info = EngineFunctions.pfnGetInfoKeyBuffer(player)) {
            if (const char* language = NonEmpty(EngineFunctions.pfnInfoKeyValue(info, "lang"))) {
                return language;
            }
        }
    }
    return ServerLanguage();
}

}  // namespace

LanguageDictionary CreateLanguageDictionary(const char* file_name) {
    const char* directory = "addons/amxmodx/data";
    if (Amxx.GetLocalInfo != nullptr) {
        if (const char* configured = Amxx.GetLocalInfo("amxx_datadir", "addons/amxmodx/data")) {
            directory = configured;
        }
    }
    const Text language_directory = FormatText("%s/lang", directory);
    const char* path =
        Amxx.BuildPathname != nullptr ? Amxx.BuildPathname("%s/%s", language_directory.c_str(), file_name) : nullptr;
    // Without AMX Mod X's paths the file cannot be found; the loader reports it like a missing one.
    return LoadLanguageFile(path != nullptr ? path : "");
}

const Text& TranslateFor(const LanguageDictionary& dictionary, const char* key, edict_t* player) {
    const char* language = LanguageCvar != nullptr && LanguageCvar->string != nullptr ? LanguageCvar->string : "server";
    // These two words match in any letter case, but codes are compared exactly: "EN" does not
    // match a section "[en]" and ends up at the fallback below.
    if (strcasecmp(language, "player") == 0) {
        language = PlayerLanguage(player);
    } else if (strcasecmp(language, "server") == 0) {
        language = ServerLanguage();
    }
    std::size_t length = std::strlen(language);
    // Only the section is checked, not the key. A key absent from a listed language gives
    // not_found_text, not the English text.
    if (!dictionary.has_language(language, length)) {
        language = "en";
        length = 2;
    }
    const uint32_t number = EntryNumber(LanguageHash(language, length), LanguageHash(key, std::strlen(key)));
    const Text* text = dictionary.texts.find(number);
    return text != nullptr ? *text : dictionary.not_found_text;
}
