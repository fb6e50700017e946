// The server program's own malloc, calloc and realloc stand in front of the C library's, so every
// allocation of the process passes here, the module's included. An allocation belongs to the code
// that asked for it: the caller, or, when the caller is the C library itself (fopen, strdup, the
// loader), the first caller outside it.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unwind.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/platform/module_activity.h"

namespace host::os {

#if defined(__SANITIZE_ADDRESS__)
#define HOST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef HOST_COUNTS_ALLOCATIONS
#define HOST_COUNTS_ALLOCATIONS 1
#endif

bool allocations_counted() {
#if HOST_COUNTS_ALLOCATIONS
    // A tool that replaces malloc wherever it is defined (valgrind's memcheck) leaves these out.
    void* (*volatile allocate)(std::size_t) = &malloc;
    const std::size_t before = detail::Totals.all;
    std::free(allocate(1));
    return detail::Totals.all != before;
#else
    return false;
#endif
}

namespace {

// The C library and the dynamic loader, whose allocations are made for their callers.
std::array<AddressRange, 2> System{};
bool SystemKnown = false;

// The C library is the next definer of its malloc after this program; the loader is the
// program's interpreter.
void find_system() {
    Dl_info info{};
    if (void* library_malloc = dlsym(RTLD_NEXT, "__libc_malloc"); library_malloc && dladdr(library_malloc, &info) != 0)
        System[0] = object_range(reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    if (const auto loader = static_cast<std::uintptr_t>(getauxval(AT_BASE)); loader != 0)
        System[1] = object_range(loader);
    SystemKnown = true;
}

bool in_system(std::uintptr_t address) {
    const auto* at = reinterpret_cast<const void*>(address);
    return System[0].contains(at) || System[1].contains(at);
}

// The first frame outside the C library above the allocation (0 when none is found).
std::uintptr_t first_caller_outside_system() {
    struct Walk {
        bool in_system = false;
        int frames = 0;
        std::uintptr_t caller = 0;
    } walk;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
            auto* w = static_cast<Walk*>(data);
            const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
            if (++w->frames > 64 || ip == 0) return _URC_END_OF_STACK;
            if (in_system(ip)) {
                w->in_system = true;
            } else if (w->in_system) {
                // The frames before the first of the library's are this counting's own.
                w->caller = ip;
                return _URC_END_OF_STACK;
            }
            return _URC_NO_REASON;
        },
        &walk);
    return walk.caller;
}

// The walk's own allocations are not counted. One flag for the process (not one per thread: the
// server runs the module on one thread, and thread-local storage read from inside malloc is not
// safe under every tool that runs the program, valgrind's among them).
bool Counting = false;

// Every allocation is counted; only an open count attributes them (the walk costs). The module's
// own calls come first: they are the ones counted while the server's frames run.
[[maybe_unused]] void count(const void* caller) {
    ++detail::Totals.all;
    if (detail::OpenCounts == 0) return;
    if (detail::in_watched_module(caller)) {
        ++detail::Totals.module;
        return;
    }
    if (Counting || !in_system(reinterpret_cast<std::uintptr_t>(caller))) return;
    Counting = true;
    const auto* outside = reinterpret_cast<const void*>(first_caller_outside_system());
    if (detail::in_watched_module(outside)) ++detail::Totals.module;
    Counting = false;
}

}  // namespace

void detail::platform_watch(void*) {
    if (!SystemKnown) find_system();
}

}  // namespace host::os

#if HOST_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size) {
    host::os::count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    host::os::count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    host::os::count(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
}
#endif
