// Binds the dl* functions to the symbol versions of old glibc releases.
//
// Since glibc 2.34 these functions live in libc.so.6 and a plain link binds
// them to GLIBC_2.34, so the module would not load on the older systems many
// servers run. The old versions are still defined (in libc now, in libdl.so.2
// before 2.34); the module links libdl.so.2 so that both kinds of system
// resolve them. Include this header before any call of these functions.
#pragma once

#if !defined(__linux__) || !defined(__i386__)
#error "glibc_compat.h describes the Linux i386 symbol versions only"
#endif

#include <dlfcn.h>

// dlopen@GLIBC_2.0 is a shim for programs of glibc 2.0; 2.1 is the dlopen
// that every i386 binary linked before glibc 2.34 uses.
__asm__(".symver dlopen,dlopen@GLIBC_2.1");
__asm__(".symver dlsym,dlsym@GLIBC_2.0");
__asm__(".symver dlerror,dlerror@GLIBC_2.0");
__asm__(".symver dlclose,dlclose@GLIBC_2.0");
__asm__(".symver dladdr,dladdr@GLIBC_2.0");
