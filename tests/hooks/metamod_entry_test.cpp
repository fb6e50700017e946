// The entry a Metamod table holds for a hook point, driven directly on a table of the test's own:
// the only enabled handler is called without a dispatch, and every change of the enabled set
// (a second handler, a departure, a handler deleting itself during its call) leaves an entry that
// calls exactly the enabled handlers in priority order and then continues.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bindings/metamod_tables.h"
#include "hooks/metamod_hooks.h"
#include "sdk/hookchains/hookchains.h"

namespace {

using ConnectChain = DllClientConnectPoint::ChainType;
using Seen = std::vector<std::string>;

Seen Calls;

struct Handler {
    std::string name;
    std::function<void()> action;
    HookHandle* handle = nullptr;

    // Records itself, runs its action, then continues: what the chain yields once exhausted is
    // the result the entry passes on.
    static qboolean Call(void* user_data, ConnectChain* chain, edict_t* entity, const char* name, const char* address,
                         char* reject) {
        auto* handler = static_cast<Handler*>(user_data);
        Calls.push_back(handler->name);
        if (handler->action) {
            handler->action();
        }
        return call_next(chain, entity, name, address, reject) + 1;
    }
};

struct EntryScene {
    EntryScene() : saved_table(GameDllHooks) { GameDllHooks = &table; }
    ~EntryScene() {
        for (Handler& handler : handlers) {
            delete handler.handle;
        }
        EXPECT_EQ(table.pfnClientConnect, nullptr);
        GameDllHooks = saved_table;  // a scene of the same process may still use its own
    }
    Handler& add(const std::string& name, int32_t priority, HookState state = HookState::Enabled) {
        handlers.push_back(Handler{name, {}, nullptr});
        Handler& handler = handlers.back();
        handler.handle = hook_dll_ClientConnect(&Handler::Call, &handler, MetaPhase::Pre, priority, state);
        return handler;
    }
    // The entry as Metamod calls it: who ran, and the result (each handler adds one).
    std::pair<Seen, qboolean> connect() {
        Calls.clear();
        if (table.pfnClientConnect == nullptr) {
            return {Calls, -1};
        }
        char reject[128] = {};
        const qboolean result = table.pfnClientConnect(nullptr, "name", "address", reject);
        return {Calls, result};
    }

    DLL_FUNCTIONS* const saved_table;
    DLL_FUNCTIONS table{};
    std::vector<Handler> handlers = [] {
        std::vector<Handler> list;
        list.reserve(8);  // handlers hold their place: the chain keeps their address
        return list;
    }();
};

using Outcome = std::pair<Seen, qboolean>;

TEST(MetamodEntry, FollowsEveryChangeOfTheEnabledHandlers) {
    EntryScene scene;
    Handler& low = scene.add("low", HC_PRIORITY_LOW);
    EXPECT_EQ(scene.connect(), Outcome({"low"}, 1));
    Handler& high = scene.add("high", HC_PRIORITY_HIGH);
    EXPECT_EQ(scene.connect(), Outcome({"high", "low"}, 2));
    low.handle->disable();
    EXPECT_EQ(scene.connect(), Outcome({"high"}, 1));
    high.handle->disable();
    EXPECT_EQ(scene.connect(), Outcome({}, -1));
    low.handle->enable();
    EXPECT_EQ(scene.connect(), Outcome({"low"}, 1));
    high.handle->enable();
    EXPECT_EQ(scene.connect(), Outcome({"high", "low"}, 2));
    delete high.handle;
    high.handle = nullptr;
    EXPECT_EQ(scene.connect(), Outcome({"low"}, 1));
}

// The only handler's own chain goes away while it runs; what it continues to must still be there.
TEST(MetamodEntry, TheOnlyHandlerDeletingItselfDuringItsCallStillContinues) {
    EntryScene scene;
    Handler& only = scene.add("only", HC_PRIORITY_DEFAULT);
    only.action = [&] {
        delete only.handle;
        only.handle = nullptr;
    };
    EXPECT_EQ(scene.connect(), Outcome({"only"}, 1));
    EXPECT_EQ(scene.connect(), Outcome({}, -1));
}

TEST(MetamodEntry, ACallOfTheSameEntryInsideTheOnlyHandlerRunsOnItsOwn) {
    EntryScene scene;
    Handler& only = scene.add("only", HC_PRIORITY_DEFAULT);
    qboolean inner = 0;
    bool nested = false;
    only.action = [&] {
        if (nested) {
            return;
        }
        nested = true;
        char reject[128] = {};
        inner = scene.table.pfnClientConnect(nullptr, "inner", "address", reject);
    };
    EXPECT_EQ(scene.connect(), Outcome({"only", "only"}, 1));
    EXPECT_EQ(inner, 1);
}

}  // namespace
