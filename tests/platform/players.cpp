/*
 * Connects scripted clients to a real server and reads back what each one received. The fixture
 * methods run in order: lay_out creates the server that the others dereference, start boots it,
 * and join needs its port. The free functions test a client's Session, which keeps what has
 * arrived, so a match may be an old one unless the caller gives a starting position. Those taking
 * a Client or Server also act: they steer a player or restart the round and wait for the result.
 */
#include "players.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace platform {

using hlclient::Session;

Server& PlayersCase::lay_out(ServerOptions options) {
    server_ = std::make_unique<Server>(std::move(options));
    return *server_;
}

// A failed boot returns before anything is typed on the console, and the last check catches a
// server that ended after booting.
bool PlayersCase::start() {
    if (!server_->start()) return false;
    // Through run(), so that it is in force before anyone joins. (The limit on a team's size the
    // game reads only now and then: cases join one team's players so that it holds.)
    server_->run("mp_autoteambalance 0");
    return server_->running();
}

// join sends this same password for an admin, so the two must change together.
bool PlayersCase::make_admin(const std::string& name) {
    return server_->append_line("addons/amxmodx/configs/users.ini",
                                "\"" + name + "\" \"secret\" \"abcdefghijklmnopqrstu\" \"a\"");
}

hlclient::Client& PlayersCase::join(const std::string& name, bool admin, bool vgui) {
    hlclient::ClientOptions options{.name = name};
    if (admin) options.info["_pw"] = "secret";
    if (vgui) options.info["_vgui_menus"] = "1";
    // Each client is held by pointer, so the reference join returns stays valid when later joins
    // make the vector grow.
    clients_.push_back(std::make_unique<hlclient::Client>(server_->port(), options));
    hlclient::Client& client = *clients_.back();
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the client is returned even after a failure.
    EXPECT_TRUE(client.connect()) << client.log();
    // The game holds a new player on its welcome text until he presses a key (jump here); only
    // then does it offer the team menu and let him into the game.
    client.press(hlclient::kInJump);
    // Either form of the team menu ends the wait, so this serves clients with and without vgui.
    EXPECT_TRUE(client.wait_until(
        [](const Session& s) {
            return std::any_of(
                       s.menus.begin(), s.menus.end(),
                       [](const hlclient::Menu& m) { return m.text.find("Team_Select") != std::string::npos; }) ||
                   GotVguiMenu(s, kTeamMenu);
        },
        10))
        << client.name() << " got no team menu; received " << client.read(Received);
    client.release();
    return client;
}

// Returns without waiting for the game to act on the two commands; NewRound does wait for the
// team.
hlclient::Client& PlayersCase::join_team(const std::string& name, int slot, bool admin, bool vgui) {
    hlclient::Client& client = join(name, admin, vgui);
    client.command("jointeam " + std::to_string(slot));
    client.command("joinclass 1");
    return client;
}

// The logs must be printed before the clients are destroyed, and the clients go while their server
// still exists.
void PlayersCase::TearDown() {
    if (HasFailure())
        for (const auto& client : clients_)
            std::cout << client->log();
    clients_.clear();
}

bool GotVguiMenu(const Session& session, int menu) {
    return std::find(session.vgui_menus.begin(), session.vgui_menus.end(), menu) != session.vgui_menus.end();
}

// Slots count from 0 and player entities from 1, as entity 0 is the world: slot 0 gives index 1.
int IndexOf(hlclient::Client& client) {
    return client.read([](const Session& s) { return s.slot() + 1; });
}

// The first part must equal the text exactly, while GotChat accepts it anywhere in the line.
bool GotTextMessage(const Session& session, const std::string& text) {
    return std::any_of(session.text_messages.begin(), session.text_messages.end(),
                       [&text](const hlclient::TextMessage& m) { return !m.parts.empty() && m.parts[0] == text; });
}

bool GotChat(const Session& session, const std::string& text) {
    return std::any_of(session.chat.begin(), session.chat.end(), [&text](const hlclient::ChatLine& line) {
        return hlclient::ChatText(line).find(text) != std::string::npos;
    });
}

bool Lists(const Session& session, const std::string& name) {
    // Kept in a local so that both iterators come from the same vector.
    const std::vector<std::string> names = session.player_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A player with no team recorded yet is in none, so the answer is false.
bool InTeam(const Session& session, int index, const std::string& team) {
    const auto found = session.teams.find(index);
    return found != session.teams.end() && found->second == team;
}

bool GotAfterText(const Session& session, const std::string& message, const std::string& text, std::size_t from) {
    bool seen = false;
    // Order decides: with ResetHUD, the text, ResetHUD, only the second ResetHUD counts. The
    // terminating zero is part of the comparison, so a longer text that merely begins the same
    // does not match.
    for (std::size_t i = from; i < session.user_messages.size(); ++i) {
        const hlclient::UserMessage& m = session.user_messages[i];
        if (seen && m.name == message) return true;
        // TextMsg: the destination byte, then the text.
        if (m.name == "TextMsg" && m.body.size() > 1 &&
            std::string(m.body.begin() + 1, m.body.end()).rfind(text + std::string(1, '\0'), 0) == 0)
            seen = true;
    }
    return false;
}

// The time limit applies to each wait, not to the whole call: two players at 30 seconds can take
// up to 120. A timeout is also recorded as a test failure, so it shows even if the caller ignores
// the result.
bool NewRound(Server& server, const std::vector<hlclient::Client*>& players, double seconds) {
    // Each has joined his team first, or the round starts without him.
    for (hlclient::Client* player : players) {
        const int index = IndexOf(*player);
        if (!player->wait_until(
                [index](const Session& s) { return InTeam(s, index, "CT") || InTeam(s, index, "TERRORIST"); },
                seconds)) {
            ADD_FAILURE() << player->name() << " joined no team; received " << player->read(Received);
            return false;
        }
    }
    // Only what comes from now on: an earlier round's restart does not count.
    std::vector<std::size_t> from;
    // Counted before the command is sent, so no reply can slip in below the starting position;
    // from[i] belongs to players[i].
    for (hlclient::Client* player : players)
        from.push_back(player->read([](const Session& s) { return s.user_messages.size(); }));
    server.command("sv_restartround 1");
    for (std::size_t i = 0; i < players.size(); ++i)
        if (hlclient::Client* player = players[i]; !player->wait_until(
                [at = from[i]](const Session& s) { return GotAfterText(s, "ResetHUD", "#Game_will_restart_in", at); },
                seconds)) {
            ADD_FAILURE() << player->name() << " did not spawn in the new round; received " << player->read(Received);
            return false;
        }
    return true;
}

std::string Received(const Session& session) {
    std::string text;
    for (const hlclient::UserMessage& m : session.user_messages) {
        text += m.name;
        // Skips the destination byte and stops at the first zero, so a body of 4, "#A", 0, "x", 0
        // prints as TextMsg(#A).
        if (m.name == "TextMsg" && m.body.size() > 1) {
            std::string first(m.body.begin() + 1, m.body.end());
            text += "(" + first.substr(0, first.find('\0')) + ")";
        }
        text += ' ';
    }
    return text;
}

std::string ClientData(const Session& session) {
    std::string text;
    for (const auto& [name, value] : session.client_data.numbers)
        text += name + "=" + std::to_string(value) + " ";
    return text;
}

Spot Origin(const Session& session) {
    const hlclient::Fields& data = session.client_data;
    return {static_cast<float>(data.number("origin[0]")), static_cast<float>(data.number("origin[1]")),
            static_cast<float>(data.number("origin[2]"))};
}

// Heading and speed are worked out afresh from the latest origin about every 30 ms; height is
// ignored. Speed is four times the distance, held between 40 and 250: 100 units away gives 250, 30
// gives 120.
bool WalkTo(hlclient::Client& client, float x, float y, double seconds, float within) {
    constexpr float kDegrees = 57.29578f;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        const Spot at = client.read([](const Session& s) { return Origin(s); });
        const float dx = x - at.x;
        const float dy = y - at.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= within) {
            client.walk(0, 0);
            return true;
        }
        // atan2 gives radians and the view takes degrees: a goal at dx 0, dy 100 gives 90.
        client.look(0, std::atan2(dy, dx) * kDegrees);
        // Slower near the goal, so that the player stops on it.
        client.walk(std::clamp(distance * 4, 40.0f, 250.0f), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Out of time, the player is told to stop as well, so that he does not walk on into the
    // caller's next step.
    client.walk(0, 0);
    return false;
}

}  // namespace platform
