// The module's console variables: their defaults, forced at every start-up, the tool switches,
// the access letters and the value checks that keep a rejected value out.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using support::PrintTo;

using support::cvar_text;
using support::log_texts;
using support::ModuleScene;
using support::rejection_line;
using support::set_cvar;

// Both pointers are borrowed from the catalogue's strings, which have to outlive every use of the
// list.
struct Default {
    const char* name;
    const char* value;
};

// The catalogue of the module's variables, kept once for all tests.
const std::vector<Default>& Defaults() {
    // The lambda is called on the spot and its result initialises the static, so the list is built
    // on the first call and later calls return the same one.
    static const std::vector<Default> defaults = [] {
        std::vector<Default> list;
        for (const auto& [name, value] : frame::module_cvars()) {
            list.push_back({name.c_str(), value.c_str()});
        }
        return list;
    }();
    return defaults;
}

TEST(ConsoleVariables, AllExistWithTheirDefaultsAfterStartUp) {
    // Without a map start no configuration file has run, so the values seen are those that loading
    // the module set.
    ModuleScene scene({.start_map = false});
    for (const Default& d : Defaults()) {
        const cvar_t* variable = scene.server.cvar(d.name);
        ASSERT_NE(variable, nullptr) << d.name;
        EXPECT_STREQ(variable->string, d.value) << d.name;
        // Zero means that none of the engine's variable flags is set on it.
        EXPECT_EQ(variable->flags, 0) << d.name;
    }
    EXPECT_TRUE(log_texts(scene.server).empty());
}

TEST(ConsoleVariables, VariablesThatAlreadyExistAreResetToTheirDefaults) {
    // Another plug-in (or a previous load) left every variable at a value of its own.
    std::vector<cvar_t> records(Defaults().size());  // outlives the engine that links them
    host::Server server;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // cvar_t is the engine's C structure with plain char pointers, hence the casts. The
        // records are registered before the module loads, so the module meets names that are
        // already taken.
        records[i].name = const_cast<char*>(Defaults()[i].name);
        records[i].string = const_cast<char*>("1");
        server.engine().register_cvar(&records[i]);
    }
    ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    // The values are read by name through the server, so this checks what other users of the
    // variable would get.
    for (const Default& d : Defaults()) {
        EXPECT_EQ(cvar_text(server, d.name), d.value) << d.name;
    }
    // A switch forced back to "0" leaves its tool off until someone sets it again.
    server.start_map("de_dust2");
    // The variables held "1" before the load. Neither that old value nor the map start may leave a
    // tool hooked.
    EXPECT_FALSE(support::module_hooked(server, "GetForceCamera"));
    EXPECT_FALSE(support::module_hooked(server, "ShowVGUIMenu"));
    // The switch has to react to later changes even though the variable was first registered by
    // someone else.
    server.console("afl_enable 1");
    EXPECT_TRUE(support::module_hooked(server, "GetForceCamera"));
}

TEST(ConsoleVariables, EveryStartUpResetsTheValuesOfTheLastLoad) {
    ModuleScene scene;
    for (const Default& d : Defaults()) {
        // Not every variable takes "1": a colour needs three numbers and refuses it, which leaves
        // its default in place. The others now hold something that the next load must overwrite.
        set_cvar(scene.server, d.name, "1");
    }
    // Only the module goes; the same server stays, so its variables carry their changed values
    // into the second load.
    scene.server.unload_module();
    ASSERT_EQ(scene.server.load_module().amxx_attach, 0) << scene.server.module_output();
    for (const Default& d : Defaults()) {
        EXPECT_EQ(cvar_text(scene.server, d.name), d.value) << d.name;
    }
}

// A proposed value and what the variable holds afterwards; rejected values leave the log line.
struct ValueCase {
    // Names the generated test. The locale cases further down leave it empty because their own row
    // carries the name.
    const char* name;
    const char* variable;
    const char* proposed;
    // Compared as exact text, so the format counts too: a HUD position "0 1" is stored as
    // "0.000000 1.000000" and a beam rate "1" as "1.0", while a stats rate "10" stays "10".
    const char* stored;            // null: rejected, the previous value stays
    // Needed where the value is changed before it is refused. Letters are trimmed and lower-cased
    // first, so " A B " is reported as "a b".
    const char* logged = nullptr;  // the value as the rejection line shows it (default: proposed)
};

class ValueChecks : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueChecks, StoreTheCanonicalFormOrKeepThePreviousValue) {
    const ValueCase& c = GetParam();
    ModuleScene scene;
    // Read from a fresh scene before the change, so a rejected value has to leave exactly this
    // text behind.
    const std::string previous = cvar_text(scene.server, c.variable);
    set_cvar(scene.server, c.variable, c.proposed);
    const std::vector<std::string> log = log_texts(scene.server);
    if (c.stored != nullptr) {
        EXPECT_EQ(cvar_text(scene.server, c.variable), c.stored);
        // The message after << is evaluated only when the check fails, and then the log has a
        // first entry to show.
        EXPECT_TRUE(log.empty()) << log.front();
        return;
    }
    EXPECT_EQ(cvar_text(scene.server, c.variable), previous);
    // An assertion rather than an expectation, because the lines below index the first entry.
    // Exactly one line also rules out a second report caused by putting the previous value back.
    ASSERT_EQ(scene.server.log().size(), 1u);
    EXPECT_EQ(scene.server.log()[0].level, at_logged);
    EXPECT_EQ(log[0], rejection_line(c.variable, c.logged != nullptr ? c.logged : c.proposed));
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleVariables, ValueChecks,
    ::testing::Values(
        // Colours: three numbers in any integer form, clamped.
        ValueCase{"ColorClampedAndTrailingTextIgnored", "whdh_box_color", "300 -5 12abc", "255 0 12"},
        ValueCase{"ColorHexAndOctal", "whdh_box_color", "0x10 010 5", "16 8 5"},
        ValueCase{"ColorNumbersBeyondAnInt", "whdh_line_color_t", "99999999999 -99999999999 0x1ff", "255 0 255"},
        ValueCase{"ColorSignsAndNoBlanks", "whdh_line_color_ct", "+7-2+300", "7 0 255"},
        ValueCase{"ColorLeadingBlanks", "whdh_line_color_ct", "  1   2 3", "1 2 3"},
        ValueCase{"ColorOfTheHud", "sstats_hud_color", "256 256 256", "255 255 255"},
        ValueCase{"ColorEachComponentJustOutside", "whdh_box_color", "-1 256 -1", "0 255 0"},
        ValueCase{"ColorEachComponentJustOutsideTheOtherEnd", "whdh_box_color_ct", "256 -1 256", "255 0 255"},
        ValueCase{"ColorEachComponentAtItsEnds", "whdh_line_color_hit", "0 255 0", "0 255 0"},
        ValueCase{"ColorEachComponentAtItsOtherEnds", "whdh_box_color", "255 0 255", "255 0 255"},
        ValueCase{"ColorBareHexPrefixIsZero", "whdh_box_color", "1 0x 2", "1 0 2"},
        ValueCase{"ColorUpperCaseHex", "whdh_box_color", "0XfF -0x1 0X", "255 0 0"},
        ValueCase{"ColorOctalEndsBeforeAnEight", "whdh_box_color", "08 1", "0 8 1"},
        ValueCase{"ColorName", "whdh_box_color", "red", nullptr},
        ValueCase{"ColorTwoNumbers", "whdh_box_color_t", "1 2", nullptr},
        ValueCase{"ColorExponentIsNoInteger", "whdh_box_color_t", "1e5 2 3", nullptr},
        ValueCase{"ColorSignWithoutDigits", "whdh_box_color_t", "1 2 -", nullptr},
        ValueCase{"ColorEmpty", "whdh_box_color_hit", "", nullptr},
        ValueCase{"ColorBlank", "sstats_hud_color", " \t ", nullptr},
        // HUD positions: fractions of the screen or -1 (centred).
        ValueCase{"HudCentred", "sstats_hud_pos", "-1 0.5", "-1.000000 0.500000"},
        ValueCase{"HudEdges", "sstats_hud_pos", "0 1", "0.000000 1.000000"},
        ValueCase{"HudOtherEdges", "sstats_hud_pos", "1 0", "1.000000 0.000000"},
        ValueCase{"HudNegativeZero", "sstats_hud_pos", "-0 0.5", "-0.000000 0.500000"},
        ValueCase{"HudMinusOneWithinEpsilonBelow", "sstats_hud_pos", "-1.0000000000000002 0", "-1.000000 0.000000"},
        ValueCase{"HudMinusOneWithinEpsilonAbove", "sstats_hud_pos", "0 -0.9999999999999998", "0.000000 -1.000000"},
        ValueCase{"HudExponentWithoutDigits", "sstats_hud_pos", "1e 0.5", "1.000000 0.500000"},
        ValueCase{"HudExponentSignWithoutDigits", "sstats_hud_pos", "0.5e- 1E+", "0.500000 1.000000"},
        ValueCase{"HudHexadecimal", "sstats_hud_pos", "0x1p-1 -0x1", "0.500000 -1.000000"},
        ValueCase{"HudBeyondTheScreen", "sstats_hud_pos", "1.5 0", nullptr},
        ValueCase{"HudJustBeyondTheScreen", "sstats_hud_pos", "1.0000000000000002 0", nullptr},
        ValueCase{"HudJustBelowZero", "sstats_hud_pos", "-0.000001 0", nullptr},
        ValueCase{"HudNegativeOtherThanMinusOne", "sstats_hud_pos", "-0.5 0", nullptr},
        ValueCase{"HudMinusOneBeyondEpsilonBelow", "sstats_hud_pos", "-1.0000000000000004 0", nullptr},
        ValueCase{"HudMinusOneBeyondEpsilonAbove", "sstats_hud_pos", "-0.9999999999999996 0", nullptr},
        ValueCase{"HudInvalidYBeyondTheScreen", "sstats_hud_pos", "0.5 1.000001", nullptr},
        ValueCase{"HudInvalidYBelowZero", "sstats_hud_pos", "0.5 -0.000001", nullptr},
        ValueCase{"HudInvalidYBelowMinusOne", "sstats_hud_pos", "0.5 -1.000001", nullptr},
        ValueCase{"HudOneNumber", "sstats_hud_pos", "0.5", nullptr},
        ValueCase{"HudSecondIsABareHexPrefix", "sstats_hud_pos", "0.5 0x", nullptr},
        ValueCase{"HudSecondIsNoNumber", "sstats_hud_pos", "0.5 y", nullptr},
        ValueCase{"HudNumberBeyondADouble", "sstats_hud_pos", "1e999 0.5", nullptr},
        ValueCase{"HudInfinity", "sstats_hud_pos", "0.5 -infinity", nullptr},
        ValueCase{"HudNotANumber", "sstats_hud_pos", "nan 0.5", nullptr},
        ValueCase{"HudNotANumberSecond", "sstats_hud_pos", "0.5 NaN", nullptr},
        ValueCase{"HudEmpty", "sstats_hud_pos", "", nullptr},
        // Letters: trimmed, lower-cased, letters only.
        ValueCase{"LettersTrimmedAndLowered", "sstats_display", " AbC ", "abc"},
        ValueCase{"LettersEmpty", "sstats_display", "", ""},
        ValueCase{"LettersWithADigit", "sstats_display", "A1", nullptr, "a1"},
        ValueCase{"LettersWithABlankBetween", "sstats_display", " A B ", nullptr, "a b"},
        ValueCase{"LettersAtTheAlphabetsEnds", "sstats_display", "aZzA", "azza"},
        ValueCase{"LettersNextToLowerCaseA", "sstats_display", "a`", nullptr},
        ValueCase{"LettersNextToLowerCaseZ", "sstats_display", "z{", nullptr},
        ValueCase{"LettersNextToUpperCaseA", "sstats_display", "A@", nullptr, "a@"},
        ValueCase{"LettersNextToUpperCaseZ", "sstats_display", "Z[", nullptr, "z["},
        // Update rates: the tools' own ranges.
        ValueCase{"BeamRateRounded", "whdh_beam_update_rate", "0.25", "0.3"},
        ValueCase{"BeamRateWhole", "whdh_beam_update_rate", "1", "1.0"},
        ValueCase{"BeamRateLowest", "whdh_beam_update_rate", "0.1", "0.1"},
        ValueCase{"BeamRateHighest", "whdh_beam_update_rate", "1.0", "1.0"},
        ValueCase{"BeamRateTooLow", "whdh_beam_update_rate", "0.04", nullptr},
        ValueCase{"BeamRateJustTooLow", "whdh_beam_update_rate", "0.099999", nullptr},
        ValueCase{"BeamRateTooHigh", "whdh_beam_update_rate", "1.5", nullptr},
        ValueCase{"BeamRateJustTooHigh", "whdh_beam_update_rate", "1.000001", nullptr},
        ValueCase{"BeamRateEmpty", "whdh_beam_update_rate", "", nullptr},
        ValueCase{"StatsRateHighest", "sstats_update_rate", "10", "10"},
        ValueCase{"StatsRateLowest", "sstats_update_rate", "0.1", "0.1"},
        ValueCase{"StatsRateTooLow", "sstats_update_rate", "0.05", nullptr},
        ValueCase{"StatsRateJustTooLow", "sstats_update_rate", "0.099999", nullptr},
        ValueCase{"StatsRateTooHigh", "sstats_update_rate", "11", nullptr},
        ValueCase{"StatsRateJustTooHigh", "sstats_update_rate", "10.000001", nullptr},
        ValueCase{"StatsRateBlank", "sstats_update_rate", "  ", nullptr},
        // The other switches and the cached access letters are stored trimmed.
        ValueCase{"SwitchTrimmed", "ispec_enable", " 1 ", "1"},
        ValueCase{"StatsSwitchTrimmed", "sstats_enable", "\t0\n", "0"},
        ValueCase{"EspSwitchTrimmed", "whdh_enable", " yes\r", "yes"},
        ValueCase{"CachedAccessTrimmed", "whdh_access", " ab ", "ab"},
        ValueCase{"StatsAccessTrimmed", "sstats_access", " l ", "l"},
        ValueCase{"TeamAccessBlankBecomesEmpty", "uct_access", "   ", ""},
        // Variables read at each use are stored as given.
        ValueCase{"PlainTextUntouched", "ispec_command", " /hide ", " /hide "},
        ValueCase{"LiveAccessUntouched", "afl_access", " d ", " d "}),
    [](const auto& row) { return std::string(row.param.name); });

// Shows that a rejection goes back to the last accepted value, not to the default.
TEST(ConsoleVariables, RejectionFromTheConsoleKeepsTheLastAcceptedValue) {
    ModuleScene scene;
    // The quotes make the three numbers one console argument, so the variable receives them all as
    // one value.
    scene.server.console("whdh_box_color \"1 2 3\"");
    scene.server.console("whdh_box_color red");
    scene.server.console("whdh_box_color red");
    EXPECT_EQ(cvar_text(scene.server, "whdh_box_color"), "1 2 3");
    // No comparison with the current value: each set is checked (and rejected) again.
    EXPECT_EQ(log_texts(scene.server), (std::vector<std::string>{rejection_line("whdh_box_color", "red"),
                                                                 rejection_line("whdh_box_color", "red")}));
}

// The one switch handler every tool shares: the value is stored trimmed and its first character
// says on or off, whatever the tool was before. afl and uct show it by their registrations and by
// what an admin gets: a free camera, the team menu with the spectator choice.
struct SwitchCase {
    // The raw text as set, blanks and control characters included.
    const char* value;
    const char* stored;
    // Off means that the trimmed text is empty or begins with "0". The text is not read as a
    // number, so "01", "0.5" and "0x1" are all off, while "-1", "abc" and "/" are on.
    bool on;
};

// Ties a switch to what can be observed of its tool from outside: the hooks it registers and the
// service an admin gets. Another tool is covered by adding one more entry to the table.
struct SwitchedTool {
    const char* variable;
    // The expected registrations at one hook point in either state. The lists are compared whole,
    // so an additional or a doubled hook fails.
    struct Levels {
        const char* registry;
        std::vector<int> on, off;  // the module's levels there
    };
    std::vector<Levels> hooks;
    // Lines put before the switch in the configuration file, for a tool whose effect shows only
    // under certain game settings.
    const char* config;
    // Asks the running server whether the admin gets the tool's service. It may act on the server
    // to find out, so it runs after the hook levels have been compared.
    std::function<bool(host::Server&, host::Player admin)> serves;
};

const std::vector<SwitchedTool>& SwitchedTools() {
    // For InstallGameRules the level 192 is listed both on and off: that hook stays whatever
    // afl_enable says, and only the one at 128 comes and goes with the switch. The other hook
    // points are empty when their tool is off. afl also needs mp_forcecamera 1, since a free
    // camera proves something only where the game restricts it.
    static const std::vector<SwitchedTool> tools = {
        {"afl_enable",
         {{"GetForceCamera", {128}, {}}, {"InstallGameRules", {192, 128}, {192}}},
         "mp_forcecamera 1\n",
         [](host::Server& server, host::Player admin) { return support::roams_freely(server, admin); }},
        {"uct_enable",
         {{"ShowVGUIMenu", {128}, {}}, {"HandleMenu_ChooseTeam", {128}, {}}},
         "",
         [](host::Server& server, host::Player admin) {
             // The admin joins a team first, so the menu is judged for a player who already plays
             // on a side.
             server.join_team(admin, host::Team::CT);
             return support::offered_spectator_menu(server, admin);
         }},
    };
    return tools;
}

// GoogleTest finds this overload through the argument's namespace and uses it in its messages, in
// place of a dump of the structure's bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << '"' << c.value << "\" " << (c.on ? "on" : "off");
}

class SwitchSpellings : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchSpellings, AreStoredTrimmedAndTurnTheToolOnOrOff) {
    const SwitchCase& c = GetParam();
    for (const SwitchedTool& tool : SwitchedTools()) {
        // Each spelling is tried from off and from on. That covers the real transitions as well as
        // those that leave the state alone, such as "yes" on a tool that is already on.
        for (const char* before : {"0", "1"}) {
            const std::string where = std::string(tool.variable) + " from " + before + " to \"" + c.value + "\"";
            // The starting state comes from the configuration file, the tool's own settings first;
            // for afl this gives "mp_forcecamera 1" and then "afl_enable 0". A new scene for each
            // combination keeps one tool's state out of the next check.
            ModuleScene scene(std::string(tool.config) + tool.variable + " " + before + "\n");
            set_cvar(scene.server, tool.variable, c.value);
            // The variable keeps the trimmed spelling and is not reduced to 0 or 1: "\t2\n" is
            // stored as "2" and "00" stays "00".
            EXPECT_EQ(cvar_text(scene.server, tool.variable), c.stored) << where;
            for (const SwitchedTool::Levels& levels : tool.hooks) {
                // Coming from on to another on value, the list must still hold each level once; a
                // second registration would add another 128.
                EXPECT_EQ(support::module_levels(scene.server, levels.registry), c.on ? levels.on : levels.off)
                    << where << ": " << levels.registry;
            }
            // The admin connects after the change, so the service is judged for a player who
            // arrives with the tool already in its final state.
            const host::Player admin = scene.server.connect("admin", {.flags = "d"});
            EXPECT_EQ(tool.serves(scene.server, admin), c.on) << where;
            // Any text is a valid switch value, so none of the spellings may leave a rejection
            // line.
            EXPECT_TRUE(log_texts(scene.server).empty()) << where;
        }
    }
}

// No name generator is given, so GoogleTest numbers these cases; a row inserted in the middle
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(
    ConsoleVariables, SwitchSpellings,
    ::testing::Values(
        SwitchCase{.value = "1", .stored = "1", .on = true}, SwitchCase{.value = " 1 ", .stored = "1", .on = true},
        SwitchCase{.value = "\t2\n", .stored = "2", .on = true}, SwitchCase{.value = "-1", .stored = "-1", .on = true},
        SwitchCase{.value = "yes", .stored = "yes", .on = true},
        SwitchCase{.value = "abc", .stored = "abc", .on = true}, SwitchCase{.value = "/", .stored = "/", .on = true},
        SwitchCase{.value = "0", .stored = "0", .on = false}, SwitchCase{.value = " 0 ", .stored = "0", .on = false},
        SwitchCase{.value = " 0\t", .stored = "0", .on = false}, SwitchCase{.value = "00", .stored = "00", .on = false},
        SwitchCase{.value = "01", .stored = "01", .on = false},
        SwitchCase{.value = "0.5", .stored = "0.5", .on = false},
        SwitchCase{.value = "0x1", .stored = "0x1", .on = false}, SwitchCase{.value = "", .stored = "", .on = false},
        SwitchCase{.value = "   ", .stored = "", .on = false}));

TEST(ConsoleVariables, SettingASwitchToItsValueAgainChangesNothing) {
    ModuleScene scene;
    set_cvar(scene.server, "afl_enable", "1");
    // A copy taken after the first switching on, for comparison once two more on values have been
    // set.
    const auto hooks = scene.server.module_hooks("GetForceCamera");
    set_cvar(scene.server, "afl_enable", "1");
    // "yes" differs from "1" as text but means the same state, so this change must not touch the
    // hook either.
    set_cvar(scene.server, "afl_enable", "yes");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(scene.server.module_hooks("GetForceCamera")[0].function, hooks[0].function);
    set_cvar(scene.server, "afl_enable", "0");
    // The second "0" finds the tool already off and has no hook left to remove.
    set_cvar(scene.server, "afl_enable", "0");
    EXPECT_FALSE(support::module_hooked(scene.server, "GetForceCamera"));
}

// A hostile text is data everywhere: stored or rejected, never formatted.
TEST(ConsoleVariables, FormatDirectivesInAValueNeverReachAFormat) {
    // Used as a format, %s would read and %n would write through arguments that do not exist, and
    // %x or %p would alter the text. It holds no blanks and no capitals, so trimming and
    // lower-casing leave it as it is and an accepted value can be compared exactly.
    const std::string hostile = "%s%s%n%x%p";
    ModuleScene scene;
    for (const Default& d : Defaults()) {
        const std::string previous = cvar_text(scene.server, d.name);
        // The size before the change lets the check ask for exactly one new line per rejected
        // variable, as the log keeps growing over the loop.
        const std::size_t logged = scene.server.log().size();
        set_cvar(scene.server, d.name, hostile);
        const std::string now = cvar_text(scene.server, d.name);
        // The test does not list which variables have checks. A value that stayed put must have
        // been rejected and logged; any other must now hold the text unchanged.
        if (now == previous && hostile != previous) {
            ASSERT_EQ(scene.server.log().size(), logged + 1) << d.name;
            EXPECT_EQ(scene.server.log().back().text, rejection_line(d.name, hostile)) << d.name;
        } else {
            EXPECT_EQ(now, hostile) << d.name;
        }
    }
    // The variables at that value survive a map start (the configuration file reads them again).
    scene.server.write_config("vantorel.cfg", "sstats_hud_pos \"%n%n %s\"\nvantorel_lang %s%n\n");
    // Starting the next map executes the rewritten file, so the same kind of text now comes in
    // through the configuration file instead of a direct set.
    scene.server.change_map("de_aztec");
    // A few frames give work done after the map start a chance to use the stored values.
    scene.server.run_frames(2);
    // The file's rejected position must be the newest entry, so neither the language setting after
    // it nor the frames may log anything.
    EXPECT_EQ(scene.server.log().back().text, rejection_line("sstats_hud_pos", "%n%n %s"));
    EXPECT_EQ(cvar_text(scene.server, "vantorel_lang"), "%s%n");
}

// A plug-in may set a locale inside the server: the values are still read and written with "." as
// the decimal point, and only the letters of the C locale are letters. The locale is set around
// the change alone, the first of its kind found here; without one the case is skipped.
const char* const kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                     "ru_RU.UTF-8", "ru_RU.utf8", nullptr};
// Single-byte locales, in which the byte 0xC9 is a capital letter of its own; in UTF-8 it would
// only be part of a longer sequence. Systems spell the same locale differently, hence several
// names each, and the null ends the list.
const char* const kLatinLocales[] = {"de_DE.ISO-8859-1", "de_DE.iso88591", "de_DE", "fr_FR.ISO-8859-1",
                                     "fr_FR.iso88591",   "fr_FR",          nullptr};

// Wraps a ValueCase with the kind of locale it has to withstand. The result expected is the one
// the C locale gives.
struct LocaleCase {
    const char* name;
    // Points to the first name of a list that must end with a null pointer, since the search has
    // no other bound.
    const char* const* locales;
    // Appears only in the message of a skipped case.
    const char* kind;
    ValueCase value;
};

// Back to the C locale however the case ends.
struct LocaleSet {
    // setlocale returns null for a locale that is not installed and changes nothing then, so the
    // loop can go on to the next name and stops at the first success.
    explicit LocaleSet(const char* const* names) {
        for (const char* const* name = names; *name != nullptr && chosen == nullptr; ++name)
            chosen = std::setlocale(LC_ALL, *name);
    }
    // The locale belongs to the whole process; left in place, it would change how later tests in
    // the same run read and print numbers.
    ~LocaleSet() { std::setlocale(LC_ALL, "C"); }
    // Null until a locale was set, which both the loop and the skip rely on. It is only tested for
    // null: the text it points to may change with the next setlocale call.
    const char* chosen = nullptr;
};

class LocaleValueChecks : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleValueChecks, AreThoseOfTheCLocale) {
    const ValueCase& c = GetParam().value;
    ModuleScene scene;
    // Read while the C locale is still active, so the comparison value does not depend on the
    // locale under test.
    const std::string previous = cvar_text(scene.server, c.variable);
    {
        // The object needs a name, as an unnamed one would be destroyed at the end of its own
        // statement and the change would run in the C locale. The enclosing block ends the locale
        // before the results are compared.
        const LocaleSet locale(GetParam().locales);
        // The skip returns from the test at once, and the destructor still runs on the way out.
        if (locale.chosen == nullptr) GTEST_SKIP() << "no " << GetParam().kind << " locale is installed here";
        set_cvar(scene.server, c.variable, c.proposed);
    }
    const std::vector<std::string> log = log_texts(scene.server);
    if (c.stored != nullptr) {
        EXPECT_EQ(cvar_text(scene.server, c.variable), c.stored);
        EXPECT_TRUE(log.empty()) << log.front();
        return;
    }
    EXPECT_EQ(cvar_text(scene.server, c.variable), previous);
    // One line exactly, and the index below depends on it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], rejection_line(c.variable, c.logged != nullptr ? c.logged : c.proposed));
}

// Reading by the locale would turn these results around. With a decimal comma "0.5" would be read
// as 0 and refused, while "0,25 0,5" would pass as a pair. A rounded 0.25 would be written "0,3".
// In Latin-1 the byte 0xC9 would count as a letter and be lower-cased to 0xE9; here it is refused
// and logged as it came.
INSTANTIATE_TEST_SUITE_P(ConsoleVariables, LocaleValueChecks,
                         ::testing::Values(LocaleCase{"StatsRateWithAPoint", kCommaLocales, "comma-decimal",
                                                      ValueCase{"", "sstats_update_rate", "0.5", "0.5"}},
                                           LocaleCase{"StatsRateWithAComma", kCommaLocales, "comma-decimal",
                                                      ValueCase{"", "sstats_update_rate", "0,05", nullptr}},
                                           LocaleCase{"BeamRateRoundedWithAPoint", kCommaLocales, "comma-decimal",
                                                      ValueCase{"", "whdh_beam_update_rate", "0.25", "0.3"}},
                                           LocaleCase{"HudWithPoints", kCommaLocales, "comma-decimal",
                                                      ValueCase{"", "sstats_hud_pos", "0.25 0.5", "0.250000 0.500000"}},
                                           LocaleCase{"HudWithCommas", kCommaLocales, "comma-decimal",
                                                      ValueCase{"", "sstats_hud_pos", "0,25 0,5", nullptr}},
                                           LocaleCase{"LettersOnlyOfTheCLocale", kLatinLocales, "Latin-1",
                                                      ValueCase{"", "sstats_display", "a\xC9", nullptr, "a\xC9"}},
                                           LocaleCase{"LettersLoweredOnlyInTheCLocale", kLatinLocales, "Latin-1",
                                                      ValueCase{"", "sstats_display", "AB", "ab"}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
