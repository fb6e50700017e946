// The watch layer's walk over the substitute server's ReHLDS: a change reaches the watches of its
// variable, however many other variables are watched between them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hooks/cvar_hooks.h"
#include "hooks/server_hooks.h"
#include "host/server.h"

namespace {

struct Labelled {
    std::vector<std::string>* log;
    std::string label;
    cvar_t* spawn_on = nullptr;  // made during its first call: a watch of this variable
    HookHandle* spawned = nullptr;
    Labelled* spawned_label = nullptr;
};

void Log(void* user_data, cvar_t*, const char*, std::size_t, Text&) {
    auto* watch = static_cast<Labelled*>(user_data);
    watch->log->push_back(watch->label);
    if (watch->spawn_on != nullptr && watch->spawned == nullptr) {
        watch->spawned = hook_cvar_change(watch->spawn_on, &Log, watch->spawned_label, HookState::Enabled);
    }
}

TEST(CvarWatchLayer, AChangeReachesItsVariablesEnabledWatchesInTheOrderTheyWereMade) {
    host::Server server;
    ServerApis.rehlds_hookchains = server.rehlds().api()->GetHookchains();
    server.rehlds().cvar_direct_set().set_original([](cvar_t*, const char*) {});
    constexpr int kVariables = 24;  // enough for the watches of one variable to lie far apart
    std::vector<cvar_t> variables(kVariables + 1);
    std::vector<std::string> names(kVariables + 1);
    for (int v = 0; v <= kVariables; ++v) {
        names[static_cast<std::size_t>(v)] = "v" + std::to_string(v);
        variables[static_cast<std::size_t>(v)].name = names[static_cast<std::size_t>(v)].data();
        variables[static_cast<std::size_t>(v)].string = const_cast<char*>("old");
    }
    std::vector<std::string> log;
    // Three rounds of one watch per variable; variable 0's second watch is disabled and its third
    // makes a fourth during the first change, which that change reaches too. The last variable has none.
    std::vector<Labelled> labels;
    labels.reserve(3 * kVariables + 1);
    std::vector<HookHandle*> handles;
    Labelled late{&log, "v0 late"};
    for (int round = 1; round <= 3; ++round) {
        for (int v = 0; v < kVariables; ++v) {
            labels.push_back({&log, names[static_cast<std::size_t>(v)] + " #" + std::to_string(round)});
            if (v == 0 && round == 3) {
                labels.back().spawn_on = &variables[0];
                labels.back().spawned_label = &late;
            }
            const HookState state = v == 0 && round == 2 ? HookState::Disabled : HookState::Enabled;
            handles.push_back(hook_cvar_change(&variables[static_cast<std::size_t>(v)], &Log, &labels.back(), state));
        }
    }
    auto& registry = server.rehlds().cvar_direct_set();
    const struct {
        int variable;
        std::vector<std::string> reached;
    } cases[] = {
        {0, {"v0 #1", "v0 #3", "v0 late"}},
        {0, {"v0 #1", "v0 #3", "v0 late"}},
        {7, {"v7 #1", "v7 #2", "v7 #3"}},
        {kVariables - 1, {"v23 #1", "v23 #2", "v23 #3"}},
        {kVariables, {}},
    };
    for (const auto& c : cases) {
        log.clear();
        registry.call(&variables[static_cast<std::size_t>(c.variable)], "new");
        EXPECT_EQ(log, c.reached) << "variable " << c.variable;
    }
    for (HookHandle* handle : handles) {
        delete handle;
    }
    delete labels[2 * kVariables].spawned;
    ServerApis.rehlds_hookchains = nullptr;
}

void RecordOld(void* user_data, cvar_t*, const char* old_value, std::size_t old_length, Text&) {
    static_cast<std::vector<std::string>*>(user_data)->push_back(std::string(old_value, old_length));
}

TEST(CvarWatchLayer, EveryWatchSeesTheTextTheVariableHadBeforeTheChange) {
    host::Server server;
    ServerApis.rehlds_hookchains = server.rehlds().api()->GetHookchains();
    server.rehlds().cvar_direct_set().set_original([](cvar_t*, const char*) {});
    cvar_t variable{};
    variable.name = const_cast<char*>("watched");
    std::vector<std::string> seen;
    HookHandle* first = hook_cvar_change(&variable, &RecordOld, &seen, HookState::Enabled);
    HookHandle* second = hook_cvar_change(&variable, &RecordOld, &seen, HookState::Enabled);
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{300}}) {
        std::string before(length, 'x');
        for (std::size_t i = 0; i < length; ++i) {
            before[i] = static_cast<char>('a' + i % 26);
        }
        variable.string = before.data();
        seen.clear();
        server.rehlds().cvar_direct_set().call(&variable, "new");
        EXPECT_EQ(seen, (std::vector<std::string>{before, before})) << "length " << length;
    }
    delete first;
    delete second;
    ServerApis.rehlds_hookchains = nullptr;
}

struct Rewrite {
    std::size_t grow;  // characters the first watch appends to the new value
    std::string seen;  // what the second watch saw
};

void Grow(void* user_data, cvar_t*, const char*, std::size_t, Text& new_value) {
    auto* rewrite = static_cast<Rewrite*>(user_data);
    for (std::size_t i = 0; i < rewrite->grow; ++i) {
        new_value.append(static_cast<char>('A' + i % 26));
    }
}

void Look(void* user_data, cvar_t*, const char*, std::size_t, Text& new_value) {
    static_cast<Rewrite*>(user_data)->seen = new_value.c_str();
}

std::string Stored;

// A substitute server whose engine keeps the last value set in Stored, and a variable to watch.
struct StoringServer {
    StoringServer() {
        ServerApis.rehlds_hookchains = server.rehlds().api()->GetHookchains();
        server.rehlds().cvar_direct_set().set_original([](cvar_t*, const char* value) { Stored = value; });
        variable.name = const_cast<char*>("watched");
        variable.string = const_cast<char*>("old");
    }
    ~StoringServer() { ServerApis.rehlds_hookchains = nullptr; }
    host::Server server;
    cvar_t variable{};
};

// The new value, short or long, rewritten past any room it started in, reaches the next watch and
// the engine whole.
TEST(CvarWatchLayer, ANewValueRewrittenToAnyLengthReachesTheNextWatchAndTheEngine) {
    StoringServer stored;
    cvar_t& variable = stored.variable;
    Rewrite rewrite;
    HookHandle* first = hook_cvar_change(&variable, &Grow, &rewrite, HookState::Enabled);
    HookHandle* second = hook_cvar_change(&variable, &Look, &rewrite, HookState::Enabled);
    const struct {
        std::size_t length, grow;
    } cases[] = {{0, 0},   {1, 0},   {127, 0}, {128, 0},   {300, 0}, {0, 5},
                 {120, 7}, {120, 8}, {127, 1}, {126, 400}, {300, 3}};
    for (const auto& c : cases) {
        std::string value(c.length, 'x');
        for (std::size_t i = 0; i < c.length; ++i) {
            value[i] = static_cast<char>('a' + i % 26);
        }
        std::string expected = value;
        for (std::size_t i = 0; i < c.grow; ++i) {
            expected += static_cast<char>('A' + i % 26);
        }
        rewrite = {c.grow, ""};
        Stored.clear();
        stored.server.rehlds().cvar_direct_set().call(&variable, value.c_str());
        EXPECT_EQ(rewrite.seen, expected) << "length " << c.length << ", grown by " << c.grow;
        EXPECT_EQ(Stored, expected) << "length " << c.length << ", grown by " << c.grow;
    }
    delete first;
    delete second;
}

void Keep(void* user_data, cvar_t*, const char*, std::size_t, Text& new_value) {
    auto* kept = static_cast<std::vector<Text>*>(user_data);
    kept->push_back(std::move(new_value));
    Text moved_in(kept->back().c_str());
    new_value = std::move(moved_in);
}

// A watch may move the new value away and give it one back: what it took outlives the change.
TEST(CvarWatchLayer, ANewValueMovedAwayByAWatchOutlivesTheChange) {
    StoringServer stored;
    cvar_t& variable = stored.variable;
    std::vector<Text> kept;
    HookHandle* watch = hook_cvar_change(&variable, &Keep, &kept, HookState::Enabled);
    const std::vector<std::string> values = {"", "ab", std::string(127, 'q'), std::string(128, 'r'),
                                             std::string(300, 's')};
    for (const std::string& value : values) {
        stored.server.rehlds().cvar_direct_set().call(&variable, value.c_str());
        EXPECT_EQ(Stored, value);
    }
    ASSERT_EQ(kept.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(std::string(kept[i].c_str(), kept[i].size()), values[i]) << "change " << i;
    }
    delete watch;
}

}  // namespace
