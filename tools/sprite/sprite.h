// Half-Life sprites (file version 2) from a readable description: the header's kind, texture
// format and synchronisation, a palette, and frames painted from a fill colour and a border.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sprite {

enum class Type { ParallelUpright = 0, FacingUpright = 1, Parallel = 2, Oriented = 3, ParallelOriented = 4 };
enum class Texture { Normal = 0, Additive = 1, IndexAlpha = 2, AlphaTest = 3 };
enum class Sync { Synchronized = 0, Random = 1 };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct Frame {
    std::string name;
    int width = 0;
    int height = 0;
    int fill = 0;          // palette index of the inside
    int border = 0;        // palette index of the edge
    int border_width = 0;  // pixels; 0 for none
};

struct Description {
    Type type = Type::Parallel;
    Texture texture = Texture::Normal;
    Sync sync = Sync::Synchronized;
    float beam_length = 0.0f;
    std::array<Rgb, 256> palette{};  // indices not given are black
    std::vector<Frame> frames;
};

inline constexpr int kMaxFrameSide = 512;

// The description's text: one statement a line, '#' starts a comment. False with a message that
// names the line when the text is not a valid description.
bool parse(const std::string& text, Description& out, std::string& error);

// The file: little-endian "IDSP", version 2, the header, a 256-colour palette, each frame as a
// single frame (type 0) with its origin at its centre and its palette indices row by row.
std::vector<std::uint8_t> write(const Description& description);

// Frame pixels, row by row.
std::vector<std::uint8_t> paint(const Frame& frame);

}  // namespace sprite
