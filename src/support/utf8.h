// Cutting outside text to a message's byte limit without splitting a UTF-8 character.
#pragma once

#include <cstddef>
#include <optional>

#include "support/text.h"

// Walks the first count bytes one character at a time; the position of the first character that
// is malformed or does not fit, or none when the walk reaches a zero byte or passes them all.
std::optional<std::size_t> FindUtf8Cut(const char* bytes, std::size_t count);

// The text cut to at most limit bytes, before the first character that is malformed or does not
// fit. A text that starts with such a character is cut hard at the limit: nothing longer than the
// limit may reach the engine.
Text TruncateUtf8(const char* text, std::size_t length, std::size_t limit);
