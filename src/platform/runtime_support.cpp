// The parts of the C++ runtime that would throw, replaced by a message and abort().
//
// The module is built without exceptions, yet the header-only parts of the
// standard library still call the runtime's throw helpers on a broken
// precondition (a vector grown past max_size()), and the runtime's operator
// new throws std::bad_alloc. Defining them here keeps the static libstdc++
// from linking its own, which would bring the exception machinery, the
// unwinder and std::string along, and with them dependencies on glibc symbol
// versions newer than old servers have. The version script keeps all of
// these private to the module.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "vantorel: fatal: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

}  // namespace

namespace std {

// Signatures as declared in <bits/functexcept.h>.
void __throw_bad_exception() {
    fail("bad exception", nullptr);
}
void __throw_bad_alloc() {
    fail("out of memory", nullptr);
}
void __throw_bad_array_new_length() {
    fail("bad array new length", nullptr);
}
void __throw_bad_cast() {
    fail("bad cast", nullptr);
}
void __throw_bad_typeid() {
    fail("bad typeid", nullptr);
}
void __throw_bad_function_call() {
    fail("call of an empty function object", nullptr);
}
void __throw_logic_error(const char* s) {
    fail("logic error", s);
}
void __throw_domain_error(const char* s) {
    fail("domain error", s);
}
void __throw_invalid_argument(const char* s) {
    fail("invalid argument", s);
}
void __throw_length_error(const char* s) {
    fail("length error", s);
}
void __throw_out_of_range(const char* s) {
    fail("out of range", s);
}
void __throw_runtime_error(const char* s) {
    fail("runtime error", s);
}
void __throw_range_error(const char* s) {
    fail("range error", s);
}
void __throw_overflow_error(const char* s) {
    fail("overflow error", s);
}
void __throw_underflow_error(const char* s) {
    fail("underflow error", s);
}

void __throw_out_of_range_fmt(const char* fmt, ...) {
    // The runtime's format knows only %s, %zu and %%; printing the raw format
    // is enough to find the failing access.
    fail("out of range", fmt);
}

}  // namespace std

// Emitted by the compiler for pure or deleted virtual calls and for new T[n]
// with an n too large.
extern "C" {
void __cxa_pure_virtual() {
    fail("pure virtual function called", nullptr);
}
void __cxa_deleted_virtual() {
    fail("deleted virtual function called", nullptr);
}
void __cxa_throw_bad_array_new_length() {
    fail("bad array new length", nullptr);
}
}

// The runtime's operator new is what pulls in the exception machinery, so the
// module has its own. On Windows that machinery also allocates its emergency
// exception pool (18,944 bytes) at every load and never frees it, so each
// unload and reload of the DLL lost that much. Under AddressSanitizer the
// sanitizer's operators stay, so that it keeps checking new/delete pairs (the
// glibc limits are not checked in that build).
#if !defined(__SANITIZE_ADDRESS__)

namespace {

#if defined(_WIN32)
// The C runtime's aligned blocks go back through _aligned_free.
int posix_memalign(void** p, std::size_t alignment, std::size_t size) {
    *p = _aligned_malloc(size, alignment);
    return *p != nullptr ? 0 : 1;
}
void free_aligned(void* p) {
    _aligned_free(p);
}
#else
void free_aligned(void* p) {
    std::free(p);
}
#endif

void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) fail("out of memory", nullptr);
    return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    std::size_t alignment = static_cast<std::size_t>(align);
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) fail("out of memory", nullptr);
    return p;
}

void* try_allocate(std::size_t size) noexcept {
    return std::malloc(size ? size : 1);
}

void* try_allocate_aligned(std::size_t size, std::align_val_t align) noexcept {
    std::size_t alignment = static_cast<std::size_t>(align);
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return try_allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return try_allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(size, align);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free_aligned(p);
}

#endif  // !__SANITIZE_ADDRESS__
