// White space as the C locale has it, whatever locale the server (or a plug-in) has set: the
// game, the engine and the configuration files all read it that way.
#pragma once

#include <cstddef>

#include "support/text.h"

inline bool IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline const char* SkipWhitespace(const char* text) {
    while (IsWhitespace(*text)) {
        ++text;
    }
    return text;
}

// Moves begin and end inwards past the white space at either end of the text between them.
inline void TrimWhitespace(const char*& begin, const char*& end) {
    while (begin < end && IsWhitespace(*begin)) {
        ++begin;
    }
    while (end > begin && IsWhitespace(end[-1])) {
        --end;
    }
}

inline void TrimWhitespace(Text& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    TrimWhitespace(begin, end);
    if (begin != text.c_str() || end != text.c_str() + text.size()) {
        text.assign(begin, static_cast<std::size_t>(end - begin));
    }
}

// True also for the empty text.
inline bool IsBlank(const char* begin, const char* end) {
    TrimWhitespace(begin, end);
    return begin == end;
}

inline bool IsBlank(const Text& text) {
    return IsBlank(text.c_str(), text.c_str() + text.size());
}
