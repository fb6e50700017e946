// A small program for counting instructions under callgrind: it builds a scene on the substitute
// server with the loaded module, then performs N calls (or frames) of one path. Only those are
// counted: the counters are zeroed right before them and dumped right after (each frame in a dump
// of its own), through callgrind's client requests; scripts/bench.sh reads the dumps. It also
// counts the heap allocations made meanwhile, all of them and those whose caller is the module.
//
//   vantorel_instructions bare-call N          an indirect call of an empty function: the ratios' base
//   vantorel_instructions full-pack-entity N   pfnAddToFullPack through Metamod, whdh on, a map entity
//   vantorel_instructions full-pack-player N   the same for a living player (no marker either)
//   vantorel_instructions full-pack-marker N   the same for a marker a dead admin sees placed on a wall
//   vantorel_instructions packet-start-living N   the module's pfnSetupVisibility as a living player's packet begins
//   vantorel_instructions packet-start-esp-admin N   the same as a dead admin's begins (his marker placed)
//   vantorel_instructions metamod N            the module's pfnPlayerPreThink entry (the ESP menu's handler)
//   vantorel_instructions regamedll N          GetForceCamera through ReGameDLL's chain (free look's handler)
//   vantorel_instructions user-message N       the game's TeamInfo (the invisible spectator's handler)
//   vantorel_instructions user-message-bare N  the same messages with no module loaded
//   vantorel_instructions cvar N               afl_access set by the engine (free look's change handler)
//   vantorel_instructions frame-tools-on N     N server frames, 32 players, every tool on, a dump each
//   vantorel_instructions frame-tools-off N    the same scene with every tool off
//   vantorel_instructions frame-no-module N    the same scene without the module
//   vantorel_instructions moving-tools-on N    N frames of the moving scene (1000 a second), every tool on, a dump each
//   vantorel_instructions moving-tools-off N   the same with every tool off
//   vantorel_instructions moving-no-module N   the same without the module
//   vantorel_instructions packets-SCENE-PART N   N frames of a scene (still, moving), every tool on, counting
//                                              only PART: the packets built for dead ESP admins (esp-admin),
//                                              for living players (living), or all but the packets (outside)
//   vantorel_instructions trace-SCENE N        N frames of a scene (still, moving), every tool on, not counted:
//                                              one line a frame, a digest of every packet built and every
//                                              message received in it, so that two builds' output can be compared
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "scenes.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VANTOREL_ZERO_COUNTS() CALLGRIND_ZERO_STATS
#define VANTOREL_DUMP_COUNTS(what) CALLGRIND_DUMP_STATS_AT(what)
#define VANTOREL_TOGGLE_COUNTING() CALLGRIND_TOGGLE_COLLECT
#else
#define VANTOREL_ZERO_COUNTS()
#define VANTOREL_DUMP_COUNTS(what)
#define VANTOREL_TOGGLE_COUNTING()
#endif

namespace {

using bench::Tools;

struct Counts {
    std::size_t all = 0;
    std::size_t module = 0;
};

// The measured calls, counted alone, inside the server as its own calls run.
template <typename Action>
Counts Measure(host::Server& server, long calls, Action&& action) {
    Counts counts;
    server.in_server([&] {
        bench::WatchModuleOf(&server);
        const bench::AllocationCounts before = bench::AllocationsSoFar();
        VANTOREL_ZERO_COUNTS();
        for (long i = 0; i < calls; ++i)
            action();
        VANTOREL_DUMP_COUNTS("calls");
        const bench::AllocationCounts after = bench::AllocationsSoFar();
        bench::WatchModuleOf(nullptr);
        counts = {after.all - before.all, after.module - before.module};
    });
    return counts;
}

int Report(const char* what, long calls, const Counts& counts, long result) {
    std::printf("%s calls %ld result %ld allocations %zu module_allocations %zu\n", what, calls, result, counts.all,
                counts.module);
    return 0;
}

// Out of the optimiser's sight: the call stays an indirect call of a function that does nothing.
[[gnu::noinline]] int Empty(void*) {
    return 0;
}
int (*volatile BareFunction)(void*) = &Empty;

int BareCall(long calls) {
    host::Server server(bench::Options());
    long sum = 0;
    return Report("bare-call", calls, Measure(server, calls, [&] { sum += BareFunction(&sum); }), sum);
}

enum class Offered { MapEntity, LivingPlayer, Marker };

int FullPack(Offered what, long calls) {
    bench::EspScene s;
    edict_t* entity = nullptr;
    host::Player to = s.admin;
    bool player = false;
    switch (what) {
    case Offered::MapEntity:
        entity = s.map_entity();
        break;
    case Offered::LivingPlayer:
        entity = s.server.edict(s.terrorist);
        player = true;
        break;
    case Offered::Marker:
        entity = s.marker_of(s.terrorist);
        break;
    }
    if (entity == nullptr) {
        std::fprintf(stderr, "vantorel_instructions: the ESP is not ready or there is no entity\n");
        return 1;
    }
    long sent = 0;
    const Counts counts = Measure(s.server, calls, [&] { sent += s.offer(entity, to, player); });
    // The marker case must really be the placement: sent to the admin every time.
    if (what == Offered::Marker && sent != calls) {
        std::fprintf(stderr, "vantorel_instructions: the marker was not placed (%ld of %ld)\n", sent, calls);
        return 1;
    }
    return Report("full-pack", calls, counts, sent);
}

// The start of a living player's packet: the ESP finds nothing to switch (the markers stay hidden,
// its pfnAddToFullPack entry empty).
int PacketStart(long calls) {
    bench::EspScene s;
    if (s.server.module_dll_table(false)->pfnSetupVisibility == nullptr) {
        std::fprintf(stderr, "vantorel_instructions: no pfnSetupVisibility entry\n");
        return 1;
    }
    s.begin_packet(s.counter);
    const Counts counts = Measure(s.server, calls, [&] { s.begin_packet(s.counter); });
    if (s.server.module_dll_table(false)->pfnAddToFullPack != nullptr) {
        std::fprintf(stderr, "vantorel_instructions: pfnAddToFullPack is set for a living player's packet\n");
        return 1;
    }
    return Report("packet-start", calls, counts, 0);
}

// The start of a dead admin's packet: the ESP places the marker he sees (four traces), which the
// game then packs as it is.
int PacketStartEspAdmin(long calls) {
    bench::EspScene s;
    const Counts counts = Measure(s.server, calls, [&] { s.begin_packet(s.admin); });
    edict_t* marker = s.marker_of(s.terrorist);
    if (marker == nullptr || (marker->v.effects & EF_NODRAW) != 0) {
        std::fprintf(stderr, "vantorel_instructions: the marker was not placed for the admin\n");
        return 1;
    }
    return Report("packet-start", calls, counts, 0);
}

int Metamod(long calls) {
    bench::ThinkScene s;
    if (s.server.module_dll_table(false)->pfnPlayerPreThink == nullptr) {
        std::fprintf(stderr, "vantorel_instructions: no pfnPlayerPreThink entry\n");
        return 1;
    }
    return Report("metamod", calls, Measure(s.server, calls, [&] { s.think(); }), 0);
}

int Regamedll(long calls) {
    bench::CameraScene s;
    long lifted = 0;
    const Counts counts = Measure(s.server, calls, [&] { lifted += s.ask() == CAMERA_MODE_SPEC_ANYONE ? 1 : 0; });
    if (lifted != calls) {
        std::fprintf(stderr, "vantorel_instructions: free look did not lift the camera (%ld of %ld)\n", lifted, calls);
        return 1;
    }
    return Report("regamedll", calls, counts, lifted);
}

int UserMessage(bool with_module, long calls) {
    bench::TeamInfoScene s(with_module);
    return Report("user-message", calls, Measure(s.server, calls, [&] { s.send(); }), 0);
}

int Cvar(long calls) {
    bench::CvarScene s;
    if (s.variable == nullptr) {
        std::fprintf(stderr, "vantorel_instructions: afl_access is not registered\n");
        return 1;
    }
    return Report("cvar", calls, Measure(s.server, calls, [&] { s.set(); }), 0);
}

// Every frame counted in a dump of its own; allocations summed and the most of one frame kept.
template <typename Scene>
int Frames(Tools tools, long frames) {
    Scene s(tools);
    std::size_t all = 0, module = 0, most = 0;
    bench::WatchModuleOf(&s.server);
    VANTOREL_ZERO_COUNTS();
    for (long i = 0; i < frames; ++i) {
        const bench::AllocationCounts before = bench::AllocationsSoFar();
        s.frame();
        VANTOREL_DUMP_COUNTS("frame");
        const bench::AllocationCounts after = bench::AllocationsSoFar();
        all += after.all - before.all;
        module += after.module - before.module;
        if (after.module - before.module > most) most = after.module - before.module;
    }
    bench::WatchModuleOf(nullptr);
    std::size_t beams = 0, markers = 0;
    for (const host::Player admin : s.admins) {
        beams += s.server.beams(admin).size();
        for (const entity_state_t& state : s.server.packet(admin).entities)
            if (s.server.engine().edict(state.number)->v.impulse == bench::kMarkerTag) ++markers;
    }
    std::printf(
        "frames %ld beams_to_admins %zu markers_in_admins_last_packets %zu allocations %zu module_allocations "
        "%zu most_module_allocations %zu\n",
        frames, beams, markers, all, module, most);
    return 0;
}

// One part of the frames counted: the packets built for one kind of viewer, or everything but the
// packets. Run with callgrind's collection off at the start: the counting is switched on and off
// around each packet, and the dump at the end holds the part alone.
enum class Counted { EspAdminPackets, LivingPackets, Outside };

// The entities the substitute server offers in a packet (players in the game, other entities drawn
// with a model): the calls a plug-in hooking pfnAddToFullPack would receive.
long Offered(host::Server& server) {
    host::Engine& engine = server.engine();
    long count = 0;
    for (int e = 1; e < engine.edict_count(); ++e) {
        const edict_t* entity = engine.edict(e);
        if (e <= engine.max_clients()) {
            const host::Client* client = engine.client(e);
            count += client->connected && client->spawned && !client->proxy ? 1 : 0;
        } else if (!entity->free && entity->v.modelindex != 0 && (entity->v.effects & EF_NODRAW) == 0) {
            ++count;
        }
    }
    return count;
}

template <typename Scene>
int Packets(Counted counted, long frames) {
    Scene s(Tools::On);
    long packets = 0, offered = 0;
    bool counting = false;
    auto toggle = [&] {
        VANTOREL_TOGGLE_COUNTING();
        counting = !counting;
    };
    s.server.watch_packets([&](host::Player player, bool begins) {
        if (counted == Counted::Outside) {
            toggle();
            if (begins) {
                ++packets;
                offered += Offered(s.server);  // not counted: the collection is off in the packet
            }
            return;
        }
        const bench::Viewer wanted =
            counted == Counted::EspAdminPackets ? bench::Viewer::EspAdmin : bench::Viewer::Living;
        if (s.viewer(player) != wanted) return;
        toggle();
        if (begins) ++packets;
    });
    VANTOREL_ZERO_COUNTS();
    if (counted == Counted::Outside) toggle();
    for (long i = 0; i < frames; ++i)
        s.frame();
    if (counting) toggle();
    VANTOREL_DUMP_COUNTS("part");
    s.server.watch_packets(nullptr);
    std::printf("frames %ld packets %ld offered %ld\n", frames, packets, offered);
    return 0;
}

// A digest of what every client got in each frame: the entities of each packet built (their
// states byte for byte) and the messages received.
struct Digest {
    uint32_t value = 2166136261u;
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 16777619u;
    }
    template <typename T>
    void add(const T& item) {
        add(&item, sizeof item);
    }
};

template <typename Scene>
int Trace(long frames) {
    Scene s(Tools::On);
    std::vector<int> seen(64, -1);
    const char* shown = std::getenv("VANTOREL_TRACE_FRAME");  // that frame's messages in full
    const long show = shown != nullptr ? std::atol(shown) : -1;
    for (long f = 0; f < frames; ++f) {
        s.frame();
        Digest digest;
        std::size_t packets = 0, messages = 0;
        for (const host::Player p : s.server.players()) {
            const host::Packet& packet = s.server.packet(p);
            int& last = seen[static_cast<std::size_t>(p.index)];
            if (packet.frame != last) {
                last = packet.frame;
                ++packets;
                digest.add(p.index);
                for (const entity_state_t& state : packet.entities)
                    digest.add(state);
            }
            for (const host::ReceivedMessage& m : s.server.received(p)) {
                ++messages;
                if (f == show) {
                    std::printf("  to %d: %s", p.index, m.name.c_str());
                    for (const host::MessageArg& arg : m.args)
                        std::printf(" %d/%g/%s", arg.i, static_cast<double>(arg.f), arg.s.c_str());
                    std::printf("\n");
                }
                digest.add(p.index);
                digest.add(m.dest);
                digest.add(m.name.data(), m.name.size());
                // The statistics line carries the process's own figures (processor, memory),
                // which differ from run to run: only that it was sent counts.
                if (m.name == "svc_23" && !m.args.empty() && m.args[0].i == TE_TEXTMESSAGE) continue;
                for (const host::MessageArg& arg : m.args) {
                    digest.add(arg.kind);
                    digest.add(arg.i);
                    digest.add(arg.f);
                    digest.add(arg.s.data(), arg.s.size());
                }
            }
            s.server.clear_received(p);
        }
        std::printf("frame %ld packets %zu messages %zu digest %08x\n", f, packets, messages, digest.value);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantorel_instructions MEASUREMENT COUNT (see the driver's head comment)\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || count < 0) {
        std::fprintf(stderr, "vantorel_instructions: COUNT must be a number from 0 on, not '%s'\n", argv[2]);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "bare-call") return BareCall(count);
    if (what == "full-pack-entity") return FullPack(Offered::MapEntity, count);
    if (what == "full-pack-player") return FullPack(Offered::LivingPlayer, count);
    if (what == "full-pack-marker") return FullPack(Offered::Marker, count);
    if (what == "packet-start-living") return PacketStart(count);
    if (what == "packet-start-esp-admin") return PacketStartEspAdmin(count);
    if (what == "metamod") return Metamod(count);
    if (what == "regamedll") return Regamedll(count);
    if (what == "user-message") return UserMessage(true, count);
    if (what == "user-message-bare") return UserMessage(false, count);
    if (what == "cvar") return Cvar(count);
    if (what == "frame-tools-on") return Frames<bench::FrameScene>(Tools::On, count);
    if (what == "frame-tools-off") return Frames<bench::FrameScene>(Tools::Off, count);
    if (what == "frame-no-module") return Frames<bench::FrameScene>(Tools::NoModule, count);
    if (what == "moving-tools-on") return Frames<bench::MovingScene>(Tools::On, count);
    if (what == "moving-tools-off") return Frames<bench::MovingScene>(Tools::Off, count);
    if (what == "moving-no-module") return Frames<bench::MovingScene>(Tools::NoModule, count);
    if (what == "packets-still-esp-admin") return Packets<bench::FrameScene>(Counted::EspAdminPackets, count);
    if (what == "packets-still-living") return Packets<bench::FrameScene>(Counted::LivingPackets, count);
    if (what == "packets-still-outside") return Packets<bench::FrameScene>(Counted::Outside, count);
    if (what == "packets-moving-esp-admin") return Packets<bench::MovingScene>(Counted::EspAdminPackets, count);
    if (what == "packets-moving-living") return Packets<bench::MovingScene>(Counted::LivingPackets, count);
    if (what == "packets-moving-outside") return Packets<bench::MovingScene>(Counted::Outside, count);
    if (what == "trace-still") return Trace<bench::FrameScene>(count);
    if (what == "trace-moving") return Trace<bench::MovingScene>(count);
    std::fprintf(stderr, "vantorel_instructions: unknown measurement '%s'\n", argv[1]);
    return 2;
}
