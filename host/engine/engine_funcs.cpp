// The engine's own function table. Plug-ins call these directly; the game reaches them through
// Metamod's dispatch.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "host/engine/engine.h"
#include "host/fatal.h"
#include "host/format.h"
#include "host/platform/abi_check.h"
#include "host/stub.h"
#include "host/table_entries.h"

namespace host {

namespace {

// Like most functions here, this is a thin adapter: the table needs plain C function pointers, so
// each one finds the running server through engine() at the time of the call and forwards to it.
int PrecacheModel(const char* name) {
    return engine().precache(Engine::Precache::Model, name);
}
int PrecacheSound(const char* name) {
    return engine().precache(Engine::Precache::Sound, name);
}
int PrecacheGeneric(const char* name) {
    return engine().precache(Engine::Precache::Generic, name);
}
// Unlike PrecacheModel, this never adds a name. A negative index means the model is not in the
// table, and that ends in fatal instead of being handed to the caller.
int ModelIndex(const char* name) {
    int index = engine().precached_index(Engine::Precache::Model, name);
    if (index < 0) fatal(std::string("SV_ModelIndex: model ") + (name ? name : "(null)") + " not precached");
    return index;
}

// Searches upwards from the slot after start, so a caller walks all matches by passing the last
// result back in. The end of the array gives null, not the world entity.
edict_t* FindEntityByString(edict_t* start, const char* field, const char* value) {
    if (!field || !value) return nullptr;
    // With start at index 5 the search begins at 6; a null start begins at 0, the world included.
    int from = start ? engine().index_of(start) + 1 : 0;
    for (int i = from; i < engine().edict_count(); ++i) {
        edict_t* e = engine().edict(i);
        // A free slot may still hold the strings of its last entity, so it must not be compared.
        if (e->free) continue;
        string_t s = 0;
        // Four fields can be searched. Another field name ends the search with null at the first
        // entity in use.
        if (std::strcmp(field, "classname") == 0)
            s = e->v.classname;
        else if (std::strcmp(field, "targetname") == 0)
            s = e->v.targetname;
        else if (std::strcmp(field, "target") == 0)
            s = e->v.target;
        else if (std::strcmp(field, "netname") == 0)
            s = e->v.netname;
        else
            return nullptr;
        // Offset 0 stands for a field that was not set, so it matches nothing, not even an empty
        // value.
        if (s && std::strcmp(engine().string(s), value) == 0) return e;
    }
    return nullptr;
}

edict_t* CreateEntity() {
    return engine().create_entity();
}
void RemoveEntity(edict_t* e) {
    engine().remove_entity(e);
}
// class_name is a string offset, not a pointer. The entity must carry it before the class is
// looked up, because both the lookup and the failure message read the name back from the entity.
edict_t* CreateNamedEntity(int class_name) {
    edict_t* e = engine().create_entity();
    e->v.classname = static_cast<string_t>(class_name);
    // The engine calls the game's function of that class, which builds the game object; without
    // one the entity goes again.
    EntityClasses* classes = engine().entity_classes();
    if (!classes || !classes->has_class(engine().string(e->v.classname))) {
        // The message takes the name from the entity, so it is printed before the entity is
        // removed.
        engine().print_console(std::string("Can't create entity: ") + engine().string(e->v.classname));
        engine().remove_entity(e);
        return nullptr;
    }
    classes->construct_entity(e);
    return e;
}
// The engine links the entity where it now is: its absolute box, a unit wider on each side.
void SetOrigin(edict_t* e, const float* origin) {
    if (!e || !origin) return;
    entvars_t& v = e->v;
    v.origin = Vector{origin[0], origin[1], origin[2]};
    v.absmin = Vector{v.origin.x + v.mins.x - 1, v.origin.y + v.mins.y - 1, v.origin.z + v.mins.z - 1};
    v.absmax = Vector{v.origin.x + v.maxs.x + 1, v.origin.y + v.maxs.y + 1, v.origin.z + v.maxs.z + 1};
}
// Stores only the relative box. absmin and absmax keep their values until the next SetOrigin, so
// set the size first when both change.
void SetSize(edict_t* e, const float* mins, const float* maxs) {
    if (!e || !mins || !maxs) return;
    e->v.mins = Vector{mins[0], mins[1], mins[2]};
    e->v.maxs = Vector{maxs[0], maxs[1], maxs[2]};
}
// Only a precached model may be set.
void SetModel(edict_t* e, const char* model) {
    if (!e) return;
    const int index = engine().precached_index(Engine::Precache::Model, model);
    // Checked before the entity is touched, so model and modelindex are set together and name the
    // same entry.
    if (index < 0) fatal(std::string("PF_setmodel_I: no precache: ") + (model ? model : "(null)"));
    e->v.model = engine().alloc_string(model);
    e->v.modelindex = index;
}

// ---- The world: traces, vectors, visibility ----
void TraceLine(const float* start, const float* end, int flags, edict_t* skip, TraceResult* result) {
    trace_line(engine(), start, end, flags, skip, result);
}
void VecToAngles(const float* vector, float* angles) {
    vector_angles(vector, angles);
}
void AngleVectors(const float* angles, float* forward, float* right, float* up) {
    angle_vectors(angles, forward, right, up);
}
// The same calculation as AngleVectors, but the result goes into the shared globals. The next call
// overwrites it, so a caller that needs the vectors later must copy them.
void MakeVectors(const float* angles) {
    globalvars_t& g = engine().globals();
    // Each address of x stands for a row of three floats, which relies on Vector holding x, y and
    // z next to each other.
    angle_vectors(angles, &g.v_forward.x, &g.v_right.x, &g.v_up.x);
}
unsigned char* SetFatPVS(float* origin) {
    return engine().set_fat_visibility(origin, false);
}
unsigned char* SetFatPAS(float* origin) {
    return engine().set_fat_visibility(origin, true);
}
int CheckVisibility(edict_t* e, unsigned char* set) {
    return engine().check_visibility(e, set) ? 1 : 0;
}

// The text is only queued here; a caller that needs its effect at once follows with ServerExecute.
void ServerCommand(const char* text) {
    if (text) engine().queue_command(text);
}
void ServerExecute() {
    engine().execute_commands();
}
void ClientCommand(edict_t* e, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    // The text is kept in the client's record. An entity that is no client has no record, and the
    // text is dropped.
    if (Client* c = engine().client(engine().index_of(e))) c->commands.push_back(text);
}

// Opens the message that the Write functions then add to. They carry no message handle, so
// arguments go to the engine's one pending message until MessageEnd, and their order is the order
// the receiver reads.
void MessageBegin(int dest, int type, const float* origin, edict_t* e) {
    engine().message_begin(dest, type, origin, e);
}
void MessageEnd() {
    engine().message_end();
}
void WriteByte(int v) {
    // Keeps the low eight bits, as the wire would: 300 is recorded as 44 and -1 as 255.
    engine().message_write({MessageArg::Kind::Byte, v & 0xff, 0, {}});
}
void WriteChar(int v) {
    // The signed counterpart of WriteByte: 200 is recorded as -56.
    engine().message_write({MessageArg::Kind::Char, static_cast<signed char>(v), 0, {}});
}
void WriteShort(int v) {
    // Sixteen signed bits: 40000 is recorded as -25536.
    engine().message_write({MessageArg::Kind::Short, static_cast<short>(v), 0, {}});
}
void WriteLong(int v) {
    engine().message_write({MessageArg::Kind::Long, v, 0, {}});
}
void WriteAngle(float v) {
    engine().message_write({MessageArg::Kind::Angle, 0, v, {}});
}
// On the wire a short of eighths of a unit; the client reads it back from that.
// A value out of the integers' range converts as the x86 processor does it (the lowest integer).
void WriteCoord(float v) {
    const float scaled = v * 8.0f;
    // Converting a float outside int's range is undefined in C++, so the range is tested first.
    // Infinities and NaN take the same branch.
    const int whole = std::isfinite(scaled) && scaled > -2147483648.0f && scaled < 2147483648.0f
                          ? static_cast<int>(scaled)
                          : std::numeric_limits<int>::min();
    // Keeps the low sixteen bits. The lowest integer has none of them set, so a value out of range
    // arrives as coordinate 0.
    const auto eighths = static_cast<std::int16_t>(whole);
    engine().message_write({MessageArg::Kind::Coord, eighths, eighths / 8.0f, {}});
}
void WriteString(const char* v) {
    // A std::string cannot be built from a null pointer, so null is sent as an empty string.
    engine().message_write({MessageArg::Kind::String, 0, 0, v ? v : ""});
}
void WriteEntity(int v) {
    engine().message_write({MessageArg::Kind::Entity, v, 0, {}});
}

// The engine links the caller's own record and does not copy it, so the record must stay in place
// for as long as it is registered. Two table entries lead here.
void CVarRegister(cvar_t* variable) {
    engine().register_cvar(variable);
}
float CVarGetFloat(const char* name) {
    cvar_t* v = engine().find_cvar(name);
    // An unknown variable reads as 0, which a caller cannot tell from a variable set to 0;
    // CVarGetPointer tells them apart.
    return v ? v->value : 0.0f;
}
const char* CVarGetString(const char* name) {
    cvar_t* v = engine().find_cvar(name);
    // This is the variable's own text, not a copy, so a caller should not hold on to it across a
    // later set.
    return v ? v->string : "";
}
void CVarSetFloat(const char* name, float value) {
    char text[64];
    // %g keeps six significant digits and drops trailing zeros: 1.0 becomes "1", 0.25 stays "0.25"
    // and 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    engine().set_cvar(engine().find_cvar(name), text);
}
void CVarSetString(const char* name, const char* value) {
    engine().set_cvar(engine().find_cvar(name), value);
}
cvar_t* CVarGetPointer(const char* name) {
    return engine().find_cvar(name);
}
void CvarDirectSet(cvar_t* variable, const char* value) {
    // Goes through set_cvar and not store_cvar, so that a set made by a plug-in also passes the
    // route installed for Cvar_DirectSet.
    engine().set_cvar(variable, value);
}

void AlertMessage(ALERT_TYPE level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    // Alerts go to the log with their level, apart from the console lines that ServerPrint and
    // EngineFprintf write.
    engine().alert(level, text);
}
// The file argument is ignored; whatever stream the caller names, the text goes to the console.
void EngineFprintf(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    engine().print_console(text);
}

void* PvAllocEntPrivateData(edict_t* e, int32 size) {
    return e ? engine().alloc_private_data(e, size) : nullptr;
}
void* PvEntPrivateData(edict_t* e) {
    return e ? e->pvPrivateData : nullptr;
}
void FreeEntPrivateData(edict_t* e) {
    engine().free_private_data(e);
}
const char* SzFromIndex(int offset) {
    // The offset travels as a signed int in the table. Casting it back restores the same bits, so
    // an offset that looks negative still leads to its string.
    return engine().string(static_cast<string_t>(offset));
}
int AllocString(const char* text) {
    return static_cast<int>(engine().alloc_string(text));
}
entvars_t* GetVarsOfEnt(edict_t* e) {
    return e ? &e->v : nullptr;
}
// Offsets count bytes from the start of the entity array, so entity 3 lies at 3 * sizeof(edict_t)
// and offset 0 is the world. EntOffsetOfPEntity is the inverse. The array is allocated anew for
// every map, so neither pointers nor offsets should be carried over to the next.
edict_t* PEntityOfEntOffset(int offset) {
    return reinterpret_cast<edict_t*>(reinterpret_cast<char*>(engine().edicts()) + offset);
}
int EntOffsetOfPEntity(const edict_t* e) {
    return static_cast<int>(reinterpret_cast<const char*>(e) - reinterpret_cast<const char*>(engine().edicts()));
}
int IndexOfEdict(const edict_t* e) {
    return engine().index_of(e);
}
edict_t* PEntityOfEntIndex(int index) {
    edict_t* e = engine().edict(index);
    // The engine hands out player slots even while unused, other entities only while in use.
    if (!e || (index > engine().max_clients() && e->free)) return nullptr;
    return e;
}
edict_t* FindEntityByVars(entvars_t* vars) {
    // Follows the back pointer in the variables and does not search the array, so it works only
    // for variables whose pContainingEntity has been set.
    return vars ? vars->pContainingEntity : nullptr;
}

int RegUserMsg(const char* name, int size) {
    return engine().register_user_message(name, size);
}
void ClientPrintf(edict_t* e, PRINT_TYPE, const char* text) {
    // The text is stored as it is and not treated as a format. The print type is not recorded.
    if (Client* c = engine().client(engine().index_of(e))) c->printed.push_back(text ? text : "");
}
void ServerPrint(const char* text) {
    engine().print_console(text ? text : "");
}
const char* CmdArgs() {
    return engine().args();
}
const char* CmdArgv(int i) {
    return engine().argv(i);
}
int CmdArgc() {
    return engine().argc();
}

// Both ends are included. The seed is fixed, so a run that makes the same calls gets the same
// numbers, and one extra call shifts all later ones.
int32 RandomLong(int32 low, int32 high) {
    static std::mt19937 generator(12345);
    // The distribution requires low <= high. An empty or reversed range gives low and draws
    // nothing, so it leaves the sequence where it was.
    if (high <= low) return low;
    return std::uniform_int_distribution<int32>(low, high)(generator);
}
// Has its own generator, so drawing floats does not shift the sequence of RandomLong.
float RandomFloat(float low, float high) {
    static std::mt19937 generator(54321);
    if (high <= low) return low;
    return std::uniform_real_distribution<float>(low, high)(generator);
}
float Time() {
    return engine().globals().time;
}
void GetGameDir(char* out) {
    // The caller's buffer must hold at least eight bytes: seven letters and the closing zero.
    if (out) std::strcpy(out, "cstrike");
}
int IsDedicatedServer() {
    return 1;
}
// Counts the slots in use, not the length of the array. With gaps between entities the highest
// index can be larger than this count, so it is no bound for a loop over indexes.
int NumberOfEntities() {
    int count = 0;
    for (int i = 0; i < engine().edict_count(); ++i)
        if (!engine().edict(i)->free) ++count;
    return count;
}
char* GetInfoKeyBuffer(edict_t* e) {
    return engine().info_buffer(e);
}
char* InfoKeyValue(char* buffer, const char* key) {
    // The table's signature wants a plain char*, hence the cast; the value is meant for reading,
    // and changes go through SetKeyValue.
    return const_cast<char*>(Engine::info_value(buffer, key));
}
void SetKeyValue(char* buffer, const char* key, const char* value) {
    Engine::info_set(buffer, key, value);
}
// The client index is ignored: the change is made in whichever buffer the caller passes.
void SetClientKeyValue(int, char* buffer, const char* key, const char* value) {
    Engine::info_set(buffer, key, value);
}
void InfoRemoveKey(char* buffer, const char* key) {
    Engine::info_remove(buffer, key);
}
const char* GetPhysicsKeyValue(const edict_t* e, const char* key) {
    Client* c = engine().client(engine().index_of(e));
    // Physics keys live in physinfo, a buffer apart from the userinfo, so a key set in one is not
    // found in the other.
    return c ? Engine::info_value(c->physinfo.data(), key) : "";
}
void SetPhysicsKeyValue(const edict_t* e, const char* key, const char* value) {
    if (Client* c = engine().client(engine().index_of(e))) Engine::info_set(c->physinfo.data(), key, value);
}
const char* GetPhysicsInfoString(const edict_t* e) {
    Client* c = engine().client(engine().index_of(e));
    // Points into the client's own record, so a later SetPhysicsKeyValue shows through a pointer
    // obtained earlier.
    return c ? c->physinfo.data() : "";
}
int GetPlayerUserId(edict_t* e) {
    Client* c = engine().client(engine().index_of(e));
    // The connected test matters because client records belong to slots and exist without a
    // player; such a slot gives -1.
    return c && c->connected ? c->user_id : -1;
}
const char* GetPlayerAuthId(edict_t* e) {
    Client* c = engine().client(engine().index_of(e));
    return c && c->connected ? c->auth_id.c_str() : "";
}
unsigned int GetPlayerWONId(edict_t*) {
    return 0xFFFFFFFFu;
}
// The engine's file system: the file's bytes with a zero after them, freed by FreeFile.
byte* LoadFileForMe(const char* path, int* length) {
    std::string bytes;
    if (!path || !engine().read_game_file(path, bytes)) {
        if (length) *length = 0;
        return nullptr;
    }
    // The extra byte is for the closing zero and is not counted in length: a 10-byte file takes 11
    // bytes and reports 10. An empty file thus still gives a buffer, and null means that it could
    // not be read.
    auto* buffer = static_cast<byte*>(std::malloc(bytes.size() + 1));
    if (!buffer) fatal("out of memory loading a file");
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    if (length) *length = static_cast<int>(bytes.size());
    return buffer;
}
void FreeFile(void* buffer) {
    std::free(buffer);
}
int GetFileSize(const char* path) {
    std::string bytes;
    // Reads the whole file to measure it. An empty file gives 0, one that cannot be read -1.
    return path && engine().read_game_file(path, bytes) ? static_cast<int>(bytes.size()) : -1;
}
int IsMapValid(const char* name) {
    // Any name that is not empty counts as valid; no file is looked for.
    return name && *name ? 1 : 0;
}
edict_t* CreateFakeClient(const char* name) {
    // The engine passes this to the connect callback set on it, and without one the result is
    // null.
    return engine().create_fake_client(name ? name : "");
}
// The client is asked for one of his variables; his answer is not modelled.
void QueryClientCvarValue(const edict_t* e, const char* name) {
    if (Client* c = engine().client(engine().index_of(e))) c->cvar_queries.push_back(name ? name : "");
}
int GetCurrentPlayer() {
    return -1;
}
// The name must be free among both commands and variables, since the console reaches both by name.
// A refused name leaves the existing definition as it was.
void AddServerCommand(const char* name, void (*function)()) {
    if (!name || !function) return;
    // The engine's Cmd_AddCommand keeps the first definition.
    if (engine().has_command(name) || engine().find_cvar(name)) {
        engine().print_console(std::string("Cmd_AddCommand: ") + name + " already defined");
        return;
    }
    // The function takes no arguments and reads them through pfnCmd_Argv and pfnCmd_Argc instead.
    // Only its address is captured, so its library must stay loaded while the command exists.
    engine().add_command(name, [function](const std::vector<std::string>&) {
        abi::call_cdecl("a server command", function);
        return true;
    });
}
int EngCheckParm(const char*, char** next) {
    // No start parameter is ever reported as present, and next is cleared so that the caller does
    // not read an old pointer.
    if (next) *next = nullptr;
    return 0;
}

}  // namespace

// Fills the table in two passes: first a stub for the listed entries, then the functions above
// over their stubs. The order matters, since stubs written last would replace the real functions.
// A function added above also needs its assignment here, or its entry keeps the stub.
void Engine::build_functions() {
#define HOST_ENGINE_STUB(name) HOST_STUB_ENTRY(functions_, name)
    HOST_ENGINE_ENTRIES(HOST_ENGINE_STUB, HOST_ENGINE_STUB)
#undef HOST_ENGINE_STUB
    enginefuncs_t& f = functions_;
    f.pfnPrecacheModel = PrecacheModel;
    f.pfnPrecacheSound = PrecacheSound;
    f.pfnPrecacheGeneric = PrecacheGeneric;
    f.pfnModelIndex = ModelIndex;
    f.pfnSetModel = SetModel;
    f.pfnSetSize = SetSize;
    f.pfnSetOrigin = SetOrigin;
    f.pfnFindEntityByString = FindEntityByString;
    f.pfnCreateEntity = CreateEntity;
    f.pfnRemoveEntity = RemoveEntity;
    f.pfnCreateNamedEntity = CreateNamedEntity;
    f.pfnTraceLine = TraceLine;
    f.pfnVecToAngles = VecToAngles;
    f.pfnAngleVectors = AngleVectors;
    f.pfnMakeVectors = MakeVectors;
    f.pfnSetFatPVS = SetFatPVS;
    f.pfnSetFatPAS = SetFatPAS;
    f.pfnCheckVisibility = CheckVisibility;
    f.pfnServerCommand = ServerCommand;
    f.pfnServerExecute = ServerExecute;
    f.pfnClientCommand = ClientCommand;
    f.pfnMessageBegin = MessageBegin;
    f.pfnMessageEnd = MessageEnd;
    f.pfnWriteByte = WriteByte;
    f.pfnWriteChar = WriteChar;
    f.pfnWriteShort = WriteShort;
    f.pfnWriteLong = WriteLong;
    f.pfnWriteAngle = WriteAngle;
    f.pfnWriteCoord = WriteCoord;
    f.pfnWriteString = WriteString;
    f.pfnWriteEntity = WriteEntity;
    f.pfnCVarRegister = CVarRegister;
    f.pfnCVarGetFloat = CVarGetFloat;
    f.pfnCVarGetString = CVarGetString;
    f.pfnCVarSetFloat = CVarSetFloat;
    f.pfnCVarSetString = CVarSetString;
    f.pfnCVarGetPointer = CVarGetPointer;
    f.pfnCvar_DirectSet = CvarDirectSet;
    f.pfnCvar_RegisterVariable = CVarRegister;
    f.pfnAlertMessage = AlertMessage;
    f.pfnEngineFprintf = EngineFprintf;
    f.pfnPvAllocEntPrivateData = PvAllocEntPrivateData;
    f.pfnPvEntPrivateData = PvEntPrivateData;
    f.pfnFreeEntPrivateData = FreeEntPrivateData;
    f.pfnSzFromIndex = SzFromIndex;
    f.pfnAllocString = AllocString;
    f.pfnGetVarsOfEnt = GetVarsOfEnt;
    f.pfnPEntityOfEntOffset = PEntityOfEntOffset;
    f.pfnEntOffsetOfPEntity = EntOffsetOfPEntity;
    f.pfnIndexOfEdict = IndexOfEdict;
    f.pfnPEntityOfEntIndex = PEntityOfEntIndex;
    f.pfnFindEntityByVars = FindEntityByVars;
    f.pfnRegUserMsg = RegUserMsg;
    f.pfnClientPrintf = ClientPrintf;
    f.pfnServerPrint = ServerPrint;
    f.pfnCmd_Args = CmdArgs;
    f.pfnCmd_Argv = CmdArgv;
    f.pfnCmd_Argc = CmdArgc;
    f.pfnRandomLong = RandomLong;
    f.pfnRandomFloat = RandomFloat;
    f.pfnTime = Time;
    f.pfnGetGameDir = GetGameDir;
    f.pfnIsDedicatedServer = IsDedicatedServer;
    f.pfnNumberOfEntities = NumberOfEntities;
    f.pfnGetInfoKeyBuffer = GetInfoKeyBuffer;
    f.pfnInfoKeyValue = InfoKeyValue;
    f.pfnSetKeyValue = SetKeyValue;
    f.pfnSetClientKeyValue = SetClientKeyValue;
    f.pfnInfo_RemoveKey = InfoRemoveKey;
    f.pfnGetPhysicsKeyValue = GetPhysicsKeyValue;
    f.pfnSetPhysicsKeyValue = SetPhysicsKeyValue;
    f.pfnGetPhysicsInfoString = GetPhysicsInfoString;
    f.pfnGetPlayerUserId = GetPlayerUserId;
    f.pfnGetPlayerAuthId = GetPlayerAuthId;
    f.pfnGetPlayerWONId = GetPlayerWONId;
    f.pfnIsMapValid = IsMapValid;
    f.pfnLoadFileForMe = LoadFileForMe;
    f.pfnFreeFile = FreeFile;
    f.pfnGetFileSize = GetFileSize;
    f.pfnCreateFakeClient = CreateFakeClient;
    f.pfnGetCurrentPlayer = GetCurrentPlayer;
    f.pfnAddServerCommand = AddServerCommand;
    f.pfnQueryClientCvarValue = QueryClientCvarValue;
    f.pfnEngCheckParm = EngCheckParm;
}

}  // namespace host
