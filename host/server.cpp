/*
 * Runs a whole substitute server: the constructor builds the engine, both APIs, Metamod, AMX Mod X
 * and the game in order of dependence, and the other methods drive them as an operator or the
 * clients would. C entry points carry no context, so they find the running server through the
 * Current pointers, which a Scope sets and puts back around work that can reach the module.
 * Methods here number clients from 1, while Rehlds slots count from 0, hence index - 1 in those
 * calls. Clients who connect before start_map() wait for it to be put in the game.
 */
#include "host/server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/current.h"
#include "host/fatal.h"

namespace host {

namespace {
using Factory = void* (*)(const char*, int*);

// What a module's CreateInterface answers, as the test chose for that module.
void* FactoryAnswer(const char* name, int* code, const char* known, const FactoryOptions& factory, void* api) {
    // The return code and the object are chosen separately, so a test can pair a success code with
    // a null object or a failure code with a real one. An unknown or null name always fails with
    // null.
    if (name && std::strcmp(name, known) == 0) {
        if (code) *code = factory.return_code;
        return factory.object ? api : nullptr;
    }
    if (code) *code = IFACE_FAILED;
    return nullptr;
}

void* EngineFactory(const char* name, int* code) {
    // The shim calls this with no context, so the answer comes from whichever server is current at
    // that moment.
    Server& s = current_server();
    return FactoryAnswer(name, code, VREHLDS_HLDS_API_VERSION, s.options().engine_factory, s.rehlds().api());
}

void* GameFactory(const char* name, int* code) {
    Server& s = current_server();
    return FactoryAnswer(name, code, VRE_GAMEDLL_API_VERSION, s.options().game_factory, s.regamedll().api());
}

// The values are positional: both presence flags come first, then both export flags, engine before
// game in each pair.
GameDirLayout layout_of(const ServerOptions& o) {
    return {o.engine_factory.present, o.game_factory.present, o.engine_factory.exported, o.game_factory.exported};
}

std::string entity_interface_text(const ServerOptions& o) {
    // Without an explicit choice the minor version decides: 22 still offers V002, 23 offers V003.
    // An explicit choice that is neither of the two gives "", which the API treats as no interface
    // at all.
    EntityInterface offered =
        o.entity_interface.value_or(o.regamedll_minor <= 22 ? EntityInterface::V002 : EntityInterface::V003);
    switch (offered) {
    case EntityInterface::V002:
        return CSENTITY_API_INTERFACE_VERSION002;
    case EntityInterface::V003:
        return CSENTITY_API_INTERFACE_VERSION003;
    default:
        return {};
    }
}

}  // namespace

Server& current_server() {
    return Current<Server>::get();
}

// What the C entry points find as the running server.
struct Server::Components {
    Server* server = nullptr;
    Engine* engine = nullptr;
    Rehlds* rehlds = nullptr;
    Regamedll* regamedll = nullptr;
    Metamod* metamod = nullptr;
    Amxx* amxx = nullptr;
    Game* game = nullptr;
};

// Each exchange installs this server's component and returns the one that was current, so the
// result is what restore() needs. The order must match the fields of Components. A component not
// built yet is installed as null.
Server::Components Server::make_current() {
    return {Current<Server>::exchange(this),
            Current<Engine>::exchange(engine_.get()),
            Current<Rehlds>::exchange(rehlds_.get()),
            Current<Regamedll>::exchange(regamedll_.get()),
            Current<Metamod>::exchange(metamod_.get()),
            Current<Amxx>::exchange(amxx_.get()),
            Current<Game>::exchange(game_.get())};
}

// Touches nothing of the server being left, so the destructor can still call it after the
// components are gone.
void Server::restore(const Components& previous) {
    Current<Server>::exchange(previous.server);
    Current<Engine>::exchange(previous.engine);
    Current<Rehlds>::exchange(previous.rehlds);
    Current<Regamedll>::exchange(previous.regamedll);
    Current<Metamod>::exchange(previous.metamod);
    Current<Amxx>::exchange(previous.amxx);
    Current<Game>::exchange(previous.game);
}

// Everything a test does may reach the module; its standard output is captured meanwhile.
class Server::Scope {
public:
    // Scopes may nest, as when a frame inside run_until_packet() leads to connect(): each one puts
    // back what it found, and the capture counts its activations.
    explicit Scope(Server& server) : server_(server), previous_(server.make_current()) { server_.capture_.start(); }
    ~Scope() {
        server_.capture_.stop();
        restore(previous_);
    }

private:
    Server& server_;
    Components previous_;
};

int access_bits(const std::string& letters) {
    int bits = 0;
    // Bit 0 is 'a' and bit 25 is 'z', so "ac" gives 1 + 4 = 5. Capitals count as small letters and
    // everything else is skipped. The casts matter because the ctype functions are undefined for
    // negative char values.
    for (char c : letters)
        if (std::isalpha(static_cast<unsigned char>(c)))
            bits |= 1 << (std::tolower(static_cast<unsigned char>(c)) - 'a');
    return bits;
}

Server::Server(ServerOptions options)
    : options_(std::move(options)), dir_(layout_of(options_)), capture_(dir_.root() + "/module_stdout.txt") {
    // The newest server stays current until it goes; each component from its construction on.
    previous_ = std::make_unique<Components>(make_current());
    // Plans are indexed by client number from 1, so entry 0 stays unused. A negative client count
    // is treated as 0 here.
    plans_.resize(static_cast<std::size_t>(std::max(options_.max_clients, 0)) + 1);
    engine_ = std::make_unique<Engine>(options_.max_clients, options_.max_entities, dir_.root());
    Current<Engine>::exchange(engine_.get());
    rehlds_ = std::make_unique<Rehlds>(*engine_, options_.rehlds_major, options_.rehlds_minor);
    Current<Rehlds>::exchange(rehlds_.get());
    std::string entity_interface = entity_interface_text(options_);
    regamedll_ = std::make_unique<Regamedll>(options_.regamedll_major, options_.regamedll_minor, entity_interface,
                                             options_.game_rules_interface);
    Current<Regamedll>::exchange(regamedll_.get());
    metamod_ = std::make_unique<Metamod>(*engine_, *rehlds_, GameDir::kGameModule, dir_.game_module());
    Current<Metamod>::exchange(metamod_.get());
    amxx_ = std::make_unique<Amxx>(*engine_, *metamod_);
    Current<Amxx>::exchange(amxx_.get());
    engine_->register_cvar(&amxx_->language);
    amxx_->missing_functions() = options_.missing_amxx_functions;
    // Any text other than V002's, the empty one included, selects the V003 layout.
    auto layout =
        entity_interface == CSENTITY_API_INTERFACE_VERSION002 ? sdk::CsEntityVersion::V002 : sdk::CsEntityVersion::V003;
    game_ = std::make_unique<Game>(*engine_, *rehlds_, *regamedll_, *metamod_->game_engine(), layout);
    Current<Game>::exchange(game_.get());
    // Metamod gets the game's tables before the engine gets Metamod's, so that engine calls made
    // from the next line on have a game behind them.
    metamod_->set_game(game_->functions(), game_->new_functions());
    engine_->load_game(metamod_->engine_dll(), game_.get());
    // The callback reaches into metamod_, which is why the destructor frees all private data
    // before it resets Metamod.
    engine_->on_private_data_freed([this](edict_t* e) { metamod_->engine_new_dll()->pfnOnFreeEntPrivateData(e); });
    // A bot is connected the way every client is.
    engine_->on_create_fake_client([this](const std::string& name) -> edict_t* {
        ConnectOptions bot;
        bot.bot = true;
        Player p = connect(name, bot);
        // On a full server connect() returns an empty Player, and the game is told so with a null
        // edict.
        return p ? engine_->edict(p.index) : nullptr;
    });
    // The loader is given pointers to the registries, so both API objects must already exist at
    // this point and must outlive it in use.
    loader_ = std::make_unique<ModuleLoader>(*engine_, *metamod_, *amxx_, registries());
    if (options_.engine_factory.present) bind_shim(dir_.engine_module(), &EngineFactory);
    if (options_.game_factory.present) bind_shim(dir_.game_module(), &GameFactory);
    // By now every component is current, so when this scope ends it puts back this same server,
    // which then stays current after construction.
    Scope scope(*this);
    metamod_->engine_dll()->pfnGameInit();
}

Server::~Server() {
    {
        Scope scope(*this);
        // The module goes first, while everything it may call during its unload still exists.
        if (loader_->loaded()) loader_->unload();
        engine_->free_all_private_data();
        // The components go in reverse order of construction, since the later ones hold references
        // to the earlier ones.
        game_.reset();
        amxx_.reset();
        metamod_.reset();
        regamedll_.reset();
        rehlds_.reset();
        engine_.reset();
    }
    // The shims hold the factory functions and are closed last, after the module and the
    // components.
    for (void* shim : shims_)
        os::discard_library(shim);
    // The scope above put back whatever was current when destruction began, normally this server's
    // own components, now destroyed. This replaces them with those from before the constructor.
    restore(*previous_);
}

// Opens the library that plays the engine or game module and gives it the host function to answer
// with. The factory is passed without a server, so the binding itself needs no renewal when
// another server becomes current.
void Server::bind_shim(const std::string& path, void* (*factory)(const char*, int*)) {
    std::string error;
    void* shim = os::open_library(path, &error);
    if (!shim) fatal("cannot open the shim " + path + ": " + error);
    auto bind = reinterpret_cast<void (*)(Factory)>(os::find_symbol(shim, "vantorel_shim_bind"));
    if (!bind) fatal("the shim " + path + " has no vantorel_shim_bind");
    bind(factory);
    shims_.push_back(shim);
}

void Server::write_config(const std::string& name, const std::string& text) {
    if (!os::write_file(dir_.configs_dir() + "/" + name, text)) fatal("cannot write config " + name);
}

void Server::install_language_file(const std::string& name, const std::string& text) {
    if (!os::write_file(dir_.lang_dir() + "/" + name, text)) fatal("cannot write language file " + name);
}

void Server::set_frame_rate(float frames_per_second) {
    // run_frame() adds this value to its clocks: a rate of 100 makes every frame 0.01 seconds
    // long.
    engine_->globals().frametime = 1.0f / frames_per_second;
}

// The path is taken relative to the server root and its directories are made first. The joined
// path holds at least one slash, so the search for it cannot fail. A directory that could not be
// made shows up as the failed write.
void Server::write_file(const std::string& relative_path, const std::string& text) {
    std::string path = dir_.root() + "/" + relative_path;
    auto slash = path.find_last_of('/');
    os::make_dirs(path.substr(0, slash));
    if (!os::write_file(path, text)) fatal("cannot write " + relative_path);
}

const LoadReport& Server::load_module() {
    Scope scope(*this);
    // Without a path the module is found the way AMX Mod X finds it: through modules.ini.
    return loader_->load(options_.module_path.empty() ? dir_.module_from_ini() : options_.module_path, options_.loader);
}

UnloadReport Server::unload_module() {
    Scope scope(*this);
    return loader_->unload();
}

void Server::in_server(const std::function<void()>& action) {
    Scope scope(*this);
    action();
}

void* Server::module_table(TableKind kind) const {
    // With no plugin record the typed getters below give null as well, so callers must check
    // before they read a table.
    MetaPlugin* plugin = loader_->plugin();
    return plugin ? plugin->table(kind) : nullptr;
}
const enginefuncs_t* Server::module_engine_table(bool post) const {
    return static_cast<const enginefuncs_t*>(module_table(post ? TableKind::EnginePost : TableKind::Engine));
}
const DLL_FUNCTIONS* Server::module_dll_table(bool post) const {
    return static_cast<const DLL_FUNCTIONS*>(module_table(post ? TableKind::GameDllPost : TableKind::GameDll));
}
const NEW_DLL_FUNCTIONS* Server::module_new_dll_table(bool post) const {
    return static_cast<const NEW_DLL_FUNCTIONS*>(module_table(post ? TableKind::NewDllPost : TableKind::NewDll));
}

// The engine API's registries come first, then the game's. The loader and the lookup by name both
// work on this combined list.
std::vector<RegistryBase*> Server::registries() {
    auto list = rehlds_->registries();
    auto game_list = regamedll_->registries();
    list.insert(list.end(), game_list.begin(), game_list.end());
    return list;
}

RegistryBase* Server::registry(const std::string& name) {
    for (RegistryBase* r : registries())
        if (r->name() == name) return r;
    return nullptr;
}

std::vector<HookEntryInfo> Server::module_hooks(const std::string& name) {
    std::vector<HookEntryInfo> mine;
    // An unknown name gives an empty list, just as a hook the module did not register on. The
    // entries are copies, a snapshot that later registrations do not change.
    if (RegistryBase* r = registry(name))
        for (const auto& entry : r->entries())
            if (is_module_function(entry.function)) mine.push_back(entry);
    return mine;
}

// Returns the lowest free client number, counted from 1 although the array starts at 0; 0 means
// the server is full.
int Server::free_slot() const {
    for (int i = 1; i <= engine_->max_clients(); ++i)
        if (!engine_->clients()[static_cast<std::size_t>(i) - 1].connected) return i;
    return 0;
}

void Server::start_map(const std::string& name) {
    Scope scope(*this);
    DLL_FUNCTIONS& dll = *metamod_->engine_dll();
    if (engine_->map_running()) {
        // The level change: bots go, everyone else stays connected and is sent a reconnect.
        for (int i = 1; i <= engine_->max_clients(); ++i) {
            Client& c = *engine_->client(i);
            // Done while the map still counts as running and the bot as spawned, since the drop
            // tells the game of his leaving only under both conditions.
            if (c.connected && c.fake) drop_client(i, false, "Dropping fakeclient on level change");
        }
        for (auto& c : engine_->clients()) {
            // The connected and accepted flags are left standing. connect_client() later
            // recognises a returning client by the accepted flag.
            c.active = false;
            c.spawned = false;
            c.fully_connected = false;
        }
        // The game closes the old level while its entities still exist; the new array comes after
        // that.
        dll.pfnServerDeactivate();
        engine_->set_map_running(false);
    }
    engine_->new_entity_array();
    engine_->begin_map_loading();
    globalvars_t& g = engine_->globals();
    g.mapname = engine_->alloc_string(name.c_str());
    // The map clock starts again at 1 for every map, while realtime_ runs on, so client update
    // times stay in order across a level change.
    g.time = 1.0f;
    edict_t* world = engine_->edict(0);
    world->free = 0;
    world->v.classname = engine_->alloc_string("worldspawn");
    const std::string world_model = "maps/" + name + ".bsp";
    // The map is installed before it is asked for, as the operator installs his maps.
    if (std::string bytes; !engine_->read_game_file(world_model, bytes))
        write_file("cstrike/" + world_model, GameDir::map_file());
    world->v.model = engine_->alloc_string(world_model.c_str());
    world->v.modelindex = engine_->precache(Engine::Precache::Model, world_model.c_str());
    // With this option the world, like each map entity below, already has its game object when
    // Spawn is called; without it creation is left to the spawn call.
    if (options_.objects_before_spawn) game_->construct_entity(world);
    dll.pfnSpawn(world);
    for (const std::string& class_name : options_.map_entities) {
        edict_t* e = engine_->create_entity();
        e->v.classname = engine_->alloc_string(class_name.c_str());
        if (options_.objects_before_spawn) game_->construct_entity(e);
        dll.pfnSpawn(e);
    }
    // Taken by reference because spawn_glass() writes the entity's index back into the box.
    for (WorldBox& box : engine_->world().boxes())
        if (box.kind == Solid::Glass) spawn_glass(box, true);
    // Activation follows all spawns, so the entity count passed here covers everything the map
    // placed.
    dll.pfnServerActivate(engine_->edicts(), engine_->edict_count(), engine_->max_clients());
    engine_->end_map_loading();
    // Set before the clients come in: a refused client is dropped from inside connect_client(),
    // and the drop looks at this flag.
    engine_->set_map_running(true);
    for (int i = 1; i <= engine_->max_clients(); ++i)
        if (engine_->client(i)->connected) connect_client(i);
}

void Server::run_frames(int count) {
    Scope scope(*this);
    for (int frame = 0; frame < count; ++frame)
        run_frame();
}

void Server::run_frame() {
    DLL_FUNCTIONS& dll = *metamod_->engine_dll();
    // Queued commands run before the clocks move, so they see the time of the previous frame.
    engine_->execute_commands();
    globalvars_t& g = engine_->globals();
    g.time += g.frametime;
    // Both clocks advance by the same step, but this one is not reset by a map change and is the
    // one packets are timed with.
    realtime_ += g.frametime;
    ++frame_;
    // The clients' commands come first, then the frame's physics with the game's StartFrame.
    for (int i = 1; i <= engine_->max_clients(); ++i) {
        Client* c = engine_->client(i);
        if (!c->connected || !c->spawned) continue;
        // A user command: the keys it holds, the game's thinks around the movement, which keeps
        // them as the previous command's.
        edict_t* e = engine_->edict(i);
        e->v.button = c->buttons;
        dll.pfnPlayerPreThink(e);
        // Copied after PreThink, which can therefore still tell a new press: the key is in button
        // but not yet in oldbuttons. In the next frame a key still held is in both.
        e->v.oldbuttons = e->v.button;
        dll.pfnPlayerPostThink(e);
    }
    dll.pfnStartFrame();
    // Entities marked for removal go before the packets are built, so no client is sent one that
    // has just been killed.
    engine_->free_killed_entities();
    send_packets();
}

float Server::update_interval(Player player) {
    const Client* c = engine_->client(player.index);
    if (!c) return 0.0f;
    // The interval set at connect stands until his information names a rate.
    float interval = 5.0f;
    const char* rate = Engine::info_value(c->userinfo.data(), "cl_updaterate");
    // Rates below 10 count as 10: "5" gives 0.1 seconds, and so does text that is no number, which
    // atoi reads as 0. "50" gives 0.02.
    if (rate[0]) interval = 1.0f / static_cast<float>(std::max(std::atoi(rate), 10));
    const cvar_t* fastest = engine_->find_cvar("sv_maxupdaterate");
    const cvar_t* slowest = engine_->find_cvar("sv_minupdaterate");
    // A limit on the rate is the opposite limit on the interval. A client asking for 100 under
    // sv_maxupdaterate 20 has 0.01 raised to 0.05.
    if (fastest && fastest->value > 0.0f) interval = std::max(interval, 1.0f / fastest->value);
    // Applied last, so it wins if the two settings contradict each other. It also shortens the
    // 5-second default: sv_minupdaterate 10 makes it 0.1.
    if (slowest && slowest->value > 0.0f) interval = std::min(interval, 1.0f / slowest->value);
    return interval;
}

const Packet& Server::run_until_packet(Player player) {
    Scope scope(*this);
    const Client* c = engine_->client(player.index);
    if (!c || !c->connected) fatal("client " + std::to_string(player.index) + " is not connected");
    // A packet carries the number of the frame it was built in, so a changed number marks a new
    // packet even when the contents are the same.
    const int before = c->packet.frame;
    // Gives up after five seconds of server time and then returns the packet he had before, as
    // happens for a bot, who is sent none. The reference leads into the client record, so the next
    // packet overwrites what it shows.
    const double until = realtime_ + 5.0;
    do
        run_frame();
    while (c->packet.frame == before && realtime_ < until);
    return c->packet;
}

// SV_WriteEntitiesToClient for every client with a network channel whose update time has come:
// the game's visibility set, then the game's decision for each player (proxies left out) and each
// other entity that has a model and is drawn.
void Server::send_packets() {
    DLL_FUNCTIONS& dll = *metamod_->engine_dll();
    for (int h = 1; h <= engine_->max_clients(); ++h) {
        Client* c = engine_->client(h);
        if (!c->connected || !c->spawned || c->fake) continue;
        if (realtime_ < c->next_update) continue;
        // Counted from now and not from the time that was due, so late frames do not make packets
        // bunch up afterwards.
        c->next_update = realtime_ + update_interval(Player{h});
        if (packet_watch_) packet_watch_(Player{h}, true);
        // A client without a cl_lw key reads as 0 and gets no host flag.
        const int host_flags = std::atoi(Engine::info_value(c->userinfo.data(), "cl_lw")) != 0 ? 1 : 0;
        edict_t* host = engine_->edict(h);
        unsigned char* pvs = nullptr;
        unsigned char* pas = nullptr;
        dll.pfnSetupVisibility(nullptr, host, &pvs, &pas);
        Packet packet{frame_, {}};
        // Starts at 1 because entity 0 is the world. Numbers up to maxClients are players and are
        // judged by their client record; the rest are judged by the entity itself.
        for (int e = 1; e < engine_->edict_count(); ++e) {
            edict_t* entity = engine_->edict(e);
            int player = 0;
            if (e <= engine_->max_clients()) {
                const Client* other = engine_->client(e);
                if (!other->connected || !other->spawned || other->proxy) continue;
                player = 1;
            } else if (entity->free || !entity->v.modelindex || (entity->v.effects & EF_NODRAW)) {
                continue;
            }
            entity_state_t state{};
            // The game fills the state and decides by its return value; on zero the half-filled
            // state is thrown away.
            if (dll.pfnAddToFullPack(&state, e, entity, host, host_flags, player, pvs))
                packet.entities.push_back(state);
        }
        // The packet is stored whole once finished. A watcher called with true still sees the
        // previous packet, and one called with false sees the new one.
        c->packet = std::move(packet);
        if (packet_watch_) packet_watch_(Player{h}, false);
    }
}

// A glass pane is a func_breakable of the map, drawn transparent; one added to a running map is
// the game's own creation.
void Server::spawn_glass(WorldBox& box, bool loading) {
    edict_t* e = engine_->create_entity();
    e->v.classname = engine_->alloc_string("func_breakable");
    e->v.solid = SOLID_BSP;
    e->v.rendermode = kRenderTransTexture;
    e->v.renderamt = 100;
    e->v.mins = box.mins;
    e->v.maxs = box.maxs;
    // The box is already given in world coordinates, so the relative and the absolute bounds are
    // the same.
    e->v.absmin = box.mins;
    e->v.absmax = box.maxs;
    if (loading) {
        // A leading '*' names a brush model inside the map. The entity's own index makes the name
        // unique: pane 40 uses "*40".
        const std::string model = "*" + std::to_string(engine_->index_of(e));
        e->v.model = engine_->alloc_string(model.c_str());
        e->v.modelindex = engine_->precache(Engine::Precache::Model, model.c_str());
        // During map loading the spawn passes through Metamod, where the module can see it. The
        // other branch calls the game's own table directly, so the module's spawn hooks are not
        // run.
        metamod_->engine_dll()->pfnSpawn(e);
    } else {
        game_->functions().pfnSpawn(e);
    }
    // The index ties the box to its entity, which lets a trace that meets the box be attributed to
    // it.
    box.entity = engine_->index_of(e);
}

// An operator's round restart (sv_restart 1): the game restarts the round a second later.
void Server::new_round() {
    Scope scope(*this);
    engine_->queue_command("sv_restart 1");
    // Read before the first frame, which is the one that runs the queued command. The loop then
    // waits for the game to clear its restart time, for at most two seconds of map time.
    const float asked = engine_->globals().time;
    run_frame();
    while (game_->restart_round_time > 0.0f && engine_->globals().time < asked + 2.0f)
        run_frame();
}

Player Server::connect(const std::string& name, ConnectOptions options) {
    Scope scope(*this);
    int index = free_slot();
    // A full server returns an empty Player and changes nothing.
    if (!index) return Player{};
    Client& c = *engine_->client(index);
    // Wipes everything the slot's last occupant left: received messages, list updates, held keys
    // and the accepted flag.
    c = Client{};
    c.channel.receiver = index;
    c.connected = true;
    c.fake = options.bot;
    c.proxy = options.hltv;
    c.name = name;
    c.address = options.bot ? "loopback" : options.address;
    c.user_id = next_user_id_++;
    // An id given by the test wins, then the kind of client decides. An ordinary player in slot 3
    // gets STEAM_0:0:1003, so default ids differ from slot to slot.
    c.auth_id = options.auth.value_or(options.bot    ? "BOT"
                                      : options.hltv ? "HLTV"
                                                     : "STEAM_0:0:" + std::to_string(1000 + index));
    // Until authorize() the engine knows no id for him.
    if (!options.authorize && !options.bot) c.auth_id = "STEAM_ID_PENDING";
    // Set before the game's side of the connection runs, so the rights are already there when the
    // module first meets him.
    amxx_->set_admin_flags(index, access_bits(options.flags));
    Engine::info_set(c.userinfo.data(), "name", name.c_str());
    Engine::info_set(c.userinfo.data(), "model", "gsg9");
    Engine::info_set(c.userinfo.data(), "_vgui_menus", options.vgui_menus ? "1" : "0");
    if (!options.lang.empty()) Engine::info_set(c.userinfo.data(), "lang", options.lang.c_str());
    if (options.update_rate)
        Engine::info_set(c.userinfo.data(), "cl_updaterate", std::to_string(*options.update_rate).c_str());
    if (options.lw) Engine::info_set(c.userinfo.data(), "cl_lw", std::to_string(*options.lw).c_str());
    if (options.hltv) Engine::info_set(c.userinfo.data(), "*hltv", "1");
    // Kept because connect_client() and join_team() need these choices again on later maps, long
    // after this call.
    plans_[static_cast<std::size_t>(index)] = options;
    game_->view(index).vgui_menus = options.vgui_menus;
    // With no map running he stays connected and waits; start_map() does the rest for him.
    if (engine_->map_running()) connect_client(index);
    // Returned even if the game has just refused him. players() tells whether he is still
    // connected.
    return Player{index};
}

// The game's side of a connection: at the first connection and again at every new map.
void Server::connect_client(int index) {
    Client& c = *engine_->client(index);
    const ConnectOptions& plan = plans_[static_cast<std::size_t>(index)];
    edict_t* e = engine_->edict(index);
    e->free = 0;
    e->v.netname = engine_->alloc_string(c.name.c_str());
    // Assigned, not added to, so flags from the map before, such as ducking, are gone.
    e->v.flags = (c.fake ? FL_FAKECLIENT : 0) | (c.proxy ? FL_PROXY : 0);
    e->v.pContainingEntity = e;
    c.active = false;
    c.spawned = false;
    // Remembered now because the accepted flag is set further down, before the value is used.
    const bool reconnect = c.accepted;
    char reject[128] = "";
    if (!metamod_->engine_dll()->pfnClientConnect(e, c.name.c_str(), c.address.c_str(), reject)) {
        // A client accepted on an earlier map is known to the hooks and leaves through the drop
        // chain. A first-time client is known to none of them, so clearing his connected flag is
        // enough.
        if (c.accepted) {
            drop_client(index, false, "Server refused connection because:  " + std::string(reject));
        } else {
            engine_->print_console("Connection rejected: " + std::string(reject));
            c.connected = false;
        }
        return;
    }
    // ReHLDS tells its hooks once, when the connection request is accepted.
    if (!c.accepted) {
        c.accepted = true;
        rehlds_->client_connected().call(rehlds_->client(index - 1));
    }
    // A reconnecting client starts its player list afresh with the new map's server info.
    if (reconnect) c.channel.updates.push_back({0, {}});
    if (!c.fake) {
        // He himself is left out here because the call after this block sends his own information
        // to every connected human, him included.
        for (int other = 1; other <= engine_->max_clients(); ++other)
            if (other != index && engine_->client(other)->connected) rehlds_->write_full_update(other - 1, index - 1);
    }
    rehlds_->update_user_info(index - 1);
    // ReHLDS makes him active only once the game has put him in: what is sent to him meanwhile
    // is lost; from then on messages reach him.
    engine_->set_putting_in(true);
    // Every message and update sent to him from inside this call falls under the putting-in state,
    // which must be cleared again before he is marked active.
    metamod_->engine_dll()->pfnClientPutInServer(e);
    engine_->set_putting_in(false);
    c.active = true;
    c.spawned = true;
    c.fully_connected = true;
    // In the game: everyone's information to him again, his to everyone.
    if (!c.fake) {
        for (int other = 1; other <= engine_->max_clients(); ++other)
            if (engine_->client(other)->connected) rehlds_->write_full_update(other - 1, index - 1);
    }
    rehlds_->update_user_info(index - 1);
    if (plan.authorize && c.fake) authorize(Player{index}, c.auth_id);
}

// The id arrives (or changes): AMX Mod X authorises him with it.
void Server::authorize(Player player, const std::string& auth_id) {
    Scope scope(*this);
    Client* c = engine_->client(player.index);
    // Both records are needed; if either is missing nothing happens. The engine's copy of the id
    // is written first, so code called by the authorisation finds the new one there.
    if (!amxx_->player(player.index) || !c) return;
    c->auth_id = auth_id;
    amxx_->authorize(player.index, auth_id);
}

void Server::disconnect(Player player, const std::string& reason) {
    Scope scope(*this);
    drop_client(player.index, false, reason);
}

// Opens no scope of its own: the callers, start_map(), connect_client() and disconnect(), already
// run inside one.
void Server::drop_client(int index, bool crash, const std::string& reason) {
    rehlds_->drop(index, crash, reason);
}

CBasePlayer* Server::player_object(Player player) const {
    return game_->player(player.index);
}
edict_t* Server::edict(Player player) {
    return engine_->edict(player.index);
}

namespace {
// For methods that act on a player: a missing game object ends the run with a clear message. The
// queries go through player_object() instead and answer with a neutral default.
CBasePlayer* require(const Server& s, Player player) {
    CBasePlayer* object = s.player_object(player);
    if (!object) fatal("player " + std::to_string(player.index) + " is not in the game");
    return object;
}
}  // namespace

// Without a game object the answer is JOINED, so code waiting for the joining to finish does not
// wait for him.
int Server::joining_state(Player player) const {
    CBasePlayer* object = player_object(player);
    return object ? sdk::field<CBasePlayer::m_iJoiningState>(object) : JOINED;
}

int Server::open_menu(Player player) const {
    CBasePlayer* object = player_object(player);
    return object ? sdk::field<CBasePlayer::m_iMenu>(object) : Menu_OFF;
}

// What a client does: waits for the team menu while joining, answers it, picks the automatic
// appearance when the game asks for one, and is in the game after its next think.
void Server::join_team(Player player, Team team) {
    Scope scope(*this);
    require(*this, player);
    // Gives the game up to four frames to bring up the team menu. Someone who has already joined
    // is changing sides and need not wait.
    for (int frame = 0; frame < 4 && joining_state(player) != JOINED && joining_state(player) != PICKINGTEAM; ++frame)
        run_frame();
    // Indexed by the Team value; the mask keeps any value within the four entries, and entry 0
    // stands for no choice.
    static const int slots[] = {0, MENU_SLOT_TEAM_TERRORIST, MENU_SLOT_TEAM_CT, MENU_SLOT_TEAM_SPECT};
    const int slot = slots[static_cast<int>(team) & 3];
    if (slot == 0) fatal("a player cannot choose to be unassigned");
    // A text menu on his screen is answered with its key, the VGUI menu with its command.
    const std::vector<MenuShown> shown = menus(player);
    // The latest menu decides. If he was shown none, the jointeam command is used.
    const bool text_menu = !shown.empty() && shown.back().old_style;
    send_command(player.index, (text_menu ? "menuselect " : "jointeam ") + std::to_string(slot));
    if (open_menu(player) == Menu_ChooseAppearance) {
        const Client& c = *engine_->client(player.index);
        // A bot answers with the menu key even if its plan says VGUI.
        const bool vgui = plans_[static_cast<std::size_t>(player.index)].vgui_menus && !c.fake;
        send_command(player.index, vgui ? "joinclass 5" : "menuselect 5");
    }
    // The choice leaves him in GETINTOGAME, which the game acts on in his next think, so one more
    // frame is run.
    if (joining_state(player) == GETINTOGAME) run_frame();
}

void Server::spawn(Player player) {
    Scope scope(*this);
    game_->spawn(require(*this, player));
}

void Server::kill(Player player, std::optional<Player> attacker, int gib) {
    Scope scope(*this);
    CBasePlayer* victim = require(*this, player);
    if (!attacker && gib == GIB_NEVER) {
        // The client's "kill" command: the engine hands it to the game's ClientKill.
        metamod_->engine_dll()->pfnClientKill(engine_->edict(player.index));
        return;
    }
    // A null attacker still reaches this point when the caller asked for another gib mode, since
    // the kill command has no way to carry one.
    entvars_t* attacker_vars = attacker ? &engine_->edict(attacker->index)->v : nullptr;
    game_->kill(victim, attacker_vars, gib);
}

// A spectator's camera as his interface asks for it: the mode, then, when he watches someone
// else than wanted, that player by name.
void Server::spectate(Player observer, Player target, int mode) {
    Scope scope(*this);
    require(*this, observer);
    send_command(observer.index, "specmode " + std::to_string(mode));
    const Client* watched = engine_->client(target.index);
    // The interface offers the living to follow.
    if (!watched || !watched->connected || target == observer || !alive(target)) return;
    // Read after the command, because the game may have settled on another mode than the one asked
    // for. Neither of these two modes follows a player.
    if (observer_mode(observer) == OBS_NONE || observer_mode(observer) == OBS_ROAMING) return;
    if (observer_target(observer) != target.index) send_command(observer.index, "follow \"" + watched->name + "\"");
}

int Server::choose_team(Player player, int slot) {
    Scope scope(*this);
    require(*this, player);
    std::vector<BOOL>& answers = game_->view(player.index).team_choices;
    // The list keeps earlier answers too, so its length is compared: an answer added by this
    // command is returned, and 0 if the command added none.
    const std::size_t before = answers.size();
    send_command(player.index, "jointeam " + std::to_string(slot));
    return answers.size() > before ? answers.back() : 0;
}

void Server::say(Player player, const std::string& text, bool team_only) {
    // The quotes keep the text together as one argument, so words with spaces between them arrive
    // as one line.
    client_command(player, std::string(team_only ? "say_team" : "say") + " \"" + text + "\"");
}

std::vector<ChatLine> Server::chat_lines(Player player) {
    std::vector<ChatLine> lines;
    for (const ReceivedMessage& m : received(player, "SayText")) {
        ChatLine line;
        // The first argument is the sender and the rest are strings, the last of which is taken as
        // the text. Arguments 3, "#Cstrike_Chat_All", "Al", "hi" give sender 3 and text "hi".
        line.sender = m.args.empty() ? 0 : m.args[0].i;
        for (std::size_t i = 1; i < m.args.size(); ++i)
            line.strings.push_back(m.args[i].s);
        line.text = line.strings.empty() ? std::string() : line.strings.back();
        lines.push_back(std::move(line));
    }
    return lines;
}

void Server::client_command(Player player, const std::string& line) {
    Scope scope(*this);
    send_command(player.index, line);
}

// The engine runs a command the client sent: the game's pfnClientCommand through Metamod.
void Server::send_command(int index, const std::string& line) {
    Client* c = engine_->client(index);
    if (!c || !c->connected) fatal("client " + std::to_string(index) + " is not connected");
    // The game reads the command back through the engine's argument functions, so the line must be
    // set before the call.
    engine_->set_command_args(line);
    metamod_->engine_dll()->pfnClientCommand(engine_->edict(index));
}

void Server::update_user_info(Player player) {
    Scope scope(*this);
    // Goes through the function table, as a module would, so the information is read by the engine
    // first and then sent. An index out of range becomes a null client, which the function
    // ignores.
    rehlds_->funcs().SV_UpdateUserInfo(rehlds_->client(player.index - 1));
}

void Server::set_info(Player player, const std::string& key, const std::string& value) {
    Scope scope(*this);
    Client* c = engine_->client(player.index);
    if (!c || !c->connected) fatal("client " + std::to_string(player.index) + " is not connected");
    Engine::info_set(c->userinfo.data(), key.c_str(), value.c_str());
    // The engine and the game take in the changed text before it is sent out, so the updates carry
    // any correction they make.
    engine_->extract_user_info(player.index);
    rehlds_->update_user_info(player.index - 1);
}

std::vector<ListedPlayer> Server::player_list(Player viewer) {
    std::map<int, ListedPlayer> list;
    Client* c = engine_->client(viewer.index);
    if (!c) return {};
    for (const ClientUpdate& update : c->channel.updates) {
        // Index 0 is the marker connect_client() adds on a new map: everything listed so far is
        // forgotten, as the client's own list is.
        if (update.described == 0) {
            list.clear();
            continue;
        }
        const char* name = Engine::info_value(update.info.c_str(), "name");
        // An update without a name removes the line. That is how a dropped player disappears,
        // since his information is emptied before it is sent.
        if (name && name[0])
            list[update.described] = ListedPlayer{update.described, name, {}, 0};
        else
            list.erase(update.described);
    }
    // The messages are replayed over the finished list, so the last one for a player wins, and
    // those about someone no longer listed are ignored.
    for (const ReceivedMessage& m : c->received) {
        if (m.args.empty()) continue;
        auto line = list.find(m.args[0].i);
        if (line == list.end()) continue;
        if (m.name == "TeamInfo" && m.args.size() == 2) line->second.team = m.args[1].s;
        if (m.name == "ScoreAttrib" && m.args.size() == 2) line->second.attributes = m.args[1].i;
    }
    std::vector<ListedPlayer> lines;
    // The map is sorted by key, so the lines come out in order of player index.
    for (auto& [index, line] : list)
        lines.push_back(line);
    return lines;
}

std::optional<ListedPlayer> Server::listed(Player viewer, Player other) {
    for (const ListedPlayer& line : player_list(viewer))
        if (line.index == other.index) return line;
    return std::nullopt;
}

std::vector<Player> Server::players() const {
    std::vector<Player> list;
    for (int i = 1; i <= engine_->max_clients(); ++i)
        if (engine_->clients()[static_cast<std::size_t>(i) - 1].connected) list.push_back(Player{i});
    return list;
}

Team Server::team(Player player) const {
    CBasePlayer* object = player_object(player);
    return object ? game_->team(object) : Team::Unassigned;
}

bool Server::alive(Player player) const {
    CBasePlayer* object = player_object(player);
    return object && game_->alive(object);
}

int Server::observer_mode(Player player) const {
    CBasePlayer* object = player_object(player);
    // The game keeps the spectator mode in iuser1 and the index of the watched player in iuser2,
    // which observer_target() reads.
    return object ? sdk::field<CBaseEntity::pev>(object)->iuser1 : OBS_NONE;
}

int Server::observer_target(Player player) const {
    CBasePlayer* object = player_object(player);
    return object ? sdk::field<CBaseEntity::pev>(object)->iuser2 : 0;
}

bool Server::team_changed(Player player) const {
    CBasePlayer* object = player_object(player);
    return object && sdk::field<CBasePlayer::m_bTeamChanged>(object);
}

int Server::flags(Player player) {
    AmxxPlayer* record = amxx_->player(player.index);
    return record ? record->flags[0] : 0;
}

std::vector<ReceivedMessage> Server::received(Player player, const std::string& message_name) {
    std::vector<ReceivedMessage> list;
    // An empty name selects every message. The list is a copy, so it survives clear_received().
    if (Client* c = engine_->client(player.index))
        for (const auto& m : c->received)
            if (message_name.empty() || m.name == message_name) list.push_back(m);
    return list;
}

std::vector<MenuShown> Server::menus(Player player) {
    std::vector<MenuShown> list;
    for (const auto& m : received(player)) {
        // Messages with too few arguments are skipped. A long text menu sent in pieces gives one
        // entry per piece here; menu_texts() joins them.
        if (m.name == "ShowMenu" && m.args.size() >= 4)
            list.push_back({true, 0, m.args[0].i, m.args[3].s});
        else if (m.name == "VGUIMenu" && m.args.size() >= 2)
            list.push_back({false, m.args[0].i, m.args[1].i, {}});
    }
    return list;
}

std::vector<Server::MenuText> Server::menu_texts(Player player) {
    std::vector<MenuText> list;
    bool more = false;
    for (const auto& m : received(player, "ShowMenu")) {
        if (m.args.size() < 4) continue;
        // A new menu begins only if the previous piece announced no continuation. Three messages
        // with the flags 1, 1, 0 become one menu of 3 pieces with their texts joined, and its keys
        // and time are those of the last piece.
        if (!more) list.push_back({});
        MenuText& menu = list.back();
        // The keys travel as a 16-bit value that may be read as negative; the mask turns -1 into
        // 65535, all sixteen bits set.
        menu.keys = m.args[0].i & 0xffff;
        menu.time = m.args[1].i;
        ++menu.pieces;
        menu.text += m.args[3].s;
        more = m.args[2].i != 0;
    }
    return list;
}

const std::vector<int>& Server::camera_restrictions(Player player) {
    return game_->view(player.index).camera_restrictions;
}

std::vector<ClientUpdate> Server::client_updates(Player player) {
    Client* c = engine_->client(player.index);
    return c ? c->channel.updates : std::vector<ClientUpdate>{};
}

int Server::add_box(Solid kind, Vector mins, Vector maxs) {
    Scope scope(*this);
    const int number = engine_->world().add_box(kind, mins, maxs);
    // With no map running the box is just recorded, and start_map() makes the pane's entity later.
    // On a running map the entity is made at once.
    if (engine_->map_running() && kind == Solid::Glass)
        spawn_glass(engine_->world().boxes()[static_cast<std::size_t>(number)], false);
    return number;
}

TraceResult Server::trace_line(Vector start, Vector end, int flags, edict_t* skip) {
    Scope scope(*this);
    TraceResult result{};
    // The engine takes vectors as pointers to three floats, so the address of x stands for the
    // whole vector. The same form is used for origins and sizes below.
    engine_->functions().pfnTraceLine(&start.x, &end.x, flags, skip, &result);
    return result;
}

void Server::move(Player player, Vector origin) {
    Scope scope(*this);
    require(*this, player);
    engine_->functions().pfnSetOrigin(edict(player), &origin.x);
}

// SV_RunCmd: the view angles the command carries; the body turns with them, a third of the pitch.
void Server::look(Player player, Vector angles) {
    Scope scope(*this);
    require(*this, player);
    entvars_t& v = edict(player)->v;
    v.v_angle = angles;
    // Looking down by 30 degrees tilts the body by -10. The yaw is taken over whole and the roll
    // is zero.
    v.angles = Vector{-angles.x / 3, angles.y, 0};
}

// PM_Duck on the ground: the duck hull, the feet where they were, the lower eyes; the key stays held.
void Server::duck(Player player, bool ducking) {
    Scope scope(*this);
    require(*this, player);
    edict_t* e = edict(player);
    // Without this check a repeated call would shift the origin a second time and sink or lift the
    // player.
    if (((e->v.flags & FL_DUCKING) != 0) == ducking) return;
    // The distance between the two hull bottoms. With bottoms at -36 and -18 the shift is 18: an
    // origin at 100 goes down to 82, and the feet stay at 64.
    const float shift = kDuckHullMin.z - kHullMin.z;
    Vector origin = e->v.origin;
    origin.z += ducking ? -shift : shift;
    e->v.flags = ducking ? (e->v.flags | FL_DUCKING) : (e->v.flags & ~FL_DUCKING);
    e->v.view_ofs = ducking ? kDuckView : kView;
    const Vector& mins = ducking ? kDuckHullMin : kHullMin;
    const Vector& maxs = ducking ? kDuckHullMax : kHullMax;
    engine_->functions().pfnSetSize(e, &mins.x, &maxs.x);
    engine_->functions().pfnSetOrigin(e, &origin.x);
    Client& c = *engine_->client(player.index);
    c.buttons = ducking ? (c.buttons | IN_DUCK) : (c.buttons & ~IN_DUCK);
}

void Server::hold_buttons(Player player, int buttons) {
    // Replaces the whole set of held keys. It lasts until changed again, since run_frame() copies
    // it into the entity at every command.
    if (Client* c = engine_->client(player.index)) c->buttons = buttons;
}

void Server::press(Player player, int buttons, int frames) {
    Client* c = engine_->client(player.index);
    if (!c || !c->connected) fatal("client " + std::to_string(player.index) + " is not connected");
    // Keys held before stay held during and after the press, except those that were pressed as
    // well, which end up released.
    const int held = c->buttons;
    c->buttons = held | buttons;
    run_frames(frames);
    // Let go for a command, so a press right after is a press again.
    c->buttons = held & ~buttons;
    run_frames(1);
}

// FireBullets3's hit: the attacker is the inflictor, bullet damage that never gibs.
BOOL Server::shoot(Player attacker, Player victim, float damage) {
    Scope scope(*this);
    CBasePlayer* target = require(*this, victim);
    entvars_t* shooter = &edict(attacker)->v;
    return game_->take_damage(target, shooter, shooter, damage, DMG_BULLET | DMG_NEVERGIB);
}

// RadiusDamage of a grenade the thrower owns: the grenade is the inflictor, then it goes.
BOOL Server::blast(Player victim, std::optional<Player> thrower, float damage) {
    Scope scope(*this);
    CBasePlayer* target = require(*this, victim);
    // Created through the API's table, so the entity comes about the same way as one the module
    // asks for.
    edict_t* grenade = regamedll_->funcs().CREATE_NAMED_ENTITY2(engine_->alloc_string("grenade"));
    if (!grenade) fatal("the game made no grenade");
    entvars_t* owner = thrower ? &edict(*thrower)->v : nullptr;
    grenade->v.owner = thrower ? edict(*thrower) : nullptr;
    // Without a thrower the grenade counts as its own attacker, so the game does not get a null
    // one.
    const BOOL result = game_->take_damage(target, &grenade->v, owner ? owner : &grenade->v, damage, DMG_BLAST);
    // This only marks the grenade; it is freed near the end of the next frame, so the pointers
    // handed to take_damage() stay good during the call.
    grenade->v.flags |= FL_KILLME;
    return result;
}

edict_t* Server::create_entity(const std::string& class_name) {
    Scope scope(*this);
    return regamedll_->funcs().CREATE_NAMED_ENTITY2(engine_->alloc_string(class_name.c_str()));
}

const Packet& Server::packet(Player player) {
    // An index without a client gets this shared empty packet, so the returned reference is valid
    // in every case.
    static const Packet kNone{};
    const Client* c = engine_->client(player.index);
    return c ? c->packet : kNone;
}

const entity_state_t* Server::sent(Player player, int entity_index) {
    // The pointer leads into the stored packet and goes stale once the client is sent another.
    // Null means the entity was not in it.
    for (const entity_state_t& state : packet(player).entities)
        if (state.number == entity_index) return &state;
    return nullptr;
}

std::vector<Beam> Server::beams(Player player) {
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    return host::beams(received(player));
}

void Server::clear_received(Player player) {
    // Clears the messages alone. The full updates in the channel stay, so player_list() keeps its
    // names but loses teams and attributes until they are sent again.
    if (Client* c = engine_->client(player.index)) c->received.clear();
}

void Server::console(const std::string& line) {
    Scope scope(*this);
    // Runs at once, without a frame: the clocks stand still and the clients do not think. Commands
    // queued earlier are carried out along with it.
    engine_->queue_command(line);
    engine_->execute_commands();
}

cvar_t* Server::cvar(const std::string& name) const {
    return engine_->find_cvar(name.c_str());
}

}  // namespace host
