// What a loaded module's code does inside the server, counted by the server: the calls the
// server makes into it, and the heap allocations (malloc, calloc, realloc; the module's operator
// new calls malloc from its own code) it makes. Linux tells a module's allocations apart by the
// caller's address (through the C library's own frames, so fopen counts for its caller);
// Windows sends the module's allocation imports through counting wrappers when it is loaded.
//
//   host::os::AllocationCount count;
//   server.run_frames(1000);
//   EXPECT_EQ(count.module(), 0u);
#pragma once

#include <cstddef>

#include "host/platform/os.h"

namespace host::os {

// Whether allocations are counted here: not where AddressSanitizer or valgrind's memcheck owns
// malloc.
bool allocations_counted();

// From the loader: the code of a module just loaded, and the module going away.
void watch_module(void* library, const AddressRange& range);
void forget_module(void* library);

// Calls into a watched module's code (the server's calls through abi::call_cdecl and the like).
// Inline, as every call the server makes through Metamod's tables passes here.
inline void note_call(const void* function);
std::size_t calls_into_modules();

// Every allocation of the process so far; Linux only (0 on Windows, where only the module's
// are seen). It counts even while no AllocationCount is open.
std::size_t process_allocations();

// A module's allocations are told apart only while a count is open (on Linux that walks the
// caller's frames through the C library), so they are counted only inside one.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations made by a watched module's code since the count opened.
    std::size_t module() const;
    // Every allocation of the process since then (see process_allocations).
    std::size_t all() const;

private:
    std::size_t module_at_start_;
    std::size_t all_at_start_;
};

namespace detail {
// The running totals, kept by the platform's counting (allocations_<os>.cpp).
struct AllocationTotals {
    std::size_t module = 0;
    std::size_t all = 0;
};
extern AllocationTotals Totals;
extern int OpenCounts;
bool in_watched_module(const void* address);
// From the lowest to the highest address of every module watched so far.
extern AddressRange Hull;
extern std::size_t Calls;
// The platform's part of watching a module (Windows: its import table).
void platform_watch(void* library);
}  // namespace detail

inline void note_call(const void* function) {
    if (detail::Hull.contains(function) && detail::in_watched_module(function)) ++detail::Calls;
}

}  // namespace host::os
