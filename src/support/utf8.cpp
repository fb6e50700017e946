/*
 * Cuts text at a byte limit by walking only the bytes that fit: the limit is passed as the walk's
 * count, so a character crossing it is found as one that does not fit.
 */
#include "support/utf8.h"

namespace {

bool IsContinuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Bytes of the character a lead byte starts; 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    return 0;
}

// Spots forms longer than the value needs: E0 9F BF would encode U+07FF, which fits in two bytes.
bool IsOverlong(unsigned char lead, unsigned char second) {
    return lead == 0xC0 || lead == 0xC1 || (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
}

}  // namespace

std::optional<std::size_t> FindUtf8Cut(const char* bytes, std::size_t count) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t position = 0;
    while (position < count) {
        const unsigned char lead = text[position];
        if (lead == 0) {
            return std::nullopt;
        }
        const std::size_t length = SequenceLength(lead);
        // Keeps the reads below within count: with count 4, a three-byte lead at position 2 has
        // two bytes left, so the cut is 2.
        if (length == 0 || length > count - position) {
            return position;
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsContinuation(text[position + i])) {
                return position;
            }
        }
        if (length > 1) {
            // A stray continuation byte after the character belongs to no character.
            if (position + length < count && IsContinuation(text[position + length])) {
                return position;
            }
            if (IsOverlong(lead, text[position + 1])) {
                return position;
            }
        }
        position += length;
    }
    return std::nullopt;
}

Text TruncateUtf8(const char* text, std::size_t length, std::size_t limit) {
    // A text within the limit is copied unexamined, malformed bytes included.
    if (length == 0 || limit >= length) {
        return Text(text, length);
    }
    if (limit == 0) {
        return Text();
    }
    const std::optional<std::size_t> cut = FindUtf8Cut(text, limit);
    // A cut at 0 would leave nothing, so it shares the hard cut below with the case of no cut.
    if (cut.has_value() && *cut > 0) {
        return Text(text, *cut);
    }
    return Text(text, limit);
}
