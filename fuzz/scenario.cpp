// The simulator's scenario parser on any text. Diagnostics name real lines in order and stay one
// printable line; steps keep their lines in order; and a scenario that parsed cleanly parses again
// to the same steps and configuration from its own normalised lines.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "scenario.h"

namespace {

bool SameStep(const sim::Step& a, const sim::Step& b) {
    return a.verb == b.verb && a.source == b.source && a.name == b.name && a.other == b.other && a.text == b.text &&
           a.team == b.team && a.number == b.number && a.gib == b.gib && a.solid == b.solid &&
           std::memcmp(a.a, b.a, sizeof a.a) == 0 && std::memcmp(a.b, b.b, sizeof a.b) == 0 &&
           a.connect.flags == b.connect.flags && a.connect.bot == b.connect.bot && a.connect.hltv == b.connect.hltv &&
           a.connect.authorize == b.connect.authorize && a.connect.lang == b.connect.lang &&
           a.connect.vgui_menus == b.connect.vgui_menus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const sim::Parsed parsed = sim::parse_scenario(text, "fuzz.scn");
    int lines = 1;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;

    int previous = 0;
    for (const sim::Diagnostic& error : parsed.errors) {
        FUZZ_CHECK(error.line >= 1 && error.line <= lines && error.line >= previous);
        previous = error.line;
        FUZZ_CHECK(!error.message.empty() && error.message.size() <= 203);
        for (char c : error.message)
            FUZZ_CHECK(std::isprint(static_cast<unsigned char>(c)));
    }
    previous = 0;
    for (const sim::Step& step : parsed.scenario.steps) {
        FUZZ_CHECK(step.line >= 1 && step.line <= lines && step.line > previous);
        previous = step.line;
        FUZZ_CHECK(!step.source.empty() && step.source.find('\n') == std::string::npos);
    }
    if (!parsed.errors.empty()) return 0;

    // Its configuration as cfg lines, then its steps as the parser kept them.
    std::string again;
    std::size_t start = 0;
    while (start < parsed.scenario.config.size()) {
        const std::size_t end = parsed.scenario.config.find('\n', start);
        again += "cfg " + parsed.scenario.config.substr(start, end - start) + "\n";
        start = end + 1;
    }
    for (const sim::Step& step : parsed.scenario.steps)
        again += step.source + "\n";
    const sim::Parsed reparsed = sim::parse_scenario(again, "fuzz.scn");
    FUZZ_CHECK(reparsed.errors.empty());
    FUZZ_CHECK(reparsed.scenario.config == parsed.scenario.config);
    FUZZ_CHECK(reparsed.scenario.steps.size() == parsed.scenario.steps.size());
    for (std::size_t i = 0; i < parsed.scenario.steps.size(); ++i) {
        FUZZ_CHECK(SameStep(reparsed.scenario.steps[i], parsed.scenario.steps[i]));
    }
    return 0;
}
