// The shipped vantorel.cfg: every variable of the module, each documented with its default, and
// run through the module as an operator's file it changes nothing (every tool stays off).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/platform/os.h"
#include "support.h"

namespace {

std::string shipped_config() {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/configs/vantorel.cfg", text));
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The module's variables with the values its start-up forced on them.
std::map<std::string, std::string> module_defaults(host::Server& server) {
    std::set<std::string> before;
    for (const cvar_t* variable : server.engine().cvars())
        before.insert(variable->name);
    server.load_module();
    std::map<std::string, std::string> defaults;
    for (const cvar_t* variable : server.engine().cvars())
        if (before.count(variable->name) == 0) defaults[variable->name] = variable->string;
    return defaults;
}

TEST(ShippedConfig, SetsEveryVariableOnceAndDocumentsItsDefault) {
    host::Server server;
    const std::map<std::string, std::string> defaults = module_defaults(server);
    ASSERT_EQ(defaults.size(), 31U);
    std::map<std::string, int> seen;
    const std::vector<std::string> lines = lines_of(shipped_config());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        const std::size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        const std::string name = line.substr(0, blank);
        ASSERT_EQ(defaults.count(name), 1U) << "not a variable of the module: " << line;
        ++seen[name];
        const std::string quoted = "\"" + defaults.at(name) + "\"";
        EXPECT_EQ(line.substr(blank + 1), quoted) << line;
        // Its comment block ends with the default and an empty comment line before it.
        ASSERT_GE(i, 2U);
        EXPECT_EQ(lines[i - 1], "// Default value: " + quoted) << name;
        EXPECT_EQ(lines[i - 2], "//") << name;
    }
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(seen[name], 1) << name;
}

TEST(ShippedConfig, RunThroughTheModuleRejectsNothingAndLeavesEveryDefault) {
    // What the module stores for each default when it is set as a value (a normaliser may
    // rewrite its spelling).
    std::map<std::string, std::string> canonical;
    std::vector<std::string> hooks_without_config;
    {
        host::Server reference;
        canonical = module_defaults(reference);
        reference.start_map("de_dust2");
        hooks_without_config = support::all_module_hooks(reference);
        for (auto& [name, value] : canonical) {
            support::set_cvar(reference, name, value);
            value = support::cvar_text(reference, name);
        }
    }

    host::Server server;
    // The marker line shows the file was executed to its end.
    server.write_config("vantorel.cfg", shipped_config() + "echo vantorel.cfg done\n");
    const host::LoadReport& report = server.load_module();
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    const std::size_t console_before = server.console_output().size();
    server.start_map("de_dust2");
    server.change_map("de_aztec");
    for (const std::string& line : support::log_texts(server))
        EXPECT_EQ(line.find("invalid value"), std::string::npos) << line;
    for (std::size_t i = console_before; i < server.console_output().size(); ++i) {
        const std::string& line = server.console_output()[i];
        EXPECT_EQ(line.find("Unknown command"), std::string::npos) << line;
    }
    EXPECT_EQ(support::count_of(server.console_output(), "vantorel.cfg done"), 2);
    for (const auto& [name, value] : canonical)
        EXPECT_EQ(support::cvar_text(server, name), value) << name;
    // Every switch at its default: no tool holds a hook.
    EXPECT_EQ(support::all_module_hooks(server), hooks_without_config);
}

}  // namespace
