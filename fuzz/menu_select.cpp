// The menu-select argument, through the loaded module's ESP menu (keys 1 to 4 and 0): a dead
// admin opens it with the reload key, then answers "menuselect ARG" with any argument. Any answer
// shows at most one menu; an argument of plain letters and digits is taken as strtol reads it
// (a number clamped to 1..10, 10 being key 0): a key of the menu re-shows it (1 to 4) or closes it
// (0), anything else changes nothing.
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

bool Simple(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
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
    // Closed if it was open, then opened.
    Server->client_command(Admin, "menuselect 10");
    MenusShown();
    Server->press(Admin, IN_RELOAD);
    FUZZ_CHECK(MenusShown() == 1);
    bool open = true;
    for (int i = 0; i < 4 && input.remaining_bytes() > 0; ++i) {
        const std::string argument = fuzz::Word(input, 24);
        Server->client_command(Admin, "menuselect " + argument);
        const std::size_t shown = MenusShown();
        FUZZ_CHECK(shown <= 1);
        if (!Simple(argument)) {
            open = false;  // unknown from here: the next input starts afresh
            break;
        }
        const int key = KeyOf(argument);
        const bool taken = open && key != 0 && (key <= 4 || key == 10);
        if (!taken || key == 10) FUZZ_CHECK(shown == 0 || (taken && key == 10));
        if (taken && key <= 4) FUZZ_CHECK(shown == 1);
        if (taken && key == 10) open = false;
    }
    fuzz::Forget(*Server);
    return 0;
}
