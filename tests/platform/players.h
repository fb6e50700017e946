// Scripted players on a real server, for the tool cases: a fixture that lays a server out, makes
// admins and connects clients (their logs printed when the case fails), and what the cases ask of
// a client (its entity index, whether it got a text, where it stands, walking it somewhere).
//
//   class PlatformSomething : public platform::PlayersCase {};
//   platform::Server& server = lay_out({.map = "vwall"});
//   ASSERT_TRUE(make_admin("ann"));
//   ASSERT_TRUE(server.start());
//   hlclient::Client& ann = join("ann", true);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "platform_server.h"

namespace platform {

class PlayersCase : public Case<> {
protected:
    // The server of this case, unpacked and installed; not booted.
    Server& lay_out(ServerOptions options = {});
    // Boots it with the teams as the cases make them: no balancing at new rounds.
    bool start();
    // Every flag for the player of that name with the password "secret" (users.ini).
    bool make_admin(const std::string& name);
    // A connected client past the welcome text; an admin gives his password; a client with `vgui`
    // asks for the game's graphical menus (VGUIMenu) instead of text menus (ShowMenu).
    hlclient::Client& join(const std::string& name, bool admin = false, bool vgui = false);
    // Joins a team by the team menu's slot (1 terrorists, 2 counter-terrorists) with the first class.
    hlclient::Client& join_team(const std::string& name, int slot, bool admin = false, bool vgui = false);
    void TearDown() override;

    std::unique_ptr<Server> server_;
    std::vector<std::unique_ptr<hlclient::Client>> clients_;
};

// The graphical team menu's number (VGUIMenu).
constexpr int kTeamMenu = 2;
// Whether the graphical menu of that number (VGUIMenu) arrived.
bool GotVguiMenu(const hlclient::Session& session, int menu);
// The client's own entity index.
int IndexOf(hlclient::Client& client);
// Whether a TextMsg whose first part is `text` arrived.
bool GotTextMessage(const hlclient::Session& session, const std::string& text);
// Whether a chat line containing `text` arrived.
bool GotChat(const hlclient::Session& session, const std::string& text);
// Whether `name` is in the client's player list.
bool Lists(const hlclient::Session& session, const std::string& name);
// Whether the player of entity `index` is in `team` ("CT", "TERRORIST", "SPECTATOR") by TeamInfo.
bool InTeam(const hlclient::Session& session, int index, const std::string& team);
// Whether the user message arrived after the TextMsg `text` (a spawn after "#Game_will_restart_in"),
// both among the user messages from number `from` on.
bool GotAfterText(const hlclient::Session& session, const std::string& message, const std::string& text,
                  std::size_t from = 0);
// Starts a new round once every player is in his team (players who join a team after the
// round's first seconds wait for the next one), and waits for each to spawn in it.
bool NewRound(Server& server, const std::vector<hlclient::Client*>& players, double seconds = 30);
// The user messages received, by name, with the texts of TextMsg (for failure messages).
std::string Received(const hlclient::Session& session);
// The client data's fields (for failure messages).
std::string ClientData(const hlclient::Session& session);
// Where the client's player stands (its client data).
struct Spot {
    float x = 0;
    float y = 0;
    float z = 0;
};
Spot Origin(const hlclient::Session& session);
// Walks the client's player to (x, y), straight on; true once within `within` units.
bool WalkTo(hlclient::Client& client, float x, float y, double seconds, float within = 10);

}  // namespace platform
