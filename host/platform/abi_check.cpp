#include "host/platform/abi_check.h"

#include <cstdio>
#include <set>
#include <string>

#include "host/fatal.h"

namespace host::abi {

namespace {
std::set<const void*>& offered() {
    static std::set<const void*> objects;
    return objects;
}
}  // namespace

void offer(const void* object) {
    offered().insert(object);
}

void withdraw(const void* object) {
    offered().erase(object);
}

void expect_this(const void* object, const char* where) {
    if (offered().count(object) != 0) return;
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    fatal(std::string(where) + " was called with this = " + address +
          ", which is no object of the server (a calling-convention or vtable mismatch)");
}

void stack_mismatch(const char* what, std::int32_t moved, std::int32_t expected) {
    fatal(std::string(what) + " popped " + std::to_string(moved) + " bytes of its arguments, expected " +
          std::to_string(expected) + " (a calling-convention mismatch)");
}

// cdecl (const void* function, const void* arguments, uint32 bytes, int32* moved): copies the
// argument bytes onto a 16-byte aligned stack, calls, and stores how far the callee moved the
// stack pointer. The function's result registers (EAX, EDX, ST0) are left as it returned them.
asm(R"(
    .text
    .globl vantorel_host_checked_call
vantorel_host_checked_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 16(%ebp), %ecx
    movl %esp, %eax
    subl %ecx, %eax
    andl $-16, %eax
    movl %eax, %esp
    movl 12(%ebp), %esi
    movl %esp, %edi
    cld
    rep movsb
    movl %esp, %ebx
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl 20(%ebp), %esi
    movl %ecx, (%esi)
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

}  // namespace host::abi
