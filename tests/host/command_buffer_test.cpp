// The command buffer cuts text as the engine does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_printer.h"
#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Server;

// Each row pairs a command text with the lines its echo commands should print, and the test sends
// it both straight to the console and through an exec'd file. The echoed lines show where the
// buffer cut the text, since every piece that runs leaves one line. Both routes must give the same
// cuts.
struct CutCase {
    const char* name;
    const char* text;
    std::vector<std::string> echoed;
};

class HostCommandBuffer : public ::testing::TestWithParam<CutCase> {};

TEST_P(HostCommandBuffer, CutsAtLineEndsAndAtSemicolonsOutsideQuotes) {
    const CutCase& c = GetParam();
    for (const bool from_file : {false, true}) {
        // A new server for each route keeps the first route's output out of the second's
        // comparison.
        Server server;
        if (from_file) {
            server.write_file("cstrike/cut.cfg", c.text);
            server.console("exec cut.cfg");
        } else {
            server.console(c.text);
        }
        EXPECT_EQ(server.console_output(), c.echoed) << (from_file ? "exec'd" : "console");
    }
}

// Cutting comes before comments are dropped: "echo a // b; echo c" splits at the semicolon into
// "echo a // b" and "echo c", which print a and c. An open quote lasts only to its line end, so
// the semicolon on the next line cuts again.
INSTANTIATE_TEST_SUITE_P(HostScene, HostCommandBuffer,
                         ::testing::Values(CutCase{"Semicolons", "echo a;echo b ; echo c", {"a", "b", "c"}},
                                           CutCase{"LineEnds", "echo a\necho b\r\n\necho c", {"a", "b", "c"}},
                                           CutCase{"QuotedSemicolon", "echo \"a;b\";echo c", {"a;b", "c"}},
                                           CutCase{"QuoteEndsAtTheLine", "echo \"a\necho b;echo c", {"a", "b", "c"}},
                                           CutCase{"CommentEndsAtTheSemicolon", "echo a // b; echo c", {"a", "c"}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
