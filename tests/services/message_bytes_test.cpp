// The HUD text's bytes as the engine is handed them, driven directly through an engine table that
// records each write: the fields in their order, the positions and times in fixed point held
// within their shorts, the effect time only for the effect that has one, and the text cut at its
// limit.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "case_printer.h"
#include "services/message_bytes.h"

namespace {

using support::PrintTo;

// Shared by the whole test file: the engine table holds plain function pointers, so its lambdas
// cannot capture a local list and append here instead. The tests index this list, with "begin" at
// 0 and one entry for each write after it.
std::vector<std::string> Writes;

// Only these five entries are filled in; the braces leave the rest null, so a writer that starts
// using another engine function needs it recorded here too. Each entry is a letter for the width
// (b, s or t) and the value as it was handed over, before any narrowing to a byte or short.
enginefuncs_t RecordingEngine() {
    enginefuncs_t engine{};
    engine.pfnMessageBegin = [](int destination, int type, const float* origin, edict_t* receiver) {
        // The receiver's address is reduced to "one" or "none". An origin would add " at", so an
        // expected text without it also requires a null origin.
        Writes.push_back("begin " + std::to_string(destination) + " " + std::to_string(type) +
                         (origin != nullptr ? " at" : "") + (receiver != nullptr ? " one" : " none"));
    };
    engine.pfnWriteByte = [](int value) { Writes.push_back("b " + std::to_string(value)); };
    engine.pfnWriteShort = [](int value) { Writes.push_back("s " + std::to_string(value)); };
    engine.pfnWriteString = [](const char* value) { Writes.push_back("t " + std::string(value)); };
    engine.pfnMessageEnd = [] { Writes.push_back("end"); };
    return engine;
}

std::vector<std::string> Written(const HudTextParams& params, const char* text) {
    // Without this, the entries of an earlier call would stay in front and shift every index.
    Writes.clear();
    const enginefuncs_t engine = RecordingEngine();
    edict_t receiver{};
    WriteHudText(engine, &receiver, params, text);
    return Writes;
}

// The colour bytes all differ, so two swapped fields show up in the expected list. The effect
// stays 0 from the braces, and that leaves fx_time unwritten although it is set.
HudTextParams Plain() {
    HudTextParams params{};
    params.x = 0.5f;
    params.y = -0.25f;
    params.r1 = 1, params.g1 = 2, params.b1 = 3, params.a1 = 4;
    params.r2 = 5, params.g2 = 6, params.b2 = 7, params.a2 = 8;
    params.fade_in_time = 0.5f;
    params.fade_out_time = 1.0f;
    params.hold_time = 2.0f;
    params.fx_time = 3.0f;
    params.channel = 4;
    return params;
}

TEST(HudText, IsOneUnreliableTemporaryEntityWithItsFieldsInOrder) {
    EXPECT_EQ(Written(Plain(), "line"),
              (std::vector<std::string>{
                  "begin " + std::to_string(MSG_ONE_UNRELIABLE) + " " + std::to_string(SVC_TEMPENTITY) + " one",
                  "b " + std::to_string(TE_TEXTMESSAGE),
                  "b 4",
                  "s 4096",
                  "s -2048",
                  "b 0",
                  "b 1",
                  "b 2",
                  "b 3",
                  "b 4",
                  "b 5",
                  "b 6",
                  "b 7",
                  "b 8",
                  "s 128",
                  "s 256",
                  "s 512",
                  "t line",
                  "end",
              }));
}

// Effect 2 writes its time after the hold time; the others have none.
struct EffectCase {
    int effect;
    bool with_time;
};

void PrintTo(const EffectCase& c, std::ostream* out) {
    *out << "effect " << c.effect;
}

class HudTextEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(HudTextEffects, WriteTheEffectTimeOnlyForTheEffectThatHasOne) {
    HudTextParams params = Plain();
    params.effect = GetParam().effect;
    const std::vector<std::string> all = Written(params, "line");
    // Guards the index below; 19 is the count without an effect time, 20 with it.
    ASSERT_GE(all.size(), 19u);
    EXPECT_EQ(all[5], "b " + std::to_string(GetParam().effect));
    if (GetParam().with_time) {
        ASSERT_EQ(all.size(), 20u);
        // 3.0 seconds * 256 = 768, placed between the hold time at 16 and the text, which moves
        // from 17 to 18.
        EXPECT_EQ(all[17], "s 768");
        EXPECT_EQ(all[18], "t line");
    } else {
        ASSERT_EQ(all.size(), 19u);
        EXPECT_EQ(all[17], "t line");
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, HudTextEffects,
                         testing::Values(EffectCase{0, false}, EffectCase{1, false}, EffectCase{2, true},
                                         EffectCase{3, false}));

// Positions in 1/8192 of the screen, times in 1/256 of a second, both truncated toward zero and
// held within their shorts; what is not a number is 0.
struct ClampCase {
    const char* name;
    float value;
    // Expected signed short, from -32768 to 32767.
    int position;
    // Expected unsigned short, from 0 to 65535, so a negative time becomes 0.
    int seconds;
};

class HudTextNumbers : public testing::TestWithParam<ClampCase> {};

TEST_P(HudTextNumbers, AreFixedPointHeldWithinTheirShorts) {
    HudTextParams params = Plain();
    // The effect with a time of its own, so that the fourth time is written and checked as well.
    params.effect = 2;
    params.x = params.y = GetParam().value;
    params.fade_in_time = params.fade_out_time = params.hold_time = params.fx_time = GetParam().value;
    const std::vector<std::string> all = Written(params, "");
    ASSERT_EQ(all.size(), 20u);
    const std::string position = "s " + std::to_string(GetParam().position);
    const std::string seconds = "s " + std::to_string(GetParam().seconds);
    EXPECT_EQ(all[3], position);
    EXPECT_EQ(all[4], position);
    // Fade in, fade out, hold and effect time, in the order they are written.
    for (std::size_t i : {14u, 15u, 16u, 17u})
        EXPECT_EQ(all[i], seconds) << i;
}

// Worked through: -0.0002 * 8192 = -1.64, which truncates to -1 where rounding down would give -2.
// 4.0 * 8192 = 32768 is one too many for the position and is held at 32767, while as a time it is
// simply 1024. 300 * 256 = 76800 is held at 65535.
const ClampCase kNumbers[] = {
    {"a fraction", 0.75f, 6144, 192},
    {"toward zero", 0.0001f, 0, 0},
    {"negative, toward zero", -0.0002f, -1, 0},
    {"negative", -1.0f, -8192, 0},
    {"the largest position", 32767.0f / 8192.0f, 32767, 1023},
    {"beyond the largest position", 4.0f, 32767, 1024},
    {"below the smallest position", -5.0f, -32768, 0},
    {"beyond the longest time", 300.0f, 32767, 65535},
    {"the longest time", 65535.0f / 256.0f, 32767, 65535},
    {"infinity", INFINITY, 32767, 65535},
    {"minus infinity", -INFINITY, -32768, 0},
    {"not a number", NAN, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Numbers, HudTextNumbers, testing::ValuesIn(kNumbers));

// The text is cut at 489 bytes, before a character that does not fit; none is written empty.
struct TextCase {
    const char* name;
    std::string text;
    std::string written;
};

class HudTextTexts : public testing::TestWithParam<TextCase> {};

TEST_P(HudTextTexts, AreCutAtTheirLimit) {
    const std::vector<std::string> all = Written(Plain(), GetParam().text.c_str());
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all[17], "t " + GetParam().written);
}

// The limit counts bytes, not characters. After 488 letters the two-byte character would end at
// 490, so both its bytes go and 488 remain; after 487 it ends exactly at 489 and stays, and only
// the y is lost. That y also ends the hex escape; a letter from a to f there would be read as part
// of it.
const TextCase kTexts[] = {
    {"empty", "", ""},
    {"at the limit", std::string(489, 'x'), std::string(489, 'x')},
    {"one byte over", std::string(490, 'x'), std::string(489, 'x')},
    {"far over", std::string(600, 'x'), std::string(489, 'x')},
    {"a character across the limit", std::string(488, 'x') + "\xC3\xA9", std::string(488, 'x')},
    {"format directives are text", "%s%n" + std::string(4096, 'j'), "%s%n" + std::string(485, 'j')},
    {"a character ending at the limit", std::string(487, 'x') + "\xC3\xA9y", std::string(487, 'x') + "\xC3\xA9"},
};

INSTANTIATE_TEST_SUITE_P(Texts, HudTextTexts, testing::ValuesIn(kTexts));

// The recorder builds a std::string from what it is given, which is undefined for a null pointer,
// so the null has to become an empty text before it reaches the engine.
TEST(HudText, WithoutATextWritesAnEmptyOne) {
    const std::vector<std::string> all = Written(Plain(), nullptr);
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all[17], "t ");
}

}  // namespace
