#include "host/loader/game_dir.h"

#include "host/fatal.h"
#include "host/platform/os.h"

#ifndef VANTOREL_SHIM_DIR
#error "VANTOREL_SHIM_DIR must name the directory of the built shim libraries"
#endif

namespace host {

std::string GameDir::shim_path(bool with_factory) {
    return std::string(VANTOREL_SHIM_DIR) + (with_factory ? "/vantorel_shim" : "/vantorel_shim_nofactory") +
           os::kLibrarySuffix;
}

GameDir::GameDir(const GameDirLayout& layout) {
    root_ = os::real_path(os::make_temp_dir("vantorel-server-"));
    if (root_.empty()) fatal("cannot create the server's temporary directory");
    ok_ = os::make_dirs(root_ + "/cstrike/dlls") && os::make_dirs(configs_dir()) && os::make_dirs(lang_dir()) &&
          os::make_dirs(modules_dir());
    if (layout.engine_module) ok_ = ok_ && os::copy_file(shim_path(layout.engine_factory), engine_module());
    if (layout.game_module) ok_ = ok_ && os::copy_file(shim_path(layout.game_factory), game_module());
    if (!ok_) fatal("cannot prepare the server directory " + root_ + " (shims in " VANTOREL_SHIM_DIR "?)");
    previous_dir_ = os::current_dir();
    os::change_dir(root_);
}

GameDir::~GameDir() {
    if (!previous_dir_.empty()) os::change_dir(previous_dir_);
    os::remove_tree(root_);
}

}  // namespace host
