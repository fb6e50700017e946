// The real platform as a test fixture: a copy of the platform package's server root (ReHLDS,
// ReGameDLL, Metamod-r, AMX Mod X) in a temporary directory, the module installed from the built
// release files as an operator installs it, and hlds_linux booted with its console on a pipe.
//
//   platform::Server server({.game = platform::GameLibrary::ReGameDll522});
//   server.set_cvar_line("whdh_enable", "1");          // into vantorel.cfg, before the boot
//   ASSERT_TRUE(server.add_plugin("plugins/count_teaminfo.sma")) << server.log();
//   ASSERT_TRUE(server.start()) << server.log();
//   std::string lines = server.run("vantorel");        // what the command printed
//   EXPECT_TRUE(server.wait_for("Started map \"vwall\"", 20));
//
// The package is found through VANTOREL_PLATFORM_DIR (default: shared/platform beside the
// repository); `platform::unavailable()` gives the reason to skip when it is not there. The
// server listens on 127.0.0.1 only, on a port no other test uses, and dies with the test process.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The package's folder as this run sees it.
std::string package_dir();
// Empty when the package is usable here; otherwise why not (the reason a test skips with).
std::string unavailable();

// The fixture of every real-platform case: skipped, with the reason, where the package is not.
template <typename Base = testing::Test>
class Case : public Base {
protected:
    void SetUp() override {
        if (const std::string reason = unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    }
};

enum class GameLibrary {
    ReGameDll530,  // cs.so: 5.30, entity interface 003
    ReGameDll522,  // cs-5.22.so: the 5.22 release, entity interface 002
};

struct ServerOptions {
    GameLibrary game = GameLibrary::ReGameDll530;
    std::string map = "vbox";
    int max_players = 8;
};

class Server {
public:
    // Unpacks the server root and installs the module; boots nothing yet.
    explicit Server(ServerOptions options = {});
    // Ends the server (quit, then signals) and removes the root.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False when the root could not be laid out; log() says why.
    bool ready() const { return ready_; }
    const std::string& root() const { return root_; }
    std::string game_dir() const { return root_ + "/cstrike"; }
    std::string amxx_dir() const { return game_dir() + "/addons/amxmodx"; }
    int port() const { return port_; }

    // Sets a variable's line in the installed vantorel.cfg (the file runs at every map start).
    bool set_cvar_line(const std::string& name, const std::string& value);
    // Appends a line to a file under the game directory ("addons/amxmodx/configs/users.ini").
    bool append_line(const std::string& relative, const std::string& line);
    // Compiles a Pawn source of the test tree (relative to tests/platform/) with the package's
    // compiler and adds it to plugins.ini; false with the compiler's output in the log on failure.
    bool add_plugin(const std::string& source);

    // Boots hlds_linux and waits until AMX Mod X has run its configuration. A boot takes some ten
    // seconds on an idle machine and over a minute on one busy with other test programs.
    bool start(double seconds = 150);
    bool running();
    // Types a line on the console.
    void command(const std::string& line);
    // Types a command and returns what the server printed for it (up to an echoed mark).
    std::string run(const std::string& line, double seconds = 20);
    // Waits for the output after the read mark to match a regular expression; on a match the mark
    // moves past it and the match is kept in *match.
    bool wait_for(const std::string& regex, double seconds, std::string* match = nullptr);
    // Moves the read mark to the end of what was printed so far.
    void skip_output();
    // Changes the map and waits until the new map's configuration ran.
    bool change_map(const std::string& map, double seconds = 150);
    // Types quit and waits for the process: its exit status, or -1 when it had to be killed.
    int quit(double seconds = 15);

    // Everything the server printed, with the harness's own notes (lines beginning ">>> ").
    std::string log() const;
    void note(const std::string& text);

private:
    void read_output(int fd);
    void poke();
    void stop();

    ServerOptions options_;
    std::string root_;
    int port_ = 0;
    bool ready_ = false;
    pid_t pid_ = -1;
    int console_ = -1;
    int exit_status_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable grew_;
    std::string output_;  // the server's alone: what waits read
    std::string log_;     // the server's with the harness's notes
    std::size_t mark_ = 0;
    int marks_made_ = 0;
};

}  // namespace platform
