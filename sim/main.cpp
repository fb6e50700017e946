// vantorel-sim: runs a scenario on the substitute server with the built module and prints a
// transcript of what happened.
#include <cstring>
#include <iostream>
#include <string>

#include "host/platform/os.h"
#include "scenario.h"

namespace {
void usage() {
    std::cout << "usage: vantorel-sim [--module PATH] [--map NAME] [--config FILE]\n"
                 "  --module PATH  the module to load (default: the one built with the simulator)\n"
                 "  --map NAME     the map to start (default: de_dust2)\n"
                 "  --config FILE  a vantorel.cfg to install before the map starts\n";
}
}  // namespace

int main(int argc, char** argv) {
    host::ServerOptions options;
    std::string map = "de_dust2";
    std::string config_text;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--module" && has_value) options.module_path = host::os::real_path(argv[++i]);
        else if (arg == "--map" && has_value) map = argv[++i];
        else if (arg == "--config" && has_value) {
            if (!host::os::read_file(argv[++i], config_text)) {
                std::cerr << "vantorel-sim: cannot read " << argv[i] << "\n";
                return 2;
            }
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (options.module_path.empty()) {
        std::cerr << "vantorel-sim: no module path; pass --module PATH\n";
        return 2;
    }
    sim::Scenario scenario = sim::startup_scenario(map);
    scenario.config = config_text;
    sim::Transcript transcript;
    bool started = sim::run(scenario, options, transcript);
    std::cout << "Vantorel simulator: module " << options.module_path << "\n\n";
    transcript.print(std::cout);
    std::cout << (started ? "The module started.\n" : "The module did not start.\n");
    return started ? 0 : 1;
}
