// A harmless function of any table entry's type: it ignores its arguments and returns zero.
#pragma once

#include <type_traits>

namespace host {

template <typename F>
struct StubOf;

template <typename R, typename... A>
struct StubOf<R (*)(A...)> {
    static R call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

template <typename R, typename... A>
struct StubOf<R (*)(A..., ...)> {
    static R call(A..., ...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Fills every entry of an HLSDK-style table with stubs.
#define HOST_STUB_ENTRY(table, name) (table).name = &::host::StubOf<decltype((table).name)>::call;

}  // namespace host
