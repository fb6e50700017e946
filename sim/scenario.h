// A scenario is a list of steps run against one server; each step leaves notes in the
// transcript. The built-in one loads the module and starts a map; scenario files (players
// joining, spectating, choosing teams, frames) will add steps of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/server.h"
#include "transcript.h"

namespace sim {

struct Step {
    std::string title;
    std::function<void(host::Server&, Transcript&)> run;
};

struct Scenario {
    std::string name;
    std::string config;  // written as vantorel.cfg before the module loads; empty: none
    std::vector<Step> steps;
};

Scenario startup_scenario(const std::string& map);
// Runs every step; returns false when the module could not be started.
bool run(const Scenario& scenario, host::ServerOptions options, Transcript& transcript);

}  // namespace sim
