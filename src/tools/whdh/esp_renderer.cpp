#include "tools/whdh/esp_renderer.h"

#include "bindings/server_apis.h"
#include "bindings/server_state.h"
#include "hooks/full_pack_gate.h"
#include "hooks/metamod_hooks.h"
#include "hooks/server_hooks.h"
#include "tools/whdh/esp_geometry.h"

namespace esp {

namespace {

// Carried in a marker's impulse: no entity of the game uses it ("WHDH").
constexpr int kMarkerTag = 0x57484448;
// pfnTraceLine's flag that lets the line pass glass; players still stop it.
constexpr int kIgnoreGlass = 0x100;

using AddToFullPackChain = DllAddToFullPackPoint::ChainType;
using PlayerChain = ReGameDllCBasePlayer_PreThinkPoint::ChainType;  // PreThink and Spawn alike
using KilledChain = ReGameDllCBasePlayer_KilledPoint::ChainType;
using DropClientChain = ReHldsSV_DropClientPoint::ChainType;
using ClientConnectedChain = ReHldsClientConnectedPoint::ChainType;
using VisibilityChain = DllSetupVisibilityPoint::ChainType;

EspRenderer* Of(void* user_data) {
    return static_cast<EspRenderer*>(user_data);
}

bool InPlayingTeam(int team) {
    return team == TERRORIST || team == CT;
}

// Player n is n edicts past the base; the engine's lookup serves while the base is not set. The
// result may be null or an unused slot, so callers test it with IsValidEdict.
edict_t* PlayerEdict(int index) {
    if (PlayerAccess.edict_base != nullptr) {
        return PlayerAccess.edict_base + index;
    }
    return EngineFunctions.pfnPEntityOfEntIndex != nullptr ? EngineFunctions.pfnPEntityOfEntIndex(index) : nullptr;
}

// The key alone is enough, because FL_DUCKING is set only once the crouch is complete; a player
// still on his way down counts as ducking too.
bool IsDucking(edict_t* entity) {
    if ((entity->v.button & IN_DUCK) != 0 || (entity->v.flags & FL_DUCKING) != 0) {
        return true;
    }
    CBasePlayer* player = PlayerOf(entity);
    return player != nullptr && (sdk::field<CBasePlayer::m_afPhysicsFlags>(player) & PFLAG_DUCKING) != 0;
}

// The player an admin watches, when the game's handle to him still holds.
edict_t* WatchedPlayer(CBasePlayer* admin) {
    edict_t* target = sdk::field<CBasePlayer::m_hObserverTarget>(admin);
    // An edict is reused after its entity is freed and its serial number then changes, so a
    // differing serial means the handle points to somebody gone.
    if (!IsValidEdict(target) || target->serialnumber != sdk::field<CBasePlayer::m_hObserverTargetSerial>(admin)) {
        return nullptr;
    }
    CBasePlayer* watched = PlayerOf(target);
    if (watched == admin || !IsAlive(target)) {
        return nullptr;
    }
    edict_t* own = EdictOf(watched);
    return IsValidEdict(own) ? own : nullptr;
}

// Compares a player's team with that of the viewpoint. TURN_OFF would come out true here as well,
// so both callers rule it out with ShowsPlayers first.
bool ModeShows(int32_t mode, int team, int viewing_team) {
    switch (mode) {
    case OPPONENTS:
        return team != viewing_team;
    case TEAMMATES:
        return team == viewing_team;
    default:
        return true;
    }
}

void TraceLine(const Vector& from, const Vector& to, edict_t* skip, TraceResult* result) {
    *result = {};
    // Preset to an unobstructed trace: without the engine's function every target counts as in
    // sight, and place then sends no marker.
    result->flFraction = 1.0f;
    result->vecEndPos = to;
    if (EngineFunctions.pfnTraceLine != nullptr) {
        EngineFunctions.pfnTraceLine(&from.x, &to.x, kIgnoreGlass, skip, result);
    }
}

// Opens a message that EndBeam must close, with the end points written in between; the engine
// allows one open message at a time. It goes unreliably, since a lost beam is replaced at the next
// update.
void BeginBeam(edict_t* admin, int type) {
    EngineFunctions.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, admin);
    EngineFunctions.pfnWriteByte(type);
}

void WritePoint(const Vector& point) {
    EngineFunctions.pfnWriteCoord(point.x);
    EngineFunctions.pfnWriteCoord(point.y);
    EngineFunctions.pfnWriteCoord(point.z);
}

// The client reads these fields by position, so their order is fixed. Both beam types used here
// share this tail, which is why only the end points differ between draw_box and draw_line.
void EndBeam(int sprite, int life, int width, ColorBytes color, int brightness) {
    EngineFunctions.pfnWriteShort(sprite);
    EngineFunctions.pfnWriteByte(0);  // start frame
    EngineFunctions.pfnWriteByte(0);  // frame rate
    EngineFunctions.pfnWriteByte(life);
    EngineFunctions.pfnWriteByte(width);
    EngineFunctions.pfnWriteByte(0);  // noise
    EngineFunctions.pfnWriteByte(color.red);
    EngineFunctions.pfnWriteByte(color.green);
    EngineFunctions.pfnWriteByte(color.blue);
    EngineFunctions.pfnWriteByte(brightness);
    EngineFunctions.pfnWriteByte(0);  // scroll speed
    EngineFunctions.pfnMessageEnd();
}

HitTest HitOf(float last_hit, ColorSlot hit_color) {
    return {ServerGlobals->time, last_hit, IsSet(Color(hit_color))};
}

void OnReadinessChanged(void* user_data) {
    Of(user_data)->readiness_changed();
}

void OnPreThink(void* user_data, PlayerChain* chain, CBasePlayer* player) {
    call_next(chain, player);
    Of(user_data)->think(player);
}

void OnSpawn(void* user_data, PlayerChain* chain, CBasePlayer* player) {
    call_next(chain, player);
    Of(user_data)->create_marker(player);
    Of(user_data)->check_think();
}

void OnKilled(void* user_data, KilledChain* chain, CBasePlayer* player, entvars_t* attacker, int gib) {
    call_next(chain, player, attacker, gib);
    Of(user_data)->remove_marker(IndexOfEdict(EdictOf(player)));
    Of(user_data)->may_need_think();
}

void OnDropClient(void* user_data, DropClientChain* chain, IGameClient* client, bool crash, const char* reason) {
    call_next(chain, client, crash, reason);
    const int index = IndexOfClient(client);
    if (index != 0) {
        Of(user_data)->player_left(index);
    }
    Of(user_data)->check_think();
}

// A client arriving is not alive until he spawns, and is put in the game before anything here
// hears of him again.
void OnClientConnected(void* user_data, ClientConnectedChain* chain, IGameClient* client) {
    call_next(chain, client);
    Of(user_data)->may_need_think();
}

void OnSetupVisibility(void* user_data, VisibilityChain* chain, edict_t* view_entity, edict_t* host,
                       unsigned char** visible, unsigned char** audible) {
    Of(user_data)->packet_begins(host);
    call_next(chain, view_entity, host, visible, audible);
}

bool IsMarker(const edict_t* entity, int player) {
    return player == 0 && IsValidEdict(entity) && entity->v.impulse == kMarkerTag;
}

// The handler's answer while it is the only one, before any chain: what is no marker passes on,
// a marker offered to a living host (most hosts, who never see one) is refused.
OfferAnswer AnswerOffer(const edict_t* entity, const edict_t* host, int player) {
    if (!IsMarker(entity, player) || !IsAlive(host)) {
        return OfferAnswer::PassOn;
    }
    RaiseMetaResult(MRES_SUPERCEDE);  // a marker: the game does not make its own entry
    return OfferAnswer::Answered;
}

// Reached only while another handler shares the entry: a marker offered to a dead admin was
// placed for his packet as it began (or hidden), and the game makes its entry as for any entity.
int OnAddToFullPack(void*, AddToFullPackChain* chain, entity_state_t* state, int number, edict_t* entity, edict_t* host,
                    int host_flags, int player, unsigned char* visibility) {
    const int result = call_next(chain, state, number, entity, host, host_flags, player, visibility);
    if (!IsMarker(entity, player) || !IsAlive(host)) {
        return result;
    }
    RaiseMetaResult(MRES_SUPERCEDE);
    return 0;
}

}  // namespace

EspRenderer::EspRenderer(EspState& state, EspResources& resources, EspMenu& menu)
    : state_(state), resources_(resources), menu_(menu) {
    // Only markers concern the handler: every other entity is let through before the chain.
    hooks_.add(hook_dll_AddToFullPack_of(state_.marker_numbers, &OnAddToFullPack, this, MetaPhase::Pre,
                                         HC_PRIORITY_DEFAULT, HookState::Disabled, &AnswerOffer));
    hooks_.add(hook_regamedll_CBasePlayer_Spawn(&OnSpawn, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
    hooks_.add(hook_regamedll_CBasePlayer_Killed(&OnKilled, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
    hooks_.add(hook_rehlds_SV_DropClient(&OnDropClient, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
    hooks_.add(
        hook_dll_SetupVisibility(&OnSetupVisibility, this, MetaPhase::Pre, HC_PRIORITY_DEFAULT, HookState::Disabled));
    hooks_.add(hook_rehlds_ClientConnected(&OnClientConnected, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
    think_hooks_.add(hook_regamedll_CBasePlayer_PreThink(&OnPreThink, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
    resources_.add_listener(&OnReadinessChanged, this);
}

// The marker entities belong to the engine and would outlive this object, so they are flagged for
// removal here.
EspRenderer::~EspRenderer() {
    for (int index = 1; index <= MaxClients(); ++index) {
        remove_marker(index);
    }
}

// The drawing first, then the menu's reload key, as when each had its own handler.
void EspRenderer::think(CBasePlayer* player) {
    edict_t* entity = EdictOf(player);
    if (entity != nullptr && !IsAlive(entity) && sdk::field<CBasePlayer::m_iTeam>(player) != UNASSIGNED) {
        const int index = IndexOfEdict(entity);
        if (HasEspAccess(index)) {
            admin_update(player, index);
        }
    }
    menu_.think(player);
}

void EspRenderer::readiness_changed() {
    const bool ready = resources_.ready();
    hooks_.set_enabled(ready);
    // Players put in the game on this map are not alive until they spawn. The think's handle is
    // set to match whatever was last said.
    think_on_ = !ready;
    set_think(ready);
    menu_.think_in_own_hook(!ready);
    state_.clear();
    // Until a packet says otherwise, nobody sees markers.
    markers_shown_ = false;
    set_full_pack_idle(true);
}

// Each marker is placed for the packet's host before the game packs anything (nothing moves while
// a packet is built), so the game makes the entries of those he sees from the markers themselves
// and the pfnAddToFullPack entry stays empty: what is not placed stays hidden (EF_NODRAW).
void EspRenderer::packet_begins(edict_t* host) {
    ++packet_;
    const Viewer& viewer = viewer_of(host);
    if (viewer.sees) {
        place_markers(host, viewer);
    } else if (markers_shown_) {
        hide_markers();
    }
}

void EspRenderer::set_think(bool on) {
    if (on == think_on_) {
        return;
    }
    think_on_ = on;
    think_hooks_.set_enabled(on);
}

void EspRenderer::check_think() {
    set_think(needs_think());
}

// Someone in the game who is not alive. Anyone's flags may change unseen, so his access is no
// reason to leave him out; a bot's or a proxy's are fixed by the access variable alone.
bool EspRenderer::needs_think() const {
    const int last = MaxClients();
    for (int index = 1; index <= last; ++index) {
        edict_t* entity = PlayerEdict(index);
        if (!IsValidEdict(entity) || IsAlive(entity)) {
            continue;
        }
        CBasePlayer* player = PlayerOf(entity);
        if (player == nullptr || sdk::field<CBaseEntity::has_disconnected>(player)) {
            continue;
        }
        if ((entity->v.flags & (FL_FAKECLIENT | FL_PROXY)) == 0 || HasEspAccess(index)) {
            return true;
        }
    }
    return false;
}

void EspRenderer::hide_markers() {
    markers_shown_ = false;
    const int last = MaxClients();
    for (int index = 1; index <= last; ++index) {
        edict_t* marker = state_.marker[index];
        if (IsValidEdict(marker)) {
            marker->v.effects |= EF_NODRAW;
        }
    }
}

void EspRenderer::place_markers(const edict_t* host, const Viewer& viewer) {
    markers_shown_ = true;
    // Read once for all markers: each engine call could change the table as far as the compiler knows.
    const EngineCalls engine{EngineFunctions.pfnVecToAngles, EngineFunctions.pfnAngleVectors,
                             EngineFunctions.pfnTraceLine};
    const int last = MaxClients();
    for (int index = 1; index <= last; ++index) {
        edict_t* marker = state_.marker[index];
        if (!IsValidEdict(marker)) {
            continue;
        }
        if (place(marker, host, viewer, engine)) {
            marker->v.effects &= ~EF_NODRAW;
        } else {
            marker->v.effects |= EF_NODRAW;
        }
    }
}

void EspRenderer::admin_update(CBasePlayer* admin, int a) {
    if (a < 1 || a > MaxClients()) {
        return;
    }
    const float now = ServerGlobals->time;
    if (now - state_.last_draw[a] < BeamUpdateRate()) {
        return;
    }
    state_.last_draw[a] = now;
    edict_t* admin_entity = EdictOf(admin);
    if (admin_entity->v.iuser1 != OBS_IN_EYE) {
        return;
    }
    if (sdk::field<CBasePlayer::m_iTeam>(admin) != SPECTATOR && SpectatorsOnly()) {
        return;
    }
    const EspSettings& settings = menu_.settings(a);
    if (!ShowsPlayers(settings.mode) || (settings.boxes == 0 && settings.lines == 0)) {
        return;
    }
    const int w = admin_entity->v.iuser2;
    if (w < 1 || w > MaxClients()) {
        return;
    }
    edict_t* watched = WatchedPlayer(admin);
    if (watched == nullptr) {
        return;
    }
    const int watched_team = TeamOf(watched);
    for (int i = 1; i <= MaxClients(); ++i) {
        if (i == a || i == w) {
            continue;
        }
        edict_t* entity = PlayerEdict(i);
        if (!IsValidEdict(entity) || !IsAlive(entity)) {
            continue;
        }
        const int team = TeamOf(entity);
        if (!InPlayingTeam(team) || !ModeShows(settings.mode, team, watched_team)) {
            continue;
        }
        Target target{watched, w, entity, team, Length(watched->v.origin - entity->v.origin), state_.last_hit[w][i]};
        if (settings.boxes != 0 && draw_box(admin_entity, target)) {
            state_.last_sent[a] = now;
        }
        if (settings.lines != 0) {
            draw_line(admin_entity, target);
            state_.last_sent[a] = now;
        }
    }
}

bool EspRenderer::draw_box(edict_t* admin, const Target& target) {
    const Vector& from = target.watched->v.origin;
    const Vector& to = target.entity->v.origin;
    TraceResult trace;
    TraceLine(from, to, target.watched, &trace);
    Vector top;
    if (!BoxTop(from, to, target.entity->v.view_ofs, trace.vecEndPos, IsDucking(target.entity), &top)) {
        return false;
    }
    const float fraction = trace.flFraction;
    const float view_length = Length(trace.vecEndPos - from);
    const int hit_index = trace.pHit != nullptr ? IndexOfEdict(trace.pHit) : 0;
    const bool blocked_by_world = hit_index < 1 || hit_index > MaxClients();
    ColorBytes color;
    switch (ChooseBoxColor(HitOf(target.last_hit, ColorSlot::BoxHit), blocked_by_world, view_length, target.distance)) {
    case BoxColor::Hit:
        color = Color(ColorSlot::BoxHit);
        break;
    case BoxColor::Blocked:
        color = Color(ColorSlot::BoxBlocked);
        break;
    case BoxColor::Team:
    default:
        color = Color(target.team == CT ? ColorSlot::BoxCt : ColorSlot::BoxT);
        break;
    }
    BeginBeam(admin, TE_BEAMPOINTS);
    WritePoint(top);
    WritePoint({top.x, top.y, top.z - BoxHeight(fraction)});
    EndBeam(resources_.beam_model, BeamLife(BeamUpdateRate()), BoxWidth(fraction), color,
            BoxBrightness(target.distance));
    return true;
}

void EspRenderer::draw_line(edict_t* admin, const Target& target) {
    const ColorBytes color = ChooseLineColor(HitOf(target.last_hit, ColorSlot::LineHit)) == LineColor::Hit
                                 ? Color(ColorSlot::LineHit)
                                 : Color(target.team == CT ? ColorSlot::LineCt : ColorSlot::LineT);
    BeginBeam(admin, TE_BEAMENTPOINT);
    EngineFunctions.pfnWriteShort(target.watched_index);
    WritePoint(target.entity->v.origin);
    EndBeam(resources_.beam_model, BeamLife(BeamUpdateRate()), LineWidth(target.distance), color, 255);
}

void EspRenderer::create_marker(CBasePlayer* player) {
    edict_t* owner = EdictOf(player);
    if (owner == nullptr || sdk::field<CBasePlayer::m_bJustConnected>(player) ||
        !InPlayingTeam(sdk::field<CBasePlayer::m_iTeam>(player)) || !IsAlive(owner)) {
        return;
    }
    const int index = IndexOfEdict(owner);
    if (index < 1 || index > MaxClients()) {
        return;
    }
    remove_marker(index);
    const ReGameFuncs_t* game = ServerApis.regamedll_funcs;
    edict_t* marker = game != nullptr ? game->CREATE_NAMED_ENTITY2(resources_.entity_class) : nullptr;
    if (!IsValidEdict(marker)) {
        return;
    }
    marker->v.solid = SOLID_NOT;
    marker->v.classname = resources_.class_name;
    marker->v.model = resources_.marker_model_name;
    marker->v.modelindex = resources_.marker_model;
    if (GameDllFunctions.pfnSpawn != nullptr && GameDllFunctions.pfnSpawn(marker) != 0) {
        marker->v.flags |= FL_KILLME;
        return;
    }
    const int team = sdk::field<CBasePlayer::m_iTeam>(player);
    marker->v.impulse = kMarkerTag;
    marker->v.owner = owner;
    marker->v.team = team;
    marker->v.frame = static_cast<float>(team - 1);
    // Hidden until a packet for a host who sees it places it.
    marker->v.effects |= EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY | EF_NODRAW;
    state_.marker[index] = marker;
    state_.marker_numbers.add(IndexOfEdict(marker));
}

void EspRenderer::remove_marker(int index) {
    if (index < 1 || index > kMaxPlayers) {
        return;
    }
    edict_t* marker = state_.marker[index];
    if (IsValidEdict(marker)) {
        // The engine frees a flagged entity later, so it is also hidden at once. Its number stays
        // in marker_numbers until the next clear; an edict reused meanwhile is sorted out by the
        // tag in IsMarker.
        marker->v.flags |= FL_KILLME;
        marker->v.effects |= EF_NODRAW;
    }
    state_.marker[index] = nullptr;
}

void EspRenderer::player_left(int index) {
    remove_marker(index);
    if (index >= 1 && index <= kMaxPlayers) {
        state_.last_sent[index] = 0.0f;
    }
}

bool EspRenderer::sending_to(int index) const {
    if (index < 1 || index > MaxClients() || state_.last_sent[index] == 0.0f || ServerGlobals == nullptr) {
        return false;
    }
    edict_t* entity = PlayerEdict(index);
    if (!IsValidEdict(entity) || IsAlive(entity) || !HasEspAccess(index)) {
        return false;
    }
    const float since = ServerGlobals->time - state_.last_sent[index];
    return since >= 0.0f && since <= 2.0f * BeamUpdateRate();
}

// The facts of the host that every marker of his packet needs, in the order the placement asks
// them; they hold for the whole packet (nothing moves while it is built).
const EspRenderer::Viewer& EspRenderer::viewer_of(edict_t* host) {
    const float now = ServerGlobals->time;
    if (viewer_.host == host && viewer_.packet == packet_ && viewer_.time == now) {
        return viewer_;
    }
    viewer_ = {};
    viewer_.host = host;
    viewer_.packet = packet_;
    viewer_.time = now;
    if (!IsValidEdict(host) || IsAlive(host)) {
        return viewer_;
    }
    // Not alive by a way no event told (a plug-in's write, a team joined without dying): the think
    // comes back with his packet.
    if (!think_on_) {
        set_think(true);
    }
    const int h = IndexOfEdict(host);
    if (h < 1 || h > MaxClients() || !HasEspAccess(h)) {
        return viewer_;
    }
    const EspSettings& settings = menu_.settings(h);
    if (settings.marker == 0 || !ShowsPlayers(settings.mode)) {
        return viewer_;
    }
    const int host_team = TeamOf(host);
    if (host_team == UNASSIGNED || (host_team != SPECTATOR && SpectatorsOnly())) {
        return viewer_;
    }
    edict_t* viewpoint = host;
    int viewing_team = host_team;
    const int watched = host->v.iuser2;
    if (watched >= 1 && watched <= MaxClients()) {
        viewpoint = PlayerEdict(watched);
        if (!IsValidEdict(viewpoint)) {
            return viewer_;
        }
        viewing_team = TeamOf(viewpoint);
    }
    viewer_.sees = true;
    viewer_.index = h;
    viewer_.mode = settings.mode;
    viewer_.viewpoint = viewpoint;
    viewer_.viewing_team = viewing_team;
    viewer_.eye = viewpoint->v.origin + viewpoint->v.view_ofs;
    return viewer_;
}

// Whether the host sees the marker in this packet; if so, it stands where he sees it. Inline in
// its one caller, the loop over every marker.
[[gnu::always_inline]] inline bool EspRenderer::place(edict_t* marker, const edict_t* host, const Viewer& viewer,
                                                      const EngineCalls& engine) {
    edict_t* owner_entity = marker->v.owner;
    if (!IsValidEdict(owner_entity) || !IsAlive(owner_entity) || owner_entity == host ||
        !ModeShows(viewer.mode, marker->v.team, viewer.viewing_team)) {
        return false;
    }
    // One pass: the outline's corners traced from the eye, the nearest kept on the way. Only the
    // fraction and the end of a trace are read: nothing else of it is filled beforehand.
    edict_t* const viewpoint = viewer.viewpoint;
    const Vector& owner = owner_entity->v.origin;
    const Vector direction = MarkerDirection(viewpoint->v.origin, owner);
    Vector angles;
    engine.vec_to_angles(&direction.x, &angles.x);
    angles.x = -angles.x;
    const Vector& eye = viewer.eye;
    Vector forward, right, up;
    engine.angle_vectors(&angles.x, &forward.x, &right.x, &up.x);
    // The outline's corners, each made just before its trace: most markers stop at a corner in sight.
    const Outline outline(right, up);
    const auto trace_line = engine.trace_line;
    if (trace_line == nullptr) {
        return false;  // every corner in sight
    }
    TraceResult traces[4];
    for (int k = 0; k < 4; ++k) {
        const Vector corner = outline.corner(owner, k);
        TraceResult& trace = traces[k];
        trace.flFraction = 1.0f;  // in sight, should the engine write nothing; the end is read only after it wrote
        trace_line(&eye.x, &corner.x, kIgnoreGlass, viewpoint, &trace);
        // A corner in sight (or a trace starting inside a solid): the owner is not hidden.
        if (trace.flFraction >= 1.0f || trace.flFraction <= 0.0f) {
            return false;
        }
    }
    // Hidden behind something: the nearest corner (the lower index on a tie) and the hits, read
    // only now.
    const int nearest = NearestOf([&traces](int k) { return traces[k].flFraction; });
    Vector hits[4] = {traces[0].vecEndPos, traces[1].vecEndPos, traces[2].vecEndPos, traces[3].vecEndPos};
    const MarkerPose pose = PlaceOnPlane(eye, right, up, hits, nearest);
    marker->v.origin = pose.origin;
    marker->v.angles = angles;
    marker->v.scale = pose.scale;
    state_.last_sent[viewer.index] = viewer.time;
    return true;
}

}  // namespace esp
