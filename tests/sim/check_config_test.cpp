// vantorel-sim --check-config: an operator's game directory (the shipped files, then one mistake
// each) run through the real module; every kind of mistake is found, and only mistakes count.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "check_config.h"
#include "host/platform/os.h"

namespace {

using sim::ConfigCheck;
using Kind = sim::ConfigFinding::Kind;

// Copies the files under VANTOREL_DIST_DIR into a throwaway game directory, damages that copy and
// lets sim::check_config judge it. OperatorDir owns the directory and offers the paths and edits;
// a table row brings a lambda that applies its damage to a fresh directory before the check runs.
// The Mistake rows demand a finding of a given kind and text, while the NoAlarm rows demand that
// such a finding is absent and fix the number of problems. report() gives the printed text, for
// failure messages and for tests on the wording.
const std::string kDist = VANTOREL_DIST_DIR;

// A game directory as the release archive leaves it, in a server root of its own beside the
// base game's directory, which holds the beam sprite.
class OperatorDir {
public:
    // root_ is built from server_root_, which works because server_root_ is declared first and
    // members are initialised in declaration order.
    OperatorDir() : server_root_(host::os::make_temp_dir("vantorel-operator-")), root_(server_root_ + "/cstrike") {
        host::os::make_dirs(server_root_ + "/valve/sprites");
        // The length is given because the data holds zero bytes: four letters, the byte 2 and
        // three zeros make 8. Built from the literal alone, the string would end at the first
        // zero, after 5 bytes.
        host::os::write_file(server_root_ + "/valve/sprites/laserbeam.spr", std::string("IDSP\x02\0\0\0", 8));
        host::os::make_dirs(root_ + "/addons/amxmodx/configs");
        host::os::make_dirs(root_ + "/addons/amxmodx/data/lang");
        host::os::make_dirs(root_ + "/sprites");
        host::os::copy_file(kDist + "/configs/vantorel.cfg", config());
        for (const char* name : {"whdh.txt", "invisible_spectator.txt"})
            host::os::copy_file(kDist + "/data/lang/" + name, lang(name));
        host::os::write_file(sprite(), std::string("IDSP\x02\0\0\0", 8));
    }
    ~OperatorDir() { host::os::remove_tree(server_root_); }
    // A copy would name the same directories, and whichever object was destroyed first would
    // delete them under the other.
    OperatorDir(const OperatorDir&) = delete;
    OperatorDir& operator=(const OperatorDir&) = delete;

    const std::string& root() const { return root_; }
    const std::string& server_root() const { return server_root_; }
    std::string config() const { return root_ + "/addons/amxmodx/configs/vantorel.cfg"; }
    std::string lang(const std::string& name) const { return root_ + "/addons/amxmodx/data/lang/" + name; }
    std::string sprite() const { return root_ + "/sprites/whdh.spr"; }

    // The lines land after all that the file already holds, so a setting repeated here comes later
    // than the shipped one. No newline is added; the callers end their text with one.
    void append_config(const std::string& lines) const {
        edit(config(), [&](std::string& text) { text += lines; });
    }
    // Replaces the first occurrence of from (which must be there) in a file.
    void replace(const std::string& path, const std::string& from, const std::string& to) const {
        // An empty from is found at position 0, so to is then inserted at the front of the file;
        // the byte order mark row uses this.
        edit(path, [&](std::string& text) {
            const std::size_t at = text.find(from);
            // A failed ASSERT returns from this lambda alone: edit() still writes the unchanged
            // text back, and the test goes on with its failure recorded.
            ASSERT_NE(at, std::string::npos) << from << " in " << path;
            text.replace(at, from.size(), to);
        });
    }

private:
    // Reads the whole file, lets change alter the text in memory and writes it back. When reading
    // fails, change is not called and nothing is written.
    static void edit(const std::string& path, const std::function<void(std::string&)>& change) {
        std::string text;
        ASSERT_TRUE(host::os::read_file(path, text)) << path;
        change(text);
        ASSERT_TRUE(host::os::write_file(path, text)) << path;
    }

    std::string server_root_;
    std::string root_;
};

// One row: make damages a fresh OperatorDir, and the check must then give a finding of this kind
// whose text contains says. The problem flag is compared twice, with that finding and with whether
// the check as a whole counted a problem.
struct Mistake {
    const char* name;
    std::function<void(const OperatorDir&)> make;
    Kind kind;
    const char* says;                // part of the finding's text
    bool problem;                    // would not work on the real server, so the check fails
    bool given_server_root = false;  // the operator names the server root, not cstrike
};

void PrintTo(const Mistake& row, std::ostream* out) {
    *out << row.name;
}

std::string report(const ConfigCheck& check) {
    std::ostringstream out;
    sim::print_config_check(check, out);
    return out.str();
}

// A changed value need not be a problem, as the tool_switched_on row shows, so the absence of
// Changed findings is asked for separately.
TEST(CheckConfig, TheShippedFilesHaveNoProblemAndNoChangedValue) {
    OperatorDir dir;
    const ConfigCheck check = sim::check_config(dir.root(), {});
    EXPECT_EQ(check.problems(), 0) << report(check);
    EXPECT_FALSE(check.has(Kind::Changed)) << report(check);
    EXPECT_NE(report(check).find("No problems found."), std::string::npos);
}

// A default written another way is stored as the default: nothing to report.
TEST(CheckConfig, ADefaultSpelledAnotherWayIsNoChange) {
    OperatorDir dir;
    // Three spellings that differ from the default as text but not in value: 0x0ff is 15 * 16 + 15
    // = 255, so the colour is 0 255 0; the position carries trailing zeros; the switch has spaces
    // around its 0.
    dir.append_config("whdh_box_color \"0 0x0ff 0\"\nsstats_hud_pos \"0.011000 0.910000\"\nispec_enable \" 0 \"\n");
    const ConfigCheck check = sim::check_config(dir.root(), {});
    EXPECT_EQ(check.problems(), 0) << report(check);
    EXPECT_FALSE(check.has(Kind::Changed)) << report(check);
}

TEST(CheckConfig, AModuleThatDoesNotStartIsAProblem) {
    OperatorDir dir;
    host::ServerOptions options;
    // Makes the host announce a minor version the module rejects at its start, so the module fails
    // while the files stay as shipped.
    options.regamedll_minor = 20;
    const ConfigCheck check = sim::check_config(dir.root(), options);
    EXPECT_TRUE(check.has(Kind::ModuleFailed)) << report(check);
    EXPECT_NE(report(check).find("ReGameDll API minor version mismatch"), std::string::npos) << report(check);
    EXPECT_GT(check.problems(), 0);
}

class CheckConfigFinds : public testing::TestWithParam<Mistake> {};

TEST_P(CheckConfigFinds, TheMistakeAndCountsItOnlyWhenItWouldNotWork) {
    const Mistake& row = GetParam();
    OperatorDir dir;
    row.make(dir);
    const ConfigCheck check = sim::check_config(row.given_server_root ? dir.server_root() : dir.root(), {});
    const std::string text = report(check);
    bool found = false;
    // The loop goes on after a match, so if several findings fit the row, all of them must carry
    // the expected problem flag.
    for (const sim::ConfigFinding& finding : check.findings) {
        if (finding.kind == row.kind && finding.text.find(row.says) != std::string::npos) {
            found = true;
            EXPECT_EQ(finding.problem, row.problem) << finding.text;
        }
    }
    EXPECT_TRUE(found) << text;
    // Looks at the whole check: a row with problem false also fails when anything else in its
    // directory is counted. With problem true the exact number is left open.
    EXPECT_EQ(check.problems() > 0, row.problem) << text;
}

const std::string kLangDir = "/addons/amxmodx/data/lang/";

// Mistakes are told apart by their effect. A colour of 300 is Clamped to 255 and not counted,
// while a rate of 20 is Rejected, keeps 1.0 and is counted. Access text with other characters
// still gives a mask: "d,e" ends up requiring "del", and "d e" a flag no admin can hold.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CheckConfigFinds,
    testing::Values(
        Mistake{"colour_word", [](const OperatorDir& d) { d.append_config("whdh_box_color red\n"); }, Kind::Rejected,
                "whdh_box_color \"red\" was rejected, so it keeps \"0 255 0\"", true},
        Mistake{"rate_out_of_range", [](const OperatorDir& d) { d.append_config("sstats_update_rate 20\n"); },
                Kind::Rejected, "sstats_update_rate \"20\" was rejected, so it keeps \"1.0\"", true},
        Mistake{"position_off_screen", [](const OperatorDir& d) { d.append_config("sstats_hud_pos \"1.5 0\"\n"); },
                Kind::Rejected, "sstats_hud_pos \"1.5 0\" was rejected", true},
        Mistake{"digit_in_letters", [](const OperatorDir& d) { d.append_config("sstats_display \"A1\"\n"); },
                Kind::Rejected, "sstats_display \"a1\" was rejected", true},
        Mistake{"misspelt_switch", [](const OperatorDir& d) { d.append_config("whdh_enabel 1\n"); }, Kind::Unknown,
                "whdh_enabel is no variable of Vantorel", true},
        Mistake{"semicolon_in_comment",
                [](const OperatorDir& d) { d.append_config("// colours; ispec_commnd /hide\n"); }, Kind::Unknown,
                "ispec_commnd is no variable of Vantorel", true},
        Mistake{"other_server_setting", [](const OperatorDir& d) { d.append_config("mp_timelimit 20\n"); },
                Kind::Unknown, "mp_timelimit is unknown to the substitute server", false},
        Mistake{"tool_switched_on",
                [](const OperatorDir& d) { d.replace(d.config(), "afl_enable \"0\"", "afl_enable 1"); }, Kind::Changed,
                "afl_enable is \"1\" (default \"0\")", false},
        Mistake{"language_file_missing",
                [](const OperatorDir& d) { host::os::remove_tree(d.lang("invisible_spectator.txt")); },
                Kind::LanguageFile, "invisible_spectator.txt is missing", true},
        Mistake{"language_file_without_entries",
                [](const OperatorDir& d) { host::os::write_file(d.lang("invisible_spectator.txt"), "[en]\n# none\n"); },
                Kind::LanguageFile, "the module says: [VANTOREL] WARNING! Failed to parse localization file", true},
        Mistake{"key_missing_in_one_language",
                [](const OperatorDir& d) {
                    // The search text includes the start of the German sentence, because BE_QUIET
                    // is a key in other sections too and replace() takes the first match. The
                    // leading newline ties the match to the start of a line.
                    d.replace(d.lang("invisible_spectator.txt"), "\nBE_QUIET = ^4[Vantorel]^1 Du", "\nBE_QUITE = Du");
                },
                Kind::LanguageFile, "invisible_spectator.txt [de] misses BE_QUIET", true},
        Mistake{"no_english_section",
                [](const OperatorDir& d) { d.replace(d.lang("whdh.txt"), "\n[en]\n", "\n[EN]\n"); }, Kind::LanguageFile,
                "whdh.txt has no [en] section", true},
        Mistake{"sprite_missing_while_whdh_on",
                [](const OperatorDir& d) {
                    // With whdh switched on the missing sprite is counted; the next row removes
                    // the same file with whdh left off and expects a finding that is not counted.
                    host::os::remove_tree(d.sprite());
                    d.append_config("whdh_enable 1\n");
                },
                Kind::Sprite, "whdh_marker_sprite \"sprites/whdh.spr\" is missing: the module refuses it", true},
        Mistake{"sprite_missing_while_whdh_off", [](const OperatorDir& d) { host::os::remove_tree(d.sprite()); },
                Kind::Sprite, "whdh_marker_sprite \"sprites/whdh.spr\" is missing (needed once whdh is on)", false},
        Mistake{"marker_not_a_sprite",
                [](const OperatorDir& d) {
                    // The named file exists but starts with GIF89a where the sprites written by
                    // OperatorDir start with IDSP, so this row tests the content and not the
                    // presence.
                    d.append_config("whdh_enable 1\nwhdh_marker_sprite sprites/marker.gif\n");
                    host::os::write_file(d.root() + "/sprites/marker.gif", "GIF89a");
                },
                Kind::Sprite, "whdh_marker_sprite \"sprites/marker.gif\" is not a sprite file", true},
        Mistake{"configuration_missing", [](const OperatorDir& d) { host::os::remove_tree(d.config()); },
                Kind::ConfigMissing, "vantorel.cfg is missing", true},
        Mistake{"beam_sprite_missing_while_whdh_on",
                [](const OperatorDir& d) { d.append_config("whdh_enable 1\nwhdh_beam_sprite sprites/beam.spr\n"); },
                Kind::Sprite, "whdh_beam_sprite \"sprites/beam.spr\" is missing: the module refuses it", true},
        Mistake{"beam_not_a_sprite",
                [](const OperatorDir& d) {
                    // This sprite lies in valve and not in cstrike, so the checker has to fall
                    // back to the base game's directory to report it as no sprite file rather than
                    // as missing.
                    d.append_config("whdh_enable 1\n");
                    host::os::write_file(d.server_root() + "/valve/sprites/laserbeam.spr", "BM");
                },
                Kind::Sprite, "whdh_beam_sprite \"sprites/laserbeam.spr\" is not a sprite file", true},
        Mistake{"switch_as_a_word", [](const OperatorDir& d) { d.append_config("whdh_enable \"off\"\n"); },
                Kind::Switch, "whdh_enable \"off\" is not a number: the module reads it as 1 (on", true},
        Mistake{"number_switch_as_a_word", [](const OperatorDir& d) { d.append_config("ispec_lock_say \"yes\"\n"); },
                Kind::Switch, "ispec_lock_say \"yes\" is not a number: the module reads it as 0 (off)", true},
        Mistake{"access_with_a_space", [](const OperatorDir& d) { d.append_config("whdh_access \"d e\"\n"); },
                Kind::Access, "requires the flags \"de\" and one no admin can hold, so no one can use whdh", true},
        Mistake{"access_with_a_comma", [](const OperatorDir& d) { d.append_config("afl_access \"d,e\"\n"); },
                Kind::Access, "afl_access \"d,e\" holds more than flag letters: the module requires the flags \"del\"",
                true},
        Mistake{"access_as_a_constant_name", [](const OperatorDir& d) { d.append_config("uct_access ADMIN_BAN\n"); },
                Kind::Access, "the module requires the flags \"abdimn\" and one no admin can hold", true},
        Mistake{"semicolon_cuts_a_comment", [](const OperatorDir& d) { d.append_config("// boxes; whdh_enable 1\n"); },
                Kind::CommentCut, "cuts this comment at \";\" and runs \"whdh_enable 1\" as a command", true},
        Mistake{"tool_prefix_letters_swapped", [](const OperatorDir& d) { d.append_config("wdhd_enable 1\n"); },
                Kind::Unknown, "wdhd_enable is no variable of Vantorel; did you mean whdh_enable?", true},
        Mistake{"tool_prefix_short_of_a_letter", [](const OperatorDir& d) { d.append_config("sstat_enable 1\n"); },
                Kind::Unknown, "sstat_enable is no variable of Vantorel; did you mean sstats_enable?", true},
        Mistake{"chat_text_too_long",
                [](const OperatorDir& d) {
                    // The 200 letters go in front of the existing text. replace() edits the first
                    // BE_QUIET line, and the expected [en] relies on that line being in the
                    // English section.
                    d.append_config("ispec_enable 1\n");
                    d.replace(d.lang("invisible_spectator.txt"),
                              "\nBE_QUIET =", "\nBE_QUIET = " + std::string(200, 'x'));
                },
                Kind::LanguageText, "[en] BE_QUIET is", true},
        Mistake{"menu_too_long",
                [](const OperatorDir& d) {
                    // The two title rows differ in length alone: 480 extra letters must be
                    // reported as a menu that is too long, 520 as a line that is split.
                    d.replace(d.lang("whdh.txt"), "\nMENU_TITLE =", "\nMENU_TITLE = " + std::string(480, 'x'));
                },
                Kind::LanguageText, "whdh.txt [en] makes a menu of up to", true},
        Mistake{"language_line_too_long",
                [](const OperatorDir& d) {
                    d.replace(d.lang("whdh.txt"), "\nMENU_TITLE =", "\nMENU_TITLE = " + std::string(520, 'x'));
                },
                Kind::LanguageText, "bytes of a line and takes the rest as a line of its own", true},
        Mistake{"zero_byte_in_language_file",
                [](const OperatorDir& d) { d.replace(d.lang("whdh.txt"), "\nEXIT =", std::string("\nEXIT =\0", 8)); },
                Kind::LanguageText, "holds a zero byte", true},
        Mistake{"language_file_not_utf8",
                [](const OperatorDir& d) { d.replace(d.lang("whdh.txt"), "\nEXIT =", "\nEXIT = \xE9"); },
                Kind::LanguageText, "is not UTF-8 text", true},
        Mistake{"server_root_given", [](const OperatorDir&) {}, Kind::NotGameDir,
                "this looks like the server root; pass its cstrike directory", true, true},
        Mistake{"colour_above_range", [](const OperatorDir& d) { d.append_config("whdh_box_color \"300 0 0\"\n"); },
                Kind::Clamped, "whdh_box_color \"300 0 0\" becomes \"255 0 0\"", false}),
    [](const testing::TestParamInfo<Mistake>& row) { return std::string(row.param.name); });

// What the module takes as meant is no finding of that kind, and nothing is counted twice.
struct NoAlarm {
    const char* name;
    std::function<void(const OperatorDir&)> make;
    // With an empty says the row forbids the whole kind, because an empty string is found in any
    // text.
    Kind kind;         // no finding of this kind...
    const char* says;  // ...holding this text
    // The exact count for the whole check: 1 where the damage is real and must be counted once,
    // through some other finding.
    int problems;
};

void PrintTo(const NoAlarm& row, std::ostream* out) {
    *out << row.name;
}

class CheckConfigRaisesNoFalseAlarm : public testing::TestWithParam<NoAlarm> {};

TEST_P(CheckConfigRaisesNoFalseAlarm, ForWhatTheModuleTakesAsMeant) {
    const NoAlarm& row = GetParam();
    OperatorDir dir;
    row.make(dir);
    const ConfigCheck check = sim::check_config(dir.root(), {});
    for (const sim::ConfigFinding& finding : check.findings)
        EXPECT_FALSE(finding.kind == row.kind && finding.text.find(row.says) != std::string::npos) << finding.text;
    EXPECT_EQ(check.problems(), row.problems) << report(check);
}

INSTANTIATE_TEST_SUITE_P(
    FalseAlarms, CheckConfigRaisesNoFalseAlarm,
    testing::Values(NoAlarm{"byte_order_mark_before_the_first_section",
                            [](const OperatorDir& d) {
                                // Two edits move the header: the first takes [en] out of its
                                // place, the second puts the bytes EF BB BF and [en] at the very
                                // front. A reader that did not skip the mark would miss the
                                // section.
                                d.replace(d.lang("whdh.txt"), "\n[en]\n", "\n");
                                d.replace(d.lang("whdh.txt"), "", "\xEF\xBB\xBF[en]\n");
                            },
                            Kind::LanguageFile, "", 0},
                    NoAlarm{"default_noted_while_the_file_is_missing",
                            [](const OperatorDir& d) { host::os::remove_tree(d.config()); }, Kind::Changed, "", 1},
                    NoAlarm{"default_noted_after_a_rejection",
                            [](const OperatorDir& d) { d.append_config("sstats_hud_pos \"2 2\"\n"); }, Kind::Changed,
                            "sstats_hud_pos", 1},
                    NoAlarm{"missing_language_file_counted_twice",
                            [](const OperatorDir& d) { host::os::remove_tree(d.lang("whdh.txt")); }, Kind::LanguageFile,
                            "Failed to parse localization file", 1}),
    [](const testing::TestParamInfo<NoAlarm>& row) { return std::string(row.param.name); });

}  // namespace
