/*
 * Builds a throwaway server directory on disk and makes it the process's working directory for the
 * object's lifetime. The constructor creates the tree, copies shim libraries in where the layout
 * asks for an engine or game module, and fills the game's file list with minimal generated sprites
 * and models. The shim directory is process-wide state, so a change to it must come before
 * construction.
 */
#include "host/loader/game_dir.h"

#include <cstdint>
#include <cstring>
#include <string>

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

// The nofactory variant is a separate library file, so the choice is made by which file gets
// copied.
std::string GameDir::shim_path(bool with_factory) {
    return shim_dir() + (with_factory ? "/vantorel_shim" : "/vantorel_shim_nofactory") + os::kLibrarySuffix;
}

void GameDir::set_shim_dir(const std::string& dir) {
    shim_dir() = dir;
}

GameDir::GameDir(const GameDirLayout& layout) {
    // Resolved to a full path first, since paths built from root_ are still used after the working
    // directory changes.
    root_ = os::real_path(os::make_temp_dir("vantorel-server-"));
    if (root_.empty()) fatal("cannot create the server's temporary directory");
    ok_ = os::make_dirs(root_ + "/cstrike/dlls") && os::make_dirs(configs_dir()) && os::make_dirs(lang_dir()) &&
          os::make_dirs(modules_dir());
    if (layout.engine_module) ok_ = ok_ && os::copy_file(shim_path(layout.engine_factory), engine_module());
    if (layout.game_module) ok_ = ok_ && os::copy_file(shim_path(layout.game_factory), game_module());
    if (!ok_) fatal("cannot prepare the server directory " + root_ + " (shims in " + shim_dir() + "?)");
    for (const char* file : kGameFiles) {
        const std::string path = root_ + "/cstrike/" + file;
        const std::string relative = file;
        os::make_dirs(path.substr(0, path.find_last_of('/')));
        // The length test keeps size() - 4 from wrapping on a short name, which would make compare
        // throw.
        const bool sprite = relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".spr") == 0;
        ok_ = ok_ && os::write_file(path, sprite ? sprite_file() : studio_model_file());
    }
    if (!ok_) fatal("cannot install the game's files in " + root_);
    previous_dir_ = os::current_dir();
    os::change_dir(root_);
}

// Returns the path for the first entry only; blank lines and those starting with ';' are skipped.
// An unreadable file or one without entries gives an empty string. With "  foo\r" the trim leaves
// "foo", which then gets the suffix.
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
    // Leave the tree before deleting it: Windows refuses to remove a process's current directory.
    if (!previous_dir_.empty()) os::change_dir(previous_dir_);
    os::remove_tree(root_);
}

namespace {
// Shifting the unsigned bits writes the low byte first on any host: -4 becomes FC FF FF FF.
void put_long(std::string& bytes, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xff);
}
void put_float(std::string& bytes, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_long(bytes, static_cast<int32_t>(bits));
}
}  // namespace

std::string GameDir::sprite_file(int version) {
    std::string bytes = "IDSP";
    put_long(bytes, version);
    put_long(bytes, 2);      // parallel
    put_long(bytes, 1);      // additive
    put_float(bytes, 5.7f);  // bounding radius
    put_long(bytes, 8);
    put_long(bytes, 8);
    put_long(bytes, 1);  // frames
    put_float(bytes, 0.0f);
    put_long(bytes, 0);  // synchronised
    bytes += static_cast<char>(0x00);
    bytes += static_cast<char>(0x01);  // 256 colours
    for (int i = 0; i < 256; ++i)
        bytes.append(3, static_cast<char>(i));
    put_long(bytes, 0);  // a single frame
    put_long(bytes, -4);
    put_long(bytes, 4);
    put_long(bytes, 8);
    put_long(bytes, 8);
    // One palette index per pixel, 8 * 8 = 64, all pointing at the last colour.
    bytes.append(64, static_cast<char>(255));
    return bytes;
}

std::string GameDir::studio_model_file() {
    std::string bytes = "IDST";
    put_long(bytes, 10);
    // resize keeps the eight bytes already written and zeroes the remaining 236.
    bytes.resize(244, '\0');  // the rest of the header: no bones, no sequences
    return bytes;
}

std::string GameDir::map_file() {
    std::string bytes;
    put_long(bytes, 30);
    bytes.resize(4 + 15 * 8, '\0');  // fifteen empty lumps
    return bytes;
}

}  // namespace host
