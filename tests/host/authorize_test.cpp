// AMX Mod X's authorisation of players at connect and when a pending id arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using host::Player;
using host::Server;

// What AMX Mod X's authorisation callbacks saw: who, under which id, whether he was in the game
// already and the flags his record held then.
struct Authorisation {
    int index;
    std::string id;
    bool in_game;
    int flags;
    bool operator==(const Authorisation&) const = default;
};
std::vector<Authorisation>* g_authorisations = nullptr;

void RecordAuthorisation(int index, const char* id) {
    const host::AmxxPlayer* record = host::amxx().player(index);
    g_authorisations->push_back({index, id, record->ingame, record->flags[0]});
}

TEST(HostScene, AmxxAuthorisesAKnownIdAtConnectAndAPendingOneWhenItArrives) {
    Server server;
    server.start_map("de_dust2");
    std::vector<Authorisation> seen;
    g_authorisations = &seen;
    server.amxx().add_auth_function(&RecordAuthorisation);
    const Player ann = server.connect("ann", {.flags = "d", .auth = "STEAM_0:0:1"});
    // The modules are told first; the admin plug-in gives the flags after them.
    EXPECT_EQ(seen, (std::vector<Authorisation>{{ann.index, "STEAM_0:0:1", false, 0}}));
    EXPECT_EQ(server.flags(ann), host::access_bits("d"));

    seen.clear();
    const Player bob = server.connect("bob", {.flags = "d", .auth = "STEAM_0:0:2", .authorize = false});
    EXPECT_EQ(std::string(server.engine().functions().pfnGetPlayerAuthId(server.edict(bob))), "STEAM_ID_PENDING");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(server.flags(bob), 0);
    server.authorize(bob, "STEAM_0:0:2");
    EXPECT_EQ(seen, (std::vector<Authorisation>{{bob.index, "STEAM_0:0:2", true, 0}}));
    EXPECT_EQ(server.flags(bob), host::access_bits("d"));

    // At a map change the known id is authorised again at the reconnect, before the game has him.
    seen.clear();
    server.change_map("de_aztec");
    EXPECT_EQ(seen,
              (std::vector<Authorisation>{{ann.index, "STEAM_0:0:1", false, 0}, {bob.index, "STEAM_0:0:2", false, 0}}));
    server.amxx().remove_auth_function(&RecordAuthorisation);
    g_authorisations = nullptr;
}

}  // namespace
