// The simulator's scenario engine: the line format and its diagnostics, and transcripts of small
// scenarios played on the substitute server with the real module (what each player saw, what the
// module changed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/platform/os.h"
#include "scenario.h"

namespace {

using support::PrintTo;

using sim::Parsed;
using sim::RunResult;
using sim::Transcript;

// Parses scenario texts and checks the resulting errors and steps, then plays scenarios on the
// substitute server and checks transcripts and pictures. play() joins both stages and returns a
// Played, whose helpers pick out the lines written under one step's header. Expected text is
// therefore tied to scenario line numbers, and an inserted line moves the numbers of the steps
// below it. Mistakes in the text are parser errors; a well-formed step that cannot be carried out
// is counted in step_errors instead. Pictures are SVG text, searched by class names and by the
// world position in data-at.
struct Played {
    RunResult result;
    Transcript transcript;

    // The lines a step wrote, found by the scenario line number that holds it.
    std::vector<std::string> step(int line) const {
        std::vector<std::string> lines, all = transcript.all_lines();
        // The bracket and the space close the number, so step 1 does not match the header of step
        // 12. The rfind below, limited to position 0, is a plain prefix test.
        std::string header = "[" + std::to_string(line) + "] ";
        auto it = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(header, 0) == 0; });
        // A missing header gives the same empty list as a step that wrote nothing. Checks that
        // some text is absent therefore also hold for a wrong line number, so keep the numbers in
        // step with the scenario.
        if (it == all.end()) return lines;
        // The lines of a step are indented by four spaces, which are cut off here. The first line
        // without the indent ends the step, so output written flush left has to be looked for in
        // all_lines().
        for (++it; it != all.end() && it->rfind("    ", 0) == 0; ++it)
            lines.push_back(it->substr(4));
        return lines;
    }
    // Compares whole lines without their indent; step_mentions() accepts a part of a line.
    bool step_says(int line, const std::string& text) const {
        auto lines = step(line);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // Whether any of the steps on lines first to last wrote a line holding part.
    bool steps_mention(int first, int last, const std::string& part) const {
        for (int line = first; line <= last; ++line)
            if (step_mentions(line, part)) return true;
        return false;
    }
    bool step_mentions(int line, const std::string& part) const {
        for (const auto& l : step(line))
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Plays a scenario; config is the vantorel.cfg given beside it (the simulator's --config).
Played play(const std::string& text, const std::string& config = "") {
    Parsed parsed = sim::parse_scenario(text, "test");
    // The message may call front() on the error list because the streamed part is evaluated only
    // when the expectation fails, that is, when there is an error. ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().line << ": " << parsed.errors.front().message;
    Played played;
    played.result = sim::run_scenario(parsed.scenario, host::ServerOptions{}, config, played.transcript);
    EXPECT_TRUE(played.result.started);
    return played;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

// ---- the format ----

struct BadLine {
    const char* name;
    // A std::string and not a char pointer, because the BinaryText row holds a zero byte. Its
    // length of 13 is 6 for the first line and 7 for the second, counting the zero and the
    // newline.
    std::string text;
    int line;
    const char* message_part;
};

class ScenarioDiagnostics : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScenarioDiagnostics, NameTheLineAndWhatIsWrong) {
    const BadLine& c = GetParam();
    Parsed parsed = sim::parse_scenario(c.text, "bad");
    // A bad line must not set off further errors, and the checks below need element 0 to exist.
    ASSERT_EQ(parsed.errors.size(), 1u);
    EXPECT_EQ(parsed.errors[0].line, c.line);
    EXPECT_NE(parsed.errors[0].message.find(c.message_part), std::string::npos) << parsed.errors[0].message;
}

// The lines before the bad one make the rest valid, so that just one thing is wrong: ann must be
// connected before "team ann blue" can fail on the team. The parser follows who is connected,
// across connect and disconnect, but does not ask for a map; that comes out when the steps are
// played.
INSTANTIATE_TEST_SUITE_P(
    SimScenario, ScenarioDiagnostics,
    ::testing::Values(
        BadLine{"UnknownStep", "map de_dust2\njump ann\n", 2, "unknown step \"jump\""},
        BadLine{"MissingMapName", "map\n", 1, "expected: map NAME"},
        BadLine{"UnknownTeam", "connect ann\nteam ann blue\n", 2, "unknown team \"blue\""},
        BadLine{"PlayerNeverConnected", "map de_dust2\n\nkill bob\n", 3, "no player \"bob\""},
        BadLine{"PlayerGoneAfterDisconnect", "connect ann\ndisconnect ann\nspawn ann\n", 3, "no player \"ann\""},
        BadLine{"SameNameTwice", "connect ann\nbot ann\n", 2, "already connected"},
        BadLine{"UnknownConnectOption", "connect ann admin\n", 1, "unknown connect option \"admin\""},
        BadLine{"FlagsThatAreNoLetters", "connect ann flags=d1\n", 1, "letters"},
        BadLine{"UnknownSpectatorMode", "connect a\nconnect b\nspectate a b sideways\n", 3, "unknown spectator mode"},
        BadLine{"SpectatorModeOutOfRange", "connect a\nconnect b\nspectate a b 7\n", 3, "unknown spectator mode"},
        BadLine{"FramesNotANumber", "frames ten\n", 1, "frame count \"ten\""},
        BadLine{"NoFrames", "frames 0\n", 1, "frame count \"0\""},
        BadLine{"MenuSlotOutOfRange", "connect ann\nmenuselect ann 12\n", 2, "menu slot \"12\""},
        BadLine{"KillByNoOne", "connect ann\nkill ann by\n", 2, "kill NAME by OTHER"},
        BadLine{"KillTrailingWord", "connect ann\nkill ann slowly\n", 2, "unexpected \"slowly\""},
        BadLine{"EmptyCfg", "cfg\n", 1, "cfg LINE"},
        BadLine{"WordsAfterRound", "round now\n", 1, "takes nothing after it"},
        BadLine{"EmptyConsoleLine", "console   # nothing\n", 1, "console LINE"},
        BadLine{"BinaryText", std::string("map a\nmap \0b\n", 13), 2, "NUL"},
        BadLine{"BoxOfUnknownKind", "box fence 0 0 0 1 1 1\n", 1, "unknown box kind \"fence\""},
        BadLine{"BoxShortOfACorner", "box wall 0 0 0 1 1\n", 1, "expected: box"},
        BadLine{"BoxCornerNotANumber", "box wall 0 0 x 1 1 1\n", 1, "\"x\" is not a number"},
        BadLine{"BoxCornersSwapped", "box wall 5 0 0 1 1 1\n", 1, "first corner must be below"},
        BadLine{"MoveNotANumber", "connect ann\nmove ann 1 inf 0\n", 2, "\"inf\" is not a number"},
        BadLine{"MoveNobody", "move bob 0 0 0\n", 1, "no player \"bob\""},
        BadLine{"LookWithoutYaw", "connect ann\nlook ann 10\n", 2, "expected: look NAME PITCH YAW"},
        BadLine{"PressUnknownKey", "connect ann\npress ann sneeze\n", 2, "unknown key \"sneeze\""},
        BadLine{"PictureOfNobody", "picture bob\n", 1, "no player \"bob\""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SimScenario, ReportsEveryBadLineAndKeepsNoneOfThem) {
    Parsed parsed = sim::parse_scenario("map de_dust2\nfly\nconnect ann\nteam ann red\nframes -1\n", "bad");
    ASSERT_EQ(parsed.errors.size(), 3u);
    EXPECT_EQ(parsed.errors[0].line, 2);
    EXPECT_EQ(parsed.errors[1].line, 4);
    EXPECT_EQ(parsed.errors[2].line, 5);
    EXPECT_EQ(parsed.scenario.steps.size(), 2u);
}

TEST(SimScenario, CommentsBlankLinesAndCfgLinesAreNoSteps) {
    Parsed parsed = sim::parse_scenario(
        "# a story\n\ncfg afl_enable 1   # on\nconnect ann flags=d\n  \ncmd ann say \"#1 fan\" # chat\r\n"
        "cfg mp_forcecamera 1\n",
        "ok");
    ASSERT_TRUE(parsed.errors.empty());
    EXPECT_EQ(parsed.scenario.config, "afl_enable 1\nmp_forcecamera 1\n");
    ASSERT_EQ(parsed.scenario.steps.size(), 2u);
    EXPECT_EQ(parsed.scenario.steps[0].line, 4);
    EXPECT_EQ(parsed.scenario.steps[0].connect.flags, "d");
    EXPECT_EQ(parsed.scenario.steps[1].text, "say \"#1 fan\"");
}

TEST(SimScenario, TheDefaultScenarioIsWellFormed) {
    Parsed parsed = sim::parse_scenario(sim::default_scenario_text(), "default");
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().line << ": " << parsed.errors.front().message;
    EXPECT_FALSE(parsed.scenario.steps.empty());
}

// ---- transcripts ----

// The first lines of the scenarios below: an admin, a player and a bot in teams, the camera forced.
constexpr const char* kForcedCameraScene =
    "connect admin flags=d\n"     // 1
    "connect player flags=abc\n"  // 2
    "bot target\n"                // 3
    "map de_dust2\n"              // 4
    "team admin ct\n"             // 5
    "team player t\n"             // 6
    "team target t\n"             // 7
    "console mp_forcecamera 1\n"  // 8
    "frames 1\n";                 // 9

TEST(SimTranscript, AflSpectatorsSeeTheirCameraRestriction) {
    Played p = play(std::string(kForcedCameraScene) +
                        "kill admin\n"                      // 10
                        "kill player\n"                     // 11
                        "spectate admin target roaming\n"   // 12
                        "spectate player target roaming\n"  // 13
                        "console afl_enable 0\n"            // 14
                        "spectate admin target roaming\n",
                    "afl_enable 1\n");  // 15
    EXPECT_TRUE(p.step_says(10, "admin: died")) << joined(p.step(10));
    EXPECT_TRUE(p.step_says(12, "admin: camera restriction received: 0 (no restriction)")) << joined(p.step(12));
    EXPECT_TRUE(p.step_says(13, "player: camera restriction received: 1 (own team only)")) << joined(p.step(13));
    EXPECT_TRUE(p.step_mentions(14, "module unhooked: ReGameDLL GetForceCamera")) << joined(p.step(14));
    EXPECT_TRUE(p.step_says(14, "afl_enable: \"1\" -> \"0\"")) << joined(p.step(14));
    EXPECT_TRUE(p.step_says(15, "admin: camera restriction received: 1 (own team only)")) << joined(p.step(15));
    EXPECT_EQ(p.result.step_errors, 0);
}

TEST(SimTranscript, UctAdminGetsTheSpectatorMenuAndLeavesAlive) {
    Played p = play(std::string(kForcedCameraScene) +
                        "chooseteam admin\n"    // 10
                        "menuselect admin 6\n"  // 11
                        "chooseteam player\n"   // 12
                        "menuselect player 6\n",
                    "uct_enable 1\n");  // 13
    // The number in brackets is the key mask: key n sets bit n - 1 and key 0 sets bit 9, so 1 2 5
    // 6 0 gives 1 + 2 + 16 + 32 + 512 = 563.
    EXPECT_TRUE(p.step_says(10, "admin: menu \"#IG_Team_Select_Spect\" (text menu), keys 1 2 5 6 0 (563)"))
        << joined(p.step(10));
    // Slot 6 is the spectator choice. The admin is alive when he takes it, so the change of team
    // comes with his death.
    EXPECT_TRUE(p.step_says(11, "admin: team CT -> SPECTATOR")) << joined(p.step(11));
    EXPECT_TRUE(p.step_says(11, "admin: died")) << joined(p.step(11));
    // The player lacks the flag, so he is shown the VGUI team menu, and his slot 6 must leave his
    // team as it is.
    EXPECT_TRUE(p.step_mentions(12, "player: VGUI menu 2 (team select)")) << joined(p.step(12));
    EXPECT_FALSE(p.step_mentions(12, "#IG_Team_Select_Spect")) << joined(p.step(12));
    EXPECT_FALSE(p.step_mentions(13, "player: team")) << joined(p.step(13));
}

TEST(SimTranscript, UctAdminChangesTeamTwiceInARoundWhileAPlayerIsRefused) {
    // After a team the game asks for an appearance (5: automatic).
    Played p = play(std::string(kForcedCameraScene) +
                        "chooseteam admin\nmenuselect admin 1\nmenuselect admin 5\n"     // 10, 11, 12
                        "chooseteam player\nmenuselect player 2\nmenuselect player 5\n"  // 13, 14, 15
                        "frames 1\n"                                                     // 16
                        "chooseteam admin\nmenuselect admin 2\nmenuselect admin 5\n"     // 17, 18, 19
                        "chooseteam player\nmenuselect player 1\n",
                    "uct_enable 1\n");  // 20, 21
    // Slot 1 is the terrorists and slot 2 the counter-terrorists. The admin goes from CT to
    // terrorist and back; the player gets his first change and is refused the second.
    EXPECT_TRUE(p.step_says(11, "admin: team CT -> TERRORIST")) << joined(p.step(11));
    // Keys 1 to 5 give 31 and key 0 gives 512, together 543.
    EXPECT_TRUE(p.step_says(11, "admin: VGUI menu 26, keys 1 2 3 4 5 0 (543)")) << joined(p.step(11));
    EXPECT_TRUE(p.step_says(14, "player: team TERRORIST -> CT")) << joined(p.step(14));
    EXPECT_TRUE(p.step_says(18, "admin: team TERRORIST -> CT")) << joined(p.step(18));
    // The game may refuse at the menu or at the choice; either way the player stays.
    EXPECT_TRUE(p.steps_mention(20, 21, "player: center text \"#Only_1_Team_Change\"")) << joined(p.step(20));
    // A change is written as "player: team CT -> TERRORIST", so the bare beginning catches a move
    // to any team.
    EXPECT_FALSE(p.steps_mention(20, 21, "player: team")) << joined(p.step(21));
}

TEST(SimTranscript, ChatLinesReachTheirReaders) {
    Played p = play(std::string(kForcedCameraScene) +
                    "cmd player say_team hello there\n"  // 10
                    "cmd admin say \"hi all\"\n");       // 11
    // Holds the message without the reader's name, which is put in front below. #2 is the sender,
    // who connected second. The admin is a CT and must not get a terrorist's team chat.
    const std::string team_line = "chat from #2 \"#Cstrike_Chat_T\" \"\" \"hello there\"";
    EXPECT_TRUE(p.step_says(10, "player: " + team_line)) << joined(p.step(10));
    EXPECT_FALSE(p.step_mentions(10, "admin: chat")) << joined(p.step(10));
    EXPECT_TRUE(p.step_says(11, "player: chat from #1 \"#Cstrike_Chat_All\" \"\" \"hi all\"")) << joined(p.step(11));
}

TEST(SimTranscript, TheStatisticsLineIsShownAsTheAdminSeesIt) {
    Played p = play(
        "cfg sstats_enable 1\ncfg sstats_hud_pos \"-1 0.5\"\nmap de_dust2\nconnect admin flags=l\n"
        "cmd admin say /sstats\n"  // 5
        "frames 1\n");             // 6
    // The frame hook is expected when the admin asks for the statistics line, although the tool
    // was enabled from the start.
    EXPECT_TRUE(p.step_mentions(5, "module hooked: Metamod gamedll pfnStartFrame")) << joined(p.step(5));
    EXPECT_TRUE(
        p.step_mentions(6, "admin: HUD text on channel 5 at -1.000 0.500, colour 48 213 200, for 1.00 s \" FPS: "))
        << joined(p.step(6));
}

TEST(SimTranscript, SwitchingAToolOnShowsTheHooksAndTheValue) {
    Played p = play("map de_dust2\nconsole uct_enable \" 1 \"\nshow\nunload\n");
    EXPECT_TRUE(p.step_says(2, "uct_enable: \"0\" -> \"1\"")) << joined(p.step(2));
    for (const char* hook : {"ShowVGUIMenu", "HandleMenu_ChooseTeam"})
        EXPECT_TRUE(p.step_mentions(2, std::string("module hooked: ReGameDLL ") + hook)) << joined(p.step(2));
    EXPECT_TRUE(p.step_mentions(4, "module unhooked: ReGameDLL ShowVGUIMenu")) << joined(p.step(4));
    EXPECT_FALSE(p.step_mentions(4, "left")) << joined(p.step(4));
    // The line from show is expected without an indent, so step() would leave it out and the whole
    // transcript is searched.
    auto all = p.transcript.all_lines();
    EXPECT_NE(std::find(all.begin(), all.end(), "uct_enable = \"1\""), all.end());
}

struct RuntimeFault {
    const char* name;
    const char* text;
    int line;
    const char* message_part;
};

class ScenarioRuntimeFaults : public ::testing::TestWithParam<RuntimeFault> {};

TEST_P(ScenarioRuntimeFaults, AreReportedAndTheRestIsPlayed) {
    const RuntimeFault& c = GetParam();
    // A fault must not end the run: the map change added at the end has to succeed. play() also
    // expects a clean parse, so the fault may show up only while the steps are played.
    Played p = play(std::string(c.text) + "map de_dust2\n");
    EXPECT_EQ(p.result.step_errors, 1);
    EXPECT_TRUE(p.step_mentions(c.line, std::string("ERROR (line ") + std::to_string(c.line) + "): "))
        << joined(p.step(c.line));
    EXPECT_TRUE(p.step_mentions(c.line, c.message_part)) << joined(p.step(c.line));
    auto all = p.transcript.all_lines();
    EXPECT_NE(std::find(all.begin(), all.end(), "    map de_dust2 running; game rules installed"), all.end());
}

// The module is already loaded when the steps begin, so a single load is a fault, while unload
// fails at the second attempt.
INSTANTIATE_TEST_SUITE_P(
    SimTranscript, ScenarioRuntimeFaults,
    ::testing::Values(RuntimeFault{"PlayerBeforeAnyMap", "connect ann\nteam ann ct\n", 2, "not in the game yet"},
                      RuntimeFault{"SpectateBeforeAnyMap", "connect a\nconnect b\nspectate a b\n", 3,
                                   "not in the game yet"},
                      RuntimeFault{"LoadTwice", "load\n", 1, "already loaded"},
                      RuntimeFault{"UnloadTwice", "unload\nunload\n", 2, "not loaded"},
                      RuntimeFault{"BoxBeforeAnyMap", "box wall 0 0 0 1 1 1\n", 1, "running map"},
                      RuntimeFault{"PictureBeforeAnyMap", "connect a\npicture a\n", 2, "not in the game yet"}),
    [](const auto& row) { return std::string(row.param.name); });

// Occurrences of part in text.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(SimPicture, ShowsTheWallsPlayersBeamsAndMarkersAnAdminSpectatorSees) {
    Played played = play(
        "cfg whdh_enable 1\n"
        "connect admin flags=d\n"
        "connect watched\n"
        "connect enemy\n"
        "map de_dust2\n"
        "team admin spectator\n"
        "team watched ct\n"
        "team enemy t\n"
        "move watched 0 0 0\n"
        "move enemy 600 0 0\n"
        "box wall 280 -200 -100 320 200 200\n"
        "spectate admin watched in-eye\n"
        "press admin reload\n"
        "menuselect admin 4\n"  // boxes on
        "frames 30\n"
        "picture admin\n");
    EXPECT_EQ(played.result.step_errors, 0);
    // One picture step gives two drawings, the map from above and the first-person view; their
    // names carry the player and the scenario line.
    ASSERT_EQ(played.result.pictures.size(), 2u);
    EXPECT_EQ(played.result.pictures[0].name, "admin-16.svg");
    EXPECT_EQ(played.result.pictures[1].name, "admin-16-view.svg");
    const std::string& svg = played.result.pictures[0].svg;
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "<rect class=\"wall\""), 1u);
    // The two players on the map, named; the spectating admin is nowhere on it.
    EXPECT_EQ(count_of(svg, "<g class=\"player\""), 2u);
    EXPECT_NE(svg.find(">watched (watched)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">enemy</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">admin"), std::string::npos);
    // The line to the opponent, his box on the wall, and his marker.
    EXPECT_GE(count_of(svg, "<line class=\"beam line\""), 1u);
    EXPECT_GE(count_of(svg, "<line class=\"beam box\""), 1u);
    EXPECT_NE(svg.find("<g class=\"marker\""), std::string::npos);
    EXPECT_NE(svg.find("marker of enemy"), std::string::npos);
    EXPECT_NE(svg.find("class=\"legend\""), std::string::npos);
    EXPECT_TRUE(played.step_mentions(16, "picture of what admin sees: admin-16.svg (1 boxes, 2 players"));
}

TEST(SimPicture, TheDefaultScenarioDrawsTheAdminsEspScene) {
    Parsed parsed = sim::parse_scenario(sim::default_scenario_text(), "default");
    ASSERT_TRUE(parsed.errors.empty());
    Transcript transcript;
    RunResult result = sim::run_scenario(parsed.scenario, host::ServerOptions{}, "", transcript);
    EXPECT_EQ(result.step_errors, 0);
    ASSERT_EQ(result.pictures.size(), 2u);
    const std::string& svg = result.pictures[0].svg;
    for (const char* part : {"<rect class=\"wall\"", "<line class=\"beam line\"", "<g class=\"marker\"",
                             ">enemy</text>", ">rival</text>", "marker of enemy"})
        EXPECT_NE(svg.find(part), std::string::npos) << part;
    // The rival stands in plain sight: no marker.
    EXPECT_EQ(svg.find("marker of rival"), std::string::npos);
}

// The x and y a picture draws an element at, found by its world position ("data-at").
struct Drawn {
    // Check this before using x and y: a missing element and one drawn at 0 0 have the same
    // numbers.
    bool found = false;
    double x = 0, y = 0;
};

Drawn drawn_at(const std::string& svg, const std::string& element, const std::string& at, const char* x_name,
               const char* y_name) {
    // Relies on data-at following directly after the text given as element, and on at being
    // written in the picture's own number format, since both are compared as text.
    const std::size_t start = svg.find(element + " data-at=\"" + at + "\"");
    if (start == std::string::npos) return {};
    auto value = [&](const char* name) {
        // The space in front keeps x from matching inside cx. The search starts at the element but
        // does not stop at its end, so a name the element lacks is taken from whatever follows it.
        const std::size_t where = svg.find(std::string(" ") + name + "=\"", start);
        // Skips the space, the name, the equals sign and the quote, which is the name's length +
        // 3; for x that is 4 characters. strtod then stops at the closing quote. A name that is
        // not found gives 0.
        return where == std::string::npos ? 0.0 : std::strtod(svg.c_str() + where + std::strlen(name) + 3, nullptr);
    };
    return {true, value(x_name), value(y_name)};
}

// The default run writes both pictures into the pictures directory; read back from there, each
// draws the players where the scenario put them and the marker where the transcript says it was
// sent, and the first-person view puts the marker in front of the hidden enemy and the rival in
// plain sight to the right, as the watched player looks along x.
TEST(SimPicture, TheDefaultRunWritesBothViewsWithPlayersAndMarkersWhereTheTranscriptSays) {
    Parsed parsed = sim::parse_scenario(sim::default_scenario_text(), "default");
    ASSERT_TRUE(parsed.errors.empty());
    const std::string dir = host::os::make_temp_dir("vantorel-pictures-");
    Transcript transcript;
    // Given a directory, the run writes the pictures there under the names listed in result. Both
    // are read into memory before the directory is removed.
    RunResult result = sim::run_scenario(parsed.scenario, host::ServerOptions{}, "", transcript, dir);
    ASSERT_EQ(result.pictures.size(), 2u);
    std::string top, view;
    ASSERT_TRUE(host::os::read_file(dir + "/" + result.pictures[0].name, top)) << result.pictures[0].name;
    ASSERT_TRUE(host::os::read_file(dir + "/" + result.pictures[1].name, view)) << result.pictures[1].name;
    host::os::remove_tree(dir);

    std::string marker_at;
    for (const std::string& line : transcript.all_lines()) {
        const std::size_t at = line.find("marker of enemy at ");
        // The searched text is 19 characters long, and what lies between it and the next closing
        // bracket is the position, kept as text to match data-at. If several markers were sent,
        // the last one counts.
        if (at != std::string::npos) marker_at = line.substr(at + 19, line.find(')', at) - at - 19);
    }
    ASSERT_FALSE(marker_at.empty()) << "no marker in the transcript";
    for (const char* player : {"0.0 0.0 0.0", "600.0 40.0 0.0", "200.0 -120.0 0.0"})
        EXPECT_TRUE(drawn_at(top, "<g class=\"player\"", player, "cx", "cy").found) << player;
    EXPECT_TRUE(drawn_at(top, "<g class=\"marker\"", marker_at, "", "").found) << marker_at;

    const Drawn enemy = drawn_at(view, "<text class=\"name\"", "600.0 40.0 0.0", "x", "y");
    const Drawn rival = drawn_at(view, "<text class=\"name\"", "200.0 -120.0 0.0", "x", "y");
    const Drawn marker = drawn_at(view, "<g class=\"marker\"", marker_at, "x", "y");
    ASSERT_TRUE(enemy.found && rival.found && marker.found) << view;
    EXPECT_EQ(view.find("data-at=\"0.0 0.0 0.0\""), std::string::npos) << "the watched player is the camera";
    // A name is centred over its player (about 7 pixels a letter); a marker is a frame around its
    // origin.
    const double enemy_x = enemy.x + 3.5 * 5, rival_x = rival.x + 3.5 * 5;
    // The second call asks for width in place of x, so its x field holds the frame's width; half
    // of it leads from the left edge to the middle.
    const double marker_x = marker.x + drawn_at(view, "<g class=\"marker\"", marker_at, "width", "height").x / 2;
    EXPECT_LT(std::abs(enemy_x - marker_x), 10.0) << enemy_x << " " << marker_x;
    // With the camera at the origin looking along x, positive y lies to the left. The enemy's 40 /
    // 600 is a slope of about 0.07, close to the middle at 320, while the rival's -120 / 200 is
    // 0.6 to the other side.
    EXPECT_LT(marker_x, 320.0);  // the enemy stands a little to the left (y 40)
    EXPECT_GT(rival_x, 320.0);   // the rival to the right (y -120)
    for (const std::string& svg : {top, view})
        EXPECT_NE(svg.find("class=\"beam box\""), std::string::npos);
}

TEST(SimTranscript, TheDefaultScenarioShowsBothTools) {
    Parsed parsed = sim::parse_scenario(sim::default_scenario_text(), "default");
    ASSERT_TRUE(parsed.errors.empty());
    Transcript t;
    RunResult result = sim::run_scenario(parsed.scenario, host::ServerOptions{}, "", t);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.step_errors, 0);
    std::string text = joined(t.all_lines());
    // Searched in the whole transcript and not by step, so the default scenario can gain or lose
    // lines without changing these texts.
    for (const char* expected :
         {"admin: camera restriction received: 0 (no restriction)", "player: camera restriction received: 1",
          "admin: menu \"#IG_Team_Select_Spect\" (text menu), keys 1 2 5 6 0 (563)", "admin: team CT -> SPECTATOR",
          "player: VGUI menu 2 (team select)", "player: center text \"#Only_1_Team_Change\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // A statistics line without a measurable CPU share says why beside it.
    int statistics_lines = 0;
    for (const std::string& line : t.all_lines()) {
        if (line.find("| CPU: ") == std::string::npos) continue;
        ++statistics_lines;
        if (line.find("CPU: -1.00") != std::string::npos) {
            EXPECT_NE(line.find("no clock tick passed since the last line"), std::string::npos) << line;
        }
    }
    // Without this the loop would also pass on a transcript that holds no statistics line at all.
    EXPECT_GT(statistics_lines, 1);
}

}  // namespace
