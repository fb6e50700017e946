// ReHLDS as the module sees it: the API object handed out by the engine module's
// CreateInterface, its function table, server static data, client objects and the hook-chain
// registries of the hooks the module uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/engine/engine.h"
#include "host/hookchain/registry.h"
#include "host/platform/abi_check.h"
#include "sdk/rehlds/rehlds_api.h"

namespace host {

// The registries, one row each (see HOST_REGISTRY_ACCESSOR), in the order they are listed.
#define HOST_REHLDS_REGISTRIES(X)                         \
    X(ClientConnected, client_connected)                  \
    X(SV_DropClient, drop_client)                         \
    X(SV_WriteFullClientUpdate, write_full_client_update) \
    X(Cvar_DirectSet, cvar_direct_set)

#define HOST_REHLDS_REGISTRY_TYPE(published, ours) \
    using published##Registry = RegistryFor<#published, IRehldsHookRegistry_##published>::type;
HOST_REHLDS_REGISTRIES(HOST_REHLDS_REGISTRY_TYPE)
#undef HOST_REHLDS_REGISTRY_TYPE

inline constexpr int kMaxClientsLimit = 32;

class GameClient final : public IGameClient {
public:
    explicit GameClient(int slot) : slot_(slot) {}
    int SDK_THISCALL GetId() override {
        abi::expect_this(this, "IGameClient::GetId");
        return slot_;
    }
    bool SDK_THISCALL IsActive() override;
    bool SDK_THISCALL IsSpawned() override;
    edict_t* SDK_THISCALL GetEdict() override;
    const char* SDK_THISCALL GetName() override;
    bool SDK_THISCALL IsConnected() override;
    bool SDK_THISCALL IsProxy() override;
    bool SDK_THISCALL IsFakeClient() override;
    bool SDK_THISCALL IsFullyConnected() override;
    int SDK_THISCALL GetUserID() override;
    char* SDK_THISCALL GetUserInfo() override;

private:
    int slot_;
    abi::Offered offered_{this};
};

class Rehlds {
public:
    // The engine's Cvar_DirectSet runs through this API's chain from now on.
    Rehlds(Engine& engine, int major, int minor);
    ~Rehlds();
    Rehlds(const Rehlds&) = delete;
    Rehlds& operator=(const Rehlds&) = delete;

    IRehldsApi* api();
    GameClient* client(int slot);  // 0-based; null when out of the engine's range
    const RehldsFuncs_t& funcs() const { return funcs_; }

    HOST_REHLDS_REGISTRIES(HOST_REGISTRY_ACCESSOR)
    std::vector<RegistryBase*> registries();

    // The full updates of SV_UpdateUserInfo as release builds (REHLDS_FIXES) write them: to every
    // non-bot client now (the API function reads the information through the game first).
    void update_user_info(int described_slot);
    // One full update of a client to one receiver, through the SV_WriteFullClientUpdate chain.
    void write_full_update(int described_slot, int receiver_slot);
    // SV_DropClient of a connected client (by entity index), through its chain.
    void drop(int index, bool crash, const std::string& reason);

    int major() const { return major_; }
    int minor() const { return minor_; }

private:
    class Api;
    class Hookchains;
    class ServerStatic;
    // SV_DropClient's own work: the game is told, the client goes, his emptied information is sent.
    void drop_original(int index, const std::string& reason);

    Engine& engine_;
    int major_;
    int minor_;
    RehldsFuncs_t funcs_{};
    std::vector<std::unique_ptr<GameClient>> clients_;
    HOST_REHLDS_REGISTRIES(HOST_REGISTRY_MEMBER)
    std::unique_ptr<Api> api_;
    std::unique_ptr<Hookchains> hookchains_;
    std::unique_ptr<ServerStatic> server_static_;
};

Rehlds& rehlds();

}  // namespace host
