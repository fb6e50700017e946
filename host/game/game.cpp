/*
 * Plays the part of the Counter-Strike game library inside the host. Plain functions fill the DLL
 * tables that the engine calls, look up the current Game through game() and turn edicts into
 * player objects. Spawning, damage, death, thinking and the menus then run through the ReGameDLL
 * hook chains, whose innermost functions are set in the Game constructor, so hooks placed on them
 * see the host's own calls too. A world spawn must come first, because it registers the user
 * messages and creates the rules; a client then gets its object in put_in_server, joins through
 * PreThink and is played by spawn.
 */
#include "host/game/game.h"

#include <cstdlib>
#include <cstring>

#include "host/current.h"
#include "host/engine/engine.h"
#include "host/fatal.h"
#include "host/game/cs_rules.h"
#include "host/regamedll/regamedll.h"

namespace host {

// These strings go out in the TeamInfo message. A value outside the three named teams falls to the
// default, so the result is never null.
const char* team_name(Team team) {
    switch (team) {
    case Team::T:
        return "TERRORIST";
    case Team::CT:
        return "CT";
    case Team::Spectator:
        return "SPECTATOR";
    default:
        return "UNASSIGNED";
    }
}

namespace {

// The world spawn precaches this model and the player spawn sets it; the engine refuses to set a
// model that was not precached.
const char* const kPlayerModel = "models/player.mdl";

// Game objects carry a vtable pointer; the few slots a caller could reasonably use answer as the
// game's would. A player's own virtuals check the object they are called on: a caller that calls a
// virtual through a cast plain function pointer hands them garbage (on Windows they are thiscall).
int VirtualZero(void*) {
    return 0;
}
CBasePlayer* checked_player(CBaseEntity* self, const char* virtual_name);
// The lookup is made for its check alone: it ends in fatal for an object that is no player, so
// reaching the return already proves the answer.
int SDK_THISCALL PlayerIsPlayer(CBaseEntity* self) {
    checked_player(self, "IsPlayer");
    return 1;
}
// Bots are players but no network clients.
int SDK_THISCALL PlayerIsNetClient(CBaseEntity* self) {
    CBasePlayer* player = checked_player(self, "IsNetClient");
    const Client* client = engine().client(game().index_of(player));
    return client != nullptr && !client->fake ? 1 : 0;
}
// Each slot is filled before the player's two are replaced, so a call through another of the 128
// slots lands in VirtualZero and answers 0 instead of jumping through an empty pointer.
struct Vtable {
    void* slots[128];
    explicit Vtable(bool player) {
        for (auto& slot : slots)
            slot = reinterpret_cast<void*>(&VirtualZero);
        if (player) {
            slots[40] = reinterpret_cast<void*>(&PlayerIsPlayer);
            slots[41] = reinterpret_cast<void*>(&PlayerIsNetClient);
        }
    }
};
// One table serves all players for the life of the process. Its address is also the mark by which
// free_player recognises a player object, so player objects must carry exactly this table.
Vtable& player_vtable() {
    static Vtable table(true);
    return table;
}
// Shared by ordinary entities and by the CCSPlayer object attached to each player; neither gets
// the two player answers.
Vtable& entity_vtable() {
    static Vtable table(false);
    return table;
}

// The pointer is compared with the known players and never read through, so even a garbage value
// can be tested. The cast to the base type makes both sides the same pointer type before they are
// compared.
CBasePlayer* checked_player(CBaseEntity* self, const char* virtual_name) {
    for (int i = 1; i <= engine().max_clients(); ++i) {
        CBasePlayer* player = game().player(i);
        if (player != nullptr && static_cast<CBaseEntity*>(player) == self) return player;
    }
    fatal(std::string("CBasePlayer::") + virtual_name + " called on an object that is no player");
}

// ---- DLL_FUNCTIONS ----
void GameInit() {
    // The engine links the registered cvar structures themselves rather than copies. They are
    // members of Game, so that object has to stay where it is for as long as the engine uses them.
    enginefuncs_t& e = game().eng();
    e.pfnCVarRegister(&game().forcecamera);
    e.pfnCVarRegister(&game().forcechasecam);
    e.pfnCVarRegister(&game().fadetoblack);
    e.pfnCVarRegister(&game().allow_spectators);
    e.pfnCVarRegister(&game().restart);
    e.pfnCVarRegister(&game().restart_round);
}
// DispatchSpawn: the entity's Spawn; -1 when it ends up marked for removal.
int Spawn(edict_t* entity) {
    // The return value is the only answer the engine gets: -1 for a missing entity or one flagged
    // FL_KILLME, 0 for one that stays.
    if (!entity) return -1;
    const char* class_name = engine().string(entity->v.classname);
    // Every spawned entity has its object, the world (the game's CWorld) included.
    game().construct_entity(entity);
    if (std::strcmp(class_name, "worldspawn") == 0) game().world_spawn();
    if (std::strcmp(class_name, "info_target") == 0) entity->v.solid = SOLID_NOT;  // CPointEntity
    // The refusal comes after the object is built and the world has run its spawn, so a refused
    // class still goes through these steps before it is flagged for removal.
    if (game().refused_spawns.count(class_name)) entity->v.flags |= FL_KILLME;
    return (entity->v.flags & FL_KILLME) ? -1 : 0;
}
qboolean ClientConnect(edict_t*, const char*, const char*, char*) {
    return 1;
}
void ClientDisconnect(edict_t* entity) {
    // The player object stays attached to the edict. Later loops over the slots therefore still
    // find it and must test has_disconnected, as init_hud and new_round do; put_in_server clears
    // the mark for the next client.
    CBasePlayer* player = game().player(engine().index_of(entity));
    if (!player) return;
    sdk::field<CBaseEntity::has_disconnected>(player) = true;
    entity->v.solid = SOLID_NOT;
    entity->v.takedamage = 0;
    entity->v.deadflag = DEAD_DEAD;
}
void ClientPutInServer(edict_t* entity) {
    game().put_in_server(entity);
}
void ClientUserInfoChanged(edict_t* entity, char* info) {
    game().user_info_changed(entity, info);
}
void ClientCommand(edict_t* entity) {
    game().client_command(entity);
}
// The "kill" command: suicide, unless the player is an observer or dead already.
void ClientKill(edict_t* entity) {
    CBasePlayer* player = game().player(engine().index_of(entity));
    if (!player || entity->v.iuser1 != OBS_NONE || !game().alive(player)) return;
    // Health drops to zero before the killed chain starts, so hooks there see a player who is no
    // longer alive. He is passed as his own attacker.
    entity->v.health = 0;
    game().kill(player, &entity->v, GIB_NEVER);
}
void ServerActivate(edict_t*, int, int) {}
void ServerDeactivate() {}
void PlayerPreThink(edict_t* entity) {
    // A slot without an object gives null and is skipped. The rest goes through the hook chain,
    // whose original works out the pressed keys and runs the joining steps.
    if (CBasePlayer* player = game().player(engine().index_of(entity))) regamedll().player_pre_think().call(player);
}
void PlayerPostThink(edict_t* entity) {
    if (CBasePlayer* player = game().player(engine().index_of(entity))) regamedll().player_post_think().call(player);
}
void StartFrame() {
    game().think();
}
const char* GetGameDescription() {
    return "Counter-Strike";
}
// ---- What each client is sent (ReGameDLL's SetupVisibility and AddToFullPack) ----
// A spectator watching someone sees from that player's eyes, and the game keeps him at his place.
void SetupVisibility(edict_t* view_entity, edict_t* client, unsigned char** pvs, unsigned char** pas) {
    // Chooses the point from which the visible and audible sets are computed: the view entity if
    // there is one, else the client, else the watched target. Without output pointers there is
    // nothing to fill.
    if (!client || !pvs || !pas) return;
    edict_t* view = view_entity ? view_entity : client;
    if (client->v.flags & FL_PROXY) {
        *pvs = nullptr;  // the proxy sees and hears everything
        *pas = nullptr;
        return;
    }
    if (CBasePlayer* player = game().player(engine().index_of(client)); player && client->v.iuser2) {
        edict_t* target = sdk::field<CBasePlayer::m_hObserverTarget>(player);
        // An edict can be freed and used again for something else. The target counts only while it
        // is in use and its serial number equals the one stored when it was picked.
        const bool handle =
            target && !target->free && target->serialnumber == sdk::field<CBasePlayer::m_hObserverTargetSerial>(player);
        // A valid target alone is not enough: without the observer flag the client keeps his own
        // viewpoint and is not moved.
        if (handle && (sdk::field<CBasePlayer::m_afPhysicsFlags>(player) & PFLAG_OBSERVER)) {
            view = target;
            game().eng().pfnSetOrigin(client, &target->v.origin.x);
        }
    }
    // The sets are taken from the eyes, not the feet or the middle of the body, so the view offset
    // is added to the origin.
    Vector origin{view->v.origin.x + view->v.view_ofs.x, view->v.origin.y + view->v.view_ofs.y,
                  view->v.origin.z + view->v.view_ofs.z};
    // Adds the difference between the two hull bottoms for a ducking view. With bottoms at -36 and
    // -18 it is -36 - (-18) = -18, so the point moves down by 18 units.
    if (view->v.flags & FL_DUCKING) origin.z += kHullMin.z - kDuckHullMin.z;
    *pvs = game().eng().pfnSetFatPVS(&origin.x);
    *pas = game().eng().pfnSetFatPAS(&origin.x);
}

// Returns 1 when the entity is to be sent to this host and 0 when it is left out. The rejecting
// tests all come before the first write to the state, so a 0 leaves the caller's record untouched.
int AddToFullPack(entity_state_t* state, int index, edict_t* entity, edict_t* host, int host_flags, int player,
                  unsigned char* set) {
    if (!state || !entity || !host) return 0;
    entvars_t& v = entity->v;
    // The host himself passes this test and the spectator test even when hidden, since his own
    // client needs his state. The model test between them has no such exception.
    if ((v.effects & EF_NODRAW) && entity != host) return 0;
    if (!v.modelindex) return 0;
    if ((v.flags & FL_SPECTATOR) && entity != host) return 0;
    // The visibility test, unless the entity asks to skip it; one seen within the last second goes on.
    if (entity != host && !(v.effects & EF_FORCEVISIBILITY)) {
        // Each successful check renews the record, so the one second of grace counts from the last
        // time the entity was really visible. It keeps an entity on the edge of the visible set
        // from flickering.
        if (game().eng().pfnCheckVisibility(entity, set))
            game().note_seen(host, entity);
        else if (!game().seen_lately(host, entity))
            return 0;
    }
    // Bit 0 of the host flags asks for this: an entity that the host owns and that carries the
    // skip flag is left out for him, while other clients still get it.
    if ((v.flags & FL_SKIPLOCALHOST) && (host_flags & 1) && v.owner == host) return 0;
    // Two opposite flags, chosen by who is asking. The owner is refused by EF_OWNER_NO_VISIBILITY,
    // everyone else by EF_OWNER_VISIBILITY, so an entity with neither goes to both.
    if (v.owner == host ? (v.effects & EF_OWNER_NO_VISIBILITY) != 0 : (v.effects & EF_OWNER_VISIBILITY) != 0) return 0;
    // Clearing the whole record gives a defined zero to fields that are set only under a
    // condition, such as the owner and the player block below.
    std::memset(state, 0, sizeof *state);
    state->number = index;
    state->entityType = (v.flags & FL_CUSTOMENTITY) ? 2 : 1;  // ENTITY_BEAM, ENTITY_NORMAL
    // Cuts the time to whole milliseconds: 12.3456 becomes 12345 and then 12.345. The cast drops
    // the rest and does not round.
    state->animtime = static_cast<float>(static_cast<int>(1000.0f * v.animtime)) / 1000.0f;
    state->origin = v.origin;
    state->angles = v.angles;
    state->mins = v.mins;
    state->maxs = v.maxs;
    state->startpos = v.startpos;
    state->endpos = v.endpos;
    state->modelindex = v.modelindex;
    state->frame = v.frame;
    state->skin = static_cast<short>(v.skin);
    // The game's own effect bits stay on the server.
    state->effects = v.effects & ~(EF_FORCEVISIBILITY | EF_OWNER_VISIBILITY | EF_OWNER_NO_VISIBILITY | EF_NOSLERP |
                                   EF_FOLLOWKEEPRENDER);
    state->scale = v.scale;
    state->solid = static_cast<short>(v.solid);
    state->colormap = v.colormap;
    state->movetype = v.movetype;
    state->sequence = v.sequence;
    state->framerate = v.framerate;
    state->body = v.body;
    state->rendermode = v.rendermode;
    // The entity holds a float here and the network state an integer, so the fraction is cut off:
    // 127.9 is sent as 127.
    state->renderamt = static_cast<int>(v.renderamt);
    state->renderfx = v.renderfx;
    state->rendercolor = color24{static_cast<byte>(v.rendercolor.x), static_cast<byte>(v.rendercolor.y),
                                 static_cast<byte>(v.rendercolor.z)};
    // Only a client's slot number is passed on as owner. An entity owned by the world or by
    // another entity keeps the zero from the clearing above.
    if (v.owner) {
        const int owner = engine().index_of(v.owner);
        if (owner >= 1 && owner <= engine().max_clients()) state->owner = owner;
    }
    state->team = v.team;
    state->playerclass = v.playerclass;
    state->iuser4 = v.iuser4;
    if (player) {
        state->basevelocity = v.basevelocity;
        state->weaponmodel = v.weaponmodel;
        state->gaitsequence = v.gaitsequence;
        state->spectator = (v.flags & FL_SPECTATOR) ? 1 : 0;
        state->friction = v.friction;
        state->gravity = v.gravity;
        state->usehull = (v.flags & FL_DUCKING) ? 1 : 0;
        state->health = static_cast<int>(v.health);
    }
    return 1;
}
void OnFreeEntPrivateData(edict_t* entity) {
    game().free_player(entity);
}

}  // namespace

// Outside code reaches this as a virtual call. The object pointer is checked first, because the
// released mark can be read only from a genuine object; after that, rules of an earlier map are
// refused.
void HostGameRules::ChangePlayerTeam(CBasePlayer* player, const char* name, int kill, int gib) {
    abi::expect_this(this, "CGameRules::ChangePlayerTeam");
    if (released_) fatal("CGameRules::ChangePlayerTeam called on the rules of a previous map (freed)");
    game_->change_player_team(player, name, kill, gib);
}

// The object itself stays allocated, so a pointer kept from the previous map reads the 0xDD
// pattern and not plausible old values. The mark makes host_rules answer null and lets a later
// world spawn delete the object.
void HostGameRules::release() {
    std::memset(storage_, 0xDD, sizeof(storage_));
    released_ = true;
}

// Copies the cvars into the fields where code that reads the rules object expects them. A changed
// cvar shows there only after the next call.
void HostGameRules::refresh_camera_values() {
    Game& g = *game_;
    member<CHalfLifeMultiplay::m_flForceCameraValue>() = g.forcecamera.value;
    member<CHalfLifeMultiplay::m_flForceChaseCamValue>() = g.forcechasecam.value;
    member<CHalfLifeMultiplay::m_flFadeToBlackValue>() = g.fadetoblack.value;
}

// The object stands in for the game's class, so it must cover at least that many bytes; otherwise
// a field near the end would lie outside it.
static_assert(sizeof(HostGameRules) >= CHalfLifeMultiplay::kSize);

// The functions set below capture this, so a Game must not move after construction. The engine has
// to know its client and entity limits by now, as the tables are sized here.
Game::Game(Engine& engine, Rehlds& rehlds, Regamedll& regamedll, enginefuncs_t& engine_table,
           sdk::CsEntityVersion layout)
    : engine_(engine), rehlds_(rehlds), regamedll_(regamedll), engine_table_(engine_table), layout_(layout) {
    dll_.pfnGameInit = GameInit;
    dll_.pfnSpawn = Spawn;
    dll_.pfnClientConnect = ClientConnect;
    dll_.pfnClientDisconnect = ClientDisconnect;
    dll_.pfnClientPutInServer = ClientPutInServer;
    dll_.pfnClientUserInfoChanged = ClientUserInfoChanged;
    dll_.pfnClientCommand = ClientCommand;
    dll_.pfnClientKill = ClientKill;
    dll_.pfnServerActivate = ServerActivate;
    dll_.pfnServerDeactivate = ServerDeactivate;
    dll_.pfnPlayerPreThink = PlayerPreThink;
    dll_.pfnPlayerPostThink = PlayerPostThink;
    dll_.pfnStartFrame = StartFrame;
    dll_.pfnGetGameDescription = GetGameDescription;
    dll_.pfnSetupVisibility = SetupVisibility;
    dll_.pfnAddToFullPack = AddToFullPack;
    new_dll_.pfnOnFreeEntPrivateData = OnFreeEntPrivateData;
    // One extra entry, because players count from 1 and entry 0 takes the requests with a bad
    // index. The lower bound of 0 keeps a negative count from turning into a huge unsigned size.
    views_.resize(static_cast<std::size_t>(std::max(engine_.max_clients(), 0)) + 1);
    // A flat table with one row per client: 32 clients and 900 entities make 28800 records.
    // seen_slot computes positions on the same layout.
    seen_.resize(static_cast<std::size_t>(std::max(engine_.max_clients(), 0)) *
                 static_cast<std::size_t>(std::max(engine_.globals().maxEntities, 0)));
    change_player_team_ = [this](CBasePlayer* p, const char* t, BOOL k, BOOL g) {
        basic_change_player_team(p, t, k, g);
    };

    Regamedll& re = regamedll_;
    // The rules are fetched through a function and not handed over as a value, so each request
    // sees the current pointer, even after a map change has replaced it.
    re.set_game([this] { return rules_; }, &engine_table_);
    re.install_game_rules().set_original([this] { return install_game_rules_original(); });
    // Brings a player into play from any earlier state, dead or observing, so each field that
    // start_observer or the killed function changed has to be set back here.
    re.player_spawn().set_original([this](CBasePlayer* player) {
        entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
        pev->deadflag = DEAD_NO;
        pev->health = 100;
        pev->max_health = 100;
        pev->takedamage = 2;
        pev->solid = SOLID_SLIDEBOX;
        pev->flags = (pev->flags | FL_CLIENT) & ~FL_DUCKING;
        pev->iuser1 = OBS_NONE;
        pev->iuser2 = 0;
        // Ducking and observing are noted in more than one place. These bits have to go together
        // with FL_DUCKING and iuser1, or the parts of the player would contradict each other.
        sdk::field<CBasePlayer::m_afPhysicsFlags>(player) &= ~static_cast<unsigned int>(PFLAG_OBSERVER | PFLAG_DUCKING);
        auto& e = eng();
        e.pfnSetModel(edict_of(player), kPlayerModel);
        // Setting a model makes the engine take the box from the model, so the standing hull must
        // be set afterwards.
        e.pfnSetSize(edict_of(player), &kHullMin.x, &kHullMax.x);
        pev->view_ofs = kView;
        // The origin is the player's own, so he does not move; the call links him into the world
        // again with his new box and solidity.
        e.pfnSetOrigin(edict_of(player), &pev->origin.x);
        sdk::field<CBasePlayer::m_iJoiningState>(player) = 0;
        sdk::field<CBasePlayer::m_bJustConnected>(player) = false;
        send_score_attrib(player);
        // A name kept while he was not alive is his now, as his information is read again.
        std::string& kept = view(index_of(player)).name_at_spawn;
        if (!kept.empty()) {
            // The name is taken out and the entry emptied before the user information is read
            // again, so that a nested call does not find it still waiting. A moved-from string has
            // no guaranteed content, hence the explicit clear.
            const std::string name = std::move(kept);
            kept.clear();
            e.pfnSetClientKeyValue(index_of(player), e.pfnGetInfoKeyBuffer(edict_of(player)), "name", name.c_str());
            // The client table here counts from 0 while player indices count from 1. The update
            // reaches the name-change code with the player already alive, so the name is accepted
            // this time.
            rehlds_.funcs().SV_UpdateUserInfo(rehlds_.client(index_of(player) - 1));
        }
    });
    // The keys of this command against the last one's, as PreThink starts; PostThink keeps them.
    re.player_pre_think().set_original([this](CBasePlayer* player) {
        const int buttons = sdk::field<CBaseEntity::pev>(player)->button;
        // Exclusive-or leaves the keys that differ. With 0011 before and 0110 now, changed is
        // 0101; masked with the current keys it gives 0100 as pressed, and with their complement
        // 0001 as released.
        const int changed = sdk::field<CBasePlayer::m_afButtonLast>(player) ^ buttons;
        sdk::field<CBasePlayer::m_afButtonPressed>(player) = changed & buttons;
        sdk::field<CBasePlayer::m_afButtonReleased>(player) = changed & ~buttons;
        if (sdk::field<CBasePlayer::m_iJoiningState>(player) != JOINED) cs::joining_think(*this, player);
    });
    re.player_post_think().set_original([](CBasePlayer* player) {
        sdk::field<CBasePlayer::m_afButtonLast>(player) = sdk::field<CBaseEntity::pev>(player)->button;
    });
    re.player_take_damage().set_original(
        [this](CBasePlayer* player, entvars_t*, entvars_t* attacker, float& damage, int) -> BOOL {
            entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
            // Someone already dead takes no damage and the caller gets 0. Otherwise the whole
            // amount comes off: 120 damage at 100 health leaves -20 and starts the killed chain.
            if (!alive(player)) return 0;
            pev->health -= damage;
            if (pev->health <= 0) kill(player, attacker, GIB_NORMAL);
            return 1;
        });
    re.player_killed().set_original([this](CBasePlayer* player, entvars_t* attacker, int) {
        entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
        pev->deadflag = DEAD_DEAD;
        // Only positive health is cut to zero, for a kill that did not come from damage. A
        // negative value left by damage is kept.
        if (pev->health > 0) pev->health = 0;
        pev->solid = SOLID_NOT;
        pev->takedamage = 0;
        auto& e = eng();
        e.pfnMessageBegin(MSG_ALL, msg_death_msg, nullptr, nullptr);
        // Index 0 stands for no attacker. Game::kill replaces a missing attacker with the victim,
        // so the zero appears only when the chain is called with null directly.
        e.pfnWriteByte(attacker ? engine_.index_of(attacker->pContainingEntity) : 0);
        e.pfnWriteByte(index_of(player));
        e.pfnWriteByte(0);
        e.pfnWriteString("world");
        e.pfnMessageEnd();
        // Sent after the death flag is set, because the message asks alive() for its status.
        send_score_attrib(player);
        send_score_info(player);
    });
    re.get_force_camera().set_original([this](CBasePlayer* observer) { return get_force_camera_original(observer); });
    re.show_vgui_menu().set_original([this](CBasePlayer* player, int type, int keys, char* old_menu) {
        show_vgui_menu_original(player, type, keys, old_menu);
    });
    re.handle_menu_choose_team().set_original(
        [this](CBasePlayer* player, int slot) { return handle_menu_choose_team_original(player, slot); });

    cs::add_client_commands(*this);
}

Game::~Game() {
    // Takes back the rules function, which captured this object, and the engine table pointer, so
    // neither is used once the Game is gone.
    regamedll_.set_game(nullptr, nullptr);
}

// The install chain may return rules that were not created here, so the current pointer is looked
// up among the owned ones. Foreign rules and released ones both give null.
HostGameRules* Game::host_rules() const {
    for (const auto& owned : owned_rules_)
        if (owned.get() == rules_) return owned->released() ? nullptr : owned.get();
    return nullptr;
}

// Index 0 is the world and gives null, as does a slot whose edict has no object yet. The result
// can be a player who has left; callers who care test has_disconnected.
CBasePlayer* Game::player(int index) const {
    if (index < 1 || index > engine_.max_clients()) return nullptr;
    edict_t* e = engine_.edict(index);
    return e ? static_cast<CBasePlayer*>(e->pvPrivateData) : nullptr;
}

edict_t* Game::edict_of(CBasePlayer* player) const {
    return player ? sdk::field<CBaseEntity::pev>(player)->pContainingEntity : nullptr;
}

int Game::index_of(CBasePlayer* player) const {
    return engine_.index_of(edict_of(player));
}

CCSPlayer* Game::cs_player(CBasePlayer* player) const {
    return player ? reinterpret_cast<CCSPlayer*>(sdk::field<CBaseEntity::m_pEntity>(player)) : nullptr;
}

// Always returns a usable reference. A bad index shares entry 0, so what is written there belongs
// to no player and must not be relied on.
PlayerView& Game::view(int index) {
    if (index < 0 || index >= static_cast<int>(views_.size())) return views_[0];
    return views_[static_cast<std::size_t>(index)];
}

// Both conditions are needed: an observer has health 1 but a dead flag, and a player whose health
// has just run out may not carry the flag yet.
bool Game::alive(CBasePlayer* player) const {
    entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
    return pev->deadflag == DEAD_NO && pev->health > 0;
}

Team Game::team(CBasePlayer* player) const {
    return static_cast<Team>(sdk::field<CBasePlayer::m_iTeam>(player));
}

void Game::link_user_messages() {
    // Registered once, at the first world spawn, as the game does; sizes as declared (-1: variable).
    if (messages_linked_) return;
    messages_linked_ = true;
    // The last field points at the Game member that receives the registered number. A null there
    // means the message is registered for the client but its number is not kept.
    struct Declared {
        const char* name;
        int size;
        int Game::*id;
    };
    static const Declared kMessages[] = {
        {"CurWeapon", 3, nullptr},
        {"Health", 1, nullptr},
        {"Damage", 12, nullptr},
        {"Battery", 2, nullptr},
        {"SayText", -1, &Game::msg_say_text},
        {"TextMsg", -1, &Game::msg_text_msg},
        {"ResetHUD", 1, nullptr},
        {"InitHUD", 0, nullptr},
        {"DeathMsg", -1, &Game::msg_death_msg},
        {"ScoreAttrib", 2, &Game::msg_score_attrib},
        {"ScoreInfo", 9, &Game::msg_score_info},
        {"TeamInfo", -1, &Game::msg_team_info},
        {"HudText", -1, nullptr},
        {"ShowMenu", -1, &Game::msg_show_menu},
        {"ScreenFade", 10, nullptr},
        {"StatusValue", 3, nullptr},
        {"StatusText", -1, nullptr},
        {"Spectator", 2, nullptr},
        {"VGUIMenu", -1, &Game::msg_vgui_menu},
        {"HLTV", 2, nullptr},
        {"ForceCam", 3, &Game::msg_force_cam},
    };
    auto& e = eng();
    for (const Declared& message : kMessages) {
        // The team message is registered under a changeable name, so that name must be set before
        // the first world spawn; later changes have no effect.
        const char* name = message.id == &Game::msg_team_info ? team_info_name.c_str() : message.name;
        const int id = e.pfnRegUserMsg(name, message.size);
        if (message.id) this->*message.id = id;
    }
}

void Game::construct_entity(edict_t* entity) {
    // An entity that already has an object keeps it, so a second spawn of the same edict does not
    // allocate again.
    if (!entity || entity->pvPrivateData) return;
    void* object = eng().pfnPvAllocEntPrivateData(entity, static_cast<int32>(CBaseEntity::kSize));
    *reinterpret_cast<void**>(object) = entity_vtable().slots;
    sdk::field<CBaseEntity::pev>(static_cast<CBaseEntity*>(object)) = &entity->v;
}

void Game::world_spawn() {
    link_user_messages();
    eng().pfnPrecacheModel(kPlayerModel);  // ClientPrecache
    // The world deletes the previous map's rules but keeps pointing at them until
    // InstallGameRules returns, so GetGameRules answers with freed rules meanwhile.
    // Rules released a map earlier are freed for real now (the sanitizer build sees any late reader).
    std::erase_if(owned_rules_, [](const auto& owned) { return owned->released(); });
    // The release comes after the deletion above, so the rules released now outlive this map.
    // Rules made for map one are filled over when map two starts and deleted when map three
    // starts.
    if (HostGameRules* old = host_rules()) old->release();
    rules_ = regamedll_.install_game_rules().call();
}

CGameRules* Game::install_game_rules_original() {
    // Counter-Strike runs game.cfg at once, before it creates the rules.
    engine_.queue_command("exec game.cfg\n");
    // The commands have to run now and not at the next frame, so that the camera cvars already
    // hold the values from game.cfg when the new rules copy them.
    engine_.execute_commands();
    auto rules = std::make_unique<HostGameRules>(*this);
    rules->refresh_camera_values();
    // The plain pointer is taken before ownership moves into the list, since the smart pointer is
    // empty afterwards.
    HostGameRules* created = rules.get();
    owned_rules_.push_back(std::move(rules));
    return created;
}

void Game::think() {
    cs::think(*this);
}

void Game::put_in_server(edict_t* entity) {
    int index = engine_.index_of(entity);
    auto* player = static_cast<CBasePlayer*>(entity->pvPrivateData);
    // A slot that still has its object from an earlier client reuses it, and the attached
    // CCSPlayer with it. The resets below therefore run in both cases.
    if (!player) {
        player =
            static_cast<CBasePlayer*>(eng().pfnPvAllocEntPrivateData(entity, static_cast<int32>(CBasePlayer::kSize)));
        *reinterpret_cast<void**>(player) = player_vtable().slots;
        // This block comes from calloc, so it starts zeroed and must be given back with free, as
        // free_player does. The two objects then point at each other.
        auto* cs = static_cast<std::byte*>(std::calloc(1, CCSPlayer::kSize003));
        *reinterpret_cast<void**>(cs) = entity_vtable().slots;
        sdk::field<CCSEntity::m_pContainingEntity>(reinterpret_cast<CCSEntity*>(cs)) = player;
        sdk::field<CBaseEntity::m_pEntity>(player) = reinterpret_cast<CCSEntity*>(cs);
    }
    sdk::field<CBaseEntity::pev>(player) = &entity->v;
    sdk::field<CBaseEntity::has_disconnected>(player) = false;
    // edict_of goes from the player through pev to this pointer, so it must be set before init_hud
    // sends anything.
    entity->v.pContainingEntity = entity;
    entity->v.classname = engine_.alloc_string("player");
    entity->v.flags |= FL_CLIENT;
    // A newcomer counts as dead until a spawn. The joining state set below makes PreThink call the
    // joining code for him on each command.
    entity->v.deadflag = DEAD_DEAD;
    entity->v.health = 0;
    entity->v.iuser1 = OBS_NONE;
    sdk::field<CBasePlayer::m_iTeam>(player) = static_cast<int>(Team::Unassigned);
    sdk::field<CBasePlayer::m_bJustConnected>(player) = true;
    sdk::field<CBasePlayer::m_iJoiningState>(player) = SHOWLTEXT;
    sdk::field<CBasePlayer::m_bTeamChanged>(player) = false;
    sdk::field<CBasePlayer::m_iMenu>(player) = 0;
    // The new client starts with a fresh record; only the vgui_menus value is carried over from
    // the old one.
    view(index) = PlayerView{view(index).vgui_menus, {}, 0, {}, {}};
    init_hud(player);
}

// Works in two directions: the newcomer's lines go to everybody, then the lines of those already
// here go to him alone, since he missed the earlier broadcasts.
void Game::init_hud(CBasePlayer* player) {
    send_score_info(player);
    send_team_info(player);
    edict_t* newcomer = edict_of(player);
    for (int i = 1; i <= engine_.max_clients(); ++i) {
        CBasePlayer* other = this->player(i);
        if (!other || other == player || sdk::field<CBaseEntity::has_disconnected>(other)) continue;
        if (!engine_.client(i)->connected) continue;
        send_score_info(other, newcomer);
        send_team_info(other, newcomer);
        send_score_attrib(other, newcomer);
    }
}

// A new name is taken and announced.
void Game::user_info_changed(edict_t* entity, char* info) {
    CBasePlayer* p = player(engine_.index_of(entity));
    if (!p || !info) return;
    const std::string name = Engine::info_value(info, "name");
    const std::string old_name = engine_.string(entity->v.netname);
    // An empty name is ignored. An unchanged one ends here as well, so other changes to the user
    // information cause no announcement.
    if (name.empty() || old_name == name) return;
    auto& e = eng();
    // Not alive: the name waits for his next spawn, and only he is told.
    if (entvars_t* pev = sdk::field<CBaseEntity::pev>(p); pev->deadflag != DEAD_NO) {
        view(index_of(p)).name_at_spawn = name;
        // Puts the old name back into the information, so that what the server passes on matches
        // the name still in use while the new one waits.
        e.pfnSetClientKeyValue(index_of(p), info, "name", old_name.c_str());
        text_message(p, "#Name_change_at_respawn", HUD_PRINTTALK);
        return;
    }
    e.pfnMessageBegin(MSG_ALL, msg_say_text, nullptr, nullptr);
    e.pfnWriteByte(index_of(p));
    e.pfnWriteString("#Cstrike_Name_Change");
    e.pfnWriteString(old_name.c_str());
    e.pfnWriteString(name.c_str());
    e.pfnMessageEnd();
    entity->v.netname = engine_.alloc_string(name.c_str());
}

// Answers from a fixed list by exact, case-sensitive comparison; a null name is simply not known.
bool Game::has_class(const char* class_name) const {
    static const std::set<std::string> kClasses = {"info_target",
                                                   "info_player_start",
                                                   "info_player_deathmatch",
                                                   "func_buyzone",
                                                   "func_breakable",
                                                   "func_wall",
                                                   "env_sprite",
                                                   "grenade"};
    return class_name && kClasses.count(class_name) != 0;
}

void Game::free_player(edict_t* entity) {
    auto* object = static_cast<CBaseEntity*>(entity->pvPrivateData);
    // Entities of every kind can arrive here, so the table pointer at the start of the object
    // decides whether it is a player. Only the attached block is freed, since the player object
    // was allocated by the engine; clearing the pointer prevents a second free.
    if (!object || *reinterpret_cast<void**>(object) != player_vtable().slots) return;
    std::free(sdk::field<CBaseEntity::m_pEntity>(object));
    sdk::field<CBaseEntity::m_pEntity>(object) = nullptr;
}

void Game::spawn(CBasePlayer* player) {
    regamedll_.player_spawn().call(player);
}

void Game::kill(CBasePlayer* player, entvars_t* attacker, int gib) {
    // A death without an attacker is charged to the victim, so hooks and the death message have
    // someone to name.
    if (!attacker) attacker = sdk::field<CBaseEntity::pev>(player);
    regamedll_.player_killed().call(player, attacker, gib);
}

BOOL Game::take_damage(CBasePlayer* player, entvars_t* inflictor, entvars_t* attacker, float damage, int bits) {
    return regamedll_.player_take_damage().call(player, inflictor, attacker, damage, bits);
}

// With a receiver only that client is told; without one the message goes to everybody. The two
// score messages follow the same rule.
void Game::send_team_info(CBasePlayer* player, edict_t* receiver) {
    auto& e = eng();
    e.pfnMessageBegin(receiver ? MSG_ONE : MSG_ALL, msg_team_info, nullptr, receiver);
    e.pfnWriteByte(index_of(player));
    e.pfnWriteString(team_name(team(player)));
    e.pfnMessageEnd();
}

void Game::send_score_info(CBasePlayer* player, edict_t* receiver) {
    auto& e = eng();
    entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
    e.pfnMessageBegin(receiver ? MSG_ONE : MSG_ALL, msg_score_info, nullptr, receiver);
    e.pfnWriteByte(index_of(player));
    // The message was declared with 9 bytes, which one byte and four shorts fill exactly (1 + 4 *
    // 2). The two zeros must therefore stay, and the frags lose their fraction.
    e.pfnWriteShort(static_cast<int>(pev->frags));
    e.pfnWriteShort(0);
    e.pfnWriteShort(0);
    e.pfnWriteShort(static_cast<int>(team(player)));
    e.pfnMessageEnd();
}

void Game::send_score_attrib(CBasePlayer* player, edict_t* receiver) {
    auto& e = eng();
    e.pfnMessageBegin(receiver ? MSG_ONE : MSG_ALL, msg_score_attrib, nullptr, receiver);
    e.pfnWriteByte(index_of(player));
    // 0 means alive and 1 dead, so call this after changing the death flag or the health.
    e.pfnWriteByte(alive(player) ? 0 : 1);
    e.pfnMessageEnd();
}

void Game::set_team(CBasePlayer* player, Team new_team) {
    // Stored before the messages go out, because both read the team back from the player.
    sdk::field<CBasePlayer::m_iTeam>(player) = static_cast<int>(new_team);
    send_team_info(player);
    send_score_info(player);
}

void Game::start_observer(CBasePlayer* player) {
    entvars_t* pev = sdk::field<CBaseEntity::pev>(player);
    // This flag keeps alive() false although health is set to 1. With no target in iuser2 and a
    // roaming mode, SetupVisibility uses the player's own position.
    pev->deadflag = DEAD_RESPAWNABLE;
    pev->health = 1;
    pev->solid = SOLID_NOT;
    pev->takedamage = 0;
    pev->iuser1 = OBS_ROAMING;
    pev->iuser2 = 0;
    sdk::field<CBasePlayer::m_afPhysicsFlags>(player) |= PFLAG_OBSERVER;
}

void Game::new_round() {
    for (int i = 1; i <= engine_.max_clients(); ++i) {
        CBasePlayer* p = player(i);
        if (!p || sdk::field<CBaseEntity::has_disconnected>(p)) continue;
        // Cleared for everyone who is connected, spectators included; only members of the two
        // playing teams are spawned.
        sdk::field<CBasePlayer::m_bTeamChanged>(p) = false;
        if (team(p) == Team::T || team(p) == Team::CT) spawn(p);
    }
    // Every scoreboard line is sent again with the new round.
    for (int i = 1; i <= engine_.max_clients(); ++i) {
        CBasePlayer* p = player(i);
        if (!p || sdk::field<CBaseEntity::has_disconnected>(p)) continue;
        send_team_info(p);
        send_score_info(p);
    }
}

void Game::client_command(edict_t* entity) {
    CBasePlayer* p = player(engine_.index_of(entity));
    if (!p) return;
    std::vector<std::string> argv;
    // The arguments are copied first, because a handler may run further commands and the engine's
    // argument buffer would change under it.
    for (int i = 0; i < engine_.argc(); ++i)
        argv.emplace_back(engine_.argv(i));
    if (argv.empty()) return;
    // The first word must match a registered command exactly; an unknown one is dropped without an
    // answer.
    auto handler = client_commands_.find(argv[0]);
    if (handler != client_commands_.end()) handler->second(p, argv);
}

int Game::get_force_camera_original(CBasePlayer* observer) {
    return cs::get_force_camera(*this, observer);
}

void Game::show_menu(CBasePlayer* player, int keys, int time, int more, const char* text) {
    auto& e = eng();
    e.pfnMessageBegin(MSG_ONE, msg_show_menu, nullptr, edict_of(player));
    // The keys are a bit mask of the choices the client may press. The time is sent as a signed
    // byte, so a value such as -1 can be passed.
    e.pfnWriteShort(keys);
    e.pfnWriteChar(time);
    e.pfnWriteByte(more);
    e.pfnWriteString(text);
    e.pfnMessageEnd();
}

void Game::show_vgui_menu_original(CBasePlayer* player, int type, int keys, char* old_menu) {
    cs::show_vgui_menu(*this, player, type, keys, old_menu);
}

void Game::text_message(CBasePlayer* player, const char* text, int destination) {
    auto& e = eng();
    e.pfnMessageBegin(MSG_ONE, msg_text_msg, nullptr, edict_of(player));
    e.pfnWriteByte(destination);
    e.pfnWriteString(text);
    e.pfnMessageEnd();
}

BOOL Game::handle_menu_choose_team_original(CBasePlayer* player, int slot) {
    return cs::handle_menu_choose_team(*this, player, slot);
}

// The plain team change, without any replacement in front; the constructor stores it as the
// starting value of change_player_team_.
void Game::basic_change_player_team(CBasePlayer* player, const char* name, BOOL kill_player, BOOL gib) {
    cs::change_player_team(*this, player, name, kill_player, gib);
}

// The DLL functions are plain functions without an object, so this is how they reach the Game; one
// must be current while the engine calls them.
Game& game() {
    return Current<Game>::get();
}

}  // namespace host

namespace host {

namespace {
// The record of an entity for a client, or -1 when either is out of range.
long seen_slot(Engine& engine, const edict_t* host, const edict_t* entity) {
    const int client = engine.index_of(host), index = engine.index_of(entity);
    const int entities = engine.globals().maxEntities;
    if (client < 1 || client > engine.max_clients() || index < 0 || index >= entities) return -1;
    // Clients count from 1 and rows from 0. With 900 entities, client 2 and entity 5 give (2 - 1)
    // * 900 + 5 = 905.
    return static_cast<long>(client - 1) * entities + index;
}
}  // namespace

void Game::note_seen(const edict_t* host, const edict_t* entity) {
    const long slot = seen_slot(engine_, host, entity);
    if (slot < 0) return;
    // The serial number is stored beside the time so that a new entity in the same edict does not
    // inherit the old one's record.
    seen_[static_cast<std::size_t>(slot)] = {entity->serialnumber, engine_.globals().time};
}

bool Game::seen_lately(const edict_t* host, const edict_t* entity) const {
    const long slot = seen_slot(engine_, host, entity);
    if (slot < 0) return false;
    const Seen& seen = seen_[static_cast<std::size_t>(slot)];
    const float now = engine_.globals().time;
    // Seen at 10.0, an entity still goes out at 11.0 but not at 11.1. A time later than now, as
    // after the clock starts again, does not count, and an entity with serial 0 gets no grace at
    // all.
    return seen.serial == entity->serialnumber && seen.serial != 0 && now >= seen.time && now - seen.time <= 1.0f;
}

}  // namespace host
