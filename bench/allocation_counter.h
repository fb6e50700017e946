// Counts the process's heap allocations, and those the loaded module makes itself. The module
// links its C++ library statically, so its operator new calls malloc from its own code.
#pragma once

#include <cstddef>

#include "host/server.h"

namespace bench {

// Under AddressSanitizer the sanitizer owns malloc, and nothing is counted.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

struct AllocationCounts {
    std::size_t all = 0;
    std::size_t module = 0;  // called from the module of the server being watched
};

AllocationCounts AllocationsSoFar();
// The server whose module's allocations are told apart; null for none.
void WatchModuleOf(const host::Server* server);

}  // namespace bench
