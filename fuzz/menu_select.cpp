// The menu-select argument, through the loaded module's ESP menu (keys 1 to 4 and 0): a dead
// admin opens it with the reload key, then answers "menuselect ARG" with any argument, and now and
// then an AMX Mod X plug-in shows its own menu over it first in the same frame. Any answer shows
// at most one menu of the module. The argument as the engine hands it over is taken as strtol
// reads it (a number clamped to 1..10, 10 being key 0; a blank one is no answer): while the ESP
// menu is the open one, a key of it re-shows it (1 to 4) or closes it (0) and anything else changes
// nothing; once a plug-in's menu covers it, nothing of the module answers.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "module_scene.h"

namespace {

host::Server* Server = nullptr;
host::Player Admin;

void Setup() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    Server = new host::Server(options);
    fuzz::RemoveRootAtExit(*Server);
    Server->write_config("vantorel.cfg", "whdh_enable 1\n");
    FUZZ_CHECK(Server->load_module().attached());
    Server->start_map("de_dust2");
    Admin = Server->connect("admin", {.flags = "d"});
    Server->join_team(Admin, host::Team::CT);
    Server->kill(Admin);
}

std::size_t MenusShown() {
    const std::size_t count = Server->menu_texts(Admin).size();
    Server->clear_received(Admin);
    return count;
}

bool Blank(const std::string& text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

// A plug-in's menu, old-style or new-style, with some keys.
void ShowPluginMenu(FuzzedDataProvider& input) {
    const int keys = input.ConsumeIntegralInRange(1, 1023);
    if (input.ConsumeBool())
        Server->amxx().show_menu(Admin.index, 7, keys, "Vote\n1. yes\n2. no");
    else
        Server->amxx().show_new_menu(Admin.index, input.ConsumeIntegralInRange(0, 3), keys, "Vote\n1. yes\n2. no");
}

// The key the argument selects, 0 for none.
int KeyOf(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || number == 0) return 0;
    return number < 1 ? 1 : number > 10 ? 10 : static_cast<int>(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (Server == nullptr) Setup();
    FuzzedDataProvider input(data, size);
    // A plug-in's menu of the last input has timed out; the ESP menu closed if it was open, then opened.
    host::AmxxPlayer* properties = Server->amxx().player(Admin.index);
    properties->menu = 0;
    properties->newmenu = -1;
    Server->client_command(Admin, "menuselect 10");
    MenusShown();
    Server->press(Admin, IN_RELOAD);
    FUZZ_CHECK(MenusShown() == 1);
    bool open = true;
    for (int i = 0; i < 4 && input.remaining_bytes() > 0; ++i) {
        if (input.ConsumeIntegralInRange(0, 3) == 0) {
            ShowPluginMenu(input);
            MenusShown();
            open = false;
        }
        const std::string line = fuzz::Word(input, 24);
        Server->client_command(Admin, "menuselect " + line);
        const std::size_t shown = MenusShown();
        FUZZ_CHECK(shown <= 1);
        const std::string argument = Server->engine().argc() > 1 ? Server->engine().argv(1) : "";
        const int key = Blank(argument) ? 0 : KeyOf(argument);
        const bool taken = open && key != 0 && (key <= 4 || key == 10);
        FUZZ_CHECK(shown == (taken && key <= 4 ? 1u : 0u));
        if (taken && key == 10) open = false;
    }
    fuzz::Forget(*Server);
    return 0;
}
