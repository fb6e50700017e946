// Operating-system services of the substitute server. Everything that differs between Linux and
// Windows lives behind this interface: os_linux.cpp and os_windows.cpp, with os_files.cpp for
// what the standard library does alike on both.
#pragma once

#include <cstdint>
#include <string>

namespace host::os {

std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& path);
bool make_dirs(const std::string& path);
bool copy_file(const std::string& from, const std::string& to);
bool write_file(const std::string& path, const std::string& text);
bool read_file(const std::string& path, std::string& text);
bool file_exists(const std::string& path);
std::string current_dir();
bool change_dir(const std::string& path);
std::string real_path(const std::string& path);

#if defined(_WIN32)
inline constexpr const char* kLibrarySuffix = ".dll";
#else
inline constexpr const char* kLibrarySuffix = ".so";
#endif

// Libraries are opened with every symbol bound at once, as AMX Mod X and Metamod open them.
void* open_library(const std::string& path, std::string* error);
void* find_symbol(void* library, const char* name);
int close_library(void* library);
// Closes a library for good, with the references that users already gone left on it (a module
// never closes the engine and game libraries it opened). Windows hands a library already loaded
// to anyone who asks for its name, so one left behind would answer the next server's lookup.
void discard_library(void* library);

// The mapped extent of a loaded library, kept so that addresses can be attributed to it even
// after it has been closed.
struct AddressRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool contains(const void* address) const {
        auto a = reinterpret_cast<std::uintptr_t>(address);
        return a >= begin && a < end;
    }
};
AddressRange library_range(void* library);
#ifndef _WIN32
// The extent of the loaded object whose load address is `base`.
AddressRange object_range(std::uintptr_t base);
#endif
// File name of the library that holds an address ("" when none does).
std::string owner_of(const void* address);

// Sends the process's standard output into a file while it is active; nested activations share
// one redirection. What was written is appended to the captured text on the outermost stop.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::string& file);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    void start();
    void stop();
    const std::string& text() const { return captured_; }

private:
    int file_ = -1;
    int saved_ = -1;
    int depth_ = 0;
    long long read_offset_ = 0;
    std::string captured_;
};

}  // namespace host::os
