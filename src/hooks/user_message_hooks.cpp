#include "hooks/user_message_hooks.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "hooks/hook_counts.h"
#include "hooks/metamod_hooks.h"
#include "sdk/amxx/amxx.h"
#include "server/amxx_services.h"
#include "server/server_state.h"
#include "support/static_owner.h"

namespace {

constexpr int kMessageTypes = 256;

bool ValidType(int type) {
    return type >= 1 && type <= 254;
}

// Argument kinds, in the order of the engine's writers.
enum Kind : int32_t { kByte = 0, kChar, kShort, kLong, kAngle, kCoord, kString, kEntity };

class MessageChain;

struct HandlerRecord {
    MessageHandler handler;
    void* user_data;
};

using EntryFunction = void (*)(HandlerRecord* record, MessageChain* chain, int destination, int type,
                               const float* origin, edict_t* entity, MessageArgs* values);

class MessageHookHandle final : public HookHandle {
public:
    MessageHookHandle(int32_t priority, const char* name) : HookHandle(priority, false), msg_name(name) {}
    // Reports its end while it is still a message handle: the listeners read its number.
    ~MessageHookHandle() override {
        delete id_watch;
        if (enabled_) {
            enabled_ = false;
            if (ValidType(msg_id)) {
                notify(HookEvent::Disabled);
            }
        }
    }

    // Until the number is known the handle only remembers its state: nobody is told.
    void enable() override {
        if (ValidType(msg_id)) {
            HookHandle::enable();
        } else {
            enabled_ = true;
        }
    }
    void disable() override {
        if (ValidType(msg_id)) {
            HookHandle::disable();
        } else {
            enabled_ = false;
        }
    }

    // Announces an enabled handle whose number was just learned.
    void announce() {
        if (enabled_ && ValidType(msg_id)) {
            notify(HookEvent::Enabled);
        }
    }

    int32_t msg_id = -1;
    Text msg_name;
    HookHandle* id_watch = nullptr;
};

// All message handles of every type; a dispatch calls only the entries of the type it reports.
class MessageChain final : public HookChain {
public:
    using HookChain::HookChain;

    void dispatch(int destination, int type, const float* origin, edict_t* entity, MessageArgs* values) {
        OuterDispatch frame;
        begin_dispatch(frame);
        call_next(destination, type, origin, entity, values);
        end_dispatch(frame);
    }

    void call_next(int destination, int type, const float* origin, edict_t* entity, MessageArgs* values) {
        while (cursor < active.size()) {
            const HandlerEntry entry = active[cursor];
            ++cursor;
            if (static_cast<MessageHookHandle*>(entry.handle)->msg_id == type) {
                reinterpret_cast<EntryFunction>(entry.function)(static_cast<HandlerRecord*>(entry.user_data), this,
                                                                destination, type, origin, entity, values);
                return;
            }
        }
    }
};

// The message being captured. Kept outside the chain's lifetime: a handler may end the layer
// while the capture functions still run.
struct Capture {
    bool capturing = false;    // recording the game's message
    bool superseding = false;  // the engine must not see it (AMX Mod X swallows it for us)
    bool ending = false;       // its end has been reached
    bool resending = false;    // the layer's own copy is on its way
    bool blocked = false;      // a plug-in's block setting drops it
    int destination = 0;
    int type = 0;
    bool has_origin = false;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    edict_t* entity = nullptr;
    MessageArgs values;
    std::vector<int32_t> kinds;
};

struct MessageLayer {
    StaticOwner<MessageChain> chain;
    StaticOwner<HookSet> engine_handles;
    HookHandle* handles[13] = {};
    int32_t enabled_count[kMessageTypes] = {};
    // AMX Mod X's setting as its plug-ins left it, while the layer's own block stands in for it.
    int32_t saved_block[kMessageTypes] = {};
    // The setting in AMX Mod X is the layer's BLOCK_SET, as far as the layer knows.
    bool marker[kMessageTypes] = {};
    enginefuncs_t* hook_tables = nullptr;
};

MessageLayer Layer;
Capture Current;
// Counts the messages begun outside the layer's own copies.
uint32_t MessagesBegun = 0;

// ---- AMX Mod X's block settings ----

int ReadBlock(int type) {
    int value = BLOCK_NOT;
    if (Amxx.MessageBlock != nullptr) {
        Amxx.MessageBlock(MSGBLOCK_GET, type, &value);
    }
    return value;
}

// MSGBLOCK_SET hands the previous setting back through the pointer, so it gets a temporary.
int WriteBlock(int type, int value) {
    int exchanged = value;
    if (Amxx.MessageBlock != nullptr) {
        Amxx.MessageBlock(MSGBLOCK_SET, type, &exchanged);
    }
    return exchanged;
}

void PlaceMarker(int type) {
    const int previous = WriteBlock(type, BLOCK_SET);
    if (!Layer.marker[type] || previous != BLOCK_SET) {
        Layer.saved_block[type] = previous;
    }
    Layer.marker[type] = true;
}

// Gives the plug-ins their setting back, unless one of them replaced the layer's block meanwhile.
void RemoveMarker(int type) {
    if (!Layer.marker[type]) {
        return;
    }
    Layer.marker[type] = false;
    const int current = ReadBlock(type);
    if (current == BLOCK_SET) {
        WriteBlock(type, Layer.saved_block[type]);
    } else {
        Layer.saved_block[type] = current;
    }
}

// ---- the re-send ----

enginefuncs_t* HookTables() {
    if (Layer.hook_tables == nullptr && MetaUtil != nullptr && MetaUtil->pfnGetHookTables != nullptr) {
        MetaUtil->pfnGetHookTables(PluginId, &Layer.hook_tables, nullptr, nullptr);
    }
    return Layer.hook_tables;
}

void Resend(bool with_end) {
    enginefuncs_t* table = HookTables();
    if (table == nullptr) {
        return;
    }
    Current.resending = true;
    table->pfnMessageBegin(Current.destination, Current.type, Current.has_origin ? Current.origin : nullptr,
                           Current.entity);
    for (std::size_t i = 0; i < Current.kinds.size() && i < Current.values.size(); ++i) {
        const MessageValue& value = Current.values[i];
        switch (Current.kinds[i]) {
        case kByte:
            table->pfnWriteByte(value.i);
            break;
        case kChar:
            table->pfnWriteChar(value.i);
            break;
        case kShort:
            table->pfnWriteShort(value.i);
            break;
        case kLong:
            table->pfnWriteLong(value.i);
            break;
        case kAngle:
            table->pfnWriteAngle(value.f);
            break;
        case kCoord:
            table->pfnWriteCoord(value.f);
            break;
        case kString:
            table->pfnWriteString(value.s.c_str());
            break;
        case kEntity:
            table->pfnWriteEntity(value.i);
            break;
        default:
            break;
        }
    }
    if (with_end) {
        table->pfnMessageEnd();
    }
    Current.resending = false;
}

// Sends what the engine was kept from (the whole message once its end was reached, else the part
// written so far, the rest following straight from the game) and blocks the type again.
void FinishCapture() {
    if (!Current.capturing) {
        return;
    }
    Current.capturing = false;
    const int type = Current.type;
    RemoveMarker(type);
    if (Current.superseding && !Current.blocked && ReadBlock(type) == BLOCK_NOT) {
        Resend(Current.ending);
    }
    Current.superseding = false;
    Current.ending = false;
    if (Layer.enabled_count[type] != 0) {
        PlaceMarker(type);
    }
}

void SetSupersede() {
    if (MetaGlobals != nullptr) {
        MetaGlobals->mres = MRES_SUPERCEDE;
    }
}

// ---- the engine hook points ----

using BeginChain = EngineMessageBeginPoint::ChainType;
using EndChain = EngineMessageEndPoint::ChainType;
using IntChain = EngineWriteBytePoint::ChainType;
using FloatChain = EngineWriteAnglePoint::ChainType;
using StringChain = EngineWriteStringPoint::ChainType;
using ActivateChain = DllServerActivatePoint::ChainType;
using RegUserMsgChain = EngineRegUserMsgPoint::ChainType;

void OnMessageBegin(void*, BeginChain* chain, int destination, int type, const float* origin, edict_t* entity) {
    call_next(chain, destination, type, origin, entity);
    if (Current.resending) {
        return;
    }
    ++MessagesBegun;
    Current.capturing = false;
    Current.superseding = false;
    Current.ending = false;
    if (!ValidType(type) || Layer.enabled_count[type] == 0) {
        return;
    }
    // AMX Mod X has decided on this message already; what it holds now is what decides.
    const int current = ReadBlock(type);
    int plugin_setting = current;
    if (Layer.marker[type] && current == BLOCK_SET) {
        plugin_setting = Layer.saved_block[type];
        if (plugin_setting == BLOCK_ONCE) {
            Layer.saved_block[type] = BLOCK_NOT;
        }
    } else {
        // Replaced by a plug-in, or reset by AMX Mod X: the message goes its way without the layer.
        Layer.marker[type] = false;
        Layer.saved_block[type] = current;
    }
    Current.capturing = true;
    Current.superseding = Layer.marker[type];
    Current.blocked = plugin_setting != BLOCK_NOT;
    Current.destination = destination;
    Current.type = type;
    Current.has_origin = origin != nullptr;
    for (int i = 0; i < 3; ++i) {
        Current.origin[i] = origin != nullptr ? origin[i] : 0.0f;
    }
    Current.entity = entity;
    Current.values.clear();
    Current.kinds.clear();
    if (Current.superseding) {
        SetSupersede();
    }
}

void Record(Kind kind, MessageValue value) {
    if (!Current.capturing || Current.resending) {
        return;
    }
    Current.values.push_back(std::move(value));
    Current.kinds.push_back(kind);
    if (Current.superseding) {
        SetSupersede();
    }
}

void RecordInt(Kind kind, int value) {
    MessageValue recorded;
    recorded.tag = MessageValue::Tag::Int;
    recorded.i = value;
    Record(kind, std::move(recorded));
}

void RecordFloat(Kind kind, float value) {
    MessageValue recorded;
    recorded.tag = MessageValue::Tag::Float;
    recorded.f = value;
    Record(kind, std::move(recorded));
}

template <Kind K>
void OnWriteInt(void*, IntChain* chain, int value) {
    call_next(chain, value);
    RecordInt(K, value);
}

template <Kind K>
void OnWriteFloat(void*, FloatChain* chain, float value) {
    call_next(chain, value);
    RecordFloat(K, value);
}

// A null text is recorded as the empty text, which keeps the message's shape.
void OnWriteString(void*, StringChain* chain, const char* value) {
    call_next(chain, value);
    MessageValue recorded;
    recorded.tag = MessageValue::Tag::String;
    recorded.s.assign(value != nullptr ? value : "");
    Record(kString, std::move(recorded));
}

// A message a handler sends through Metamod passes the begin hook and takes the record: the one
// being reported gets it back.
void DispatchCurrent() {
    if (!Layer.chain) {
        return;
    }
    Capture reported = Current;
    const uint32_t begun = MessagesBegun;
    MessageArgs copy = Current.values;
    Layer.chain->dispatch(reported.destination, reported.type, reported.has_origin ? reported.origin : nullptr,
                          reported.entity, &copy);
    if (MessagesBegun != begun && Layer.engine_handles) {
        Current = std::move(reported);
    }
}

// A withheld message is reported here, so that what the handlers send goes out before it.
void OnMessageEndPre(void*, EndChain* chain) {
    call_next(chain);
    if (!Current.capturing || Current.resending) {
        return;
    }
    if (Current.superseding) {
        SetSupersede();
    }
    Current.ending = true;
    RemoveMarker(Current.type);
    if (Current.superseding) {
        DispatchCurrent();
    }
}

// One that went its way may still be open in the engine before its end: the handlers must not
// send inside it, so they run once the engine is done with it.
void OnMessageEndPost(void*, EndChain* chain) {
    call_next(chain);
    if (!Current.capturing || Current.resending) {
        return;
    }
    if (!Current.superseding && Current.ending) {
        DispatchCurrent();
    }
    FinishCapture();
}

// AMX Mod X's plug-ins make their settings while the map is activated (after the game's own
// activation, in AMX Mod X's post hook, which runs before ours). The layer's block steps aside
// meanwhile, so that what it finds afterwards is theirs; AMX Mod X's reset at the previous map's
// end is found the same way.
void OnServerActivatePre(void*, ActivateChain* chain, edict_t* edicts, int count, int max_clients) {
    for (int type = 0; type < kMessageTypes; ++type) {
        if (Layer.enabled_count[type] != 0) {
            RemoveMarker(type);
        }
    }
    call_next(chain, edicts, count, max_clients);
}

void OnServerActivatePost(void*, ActivateChain* chain, edict_t* edicts, int count, int max_clients) {
    call_next(chain, edicts, count, max_clients);
    for (int type = 0; type < kMessageTypes; ++type) {
        if (Layer.enabled_count[type] != 0 && !Layer.marker[type]) {
            PlaceMarker(type);
        }
    }
}

void SwitchEngineHandles(bool on) {
    if (!on) {
        FinishCapture();
    }
    for (HookHandle* handle : Layer.handles) {
        if (handle == nullptr) {
            continue;
        }
        if (on) {
            handle->enable();
        } else {
            handle->disable();
        }
    }
}

void Teardown() {
    FinishCapture();
    for (int type = 0; type < kMessageTypes; ++type) {
        if (Layer.enabled_count[type] != 0) {
            RemoveMarker(type);
        }
    }
    Layer.engine_handles.reset();
    for (HookHandle*& handle : Layer.handles) {
        handle = nullptr;
    }
    Layer.chain.reset();
    Layer.hook_tables = nullptr;
    Current = Capture{};
}

void BuildEngineHandles() {
    HookSet& set = Layer.engine_handles.emplace();
    constexpr int32_t kPriority = HC_PRIORITY_UNINTERRUPTABLE;
    constexpr HookState kOff = HookState::Disabled;
    HookHandle* const made[] = {
        hook_engine_MessageBegin(&OnMessageBegin, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteByte(&OnWriteInt<kByte>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteChar(&OnWriteInt<kChar>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteShort(&OnWriteInt<kShort>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteLong(&OnWriteInt<kLong>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteAngle(&OnWriteFloat<kAngle>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteCoord(&OnWriteFloat<kCoord>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteString(&OnWriteString, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_WriteEntity(&OnWriteInt<kEntity>, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_MessageEnd(&OnMessageEndPre, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_engine_MessageEnd(&OnMessageEndPost, nullptr, MetaPhase::Post, kPriority, kOff),
        hook_dll_ServerActivate(&OnServerActivatePre, nullptr, MetaPhase::Pre, kPriority, kOff),
        hook_dll_ServerActivate(&OnServerActivatePost, nullptr, MetaPhase::Post, kPriority, kOff),
    };
    static_assert(sizeof made / sizeof made[0] == sizeof Layer.handles / sizeof Layer.handles[0]);
    for (std::size_t i = 0; i < sizeof made / sizeof made[0]; ++i) {
        // The layer deletes them itself when its last message handle goes.
        set.add(made[i]);
        Layer.handles[i] = made[i];
    }
}

// Counts enabled handles per type; the first one of a type blocks it in AMX Mod X.
void OnCount(void*, HookHandle* handle, HookEvent event) {
    if (event == HookEvent::Destroyed) {
        return;
    }
    const int type = static_cast<MessageHookHandle*>(handle)->msg_id;
    if (!ValidType(type)) {
        return;
    }
    switch (event) {
    case HookEvent::Enabled:
        if (Layer.enabled_count[type]++ == 0) {
            Layer.marker[type] = false;
            PlaceMarker(type);
        }
        SwitchEngineHandles(true);
        break;
    case HookEvent::Disabled:
        if (Layer.enabled_count[type] > 0 && --Layer.enabled_count[type] == 0) {
            if (Current.capturing && Current.type == type) {
                FinishCapture();
            }
            RemoveMarker(type);
        }
        if (Layer.chain && Layer.chain->active.empty()) {
            SwitchEngineHandles(false);
        }
        break;
    default:
        break;
    }
}

void OnRecordState(void* record, HookHandle*, HookEvent event) {
    if (event == HookEvent::Destroyed) {
        delete static_cast<HandlerRecord*>(record);
    }
}

// The handlers of one type run in the reverse of the chain's order: the rest first.
void Entry(HandlerRecord* record, MessageChain* chain, int destination, int type, const float* origin, edict_t* entity,
           MessageArgs* values) {
    chain->call_next(destination, type, origin, entity, values);
    record->handler(record->user_data, destination, type, origin, entity, values);
}

int OnRegUserMsg(void* user_data, RegUserMsgChain* chain, const char* name, int size) {
    auto* handle = static_cast<MessageHookHandle*>(user_data);
    if (name != nullptr && name[0] != '\0' && strcasecmp(name, handle->msg_name.c_str()) == 0) {
        handle->msg_id = MetaOriginalResult<int>();
        HookHandle* watch = handle->id_watch;
        handle->id_watch = nullptr;
        delete watch;
        handle->announce();
    }
    return call_next(chain, name, size);
}

}  // namespace

HookHandle* hook_user_message(const char* name, MessageHandler handler, void* user_data, int32_t priority,
                              HookState state) {
    auto* record = new HandlerRecord{handler, user_data};
    MessageChain& chain = Layer.chain.emplace(&Teardown);
    if (!Layer.engine_handles) {
        Current = Capture{};
        for (int type = 0; type < kMessageTypes; ++type) {
            Layer.enabled_count[type] = 0;
            Layer.saved_block[type] = -1;
            Layer.marker[type] = false;
        }
        Layer.hook_tables = nullptr;
        BuildEngineHandles();
    }
    auto* handle = new MessageHookHandle(priority, name != nullptr ? name : "");
    if (MetaUtil != nullptr && MetaUtil->pfnGetUserMsgID != nullptr && name != nullptr) {
        handle->msg_id = MetaUtil->pfnGetUserMsgID(PluginId, name, nullptr);
    }
    if (!ValidType(handle->msg_id)) {
        handle->msg_id = -1;
        HookHandle* watch = hook_engine_RegUserMsg(&OnRegUserMsg, handle, MetaPhase::Post, HC_PRIORITY_UNINTERRUPTABLE,
                                                   HookState::Enabled);
        watch->claim();
        handle->id_watch = watch;
    }
    chain.add(handle, reinterpret_cast<void*>(&Entry), record);
    handle->add_listener(&OnCount, nullptr);
    handle->add_listener(&OnRecordState, record);
    CountHook(handle, HookKind::UserMessage);
    if (state == HookState::Enabled) {
        handle->enable();
    } else {
        handle->disable();
    }
    return handle;
}
