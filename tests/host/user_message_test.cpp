// User messages follow the engine's rules: their sizes, their beginnings, unknown ones, coordinates
// and the clients not yet in the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;

using HostSceneDeathTest = ::testing::Test;

// Sends one user message with the given bytes (as WriteByte calls) and strings to everyone.
void send(Server& server, const char* name, int bytes, const std::string& text = {}) {
    // The payload of a message sent here is the byte count plus, when there is text, its length
    // and the closing zero. The name has to be one the engine knows, since the answer of
    // user_message is dereferenced unchecked.
    const enginefuncs_t& e = server.engine().functions();
    e.pfnMessageBegin(MSG_ALL, server.engine().user_message(name)->id, nullptr, nullptr);
    for (int i = 0; i < bytes; ++i)
        e.pfnWriteByte(7);
    // An empty text writes nothing at all, not even the closing zero, so a message of bytes alone
    // has exactly the size asked for.
    if (!text.empty()) e.pfnWriteString(text.c_str());
    e.pfnMessageEnd();
}

// The size counts the string's closing zero: 1 byte, 190 letters and the zero make 192, the
// largest size that still goes out.
TEST(HostScene, AVariableMessageOfTheLimitGoesOut) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    send(server, "SayText", 1, std::string(190, 'x'));
    EXPECT_EQ(server.chat_lines(ann).size(), 1u);
    // ScoreAttrib has a fixed size of 2, so exactly two bytes must be written.
    send(server, "ScoreAttrib", 2);
    EXPECT_EQ(server.received(ann, "ScoreAttrib").size(), 1u);
}

// Each death statement runs in a child process and builds its own server there, so the fatal end
// leaves the test process alive. One letter more than in the test above gives 1 + 191 + 1 = 193
// bytes.
TEST_F(HostSceneDeathTest, OversizedUserMessagesAreFatal) {
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "SayText", 1, std::string(191, 'x'));
        },
        "Refusing to send user message SayText of 193 bytes to client, user message size limit is 192 bytes");
    // For a message of fixed size the declared size is what counts: 3 bytes are far below the
    // limit of 192 and still fatal.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "ScoreAttrib", 3);
        },
        "User Msg 'ScoreAttrib': 3 bytes written, expected 2");
    // Nor is a short one padded.
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            send(server, "ScoreAttrib", 1);
        },
        "User Msg 'ScoreAttrib': 1 bytes written, expected 2");
}

// One way to begin a message wrongly, with the text the server must end with.
struct BadBegin {
    const char* name;
    int dest;
    bool target;
    // Replaces the valid number of TeamInfo by 0, so that the type is the only thing wrong in that
    // row.
    bool type_zero;
    // Matched as a regular expression, hence the escaped parentheses in the last row.
    const char* fatal;
};

class HostSceneBadBegin : public ::testing::TestWithParam<BadBegin> {};

// Nothing is written and the message is not ended, so the fatal error has to come from
// pfnMessageBegin itself.
TEST_P(HostSceneBadBegin, EndsTheServer) {
    const BadBegin& c = GetParam();
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            const Player ann = server.connect("ann");
            const int type = c.type_zero ? 0 : server.engine().user_message("TeamInfo")->id;
            server.engine().functions().pfnMessageBegin(c.dest, type, nullptr, c.target ? server.edict(ann) : nullptr);
        },
        c.fatal);
}

// The two destinations for one client need a target and the two broadcasts must have none. The
// last row has a proper destination, so only its type can be refused.
INSTANTIATE_TEST_SUITE_P(HostScene, HostSceneBadBegin,
                         ::testing::Values(BadBegin{"OneWithoutTarget", MSG_ONE, false, false,
                                                    "PF_MessageBegin_I: with no target entity"},
                                           BadBegin{"UnreliableOneWithoutTarget", MSG_ONE_UNRELIABLE, false, false,
                                                    "PF_MessageBegin_I: with no target entity"},
                                           BadBegin{"AllWithTarget", MSG_ALL, true, false,
                                                    "Cannot use broadcast message with a target entity"},
                                           BadBegin{"BroadcastWithTarget", MSG_BROADCAST, true, false,
                                                    "Cannot use broadcast message with a target entity"},
                                           BadBegin{"TypeZero", MSG_ALL, false, true, "bogus message type \\( 0 \\)"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HostScene, AnUnknownUserMessageIsDroppedWithADeveloperLine) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    // Counts are compared because ann may already hold messages from connecting.
    const std::size_t before = server.received(ann).size();
    const enginefuncs_t& e = server.engine().functions();
    // The beginning and the byte are accepted; the message is dropped when it ends, as the name in
    // the console line tells.
    e.pfnMessageBegin(MSG_ALL, 250, nullptr, nullptr);
    e.pfnWriteByte(1);
    e.pfnMessageEnd();
    EXPECT_EQ(server.received(ann).size(), before);
    EXPECT_EQ(server.console_output().back(), "PF_MessageEnd_I: Unknown User Msg 250");
    // The engine's own messages go out by number.
    e.pfnMessageBegin(MSG_ALL, SVC_TEMPENTITY, nullptr, nullptr);
    // The type byte alone is enough here, since the message is counted and not decoded.
    e.pfnWriteByte(TE_BEAMPOINTS);
    e.pfnMessageEnd();
    EXPECT_EQ(server.received(ann).size(), before + 1);
}

struct CoordCase {
    float written, read;
};

TEST(HostScene, ACoordTravelsAsAShortOfEighths) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    const CoordCase cases[] = {{100.0f, 100.0f},
                               {1.0f / 16, 0.0f},
                               {-3.3f, -3.25f},
                               {4095.9f, 4095.875f},
                               {4096.0f, -4096.0f},
                               {-4100.0f, 4092.0f},
                               // Beyond the integers, as x86 converts: the lowest one, whose short is 0.
                               {1e30f, 0.0f},
                               {-INFINITY, 0.0f},
                               {NAN, 0.0f}};
    const enginefuncs_t& e = server.engine().functions();
    for (const CoordCase& c : cases) {
        // Without this the messages of earlier rows would pile up and the size check below would
        // fail from the second row on.
        server.clear_received(ann);
        e.pfnMessageBegin(MSG_ALL, SVC_TEMPENTITY, nullptr, nullptr);
        e.pfnWriteCoord(c.written);
        e.pfnMessageEnd();
        const std::vector<host::ReceivedMessage> got = server.received(ann);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].args.size(), 1u);
        // Exact comparison is right here: eighths in this range have an exact float value.
        EXPECT_EQ(got[0].args[0].f, c.read) << c.written;
    }
}

// Between his connection and his entering the game a client has no place for messages: the engine
// loses what is sent to him then, to him alone or to all, also while the game puts him in (ReHLDS
// makes him active after pfnClientPutInServer).
TEST(HostScene, MessagesToAClientNotYetInTheGameAreLost) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    const enginefuncs_t& e = server.engine().functions();
    constexpr int kMark = 0x40;  // flags no game message carries
    // Counts the messages really sent, so that bob's empty result can't come from hooks that did
    // not run.
    int sent = 0;
    // Sends one marked message to the entity alone and one to all. The broadcast passes no target,
    // because pfnMessageBegin ends the server when it gets one.
    const auto send_marks = [&](edict_t* entity) {
        for (int dest : {MSG_ONE, MSG_ALL}) {
            e.pfnMessageBegin(dest, server.engine().user_message("ScoreAttrib")->id, nullptr,
                              dest == MSG_ONE ? entity : nullptr);
            e.pfnWriteByte(server.engine().index_of(entity));
            e.pfnWriteByte(kMark);
            e.pfnMessageEnd();
            ++sent;
        }
    };
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        true, [&](edict_t* entity, const char*, const char*, char*) {
            send_marks(entity);
            return 1;
        });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(true,
                                                                          [&](edict_t* entity) { send_marks(entity); });
    const Player bob = server.connect("bob");
    // The hooks refer to locals of this test and have done their work once bob is connected.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(true);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(true);
    // Two hooks with two destinations each.
    EXPECT_EQ(sent, 4);
    // The game may send ScoreAttrib messages of its own, so only those with the mark in their
    // second byte count.
    auto marked = [&](Player viewer) {
        int count = 0;
        for (const host::ReceivedMessage& m : server.received(viewer, "ScoreAttrib"))
            count += m.args[1].i == kMark ? 1 : 0;
        return count;
    };
    // ann, in the game, got both broadcasts; bob got none; once in the game he gets what is sent.
    EXPECT_EQ(marked(ann), 2);
    EXPECT_EQ(marked(bob), 0);
    // The same two messages as before, one to bob alone and one to all; now both reach him.
    send_marks(server.engine().edict(bob.index));
    EXPECT_EQ(marked(bob), 2);
}

// A byte written to the open message does not close it: without pfnMessageEnd the next beginning
// is fatal.
TEST_F(HostSceneDeathTest, AMessageBegunInsideAnOpenOneIsFatal) {
    EXPECT_DEATH(
        {
            Server server;
            server.start_map("de_dust2");
            const enginefuncs_t& e = server.engine().functions();
            e.pfnMessageBegin(MSG_ALL, server.engine().user_message("TeamInfo")->id, nullptr, nullptr);
            e.pfnWriteByte(1);
            e.pfnMessageBegin(MSG_ALL, 76, nullptr, nullptr);
        },
        "PF_MessageBegin_I: New message started when msg '76' has not been sent yet");
}

}  // namespace
