/*
 * Turns a text description into the bytes of a Half-Life sprite. Parsing reads one statement per
 * line into a description, checking words and ranges and naming the line of the first mistake.
 * Writing then lays out the header, the palette and the frames in the order the format fixes,
 * painting each frame's pixels from its fill and border as it goes. It checks nothing itself, so
 * it relies on a description that has passed the parser.
 */
#include "sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sprite {

namespace {

struct Names {
    const char* text;
    int value;
};

// The values end up in the sprite's header as they stand, so they must keep to the format's
// numbering and not merely be distinct.
constexpr Names kTypes[] = {
    {"parallel-upright", 0}, {"facing-upright", 1}, {"parallel", 2}, {"oriented", 3}, {"parallel-oriented", 4}};
constexpr Names kTextures[] = {{"normal", 0}, {"additive", 1}, {"index-alpha", 2}, {"alpha-test", 3}};
constexpr Names kSyncs[] = {{"synchronized", 0}, {"random", 1}};

template <std::size_t N>
bool lookup(const Names (&names)[N], const std::string& word, int& value) {
    // An unknown word leaves the value unchanged; the caller must go by the result.
    for (const Names& n : names) {
        if (word == n.text) {
            value = n.value;
            return true;
        }
    }
    return false;
}

// A whole decimal number within the bounds.
bool number(const std::string& word, int low, int high, int& value) {
    // Without this an empty word would pass as 0, because strtol stops at once on the terminator
    // that the check below looks for.
    if (word.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    // Anything left after the digits, as in 12x, is refused. A number too large for a long comes
    // back as the largest long, which the upper bound then rejects.
    if (*end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Shifting gives little-endian bytes whatever the byte order of the host: 2 becomes 02 00 00 00.
// Going through the unsigned type keeps the two's complement of a negative value, so -4 becomes FC
// FF FF FF.
void put_int(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void put_float(std::vector<std::uint8_t>& out, float value) {
    std::int32_t bits = 0;
    // Copies the bit pattern; a cast would convert the number and drop its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    put_int(out, bits);
}

}  // namespace

bool parse(const std::string& text, Description& out, std::string& error) {
    // Everything is collected here and handed over only at the end, so the caller's description
    // stays untouched on failure.
    Description d;
    std::istringstream lines(text);
    std::string line;
    int number_of_line = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number_of_line) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number_of_line;
        // A # starts a comment anywhere in a line, even inside a frame's name. Lines are counted
        // before this, so blank and comment lines keep the numbers in messages right.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        const std::string& key = w[0];
        int value = 0;
        if (key == "type" || key == "texture" || key == "sync") {
            // A repeated setting is allowed, and the last one counts.
            if (w.size() != 2) return fail(key + " takes one word");
            const bool known = key == "type"      ? lookup(kTypes, w[1], value)
                               : key == "texture" ? lookup(kTextures, w[1], value)
                                                  : lookup(kSyncs, w[1], value);
            if (!known) return fail("unknown " + key + " \"" + w[1] + "\"");
            if (key == "type") d.type = static_cast<Type>(value);
            if (key == "texture") d.texture = static_cast<Texture>(value);
            if (key == "sync") d.sync = static_cast<Sync>(value);
        } else if (key == "beam-length") {
            if (w.size() != 2 || !number(w[1], 0, 65535, value)) return fail("beam-length takes a whole number");
            d.beam_length = static_cast<float>(value);
        } else if (key == "colour") {
            // colour INDEX = R G B
            int index = 0, r = 0, g = 0, b = 0;
            // The equals sign must stand as a word of its own: "colour 5 = 255 0 0" has six words,
            // while "5=255" is refused.
            if (w.size() != 6 || w[2] != "=" || !number(w[1], 0, 255, index) || !number(w[3], 0, 255, r) ||
                !number(w[4], 0, 255, g) || !number(w[5], 0, 255, b))
                return fail("colour takes an index 0-255, '=' and three values 0-255");
            d.palette[static_cast<std::size_t>(index)] =
                Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
        } else if (key == "frame") {
            // frame NAME WIDTH HEIGHT
            Frame f;
            if (w.size() != 4 || !number(w[2], 1, kMaxFrameSide, f.width) || !number(w[3], 1, kMaxFrameSide, f.height))
                return fail("frame takes a name, a width and a height of 1-" + std::to_string(kMaxFrameSide));
            f.name = w[1];
            d.frames.push_back(f);
        } else if (key == "fill" || key == "border") {
            if (d.frames.empty()) return fail(key + " before the first frame");
            // Fill and border apply to the latest frame, so they must follow its frame line. The
            // reference is used only within this statement, before another frame can move the
            // list.
            Frame& f = d.frames.back();
            // The border may be as wide as the shorter side: a frame of 8 by 4 takes 1 to 4.
            if (key == "fill") {
                if (w.size() != 2 || !number(w[1], 0, 255, f.fill)) return fail("fill takes a palette index");
            } else if (w.size() != 3 || !number(w[1], 0, 255, f.border) ||
                       !number(w[2], 1, std::min(f.width, f.height), f.border_width)) {
                return fail("border takes a palette index and a width within the frame");
            }
        } else {
            return fail("unknown statement \"" + key + "\"");
        }
    }
    // Belongs to the whole text, so the message names no line.
    if (d.frames.empty()) {
        error = "no frame";
        return false;
    }
    out = d;
    return true;
}

std::vector<std::uint8_t> paint(const Frame& f) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // The distance to the nearest side, 0 on the outermost pixels. In a frame of 8 by 8
            // with a border of 2, x = 6 is 1 from the right and gets the border, while the pixel
            // at 2, 2 gets the fill. A border of 4 covers that frame entirely.
            const int edge = std::min(std::min(x, f.width - 1 - x), std::min(y, f.height - 1 - y));
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(edge < f.border_width ? f.border : f.fill);
        }
    }
    return pixels;
}

// The format has no field names or offsets, so the order and size of these writes are the layout;
// moving one shifts everything after it.
std::vector<std::uint8_t> write(const Description& d) {
    int max_width = 0, max_height = 0;
    for (const Frame& f : d.frames) {
        max_width = std::max(max_width, f.width);
        max_height = std::max(max_height, f.height);
    }
    std::vector<std::uint8_t> out;
    for (char c : {'I', 'D', 'S', 'P'})
        out.push_back(static_cast<std::uint8_t>(c));
    put_int(out, 2);
    put_int(out, static_cast<std::int32_t>(d.type));
    put_int(out, static_cast<std::int32_t>(d.texture));
    // The radius around the centre that holds the largest frame, from whole half sides as the
    // sprite compiler takes them.
    const int half_w = max_width / 2, half_h = max_height / 2;
    // For a largest frame of 64 by 64 this is the root of 32 * 32 + 32 * 32, about 45.25. Width
    // and height are maxima taken separately and may come from different frames.
    put_float(out, static_cast<float>(std::sqrt(static_cast<double>(half_w * half_w + half_h * half_h))));
    put_int(out, max_width);
    put_int(out, max_height);
    put_int(out, static_cast<std::int32_t>(d.frames.size()));
    put_float(out, d.beam_length);
    put_int(out, static_cast<std::int32_t>(d.sync));
    out.push_back(0x00);  // 256 colours, a little-endian short
    out.push_back(0x01);
    for (const Rgb& c : d.palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    for (const Frame& f : d.frames) {
        put_int(out, 0);  // a single frame
        // The frame's left and top edges relative to the sprite's origin, with up positive, which
        // centres it. Halves are whole: a width of 5 gives -2.
        put_int(out, -(f.width / 2));
        put_int(out, f.height / 2);
        put_int(out, f.width);
        put_int(out, f.height);
        // One palette index per pixel, top row first and without padding, so the next frame starts
        // right after width times height bytes.
        const std::vector<std::uint8_t> pixels = paint(f);
        out.insert(out.end(), pixels.begin(), pixels.end());
    }
    return out;
}

}  // namespace sprite
