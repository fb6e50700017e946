// The gate before pfnAddToFullPack's chain, driven directly on a table of the test's own: it may
// answer for its one handler, never for a chain that another handler has joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/metamod_tables.h"
#include "hooks/full_pack_gate.h"
#include "sdk/hookchains/hookchains.h"
#include "support/entity_set.h"

namespace {

using FullPackChain = DllAddToFullPackPoint::ChainType;

std::vector<std::string> Calls;
int OfferedEntity = 0;

int Record(void* user_data, FullPackChain* chain, entity_state_t* state, int e, edict_t* entity, edict_t* host,
           int host_flags, int player, unsigned char* set) {
    Calls.emplace_back(static_cast<const char*>(user_data));
    return call_next(chain, state, e, entity, host, host_flags, player, set);
}

// Answers every offer of entity 6 itself, as the ESP answers its markers offered to the living.
OfferAnswer AnswerSix(const edict_t*, const edict_t*, int) {
    return OfferedEntity == 6 ? OfferAnswer::Answered : OfferAnswer::RunChain;
}

struct GateScene {
    GateScene() : saved_table(GameDllHooks) {
        GameDllHooks = &table;
        interest.add(5);
        interest.add(6);
        ours = hook_dll_AddToFullPack_of(interest, &Record, const_cast<char*>("ours"), MetaPhase::Pre,
                                         HC_PRIORITY_DEFAULT, HookState::Enabled, &AnswerSix);
    }
    ~GateScene() {
        delete other;
        delete ours;
        GameDllHooks = saved_table;  // a menu scene of the same process may still use its own
    }
    void join_other() {
        other = hook_dll_AddToFullPack(&Record, const_cast<char*>("other"), MetaPhase::Pre, HC_PRIORITY_DEFAULT,
                                       HookState::Enabled);
    }
    std::vector<std::string> offer(int e) {
        Calls.clear();
        OfferedEntity = e;
        EXPECT_NE(table.pfnAddToFullPack, nullptr);
        if (table.pfnAddToFullPack != nullptr) {
            table.pfnAddToFullPack(nullptr, e, nullptr, nullptr, 0, 1, nullptr);
        }
        return Calls;
    }

    DLL_FUNCTIONS* const saved_table;
    DLL_FUNCTIONS table{};
    EntitySet interest;
    HookHandle* ours = nullptr;
    HookHandle* other = nullptr;
};

using Seen = std::vector<std::string>;

TEST(FullPackGate, TheOnlyHandlerSeesItsOwnEntitiesAndNoOthers) {
    GateScene scene;
    EXPECT_EQ(scene.offer(5), Seen({"ours"}));
    EXPECT_EQ(scene.offer(6), Seen());  // answered by the shortcut
    EXPECT_EQ(scene.offer(7), Seen());
}

TEST(FullPackGate, ASecondHandlerOpensTheGateAndItsDepartureClosesItAgain) {
    GateScene scene;
    scene.join_other();
    EXPECT_EQ(scene.offer(5), Seen({"ours", "other"}));
    EXPECT_EQ(scene.offer(6), Seen({"ours", "other"}));
    EXPECT_EQ(scene.offer(7), Seen({"ours", "other"}));

    scene.other->disable();
    EXPECT_EQ(scene.offer(6), Seen());
    EXPECT_EQ(scene.offer(7), Seen());
    scene.other->enable();
    EXPECT_EQ(scene.offer(7), Seen({"ours", "other"}));

    delete scene.other;
    scene.other = nullptr;
    EXPECT_EQ(scene.offer(5), Seen({"ours"}));
    EXPECT_EQ(scene.offer(7), Seen());
}

TEST(FullPackGate, TheOtherHandlerAloneSeesEveryEntity) {
    GateScene scene;
    scene.join_other();
    scene.ours->disable();
    EXPECT_EQ(scene.offer(6), Seen({"other"}));
    EXPECT_EQ(scene.offer(7), Seen({"other"}));
}

}  // namespace
