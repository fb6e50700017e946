// printf-style text for the platforms' variadic entries: measured first, so nothing is cut.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace host {

inline std::string vformat(const char* format, va_list args) {
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace host
