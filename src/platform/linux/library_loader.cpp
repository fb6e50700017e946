/*
 * Opens libraries and finds their symbols through the dl functions, after making relative paths
 * absolute.
 */
#include "platform/linux/glibc_compat.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/library_loader.h"

namespace platform {

void* OpenLibrary(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    char full_path[4096];
    // dlopen would search the system's library directories for a name without a slash, so
    // "engine_i486.so" is given its directory first.
    if (path[0] != '/') {
        char directory[4096];
        if (getcwd(directory, sizeof(directory)) == nullptr) {
            return nullptr;
        }
        std::size_t length = std::strlen(directory);
        // In the root directory this leaves an empty string, so the result is "/name", not
        // "//name".
        if (length != 0 && directory[length - 1] == '/') {
            directory[length - 1] = '\0';
        }
        const int written = std::snprintf(full_path, sizeof(full_path), "%s/%s", directory, path);
        // A truncated path could name a different file, so it is refused.
        if (written <= 0 || static_cast<std::size_t>(written) >= sizeof(full_path)) {
            return nullptr;
        }
        path = full_path;
    }
    return dlopen(path, RTLD_NOW);
}

void* FindSymbol(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

const char* EngineModuleName() {
    return "engine_i486.so";
}

const char* GameModulePath() {
    return "dlls/cs.so";
}

}  // namespace platform
