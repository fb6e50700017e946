#include "platform/linux/proc_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Reads of at most 127 characters, as the pseudo-files' lines are short.
constexpr int kLineBuffer = 128;

// Lines of a file as fgets reads them, from the descriptor into its own buffer: the C library's
// streams take their buffers from the heap, and the statistics line reads these files while the
// server runs.
class LineReader {
public:
    explicit LineReader(const char* path) : file_(::open(path, O_RDONLY)) {}
    ~LineReader() {
        if (file_ >= 0) {
            ::close(file_);
        }
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool opened() const { return file_ >= 0; }

    // Up to size - 1 characters, through the next line end; false at the end of the file.
    bool next(char* line, std::size_t size) {
        std::size_t length = 0;
        while (length + 1 < size) {
            if (begin_ == end_ && !fill()) {
                break;
            }
            const char c = buffer_[begin_++];
            line[length++] = c;
            if (c == '\n') {
                break;
            }
        }
        line[length] = '\0';
        return length != 0;
    }

private:
    bool fill() {
        ssize_t got = 0;
        do {
            got = ::read(file_, buffer_, sizeof(buffer_));
        } while (got < 0 && errno == EINTR);
        begin_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return end_ != 0;
    }

    int file_;
    char buffer_[512];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

int32_t CountProcessors(const char* cpuinfo_path) {
    LineReader file(cpuinfo_path);
    if (!file.opened()) {
        return 1;
    }
    int32_t count = 0;
    char line[kLineBuffer];
    while (file.next(line, sizeof(line))) {
        if (std::strncmp(line, "processor", 9) == 0) {
            ++count;
        }
    }
    return count;
}

int32_t ReadStatusField(const char* status_path, const char* key) {
    LineReader file(status_path);
    if (!file.opened()) {
        return 0;
    }
    const std::size_t key_length = std::strlen(key);
    char line[kLineBuffer];
    bool found = false;
    while (file.next(line, sizeof(line))) {
        if (std::strncmp(line, key, key_length) == 0) {
            found = true;
            break;
        }
    }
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
