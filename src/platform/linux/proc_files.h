// Readers of the process pseudo-files, apart from the process they describe so that a test can
// hand them a file of its own.
#pragma once

#include <cstdint>

namespace platform {

// Lines beginning with "processor"; 0 when there is none, 1 when the file cannot be opened.
int32_t CountProcessors(const char* cpuinfo_path);

// The number on the first line that begins with key (in the file's unit); 0 when the file, the
// key or a digit on its line is missing.
int32_t ReadStatusField(const char* status_path, const char* key);

// kB as the status file counts them, in bytes; unsigned, so a 2 GiB process does not overflow.
inline uint32_t KibibytesToBytes(int32_t kibibytes) {
    return static_cast<uint32_t>(kibibytes) << 10;
}

}  // namespace platform
