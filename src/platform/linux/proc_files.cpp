#include "platform/linux/proc_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Reads of at most 127 characters, as the pseudo-files' lines are short.
constexpr int kLineBuffer = 128;

}  // namespace

int32_t CountProcessors(const char* cpuinfo_path) {
    std::FILE* file = std::fopen(cpuinfo_path, "r");
    if (file == nullptr) {
        return 1;
    }
    int32_t count = 0;
    char line[kLineBuffer];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, "processor", 9) == 0) {
            ++count;
        }
    }
    std::fclose(file);
    return count;
}

int32_t ReadStatusField(const char* status_path, const char* key) {
    std::FILE* file = std::fopen(status_path, "r");
    if (file == nullptr) {
        return 0;
    }
    const std::size_t key_length = std::strlen(key);
    char line[kLineBuffer];
    bool found = false;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, key, key_length) == 0) {
            found = true;
            break;
        }
    }
    std::fclose(file);
    if (!found) {
        return 0;
    }
    const char* digit = std::strpbrk(line, "0123456789");
    if (digit == nullptr) {
        return 0;
    }
    const long value = std::strtol(digit, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace platform
