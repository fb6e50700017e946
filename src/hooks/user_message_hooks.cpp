#include "hooks/user_message_hooks.h"

#include <strings.h>

#include <cstring>

#include "bindings/server_state.h"
#include "hooks/hook_counts.h"
#include "hooks/metamod_hooks.h"
#include "support/static_owner.h"
#include "support/text.h"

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

// Room for the longest message the engine sends to a client (192 bytes of writes, each of a
// byte at least); a longer one ends the server at the engine whatever the layer does.
constexpr std::size_t kMaxValues = 192;
constexpr std::size_t kMaxText = 512;
// A handler may send a watched message of its own, whose handlers may send again: each level
// captures into its own record, so the one being reported keeps its values.
constexpr int kLevels = 8;

// The message being captured. Kept outside the chain's lifetime: a handler may end the layer
// while the capture functions still run.
struct Capture {
    bool capturing = false;    // recording the game's message
    bool superseding = false;  // withheld from the engine until the layer sends its copy
    bool ending = false;       // its end has been reached
    int destination = 0;
    int type = 0;
    bool has_origin = false;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    edict_t* entity = nullptr;
    uint32_t count = 0;
    uint32_t text_used = 0;
    uint8_t kinds[kMaxValues] = {};
    MessageValue values[kMaxValues];
    char text[kMaxText] = {};
};

struct MessageLayer {
    StaticOwner<MessageChain> chain;
    StaticOwner<HookSet> engine_handles;
    HookHandle* handles[11] = {};
    int32_t enabled_count[kMessageTypes] = {};
    // A type's handler while it is the type's only enabled one, called without a dispatch.
    HandlerRecord* only[kMessageTypes] = {};
    bool engine_hooked = false;  // the handles above are enabled
    bool can_resend = false;     // the engine's table has every function a copy needs
};

MessageLayer Layer;
// One per level of reporting: Captures[Level] records the message being written now.
Capture Captures[kLevels];
int Level = 0;
// The layer's own copy is on its way to the engine.
bool Resending = false;
// Where the writes go: Captures[Level] while it records the game's message, else null.
Capture* Open = nullptr;

void Reopen() {
    Open = !Resending && Level < kLevels && Captures[Level].capturing ? &Captures[Level] : nullptr;
}

bool EngineTakesCopies() {
    const enginefuncs_t& e = EngineFunctions;
    return e.pfnMessageBegin != nullptr && e.pfnMessageEnd != nullptr && e.pfnWriteByte != nullptr &&
           e.pfnWriteChar != nullptr && e.pfnWriteShort != nullptr && e.pfnWriteLong != nullptr &&
           e.pfnWriteAngle != nullptr && e.pfnWriteCoord != nullptr && e.pfnWriteString != nullptr &&
           e.pfnWriteEntity != nullptr;
}

// ---- the re-send ----

// Straight to the engine: Metamod's plug-ins, AMX Mod X's event parser among them, saw the game's
// own message pass already, and a second pass would count it twice.
// Only messages withheld while the engine takes copies (Layer.can_resend) come here.
void Resend(const Capture& c, bool with_end) {
    const enginefuncs_t* table = &EngineFunctions;
    Resending = true;
    Open = nullptr;
    table->pfnMessageBegin(c.destination, c.type, c.has_origin ? c.origin : nullptr, c.entity);
    for (uint32_t i = 0; i < c.count; ++i) {
        const MessageValue& value = c.values[i];
        switch (c.kinds[i]) {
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
            table->pfnWriteString(value.s);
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
    Resending = false;
}

// Sends what the engine was kept from: the whole message once its end was reached, else the part
// written so far, the rest following straight from the game.
void FinishCapture(Capture& c) {
    if (!c.capturing) {
        return;
    }
    c.capturing = false;
    if (c.superseding) {
        Resend(c, c.ending);
    }
    c.superseding = false;
    c.ending = false;
    Reopen();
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
    // Too deep a nesting of handlers' messages goes its way unreported.
    if (Resending || Level >= kLevels) {
        return;
    }
    Capture& c = Captures[Level];
    c.capturing = false;
    c.superseding = false;
    c.ending = false;
    Open = nullptr;
    if (!ValidType(type) || Layer.enabled_count[type] == 0) {
        return;
    }
    // Taken by whoever came first (AMX Mod X for its plug-ins' blocks and message hooks, another
    // plug-in): it reaches the engine, if at all, as they decide, and the handlers see it after.
    const bool taken =
        MetaGlobals != nullptr && (MetaGlobals->status == MRES_SUPERCEDE || MetaGlobals->mres == MRES_SUPERCEDE);
    c.capturing = true;
    c.superseding = !taken && Layer.can_resend;
    c.destination = destination;
    c.type = type;
    c.has_origin = origin != nullptr;
    if (c.has_origin) {
        c.origin[0] = origin[0];
        c.origin[1] = origin[1];
        c.origin[2] = origin[2];
    }
    c.entity = entity;
    c.count = 0;
    c.text_used = 0;
    Open = &c;
    if (c.superseding) {
        RaiseMetaResult(MRES_SUPERCEDE);
    }
}

// A message too long for any client is given up: what was withheld goes to the engine, the rest
// follows straight from the game, and the engine deals with it as without the layer.
[[gnu::noinline, gnu::cold]] void GiveUp(Capture& c) {
    FinishCapture(c);
}

// Records one value of the message being captured.
template <Kind K>
void Record(int32_t i, float f, const char* s) {
    Capture* c = Open;
    if (c == nullptr) {
        return;
    }
    if (c->count == kMaxValues) {
        GiveUp(*c);
        return;
    }
    constexpr auto kTag = K == kString                 ? MessageValue::Tag::String
                          : K == kAngle || K == kCoord ? MessageValue::Tag::Float
                                                       : MessageValue::Tag::Int;
    c->kinds[c->count] = K;
    c->values[c->count++] = MessageValue{kTag, i, f, s};
    if (c->superseding) {
        RaiseMetaResult(MRES_SUPERCEDE);
    }
}

template <Kind K>
void OnWriteInt(void*, IntChain* chain, int value) {
    call_next(chain, value);
    Record<K>(value, 0.0f, "");
}

template <Kind K>
void OnWriteFloat(void*, FloatChain* chain, float value) {
    call_next(chain, value);
    Record<K>(0, value, "");
}

// A null text is recorded as the empty text, which keeps the message's shape.
void OnWriteString(void*, StringChain* chain, const char* value) {
    call_next(chain, value);
    Capture* c = Open;
    if (c == nullptr) {
        return;
    }
    // Copied and measured in one pass: the texts of messages are short.
    char* const text = c->text + c->text_used;
    const std::size_t room = kMaxText - c->text_used;
    std::size_t length = 0;
    if (value != nullptr) {
        while (length < room && (text[length] = value[length]) != '\0') {
            ++length;
        }
    }
    if (length >= room) {
        GiveUp(*c);
        return;
    }
    text[length] = '\0';
    c->text_used += static_cast<uint32_t>(length + 1);
    Record<kString>(0, 0.0f, text);
}

// The handlers run a level deeper: a message one of them sends is captured beside this one.
void Report(Capture& c) {
    if (!Layer.chain) {
        return;
    }
    ++Level;
    if (Level < kLevels) {
        Captures[Level].capturing = false;
    }
    Open = nullptr;
    MessageArgs args(c.values, c.count);
    const float* origin = c.has_origin ? c.origin : nullptr;
    if (HandlerRecord* only = Layer.only[c.type]) {
        only->handler(only->user_data, c.destination, c.type, origin, c.entity, &args);
    } else {
        Layer.chain->dispatch(c.destination, c.type, origin, c.entity, &args);
    }
    --Level;
    Reopen();
    // Switched off meanwhile: its end will not pass the layer again.
    if (!Layer.engine_hooked) {
        FinishCapture(c);
    }
}

// A withheld message is reported here, so that what the handlers send goes out before it.
void OnMessageEndPre(void*, EndChain* chain) {
    call_next(chain);
    Capture* c = Open;
    if (c == nullptr) {
        return;
    }
    if (c->superseding) {
        RaiseMetaResult(MRES_SUPERCEDE);
    }
    c->ending = true;
    if (c->superseding) {
        Report(*c);
    }
}

// One that others took may still be open in the engine before its end: the handlers must not
// send inside it, so they run once the engine is done with it.
void OnMessageEndPost(void*, EndChain* chain) {
    call_next(chain);
    Capture* c = Open;
    if (c == nullptr) {
        return;
    }
    if (!c->superseding && c->ending) {
        Report(*c);
    }
    FinishCapture(*c);
}

// The message being written, if any, goes out now; those being reported go once their handlers
// are done.
void FinishWriting() {
    if (Capture* c = Open) {
        FinishCapture(*c);
    }
}

void SwitchEngineHandles(bool on) {
    if (!on) {
        FinishWriting();
    }
    Layer.engine_hooked = on;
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

// The message being written goes out now, those being reported once their handlers are done.
void Teardown() {
    FinishWriting();
    Layer.engine_hooked = false;
    for (HandlerRecord*& only : Layer.only) {
        only = nullptr;
    }
    Layer.engine_handles.reset();
    for (HookHandle*& handle : Layer.handles) {
        handle = nullptr;
    }
    Layer.chain.reset();
}

void BuildEngineHandles() {
    HookSet& set = Layer.engine_handles.get_or_create();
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

// The chain has taken the change already: its first listener is its own.
void FindOnly(int type) {
    HandlerRecord* only = nullptr;
    if (Layer.enabled_count[type] == 1 && Layer.chain) {
        for (const HandlerEntry& entry : Layer.chain->active) {
            if (static_cast<MessageHookHandle*>(entry.handle)->msg_id == type) {
                only = static_cast<HandlerRecord*>(entry.user_data);
                break;
            }
        }
    }
    Layer.only[type] = only;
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
        FindOnly(type);
        SwitchEngineHandles(true);
        break;
    case HookEvent::Disabled:
        if (Layer.enabled_count[type] > 0 && --Layer.enabled_count[type] == 0) {
            Capture* c = Open;
            if (c != nullptr && c->type == type) {
                FinishCapture(*c);
            }
        }
        FindOnly(type);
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
    MessageChain& chain = Layer.chain.get_or_create(&Teardown);
    if (!Layer.engine_handles) {
        // Records of messages still being reported stay theirs.
        for (int level = Level; level < kLevels; ++level) {
            Captures[level].capturing = false;
        }
        Layer.engine_hooked = false;
        Layer.can_resend = EngineTakesCopies();
        Reopen();
        for (int type = 0; type < kMessageTypes; ++type) {
            Layer.enabled_count[type] = 0;
            Layer.only[type] = nullptr;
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
