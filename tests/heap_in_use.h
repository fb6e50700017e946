// The process's heap in use, in bytes: what the module and the server hold at this moment.
// glibc's own counters (mallinfo2), the sanitizer allocator's under AddressSanitizer (which
// replaces malloc for the module as well), and on Windows a walk of the C runtime's heap, which
// the module shares (it links msvcrt.dll like the test program).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/server.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (GCC installs no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
#include <malloc.h>
#else
#include <malloc.h>

#include <cstdlib>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif

namespace support {

// Whether heap_in_use() reads the allocator the process runs on: a memory checker that replaces
// malloc (valgrind) keeps counts of its own that the figures below do not describe.
inline bool heap_readable() {
#if defined(RUNNING_ON_VALGRIND)
    return RUNNING_ON_VALGRIND == 0;
#else
    return true;
#endif
}

inline std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    std::size_t used = 0;
    _HEAPINFO entry{};
    entry._pentry = nullptr;
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            used += entry._size;
        }
    }
    return used;
#else
    // glibc counts the chunks its per-thread cache keeps as in use. Filled to its limit (seven
    // chunks of every cached size) the cache holds the same at every reading.
    constexpr int kCachedChunks = 7;
    constexpr std::size_t kLargestCached = 1100;
    std::vector<void*> chunks;
    chunks.reserve(kCachedChunks * (kLargestCached / 16 + 1));
    for (std::size_t size = 1; size <= kLargestCached; size += 16)
        for (int i = 0; i < kCachedChunks; ++i)
            chunks.push_back(std::malloc(size));
    for (void* chunk : chunks)
        std::free(chunk);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// What the substitute server's own growing records take (its log, console lines and the module's
// captured output) as the heap counts them, so that a measurement can leave the server's
// bookkeeping out of what it blames on the module: glibc counts whole chunks (the size with a
// 4-byte header, rounded up to 16 bytes); the sanitizer and the Windows heap count what was asked.
inline std::size_t block_bytes(std::size_t asked) {
    if (asked == 0) return 0;
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    return asked;
#else
    const std::size_t chunk = (asked + sizeof(std::size_t) + 15) & ~static_cast<std::size_t>(15);
    return chunk < 16 ? 16 : chunk;
#endif
}

inline std::size_t text_bytes(const std::string& text) {
    constexpr std::size_t kInline = 15;  // libstdc++ keeps shorter texts inside the object
    return text.capacity() > kInline ? block_bytes(text.capacity() + 1) : 0;
}

template <typename T>
std::size_t array_bytes(const std::vector<T>& items) {
    return block_bytes(items.capacity() * sizeof(T));
}

inline std::size_t server_record_bytes(const host::Server& server) {
    std::size_t bytes = array_bytes(server.log());
    for (const host::LogLine& line : server.log())
        bytes += text_bytes(line.text);
    bytes += array_bytes(server.console_output());
    for (const std::string& line : server.console_output())
        bytes += text_bytes(line);
    return bytes + text_bytes(server.module_output());
}

}  // namespace support
