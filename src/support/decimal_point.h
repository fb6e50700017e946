// The C library reads and writes numbers with the decimal point of the locale set (LC_NUMERIC),
// which a plug-in may change inside the server; the texts the module reads and writes always
// have ".". These swap the one for the other around the library's conversions.
#pragma once

#include <clocale>
#include <cstddef>
#include <cstring>

#include "support/text.h"

// "." in the C locale; a locale may have a point of several bytes.
inline const char* LocaleDecimalPoint() {
    const std::lconv* numeric = std::localeconv();
    const char* point = numeric != nullptr ? numeric->decimal_point : nullptr;
    return point != nullptr && point[0] != '\0' ? point : ".";
}

// A number's text with its "." as the library reads it now.
inline Text WithLocalePoint(const char* number, std::size_t length) {
    Text text;
    const char* point = LocaleDecimalPoint();
    for (std::size_t i = 0; i < length; ++i) {
        if (number[i] == '.') {
            text.append(point);
        } else {
            text.append(number[i]);
        }
    }
    return text;
}

// A text the library wrote now, its decimal points made ".".
inline void UseDecimalDot(Text& text) {
    const char* point = LocaleDecimalPoint();
    if (std::strcmp(point, ".") == 0) {
        return;
    }
    const std::size_t point_length = std::strlen(point);
    Text written;
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        if (static_cast<std::size_t>(end - at) >= point_length && std::memcmp(at, point, point_length) == 0) {
            written.append('.');
            at += point_length;
        } else {
            written.append(*at++);
        }
    }
    text = static_cast<Text&&>(written);
}
