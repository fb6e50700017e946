// The three senders as clients receive them: the chat line (SayText), the centre text (TextMsg)
// and the HUD text (TE_TEXTMESSAGE), their receivers, their wire bytes and the cuts at their limits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "service_scene.h"
#include "services/client_messages.h"

namespace {

using host::HudText;
using host::Player;
using support::ServiceScene;

const std::string kE = "\xC3\xA9";  // é, two bytes

struct Clients : ServiceScene {
    Clients() {
        ann = server.connect("ann");
        bob = server.connect("bob");
        bot = server.connect("bot", {.bot = true});
    }

    std::vector<host::ChatText> chat(Player who) {
        std::vector<host::ChatText> lines;
        for (const host::ReceivedMessage& message : server.received(who, "SayText")) {
            if (auto line = host::decode_chat_text(message)) lines.push_back(*line);
        }
        return lines;
    }

    std::vector<std::string> centre(Player who) {
        std::vector<std::string> texts;
        for (const host::ReceivedMessage& message : server.received(who, "TextMsg")) {
            if (auto text = host::decode_center_text(message)) texts.push_back(*text);
        }
        return texts;
    }

    std::vector<HudText> hud(Player who) { return host::hud_texts(server.received(who)); }

    Player ann, bob, bot;
};

struct TextCase {
    const char* name;
    std::string text;
    std::string sent;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Chat and centre texts share the limit of 190 bytes.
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
    {"FourKibibytes", std::string(4096, 'e'), std::string(190, 'e')},
    {"MalformedFirstCharacter", "\xFF" + std::string(300, 'f'), "\xFF" + std::string(189, 'f')},
    {"BrokenInTheMiddle", "ok \xC3\x28 and more " + std::string(200, 'g'), "ok "},
};

class ChatTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ChatTexts, AreSentWholeOrCutBeforeTheCharacterThatCrossesTheLimit) {
    Clients scene;
    scene.run([&] { SendChatText(scene.server.edict(scene.ann), scene.ann.index, GetParam().text.c_str(), 0); });
    const std::vector<host::ChatText> lines = scene.chat(scene.ann);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, GetParam().sent);
    EXPECT_EQ(lines[0].color_index, scene.ann.index);
}

INSTANTIATE_TEST_SUITE_P(Texts, ChatTexts, testing::ValuesIn(kShortMessageTexts),
                         [](const testing::TestParamInfo<TextCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

class CenterTexts : public testing::TestWithParam<TextCase> {};

TEST_P(CenterTexts, AreSentWholeOrCutBeforeTheCharacterThatCrossesTheLimit) {
    Clients scene;
    scene.run([&] { SendCenterText(scene.server.edict(scene.ann), GetParam().text.c_str()); });
    EXPECT_EQ(scene.centre(scene.ann), std::vector<std::string>{GetParam().sent});
}

INSTANTIATE_TEST_SUITE_P(Texts, CenterTexts, testing::ValuesIn(kShortMessageTexts),
                         [](const testing::TestParamInfo<TextCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

TEST(ChatText, TheColourIndexReplacesThePlayerIndexWhenGiven) {
    Clients scene;
    scene.run([&] {
        SendChatText(scene.server.edict(scene.ann), scene.bob.index, "team", 0);
        SendChatText(scene.server.edict(scene.ann), scene.bob.index, "seven", 7);
    });
    const std::vector<host::ChatText> lines = scene.chat(scene.ann);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color_index, scene.bob.index);
    EXPECT_EQ(lines[1].color_index, 7);
}

TEST(ChatText, GoesToOneReceiverOrToEverybody) {
    Clients scene;
    scene.run([&] { SendChatText(scene.server.edict(scene.ann), scene.ann.index, "one", 0); });
    const std::vector<host::ReceivedMessage> ann_got = scene.server.received(scene.ann, "SayText");
    ASSERT_EQ(ann_got.size(), 1u);
    EXPECT_EQ(ann_got[0].dest, MSG_ONE);
    EXPECT_TRUE(scene.chat(scene.bob).empty());

    scene.run([&] { SendChatText(nullptr, scene.ann.index, "all", 0); });
    const std::vector<host::ReceivedMessage> bob_got = scene.server.received(scene.bob, "SayText");
    ASSERT_EQ(bob_got.size(), 1u);
    EXPECT_EQ(bob_got[0].dest, MSG_ALL);
    EXPECT_EQ(scene.chat(scene.ann).size(), 2u);
}

TEST(CenterText, GoesToTheCentreOfOneReceiverOrOfEverybody) {
    Clients scene;
    scene.run([&] {
        SendCenterText(scene.server.edict(scene.bob), "bob only");
        SendCenterText(nullptr, "everybody");
    });
    EXPECT_EQ(scene.centre(scene.ann), std::vector<std::string>{"everybody"});
    EXPECT_EQ(scene.centre(scene.bob), (std::vector<std::string>{"bob only", "everybody"}));
    const std::vector<host::ReceivedMessage> got = scene.server.received(scene.bob, "TextMsg");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dest, MSG_ONE);
    EXPECT_EQ(got[1].dest, MSG_ALL);
}

HudTextParams Params() {
    HudTextParams params{};
    params.x = 0.25f;
    params.y = 0.5f;
    params.r1 = 1, params.g1 = 2, params.b1 = 3, params.a1 = 4;
    params.r2 = 5, params.g2 = 6, params.b2 = 7, params.a2 = 8;
    params.fade_in_time = 0.5f;
    params.fade_out_time = 1.0f;
    params.hold_time = 2.0f;
    params.fx_time = 3.0f;
    params.channel = 4;
    return params;
}

TEST(HudText, WritesEveryParameterInFixedPoint) {
    Clients scene;
    scene.run([&] { SendHudText(scene.server.edict(scene.ann), Params(), "status"); });
    const std::vector<HudText> got = scene.hud(scene.ann);
    ASSERT_EQ(got.size(), 1u);
    const HudText& hud = got[0];
    EXPECT_EQ(hud.dest, MSG_ONE_UNRELIABLE);
    EXPECT_EQ(hud.channel, 4);
    EXPECT_EQ(hud.x, 2048);
    EXPECT_EQ(hud.y, 4096);
    EXPECT_EQ(hud.effect, 0);
    EXPECT_EQ((std::vector<int>{hud.r1, hud.g1, hud.b1, hud.a1, hud.r2, hud.g2, hud.b2, hud.a2}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(hud.fade_in, 128);
    EXPECT_EQ(hud.fade_out, 256);
    EXPECT_EQ(hud.hold, 512);
    EXPECT_FALSE(hud.fx_time.has_value());
    EXPECT_EQ(hud.text, "status");
    EXPECT_TRUE(scene.hud(scene.bob).empty());
}

struct FixedPointCase {
    const char* name;
    float x, y, hold;
    int wire_x, wire_y, wire_hold;
};

void PrintTo(const FixedPointCase& c, std::ostream* out) {
    *out << c.name;
}

class HudFixedPoint : public testing::TestWithParam<FixedPointCase> {};

TEST_P(HudFixedPoint, PositionsAndTimesAreTruncatedAndClamped) {
    const FixedPointCase& c = GetParam();
    Clients scene;
    HudTextParams params = Params();
    params.x = c.x;
    params.y = c.y;
    params.hold_time = c.hold;
    scene.run([&] { SendHudText(scene.server.edict(scene.ann), params, "x"); });
    const std::vector<HudText> got = scene.hud(scene.ann);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, c.wire_x);
    EXPECT_EQ(got[0].y, c.wire_y);
    EXPECT_EQ(got[0].hold, c.wire_hold);
}

INSTANTIATE_TEST_SUITE_P(Values, HudFixedPoint,
                         testing::Values(FixedPointCase{"Centred", -1.0f, -1.0f, 1.0f, -8192, -8192, 256},
                                         FixedPointCase{"PastTheEdge", 5.0f, -5.0f, 300.0f, 32767, -32768, 65535},
                                         FixedPointCase{"TruncatedTowardZero", 0.011f, -0.00001f, 0.0039f, 90, 0, 0},
                                         FixedPointCase{"NegativeTime", 0.0f, 1.0f, -2.0f, 0, 8192, 0},
                                         FixedPointCase{"LongestTime", 0.0f, 0.0f, 255.99609375f, 0, 0, 65535}),
                         [](const testing::TestParamInfo<FixedPointCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

TEST(HudText, TheEffectTimeIsWrittenOnlyForEffectTwo) {
    Clients scene;
    HudTextParams fade = Params();
    fade.effect = 1;
    HudTextParams scan = Params();
    scan.effect = 2;
    scan.fx_time = 0.25f;
    scene.run([&] {
        SendHudText(scene.server.edict(scene.ann), fade, "one");
        SendHudText(scene.server.edict(scene.ann), scan, "two");
    });
    const std::vector<HudText> got = scene.hud(scene.ann);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].effect, 1);
    EXPECT_FALSE(got[0].fx_time.has_value());
    EXPECT_EQ(got[1].effect, 2);
    EXPECT_EQ(got[1].fx_time, 64);
    EXPECT_EQ(got[1].text, "two");
}

TEST(HudText, WithoutAReceiverItIsBroadcastToEveryClient) {
    Clients scene;
    scene.run([&] { SendHudText(nullptr, Params(), "all"); });
    for (Player who : {scene.ann, scene.bob}) {
        const std::vector<HudText> got = scene.hud(who);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].dest, MSG_BROADCAST);
        EXPECT_EQ(got[0].text, "all");
    }
}

TEST(HudText, LongTextsAreCutAt489Bytes) {
    Clients scene;
    const std::string at_limit(489, 'h');
    const std::string across = std::string(488, 'i') + kE;
    const std::string hostile = "%s%n" + std::string(4096, 'j');
    scene.run([&] {
        SendHudText(scene.server.edict(scene.ann), Params(), at_limit.c_str());
        SendHudText(scene.server.edict(scene.ann), Params(), (at_limit + "h").c_str());
        SendHudText(scene.server.edict(scene.ann), Params(), across.c_str());
        SendHudText(scene.server.edict(scene.ann), Params(), hostile.c_str());
    });
    const std::vector<HudText> got = scene.hud(scene.ann);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, at_limit);
    EXPECT_EQ(got[1].text, at_limit);
    EXPECT_EQ(got[2].text, std::string(488, 'i'));
    EXPECT_EQ(got[3].text, hostile.substr(0, 489));
}

TEST(MessageNumbers, AreTheGamesAsMetamodKnowsThem) {
    Clients scene;
    int say_text = 0;
    int text_msg = 0;
    scene.run([&] {
        say_text = MessageId(UserMessage::SayText);
        text_msg = MessageId(UserMessage::TextMsg);
    });
    ASSERT_NE(scene.server.engine().user_message("SayText"), nullptr);
    EXPECT_EQ(say_text, scene.server.engine().user_message("SayText")->id);
    EXPECT_EQ(text_msg, scene.server.engine().user_message("TextMsg")->id);
}

}  // namespace
