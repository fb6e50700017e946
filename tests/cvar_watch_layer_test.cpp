// The watch layer on its own, over the substitute server's ReHLDS: its one Cvar_DirectSet handler
// lives from the first watch to the last, in the default build as much as under a leak checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hooks/cvar_hooks.h"
#include "hooks/server_hooks.h"
#include "host/server.h"

// The layer finds ReHLDS where start-up would have bound it.
ServerApiRecord ServerApis;

namespace {

void Record(void* user_data, cvar_t*, const char*, std::size_t, Text& new_value) {
    static_cast<std::vector<std::string>*>(user_data)->push_back(new_value.c_str());
}

// The handler's handle is the only one of its level, so its level chain exists exactly while it does.
bool SetHandlerExists() {
    return rehldsCvar_DirectSetPoint::chain(64) != nullptr;
}

TEST(CvarWatchLayer, TheSetHandlerComesWithTheFirstWatchAndIsDeletedWithTheLast) {
    host::Server server;
    ServerApis.rehlds_hookchains = server.rehlds().api()->GetHookchains();
    auto& registry = server.rehlds().cvar_direct_set();
    std::vector<std::string> stored;
    registry.set_original([&](cvar_t*, const char* value) { stored.push_back(value); });
    cvar_t variable{};
    variable.name = const_cast<char*>("watched");
    variable.string = const_cast<char*>("old");
    std::vector<std::string> seen;

    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(SetHandlerExists()) << "round " << round;
        HookHandle* first = hook_cvar_change(&variable, &Record, &seen, true);
        HookHandle* second = hook_cvar_change(&variable, &Record, &seen, false);
        ASSERT_EQ(registry.entries().size(), 1u);
        EXPECT_EQ(registry.entries()[0].priority, 64);
        registry.call(&variable, "new");
        EXPECT_EQ(seen, std::vector<std::string>{"new"});

        // With every watch disabled the handler leaves ReHLDS but stays.
        first->disable();
        EXPECT_TRUE(registry.entries().empty());
        EXPECT_TRUE(SetHandlerExists());
        second->enable();
        EXPECT_EQ(registry.entries().size(), 1u);

        delete first;
        EXPECT_EQ(registry.entries().size(), 1u);
        EXPECT_TRUE(SetHandlerExists());
        delete second;
        EXPECT_TRUE(registry.entries().empty());
        EXPECT_FALSE(SetHandlerExists()) << "the set handler outlived the last watch";

        // Unwatched, a change passes as it came.
        registry.call(&variable, "plain");
        EXPECT_EQ(stored, (std::vector<std::string>{"new", "plain"}));
        seen.clear();
        stored.clear();
    }
    ServerApis.rehlds_hookchains = nullptr;
}

}  // namespace
