// Flag letters, as the access and display variables spell their sets: 'a' is bit 0, 'b' bit 1 and
// so on; any other byte lands where the same arithmetic puts it, modulo 32.
#pragma once

#include <cstdint>

inline uint32_t ParseLetterFlags(const char* text) {
    uint32_t flags = 0;
    if (text == nullptr) {
        return flags;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned letter = static_cast<unsigned char>(*c);
        flags |= 1u << ((letter - 'a') & 31u);
    }
    return flags;
}
