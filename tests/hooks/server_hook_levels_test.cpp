// The level chains behind ReHLDS and ReGameDLL hook points, driven directly on registries of the
// test's own: what a disabled handle does to the outside registration, and which outside chain a
// level continues when a call of a point (or of one sharing its outside type) nests inside one of
// its handlers. The registries keep every chain object they hand out, so continuing a stale one
// shows up as the wrong call being continued instead of as a crash.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hooks/hook_handle.h"
#include "hooks/server_hooks.h"

namespace {

using Trace = std::vector<std::string>;
Trace g_trace;

class Registry : public IVoidHookChainRegistry<int> {
public:
    explicit Registry(std::string name) : name_(std::move(name)) {}

    void SDK_THISCALL registerHook(hookfunc_t hook, int priority) override {
        auto position = hooks_.begin();
        while (position != hooks_.end() && position->priority >= priority) {
            ++position;
        }
        hooks_.insert(position, Entry{hook, priority});
    }
    void SDK_THISCALL unregisterHook(hookfunc_t hook) override {
        for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
            if (it->hook == hook) {
                hooks_.erase(it);
                return;
            }
        }
    }

    std::vector<int> priorities() const {
        std::vector<int> list;
        for (const Entry& entry : hooks_) {
            list.push_back(entry.priority);
        }
        return list;
    }

    // The server reaching the hook point; the call's label travels with its chain objects.
    void call(const std::string& label) { run(label, 0, 0); }

    void reset() {
        hooks_.clear();
        hops_.clear();
    }

private:
    struct Entry {
        hookfunc_t hook;
        int priority;
    };

    class Hop final : public IVoidHookChain<int> {
    public:
        Hop(Registry& registry, std::size_t next, std::string label)
            : registry_(registry), next_(next), label_(std::move(label)) {}
        void SDK_THISCALL callNext(int value) override { registry_.run(label_, next_, value); }
        void SDK_THISCALL callOriginal(int) override { registry_.original(label_); }

    private:
        Registry& registry_;
        std::size_t next_;
        std::string label_;
    };

    void run(const std::string& label, std::size_t index, int value) {
        if (index < hooks_.size()) {
            hops_.push_back(std::make_unique<Hop>(*this, index + 1, label));
            hooks_[index].hook(hops_.back().get(), value);
            return;
        }
        original(label);
    }
    void original(const std::string& label) { g_trace.push_back(name_ + " original of the " + label + " call"); }

    std::string name_;
    std::vector<Entry> hooks_;
    std::deque<std::unique_ptr<Hop>> hops_;  // kept: a stale pointer still says whose it was
};

Registry g_first("first");
Registry g_second("second");

struct FirstRegistry {
    static constexpr HookKind kind = HookKind::ReHlds;
    static IVoidHookChainRegistry<int>* registry() { return &g_first; }
};
struct SecondRegistry {
    static constexpr HookKind kind = HookKind::ReHlds;
    static IVoidHookChainRegistry<int>* registry() { return &g_second; }
};
// Two points of one outside type, so they share the slot of the outside chain in progress.
using FirstPoint = server_hooks::ServerHookPoint<FirstRegistry>;
using SecondPoint = server_hooks::ServerHookPoint<SecondRegistry>;
using LevelChainType = FirstPoint::ChainType;

// A handler that records itself, runs its action, then continues the chain.
struct Handler {
    std::string name;
    std::function<void()> action;
    HookHandle* handle = nullptr;

    static void Call(void* user_data, LevelChainType* chain, int value) {
        auto* handler = static_cast<Handler*>(user_data);
        g_trace.push_back(handler->name);
        if (handler->action) {
            handler->action();
        }
        call_next(chain, value);
    }
};

class ServerHookLevels : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        g_first.reset();
        g_second.reset();
    }
    void TearDown() override {
        for (auto& handler : handlers_) {
            delete handler->handle;
        }
        EXPECT_TRUE(g_first.priorities().empty());
        EXPECT_TRUE(g_second.priorities().empty());
    }

    template <typename Point>
    Handler& add(const std::string& name, int32_t priority, HookState state = HookState::Enabled) {
        handlers_.push_back(std::make_unique<Handler>());
        Handler& handler = *handlers_.back();
        handler.name = name;
        handler.handle = Point::hook(&Handler::Call, &handler, priority, state);
        return handler;
    }

    std::vector<std::unique_ptr<Handler>> handlers_;
};

TEST_F(ServerHookLevels, ANestedCallOfTheSamePointLeavesTheOuterCallsChainInPlace) {
    Handler& handler = add<FirstPoint>("handler", 128);
    bool nested = false;
    handler.action = [&] {
        if (!nested) {
            nested = true;
            g_first.call("inner");
        }
    };
    g_first.call("outer");
    EXPECT_EQ(g_trace,
              (Trace{"handler", "handler", "first original of the inner call", "first original of the outer call"}));
}

TEST_F(ServerHookLevels, ANestedCallOfAPointOfTheSameTypeLeavesTheOuterCallsChainInPlace) {
    add<SecondPoint>("second's handler", 64);
    Handler& first = add<FirstPoint>("first's handler", 128);
    first.action = [] { g_second.call("inner"); };
    g_first.call("outer");
    EXPECT_EQ(g_trace, (Trace{"first's handler", "second's handler", "second original of the inner call",
                              "first original of the outer call"}));
}

TEST_F(ServerHookLevels, DisablingTheLastEnabledHandlerOfALevelUnregistersItWithoutDestroyingIt) {
    Handler& a = add<FirstPoint>("a", 128);
    Handler& b = add<FirstPoint>("b", 128);
    add<FirstPoint>("low", 64);
    EXPECT_EQ(g_first.priorities(), (std::vector<int>{128, 64}));

    a.handle->disable();
    EXPECT_EQ(g_first.priorities(), (std::vector<int>{128, 64}));
    b.handle->disable();
    EXPECT_EQ(g_first.priorities(), (std::vector<int>{64}));
    g_first.call("quiet");
    EXPECT_EQ(g_trace, (Trace{"low", "first original of the quiet call"}));

    g_trace.clear();
    b.handle->enable();
    EXPECT_EQ(g_first.priorities(), (std::vector<int>{128, 64}));
    a.handle->enable();
    EXPECT_EQ(g_first.priorities(), (std::vector<int>{128, 64}));
    g_first.call("busy");
    EXPECT_EQ(g_trace, (Trace{"b", "a", "low", "first original of the busy call"}));
}

TEST_F(ServerHookLevels, AHandlerDisablingItsOwnLevelDuringTheCallStillContinuesTheOutsideChain) {
    Handler& only = add<FirstPoint>("only", 128);
    only.action = [&] { only.handle->disable(); };
    g_first.call("last");
    EXPECT_TRUE(g_first.priorities().empty());
    EXPECT_EQ(g_trace, (Trace{"only", "first original of the last call"}));
}

TEST_F(ServerHookLevels, APriorityBetweenTheLevelsNeverTouchesTheRegistry) {
    Handler& odd = add<FirstPoint>("odd", 100, HookState::Disabled);
    odd.handle->enable();
    EXPECT_TRUE(g_first.priorities().empty());
    odd.handle->disable();
    g_first.call("plain");
    EXPECT_EQ(g_trace, (Trace{"first original of the plain call"}));
}

// The only handler of a level is called on its own; a second one, or its departure, changes
// which handlers run, never whether the outside chain goes on.
TEST_F(ServerHookLevels, ALevelCallsExactlyItsEnabledHandlersAsTheyComeAndGo) {
    Handler& a = add<FirstPoint>("a", 128);
    g_first.call("one");
    Handler& b = add<FirstPoint>("b", 128);
    g_first.call("two");
    a.handle->disable();
    g_first.call("b alone");
    delete b.handle;
    b.handle = nullptr;
    a.handle->enable();
    g_first.call("a again");
    EXPECT_EQ(g_trace, (Trace{"a", "first original of the one call", "a", "b", "first original of the two call", "b",
                              "first original of the b alone call", "a", "first original of the a again call"}));
}

TEST_F(ServerHookLevels, TheOnlyHandlerDeletingItselfDuringTheCallStillContinuesTheOutsideChain) {
    Handler& only = add<FirstPoint>("only", 128);
    only.action = [&] {
        delete only.handle;
        only.handle = nullptr;
    };
    g_first.call("last");
    EXPECT_TRUE(g_first.priorities().empty());
    EXPECT_EQ(g_trace, (Trace{"only", "first original of the last call"}));
}

}  // namespace
