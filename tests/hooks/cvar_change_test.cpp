// Changes of console variables as the module's watches see them: every source of a change goes
// through them, what they leave in the new value is stored, and other variables pass untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using support::PrintTo;

using support::cvar_text;
using support::log_texts;
using support::ModuleScene;
using support::rejection_line;

// Changes console variables and checks both the stored text and the server's log. A value the
// module accepts is stored in its normalised spelling, while a refused one leaves the former value
// and adds one log line. The parameterised test sends the same changes through each source in the
// table; the others cover variables without a watch, null arguments, the state after a detach, and
// repeated map changes and reloads. Every test builds its own ModuleScene, so its log starts
// without lines from another test.
struct SourceCase {
    const char* name;
    std::function<void(host::Server&, const char* variable, const char* value)> set;
};

class ChangeSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ChangeSources, EverySourceOfAChangePassesTheWatches) {
    ModuleScene scene;
    host::Server& server = scene.server;
    // Each part is read with its C prefix and stored in decimal: 0x10 becomes 16, the octal 010
    // becomes 8, and 5 stays.
    GetParam().set(server, "whdh_box_color", "0x10 010 5");
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "16 8 5");
    // The refused text has to leave the value set just before, not the default 0 255 0.
    GetParam().set(server, "whdh_box_color", "red");
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "16 8 5");
    // Shows that a change also takes effect beyond its text: switching the tool on places its
    // hook.
    GetParam().set(server, "afl_enable", "1");
    EXPECT_TRUE(support::module_hooked(server, "GetForceCamera"));
    // The message says "initialize" whatever the source.
    EXPECT_EQ(log_texts(server), (std::vector<std::string>{rejection_line("whdh_box_color", "red")}));
}

// The row names become part of the test names, so they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    CvarChange, ChangeSources,
    ::testing::Values(
        SourceCase{"ServerConsole", [](host::Server& s, const char* variable,
                                       const char* value) { s.console(std::string(variable) + " \"" + value + "\""); }},
        SourceCase{"ConfigurationFile",
                   [](host::Server& s, const char* variable, const char* value) {
                       s.write_config("vantorel.cfg", std::string(variable) + " \"" + value + "\"\n");
                       // The file is run when a map starts, so the value arrives only with this
                       // change.
                       s.change_map("de_dust2");
                   }},
        SourceCase{"AnotherPluginByName",
                   [](host::Server& s, const char* variable, const char* value) {
                       s.metamod().plugin_engine()->pfnCVarSetString(variable, value);
                   }},
        SourceCase{"AnotherPluginByRecord",
                   [](host::Server& s, const char* variable, const char* value) {
                       enginefuncs_t* engine = s.metamod().plugin_engine();
                       // Sets the variable through its record, so the call itself carries no name.
                       engine->pfnCvar_DirectSet(engine->pfnCVarGetPointer(variable), value);
                   }},
        SourceCase{"TheGame", [](host::Server& s, const char* variable,
                                 const char* value) { s.metamod().game_engine()->pfnCVarSetString(variable, value); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CvarChange, UnwatchedVariablesPassUnchanged) {
    ModuleScene scene;
    host::Server& server = scene.server;
    // The blanks would be lost if a normaliser touched the value.
    support::set_cvar(server, "mp_forcecamera", " 1 ");
    EXPECT_EQ(cvar_text(server, "mp_forcecamera"), " 1 ");
    // Percent signs would come out changed if the text were ever used as a format.
    support::set_cvar(server, "mp_fadetoblack", "%s%n");
    EXPECT_EQ(cvar_text(server, "mp_fadetoblack"), "%s%n");
    EXPECT_TRUE(server.log().empty());
}

TEST(CvarChange, NullValueOrVariablePassesThrough) {
    ModuleScene scene;
    host::Server& server = scene.server;
    auto& chain = server.rehlds().cvar_direct_set();
    // Calls the hook chain directly, to hand the watches a null that a console line cannot
    // express.
    chain.call(server.cvar("whdh_box_color"), nullptr);
    chain.call(nullptr, "1 2 3");
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "0 255 0");
    EXPECT_TRUE(server.log().empty());
}

// Meta_Detach deletes the last watch, and with it the layer's own ReHLDS handler, at once.
TEST(CvarChange, AfterMetaDetachChangesPassUnwatched) {
    ModuleScene scene("afl_enable 1\n");
    host::Server& server = scene.server;
    // Without this check, the hook's absence after the detach would prove nothing.
    ASSERT_TRUE(support::module_hooked(server, "Cvar_DirectSet"));
    ASSERT_EQ(frame::meta_detach(server), 1);
    EXPECT_FALSE(support::module_hooked(server, "Cvar_DirectSet"));
    // The same text is refused while the watch exists; now it is stored as given, as are the
    // blanks below.
    support::set_cvar(server, "whdh_box_color", "red");
    support::set_cvar(server, "afl_enable", " 0 ");
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "red");
    EXPECT_EQ(cvar_text(server, "afl_enable"), " 0 ");
    EXPECT_TRUE(server.log().empty());
}

// Each variable has one handler per load, through map changes and reloads alike.
TEST(CvarChange, EachChangeRunsTheHandlersOnce) {
    ModuleScene scene;
    host::Server& server = scene.server;
    // The second round runs on a reloaded module, where a handler left over from the first load
    // would show.
    for (int round = 0; round < 2; ++round) {
        for (const char* map : {"de_aztec", "de_dust2"}) {
            server.change_map(map);
        }
        // Taken after the map changes, so that lines they may log are not counted.
        const std::size_t before = server.log().size();
        support::set_cvar(server, "sstats_display", "A1");
        // A handler registered twice would log the refusal twice and give before + 2.
        ASSERT_EQ(server.log().size(), before + 1) << "round " << round;
        // The refusal quotes the value in lower case, a1 for A1.
        EXPECT_EQ(server.log().back().text, rejection_line("sstats_display", "a1"));
        server.unload_module();
        ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    }
}

}  // namespace
