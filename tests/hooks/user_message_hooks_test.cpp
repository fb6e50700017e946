// The user-message layer through the loaded module, watched by the invisible spectator's TeamInfo
// handler: the game's messages of a watched type reach every client and every AMX Mod X plug-in
// exactly as they do without the layer, around rounds, name changes and map changes, whatever the
// plug-ins hook or block; AMX Mod X's block settings come back as they were; a message number
// learned late; the message's origin and a null text kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

using host::Amxx;
using host::Player;
using host::ReceivedMessage;
using host::TableKind;
using host::Team;
using support::ModuleScene;

std::string describe(const ReceivedMessage& m) {
    std::ostringstream out;
    out << m.name << " dest " << m.dest;
    if (m.has_origin) out << " at " << m.origin[0] << "," << m.origin[1] << "," << m.origin[2];
    for (const host::MessageArg& arg : m.args) {
        out << " " << static_cast<int>(arg.kind) << ":";
        if (arg.kind == host::MessageArg::Kind::String)
            out << '"' << arg.s << '"';
        else if (arg.kind == host::MessageArg::Kind::Angle || arg.kind == host::MessageArg::Kind::Coord)
            out << arg.f;
        else
            out << arg.i;
    }
    return out.str();
}

std::vector<std::string> describe_all(const std::vector<ReceivedMessage>& messages) {
    std::vector<std::string> lines;
    for (const ReceivedMessage& m : messages)
        lines.push_back(describe(m));
    return lines;
}

int team_info_id(host::Server& server) {
    const host::UserMessage* message = server.engine().user_message("TeamInfo");
    return message != nullptr ? message->id : 0;
}

// An AMX Mod X plug-in as it behaves at every map: what it hooks or blocks in its plugin_init.
struct PluginCase {
    const char* name;
    std::function<void(Amxx&, int team_info, std::vector<std::string>& seen)> plugin_init;
    // What it does in the middle of the game, just before a round restarts.
    std::function<void(Amxx&, int team_info)> before_round = nullptr;
};

void PrintTo(const PluginCase& c, std::ostream* out) {
    *out << c.name;
}

const PluginCase kPlugins[] = {
    {"no plug-in", nullptr},
    {"a plug-in that hooks TeamInfo",
     [](Amxx& amxx, int team_info, std::vector<std::string>& seen) {
         amxx.register_message(team_info, [&seen](ReceivedMessage& m) {
             seen.push_back(describe(m));
             return false;
         });
     }},
    {"a plug-in that renames the teams it passes",
     [](Amxx& amxx, int team_info, std::vector<std::string>&) {
         amxx.register_message(team_info, [](ReceivedMessage& m) {
             if (m.args.size() == 2) m.args[1].s += "*";
             return false;
         });
     }},
    {"a plug-in that blocks the spectators' lines",
     [](Amxx& amxx, int team_info, std::vector<std::string>& seen) {
         amxx.register_message(team_info, [&seen](ReceivedMessage& m) {
             seen.push_back(describe(m));
             return m.args.size() == 2 && m.args[1].s == "SPECTATOR";
         });
     }},
    {"a plug-in that blocks TeamInfo",
     [](Amxx& amxx, int team_info, std::vector<std::string>&) { amxx.set_msg_block(team_info, BLOCK_SET); }},
    {"a plug-in that blocks the next TeamInfo",
     [](Amxx& amxx, int team_info, std::vector<std::string>&) { amxx.set_msg_block(team_info, BLOCK_ONCE); }},
    {"a plug-in that blocks one TeamInfo and hooks the rest",
     [](Amxx& amxx, int team_info, std::vector<std::string>& seen) {
         amxx.set_msg_block(team_info, BLOCK_ONCE);
         amxx.register_message(team_info, [&seen](ReceivedMessage& m) {
             seen.push_back(describe(m));
             return false;
         });
     }},
    {"a plug-in that blocks the next TeamInfo during the game", nullptr,
     [](Amxx& amxx, int team_info) { amxx.set_msg_block(team_info, BLOCK_ONCE); }},
    {"a plug-in that stops blocking TeamInfo during the game",
     [](Amxx& amxx, int team_info, std::vector<std::string>&) { amxx.set_msg_block(team_info, BLOCK_SET); },
     [](Amxx& amxx, int team_info) { amxx.set_msg_block(team_info, BLOCK_NOT); }},
};

struct Outcome {
    std::vector<std::vector<std::string>> received;  // per client, everything in order
    std::vector<std::string> plugin_seen;
    bool engine_hooked = false;
};

// The same story on a server where the invisible spectator watches TeamInfo and on one where it
// does not: players connect, join teams, rename, play rounds, the map changes, one leaves. Nobody
// has the tool's access, so the tool itself changes nothing.
Outcome play(bool watched, const PluginCase& plugin) {
    ModuleScene scene({.config = watched ? "ispec_enable 1\n" : "ispec_enable 0\n", .start_map = false});
    host::Server& server = scene.server;
    Outcome outcome;
    if (plugin.plugin_init) {
        server.amxx().add_plugin(
            [&](Amxx& amxx) { plugin.plugin_init(amxx, team_info_id(server), outcome.plugin_seen); });
    }
    server.start_map("de_dust2");
    outcome.engine_hooked = support::has_entry(server, TableKind::Engine, "pfnMessageBegin");
    const Player ann = server.connect("ann");
    const Player bob = server.connect("bob");
    const Player bot = server.connect("bot", {.bot = true});
    server.join_team(ann, Team::CT);
    server.join_team(bob, Team::T);
    server.join_team(bot, Team::CT);
    if (plugin.before_round) plugin.before_round(server.amxx(), team_info_id(server));
    server.new_round();
    server.set_info(bob, "name", "robert");
    server.kill(ann);
    server.join_team(ann, Team::Spectator);
    server.change_map("de_inferno");
    const Player cid = server.connect("cid");
    server.join_team(bob, Team::CT);
    server.join_team(ann, Team::Spectator);
    server.new_round();
    server.disconnect(cid);
    server.change_map("de_nuke");
    server.join_team(ann, Team::T);
    for (Player p : {ann, bob})
        outcome.received.push_back(describe_all(server.received(p)));
    return outcome;
}

class WatchedMessages : public testing::TestWithParam<PluginCase> {};

TEST_P(WatchedMessages, ReachClientsAndPluginsExactlyAsWithoutTheLayer) {
    const Outcome without = play(false, GetParam());
    const Outcome with = play(true, GetParam());
    EXPECT_FALSE(without.engine_hooked);
    EXPECT_TRUE(with.engine_hooked);
    ASSERT_EQ(with.received.size(), without.received.size());
    for (std::size_t client = 0; client < with.received.size(); ++client)
        EXPECT_EQ(with.received[client], without.received[client]) << "client " << client;
    EXPECT_EQ(with.plugin_seen, without.plugin_seen);
}

INSTANTIATE_TEST_SUITE_P(Plugins, WatchedMessages, testing::ValuesIn(kPlugins));

// AMX Mod X's setting for TeamInfo when the tool is switched on, after a message went by, and
// when it is switched off again: the plug-ins' own, as AMX Mod X keeps it.
struct BlockCase {
    const char* name;
    int before;
    int after_message;  // AMX Mod X's own once-block is used up by the message
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

class BlockSettings : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockSettings, AreLeftAsThePluginsMadeThem) {
    ModuleScene scene;
    host::Server& server = scene.server;
    const Player ann = server.connect("ann");
    const int id = team_info_id(server);
    server.amxx().set_msg_block(id, GetParam().before);
    support::set_cvar(server, "ispec_enable", "1");
    EXPECT_EQ(server.amxx().block_state(id), GetParam().before);
    const std::size_t before = server.received(ann, "TeamInfo").size();
    server.join_team(ann, Team::CT);
    const bool delivered = server.received(ann, "TeamInfo").size() > before;
    EXPECT_EQ(delivered, GetParam().before == BLOCK_NOT);
    EXPECT_EQ(server.amxx().block_state(id), GetParam().after_message);
    support::set_cvar(server, "ispec_enable", "0");
    EXPECT_EQ(server.amxx().block_state(id), GetParam().after_message);
    EXPECT_FALSE(support::has_entry(server, TableKind::Engine, "pfnMessageBegin"));
}

const BlockCase kBlocks[] = {
    {"not blocked", BLOCK_NOT, BLOCK_NOT},
    {"blocked once", BLOCK_ONCE, BLOCK_NOT},
    {"blocked", BLOCK_SET, BLOCK_SET},
};

INSTANTIATE_TEST_SUITE_P(Settings, BlockSettings, testing::ValuesIn(kBlocks));

// A spectating admin hidden from the others. Where the layer withholds the TeamInfo that caused
// it, he sees his notice first; where a plug-in takes it during the map (AMX Mod X blocks or
// hooks it for the plug-in), the notice follows it, never inside it.
using PluginAction = std::function<void(Amxx&, int team_info)>;

struct NoticeCase {
    const char* name;
    PluginAction plugin;  // what a plug-in does during the map
    std::vector<std::string> order;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.name;
}

const PluginAction kNothing = [](Amxx&, int) {};
const PluginAction kUnblocks = [](Amxx& amxx, int team_info) { amxx.set_msg_block(team_info, BLOCK_NOT); };
const PluginAction kBlocksOnce = [](Amxx& amxx, int team_info) { amxx.set_msg_block(team_info, BLOCK_ONCE); };
const PluginAction kBlocksAll = [](Amxx& amxx, int team_info) { amxx.set_msg_block(team_info, BLOCK_SET); };
const PluginAction kHooks = [](Amxx& amxx, int team_info) {
    amxx.register_message(team_info, [](ReceivedMessage&) { return false; });
};

// An admin dies and goes to the spectators with the plug-in acting on TeamInfo first: the chat
// lines and his own TeamInfo messages he then gets, in order, each as its name and text.
std::vector<std::string> notices_on_hiding(host::Server& server, const PluginAction& plugin) {
    const Player ann = server.connect("ann", {.flags = "d"});
    server.join_team(ann, Team::CT);
    server.kill(ann);
    plugin(server.amxx(), team_info_id(server));
    const std::size_t before = server.received(ann).size();
    server.join_team(ann, Team::Spectator);
    std::vector<std::string> order;
    const std::vector<ReceivedMessage> all = server.received(ann);
    for (std::size_t i = before; i < all.size(); ++i) {
        if (all[i].name == "SayText" || (all[i].name == "TeamInfo" && all[i].args[0].i == ann.index))
            order.push_back(all[i].name + " " + all[i].args[1].s);
    }
    return order;
}

class NoticeOrder : public testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeOrder, NeverSendsInsideTheCapturedMessage) {
    ModuleScene scene("ispec_enable 1\n");
    host::Server& server = scene.server;
    server.install_language_file("invisible_spectator.txt", "[en]\nINVIS_ENABLED = hidden\nINVIS_DISABLED = shown\n");
    support::set_cvar(server, "ispec_enable", "0");
    support::set_cvar(server, "ispec_enable", "1");
    EXPECT_EQ(notices_on_hiding(server, GetParam().plugin), GetParam().order);
}

const NoticeCase kNotices[] = {
    {"withheld by the layer", kNothing, {"SayText hidden", "TeamInfo SPECTATOR"}},
    {"a plug-in unblocks it", kUnblocks, {"SayText hidden", "TeamInfo SPECTATOR"}},
    {"a plug-in blocks the next one", kBlocksOnce, {"SayText hidden"}},
    {"a plug-in blocks it", kBlocksAll, {"SayText hidden"}},
    {"a plug-in hooks it", kHooks, {"TeamInfo SPECTATOR", "SayText hidden"}},
};

INSTANTIATE_TEST_SUITE_P(Settings, NoticeOrder, testing::ValuesIn(kNotices));

// The same change told to a Pawn plug-in (vantorel_hidden_changed) from inside the tool's TeamInfo
// handler, whose public sends a message of its own through the engine table Metamod gives its
// plug-ins, which passes the layer again: a chat line, or a TeamInfo that the layer captures and
// reports beside the one being reported. Each arrives whole after the notice, never inside the
// captured message.
struct ForwardCase {
    const char* name;
    PluginAction plugin;  // what a plug-in does during the map
    bool team_info;       // the public sends a TeamInfo for the admin, else a chat line
    std::vector<std::string> order;
};

void PrintTo(const ForwardCase& c, std::ostream* out) {
    *out << c.name;
}

class ForwardSends : public testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardSends, NeverGoOutInsideTheCapturedMessage) {
    ModuleScene scene({.config = "ispec_enable 1\n", .start_map = false});
    host::Server& server = scene.server;
    server.install_language_file("invisible_spectator.txt", "[en]\nINVIS_ENABLED = hidden\nINVIS_DISABLED = shown\n");
    const bool team_info = GetParam().team_info;
    server.amxx()
        .scripts()
        .load("sender.amxx")
        .add_public("vantorel_hidden_changed", [&server, team_info](const std::vector<cell>& arguments) {
            const enginefuncs_t& e = *server.metamod().plugin_engine();
            e.pfnMessageBegin(MSG_ALL, server.engine().user_message(team_info ? "TeamInfo" : "SayText")->id, nullptr,
                              nullptr);
            e.pfnWriteByte(team_info ? arguments.at(0) : 0);
            // A team the tool reads as the spectators', so that the admin stays hidden.
            e.pfnWriteString(team_info ? "SPECTATOR of the plug-in" : "plug-in");
            e.pfnMessageEnd();
            return 0;
        });
    server.start_map("de_dust2");
    EXPECT_EQ(notices_on_hiding(server, GetParam().plugin), GetParam().order);
}

const ForwardCase kForwardSends[] = {
    {"a chat line, withheld by the layer",
     kNothing,
     false,
     {"SayText hidden", "SayText plug-in", "TeamInfo SPECTATOR"}},
    {"a chat line, a plug-in blocks the next one", kBlocksOnce, false, {"SayText hidden", "SayText plug-in"}},
    {"a chat line, a plug-in hooks it", kHooks, false, {"TeamInfo SPECTATOR", "SayText hidden", "SayText plug-in"}},
    {"a TeamInfo, withheld by the layer",
     kNothing,
     true,
     {"SayText hidden", "TeamInfo SPECTATOR of the plug-in", "TeamInfo SPECTATOR"}},
    {"a TeamInfo, a plug-in hooks them",
     kHooks,
     true,
     {"TeamInfo SPECTATOR", "SayText hidden", "TeamInfo SPECTATOR of the plug-in"}},
};

INSTANTIATE_TEST_SUITE_P(Settings, ForwardSends, testing::ValuesIn(kForwardSends));

// An AMX Mod X plug-in's events (register_event) of the watched messages while the tools watch
// them: each message a client receives fires its event once, as without the module, whether the
// game sent it or the module (the ESP menu), at the team menus, their answers, the ESP menu and a
// hidden admin's notices, across a map change.
struct EventCase {
    const char* name;
    const char* config;
};

void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class PluginEvents : public testing::TestWithParam<EventCase> {};

TEST_P(PluginEvents, FireOncePerMessageReceived) {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    ModuleScene scene({.config = GetParam().config, .server = options, .start_map = false});
    host::Server& server = scene.server;
    std::map<int, std::vector<std::string>> events;  // by receiver, 0: everybody
    server.amxx().add_plugin([&](Amxx& amxx) {
        for (const char* name : {"TeamInfo", "ShowMenu", "VGUIMenu"})
            amxx.register_event(server.engine().user_message(name)->id, [&](const ReceivedMessage& m, int player) {
                // What the engine loses (to a client the game is putting in) is received by
                // nobody; what went to everybody counts as the first player (ann) received it.
                if (server.engine().client(player != 0 ? player : 1)->active) events[player].push_back(describe(m));
            });
    });
    server.start_map("de_dust2");
    const Player ann = server.connect("ann", {.flags = "d"});
    const Player bob = server.connect("bob", {.vgui_menus = false});
    server.run_frames(2);
    server.client_command(ann, "menuselect 2");
    server.client_command(bob, "menuselect 1");
    server.join_team(ann, Team::CT);
    server.join_team(bob, Team::T);
    server.kill(ann);
    server.press(ann, IN_RELOAD);
    server.client_command(ann, "menuselect 1");
    server.press(ann, IN_RELOAD);
    server.join_team(ann, Team::Spectator);
    server.new_round();
    server.change_map("de_inferno");
    server.run_frames(2);
    server.client_command(bob, "chooseteam");
    // What went to everybody as ann received it, the rest as each received it.
    std::map<int, std::vector<std::string>> received;
    for (Player p : {ann, bob})
        for (const char* name : {"TeamInfo", "ShowMenu", "VGUIMenu"})
            for (const ReceivedMessage& m : server.received(p, name))
                if (m.dest == MSG_ONE || p == ann) received[m.dest == MSG_ONE ? p.index : 0].push_back(describe(m));
    for (auto& [receiver, list] : events)
        std::sort(list.begin(), list.end());
    for (auto& [receiver, list] : received)
        std::sort(list.begin(), list.end());
    EXPECT_EQ(events, received);
    EXPECT_FALSE(received[ann.index].empty());
    EXPECT_FALSE(received[bob.index].empty());
}

const EventCase kEventCases[] = {
    {"no tool", "ispec_enable 0\n"},
    {"the invisible spectator", "ispec_enable 1\nispec_auto 1\n"},
    {"the ESP menu", "whdh_enable 1\n"},
    {"both", "ispec_enable 1\nispec_auto 1\nwhdh_enable 1\n"},
};

INSTANTIATE_TEST_SUITE_P(Tools, PluginEvents, testing::ValuesIn(kEventCases));

// Switched on before the first map, the tool waits for the game to register TeamInfo, in
// whatever letter case the game spells it.
class LateMessageNumbers : public testing::TestWithParam<const char*> {};

TEST_P(LateMessageNumbers, StartTheCapture) {
    ModuleScene scene({.start_map = false});
    host::Server& server = scene.server;
    server.game().team_info_name = GetParam();
    server.console("ispec_enable 1");
    EXPECT_FALSE(support::has_entry(server, TableKind::Engine, "pfnMessageBegin"));
    EXPECT_TRUE(support::has_entry(server, TableKind::EnginePost, "pfnRegUserMsg"));
    server.start_map("de_dust2");
    EXPECT_TRUE(support::has_entry(server, TableKind::Engine, "pfnMessageBegin"));
    EXPECT_FALSE(support::has_entry(server, TableKind::EnginePost, "pfnRegUserMsg"));
    const Player ann = server.connect("ann", {.flags = "d"});
    const Player bob = server.connect("bob");
    EXPECT_FALSE(server.listed(bob, ann).has_value());
    EXPECT_EQ(server.amxx().block_state(server.game().msg_team_info), BLOCK_NOT);
}

INSTANTIATE_TEST_SUITE_P(Names, LateMessageNumbers, testing::Values("TeamInfo", "teaminfo"));

// What the game writes may change after it handed it over: the layer keeps its own copy. Each
// watched message arrives once, or not at all where a plug-in blocks it, as without the module.
struct WrittenCase {
    const char* name;
    const char* message;
    bool origin;
    const char* text;  // null: the game passes a null text
    PluginAction plugin = nullptr;
    std::size_t delivered = 1;
    bool every_kind = false;  // a value of every kind and a second text after the first
};

void PrintTo(const WrittenCase& c, std::ostream* out) {
    *out << c.name;
}

class WrittenMessages : public testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenMessages, AreSentAgainAsTheGameWroteThem) {
    std::array<std::vector<std::string>, 2> seen;
    for (bool watched : {false, true}) {
        host::ServerOptions options;
        options.objects_before_spawn = true;
        ModuleScene scene(watched ? "ispec_enable 1\nwhdh_enable 1\n" : "", options);
        host::Server& server = scene.server;
        const Player ann = server.connect("ann");
        const int id = server.engine().user_message(GetParam().message)->id;
        if (GetParam().plugin) GetParam().plugin(server.amxx(), id);
        const std::size_t before = server.received(ann).size();
        server.in_server([&] {
            enginefuncs_t& e = server.game().eng();
            float origin[3] = {1.0f, 2.0f, 3.0f};
            e.pfnMessageBegin(MSG_ALL, id, GetParam().origin ? origin : nullptr, nullptr);
            origin[0] = origin[1] = origin[2] = 9.0f;
            e.pfnWriteByte(ann.index);
            e.pfnWriteString(GetParam().text);
            if (GetParam().every_kind) {
                e.pfnWriteChar(-3);
                e.pfnWriteShort(-1000);
                e.pfnWriteLong(70000);
                e.pfnWriteAngle(90.0f);
                e.pfnWriteCoord(-12.5f);
                e.pfnWriteString("second");
                e.pfnWriteEntity(ann.index);
                e.pfnWriteString("");
                e.pfnWriteByte(255);
            }
            e.pfnMessageEnd();
        });
        const std::vector<ReceivedMessage> all = server.received(ann);
        for (std::size_t i = before; i < all.size(); ++i)
            seen[watched ? 1 : 0].push_back(describe(all[i]));
    }
    ASSERT_EQ(seen[0].size(), GetParam().delivered);
    EXPECT_EQ(seen[1], seen[0]);
}

const WrittenCase kWritten[] = {
    {"with an origin", "TeamInfo", true, "CT"},
    {"without an origin", "TeamInfo", false, "CT"},
    {"with a null text", "TeamInfo", false, nullptr},
    {"a menu", "ShowMenu", false, "menu"},
    {"a VGUI menu", "VGUIMenu", false, " "},
    {"hooked by a plug-in", "TeamInfo", false, "CT", kHooks},
    {"a menu hooked by a plug-in", "ShowMenu", false, "menu", kHooks},
    {"blocked once by a plug-in", "VGUIMenu", false, " ", kBlocksOnce, 0},
    {"every kind of value and three texts", "TeamInfo", true, "CT", nullptr, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Messages, WrittenMessages, testing::ValuesIn(kWritten));

// Another plug-in switches the tool off while a watched message is being written: the message
// still arrives whole, and so do the next ones of other types.
TEST(UserMessageHooks, ACaptureCutShortByTheLastHandlerGoingIsDeliveredWhole) {
    ModuleScene scene("ispec_enable 1\n");
    host::Server& server = scene.server;
    const Player ann = server.connect("ann");
    bool switched = false;
    int writing = 0;
    server.metamod().set_other_hook<&enginefuncs_t::pfnMessageBegin>(
        false, [&](int, int type, const float*, edict_t*) { writing = type; });
    server.metamod().set_other_hook<&enginefuncs_t::pfnWriteByte>(false, [&](int) {
        if (!switched && writing == team_info_id(server)) {
            switched = true;
            support::set_cvar(server, "ispec_enable", "0");
        }
    });
    server.run_frames(4);
    const std::size_t before = server.received(ann).size();
    server.join_team(ann, Team::CT);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnWriteByte>(false);
    server.metamod().clear_other_hook<&enginefuncs_t::pfnMessageBegin>(false);
    ASSERT_TRUE(switched);
    support::set_cvar(server, "ispec_enable", "1");
    server.say(ann, "hello");
    std::vector<std::string> got;
    const std::vector<ReceivedMessage> all = server.received(ann);
    for (std::size_t i = before; i < all.size(); ++i)
        got.push_back(describe(all[i]));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "TeamInfo dest 2 0:1 6:\"CT\"");
    EXPECT_EQ(got.back(), "SayText dest 1 0:1 6:\"#Cstrike_Chat_All\" 6:\"\" 6:\"hello\n\"");
}

}  // namespace
