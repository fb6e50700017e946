// A scenario is a short text, one step per line, that the simulator plays on one substitute
// server with the module loaded. Parsing checks every line before anything runs, so a bad
// scenario is reported whole (line numbers and what is wrong) and never half played.
//
//   sim::Parsed parsed = sim::parse_scenario(text, "mine.scn");
//   if (parsed.errors.empty()) sim::run_scenario(parsed.scenario, options, transcript);
#pragma once

#include <string>
#include <vector>

#include "host/server.h"
#include "transcript.h"

namespace sim {

enum class Verb {
    Map,         // map NAME
    Connect,     // connect NAME [flags=LETTERS] [bot] [hltv] [noauth] [novgui] [lang=CODE]
    Disconnect,  // disconnect NAME
    Team,        // team NAME t|ct|spectator
    Spawn,       // spawn NAME
    Kill,        // kill NAME [by OTHER] [gib]
    Spectate,    // spectate NAME TARGET [MODE]
    Command,     // cmd NAME LINE..., chooseteam NAME, menuselect NAME N
    Console,     // console LINE...
    Frames,      // frames N
    Round,       // round
    Load,        // load
    Unload,      // unload
    Show,        // show
    Note,        // note TEXT...
    Box,         // box wall|crate|glass X1 Y1 Z1 X2 Y2 Z2
    Move,        // move NAME X Y Z
    Look,        // look NAME PITCH YAW
    Press,       // press NAME KEY
    Picture,     // picture NAME
};

struct Step {
    int line = 0;
    Verb verb = Verb::Show;
    std::string source;  // the line as written, comment removed
    std::string name;    // the player the step is about, or the map
    std::string other;   // the target of spectate, the killer of kill
    std::string text;    // a console or client command line
    host::ConnectOptions connect{};
    host::Team team = host::Team::Unassigned;
    int number = 0;  // frames; spectator mode (-1: keep the game's default)
    bool gib = false;
    host::Solid solid = host::Solid::Wall;  // box
    float a[3]{}, b[3]{};                   // box corners; move: the origin; look: pitch and yaw
};

struct Scenario {
    std::string name;
    std::string config;  // the scenario's cfg lines, the module's vantorel.cfg
    std::vector<Step> steps;
};

struct Diagnostic {
    int line = 0;
    std::string message;
};

struct Parsed {
    Scenario scenario;
    std::vector<Diagnostic> errors;
};

Parsed parse_scenario(const std::string& text, const std::string& name);

// The scenario the simulator plays when given none (sim/scenarios/default.scn, compiled in).
const std::string& default_scenario_text();

// The format, as `vantorel-sim --help` prints it.
const char* scenario_format_help();

struct PictureFile {
    std::string name;  // NAME-LINE.svg
    std::string svg;
};

struct RunResult {
    bool started = false;               // the module attached at the first load
    int step_errors = 0;                // steps that could not be played (a player not in the game, ...)
    std::vector<PictureFile> pictures;  // the picture steps' drawings, in order
};

// Loads the module (config: the vantorel.cfg written before it, the scenario's lines appended),
// plays every step and writes the transcript. The pictures are written into pictures_dir too
// unless it is empty.
RunResult run_scenario(const Scenario& scenario, host::ServerOptions options, const std::string& config,
                       Transcript& transcript, const std::string& pictures_dir = {});

}  // namespace sim
