// The statistics HUD through the loaded module: the toggle command and who may use it, the line
// and its wire form, its figures where the scene controls them, the hooks that run only while
// somebody views it, and the resets when the last viewer leaves, at client drops and map changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "support.h"

namespace {

using host::HudText;
using host::Player;
using host::TableKind;
using support::ModuleScene;

// An admin with the default access flag l, a player without it, server frames 1/8 s apart.
struct StatsScene {
    // The config text is appended after the enabling line, so each setting passed in needs its own
    // line end. At the default rate a frame lasts 1/8 s, which a float holds exactly, so the tests
    // can count frames instead of allowing for rounding.
    explicit StatsScene(const std::string& config = {}, float frames_per_second = 8.0f)
        : scene("sstats_enable 1\n" + config) {
        server().set_frame_rate(frames_per_second);
        admin = server().connect("admin", {.flags = "l"});
        // These are all the letters before l, so the default access is refused for want of that
        // one flag and not because the player has none.
        player = server().connect("player", {.flags = "abcdefghijk"});
    }

    host::Server& server() { return scene.server; }

    // Covers everything received since the client connected, so the list only grows; lines_over
    // picks out the new part.
    std::vector<HudText> lines(Player who) { return host::hud_texts(server().received(who)); }

    // The HUD texts the player receives over the next frames.
    std::vector<HudText> lines_over(Player who, int frames) {
        // The count has to be taken before the frames run, as it marks where the new lines begin.
        const std::size_t before = lines(who).size();
        server().run_frames(frames);
        std::vector<HudText> all = lines(who);
        return std::vector<HudText>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    // Serves as the test for whether the tool has a viewer at all, since the frame hook exists
    // only then. It answers at once, without running a frame.
    bool frame_hooked() { return support::has_entry(server(), TableKind::GameDll, "pfnStartFrame"); }

    ModuleScene scene;
    Player admin;
    Player player;
};

// Whether a line has the shape of a pattern in which 9 stands for one or more digits, ~ for an
// optional minus and @ for a byte unit; every other character stands for itself.
bool HasShape(const std::string& text, const std::string& pattern) {
    // The position moves through the text as the pattern is read, and it never passes the end,
    // which keeps the compare call below within its valid range. For "~9.9", the text "-1.00" is
    // taken as "-", "1", "." and "00".
    std::size_t at = 0;
    auto digit = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    for (char p : pattern) {
        if (p == '9') {
            if (!digit()) return false;
            // A 9 takes the whole run of digits, so two 9s in a row in a pattern could not match.
            while (digit())
                ++at;
        } else if (p == '~') {
            if (at < text.size() && text[at] == '-') ++at;
        } else if (p == '@') {
            bool found = false;
            for (const std::string unit : {"GiB", "MiB", "KiB", "B"}) {
                if (text.compare(at, unit.size(), unit) == 0) {
                    at += unit.size();
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        } else {
            if (at >= text.size() || text[at] != p) return false;
            ++at;
        }
    }
    // Text left over after the pattern is a mismatch too, so an extra item at the end of a line is
    // noticed.
    return at == text.size();
}

// The optional minus admits a negative share, such as the -1 that CpuSharePercent gives when no
// time has passed.
const std::string kDefaultLine = " FPS: 9 | CPU: ~9.9";

TEST(StatisticsHud, AnAdminsCommandTogglesHisLine) {
    StatsScene s;
    EXPECT_TRUE(s.lines_over(s.admin, 8).empty());
    s.server().client_command(s.admin, "say /sstats");
    // With the default interval of one second, eight frames hold exactly one line: the first comes
    // at the next frame and the second would come at the ninth.
    const std::vector<HudText> shown = s.lines_over(s.admin, 8);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(HasShape(shown[0].text, kDefaultLine)) << shown[0].text;
    EXPECT_TRUE(s.lines(s.player).empty());

    s.server().client_command(s.admin, "say /sstats");
    // Sixteen frames are two seconds, long enough for two updates had the second command not
    // switched the line off.
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
}

struct CommandCase {
    const char* name;
    std::string line;
    bool toggles;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class ToggleCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ToggleCommands, OnlySayOrSayTeamWithTheCommandWordToggles) {
    StatsScene s;
    s.server().client_command(s.admin, GetParam().line);
    // Checked before any frame runs: the command itself installs the hook, and the first line
    // follows at the next frame.
    EXPECT_EQ(s.frame_hooked(), GetParam().toggles);
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), GetParam().toggles ? 1u : 0u);
}

// The command word is compared without regard to case, but the console command is not: "say
// /SSTATS" toggles and "SAY /sstats" does not. Only the first word after it counts, and it must
// match in full. The format, length and encoding cases check that odd chat text passes through as
// ordinary words. GoogleTest accepts only letters, digits and underscores in generated test names,
// hence names such as MoreWordsAfter.
INSTANTIATE_TEST_SUITE_P(
    Lines, ToggleCommands,
    testing::Values(CommandCase{"Say", "say /sstats", true}, CommandCase{"SayTeam", "say_team /sstats", true},
                    CommandCase{"Capitals", "say /SSTATS", true}, CommandCase{"Quoted", "say \"/sStats\"", true},
                    CommandCase{"MoreWordsAfter", "say /sstats please", true},
                    CommandCase{"OtherWord", "say /stats", false}, CommandCase{"LongerWord", "say /sstatsx", false},
                    CommandCase{"WordAsCommand", "/sstats", false}, CommandCase{"SayAlone", "say", false},
                    CommandCase{"CommandInCapitals", "SAY /sstats", false},
                    CommandCase{"FormatSequences", "say %s%n%s%n", false},
                    CommandCase{"LongLine", "say " + std::string(4096, 'x'), false},
                    CommandCase{"BrokenUtf8", "say \xC3\x28\xFF/sstats", false}),
    [](const testing::TestParamInfo<CommandCase>& case_info) { return std::string(case_info.param.name); });

TEST(StatisticsHud, TheTogglingChatLineNeverReachesTheGame) {
    StatsScene s;
    s.server().say(s.admin, "/SStats");
    EXPECT_TRUE(s.frame_hooked());
    // Neither client may have a line, the admin himself included: the command is swallowed whole
    // and not just hidden from others.
    EXPECT_TRUE(s.server().chat_lines(s.player).empty());
    EXPECT_TRUE(s.server().chat_lines(s.admin).empty());
    // Without access the command is only a chat line, shown as usual.
    s.server().say(s.player, "/sstats");
    const std::vector<host::ChatLine> shown = s.server().chat_lines(s.admin);
    // Exactly one line also shows that the admin's earlier command did not turn up late.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].sender, s.player.index);
    EXPECT_NE(shown[0].text.find("/sstats"), std::string::npos) << shown[0].text;
}

TEST(StatisticsHud, ABotIsNoNetworkClientEvenWhenEverybodyHasAccess) {
    // An empty access string asks for no flag, so what keeps the bot out can only be that it is a
    // bot.
    StatsScene s("sstats_access \"\"\n");
    const Player bot = s.server().connect("bot", {.bot = true});
    s.server().client_command(bot, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
    // The player has no flag l, so his success proves that access really is open to everybody.
    s.server().client_command(s.player, "say /sstats");
    EXPECT_TRUE(s.frame_hooked());
}

TEST(StatisticsHud, TheCommandWordFollowsItsVariable) {
    StatsScene s("sstats_command \"!perf\"\n");
    s.server().client_command(s.admin, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
    // The configured word replaces the default one and is matched without regard to case as well.
    s.server().client_command(s.admin, "say !PERF");
    EXPECT_TRUE(s.frame_hooked());
}

TEST(StatisticsHud, PlayersWithoutTheAccessFlagsAndBotsChangeNothing) {
    StatsScene s;
    // The bot holds the required flag, so the refusal does not come from the access check.
    const Player bot = s.server().connect("bot", {.flags = "l", .bot = true});
    s.server().client_command(s.player, "say /sstats");
    s.server().client_command(bot, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
    EXPECT_TRUE(s.lines_over(s.player, 8).empty());
}

TEST(StatisticsHud, TheAccessMaskFollowsItsVariable) {
    // With this mask the roles are reversed: the player holds a and b, while the admin holds only
    // l.
    StatsScene s("sstats_access \"ab\"\n");
    s.server().client_command(s.admin, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
    s.server().client_command(s.player, "say /sstats");
    EXPECT_TRUE(s.frame_hooked());
    // The mask is changed while the player is already a viewer, and the next command has to be
    // judged by the new value.
    support::set_cvar(s.server(), "sstats_access", "");
    s.server().client_command(s.admin, "say /sstats");
    // No frame has run since the player's command, so the first update is still due and a single
    // frame brings the line.
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), 1u);
}

// AMX Mod X tells nobody when flags change; the next update looks at every viewer's.
struct AccessLoss {
    const char* name;
    std::string access_after;  // sstats_access afterwards, empty: unchanged
    bool flags_taken;          // the admin's flags are taken by a plug-in
};

void PrintTo(const AccessLoss& c, std::ostream* out) {
    *out << c.name;
}

class AccessLostWhileViewing : public testing::TestWithParam<AccessLoss> {};

TEST_P(AccessLostWhileViewing, TheLineStopsAtTheNextUpdate) {
    StatsScene s;
    // Holds l and m, so this viewer passes the access check before and after either change and
    // shows that only the admin is affected.
    const Player other = s.server().connect("other", {.flags = "lm"});
    s.server().client_command(s.admin, "say /sstats");
    s.server().client_command(other, "say /sstats");
    ASSERT_EQ(s.lines_over(s.admin, 8).size(), 1u);
    // Written straight into the player's flag word, as a plug-in's call would leave it, with no
    // event the tool could react to.
    if (GetParam().flags_taken) s.server().amxx().player(s.admin.index)->flags[0] = 0;
    if (!GetParam().access_after.empty()) support::set_cvar(s.server(), "sstats_access", GetParam().access_after);
    // The admin holds l but not m, so with "lm" he fails: every letter of the mask is required,
    // not just one of them.
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    EXPECT_EQ(s.lines_over(other, 8).size(), 1u);
    // One viewer leaving is enough to remove the hook, which proves that the admin was taken off
    // the list and not merely skipped.
    s.server().client_command(other, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
}

INSTANTIATE_TEST_SUITE_P(Ways, AccessLostWhileViewing,
                         testing::Values(AccessLoss{"his flags are taken", "", true},
                                         AccessLoss{"the access variable asks for more", "lm", false}));

TEST(StatisticsHud, TheLineIsAHudTextOnChannelFiveForTheViewerAlone) {
    // The values go past their ranges on purpose: a colour part is limited to 0 to 255, so 300
    // becomes 255 and -5 becomes 0, and 0x10 is read as hexadecimal 16.
    StatsScene s("sstats_hud_pos \"-1 0.5\"\nsstats_hud_color \"300 -5 0x10\"\nsstats_update_rate 0.5\n");
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    const HudText& hud = shown[0];
    // The message is addressed to one client and may be lost, which costs little as the next
    // update replaces it.
    EXPECT_EQ(hud.dest, MSG_ONE_UNRELIABLE);
    EXPECT_EQ(hud.channel, 5);
    // Positions travel as integers in steps of 1/8192: -1, which centres the text, becomes -8192,
    // and 0.5 becomes 4096.
    EXPECT_EQ(hud.x, -8192);
    EXPECT_EQ(hud.y, 4096);
    EXPECT_EQ(hud.effect, 0);
    EXPECT_EQ((std::vector<int>{hud.r1, hud.g1, hud.b1, hud.a1}), (std::vector<int>{255, 0, 16, 0}));
    EXPECT_EQ((std::vector<int>{hud.r2, hud.g2, hud.b2, hud.a2}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(hud.fade_in, 0);
    EXPECT_EQ(hud.fade_out, 0);
    EXPECT_EQ(hud.hold, 128);  // the update rate, in 1/256 s
    // The effect time is part of the message only for effect 2, and this line uses effect 0.
    EXPECT_FALSE(hud.fx_time.has_value());
    EXPECT_TRUE(s.lines(s.player).empty());
}

TEST(StatisticsHud, TheDefaultPositionAndColourAreOnTheWire) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 90);    // 0.011 x 8192, truncated
    EXPECT_EQ(shown[0].y, 7454);  // 0.91 x 8192, truncated
    // The product for y is 7454.72, so rounding would have given 7455. This test therefore also
    // fixes the way the fraction is dropped.
    EXPECT_EQ((std::vector<int>{shown[0].r1, shown[0].g1, shown[0].b1}), (std::vector<int>{48, 213, 200}));
    // One second in steps of 1/256 s: the text is held for exactly one update interval, until the
    // next line takes its place.
    EXPECT_EQ(shown[0].hold, 256);
}

TEST(StatisticsHud, TheLineIsSentEveryUpdateInterval) {
    // Half a second is four frames, so the lines fall on frames 1, 5, 9, 13, 17 and 21 after the
    // command.
    StatsScene s("sstats_update_rate 0.5\n");
    s.server().client_command(s.admin, "say /sstats");
    // Frames 1/8 s apart: the first line at the next frame, then one every fourth frame.
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), 1u);
    EXPECT_EQ(s.lines_over(s.admin, 3).size(), 0u);
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), 1u);
    // Frames 6 to 21 hold the updates at 9, 13, 17 and 21.
    EXPECT_EQ(s.lines_over(s.admin, 16).size(), 4u);
}

struct RateCase {
    float frames_per_second;
    // The rate as a whole number, as it appears in the line.
    int shown;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.frames_per_second << " frames a second";
}

class FrameRates : public testing::TestWithParam<RateCase> {};

TEST_P(FrameRates, TheLineShowsTheServersFrameRate) {
    StatsScene s({}, GetParam().frames_per_second);
    s.server().client_command(s.admin, "say /sstats");
    // Three seconds, at least four frames; a frame two seconds long shows half a frame, rounded up.
    const int frames = std::max(4, static_cast<int>(3.0f * GetParam().frames_per_second));
    const std::vector<HudText> shown = s.lines_over(s.admin, frames);
    // At least two lines are needed so that the one examined is a later update and not the first
    // line after the toggle. At half a frame a second each frame is longer than the interval, so
    // each one brings a line.
    ASSERT_GE(shown.size(), 2u);
    // The bar after the number is part of the comparison; without it an expected 100 would also
    // accept 1000.
    const std::string expected = " FPS: " + std::to_string(GetParam().shown) + " |";
    EXPECT_EQ(shown.back().text.substr(0, expected.size()), expected) << shown.back().text;
}

// Frame times such as 1/30 s have no exact binary form, so these rates also show that small errors
// in the summed time do not change the number displayed.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRates,
                         testing::Values(RateCase{8, 8}, RateCase{20, 20}, RateCase{100, 100}, RateCase{30, 30},
                                         RateCase{1000, 1000}, RateCase{0.5f, 1}));

struct DisplayCase {
    const char* name;
    std::string display;
    std::string pattern;  // empty: nothing is sent
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

// The letters select items: a is the frame rate, b the CPU share, c the virtual and d the physical
// memory.
const std::string kFps = "FPS: 9";
const std::string kCpu = "CPU: ~9.9";
const std::string kSize = "9.9 @";

class Displays : public testing::TestWithParam<DisplayCase> {};

// The letters say only which items appear. Their order is fixed, so "DCBA" gives the same line as
// "abcd" would, and the separator stands only between items, never before the first.
TEST_P(Displays, TheLineHoldsTheChosenItemsInTheirOrder) {
    StatsScene s("sstats_display \"" + GetParam().display + "\"\n");
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    if (GetParam().pattern.empty()) {
        // With no item chosen the viewer gets no message at all, rather than an empty text.
        EXPECT_TRUE(shown.empty());
        return;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(HasShape(shown[0].text, GetParam().pattern)) << shown[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Items, Displays,
    testing::Values(DisplayCase{"Default", "ab", " " + kFps + " | " + kCpu},
                    DisplayCase{"AllInCapitals", "DCBA",
                                " " + kFps + " | " + kCpu + " | Virt. Memory: " + kSize + " | Phys. Memory: " + kSize},
                    DisplayCase{"MemoryOnly", "cd", " Virt. Memory: " + kSize + " | Phys. Memory: " + kSize},
                    DisplayCase{"CpuOnly", "b", " " + kCpu}, DisplayCase{"Empty", "", ""},
                    DisplayCase{"UnknownLettersOnly", "xyz", ""}),
    [](const testing::TestParamInfo<DisplayCase>& case_info) { return std::string(case_info.param.name); });

TEST(StatisticsHud, ARejectedDisplayKeepsTheItems) {
    StatsScene s("sstats_display \"cd\"\n");
    // A blank makes the value invalid. Unlike unknown letters, which are accepted and select
    // nothing, it makes the variable fall back to its previous text.
    support::set_cvar(s.server(), "sstats_display", "a b");
    EXPECT_EQ(support::cvar_text(s.server(), "sstats_display"), "cd");
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // line begins with the memory item.
    EXPECT_EQ(shown[0].text.rfind(" Virt. Memory: ", 0), 0u) << shown[0].text;
}

#if !defined(_WIN32)
TEST(StatisticsHud, OnLinuxTheMemoryItemsShowTheProcessSize) {
    StatsScene s("sstats_display \"c\"\n");
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    // ReadStatusField gives 0 when it finds no value, so this text would mean that the process
    // file was not read.
    EXPECT_NE(shown[0].text, " Virt. Memory: 0.00 B");
}
#endif

TEST(StatisticsHud, TheFrameHooksRunOnlyWhileSomebodyViews) {
    StatsScene s;
    // The command hook must be there before anybody views, because it is the way the first viewer
    // gets in.
    EXPECT_TRUE(support::has_entry(s.server(), TableKind::GameDll, "pfnClientCommand"));
    EXPECT_FALSE(s.frame_hooked());
    EXPECT_FALSE(support::has_entry(s.server(), TableKind::GameDll, "pfnServerDeactivate"));
    EXPECT_EQ(support::module_levels(s.server(), "SV_DropClient"), std::vector<int>{});

    s.server().client_command(s.admin, "say /sstats");
    EXPECT_TRUE(s.frame_hooked());
    EXPECT_TRUE(support::has_entry(s.server(), TableKind::GameDll, "pfnServerDeactivate"));
    // The whole list is compared, so a hook registered twice would fail as surely as a missing
    // one.
    EXPECT_EQ(support::module_levels(s.server(), "SV_DropClient"), std::vector<int>{128});

    // The frame, map end and client drop hooks come and go together. All three serve only the list
    // of viewers, so none is needed while it is empty.
    s.server().client_command(s.admin, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
    EXPECT_FALSE(support::has_entry(s.server(), TableKind::GameDll, "pfnServerDeactivate"));
    EXPECT_EQ(support::module_levels(s.server(), "SV_DropClient"), std::vector<int>{});
}

TEST(StatisticsHud, EveryViewerGetsTheLineUntilTheLastOneLeaves) {
    StatsScene s("sstats_access \"\"\n");
    s.server().client_command(s.admin, "say /sstats");
    s.server().client_command(s.player, "say /sstats");
    EXPECT_EQ(s.lines_over(s.player, 1).size(), 1u);
    // The admin's second command removes only himself; the hooks have to stay for the player.
    s.server().client_command(s.admin, "say /sstats");
    EXPECT_TRUE(s.frame_hooked());
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    EXPECT_EQ(s.lines_over(s.player, 8).size(), 1u);
    s.server().client_command(s.player, "say /sstats");
    EXPECT_FALSE(s.frame_hooked());
}

TEST(StatisticsHud, FramesPerSecondRestartWhenTheLastViewerLeaves) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    // The updates fall on frames 1 and 9, so the last line shows a rate measured over a full
    // second of eight frames.
    std::vector<HudText> shown = s.lines_over(s.admin, 16);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text.rfind(" FPS: 8 |", 0), 0u) << shown.back().text;
    // The first command empties the list and removes the hooks, the second starts anew. No frame
    // runs between them, so the reset has to happen in the commands themselves.
    s.server().client_command(s.admin, "say /sstats");
    s.server().client_command(s.admin, "say /sstats");
    // The counter starts again at the toggle, and the line at the next frame shows the rate of
    // that frame, not a rate over the server's whole time.
    shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    // One frame in 1/8 s is a rate of 8.
    EXPECT_EQ(shown[0].text.rfind(" FPS: 8 |", 0), 0u) << shown[0].text;
}

// On a server that has run for a while the first line is the rate of the frames since the
// toggle, never a rate over the server's whole time (which shows 0).
TEST(StatisticsHud, TheFirstLineShowsTheRateSinceTheToggle) {
    StatsScene s;
    // Runs the server for 480 frames, a full minute, before anybody views. One frame measured
    // against that minute would round to 0.
    ASSERT_TRUE(s.lines_over(s.admin, 8 * 60).empty());
    s.server().client_command(s.admin, "say /sstats");
    const std::vector<HudText> shown = s.lines_over(s.admin, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind(" FPS: 8 |", 0), 0u) << shown[0].text;
}

TEST(StatisticsHud, AViewerWhoIsDroppedLeavesTheList) {
    StatsScene s("sstats_access \"\"\n");
    s.server().client_command(s.admin, "say /sstats");
    s.server().client_command(s.player, "say /sstats");
    // The drop hook has to take him off the list, for he sends no second command; the remaining
    // viewer keeps the hooks in place.
    s.server().disconnect(s.admin);
    EXPECT_TRUE(s.frame_hooked());
    EXPECT_EQ(s.lines_over(s.player, 8).size(), 1u);
    s.server().disconnect(s.player);
    // A drop that empties the list has the same effect as the last viewer's own command.
    EXPECT_FALSE(s.frame_hooked());
    // A new client in the old slot sees nothing.
    const Player again = s.server().connect("again", {.flags = "l"});
    EXPECT_TRUE(s.lines_over(again, 16).empty());
}

TEST(StatisticsHud, AMapChangeEmptiesTheViewers) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    s.server().change_map("de_inferno");
    // The admin stays connected through the change, yet he is no longer a viewer and has to give
    // the command again.
    EXPECT_FALSE(s.frame_hooked());
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    s.server().client_command(s.admin, "say /sstats");
    // One command brings the line back. Had he still been on the list, the same command would have
    // switched it off.
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), 1u);
}

TEST(StatisticsHud, AViewerMarkedForRemovalIsSkippedButStays) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    edict_t* entity = s.server().edict(s.admin);
    // Sets the mark on the entity alone; the client stays connected and no drop is reported to the
    // tool.
    entity->v.flags |= FL_KILLME;
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    // Unlike a viewer who loses access, a marked one keeps his place, so the hook remains even
    // though nobody receives a line.
    EXPECT_TRUE(s.frame_hooked());
    entity->v.flags &= ~FL_KILLME;
    // The line returns without a new command once the mark is gone.
    EXPECT_EQ(s.lines_over(s.admin, 8).size(), 1u);
}

TEST(StatisticsHud, SwitchingTheToolOffRemovesEveryHookAndForgetsTheViewers) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    support::set_cvar(s.server(), "sstats_enable", "0");
    // With the tool off even the command hook goes, which otherwise stays while nobody views.
    EXPECT_FALSE(support::has_entry(s.server(), TableKind::GameDll, "pfnClientCommand"));
    EXPECT_FALSE(s.frame_hooked());
    EXPECT_EQ(support::module_levels(s.server(), "SV_DropClient"), std::vector<int>{});
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    support::set_cvar(s.server(), "sstats_enable", "1");
    // Switching the tool on again restores no viewer.
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    // The command toggles, so a line after it proves that the admin had been forgotten: a
    // remembered viewer would have been removed by it.
    s.server().client_command(s.admin, "say /sstats");
    EXPECT_EQ(s.lines_over(s.admin, 1).size(), 1u);
}

TEST(StatisticsHud, UnloadingWithAViewerLeavesNothingBehind) {
    StatsScene s;
    s.server().client_command(s.admin, "say /sstats");
    // Unloaded while the viewer hooks are installed, the case in which there is most to take down.
    s.server().unload_module();
    EXPECT_EQ(support::module_levels(s.server(), "SV_DropClient"), std::vector<int>{});
    EXPECT_TRUE(s.lines_over(s.admin, 16).empty());
    // A drop hook left behind would be called here, in a module that is no longer loaded.
    s.server().disconnect(s.admin);
}

}  // namespace
