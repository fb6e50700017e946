/*
 * Runs a real dedicated game server out of a temporary directory and drives it through its
 * console. The constructor unpacks the package, installs the release files and picks a port;
 * start() then forks the server with pipes on its input and output. A reader thread appends what
 * it prints to output_, which the waits search, and to log_, which also takes the test program's
 * own notes. mutex_ guards both texts and grew_ wakes the waits. mark_ is how far the output has
 * been consumed, so a wait sees only what came after the last match.
 */
#include "platform_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait sleeps before it types an empty line and looks again, and so about how far it
// can overrun its deadline.
constexpr auto kPoke = std::chrono::milliseconds(100);

// Fractions count down to the millisecond: 0.5 gives 500 ms. The steady clock keeps a change of
// the system time from stretching or cutting a wait.
Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Runs a shell command, returning its status and (merged) output.
int shell(const std::string& command, std::string& output) {
    // The output is appended to what the caller's string already holds.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // This is a wait status, not the bare exit code: a command that exits with 1 gives 256 on
    // Linux. Callers compare it with zero only.
    return pclose(pipe);
}

// Quotes a path for the shell. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& path) {
    std::string text = "'";
    for (char c : path)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// A UDP port on the loopback address that nothing holds now: the kernel's choice for port 0.
int free_udp_port() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Stays 0 if either call below fails, which the constructor takes as having no port.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Leaves text as it was when the file cannot be opened; append_line relies on that to treat a
// missing file as an empty one.
bool read_text(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Replaces the whole file, creating it if needed, but not the directories above it.
bool write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The Linux files of the release archive, by their place in the game directory.
struct InstalledFile {
    // Relative to the game directory; the constructor makes the directories it needs.
    const char* place;
    std::string source;
};

// The module comes from the build, the rest from the distribution folder. They are copied, so a
// test that edits a setting changes only its own server's file.
std::vector<InstalledFile> release_files() {
    const std::string dist = VANTOREL_DIST_DIR;
    return {
        {"addons/amxmodx/modules/vantorel_amxx_i386.so", VANTOREL_MODULE_PATH},
        {"addons/amxmodx/configs/vantorel.cfg", dist + "/configs/vantorel.cfg"},
        {"addons/amxmodx/data/lang/whdh.txt", dist + "/data/lang/whdh.txt"},
        {"addons/amxmodx/data/lang/invisible_spectator.txt", dist + "/data/lang/invisible_spectator.txt"},
        {"sprites/whdh.spr", dist + "/sprites/whdh.spr"},
        {"addons/amxmodx/scripting/include/vantorel.inc", dist + "/scripting/include/vantorel.inc"},
    };
}

}  // namespace

// A variable that is set but empty counts as not set.
std::string package_dir() {
    if (const char* given = std::getenv("VANTOREL_PLATFORM_DIR"); given != nullptr && *given != '\0') return given;
    return VANTOREL_PLATFORM_DEFAULT_DIR;
}

// An empty result means the archive is there; otherwise it is the reason to show. Whether the
// archive unpacks is found out only by the constructor.
std::string unavailable() {
    const std::string archive = package_dir() + "/linux-server.tar.xz";
    if (!fs::is_regular_file(archive))
        return "the real platform is not here: no " + archive + " (VANTOREL_PLATFORM_DIR names the package's folder)";
    return {};
}

// A constructor has no result to return, so a step that fails leaves a note and returns early.
// ready_ is set only after all the steps, and start() refuses without it.
Server::Server(ServerOptions options) : options_(std::move(options)) {
    char pattern[] = "/tmp/vantorel-platform-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. root_
    // is set only on success, and the destructor removes nothing while it is empty.
    if (mkdtemp(pattern) == nullptr) {
        note("cannot make a temporary directory");
        return;
    }
    root_ = pattern;
    std::string output;
    if (shell("tar -xJf " + shell_word(package_dir() + "/linux-server.tar.xz") + " -C " + shell_word(root_), output) !=
        0) {
        note("unpacking the server root failed: " + output);
        return;
    }
    std::error_code error;
    if (options_.game == GameLibrary::ReGameDll522) {
        fs::copy_file(game_dir() + "/dlls/cs-5.22.so", game_dir() + "/dlls/cs.so", fs::copy_options::overwrite_existing,
                      error);
        if (error) {
            note("cannot put the 5.22 game library in place: " + error.message());
            return;
        }
    }
    for (const InstalledFile& file : release_files()) {
        const fs::path place = fs::path(game_dir()) / file.place;
        // An error here is not looked at by itself: without the directory the copy below fails and
        // reports it.
        fs::create_directories(place.parent_path(), error);
        fs::copy_file(file.source, place, fs::copy_options::overwrite_existing, error);
        if (error) {
            note("cannot install " + file.source + " as " + file.place + ": " + error.message());
            return;
        }
    }
    // AMX Mod X loads the modules listed in this file and completes the short name to the
    // installed library's file name.
    if (!append_line("addons/amxmodx/configs/modules.ini", "vantorel")) return;
    port_ = free_udp_port();
    ready_ = port_ != 0;
    if (!ready_) note("no free UDP port on the loopback address");
}

Server::~Server() {
    // Stopping first joins the reader thread, so the log printed below is complete and no process
    // is still using the directory that is then removed.
    stop();
    if (testing::Test::HasFailure()) {
        std::cout << "---- the real server's log (" << root_ << ", port " << port_ << ") ----\n"
                  << log() << "---- end of the real server's log ----" << std::endl;
    }
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

bool Server::set_cvar_line(const std::string& name, const std::string& value) {
    const fs::path path = amxx_dir() + "/configs/vantorel.cfg";
    std::string text;
    if (!read_text(path, text)) {
        note("cannot read " + path.string());
        return false;
    }
    const std::string line = name + " \"" + value + "\"\n";
    // The newline before the name and the space and quote after it make the match a whole name at
    // the start of a line: a commented-out setting, or a longer name ending in this one, is not
    // taken for it.
    const std::size_t at = text.find("\n" + name + " \"");
    if (at == std::string::npos) {
        text += line;
    } else {
        const std::size_t end = text.find('\n', at + 1);
        // at is the newline before the setting, so the replacement starts one past it and keeps
        // the line above intact.
        text.replace(at + 1, end == std::string::npos ? std::string::npos : end - at, line);
    }
    return write_text(path, text);
}

bool Server::append_line(const std::string& relative, const std::string& line) {
    const fs::path path = fs::path(game_dir()) / relative;
    std::string text;
    read_text(path, text);
    // Without this the new line would be glued to a last line that has no line end.
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (write_text(path, text + line + "\n")) return true;
    note("cannot write " + path.string());
    return false;
}

bool Server::add_plugin(const std::string& source) {
    const fs::path from = fs::path(VANTOREL_PLATFORM_TESTS_DIR) / source;
    const std::string scripting = amxx_dir() + "/scripting";
    const std::string stem = from.stem().string();
    std::error_code error;
    fs::copy_file(from, fs::path(scripting) / from.filename(), fs::copy_options::overwrite_existing, error);
    if (error) {
        note("cannot copy " + from.string() + ": " + error.message());
        return false;
    }
    std::string output;
    // The compiler, its include folder and the output path are all given relative to the scripting
    // folder, hence the cd.
    const int status = shell("cd " + shell_word(scripting) + " && ./amxxpc " + shell_word(from.filename().string()) +
                                 " -i./include -o../plugins/" + shell_word(stem + ".amxx"),
                             output);
    // Noted before the check, so the compiler's messages are in the log when it fails.
    note("amxxpc " + from.filename().string() + ":\n" + output);
    if (status != 0 || !fs::is_regular_file(amxx_dir() + "/plugins/" + stem + ".amxx")) return false;
    // Listed only once the compiled file exists. AMX Mod X reads this list as it loads plugins, so
    // a plugin has to be added before the boot or map that needs it.
    return append_line("addons/amxmodx/configs/plugins.ini", stem + ".amxx");
}

bool Server::start(double seconds) {
    if (!ready_) return false;
    // A server that dies must fail the case with its log, not end the test program at the next
    // line typed into its closed console.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments = {
        "./hlds_linux",        "-game",   "cstrike", "+ip",       "127.0.0.1",   "-port",
        std::to_string(port_), "+sv_lan", "1",       "-nomaster", "+maxplayers", std::to_string(options_.max_players)};
    // The 5.22 game library allows bots on a dedicated server only with this parameter.
    if (options_.game == GameLibrary::ReGameDll522) arguments.push_back("-bots");
    arguments.insert(arguments.end(), {"+map", options_.map});
    std::string line;
    for (const std::string& argument : arguments)
        line += argument + " ";
    note("boot: " + line);

    // The test program writes to console[1] and the server reads console[0]; output runs the other
    // way.
    int console[2];
    int output[2];
    if (pipe(console) != 0 || pipe(output) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // The server never outlives the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id shows that.
        if (getppid() != parent) _exit(127);
        // A process group of its own lets stop() signal the server together with any processes it
        // starts.
        setpgid(0, 0);
        dup2(console[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        // Holding the writing end of its own input would keep the server from ever seeing that
        // input close.
        close(console[1]);
        close(output[0]);
        if (chdir(root_.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Returns only on failure. _exit then ends the child without running the test program's
        // exit handlers or flushing its copied buffers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(console[0]);
    // While the parent held this end, the reader would never see the end of the output and the
    // join in stop() would hang.
    close(output[1]);
    console_ = console[1];
    // Keeps programs started later, such as the compiler or a second server, from inheriting these
    // ends and holding the pipes open.
    fcntl(console_, F_SETFD, FD_CLOEXEC);
    fcntl(output[0], F_SETFD, FD_CLOEXEC);
    reader_ = std::thread([this, fd = output[0]] { read_output(fd); });
    return wait_for("Executing AMX Mod X Configuration File", seconds);
}

void Server::read_output(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        // Locked only after the read, which can block for long while others need the texts. Notes
        // never enter output_, so a noted command cannot satisfy a wait for the same words.
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(got));
        log_.append(buffer, static_cast<std::size_t>(got));
        grew_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    log_ += "\n>>> the server's output closed\n";
    grew_.notify_all();
}

// More than a question: it reaps a server that has ended, keeps its exit code, or -1 after a
// signal, and clears pid_. Later calls return false at once.
bool Server::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    exit_status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done == pid_ && WIFSIGNALED(status)) note("the server died of signal " + std::to_string(WTERMSIG(status)));
    pid_ = -1;
    return false;
}

// The console flushes what the server printed only when it reads a character from its input,
// so a wait types an empty line now and then.
void Server::poke() {
    if (console_ < 0) return;
    const char line = '\n';
    if (write(console_, &line, 1) != 1) return;
}

void Server::command(const std::string& line) {
    note(line);
    if (console_ < 0) return;
    const std::string text = line + "\n";
    if (write(console_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) note("the console is closed");
}

std::string Server::run(const std::string& line, double seconds) {
    const std::string mark = "vantorel-platform-mark-" + std::to_string(++marks_made_);
    std::size_t from = 0;
    {
        // The position is taken before the command is typed, so that a quick answer is not missed.
        std::lock_guard lock(mutex_);
        from = output_.size();
    }
    command(line);
    // The console works through its lines in order, so when the mark shows up, the answer to the
    // line before it has been printed. The counter makes each mark new.
    command("echo " + mark);
    const auto until = deadline_after(seconds);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The engine's echo ends its text with a space.
        const std::size_t at = output_.find(mark, from);
        // Waits for the end of the mark's line too, so that mark_ can be set past it and later
        // waits do not see this answer.
        const std::size_t end = at == std::string::npos ? at : output_.find('\n', at);
        if (end != std::string::npos) {
            mark_ = end + 1;
            return output_.substr(from, at - from);
        }
        if (Clock::now() >= until) break;
        grew_.wait_for(lock, kPoke);
        poke();
    }
    // note() takes the same mutex, which is not recursive, so it has to be released first. poke()
    // takes no lock and may be called with it held.
    lock.unlock();
    note("no answer to " + line + " within " + std::to_string(seconds) + " s");
    return {};
}

bool Server::wait_for(const std::string& regex, double seconds, std::string* match) {
    const std::regex pattern(regex);
    const auto until = deadline_after(seconds);
    std::unique_lock lock(mutex_);
    for (;;) {
        std::smatch found;
        // A copy with a name, because the match keeps iterators into the text it searched.
        const std::string rest = output_.substr(mark_);
        if (std::regex_search(rest, found, pattern)) {
            // The position counts from the old mark: with mark_ at 100, a match at 20 of length 5
            // moves it to 125.
            mark_ += static_cast<std::size_t>(found.position(0) + found.length(0));
            if (match != nullptr) *match = found.str(0);
            return true;
        }
        // Checked after the search, so even a wait of zero seconds looks once.
        if (Clock::now() >= until) break;
        grew_.wait_for(lock, kPoke);
        poke();
    }
    lock.unlock();
    note("waited " + std::to_string(seconds) + " s in vain for: " + regex);
    return false;
}

void Server::skip_output() {
    std::lock_guard lock(mutex_);
    mark_ = output_.size();
}

bool Server::change_map(const std::string& map, double seconds) {
    // Drops what earlier maps printed, as each map prints the same configuration line. The waits
    // run in order, each with the full time, so the second finds the new map's line.
    skip_output();
    command("changelevel " + map);
    return wait_for("Mapchange to " + map, seconds) && wait_for("Executing AMX Mod X Configuration File", seconds);
}

int Server::quit(double seconds) {
    if (pid_ <= 0) return exit_status_;
    command("quit");
    const auto until = deadline_after(seconds);
    while (running() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (running()) {
        note("the server did not quit; killing it");
        stop();
        return -1;
    }
    // The process is gone by now; this closes the console and joins the reader.
    stop();
    return exit_status_;
}

void Server::stop() {
    if (running()) {
        // The negative id addresses the whole process group. The server has five seconds to end
        // before it is killed outright.
        kill(-pid_, SIGTERM);
        const auto until = deadline_after(5);
        while (running() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (running()) {
            kill(-pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    if (console_ >= 0) {
        close(console_);
        console_ = -1;
    }
    // Joined last: the reader returns only when the output closes, which the server's end brings
    // about. A second call finds no process, console or thread and does nothing.
    if (reader_.joinable()) reader_.join();
}

std::string Server::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Takes the mutex, so the caller must not hold it. The prefix sets these lines apart from the
// server's own.
void Server::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    log_ += ">>> " + text + "\n";
}

}  // namespace platform
