#include "host/loader/game_dir.h"

#include "host/fatal.h"
#include "host/platform/os.h"

#ifndef VANTOREL_SHIM_DIR
#error "VANTOREL_SHIM_DIR must name the directory of the built shim libraries"
#endif

namespace host {

namespace {
std::string& shim_dir() {
    static std::string dir = VANTOREL_SHIM_DIR;
    return dir;
}
}  // namespace

std::string GameDir::shim_path(bool with_factory) {
    return shim_dir() + (with_factory ? "/vantorel_shim" : "/vantorel_shim_nofactory") + os::kLibrarySuffix;
}

void GameDir::set_shim_dir(const std::string& dir) {
    shim_dir() = dir;
}

GameDir::GameDir(const GameDirLayout& layout) {
    root_ = os::real_path(os::make_temp_dir("vantorel-server-"));
    if (root_.empty()) fatal("cannot create the server's temporary directory");
    ok_ = os::make_dirs(root_ + "/cstrike/dlls") && os::make_dirs(configs_dir()) && os::make_dirs(lang_dir()) &&
          os::make_dirs(modules_dir());
    if (layout.engine_module) ok_ = ok_ && os::copy_file(shim_path(layout.engine_factory), engine_module());
    if (layout.game_module) ok_ = ok_ && os::copy_file(shim_path(layout.game_factory), game_module());
    if (!ok_) fatal("cannot prepare the server directory " + root_ + " (shims in " + shim_dir() + "?)");
    previous_dir_ = os::current_dir();
    os::change_dir(root_);
}

std::string GameDir::module_from_ini() const {
    std::string text;
    if (!os::read_file(configs_dir() + "/modules.ini", text)) return {};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == ';') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        // A bare name gets the platform's module suffix, as AMX Mod X adds it.
        if (line.find('.') == std::string::npos) line += sdk::kWindows ? "_amxx.dll" : "_amxx_i386.so";
        return modules_dir() + "/" + line;
    }
    return {};
}

GameDir::~GameDir() {
    if (!previous_dir_.empty()) os::change_dir(previous_dir_);
    os::remove_tree(root_);
}

}  // namespace host
