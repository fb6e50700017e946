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
#endif

namespace support {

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
// captured output), counted generously (every heap text with its allocator overhead), so that a
// measurement can leave the server's bookkeeping out of what it blames on the module.
inline std::size_t text_bytes(const std::string& text) {
    constexpr std::size_t kInline = 15;  // libstdc++ keeps shorter texts inside the object
    constexpr std::size_t kOverhead = 16;
    return text.capacity() > kInline ? text.capacity() + 1 + kOverhead : 0;
}

inline std::size_t server_record_bytes(const host::Server& server) {
    std::size_t bytes = server.log().capacity() * sizeof(host::LogLine);
    for (const host::LogLine& line : server.log())
        bytes += text_bytes(line.text);
    bytes += server.console_output().capacity() * sizeof(std::string);
    for (const std::string& line : server.console_output())
        bytes += text_bytes(line);
    return bytes + text_bytes(server.module_output());
}

}  // namespace support
