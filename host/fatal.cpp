#include "host/fatal.h"

// The server computes in single precision as the module does (see cmake/VantorelFloatingPoint.cmake).
#if !defined(__SSE2_MATH__)
#error "build with SSE2 floating point (-msse2 -mfpmath=sse)"
#endif

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {
FatalHandler& handler() {
    static FatalHandler instance;
    return instance;
}
}  // namespace

void fatal(const std::string& message) {
    std::fprintf(stderr, "substitute server: FATAL: %s\n", message.c_str());
    std::fflush(stderr);
    if (handler()) handler()(message);
    std::abort();
}

void set_fatal_handler(FatalHandler handler_function) {
    handler() = std::move(handler_function);
}

}  // namespace host
