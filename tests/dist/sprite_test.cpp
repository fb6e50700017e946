// The shipped marker sprite: the committed file is what the generator makes of its description,
// and it reads back as a Half-Life sprite of version 2 with one frame per team.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_printer.h"
#include "sprite.h"

namespace {

using support::PrintTo;

// Looks at the marker sprite from three sides. The description is parsed and written again and
// compared byte for byte with the committed sprite; the committed bytes are then decoded by
// Reader, which shares no code with sprite::write; and a table of faulty descriptions must each
// make sprite::parse fail with a given message. Reader is a cursor: each read moves its position
// on, so fields have to be read in the order in which the file holds them.
std::string dist(const std::string& file) {
    return std::string(VANTOREL_DIST_DIR) + "/sprites/" + file;
}

// A file that cannot be opened gives an empty string and no error. Binary mode keeps Windows from
// translating bytes that look like line ends.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A reader of our own for the file layout, independent of the writer.
struct Reader {
    // Held by reference, so the string has to outlive the reader.
    const std::string& bytes;
    std::size_t at = 0;
    // Cleared by a read past the end and never set again, so one check after a run of reads covers
    // them all. The short read itself returns 0 and leaves the position where it was.
    bool ok = true;
    std::uint32_t u32() {
        if (at + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        // The lowest byte comes first in the file, so the loop starts at the highest: 02 00 00 00
        // gives 2. Without the unsigned cast a byte of 0x80 or more could be sign-extended over
        // the others.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        at += 4;
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    float f32() {
        const std::uint32_t bits = u32();
        float f = 0;
        // Copies the bit pattern; a cast would convert the integer's numeric value instead.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    int u16() {
        if (at + 2 > bytes.size()) {
            ok = false;
            return 0;
        }
        const int v = static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
        at += 2;
        return v;
    }
    unsigned char u8() {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(bytes[at++]);
    }
};

TEST(ShippedSprite, IsWhatTheGeneratorMakesOfItsDescription) {
    sprite::Description description;
    std::string error;
    ASSERT_TRUE(sprite::parse(read_file(dist("whdh.txt")), description, error)) << error;
    const std::vector<std::uint8_t> made = sprite::write(description);
    const std::string committed = read_file(dist("whdh.spr"));
    // A missing file would read as empty; stopping here reports that rather than a byte
    // difference.
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(committed, std::string(made.begin(), made.end()))
        << "regenerate with: cmake --build --preset default --target sprites";
}

TEST(ShippedSprite, ReadsBackAsAVersion2SpriteWithOneFramePerTeam) {
    const std::string bytes = read_file(dist("whdh.spr"));
    Reader r{bytes};
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), "IDSP");
    r.at = 4;
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 3);  // oriented: the server turns it onto the wall
    EXPECT_EQ(r.i32(), 1);  // additive: black is clear
    const float radius = r.f32();
    // Declarators of one declaration are initialised from left to right, so these reads follow the
    // file's order.
    const int max_width = r.i32(), max_height = r.i32(), frames = r.i32();
    const float beam_length = r.f32();
    const int sync = r.i32();
    EXPECT_EQ(frames, 2);  // the marker's frame is its team less one
    EXPECT_EQ(beam_length, 0.0f);
    EXPECT_EQ(sync, 0);
    // Half the diagonal, with each side halved as an integer first: 5 by 8 would give the root of
    // 2*2 + 4*4, about 4.47.
    EXPECT_FLOAT_EQ(
        radius, std::sqrt(static_cast<float>((max_width / 2) * (max_width / 2) + (max_height / 2) * (max_height / 2))));
    // With 256 entries any pixel byte is a valid palette index, so the lookups below need no range
    // check.
    ASSERT_EQ(r.u16(), 256);
    std::vector<std::array<int, 3>> palette(256);
    for (auto& colour : palette)
        for (int& c : colour)
            c = r.u8();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(palette[0], (std::array<int, 3>{0, 0, 0}));
    std::vector<std::array<int, 3>> edges;
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(r.i32(), 0);  // a single frame
        const int origin_x = r.i32(), origin_y = r.i32(), width = r.i32(), height = r.i32();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(width, max_width);
        EXPECT_EQ(height, max_height);
        // The origin is the offset of the top left corner with y pointing up, hence the opposite
        // signs: 64 by 32 gives -32 and 16.
        EXPECT_EQ(origin_x, -(width / 2));  // centred on the marker's origin
        EXPECT_EQ(origin_y, height / 2);
        // The lambda below indexes the bytes directly, past the reader's own checks, so the whole
        // frame has to fit first.
        ASSERT_LE(r.at + static_cast<std::size_t>(width * height), bytes.size());
        auto pixel = [&](int x, int y) {
            return static_cast<unsigned char>(bytes[r.at + static_cast<std::size_t>(y * width + x)]);
        };
        const unsigned char edge = pixel(0, 0), inside = pixel(width / 2, height / 2);
        EXPECT_NE(edge, inside);
        EXPECT_EQ(pixel(width - 1, height - 1), edge);
        edges.push_back(palette[edge]);
        // The edge is brighter than the inside, and neither is black.
        const auto brightness = [&](unsigned char i) { return palette[i][0] + palette[i][1] + palette[i][2]; };
        EXPECT_GT(brightness(inside), 0);
        EXPECT_GT(brightness(edge), brightness(inside));
        // Moved only now, because pixel() counts from the frame's first pixel.
        r.at += static_cast<std::size_t>(width * height);
    }
    // Equality also catches bytes left over after the last frame.
    EXPECT_EQ(r.at, bytes.size());
    // Frame 0 for the terrorists is red, frame 1 for the counter-terrorists blue.
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_GT(edges[0][0], edges[0][2]);
    EXPECT_GT(edges[1][2], edges[1][0]);
}

struct BadDescription {
    const char* name;
    const char* text;
    // Only the beginning of the message, so the wording after it may change.
    const char* error;
};

const BadDescription kBad[] = {
    {"UnknownStatement", "frame a 4 4\nshade 3\n", "line 2: unknown statement \"shade\""},
    {"FillBeforeAFrame", "fill 1\nframe a 4 4\n", "line 1: fill before the first frame"},
    {"EmptyFrame", "frame a 0 4\n", "line 1: frame takes"},
    {"FrameTooLarge", "frame a 4 513\n", "line 1: frame takes"},
    {"ColourOutOfRange", "colour 1 = 0 256 0\nframe a 4 4\n", "line 1: colour takes"},
    {"IndexOutOfRange", "colour 256 = 0 0 0\nframe a 4 4\n", "line 1: colour takes"},
    {"BorderWiderThanTheFrame", "frame a 4 8\nborder 1 5\n", "line 2: border takes"},
    {"UnknownType", "type sideways\nframe a 4 4\n", "line 1: unknown type \"sideways\""},
    {"NoFrame", "type parallel\n", "no frame"},
    {"NotANumber", "frame a 4x 4\n", "line 1: frame takes"},
};

class SpriteDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(SpriteDescription, IsRejectedWithTheLineAndTheReason) {
    sprite::Description description;
    std::string error;
    EXPECT_FALSE(sprite::parse(GetParam().text, description, error));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteDescription, ::testing::ValuesIn(kBad));

}  // namespace
