// Allocated strings: offsets from the string base.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/server.h"

namespace {

using host::Server;

TEST(HostWorldStrings, AllocatedStringsAreOffsetsFromTheStringBase) {
    Server server;
    const enginefuncs_t& f = server.engine().functions();
    const int whdh = f.pfnAllocString("whdh");
    const int target = f.pfnAllocString("info_target");
    EXPECT_NE(whdh, target);
    // Offsets wrap around the address space, as a 32-bit engine's do.
    const auto base = reinterpret_cast<std::uintptr_t>(server.engine().globals().pStringBase);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + static_cast<std::uintptr_t>(static_cast<unsigned>(whdh))),
                 "whdh");
    EXPECT_STREQ(f.pfnSzFromIndex(target), "info_target");
}

}  // namespace
