#include "hooks/user_message_hooks.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "bindings/server_state.h"
#include "hooks/hook_counts.h"
#include "hooks/metamod_hooks.h"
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
    bool superseding = false;  // withheld from the engine until the layer sends its copy
    bool ending = false;       // its end has been reached
    bool resending = false;    // the layer's own copy is on its way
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
    HookHandle* handles[11] = {};
    int32_t enabled_count[kMessageTypes] = {};
};

MessageLayer Layer;
Capture Current;
// Counts the messages begun outside the layer's own copies.
uint32_t MessagesBegun = 0;

// ---- the re-send ----

// Straight to the engine: Metamod's plug-ins, AMX Mod X's event parser among them, saw the game's
// own message pass already, and a second pass would count it twice.
void Resend(bool with_end) {
    const enginefuncs_t* table = &EngineFunctions;
    if (table->pfnMessageBegin == nullptr || table->pfnMessageEnd == nullptr || table->pfnWriteByte == nullptr ||
        table->pfnWriteChar == nullptr || table->pfnWriteShort == nullptr || table->pfnWriteLong == nullptr ||
        table->pfnWriteAngle == nullptr || table->pfnWriteCoord == nullptr || table->pfnWriteString == nullptr ||
        table->pfnWriteEntity == nullptr) {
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

// Sends what the engine was kept from: the whole message once its end was reached, else the part
// written so far, the rest following straight from the game.
void FinishCapture() {
    if (!Current.capturing) {
        return;
    }
    Current.capturing = false;
    if (Current.superseding) {
        Resend(Current.ending);
    }
    Current.superseding = false;
    Current.ending = false;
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
    // Taken by whoever came first (AMX Mod X for its plug-ins' blocks and message hooks, another
    // plug-in): it reaches the engine, if at all, as they decide, and the handlers see it after.
    const bool taken =
        MetaGlobals != nullptr && (MetaGlobals->status == MRES_SUPERCEDE || MetaGlobals->mres == MRES_SUPERCEDE);
    Current.capturing = true;
    Current.superseding = !taken;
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
    if (Current.superseding) {
        DispatchCurrent();
    }
}

// One that others took may still be open in the engine before its end: the handlers must not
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
    Layer.engine_handles.reset();
    for (HookHandle*& handle : Layer.handles) {
        handle = nullptr;
    }
    Layer.chain.reset();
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
    };
    static_assert(sizeof made / sizeof made[0] == sizeof Layer.handles / sizeof Layer.handles[0]);
    for (std::size_t i = 0; i < sizeof made / sizeof made[0]; ++i) {
        // The layer deletes them itself when its last message handle goes.
        set.add(made[i]);
        Layer.handles[i] = made[i];
    }
}

// Counts enabled handles per type.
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
        ++Layer.enabled_count[type];
        SwitchEngineHandles(true);
        break;
    case HookEvent::Disabled:
        if (Layer.enabled_count[type] > 0 && --Layer.enabled_count[type] == 0 && Current.capturing &&
            Current.type == type) {
            FinishCapture();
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
        }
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
