// A harmless function of any table entry's type: it ignores its arguments and returns zero.
#pragma once

#include <cstddef>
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

// Points every slot of a table of function pointers at one stub that returns an integral zero;
// entries with floating results need their own StubOf afterwards (they return in another register).
template <typename Table>
void stub_all_entries(Table& table) {
    static_assert(sizeof(Table) % sizeof(void*) == 0, "a table of function pointers only");
    auto** slots = reinterpret_cast<void**>(&table);
    for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i)
        slots[i] = reinterpret_cast<void*>(&StubOf<int (*)()>::call);
}

}  // namespace host
