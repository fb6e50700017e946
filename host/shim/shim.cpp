// The engine and game module stand-ins (engine_i486.so and cstrike/dlls/cs.so on Linux, swds.dll
// and cstrike/dlls/mp.dll on Windows). They only forward CreateInterface to the substitute
// server, which binds itself after opening the copy.
#if defined(_WIN32)
#define SHIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using Factory = void* (*)(const char* name, int* return_code);

namespace {
Factory bound_factory = nullptr;
}

SHIM_EXPORT void vantorel_shim_bind(Factory factory) {
    bound_factory = factory;
}

#ifndef VANTOREL_SHIM_WITHOUT_FACTORY
SHIM_EXPORT void* CreateInterface(const char* name, int* return_code) {
    if (!bound_factory) {
        if (return_code) *return_code = 1;
        return nullptr;
    }
    return bound_factory(name, return_code);
}
#endif
