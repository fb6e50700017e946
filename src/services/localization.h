// Translations for players: the language vantorel_lang chooses, looked up in a tool's dictionary.
#pragma once

#include <cstddef>

#include "sdk/hlsdk/entity.h"
#include "sdk/hlsdk/globals.h"
#include "services/language_file.h"

// The live vantorel_lang; set by the language start-up, read at every translation.
extern cvar_t* LanguageCvar;

// The tool's file in AMX Mod X's data directory ("<datadir>/lang/<file name>"), loaded.
LanguageDictionary CreateLanguageDictionary(const char* file_name);

// The text for the key in the language vantorel_lang chooses ("server", "player" or a code),
// valid while the dictionary lives. The key is one of the tool's own, the player a player's entity.
const Text& TranslateFor(const LanguageDictionary& dictionary, const char* key, edict_t* player);
