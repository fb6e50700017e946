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

// The text for the key in the language the selector chooses ("server", "player" or a code);
// valid while the dictionary lives.
const Text& Translate(const LanguageDictionary& dictionary, const char* selector, const char* key,
                      std::size_t key_length, edict_t* player);

// As Translate, with the current text of vantorel_lang.
const Text& TranslateFor(const LanguageDictionary& dictionary, const char* key, edict_t* player);
