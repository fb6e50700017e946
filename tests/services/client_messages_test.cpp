// The three senders through the loaded module, as clients receive what the tools send with them:
// the chat line (SayText, the invisible spectator's notices), the centre text (TextMsg, the
// ESP's notice before its sprites are ready) and the HUD text (TE_TEXTMESSAGE, the statistics
// line): their receivers, their wire bytes and the cuts at their limits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "esp_menu_scene.h"
#include "host/engine/messages.h"
#include "support.h"

namespace {

using host::HudText;
using host::Player;
using host::Team;
using support::ModuleScene;

const std::string kE = "\xC3\xA9";  // é, two bytes

// The invisible spectator on, its notice for an admin who is not spectating given: ann (an admin)
// plays in a team, bob (no flags) watches.
struct ChatScene {
    explicit ChatScene(const std::string& notice) : scene({.config = "ispec_enable 1\n", .start_map = false}) {
        scene.server.install_language_file("invisible_spectator.txt", "[en]\nNOT_SPECTATOR = " + notice + "\n");
        scene.server.start_map("de_dust2");
        bob = scene.server.connect("bob");
        ann = scene.server.connect("ann", {.flags = "d"});
        scene.server.join_team(ann, Team::CT);
    }

    // Ann asks to be hidden while she plays: she is told she is no spectator (what the clients
    // received before is forgotten).
    void ask() {
        scene.server.clear_received(ann);
        scene.server.clear_received(bob);
        scene.server.say(ann, "/is");
    }

    std::vector<host::ChatText> chat(Player who) {
        std::vector<host::ChatText> lines;
        for (const host::ReceivedMessage& message : scene.server.received(who, "SayText")) {
            if (auto line = host::decode_chat_text(message)) lines.push_back(*line);
        }
        return lines;
    }

    ModuleScene scene;
    Player bob, ann;
};

// The ESP switched on during the map, its notice given: a dead admin's reload key shows it.
struct CentreScene : support::EspMenuScene {
    explicit CentreScene(const std::string& notice) : EspMenuScene(true, "[en]\nNOT_READY = " + notice + "\n") {}

    std::vector<std::string> centre(Player who) {
        std::vector<std::string> texts;
        for (const host::ReceivedMessage& message : server.received(who, "TextMsg")) {
            if (auto text = host::decode_center_text(message)) texts.push_back(*text);
        }
        return texts;
    }
};

struct TextCase {
    const char* name;
    std::string text;
    std::string sent;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Chat and centre texts share the limit of 190 bytes. A language file's line holds at most 511
// bytes, so the longest text a tool can be given is a little under 500.
const std::vector<TextCase> kShortMessageTexts = {
    {"Short", "Hi \x04there\x01!", "Hi \x04there\x01!"},
    {"Ascii250", std::string(250, 'a'), std::string(190, 'a')},
    {"Exactly190", std::string(190, 'b'), std::string(190, 'b')},
    {"Exactly191", std::string(191, 'c'), std::string(190, 'c')},
    {"TwoByteCharacterAcrossTheLimit", std::string(189, 'd') + kE, std::string(189, 'd')},
    {"TwoByteCharacterAtTheLimit", std::string(188, 'd') + kE + "xyz", std::string(188, 'd') + kE},
    // The last byte inside the limit is a stray continuation: the character before it goes too.
    {"StrayContinuationLastInsideTheLimit", std::string(187, 'd') + kE + "\xA9" + "xyz", std::string(187, 'd')},
    {"FormatSequencesAreText", "%s%n%s%n%x%p", "%s%n%s%n%x%p"},
    {"TheLongestLine", std::string(490, 'e'), std::string(190, 'e')},
    {"MalformedFirstCharacter", "\xFF" + std::string(300, 'f'), "\xFF" + std::string(189, 'f')},
    {"BrokenInTheMiddle", "ok \xC3\x28 and more " + std::string(200, 'g'), "ok "},
};

class ChatTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ChatTexts, AreSentWholeOrCutBeforeTheCharacterThatCrossesTheLimit) {
    ChatScene scene(GetParam().text);
    scene.ask();
    const std::vector<host::ChatText> lines = scene.chat(scene.ann);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Texts, ChatTexts, testing::ValuesIn(kShortMessageTexts),
                         [](const testing::TestParamInfo<TextCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

class CenterTexts : public testing::TestWithParam<TextCase> {};

TEST_P(CenterTexts, AreSentWholeOrCutBeforeTheCharacterThatCrossesTheLimit) {
    CentreScene scene(GetParam().text);
    scene.press_reload(scene.admin);
    EXPECT_EQ(scene.centre(scene.admin), std::vector<std::string>{GetParam().sent});
}

INSTANTIATE_TEST_SUITE_P(Texts, CenterTexts, testing::ValuesIn(kShortMessageTexts),
                         [](const testing::TestParamInfo<TextCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

TEST(ChatText, GoesToItsOneReceiverInHisOwnColour) {
    ChatScene scene("not now");
    scene.ask();
    const std::vector<host::ReceivedMessage> got = scene.scene.server.received(scene.ann, "SayText");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dest, MSG_ONE);
    const std::vector<host::ChatText> lines = scene.chat(scene.ann);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color_index, scene.ann.index);
    EXPECT_TRUE(scene.chat(scene.bob).empty());
}

TEST(CenterText, GoesToTheCentreOfItsOneReceiver) {
    CentreScene scene("not yet");
    const Player other = scene.server.connect("other", {.flags = "d"});
    scene.server.join_team(other, Team::T);
    scene.server.kill(other);
    scene.press_reload(scene.admin);
    EXPECT_EQ(scene.centre(scene.admin), std::vector<std::string>{"not yet"});
    const std::vector<host::ReceivedMessage> got = scene.server.received(scene.admin, "TextMsg");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dest, MSG_ONE);
    EXPECT_TRUE(scene.centre(other).empty());
    EXPECT_TRUE(scene.centre(scene.player).empty());
}

// The statistics line's position and hold time (its update rate) in the message's fixed point:
// positions in 1/8192 of the screen, times in 1/256 s, truncated towards zero.
struct FixedPointCase {
    const char* name;
    const char* position;
    const char* rate;
    int wire_x, wire_y, wire_hold;
};

void PrintTo(const FixedPointCase& c, std::ostream* out) {
    *out << c.name;
}

class HudFixedPoint : public testing::TestWithParam<FixedPointCase> {};

TEST_P(HudFixedPoint, PositionsAndTimesAreTruncated) {
    const FixedPointCase& c = GetParam();
    ModuleScene scene("sstats_enable 1\nsstats_hud_pos \"" + std::string(c.position) + "\"\nsstats_update_rate " +
                      c.rate + "\n");
    const Player admin = scene.server.connect("admin", {.flags = "l"});
    scene.server.say(admin, "/sstats");
    // The first line comes at the first update after the toggle.
    std::vector<HudText> got;
    for (int frame = 0; frame < 20000 && got.empty(); ++frame) {
        scene.server.run_frames(1);
        got = host::hud_texts(scene.server.received(admin));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, c.wire_x);
    EXPECT_EQ(got[0].y, c.wire_y);
    EXPECT_EQ(got[0].hold, c.wire_hold);
}

INSTANTIATE_TEST_SUITE_P(Values, HudFixedPoint,
                         testing::Values(FixedPointCase{"Centred", "-1 -1", "1", -8192, -8192, 256},
                                         FixedPointCase{"TheEdges", "1 0", "10", 8192, 0, 2560},
                                         FixedPointCase{"TruncatedTowardZero", "0.011 0.00001", "0.1", 90, 0, 25}),
                         [](const testing::TestParamInfo<FixedPointCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

}  // namespace
