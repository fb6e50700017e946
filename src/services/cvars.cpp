/*
 * Registers console variables and forces them to their defaults, checks proposed values, and
 * executes a configuration file each time the game rules are installed. ValidateOrKeep runs one
 * normalizer over a proposed text; the normalizers rewrite that text in place, so afterwards it
 * holds either the accepted form or the current value. ParseColor turns the text NormalizeColor
 * wrote back into bytes. RegisterCvar overwrites whatever a variable held, so values from the
 * configuration file last only when the file runs after registration.
 */
#include "services/cvars.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bindings/amxx_services.h"
#include "bindings/log.h"
#include "bindings/server_state.h"
#include "hooks/server_hooks.h"
#include "support/decimal_point.h"
#include "support/scan_numbers.h"
#include "support/whitespace.h"

namespace {

// The engine (or Metamod) copies the record it is given, so one template serves every
// registration; the live variable is always looked up afterwards.
cvar_t CvarTemplate{};

int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

// Reads up to count integers as "%i %i ..." does; returns how many were read.
int ReadIntegers(const char* text, int* values, int count) {
    // Stops at the first failure: "10 x 3" returns 1 and never touches the third element, which is
    // why the callers zero their arrays first.
    int read = 0;
    while (read < count && ScanInteger(text, values[read])) {
        ++read;
    }
    return read;
}

// The limits are applied before the narrowing cast, which would otherwise wrap: 300 would become
// 44 and -1 would become 255.
ColorBytes ClampColor(const int* rgb) {
    return ColorBytes{static_cast<unsigned char>(Clamp(rgb[0], 0, 255)),
                      static_cast<unsigned char>(Clamp(rgb[1], 0, 255)),
                      static_cast<unsigned char>(Clamp(rgb[2], 0, 255))};
}

using InstallGameRulesChain = ReGameDllInstallGameRulesPoint::ChainType;

// Runs the file before passing the call on, so the variables already hold its values while the
// rest of the chain installs the game rules.
CGameRules* ConfigFileHandler(void*, InstallGameRulesChain* chain) {
    const char* directory = "addons/amxmodx/configs";
    if (Amxx.GetLocalInfo != nullptr) {
        if (const char* configured = Amxx.GetLocalInfo("amxx_configsdir", "addons/amxmodx/configs")) {
            directory = configured;
        }
    }
    const char* path = Amxx.BuildPathname != nullptr ? Amxx.BuildPathname("%s/%s", directory, "vantorel.cfg") : nullptr;
    if (path != nullptr && EngineFunctions.pfnServerCommand != nullptr && EngineFunctions.pfnServerExecute != nullptr) {
        Text command;
        command.format("exec \"%s\"\n", path);
        char* text = command.data();
        for (std::size_t i = 0; i < command.size(); ++i) {
            if (text[i] == '\\') {
                text[i] = '/';
            }
        }
        // This only queues the command; pfnServerExecute empties the queue at once, so the file
        // has been executed before the chain goes on.
        EngineFunctions.pfnServerCommand(command.c_str());
        EngineFunctions.pfnServerExecute();
    }
    // Reached even when no file could be executed, because the chain's result is the game rules
    // object the caller needs.
    return call_next(chain);
}

}  // namespace

cvar_t* RegisterCvar(const char* name, const char* default_value) {
    if (EngineFunctions.pfnCVarGetPointer == nullptr) {
        return nullptr;
    }
    cvar_t* variable = EngineFunctions.pfnCVarGetPointer(name);
    if (variable == nullptr && EngineFunctions.pfnCVarRegister != nullptr) {
        CvarTemplate.name = name;
        CvarTemplate.string = const_cast<char*>(default_value);
        CvarTemplate.flags = 0;
        EngineFunctions.pfnCVarRegister(&CvarTemplate);
        variable = EngineFunctions.pfnCVarGetPointer(CvarTemplate.name);
    }
    // Also reached for a variable that existed before, so a value left over from earlier gives way
    // to the default.
    if (variable != nullptr && EngineFunctions.pfnCvar_DirectSet != nullptr) {
        EngineFunctions.pfnCvar_DirectSet(variable, default_value);
    }
    return variable;
}

bool IsSwitchedOn(const char* trimmed) {
    // Looks at the first character alone: "0.5" counts as off, "-1" and "off" as on. Blanks must
    // be trimmed beforehand, since " 0" would count as on.
    return trimmed != nullptr && trimmed[0] != '\0' && trimmed[0] != '0';
}

bool ValidateOrKeep(cvar_t* variable, const char* current, Text& proposed, Normalizer normalizer) {
    if (normalizer(proposed)) {
        return true;
    }
    Text message;
    // Formatted before the current value is put back. The normalizer may already have changed the
    // text it refused, so the log shows "ab1" for a proposed "AB1" that NormalizeLetters rejected.
    message.format("%s: Attempting to initialize with an invalid value \"%s\".\n",
                   variable != nullptr && variable->name != nullptr ? variable->name : "", proposed.c_str());
    LogToServer(message.c_str());
    proposed.assign(current != nullptr ? current : "");
    return false;
}

bool LeadingNumberInRange(const Text& proposed, double low, double high, double* value) {
    if (IsBlank(proposed)) {
        return false;
    }
    // As strtod in the C locale: what no number starts is 0.
    const char* text = proposed.c_str();
    double number = 0;
    // Text without a number therefore passes when the range includes 0: "abc" is accepted for
    // 0..10 and refused for 1..10.
    if (!ScanDouble(text, number)) {
        number = 0;
    }
    // Negating the whole condition also refuses a NaN, for which both comparisons are false.
    if (!(number >= low && number <= high)) {
        return false;
    }
    // The caller may pass null to check only; after a refusal its value is unchanged.
    if (value != nullptr) {
        *value = number;
    }
    return true;
}

bool NormalizeColor(Text& proposed) {
    if (IsBlank(proposed)) {
        return false;
    }
    int rgb[3] = {0, 0, 0};
    if (ReadIntegers(proposed.c_str(), rgb, 3) != 3) {
        return false;
    }
    // Numbers out of range are limited, not refused, and anything after the third is dropped: "300
    // -5 20 7" becomes "255 0 20".
    const ColorBytes color = ClampColor(rgb);
    proposed.format("%i %i %i", color.red, color.green, color.blue);
    return true;
}

bool NormalizeLetters(Text& proposed) {
    TrimWhitespace(proposed);
    char* text = proposed.data();
    bool letters_only = true;
    // The loop goes on after a bad character, so the whole text is lower-cased even when it is
    // refused. A text that is empty after trimming is accepted.
    for (std::size_t i = 0; i < proposed.size(); ++i) {
        // The C locale's letters, whatever locale is set.
        if (text[i] >= 'A' && text[i] <= 'Z') {
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
        }
        if (text[i] < 'a' || text[i] > 'z') {
            letters_only = false;
        }
    }
    return letters_only;
}

bool NormalizeHudPosition(Text& proposed) {
    if (IsBlank(proposed)) {
        return false;
    }
    // As "%lf %lf" reads them; an infinity or a NaN fails the range check below.
    const char* text = proposed.c_str();
    double x = 0;
    double y = 0;
    if (!ScanDouble(text, x) || !ScanDouble(text, y)) {
        return false;
    }
    // -1 centres the text; any other value must be a fraction of the screen.
    auto valid = [](double value) {
        // Among negative values only -1 passes, give or take rounding: -0.5 leaves a distance of
        // 0.5 and is refused.
        if (value < 0) {
            return std::fabs(value + 1.0) <= DBL_EPSILON;
        }
        return value <= 1.0;
    };
    if (!valid(x) || !valid(y)) {
        return false;
    }
    // Rewrites both numbers with six decimals, so "-1 0.35" becomes "-1.000000 0.350000"; the
    // separator may follow the locale and is therefore put right afterwards.
    proposed.format("%lf %lf", x, y);
    UseDecimalDot(proposed);
    return true;
}

ColorBytes ParseColor(const char* text) {
    int values[3] = {0, 0, 0};
    // A null text gives black.
    if (text != nullptr) {
        ReadIntegers(text, values, 3);
    }
    return ClampColor(values);
}

void InstallConfigFileHandler() {
    // Unclaimed: it stays in the unowned list until Meta_Detach deletes it.
    static_cast<void>(
        hook_regamedll_InstallGameRules(&ConfigFileHandler, nullptr, HC_PRIORITY_HIGH, HookState::Enabled));
}
