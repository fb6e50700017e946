#include "host/fatal.h"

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
