// The UTF-8 cut and truncation: a cut text never exceeds its limit, is a prefix of the text, and
// (as far as a client reads it, up to its first zero byte) never ends inside a character unless
// the text's first character is itself broken or too long, when the cut is hard at the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fuzz_check.h"
#include "support/utf8.h"

namespace {

// Bytes a lead byte announces, 0 for a byte that starts no character; independent of the module.
std::size_t Announced(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

// Whether the bytes end inside a character: the last lead byte announces more than follow it.
bool EndsInsideACharacter(const unsigned char* bytes, std::size_t size) {
    std::size_t back = 0;
    while (back < size && back < 4 && (bytes[size - 1 - back] & 0xC0) == 0x80)
        ++back;
    if (back == size) return false;
    const std::size_t announced = Announced(bytes[size - 1 - back]);
    return announced > 1 && announced > back + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the limit, the rest is the text (heap copy: exact bounds).
    const std::size_t limit = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 400;
    const std::size_t length = size - 2;
    char* text = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(text, data + 2, length);
    text[length] = '\0';

    const std::optional<std::size_t> cut = FindUtf8Cut(text, length);
    FUZZ_CHECK(!cut || *cut < length);
    if (cut) {
        // Everything before the cut is whole characters: cutting there again finds nothing.
        FUZZ_CHECK(!FindUtf8Cut(text, *cut));
    }

    const Text result = TruncateUtf8(text, length, limit);
    FUZZ_CHECK(result.size() <= length);
    FUZZ_CHECK(result.size() <= limit || limit >= length);
    FUZZ_CHECK(std::memcmp(result.c_str(), text, result.size()) == 0);
    if (limit >= length) {
        FUZZ_CHECK(result.size() == length);
    } else if (limit > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(result.c_str());
        const std::size_t visible = strnlen(result.c_str(), result.size());
        const std::optional<std::size_t> first = FindUtf8Cut(text, limit);
        const bool hard = first.has_value() && *first == 0;
        if (hard) {
            FUZZ_CHECK(result.size() == limit);
        } else {
            FUZZ_CHECK(!EndsInsideACharacter(bytes, visible));
        }
        // Truncation is stable: the result cut to its own size is itself.
        const Text again = TruncateUtf8(result.c_str(), result.size(), result.size());
        FUZZ_CHECK(again.size() == result.size());
    } else {
        FUZZ_CHECK(result.empty());
    }
    std::free(text);
    return 0;
}
