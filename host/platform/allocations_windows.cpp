// A loaded module's malloc, calloc and realloc are imports (its C++ library's operator new calls
// its malloc), so its import slots for them are pointed at counting wrappers: what the module
// allocates passes here and nothing else does.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "host/platform/module_activity.h"

namespace host::os {

bool allocations_counted() {
    return true;
}

namespace {

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);

Malloc RealMalloc = nullptr;
Calloc RealCalloc = nullptr;
Realloc RealRealloc = nullptr;

void count() {
    if (detail::OpenCounts > 0) ++detail::Totals.module;
}

void* __cdecl counted_malloc(std::size_t size) {
    count();
    return RealMalloc(size);
}
void* __cdecl counted_calloc(std::size_t number, std::size_t size) {
    count();
    return RealCalloc(number, size);
}
void* __cdecl counted_realloc(void* pointer, std::size_t size) {
    count();
    return RealRealloc(pointer, size);
}

struct Redirect {
    const char* name;
    void* wrapper;
    void** real;
};

const Redirect kRedirects[] = {
    {"malloc", reinterpret_cast<void*>(&counted_malloc), reinterpret_cast<void**>(&RealMalloc)},
    {"calloc", reinterpret_cast<void*>(&counted_calloc), reinterpret_cast<void**>(&RealCalloc)},
    {"realloc", reinterpret_cast<void*>(&counted_realloc), reinterpret_cast<void**>(&RealRealloc)},
};

void patch(void* slot, void* wrapper) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof wrapper, PAGE_READWRITE, &old)) return;
    std::memcpy(slot, &wrapper, sizeof wrapper);
    VirtualProtect(slot, sizeof wrapper, old, &old);
}

}  // namespace

// Every import slot that holds the C library's function gets the wrapper; the slots are matched by
// value, so the import's form (name or ordinal) does not matter.
void detail::platform_watch(void* library) {
    auto* base = static_cast<unsigned char*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        HMODULE from = GetModuleHandleA(reinterpret_cast<const char*>(base + d->Name));
        if (from == nullptr) continue;
        for (const Redirect& redirect : kRedirects) {
            void* real = reinterpret_cast<void*>(GetProcAddress(from, redirect.name));
            if (real == nullptr || (*redirect.real != nullptr && *redirect.real != real)) continue;
            for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); slot->u1.Function != 0;
                 ++slot) {
                if (reinterpret_cast<void*>(slot->u1.Function) != real) continue;
                *redirect.real = real;
                patch(&slot->u1.Function, redirect.wrapper);
            }
        }
    }
}

}  // namespace host::os
