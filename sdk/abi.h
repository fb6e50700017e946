// Binary-interface switches shared by every declaration in sdk/.
// The module is built with GCC for both targets, but on Windows it talks to MSVC-built servers:
// virtual destructors take one vtable slot there and two under the Itanium ABI, and member
// functions use thiscall.
#pragma once

#include <cstddef>

namespace sdk {

enum class Abi { Itanium, Msvc };

#if defined(_WIN32)
inline constexpr Abi kAbi = Abi::Msvc;
#else
inline constexpr Abi kAbi = Abi::Itanium;
#endif

inline constexpr bool kWindows = kAbi == Abi::Msvc;

}  // namespace sdk

#if defined(_WIN32)
#define SDK_THISCALL __attribute__((thiscall))
#define SDK_STDCALL __attribute__((stdcall))
// MSVC: a virtual destructor is one "scalar deleting destructor" slot.
#define SDK_DESTRUCTOR_SLOTS \
    virtual void SDK_THISCALL sdk_destructor_slot_() {}
#else
#define SDK_THISCALL
#define SDK_STDCALL
// Itanium: complete-object destructor, then deleting destructor.
#define SDK_DESTRUCTOR_SLOTS                        \
    virtual void sdk_destructor_complete_slot_() {} \
    virtual void sdk_destructor_deleting_slot_() {}
#endif

// Placeholder for a vtable slot we never call; keeps the slots after it in place.
#define SDK_UNUSED_SLOT(n) \
    virtual void SDK_THISCALL sdk_unused_slot_##n() {}
