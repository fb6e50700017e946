// The release archive (scripts/release.sh): exactly the files an operator copies into the game
// directory, and unpacked into a fresh server root, installed as its text says and started, the
// module starts with the shipped configuration and every tool switches on at the next map once
// the operator sets its switch in that file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "host/platform/os.h"
#include "support.h"

namespace {

std::string release_zip() {
    // A path given in the environment wins over the build's own output directory, so an archive
    // from elsewhere can be tested.
    if (const char* given = std::getenv("VANTOREL_RELEASE_ZIP")) return given;
    return std::string(VANTOREL_DIST_DIR) + "/out/vantorel-" + VANTOREL_VERSION + ".zip";
}

// Captures standard output only; commands whose errors should show in a failure message add 2>&1
// themselves. status receives pclose's raw result, which is 0 only when the command ended normally
// with exit code 0.
std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    // fgets returns at most 511 characters at a time, so a longer line arrives in pieces and is
    // joined again here.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int result = pclose(pipe);
    if (status != nullptr) *status = result;
    return output;
}

// Returns a set, so the order of the lines does not matter and repeated lines count once. "a\nb"
// gives a and b: the last line needs no line end, and a closing line end adds no empty line.
std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> status_lines(host::Server& server) {
    // The console output keeps growing, so its length before the command marks where this
    // command's answer begins.
    const std::size_t before = server.console_output().size();
    server.console("vantorel");
    std::vector<std::string> lines(server.console_output().begin() + static_cast<std::ptrdiff_t>(before),
                                   server.console_output().end());
    for (std::string& line : lines)
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
    return lines;
}

// Runs the status command afresh on each call, so it shows the state at that moment. The prefix
// includes its padding spaces. A missing line comes back as a readable placeholder that then
// appears in the failed comparison.
std::string status_field(host::Server& server, const std::string& prefix) {
    for (const std::string& line : status_lines(server))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "<no line " + prefix + ">";
}

// The [en] text of a key in a language file, as a client receives it (colour codes as their bytes).
std::string english_text(const std::string& file, const std::string& key) {
    std::string text;
    EXPECT_TRUE(host::os::read_file(file, text)) << file;
    // The line ends around [en] make this match a whole line, not the same characters inside a
    // text.
    std::size_t at = text.find("\n[en]\n");
    at = at == std::string::npos ? at : text.find("\n" + key + " = ", at);
    if (at == std::string::npos) return "<no " + key + " in " + file + ">";
    // The match begins at the line end before the key, so the value starts 1 + key length + 3
    // characters later. For INVIS_ENABLED, with 13 letters, that is 17.
    const std::size_t begin = at + key.size() + 4;
    // If the last line has no line end, find returns npos and the count becomes huge, which substr
    // cuts down to the rest of the file.
    std::string value = text.substr(begin, text.find('\n', begin) - begin), client;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only ^1, ^3 and ^4 are colour codes here. A caret before anything else, or at the very
        // end, stays as it is.
        const bool colour =
            value[i] == '^' && i + 1 < value.size() && std::string("134").find(value[i + 1]) != std::string::npos;
        // The ++i skips the digit, so two characters become one byte: "^4Hi" turns into byte 4
        // followed by "Hi".
        client += colour ? static_cast<char>(value[++i] - '0') : value[i];
    }
    return client;
}

// GTEST_SKIP in SetUp also keeps the test body from running, so the tests can rely on zip_ naming
// an existing file.
class ReleasePackage : public testing::Test {
protected:
    void SetUp() override {
        if (sdk::kWindows) GTEST_SKIP() << "the archive is checked by the Linux test program";
        zip_ = release_zip();
        if (!host::os::file_exists(zip_)) GTEST_SKIP() << "no " << zip_ << ": run bash scripts/release.sh";
    }
    std::string zip_;
};

TEST_F(ReleasePackage, HoldsExactlyTheGameDirectoryFiles) {
    int status = 0;
    // unzip -Z1 prints the bare entry names, one to a line, which is the form lines_of needs.
    const std::string listing = run("unzip -Z1 '" + zip_ + "'", &status);
    ASSERT_EQ(status, 0) << listing;
    // Compared as a whole set, so an extra file fails as surely as a missing one. Separate
    // directory entries would be listed as names too and would also fail.
    EXPECT_EQ(lines_of(listing), (std::set<std::string>{
                                     "addons/amxmodx/modules/vantorel_amxx_i386.so",
                                     "addons/amxmodx/modules/vantorel_amxx.dll",
                                     "addons/amxmodx/configs/vantorel.cfg",
                                     "addons/amxmodx/data/lang/whdh.txt",
                                     "addons/amxmodx/data/lang/invisible_spectator.txt",
                                     "sprites/whdh.spr",
                                     "addons/amxmodx/scripting/include/vantorel.inc",
                                     "vantorel-install.txt",
                                     "vantorel-check",
                                     "vantorel-check.exe",
                                     "vantorel-check-lib/vantorel_shim.so",
                                     "vantorel-check-lib/vantorel_shim_nofactory.so",
                                     "vantorel-check-lib/vantorel_shim.dll",
                                     "vantorel-check-lib/vantorel_shim_nofactory.dll",
                                 }));
}

// What proves a tool is on: an outside hook that only it holds while nobody uses it.
struct ToolHook {
    const char* tool;
    bool (*hooked)(host::Server& server);
};

// sstats is recognised by an entry in the game function table, the others by a hook. Each row is
// checked twice, absent while the tool is off and present once it is on.
constexpr ToolHook kToolHooks[] = {
    {"afl", [](host::Server& server) { return support::module_hooked(server, "GetForceCamera"); }},
    {"ispec", [](host::Server& server) { return support::module_hooked(server, "SV_WriteFullClientUpdate"); }},
    {"sstats",
     [](host::Server& server) { return support::has_entry(server, host::TableKind::GameDll, "pfnClientCommand"); }},
    {"uct", [](host::Server& server) { return support::module_hooked(server, "HandleMenu_ChooseTeam"); }},
    {"whdh", [](host::Server& server) { return support::module_hooked(server, "CBasePlayer_TakeDamage"); }},
};

TEST_F(ReleasePackage, UnpackedInstalledAndStartedAsTheOperatorIsToldEveryToolSwitchesOn) {
    host::ServerOptions options;
    options.module_path.clear();  // found through modules.ini, as AMX Mod X finds it
    options.objects_before_spawn = true;
    host::Server server(options);
    const std::string game = server.root() + "/cstrike";
    int status = 0;
    // -o overwrites without asking, so unzip cannot stop at a prompt if the server root already
    // holds one of the files.
    const std::string unpacked = run("unzip -q -o '" + zip_ + "' -d '" + game + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << unpacked;

    std::string install;
    ASSERT_TRUE(host::os::read_file(game + "/vantorel-install.txt", install));
    EXPECT_NE(install.find("Vantorel " VANTOREL_VERSION), std::string::npos);
    // Ties the text to the next step: the line that the operator is told to add must be the one
    // that the test writes to modules.ini, including the blank line and the indent before it.
    ASSERT_NE(install.find("configs/modules.ini:\n\n     vantorel\n"), std::string::npos) << install;
    server.write_config("modules.ini", "vantorel\n");

    const host::LoadReport& report = server.load_module();
    ASSERT_TRUE(report.opened) << report.open_error;
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    // Checks that the archive holds a binary of this build's version and not one left from an
    // earlier build.
    EXPECT_EQ(report.module_info.version, std::string(VANTOREL_VERSION));
    server.start_map("de_dust2");
    EXPECT_EQ(status_field(server, "  Start-up   "), "succeeded");
    // The shipped file leaves every tool off; the quoted letter is the access flag that each tool
    // asks for.
    EXPECT_EQ(status_field(server, "  Tools      "),
              "afl off \"d\", ispec off \"d\", sstats off \"l\", uct off \"d\", whdh off \"d\"");
    // No marker may exist yet, otherwise finding it after the switch would prove nothing.
    for (const ToolHook& row : kToolHooks)
        EXPECT_FALSE(row.hooked(server)) << row.tool;

    // The operator switches every tool on in the shipped file.
    const std::string config_path = server.game_dir().configs_dir() + "/vantorel.cfg";
    std::string config;
    ASSERT_TRUE(host::os::read_file(config_path, config));
    for (const char* tool : {"afl", "ispec", "sstats", "uct", "whdh"}) {
        // The line ends on both sides make this match a complete line, so the shipped file must
        // hold exactly afl_enable "0" and its like, with no trailing blanks or comment.
        const std::string off = std::string("\n") + tool + "_enable \"0\"\n";
        const std::size_t at = config.find(off);
        ASSERT_NE(at, std::string::npos) << tool;
        // Changes just the digit and keeps both line ends, so the rest of the configuration is
        // tested as it ships.
        config.replace(at, off.size(), std::string("\n") + tool + "_enable \"1\"\n");
    }
    ASSERT_TRUE(host::os::write_file(config_path, config));
    // The file was edited on disk only. The next map is what makes the module take up the new
    // values.
    server.change_map("de_aztec");

    EXPECT_EQ(
        status_field(server, "  Tools      "),
        "afl on \"d\" (acts now), ispec on \"d\" (acts now), sstats on \"l\" (acts now), uct on \"d\" (acts now), "
        "whdh on \"d\" (acts now)");
    for (const ToolHook& row : kToolHooks)
        EXPECT_TRUE(row.hooked(server)) << row.tool;
    // None of the shipped values, nor the edited switches, may be rejected when the file is read.
    for (const std::string& line : support::log_texts(server))
        EXPECT_EQ(line.find("invalid value"), std::string::npos) << line;

    // The invisible spectator's notice comes from the unpacked language file.
    const host::Player ann = server.connect("ann", {.flags = "d"});
    server.join_team(ann, host::Team::Spectator);
    std::string notice = "<none>";
    for (const host::ReceivedMessage& message : server.received(ann, "SayText"))
        if (std::optional<host::ChatText> chat = host::decode_chat_text(message)) notice = chat->text;
    // The expected text is read from the unpacked file, so rewording a translation does not break
    // the test.
    EXPECT_EQ(notice, english_text(server.game_dir().lang_dir() + "/invisible_spectator.txt", "INVIS_ENABLED"));

    // So does the ESP menu's, opened by a dead admin's reload key.
    const host::Player bea = server.connect("bea", {.flags = "d"});
    server.join_team(bea, host::Team::CT);
    // She has to be dead before the key press, since the reload key is meant to open the menu for
    // a dead admin.
    server.kill(bea);
    server.press(bea, IN_RELOAD);
    const std::vector<host::Server::MenuText> menus = server.menu_texts(bea);
    ASSERT_FALSE(menus.empty());
    // Only the beginning is compared: the title, an empty line and the first item's number. rfind
    // with position 0 gives 0 just when the menu starts with that text.
    EXPECT_EQ(
        menus.back().text.rfind(english_text(server.game_dir().lang_dir() + "/whdh.txt", "MENU_TITLE") + "\n\n1. ", 0),
        0U)
        << menus.back().text;
    // Standard output is searched once at the end, so it covers loading, both maps and the menus.
    EXPECT_EQ(server.module_output().find("ERROR"), std::string::npos) << server.module_output();
    EXPECT_EQ(server.module_output().find("WARNING"), std::string::npos) << server.module_output();
}

// The shipped check, run as vantorel-install.txt tells: from the server's directory, on the
// unpacked game directory, with nothing built. Linux always; Windows under Wine when it is there.
struct CheckProgram {
    const char* name;
    const char* told;     // the command in vantorel-install.txt
    const char* command;  // the same, run in the server root here
};

// This file does not bring in support::PrintTo, so the row needs its own printer for gtest to show
// a name instead of raw bytes.
void PrintTo(const CheckProgram& row, std::ostream* out) {
    *out << row.name;
}

// Takes SetUp and zip_ from ReleasePackage, so this test is skipped under the same conditions.
class ReleaseCheck : public ReleasePackage, public testing::WithParamInterface<CheckProgram> {};

TEST_P(ReleaseCheck, FindsTheUnpackedFilesCleanAndOneBrokenFileAProblem) {
    const CheckProgram& row = GetParam();
    // command -v prints a path if wine is found and nothing otherwise, so empty output means that
    // it is absent. The linux row never asks.
    if (std::string(row.name) == "windows" && run("command -v wine").empty()) GTEST_SKIP() << "wine is not installed";
    const std::string root = host::os::make_temp_dir("vantorel-release-check-");
    const std::string game = root + "/cstrike";
    int status = 0;
    const std::string unpacked = run("unzip -q -o '" + zip_ + "' -d '" + game + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << unpacked;
    std::string install;
    ASSERT_TRUE(host::os::read_file(game + "/vantorel-install.txt", install));
    // The instructions must contain the command word for word; row.command is what can be run here
    // in its place.
    EXPECT_NE(install.find(row.told), std::string::npos) << install;

    // A Windows program ends its lines with CR LF.
    const std::string command =
        "(cd '" + root + "' && WINEDEBUG=-all " + row.command + " 2>&1; echo \"exit $?\") | tr -d '\\r'";
    // The pipe's own status would be that of tr, so the shell echoes the program's exit code as a
    // last "exit N" line and the test looks for it in the output. WINEDEBUG=-all keeps Wine's own
    // diagnostics out of the text.
    std::string output = run(command);
    EXPECT_NE(output.find("No problems found.\nexit 0\n"), std::string::npos) << output;

    const std::string config = game + "/addons/amxmodx/configs/vantorel.cfg";
    std::string text;
    ASSERT_TRUE(host::os::read_file(config, text));
    // The same file has just passed the check, so the appended line is the only thing that can
    // make it fail. Its value holds two flags with a space between them.
    ASSERT_TRUE(host::os::write_file(config, text + "whdh_access \"d e\"\n"));
    output = run(command);
    // The second run must both say so and end with exit code 1, so a script that calls the check
    // can rely on the code alone.
    EXPECT_NE(output.find("would not work on the real server.\nexit 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("problem  whdh_access \"d e\""), std::string::npos) << output;
    host::os::remove_tree(root);
}

// The windows row keeps the backslashes that an operator types, while the command run through Wine
// from a Linux shell uses forward slashes.
INSTANTIATE_TEST_SUITE_P(Systems, ReleaseCheck,
                         testing::Values(CheckProgram{"linux", "cstrike/vantorel-check cstrike",
                                                      "cstrike/vantorel-check cstrike"},
                                         CheckProgram{"windows", "cstrike\\vantorel-check.exe cstrike",
                                                      "wine cstrike/vantorel-check.exe cstrike"}),
                         [](const testing::TestParamInfo<CheckProgram>& row) { return std::string(row.param.name); });

}  // namespace
