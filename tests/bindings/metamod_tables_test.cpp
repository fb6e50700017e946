// The six function tables the module hands Metamod: the hand-over with its version check, the
// entries that travel with it, a declined or repeated request, and the clearing at detach.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using support::PrintTo;

using host::Server;
using host::ServerOptions;
using host::TableKind;
using support::ModuleScene;

// One row per function table. Tests reach a table's results through its kind and index_of, not its
// position in kTables, so rows can be reordered freely.
struct TableFacts {
    TableKind kind;
    // Has to match the log wording exactly: the decline test builds its whole expected line from
    // it, as in "Export engine hooks: hooks_table is null.".
    const char* label;  // as the messages name it
    int version;
};

// A plain table and its post twin share one version number. The loops below cover just the kinds
// listed here, so a kind without a row would go unchecked in the hand-over, decline and clearing
// tests.
const TableFacts kTables[] = {
    {TableKind::Engine, "engine hooks", 138},    {TableKind::EnginePost, "engine post hooks", 138},
    {TableKind::GameDll, "gamedll hooks", 140},  {TableKind::GameDllPost, "gamedll post hooks", 140},
    {TableKind::NewDll, "gamedll new hooks", 1}, {TableKind::NewDllPost, "gamedll new post hooks", 1},
};

// The enumerator's value doubles as the index into LoadReport's tables and into the loader's
// null_table and version_offset, so the enumerators and those arrays must keep the same order.
std::size_t index_of(TableKind kind) {
    return static_cast<std::size_t>(kind);
}

// Looks at raw bytes instead of single members, so the same check serves all six table types. The
// caller must pass a size no larger than the object; a size of zero gives true.
bool all_zero(const void* table, std::size_t bytes) {
    const auto* data = static_cast<const unsigned char*>(table);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

// Every table entry the module writes on a plain start, a map and two players, per table.
std::vector<std::string> entries_of_a_running_server(ServerOptions options) {
    Server server(std::move(options));
    server.load_module();
    // The tests that compare with this list repeat these steps with the same names and flags. A
    // change here has to be made there too, or the lists may differ for reasons unrelated to the
    // hand-over.
    server.start_map("de_dust2");
    server.connect("ann", {.flags = "d"});
    server.connect("bob");
    return support::all_module_entries(server);
}

std::vector<std::string> without_kind(const std::vector<std::string>& entries, TableKind kind) {
    // The ": " after the name keeps a kind whose name merely begins another kind's name from
    // matching that one's entries as well.
    const std::string prefix = std::string(host::table_kind_name(kind)) + ": ";
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        // The surviving entries keep their order, which the later vector comparison depends on.
        if (entry.rfind(prefix, 0) != 0) {
            kept.push_back(entry);
        }
    }
    return kept;
}

ServerOptions tables_after_attach() {
    ServerOptions options;
    // Makes the loader ask for the tables only once attach is done, so entries written during
    // start-up exist before there is any Metamod table to receive them.
    options.loader.getters_after_attach = true;
    return options;
}

// ---- hand-over -----------------------------------------------------------------------------

TEST(MetamodTables, EveryTableIsHandedOverWithItsInterfaceVersion) {
    // No map is started, so the report and the empty log describe loading alone.
    ModuleScene scene({.start_map = false});
    for (const TableFacts& table : kTables) {
        const host::TableResult& result = scene.server.load_report().tables[index_of(table.kind)];
        EXPECT_TRUE(result.called) << table.label;
        EXPECT_EQ(result.result, 1) << table.label;
        EXPECT_EQ(result.version_after, table.version) << table.label;
        EXPECT_NE(scene.server.module_table(table.kind), nullptr) << table.label;
    }
    EXPECT_TRUE(scene.server.log().empty());
}

TEST(MetamodTables, EntriesWrittenBeforeTheHandOverTravelWithIt) {
    const std::vector<std::string> handed_over_first = entries_of_a_running_server({});
    // Without this, two empty lists would compare equal further down and the test would prove
    // nothing.
    ASSERT_FALSE(handed_over_first.empty());

    Server server(tables_after_attach());
    const host::LoadReport& report = server.load_module();
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    // Confirms that the getters really ran last. If the loader ignored the option, the comparison
    // below would pass without testing the late hand-over.
    ASSERT_EQ(report.calls.back(), "table getters");
    // Start-up wrote its entries into the module's own tables; Metamod's copies carry them.
    server.start_map("de_dust2");
    server.connect("ann", {.flags = "d"});
    server.connect("bob");
    EXPECT_EQ(support::all_module_entries(server), handed_over_first);
    for (TableKind kind : host::kAllTableKinds) {
        // Equal lists show that the same entries are present; this also checks that the function
        // behind each entry belongs to the module.
        for (const host::TableEntry& entry : host::table_entries(kind, server.module_table(kind))) {
            EXPECT_TRUE(server.is_module_function(entry.function)) << host::table_kind_name(kind);
        }
    }
}

// ---- declined tables -----------------------------------------------------------------------

enum class Refusal { NullTable, OlderVersion, NewerVersion };

struct DeclineCase {
    TableFacts table;
    Refusal refusal;
    bool getters_after_attach;
};

// gtest accepts only letters, digits and underscores in a parameter name, hence the replaced
// spaces. Kind, refusal and timing all go into the name, which keeps it unique: a newer version
// refused before attach ends in "_newer_before_attach".
std::string case_name(const DeclineCase& c) {
    std::string name = host::table_kind_name(c.table.kind);
    for (char& ch : name) {
        if (ch == ' ') {
            ch = '_';
        }
    }
    name += c.refusal == Refusal::NullTable ? "_null" : c.refusal == Refusal::OlderVersion ? "_older" : "_newer";
    return name + (c.getters_after_attach ? "_after_attach" : "_before_attach");
}

// Full cross product: 6 tables, 3 refusals and 2 timings give 36 cases.
std::vector<DeclineCase> decline_cases() {
    std::vector<DeclineCase> cases;
    for (const TableFacts& table : kTables) {
        for (Refusal refusal : {Refusal::NullTable, Refusal::OlderVersion, Refusal::NewerVersion}) {
            for (bool after : {false, true}) {
                cases.push_back({table, refusal, after});
            }
        }
    }
    return cases;
}

// DeclineCase has no name member, so the generic printer for named rows does not accept it and it
// needs its own overload.
void PrintTo(const DeclineCase& c, std::ostream* os) {
    *os << case_name(c);
}

class DeclinedTable : public ::testing::TestWithParam<DeclineCase> {};

TEST_P(DeclinedTable, LogsWhyReportsOurVersionAndStoresThatKindNowhere) {
    const DeclineCase& c = GetParam();
    const std::size_t k = index_of(c.table.kind);
    ServerOptions options;
    options.loader.getters_after_attach = c.getters_after_attach;
    // Taken before the refusal is put into options, from a server with the same getter timing, so
    // the declined table is the one intended difference between the two runs.
    const std::vector<std::string> reference = entries_of_a_running_server(options);

    int requested = c.table.version;
    if (c.refusal == Refusal::NullTable) {
        options.loader.tables.null_table[k] = true;
    } else {
        // One step either way is enough to be refused. For the engine hooks at 138, OlderVersion
        // requests 137 and the log must read "requested = 137; ours = 138."; NewerVersion requests
        // 139.
        const int offset = c.refusal == Refusal::OlderVersion ? -1 : 1;
        options.loader.tables.version_offset[k] = offset;
        requested += offset;
    }
    Server server(options);
    const host::LoadReport& report = server.load_module();
    // A declined table does not fail the attach; the module carries on with the other five.
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();

    const host::TableResult& result = report.tables[k];
    EXPECT_EQ(result.result, 0);
    const std::string expected = c.refusal == Refusal::NullTable
                                     ? "Export " + std::string(c.table.label) + ": hooks_table is null.\n"
                                     : "Export " + std::string(c.table.label) +
                                           ": interface version mismatch; requested = " + std::to_string(requested) +
                                           "; ours = " + std::to_string(c.table.version) + ".\n";
    // An ASSERT, because front() below needs an entry. Exactly one line also means that the
    // accepted tables log nothing.
    ASSERT_EQ(server.log().size(), 1u);
    EXPECT_EQ(server.log().front().text, expected);
    EXPECT_EQ(server.log().front().level, at_logged);
    // On a version mismatch the getter writes the module's own version back to the caller. Nothing
    // is asserted about the version for a null table.
    if (c.refusal != Refusal::NullTable) {
        EXPECT_EQ(result.version_after, c.table.version);
    }
    // A refusal must stay confined to its own kind.
    for (const TableFacts& other : kTables) {
        if (other.kind != c.table.kind) {
            EXPECT_EQ(report.tables[index_of(other.kind)].result, 1) << other.label;
        }
    }

    // The rest of the module works; what it would have written into the declined table is
    // nowhere, in particular not in one of the other five.
    server.start_map("de_dust2");
    EXPECT_TRUE(server.connect("ann", {.flags = "d"}));
    EXPECT_TRUE(server.connect("bob"));
    EXPECT_EQ(server.module_table(c.table.kind), nullptr);
    // The reference minus the declined kind must match exactly: a missing entry would mean that
    // another table suffered, an extra one that an entry went to the wrong table.
    EXPECT_EQ(support::all_module_entries(server), without_kind(reference, c.table.kind));
    // Still the single refusal line: starting the map and connecting players must not log again
    // about the absent table.
    EXPECT_EQ(server.log().size(), 1u);
    EXPECT_EQ(frame::meta_detach(server), 1);
}

INSTANTIATE_TEST_SUITE_P(MetamodTables, DeclinedTable, ::testing::ValuesIn(decline_cases()),
                         [](const auto& row) { return case_name(row.param); });

// ---- repeated requests ---------------------------------------------------------------------

TEST(MetamodTables, RepeatedRequestHandsTheCurrentEntriesOverAgain) {
    ModuleScene scene;
    host::MetaPlugin* plugin = frame::module_plugin(scene.server);
    ASSERT_NE(plugin, nullptr);
    const DLL_FUNCTIONS* first = scene.server.module_dll_table(false);
    ASSERT_NE(first, nullptr);
    // Makes the memcmp below meaningful, since two empty tables would also be equal.
    ASSERT_FALSE(all_zero(first, sizeof(DLL_FUNCTIONS)));

    // Starts zeroed, so any entry found in it later was put there by the repeated request.
    DLL_FUNCTIONS second{};
    int version = INTERFACE_VERSION;
    int result = 0;
    scene.server.in_server([&] { result = plugin->getters.pfnGetEntityAPI2(&second, &version); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(version, INTERFACE_VERSION);
    EXPECT_EQ(std::memcmp(&second, first, sizeof(DLL_FUNCTIONS)), 0);

    // Detach writes zeros into second, the table handed over last, so it has to run while that
    // local is alive. second is declared after scene and is therefore destroyed before it.
    EXPECT_EQ(frame::meta_detach(scene.server), 1);
    EXPECT_TRUE(all_zero(&second, sizeof(second)));
}

TEST(MetamodTables, RefusedRepeatedRequestLeavesTheHandedOverTableInPlace) {
    ModuleScene scene;
    host::MetaPlugin* plugin = frame::module_plugin(scene.server);
    ASSERT_NE(plugin, nullptr);
    const std::vector<std::string> entries = support::all_module_entries(scene.server);

    // The request is wrong twice, with a null table and a version one too high. The expected log
    // names only the null table, so the null check has to come before the version check.
    int version = INTERFACE_VERSION + 1;
    int result = -1;
    scene.server.in_server([&] { result = plugin->getters.pfnGetEntityAPI2(nullptr, &version); });
    EXPECT_EQ(result, 0);
    scene.server.in_server([&] { result = plugin->getters.pfnGetEntityAPI2_Post(nullptr, &version); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(support::log_texts(scene.server),
              (std::vector<std::string>{"Export gamedll hooks: hooks_table is null.\n",
                                        "Export gamedll post hooks: hooks_table is null.\n"}));

    // Metamod still calls through the tables it holds, so they keep working and are cleared at detach.
    EXPECT_EQ(support::all_module_entries(scene.server), entries);
    // A player connects after the refusals to show that the module still runs with the tables it
    // handed over earlier.
    EXPECT_TRUE(scene.server.connect("ann", {.flags = "d"}));
    EXPECT_EQ(frame::meta_detach(scene.server), 1);
    EXPECT_TRUE(support::all_module_entries(scene.server).empty());
}

// ---- clearing at detach --------------------------------------------------------------------

void StaleEntry() {}

// The parameter is getters_after_attach, so clearing is checked for both orders of attach and
// hand-over.
class ClearedAtDetach : public ::testing::TestWithParam<bool> {};

TEST_P(ClearedAtDetach, EveryByteOfEveryHandedOverTableReadsZero) {
    ServerOptions options;
    options.loader.getters_after_attach = GetParam();
    // All five tools are switched on so that the tables hold as many real entries as possible
    // before the detach.
    ModuleScene scene("afl_enable 1\nispec_enable 1\nsstats_enable 1\nuct_enable 1\nwhdh_enable 1\n", options);
    scene.server.connect("ann", {.flags = "dl"});
    scene.server.connect("bob");
    scene.server.run_frames(3);
    ASSERT_FALSE(support::all_module_entries(scene.server).empty());
    // An entry no handle owns (as one the framework lost track of would be) sits in the last
    // slot of every table: only Meta_Detach's own clearing, not the deletion of the handles,
    // takes it away.
    for (const TableFacts& table : kTables) {
        // Treats each table as an array of function pointers, so one loop handles all six types.
        auto* slots = static_cast<void (**)()>(scene.server.module_table(table.kind));
        ASSERT_NE(slots, nullptr) << table.label;
        // The slot count is the table's size divided by a pointer's size, and the last index is
        // one less: 40 bytes of 4-byte pointers make 10 slots, so index 9.
        void (*&last)() = slots[host::table_size(table.kind) / sizeof(void (*)()) - 1];
        // The slot must be free, otherwise StaleEntry would replace an entry that the module owns
        // and the check would no longer be about an unowned one.
        ASSERT_EQ(last, nullptr) << table.label;
        last = &StaleEntry;
    }

    EXPECT_EQ(frame::meta_detach(scene.server), 1);
    for (const TableFacts& table : kTables) {
        const void* held = scene.server.module_table(table.kind);
        ASSERT_NE(held, nullptr) << table.label;
        // Covers the table's full size, so both the planted entry and the module's own must be
        // gone.
        EXPECT_TRUE(all_zero(held, host::table_size(table.kind))) << table.label;
    }
    EXPECT_TRUE(support::all_module_hooks(scene.server).empty());
}

INSTANTIATE_TEST_SUITE_P(MetamodTables, ClearedAtDetach, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "TablesAfterAttach" : "TablesBeforeAttach"; });

}  // namespace
