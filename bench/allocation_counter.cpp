#include "allocation_counter.h"

namespace bench {

namespace {
AllocationCounts Counts;
const host::Server* Watched = nullptr;

[[maybe_unused]] void Count(const void* caller) {
    ++Counts.all;
    if (Watched != nullptr && Watched->is_module_function(caller)) ++Counts.module;
}
}  // namespace

AllocationCounts AllocationsSoFar() {
    return Counts;
}

void WatchModuleOf(const host::Server* server) {
    Watched = server;
}

}  // namespace bench

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

extern "C" void* malloc(std::size_t size) {
    bench::Count(__builtin_return_address(0));
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    bench::Count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
    bench::Count(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
#endif
