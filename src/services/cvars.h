// The module's console variables: registration with forced defaults, the shared change-handler
// shapes and the configuration file executed at every map start.
#pragma once

#include <cstddef>

#include "hooks/hook_handle.h"
#include "sdk/hlsdk/globals.h"
#include "support/text.h"

// Registers the variable when the engine does not know it and resets it to its default.
cvar_t* RegisterCvar(const char* name, const char* default_value);

bool IsSwitchedOn(const char* trimmed);

using Normalizer = bool (*)(Text& proposed);

// Accepts the normalised value, or logs the rejection and puts the current value back.
bool ValidateOrKeep(cvar_t* variable, const char* current, Text& proposed, Normalizer normalizer);

// The leading number of a text that is neither empty nor blank, when it lies in low..high.
bool LeadingNumberInRange(const Text& proposed, double low, double high, double* value);

bool NormalizeColor(Text& proposed);
bool NormalizeLetters(Text& proposed);
bool NormalizeHudPosition(Text& proposed);

struct ColorBytes {
    unsigned char red, green, blue;
};

// Reads "%i %i %i" again, each number limited to 0..255 and a missing one counting as 0.
ColorBytes ParseColor(const char* text);

// Executes "vantorel.cfg" at every InstallGameRules (that is, at every map start), until detach.
void InstallConfigFileHandler();
