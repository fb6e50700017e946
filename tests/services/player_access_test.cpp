// Players' admin flags as the tools see them: connect, authorisation, bots and HLTV proxies, map
// changes and unusual slot counts. Access is read through the tools: afl's camera answer (its
// mask parsed at each use) and uct's team menu (its mask cached from uct_access).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using support::PrintTo;

using host::ConnectOptions;
using host::Player;
using support::FreeLookScene;
using support::ModuleScene;
using support::roams_freely;

struct AccessCase {
    const char* name;
    ConnectOptions connect;
    const char* access;  // afl_access
    bool admitted;
};

ConnectOptions human(const char* flags, std::optional<std::string> auth = std::nullopt) {
    ConnectOptions options;
    options.flags = flags;
    options.auth = std::move(auth);
    return options;
}

ConnectOptions bot(const char* flags, std::optional<std::string> auth = std::nullopt) {
    ConnectOptions options = human(flags, std::move(auth));
    options.bot = true;
    return options;
}

ConnectOptions hltv(const char* flags, std::optional<std::string> auth = std::nullopt) {
    ConnectOptions options = human(flags, std::move(auth));
    options.hltv = true;
    return options;
}

// The one access rule: every listed letter is a flag the player needs, whatever its case, and
// the empty text admits everybody, bots included. Each row holds for afl, its mask parsed from
// afl_access at each question (set here after the player connected), and for uct, its mask
// cached from uct_access's changes (set here while the tool is off, before it is switched on).
struct MaskCase {
    const char* name;
    ConnectOptions player;
    const char* access;  // the tool's access letters; null: left at the default "d"
    bool admitted;
};

class AccessMaskRule : public ::testing::TestWithParam<MaskCase> {};

TEST_P(AccessMaskRule, HoldsForTheParsedAndTheCachedMask) {
    const MaskCase& c = GetParam();
    {
        FreeLookScene scene;
        const Player player = scene.server.connect("player", c.player);
        ASSERT_TRUE(player);
        if (c.access != nullptr) {
            support::set_cvar(scene.server, "afl_access", c.access);
        }
        EXPECT_EQ(roams_freely(scene.server, player), c.admitted) << "afl";
    }
    {
        ModuleScene scene;
        if (c.access != nullptr) {
            support::set_cvar(scene.server, "uct_access", c.access);
        }
        support::set_cvar(scene.server, "uct_enable", "1");
        const Player player = scene.server.connect("player", c.player);
        scene.server.join_team(player, host::Team::CT);
        // A living player's spectator choice is the module's only when he is admitted.
        EXPECT_EQ(scene.server.choose_team(player, MENU_SLOT_TEAM_SPECT), c.admitted ? 1 : 0) << "uct";
        EXPECT_EQ(scene.server.team(player), c.admitted ? host::Team::Spectator : host::Team::CT) << "uct";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlayerAccess, AccessMaskRule,
    ::testing::Values(
        MaskCase{.name = "DefaultLetterHeld", .player = human("d"), .access = nullptr, .admitted = true},
        MaskCase{.name = "DefaultMaskIsNotEmpty", .player = human(""), .access = nullptr, .admitted = false},
        MaskCase{.name = "AdminWithTheFlag", .player = human("d"), .access = "d", .admitted = true},
        MaskCase{.name = "PlayerWithoutFlags", .player = human(""), .access = "d", .admitted = false},
        MaskCase{.name = "PlayerWithOtherFlags", .player = human("abc"), .access = "d", .admitted = false},
        MaskCase{.name = "OtherLetter", .player = human("d"), .access = "b", .admitted = false},
        MaskCase{.name = "EmptyMaskAdmitsEverybody", .player = human(""), .access = "", .admitted = true},
        MaskCase{.name = "EmptyMaskAdmitsBots", .player = bot("d"), .access = "", .admitted = true},
        MaskCase{.name = "BotsHoldNoFlags", .player = bot("d"), .access = "d", .admitted = false},
        MaskCase{.name = "EveryListedFlagIsNeeded", .player = human("d"), .access = "dz", .admitted = false},
        MaskCase{.name = "OneOfTwoFlagsIsNotEnough", .player = human("a"), .access = "ab", .admitted = false},
        MaskCase{.name = "AllListedFlagsHeld", .player = human("dz"), .access = "zd", .admitted = true},
        MaskCase{.name = "LettersDifferingInCaseAreOneFlag", .player = human("d"), .access = "dD", .admitted = true},
        MaskCase{.name = "UpperCaseLetterIsItsLowerCaseFlag", .player = human("d"), .access = "D", .admitted = true},
        MaskCase{.name = "UpperCaseLetterWithoutTheFlag", .player = human("abc"), .access = "D", .admitted = false},
        MaskCase{.name = "UpperCaseLetterWithoutAnyFlag", .player = human(""), .access = "Z", .admitted = false},
        MaskCase{.name = "UpperCaseLastLetterHeld", .player = human("z"), .access = "Z", .admitted = true}),
    [](const auto& row) { return std::string(row.param.name); });

// Who holds the flags AMX Mod X gave: bots and HLTV proxies never, whatever their word says.
class AuthorisedAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AuthorisedAccess, FollowsTheFlagsAmxxGaveAndTheBotAndProxyRules) {
    const AccessCase& c = GetParam();
    FreeLookScene scene(c.access);
    const Player player = scene.server.connect("player", c.connect);
    ASSERT_TRUE(player);
    EXPECT_EQ(roams_freely(scene.server, player), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    PlayerAccess, AuthorisedAccess,
    ::testing::Values(
        AccessCase{.name = "HumanWithTheFlag", .connect = human("d"), .access = "d", .admitted = true},
        AccessCase{.name = "FakeClientFlagMakesABotWhateverItsAuth",
                   .connect = bot("d", "STEAM_0:0:42"),
                   .access = "d",
                   .admitted = false},
        AccessCase{.name = "AuthBotInLowerCase", .connect = human("d", "bot"), .access = "d", .admitted = false},
        AccessCase{.name = "HltvProxyHoldsNoFlags", .connect = hltv("d"), .access = "d", .admitted = false},
        AccessCase{
            .name = "ProxyFlagWhateverItsAuth", .connect = hltv("d", "STEAM_0:0:43"), .access = "d", .admitted = false},
        AccessCase{.name = "AuthHltvInLowerCase", .connect = human("d", "hltv"), .access = "d", .admitted = false},
        AccessCase{.name = "EmptyAuthHoldsNoFlags", .connect = human("d", ""), .access = "d", .admitted = false}),
    [](const auto& row) { return std::string(row.param.name); });

// In the first slot, and in the last slot of a full server.
TEST(PlayerAccess, ConnectingClientHoldsNoFlagsUntilAuthorised) {
    for (const int others : {0, 31}) {
        FreeLookScene scene;
        for (int i = 0; i < others; ++i) {
            scene.server.connect("p" + std::to_string(i), human(""));
        }
        // The slot's entity is still in use from ann's visit, so it is valid when bob connects.
        const Player ann = scene.server.connect("ann", human("d"));
        ASSERT_EQ(ann.index, others + 1);
        scene.server.disconnect(ann);
        ConnectOptions options = human("d");
        options.authorize = false;
        const Player bob = scene.server.connect("bob", options);
        ASSERT_EQ(bob.index, ann.index);
        // Whatever AMX Mod X's word holds before the authorisation does not count yet.
        scene.server.amxx().player(bob.index)->flags[0] = host::access_bits("d");
        EXPECT_FALSE(roams_freely(scene.server, bob)) << "slot " << bob.index;
        scene.server.authorize(bob, "STEAM_0:0:7");
        EXPECT_TRUE(roams_freely(scene.server, bob)) << "slot " << bob.index;
    }
}

TEST(PlayerAccess, FlagsChangedByAmxxAfterAuthorisationCountAtOnce) {
    FreeLookScene scene;
    const Player bob = scene.server.connect("bob");
    EXPECT_FALSE(roams_freely(scene.server, bob));
    scene.server.amxx().player(bob.index)->flags[0] = host::access_bits("d");
    EXPECT_TRUE(roams_freely(scene.server, bob));
}

TEST(PlayerAccess, AuthorisationOutsideThePlayerSlotsChangesNothing) {
    FreeLookScene scene;
    const Player ann = scene.server.connect("ann", human("d"));
    const Player bob = scene.server.connect("bob", human(""));
    const int max_clients = scene.server.engine().max_clients();
    for (AUTHORIZEFUNC callback : scene.server.amxx().auth_functions()) {
        callback(0, "BOT");
        callback(0, "STEAM_0:0:1");
        callback(-1, "BOT");
        callback(max_clients + 1, "BOT");
        callback(max_clients + 1, "STEAM_0:0:1");
    }
    EXPECT_TRUE(roams_freely(scene.server, ann));
    EXPECT_FALSE(roams_freely(scene.server, bob));
}

TEST(PlayerAccess, ReauthorisationAsBotTakesTheFlagsAway) {
    FreeLookScene scene;
    const Player ann = scene.server.connect("ann", human("d"));
    ASSERT_TRUE(roams_freely(scene.server, ann));
    scene.server.authorize(ann, "BOT");
    EXPECT_FALSE(roams_freely(scene.server, ann));
    scene.server.authorize(ann, "STEAM_0:0:7");
    EXPECT_TRUE(roams_freely(scene.server, ann));
}

TEST(PlayerAccess, SurvivesMapChangesWithANewEntityArray) {
    FreeLookScene scene;
    const Player ann = scene.server.connect("ann", human("d"));
    Player robot = scene.server.connect("robot", bot("d"));
    const Player bob = scene.server.connect("bob", human(""));
    for (const char* map : {"de_aztec", "cs_office", "de_dust2"}) {
        const edict_t* before = scene.server.engine().edicts();
        scene.server.change_map(map);
        // Bots are dropped at a level change; their controller adds them again.
        robot = scene.server.connect("robot", bot("d"));
        ASSERT_NE(scene.server.engine().edicts(), before) << "the host reuses the entity array";
        EXPECT_TRUE(roams_freely(scene.server, ann)) << map;
        EXPECT_FALSE(roams_freely(scene.server, robot)) << map;
        EXPECT_FALSE(roams_freely(scene.server, bob)) << map;
    }
}

// A full server's last slot: its entry is set at authorisation (to the zero word for an empty
// authentication string), or, for a client not authorised yet whose entity was not valid at
// connect, kept from the refresh at every map start.
TEST(PlayerAccess, PlayerInTheLastSlotOfAFullServerIsTracked) {
    struct LastClient {
        const char* what;
        ConnectOptions connect;
        bool admitted;
    };
    ConnectOptions unauthorised = human("d");
    unauthorised.authorize = false;
    for (const LastClient& last :
         {LastClient{"authorised admin", human("d"), true}, LastClient{"admin not authorised yet", unauthorised, true},
          LastClient{"empty authentication", human("d", ""), false}}) {
        FreeLookScene scene;
        const int max_clients = scene.server.engine().max_clients();
        ASSERT_EQ(max_clients, 32);
        std::vector<Player> players;
        for (int i = 1; i < max_clients; ++i) {
            players.push_back(scene.server.connect("p" + std::to_string(i), human("")));
        }
        players.push_back(scene.server.connect("last", last.connect));
        ASSERT_EQ(players.back().index, max_clients);
        for (const char* map : {"de_aztec", "cs_office", ""}) {
            if (!last.connect.authorize) {
                scene.server.amxx().player(max_clients)->flags[0] = host::access_bits("d");
            }
            EXPECT_EQ(roams_freely(scene.server, players.back()), last.admitted) << last.what;
            EXPECT_FALSE(roams_freely(scene.server, players[players.size() - 2])) << last.what;
            if (*map != '\0') {
                scene.server.change_map(map);
            }
        }
    }
}

TEST(PlayerAccess, SlotAfterADisconnectStartsWithoutFlags) {
    FreeLookScene scene;
    const Player ann = scene.server.connect("ann", human("d"));
    scene.server.disconnect(ann);
    const Player bob = scene.server.connect("bob", human(""));
    ASSERT_EQ(bob.index, ann.index);
    EXPECT_FALSE(roams_freely(scene.server, bob));
}

// A slot count the flag table cannot hold leaves every entry at zero: only an empty mask admits.
TEST(PlayerAccess, MoreSlotsThanTheTableHoldsAdmitsNobodyToAMaskedTool) {
    for (const char* access : {"d", ""}) {
        host::ServerOptions options;
        options.max_clients = 33;
        FreeLookScene scene(access, options);
        const Player ann = scene.server.connect("ann", human("d"));
        ASSERT_TRUE(ann);
        EXPECT_EQ(roams_freely(scene.server, ann), std::string(access).empty()) << access;
        scene.server.change_map("de_aztec");
        EXPECT_EQ(roams_freely(scene.server, ann), std::string(access).empty()) << access;
    }
}

TEST(PlayerAccess, ServerWithoutSlotsStartsAndChangesMaps) {
    host::ServerOptions options;
    options.max_clients = 0;
    FreeLookScene scene("d", options);
    EXPECT_FALSE(scene.server.connect("ann", human("d")));
    scene.server.change_map("de_aztec");
    scene.server.run_frames(3);
    EXPECT_TRUE(scene.server.map_running());
}

}  // namespace
