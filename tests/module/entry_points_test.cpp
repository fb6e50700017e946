// The module's exports as AMX Mod X and Metamod call them: their return codes, the records they
// hand back, the function requests and what a failed or repeated call leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using frame::call_export;
using host::Server;
using host::ServerOptions;
using support::ModuleScene;

// Takes a plain function pointer, so a lambda passed here cannot capture. GetParam() still works
// inside one because it is a static member of the test class.
ServerOptions with_loader(void (*change)(host::LoaderOptions&)) {
    ServerOptions options;
    change(options.loader);
    return options;
}

void expect_module_info(const amxx_module_info_s& info) {
    EXPECT_STREQ(info.name, "Vantorel");
    EXPECT_STREQ(info.author, "oakrune");
    // The released version, the one the build is named after.
    EXPECT_STREQ(info.version, "2.0.0");
    // The literal above pins the number itself; this line ties the build's macro to it, so
    // changing one without the other fails.
    EXPECT_STREQ(info.version, VANTOREL_VERSION);
    EXPECT_EQ(info.reload, 0);
    EXPECT_STREQ(info.logtag, "VANTOREL");
    EXPECT_STREQ(info.library, "vantorel");
    EXPECT_STREQ(info.libclass, "vantorel");
}

// "Mmm d yyyy": a month's three letters, the day without a leading blank or zero, the year.
bool is_build_date(const std::string& date) {
    // Every name starts at a multiple of four, which is what the remainder test relies on: "Feb"
    // is found at 4 and passes, while "an " is found at 1 and fails.
    static const std::string kMonths = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    // Without any blank, first is npos and first + 1 wraps to 0. The second search then finds
    // nothing either, and the date is refused below.
    const std::size_t first = date.find(' ');
    const std::size_t second = date.find(' ', first + 1);
    const std::size_t month = kMonths.find(date.substr(0, 3));
    if (first != 3 || second == std::string::npos || month == std::string::npos || month % 4 != 0) {
        return false;
    }
    // For "Jan 5 2024" the blanks are at 3 and 5, which gives the day "5" and the year "2024".
    // With two blanks after the month they are at 3 and 4, the day is empty and the date is
    // refused.
    const std::string day = date.substr(first + 1, second - first - 1);
    const std::string year = date.substr(second + 1);
    auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The order matters: digits() rules out an empty day before day[0] is read, and the length
    // limit keeps std::stoi to two digits, so it cannot throw. The day is held to 31 whatever the
    // month.
    return digits(day) && day.size() <= 2 && day[0] != '0' && std::stoi(day) <= 31 && digits(year) && year.size() == 4;
}

// ---- AMXX_Query ----------------------------------------------------------------------------

TEST(AmxxQuery, FillsTheSevenModuleInfoFieldsForInterfaceFour) {
    ModuleScene scene({.start_map = false});
    EXPECT_EQ(scene.server.load_report().amxx_query, AMXX_OK);
    expect_module_info(scene.server.module_info());
}

// Each half passes one null and one good argument, then looks at the good one. A zeroed info whose
// name is still null, and a version that kept its value, show that nothing was written before the
// refusal.
TEST(AmxxQuery, RejectsANullArgumentWithoutTouchingTheOther) {
    ModuleScene scene({.start_map = false});
    amxx_module_info_s info{};
    EXPECT_EQ(call_export<AMXX_QUERY_FN>(scene.server, "AMXX_Query", static_cast<int*>(nullptr), &info), AMXX_PARAM);
    EXPECT_EQ(info.name, nullptr);
    int version = AMXX_INTERFACE_VERSION;
    EXPECT_EQ(
        call_export<AMXX_QUERY_FN>(scene.server, "AMXX_Query", &version, static_cast<amxx_module_info_s*>(nullptr)),
        AMXX_PARAM);
    EXPECT_EQ(version, AMXX_INTERFACE_VERSION);
}

class AmxxQueryVersion : public ::testing::TestWithParam<int> {};

// The loader offers a foreign version here, so the whole exchange is judged from its report. The
// single entry in calls shows that AMXX_Attach was not reached after the refusal.
TEST_P(AmxxQueryVersion, AnswersWithFourAndAmxxGivesUp) {
    Server server(with_loader([](host::LoaderOptions& o) { o.amxx_interface_version = GetParam(); }));
    const host::LoadReport& report = server.load_module();
    EXPECT_EQ(report.amxx_query, AMXX_IFVERS);
    EXPECT_EQ(report.amxx_version_out, AMXX_INTERFACE_VERSION);
    EXPECT_EQ(report.module_info.name, nullptr);
    EXPECT_EQ(report.calls, (std::vector<std::string>{"AMXX_Query"}));
}

// Both calls share one version variable. Starting from 3, the first call refuses and writes the
// module's own version into it, so the second call passes that version back and is accepted. The
// info record must stay empty until then.
TEST_P(AmxxQueryVersion, AnswersWithFourThenAcceptsFourWhenAskedAgain) {
    ModuleScene scene({.start_map = false});
    int version = GetParam();
    amxx_module_info_s info{};
    EXPECT_EQ(call_export<AMXX_QUERY_FN>(scene.server, "AMXX_Query", &version, &info), AMXX_IFVERS);
    EXPECT_EQ(version, AMXX_INTERFACE_VERSION);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(call_export<AMXX_QUERY_FN>(scene.server, "AMXX_Query", &version, &info), AMXX_OK);
    EXPECT_EQ(version, AMXX_INTERFACE_VERSION);
    expect_module_info(info);
}

// One version on either side of the accepted one, then zero and a negative number, so a check for
// "at least" or "at most" would fail as well.
INSTANTIATE_TEST_SUITE_P(EntryPoints, AmxxQueryVersion, ::testing::Values(3, 5, 0, -4));

// ---- AMXX_CheckGame and the notifications --------------------------------------------------

TEST(AmxxCheckGame, AcceptsEveryGame) {
    ModuleScene scene({.start_map = false});
    EXPECT_EQ(scene.server.load_report().amxx_check_game, AMXX_GAME_OK);
    for (const char* game : {"cstrike", "czero", "valve", ""}) {
        EXPECT_EQ(call_export<AMXX_CHECKGAME_FN>(scene.server, "AMXX_CheckGame", game), AMXX_GAME_OK) << game;
    }
}

TEST(AmxxNotifications, ReturnSuccessAndChangeNothing) {
    ModuleScene scene;
    // Hooks and table entries are copied before the calls and compared whole afterwards, so an
    // entry added, lost or moved would show.
    const std::vector<std::string> hooks = support::all_module_hooks(scene.server);
    const std::vector<std::string> entries = support::all_module_entries(scene.server);
    EXPECT_EQ(call_export<AMXX_PLUGINSLOADED_FN>(scene.server, "AMXX_PluginsLoaded"), AMXX_OK);
    // No result is looked at for these two; the comparisons below judge them.
    call_export<AMXX_PLUGINSUNLOADING_FN>(scene.server, "AMXX_PluginsUnloading");
    call_export<AMXX_PLUGINSUNLOADED_FN>(scene.server, "AMXX_PluginsUnloaded");
    // AMXX_Detach must leave the hooks in place as well. Their release belongs to Meta_Detach,
    // tested at the end.
    EXPECT_EQ(call_export<AMXX_DETACH_FN>(scene.server, "AMXX_Detach"), AMXX_OK);
    EXPECT_EQ(support::all_module_hooks(scene.server), hooks);
    EXPECT_EQ(support::all_module_entries(scene.server), entries);
    EXPECT_TRUE(frame::cvars_off_default(scene.server).empty());
    EXPECT_EQ(scene.server.module_output(), "");
}

// ---- AMXX_Attach ---------------------------------------------------------------------------

TEST(AmxxAttach, RequestsAllSeventyTwoFunctionsInOrderAndStarts) {
    ModuleScene scene({.start_map = false});
    // The vectors are compared element by element, so a changed order fails just as a missing name
    // does.
    EXPECT_EQ(scene.server.load_report().requested, frame::all_requests());
    EXPECT_TRUE(frame::cvars_off_default(scene.server).empty());
}

TEST(AmxxAttach, RejectsANullRequestFunction) {
    ModuleScene scene({.start_map = false});
    // Loading the module has already filled this list. Without clearing it, the check for an empty
    // list could not tell the old requests from new ones.
    scene.server.amxx().clear_requested();
    EXPECT_EQ(call_export<AMXX_ATTACH_FN>(scene.server, "AMXX_Attach", static_cast<PFN_REQ_FNPTR>(nullptr)),
              AMXX_PARAM);
    EXPECT_TRUE(scene.server.amxx().requested().empty());
}

class AmxxAttachMissing : public ::testing::TestWithParam<const char*> {};

// Whichever function is missing, the request list has to end according to that name, and none of
// the traces of a start may exist: variables, hooks, table entries, authorization functions or
// output.
TEST_P(AmxxAttachMissing, StopsAtTheMissingFunctionAndStartsNothing) {
    ServerOptions options;
    options.missing_amxx_functions = {GetParam()};
    Server server(options);
    const host::LoadReport& report = server.load_module();
    EXPECT_EQ(report.amxx_attach, AMXX_FUNC_NOT_PRESENT);
    EXPECT_EQ(report.requested, frame::requests_through(GetParam()));
    EXPECT_TRUE(frame::module_cvars_present(server).empty());
    EXPECT_TRUE(support::all_module_hooks(server).empty());
    EXPECT_TRUE(support::all_module_entries(server).empty());
    EXPECT_TRUE(server.amxx().auth_functions().empty());
    EXPECT_EQ(server.module_output(), "");
}

// The last argument names each test after its missing function, so a failure tells which request
// was being refused.
INSTANTIATE_TEST_SUITE_P(EntryPoints, AmxxAttachMissing,
                         ::testing::Values("amx_Allot", "AddNatives", "BuildPathname", "PlayerPropAddr",
                                           "UnregAuthFunc", "UnregisterSPForward"),
                         [](const auto& row) { return std::string(row.param); });

// States the count as a plain number, so it does not depend on the helper that computes the
// expected list in the test above.
TEST(AmxxAttach, AddNativesMissingEndsAfterEightRequests) {
    ServerOptions options;
    options.missing_amxx_functions = {"AddNatives"};
    Server server(options);
    EXPECT_EQ(server.load_module().requested.size(), 8u);
}

TEST(AmxxAttach, SecondAttachRequestsEverythingAgainButStartsNothing) {
    ModuleScene scene;
    // Moves a variable off its default, so that a second start would be visible in its value.
    support::set_cvar(scene.server, "afl_access", "abc");
    const std::vector<std::string> hooks = support::all_module_hooks(scene.server);
    const std::vector<std::string> entries = support::all_module_entries(scene.server);
    const std::size_t auth_functions = scene.server.amxx().auth_functions().size();
    // Counted after the variable was set, so lines logged by that change do not count against the
    // second attach.
    const std::size_t log_lines = scene.server.log().size();

    // Drops the requests made while loading, so the comparison below covers the second attach
    // alone.
    scene.server.amxx().clear_requested();
    EXPECT_EQ(call_export<AMXX_ATTACH_FN>(scene.server, "AMXX_Attach", scene.server.amxx().request_function()), 0);
    EXPECT_EQ(scene.server.amxx().requested(), frame::all_requests());
    // A second start-up would force the defaults back and register everything twice.
    EXPECT_EQ(support::cvar_text(scene.server, "afl_access"), "abc");
    EXPECT_EQ(support::all_module_hooks(scene.server), hooks);
    EXPECT_EQ(support::all_module_entries(scene.server), entries);
    EXPECT_EQ(scene.server.amxx().auth_functions().size(), auth_functions);
    EXPECT_EQ(scene.server.log().size(), log_lines);
    EXPECT_EQ(scene.server.module_output(), "");
}

// ---- CreateInterface -----------------------------------------------------------------------

using CreateInterfaceFnType = void* (*)(const char*, int*);

// code starts at 0 for each name, so reading 1 proves that the export wrote it. The second call
// passes no code pointer, which must be accepted with the same null result.
TEST(CreateInterface, OffersNoInterfaceAndReportsFailureWhenAskedTo) {
    ModuleScene scene({.start_map = false});
    for (const char* name : {"VREHLDS_HLDS_API_VERSION001", "VRE_GAMEDLL_API_VERSION001", "Vantorel", ""}) {
        int code = 0;
        EXPECT_EQ(call_export<CreateInterfaceFnType>(scene.server, "CreateInterface", name, &code), nullptr) << name;
        EXPECT_EQ(code, 1) << name;
        EXPECT_EQ(call_export<CreateInterfaceFnType>(scene.server, "CreateInterface", name, static_cast<int*>(nullptr)),
                  nullptr)
            << name;
    }
}

// ---- Meta_Query, PluginInfo, Meta_Attach ---------------------------------------------------

TEST(MetaQuery, AcceptsFiveThirteenAndHandsBackThePluginInfo) {
    ModuleScene scene({.start_map = false});
    const host::LoadReport& report = scene.server.load_report();
    EXPECT_EQ(report.meta_query, 1);
    ASSERT_NE(report.plugin_info, nullptr);
    EXPECT_EQ(report.meta_attach, 1);
}

TEST(MetaQuery, PluginInfoCarriesTheModulesIdentity) {
    ModuleScene scene({.start_map = false});
    const plugin_info_t* info = scene.server.plugin_info();
    // Stops the test here if there is no record, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ifvers, "5:13");
    EXPECT_STREQ(info->name, "Vantorel");
    EXPECT_STREQ(info->version, "2.0.0");
    EXPECT_STREQ(info->version, VANTOREL_VERSION);
    // A null date has to end the test before is_build_date, whose std::string parameter cannot be
    // built from a null pointer.
    ASSERT_NE(info->date, nullptr);
    EXPECT_TRUE(is_build_date(info->date)) << info->date;
    EXPECT_STREQ(info->author, "oakrune");
    // EXPECT_STRNE treats null as different from an empty string and would pass, so null needs its
    // own check.
    ASSERT_NE(info->url, nullptr);
    EXPECT_STRNE(info->url, "");
    EXPECT_STREQ(info->logtag, "VANTOREL");
    EXPECT_EQ(info->loadable, PT_ANYTIME);
    EXPECT_EQ(info->unloadable, PT_ANYTIME);
}

class MetaQueryForeignVersion : public ::testing::TestWithParam<const char*> {};

// A refusal by Meta_Query must not disturb the AMX Mod X side. The test therefore goes on to start
// a map and connect a player with admin flags, then detaches twice, since a detach with nothing
// attached must still succeed.
TEST_P(MetaQueryForeignVersion, DeclinesLeavesTheOutPointerAndDetachesCleanly) {
    ServerOptions options;
    options.loader.meta_interface_version = GetParam();
    Server server(options);
    const host::LoadReport& report = server.load_module();
    EXPECT_EQ(report.meta_query, 0);
    EXPECT_EQ(report.plugin_info, nullptr);
    // An empty optional means Meta_Attach was not called, as opposed to called and refused.
    EXPECT_FALSE(report.meta_attach.has_value());
    for (int k = 0; k < host::kTableKinds; ++k) {
        EXPECT_EQ(server.module_table(static_cast<host::TableKind>(k)), nullptr);
    }
    // The module still starts for AMX Mod X; its Metamod hooks are stored nowhere.
    EXPECT_EQ(report.amxx_attach, 0) << server.module_output();
    server.start_map("de_dust2");
    EXPECT_TRUE(server.connect("ann", {.flags = "d"}));
    EXPECT_EQ(frame::meta_detach(server), 1);
    EXPECT_EQ(frame::meta_detach(server), 1);
}

// The first four differ by one in the minor or the major number. "5:13 " and "5:013" would pass a
// comparison by parsed numbers, so they demand that the text match exactly.
INSTANTIATE_TEST_SUITE_P(EntryPoints, MetaQueryForeignVersion,
                         ::testing::Values("5:12", "5:14", "4:13", "6:13", "5:13 ", "", "5:013"));

TEST(MetaAttach, FillsTheSixGettersAndLeavesTheOldEntityApiEmpty) {
    ModuleScene scene({.start_map = false});
    const host::MetaPlugin* plugin = frame::module_plugin(scene.server);
    ASSERT_NE(plugin, nullptr);
    const META_FUNCTIONS& getters = plugin->getters;
    EXPECT_EQ(getters.pfnGetEntityAPI, nullptr);
    EXPECT_EQ(getters.pfnGetEntityAPI_Post, nullptr);
    // Besides being set, each getter must point into the module's own code.
    for (const void* getter : {reinterpret_cast<const void*>(getters.pfnGetEntityAPI2),
                               reinterpret_cast<const void*>(getters.pfnGetEntityAPI2_Post),
                               reinterpret_cast<const void*>(getters.pfnGetNewDLLFunctions),
                               reinterpret_cast<const void*>(getters.pfnGetNewDLLFunctions_Post),
                               reinterpret_cast<const void*>(getters.pfnGetEngineFunctions),
                               reinterpret_cast<const void*>(getters.pfnGetEngineFunctions_Post)}) {
        EXPECT_TRUE(scene.server.is_module_function(getter));
    }
    // Six distinct getters: each table kind has its own.
    std::vector<const void*> distinct = {reinterpret_cast<const void*>(getters.pfnGetEntityAPI2),
                                         reinterpret_cast<const void*>(getters.pfnGetEntityAPI2_Post),
                                         reinterpret_cast<const void*>(getters.pfnGetNewDLLFunctions),
                                         reinterpret_cast<const void*>(getters.pfnGetNewDLLFunctions_Post),
                                         reinterpret_cast<const void*>(getters.pfnGetEngineFunctions),
                                         reinterpret_cast<const void*>(getters.pfnGetEngineFunctions_Post)};
    // std::unique drops neighbouring duplicates only, so the list is sorted first. It returns the
    // end when all six differ; with one address present twice it would return one place earlier.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
}

// ---- Meta_Detach ---------------------------------------------------------------------------

TEST(MetaDetach, ReleasesEverythingUnclaimedAndCanBeCalledAgain) {
    ModuleScene scene;
    // Makes sure there are hooks and authorization functions to release; otherwise the empty lists
    // after the detach would prove nothing.
    ASSERT_FALSE(support::all_module_hooks(scene.server).empty());
    ASSERT_FALSE(scene.server.amxx().auth_functions().empty());

    EXPECT_EQ(frame::meta_detach(scene.server), 1);
    EXPECT_TRUE(support::all_module_hooks(scene.server).empty());
    EXPECT_TRUE(support::all_module_entries(scene.server).empty());
    // Entries may remain in this list, as long as none of them belongs to the module.
    for (AUTHORIZEFUNC function : scene.server.amxx().auth_functions()) {
        EXPECT_FALSE(support::is_module_auth_function(scene.server, function));
    }

    // Nothing is left to run or delete the second time; the tables are zero-filled again.
    EXPECT_EQ(frame::meta_detach(scene.server), 1);
    EXPECT_TRUE(support::all_module_entries(scene.server).empty());
    // Unloading detaches once more, now for the third time, and also reports hooks that stayed
    // behind.
    const host::UnloadReport unload = scene.server.unload_module();
    EXPECT_EQ(unload.meta_detach, 1);
    EXPECT_TRUE(unload.leftover_hooks.empty());
    EXPECT_EQ(scene.server.module_output(), "");
}

}  // namespace
