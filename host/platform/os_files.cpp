// The file services that the standard library gives alike on both systems.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/platform/os.h"

namespace host::os {

namespace fs = std::filesystem;

// Deletes the path and everything under it; a missing path is no error, and a failure partway is
// dropped without telling the caller.
void remove_tree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bool make_dirs(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // create_directories returns false for a directory that is already there, so success is read
    // from the error code instead.
    return !error;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return !error;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    // An empty file inserts no characters and sets failbit on the string stream; that state is not
    // looked at, so text becomes empty and the result is still true.
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool file_exists(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

}  // namespace host::os
