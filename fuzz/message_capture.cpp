// The user-message capture and re-send of the loaded module. The game writes random messages
// (random types among those the module watches and others, destinations, origins, argument kinds
// and values, TeamInfo lines of a spectating admin, to which the invisible spectator answers with
// notices of its own from inside its handler) while AMX Mod X's plug-ins change their block
// settings between them and the tools are switched in the middle of a message. The same sequence
// goes to a second substitute server without the module; apart from the module's own notices every
// client must receive exactly the same messages on both: the re-sent copy byte for byte what the
// game wrote, nothing lost, nothing twice, the plug-ins' blocks honoured. A message begun inside
// another one ends the server, so the target stops there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "module_scene.h"

namespace {

// The module watches TeamInfo (invisible spectator) and ShowMenu and VGUIMenu (the ESP's menu).
const char* const kTypes[] = {"TeamInfo", "ShowMenu", "VGUIMenu", "SayText", "ScoreInfo", "Health", "HudText"};
constexpr int kTempEntity = 23;

struct World {
    host::Server* server = nullptr;
    std::vector<host::Player> players;
};

World Watched;
World Plain;

// The invisible spectator's notices carry this mark, so that they can be told from the game's.
const char* const kNoticeMark = "\x7f\x7fnotice";
// The tools switched in the middle of a message.
const char* const kSwitches[] = {"ispec_enable", "whdh_enable"};
bool SwitchedOn[2] = {true, true};

void Populate(World& world) {
    host::Server& server = *world.server;
    server.start_map("de_dust2");
    world.players.push_back(server.connect("ann"));
    world.players.push_back(server.connect("bob"));
    world.players.push_back(server.connect("bot", {.bot = true}));
    world.players.push_back(server.connect("adm", {.flags = "d"}));
    server.join_team(world.players[0], host::Team::CT);
    server.join_team(world.players[1], host::Team::T);
    server.join_team(world.players[2], host::Team::CT);
    server.join_team(world.players[3], host::Team::Spectator);
}

void Setup() {
    Plain.server = new host::Server();
    fuzz::RemoveRootAtExit(*Plain.server);
    Populate(Plain);
    Watched.server = new host::Server();
    fuzz::RemoveRootAtExit(*Watched.server);
    Watched.server->write_config("vantorel.cfg", "ispec_enable 1\nispec_auto 1\nwhdh_enable 1\n");
    Watched.server->install_language_file(
        "invisible_spectator.txt",
        std::string("[en]\nINVIS_ENABLED = ") + kNoticeMark + " on\nINVIS_DISABLED = " + kNoticeMark + " off\n");
    FUZZ_CHECK(Watched.server->load_module().attached());
    Populate(Watched);
}

int TypeId(host::Server& server, std::size_t choice) {
    if (choice >= sizeof kTypes / sizeof kTypes[0]) return kTempEntity;
    const host::UserMessage* message = server.engine().user_message(kTypes[choice]);
    FUZZ_CHECK(message != nullptr);
    return message->id;
}

// One step of the game or a plug-in, played identically on both servers.
struct Step {
    bool block = false;
    std::size_t type = 0;
    int switch_after = -1;  // switches a tool after that many writes
    std::size_t switched = 0;
    int block_state = BLOCK_NOT;
    int dest = MSG_ALL;
    std::size_t entity = 0;  // 0: none, else player n-1
    bool has_origin = false;
    float origin[3] = {};
    std::vector<host::MessageArg> args;
};

Step Read(FuzzedDataProvider& input) {
    Step step;
    step.block = input.ConsumeIntegralInRange(0, 5) == 0;
    step.type = input.ConsumeIntegralInRange<std::size_t>(0, sizeof kTypes / sizeof kTypes[0]);
    if (step.block) {
        const int states[] = {BLOCK_NOT, BLOCK_ONCE, BLOCK_SET};
        step.block_state = states[input.ConsumeIntegralInRange(0, 2)];
        return step;
    }
    if (input.ConsumeIntegralInRange(0, 3) == 0) {
        step.switch_after = input.ConsumeIntegralInRange(0, 3);
        step.switched = input.ConsumeIntegralInRange<std::size_t>(0, 1);
    }
    // The admin's own line, which the invisible spectator answers when his state changes.
    if (step.type == 0 && input.ConsumeBool()) {
        const char* const teams[] = {"SPECTATOR", "CT", "TERRORIST", "UNASSIGNED"};
        step.args.push_back({host::MessageArg::Kind::Byte, 4, 0, {}});
        step.args.push_back({host::MessageArg::Kind::String, 0, 0, teams[input.ConsumeIntegralInRange(0, 3)]});
        return step;
    }
    const int dests[] = {MSG_BROADCAST, MSG_ONE, MSG_ALL, MSG_ONE_UNRELIABLE};
    step.dest = dests[input.ConsumeIntegralInRange(0, 3)];
    const bool one = step.dest == MSG_ONE || step.dest == MSG_ONE_UNRELIABLE;
    // The engine ends the server for a message to one without a client and for a broadcast with one.
    step.entity = one ? input.ConsumeIntegralInRange<std::size_t>(1, 4) : 0;
    step.has_origin = input.ConsumeBool();
    if (step.has_origin) {
        for (float& v : step.origin)
            v = input.ConsumeFloatingPoint<float>();
    }
    // Fixed-size messages carry exactly their size (ScoreInfo a byte and four shorts, Health a
    // byte), as the engine demands; variable ones up to 192 bytes.
    if (step.type == 4 || step.type == 5) {
        step.args.push_back({host::MessageArg::Kind::Byte, input.ConsumeIntegral<int>(), 0, {}});
        for (int i = 0; step.type == 4 && i < 4; ++i)
            step.args.push_back({host::MessageArg::Kind::Short, input.ConsumeIntegral<int>(), 0, {}});
        return step;
    }
    const int limit = 192;
    int bytes = 0;
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        host::MessageArg arg;
        arg.kind = static_cast<host::MessageArg::Kind>(input.ConsumeIntegralInRange(0, 7));
        int size = 1;
        switch (arg.kind) {
        case host::MessageArg::Kind::String:
            arg.s = fuzz::Word(input, 40);
            size = static_cast<int>(arg.s.size()) + 1;
            break;
        case host::MessageArg::Kind::Angle:
        case host::MessageArg::Kind::Coord:
            arg.f = input.ConsumeFloatingPoint<float>();
            size = arg.kind == host::MessageArg::Kind::Angle ? 1 : 2;
            break;
        default:
            arg.i = input.ConsumeIntegral<int>();
            size = arg.kind == host::MessageArg::Kind::Long                                                  ? 4
                   : arg.kind == host::MessageArg::Kind::Short || arg.kind == host::MessageArg::Kind::Entity ? 2
                                                                                                             : 1;
            break;
        }
        if (bytes + size > limit) break;
        bytes += size;
        step.args.push_back(arg);
    }
    return step;
}

// What the client received but the module's notices (a game line that carries the mark goes
// from both servers alike).
std::vector<std::string> WithoutNotices(host::Server& server, host::Player player) {
    std::vector<std::string> lines;
    for (std::string& line : fuzz::Received(server, player))
        if (line.find(kNoticeMark) == std::string::npos) lines.push_back(std::move(line));
    return lines;
}

// Only the server with the module has the tools to switch.
void Switch(World& world, std::size_t tool, bool on) {
    if (&world != &Watched) return;
    cvar_t* variable = world.server->cvar(kSwitches[tool]);
    FUZZ_CHECK(variable != nullptr);
    world.server->engine().set_cvar(variable, on ? "1" : "0");
    SwitchedOn[tool] = on;
}

void Play(World& world, const Step& step) {
    host::Server& server = *world.server;
    const int type = TypeId(server, step.type);
    if (step.block) {
        server.amxx().set_msg_block(type, step.block_state);
        return;
    }
    edict_t* entity = step.entity != 0 ? server.edict(world.players[step.entity - 1]) : nullptr;
    server.in_server([&] {
        enginefuncs_t& e = server.game().eng();
        e.pfnMessageBegin(step.dest, type, step.has_origin ? step.origin : nullptr, entity);
        int written = 0;
        for (const host::MessageArg& arg : step.args) {
            if (written++ == step.switch_after) Switch(world, step.switched, !SwitchedOn[step.switched]);
            switch (arg.kind) {
            case host::MessageArg::Kind::Byte:
                e.pfnWriteByte(arg.i);
                break;
            case host::MessageArg::Kind::Char:
                e.pfnWriteChar(arg.i);
                break;
            case host::MessageArg::Kind::Short:
                e.pfnWriteShort(arg.i);
                break;
            case host::MessageArg::Kind::Long:
                e.pfnWriteLong(arg.i);
                break;
            case host::MessageArg::Kind::Angle:
                e.pfnWriteAngle(arg.f);
                break;
            case host::MessageArg::Kind::Coord:
                e.pfnWriteCoord(arg.f);
                break;
            case host::MessageArg::Kind::String:
                e.pfnWriteString(arg.s.c_str());
                break;
            case host::MessageArg::Kind::Entity:
                e.pfnWriteEntity(arg.i);
                break;
            }
        }
        e.pfnMessageEnd();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (Watched.server == nullptr) Setup();
    FuzzedDataProvider input(data, size);
    for (World* world : {&Watched, &Plain}) {
        for (host::Player p : world->players)
            fuzz::Received(*world->server, p);
    }
    std::vector<Step> steps;
    while (input.remaining_bytes() > 0 && steps.size() < 64)
        steps.push_back(Read(input));
    for (const Step& step : steps) {
        Play(Watched, step);
        Play(Plain, step);
    }
    for (std::size_t i = 0; i < Watched.players.size(); ++i) {
        const std::vector<std::string> with = WithoutNotices(*Watched.server, Watched.players[i]);
        const std::vector<std::string> without = WithoutNotices(*Plain.server, Plain.players[i]);
        if (with != without) {
            std::fprintf(stderr, "client %zu with the module:\n", i + 1);
            for (const std::string& line : with)
                std::fprintf(stderr, "  %s\n", line.c_str());
            std::fprintf(stderr, "without:\n");
            for (const std::string& line : without)
                std::fprintf(stderr, "  %s\n", line.c_str());
        }
        FUZZ_CHECK(with == without);
    }
    fuzz::Forget(*Watched.server);
    fuzz::Forget(*Plain.server);
    // The tools on again and the plug-ins' settings theirs again for the next input.
    for (std::size_t tool = 0; tool < 2; ++tool)
        if (!SwitchedOn[tool]) Switch(Watched, tool, true);
    for (std::size_t type = 0; type <= sizeof kTypes / sizeof kTypes[0]; ++type) {
        Play(Watched, Step{.block = true, .type = type});
        Play(Plain, Step{.block = true, .type = type});
    }
    return 0;
}
