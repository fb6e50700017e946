/*
 * Keeps the state a game server engine holds for its game code: entities, clients, cvars, the
 * command queue, precache tables and messages. Console text goes from queue_command through
 * execute_commands to run_command, which tries registered handlers, then exec and echo, then
 * cvars. A message is built by message_begin, message_write and message_end in that order; the
 * last checks its size and files a copy with each client due one. Entities are known by their
 * index in the current array, where slot 0 and the player slots stay reserved. Misuse the engine
 * does not tolerate ends in fatal().
 */
#include "host/engine/engine.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/current.h"
#include "host/fatal.h"
#include "host/platform/os.h"

namespace host {

namespace {
// All string_t offsets are taken from this base; on i386 any address is reachable from it.
const char kStringBase[] = "";

// Splits one command into words at blanks, with a double-quoted stretch as one word without its
// quotes. A "//" ends the line only where a word would start: say "a b" c//d gives the three words
// say, a b and c//d.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size()) break;
        if (line.compare(i, 2, "//") == 0) break;
        std::string token;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                token += line[i++];
            // An unclosed quote runs to the line's end, so there may be no closing one to step
            // over. An empty pair of quotes still yields a word, the empty one.
            if (i < line.size()) ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                token += line[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}
}  // namespace

// The command buffer's cut: a command ends at a line end, or at a ';' outside double quotes.
std::vector<std::string> split_commands(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool quoted = false;
    // Closes the current command: drops the '\r' of a CRLF ending, skips empty commands, and
    // resets the quote state so an unclosed quote cannot swallow the next line's separators.
    auto finish = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
        quoted = false;
    };
    for (char c : text) {
        // A line end cuts even inside quotes, a ';' only outside them: a "b;c";d becomes a "b;c"
        // and d.
        if (c == '\n' || (c == ';' && !quoted)) {
            finish();
            continue;
        }
        if (c == '"') quoted = !quoted;
        line += c;
    }
    // The last command may have no line end after it.
    finish();
    return lines;
}

// Sets the limits in globals_ first, because new_entity_array sizes and reserves its slots from
// them.
Engine::Engine(int max_clients, int max_entities, std::string root) : root_(std::move(root)) {
    globals_.maxClients = max_clients;
    globals_.maxEntities = max_entities;
    globals_.pStringBase = kStringBase;
    globals_.time = 1.0f;
    globals_.frametime = 0.01f;
    clients_.resize(max_clients > 0 ? static_cast<std::size_t>(max_clients) : 0);
    // Receivers are numbered from 1, as client() and the player entities are; the vector counts
    // from 0.
    for (std::size_t i = 0; i < clients_.size(); ++i)
        clients_[i].channel.receiver = static_cast<int>(i) + 1;
    build_functions();
    new_entity_array();
    register_cvar(&client_trace_);
    register_cvar(&max_update_rate_);
    register_cvar(&min_update_rate_);
}

// Drops the callback before freeing, so no private data is announced to it while the engine is
// being destroyed.
Engine::~Engine() {
    private_data_freed_ = nullptr;
    free_all_private_data();
}

// Walks all maxEntities slots, not just those below edict_count_; slots without private data are
// passed over by free_private_data.
void Engine::free_all_private_data() {
    if (!edicts_) return;
    for (int i = 0; i < globals_.maxEntities; ++i)
        free_private_data(&edicts_[static_cast<std::size_t>(i)]);
}

// Gives equal texts the same offset, and null the offset of the empty text. An offset leads to the
// characters held in strings_, so those elements must neither move nor go away while offsets are
// in use.
string_t Engine::alloc_string(const char* text) {
    if (!text) text = "";
    auto found = string_index_.find(text);
    if (found != string_index_.end()) return found->second;
    strings_.emplace_back(text);
    // The difference is taken on integers because the two addresses belong to unrelated objects;
    // adding it to pStringBase leads back to the text.
    auto offset = static_cast<string_t>(reinterpret_cast<std::uintptr_t>(strings_.back().c_str()) -
                                        reinterpret_cast<std::uintptr_t>(globals_.pStringBase));
    string_index_.emplace(text, offset);
    return offset;
}

void Engine::new_entity_array() {
    // The old array stays allocated until the new one exists, so the base address changes.
    auto fresh = std::make_unique<edict_t[]>(static_cast<std::size_t>(globals_.maxEntities));
    // Private data is freed while edicts_ is still the old array, so a callback that asks index_of
    // gets the right index.
    if (edicts_) {
        for (std::size_t i = 0; i < edict_count_; ++i)
            if (edicts_[i].pvPrivateData) free_private_data(&edicts_[i]);
        // One retired array is kept: pointers into the array just replaced stay readable until the
        // next replacement, and the one retired before it is freed here.
        retired_arrays_.clear();
        retired_arrays_.push_back(std::move(edicts_));
    }
    edicts_ = std::move(fresh);
    int reserved = globals_.maxClients > 0 ? globals_.maxClients : 0;
    // The world plus one slot per player: with 32 clients, slots 0 to 32 start in use and the
    // count is 33.
    edict_count_ = static_cast<std::size_t>(reserved) + 1;
    for (int i = 0; i < globals_.maxEntities; ++i) {
        edict_t& e = edicts_[static_cast<std::size_t>(i)];
        e.free = i <= reserved ? 0 : 1;
        // Serial numbers go on from the previous array instead of starting again, which helps tell
        // an old handle from a new entity in the same slot.
        e.serialnumber = next_serial_++;
        e.v.pContainingEntity = &e;
    }
}

// Any slot of the array is answered, free ones too; null only for an index outside it.
edict_t* Engine::edict(int index) {
    if (index < 0 || index >= globals_.maxEntities) return nullptr;
    return &edicts_[static_cast<std::size_t>(index)];
}

// Null counts as the world, index 0. The pointer must lie in the current array, since the result
// is a plain pointer difference.
int Engine::index_of(const edict_t* e) const {
    if (!e) return 0;
    return static_cast<int>(e - edicts_.get());
}

// ED_Alloc: the first free slot after the players, unless it was freed less than half a second
// ago (after the map's first two seconds), so clients do not take a new entity for the old one.
edict_t* Engine::create_entity() {
    const float now = globals_.time;
    for (int i = globals_.maxClients + 1; i < globals_.maxEntities; ++i) {
        edict_t& e = edicts_[static_cast<std::size_t>(i)];
        if (!e.free) continue;
        // Freed at 10.0, a slot is passed over at 10.3 and taken at 10.6; freed at 1.5, it can be
        // taken at once. Slots past the count have not been used in this array and need no wait.
        if (static_cast<std::size_t>(i) < edict_count_ && e.freetime >= 2.0f && now - e.freetime <= 0.5f) continue;
        // Clearing the variables also wipes pContainingEntity, so it is set again below. The
        // serial number lies outside them and keeps the value remove_entity gave it.
        std::memset(&e.v, 0, sizeof e.v);
        e.free = 0;
        e.v.pContainingEntity = &e;
        // The count is the highest slot used plus one. Removing an entity does not lower it, so
        // loops up to it must check the free flag.
        if (static_cast<std::size_t>(i) >= edict_count_) edict_count_ = static_cast<std::size_t>(i) + 1;
        return &e;
    }
    fatal("ED_Alloc: no free edicts");
}

// ED_Free: the serial number changes, so handles to the old entity no longer resolve.
void Engine::remove_entity(edict_t* e) {
    // A second removal does nothing, so one entity's end changes the serial number just once.
    if (!e || e->free) return;
    // Goes first, so the private data callback still sees the entity in use, with its old serial
    // number and variables.
    free_private_data(e);
    e->serialnumber++;
    e->freetime = globals_.time;
    e->free = 1;
    e->v.flags = 0;
    e->v.model = 0;
    e->v.takedamage = 0;
    e->v.modelindex = 0;
    e->v.colormap = 0;
    e->v.skin = 0;
    e->v.frame = 0;
    e->v.scale = 0;
    e->v.gravity = 0;
    e->v.nextthink = -1.0f;
    e->v.solid = SOLID_NOT;
    e->v.origin = Vector{};
    e->v.angles = Vector{};
}

// Removes the entities that asked for it by flag. Starting after the player slots leaves the world
// and the players alone, whatever their flags.
void Engine::free_killed_entities() {
    for (std::size_t i = static_cast<std::size_t>(globals_.maxClients) + 1; i < edict_count_; ++i)
        if (!edicts_[i].free && (edicts_[i].v.flags & FL_KILLME)) remove_entity(&edicts_[i]);
}

// Audible and visible sets have a buffer each. The answered pointer leads into that buffer, so the
// next call of the same kind overwrites what it shows. A null origin stands for the zero point.
unsigned char* Engine::set_fat_visibility(const float* origin, bool audible) {
    VisibilitySet& set = audible ? fat_pas_ : fat_pvs_;
    set = world_.visibility_from(origin ? Vector{origin[0], origin[1], origin[2]} : Vector{});
    return set.data();
}

// PF_CheckVisibility: no set lets everything through; otherwise one of the entity's areas.
bool Engine::check_visibility(const edict_t* e, const unsigned char* set) const {
    if (!set) return true;
    if (!e) return false;
    VisibilitySet copy{};
    // The set comes as a bare pointer, so it must hold at least as many bytes as a VisibilitySet.
    std::memcpy(copy.data(), set, copy.size());
    const Vector& o = e->v.origin;
    // mins and maxs are relative to the entity, so adding the origin gives its box in the world.
    return world_.touches(copy, Vector{o.x + e->v.mins.x, o.y + e->v.mins.y, o.z + e->v.mins.z},
                          Vector{o.x + e->v.maxs.x, o.y + e->v.maxs.y, o.z + e->v.maxs.z});
}

// Replaces any earlier block, announcing its end first. The new one is zeroed, and a size of zero
// or less still gets one byte, so the entity has a block of its own.
void* Engine::alloc_private_data(edict_t* e, int size) {
    free_private_data(e);
    e->pvPrivateData = std::calloc(1, static_cast<std::size_t>(size > 0 ? size : 1));
    return e->pvPrivateData;
}

void Engine::free_private_data(edict_t* e) {
    if (!e || !e->pvPrivateData) return;
    // The callback runs before the memory goes, so it can still use the data. Clearing the pointer
    // afterwards makes a repeated call harmless.
    if (private_data_freed_) private_data_freed_(e);
    std::free(e->pvPrivateData);
    e->pvPrivateData = nullptr;
}

// Names are compared with case, unlike those in precached_index.
cvar_t* Engine::find_cvar(const char* name) const {
    if (!name) return nullptr;
    for (cvar_t* variable : cvar_list_)
        if (std::strcmp(variable->name, name) == 0) return variable;
    return nullptr;
}

void Engine::register_cvar(cvar_t* variable) {
    if (!variable || !variable->name) return;
    if (find_cvar(variable->name)) {
        print_console(std::string("Can't register variable ") + variable->name + ", already defined");
        return;
    }
    // run_command looks for a command before a cvar, so a cvar sharing a command's name could be
    // shadowed by it.
    if (commands_.count(variable->name) != 0) {
        print_console(std::string("Cvar_RegisterVariable: ") + variable->name + " is a command");
        return;
    }
    // The engine keeps the caller's record but owns its value text from now on.
    const char* initial = variable->string ? variable->string : "";
    auto copy = std::make_unique<char[]>(std::strlen(initial) + 1);
    std::strcpy(copy.get(), initial);
    variable->string = copy.get();
    variable->value = static_cast<float>(std::atof(copy.get()));
    // Moving the owner into the map does not move the characters, so variable->string stays valid.
    // Text that is no number gives the value 0.
    cvar_strings_[variable] = std::move(copy);
    // The next pointers mirror cvar_list_, newest first, for code that walks the chain from a
    // record.
    variable->next = cvar_list_.empty() ? nullptr : cvar_list_.front();
    cvar_list_.insert(cvar_list_.begin(), variable);
}

// With a route set, the new value goes to it alone, and the cvar changes only if the route stores
// it. store_cvar is the direct way past the route.
void Engine::set_cvar(cvar_t* variable, const char* value) {
    if (!variable || !value) return;
    if (cvar_route_)
        cvar_route_(variable, value);
    else
        store_cvar(variable, value);
}

void Engine::store_cvar(cvar_t* variable, const char* value) {
    if (!variable || !value) return;
    // The copy is made before the old text is freed, so value may point into the cvar's own
    // current string.
    auto copy = std::make_unique<char[]>(std::strlen(value) + 1);
    std::strcpy(copy.get(), value);
    variable->string = copy.get();
    variable->value = static_cast<float>(std::atof(copy.get()));
    cvar_strings_[variable] = std::move(copy);  // frees the previous text, as the engine does
}

void Engine::queue_command(const std::string& text) {
    for (std::string& line : split_commands(text))
        command_queue_.push_back(std::move(line));
}

// Each command leaves the queue before it runs. What it queues itself goes to the end and is still
// run by this same loop.
void Engine::execute_commands() {
    while (!command_queue_.empty()) {
        std::string line = command_queue_.front();
        command_queue_.pop_front();
        run_command(line);
    }
}

// Runs a file's commands at once, ahead of whatever waits in the queue. The path is tried as
// given, then below cstrike/.
void Engine::exec_file(const std::string& path) {
    std::string text;
    if (!os::read_file(path, text) && !os::read_file("cstrike/" + path, text)) {
        print_console("couldn't exec " + path);
        return;
    }
    // Counts nested exec calls: a file that executes itself runs 16 deep and the 17th is refused.
    // The refused call takes its own count back.
    if (++exec_depth_ > 16) {
        --exec_depth_;
        print_console("exec: recursion too deep: " + path);
        return;
    }
    for (const std::string& line : split_commands(text))
        run_command(line);
    --exec_depth_;
}

void Engine::run_command(const std::string& line) {
    auto argv = tokenize(line);
    if (argv.empty()) return;
    const std::string& name = argv[0];
    auto handler = commands_.find(name);
    // A handler that answers false declines the command, which then goes on to the built-in names
    // and the cvars.
    if (handler != commands_.end() && handler->second(argv)) return;
    if (name == "exec") {
        if (argv.size() < 2) {
            print_console("exec <filename> : execute a script file");
            return;
        }
        exec_file(argv[1]);
        return;
    }
    if (name == "echo") {
        std::string text;
        for (std::size_t i = 1; i < argv.size(); ++i)
            text += (i > 1 ? " " : "") + argv[i];
        print_console(text);
        return;
    }
    if (cvar_t* variable = find_cvar(name.c_str())) {
        if (argv.size() < 2) {
            print_console("\"" + name + "\" is \"" + variable->string + "\"");
            return;
        }
        // Like the engine: everything after the name, one value.
        std::string value = argv[1];
        // Words are joined by single blanks whatever stood between them: hostname My   Server sets
        // "My Server".
        for (std::size_t i = 2; i < argv.size(); ++i)
            value += " " + argv[i];
        set_cvar(variable, value.c_str());
        return;
    }
    print_console("Unknown command: " + name);
}

// Keeps the command both as words and as raw text. For say  "hi there", argv_ holds say and hi
// there, while args_ is "hi there" with its quotes.
void Engine::set_command_args(const std::string& line) {
    argv_ = tokenize(line);
    auto first = line.find_first_not_of(" \t");
    auto after = first == std::string::npos ? std::string::npos : line.find_first_of(" \t", first);
    auto rest = after == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", after);
    args_ = rest == std::string::npos ? std::string() : line.substr(rest);
}

// An index outside the words gives an empty text, never null, so callers can read the result
// unchecked.
const char* Engine::argv(int i) const {
    if (i < 0 || i >= argc()) return "";
    return argv_[static_cast<std::size_t>(i)].c_str();
}

// Empties the precache tables for a new map and opens the time in which precache takes new names.
// Both tables of a kind must grow together, since one index serves both.
void Engine::begin_map_loading() {
    for (auto& table : precached_)
        table.clear();
    for (auto& table : precached_engine_string_)
        table.clear();
    // Model 0 and sound 0 are "none"; generic files count from 0.
    for (Precache kind : {Precache::Model, Precache::Sound}) {
        precached_[static_cast<std::size_t>(kind)].push_back("");
        precached_engine_string_[static_cast<std::size_t>(kind)].push_back(false);
    }
    loading_ = true;
}

// Case is ignored and -1 means not found. Empty entries are skipped, so the placeholder at index 0
// is not matched, even by an empty name.
int Engine::precached_index(Precache kind, const char* name) const {
    const auto& table = precached_[static_cast<std::size_t>(kind)];
    if (!name) return -1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!table[i].empty() && strcasecmp(table[i].c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// Looks in cstrike before valve, so the former's copy of a file wins. A path with ".." anywhere in
// it is refused.
bool Engine::read_game_file(const std::string& path, std::string& bytes) const {
    if (path.empty() || path.find("..") != std::string::npos) return false;
    for (const char* dir : {"/cstrike/", "/valve/"})
        if (os::read_file(root_ + dir + path, bytes)) return true;
    return false;
}

namespace {
// Reads four bytes, lowest first: 0A 00 00 00 gives 10. The caller must make sure they exist. The
// step through unsigned char keeps bytes from 80 up from spreading their sign.
int32_t little_long(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(value);
}

// Mod_ForName with crash set: the file is loaded at once, by its first bytes a sprite, a studio
// model or else a map; missing or of another version, the server ends.
void load_model(const Engine& engine, const char* name) {
    if (name[0] == '*') return;  // a brush model of the map
    std::string bytes;
    if (!engine.read_game_file(name, bytes)) fatal(std::string("Mod_NumForName: ") + name + " not found");
    // How one file format is known and checked: its first bytes, the loader named in the error,
    // the version wanted and where that number stands.
    struct Kind {
        const char* magic;
        const char* loader;
        int version;
        std::size_t version_at;
    };
    static const Kind kinds[] = {{"IDSP", "Mod_LoadSpriteModel", 2, 4}, {"IDST", "Mod_LoadStudioModel", 10, 4}};
    // Used when no first bytes match: a map has its version at the very start, while the other two
    // have it after their four letters.
    Kind kind{nullptr, "Mod_LoadBrushModel", 30, 0};
    for (const Kind& k : kinds)
        if (bytes.compare(0, 4, k.magic) == 0) kind = k;
    // A file too short to hold the number gets -1, which equals none of the wanted versions, so it
    // fails the same check.
    const int version = bytes.size() >= kind.version_at + 4 ? little_long(bytes, kind.version_at) : -1;
    if (version != kind.version)
        fatal(std::string(kind.loader) + ": " + name + " has wrong version number (" + std::to_string(version) +
              " should be " + std::to_string(kind.version) + ")");
}
}  // namespace

int Engine::precache(Precache kind, const char* name) {
    // Indexed by the value of kind, so the order must follow the Precache enumeration.
    static const char* const callers[] = {"PF_precache_model_I", "PF_precache_sound_I", "PF_precache_generic_I"};
    const char* caller = callers[static_cast<std::size_t>(kind)];
    if (!name || !*name) fatal(std::string(caller) + ": NULL pointer");
    int known = precached_index(kind, name);
    // A known name is answered before the time check, so asking again for its index works after
    // loading too; only a new name is bound to it.
    if (known >= 0) return known;
    if (!loading_ && !putting_in_)
        fatal(std::string(caller) + ": '" + name + "' Precache can only be done in spawn functions");
    // Only models are opened here. A bad one ends in fatal() before the table has grown.
    if (kind == Precache::Model) load_model(*this, name);
    auto& table = precached_[static_cast<std::size_t>(kind)];
    table.emplace_back(name);  // a copy, as ReHLDS release builds keep
    bool engine_string = false;
    // Compares addresses, not texts: true only if the caller passed the very pointer of a text
    // that alloc_string made.
    for (const std::string& text : strings_)
        engine_string = engine_string || text.c_str() == name;
    precached_engine_string_[static_cast<std::size_t>(kind)].push_back(engine_string);
    return static_cast<int>(table.size()) - 1;
}

// Tells how the name was passed when it was first precached, as later calls for it return early
// and leave the mark alone. False for unknown names.
bool Engine::precached_from_engine_string(Precache kind, const char* name) const {
    const int index = precached_index(kind, name);
    const auto& table = precached_engine_string_[static_cast<std::size_t>(kind)];
    return index >= 0 && static_cast<std::size_t>(index) < table.size() && table[static_cast<std::size_t>(index)];
}

// Ids are given out in order from kFirstUserMessage. A known name keeps its id and its first size,
// and 0 means no id could be given.
int Engine::register_user_message(const char* name, int size) {
    if (!name) return 0;
    if (const UserMessage* known = user_message(name)) return known->id;
    int id = kFirstUserMessage + static_cast<int>(user_messages_.size());
    // The message type has to fit in one byte.
    if (id > 255) return 0;
    user_messages_.push_back({id, size, name});
    return id;
}

const UserMessage* Engine::user_message(const std::string& name) const {
    for (const auto& message : user_messages_)
        if (message.name == name) return &message;
    return nullptr;
}

const UserMessage* Engine::user_message(int id) const {
    for (const auto& message : user_messages_)
        if (message.id == id) return &message;
    return nullptr;
}

void Engine::message_begin(int dest, int type, const float* origin, edict_t* entity) {
    // The two single-client destinations need a target entity, and the others must have none.
    if (dest == MSG_ONE || dest == MSG_ONE_UNRELIABLE) {
        if (!entity) fatal("PF_MessageBegin_I: with no target entity");
    } else if (entity) {
        fatal("PF_MessageBegin_I: Invalid message: Cannot use broadcast message with a target entity");
    }
    // The engine names the message being begun, not the open one.
    if (pending_.open)
        fatal("PF_MessageBegin_I: New message started when msg '" + std::to_string(type) + "' has not been sent yet");
    if (type == 0) fatal("PF_MessageBegin_I: Tried to create a message with a bogus message type ( 0 )");
    // The target is kept as an index, with 0 for none; whether it is a client is checked in
    // message_end.
    pending_ = Pending{true, dest, type, entity ? index_of(entity) : 0, {}, origin != nullptr, {}};
    if (origin) pending_.origin = {origin[0], origin[1], origin[2]};
}

void Engine::message_write(MessageArg arg) {
    if (!pending_.open) fatal("message write without MessageBegin");
    pending_.args.push_back(std::move(arg));
}

namespace {
// Bytes an argument takes in the message buffer.
int wire_size(const MessageArg& arg) {
    // Counts a string with its terminating zero: a byte and the string "hi" take 1 + 3 = 4 bytes.
    switch (arg.kind) {
    case MessageArg::Kind::Byte:
    case MessageArg::Kind::Char:
    case MessageArg::Kind::Angle:
        return 1;
    case MessageArg::Kind::Short:
    case MessageArg::Kind::Coord:
    case MessageArg::Kind::Entity:
        return 2;
    case MessageArg::Kind::Long:
        return 4;
    case MessageArg::Kind::String:
        return static_cast<int>(arg.s.size()) + 1;
    }
    return 0;
}
}  // namespace

void Engine::message_end() {
    if (!pending_.open) fatal("MessageEnd without MessageBegin");
    // Takes the message out and closes it before the checks, so the early return below leaves
    // nothing open and the next message_begin is accepted.
    Pending message = std::move(pending_);
    pending_ = Pending{};
    ReceivedMessage received{message.dest,       message.type,  {}, std::move(message.args),
                             message.has_origin, message.origin};
    if (const UserMessage* user = user_message(message.type)) {
        received.name = user->name;
        int bytes = 0;
        for (const MessageArg& arg : received.args)
            bytes += wire_size(arg);
        // A negative size marks a message of variable length, held only to the upper limit. Any
        // other size must be met exactly: with size 2, one short passes, but a byte and a short
        // make 3 and end in fatal().
        if (user->size < 0 && bytes > kMaxUserMessageData)
            fatal("PF_MessageEnd_I: Refusing to send user message " + user->name + " of " + std::to_string(bytes) +
                  " bytes to client, user message size limit is " + std::to_string(kMaxUserMessageData) + " bytes");
        // No build pads a short one.
        if (user->size >= 0 && bytes != user->size)
            fatal("PF_MessageEnd_I: User Msg '" + user->name + "': " + std::to_string(bytes) +
                  " bytes written, expected " + std::to_string(user->size));
    } else if (message.type >= kFirstUserMessage) {
        print_console("PF_MessageEnd_I: Unknown User Msg " + std::to_string(message.type));
        return;
    } else {
        // Types below the user messages are the engine's own; they are named by number and their
        // length is not checked.
        received.name = "svc_" + std::to_string(message.type);
    }
    const bool one = message.dest == MSG_ONE || message.dest == MSG_ONE_UNRELIABLE;
    if (one && (message.entity < 1 || message.entity > max_clients())) fatal("WriteDest: not a client");
    for (int index = 1; index <= max_clients(); ++index) {
        Client* c = client(index);
        if (!c->connected || c->fake) continue;  // bots have no network channel
        if (one && index != message.entity) continue;
        // A client still connecting has no place for it yet: it is lost.
        if (!c->active && !c->spawned) continue;
        // Each client due the message gets its own copy.
        c->received.push_back(received);
    }
}

// Clients count from 1, so index 0, the world, gives null.
Client* Engine::client(int index) {
    if (index < 1 || index > static_cast<int>(clients_.size())) return nullptr;
    return &clients_[static_cast<std::size_t>(index) - 1];
}

// Null and entities outside the client slots share the server's info; a client slot has its own
// text.
char* Engine::info_buffer(edict_t* e) {
    if (!e) return server_info_.data();
    Client* c = client(index_of(e));
    return c ? c->userinfo.data() : server_info_.data();
}

namespace {

// Calls visit(key, value) for each "\\key\\value" pair of an info text, until visit returns false.
template <typename Visit>
void for_each_info_pair(const char* buffer, Visit visit) {
    const char* p = buffer;
    // For \name\Bob\rate\25000, visits name with Bob, then rate with 25000. A key with no
    // backslash after it ends the walk unvisited.
    while (*p == '\\') {
        ++p;
        const char* key_end = std::strchr(p, '\\');
        if (!key_end) break;
        const char* value_start = key_end + 1;
        const char* value_end = std::strchr(value_start, '\\');
        // The last value has no backslash after it and runs to the end of the text.
        if (!value_end) value_end = value_start + std::strlen(value_start);
        if (!visit(std::string_view(p, static_cast<std::size_t>(key_end - p)),
                   std::string_view(value_start, static_cast<std::size_t>(value_end - value_start))))
            break;
        p = value_end;
    }
}

}  // namespace

// Answers the first pair with this key, or an empty text. The result lies in one static buffer
// shared by all calls, so the next call overwrites it; copy it to keep it.
const char* Engine::info_value(const char* buffer, const char* key) {
    static char value[kMaxInfoString];
    value[0] = '\0';
    if (!buffer || !key) return value;
    for_each_info_pair(buffer, [&](std::string_view k, std::string_view v) {
        if (k != key) return true;
        // A longer value is cut to leave room for the terminating zero.
        const std::size_t length = std::min<std::size_t>(v.size(), kMaxInfoString - 1);
        std::memcpy(value, v.data(), length);
        value[length] = '\0';
        return false;
    });
    return value;
}

// Rebuilds the text from the pairs with other keys, so repeats of the key go too. The buffer must
// hold kMaxInfoString bytes, as strncpy fills it up with zeros.
void Engine::info_remove(char* buffer, const char* key) {
    if (!buffer || !key) return;
    std::string rebuilt;
    for_each_info_pair(buffer, [&](std::string_view k, std::string_view v) {
        if (k != key) {
            rebuilt += '\\';
            rebuilt += k;
            rebuilt += '\\';
            rebuilt += v;
        }
        return true;
    });
    std::strncpy(buffer, rebuilt.c_str(), kMaxInfoString - 1);
    buffer[kMaxInfoString - 1] = '\0';
}

void Engine::info_set(char* buffer, const char* key, const char* value) {
    if (!buffer || !key || !value) return;
    // The old pair goes first, so the key stays single and moves to the end: setting a to 3 in
    // \a\1\b\2 gives \b\2\a\3. An empty value is thus a plain removal.
    info_remove(buffer, key);
    if (!*value) return;
    std::string rebuilt = std::string(buffer) + "\\" + key + "\\" + value;
    // A text of exactly kMaxInfoString characters is already too long, because the zero needs a
    // place.
    if (rebuilt.size() >= kMaxInfoString) return;
    std::strcpy(buffer, rebuilt.c_str());
}

void Engine::extract_user_info(int index) {
    Client* c = client(index);
    if (!c || !c->connected) return;
    // The game is told first and gets the buffer itself, so a name it changes there is the one
    // read below. Without a running map it is not called.
    if (map_running_) game_->pfnClientUserInfoChanged(edict(index), c->userinfo.data());
    const char* name = info_value(c->userinfo.data(), "name");
    // An empty or missing name leaves the client's previous one in place.
    if (name[0]) c->name = name;
}

// For entry points that get no context argument; it ends in fatal() when no engine is current.
Engine& engine() {
    return Current<Engine>::get();
}

}  // namespace host
