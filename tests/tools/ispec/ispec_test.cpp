// The invisible spectator through the loaded module, with the shipped language file installed:
// who finds whom in his player list (built only from what each client received) through
// connects, name changes, rounds and map changes; the chat command and the chat lock; the
// notices in the admin's language; the tool switched off.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::ModuleScene;

std::string shipped_language_file() {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/invisible_spectator.txt", text));
    return text;
}

// The shipped text of a key as a client receives it (colour codes as their bytes).
std::string shipped_notice(const std::string& language, const std::string& key) {
    const std::string text = shipped_language_file();
    const std::string header = "[" + language + "]\n";
    std::size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << language;
    at = text.find("\n" + key + " = ", at);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t begin = at + key.size() + 4;
    std::string value = text.substr(begin, text.find('\n', begin) - begin);
    std::string client;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size() &&
            (value[i + 1] == '1' || value[i + 1] == '3' || value[i + 1] == '4')) {
            client += static_cast<char>(value[++i] - '0');
        } else {
            client += value[i];
        }
    }
    return client;
}

// The tool on with the shipped dictionary; bob (no flags) connects before ann (an admin with the
// tool's flag d), so his slot comes first at every map change.
struct IspecScene {
    explicit IspecScene(const std::string& config = {})
        : scene({.config = "ispec_enable 1\n" + config, .start_map = false}) {
        server().install_language_file("invisible_spectator.txt", shipped_language_file());
        server().start_map("de_dust2");
        bob = server().connect("bob");
        ann = server().connect("ann", {.flags = "d"});
    }

    host::Server& server() { return scene.server; }
    bool sees(Player viewer, Player other) { return server().listed(viewer, other).has_value(); }
    std::string team_seen(Player viewer, Player other) {
        const std::optional<host::ListedPlayer> line = server().listed(viewer, other);
        return line ? line->team : "<not listed>";
    }

    // The module's chat notices the player received (one colour byte and one text).
    std::vector<std::string> notices(Player who) {
        std::vector<std::string> texts;
        for (const host::ReceivedMessage& m : server().received(who, "SayText"))
            if (std::optional<host::ChatText> chat = host::decode_chat_text(m)) texts.push_back(chat->text);
        return texts;
    }
    std::string last_notice(Player who) {
        const std::vector<std::string> all = notices(who);
        return all.empty() ? std::string("<none>") : all.back();
    }

    // Whether the others read the player's chat line.
    bool chat_reaches(Player speaker, Player reader, const std::string& text, bool team_only = false) {
        server().say(speaker, text, team_only);
        for (const host::ChatLine& line : server().chat_lines(reader))
            if (line.sender == speaker.index && line.text == text + "\n") return true;
        return false;
    }

    void spectate(Player who) {
        server().join_team(who, Team::CT);
        server().kill(who);
        server().join_team(who, Team::Spectator);
    }

    ModuleScene scene;
    Player bob;
    Player ann;
};

TEST(InvisibleSpectator, AnAdminMovingToTheSpectatorsIsHiddenAndToldSo) {
    IspecScene s;
    s.server().join_team(s.ann, Team::CT);
    EXPECT_EQ(s.team_seen(s.bob, s.ann), "CT");
    s.server().kill(s.ann);
    s.server().join_team(s.ann, Team::Spectator);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    EXPECT_EQ(s.team_seen(s.ann, s.ann), "SPECTATOR");
    EXPECT_EQ(s.last_notice(s.ann), shipped_notice("en", "INVIS_ENABLED"));
    EXPECT_TRUE(s.notices(s.bob).empty());

    // Her change this round was to the spectators: the next one waits for a new round.
    s.server().new_round();
    s.server().join_team(s.ann, Team::T);
    EXPECT_EQ(s.team_seen(s.bob, s.ann), "TERRORIST");
    EXPECT_EQ(s.last_notice(s.ann), shipped_notice("en", "INVIS_DISABLED"));
}

// Steps of a game after ann went into hiding; after each, bob must still miss her, she must
// still see herself and bob.
struct StoryStep {
    const char* name;
    std::function<void(IspecScene&)> step;
};

void PrintTo(const StoryStep& c, std::ostream* out) {
    *out << c.name;
}

const StoryStep kSteps[] = {
    {"another player connects",
     [](IspecScene& s) {
         Player cid = s.server().connect("cid");
         EXPECT_FALSE(s.sees(cid, s.ann));
     }},
    {"bob renames himself", [](IspecScene& s) { s.server().set_info(s.bob, "name", "robert"); }},
    {"ann renames herself", [](IspecScene& s) { s.server().set_info(s.ann, "name", "anna"); }},
    {"a new round", [](IspecScene& s) { s.server().new_round(); }},
    {"her user information is sent again", [](IspecScene& s) { s.server().update_user_info(s.ann); }},
    {"the map changes", [](IspecScene& s) { s.server().change_map("de_inferno"); }},
    {"the map changes twice",
     [](IspecScene& s) {
         s.server().change_map("de_inferno");
         s.server().change_map("de_nuke");
     }},
    {"bob leaves and comes back",
     [](IspecScene& s) {
         s.server().disconnect(s.bob);
         s.bob = s.server().connect("bob");
     }},
    {"an admin connects while admins are kept from her",
     [](IspecScene& s) {
         Player dan = s.server().connect("dan", {.flags = "d"});
         EXPECT_FALSE(s.sees(dan, s.ann));
     }},
};

class HiddenAdmin : public testing::TestWithParam<StoryStep> {};

TEST_P(HiddenAdmin, StaysMissingFromOtherPlayersLists) {
    IspecScene s;
    s.spectate(s.ann);
    ASSERT_FALSE(s.sees(s.bob, s.ann));
    GetParam().step(s);
    s.server().run_frames(4);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    EXPECT_TRUE(s.sees(s.ann, s.ann));
    EXPECT_TRUE(s.sees(s.ann, s.bob));
    EXPECT_TRUE(s.sees(s.bob, s.bob));
}

INSTANTIATE_TEST_SUITE_P(Steps, HiddenAdmin, testing::ValuesIn(kSteps));

// With ispec_hide_from_admins 0 another admin sees her, also one who connects after she hid.
TEST(InvisibleSpectator, AdminsSeeHerWhenAllowed) {
    IspecScene s("ispec_hide_from_admins 0\n");
    const Player dan = s.server().connect("dan", {.flags = "d"});
    s.spectate(s.ann);
    EXPECT_TRUE(s.sees(dan, s.ann));
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    const Player eve = s.server().connect("eve", {.flags = "d"});
    const Player cid = s.server().connect("cid");
    EXPECT_TRUE(s.sees(eve, s.ann));
    EXPECT_FALSE(s.sees(cid, s.ann));
    s.server().change_map("de_inferno");
    EXPECT_TRUE(s.sees(eve, s.ann));
    EXPECT_FALSE(s.sees(cid, s.ann));
}

// The chat command and the chat lock, said by ann or bob.
struct CommandCase {
    const char* name;
    std::string config;
    bool by_admin;
    bool spectating;
    std::string text;
    bool line_shown;     // bob reads the chat line
    std::string notice;  // the key ann (or bob) receives, empty for none
    bool hidden_after;   // whether bob misses ann afterwards
    bool team_only;      // said with say_team
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ChatCommands, ToggleOrLockAsConfigured) {
    const CommandCase& c = GetParam();
    IspecScene s(c.config);
    if (c.spectating) {
        s.spectate(s.ann);
    } else {
        s.server().join_team(s.ann, Team::CT);
    }
    if (!c.by_admin) s.server().join_team(s.bob, Team::T);
    const Player speaker = c.by_admin ? s.ann : s.bob;
    const Player reader = c.by_admin ? s.bob : s.ann;
    const std::size_t notices_before = s.notices(speaker).size();
    EXPECT_EQ(s.chat_reaches(speaker, reader, c.text, c.team_only), c.line_shown);
    const std::vector<std::string> notices = s.notices(speaker);
    if (c.notice.empty()) {
        EXPECT_EQ(notices.size(), notices_before);
    } else {
        ASSERT_EQ(notices.size(), notices_before + 1);
        EXPECT_EQ(notices.back(), shipped_notice("en", c.notice));
    }
    EXPECT_EQ(!s.sees(s.bob, s.ann), c.hidden_after);
}

const CommandCase kCommands[] = {
    {"the command in capitals shows a hidden spectator", "", true, true, "/IS", false, "INVIS_DISABLED", false, false},
    {"the command hides a visible spectator", "ispec_auto 0\n", true, true, "/is", false, "INVIS_ENABLED", true, false},
    {"a renamed command", "ispec_command !hide\n", true, true, "!hide", false, "INVIS_DISABLED", false, false},
    {"the command while playing in a team", "", true, false, "/is", false, "NOT_SPECTATOR", false, false},
    {"the command by a player without access", "", false, false, "/is", true, "", false, false},
    {"the command by anybody when no flag is needed", "ispec_access \"\"\nispec_auto 0\n", false, true, "/is", false,
     "NOT_SPECTATOR", false, false},
    {"a hidden admin's chat is blocked", "", true, true, "hello", false, "BE_QUIET", true, false},
    {"a hidden admin's chat passes without the lock", "ispec_lock_say 0\n", true, true, "hello", true, "", true, false},
    {"a visible admin's chat passes", "ispec_auto 0\n", true, true, "hello", true, "", false, false},
    {"say_team toggles as say does", "", true, true, "/is", false, "INVIS_DISABLED", false, true},
    {"a hidden admin's team chat is blocked", "", true, true, "hello", false, "BE_QUIET", true, true},
};

INSTANTIATE_TEST_SUITE_P(Commands, ChatCommands, testing::ValuesIn(kCommands));

// How a hidden admin's chat may be spelt on the console: the game sends what follows the command
// name, so a blank or empty first argument hides nothing.
struct Spelling {
    const char* name;
    std::string line;
    bool game_sends;  // the game would send a line: she is told to keep quiet
};

void PrintTo(const Spelling& c, std::ostream* out) {
    *out << c.name;
}

class HiddenAdminChat : public testing::TestWithParam<Spelling> {};

TEST_P(HiddenAdminChat, NeverReachesAnyoneNorTheLog) {
    const Spelling& c = GetParam();
    IspecScene s;
    s.spectate(s.ann);
    const Player cid = s.server().connect("cid");
    s.spectate(cid);
    const std::size_t notices_before = s.notices(s.ann).size();
    s.server().client_command(s.ann, c.line);
    for (Player reader : {s.bob, cid})
        for (const host::ChatLine& line : s.server().chat_lines(reader))
            EXPECT_NE(line.sender, s.ann.index) << line.text;
    for (const std::string& text : support::log_texts(s.server()))
        EXPECT_EQ(text.find(">\" say"), std::string::npos) << text;
    EXPECT_EQ(s.notices(s.ann).size(), notices_before + (c.game_sends ? 1 : 0));
    EXPECT_FALSE(s.sees(s.bob, s.ann));
}

const Spelling kSpellings[] = {
    {"quoted", "say \"secret plan\"", true},
    {"unquoted words", "say secret plan", true},
    {"an empty first argument", "say \"\" secret plan", true},
    {"an empty first argument to the team", "say_team \"\" secret plan", true},
    {"a blank first argument", "say \" \" secret", true},
    {"two empty arguments", "say \"\" \"\"", true},
    {"text glued to an empty argument", "say \"\"secret", true},
    {"blanks before the quote", "say    \"secret\"  ", true},
    {"only an empty argument", "say \"\"", false},
    {"only blanks", "say \"    \"", false},
    {"nothing", "say", false},
};

INSTANTIATE_TEST_SUITE_P(Spellings, HiddenAdminChat, testing::ValuesIn(kSpellings));

// Flags taken away while she is hidden (a plug-in's remove_user_flags: AMX Mod X tells nobody).
// Her chat stays locked while she is hidden; the tool shows her again where it next looks at her.
struct AccessLoss {
    const char* name;
    std::function<void(IspecScene&)> step;
    std::string notice;  // her last notice afterwards
};

void PrintTo(const AccessLoss& c, std::ostream* out) {
    *out << c.name;
}

class AccessLostWhileHidden : public testing::TestWithParam<AccessLoss> {};

TEST_P(AccessLostWhileHidden, ShownAgainWhereTheToolLooksAtHer) {
    IspecScene s;
    s.spectate(s.ann);
    s.server().amxx().player(s.ann.index)->flags[0] = 0;
    s.server().run_frames(2);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    GetParam().step(s);
    EXPECT_TRUE(s.sees(s.bob, s.ann));
    EXPECT_EQ(s.last_notice(s.ann), shipped_notice("en", GetParam().notice));
    EXPECT_TRUE(s.chat_reaches(s.ann, s.bob, "visible now"));
}

const AccessLoss kAccessLosses[] = {
    {"she says something", [](IspecScene& s) { EXPECT_FALSE(s.chat_reaches(s.ann, s.bob, "still hidden")); },
     "INVIS_DISABLED"},
    // Written inside the engine's update: no notice there.
    {"her information is sent again", [](IspecScene& s) { s.server().update_user_info(s.ann); }, "INVIS_ENABLED"},
    {"she joins a team in the next round",
     [](IspecScene& s) {
         s.server().new_round();
         s.server().join_team(s.ann, Team::T);
     },
     "INVIS_DISABLED"},
};

INSTANTIATE_TEST_SUITE_P(Points, AccessLostWhileHidden, testing::ValuesIn(kAccessLosses));

// AMX Mod X knows the usual id at connect: the admin is authorised before the game has him, so he
// is hidden as soon as he is in the game without a team, and told so once he can receive it (what
// is sent while the game puts him in is lost); at a map change he is in the new map's game again
// without a team, hidden again and told so again.
TEST(InvisibleSpectator, AnAdminAuthorisedAtConnectIsHiddenFromTheStart) {
    IspecScene s;
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    s.server().run_frames(1);
    EXPECT_EQ(s.notices(s.ann), std::vector<std::string>{shipped_notice("en", "INVIS_ENABLED")});
    s.server().change_map("de_inferno");
    s.server().run_frames(2);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    EXPECT_EQ(s.notices(s.ann), std::vector<std::string>(2, shipped_notice("en", "INVIS_ENABLED")));
}

// Authorised only once among the spectators (his id came late): hidden as if he had just joined
// them, and one command shows him.
TEST(InvisibleSpectator, AnAdminAuthorisedLateAmongTheSpectatorsIsHidden) {
    IspecScene s;
    const Player cid = s.server().connect("cid", {.flags = "d", .authorize = false});
    s.spectate(cid);
    ASSERT_TRUE(s.sees(s.bob, cid));
    s.server().authorize(cid, "STEAM_0:0:77");
    s.server().run_frames(1);
    EXPECT_FALSE(s.sees(s.bob, cid));
    EXPECT_EQ(s.last_notice(cid), shipped_notice("en", "INVIS_ENABLED"));
    s.server().say(cid, "/is");
    EXPECT_TRUE(s.sees(s.bob, cid));
    EXPECT_EQ(s.last_notice(cid), shipped_notice("en", "INVIS_DISABLED"));
}

// Authorised late while admins may see the hidden: he does, once his flags are there.
TEST(InvisibleSpectator, AnAdminAuthorisedLateSeesTheHiddenWhenAllowed) {
    IspecScene s("ispec_hide_from_admins 0\n");
    s.spectate(s.ann);
    const Player dan = s.server().connect("dan", {.flags = "d", .authorize = false});
    EXPECT_FALSE(s.sees(dan, s.ann));
    s.server().authorize(dan, "STEAM_0:0:78");
    s.server().run_frames(1);
    EXPECT_TRUE(s.sees(dan, s.ann));
}

TEST(InvisibleSpectator, WithoutAutoModeOnlyTheCommandHides) {
    IspecScene s("ispec_auto 0\n");
    s.spectate(s.ann);
    EXPECT_TRUE(s.sees(s.bob, s.ann));
    EXPECT_TRUE(s.notices(s.ann).empty());
    s.server().say(s.ann, "/is");
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    s.server().new_round();  // her change of this round was to the spectators
    s.server().join_team(s.ann, Team::CT);
    EXPECT_TRUE(s.sees(s.bob, s.ann));
    // Her wish stays: back among the spectators she is hidden again.
    s.server().kill(s.ann);
    s.server().join_team(s.ann, Team::Spectator);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
}

TEST(InvisibleSpectator, NoticesComeInTheAdminsLanguage) {
    IspecScene s("vantorel_lang player\n");
    const Player dora = s.server().connect("dora", {.flags = "d", .lang = "de"});
    s.spectate(dora);
    EXPECT_EQ(s.last_notice(dora), shipped_notice("de", "INVIS_ENABLED"));
    s.spectate(s.ann);
    EXPECT_EQ(s.last_notice(s.ann), shipped_notice("en", "INVIS_ENABLED"));
}

TEST(InvisibleSpectator, SwitchedOffTheAdminReappearsAtHisNextFullUpdate) {
    IspecScene s;
    s.spectate(s.ann);
    const std::size_t updates = s.server().client_updates(s.bob).size();
    support::set_cvar(s.server(), "ispec_enable", "0");
    EXPECT_EQ(s.server().client_updates(s.bob).size(), updates);
    EXPECT_FALSE(s.sees(s.bob, s.ann));
    // A spectator's new name waits for his spawn; any other key sends his information.
    s.server().set_info(s.ann, "model", "sas");
    ASSERT_TRUE(s.server().listed(s.bob, s.ann).has_value());
    EXPECT_EQ(s.server().listed(s.bob, s.ann)->name, "ann");
}

// Hooks after the module's may write into the information it hands on.
TEST(InvisibleSpectator, TheEmptiedInformationIsAWritableBuffer) {
    IspecScene s;
    static std::vector<std::size_t> sizes;
    sizes.clear();
    using Chain = IVoidHookChain<IGameClient*, char*, size_t, sizebuf_t*, IGameClient*>;
    auto later = [](Chain* chain, IGameClient* client, char* info, size_t size, sizebuf_t* buffer,
                    IGameClient* receiver) {
        if (info != nullptr && info[0] == '\0') {
            sizes.push_back(size);
            info[size - 1] = '\0';
        }
        chain->callNext(client, info, size, buffer, receiver);
    };
    auto& registry = s.server().rehlds().write_full_client_update();
    registry.registerHook(+later, HC_PRIORITY_LOW);
    s.spectate(s.ann);
    registry.unregisterHook(+later);
    ASSERT_FALSE(sizes.empty());
    for (std::size_t size : sizes)
        EXPECT_EQ(size, 1u);
}

}  // namespace
