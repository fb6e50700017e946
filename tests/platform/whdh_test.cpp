// The admin ESP on the real platform (vwall: a wall between the teams' spawns with a doorway off
// to the side), through scripted clients: a spectating admin who watches a counter-terrorist in
// first person gets the ESP menu on the reload key, lines and boxes towards the terrorists, and a
// wall marker only for a terrorist the wall hides from the watched player, never for one in the
// doorway or in plain sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "players.h"

namespace {

using hlclient::Client;
using hlclient::Session;

class PlatformEsp : public platform::PlayersCase {};

int ModelIndex(const Session& session, const std::string& name) {
    for (const auto& [index, model] : session.models())
        if (model == name) return index;
    return -1;
}

// The owners of the wall markers in the client's last packet.
std::set<int> MarkerOwners(const Session& session) {
    const int marker = ModelIndex(session, "sprites/whdh.spr");
    std::set<int> owners;
    for (const auto& [number, entity] : session.entities)
        if (!entity.custom && marker > 0 && entity.state.number("modelindex") == marker)
            owners.insert(static_cast<int>(entity.state.number("owner")));
    return owners;
}

std::optional<hlclient::Entity> MarkerOf(const Session& session, int owner) {
    const int marker = ModelIndex(session, "sprites/whdh.spr");
    for (const auto& [number, entity] : session.entities)
        if (!entity.custom && marker > 0 && entity.state.number("modelindex") == marker &&
            entity.state.number("owner") == owner)
            return entity;
    return std::nullopt;
}

bool Near(const platform::Spot& spot, const float point[3], float within) {
    return std::hypot(spot.x - point[0], spot.y - point[1]) <= within;
}

// A line of the last second from the watched player towards the spot, in the colour given.
bool GotLine(const Session& session, int from, const platform::Spot& to, int red, int green, int blue) {
    return std::any_of(session.beams.begin(), session.beams.end(), [&](const hlclient::Beam& beam) {
        return beam.type == 1 && beam.start_entity == from && session.time() - beam.time < 1.0 &&
               Near(to, beam.end, 4) && beam.colour[0] == red && beam.colour[1] == green && beam.colour[2] == blue;
    });
}

// A box of the last second in the colour given, its top on the way from `eye` towards `to`.
bool GotBox(const Session& session, const platform::Spot& eye, const platform::Spot& to, int red, int green, int blue) {
    const float bearing = std::atan2(to.y - eye.y, to.x - eye.x);
    return std::any_of(session.beams.begin(), session.beams.end(), [&](const hlclient::Beam& beam) {
        const float towards = std::atan2(beam.start[1] - eye.y, beam.start[0] - eye.x);
        return beam.type == 0 && session.time() - beam.time < 1.0 && std::fabs(towards - bearing) < 0.02f &&
               beam.colour[0] == red && beam.colour[1] == green && beam.colour[2] == blue;
    });
}

bool GotMenu(const Session& session, const std::string& line) {
    return std::any_of(session.menus.begin(), session.menus.end(),
                       [&line](const hlclient::Menu& menu) { return menu.text.find(line) != std::string::npos; });
}

TEST_F(PlatformEsp, TheWatchingAdminGetsTheMenuLinesBoxesAndAMarkerOnlyForTheHiddenEnemy) {
    platform::Server& server = lay_out({.map = "vwall"});
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("whdh_enable", "1"));
    ASSERT_TRUE(make_admin("ann"));
    ASSERT_TRUE(start());

    Client& bob = join_team("bob", 2);
    Client& tom = join_team("tom", 1);
    Client& tim = join_team("tim", 1);
    Client& eve = join_team("eve", 1);
    Client& ann = join("ann", true);
    Client& dan = join("dan");
    ASSERT_TRUE(platform::NewRound(server, {&bob, &tom, &tim, &eve}));

    // Ann spectates Bob through his eyes.
    ann.command("jointeam 6");
    const int bob_index = platform::IndexOf(bob);
    const auto watches_bob = [bob_index](const Session& s) {
        return s.client_data.number("iuser1") == 4 && s.client_data.number("iuser2") == bob_index;
    };
    for (int tries = 0; tries < 10 && !ann.read(watches_bob); ++tries) {
        ann.command("specmode 4");
        ann.command("follow bob");
        ann.wait_until(watches_bob, 2);
    }
    ASSERT_TRUE(ann.read(watches_bob)) << ann.read(platform::ClientData) << ann.read(platform::Received);
    // Dan, without access, watches Bob the same way.
    dan.command("jointeam 6");
    for (int tries = 0; tries < 10 && !dan.read(watches_bob); ++tries) {
        dan.command("specmode 4");
        dan.command("follow bob");
        dan.wait_until(watches_bob, 2);
    }
    ASSERT_TRUE(dan.read(watches_bob)) << dan.read(platform::ClientData);
    dan.press(hlclient::kInReload);

    // The menu on the reload key: a fresh connection shows opponents, markers and lines on, boxes
    // off; key 4 turns the boxes on.
    ann.press(hlclient::kInReload);
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotMenu(s, "4. Boxes [off]"); }, 10)) << ann.log();
    ann.release();
    const hlclient::Menu menu = ann.read([](const Session& s) { return s.menus.back(); });
    EXPECT_EQ(menu.keys, 527);
    EXPECT_EQ(menu.text,
              "Admin ESP\n\n1. Show: opponents\n2. Wall markers [on]\n3. Lines [on]\n4. Boxes [off]\n\n0. Exit\n");
    ann.command("menuselect 4");
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotMenu(s, "4. Boxes [on]"); }, 10)) << ann.log();

    // All three terrorists stand behind the wall: a marker, a line and a (wall-coloured) box each.
    const platform::Spot bob_at = bob.read([](const Session& s) { return platform::Origin(s); });
    const platform::Spot tom_at = tom.read([](const Session& s) { return platform::Origin(s); });
    const int tom_index = platform::IndexOf(tom);
    const int tim_index = platform::IndexOf(tim);
    const int eve_index = platform::IndexOf(eve);
    EXPECT_TRUE(ann.wait_until(
        [&](const Session& s) {
            return MarkerOwners(s) == std::set<int>{tom_index, tim_index, eve_index};
        },
        10))
        << ann.log();
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return GotLine(s, bob_index, tom_at, 150, 0, 0); }, 5));
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return GotBox(s, bob_at, tom_at, 0, 255, 0); }, 5));

    // Tim steps into the doorway, Eve walks through it into Bob's sight.
    EXPECT_TRUE(platform::WalkTo(eve, 192, 60, 20)) << eve.read(platform::ClientData);
    EXPECT_TRUE(platform::WalkTo(eve, 192, -160, 20)) << eve.read(platform::ClientData);
    EXPECT_TRUE(platform::WalkTo(tim, 192, 60, 20)) << tim.read(platform::ClientData);
    EXPECT_TRUE(platform::WalkTo(tim, 192, 0, 10, 6)) << tim.read(platform::ClientData);
    const platform::Spot eve_at = eve.read([](const Session& s) { return platform::Origin(s); });
    ann.clear_records();

    // Only Tom keeps his marker, on the wall between him and Bob.
    const auto only_tom = [&](const Session& s) { return MarkerOwners(s) == std::set<int>{tom_index}; };
    EXPECT_TRUE(ann.wait_until(only_tom, 10)) << ann.log();
    EXPECT_FALSE(ann.wait_until(
        [&](const Session& s) { return MarkerOwners(s).count(tim_index) + MarkerOwners(s).count(eve_index) != 0; }, 3))
        << "a marker for a player in sight";
    const std::optional<hlclient::Entity> marker = ann.read([&](const Session& s) { return MarkerOf(s, tom_index); });
    EXPECT_TRUE(marker.has_value());
    if (marker) {
        const float x = static_cast<float>(marker->state.number("origin[0]"));
        const float y = static_cast<float>(marker->state.number("origin[1]"));
        // In front of the wall's face on Bob's side (y = -16), where the sight line meets it.
        EXPECT_LE(y, -15);
        EXPECT_GE(y, -48);
        EXPECT_GE(x, std::min(bob_at.x, tom_at.x) - 20);
        EXPECT_LE(x, std::max(bob_at.x, tom_at.x) + 20);
    }
    // Eve in sight has a team-coloured box; Tom's stays the wall's colour.
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return GotBox(s, bob_at, eve_at, 105, 60, 60); }, 5));
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return GotBox(s, bob_at, tom_at, 0, 255, 0); }, 5));
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return GotLine(s, bob_index, eve_at, 150, 0, 0); }, 5));

    // Nobody else gets any of it: not Dan without access (nor the menu), not the players.
    for (Client* other : {&dan, &bob, &tom, &eve}) {
        EXPECT_TRUE(other->read([](const Session& s) {
            return s.beams.empty() && MarkerOwners(s).empty() && !GotMenu(s, "Admin ESP");
        })) << other->name();
    }
}

// A plug-in's menu shown over the ESP menu takes the keys: the ESP menu does not answer them,
// and the reload key opens it again as it was.
TEST_F(PlatformEsp, APluginsMenuOverTheEspMenuGetsItsKeys) {
    platform::Server& server = lay_out();
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("whdh_enable", "1"));
    ASSERT_TRUE(server.add_plugin("plugins/menu_over_esp.sma")) << server.log();
    ASSERT_TRUE(make_admin("ann"));
    ASSERT_TRUE(start());
    Client& ann = join("ann", true);
    ann.command("jointeam 6");
    ASSERT_TRUE(ann.wait_until([](const Session& s) { return s.client_data.number("iuser1") != 0; }, 10))
        << ann.read(platform::ClientData);

    ann.press(hlclient::kInReload);
    ASSERT_TRUE(ann.wait_until([](const Session& s) { return GotMenu(s, "Admin ESP"); }, 10))
        << ann.read(platform::Received);
    ann.release();
    ann.clear_records();
    EXPECT_NE(server.run("vt_menu " + std::to_string(platform::IndexOf(ann))).find("vt menu shown"), std::string::npos);
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotMenu(s, "Test menu"); }, 10))
        << ann.read(platform::Received);

    server.skip_output();
    ann.command("menuselect 1");
    EXPECT_TRUE(server.wait_for("vt menu key " + std::to_string(platform::IndexOf(ann)) + " 1", 10));
    // Key 1 of the ESP menu would have shown it again with the next mode.
    EXPECT_FALSE(ann.wait_until([](const Session& s) { return GotMenu(s, "Admin ESP"); }, 2));

    ann.press(hlclient::kInReload);
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotMenu(s, "1. Show: opponents"); }, 10))
        << ann.read(platform::Received);
    ann.release();
}

}  // namespace
