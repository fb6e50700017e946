// Texts built from a printf format: measured, then written, so no text has a fixed-size buffer.
#pragma once

#include <cstdarg>

#include "support/text.h"

// A format that fails (a negative length from the C library) gives the empty text.
inline Text VFormatText(const char* format, va_list args) {
    Text text;
    text.vformat(format, args);
    return text;
}

inline Text FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline Text FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Text text = VFormatText(format, args);
    va_end(args);
    return text;
}

// Onto the end of a text, which keeps its storage: a text reused for every line allocates only
// when a line outgrows all before it.
inline bool AppendFormat(Text& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline bool AppendFormat(Text& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = text.append_vformat(format, args);
    va_end(args);
    return ok;
}
