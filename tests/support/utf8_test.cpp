// The UTF-8-safe cut every message shares, and texts built from a format, driven directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <ostream>
#include <string>

#include "support/format.h"
#include "support/utf8.h"

namespace {

// Copies the result by its own size, not up to a zero byte, so a wrong size() shows up in the
// comparison too.
std::string Truncate(const std::string& text, std::size_t limit) {
    const Text cut = TruncateUtf8(text.c_str(), text.size(), limit);
    return std::string(cut.c_str(), cut.size());
}

// Kept as std::string so that the rows can join them to literals with +.
const std::string kE = "\xC3\xA9";             // é, two bytes
const std::string kEuro = "\xE2\x82\xAC";      // €, three bytes
const std::string kFace = "\xF0\x9F\x98\x80";  // four bytes

// The limit and the positions in these tests count bytes, not characters.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class TruncateUtf8Cases : public testing::TestWithParam<CutCase> {};

// The second check does not rely on the row's expected text: whatever the input, the result must
// never exceed the limit.
TEST_P(TruncateUtf8Cases, CutsBeforeTheFirstCharacterThatDoesNotFitOrIsMalformed) {
    const CutCase& c = GetParam();
    EXPECT_EQ(Truncate(c.text, c.limit), c.expected);
    EXPECT_LE(Truncate(c.text, c.limit).size(), c.limit);
}

// A literal such as "ab\xFF" is split from "cdef" because a hex escape swallows every hex digit
// after it, and c, d, e and f are such digits. In TwoByteCharacterAcrossTheLimit the é would fill
// bytes 189 and 190, one past a limit of 190, so the cut falls back to 189. A stray continuation
// byte condemns the character before it as well: in StrayContinuationLastInsideTheLimit the é at
// 187 goes too.
INSTANTIATE_TEST_SUITE_P(
    Texts, TruncateUtf8Cases,
    testing::Values(
        CutCase{"AsciiOverTheLimit", std::string(250, 'a'), 190, std::string(190, 'a')},
        CutCase{"TwoByteCharacterAcrossTheLimit", std::string(189, 'a') + kE, 190, std::string(189, 'a')},
        CutCase{"TwoByteCharacterEndingAtTheLimit", std::string(188, 'a') + kE + "b", 190, std::string(188, 'a') + kE},
        CutCase{"ThreeByteCharacterAcrossTheLimit", "ab" + kEuro, 4, "ab"},
        CutCase{"FourByteCharacterAcrossTheLimit", "a" + kFace + "b", 4, "a"},
        CutCase{"FourByteCharacterFitting", "a" + kFace + "b", 5, "a" + kFace},
        CutCase{"ExactlyOneOverTheLimit", std::string(191, 'a'), 190, std::string(190, 'a')},
        CutCase{"MalformedInTheMiddle",
                "ab\xFF"
                "cdef",
                5, "ab"},
        CutCase{"ContinuationWhereACharacterStarts",
                "ab\x80"
                "cdef",
                5, "ab"},
        CutCase{"MissingContinuation",
                "ab\xC3"
                "cdef",
                5, "ab"},
        CutCase{"StrayContinuationAfterACharacter",
                "a" + kE +
                    "\xA9"
                    "bcd",
                5, "a"},
        CutCase{"StrayContinuationLastInsideTheLimit", std::string(187, 'a') + kE + "\xA9" + "bcd", 190,
                std::string(187, 'a')},
        CutCase{"OverlongTwoByte",
                "a\xC0\x80"
                "bcd",
                4, "a"},
        CutCase{"OverlongThreeByte",
                "a\xE0\x80\x80"
                "bcd",
                5, "a"},
        CutCase{"OverlongFourByte",
                "a\xF0\x80\x80\x80"
                "bcd",
                6, "a"},
        CutCase{"LeadByteBeyondFourBytes",
                "a\xF8\x80"
                "bcd",
                4, "a"},
        // The first character is malformed or longer than the limit: cut hard, as
        // nothing over a message's limit may reach the engine.
        CutCase{"MalformedFirstCharacter", "\x80" + std::string(300, 'a'), 190, "\x80" + std::string(189, 'a')},
        CutCase{"FirstCharacterLongerThanTheLimit", kFace + "abc", 2, "\xF0\x9F"}, CutCase{"ZeroLimit", "abc", 0, ""},
        CutCase{"EmptyText", "", 5, ""}, CutCase{"AtTheLimit", std::string(190, 'a'), 190, std::string(190, 'a')},
        CutCase{"BelowTheLimitKeepsEvenBrokenBytes", "a\xFF", 190, "a\xFF"}),
    [](const testing::TestParamInfo<CutCase>& case_info) { return std::string(case_info.param.name); });

// The 0xFF at index 3 would be a position to cut at, but the zero at index 2 ends the walk first.
TEST(FindUtf8Cut, AZeroByteEndsTheWalkWithoutAPosition) {
    const char bytes[] = {'a', 'b', '\0', '\xFF', 'c'};
    EXPECT_EQ(FindUtf8Cut(bytes, sizeof(bytes)), std::nullopt);
}

TEST(FindUtf8Cut, AWalkThatPassesEveryByteHasNoPosition) {
    const std::string text = "a" + kE + kEuro + kFace;
    EXPECT_EQ(FindUtf8Cut(text.data(), text.size()), std::nullopt);
}

TEST(FindUtf8Cut, StopsAtTheFirstByteOfTheOffendingCharacter) {
    const std::string text = "ab" + kEuro;
    // Four bytes cover "ab" and two of the euro sign's three, so the answer is 2, where its first
    // byte stands.
    EXPECT_EQ(FindUtf8Cut(text.data(), 4), std::optional<std::size_t>(2));
    // Position 0 is a real answer, distinct from having none.
    EXPECT_EQ(FindUtf8Cut("\xE2\x82", 2), std::optional<std::size_t>(0));
}

TEST(FindUtf8Cut, ReadsNoByteBeyondTheCount) {
    // The byte after the window would make the character malformed; the walk must not see it.
    const std::string text = "a" + kE + "\xA9";
    // Three bytes end exactly after the é; the stray one is the fourth.
    EXPECT_EQ(FindUtf8Cut(text.data(), 3), std::nullopt);
}

TEST(FormatText, FormatsEveryArgumentOfOneList) {
    const std::string long_part(300, 'x');
    const Text text = FormatText("%s|%d|%s|%.2f", long_part.c_str(), 42, "end", 1.5);
    EXPECT_EQ(std::string(text.c_str()), long_part + "|42|end|1.50");
    // The 12 are "|42" (3), "|end" (4) and "|1.50" (5).
    EXPECT_EQ(text.size(), long_part.size() + 12);
}

TEST(FormatText, AFormatThatFailsGivesTheEmptyText) {
    // A wide character the C locale cannot write: glibc reports a negative length; MinGW's printf
    // leaves the character out, so there the text must be what the library wrote.
    const wchar_t euro[] = {static_cast<wchar_t>(0x20AC), 0};
    // With no buffer snprintf writes nothing and returns the length it would need, or a negative
    // number on failure. That tells the test which outcome to expect from this C library.
    const int length = std::snprintf(nullptr, 0, "before %ls after", euro);
    const Text text = FormatText("before %ls after", euro);
#if defined(__GLIBC__)
    // Makes sure that the failing branch below is really the one taken on glibc.
    EXPECT_LT(length, 0);
#endif
    if (length < 0) {
        EXPECT_TRUE(text.empty());
        // STREQ tells a null pointer from "", so even the failed text must give a valid empty
        // string.
        EXPECT_STREQ(text.c_str(), "");
    } else {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(length));
    }
}

// A length of zero is a success, yet looks the same to the caller as a failure.
TEST(FormatText, AFormatThatYieldsNothingGivesTheEmptyText) {
    const Text text = FormatText("%s", "");
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(text.c_str(), "");
}

TEST(AppendFormat, WritesAfterWhatTheTextHoldsAndGrowsItAsNeeded) {
    const std::string long_part(300, 'x');
    Text text("FPS: ");
    EXPECT_TRUE(AppendFormat(text, "%u", 1000u));
    EXPECT_TRUE(AppendFormat(text, " | %s", long_part.c_str()));
    EXPECT_EQ(std::string(text.c_str()), "FPS: 1000 | " + long_part);
    // "FPS: " is 5, "1000" 4 and " | " 3, which makes the 12.
    EXPECT_EQ(text.size(), 12 + long_part.size());
}

TEST(AppendFormat, AFormatThatFailsLeavesTheTextAsItWas) {
    const wchar_t euro[] = {static_cast<wchar_t>(0x20AC), 0};
    const int length = std::snprintf(nullptr, 0, "%ls", euro);
    Text text("kept");
    const bool written = AppendFormat(text, "%ls", euro);
    EXPECT_EQ(written, length >= 0);
    // A negative length counts as 0 before the cast, which would otherwise turn it into a huge
    // size.
    EXPECT_EQ(text.size(), 4 + static_cast<std::size_t>(length < 0 ? 0 : length));
    // Only the first four bytes are compared, as what follows them depends on the C library.
    EXPECT_EQ(std::string(text.c_str(), 4), "kept");
}

TEST(AppendFormat, ACleanedTextKeepsItsRoomForTheNextLine) {
    Text text;
    text.reserve(64);
    // Taken after reserve, so any later move to new storage shows as a different pointer.
    const char* storage = text.c_str();
    for (unsigned i = 0; i < 3; ++i) {
        // Without this the three lines of 21, 23 and 23 characters would add up to 67 and outgrow
        // the 64 reserved.
        text.clear();
        AppendFormat(text, " | FPS: %u | CPU: %.2f", 100u * i, 1.5);
    }
    EXPECT_EQ(text.c_str(), storage);
    EXPECT_STREQ(text.c_str(), " | FPS: 200 | CPU: 1.50");
}

}  // namespace
