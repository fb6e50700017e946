// The value normalisers behind the console variables' checks: colours, HUD positions, access and
// display letters, update rates (the ranges of sstats_update_rate and whdh_beam_update_rate) and
// the tools' switches. Each runs on the text of every input (a console value is a C string, so it
// ends at the first zero byte). What a normaliser accepts it writes in its normal form, which it
// accepts again unchanged.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/server_state.h"
#include "fuzz_check.h"
#include "services/cvars.h"
#include "support/scan_numbers.h"
#include "support/whitespace.h"

// The module-wide records the variables' code refers to; the normalisers use none of them.
enginefuncs_t EngineFunctions{};
globalvars_t* ServerGlobals = nullptr;
mutil_funcs_t* MetaUtil = nullptr;
plid_t PluginId = nullptr;
meta_globals_t* MetaGlobals = nullptr;
plugin_info_t PluginInfo{};

namespace {

using Normalizer = bool (*)(Text&);

// Accepted once means accepted again, unchanged.
void CheckStable(Normalizer normalize, const Text& accepted) {
    Text again = accepted;
    FUZZ_CHECK(normalize(again));
    FUZZ_CHECK(std::strcmp(again.c_str(), accepted.c_str()) == 0);
}

void CheckColor(const char* value) {
    Text proposed(value);
    const ColorBytes before = ParseColor(value);
    if (!NormalizeColor(proposed)) return;
    CheckStable(&NormalizeColor, proposed);
    // The normal form is the three clamped numbers the handlers read from the value as given.
    const ColorBytes after = ParseColor(proposed.c_str());
    FUZZ_CHECK(after.red == before.red && after.green == before.green && after.blue == before.blue);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%i %i %i", after.red, after.green, after.blue);
    FUZZ_CHECK(std::strcmp(proposed.c_str(), expected) == 0);
}

void CheckLetters(const char* value) {
    Text proposed(value);
    if (!NormalizeLetters(proposed)) return;
    CheckStable(&NormalizeLetters, proposed);
    FUZZ_CHECK(proposed.size() <= std::strlen(value));
    for (std::size_t i = 0; i < proposed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(proposed[i]);
        FUZZ_CHECK(std::isalpha(c) && !std::isupper(c));
    }
}

void CheckHudPosition(const char* value) {
    Text proposed(value);
    if (!NormalizeHudPosition(proposed)) return;
    CheckStable(&NormalizeHudPosition, proposed);
    // The normal form holds the numbers given, to six decimals.
    const char* given = value;
    double x0 = 0;
    double y0 = 0;
    FUZZ_CHECK(ScanDouble(given, x0) && ScanDouble(given, y0));
    const char* cursor = proposed.c_str();
    double x = 0;
    double y = 0;
    FUZZ_CHECK(ScanDouble(cursor, x) && ScanDouble(cursor, y));
    FUZZ_CHECK(std::fabs(x - x0) <= 5.0000001e-7 && std::fabs(y - y0) <= 5.0000001e-7);
    for (double v : {x, y}) {
        FUZZ_CHECK(v == -1.0 || (v >= 0.0 && v <= 1.0) || (v == 0.0 && std::signbit(v)));
    }
}

void CheckRate(const char* value, double low, double high) {
    Text proposed(value);
    double number = NAN;
    if (!LeadingNumberInRange(proposed, low, high, &number)) return;
    FUZZ_CHECK(number >= low && number <= high);
    // The text is kept as given.
    FUZZ_CHECK(std::strcmp(proposed.c_str(), value) == 0);
}

void CheckSwitch(const char* value) {
    Text proposed(value);
    TrimWhitespace(proposed);
    const std::size_t size = proposed.size();
    if (size != 0) {
        FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(proposed[0])));
        FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(proposed[size - 1])));
        FUZZ_CHECK(std::strstr(value, proposed.c_str()) != nullptr);
    }
    Text again = proposed;
    TrimWhitespace(again);
    FUZZ_CHECK(std::strcmp(again.c_str(), proposed.c_str()) == 0);
    FUZZ_CHECK(IsSwitchedOn(proposed.c_str()) == (size != 0 && proposed[0] != '0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CheckColor(value.c_str());
    CheckLetters(value.c_str());
    CheckHudPosition(value.c_str());
    CheckRate(value.c_str(), 0.1, 10.0);
    CheckRate(value.c_str(), 0.1, 1.0);
    CheckSwitch(value.c_str());
    return 0;
}
