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
