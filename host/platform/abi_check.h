// Calling-convention faults made visible. A virtual the server offers that is reached with the
// wrong convention sees a wrong `this` (thiscall passes it in ECX, cdecl on the stack), so every
// such object is registered while it lives and each of its virtuals checks the `this` it got.
// A call into the module whose callee pops a different number of argument bytes than the
// caller expects (stdcall against cdecl) leaves the stack pointer moved, so calls into the
// module go through a trampoline that measures it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/platform/module_activity.h"
#include "sdk/abi.h"

namespace host::abi {

void offer(const void* object);
void withdraw(const void* object);
// Fatal unless `object` is a live offered object; `where` names the virtual.
void expect_this(const void* object, const char* where);

// Registers an object the module may call through its vtable for as long as it lives.
class Offered {
public:
    explicit Offered(const void* object) : object_(object) { offer(object); }
    ~Offered() { withdraw(object_); }
    Offered(const Offered&) = delete;
    Offered& operator=(const Offered&) = delete;

private:
    const void* object_;
};

// What the module's function popped beyond what cdecl leaves to the caller.
[[noreturn]] void stack_mismatch(const char* what, std::int32_t moved, std::int32_t expected);

namespace detail {
extern "C" void vantorel_host_checked_call() asm("vantorel_host_checked_call");

// An argument's bytes on the i386 stack; a reference travels as its address.
template <typename T>
constexpr std::size_t stack_bytes() {
    if constexpr (std::is_reference_v<T>)
        return sizeof(void*);
    else
        return (sizeof(T) + 3) & ~std::size_t{3};
}

template <typename T>
void put_argument(unsigned char* at, T&& argument) {
    if constexpr (std::is_reference_v<T>) {
        const void* address = &argument;
        std::memcpy(at, &address, sizeof address);
    } else {
        std::memcpy(at, &argument, sizeof(T));
    }
}

template <typename R, typename... A>
R call(const char* what, const void* function, bool callee_pops, A... args) {
    static_assert(std::is_void_v<R> || std::is_scalar_v<R>, "results in registers only");
    static_assert(((std::is_reference_v<A> || std::is_trivially_copyable_v<A>)&&...), "arguments copied as bytes");
    os::note_call(function);
    constexpr std::size_t bytes = (std::size_t{0} + ... + stack_bytes<A>());
    alignas(4) unsigned char block[bytes > 0 ? bytes : 1] = {};
    [[maybe_unused]] std::size_t at = 0;
    ((put_argument<A>(block + at, static_cast<A&&>(args)), at += stack_bytes<A>()), ...);
    std::int32_t moved = 0;
    using Trampoline = R (*)(const void*, const void*, std::uint32_t, std::int32_t*);
    auto trampoline = reinterpret_cast<Trampoline>(&vantorel_host_checked_call);
    const std::int32_t expected = callee_pops ? static_cast<std::int32_t>(bytes) : 0;
    if constexpr (std::is_void_v<R>) {
        trampoline(function, block, bytes, &moved);
        if (moved != expected) stack_mismatch(what, moved, expected);
    } else {
        R result = trampoline(function, block, bytes, &moved);
        if (moved != expected) stack_mismatch(what, moved, expected);
        return result;
    }
}
}  // namespace detail

// A cdecl function of the module: the caller pops the arguments.
template <typename R, typename... A>
R call_cdecl(const char* what, R (*function)(A...), std::type_identity_t<A>... args) {
    return detail::call<R, A...>(what, reinterpret_cast<const void*>(function), false, args...);
}

// A standard-call function of the module: on Windows the callee pops its arguments.
template <typename R, typename... A>
R call_stdcall(const char* what, R(SDK_STDCALL* function)(A...), std::type_identity_t<A>... args) {
    return detail::call<R, A...>(what, reinterpret_cast<const void*>(function), sdk::kWindows, args...);
}

}  // namespace host::abi
