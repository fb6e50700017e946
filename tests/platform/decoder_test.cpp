// The scripted client's decoder against message blocks recorded from the real server (vbox, two
// bots, a client "ann" that signed on, chose the terrorists and said "hello"; fixtures/): the
// sign-on's facts, the announced user messages and delta descriptions, the entities of a game
// frame and a chat line, and the byte scrambling and move coding the channel relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/session.h"

namespace {

using hlclient::Bytes;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty block instead of
// an error, so SignedOn checks each block for emptiness before it parses it.
Bytes Fixture(const std::string& name) {
    std::ifstream in(std::string(VANTOREL_PLATFORM_TESTS_DIR) + "/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recorded sign-on: the answers to "new", "sendres" and "spawn", in the order they came.
hlclient::Session SignedOn(std::vector<std::string>* replies = nullptr) {
    // One session takes all five blocks, since what a block announces has to be there when a later
    // one, or a frame, is decoded.
    hlclient::Session session;
    for (int i = 0; i < 5; ++i) {
        const Bytes block = Fixture("signon-" + std::to_string(i) + ".bin");
        EXPECT_FALSE(block.empty()) << i;
        // Only the EXPECT forms fit here: the ASSERT forms return without a value, which a
        // function returning a session cannot do.
        EXPECT_TRUE(session.parse(block)) << "block " << i << ": " << session.error();
        // Replies are collected after each block, which keeps them in the order the blocks caused
        // them. Without a list to fill they are dropped.
        for (const std::string& reply : session.take_replies())
            if (replies != nullptr) replies->push_back(reply);
    }
    return session;
}

TEST(RecordedSignOn, GivesTheMapTheSlotAndTheRepliesInOrder) {
    std::vector<std::string> replies;
    const hlclient::Session session = SignedOn(&replies);
    EXPECT_EQ(session.map(), "vbox");
    EXPECT_EQ(session.max_clients(), 8);
    // Slots count from zero: the bots hold 0 and 1. Entity numbers and chat senders are one
    // higher, so the later tests look for her as slot() + 1, which is 3.
    EXPECT_EQ(session.slot(), 2);  // after the two bots
    // The size is asserted because the lines below index the list and would read past its end.
    ASSERT_EQ(replies.size(), 3U);
    EXPECT_EQ(replies[0], "sendres");
    // rfind with position 0 matches at the very start only, so this is a prefix test. What follows
    // the spawn count and its space is left open.
    EXPECT_EQ(replies[1].rfind("spawn " + std::to_string(session.spawn_count()) + " ", 0), 0U) << replies[1];
    EXPECT_EQ(replies[2], "sendents");
}

TEST(RecordedSignOn, AnnouncesTheGamesUserMessagesAndTheDeltaDescriptions) {
    const hlclient::Session session = SignedOn();
    std::vector<std::string> names;
    // Ids that give an empty name are passed over. The order of the names does not matter, as each
    // is searched for in the whole list.
    for (int id = 64; id < 256; ++id)
        if (const std::string name = session.user_message_name(id); !name.empty()) names.push_back(name);
    for (const char* name : {"SayText", "TextMsg", "ShowMenu", "VGUIMenu", "TeamInfo", "ScoreAttrib", "HudTextPro"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // Fields as the package's delta.lst declares them.
    struct Expected {
        const char* description;
        const char* field;
        // Flags or-ed together and compared as a whole: a field decoded as a float but without its
        // sign flag fails.
        std::uint32_t type;
        int bits;
        double premultiply;
    };
    const Expected rows[] = {
        {"usercmd_t", "msec", hlclient::kDtByte, 8, 1.0},
        {"usercmd_t", "forwardmove", hlclient::kDtFloat | hlclient::kDtSigned, 12, 1.0},
        {"entity_state_player_t", "origin[0]", hlclient::kDtFloat | hlclient::kDtSigned, 24, 32.0},
        {"entity_state_player_t", "animtime", hlclient::kDtTimeWindow8, 8, 1.0},
        {"weapon_data_t", "m_flTimeWeaponIdle", hlclient::kDtFloat | hlclient::kDtSigned, 22, 1000.0},
    };
    for (const Expected& row : rows) {
        const hlclient::DeltaDescription* description = session.delta(row.description);
        // Both lookups are asserted, not expected, since the lines after them dereference the
        // pointer and the iterator.
        ASSERT_NE(description, nullptr) << row.description;
        const auto field = std::find_if(description->begin(), description->end(),
                                        [&row](const hlclient::DeltaField& f) { return f.name == row.field; });
        ASSERT_NE(field, description->end()) << row.description << " " << row.field;
        EXPECT_EQ(field->type, row.type) << row.field;
        EXPECT_EQ(field->bits, row.bits) << row.field;
        EXPECT_DOUBLE_EQ(field->premultiply, row.premultiply) << row.field;
    }
    // For these four only the presence of the description is checked, not its fields.
    for (const char* name : {"entity_state_t", "custom_entity_state_t", "clientdata_t", "event_t"})
        EXPECT_NE(session.delta(name), nullptr) << name;
}

TEST(RecordedFrame, HoldsTheBotsAsPlayersInsideTheRoomWithTheirModels) {
    // The sign-on comes first: the frame builds on what it set up, and the model numbers below are
    // looked up in the list it gave.
    hlclient::Session session = SignedOn();
    ASSERT_TRUE(session.parse(Fixture("datagram.bin"))) << session.error();
    EXPECT_GT(session.time(), 0.0);
    int players = 0;
    // With 8 clients and slot 2, the numbers 1, 2 and 4 to 8 pass the filter; 3 is the client
    // itself and anything above 8 is no player.
    for (const auto& [number, entity] : session.entities) {
        // The client's own player, not spawned yet, is there too.
        if (number < 1 || number > session.max_clients() || number == session.slot() + 1) continue;
        ++players;
        // vbox: x and y from -512 to 512, z from 0 to 256.
        for (const char* axis : {"origin[0]", "origin[1]"}) {
            EXPECT_GT(entity.state.number(axis), -512.0) << number << " " << axis;
            EXPECT_LT(entity.state.number(axis), 512.0) << number << " " << axis;
        }
        EXPECT_GT(entity.state.number("origin[2]"), 0.0) << number;
        EXPECT_LT(entity.state.number("origin[2]"), 256.0) << number;
        // Entity fields are held as plain numbers, so the model index is cast back to an integer
        // to serve as a key.
        const auto model = session.models().find(static_cast<int>(entity.state.number("modelindex")));
        ASSERT_NE(model, session.models().end()) << number;
        EXPECT_EQ(model->second.rfind("models/player", 0), 0U) << model->second;
    }
    // Without this count a frame holding no players would pass, because the checks in the loop
    // would never run.
    EXPECT_EQ(players, 2);
    EXPECT_FALSE(session.client_data.numbers.empty());
}

TEST(RecordedFrame, CarriesTheChatLineOfTheDeadTerrorist) {
    hlclient::Session session = SignedOn();
    ASSERT_TRUE(session.parse(Fixture("chat.bin"))) << session.error();
    ASSERT_EQ(session.chat.size(), 1U);
    // The sender is an entity number, one above the zero-based slot.
    EXPECT_EQ(session.chat[0].sender, session.slot() + 1);
    EXPECT_EQ(session.chat[0].parts.front(), "#Cstrike_Chat_AllDead");
    // The first part names the format; ChatText gives the spoken text with its line end still on
    // it.
    EXPECT_EQ(hlclient::ChatText(session.chat[0]), "hello\n");
}

TEST(ChannelCoding, ScramblingIsUndoneForEveryTableAndKeepsATrailingPartialWord) {
    // Eleven bytes make two whole four-byte words, 1 to 8, and a partial word, 9 to 11, which must
    // come through untouched.
    const Bytes plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (hlclient::MungeTable table :
         {hlclient::MungeTable::Move, hlclient::MungeTable::Packet, hlclient::MungeTable::MapChecksum}) {
        // The sequences include zero, values that fill one byte, and 123456, which needs more than
        // one.
        for (int sequence : {0, 1, 0x7F, 0xFF, 123456}) {
            // Scrambling works in place, so each round starts from a fresh copy.
            Bytes data = plain;
            hlclient::Munge(data.data(), data.size(), sequence, table);
            EXPECT_NE(Bytes(data.begin(), data.begin() + 8), Bytes(plain.begin(), plain.begin() + 8));
            EXPECT_EQ(Bytes(data.begin() + 8, data.end()), Bytes(plain.begin() + 8, plain.end()));
            // The same sequence and table go into both calls, as they select the scrambling to be
            // undone.
            hlclient::Unmunge(data.data(), data.size(), sequence, table);
            EXPECT_EQ(data, plain) << sequence;
        }
    }
}

TEST(ChannelCoding, AMoveReadsBackThroughTheServersDescription) {
    const hlclient::Session session = SignedOn();
    const hlclient::DeltaDescription* usercmd = session.delta("usercmd_t");
    ASSERT_NE(usercmd, nullptr);
    hlclient::Fields move;
    // The negative forwardmove exercises the sign and the set bit 13, value 8192, a button field
    // wider than one byte.
    move.numbers = {{"msec", 33}, {"buttons", 1 << 13}, {"forwardmove", -250}, {"viewangles[1]", 90}};
    hlclient::Writer writer;
    // Written against an empty base, and read back below against the same one: a delta means
    // nothing without the base it was made from.
    hlclient::WriteDelta(writer, *usercmd, hlclient::Fields(), move);
    hlclient::Reader reader(writer.data());
    reader.start_bits();
    const hlclient::Fields back = hlclient::ReadDelta(reader, *usercmd, hlclient::Fields());
    reader.end_bits();
    // Nothing may be left over, which shows that reader and writer agree on the length as well as
    // on the values.
    EXPECT_TRUE(reader.at_end());
    // The comparison allows 0.01 because a field travels in a fixed number of bits and may be
    // rounded.
    for (const auto& [name, value] : move.numbers)
        EXPECT_NEAR(back.number(name), value, 0.01) << name;
}

}  // namespace
