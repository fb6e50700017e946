// Allocated strings: offsets from the string base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/server.h"
#include "world_fixture.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;
using host::Solid;
using host::Team;
using support::v;
using support::World;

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
