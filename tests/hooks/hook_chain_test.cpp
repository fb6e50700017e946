// The handle and chain protocol, driven directly: these classes have no outside dependencies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_printer.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_handle.h"

namespace {

using support::PrintTo;

using TestChain = Chain<int, int>;

struct Scene;
// The chain's empty callback takes no arguments, so it reaches the scene through this pointer.
// Only one Scene can be live at a time.
Scene* g_scene = nullptr;

// A chain with named handlers that record their calls and may act while they run.
struct Scene {
    // One entry per registered handle, passed to Call as its user data. A handler may delete its
    // own handle while it runs, and this object stays alive until the scene ends.
    struct Handler {
        std::string name;
        HookHandle* handle = nullptr;
        std::function<void()> action;  // runs before call_next
        bool call_next = true;
        // Added to whatever the rest of the chain yields, or returned alone when call_next is
        // false.
        int result = 0;
    };

    // Null once the last handle is gone and OnEmpty has run; run() and add() need it non-null.
    TestChain* chain = nullptr;
    int chain_deletions = 0;
    std::vector<std::string> calls;
    // Held by pointer so that a handler's address survives growth of the vector: the chain keeps
    // it as user data, tests keep references, and an action may call add() while its own handler
    // is running.
    std::vector<std::unique_ptr<Handler>> handlers;

    Scene() {
        g_scene = this;
        chain = new TestChain(&OnEmpty);
    }
    // Deleting the last handle normally makes OnEmpty free the chain and null the pointer, so the
    // delete below matters only for a scene that has no handles left to trigger it. g_scene is
    // cleared last because OnEmpty still reads it.
    ~Scene() {
        for (auto& handler : handlers) {
            delete handler->handle;
        }
        delete chain;
        g_scene = nullptr;
    }

    static void OnEmpty() {
        ++g_scene->chain_deletions;
        delete g_scene->chain;
        g_scene->chain = nullptr;
    }

    // The action runs before call_next is read, so it can change the chain that the call then
    // continues into. Results add up on the way back out.
    static int Call(void* user_data, TestChain* chain, int value) {
        auto* handler = static_cast<Handler*>(user_data);
        g_scene->calls.push_back(handler->name);
        if (handler->action) {
            handler->action();
        }
        if (!handler->call_next) {
            return handler->result;
        }
        return call_next(chain, value) + handler->result;
    }

    // Claiming takes the handle off the unowned list, leaving the scene as its one owner. The
    // chain stores the function without its type, so the signature of Call has to match what
    // TestChain invokes.
    Handler& add(const std::string& name, int32_t priority, bool enabled = true) {
        auto handler = std::make_unique<Handler>();
        handler->name = name;
        handler->handle = new HookHandle(priority, enabled);
        handler->handle->claim();
        chain->add(handler->handle, reinterpret_cast<void*>(&Call), handler.get());
        handlers.push_back(std::move(handler));
        return *handlers.back();
    }

    // Call after deleting a handler's handle by hand, or the destructor would delete it a second
    // time. It does not delete anything itself.
    void forget(Handler& handler) { handler.handle = nullptr; }

    std::vector<std::string> run(int value = 0) {
        calls.clear();
        chain->dispatch(value);
        return calls;
    }
};

using Calls = std::vector<std::string>;

TEST(HookChainOrder, HigherPriorityFirstAndEqualPrioritiesInArrivalOrder) {
    Scene scene;
    scene.add("128 first", 128);
    scene.add("255", 255);
    scene.add("128 second", 128);
    EXPECT_EQ(scene.run(), (Calls{"255", "128 first", "128 second"}));
}

TEST(HookChainOrder, HandleEnabledAgainGoesBehindItsPeers) {
    Scene scene;
    auto& a = scene.add("a", 128);
    scene.add("b", 128);
    a.handle->disable();
    a.handle->enable();
    EXPECT_EQ(scene.run(), (Calls{"b", "a"}));
}

// Compared as unsigned numbers -5 would come first; cut down to a byte, 300 would become 44 and -5
// would become 251.
TEST(HookChainOrder, NegativePrioritiesCompareSigned) {
    Scene scene;
    scene.add("-5", -5);
    scene.add("0", 0);
    scene.add("300", 300);
    EXPECT_EQ(scene.run(), (Calls{"300", "0", "-5"}));
}

TEST(HookChainProtocol, HandlerThatDoesNotContinueEndsTheChainWithItsResult) {
    Scene scene;
    auto& first = scene.add("first", 255);
    first.call_next = false;
    first.result = 7;
    scene.add("second", 0);
    scene.calls.clear();
    EXPECT_EQ(scene.chain->dispatch(0), 7);
    EXPECT_EQ(scene.calls, (Calls{"first"}));
}

// The exhausted chain gives 0, b makes it 5 and a makes it 15. The cursor has to be back at 0 for
// the next dispatch to start from the front.
TEST(HookChainProtocol, ExhaustedChainFallsThroughToZeroAndResultsAccumulate) {
    Scene scene;
    scene.add("a", 2).result = 10;
    scene.add("b", 1).result = 5;
    EXPECT_EQ(scene.chain->dispatch(0), 15);
    EXPECT_EQ(scene.chain->cursor, 0u);
}

TEST(HookChainProtocol, DisabledHandlesAreSkippedAndEmptyChainYieldsZero) {
    Scene scene;
    scene.add("off", 128, false).result = 3;
    EXPECT_EQ(scene.chain->dispatch(0), 0);
    EXPECT_TRUE(scene.calls.empty());
}

// Changes made by the first of three handlers (255, 128, 0) while it runs.
struct DuringDispatchCase {
    // Becomes the suffix of the test's name, so GoogleTest needs it unique and limited to letters,
    // digits and underscores.
    const char* name;
    std::function<void(Scene&)> change;
    // Handlers placed behind the running one join this dispatch and those placed ahead of it wait
    // for the next. E at 255 lands behind its peer A and runs at once, while F at 300 lands ahead
    // of A and must not make A run again.
    Calls this_dispatch;
    Calls next_dispatch;
};

class HookChainChangeDuringDispatch : public ::testing::TestWithParam<DuringDispatchCase> {};

TEST_P(HookChainChangeDuringDispatch, CursorRulesKeepTheRunningDispatchConsistent) {
    Scene scene;
    auto& a = scene.add("A", 255);
    scene.add("B", 128);
    scene.add("C", 0);
    const auto& param = GetParam();
    // The change is made once: without this the second run would enable another D and see two of
    // them.
    bool done = false;
    a.action = [&] {
        if (!done) {
            done = true;
            param.change(scene);
        }
    };
    EXPECT_EQ(scene.run(), param.this_dispatch);
    EXPECT_EQ(scene.chain->cursor, 0u);
    EXPECT_EQ(scene.run(), param.next_dispatch);
}

// The cases are built before any Scene exists, so their changes look handlers up by name when they
// run. A misspelt name throws, which fails the test.
Scene::Handler& Find(Scene& scene, const std::string& name) {
    for (auto& handler : scene.handlers) {
        if (handler->name == name) {
            return *handler;
        }
    }
    throw std::runtime_error("no handler " + name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HookChainChangeDuringDispatch,
    ::testing::Values(
        DuringDispatchCase{
            "SelfDisable", [](Scene& s) { Find(s, "A").handle->disable(); }, {"A", "B", "C"}, {"B", "C"}},
        DuringDispatchCase{"DisableLater", [](Scene& s) { Find(s, "B").handle->disable(); }, {"A", "C"}, {"A", "C"}},
        DuringDispatchCase{"Enable64",
                           [](Scene& s) { s.add("D", 64, false).handle->enable(); },
                           {"A", "B", "D", "C"},
                           {"A", "B", "D", "C"}},
        DuringDispatchCase{"Enable255",
                           [](Scene& s) { s.add("E", 255, false).handle->enable(); },
                           {"A", "E", "B", "C"},
                           {"A", "E", "B", "C"}},
        DuringDispatchCase{"Enable300",
                           [](Scene& s) { s.add("F", 300, false).handle->enable(); },
                           {"A", "B", "C"},
                           {"F", "A", "B", "C"}},
        DuringDispatchCase{
            "Register300Enabled", [](Scene& s) { s.add("G", 300, true); }, {"A", "B", "C"}, {"G", "A", "B", "C"}},
        DuringDispatchCase{"DeleteSelf",
                           [](Scene& s) {
                               auto& a = Find(s, "A");
                               // With A gone, B moves up into its place; the running dispatch must
                               // still call B and not step over it.
                               delete a.handle;
                               s.forget(a);
                           },
                           {"A", "B", "C"},
                           {"B", "C"}},
        DuringDispatchCase{"DeleteNext",
                           [](Scene& s) {
                               auto& b = Find(s, "B");
                               delete b.handle;
                               s.forget(b);
                           },
                           {"A", "C"},
                           {"A", "C"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HookChainLifetime, LastHandleDeletedDuringDispatchDeletesChainAfterIt) {
    Scene scene;
    auto& only = scene.add("only", 128);
    // Starts at -1 so that an action that never ran cannot pass for the expected 0.
    int deletions_seen_inside = -1;
    only.action = [&] {
        delete only.handle;
        scene.forget(only);
        deletions_seen_inside = scene.chain_deletions;
    };
    // The handler still continues through the chain after deleting its handle, so the chain may go
    // only once the dispatch has finished.
    scene.chain->dispatch(0);
    EXPECT_EQ(deletions_seen_inside, 0);
    EXPECT_EQ(scene.chain_deletions, 1);
    EXPECT_EQ(scene.chain, nullptr);
}

// The chain is without handles for a moment, but whether to delete it is settled when the dispatch
// ends, and by then the newcomer is registered.
TEST(HookChainLifetime, RegistrationWhileEmptyingKeepsTheChain) {
    Scene scene;
    auto& only = scene.add("only", 128);
    only.action = [&] {
        delete only.handle;
        scene.forget(only);
        scene.add("newcomer", 128);
    };
    scene.chain->dispatch(0);
    EXPECT_EQ(scene.chain_deletions, 0);
    ASSERT_NE(scene.chain, nullptr);
    EXPECT_EQ(scene.run(), (Calls{"newcomer"}));
}

TEST(HookChainLifetime, DeletingEveryHandleOutsideADispatchDeletesTheChainAtOnce) {
    Scene scene;
    auto& a = scene.add("a", 1);
    // A disabled handle still counts: the chain outlives a and goes only with b.
    auto& b = scene.add("b", 2, false);
    delete a.handle;
    scene.forget(a);
    EXPECT_EQ(scene.chain_deletions, 0);
    delete b.handle;
    scene.forget(b);
    EXPECT_EQ(scene.chain_deletions, 1);
}

TEST(HookChainLifetime, AllHandlesDisabledKeepsTheChain) {
    Scene scene;
    scene.add("a", 1).handle->disable();
    EXPECT_EQ(scene.chain_deletions, 0);
    EXPECT_TRUE(scene.chain->active.empty());
    EXPECT_EQ(scene.chain->disabled.size(), 1u);
}

TEST(HookChainNesting, NestedDispatchOfTheSameChainLeavesTheOuterOneIntact) {
    Scene scene;
    auto& a = scene.add("A", 255);
    scene.add("B", 128);
    scene.add("C", 0);
    int depth = 0;
    // Only the outer call of A dispatches again; the inner one finds depth at 1 and continues,
    // which ends the recursion.
    a.action = [&] {
        if (depth++ == 0) {
            scene.chain->dispatch(0);
        }
    };
    scene.calls.clear();
    scene.chain->dispatch(0);
    // The outer A, then the whole inner dispatch A, B, C, then the outer one resumes at B. The
    // inner run must therefore give back the position it found.
    EXPECT_EQ(scene.calls, (Calls{"A", "A", "B", "C", "B", "C"}));
    EXPECT_EQ(scene.chain->cursor, 0u);
}

TEST(HookChainNesting, HandleRemovedInsideANestedDispatchIsSkippedByTheOuterOne) {
    Scene scene;
    auto& a = scene.add("A", 255);
    auto& b = scene.add("B", 128);
    scene.add("C", 0);
    int depth = 0;
    a.action = [&] {
        if (depth++ == 0) {
            // B disables itself during the inner dispatch, where C still follows it. The outer
            // dispatch, which had B next, goes straight to C.
            b.action = [&] { b.handle->disable(); };
            scene.chain->dispatch(0);
        }
    };
    scene.calls.clear();
    scene.chain->dispatch(0);
    EXPECT_EQ(scene.calls, (Calls{"A", "A", "B", "C", "C"}));
}

// Counts notifications of one handle.
struct CountingListener {
    int enabled = 0, disabled = 0, destroyed = 0;
    // The listener is never removed here, so the counts must outlive the handle they were added
    // to.
    static void On(void* self, HookHandle*, HookEvent event) {
        auto* counts = static_cast<CountingListener*>(self);
        (event == HookEvent::Enabled    ? counts->enabled
         : event == HookEvent::Disabled ? counts->disabled
                                        : counts->destroyed)++;
    }
};

TEST(HookHandleState, OnlyRealChangesNotify) {
    CountingListener counts;
    auto* handle = new HookHandle(0, false);
    handle->add_listener(&CountingListener::On, &counts);
    // The handle was created disabled, so this is no change and is not counted.
    handle->disable();
    handle->enable();
    handle->enable();
    handle->disable();
    handle->disable();
    EXPECT_EQ(counts.enabled, 1);
    EXPECT_EQ(counts.disabled, 1);
    handle->enable();
    delete handle;
    EXPECT_EQ(counts.disabled, 2) << "deleting an enabled handle reports Disabled first";
    EXPECT_EQ(counts.destroyed, 1);
}

TEST(HookHandleOwnership, UnownedHandlesAreDeletedAndClaimedOnesSurvive) {
    // The unowned list is shared by the whole process, so the count is compared with what was
    // there before.
    const std::size_t before = UnownedHandleCount();
    CountingListener unowned_counts, claimed_counts;
    auto* unowned = new HookHandle(0, true);
    unowned->add_listener(&CountingListener::On, &unowned_counts);
    auto* claimed = new HookHandle(0, true);
    claimed->add_listener(&CountingListener::On, &claimed_counts);
    claimed->claim();
    // A second claim has no further effect: the count below still rises by the unowned handle
    // alone.
    claimed->claim();
    EXPECT_EQ(UnownedHandleCount(), before + 1);
    DeleteUnownedHandles();
    EXPECT_EQ(unowned_counts.destroyed, 1);
    EXPECT_EQ(claimed_counts.destroyed, 0);
    // Zero and not the earlier count, since the call deletes every unowned handle, including any
    // left from before.
    EXPECT_EQ(UnownedHandleCount(), 0u);
    delete claimed;
}

TEST(HookHandleOwnership, HookSetDeletesItsHandlesInOrder) {
    std::vector<int> order;
    struct Recorder {
        std::vector<int>* order;
        int id;
        static void On(void* self, HookHandle*, HookEvent event) {
            auto* recorder = static_cast<Recorder*>(self);
            // Handle a is enabled and reports Disabled before Destroyed; without this check it
            // would be logged twice.
            if (event == HookEvent::Destroyed) {
                recorder->order->push_back(recorder->id);
            }
        }
    };
    // Declared outside the block because the handles notify them while the set is being destroyed.
    Recorder first{&order, 1}, second{&order, 2};
    {
        HookSet set;
        auto* a = new HookHandle(0, true);
        a->add_listener(&Recorder::On, &first);
        auto* b = new HookHandle(0, false);
        b->add_listener(&Recorder::On, &second);
        set.add(a);
        set.add(b);
        // Adding to the set claims the handle, so DeleteUnownedHandles will not delete it as well.
        EXPECT_FALSE(a->unowned());
        EXPECT_FALSE(b->unowned());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
