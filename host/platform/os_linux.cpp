/*
 * Implements the platform services with POSIX calls and the dynamic loader: directories,
 * libraries, address ranges of loaded objects and a capture of descriptor 1. A range is found by
 * going from the library handle to its load address and then searching the loaded objects for that
 * address. The capture points descriptor 1 at a file between the outermost start and stop, and
 * that stop appends to memory what the file gained.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/platform/os.h"

namespace host::os {

namespace fs = std::filesystem;

std::string make_temp_dir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a null.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return {};
    return buffer.data();
}

std::string current_dir() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool change_dir(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

void* open_library(const std::string& path, std::string* error) {
    // RTLD_NOW resolves functions at load time, so a missing one fails here with a text and not at
    // its first call.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library && error) {
        const char* text = dlerror();
        *error = text ? text : "unknown dlopen failure";
    }
    return library;
}

void* find_symbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

int close_library(void* library) {
    return library ? dlclose(library) : 0;
}

void discard_library(void* library) {
    // Each server root has its own path, so a library left open serves no later lookup.
    close_library(library);
}

AddressRange object_range(std::uintptr_t base) {
    struct Search {
        std::uintptr_t base;
        AddressRange range;
    } search{base, {}};
    // The walk ends when the callback returns non-zero, which it does once the object with the
    // wanted base is measured; with no match the range stays empty.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_addr != s->base) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                const std::uintptr_t end = begin + segment.p_memsz;
                // A begin of zero means not set yet. Base 0x10000 with segments at offset 0 of
                // size 0x800 and offset 0x2000 of size 0x500 gives 0x10000 to 0x12500.
                if (s->range.begin == 0 || begin < s->range.begin) s->range.begin = begin;
                if (end > s->range.end) s->range.end = end;
            }
            return 1;
        },
        &search);
    return search.range;
}

AddressRange library_range(void* library) {
    link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return object_range(map->l_addr);
}

std::string owner_of(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return real_path(info.dli_fname);
}

StdoutCapture::StdoutCapture(const std::string& file) {
    file_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND, 0644);
}

StdoutCapture::~StdoutCapture() {
    while (depth_ > 0)
        stop();
    if (file_ >= 0) ::close(file_);
}

void StdoutCapture::start() {
    // Nested starts are merely counted. Without a file the count stays at zero, so stop and the
    // destructor do nothing either.
    if (file_ < 0 || depth_++ > 0) return;
    // Text buffered before the switch belongs to the old output, so it must leave the buffer
    // first.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_, STDOUT_FILENO);
}

void StdoutCapture::stop() {
    if (file_ < 0 || depth_ == 0 || --depth_ > 0) return;
    // What was printed during the capture may still sit in the buffer; it has to reach the file
    // before descriptor 1 goes back.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    char buffer[4096];
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone; read_offset_
        // remembers where the last capture ended, so no text is taken twice.
        ssize_t got = ::pread(file_, buffer, sizeof buffer, read_offset_);
        if (got <= 0) break;
        captured_.append(buffer, static_cast<std::size_t>(got));
        read_offset_ += got;
    }
}

}  // namespace host::os
