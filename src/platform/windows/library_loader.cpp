/*
 * Wraps LoadLibraryExA and GetProcAddress behind plain void pointers, answers a null path or
 * library with null before Windows is asked, and names the engine and game binaries.
 */
#include <windows.h>

#include "platform/library_loader.h"

namespace platform {

void* OpenLibrary(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(LoadLibraryExA(path, nullptr, 0));
}

void* FindSymbol(void* library, const char* name) {
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

const char* EngineModuleName() {
    return "swds.dll";
}

const char* GameModulePath() {
    return "dlls/mp.dll";
}

}  // namespace platform
