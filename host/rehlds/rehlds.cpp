/*
 * Connects the engine API a module calls to the host's engine. Calls arrive through the function
 * table or the interface objects and end in the Client records of Engine, so GameClient objects
 * hold just a slot number and read live state. Drops, full client updates and direct cvar sets run
 * through hook chains, whose originals the constructor installs. Slots count from 0 and entity
 * indexes from 1, which is why 1 is added or taken away wherever the two meet. The Engine must
 * outlive the Rehlds object, whose destructor still calls it.
 */
#include "host/rehlds/rehlds.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/current.h"
#include "host/engine/engine.h"
#include "host/fatal.h"
#include "host/format.h"
#include "host/stub.h"

namespace host {

namespace {
// Slots beyond the engine's maxClients exist but stay empty, as the engine's client array does.
Client& engine_client(int slot) {
    // One blank record stands in for every slot the engine has no client for. It is static because
    // callers return pointers into the record, which must stay valid after this function ends.
    static Client none;
    Client* c = engine().client(slot + 1);
    return c ? *c : none;
}

double GetRealTime() {
    return engine().globals().time;
}
double GetHostFrameTime() {
    return engine().globals().frametime;
}
// The engine's reading of the information first, then the full updates.
void UpdateUserInfo(IGameClient* client) {
    if (!client) return;
    // The two calls count differently: for slot 4 the engine is given entity index 5, while
    // update_user_info() is given 4.
    engine().extract_user_info(client->GetId() + 1);
    rehlds().update_user_info(client->GetId());
}
void DropClient(IGameClient* client, bool crash, const char* format, ...) {
    if (!client) return;
    va_list args;
    va_start(args, format);
    // The text is formatted here, so the hooks on the drop chain receive a finished string and not
    // a format with arguments.
    const std::string reason = vformat(format, args);
    va_end(args);
    rehlds().drop(client->GetId() + 1, crash, reason);
}
void RemoveCommand(const char* name) {
    if (name) engine().remove_command(name);
}
void Log(const char* prefix, const char* text) {
    // Null for either part counts as empty, since a std::string must not be built from a null
    // pointer.
    engine().alert(at_logged, std::string(prefix ? prefix : "") + (text ? text : ""));
}
DLL_FUNCTIONS* GetEntityInterface() {
    return engine().game_interface();
}
IGameClient* GetHostClient() {
    return nullptr;
}
}  // namespace

bool GameClient::IsActive() {
    abi::expect_this(this, "IGameClient::IsActive");
    return engine_client(slot_).active;
}
bool GameClient::IsSpawned() {
    abi::expect_this(this, "IGameClient::IsSpawned");
    return engine_client(slot_).spawned;
}
edict_t* GameClient::GetEdict() {
    abi::expect_this(this, "IGameClient::GetEdict");
    // Edict 0 is the world, so slot 0 owns edict 1.
    return engine().edict(slot_ + 1);
}
const char* GameClient::GetName() {
    abi::expect_this(this, "IGameClient::GetName");
    // The pointer leads into the client's own string and goes stale when the name is changed or
    // the slot is given to someone else.
    return engine_client(slot_).name.c_str();
}
bool GameClient::IsConnected() {
    abi::expect_this(this, "IGameClient::IsConnected");
    return engine_client(slot_).connected;
}
bool GameClient::IsProxy() {
    abi::expect_this(this, "IGameClient::IsProxy");
    return engine_client(slot_).proxy;
}
bool GameClient::IsFakeClient() {
    abi::expect_this(this, "IGameClient::IsFakeClient");
    return engine_client(slot_).fake;
}
bool GameClient::IsFullyConnected() {
    abi::expect_this(this, "IGameClient::IsFullyConnected");
    return engine_client(slot_).fully_connected;
}
int GameClient::GetUserID() {
    abi::expect_this(this, "IGameClient::GetUserID");
    return engine_client(slot_).user_id;
}
char* GameClient::GetUserInfo() {
    abi::expect_this(this, "IGameClient::GetUserInfo");
    // This is the record's own buffer and not a copy: what the caller writes through it changes
    // the client's information directly.
    return engine_client(slot_).userinfo.data();
}

class Rehlds::Api final : public IRehldsApi {
public:
    explicit Api(Rehlds& owner) : owner_(owner) {}
    int SDK_THISCALL GetMajorVersion() override {
        abi::expect_this(this, "IRehldsApi::GetMajorVersion");
        return owner_.major_;
    }
    int SDK_THISCALL GetMinorVersion() override {
        abi::expect_this(this, "IRehldsApi::GetMinorVersion");
        return owner_.minor_;
    }
    const RehldsFuncs_t* SDK_THISCALL GetFuncs() override {
        abi::expect_this(this, "IRehldsApi::GetFuncs");
        return &owner_.funcs_;
    }
    IRehldsHookchains* SDK_THISCALL GetHookchains() override;
    IRehldsServerStatic* SDK_THISCALL GetServerStatic() override;
    IRehldsServerData* SDK_THISCALL GetServerData() override {
        abi::expect_this(this, "IRehldsApi::GetServerData");
        return nullptr;
    }
    IRehldsFlightRecorder* SDK_THISCALL GetFlightRecorder() override {
        abi::expect_this(this, "IRehldsApi::GetFlightRecorder");
        return nullptr;
    }
    IMessageManager* SDK_THISCALL GetMessageManager() override {
        abi::expect_this(this, "IRehldsApi::GetMessageManager");
        return nullptr;
    }

private:
    Rehlds& owner_;
    abi::Offered offered_{this};
};

class Rehlds::Hookchains final : public IRehldsHookchains {
public:
    explicit Hookchains(Rehlds& owner) : owner_(owner) {}
#define HOST_REHLDS_HOOKCHAIN(published, ours) \
    HOST_REGISTRY_HOOKCHAIN(IRehldsHookchains, IRehldsHookRegistry_, published, ours)
    HOST_REHLDS_REGISTRIES(HOST_REHLDS_HOOKCHAIN)
#undef HOST_REHLDS_HOOKCHAIN

private:
    Rehlds& owner_;
    abi::Offered offered_{this};
};

class Rehlds::ServerStatic final : public IRehldsServerStatic {
public:
    explicit ServerStatic(Rehlds& owner) : owner_(owner) {}
    int SDK_THISCALL GetMaxClients() override {
        abi::expect_this(this, "IRehldsServerStatic::GetMaxClients");
        return owner_.engine_.max_clients();
    }
    bool SDK_THISCALL IsLogActive() override {
        abi::expect_this(this, "IRehldsServerStatic::IsLogActive");
        return true;
    }
    IGameClient* SDK_THISCALL GetClient(int slot) override {
        abi::expect_this(this, "IRehldsServerStatic::GetClient");
        // The bound is the fixed 32, not the engine's maxClients. With maxClients at 10, slot 20
        // still gives an object, one that reads as an empty client, while slot 32 ends in fatal().
        if (slot < 0 || slot >= kMaxClientsLimit)
            fatal("IRehldsServerStatic::GetClient: client slot " + std::to_string(slot) + " out of range");
        return owner_.clients_[static_cast<std::size_t>(slot)].get();
    }
    client_t* SDK_THISCALL GetClient_t(int slot) override {
        abi::expect_this(this, "IRehldsServerStatic::GetClient_t");
        // The GameClient pointer travels under the client_t type purely as a handle.
        // GetIndexOfClient_t() casts it back, so it accepts just the pointers handed out here, and
        // nobody may read client_t fields through them.
        return reinterpret_cast<client_t*>(GetClient(slot));
    }
    int SDK_THISCALL GetIndexOfClient_t(client_t* client) override {
        abi::expect_this(this, "IRehldsServerStatic::GetIndexOfClient_t");
        return client ? reinterpret_cast<GameClient*>(client)->GetId() : -1;
    }
    int SDK_THISCALL GetMaxClientsLimit() override {
        abi::expect_this(this, "IRehldsServerStatic::GetMaxClientsLimit");
        return kMaxClientsLimit;
    }

private:
    Rehlds& owner_;
    abi::Offered offered_{this};
};

// These two getters stand below the classes they return, because the conversion to the interface
// type needs the complete definitions.
IRehldsHookchains* Rehlds::Api::GetHookchains() {
    abi::expect_this(this, "IRehldsApi::GetHookchains");
    return owner_.hookchains_.get();
}
IRehldsServerStatic* Rehlds::Api::GetServerStatic() {
    abi::expect_this(this, "IRehldsApi::GetServerStatic");
    return owner_.server_static_.get();
}

Rehlds::Rehlds(Engine& engine, int major, int minor)
    : engine_(engine),
      major_(major),
      minor_(minor),
      api_(std::make_unique<Api>(*this)),
      hookchains_(std::make_unique<Hookchains>(*this)),
      server_static_(std::make_unique<ServerStatic>(*this)) {
    // Entries the module never calls: harmless stubs (floating results need a floating stub).
    stub_all_entries(funcs_);
    HOST_STUB_ENTRY(funcs_, MSG_ReadFloat)
    HOST_STUB_ENTRY(funcs_, MSG_ReadAngle)
    HOST_STUB_ENTRY(funcs_, MSG_ReadHiresAngle)
    HOST_STUB_ENTRY(funcs_, MSG_ReadCoord)
    HOST_STUB_ENTRY(funcs_, MSG_ReadBitCoord)
    HOST_STUB_ENTRY(funcs_, MSG_ReadBitAngle)
    funcs_.GetRealTime = &GetRealTime;
    funcs_.GetHostFrameTime = &GetHostFrameTime;
    funcs_.SV_UpdateUserInfo = &UpdateUserInfo;
    funcs_.DropClient = &DropClient;
    funcs_.Log = &Log;
    funcs_.Cmd_RemoveCmd = &RemoveCommand;
    funcs_.GetEntityInterface = &GetEntityInterface;
    funcs_.GetHostClient = &GetHostClient;

    // All 32 objects are made once, so a pointer the module keeps stays valid through connects,
    // drops and map changes for as long as this object lives.
    for (int slot = 0; slot < kMaxClientsLimit; ++slot)
        clients_.push_back(std::make_unique<GameClient>(slot));

    // The chain's original must end in store_cvar(): the routed set of the next line leads back
    // into this chain and would recurse without end.
    cvar_direct_set_.set_original([this](cvar_t* variable, const char* value) { engine_.store_cvar(variable, value); });
    engine_.route_cvar_sets([this](cvar_t* variable, const char* value) { cvar_direct_set_.call(variable, value); });
    // The original has no use for the crash flag, which is there for the hooks. A null reason,
    // which a hook may pass on, becomes an empty text.
    drop_client_.set_original([this](IGameClient* client, bool, const char* reason) {
        drop_original(client->GetId() + 1, reason ? reason : "");
    });
    // The sizebuf_t pointer is really the receiver's ClientChannel, cast by write_full_update(),
    // so hooks can pass it along but not read it. The information is recorded as the hooks left
    // it, under the 1-based entity index.
    write_full_client_update_.set_original(
        [](IGameClient* client, char* info, size_t, sizebuf_t* message, IGameClient*) {
            auto* channel = reinterpret_cast<ClientChannel*>(message);
            if (channel) channel->updates.push_back({client->GetId() + 1, info ? info : ""});
        });
}

Rehlds::~Rehlds() {
    // The engine's route captures this object, so it is cleared while the engine still exists; a
    // later cvar set would otherwise call into freed memory.
    engine_.route_cvar_sets(nullptr);
}

IRehldsApi* Rehlds::api() {
    return api_.get();
}

GameClient* Rehlds::client(int slot) {
    // Stricter than ServerStatic::GetClient(): slots from maxClients up to 31 have an object but
    // give null here.
    if (slot < 0 || slot >= static_cast<int>(clients_.size()) || slot >= engine_.max_clients()) return nullptr;
    return clients_[static_cast<std::size_t>(slot)].get();
}

std::vector<RegistryBase*> Rehlds::registries() {
    return {HOST_REHLDS_REGISTRIES(HOST_REGISTRY_ADDRESS)};
}

void Rehlds::write_full_update(int described_slot, int receiver_slot) {
    Client* described = engine_.client(described_slot + 1);
    Client* receiver = engine_.client(receiver_slot + 1);
    GameClient* described_client = client(described_slot);
    GameClient* receiver_client = client(receiver_slot);
    if (!described || !receiver || !described_client || !receiver_client) return;
    // The chain gets an editable copy without the private keys (those starting with '_').
    char info[kMaxInfoString];
    // Copying through the fixed buffer cuts the text to kMaxInfoString - 1 characters before it is
    // parsed.
    std::snprintf(info, sizeof info, "%s", described->userinfo.data());
    std::string text = info;
    std::string cleaned;
    std::size_t p = 0;
    // Each round takes one \key\value pair, with p on its leading backslash. From
    // \name\Al\_pw\x\model\gsg9 the rounds keep \name\Al, skip \_pw\x and keep \model\gsg9, so the
    // hooks see \name\Al\model\gsg9. A last key without a value ends the loop and is left out.
    while (p < text.size() && text[p] == '\\') {
        std::size_t key_end = text.find('\\', p + 1);
        if (key_end == std::string::npos) break;
        std::size_t value_end = text.find('\\', key_end + 1);
        if (value_end == std::string::npos) value_end = text.size();
        std::string key = text.substr(p + 1, key_end - p - 1);
        if (key.empty() || key[0] != '_') cleaned += text.substr(p, value_end - p);
        p = value_end;
    }
    std::snprintf(info, sizeof info, "%s", cleaned.c_str());
    // The buffer is local, so hooks may edit it in place but must not keep the pointer after the
    // chain returns.
    write_full_client_update_.call(described_client, info, kMaxInfoString,
                                   reinterpret_cast<sizebuf_t*>(&receiver->channel), receiver_client);
}

void Rehlds::update_user_info(int described_slot) {
    for (int receiver = 0; receiver < engine_.max_clients(); ++receiver) {
        Client* c = engine_.client(receiver + 1);
        // Bots have no client program to read the update. The described client is not left out: if
        // he is a connected human he receives his own update too.
        if (!c || !c->connected || c->fake) continue;
        write_full_update(described_slot, receiver);
    }
}

void Rehlds::drop(int index, bool crash, const std::string& reason) {
    GameClient* game_client = client(index - 1);
    Client* c = engine_.client(index);
    // A client already gone is ignored before the chain starts, so hooks do not hear of the same
    // drop twice.
    if (!game_client || !c || !c->connected) return;
    drop_client_.call(game_client, crash, reason.c_str());
}

void Rehlds::drop_original(int index, const std::string& reason) {
    Client* c = engine_.client(index);
    // Checked again because hooks ran since drop() looked, and one of them may have dropped him
    // already.
    if (!c || !c->connected) return;
    // The game hears only of clients it has put in on a running map. The call comes before the
    // flags below are cleared, so during it the module still finds him connected and can read his
    // name and information.
    if (engine_.map_running() && c->spawned) engine_.game_interface()->pfnClientDisconnect(engine_.edict(index));
    engine_.print_console("Dropped " + c->name + " from server\nReason:  " + reason);
    c->connected = false;
    c->accepted = false;
    c->active = false;
    c->spawned = false;
    c->fully_connected = false;
    // His information, now empty, goes to the others through the full-update chain: their
    // clients drop him from their lists.
    c->userinfo.fill('\0');
    // His connected flag is already down, so he is not among the receivers of this last update.
    update_user_info(index - 1);
}

Rehlds& rehlds() {
    return Current<Rehlds>::get();
}

}  // namespace host
