// The watch layer on its own, over the substitute server's ReHLDS: its one Cvar_DirectSet handler
// comes with the first watch and is deleted with the last, seen in the default build by counting
// what stays allocated, not only by a leak checker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "hooks/cvar_hooks.h"
#include "hooks/server_hooks.h"
#include "host/server.h"

// The layer finds ReHLDS where start-up would have bound it.
ServerApiRecord ServerApis;

// Under AddressSanitizer its own allocator and leak checker stay in charge.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;
namespace {
long live_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    ++live_allocations;
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    if (block != nullptr) {
        --live_allocations;
        std::free(block);
    }
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
#endif

namespace {

long LiveAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    return live_allocations;
#endif
}

void Untouched(IVoidHookChain<cvar_t*, const char*>* chain, cvar_t* variable, const char* value) {
    chain->callNext(variable, value);
}

void Record(void* user_data, cvar_t*, const char*, std::size_t, Text& new_value) {
    static_cast<std::vector<std::string>*>(user_data)->push_back(new_value.c_str());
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
    seen.reserve(4);
    stored.reserve(4);

    // The host's registry keeps the room it once grew to; let it grow before counting.
    registry.registerHook(&Untouched, 0);
    registry.unregisterHook(&Untouched);
    const long before = LiveAllocations();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(registry.entries().empty()) << "round " << round;
        HookHandle* first = hook_cvar_change(&variable, &Record, &seen, HookState::Enabled);
        HookHandle* second = hook_cvar_change(&variable, &Record, &seen, HookState::Disabled);
        ASSERT_EQ(registry.entries().size(), 1u);
        EXPECT_EQ(registry.entries()[0].priority, 64);
        registry.call(&variable, "new");
        EXPECT_EQ(seen, std::vector<std::string>{"new"});

        // With every watch disabled the handler leaves ReHLDS; a watch enabled brings it back.
        first->disable();
        EXPECT_TRUE(registry.entries().empty());
        second->enable();
        EXPECT_EQ(registry.entries().size(), 1u);

        seen.clear();
        stored.clear();
        const long watching = LiveAllocations();
        delete first;
        EXPECT_EQ(registry.entries().size(), 1u);
        delete second;
        const long after = LiveAllocations();
        EXPECT_TRUE(registry.entries().empty());
        if (kCountsAllocations) {
            EXPECT_GT(watching, before);
            EXPECT_EQ(after, before) << "the set handler (or its chain) outlived the last watch";
        }

        // Unwatched, a change passes as it came.
        registry.call(&variable, "plain");
        EXPECT_EQ(stored, std::vector<std::string>{"plain"});
        EXPECT_TRUE(seen.empty());
    }
    ServerApis.rehlds_hookchains = nullptr;
}

}  // namespace
