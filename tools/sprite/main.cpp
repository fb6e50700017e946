// vantorel_sprite DESCRIPTION OUTPUT: writes the Half-Life sprite the description describes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sprite.h"

// Returns 2 for a wrong call and 1 when reading, parsing or writing fails, so a build step can
// stop on either.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DESCRIPTION OUTPUT.spr\n", argc > 0 ? argv[0] : "vantorel_sprite");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the description\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sprite::Description description;
    std::string error;
    if (!sprite::parse(text, description, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The output is opened only after the description has parsed, so a faulty description leaves
    // an existing sprite as it was.
    const auto bytes = sprite::write(description);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed opening too, since writing to a stream that did not open leaves it failed.
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the sprite\n", argv[2]);
        return 1;
    }
    return 0;
}
