// Parameterised cases print as the name of their row, in test lists and in failures, instead of
// as raw bytes. gtest finds the printer by argument-dependent lookup: each test file names it in
// its own namespace with `using support::PrintTo;`.
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace support {

template <typename Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << std::string_view(c.name);
}

}  // namespace support
