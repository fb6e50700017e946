// A long seeded random game on the substitute server with the real module loaded: players come
// and go, bots, names, teams, deaths, spectator cameras, chat commands, menus, hostile variable
// values, tools switched on and off, map changes and AMX Mod X plug-ins blocking messages. After
// every step: the server did not end, every TeamInfo the game wrote reached each reader exactly
// once (the module withholds and re-sends it), a chat command's reply arrived once, a hidden admin
// stayed hidden, nothing of the module was left registered once every tool was off, and at every
// map start the heap was back to its level.
//
// VANTOREL_SOAK_SEED and VANTOREL_SOAK_FRAMES choose the game; a failure names the seed, the step
// and the action to replay (scripts/soak.sh runs a long one).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/fatal.h"
#include "host/platform/os.h"
#include "soak/soak.h"

namespace soak {

Soak* g_soak = nullptr;

namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::string dist_language_file(const std::string& name) {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/" + name, text)) << name;
    return text;
}

}  // namespace

Soak::Soak(std::uint64_t seed, int frames) : seed_(seed), frames_(frames), random_(seed) {
    g_soak = this;
    server_.install_language_file("invisible_spectator.txt", dist_language_file("invisible_spectator.txt"));
    server_.install_language_file("whdh.txt", dist_language_file("whdh.txt"));
    host::set_fatal_handler([this](const std::string& message) {
        std::fprintf(stderr, "soak: the server ended: %s\n", message.c_str());
        report_failure();
        std::fflush(stderr);
        std::abort();
    });
    loaded_ = server_.load_module().attached();
    server_.amxx().add_plugin([this](host::Amxx& amxx) { plugin_init(amxx); });
    observe_game_messages();
    server_.rehlds().client_connected().registerHook(&OnConnected, HC_PRIORITY_LOW);
    server_.start_map(kMaps[0]);
    baseline_ = support::registrations(server_);
    server_.console("mp_forcecamera 1");
}

Soak::~Soak() {
    server_.rehlds().client_connected().unregisterHook(&OnConnected);
    host::set_fatal_handler(nullptr);
    g_soak = nullptr;
}

void Soak::run() {
    const auto started = std::chrono::steady_clock::now();
    while (server_.frame() < frames_ && !::testing::Test::HasFailure()) {
        ++step_;
        begin_step();
        act();
        check();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "soak: seed %llu, %d frames, %d steps, %d maps, %d exact hiding checks, %d chat commands, heap at map "
        "starts within "
        "%lld bytes of the first, %.1f s\n",
        static_cast<unsigned long long>(seed_), server_.frame(), step_, maps_, exact_checks_, commands_checked_,
        static_cast<long long>(worst_heap_excess_), seconds);
}

TEST(Soak, ASeededGameKeepsEveryPromise) {
    const std::uint64_t seed = env_number("VANTOREL_SOAK_SEED", 20261218);
    const int frames = static_cast<int>(env_number("VANTOREL_SOAK_FRAMES", 20000));
    Soak soak(seed, frames);
    ASSERT_TRUE(soak.loaded());
    soak.run();
}

}  // namespace soak
