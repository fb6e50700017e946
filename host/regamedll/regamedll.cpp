/*
 * Answers the game-side API calls from the state of one Regamedll. The nested Api and Hookchains
 * objects hold a reference to that owner and read its fields at call time, so what set_game()
 * supplies later is seen at once. The table functions are plain pointers with no context argument
 * and reach the engine and the owner through the current-instance accessors, so both must be
 * current before the table is used.
 */
#include "host/regamedll/regamedll.h"

#include <strings.h>

#include "host/current.h"
#include "host/engine/engine.h"
#include "host/platform/abi_check.h"
#include "host/stub.h"

namespace host {

namespace {
// The game's own creation by class name: through the engine (and Metamod), which calls the
// game's class function for the object.
edict_t* CreateNamedEntity2(QString class_name) {
    enginefuncs_t* game_engine = regamedll().game_engine();
    // A null name, an empty name and a missing engine table (set_game() has not supplied one) all
    // give null before the table is touched.
    if (!class_name || !*engine().string(class_name) || !game_engine) return nullptr;
    return game_engine->pfnCreateNamedEntity(static_cast<int>(class_name));
}
int CmdArgc() {
    return engine().argc();
}
const char* CmdArgv(int i) {
    return engine().argv(i);
}
}  // namespace

class Regamedll::Api final : public IReGameApi {
public:
    explicit Api(Regamedll& owner) : owner_(owner) {}
    int SDK_THISCALL GetMajorVersion() override {
        abi::expect_this(this, "IReGameApi::GetMajorVersion");
        return owner_.major_;
    }
    int SDK_THISCALL GetMinorVersion() override {
        abi::expect_this(this, "IReGameApi::GetMinorVersion");
        return owner_.minor_;
    }
    const ReGameFuncs_t* SDK_THISCALL GetFuncs() override {
        abi::expect_this(this, "IReGameApi::GetFuncs");
        return &owner_.funcs_;
    }
    IReGameHookchains* SDK_THISCALL GetHookchains() override;
    CGameRules* SDK_THISCALL GetGameRules() override {
        abi::expect_this(this, "IReGameApi::GetGameRules");
        return owner_.rules();
    }
    bool SDK_THISCALL BGetICSEntity(const char* version) const override {
        abi::expect_this(this, "IReGameApi::BGetICSEntity");
        // The comparison ignores case. An owner built with "" refuses every version text, the
        // empty one included.
        return version && !owner_.entity_interface_.empty() &&
               strcasecmp(version, owner_.entity_interface_.c_str()) == 0;
    }
    bool SDK_THISCALL BGetIGameRules(const char* version) const override {
        abi::expect_this(this, "IReGameApi::BGetIGameRules");
        return version && owner_.game_rules_interface_ && strcasecmp(version, GAMERULES_API_INTERFACE_VERSION) == 0;
    }

private:
    Regamedll& owner_;
    abi::Offered offered_{this};
};

class Regamedll::Hookchains final : public IReGameHookchains {
public:
    explicit Hookchains(Regamedll& owner) : owner_(owner) {}
#define HOST_REGAMEDLL_HOOKCHAIN(published, ours) \
    HOST_REGISTRY_HOOKCHAIN(IReGameHookchains, IReGameHookRegistry_, published, ours)
    HOST_REGAMEDLL_REGISTRIES(HOST_REGAMEDLL_HOOKCHAIN)
#undef HOST_REGAMEDLL_HOOKCHAIN

private:
    Regamedll& owner_;
    abi::Offered offered_{this};
};

// Defined after Hookchains because converting the pointer to its base interface needs the complete
// type.
IReGameHookchains* Regamedll::Api::GetHookchains() {
    abi::expect_this(this, "IReGameApi::GetHookchains");
    return owner_.hookchains_.get();
}

Regamedll::Regamedll(int major, int minor, std::string entity_interface, bool game_rules_interface)
    : major_(major),
      minor_(minor),
      entity_interface_(std::move(entity_interface)),
      game_rules_interface_(game_rules_interface),
      api_(std::make_unique<Api>(*this)),
      hookchains_(std::make_unique<Hookchains>(*this)) {
    // The stubs go in first; the three assignments below then replace the entries that do real
    // work.
    stub_all_entries(funcs_);
    funcs_.CREATE_NAMED_ENTITY2 = &CreateNamedEntity2;
    funcs_.Cmd_Argc = &CmdArgc;
    funcs_.Cmd_Argv = &CmdArgv;
}

// Defined here, where Api and Hookchains are complete, since the unique_ptr members must be able
// to delete them.
Regamedll::~Regamedll() = default;

IReGameApi* Regamedll::api() {
    return api_.get();
}

// The pointers address members of this object, so they must not outlive it.
std::vector<RegistryBase*> Regamedll::registries() {
    return {HOST_REGAMEDLL_REGISTRIES(HOST_REGISTRY_ADDRESS)};
}

Regamedll& regamedll() {
    return Current<Regamedll>::get();
}

}  // namespace host
